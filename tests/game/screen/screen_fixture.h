/*
 * Lets a test put a match source behind a real screen, advance time frame by frame and read back
 * what the screen did. SetUp builds the settings, configuration and feedback objects and installs
 * the first two as the global instances; open() then hands them to a new screen through
 * services(), moves the source in and steps one frame. After that nothing moves until the test
 * calls step() or run(). The recorders append to plain lists, which the test reads through the
 * fixture's feel, screen and log fields.
 */
#pragma once
// A match screen 720 x 1280 on a scene tree stepped by hand, with a real
// configuration and store in a temporary folder, a feedback service that
// only records, and a screen whose event animation can be replaced by a
// plain one-second wait per event.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/game_state.h"
#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/sources/source_fixture.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "game/view/piece_view.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"
#include "support/scripted_source.h"
#include "support/test_connection.h"

namespace zbk::test {

// events and contexts grow together, so contexts[i] belongs to events[i]. event() stops at the
// recording, while celebrate() also runs the base version.
struct RecordingFeel : GameFeel {
  using GameFeel::GameFeel;
  void event(const QString& name, const QJsonObject& context) override {
    events << name;
    contexts.push_back(context);
  }
  void celebrate(const QString& line) override {
    celebrations << line;
    GameFeel::celebrate(line);
  }
  int count(const QString& name) const { return static_cast<int>(events.count(name)); }
  QStringList events;
  QStringList celebrations;
  std::vector<QJsonObject> contexts;
};

// A screen that records what it plays and, with `hooked`, waits one second
// per event in place of the real animation.
class ProbeScreen : public GameScreen {
 public:
  using GameScreen::GameScreen;

  bool hooked = false;
  QStringList played;
  int in_flight = 0;
  // The highest number of animations that overlapped: 1 means each event finished before the next
  // began, 2 or more that some ran at the same time.
  int max_in_flight = 0;
  std::function<void(const QString& type)> after_event;
  int layouts = 0;
  std::vector<int> finish_offers;
  QStringList music;
  std::vector<bool> ambience;

  // The name is recorded before the first wait, so played shows the order of starting, not of
  // finishing. after_event runs once in_flight has dropped, so a callback sees its own event as
  // finished.
  rt::Task<> _animate(RulesEvent e, const GameState& final_state) override {
    const QString type = RulesEvent::type_name(e.type);
    played << type;
    in_flight += 1;
    max_in_flight = std::max(max_in_flight, in_flight);
    if (hooked) {
      co_await rt::seconds(1.0);
    } else {
      co_await GameScreen::_animate(e, final_state);
    }
    in_flight -= 1;
    if (after_event) after_event(type);
  }
  void _layout() override {
    layouts += 1;
    GameScreen::_layout();
  }
  // This and the next two overrides replace the base behaviour and keep only the argument;
  // _layout() above still does the real layout.
  void _open_finish_offer(int rank) override { finish_offers.push_back(rank); }
  void _music(const QString& state) override { music << state; }
  void _ambience(bool on) override { ambience.push_back(on); }
};

// The type is inserted last, so it overwrites any "type" already in fields.
inline QJsonObject ev(const char* type, QJsonObject fields = {}) {
  fields.insert(QStringLiteral("type"), QLatin1String(type));
  return fields;
}

class ScreenFixture : public ::testing::Test {
 protected:
  static constexpr double FRAME = 0.05;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = test::test_settings(dir.path(), BuildInfo::release());
    GameConfigOptions go;
    go.folder = dir.path();
    go.preview = preview;
    config = std::make_unique<GameConfig>(go);
    settings->set_config(config.get());
    GameConfig::set_instance(config.get());
    Settings::set_instance(settings.get());
    GameFeelOptions fo;
    fo.settings = settings.get();
    fo.config = config.get();
    feel = std::make_unique<RecordingFeel>(fo);
    tree.set_viewport_size(QSizeF(720, 1280));
  }
  void TearDown() override {
    // The screen goes while the services it reads are still installed.
    while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0));
    GameConfig::set_instance(nullptr);
    Settings::set_instance(nullptr);
  }

  GameScreenServices services() {
    GameScreenServices s;
    s.config = config.get();
    s.settings = settings.get();
    s.feel = feel.get();
    s.metrics = &metrics;
    s.analytics = &analytics;
    s.link = net;
    s.log = [this](const QString& line) { log << line; };
    return s;
  }

  // A screen on `src`, in the tree and laid out.
  ProbeScreen* open(std::unique_ptr<MatchSource> src, bool hooked = false) {
    // The link has to be in place before setup() takes the source. It is copied from net, so a
    // test that wants one sets net before opening.
    if (auto* scripted_src = dynamic_cast<ScriptedSource*>(src.get())) scripted_src->link = net;
    auto made = std::make_unique<ProbeScreen>(services());
    made->hooked = hooked;
    made->setup(std::move(src));
    screen = tree.root()->add_child(std::move(made));
    screen->set_size(QSizeF(720, 1280));
    step();
    return screen;
  }
  ScriptedSource* open_scripted(bool hooked = false, int local_arm = 0) {
    auto src = std::make_unique<ScriptedSource>();
    src->local_arm = local_arm;
    // Ownership moves away in open(), so the raw pointer is taken first.
    ScriptedSource* s = src.get();
    open(std::move(src), hooked);
    scripted = s;
    return s;
  }

  // Arm 0 is the human and all others are bots: the default {0, 2} gives P0 as a person and P2 as
  // a bot, waiting for a roll.
  static GameState table(std::vector<int> arms = {0, 2}, int pieces = 4, bool teams = false) {
    auto cfg = std::make_shared<RulesConfig>();
    cfg->pieces_per_player = pieces;
    cfg->team_mode = teams;
    QStringList names;
    std::vector<bool> bots;
    for (int arm : arms) {
      names << QStringLiteral("P%1").arg(arm);
      bots.push_back(arm != 0);
    }
    GameState s = GameState::create(cfg, arms, names, bots);
    s.phase = AWAIT_ROLL;
    return s;
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree.step(FRAME);
  }
  // Rounds to the nearest whole frame: run(1.0) steps 20 frames, run(0.12) steps 2.
  void run(double seconds) { step(static_cast<int>(seconds / FRAME + 0.5)); }

  // Read once in SetUp, so a change made in a test body has no effect on the configuration.
  bool preview = false;
  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<RecordingFeel> feel;
  FakeMetrics metrics;
  FakeAnalytics analytics;
  ServerLink* net = nullptr;
  QStringList log;
  ProbeScreen* screen = nullptr;
  ScriptedSource* scripted = nullptr;
  // Last, so the screen goes first.
  rt::SceneTree tree;
};

}  // namespace zbk::test
