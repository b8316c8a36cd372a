// The weekly board's row and info bar, drawn by hand.
#include <QJsonArray>
#include <algorithm>

#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "kit/icons.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "protocol/keys.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/country_flags.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "ui/screens/ranking/weekly_ranking_screen.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;

// Indexed by position minus one, so `draw()` may use it for positions 1 to 3 only.
const QColor MEDALS[] = {QColor(0xff, 0xd5, 0x4a), QColor(0xcf, 0xd8, 0xdc), QColor(0xd7, 0xa2, 0x6c)};
const QColor LIGHT_GREEN(0x9b, 0xf0, 0xb8);

}  // namespace

// --- RankRow -----------------------------------------------------------------------

RankRow::RankRow(QJsonObject row, bool highlight) : _row(std::move(row)), _highlight(highlight) {
  // Only the height is fixed; the width comes from the container, and `draw()` works everything
  // out from the current size. Hence the redraw on each resize.
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(this, &rt::Control::resized, this, &rt::CanvasItem::queue_redraw);
}

void RankRow::enter_tree() {
  rt::BaseButton::enter_tree();
  // Skins and remote images can arrive after the row was drawn, so both signals ask for a fresh
  // drawing. The unique connection keeps a row that enters the tree again from being connected
  // twice; Qt supports that for member functions but not for lambdas.
  if (CosmeticsManager* c = CosmeticsManager::instance())
    connect(c, &CosmeticsManager::skins_changed, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
  if (RemoteContent* rc = RemoteContent::instance())
    connect(rc, &RemoteContent::asset_ready, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
}

void RankRow::set_row(const QJsonObject& row) {
  _row = row;
  queue_redraw();
}

void RankRow::set_highlight(bool on) {
  _highlight = on;
  queue_redraw();
}

// 0 gives "", 99999 gives "99999", and 100000 is the first to take the compact form.
QString RankRow::position_text(qint64 position) {
  if (position <= 0) return QString();
  if (position >= COMPACT_FROM) return EconomyRulesConfig::format_coins(position);
  return QString::number(position);
}

// 999 is still drawn at 30, 1000 at 20. The size follows the number alone; `draw()` also passes
// the text through `fitted_text()` with a width of 80.
int RankRow::position_font_size(qint64 position) {
  return position >= SMALLER_FROM ? 20 : 30;
}

QString RankRow::earnings_text() const {
  return EconomyRulesConfig::format_coins(json::i64(_row, field::EARNINGS));
}

// Works from both ends towards the middle: position and avatar are set from the left, the amount
// is measured from the right, and the name takes what remains. An empty row leaves before the
// panel is drawn, which matters for the sticky row before its first board.
void RankRow::draw(rt::Canvas& canvas) {
  if (_row.isEmpty()) return;
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  const double cy = h / 2;
  // 1. The panel: the own row green with a light-green border.
  if (_highlight) {
    pen.box(*UIKit::box(rt::with_alpha(UIKit::GREEN, 0.55), 18, LIGHT_GREEN, 3), QRectF(0, 0, w, h));
  } else {
    pen.box(*UIKit::box(rt::with_alpha(Qt::white, 0.07), 18, rt::with_alpha(Qt::white, 0.10), 1), QRectF(0, 0, w, h));
  }
  // 2. The position: art or a medal for the podium, else the number.
  const qint64 position = json::i64(_row, field::POSITION);
  // The common centre of the position column: the art spans 12 to 80, and the plain number is
  // centred in 6 to 86, so both sit on 46.
  const QPointF medal_c(46, cy);
  if (position >= 1 && position <= 3) {
    const QRectF art(medal_c.x() - 34, cy - 34, 68, 68);
    // The medal is the fallback when `draw_image()` reports that it drew nothing. The slot name
    // carries the position, such as "rank_2_art" for the second place.
    if (!ui::UIDesign::draw_image(*this, canvas, QString::fromLatin1(ART_SLOT).arg(position), art)) {
      pen.circle(medal_c, 28, MEDALS[position - 1]);
      pen.circle(medal_c, 28, rt::with_alpha(Qt::black, 0.25), false, 2);
      pen.text(UIKit::title_font(), QPointF(medal_c.x() - 28, cy + 11), QString::number(position), rt::HAlign::CENTER,
               56, 30, UIKit::INK);
    }
  } else if (position > 3) {
    pen.fitted_text(UIKit::title_font(), QPointF(6, cy + 10), position_text(position), rt::HAlign::CENTER, 80,
                    position_font_size(position), UIKit::TEXT);
  }
  // 3. The avatar, the level star, the flag and the name.
  const double r = 0.3 * h;
  const QJsonValue skins = _row.value(field::SKINS);
  const QPointF avatar_c(100 + r, cy);
  ui::Icons::draw_player_avatar(*this, canvas, json::integer(_row, field::AVATAR, 0), avatar_c, r, Qt::transparent,
                                skins.isObject() ? skins.toObject() : QJsonObject());
  double x = avatar_c.x() + r + 18;
  // The amount at the right decides how much room the name has.
  const QString amount = earnings_text();
  const QFont bold = UIKit::bold_font();
  const double amount_w = rt::Canvas::string_size(bold, amount, 28).width();
  // Leaves a margin of 24, the amount and 44 for the coin. With a width of 900 and an amount 100
  // wide this is 732, and the coin's centre falls at 754.
  const double right_edge = w - 24 - amount_w - 44;
  const QString country = json::str(_row, field::COUNTRY);
  const QString name = json::str(_row, field::NICKNAME);
  // In a narrow row the fixed parts can take more than the width; the room then stops at zero
  // instead of turning negative.
  const double room = std::max(0.0, right_edge - x - 12);
  if (pen.own_part(QStringLiteral("nickname"), QRectF(x, cy - 40, room, 36)))
    canvas.draw_string(bold, QPointF(x, cy - 8), name, rt::HAlign::LEFT, room, 28, UIKit::TEXT);
  // Below the name: the level, then the flag.
  ui::Icons::draw(*this, canvas, QStringLiteral("star"), QPointF(x + 12, cy + 20), 24, UIKit::GREEN);
  const QString level = QString::number(json::integer(_row, field::LEVEL, 1));
  pen.text(bold, QPointF(x + 28, cy + 30), level, rt::HAlign::LEFT, -1, 22, UIKit::GREEN);
  // Starts behind the measured level, which begins at `x + 28`, so a level of more digits pushes
  // the flag along and keeps the gap of 8.
  double fx = x + 36 + rt::Canvas::string_size(bold, level, 22).width();
  if (!country.isEmpty()) {
    const QRectF flag(fx, cy + 10, 30, 20);
    if (pen.own_part(QStringLiteral("flag"), flag)) rt::CountryFlags::draw_flag(canvas, country, flag);
  }
  // 4. The earnings and their coin.
  ui::Icons::draw(*this, canvas, QStringLiteral("coin"), QPointF(w - 24 - amount_w - 22, cy), 32, UIKit::GOLD);
  pen.text(bold, QPointF(w - 24 - amount_w, cy + 10), amount, rt::HAlign::LEFT, -1, 28, UIKit::GOLD);
}

// --- InfoBar -----------------------------------------------------------------------

InfoBar::InfoBar() {
  set_name(QStringLiteral("InfoBar"));
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_mouse_filter(MouseFilter::IGNORE);
}

// Days are left open-ended and unpadded, while hours, minutes and seconds wrap and take two
// digits. 93784 seconds give 1d 02h 03m 04s; a negative count is treated as 0.
QString InfoBar::countdown_text(qint64 seconds_left) {
  const qint64 s = std::max<qint64>(0, seconds_left);
  return QString::fromUtf8(COUNTDOWN)
      .arg(s / 86400)
      .arg((s / 3600) % 24, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The country and league names come from the board, not from the scope. Any other scope, "global"
// included, gets the world title.
QString InfoBar::title_of(const QString& scope, const QJsonObject& data) {
  if (scope == QLatin1String("country")) return json::str(data, field::COUNTRY);
  if (scope == QLatin1String("friends")) return QStringLiteral("Amigos");
  if (scope == QLatin1String("league")) return QStringLiteral("Liga ") + json::str(data, field::LEAGUE);
  return QStringLiteral("Mundial");
}

qint64 InfoBar::seconds_left() const {
  const double t = now ? now() : 0;
  // The clock's fraction is cut off before subtracting: at 999.7 with the week ending at 1000, one
  // second is left. Past the end the result stays 0.
  return std::max<qint64>(0, json::i64(data, field::WEEK_END) - static_cast<qint64>(t));
}

QString InfoBar::last_week_text(const QJsonObject& data) {
  const QJsonObject last = json::obj(data, field::LAST_WEEK);
  // Only an absent or empty object suppresses the line; a last week with zero earnings still gets
  // its text.
  if (last.isEmpty()) return QString();
  return QString::fromUtf8(LAST_WEEK).arg(EconomyRulesConfig::format_coins(json::i64(last, field::EARNINGS)));
}

// The result has one entry per prize, zero ones included, because `draw()` uses the same index to
// read the amounts. Prizes of 50, 0 and 20 give "1.", "" and "3.".
QStringList InfoBar::prize_lines(const QJsonObject& data) {
  QStringList out;
  const QJsonArray prizes = json::arr(data, field::PRIZES);
  for (int i = 0; i < prizes.size(); ++i)
    out << (json::to_i64(prizes.at(i)) > 0 ? QStringLiteral("%1.").arg(i + 1) : QString());
  return out;
}

void InfoBar::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  // 1. The box.
  pen.box(*UIKit::box(rt::rgba(0.05, 0.06, 0.16, 0.72), 20, UIKit::GOLD, 3), QRectF(0, 0, w, h));
  // 2.-4. The title, the countdown and last week, on the left.
  const QFont title = UIKit::title_font();
  const QFont bold = UIKit::bold_font();
  const QStringList prizes = prize_lines(data);
  const bool any_prize = std::any_of(prizes.begin(), prizes.end(), [](const QString& s) { return !s.isEmpty(); });
  // With prizes, the texts stop short of the right column: at a width of 1000 they run from 24 to
  // 644 and the prizes start at 660. Without any, they get the full width less 24 on each side.
  const double left_w = any_prize ? w * 0.62 : w - 48;
  pen.fitted_text(title, QPointF(24, 46), title_of(scope, data), rt::HAlign::LEFT, left_w, 34, UIKit::GOLD);
  pen.fitted_text(bold, QPointF(24, 90), countdown_text(seconds_left()), rt::HAlign::LEFT, left_w, 24, UIKit::TEXT);
  const QString last = last_week_text(data);
  if (!last.isEmpty()) pen.fitted_text(bold, QPointF(24, 126), last, rt::HAlign::LEFT, left_w, 22, UIKit::MUTED);
  // 5. The gem prizes on the right: a zero prize keeps its line empty.
  if (!any_prize) return;
  const QJsonArray values = json::arr(data, field::PRIZES);
  const double px = w * 0.66;
  pen.text(bold, QPointF(px, 34), QString::fromUtf8(PRIZES_TITLE), rt::HAlign::LEFT, -1, 20, UIKit::MUTED);
  // Lines move closer when there are many prizes. At a height of 150, three prizes keep the full
  // 30, while five get 20 each, with the last baseline at 146.
  const double line_h = std::min(30.0, (h - 50) / std::max<qsizetype>(1, prizes.size()));
  for (int i = 0; i < prizes.size(); ++i) {
    if (prizes[i].isEmpty()) continue;
    const double y = 66 + i * line_h;
    pen.text(bold, QPointF(px, y), prizes[i], rt::HAlign::LEFT, -1, 22, UIKit::TEXT);
    const QString amount = EconomyRulesConfig::format_coins(json::to_i64(values.at(i)));
    pen.text(bold, QPointF(px + 36, y), amount, rt::HAlign::LEFT, -1, 22, LIGHT_BLUE);
    const double aw = rt::Canvas::string_size(bold, amount, 22).width();
    // The icon is placed by its centre and the text by its baseline, so it is raised by 8 to sit
    // level with the digits.
    ui::Icons::draw(*this, canvas, QStringLiteral("diamond"), QPointF(px + 36 + aw + 16, y - 8), 22, LIGHT_BLUE);
  }
}

}  // namespace zbk
