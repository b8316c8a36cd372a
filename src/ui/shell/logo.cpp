/*
 * Paints the menu logo, either as an image fitted into the control or as drawn text with a cross
 * and two dice. process() adds up the time in _t and asks for a redraw, and draw() derives the bob
 * and both dice angles from that one clock. A successful image draw returns early, so the
 * configured scale and shift affect only the drawn version.
 */
#include "ui/shell/logo.h"

#include <cmath>

#include "core/board_definition.h"
#include "runtime/canvas.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "kit/icons.h"
#include "kit/lobby_style.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"

namespace zbk {

Logo::Logo() {
  set_name(QStringLiteral("Logo"));
  set_mouse_filter(MouseFilter::IGNORE);
  set_clip_children(true);
  set_meta(QStringLiteral("design_role"), QStringLiteral("logo"));
  set_process(true);
}

QRectF Logo::logo_area(const QSizeF& area) {
  // Tries the full width first and falls back to the full height. An 800 by 200 area would need a
  // height of 300, so the height becomes 200, the width about 533 and the left margin about 133.
  double w = area.width(), h = w / ASPECT;
  if (h > area.height()) {
    h = area.height();
    w = h * ASPECT;
  }
  return QRectF((area.width() - w) / 2.0, (area.height() - h) / 2.0, w, h);
}

void Logo::process(double dt) {
  _t += dt;
  queue_redraw();
}

void Logo::draw(rt::Canvas& canvas) {
  const QSizeF sz = size();
  // Image logos are always fitted and centred: scale and shift do not act on them.
  if (ui::UIDesign::draw_image(*this, canvas, ui::UIDesign::logo_slot(QStringLiteral("menu")), logo_area(sz))) return;
  const GameConfig* cfg = GameConfig::instance();
  const double s = cfg ? cfg->f(QStringLiteral("design.menu.logo_scale"), 1.0) : 1.0;
  const double shift = cfg ? cfg->f(QStringLiteral("design.menu.logo_y"), 0.0) : 0.0;
  // The shift is a fraction of the height: 0.1 on a 400 high control moves the centre down by 40.
  const QPointF c(sz.width() / 2.0, sz.height() * (0.52 + shift));
  // The faint cross, one bar per arm.
  for (int i = 0; i < 4; ++i) {
    // d points along the arm and n across it. Each bar starts 16 from the centre, is 65 long and
    // reaches 16 to either side of its axis.
    const QPointF d = BoardDefinition::rotate_arm(QPointF(0, 1), i);
    const QPointF n(-d.y(), d.x());
    const QPointF a = c + d * 16, b = c + d * (16 + 65);
    QColor col = CosmeticsManager::color_of(i);
    col.setAlphaF(0.18);
    canvas.draw_colored_polygon({a + n * 16, b + n * 16, b - n * 16, a - n * 16}, col);
  }
  // Moves 3 up and down, one cycle in about 3.1 seconds. Only the two title words use it; cross,
  // dice and subtitle keep their height.
  const double bob = 3.0 * std::sin(2.0 * _t);
  const QFont title = ui::UIKit::title_font();
  const int zs = zem_size(s), bs = brik_size(s);
  // x is 0 because the text is centred over the full width w.
  const QPointF zem_at(0, c.y() - 25 + bob), brik_at(0, c.y() + 43 + bob);
  const double w = sz.width();
  // Shadow pass, then the letters; BRIK gets a dark outline and gold again on top.
  canvas.draw_string(title, zem_at + QPointF(0, 8), QStringLiteral("ZEM"), rt::HAlign::CENTER, w, zs,
                     QColor(0, 0, 0, 115));
  canvas.draw_string(title, brik_at + QPointF(0, 8), QStringLiteral("BRIK"), rt::HAlign::CENTER, w, bs,
                     QColor(0, 0, 0, 115));
  canvas.draw_string(title, zem_at, QStringLiteral("ZEM"), rt::HAlign::CENTER, w, zs, Qt::white);
  canvas.draw_string(title, brik_at, QStringLiteral("BRIK"), rt::HAlign::CENTER, w, bs, ui::UIKit::GOLD);
  canvas.draw_string_outline(title, brik_at, QStringLiteral("BRIK"), rt::HAlign::CENTER, w, bs, 6,
                             QColor(0x7a, 0x4a, 0x00));
  canvas.draw_string(title, brik_at, QStringLiteral("BRIK"), rt::HAlign::CENTER, w, bs, ui::UIKit::GOLD);
  // Two dice beside BRIK.
  const double half = rt::Canvas::string_size(title, QStringLiteral("BRIK"), bs).width() / 2.0;
  // The origin moves to the die, so it tilts in place around -0.3 radians. The other die swings at
  // a different rate, which keeps the two out of step.
  canvas.set_transform(QPointF(c.x() - half - 10, c.y() - 65), -0.3 + 0.08 * std::sin(1.6 * _t));
  ui::Icons::draw(*this, canvas, QStringLiteral("dice"), QPointF(0, 0), 48, Qt::white);
  canvas.set_transform(QPointF(c.x() + half + 10, c.y() + 35), 0.25 + 0.08 * std::sin(1.3 * _t));
  ui::Icons::draw(*this, canvas, QStringLiteral("dice"), QPointF(0, 0), 44, QColor(0xff, 0xe0, 0x82));
  // Without this the subtitle would be drawn tilted at the second die's place.
  canvas.reset_transform();
  canvas.draw_string(ui::UIKit::body_font(), QPointF(0, c.y() + 83),
                     QStringLiteral("o clássico angolano, agora online"), rt::HAlign::CENTER, w, 20,
                     ui::LobbyStyle::CREAM);
}

}  // namespace zbk
