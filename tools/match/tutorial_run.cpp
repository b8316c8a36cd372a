// The tutorial on the real match screen, played as a new user would: the
// card's button, the tray on roll steps, a move meeting the step's
// requirement (with --wrong-first one that breaks it before), nothing while
// the turn time runs out and then AUTOMÁTICO, and a gift for arm 2.
#include "tutorial_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/screen/tutorial_guide.h"
#include "game/sources/tutorial_match_source.h"
#include "game/view/dice_tray.h"
#include "runtime/check_box.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "tap_driver.h"
#include "kit/gift_tile.h"
#include "trace_writer.h"

namespace zbk {

namespace {

// Every request the screen makes goes to the trace first.
class TracingSource : public TutorialMatchSource {
 public:
  using TutorialMatchSource::TutorialMatchSource;
  // Assigned after construction, since the constructors are inherited; while it is empty, requests
  // pass through untraced.
  std::function<void(const QJsonObject&)> trace;
  void request_roll() override {
    // Written before the call is forwarded, so a batch the base class sends at once still follows
    // its request in the trace.
    if (trace) trace(QJsonObject{{"t", "request"}, {"what", "roll"}});
    TutorialMatchSource::request_roll();
  }
  void request_move(const MoveSpec& spec) override {
    if (trace) trace(QJsonObject{{"t", "request"}, {"what", "move"}, {"spec", spec.to_json()}});
    TutorialMatchSource::request_move(spec);
  }
};

// Depth-first search that returns the first match in child order. A node queued for deletion hides
// its whole subtree, so a popup on its way out yields no tile. A tile that is invisible or has no
// width is passed over, but its children are still searched.
rt::CanvasItem* first_visible_tile(rt::Node* n) {
  if (!n || n->is_queued_for_deletion()) return nullptr;
  if (auto* t = qobject_cast<ui::GiftTile*>(n); t && t->is_visible_in_tree() && t->size().width() > 0) return t;
  for (rt::Node* c : n->children())
    if (rt::CanvasItem* t = first_visible_tile(c)) return t;
  return nullptr;
}

// The centre is taken in the control's own coordinates and then mapped, so scaling or moving by
// its parents is included.
QPointF centre_of(const rt::Control* c) {
  return c->global_transform().map(QRectF(QPointF(), c->size()).center());
}

// Decides each frame whether the tutorial wants an action, and leaves rolls and moves to a
// TapDriver. That driver calls back into _choose for its aim, so the step's requirement decides
// which piece and value get tapped.
class TutorialDriver {
 public:
  TutorialDriver(rt::SceneTree& tree, GameScreen& screen, TutorialGuide& guide, TutorialMatchSource& source,
                 unsigned seed, bool wrong_first)
      : _tree(tree),
        _screen(screen),
        _guide(guide),
        _source(source),
        _taps(tree, screen, seed),
        _wrong_first(wrong_first) {
    // The callback holds this, so the object must stay where it was built; a copy or move would
    // still call the old one.
    _taps.choose = [this](const MoveList& legal, QRandomGenerator& rnd) { return _choose(legal, rnd); };
  }

  void step() {
    // Setting _wait to 12 skips the next 12 calls and acts on the 13th, about 0.2 s at 60 frames a
    // second, which gives the screen time to react before it is read again.
    if (_wait > 0) {
      _wait -= 1;
      return;
    }
    if (_guide.done()) return;
    // While a card is up nothing else is tapped. If its button is not visible yet, no wait is set
    // and the next frame tries again.
    if (rt::PanelContainer* card = _guide.card_panel()) {
      if (TapDriver::tap_button(_tree, card, QStringLiteral("tutorial_continue"))) _wait = 12;
      return;
    }
    const TutorialStep* st = _guide.current_step();
    if (!st || _guide.hold() > 0 || !_guide.waiting() || !_screen.state) return;
    const int phase = _screen.state->phase;
    // TapDriver itself acts in both the roll and the move phase, so the phase is matched to the
    // step kind here; otherwise it could roll during a move step.
    if (st->kind == QLatin1String("roll")) {
      if (phase == AWAIT_ROLL) _taps.step();
    } else if (st->kind == QLatin1String("move")) {
      if (phase == AWAIT_MOVE) _taps.step();
    } else if (st->target == QLatin1String("auto")) {
      // Only once the time ran out and the box is there.
      if (_source.is_auto(0) && _screen.auto_check && _screen.auto_check->is_visible_in_tree()) {
        _taps.tap_at(centre_of(_screen.auto_check));
        _wait = 30;
      }
    } else if (st->target == QLatin1String("gift")) {
      // A gift takes two taps on separate calls: first the gift button on card 2, then a tile once
      // one is visible in the overlay. The popup count keeps the button from being tapped again
      // while a popup is open without a usable tile.
      if (rt::CanvasItem* tile = first_visible_tile(_screen.overlay)) {
        _taps.tap_at(centre_of(static_cast<rt::Control*>(tile)));
        _wait = 30;
      } else if (PlayerCard* c = _screen.cards.value(2); c && _screen.popup_count() == 0) {
        _taps.tap_at(c->global_transform().map(c->gift_button_center()));
        _wait = 30;
      }
    }
  }
  // Counts what went through TapDriver, including tap_at; presses of the card's continue button
  // use the static tap_button and are not included.
  int taps() const { return _taps.taps(); }
  int wrong_taps() const { return _wrong; }

