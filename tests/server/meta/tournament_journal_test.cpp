// Table journals: whole-line appends that survive a torn last line, replay of
// recorded journals into a match, and the recovery of a playing table when the
// server starts again on the same data folder.
#include "server/meta/tournaments/tournament_journal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "core/board_definition.h"
#include "core/json_util.h"
#include "server/match/rules_match_engine.h"
#include "tournament_fixture.h"

using namespace zbk;
using namespace zbk::test;
using server::TournamentJournal;

namespace {

QJsonObject line(const QString& type, const QJsonObject& data = {}) {
  return QJsonObject{{"type", type}, {"data", data}};
}

// Order and repeats are kept, so comparing the result checks the exact sequence of entries and not
// just which kinds occur. An entry without a type shows up as an empty string.
QStringList types_of(const QList<QJsonObject>& lines) {
  QStringList out;
  for (const QJsonObject& o : lines) out.append(o.value("type").toString());
  return out;
}

// Bridges batch(), which returns a JSON array, to replay_into() and types_of(), which take a list
// of objects.
QList<QJsonObject> as_list(const QJsonArray& a) {
  QList<QJsonObject> out;
  for (const QJsonValue& v : a) out.append(v.toObject());
  return out;
}

// A match and its replay are both set up from these seats, so the arm numbers in a journal mean
// the same players on both sides: arm 0 is P0, arm 2 is P2.
QJsonArray three_seats() {
  QJsonArray seats;
  for (int arm : {0, 1, 2})
    seats.append(QJsonObject{
        {"arm", arm}, {"name", QStringLiteral("p%1").arg(arm)}, {"player_id", QStringLiteral("P%1").arg(arm)}});
  return seats;
}

// Plays `turns` whole turns of the seat on turn with the engine's own random moves.
void play_turns(server::MatchEngine& e, int turns) {
  // Being a void helper, a failed ASSERT here ends only this function; the calling test runs on. A
  // match already over plays nothing, so callers may ask for more turns than are left.
  for (int t = 0; t < turns && e.state().phase != MATCH_OVER; ++t) {
    // Remembered before the roll, because the turn can pass to another seat while the moves are
    // made and the loop below has to notice that.
    const int arm = e.state().current_arm();
    // A turn whose moves ran past the step limit below goes on moving before the next roll.
    if (e.state().phase == AWAIT_ROLL) {
      const server::EngineReply roll = e.request_roll(arm);
      ASSERT_TRUE(roll.ok) << roll.error.toStdString() << " phase " << e.state().phase;
    }
    // Ends when the turn passes on, when another roll is due or after eight moves. A second roll
    // for the same seat therefore counts as a further turn of the outer loop.
    for (int step = 0; step < 8 && e.state().phase == AWAIT_MOVE && e.state().current_arm() == arm; ++step) {
      const std::optional<MoveSpec> spec = e.random_move();
      ASSERT_TRUE(spec.has_value());
      ASSERT_TRUE(e.request_move(arm, *spec).ok);
    }
  }
}

// Dice of each recorded roll, in log order. Comparing these lists checks the history of a match,
// which its final position alone would not show.
QList<std::vector<int>> rolls_of(const server::MatchEngine& e) {
  QList<std::vector<int>> out;
  for (const QJsonValue& v : e.log_since(0)) {
    const QJsonObject o = v.toObject();
    if (o.value("type").toString() != "ROLL_RESULT") continue;
    std::vector<int> values;
    for (const QJsonValue& d : o.value("data").toObject().value("values").toArray()) values.push_back(d.toInt());
    out.append(values);
  }
  return out;
}

// The factory is given the address of the clock, so the struct has to stay in scope as long as the
// engines made from it. Declaring the clock first also makes it the last of the two to be
// destroyed.
struct RealEngines {
  ManualClock clock;
  server::MatchEngineFactory factory = server::RulesMatchEngine::factory(std::make_shared<BoardDefinition>(), &clock);
};

}  // namespace

