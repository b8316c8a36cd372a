#pragma once
// The seat card of the match screen: one per seat, showing the player's
// avatar in its frame, the water turn timer, the turn ring, team and robot
// badges, the gift slot, the name and status line, the placement crown, the
// own card's chat buttons and, for the other seats, a small pool of dice that
// shows and rolls that seat's dice.
//
// The card holds no match logic: the screen writes its fields, requests a
// redraw and listens to its three signals. It claims a press only on its live
// parts (chat buttons, gift slot, avatar); every other point passes through to
// the board beneath. All geometry is in card coordinates; each formula is a
// small pure function of `PlayerCardShape` so the layout and tests read the
// very numbers the card draws with.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/control.h"
#include "runtime/task.h"
#include "runtime/tween.h"

namespace zbk {

class DieView;
class ViewRandom;

// What the card's geometry depends on.
struct PlayerCardShape {
  double w = 0, h = 0;
  bool vertical = false;
  bool align_right = false;
  bool own_with_chat = false;  // own card offering the chat buttons
  bool can_leave = false;
  bool is_bot = false;
  bool show_gifts = true;
  double avatar_r = -1;
  double chat_btn_px = 0;
  double dice_px = 0;
  double rank_scale = 0.48;
  std::optional<double> avatar_limit;
  std::optional<double> dice_pool_bottom;
  std::optional<double> upper_dice_width;
  std::optional<double> upper_dice_left;
};

namespace player_card_geometry {

// The vertical name size before shrinking, a whole number.
double vertical_name_size(const PlayerCardShape& s);
double chat_button_radius(const PlayerCardShape& s);
double avatar_radius(const PlayerCardShape& s);
QPointF avatar_center(const PlayerCardShape& s);
QPointF gift_button_center(const PlayerCardShape& s);
double gift_button_radius(const PlayerCardShape& s);
double gift_radius(const PlayerCardShape& s);
// kind "emoji" or "phrase".
QPointF chat_button_center(const PlayerCardShape& s, const QString& kind);
QRectF chat_button_rect(const PlayerCardShape& s, const QString& kind);
QPointF crown_center(const PlayerCardShape& s);
// The top of the vertical pool's first row.
double dice_row_top(const PlayerCardShape& s);
// n = number of dice not used.
double dice_size(const PlayerCardShape& s, int n);
// Slot of the k-th of `visible` shown dice of size ds.
QPointF dice_slot(const PlayerCardShape& s, int k, int visible, double ds);

}  // namespace player_card_geometry

class PlayerCard : public rt::Control {
  Q_OBJECT

 public:
  explicit PlayerCard(std::shared_ptr<ViewRandom> rng = nullptr);
  ~PlayerCard() override;

  QString kind() const override { return QStringLiteral("PlayerCard"); }

  // Fields, written by the match screen (which then requests a redraw).
  int arm = 0;
  QString player_name;
  QJsonArray player_badges;
  bool is_bot = false;
  bool is_me = false;
  bool chat_buttons = true;
  int avatar = 0;
  bool active = false;
  double timer_frac = -1;
  int connection = 0;
  int rank = 0;
  bool abandoned = false;
  bool can_leave = false;
  bool vertical = false;
  bool align_right = false;
  bool auto_mode = false;
  int unread = 0;
  QString gift;
  double gift_seconds_left = 0;
  bool gift_expired = false;
  double gift_scale = 1;
  double gift_glow = 0;
  QSizeF gift_squash = QSizeF(1, 1);
  QJsonObject skins;
  int team_number = 0;
  double avatar_r = -1;
  double chat_btn_px = 0;
  double dice_px = 0;

  // Operations.
  void set_gift(const QString& id, bool animate);
  void show_dice(const std::vector<int>& values, const std::vector<bool>& used = {},
                 const std::vector<bool>& bonus = {});
  void clear_dice();
  // Plays the seat's roll of `values` after the dice `existing`; returns when
  // the dice have settled, or at the first await after the card is gone.
  rt::Task<void> roll_dice(std::vector<int> values, std::vector<int> existing = {});
  void use_die(int i, int i2 = -1);

  // Geometry, in card coordinates.
  PlayerCardShape shape() const;
  double avatar_radius() const;
  QPointF avatar_center() const;
  QPointF gift_button_center() const;
  double gift_button_radius() const;
  double gift_radius() const;
  QPointF chat_button_center(const QString& kind) const;
  QRectF chat_button_rect(const QString& kind) const;
  QPointF crown_center() const;
  double dice_size() const;

  // What tests read.
  double clock() const { return _t; }
  bool dice_rolling() const { return _dice_rolling; }
  const std::vector<DieView*>& pool_views() const { return _dice; }
  const std::vector<int>& pool_values() const { return _values; }
  const std::vector<bool>& pool_used() const { return _used; }
  const std::vector<bool>& pool_bonus() const { return _bonus; }
  std::vector<DieView*> shown_dice() const;
  // The status line's text ("" when none) and whether it is gold.
  QString status_text() const;
  bool status_gold() const;
  // The name as drawn (with the badge star and the own horizontal suffix).
  QString display_name() const;
  // The unread badge text on "phrase" ("" when none).
  QString unread_text() const;
  // The crown fill of a rank (invalid for rank 0).
  static QColor medal_color(int rank);
  bool gift_live() const { return !gift.isEmpty() && !gift_expired; }

  bool has_point(const QPointF& local) const override;
  void gui_input(rt::InputEvent& event) override;
  void process(double dt) override;

 signals:
  void gift_pressed(int arm);
  void avatar_pressed(int arm);
  void chat_pressed(const QString& kind);

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  struct Spin {
    double elapsed = 0;
    double duration = 0;
    double interval = 0;
    size_t first = 0;  // index of the first new die
    std::vector<double> since_change;
  };
  bool _show_chat() const;
  bool _hit_chat(const QPointF& p, QString* kind) const;
  bool _hit_gift(const QPointF& p) const;
  bool _hit_avatar(const QPointF& p) const;
  QString _pool_skin_id() const;
  void _layout_pool(bool animate);
  void _play_roll_sound(double duration);
  void _step_spin(double dt);
  void _end_spin();
  int _fitted_size(const QFont& font, const QString& text, double width, int size);

  std::shared_ptr<ViewRandom> _rng;
  double _t = 0;
  double _redraw_acc = 0;
  std::vector<DieView*> _dice;
  std::vector<rt::TweenRef> _slides;  // by die
  std::vector<int> _values;
  std::vector<bool> _used;
  std::vector<bool> _bonus;
  bool _dice_rolling = false;
  Spin _spin;
  int _roll_token = 0;
  rt::TweenRef _squash_tween;
  rt::TweenRef _glow_tween;
  QHash<QString, int> _fit_cache;
};

}  // namespace zbk
