#pragma once
// The seat card of one player at the match table: a name plate in the seat's
// colour with the seat's dice pool. The screen writes its fields on every
// state sync and from events, sizes and places it, and listens to its three
// signals. This plate keeps the card's public fields and operations; its roll
// returns at once.
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <vector>

#include "runtime/control.h"
#include "runtime/task.h"

namespace zbk {

class PlayerCard : public rt::Control {
  Q_OBJECT

 public:
  PlayerCard();
  ~PlayerCard() override;
  QString kind() const override { return QStringLiteral("PlayerCard"); }

  // Written by the screen; the writer requests a redraw.
  int arm = 0;
  QString player_name;
  QJsonArray player_badges;
  bool is_bot = false;
  bool is_me = false;
  bool chat_buttons = true;
  int avatar = 0;
  bool active = false;
  double timer_frac = -1.0;
  int connection = 0;
  int rank = 0;
  bool abandoned = false;
  bool can_leave = false;
  bool vertical = false;
  bool align_right = false;
  bool auto_mode = false;
  int unread = 0;
  QString gift;
  QJsonObject skins;
  int team_number = 0;
  double avatar_r = -1.0;
  double chat_btn_px = 0.0;
  double dice_px = 0.0;
  int finished = 0;
  int total = 0;

  void set_gift(const QString& id, bool animate);
  void show_dice(const std::vector<int>& values, const std::vector<bool>& used = {},
                 const std::vector<bool>& bonus = {});
  void clear_dice();
  rt::Task<> roll_dice(std::vector<int> values, std::vector<int> existing = {});
  void use_die(int i, int i2 = -1);

  const std::vector<int>& dice_values() const { return _values; }
  const std::vector<bool>& dice_used() const { return _used; }
  const std::vector<bool>& dice_bonus() const { return _bonus; }
  bool dice_rolling = false;

  // Geometry in card coordinates.
  double avatar_radius() const;
  QPointF avatar_center() const;
  QPointF gift_button_center() const;
  double gift_button_radius() const;
  double gift_radius() const;
  QPointF chat_button_center(const QString& kind) const;
  QRectF chat_button_rect(const QString& kind) const;
  QPointF crown_center() const;
  double dice_size() const;

 signals:
  void gift_pressed(int arm);
  void avatar_pressed(int arm);
  void chat_pressed(const QString& kind);

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  std::vector<int> _values;
  std::vector<bool> _used;
  std::vector<bool> _bonus;
};

}  // namespace zbk
