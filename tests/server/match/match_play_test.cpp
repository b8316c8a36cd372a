// Hosted matches over loopback: start and entry fees, checked requests,
// deadlines and automatic play, held seats and resume.
#include <gtest/gtest.h>

#include "server/match_fixture.h"
#include "server/profile_edits.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Drives a server match through real client sockets, while the fixture's clock and scripted dice
// make each turn predictable. A test joins its seats, starts a match, sends requests and then
// checks both the messages the seats receive and the server's own match object. Seats count from 0
// in joining order while the match works with arms, so in a two-player match seat 1 is arm 2. In a
// move request the defaults -1, 0 and an empty target mean no second die, no claimed dice value
// and no claimed destination.
QJsonObject move_msg(const QString& match_id, int piece, int die, int die2 = -1, int dice_value = 0,
                     const QString& target = QString()) {
  return QJsonObject{{"type", "move_request"}, {"match_id", match_id},     {"piece_id", piece}, {"die_index", die},
                     {"die2", die2},           {"dice_value", dice_value}, {"route", ""},       {"kind", ""},
                     {"target", target}};
}

}  // namespace

TEST(MatchPlay, SeatsTakeTheArmsOfTheirCountAndEveryoneGetsMatchStart) {
  struct Case {
    int seats;
    std::vector<int> arms;
  };
  // Two players sit on opposite arms, 0 and 2, not on neighbouring ones; three and four players
  // fill the arms in order.
  for (const Case& c : {Case{2, {0, 2}}, Case{3, {0, 1, 2}}, Case{4, {0, 1, 2, 3}}}) {
    MatchFixture f;
    ASSERT_TRUE(f.ok);
    for (int i = 0; i < c.seats; ++i) f.join(QStringLiteral("arms-%1").arg(i));
    server::ServerMatch* m = f.start();
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < c.seats; ++i) {
      const QJsonObject start = f.wait(i, "match_start");
      EXPECT_EQ(start.value("arm").toInt(), c.arms[static_cast<size_t>(i)]) << c.seats << " seats, seat " << i;
      EXPECT_EQ(start.value("match_id").toString(), m->id);
      EXPECT_EQ(start.value("turn_ms").toInteger(), 20000);
      EXPECT_EQ(start.value("state").toObject().value("players").toArray().size(), c.seats);
      EXPECT_FALSE(f.wait(i, "profile").isEmpty()) << "a profile follows the start";
    }
  }
}

TEST(MatchPlay, RefusedStartsTellEveryPlayerAndDebitNobody) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("short-0", 5000);
  // One coin short of the entry of 1000: a single player who cannot pay must stop the start for
  // both.
  f.join("short-1", 999);
  EXPECT_EQ(f.start(1000), nullptr);
  for (int i = 0; i < 2; ++i) {
    const QJsonObject e = f.wait(i, "error");
    EXPECT_EQ(e.value("code").toString(), "insufficient_coins");
    EXPECT_EQ(e.value("message").toString(), "Partida não iniciada. Verifica o saldo atual.");
  }
  EXPECT_EQ(f.coins(0), 5000);
  EXPECT_EQ(f.coins(1), 999);
  EXPECT_FALSE(f.ledger(0).keys().join(",").contains("entry:"));

  // A player already seated in an unfinished match cannot pay a second entry.
  zbk::test::edited(f.store(), f.seats[1].player_id).insert("coins", 5000);
  // Seat 1 now has 5000 and can pay, so the same start goes through and seat 0 drops from 5000 to
  // 4000.
  server::ServerMatch* first = f.start(1000);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(f.coins(0), 4000);
  f.join("short-2", 5000);
  // Seat 2 is free and can afford the entry, so only seat 0's running match can be the ground for
  // refusal. Neither balance may move: 4000 and 5000 stay as they were.
  EXPECT_EQ(f.host().start_match({f.seats[0].player_id, f.seats[2].player_id}, QJsonObject{{"pieces", 1}}, "online",
                                 1000, QString(), true),
            nullptr);
  EXPECT_EQ(f.coins(0), 4000);
  EXPECT_EQ(f.coins(2), 5000);
  EXPECT_EQ(f.host().match_of_player(f.seats[0].player_id), first);
}