TEST(TournamentJournal, TornLastLineIsSkippedAndTheNextAppendStartsANewLine) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/T1/R1T1.jsonl";
  // The T1 folder does not exist yet, so reset has to create it along with the empty file.
  ASSERT_TRUE(TournamentJournal::reset(path));
  EXPECT_TRUE(TournamentJournal::read(path).isEmpty());
  ASSERT_TRUE(TournamentJournal::append(path, QJsonArray{line("MATCH_CREATED"), line("STATE")}));
  {
    // A crash in the middle of a write.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The fragment has no closing quote and no newline. Reading must drop it, and the next append
    // must not continue on the same line, or ROLL_RESULT would be glued to the fragment and lost
    // with it.
    f.write("{\"type\":\"ROLL_RES");
  }
  EXPECT_EQ(types_of(TournamentJournal::read(path)), (QStringList{"MATCH_CREATED", "STATE"}));
  ASSERT_TRUE(TournamentJournal::append(path, QJsonArray{line("ROLL_RESULT"), line("STATE")}));
  EXPECT_EQ(types_of(TournamentJournal::read(path)), (QStringList{"MATCH_CREATED", "STATE", "ROLL_RESULT", "STATE"}));
  // Starting afresh empties it.
  ASSERT_TRUE(TournamentJournal::reset(path));
  EXPECT_TRUE(TournamentJournal::read(path).isEmpty());
  // A folder that cannot be a file is an open that fails.
  EXPECT_FALSE(TournamentJournal::append(dir.path() + "/T1", QJsonArray{line("STATE")}));
  EXPECT_TRUE(TournamentJournal::read(dir.path() + "/absent.jsonl").isEmpty());
}

TEST(TournamentJournal, BatchKeepsTheDecidingEntriesAndEndsWithACheckpoint) {
  const QJsonArray entries{line("MATCH_CREATED"), line("PLAYER_JOINED"), line("ROLL_REQUEST"), line("ROLL_RESULT"),
                           line("MOVE"),          line("MOVE_ACCEPTED"), line("DISCONNECT"),   line("INPUT_TIMEOUT"),
                           line("INPUT_ABANDON"), line("MATCH_END")};
  const QList<QJsonObject> b = as_list(TournamentJournal::batch(entries, "h1", "M1"));
  // Of the ten entries six stay: PLAYER_JOINED, ROLL_REQUEST, MOVE and DISCONNECT are dropped, as
  // the accepted results already say what happened. The STATE checkpoint comes seventh, behind all
  // the entries it vouches for.
  EXPECT_EQ(types_of(b), (QStringList{"MATCH_CREATED", "ROLL_RESULT", "MOVE_ACCEPTED", "INPUT_TIMEOUT", "INPUT_ABANDON",
                                      "MATCH_END", "STATE"}));
  EXPECT_EQ(b.last().value("data").toObject(), (QJsonObject{{"hash", "h1"}, {"match_id", "M1"}}));
  // Nothing journalled, no checkpoint either.
  EXPECT_TRUE(TournamentJournal::batch(QJsonArray{line("DISCONNECT"), line("RECONNECT")}, "h", "M").isEmpty());
}

TEST(TournamentJournal, OnlyBracketTableIdsNameAFile) {
  // The id becomes part of a file name, so the whole string has to match: a path step, a suffix or
  // lower case is refused. The trailing newline has its own case because a pattern ending in a
  // plain $ would still accept it.
  const std::vector<std::pair<QString, bool>> cases{
      {"R1T1", true},     {"R12T340", true}, {"R1T", false},        {"T1", false}, {"R1T1/..", false},
      {"../R1T1", false}, {"r1t1", false},   {"R1T1.jsonl", false}, {"", false},   {"R1T1\n", false}};
  for (const auto& [id, ok] : cases) EXPECT_EQ(TournamentJournal::valid_table_id(id), ok) << id.toStdString();
}

// ---------------------------------------------------------------- replay

