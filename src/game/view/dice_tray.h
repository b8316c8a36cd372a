#pragma once
// The local player's dice on the match screen: a roll box with the big dice
// of the current roll (one or two, stacked) and a grid of small chips for the
// die values of the turn not yet spent. A tap on the box asks for a roll, a
// tap on a chip reports its pool index. It plays the roll: a spin of random
// faces that slows down onto the rolled values and settles with a pop. Online
// it may start spinning before the values arrive (a prespin), giving up
// after `prespin_max_seconds`.
//
// Only the spin runs on animation seconds (frame seconds times the speed
// setting); its tweens and the prespin timer run on frame seconds.
#include <QColor>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "game/view/view_random.h"
#include "runtime/control.h"
#include "runtime/task.h"
#include "runtime/tween.h"

namespace zbk {

class DieView;

class DiceTray : public rt::Control {
  Q_OBJECT

 public:
  explicit DiceTray(std::shared_ptr<ViewRandom> rng = nullptr);
  ~DiceTray() override;

  QString kind() const override { return QStringLiteral("DiceTray"); }

  QString player_skin;
  std::vector<DieView*> big;
  std::vector<DieView*> chips;
  bool rolling = false;
  QColor accent = QColor(0xf6, 0xc4, 0x45);
  bool roll_ready = false;
  double prespin_max_seconds = 2.5;

  // How many dice the next roll throws (1 or 2).
  int _ready_count = 2;

  void show_values(const std::vector<int>& values, const std::vector<bool>& used = {},
                   const std::vector<bool>& usable = {}, const std::vector<bool>& bonus = {});
  void clear_dice();
  void set_roll_ready(bool on, int count = 2);
  void set_selected(int index);
  rt::Task<> prespin(int count, std::vector<int> existing = {});
  void cancel_prespin();
  // Returns once the dice have settled and the pool is laid out again; two
  // overlapping rolls both return at the later one's settle.
  rt::Task<> roll(std::vector<int> values, std::vector<int> existing = {});
  void add_bonus_chip(int steps, int index);
  double chip_size(int count) const;
  QRectF box_rect() const;
  void _layout_idle();
  void set_player_skin(const QString& id);

  // What tests and the layout read.
  double big_size() const;
  QRectF chip_area() const;
  QPointF chip_slot(int k, double c) const;
  QPointF big_slot(int j, int n) const;
  const std::vector<int>& pool_values() const { return _values; }
  const std::vector<bool>& pool_used() const { return _used; }
  const std::vector<bool>& pool_bonus() const { return _bonus; }
  bool prespinning() const { return _prespin; }
  // The dice shown in the box and the chips shown, in order.
  std::vector<DieView*> shown_big() const;
  std::vector<DieView*> shown_chips() const;

  bool has_point(const QPointF& local) const override;
  void gui_input(rt::InputEvent& event) override;
  void process(double dt) override;

 signals:
  void die_tapped(int index);
  void roll_tapped();
  void prespin_timed_out();
  // A spin settled and the pool is laid out again.
  void _settled();

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  struct Spin {
    DieView* die = nullptr;
    double speed = 0;
    double t0 = 0, t_end = 0;
    double since_change = 0;
    int final_value = 1;
    bool done = false;
    double base = 0;
  };
  DieView* _new_die();
  void _ensure(std::vector<DieView*>& list, size_t n);
  void _start_spin(const std::vector<int>& values, const std::vector<int>& existing, bool endless);
  void _step(double dt);
  void _settle();
  void _settled_end();
  void _vanish(size_t i);
  int _random_face();
  double _duration() const;

  std::shared_ptr<ViewRandom> _rng;
  std::vector<int> _values;
  std::vector<bool> _used, _usable, _bonus;
  int _last_roll = 2;
  int _selected = -1;
  int _idle_faces[2] = {5, 6};
  std::vector<Spin> _spins;
  bool _settling = false;
  double _spin_clock = 0;
  double _clock = 0;
  int _held = 0;
  bool _prespin = false;
  int _prespin_gen = 0;
  rt::TweenRef _settle_tween;
  std::vector<rt::TweenRef> _vanishing;  // by chip
  std::vector<rt::TweenRef> _sliding;    // by chip
};

}  // namespace zbk
