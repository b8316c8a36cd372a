#pragma once
// The coin stake of a table, chosen on a wheel of cards: one card for each
// stake level the balance covers (with the level 0, a table without stake,
// first when asked for). It is dragged and flicked like a wheel, coasts with
// friction and settles on one level; a tap on a side card, the mouse wheel or
// `select` step one level. It sends nothing; owners read `value` and listen to
// `changed`, and call `refresh` when the balance changes.
//
// Coasting is integrated exactly on the frame clock's delta (and stops at the
// moment the speed falls below the snap speed), so one flick lands on the
// same card whatever the frame rate. Pointer samples and the click-sound
// spacing read the injected monotonic clock (the tree's frame clock when none).
#include <QPointF>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/control.h"

namespace zbk {

class Clock;
class Settings;

class StakePicker : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double FRICTION = 3.0;
  static constexpr double SNAP_SPEED = 1.6;
  static constexpr double MAX_SPEED = 45.0;
  static constexpr double MIN_HEIGHT = 600.0;
  static constexpr double TAP_DISTANCE = 12.0;
  static constexpr int64_t SAMPLE_WINDOW_MS = 90;
  static constexpr int64_t REST_MS = 120;
  static constexpr int64_t TICK_EVERY_MS = 45;
  static constexpr double DRAG_LIMIT = 0.45;
  static constexpr double COAST_LIMIT = 0.35;
  static constexpr double RUBBER = 0.35;
  static constexpr double EDGE_FADE = 70.0;

  explicit StakePicker(int64_t initial_value = 500, bool with_zero = false);
  QString kind() const override { return QStringLiteral("StakePicker"); }

  // Fields, as the control keeps them.
  int64_t value = 500;
  bool with_zero = false;
  std::vector<int64_t> levels;
  int index = 0;

  // Where the balance and the monotonic time come from (process-wide / frame clock when null).
  Settings* settings = nullptr;
  const Clock* clock = nullptr;

  void refresh();
  void select(int i);

  // The carousel, readable by views and tests.
  double position() const { return _position; }
  double velocity() const { return _velocity; }
  int target() const { return _target; }
  bool dragging() const { return _dragging; }
  int64_t announced() const { return _announced; }
  double pitch() const;
  // The no-level text with the smallest stake filled in.
  static QString need_coins_text();

  void process(double dt) override;
  void gui_input(rt::InputEvent& event) override;
  void draw(rt::Canvas& canvas) override;

 signals:
  void changed(qint64 value);

 protected:
  void enter_tree() override;

 private:
  int64_t _now_ms() const;
  int _nearest() const;
  void _snap();
  void _follow();
  void _press(double x);
  void _move(double x);
  void _release(double x);
  void _draw_card(rt::Canvas& canvas, int i);

  bool _initial = true;
  bool _refreshed = false;
  double _rim_t = 0;
  double _position = 0;
  double _velocity = 0;
  int _target = 0;
  bool _dragging = false;
  double _press_x = 0;
  double _last_x = 0;
  double _max_distance = 0;
  std::vector<std::pair<int64_t, double>> _samples;
  int64_t _announced = -2;
  int64_t _last_tick_ms = -1000000;
};

}  // namespace zbk