TEST(MatchPlay, FailedRegistrationPutsTheEntryBack) {
  // Only the registration step fails; the other hooks keep their normal behaviour, so the start
  // gets as far as registering before it has to undo its work.
  struct FailingRegistry : server::MatchHooks {
    using MatchHooks::MatchHooks;
    bool register_match(server::ServerMatch&) override { return false; }
  };
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("reg-0", 3000);
  f.join("reg-1", 3000);
  f.host().set_hooks(std::make_unique<FailingRegistry>(&f.store()));
  EXPECT_EQ(f.start(1000), nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(f.wait(i, "error").value("code").toString(), "storage_unavailable");
    EXPECT_EQ(f.coins(i), 3000);
    // An equal balance is not enough, since a debit followed by a credit would also give 3000; the
    // entry row itself must be gone from the ledger.
    for (const QString& k : f.ledger(i).keys()) EXPECT_FALSE(k.startsWith("entry:"));
  }
  // A player left in this map would count as seated, and later starts would be refused for a match
  // that does not exist.
  EXPECT_TRUE(f.host().player_match().isEmpty());
  EXPECT_TRUE(f.host().matches().empty());
}

TEST(MatchPlay, LostRegistrationLeavesEverySeatAsTheStartFoundIt) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("lost-0", 3000);
  f.join("lost-1", 3000);
  // The registration's journal cannot reach the disk: the commit is applied, then lost.
  const QString journals = f.store().dir() + "/competitive_transactions";
  ASSERT_TRUE(QDir(journals).removeRecursively());
  // A plain file now stands where the journal folder was, so no journal can be created beneath
  // that path.
  ASSERT_TRUE(write_file_atomic(journals, "x"));
  f.start(1000);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(f.wait(i, "error").value("code").toString(), "storage_unavailable");
    EXPECT_EQ(f.coins(i), 3000);
    for (const QString& k : f.ledger(i).keys()) EXPECT_FALSE(k.startsWith("entry:"));
    // No seat may hear of a start that was then lost, or its client would show a match the server
    // does not have.
    EXPECT_EQ(f.seats[static_cast<size_t>(i)].ws->count("match_start"), 0);
  }
  EXPECT_TRUE(f.host().player_match().isEmpty());
  EXPECT_TRUE(f.host().matches().empty());
}

