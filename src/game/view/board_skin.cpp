/*
 * Turns a skin record into values ready to draw: missing colours filled in, strengths limited and
 * pictures chosen for their size on screen. signature() then flattens the result into one string,
 * so a view can tell by comparing strings whether its skin needs drawing again.
 */
#include "game/view/board_skin.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/board_definition.h"
#include "game/view/skin_sources.h"

namespace zbk {

namespace {

QColor or_classic(const QColor& c, const QColor& classic) {
  return c.isValid() ? c : classic;
}

// Clamping alone would let NaN through, so a value that is not finite takes the fallback. Others
// are limited: a tint of 0.9 in the range 0 to 0.6 becomes 0.6.
double finite_in(double v, double fallback, double lo, double hi) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

}  // namespace

BoardSkin BoardSkin::from_skin(const skins::BoardSkin& record, double unit_px) {
  const skins::BoardSkin& classic = skins::classic_board();
  BoardSkin s;
  s.board = or_classic(record.board, classic.board);
  s.frame = or_classic(record.frame, classic.frame);
  s.cell = or_classic(record.cell, classic.cell);
  s.line = or_classic(record.line, classic.line);
  s.text = or_classic(record.text, classic.text);
  s.tint = finite_in(record.tint, classic.tint, 0.0, 0.6);
  s.texture_opacity = finite_in(record.texture_opacity, 0.35, 0.0, 1.0);
  // Sizes on screen: the board's square, one cell (at most its long side), a
  // base's square and the centre square.
  const QString cat = QStringLiteral("BOARD_SKIN");
  // The extra 0.4 units are a margin of 0.2 on each side; at 40 pixels to the unit it adds 16
  // pixels.
  const double board_px = (2 * BoardDefinition::EXTENT + 0.4) * unit_px;
  s.texture = SkinSources::image_of(record.texture, cat, board_px);
  s.art = SkinSources::image_of(record.art, cat, board_px);
  s.floor = SkinSources::image_of(record.floor, cat, board_px);
  s.cell_tex = SkinSources::image_of(record.cell_tex, cat, BoardDefinition::MID_W * unit_px);
  s.base_tex = SkinSources::image_of(record.base_tex, cat, 5.0 * unit_px);
  s.center_tex = SkinSources::image_of(record.center_tex, cat, BoardDefinition::MID_W * unit_px);
  s.base_style = record.base_style;
  s.overlay_bases = record.overlay_bases;
  s.overlay_prison = record.overlay_prison;
  s.overlay_center = record.overlay_center;
  return s;
}

QString BoardSkin::signature() const {
  QStringList parts;
  for (const QColor* c : {&board, &frame, &cell, &line, &text}) parts << c->name(QColor::HexArgb);
  parts << QString::number(tint) << QString::number(texture_opacity) << base_style << overlay_bases << overlay_prison
        << overlay_center;
  // An absent picture still fills its place with a dash, so the same image in another role gives
  // another signature.
  for (const QImage* img : {&texture, &art, &floor, &cell_tex, &base_tex, &center_tex})
    parts << (img->isNull() ? QStringLiteral("-") : QString::number(img->cacheKey()));
  return parts.join(QLatin1Char('|'));
}

}  // namespace zbk
