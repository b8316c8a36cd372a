/*
 * Starts matches through the app's entry points and checks what each one hands to the game screen:
 * seats, rules, difficulty, services and source type. Training, same-device, tournament, tutorial
 * and sound lab matches are all read back from the screen on top of the stack. Leaving a match is
 * tested by emitting the screen's exit signal or finishing the tutorial guide, then stepping a
 * frame and looking at the stack again.
 */
#include <set>

#include "game/screen/game_screen.h"
#include "game/screen/tutorial_guide.h"
#include "kit/screen.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

using MatchStart = ShellFixture;

// Null when the top screen is not a game screen or when it plays another kind of source, so tests
// can assert on the result before reading the match.
LocalMatchSource* local_of(App* app) {
  auto* screen = qobject_cast<GameScreen*>(app->top_screen());
  return screen ? qobject_cast<LocalMatchSource*>(screen->source) : nullptr;
}

// Keeps the players' order, so the expected lists below also fix which player sits first.
std::vector<int> seat_arms(const LocalMatchSource& s) {
  std::vector<int> arms;
  for (const PlayerData& p : s.mm->state.players) arms.push_back(p.arm);
  return arms;
}

TEST_F(MatchStart, TwoPlayerTrainingPutsTheLocalArmInTheDrawnPair) {
  start_app();
  std::set<std::vector<int>> pairs;
  std::set<int> locals;
  for (int i = 0; i < 12; ++i) {
    app->start_training(2, 4, true, 1);
    step();
    LocalMatchSource* src = local_of(app);
    ASSERT_TRUE(src);
    const std::vector<int> arms = seat_arms(*src);
    ASSERT_EQ(arms.size(), 2u);
    // Two players sit two arms apart, so of the four arms only 0 with 2 or 1 with 3 can be drawn.
    EXPECT_TRUE(arms == std::vector<int>({0, 2}) || arms == std::vector<int>({1, 3}));
    EXPECT_TRUE(arms[0] == src->local_arm || arms[1] == src->local_arm) << "the player sits in the drawn pair";
    pairs.insert(arms);
    locals.insert(src->local_arm);
    // Each round goes back to the menu, so every draw starts from the same place and no match
    // piles up on the last one.
    app->home();
    step();
  }
  // Twelve seeded draws see both pairs and more than one seat.
  EXPECT_EQ(pairs.size(), 2u);
  EXPECT_GT(locals.size(), 1u);
}

TEST_F(MatchStart, FixedColoursAndTheConfigurationKeepArmZero) {
  start_app();
  // The last argument turns the random colour off for this match. The next one leaves the argument
  // out and turns it off through the configuration, so each way is tested alone.
  app->start_training(2, 4, true, 1, false);
  EXPECT_EQ(local_of(app)->local_arm, 0);
  config->apply_override_set({{"gameplay.random_color", false}}, "t", "t", "t");
  // Values that differ from the first match show that the arguments reach the source: 3 pieces, no
  // world loop, and 2 as HARD.
  app->start_training(4, 3, false, 2);
  LocalMatchSource* src = local_of(app);
  EXPECT_EQ(src->local_arm, 0);
  EXPECT_EQ(src->config.pieces_per_player, 3);
  EXPECT_FALSE(src->config.world_loop_enabled);
  EXPECT_EQ(src->difficulty, Difficulty::HARD);
}

TEST_F(MatchStart, TheMatchLineCarriesTheUpdateServicesMemoryFigures) {
  AppOptions o = options();
  o.memory_line = [] {
    return QStringLiteral("ZBK_MEM ram=7 avail=6 allocator=5 video=-1 images=4 cache=3 objects=2");
  };
  // Built by hand because the memory callback has to be in the options when the app is
  // constructed.
  app = tree.root()->add_child(std::make_unique<App>(o));
  step();
  app->start_training(2, 4, true, 1);
  step();
  // The screen prints its "ZBK_EVT match" line with these figures.
  auto* screen = qobject_cast<GameScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  // Calling an empty std::function throws, so its presence is asserted first.
  ASSERT_TRUE(screen->services().memory_line);
  EXPECT_EQ(screen->services().memory_line(), "ZBK_MEM ram=7 avail=6 allocator=5 video=-1 images=4 cache=3 objects=2");
}

TEST_F(MatchStart, OnboardingOnceAndExitGoesHomeWithTheChimeWindow) {
  start_app();
  app->start_training(4, 4, true, 1, true, true);
  step();
  EXPECT_TRUE(local_of(app)->config.team_mode);
  EXPECT_TRUE(settings->get_value("launch_onboarding_completed").toBool());
  EXPECT_EQ(analytics.names.count("onboarding_completed"), 1);
  auto* screen = qobject_cast<GameScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  // The clock moves before the exit, which shows that the 12 s window counts from leaving the
  // match and not from the app's start.
  now = NOW + 100;
  emit screen->exit_requested();
  step();
  EXPECT_EQ(app->stack().size(), 1u);
  EXPECT_DOUBLE_EQ(app->reward_chime_until, NOW + 100 + 12);
  app->start_training(2, 4, true, 1);
  EXPECT_EQ(analytics.names.count("onboarding_completed"), 1) << "once per installation";
}