TEST(MatchPlay, RequestChecksRefuseWithTheirCodesAndLeaveTheStateAlone) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("chk-0");
  f.join("chk-1");
  // Die 0 shows 2 and die 1 shows 3; the claimed values and targets below are chosen against
  // these.
  f.script->forced = {2, 3};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;

  // Not the sender's turn, and an unknown match.
  f.send(1, QJsonObject{{"type", "roll_request"}, {"match_id", id}});
  EXPECT_EQ(f.wait(1, "error").value("code").toString(), "not_your_turn");
  f.send(0, QJsonObject{{"type", "roll_request"}, {"match_id", "Mnope"}});
  const QJsonObject nope = f.wait(0, "error");
  EXPECT_EQ(nope.value("code").toString(), "no_such_match");
  EXPECT_EQ(nope.value("match_id").toString(), "Mnope");

  // A stale state hash is only recorded.
  f.send(0, QJsonObject{{"type", "roll_request"}, {"match_id", id}, {"state_hash", "stale"}});
  // The roll is carried out in spite of the wrong hash, which also brings the match to the phase
  // where moves are allowed.
  ASSERT_FALSE(f.wait(0, "events").isEmpty());
  EXPECT_EQ(incidents(f.h.data, "state_mismatch"), 1);
  // Taken after the roll, so each refused move below can be compared with exactly this state.
  const QString hash = m->mm->state().state_hash();

  // An empty reason means the case checks only the reply, not the last incident row.
  struct Bad {
    QJsonObject msg;
    QString message;
    QString reason;
  };
  const int piece = m->mm->state().pieces_of(0)[0]->id;
  // With two dice the valid indexes are 0 and 1, so -1 and 2 lie just outside. A second die may
  // not repeat the first (0, 0) or be out of range (2). The other cases claim a 3 where die 0
  // shows 2, name a piece that cannot move, and give T13 as target where a 2 leads to T2.
  const std::vector<Bad> bad = {
      {move_msg(id, piece, -1), "", "bad_die"},
      {move_msg(id, piece, 2), "", "bad_die"},
      {move_msg(id, piece, 0, 0), "", "bad_die2"},
      {move_msg(id, piece, 0, 2), "", "bad_die2"},
      {move_msg(id, piece, 0, -1, 3), "Valor de dado inválido.", ""},
      {move_msg(id, piece + 1, 0), "Movimento impossível.", ""},
      {move_msg(id, piece, 0, -1, 0, "T13"), "Movimento impossível.", ""},
  };
  // Keeps the last line that parses; the empty piece after the file's final newline fails to parse
  // and leaves the earlier row in place.
  const auto last_incident = [&] {
    QJsonObject o;
    for (const QByteArray& line : f.file("fairplay/incidents.jsonl").split('\n')) {
      QJsonObject row;
      if (json::parse_object(line, &row)) o = row;
    }
    return o;
  };
  for (const Bad& b : bad) {
    f.send(0, b.msg);
    const QJsonObject e = f.wait(0, "error");
    EXPECT_EQ(e.value("code").toString(), "illegal_move") << json::compact(b.msg).constData();
    EXPECT_EQ(e.value("message").toString(), b.message) << json::compact(b.msg).constData();
    EXPECT_EQ(m->mm->state().state_hash(), hash);
    if (!b.reason.isEmpty()) {
      const QJsonObject incident = last_incident();
      EXPECT_EQ(incident.value("kind").toString(), "impossible_move") << json::compact(b.msg).constData();
      EXPECT_EQ(incident.value("details").toObject().value("reason").toString(), b.reason)
          << json::compact(b.msg).constData();
    }
  }
  // Six of the seven cases land here; the wrong dice value is the seventh and is counted under its
  // own kind.
  EXPECT_EQ(incidents(f.h.data, "impossible_move"), 6);
  EXPECT_EQ(incidents(f.h.data, "dice_mismatch"), 1);

  // The right claim, the right target, and a stale hash still move.
  f.drop(0, "events");
  f.send(0, QJsonObject{{"type", "move_request"},
                        {"match_id", id},
                        {"piece_id", piece},
                        {"die_index", 0},
                        {"die2", -1},
                        {"dice_value", 2},
                        {"route", ""},
                        {"kind", "MOVE"},
                        {"target", "T2"},
                        {"state_hash", "stale"}});
  const QJsonObject moved = f.wait(0, "events");
  ASSERT_FALSE(moved.isEmpty());
  EXPECT_EQ(moved.value("events").toArray().first().toObject().value("to").toString(), "T2");
  // Each refusal above had its error taken from the queue, so any error left here would belong to
  // the accepted move.
  EXPECT_EQ(f.seats[0].ws->count("error"), 0);
}

TEST(MatchPlay, TimeoutSwitchesToAutomaticPlayAndPacesLaterActions) {
  MatchFixture f({{"auto_roll_delay_ms", 1000}, {"auto_move_delay_ms", 2000}});
  ASSERT_TRUE(f.ok);
  f.join("late-0");
  f.join("late-1");
  f.script->forced = {1, 1, 1, 1};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  f.drop(0, "events");
  // Moves the clock exactly onto the deadline, so the two steps that follow test both sides of the
  // limit: 0 ms past it and 1 ms past it.
  f.h.clock.advance_ms(m->deadline_ms - f.h.clock.monotonic_ms());
  f.h.step(0);  // the deadline itself is not late yet
  EXPECT_FALSE(m->auto_play.contains(0));
  f.h.step(1);
  const QJsonObject on = f.wait(1, "auto_mode");
  EXPECT_EQ(on.value("arm").toInt(), 0);
  EXPECT_TRUE(on.value("on").toBool());
  EXPECT_EQ(on.value("reason").toString(), "timeout");
  const QJsonObject rolled = f.wait(1, "events");
  EXPECT_EQ(rolled.value("events").toArray().first().toObject().value("type").toString(), "ROLL_RESULT");
  EXPECT_EQ(m->mm->state().phase, AWAIT_MOVE);

  // The move waits auto_move_delay_ms after that broadcast.
  f.h.step(1998);
  EXPECT_EQ(m->mm->state().phase, AWAIT_MOVE);
  f.h.step(2);
  EXPECT_EQ(f.wait(1, "events").value("events").toArray().first().toObject().value("type").toString(), "MOVE");

  // Switching it off on one's own turn gives a full turn again.
  f.until([m] { return m->mm->state().current_arm() == 0 && m->mm->state().phase == AWAIT_ROLL; }, 50, 1000);
  ASSERT_EQ(m->mm->state().current_arm(), 0);
  // The switch-on caused by the timeout was taken only from seat 1's queue; a copy still waiting
  // at seat 0 would be mistaken for the reply to the request below.
  f.drop(0, "auto_mode");
  f.send(0, QJsonObject{{"type", "auto_mode"}, {"match_id", m->id}, {"on", false}});
  const QJsonObject off = f.wait(0, "auto_mode");
  EXPECT_FALSE(off.value("on").toBool());
  EXPECT_EQ(off.value("reason").toString(), "player");
  EXPECT_EQ(off.value("deadline_in_ms").toInteger(), 20000);
}

