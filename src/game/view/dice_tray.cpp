/*
 * Keeps a list of rolled values with parallel used, usable and bonus flags, and shows it twice:
 * the last roll as large dice in a box, and the unspent values as chips. Between rolls, changes
 * end in _layout_idle, which rebuilds both from the lists. During a roll that layout does nothing;
 * the frame step advances the spins until _settle straightens the dice and _settled_end unlocks
 * the tray, lays it out and emits the signal that roll() waits for. A prespin is a roll without an
 * end, which roll() can take over and slow down onto real values.
 */
#include "game/view/dice_tray.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/haptic_system.h"
#include "core/json_util.h"
#include "game/view/design_pen.h"
#include "game/view/die_view.h"
#include "game/view/skin_sources.h"
#include "runtime/color.h"
#include "runtime/easing.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "runtime/style_box_flat.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"

namespace zbk {

namespace {

constexpr double PI = std::numbers::pi;
// An end time so distant that a prespin's progress stays practically 0 and its dice keep full
// speed.
constexpr double ENDLESS = 1e9;

double cfg(const char* key, double fallback) {
  const GameConfig* c = GameConfig::instance();
  return c ? c->f(QString::fromLatin1(key), fallback) : fallback;
}

double anim_multiplier() {
  const Settings* s = Settings::instance();
  return s ? s->anim_multiplier() : 1.0;
}

const skins::DiceSkin& equipped_skin() {
  CosmeticsManager* cm = CosmeticsManager::instance();
  return cm ? cm->dice_record() : skins::classic_dice();
}

// A skin's own roll sound, decoded once by the installed source.
SoundRef skin_sound(const skins::DiceSkin& skin) {
  SkinSources* sources = SkinSources::instance();
  // Null when the skin names no sound or no source is installed; _start_spin then sends a feel
  // event instead.
  return skin.sound.isEmpty() || !sources ? nullptr : sources->dice_sound(skin);
}

void feel(const char* name, const skins::DiceSkin& skin) {
  if (GameFeel* f = GameFeel::instance()) {
    f->event(QString::fromLatin1(name), QJsonObject{{"profile", skin.audio_profile}});
  }
}

}  // namespace

DiceTray::DiceTray(std::shared_ptr<ViewRandom> rng) : _rng(ViewRandom::or_new(std::move(rng))) {
  set_process(true);
  // A resize during a roll has no effect at once, as the layout returns early; _settled_end lays
  // out with the new size.
  connect(this, &rt::Control::resized, this, &DiceTray::_layout_idle);
}

DiceTray::~DiceTray() = default;

DieView* DiceTray::_new_die() {
  auto* d = add_child(std::make_unique<DieView>(_rng));
  // Dice are created on demand, so one made after set_player_skin must pick up the skin here.
  if (!player_skin.isEmpty()) d->set_meta(QStringLiteral("player_skin"), player_skin);
  d->set_visible(false);
  return d;
}

void DiceTray::_ensure(std::vector<DieView*>& list, size_t n) {
  while (list.size() < n) list.push_back(_new_die());
  // Chips are never removed, only hidden, so pointers held by running tweens stay good. Both tween
  // lists are kept as long as the chip list, because the layout indexes them by chip.
  _vanishing.resize(chips.size());
  _sliding.resize(chips.size());
}

int DiceTray::_random_face() {
  // Cutting off the fraction turns 1 up to 7 into faces 1 to 6 (3.8 becomes 3); the clamp catches
  // a draw of exactly 7.
  return std::clamp(static_cast<int>(_rng->uniform(1, 7)), 1, 6);
}

double DiceTray::_duration() const {
  // The floor keeps a spin visible and its length above zero, also when the setting is absent and
  // reads 0.
  return std::max(0.15, cfg("animation.dice.spin_duration", 0));
}

// Geometry.

double DiceTray::big_size() const {
  const double w = size().width(), h = size().height();
  const double lo = cfg("ui.dice.size_min", 40), hi = cfg("ui.dice.size_max", 84);
  const double b = has_meta(QStringLiteral("roll_box_height"))
                       ? (get_meta(QStringLiteral("roll_box_height")).toDouble() - 2) / 2.44
                       : (h - 40) / 2.5;
  // Height usually decides: a tray of 200 by 200 without the metadata gives min(64, 92) = 64. The
  // outer max keeps the upper bound from falling below the lower one, which std::clamp requires.
  return std::clamp(std::min(b, 0.46 * w), lo, std::max(lo, std::max(hi, 104.0)));
}

QRectF DiceTray::box_rect() const {
  const double s = big_size();
  const double m = std::max(4.0, 0.07 * s);
  // Room for two dice whatever the count: the second starts 1.12 sizes below the first, and 1.12 +
  // 1 = 2.12. A size of 64 gives a box of about 73 by 144.6.
  const double bw = s + 2 * m, bh = 2.12 * s + 2 * m;
  const double left = has_meta(QStringLiteral("box_right")) ? size().width() - bw - 2 : 2;
  return QRectF(left, 2, bw, bh);
}

QPointF DiceTray::big_slot(int j, int n) const {
  const QRectF box = box_rect();
  // A lone die sits in the middle; otherwise dice stack from the top, and the second one ends
  // exactly one margin above the box's bottom.
  if (n <= 1) return box.center();
  const double s = big_size();
  const double m = std::max(4.0, 0.07 * s);
  return QPointF(box.center().x(), box.top() + m + s / 2 + j * 1.12 * s);
}

QRectF DiceTray::chip_area() const {
  const QRectF box = box_rect();
  const double w = size().width();
  const bool right = has_meta(QStringLiteral("box_right"));
  if (has_meta(QStringLiteral("chips_side"))) {
    if (right) return QRectF(0, box.top(), std::max(48.0, box.left() - 12), box.height());
    return QRectF(box.right() + 12, box.top(), std::max(48.0, w - box.right() - 12), box.height());
  }
  const double top = box.bottom() + 12;
  // The area may be wider than the tray. With the box on the right the surplus extends to the
  // left, giving a negative left edge.
  const double width = std::max(284.0, w);
  const double left = right ? w - width : 0;
  const QTransform g = global_transform();
  const double viewport_h = tree() ? tree()->viewport_size().height() : size().height();
  const double scale = std::max(0.1, std::abs(g.m22()));
  // Turns the space down to the viewport's bottom into the tray's own units. With a viewport of
  // 1280, the tray at y = 1000, scale 1 and a box bottom at 148, that is 268 - 148 - 12 = 108. The
  // scale has a floor of 0.1, so it can't divide by zero.
  const double height = std::max(48.0, (viewport_h - g.dy() - 12) / scale - box.bottom() - 12);
  return QRectF(left, top, width, height);
}

double DiceTray::chip_size(int count) const {
  const QRectF area = chip_area();
  // Four chips to a row, rounded up: 5 chips take 2 rows. In an area of 284 by 108 the width
  // allows about 60 and the height 108 / 2.36, so the chips are about 45.8.
  const int rows = std::max(1, (count + 3) / 4);
  return std::min(60.0, std::max(8.0, std::min(area.width() / 4.72, area.height() / (rows * 1.18))));
}

QPointF DiceTray::chip_slot(int k, double c) const {
  const QRectF area = chip_area();
  const double m = std::max(4.0, 0.07 * big_size());
  const int row = k / 4, col = k % 4;
  const double y = area.top() + m + c / 2 + row * 1.18 * c;
  // Columns are counted from the box's side, so chip 0 is nearest the box in either arrangement.
  const double x = has_meta(QStringLiteral("box_right")) ? area.right() - 0.59 * c - col * 1.18 * c
                                                         : area.left() + 0.59 * c + col * 1.18 * c;
  return QPointF(x, y);
}

std::vector<DieView*> DiceTray::shown_big() const {
  std::vector<DieView*> out;
  for (DieView* d : big) {
    if (d->is_visible()) out.push_back(d);
  }
  return out;
}

std::vector<DieView*> DiceTray::shown_chips() const {
  std::vector<DieView*> out;
  for (DieView* d : chips) {
    if (d->is_visible()) out.push_back(d);
  }
  return out;
}

// Operations.

void DiceTray::show_values(const std::vector<int>& values, const std::vector<bool>& used,
                           const std::vector<bool>& usable, const std::vector<bool>& bonus) {
  if (rolling) return;
  const auto flags = [&](const std::vector<bool>& v) {
    std::vector<bool> out(values.size(), false);
    // Short flag lists are filled with false and long ones cut, so the four lists keep equal
    // length and one index serves them all.
    for (size_t i = 0; i < out.size() && i < v.size(); ++i) out[i] = v[i];
    return out;
  };
  _values = values;
  _used = flags(used);
  _usable = flags(usable);
  _bonus = flags(bonus);
  _layout_idle();
}

void DiceTray::clear_dice() {
  if (rolling) return;
  const std::vector<DieView*> shown = shown_big();
  if (!shown.empty() && !_values.empty()) {
    // The faces are saved before the values go, so the idle box goes on showing the last roll
    // instead of jumping to other numbers.
    for (size_t j = 0; j < shown.size() && j < 2; ++j) _idle_faces[j] = shown[j]->value;
  }
  _values.clear();
  _used.clear();
  _usable.clear();
  _bonus.clear();
  _last_roll = 2;
  _selected = -1;
  for (size_t i = 0; i < chips.size(); ++i) {
    // A shrink left running would go on changing the size of a chip that a later layout may show
    // again.
    if (_vanishing[i]) _vanishing[i]->kill();
    _vanishing[i] = nullptr;
    chips[i]->selected = false;
    // Hidden before the layout, which would otherwise shrink each visible chip away instead of
    // clearing at once.
    chips[i]->set_visible(false);
  }
  _layout_idle();
}

void DiceTray::set_roll_ready(bool on, int count) {
  count = std::clamp(count, 1, 2);
  // Repeating the same state must not lay out again, since that would restart slides already under
  // way.
  if (on == roll_ready && count == _ready_count) return;
  roll_ready = on;
  _ready_count = count;
  _layout_idle();
  queue_redraw();
}

void DiceTray::set_selected(int index) {
  _selected = index;
  for (size_t i = 0; i < chips.size(); ++i) {
    DieView* c = chips[i];
    // The index is stored above as well, because each layout sets the chips' selection again. An
    // index of -1 matches no visible chip and clears it.
    c->selected = c->is_visible() && c->die_index == index && static_cast<int>(i) == index && !c->used;
    c->queue_redraw();
  }
}

void DiceTray::set_player_skin(const QString& id) {
  player_skin = id;
  for (auto* list : {&big, &chips}) {
    for (DieView* d : *list) {
      if (id.isEmpty()) {
        d->remove_meta(QStringLiteral("player_skin"));
      } else {
        d->set_meta(QStringLiteral("player_skin"), id);
      }
      d->queue_redraw();
    }
  }
}

void DiceTray::add_bonus_chip(int steps, int index) {
  if (index < 0) return;
  // All four lists are extended together up to the index. With two values, index 3 appends entries
  // 2 and 3, and entry 3 is then filled in below.
  while (static_cast<int>(_values.size()) <= index) {
    _values.push_back(0);
    _used.push_back(false);
    _usable.push_back(false);
    _bonus.push_back(false);
  }
  _values[index] = steps;
  _bonus[index] = true;
  _used[index] = false;
  _layout_idle();
  // During a roll the layout returns early, so there may be no chip to animate; the value is
  // stored all the same.
  if (index >= static_cast<int>(chips.size()) || !chips[index]->is_visible()) return;
  DieView* c = chips[index];
  // The layout has just set the final size, so it must be read after that call. A chip of 50
  // starts at 10, grows to 65 and falls back to 50.
  const double target = c->size_px;
  c->size_px = 0.2 * target;
  rt::TweenRef tw = create_tween();
  const auto get = [c] { return c->size_px; };
  const auto set = [c](const double& v) {
    c->size_px = v;
    c->queue_redraw();
  };
  tw->tween_property<double>(get, set, 1.3 * target, 0.14, c).set_trans(rt::Trans::BACK).set_ease(rt::Ease::OUT);
  tw->tween_property<double>(get, set, target, 0.1, c);
}

// Lay out.

void DiceTray::_layout_idle() {
  if (rolling) return;
  const double s = big_size();
  // 1. The box shows the last roll's values that are not bonus chips.
  std::vector<int> shown;
  // Walks back from the newest value and inserts at the front, so roll order is kept. Four values
  // of which the last is a bonus, with a last roll of 2, give indexes 1 and 2. Spent values count
  // too, so the box keeps showing the whole roll.
  for (int i = static_cast<int>(_values.size()) - 1; i >= 0 && static_cast<int>(shown.size()) < _last_roll; --i) {
    if (!_bonus[i]) shown.insert(shown.begin(), i);
  }
  // 2.
  const bool idle = shown.empty() || roll_ready;
  // Waiting for a roll shows as many dice as will be thrown, even if old values remain; an empty
  // box shows as many as the last roll had, at least one.
  const int n = idle ? (roll_ready ? _ready_count : std::max(1, _last_roll)) : static_cast<int>(shown.size());
  _ensure(big, n);
  for (size_t j = 0; j < big.size(); ++j) {
    DieView* d = big[j];
    if (static_cast<int>(j) >= n) {
      d->set_visible(false);
      continue;
    }
    d->is_bonus = false;
    d->display_label.clear();
    d->selected = false;
    d->rolling = false;
    d->height = 0;
    d->roll_phase = 0;
    d->angle = 0;
    d->size_px = s;
    d->set_position(big_slot(static_cast<int>(j), n));
    if (idle) {
      d->value = _idle_faces[j % 2];
      // Idle dice stand for no value, so they carry no index into the list.
      d->die_index = -1;
      d->used = !roll_ready;
    } else {
      d->value = _values[shown[j]];
      d->die_index = shown[j];
      d->used = false;
    }
    d->set_visible(true);
    d->queue_redraw();
  }
  // 3. Chips of the unspent values.
  std::vector<int> unspent;
  for (size_t i = 0; i < _values.size(); ++i) {
    if (!_used[i]) unspent.push_back(static_cast<int>(i));
  }
  _ensure(chips, _values.size());
  // The size follows the unspent count only, so chips can grow as others are spent.
  const double c = chip_size(static_cast<int>(unspent.size()));
  for (size_t i = 0; i < chips.size(); ++i) {
    DieView* chip = chips[i];
    // A chip's index is its value's index, but its slot is its rank among the unspent: when value
    // 1 of three is spent, chip 2 moves to slot 1.
    const auto rank = std::find(unspent.begin(), unspent.end(), static_cast<int>(i));
    if (rank != unspent.end()) {
      // The value is unspent again, so a shrink in progress must stop before it hides the chip.
      if (_vanishing[i]) _vanishing[i]->kill();
      _vanishing[i] = nullptr;
      chip->value = _values[i];
      chip->is_bonus = _bonus[i];
      chip->bonus_prefix = QStringLiteral("+");
      chip->display_label.clear();
      chip->usable = _usable[i];
      chip->used = false;
      chip->die_index = static_cast<int>(i);
      chip->size_px = c;
      chip->angle = 0;
      chip->height = 0;
      const QPointF to = chip_slot(static_cast<int>(rank - unspent.begin()), c);
      const QPointF d = to - chip->position();
      // Only a chip already on show slides. A hidden one, or one still at the origin because it
      // was never placed, goes straight to its slot.
      const bool slide = chip->is_visible() && std::hypot(d.x(), d.y()) > 1 && chip->position() != QPointF();
      // Two slides on one chip would both write its position, so the old one goes first.
      if (_sliding[i]) _sliding[i]->kill();
      _sliding[i] = nullptr;
      if (slide) {
        rt::TweenRef tw = create_tween();
        tw->tween_property<QPointF>([chip] { return chip->position(); },
                                    [chip](const QPointF& p) { chip->set_position(p); }, to, 0.18, chip)
            .set_trans(rt::Trans::QUAD)
            .set_ease(rt::Ease::OUT);
        _sliding[i] = tw;
      } else {
        chip->set_position(to);
      }
      chip->set_visible(true);
      chip->selected = static_cast<int>(i) == _selected;
      chip->queue_redraw();
    } else if (chip->is_visible() && chip->die_index == static_cast<int>(i)) {
      // A chip just spent stays visible while it shrinks and is hidden by the tween's last step.
      _vanish(i);
    } else {
      chip->set_visible(false);
    }
  }
}

void DiceTray::_vanish(size_t i) {
  // Layouts can come in quick succession; a shrink under way is left alone rather than started
  // over.
  if (_vanishing[i] && _vanishing[i]->is_running()) return;
  DieView* chip = chips[i];
  chip->selected = false;
  rt::TweenRef tw = create_tween();
  tw->tween_property<double>([chip] { return chip->size_px; },
                             [chip](const double& v) {
                               chip->size_px = v;
                               chip->queue_redraw();
                             },
                             0.0, 0.18, chip)
      .set_trans(rt::Trans::BACK)
      .set_ease(rt::Ease::IN);
  tw->tween_callback([this, i, chip] {
    // Shown again meanwhile: the layout dropped this tween and keeps the chip.
    if (i < _vanishing.size() && _vanishing[i]) {
      _vanishing[i] = nullptr;
      chip->set_visible(false);
    }
  });
  _vanishing[i] = tw;
}

// Spins.

void DiceTray::_start_spin(const std::vector<int>& values, const std::vector<int>& existing, bool endless) {
  // 1.
  rolling = true;
  roll_ready = false;
  _spin_clock = 0;
  _spins.clear();
  _settling = false;
  // Its callback would run _settled_end in the middle of the new throw and unlock the tray too
  // early.
  if (_settle_tween) _settle_tween->kill();
  _settle_tween = nullptr;
  // 2.
  const size_t k = existing.size(), n = values.size();
  // Held values come first and the new ones after them: holding 4 and throwing 6 and 2 gives 4, 6,
  // 2, with the new dice at indexes 1 and 2.
  _values = existing;
  _values.insert(_values.end(), values.begin(), values.end());
  _used.assign(k + n, false);
  // New values count as used while they spin; _settled_end frees them from index `_held` on.
  std::fill(_used.begin() + static_cast<long>(k), _used.end(), true);
  _usable.assign(k + n, false);
  _bonus.assign(k + n, false);
  _last_roll = static_cast<int>(n);
  _selected = -1;
  _held = static_cast<int>(k);
  // 3. The held values stay still as chips.
  _ensure(chips, k + n);
  const double c = chip_size(static_cast<int>(k));
  for (size_t i = 0; i < chips.size(); ++i) {
    DieView* chip = chips[i];
    if (_vanishing[i]) _vanishing[i]->kill();
    if (_sliding[i]) _sliding[i]->kill();
    // Both tweens are dropped because size and position are written directly below.
    _vanishing[i] = _sliding[i] = nullptr;
    if (i >= k) {
      chip->set_visible(false);
      continue;
    }
    chip->value = existing[i];
    chip->is_bonus = false;
    chip->used = false;
    chip->usable = false;
    chip->selected = false;
    chip->die_index = static_cast<int>(i);
    chip->size_px = c;
    chip->set_position(chip_slot(static_cast<int>(i), c));
    chip->set_visible(true);
    chip->queue_redraw();
  }
  // 4. The box dice.
  const double s = big_size();
  const double lo = cfg("animation.dice.spin_min", 0);
  // Keeps the range in order if the configured maximum is below the minimum.
  const double hi = std::max(lo, cfg("animation.dice.spin_max", 0));
  const double duration = _duration();
  _ensure(big, n);
  for (size_t j = 0; j < big.size(); ++j) {
    DieView* d = big[j];
    if (j >= n) {
      d->set_visible(false);
      continue;
    }
    d->die_index = static_cast<int>(k + j);
    d->is_bonus = false;
    d->display_label.clear();
    d->used = false;
    d->selected = false;
    d->size_px = s;
    d->set_position(big_slot(static_cast<int>(j), static_cast<int>(n)));
    d->angle = 0;
    d->height = 0;
    d->roll_phase = 0;
    // Only a face to spin with; the rolled value stays in the spin record until the die stops.
    d->value = _random_face();
    d->rolling = true;
    d->set_visible(true);
    Spin r;
    r.die = d;
    // Every second die turns the other way.
    r.speed = _rng->uniform(lo, hi) * (j % 2 ? -1 : 1);
    r.t0 = 0;
    // Each die gets its own end time within 8 percent, so they don't stop together: a duration of
    // 0.6 gives 0.552 to 0.648.
    r.t_end = endless ? ENDLESS : duration * _rng->uniform(0.92, 1.08);
    r.final_value = values[j];
    r.base = s;
    _spins.push_back(r);
  }
  // 5. The throw's sound.
  // The equipped skin's, whatever `player_skin` shows.
  const skins::DiceSkin& skin = equipped_skin();
  const SoundRef sound = skin_sound(skin);
  AudioManager* audio = AudioManager::instance();
  // Either the skin's own sound or the feel event is used, not both; the first path calls for the
  // haptic itself.
  if (sound && audio) {
    audio->play_stream(sound, _rng->uniform(0.97, 1.03), cfg("audio.dice_shake_volume", 1.0), QStringLiteral("Dice"));
    HapticSystem::play(QStringLiteral("LIGHT"));
  } else {
    feel("DICE_THROWN", skin);
  }
  // 6.
  if (!endless) {
    // _step multiplies time by the animation multiplier, so real time is the duration divided by
    // it: 0.6 at a multiplier of 2 lasts 0.3 seconds. An endless throw has no known end to
    // schedule against.
    if (GameFeel* f = GameFeel::instance()) f->schedule_dice_collisions(this, duration / anim_multiplier());
  }
  queue_redraw();
}

void DiceTray::_step(double frame_dt) {
  const double dt = frame_dt * anim_multiplier();
  _spin_clock += dt;
  const double interval = cfg("animation.dice.face_change_interval", 0.07);
  bool all_done = true;
  for (Spin& r : _spins) {
    if (r.done) continue;
    DieView* d = r.die;
    // Progress from 0 to 1 for this die; the floor of 0.001 guards against an interval of zero
    // length.
    const double u = std::clamp((_spin_clock - r.t0) / std::max(0.001, r.t_end - r.t0), 0.0, 1.0);
    // The speed falls with the square of what is left: halfway through, a quarter of it remains,
    // and at the end none.
    const double w = r.speed * (1 - u) * (1 - u);
    d->angle += w * dt;
    // The magnitude is used so that dice turning backwards still move their phase forward; it
    // wraps at 1.
    d->roll_phase = std::fmod(d->roll_phase + std::abs(w) * dt / 6, 1.0);
    d->size_px = r.base * (1 + 0.06 * std::sin(22 * _spin_clock) * (1 - u));
    r.since_change += dt;
    // Faces change more slowly towards the end: an interval of 0.07 has become 0.14 halfway. After
    // 85 percent they hold still until the final value is set.
    if (u < 0.85 && r.since_change > interval * (1 + 2 * u)) {
      int face = _random_face();
      // A repeated face would look like no change, so it moves on by one: 3 becomes 4 and 6
      // becomes 1.
      if (face == d->value) face = face % 6 + 1;
      d->value = face;
      r.since_change = 0;
    }
    if (u >= 1) {
      r.done = true;
      d->value = r.final_value;
      d->roll_phase = 0;
    } else {
      all_done = false;
    }
    d->queue_redraw();
  }
  // The spins stay listed until _settled_end and frames keep coming meanwhile, so the flag lets
  // _settle run once per throw.
  if (all_done && !_spins.empty() && !_settling) _settle();
}

void DiceTray::_settle() {
  _settling = true;
  const double dur = cfg("animation.dice.settle_duration", 0.16);
  const double pop = cfg("animation.dice.reveal_pop", 1.12);
  rt::TweenRef tw = create_tween();
  tw->set_parallel(true);
  for (Spin& r : _spins) {
    DieView* d = r.die;
    d->rolling = false;
    d->reveal_burst();
    // A square face looks the same every quarter turn: straighten by the nearest way.
    double a = std::fmod(d->angle + PI / 4, PI / 2);
    // fmod keeps the sign of its first argument, so a negative angle needs one more quarter turn
    // to land between 0 and 90 degrees.
    if (a < 0) a += PI / 2;
    // An angle of 100 degrees gives 145, then 55, and ends at 10; -100 gives -55, then 35, and
    // ends at -10. At most an eighth of a turn is left to straighten.
    d->angle = a - PI / 4;
    const auto redraw = [d] { d->queue_redraw(); };
    tw->tween_property<double>([d] { return d->angle; },
                               [d, redraw](const double& v) {
                                 d->angle = v;
                                 redraw();
                               },
                               0.0, dur, d)
        .set_trans(rt::Trans::BACK)
        .set_ease(rt::Ease::OUT);
    tw->tween_property<double>([d] { return d->size_px; },
                               [d, redraw](const double& v) {
                                 d->size_px = v;
                                 redraw();
                               },
                               r.base * pop, dur / 2, d);
  }
  feel("DICE_RESULT", equipped_skin());
  // Chained after the parallel tweens, so the tray is unlocked only when all dice are straight.
  tw->chain().tween_callback([this] { _settled_end(); });
  _settle_tween = tw;
}

void DiceTray::_settled_end() {
  _settle_tween = nullptr;
  rt::TweenRef back = create_tween();
  back->set_parallel(true);
  for (const Spin& r : _spins) {
    DieView* d = r.die;
    back->tween_property<double>([d] { return d->size_px; },
                                 [d](const double& v) {
                                   d->size_px = v;
                                   d->queue_redraw();
                                 },
                                 r.base, 0.1, d);
  }
  // The tweens above captured the die pointers, not the spin records, so the list can be emptied
  // while they run.
  _spins.clear();
  _settling = false;
  for (size_t i = static_cast<size_t>(_held); i < _used.size(); ++i) _used[i] = false;
  // Must come before the layout below, which does nothing while this is set.
  rolling = false;
  _held = 0;
  _prespin = false;
  // The box dice keep their settled size tween: lay out without touching it.
  std::vector<double> sizes;
  for (DieView* d : big) sizes.push_back(d->size_px);
  _layout_idle();
  for (size_t j = 0; j < big.size() && j < sizes.size(); ++j) big[j]->size_px = sizes[j];
  // Sent last, so whoever resumes finds the tray idle and laid out and can start another roll.
  emit _settled();
}

rt::Task<> DiceTray::roll(std::vector<int> values, std::vector<int> existing) {
  // A prespin is taken over only if it spins the same number of dice and holds as many values;
  // otherwise it is cancelled and a fresh throw starts.
  const bool adopt = _prespin && _spins.size() == values.size() && static_cast<int>(existing.size()) == _held;
  if (adopt) {
    // The spinning dice slow down onto the values: no new throw, no new sound.
    _prespin = false;
    _values = existing;
    _values.insert(_values.end(), values.begin(), values.end());
    // At least 0.3 is left to slow down in: a duration of 0.6 with 0.2 elapsed leaves 0.4, and
    // after a long prespin it is 0.3.
    const double remaining = std::max(0.3, _duration() - _spin_clock);
    for (size_t j = 0; j < _spins.size(); ++j) {
      Spin& r = _spins[j];
      r.final_value = values[j];
      // Starting the interval now puts progress back at 0, so the dice slow down from full speed
      // rather than stopping dead.
      r.t0 = _spin_clock;
      r.t_end = _spin_clock + remaining * _rng->uniform(0.92, 1.08);
    }
  } else {
    cancel_prespin();
    _start_spin(values, existing, false);
  }
  co_await rt::signal(this, &DiceTray::_settled);
}

rt::Task<> DiceTray::prespin(int count, std::vector<int> existing) {
  if (rolling) co_return;
  // The ones are placeholders that give the number of dice; roll() replaces them when it takes the
  // spin over.
  _start_spin(std::vector<int>(std::max(1, count), 1), existing, true);
  _prespin = true;
  // The wait below can outlive its prespin. If roll() has taken over spin 1 and spin 2 is running,
  // the timer of spin 1 sees a different number and leaves spin 2 alone.
  const int generation = ++_prespin_gen;
  co_await rt::seconds(prespin_max_seconds);
  if (_prespin && _prespin_gen == generation) {
    // Cancelled before the signal, so listeners find the tray unlocked.
    cancel_prespin();
    emit prespin_timed_out();
  }
}

void DiceTray::cancel_prespin() {
  // Once roll() has taken over, the flag is off and this call no longer stops the dice.
  if (!_prespin) return;
  _prespin = false;
  for (const Spin& r : _spins) r.die->rolling = false;
  _spins.clear();
  rolling = false;
  _held = 0;
  _layout_idle();
  queue_redraw();
}

// Input.

bool DiceTray::has_point(const QPointF& local) const {
  for (const DieView* c : chips) {
    // Chips are tested one by one because their area can reach outside the tray's bounds. Sizes of
    // 1 or less belong to chips that are almost gone.
    if (c->is_visible() && c->size_px > 1 && c->contains(local - c->position())) return true;
  }
  return box_rect().adjusted(-6, -6, 6, 6).contains(local);
}

void DiceTray::gui_input(rt::InputEvent& event) {
  const bool press = (event.kind == rt::InputKind::MOUSE_BUTTON && event.button == Qt::LeftButton && event.pressed) ||
                     (event.kind == rt::InputKind::TOUCH && event.pressed && event.index == 0);
  if (!press || !has_point(event.position)) return;
  // Accepted before the rolling check, so a tap on spinning dice is consumed without effect.
  event.accept();
  if (rolling) return;
  for (size_t i = 0; i < chips.size(); ++i) {
    const DieView* c = chips[i];
    if (c->is_visible() && c->size_px > 1 && c->contains(event.position - c->position())) {
      // The index is the value's place in the list. Whether that value is usable is not checked
      // here, so the listener has to decide.
      emit die_tapped(static_cast<int>(i));
      return;
    }
  }
  if (roll_ready && box_rect().adjusted(-6, -6, 6, 6).contains(event.position)) emit roll_tapped();
}

void DiceTray::process(double dt) {
  _clock += dt;
  // The glow and arrow move with the clock and need a redraw each frame while waiting for a roll.
  if (roll_ready) queue_redraw();
  if (rolling) _step(dt);
}

// Drawing.

void DiceTray::draw(rt::Canvas& canvas) {
  DesignPen pen(*this, canvas);
  // A pulse between 0 and 1; the glow below reaches 4 to 7 beyond the box with it.
  const double p = 0.5 + 0.5 * std::sin(5 * _clock);
  const QRectF box = box_rect();
  if (roll_ready) {
    rt::StyleBoxFlat glow;
    glow.bg_color = rt::with_alpha(accent, 0.18 + 0.12 * p);
    glow.set_corner_radius_all(18);
    const double g = 4 + 3 * p;
    pen.box(glow, box.adjusted(-g, -g, g, g));
  }
  rt::StyleBoxFlat frame;
  frame.bg_color = rt::rgba(0, 0, 0, 0.25);
  frame.set_corner_radius_all(14);
  frame.border_color = rt::with_alpha(accent, roll_ready ? 0.95 : 0.4);
  frame.set_border_width_all(roll_ready ? 3 : 2);
  pen.box(frame, box);
  if (!roll_ready || rolling) return;
  // The arrow points at the box from the chips' side, bobbing.
  const QColor ink = rt::with_alpha(rt::lightened(accent, 0.25), 0.7 + 0.3 * p);
  const double bob = 4 * std::sin(4 * _clock);
  if (has_meta(QStringLiteral("chips_side"))) {
    const double hh = std::min(16.0, 0.12 * box.height());
    const bool right = has_meta(QStringLiteral("box_right"));
    const double dir = right ? -1 : 1;  // away from the box
    // The bob swings by 4 either way, so the tip stays 2 to 10 from the box and never touches it.
    const double tip = (right ? box.left() : box.right()) + dir * (6 + bob);
    const double y = box.center().y();
    const double base = tip + dir * 1.1 * hh;
    pen.polygon({QPointF(tip, y), QPointF(base, y - hh), QPointF(base, y + hh)}, ink);
    // The shaft continues from the arrowhead's base away from the box. The smaller x is taken as
    // its left edge, so the width stays positive in both directions.
    const double x0 = std::min(base, base + dir * 0.9 * hh);
    pen.rect(QRectF(x0, y - 0.35 * hh, 0.9 * hh, 0.7 * hh), ink);
  } else {
    const double hw = std::min(16.0, 0.22 * box.width());
    const double x = box.center().x();
    const double tip = box.bottom() + 6 + bob;  // under the box, level with its centre line
    const double base = tip + 1.1 * hw;
    pen.polygon({QPointF(x, tip), QPointF(x + hw, base), QPointF(x - hw, base)}, ink);
    pen.rect(QRectF(x - 0.35 * hw, base, 0.7 * hw, 0.9 * hw), ink);
  }
}

}  // namespace zbk