TEST(TournamentReplay, AJournalToItsCheckpointRestoresSeatsPositionAndDice) {
  RealEngines r;
  auto played = r.factory(4242);
  played->setup(RulesConfig(), three_seats(), "Mplayed", "tournament");
  play_turns(*played, 9);
  // A turn ended by timeout sits between played ones. If the replay handled it wrongly, the turns
  // after it would be refused or lead to another position.
  played->timeout_turn();
  play_turns(*played, 3);
  const QList<QJsonObject> journal =
      as_list(TournamentJournal::batch(played->log_since(0), played->state_hash(), "Mplayed"));

  // Neither seed is the 4242 of the recorded match, so equal dice can only come from the journal
  // and not from the new engine's own generator.
  for (int64_t seed : {1, 99}) {
    auto again = r.factory(seed);
    // The match id differs on purpose: the state hash must agree all the same, since a recovered
    // table gets a new match.
    again->setup(RulesConfig(), three_seats(), "Magain", "tournament");
    ASSERT_TRUE(server::ServerTournaments::replay_into(*again, journal));
    EXPECT_EQ(again->state_hash(), played->state_hash());
    EXPECT_EQ(rolls_of(*again), rolls_of(*played));
    for (const PlayerData& p : played->state().players)
      EXPECT_EQ(again->state().player_by_arm(p.arm)->player_id, p.player_id);
    // Live play follows a replay, so the engine must not be left accepting dice chosen from
    // outside.
    EXPECT_FALSE(again->forced_dice_allowed());
  }
}

TEST(TournamentReplay, ARefusedRollOrMoveFailsAndLeavesForcedDiceOff) {
  RealEngines r;
  auto played = r.factory(77);
  played->setup(RulesConfig(), three_seats(), "Mplayed", "tournament");
  play_turns(*played, 6);
  // Turns without a legal move accept none: play on until there is a third move to break.
  const auto moves = [&] {
    const QJsonArray log = played->log_since(0);
    return std::count_if(log.begin(), log.end(),
                         [](const QJsonValue& v) { return v.toObject().value("type").toString() == "MOVE_ACCEPTED"; });
  };
  // The log is counted again after each extra turn. Sixty turns is only a stop against an endless
  // loop; if they do not suffice, the check on seen below reports it.
  for (int t = 0; t < 60 && moves() < 3; ++t) play_turns(*played, 1);
  const QList<QJsonObject> journal = as_list(TournamentJournal::batch(played->log_since(0), "", "Mplayed"));
  for (const QString& broken : {QStringLiteral("ROLL_RESULT"), QStringLiteral("MOVE_ACCEPTED")}) {
    QList<QJsonObject> bad = journal;
    int seen = 0;
    for (QJsonObject& o : bad) {
      // The count goes up only for entries of the wanted type, because the first condition skips
      // the others. With five rolls seen ends at 5, and just the third was altered.
      if (o.value("type").toString() != broken || ++seen != 3) continue;
      QJsonObject data = o.value("data").toObject();
      // Arm 0 becomes 1 and arm 2 becomes 0. The result is still a seated arm, so the refusal
      // comes from the turn order and not from an unknown seat.
      data.insert("arm", (data.value("arm").toInt() + 1) % 3);  // out of turn
      o.insert("data", data);
    }
    ASSERT_GE(seen, 3) << broken.toStdString();
    auto again = r.factory(1);
    again->setup(RulesConfig(), three_seats(), "probe", "tournament");
    EXPECT_FALSE(server::ServerTournaments::replay_into(*again, bad)) << broken.toStdString();
    EXPECT_FALSE(again->forced_dice_allowed());
  }
}

// ---------------------------------------------------------------- recovery

namespace {

// A four-seat tournament of three on the real rules engine, its final playing a few turns.
struct PlayingFinal {
  QString id;
  QString match_id;
  QString journal;
};

// Three players in a four-seat tournament make a single table, R1T1, which is the final. If no
// match was started the journal path stays empty, and callers have to check before using the
// match.
PlayingFinal playing_final(TournamentFixture& f, int turns) {
  PlayingFinal out;
  out.id = f.drawn(3, 4);
  // Ten seconds reach the start of the table, also in the test that sets the countdown to exactly
  // ten.
  f.later(10);
  out.match_id = f.rec(out.id).tables["R1T1"].match_id;
  server::ServerMatch* m = f.host().match(out.match_id);
  if (!m) return out;
  // Plays straight on the match's engine without any client message, so nothing reaches the
  // journal before the next tick.
  play_turns(*m->mm, turns);
  f.later(0.1);  // the tick journals what was played
  out.journal = f.h.data + "/tournaments/" + out.id + "/R1T1.jsonl";
  return out;
}

// The clients go first, then the old server, and only then does a new one read the same data
// folder. Pointers and references into the old server, such as a ServerMatch or a
// TournamentRecord, are dead afterwards and must be fetched again.
void restart(TournamentFixture& f) {
  f.seats.clear();
  f.h.server.reset();
  ASSERT_EQ(f.h.start(), server::StartResult::OK);
}

}  // namespace