TEST(MatchPlay, AutomaticPlaySwitchesOncePerSeatAndTurnAndTheSwitchOffRenewsTheDeadline) {
  MatchFixture f({{"auto_roll_delay_ms", 1000}, {"auto_move_delay_ms", 2000}});
  ASSERT_TRUE(f.ok);
  f.join("toggle-0");
  f.join("toggle-1");
  f.script->forced = {1, 1, 1, 1};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const int turn0 = m->mm->state().turn_number;
  const auto switch_auto = [&](bool on) {
    f.send(0, QJsonObject{{"type", "auto_mode"}, {"match_id", m->id}, {"on", on}});
  };
  f.drop(0, "auto_mode");
  // Uses up 19000 of the turn's 20000 ms while the player still has the turn.
  f.h.step(19000);
  switch_auto(true);
  switch_auto(false);  // a second switch in the same turn is ignored
  switch_auto(true);
  f.settle_sockets();
  // One message for three requests shows that the later two were dropped; had the switch-off been
  // accepted, a second message would be here.
  ASSERT_EQ(f.seats[0].ws->count("auto_mode"), 1);
  EXPECT_TRUE(f.seats[0].ws->take("auto_mode").value("on").toBool());
  EXPECT_TRUE(m->auto_play.contains(0));
  // The turn must not have moved on, or the requests would not have shared one turn and the count
  // above would prove nothing.
  EXPECT_EQ(m->mm->state().turn_number, turn0);

  // On the seat's next turn its player may switch again: off gives a full turn.
  ASSERT_TRUE(f.until(
      [&] {
        return m->mm->state().turn_number > turn0 && m->mm->state().current_arm() == 0 &&
               m->mm->state().phase == AWAIT_ROLL;
      },
      80, 1000));
  f.drop(0, "auto_mode");
  switch_auto(false);
  const QJsonObject off = f.wait(0, "auto_mode");
  EXPECT_FALSE(off.value("on").toBool());
  EXPECT_EQ(off.value("reason").toString(), "player");
  EXPECT_EQ(off.value("deadline_in_ms").toInteger(), 20000);
  // The switch-off just used this turn's one change, so this request gets no message and automatic
  // play stays off.
  switch_auto(true);
  f.settle_sockets();
  EXPECT_EQ(f.seats[0].ws->count("auto_mode"), 0);
  EXPECT_FALSE(m->auto_play.contains(0));
}

TEST(MatchPlay, AnotherSeatSwitchingOnDoesNotDelayTheAutomaticSeatOnTurn) {
  MatchFixture f({{"auto_roll_delay_ms", 1000}, {"auto_move_delay_ms", 2000}});
  ASSERT_TRUE(f.ok);
  f.join("pace-0");
  f.join("pace-1");
  f.script->forced = {1, 1, 1, 1};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  f.send(0, QJsonObject{{"type", "auto_mode"}, {"match_id", m->id}, {"on", true}});
  ASSERT_TRUE(f.until([&] { return m->auto_play.contains(0); }, 50, 0));
  // Remembered before the other seat switches, to show that its request leaves the due time alone.
  const qint64 due = m->auto_due_ms;
  // 900 of the 1000 ms roll delay pass first. If the second switch restarted the delay, the roll
  // would slip to about 1900 ms after the first switch.
  f.h.step(900);
  f.send(1, QJsonObject{{"type", "auto_mode"}, {"match_id", m->id}, {"on", true}});
  ASSERT_TRUE(f.until([&] { return m->auto_play.contains(2); }, 50, 0));
  EXPECT_EQ(m->auto_due_ms, due);
  EXPECT_EQ(m->mm->state().phase, AWAIT_ROLL);
  // Steps up to the due time itself, and the roll must happen there; a turn deadline, by contrast,
  // has to be passed by 1 ms.
  f.h.step(due - f.h.clock.monotonic_ms());
  EXPECT_EQ(m->mm->state().phase, AWAIT_MOVE) << "the seat on turn rolled when it was due";
}

