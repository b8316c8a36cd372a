// The club row of the clubs list, drawn by hand.
#include "core/club_rules.h"
#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "protocol/keys.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "ui/screens/clubs/clubs_screen.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;

const QColor LIGHT_GREEN(0x9b, 0xf0, 0xb8);

}  // namespace

ClubsScreen::ClubRow::ClubRow(QJsonObject c) : club(std::move(c)) {
  set_name(QStringLiteral("ClubRow"));
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(this, &rt::Control::resized, this, &rt::CanvasItem::queue_redraw);
}

QString ClubsScreen::ClubRow::members_text() const {
  QString out = QStringLiteral("%1/%2 membros").arg(json::integer(club, field::COUNT, 0)).arg(ClubRules::MAX_MEMBERS);
  if (json::boolean(club, field::REQUESTED)) out += QStringLiteral(" · pedido enviado");
  return out;
}

void ClubsScreen::ClubRow::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  const double cy = h / 2;
  // 1. The panel: the own club green with a light-green border.
  const bool mine = json::boolean(club, field::MINE);
  double glow = 0.07;
  const DrawMode mode = draw_mode();
  if (mode == DrawMode::HOVER) glow = 0.11;
  if (mode == DrawMode::PRESSED || mode == DrawMode::HOVER_PRESSED) glow = 0.16;
  if (mine) {
    pen.box(*UIKit::box(rt::with_alpha(UIKit::GREEN, 0.5), 18, LIGHT_GREEN, 3), QRectF(0, 0, w, h));
  } else {
    pen.box(*UIKit::box(rt::with_alpha(Qt::white, glow), 18, rt::with_alpha(Qt::white, 0.10), 1), QRectF(0, 0, w, h));
  }
  const QFont bold = UIKit::bold_font();
  // 2. The rank.
  const int rank = json::integer(club, field::RANK, 0);
  if (rank > 0)
    pen.fitted_text(UIKit::title_font(), QPointF(6, cy + 10), QString::number(rank), rt::HAlign::CENTER, 56, 28,
                    UIKit::TEXT);
  // 3. The emblem with the initials, its hue from the code.
  const QPointF ec(70 + EMBLEM_R, cy);
  pen.circle(ec, EMBLEM_R, emblem_color(json::str(club, field::CODE)));
  pen.circle(ec, EMBLEM_R, UIKit::GOLD, false, 3);
  pen.fitted_text(UIKit::title_font(), QPointF(ec.x() - EMBLEM_R + 4, cy + 10), initials(json::str(club, field::NAME)),
                  rt::HAlign::CENTER, 2 * EMBLEM_R - 8, 28, Qt::white);
  // 4. The amount at the right, then the name and members in the room left.
  const QString amount = EconomyRulesConfig::format_coins(json::i64(club, field::WEEKLY));
  const double aw = rt::Canvas::string_size(bold, amount, 26).width();
  ui::Icons::draw(*this, canvas, QStringLiteral("coin"), QPointF(w - 24 - aw - 22, cy), 30, UIKit::GOLD);
  pen.text(bold, QPointF(w - 24 - aw, cy + 9), amount, rt::HAlign::LEFT, -1, 26, UIKit::GOLD);
  const double x = ec.x() + EMBLEM_R + 18;
  const double room = std::max(0.0, w - 24 - aw - 52 - x);
  // The club's name as its owner wrote it: never through the translation layer.
  if (pen.own_part(QStringLiteral("name"), QRectF(x, cy - 38, room, 34)))
    canvas.draw_string(bold, QPointF(x, cy - 6), json::str(club, field::NAME), rt::HAlign::LEFT, room, 27, UIKit::TEXT);
  pen.fitted_text(bold, QPointF(x, cy + 28), members_text(), rt::HAlign::LEFT, room, 20, UIKit::MUTED);
}

}  // namespace zbk