TEST(TournamentRecovery, APlayingTableIsReplayedIntoANewMatchAtTheSameState) {
  TournamentFixture f(QJsonObject{}, false);
  ASSERT_TRUE(f.ok);
  const PlayingFinal p = playing_final(f, 7);
  server::ServerMatch* before = f.host().match(p.match_id);
  ASSERT_TRUE(before);
  // One player walks away before the crash.
  const int quitter = before->mm->state().players.back().arm;
  const QString quitter_id = before->player_of(quitter);
  before->mm->abandon(quitter, "left");
  f.later(0.1);
  // Copied by value, like the seats and rolls below, because the match they come from is destroyed
  // by the restart.
  const QString hash = before->mm->state_hash();
  const QMap<int, server::SeatInfo> seats = before->seats;
  const QList<std::vector<int>> rolls = rolls_of(*before->mm);
  ASSERT_EQ(types_of(TournamentJournal::read(p.journal)).last(), "STATE");

  restart(f);
  server::TournamentRecord& t = f.rec(p.id);
  EXPECT_EQ(t.tables["R1T1"].status, "PLAYING");
  const QString new_id = t.tables["R1T1"].match_id;
  EXPECT_NE(new_id, p.match_id);
  server::ServerMatch* after = f.host().match(new_id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mm->state_hash(), hash);
  EXPECT_EQ(rolls_of(*after->mm), rolls);
  // The seat of the player who left keeps its owner, but that player is no longer bound to a
  // match. The others must be bound to the new one, or signing in again would not lead them back.
  for (auto it = seats.cbegin(); it != seats.cend(); ++it) EXPECT_EQ(after->player_of(it.key()), it.value().player_id);
  EXPECT_FALSE(f.host().player_match().contains(quitter_id));
  for (auto it = seats.cbegin(); it != seats.cend(); ++it) {
    if (it.value().player_id == quitter_id) continue;
    EXPECT_EQ(f.host().player_match().value(it.value().player_id), new_id);
  }
  EXPECT_TRUE(f.audit_events(p.id).contains("table_recovered"));
  // The journal now follows the new match.
  const QList<QJsonObject> journal = TournamentJournal::read(p.journal);
  ASSERT_FALSE(journal.isEmpty());
  // The hash is the old one because nothing was played since, while the id is new. A further
  // restart would start from this checkpoint.
  EXPECT_EQ(journal.last().value("data").toObject().value("match_id").toString(), new_id);
  EXPECT_EQ(journal.last().value("data").toObject().value("hash").toString(), hash);
}