TEST(MatchPlay, DisconnectedSeatIsHeldAndResumedOnSignIn) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("hold-0");
  f.join("hold-1");
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  f.seats[1].ws->ws.close();
  f.until([&] { return m->disconnected_since.contains(2); }, 50);
  ASSERT_TRUE(m->disconnected_since.contains(2));
  EXPECT_EQ(m->mm->state().player_by_arm(2)->connection, RECONNECTING);
  const QJsonObject status = f.wait(0, "events");
  EXPECT_EQ(status.value("events").toArray().first().toObject().value("type").toString(), "PLAYER_STATUS");

  // Half of the 120000 ms grace, so the seat must still be held when its player returns.
  f.h.step(60000);
  auto back = f.h.connect();
  // The new socket signs in with the same install, player id and token; that identity leads it
  // back to the seat, as the old connection is gone.
  back->send(hello(f.seats[1].install, f.seats[1].player_id, f.seats[1].token));
  f.until([&] { return back->count("match_resume") > 0; }, 100);
  const QJsonObject resume = back->take("match_resume");
  EXPECT_EQ(resume.value("match_id").toString(), id);
  EXPECT_EQ(resume.value("arm").toInt(), 2);
  EXPECT_TRUE(resume.contains("auto"));
  EXPECT_TRUE(resume.contains("prizes"));
  EXPECT_FALSE(m->disconnected_since.contains(2));
  EXPECT_EQ(m->mm->state().player_by_arm(2)->connection, CONNECTED);
  EXPECT_EQ(f.h.server->operations().value("reconnects_total"), 1);
}

TEST(MatchPlay, HoldLongerThanTheGraceAbandonsTheSeat) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("gone-0");
  f.join("gone-1");
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  m->turn_ms = 10'000'000;  // no timeouts while the hold runs
  // The running turn already had a deadline computed from the old turn length, so the longer one
  // takes effect only once the deadline is set again.
  m->reset_deadline(f.h.clock.monotonic_ms());
  const QString id = m->id;
  f.seats[1].ws->ws.close();
  f.until([&] { return m->disconnected_since.contains(2); }, 50);
  const qint64 since = m->disconnected_since.value(2);
  // Counted from the moment the server recorded the disconnect, not from the close call, so the
  // clock lands exactly on 120000 ms of hold.
  f.h.clock.advance_ms(since + 120000 - f.h.clock.monotonic_ms());
  f.h.step(0);
  EXPECT_FALSE(m->mm->state().player_by_arm(2)->abandoned) << "exactly the grace is still held";
  f.h.step(1);
  EXPECT_TRUE(f.host().match(id)->mm->state().player_by_arm(2)->abandoned);
  EXPECT_TRUE(
      f.h.logs.contains(QStringLiteral("%1 abandonou a partida %2 (sem reconexão)").arg(f.seats[1].player_id, id)));
  // The last seat standing wins and the match settles.
  EXPECT_EQ(f.wait(0, "match_result").value("rank").toInt(), 1);
}

TEST(MatchPlay, FinishedSeatIsNotHeldOnDisconnect) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  // Three seats, so that two players are still in the match after the first one finishes and it
  // does not end there.
  for (int i = 0; i < 3; ++i) f.join(QStringLiteral("done-%1").arg(i));
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  f.play_turn(0, m->id);
  // The precondition of the test: the forced sixes bring seat 0 home in its first turn, before its
  // socket closes.
  ASSERT_EQ(m->mm->state().player_by_arm(0)->rank, 1);
  f.seats[0].ws->ws.close();
  // A player without a connection reads as -1, so this waits until the server itself has noticed
  // the close.
  f.until([&] { return f.h.server->conn_of_player().value(f.seats[0].player_id, -1) < 0; }, 50);
  // One more step gives the server the chance to start a hold; without it the check below could
  // pass merely by looking too early.
  f.h.step();
  EXPECT_FALSE(m->disconnected_since.contains(0));
}