TEST_F(MatchStart, SameDeviceMatchSeatsTheNamesOnTheirArms) {
  start_app();
  app->start_friends({"Ana", "Rui"}, 4, true);
  step();
  LocalMatchSource* src = local_of(app);
  ASSERT_TRUE(src);
  EXPECT_TRUE(src->hotseat);
  // Names take the arms in the order given: Ana sits on arm 0 and Rui on arm 2. With two players
  // the teams stay off, and a turn time of 0 is expected for a shared device.
  EXPECT_EQ(seat_arms(*src), std::vector<int>({0, 2}));
  EXPECT_DOUBLE_EQ(src->config.turn_time_seconds, 0);
  EXPECT_EQ(src->mm->state.players[0].name, "Ana");
  EXPECT_EQ(src->mm->state.players[1].name, "Rui");
  EXPECT_FALSE(src->config.team_mode);
}

// What the launch service reads for presence and for its cards.
TEST_F(MatchStart, TopScreenIsTheMenuOrALocalMatch) {
  start_app();
  EXPECT_TRUE(app->top_is_home_menu());
  EXPECT_FALSE(app->top_plays_local_source());
  app->start_training(2, 4, true, 1);
  step();
  EXPECT_FALSE(app->top_is_home_menu());
  EXPECT_TRUE(app->top_plays_local_source());
  app->home();
  step();
  EXPECT_TRUE(app->top_is_home_menu());
  EXPECT_FALSE(app->top_plays_local_source());
}

TEST_F(MatchStart, ATournamentSourceOnExitAsksForTheTournamentScreen) {
  start_app();
  std::unique_ptr<LocalMatchSource> src = options().make_local_source();
  src->start(RulesConfig(), 2, Difficulty::EASY);
  // The mode alone marks this local source as a tournament match. It is set before start_game()
  // takes ownership, after which src is null.
  src->mode = "tournament";
  app->start_game(std::move(src));
  auto* screen = qobject_cast<GameScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  log.clear();
  emit screen->exit_requested();
  step();
  // An empty log shows that the exit and the opening of the tournament screen had nothing to
  // report.
  EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
  auto* top = qobject_cast<ui::Screen*>(app->top_screen());
  ASSERT_TRUE(top);
  EXPECT_EQ(top->screen_key(), "tournament");
  EXPECT_EQ(app->stack().size(), 2u) << "over the home menu";
}

TEST_F(MatchStart, TheTutorialRunsUnderItsGuideAndAFirstRunGoesOnToTheOnlineSearch) {
  for (const bool replay : {true, false}) {
    SCOPED_TRACE(replay ? "replay" : "first run");
    start_app();
    QJsonObject online_fields;
    app->register_screen_key("online", [&online_fields](const QJsonObject& fields) {
      online_fields = fields;
      return std::make_unique<CountingScreen>("online");
    });
    EXPECT_FALSE(app->tutorial_pending()) << "no server profile says it is pending";
    // The analytics record outlives each app, so without this the replay's events would satisfy
    // the first run's checks.
    analytics.names.clear();
    app->start_tutorial(replay);
    step();
    auto* screen = qobject_cast<GameScreen*>(app->top_screen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(qobject_cast<TutorialMatchSource*>(screen->source));
    TutorialGuide* guide = nullptr;
    for (rt::Node* c : screen->children()) {
      if (auto* g = qobject_cast<TutorialGuide*>(c)) guide = g;
    }
    ASSERT_TRUE(guide);
    EXPECT_TRUE(analytics.names.contains("tutorial_started"));
    guide->finish();
    step();
    EXPECT_TRUE(analytics.names.contains("tutorial_finished"));
    // Both runs finish the same guide and part only here: a replay returns to the menu, while a
    // first run opens the online screen with a search that starts by itself.
    if (replay) {
      EXPECT_TRUE(app->top_is_home_menu());
      EXPECT_TRUE(online_fields.isEmpty());
    } else {
      EXPECT_EQ(online_fields, (QJsonObject{{"players", 4}, {"pieces", 4}, {"auto_search", true}}));
    }
    // Deletion is deferred to the frame, so the step comes before the pointer is dropped. The next
    // pass then builds a fresh app in the same tree.
    app->queue_free();
    step();
    app = nullptr;
  }
}

TEST_F(MatchStart, TheSoundLabOpensItsDemonstrationTableOverTheHomeMenu) {
  start_app();
  app->start_training(2, 4, true, 1);
  step();
  app->start_sound_lab();
  step();
  auto* screen = qobject_cast<GameScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  EXPECT_TRUE(qobject_cast<SoundLabSource*>(screen->source));
  // Two entries are the menu and the lab; a training match kept underneath would make three.
  EXPECT_EQ(app->stack().size(), 2u) << "the training match was left for the home menu first";
}

}  // namespace
}  // namespace zbk::test