TEST(TournamentRecovery, AJournalThatCannotBeTrustedRestartsTheTable) {
  // How the journal was left by the crash; whether the table is rebuilt.
  enum class Damage { NONE_CHECKPOINTS, MISSING, NO_CREATION, CUT_SHORT };
  // Entries without a checkpoint can still be replayed, so losing the checkpoints alone does not
  // cost the table. Without the file or the creation entry there is nothing to start from, and a
  // roll after the last checkpoint is not covered by any hash.
  const std::vector<std::pair<Damage, bool>> cases{{Damage::NONE_CHECKPOINTS, true},
                                                   {Damage::MISSING, false},
                                                   {Damage::NO_CREATION, false},
                                                   {Damage::CUT_SHORT, false}};
  for (const auto& [damage, restored] : cases) {
    SCOPED_TRACE(static_cast<int>(damage));
    TournamentFixture f(QJsonObject{{"tournament_confirm_seconds", 20.0}, {"tournament_countdown_seconds", 10.0}},
                        false);
    ASSERT_TRUE(f.ok);
    const PlayingFinal p = playing_final(f, 5);
    QList<QJsonObject> journal = TournamentJournal::read(p.journal);
    ASSERT_GT(journal.size(), 2);
    QJsonArray kept;
    for (const QJsonObject& o : journal) {
      const QString type = o.value("type").toString();
      if (damage == Damage::NONE_CHECKPOINTS && type == "STATE") continue;
      if (damage == Damage::NO_CREATION && type == "MATCH_CREATED") continue;
      kept.append(o);
    }
    if (damage == Damage::CUT_SHORT) {
      // A roll written without the checkpoint that should have followed it.
      server::ServerMatch* m = f.host().match(p.match_id);
      // Taken before the roll, so that log_since returns just the entries this roll adds. No tick
      // runs in between, hence no checkpoint follows it.
      const int from = m->mm->log_size();
      ASSERT_TRUE(m->mm->request_roll(m->mm->state().current_arm()).ok);
      for (const QJsonValue& v : m->mm->log_since(from))
        if (v.toObject().value("type").toString() == "ROLL_RESULT") kept.append(v);
    }
    ASSERT_TRUE(TournamentJournal::reset(p.journal));
    if (damage == Damage::MISSING)
      QFile::remove(p.journal);
    else
      ASSERT_TRUE(TournamentJournal::append(p.journal, kept));

    restart(f);
    const double now = f.h.clock.unix_time();
    server::TournamentTableState& s = f.rec(p.id).tables["R1T1"];
    if (restored) {
      EXPECT_EQ(s.status, "PLAYING");
      EXPECT_TRUE(f.host().match(s.match_id));
      continue;
    }
    EXPECT_EQ(s.status, "INTERRUPTED");
    EXPECT_TRUE(s.match_id.isEmpty());
    // Confirming and countdown are both granted again: 20 + 10 = 30 seconds from the restart.
    EXPECT_DOUBLE_EQ(s.start_at, now + 30.0);
    EXPECT_TRUE(f.host().matches().empty());
    // Only the replay that was tried and rejected is audited as a failure; a journal that is
    // missing or has no creation entry leads to a restart without that event.
    EXPECT_EQ(f.audit_events(p.id).contains("recovery_failed"), damage == Damage::CUT_SHORT);
  }
}

TEST(TournamentRecovery, AMatchSettledBeforeTheCrashCountsOnceFromItsReceipt) {
  TournamentFixture f(QJsonObject{}, false);
  ASSERT_TRUE(f.ok);
  const PlayingFinal p = playing_final(f, 0);
  const QString record = "tournaments/" + p.id + ".json";
  // The record as it stood while the final was playing.
  const QByteArray playing = f.file(record);
  ASSERT_FALSE(playing.isEmpty());
  server::ServerMatch* m = f.host().match(p.match_id);
  ASSERT_TRUE(m);
  // The limit keeps a match that does not end from hanging the test; the check after the loop then
  // fails.
  for (int turn = 0; turn < 3000 && m->mm->state().phase != MATCH_OVER; ++turn) play_turns(*m->mm, 1);
  ASSERT_EQ(m->mm->state().phase, MATCH_OVER);
  ASSERT_TRUE(f.until([&] { return f.rec(p.id).status == "FINISHED"; }));
  const QString champion = f.rec(p.id).podium.value("champion").toString();
  ASSERT_FALSE(champion.isEmpty());
  const auto matches_of = [&f](const QString& pid) {
    return json::i64(f.store().find(pid)->value("general_stats").toObject(), "matches");
  };
  const qint64 counted = matches_of(champion);
  EXPECT_EQ(counted, 1);

  // The crash came before the tournament record took the result.
  f.seats.clear();
  f.h.server.reset();
  // Only the tournament record goes back in time. The players' data keeps the settled match, so a
  // second settlement would raise the champion's count from 1 to 2.
  ASSERT_TRUE(write_file_atomic(f.h.data + "/" + record, playing));
  ASSERT_EQ(f.h.start(), server::StartResult::OK);
  server::TournamentRecord& t = f.rec(p.id);
  EXPECT_EQ(t.status, "FINISHED");
  EXPECT_EQ(t.tables["R1T1"].status, "FINISHED");
  EXPECT_EQ(t.podium.value("champion").toString(), champion);
  EXPECT_TRUE(f.host().matches().empty());
  EXPECT_EQ(matches_of(champion), counted);
  EXPECT_FALSE(f.audit_events(p.id).contains("table_recovered"));
}

