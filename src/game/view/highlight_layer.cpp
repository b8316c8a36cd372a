#include "game/view/highlight_layer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "core/board_definition.h"
#include "game/view/board_pen.h"
#include "game/view/board_view.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "kit/ui_kit.h"

namespace zbk {

namespace {

// A mark's colour: a colour text, or an array of reals (r, g, b[, a]); gold when absent.
QColor mark_color(const QJsonValue& v) {
  if (v.isString()) {
    bool ok = false;
    const QColor c = rt::parse_color(v.toString(), ui::UIKit::GOLD, &ok);
    return ok ? c : ui::UIKit::GOLD;
  }
  if (v.isArray()) {
    const QJsonArray a = v.toArray();
    if (a.size() >= 3) {
      const auto ch = [&](int i, double d) { return std::clamp(a.size() > i ? a.at(i).toDouble(d) : d, 0.0, 1.0); };
      return rt::rgba(ch(0, 0), ch(1, 0), ch(2, 0), ch(3, 1));
    }
  }
  return ui::UIKit::GOLD;
}

}  // namespace

HighlightLayer::HighlightLayer(BoardView* board) : _board(board) {
  set_name(QStringLiteral("HighlightLayer"));
  set_meta(QStringLiteral("visual_decoration"), true);
}

void HighlightLayer::draw(rt::Canvas& canvas) {
  BoardPen pen(*this, canvas);
  pen.begin();
  if (!_board) return;
  const double u = _board->unit;
  const double pulse = 0.5 + 0.5 * std::sin(7.0 * _board->mark_clock());
  for (const QJsonValue& entry : _board->camera_highlights) {
    const QJsonObject mark = entry.toObject();
    const BoardCell* cell = _board->board()->cell(mark.value(QStringLiteral("id")).toString());
    if (!cell) continue;
    // The mark stays on the cell's model place: a designer's move of the cell does not move it.
    const QPointF p = _board->to_local_pos(cell->position);
    const QColor c = mark_color(mark.value(QStringLiteral("color")));
    pen.fill_circle(p, u * (0.42 + 0.1 * pulse), rt::with_alpha(c, 0.28 * c.alphaF()));
    pen.arc(p, u * (0.36 + 0.08 * pulse), 0.0, 2.0 * M_PI, 29, c, std::max(2.0, 0.1 * u));
    pen.fill_circle(p, 0.12 * u, c);
  }
}

}  // namespace zbk
