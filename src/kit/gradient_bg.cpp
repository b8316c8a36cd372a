/*
 * Paints a backdrop in layers, where a source that can fill the whole area ends the draw: the
 * design layer's background, then a design image for the stage, then a picture laid over the
 * colour bands. The disc and lattice are added only when none of these applies. draw() asks the
 * managers afresh on each pass and keeps no copy of skin or art, so the connected signals only
 * need to queue a redraw.
 */
#include "kit/gradient_bg.h"

#include <cmath>

#include "runtime/color.h"
#include "services/cosmetics_manager.h"
#include "services/design_subjects.h"
#include "kit/remote_art.h"
#include "services/visual_editor.h"
#include "kit/ui_design.h"
#include "kit/wrapped_pen.h"

namespace zbk::ui {

GradientBg::GradientBg() {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  connect(this, &rt::Control::resized, this, &rt::CanvasItem::queue_redraw);
}

void GradientBg::enter_tree() {
  rt::Control::enter_tree();
  // Entering the tree again repeats these connects; Qt::UniqueConnection keeps a second entry from
  // queuing each redraw twice.
  if (CosmeticsManager* c = CosmeticsManager::instance())
    connect(c, &CosmeticsManager::skins_changed, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
  if (RemoteArt* art = RemoteArt::instance())
    connect(art, &RemoteArt::asset_ready, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
}

void GradientBg::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  // 1. The design layer's background of the stage draws alone.
  if (VisualEditor* ve = VisualEditor::instance(); ve && ve->draw_background(*this, canvas, ve->stage(this))) return;
  const QRectF r = item_rect();
  if (r.isEmpty()) return;
  // 2. The skin's colours; a menu or match screen's stage may override them
  // and its design image ends the drawing.
  const QJsonObject skin = CosmeticsManager::instance() ? CosmeticsManager::instance()->board_skin() : QJsonObject();
  QColor top = rt::parse_color(skin.value(QStringLiteral("bg_top")).toString(), QColor(0x17, 0x21, 0x3d));
  QColor bottom = rt::parse_color(skin.value(QStringLiteral("bg_bottom")).toString(), QColor(0x0b, 0x10, 0x22));
  // A parent that is not a ScreenElement gives null here, so both flags stay false and the skin's
  // colours stand.
  const auto* screen = dynamic_cast<const ScreenElement*>(parent());
  const bool menu = screen && screen->screen_family() == ScreenElement::Family::SCREEN;
  const bool match = screen && screen->screen_family() == ScreenElement::Family::GAME_SCREEN;
  if (menu || match) {
    const QString role = UIDesign::stage_for(parent());
    top = UIDesign::screen_color(role, QStringLiteral("background_top"), top);
    bottom = UIDesign::screen_color(role, QStringLiteral("background_bottom"), bottom);
    if (UIDesign::draw_image(*this, canvas, role + QStringLiteral("_bg"), r, true)) return;
  }
  // 3. The blend.
  const double band = r.height() / BANDS;
  // Dividing by BANDS - 1 gives band 0 the pure top colour and band 23 the pure bottom one. Each
  // band is a pixel taller than its step and the next paints over the excess, so fractional
  // heights leave no seams.
  for (int i = 0; i < BANDS; ++i)
    pen.rect(QRectF(0, i * band, r.width(), band + 1), rt::mixed(top, bottom, i / double(BANDS - 1)));
  // 4. An image covers it all: the menu art under a menu screen, else the skin's.
  QImage image;
  if (menu) {
    if (RemoteArt* art = RemoteArt::instance()) {
      const QJsonObject item = art->latest(QStringLiteral("MENU_BACKGROUND"));
      if (!item.isEmpty()) image = art->main_image(item, QStringLiteral("MENU_BACKGROUND"));
    }
  }
  // Also reached in a menu whose art is missing, which then takes the skin's picture.
  if (image.isNull() && skin.value(QStringLiteral("background")).isObject() && RemoteArt::instance())
    image = RemoteArt::instance()->main_image(skin.value(QStringLiteral("background")).toObject(),
                                              QStringLiteral("BOARD_SKIN"));
  if (!image.isNull()) {
    pen.image_cover(image, r);
    return;
  }
  // 5. The faint disc and the lattice.
  pen.circle(QPointF(r.width() / 2, 0.32 * r.height()), 0.7 * r.width(), rt::rgba(1, 1, 1, 0.025));
  if (!pattern || !pen.own_part(QStringLiteral("lattice"), r)) return;
  const QColor faint = rt::rgba(1, 1, 1, 0.03);
  // The spare row and the inclusive loop carry the lattice past the edge: a height of 320 gives
  // rows = 11, so y runs from 0 to 352.
  const int rows = static_cast<int>(std::ceil(r.height() / LATTICE_Y)) + 1;
  const int cols = static_cast<int>(std::ceil(r.width() / LATTICE_X)) + 1;
  std::vector<QPointF> diamond(5);
  for (int row = 0; row <= rows; ++row) {
    const double y = row * LATTICE_Y;
    const double shift = row % 2 ? LATTICE_X / 2 : 0;
    for (int col = 0; col <= cols; ++col) {
      const QPointF p(col * LATTICE_X + shift, y);
      diamond = {p + QPointF(0, -12), p + QPointF(12, 0), p + QPointF(0, 12), p + QPointF(-12, 0), p + QPointF(0, -12)};
      canvas.draw_polyline(diamond, faint, 2, true);
      canvas.draw_circle(p, 2.5, faint, true, -1, true);
    }
  }
}

}  // namespace zbk::ui
