/*
 * Drives a local match source through seating, pacing, gifts, chat, checkpoints and the end of a
 * match, and checks what it emits. A test usually sets the seat fields, calls start and then steps
 * once, because the first batch is held back until then. After that the source moves on only when
 * it gets an idle notice, a request or a passed deadline, and the test moves the clock with step
 * and run_seconds. The results are read from the recorded batches, notices, metrics and analytics.
 * The recovery tests swap in a checkpoint service that writes to disk, so they can also follow the
 * file through leaving, winning and restoring.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/match_log.h"
#include "game/sources/source_fixture.h"
#include "services/builtin_skins.h"
#include "services/training_recovery.h"

namespace zbk::test {
namespace {

using LocalSource = SourceFixture;

// Exposes the batch emission, so a test can hand it a batch the rules would
// take many moves to produce.
struct ProbeSource : LocalMatchSource {
  using LocalMatchSource::LocalMatchSource;
  // Passes the raw events and their decoded form together. The events skip the match's rules, so
  // they need not fit its current state.
  void emit_batch(const QJsonArray& events) { _emit_batch(events, decode(events)); }
};

// The three helpers keep the order of the players list, so comparing their results also checks the
// order of the seats.
QStringList names_of(const GameState& s) {
  QStringList out;
  for (const PlayerData& p : s.players) out << p.name;
  return out;
}
std::vector<int> arms_of(const GameState& s) {
  std::vector<int> out;
  for (const PlayerData& p : s.players) out.push_back(p.arm);
  return out;
}
std::vector<int> avatars_of(const GameState& s) {
  std::vector<int> out;
  for (const PlayerData& p : s.players) out.push_back(p.avatar);
  return out;
}

// ---- Seating ----

TEST_F(LocalSource, SeatsArmsNamesAndAvatars) {
  // One seating: the first fields are set on the source before start, and the last three are the
  // expected seats in player order. An empty override_arms leaves the choice of arms to the
  // source, which seats two players at arms 0 and 2.
  struct Case {
    const char* name;
    int players;
    std::vector<int> override_arms;
    bool hotseat;
    QStringList hotseat_names;
    int local_arm;
    std::vector<int> arms;
    QStringList names;
    std::vector<int> avatars;
  };
  // The device player's name and avatar come from the settings. In the cases below 5 is this
  // avatar, while the other numbers follow the arm: 3, 8, 1 and 6 for arms 0 to 3.
  settings->set_value("nickname", "Rita");
  settings->set_value("avatar", 5);
  // In hotseat an empty name is filled in from the seat's position and not its arm. With arms 1
  // and 3 and no names, arm 3 is the second seat and becomes "Jogador 2". Only the owner's seat
  // takes the avatar from the settings; the others keep the one of their arm.
  const Case cases[] = {
      {"two players, no override", 2, {}, false, {}, 0, {0, 2}, {"Rita", "BOT Verde"}, {5, 1}},
      {"four players",
       4,
       {},
       false,
       {},
       0,
       {0, 1, 2, 3},
       {"Rita", "BOT Azul", "BOT Verde", "BOT Amarelo"},
       {5, 8, 1, 6}},
      {"local at arm 1",
       4,
       {},
       false,
       {},
       1,
       {0, 1, 2, 3},
       {"BOT Vermelho", "Rita", "BOT Verde", "BOT Amarelo"},
       {3, 5, 1, 6}},
      {"hotseat of three",
       3,
       {0, 1, 3},
       true,
       {"Ana", "", "Rui"},
       0,
       {0, 1, 3},
       {"Ana", "Jogador 2", "Rui"},
       {5, 8, 6}},
      {"hotseat without names", 2, {1, 3}, true, {}, 1, {1, 3}, {"Jogador 1", "Jogador 2"}, {5, 6}},
  };
  for (const Case& c : cases) {
    LocalMatchSource* s = make_source();
    s->arms_override = c.override_arms;
    s->hotseat = c.hotseat;
    s->hotseat_names = c.hotseat_names;
    s->local_arm = c.local_arm;
    // The owner is the first seat in hotseat, which is arm 1 in the last case. That is why arm 1
    // has avatar 5 there.
    s->owner_arm = c.hotseat ? c.arms.front() : 0;
    s->start(rules(), c.players, Difficulty::NORMAL);
    const GameState& st = *s->get_state();
    EXPECT_EQ(arms_of(st), c.arms) << c.name;
    EXPECT_EQ(names_of(st), c.names) << c.name;
    EXPECT_EQ(avatars_of(st), c.avatars) << c.name;
    for (const PlayerData& p : st.players) {
      // In hotseat all seats are played by people, so none may be marked as a computer player.
      // Otherwise only the local arm is a person.
      const bool mine = c.hotseat || p.arm == c.local_arm;
      EXPECT_EQ(p.is_bot, !mine) << c.name << " arm " << p.arm;
      if (mine) {
        EXPECT_EQ(p.skins.value("piece").toString(), "neon") << c.name;
      } else {
        // A computer player's piece skin may be any built-in one, so only membership is checked.
        // Its dice skin is fixed.
        EXPECT_TRUE(BuiltinSkins::piece_ids().contains(p.skins.value("piece").toString())) << c.name;
        EXPECT_EQ(p.skins.value("dice").toString(), "classic") << c.name;
      }
    }
    // Frees the source before the next case, so that only one match at a time lives in the tree.
    s->free();
  }
}

// start emits nothing by itself; the batch comes with the next step. A listener connected right
// after start therefore still gets MATCH_STARTED.
TEST_F(LocalSource, FirstBatchWaitsForADeferredCallAndStartIsRecorded) {
  LocalMatchSource* s = make_source();
  s->start(rules(), 4, Difficulty::HARD);
  EXPECT_TRUE(batches.empty());
  step();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].types(), (QStringList{"MATCH_STARTED", "TURN_STARTED"}));
  // The batch carries the whole state as it is after its events, so it must equal the source's
  // present state.
  EXPECT_EQ(batches[0].state, s->get_state()->to_dict());
  EXPECT_TRUE(s->match_id.startsWith('M'));
  EXPECT_EQ(analytics.names(), (QStringList{"ai_match_started", "match_started"}));
  // The record order matters here: index 0 is the computer match's own event and index 1 the
  // general one. Difficulty is recorded as its number, 2 for HARD.
  EXPECT_EQ(analytics.records[0].props,
            (QJsonObject{{"players", 4}, {"pieces", 4}, {"world_loop", true}, {"difficulty", 2}}));
  EXPECT_EQ(analytics.records[1].props.value("friends"), false);
}

// A source may be started before it has a place in the tree. Its first batch must then wait for
// the tree and not get lost, and it must come exactly once.
TEST_F(LocalSource, StartedOutsideTheTreeEmitsAfterJoining) {
  LocalMatchSourceOptions o;
  o.services = services();
  auto loose = std::make_unique<LocalMatchSource>(o);
  loose->start(rules(), 2, Difficulty::EASY);
  // The tree takes ownership here, so loose is empty afterwards and s only points at the source.
  // Connecting after this line is early enough, since nothing is emitted before the step.
  LocalMatchSource* s = tree.root()->add_child(std::move(loose));
  int seen = 0;
  QObject::connect(s, &MatchSource::events_received, s, [&seen] { seen += 1; });
  step();
  EXPECT_EQ(seen, 1);
}

// A turn time of 0 switches the timer off. The deadline then stays 0 and the fraction is -1, which
// can't be mistaken for a bar that has run down to 0.
TEST_F(LocalSource, NoTurnTimerMeansNoDeadline) {
  LocalMatchSource* s = make_source();
  s->start(rules(0.0), 2, Difficulty::NORMAL);
  step();
  s->notify_idle();  // the local player's turn
  EXPECT_EQ(s->deadline_ms(), 0);
  EXPECT_EQ(s->turn_deadline_frac(), -1.0);
  run_seconds(60);
  EXPECT_TRUE(notices_of("auto_mode").empty());
  // After a minute there is still just the start batch: without a timer the local seat is never
  // played automatically.
  EXPECT_EQ(batches.size(), 1u);
}

// ---- Pacing ----

TEST_F(LocalSource, ComputerActsOnlyAfterIdleAndOnceForTwoNotices) {
  LocalMatchSource* s = make_source();
  s->local_arm = 2;  // arm 0, a computer player, starts
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  ASSERT_EQ(batches.size(), 1u);
  // Ten seconds is far longer than a computer player's roll delay, so the silence shows that the
  // source waits for the idle notice and isn't merely slow.
  run_seconds(10);
  EXPECT_EQ(batches.size(), 1u) << "no idle notice, no action";
  const int64_t asked = now();
  s->notify_idle();
  // Both notices fall in the same turn and phase, so together they may lead to one roll only.
  s->notify_idle();
  EXPECT_TRUE(s->bot_pending());
  run_seconds(5);
  // The roll isn't followed by a move within the 5 s, because no further idle notice is given
  // after it.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].types().front(), "ROLL_RESULT");
  EXPECT_EQ(batches[1].events[0].toObject().value("arm").toInt(), 0);
  // A roll delay of 0.7 s, jittered by 0.85 to 1.3 and divided by the FAST speed 1.6.
  const int64_t waited = batches[1].at_ms - asked;
  // The shortest wait is 0.7 * 0.85 / 1.6 = 0.37 s and the longest 0.7 * 1.3 / 1.6 = 0.57 s. The
  // bounds are a little wider, as the clock moves in steps.
  EXPECT_GE(waited, 350);
  EXPECT_LE(waited, 700);
}

// A scheduled action belongs to the match it was scheduled in. After a rematch or a restore its
// timer may still run out, but it must not roll in the new match.
TEST_F(LocalSource, TimerOfAnOldGenerationDoesNothing) {
  LocalMatchSource* s = make_source();
  s->local_arm = 2;
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  s->notify_idle();  // the computer player's roll is scheduled
  s->rematch();
  step();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].types().front(), "MATCH_STARTED");
  // 5 s is well past the old roll's delay, so a timer that still counted would have added a third
  // batch by now.
  run_seconds(5);
  EXPECT_EQ(batches.size(), 2u) << "the old match's timer acted";

  // The same across a restore.
  const QJsonObject record = s->checkpoint_record();
  s->notify_idle();
  ASSERT_TRUE(s->bot_pending());
  // The restore itself must drop the pending action, even though the record describes the same
  // match and the same turn.
  s->restore_checkpoint(record);
  EXPECT_FALSE(s->bot_pending());
  run_seconds(5);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_TRUE(batches[2].events.isEmpty()) << "only the restore's empty batch";
}

// The deadline is armed by the idle notice and not by the start batch, so the 20 s count from the
// moment the screen has finished showing the batch.
TEST_F(LocalSource, PassedDeadlineStartsAutomaticPlayAtOnce) {
  LocalMatchSource* s = make_source();
  s->start(rules(20.0), 2, Difficulty::NORMAL);
  step();
  s->notify_idle();
  const int64_t armed = now();
  EXPECT_EQ(s->deadline_ms(), armed + 20000);
  EXPECT_DOUBLE_EQ(s->turn_deadline_frac(), 1.0);
  run_seconds(10);
  EXPECT_NEAR(s->turn_deadline_frac(), 0.5, 0.01);
  // This makes 19.9 s in all, just short of the deadline. The next few steps carry the clock over
  // it.
  run_seconds(9.9);
  EXPECT_TRUE(notices_of("auto_mode").empty());
  step(3);
  const auto autos = notices_of("auto_mode");
  ASSERT_EQ(autos.size(), 1u);
  EXPECT_EQ(autos[0].data, (QJsonObject{{"arm", 0}, {"on", true}}));
  ASSERT_EQ(batches.size(), 2u);
  // The player has already used up the whole turn time, so the 1 s pause of later automatic rolls
  // isn't added here.
  EXPECT_EQ(batches[1].at_ms, autos[0].at_ms) << "the first automatic roll is immediate";
  EXPECT_EQ(batches[1].types().front(), "ROLL_RESULT");
  EXPECT_TRUE(s->is_auto(0));
}

TEST_F(LocalSource, MovedTimesAreTheOnesItActsOn) {
  // The live preview's pause moves these through the offline view.
  LocalMatchSource* s = make_source();
  s->start(rules(20.0), 2, Difficulty::NORMAL);
  step();
  s->notify_idle();
  // The times are reached through a second interface of the object behind the offline view, so the
  // cast also checks that this object offers it.
  auto* times = dynamic_cast<MatchTimes*>(&s->offline_view());
  ASSERT_NE(times, nullptr);
  MatchTimes::Times t = times->match_times();
  EXPECT_EQ(t.deadline_ms, s->deadline_ms());
  EXPECT_EQ(t.bot_turn_ms, 0);
  EXPECT_GE(t.started_ms, 0);
  // The turn now ends 30 s after it was armed. The run of 29.9 s passes the old deadline at 20 s
  // without effect, which shows that the source acts on the moved value and keeps no copy of the
  // old one.
  t.deadline_ms += 10000;
  times->set_match_times(t);
  run_seconds(29.9);
  EXPECT_TRUE(notices_of("auto_mode").empty()) << "the moved deadline has not passed";
  step(3);
  EXPECT_EQ(notices_of("auto_mode").size(), 1u);
}

// An automatic roll waits 1 s and an automatic move 2 s. Each round gives one idle notice and
// checks that nothing happens 0.1 s before the expected time and that one batch has come 0.1 s
// after it.
TEST_F(LocalSource, LaterAutomaticActionsWaitFixedDelays) {
  // The fastest animation speed must not shorten the 1 s and 2 s pauses.
  settings->set_value("anim_speed", "VERY_FAST");
  LocalMatchSource* s = make_source();
  s->start(rules(20.0), 2, Difficulty::NORMAL);
  step();
  // Sixes keep the turn local, with moves to make.
  s->debug_force_dice({6, 5, 6, 4, 6, 3, 6, 2});
  s->set_auto(true);  // the local turn, awaiting a roll
  int checked = 0;
  // Stops after six checked actions. The limit of 40 rounds keeps the loop finite in any case.
  for (int round = 0; round < 40 && checked < 6; ++round) {
    // Once the turn passes to the computer player the fixed delays no longer apply, so the
    // measuring ends there.
    if (s->get_state()->current_arm() != 0) break;
    const int phase = s->get_state()->phase;
    const size_t before = batches.size();
    const int64_t asked = now();
    s->notify_idle();
    const double expected = phase == AWAIT_ROLL ? 1.0 : 2.0;
    run_seconds(expected - 0.1);
    EXPECT_EQ(batches.size(), before) << "acted early in phase " << phase;
    run_seconds(0.2);
    ASSERT_EQ(batches.size(), before + 1) << "phase " << phase;
    EXPECT_NEAR(static_cast<double>(batches.back().at_ms - asked) / 1000.0, expected, 0.06);
    checked += 1;
  }
  // Without this the test would pass with nothing measured if the loop stopped in its first round.
  EXPECT_GE(checked, 1);
}

TEST_F(LocalSource, TwoIdleNoticesGiveOneAutomaticAction) {
  LocalMatchSource* s = make_source();
  s->start(rules(20.0), 2, Difficulty::NORMAL);
  step();
  s->set_auto(true);  // schedules one action
  s->notify_idle();   // and a second with the same token
  // Both timers run out at 1 s, so 1.5 s covers them. The first one rolls, and the second must
  // find its token used up. The two batches are the start and that one roll.
  run_seconds(1.5);
  EXPECT_EQ(batches.size(), 2u);
}

// Taking the turn back gives the full time again and not what was left: 10 of 15 s are gone, yet
// the new deadline is 15 s from now and not 5.
TEST_F(LocalSource, UntickingOnTheLocalTurnStartsAFullDeadline) {
  LocalMatchSource* s = make_source();
  s->start(rules(15.0), 2, Difficulty::NORMAL);
  step();
  s->notify_idle();
  run_seconds(10);
  s->set_auto(true);
  EXPECT_EQ(s->deadline_ms(), 0);
  s->set_auto(false);
  EXPECT_EQ(s->deadline_ms(), now() + 15000);
  EXPECT_DOUBLE_EQ(s->turn_deadline_frac(), 1.0);
  const auto autos = notices_of("auto_mode");
  ASSERT_EQ(autos.size(), 2u);
  EXPECT_EQ(autos[1].data, (QJsonObject{{"arm", 0}, {"on", false}}));
  // 3 s is longer than the 1 s pause, so the roll scheduled by set_auto(true) must have been
  // dropped when automatic play was switched off.
  run_seconds(3);
  EXPECT_EQ(batches.size(), 1u) << "unticked before the automatic roll";
}

// The bar of a computer player's turn needs no idle notice, unlike the local deadline. It starts
// with the batch, and after 5 of 20 s it stands at 0.75.
TEST_F(LocalSource, ComputerBarRunsFromItsFirstFrame) {
  LocalMatchSource* s = make_source();
  s->local_arm = 2;
  s->start(rules(20.0), 2, Difficulty::NORMAL);
  step();
  EXPECT_DOUBLE_EQ(s->turn_deadline_frac(), 1.0);
  run_seconds(5);
  EXPECT_NEAR(s->turn_deadline_frac(), 0.75, 0.01);
}

// The two requests differ out of turn: a roll is dropped in silence, while a move is answered with
// an error.
TEST_F(LocalSource, RequestsOutOfTurn) {
  LocalMatchSource* s = make_source();
  s->local_arm = 2;
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  const size_t batches_before = batches.size();
  s->telemetry_action = "a1";
  s->request_roll();
  EXPECT_EQ(batches.size(), batches_before);
  EXPECT_TRUE(notices.empty()) << "an out-of-turn roll emits nothing";
  EXPECT_TRUE(metrics.marks.isEmpty());
  MoveSpec spec;
  // Piece 8 belongs to arm 2, the local arm here, so the refusal is about the turn and not about
  // moving another player's piece.
  spec.piece = 8;
  spec.die = 0;
  s->request_move(spec);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "error");
  EXPECT_EQ(notices[0].data, (QJsonObject{{"code", "not_your_turn"}}));
  // A refused move still counts as validated, so its mark is set. It is the only mark, since the
  // roll with the same action left none.
  EXPECT_EQ(metrics.marks, QStringList{"a1:local_validation_complete"});
}

TEST_F(LocalSource, LocalRollClearsTheDeadlineAndMarksTheAction) {
  LocalMatchSource* s = make_source();
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  s->notify_idle();
  // The deadline must be running first, or the zero checked after the roll would prove nothing.
  ASSERT_GT(s->deadline_ms(), 0);
  s->telemetry_action = "r7";
  s->request_roll();
  EXPECT_EQ(s->deadline_ms(), 0);
  // A local roll emits its batch within the request itself; no step is needed in between.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].types().front(), "ROLL_RESULT");
  EXPECT_EQ(metrics.marks, QStringList{"r7:local_validation_complete"});
}

TEST_F(LocalSource, HotseatHandsTheDeviceOver) {
  LocalMatchSource* s = make_source();
  s->hotseat = true;
  s->hotseat_names = {"Ana", "Rui"};
  s->arms_override = {0, 2};
  s->start(rules(0.0), 2, Difficulty::NORMAL);
  step();
  // Skipping the turn doesn't hand over the device yet. That happens on the idle notice, when the
  // last batch has been shown.
  s->debug_skip_turn();  // Rui's turn now
  s->notify_idle();
  const auto handed = notices_of("hotseat_turn");
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].data, (QJsonObject{{"arm", 2}, {"name", "Rui"}}));
  // The local arm follows the player who holds the device, so the requests that come next count
  // for Rui.
  EXPECT_EQ(s->local_arm, 2);
  s->notify_idle();
  // Later idle notices in the same turn must not ask for the device to be handed over again.
  EXPECT_EQ(notices_of("hotseat_turn").size(), 1u);
  EXPECT_EQ(s->deadline_ms(), 0);
}

// ---- Gifts and chat ----

TEST_F(LocalSource, GiftRefusalsLeaveTheBalance) {
  struct Case {
    const char* name;
    bool hotseat;
    int coins;
    int to_arm;
    const char* gift;
    bool twice;
    const char* code;
  };
  // Two players sit at arms 0 and 2, so arm 1 is the empty seat. A rose costs 50, so 49 coins are
  // one too few.
  const Case cases[] = {
      {"same device", true, 500, 2, "rose", false, "hotseat"},
      {"unknown gift", false, 500, 2, "castle", false, "invalid_gift"},
      {"empty seat", false, 500, 1, "rose", false, "invalid_gift"},
      {"too fast", false, 500, 2, "rose", true, "too_fast"},
      {"too poor", false, 49, 2, "rose", false, "insufficient_coins"},
  };
  for (const Case& c : cases) {
    settings->set_value("coins", c.coins);
    LocalMatchSource* s = make_source();
    s->hotseat = c.hotseat;
    s->start(rules(), 2, Difficulty::NORMAL);
    step();
    notices.clear();
    if (c.twice) s->send_gift(c.to_arm, QString::fromLatin1(c.gift));
    // Read after the first gift of the "too fast" case, which is accepted and paid for. The
    // comparison below then covers the refused gift alone.
    const int64_t balance = settings->get_value("coins").toInteger();
    s->send_gift(c.to_arm, QString::fromLatin1(c.gift));
    ASSERT_FALSE(notices.empty()) << c.name;
    EXPECT_EQ(notices.back().kind, "gift_error") << c.name;
    EXPECT_EQ(notices.back().data, (QJsonObject{{"code", c.code}})) << c.name;
    EXPECT_EQ(settings->get_value("coins").toInteger(), balance) << c.name;
    s->free();
  }
}

TEST_F(LocalSource, AcceptedGiftCostsAndSticks) {
  settings->set_value("coins", 120);
  LocalMatchSource* s = make_source();
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  s->send_gift(2, "rose");
  ASSERT_EQ(notices_of("gift").size(), 1u);
  // 120 coins less 50 for the rose leave 70, and the heart further down brings them to 20.
  EXPECT_EQ(notices_of("gift")[0].data, (QJsonObject{{"from", 0}, {"to", 2}, {"gift", "rose"}, {"balance", 70}}));
  EXPECT_EQ(settings->get_value("coins").toInteger(), 70);
  EXPECT_EQ(s->gifts.value(2), "rose");
  const auto* sent = analytics.find("gift_sent");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->props, (QJsonObject{{"mode", "training"}, {"gift", "rose"}, {"cost", 50}, {"to_bot", true}}));
  // Waits out the limit between two gifts, or the second would be refused as too fast.
  run_seconds(0.5);
  s->send_gift(0, "heart");  // one's own seat too
  EXPECT_EQ(notices_of("gift").size(), 2u);
  EXPECT_EQ(settings->get_value("coins").toInteger(), 20);
}

TEST_F(LocalSource, ChatChannelsAndText) {
  LocalMatchSource* s = make_source();
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  s->send_chat("emoji", "laugh", "team");
  ASSERT_EQ(notices_of("chat_error").size(), 1u);
  EXPECT_EQ(notices_of("chat_error")[0].data, (QJsonObject{{"code", "no_team"}}));
  // Sent at the same moment as the refused team message and still accepted, so a refusal doesn't
  // start the 400 ms limit. A match without spectators turns this channel into "all".
  s->send_chat("emoji", "laugh", "spectators");
  run_seconds(0.5);
  // The text is cleaned before it goes out: the angle brackets and the zero-width space are
  // removed, runs of spaces become one and the ends are trimmed, which leaves "olá b amigo".
  s->send_chat("text", QStringLiteral("  olá <b>  amigo\u200b "), "all");
  run_seconds(0.1);
  s->send_chat("emoji", "cool", "all");  // within 400 ms: dropped
  s->send_chat("emoji", "no-such-emoji", "all");
  const auto chats = notices_of("chat");
  // Computer players may answer in the meantime, so only the messages of arm 0 are counted.
  std::vector<Notice> mine;
  for (const Notice& n : chats)
    if (n.data.value("arm").toInt() == 0) mine.push_back(n);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].data, (QJsonObject{{"arm", 0}, {"kind", "emoji"}, {"id", "laugh"}, {"channel", "all"}}));
  EXPECT_EQ(mine[1].data, (QJsonObject{{"arm", 0}, {"kind", "text"}, {"id", "olá b amigo"}, {"channel", "all"}}));
}

TEST_F(LocalSource, TeamChatInATeamMatch) {
  LocalMatchSource* s = make_source();
  RulesConfig r = rules();
  r.team_mode = true;
  s->start(r, 4, Difficulty::NORMAL);
  step();
  s->send_chat("emoji", "love", "team");
  ASSERT_FALSE(notices_of("chat").empty());
  // The first notice is the player's own message, because a computer player's reply comes a second
  // later at the earliest.
  EXPECT_EQ(notices_of("chat")[0].data.value("channel"), "team");
}

TEST_F(LocalSource, ComputerChatRepliesComeLaterFromAComputerSeat) {
  int replies = 0;
  // Whether a computer player replies is left to chance, so the test runs twelve seeds. At least
  // one must give a reply, but there must be fewer replies than seeds.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    notices.clear();
    LocalMatchSource* s = make_source(seed);
    s->start(rules(), 4, Difficulty::NORMAL);
    step();
    const int64_t said = now();
    s->send_chat("emoji", "wink");
    // Long enough for the latest reply allowed below, at 2.25 s.
    run_seconds(2.5);
    for (const Notice& n : notices_of("chat")) {
      const int arm = n.data.value("arm").toInt();
      if (arm == 0) continue;
      replies += 1;
      EXPECT_NE(arm, 0);
      EXPECT_GE(n.at_ms - said, 1000);
      EXPECT_LE(n.at_ms - said, 2250);
      const QString kind = n.data.value("kind").toString();
      EXPECT_TRUE(kind == "emoji" || kind == "phrase") << kind.toStdString();
    }
    s->free();
  }
  EXPECT_GT(replies, 0);
  EXPECT_LT(replies, 12);
}

TEST_F(LocalSource, ComputerGiftReplyAtMostOncePerBatch) {
  // A batch with two captures of computer pieces by the local player.
  const QJsonArray captures{
      QJsonObject{{"type", "CAPTURE"}, {"arm", 0}, {"piece", 8}, {"owner", 2}, {"by", 1}, {"at", "T5"}},
      QJsonObject{{"type", "CAPTURE"}, {"arm", 0}, {"piece", 9}, {"owner", 2}, {"by", 1}, {"at", "T5"}},
      QJsonObject{{"type", "CAPTURE"}, {"arm", 2}, {"piece", 1}, {"owner", 0}, {"by", 9}, {"at", "T6"}},
  };
  int seeds_with_gift = 0;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    notices.clear();
    ProbeSource* s = make_source<ProbeSource>(seed);
    s->start(rules(), 2, Difficulty::NORMAL);
    step();
    const int64_t at = now();
    s->emit_batch(captures);
    // The gift is due 2.2 s after the batch. Nothing may be there at 2.1 s, and at 2.4 s there is
    // one gift or none, although the batch holds two captures that could each cause one.
    run_seconds(2.1);
    EXPECT_TRUE(notices_of("gift").empty()) << "seed " << seed;
    run_seconds(0.3);
    const auto gifts = notices_of("gift");
    ASSERT_LE(gifts.size(), 1u) << "seed " << seed;
    if (!gifts.empty()) {
      seeds_with_gift += 1;
      EXPECT_EQ(gifts[0].data.value("from").toInt(), 2);
      EXPECT_EQ(gifts[0].data.value("to").toInt(), 0);
      // The balance is given only with the player's own gifts; one from a computer player costs
      // the player nothing.
      EXPECT_FALSE(gifts[0].data.contains("balance"));
      EXPECT_NEAR(gifts[0].at_ms - at, 2200, 60);
      EXPECT_EQ(s->gifts.value(0), gifts[0].data.value("gift").toString());
    }
    s->free();
  }
  // Some seeds must give a gift and some must not, so the reply is neither missing nor certain.
  EXPECT_GT(seeds_with_gift, 0);
  EXPECT_LT(seeds_with_gift, 16);
}

// ---- Checkpoints ----

TEST_F(LocalSource, CheckpointCadenceOfABurst) {
  LocalMatchSource* s = make_source();
  s->start(rules(), 2, Difficulty::NORMAL);
  step();  // the start batch saves at once
  ASSERT_EQ(checkpoint.saves.size(), 1u);
  const int64_t first = checkpoint.saves[0].at_ms;
  // The three turns fall 0.4, 0.8 and 1.2 s after the first save, all within its 2 s. They are
  // gathered into one save at 2 s, which must hold the last state and not the first one that was
  // held back.
  for (int i = 0; i < 3; ++i) {
    run_seconds(0.4);
    s->debug_skip_turn();
  }
  EXPECT_EQ(checkpoint.saves.size(), 1u);
  run_seconds(3);
  ASSERT_EQ(checkpoint.saves.size(), 2u);
  EXPECT_NEAR(checkpoint.saves[1].at_ms - first, 2000, 60);
  const QJsonObject rec = checkpoint.saves[1].record;
  EXPECT_EQ(rec.value("state").toObject(), s->get_state()->to_dict()) << "the trailing save has the last batch";
  EXPECT_EQ(rec.value("match_id").toString(), s->match_id);
  // QJsonObject returns its keys sorted, so the expected list is in alphabetical order. It also
  // fixes the record's contents: a new field has to be added here.
  EXPECT_EQ(QStringList(rec.keys()), (QStringList{"difficulty", "hotseat", "local_arm", "match_id", "owner_arm",
                                                  "rng_seed", "rng_state", "state"}));
  EXPECT_TRUE(rec.value("rng_state").isString());
  lifecycle.set_state(Qt::ApplicationSuspended);
  EXPECT_EQ(checkpoint.saves.size(), 3u) << "a pause saves at once";
}

// The same fixture with a checkpoint service that writes a file in the test's folder, for tests
// that need the file itself.
struct Recovery : SourceFixture {
  void SetUp() override {
    SourceFixture::SetUp();
    TrainingRecoveryOptions o;
    o.folder = dir.path();
    o.build = BuildInfo::release();
    recovery = std::make_unique<TrainingRecovery>(o);
  }
  // make() takes its services from here, so the recovery object must already exist when it is
  // called.
  MatchSourceServices services() {
    MatchSourceServices s = SourceFixture::services();
    s.checkpoint = recovery.get();
    return s;
  }
  LocalMatchSource* make() {
    random = std::make_unique<QRandomGenerator>(3);
    LocalMatchSourceOptions o;
    o.services = services();
    o.random = random.get();
    o.data_folder = dir.path();
    LocalMatchSource* s = tree.root()->add_child(std::make_unique<LocalMatchSource>(o));
    QObject::connect(s, &MatchSource::notice, s, [this](const QString& k, const QJsonObject& d) {
      // The time is left at 0 in both recorders, so tests on this fixture can compare contents but
      // not times.
      notices.push_back({k, d, 0});
    });
    QObject::connect(s, &MatchSource::events_received, s, [this](const QJsonArray& e, const QJsonObject& st) {
      batches.push_back({e, st, 0});
    });
    return s;
  }
  bool on_disk() const { return QFile::exists(recovery->path()); }
  std::unique_ptr<TrainingRecovery> recovery;
};

// Two players (arms 0 and 2): the local arm finishes with a roll of 1.
void one_step_from_winning(GameState& s) {
  for (PieceData* p : s.pieces_of(0)) {
    p->state = FINISHED;
    p->progress = 75;
    p->home_index = 10;
  }
  // Needs four pieces per player. This one stands at index 9 of the home path and the finished
  // ones at 10, so a die of 1 brings it in and ends the match.
  PieceData* last = s.pieces_of(0)[3];
  last->state = HOME_PATH;
  last->home_index = 9;
  s.entered_arms = {0, 2};
}

TEST_F(Recovery, EndDeletesLeaveClearsRemovalKeeps) {
  // Removal keeps the checkpoint.
  LocalMatchSource* s = make();
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  EXPECT_TRUE(on_disk());
  // Freed without leave(), the match counts as interrupted and not given up, so its file must stay
  // for a later restore.
  s->free();
  EXPECT_TRUE(on_disk());
  // Leave clears it and records the abandon.
  s = make();
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  EXPECT_TRUE(on_disk());
  s->leave();
  EXPECT_FALSE(on_disk());
  EXPECT_TRUE(s->closed());
  ASSERT_TRUE(analytics.find("match_abandoned"));
  EXPECT_EQ(analytics.find("match_abandoned")->props, (QJsonObject{{"mode", "training"}, {"turns", 1}}));
  // The screen leaving the tree after "SAIR" leaves again: still one abandon.
  s->leave();
  EXPECT_EQ(analytics.names().count("match_abandoned"), 1);
  // The end of the match deletes it.
  s = make();
  s->start(rules(), 2, Difficulty::NORMAL);
  step();
  EXPECT_TRUE(on_disk());
  s->debug_apply(one_step_from_winning);
  // The 1 is the winning step; the 2 only fills the second die.
  s->debug_force_dice({1, 2});
  s->request_roll();
  EXPECT_TRUE(on_disk()) << "within 2 s of the last save";
  const MoveList& moves = s->mm->legal_moves();
  ASSERT_FALSE(moves.empty());
  s->request_move(moves.front().spec());
  EXPECT_TRUE(s->mm->is_over());
  EXPECT_FALSE(on_disk());
}

TEST_F(Recovery, RestoreContinuesTheDiceAndKeepsTheSeats) {
  LocalMatchSource* a = make();
  a->hotseat = true;
  a->hotseat_names = {"Ana", "Rui", "Eva"};
  a->arms_override = {0, 1, 3};
  a->owner_arm = 1;
  a->local_arm = 1;
  a->start(rules(0.0), 3, Difficulty::HARD);
  step();
  // What the service wrote is what the source built.
  const QJsonObject saved = recovery->read_checkpoint();
  EXPECT_EQ(saved.value("match_id").toString(), a->match_id);
  EXPECT_EQ(saved.value("owner_arm").toInt(), 1);
  EXPECT_EQ(saved.value("hotseat").toBool(), true);
  EXPECT_EQ(saved.value("difficulty").toInt(), 2);
  // No dice have been rolled since the start, so the saved generator state still equals the live
  // one.
  EXPECT_EQ(saved.value("rng_state").toString(), a->mm->dice().state_text());
  // Moves the dice on from the state in the file, so that the new record stands in the middle of
  // the sequence. A restore that only set the seed again would then give other rolls.
  for (int i = 0; i < 5; ++i) a->mm->dice().roll(2);
  const QJsonObject record = a->checkpoint_record();
  std::vector<std::vector<int>> expected;
  // Rolled after the record was taken, so these are the ten rolls that the restored source must
  // give next.
  for (int i = 0; i < 10; ++i) expected.push_back(a->mm->dice().roll(2));

  LocalMatchSource* b = make();
  b->restore_checkpoint(record);
  std::vector<std::vector<int>> got;
  for (int i = 0; i < 10; ++i) got.push_back(b->mm->dice().roll(2));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(b->match_id, a->match_id);
  EXPECT_EQ(names_of(*b->get_state()), (QStringList{"Ana", "Rui", "Eva"}));
  // The record has no field for the names, the arms or the number of players. The restore must
  // rebuild all three from the players in the saved state, and the rematch below depends on them.
  EXPECT_EQ(b->hotseat_names, (QStringList{"Ana", "Rui", "Eva"}));
  EXPECT_TRUE(b->hotseat);
  EXPECT_EQ(b->owner_arm, 1);
  EXPECT_EQ(b->local_arm, 1);
  EXPECT_EQ(b->difficulty, Difficulty::HARD);
  EXPECT_EQ(b->arms_override, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(b->player_count, 3);

  batches.clear();
  step();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(batches[0].events.isEmpty()) << "a restore emits an empty batch";
  EXPECT_TRUE(on_disk()) << "and saves again";
  // The one start recorded is that of the first source.
  EXPECT_EQ(analytics.names().count("match_started"), 1) << "a restore records no start";

  b->rematch();
  EXPECT_EQ(arms_of(*b->get_state()), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(names_of(*b->get_state()), (QStringList{"Ana", "Rui", "Eva"}));
}

TEST_F(Recovery, RestoredMatchIdMustBeOneTheSourceMakes) {
  struct Case {
    QJsonValue id;
    bool kept;
  };
  // Only the letter M followed by digits is kept. A path, a slash, a missing M, an M without
  // digits or no id at all makes the source create a new one.
  const Case cases[] = {{"M17672256001234", true}, {"../../x", false}, {"M12/3", false}, {"abc", false}, {"M", false},
                        {QJsonValue(), false}};
  for (const Case& c : cases) {
    LocalMatchSource* a = make();
    a->start(rules(), 2, Difficulty::NORMAL);
    step();
    QJsonObject record = a->checkpoint_record();
    record.insert("match_id", c.id);
    a->free();
    LocalMatchSource* b = make();
    b->restore_checkpoint(record);
    const std::string label = c.id.toVariant().toString().toStdString();
    if (c.kept) {
      EXPECT_EQ(b->match_id, c.id.toString()) << label;
    } else {
      EXPECT_TRUE(b->match_id.startsWith('M')) << label;
      EXPECT_NE(b->match_id, c.id.toString()) << label;
      EXPECT_TRUE(MatchLog::is_valid_match_id(b->match_id)) << label;
    }
    // The source, the match and its log must agree on the id, since the name of the log file is
    // made from it.
    EXPECT_EQ(b->mm->match_id, b->match_id);
    EXPECT_EQ(b->mm->match_log().match_id(), b->match_id);
    // The end of the match writes its log inside matches/ only.
    b->debug_apply(one_step_from_winning);
    b->debug_force_dice({1, 2});
    // Sets the turn to arm 0 awaiting a roll, so that the two requests below are accepted whatever
    // turn the record held.
    b->mm->mutable_state().phase = AWAIT_ROLL;
    b->mm->mutable_state().current = 0;
    b->request_roll();
    b->request_move(b->mm->legal_moves().front().spec());
    ASSERT_TRUE(b->mm->is_over()) << label;
    EXPECT_TRUE(QFile::exists(dir.filePath("matches/" + b->match_id + ".jsonl"))) << label;
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath("../../x.jsonl"))) << label;
    b->free();
  }
}

// ---- Analytics and the match end ----

TEST_F(LocalSource, OnlyTheDevicePlayersEventsAreTracked) {
  struct Case {
    const char* name;
    bool hotseat;
    int local_arm;
    int owner_arm;
    int tracked_arm;
  };
  const Case cases[] = {{"training", false, 2, 0, 2}, {"hotseat follows the owner", true, 2, 0, 0}};
  for (const Case& c : cases) {
    analytics.records.clear();
    ProbeSource* s = make_source<ProbeSource>();
    s->hotseat = c.hotseat;
    s->owner_arm = c.owner_arm;
    s->start(rules(), 2, Difficulty::NORMAL);
    step();
    // Changed only after the start, so that in the hotseat case the local arm 2 differs from the
    // owner's arm 0 and the test can tell which one is followed.
    s->local_arm = c.local_arm;
    // Drops the records of the start itself, so that only those of the batch below are counted.
    analytics.records.clear();
    s->emit_batch(QJsonArray{
        QJsonObject{{"type", "ROLL_RESULT"}, {"arm", 0}, {"values", QJsonArray{3, 4}}},
        QJsonObject{{"type", "ROLL_RESULT"}, {"arm", 2}, {"values", QJsonArray{1, 5}}},
        QJsonObject{{"type", "TURN_STARTED"}, {"arm", 2}, {"turn", 3}},
    });
    // Of the three events one is recorded: the roll of the other arm and the start of a turn are
    // both left out.
    ASSERT_EQ(analytics.records.size(), 1u) << c.name;
    EXPECT_EQ(analytics.records[0].event, "roll") << c.name;
    EXPECT_EQ(analytics.records[0].props.value("arm").toInt(), c.tracked_arm) << c.name;
    s->free();
  }
}

TEST_F(LocalSource, WholeMatchEndsWithALogThatReplays) {
  // Without it no idle notice would follow a batch, and the match would stop at the first computer
  // turn.
  idle_after_batch = true;  // a stand-in screen that shows each batch at once
  LocalMatchSource* s = make_source(11);
  // One second per turn and three pieces keep the match short. Nobody plays the local seat, so its
  // first deadline passes and automatic play takes over.
  s->start(rules(1.0, 3), 2, Difficulty::EASY);
  // The limit on the steps makes a match that gets stuck fail at the next line instead of running
  // forever.
  for (int i = 0; i < 80000 && !s->mm->is_over(); ++i) step();
  ASSERT_TRUE(s->mm->is_over());
  const auto results = notices_of("match_result");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].data, (QJsonObject{{"competitive", false}, {"training", true}}));
  EXPECT_TRUE(batches.back().types().contains("MATCH_END"));
  const QString path = dir.filePath("matches/" + s->match_id + ".jsonl");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  const std::optional<GameState> replayed = MatchLog::replay(MatchLog::from_jsonl(f.readAll()));
  ASSERT_TRUE(replayed.has_value());
  // Equal hashes show that the log alone is enough to rebuild the final state.
  EXPECT_EQ(replayed->state_hash(), s->get_state()->state_hash());
  const auto* finished = analytics.find("match_finished");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->props.value("mode"), "training");
  EXPECT_EQ(finished->props.value("players"), 2);
  EXPECT_EQ(finished->props.value("pieces"), 3);
  EXPECT_EQ(finished->props.value("turns").toInt(), s->get_state()->turn_number);
  EXPECT_GT(finished->props.value("duration_s").toInt(), 0);
  EXPECT_EQ(settings->stats().training.matches, 1);
  EXPECT_TRUE(notices_of("auto_mode").size() >= 1u) << "the unattended local seat went automatic";
  // Nothing acts after the end.
  const size_t count = batches.size();
  s->notify_idle();
  run_seconds(10);
  EXPECT_EQ(batches.size(), count);
}

}  // namespace
}  // namespace zbk::test