 private:
  std::optional<LegalMove> _choose(const MoveList& legal, QRandomGenerator& rnd) {
    const TutorialStep* st = _guide.current_step();
    // Returning no move makes TapDriver skip the tap without storing the refresh, so it asks again
    // on its next look.
    if (!st || st->kind != QLatin1String("move")) return std::nullopt;
    const QJsonObject req = _source.require;
    MoveList good, bad;
    for (const LegalMove& m : legal) (TutorialMatchSource::wanted(req, m) ? good : bad).push_back(m);
    // One number per step: lesson index 2 and step index 3 give 203. It stays unique while a
    // lesson has fewer than 100 steps.
    const int key = _guide.lesson_index() * 100 + _guide.step_index();
    // At most one wrong pick in a row for the same step: the first choice records the key, and
    // later choices there fall through to the good moves. A step without a requirement, or one
    // that every legal move meets, gets no wrong pick.
    if (_wrong_first && !req.isEmpty() && !bad.empty() && key != _wrong_for) {
      _wrong_for = key;
      _wrong += 1;
      return bad[static_cast<size_t>(rnd.bounded(static_cast<int>(bad.size())))];
    }
    // With no move that meets the requirement, it waits instead of playing one that breaks it.
    if (good.empty()) return std::nullopt;
    return good[static_cast<size_t>(rnd.bounded(static_cast<int>(good.size())))];
  }

  rt::SceneTree& _tree;
  GameScreen& _screen;
  TutorialGuide& _guide;
  TutorialMatchSource& _source;
  TapDriver _taps;
  bool _wrong_first;
  int _wrong_for = -1;
  int _wrong = 0;
  int _wait = 0;
};

}  // namespace

// Returns 0 when the guide reports its end, 1 when the virtual time runs out first, and 2 when the
// trace cannot be opened.
int run_tutorial(const TutorialRunOptions& options) {
  SettingsOptions so;
  so.folder = options.data;
  Settings settings(so);
  GameConfigOptions go;
  go.folder = options.data;
  GameConfig config(go);
  settings.set_config(&config);
  GameConfig::set_instance(&config);
  Settings::set_instance(&settings);
  // Applied before the source and screen are built, so they find the flag already off.
  if (options.no_gifts) config.apply_override_set(QJsonObject{{"flags.show_gifts", false}}, "tool", "tool", "tool");

  TraceWriter trace_out;
  if (!trace_out.open(options.trace)) return 2;
  const auto trace = [&trace_out](const QJsonObject& o) { trace_out.write(o); };

  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(720, 1280));
  QRandomGenerator random(options.seed);
  LocalMatchSourceOptions o;
  o.services.settings = &settings;
  o.services.config = &config;
  o.random = &random;
  o.data_folder = options.data;
  auto owned = std::make_unique<TracingSource>(o);
  TracingSource* source = owned.get();
  // Set before start_tutorial(), so requests are traced from the start.
  source->trace = trace;
  QObject::connect(source, &MatchSource::events_received, source, [&](const QJsonArray& events, const QJsonObject& s) {
    trace(QJsonObject{{"t", "batch"}, {"events", events}, {"state", s}});
  });
  QObject::connect(source, &MatchSource::notice, source, [&](const QString& kind, const QJsonObject& d) {
    trace(QJsonObject{{"t", "notice"}, {"kind", kind}, {"data", d}});
  });

  GameScreenServices services;
  services.config = &config;
  services.settings = &settings;
  services.log = [](const QString&) {};
  auto made = std::make_unique<GameScreen>(services);
  GameScreen* screen = made.get();
  source->start_tutorial();
  screen->setup(std::move(owned));
  tree.root()->add_child(std::move(made));
  // The screen takes ownership of the guide, and the returned pointer is used for the signals and
  // the driver.
  TutorialGuide* guide = screen->add_child(std::make_unique<TutorialGuide>(screen, source));
  bool finished = false;
  QObject::connect(guide, &TutorialGuide::lesson_starting, guide, [&](int n) {
    trace(QJsonObject{{"t", "lesson"}, {"n", n}});
  });
  QObject::connect(guide, &TutorialGuide::step_started, guide, [&](int lesson, int step, const QString& kind) {
    trace(QJsonObject{{"t", "step"}, {"lesson", lesson}, {"step", step}, {"kind", kind}});
  });
  QObject::connect(guide, &TutorialGuide::card_shown, guide, [&](const QString& title) {
    trace(QJsonObject{{"t", "card"}, {"title", title}});
  });
  QObject::connect(guide, &TutorialGuide::finished, guide, [&] {
    finished = true;
    trace(QJsonObject{{"t", "finished"}});
  });

  TutorialDriver driver(tree, *screen, *guide, *source, options.seed, options.wrong_first);
  // The driver looks at the screen after each completed frame. With the screen as context object,
  // the connection ends when the screen is destroyed.
  QObject::connect(&tree, &rt::SceneTree::frame_finished, screen, [&driver] { driver.step(); });

  constexpr double FRAME = 1.0 / 60.0;
  while (!finished && tree.clock().now() < options.max_seconds) tree.step(FRAME);
  trace_out.flush();
  if (!finished) {
    // Both indexes count from zero, so lesson index 0 and step index 4 print as lesson 1 step 5.
    std::printf("tutorial unfinished: lesson %d step %d after %.1f s\n", guide->lesson_index() + 1,
                guide->step_index() + 1, tree.clock().now());
    GameConfig::set_instance(nullptr);
    Settings::set_instance(nullptr);
    return 1;
  }
  std::printf("tutorial finished: %d lessons, %d steps\n", static_cast<int>(guide->lessons.size()), guide->steps_run());
  std::printf("taps=%d wrong=%d virtual_s=%.1f\n", driver.taps(), driver.wrong_taps(), tree.clock().now());
  GameConfig::set_instance(nullptr);
  Settings::set_instance(nullptr);
  return 0;
}

}  // namespace zbk
