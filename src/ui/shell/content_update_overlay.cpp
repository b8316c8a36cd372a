/*
 * Draws a dark sheet over the whole viewport with a spinning arc and one line of text. The size is
 * taken from the viewport on entering the tree; after that each processed frame either advances
 * the angle and asks for a redraw or, once a match is running, removes the node. Keys are accepted
 * in input(), while pointer presses are stopped by the mouse filter set in the constructor.
 */
#include "ui/shell/content_update_overlay.h"

#include <cmath>

#include "runtime/canvas.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/visual_editor.h"
#include "kit/ui_kit.h"

namespace zbk {

ContentUpdateOverlay::ContentUpdateOverlay(GameConfig* config) : _config(config) {
  set_name(QStringLiteral("ContentUpdateOverlay"));
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::STOP);
  // Depth counts on its own, not from the parent's, so DEPTH holds wherever the node is attached.
  set_z_as_relative(false);
  set_z_index(DEPTH);
  set_meta(QStringLiteral("design_element"), QStringLiteral("content_update_overlay"));
  set_process(true);
  set_process_input(true);
}

void ContentUpdateOverlay::enter_tree() {
  rt::Control::enter_tree();
  if (const rt::SceneTree* t = tree()) {
    set_position(QPointF(0, 0));
    set_size(t->viewport_size());
  }
}

void ContentUpdateOverlay::process(double dt) {
  const GameConfig* c = _config ? _config : GameConfig::instance();
  if (c && c->is_in_match()) {
    // A match never waits behind the veil.
    hide();
    queue_free();
    return;
  }
  // One turn per second: a dt of 0.25 adds a quarter turn. The fmod keeps the angle below 2π
  // however long the wait.
  angle = std::fmod(angle + 2 * M_PI * dt, 2 * M_PI);
  queue_redraw();
}

void ContentUpdateOverlay::input(rt::InputEvent& event) {
  if (!is_visible()) return;
  if (event.kind == rt::InputKind::KEY) event.accept();
}

void ContentUpdateOverlay::draw(rt::Canvas& canvas) {
  const QSizeF s = size();
  VisualEditor* editor = VisualEditor::instance();
  if (editor) editor->begin_drawing(*this);
  const QColor veil = QColor::fromRgbF(0.04f, 0.02f, 0.08f, 0.87f);
  if (editor) {
    editor->draw_rect(*this, canvas, QRectF(QPointF(0, 0), s), veil);
  } else {
    canvas.draw_rect(QRectF(QPointF(0, 0), s), veil);
  }
  const QPointF centre(s.width() / 2, s.height() / 2 - 28);
  canvas.draw_arc(centre, ARC_RADIUS, angle, angle + ARC_TURN * 2 * M_PI, 48, ui::UIKit::GOLD, ARC_WIDTH, true);
  const QString source = QStringLiteral("Atualizando…");
  const I18n* i18n = I18n::instance();
  const QString text = i18n ? i18n->t(source) : source;
  QFont font = ui::UIKit::bold_font();
  font.setPixelSize(28);
  const QPointF at(0, centre.y() + 76);
  if (editor) {
    // The key hashes the source text, not the translation, so it stays the same in every language.
    editor->draw_text(*this, canvas, font, at, text, rt::HAlign::CENTER, s.width(), 28, Qt::white,
                      QStringLiteral("text:") + VisualEditor::text_hash(source));
  } else {
    canvas.draw_string(font, at, text, rt::HAlign::CENTER, s.width(), 28, Qt::white);
  }
}

}  // namespace zbk
