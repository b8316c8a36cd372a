#include "game/screen/player_card.h"

#include <algorithm>

#include "runtime/canvas.h"
#include "services/cosmetics_manager.h"
#include "ui/kit/ui_kit.h"

namespace zbk {

PlayerCard::PlayerCard() = default;
PlayerCard::~PlayerCard() = default;

void PlayerCard::set_gift(const QString& id, bool animate) {
  Q_UNUSED(animate);
  gift = id;
  queue_redraw();
}

void PlayerCard::show_dice(const std::vector<int>& values, const std::vector<bool>& used,
                           const std::vector<bool>& bonus) {
  if (dice_rolling) return;
  _values = values;
  _used = used;
  _bonus = bonus;
  _used.resize(_values.size(), false);
  _bonus.resize(_values.size(), false);
  queue_redraw();
}

void PlayerCard::clear_dice() {
  if (dice_rolling) return;
  _values.clear();
  _used.clear();
  _bonus.clear();
  queue_redraw();
}

rt::Task<> PlayerCard::roll_dice(std::vector<int> values, std::vector<int> existing) {
  std::vector<int> all = std::move(existing);
  all.insert(all.end(), values.begin(), values.end());
  show_dice(all);
  co_return;
}

void PlayerCard::use_die(int i, int i2) {
  for (int k : {i, i2}) {
    if (k >= 0 && k < static_cast<int>(_used.size())) _used[static_cast<size_t>(k)] = true;
  }
  queue_redraw();
}

double PlayerCard::avatar_radius() const {
  if (avatar_r > 0) return avatar_r;
  return std::max(8.0, std::min(size().width(), size().height()) * 0.22);
}
QPointF PlayerCard::avatar_center() const {
  return QPointF(size().width() / 2, avatar_radius() + 8);
}
QPointF PlayerCard::gift_button_center() const {
  return avatar_center() + QPointF(avatar_radius(), -avatar_radius());
}
double PlayerCard::gift_button_radius() const {
  return avatar_radius() * 0.35;
}
double PlayerCard::gift_radius() const {
  return avatar_radius() * 0.5;
}
QPointF PlayerCard::chat_button_center(const QString& kind) const {
  return chat_button_rect(kind).center();
}
QRectF PlayerCard::chat_button_rect(const QString& kind) const {
  const double w = size().width() / 2;
  const double h = chat_btn_px > 0 ? chat_btn_px : w * 0.5;
  const double x = kind == QLatin1String("emoji") ? 0.0 : w;
  return QRectF(x, size().height() - h, w, h);
}
QPointF PlayerCard::crown_center() const {
  return avatar_center() - QPointF(0, avatar_radius());
}
double PlayerCard::dice_size() const {
  return dice_px > 0 ? dice_px : std::max(12.0, size().height() * 0.18);
}

void PlayerCard::draw(rt::Canvas& c) {
  const QRectF r = item_rect();
  const QColor col = CosmeticsManager::color_of(arm);
  c.draw_rect(r, QColor(0x17, 0x21, 0x3d, 220));
  if (active) c.draw_rect(r, ui::UIKit::GOLD, false, 4.0);
  c.draw_circle(avatar_center(), avatar_radius(), col);
  const QFont font = ui::UIKit::bold_font();
  const QString name = (player_badges.isEmpty() ? QString() : QStringLiteral("★ ")) + player_name;
  const double name_y = avatar_center().y() + avatar_radius() + 26;
  c.draw_string(font, QPointF(r.left(), name_y), name, rt::HAlign::CENTER, r.width(), 20, ui::UIKit::TEXT);
  if (rank > 0) {
    c.draw_string(font, QPointF(r.left(), name_y + 24), QStringLiteral("%1º").arg(rank), rt::HAlign::CENTER, r.width(),
                  20, ui::UIKit::GOLD);
  }
  const double d = dice_size();
  const double top = name_y + 34;
  for (size_t i = 0; i < _values.size(); ++i) {
    const QRectF die(8 + static_cast<double>(i) * (d + 4), top, d, d);
    c.draw_rect(die, _used[i] ? QColor(0x88, 0x88, 0x88) : QColor(Qt::white));
    c.draw_string(font, QPointF(die.left(), die.bottom() - d * 0.25), QString::number(_values[i]), rt::HAlign::CENTER,
                  d, std::max(8, static_cast<int>(d * 0.6)), ui::UIKit::INK);
  }
}

}  // namespace zbk