TEST(TournamentRecovery, WaitingDeadlinesGetTheirGraceAndLaterOnesAreKept) {
  TournamentFixture f(QJsonObject{{"tournament_confirm_seconds", 20.0}, {"tournament_countdown_seconds", 10.0}});
  ASSERT_TRUE(f.ok);
  const QString id = f.drawn(3, 4);
  // A copy, since each case below destroys the server that owns the record and starts again from
  // this same draw.
  const server::TournamentRecord drawn = f.rec(id);
  struct Case {
    QString tournament_status;
    QString table_status;
    double left;      // seconds before the deadline when the server went down
    double expected;  // seconds from the restart
  };
  // The deadline becomes the later of the saved one and a full grace from the restart: 20 seconds
  // for check-in and ready check, 10 for a countdown or an interrupted table. So 5 seconds left
  // become 20, while 90 stay 90.
  const std::vector<Case> cases{{"CHECK_IN", "", 5.0, 20.0},           {"CHECK_IN", "", 90.0, 90.0},
                                {"RUNNING", "READY_CHECK", 5.0, 20.0}, {"RUNNING", "READY_CHECK", 45.0, 45.0},
                                {"RUNNING", "COUNTDOWN", 2.0, 10.0},   {"RUNNING", "COUNTDOWN", 30.0, 30.0},
                                {"RUNNING", "INTERRUPTED", -5.0, 10.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.tournament_status + " " + c.table_status + " " + QString::number(c.left)).toStdString());
    f.seats.clear();
    // restart() does not fit here, because the record has to be rewritten between the shutdown and
    // the new start.
    f.h.server.reset();
    const double now = f.h.clock.unix_time();
    server::TournamentRecord t = drawn;
    t.status = c.tournament_status;
    t.checkin_deadline = now + c.left;
    server::TournamentTableState& s = t.tables["R1T1"];
    if (!c.table_status.isEmpty()) s.status = c.table_status;
    // All deadlines get the same value, so the status alone decides which of them must be
    // extended.
    s.confirm_deadline = now + c.left;
    s.start_at = now + c.left;
    ASSERT_TRUE(write_file_atomic(f.h.data + "/tournaments/" + id + ".json", json::compact(t.to_dict())));
    ASSERT_EQ(f.h.start(), server::StartResult::OK);
    const server::TournamentRecord& after = f.rec(id);
    const server::TournamentTableState& table = after.tables.at("R1T1");
    const double deadline = c.tournament_status == "CHECK_IN" ? after.checkin_deadline
                            : c.table_status == "READY_CHECK" ? table.confirm_deadline
                                                              : table.start_at;
    EXPECT_DOUBLE_EQ(deadline, now + c.expected);
    EXPECT_EQ(after.status, c.tournament_status);
  }
}

TEST(TournamentJournal, APlayingTickJournalsNewEntriesAndRetriesAFailedOpen) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  const QString id = f.drawn(3, 4);
  f.later(10);
  const QString match_id = f.rec(id).tables["R1T1"].match_id;
  ASSERT_FALSE(match_id.isEmpty());
  const QString path = f.h.data + "/tournaments/" + id + "/R1T1.jsonl";
  f.later(0.1);
  EXPECT_EQ(types_of(TournamentJournal::read(path)), (QStringList{"MATCH_CREATED", "STATE"}));

  // The journal cannot be opened while a turn is played.
  ASSERT_TRUE(QFile::remove(path));
  // A folder in the place of the file makes each open fail, while the match itself goes on.
  ASSERT_TRUE(QDir().mkdir(path));
  server::ServerMatch* m = f.host().match(match_id);
  f.script->forced = {1, 1};
  f.play_turn(f.index_of(m->player_of(m->mm->state().current_arm())), match_id);
  f.later(0.1);
  ASSERT_TRUE(QDir().rmdir(path));
  f.later(0.1);
  // Nothing was lost: the whole turn comes in one batch, with one checkpoint.
  const QList<QJsonObject> journal = TournamentJournal::read(path);
  // MATCH_CREATED is not written again: it had been journalled before the file was removed, and
  // only entries not yet written are retried. This turn had a roll and no accepted move.
  EXPECT_EQ(types_of(journal), (QStringList{"ROLL_RESULT", "STATE"}));
  ASSERT_FALSE(journal.isEmpty());
  EXPECT_EQ(journal.last().value("data").toObject(),
            (QJsonObject{{"hash", m->mm->state_hash()}, {"match_id", match_id}}));
  // Ticks without new entries write nothing.
  f.later(0.1);
  EXPECT_EQ(TournamentJournal::read(path).size(), journal.size());
}
