/*
 * Checks the match manager and its log together. Setup seats the players and starts play, roll and
 * move requests pass the manager's checks and change the state, and accepted steps are announced
 * through a signal and written to the log as JSON lines. The tests force dice or use fixed seeds,
 * place pieces through mutable_state(), and compare state hashes to show that a replayed log, or a
 * manager that records nothing, arrives at the same position. A manual clock is used where log
 * times are compared.
 */
#include "core/match_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "rules_fixture.h"

using namespace zbk;
using namespace zbk::testing;

namespace {
// Counts the batches a manager announces.
struct Spy {
  explicit Spy(MatchManager* m) {
    // The connection has no receiver object, so it lasts as long as the manager while the lambda
    // points at this Spy. A Spy must not be copied, and the manager must not emit once the Spy is
    // gone.
    QObject::connect(m, &MatchManager::events_emitted, [this](const QJsonArray&) { ++batches; });
  }
  int count() const { return batches; }
  int batches = 0;
};

QJsonArray two_players() {
  // Arms 0 and 2 are seated, 1 and 3 stay empty. The numeric skin is there to be left out on
  // seating.
  return QJsonArray{
      QJsonObject{{"arm", 0}, {"name", "Ana"}, {"player_id", "P1"}, {"skins", QJsonObject{{"dice", "d1"}, {"bad", 1}}}},
      QJsonObject{{"arm", 2}, {"name", "Rui"}, {"is_bot", true}, {"country", "PT"}, {"avatar", 3}}};
}

std::unique_ptr<DiceManager> forced(const std::vector<int>& values) {
  auto d = std::make_unique<DiceManager>(1, true);
  // Forced values are handed out in order, two to a roll: {3, 4, 2, 1} gives 3 and 4 first.
  d->force(values);
  return d;
}

QStringList event_types(const QJsonArray& events) {
  QStringList out;
  for (const QJsonValue& v : events) out << v.toObject().value("type").toString();
  return out;
}

// Plays random legal moves until the match ends, logging as it goes.
void play_out(MatchManager& m, int64_t seed) {
  SeededRandom pick(seed);
  // Bounds the loop should a match not end. A failed ASSERT_ leaves just this function, so the
  // caller checks is_over() afterwards.
  int guard = 0;
  while (!m.is_over() && ++guard < 50000) {
    const int arm = m.state.current_arm();
    if (m.state.phase == AWAIT_ROLL) {
      ASSERT_TRUE(m.request_roll(arm).value("ok").toBool());
    } else {
      const MoveList moves = m.legal_moves();
      const LegalMove& chosen = moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)];
      ASSERT_TRUE(m.request_move(arm, chosen.identity()).value("ok").toBool());
    }
    // On one step in 400 the current turn is timed out too, so timeouts are part of what a replay
    // must reproduce.
    if (guard % 400 == 0) m.timeout_current();
  }
}
}  // namespace

TEST(MatchManager, SetupSeatsPlayersAndLogsTheStart) {
  ManualClock clock(5000, 1767225600.25);
  MatchManager m(nullptr, &clock);
  Spy spy(&m);
  const QJsonArray ev = m.setup(RulesConfig(), two_players(), forced({}), "");
  EXPECT_EQ(event_types(ev), (QStringList{"MATCH_STARTED", "TURN_STARTED"}));
  EXPECT_EQ(spy.count(), 1);
  // Given an empty id the manager makes one: M, the whole seconds of the clock, then four digits.
  EXPECT_TRUE(QRegularExpression("^M1767225600\\d{4}$").match(m.match_id).hasMatch()) << m.match_id.toStdString();
  EXPECT_EQ(m.state.players[0].name, "Ana");
  EXPECT_EQ(m.state.players[0].player_id, "P1");
  EXPECT_EQ(m.state.players[0].skins, (QJsonObject{{"dice", "d1"}}));
  EXPECT_TRUE(m.state.players[1].is_bot);
  EXPECT_EQ(m.state.players[1].avatar, 3);
  EXPECT_EQ(m.state.players[1].country, "PT");

  const QList<MatchLogEntry>& log = m.match_log().entries();
  // One entry for the creation, two for the joins, one for the match start and one for the turn.
  ASSERT_EQ(log.size(), 5);
  EXPECT_EQ(log[0].type, "MATCH_CREATED");
  EXPECT_EQ(log[0].seq, 1);
  EXPECT_EQ(log[0].data.value("mode").toString(), "training");
  EXPECT_EQ(log[0].data.value("players").toArray(), two_players());
  EXPECT_EQ(log[1].type, "PLAYER_JOINED");
  EXPECT_EQ(log[3].type, "MATCH_STARTED");
  EXPECT_EQ(log[3].data, (QJsonObject{{"arms", QJsonArray{0, 2}}}));
  EXPECT_DOUBLE_EQ(log[4].unix_time, 1767225600.25);
  EXPECT_EQ(log[4].t, 0);

  MatchManager named(nullptr, &clock);
  named.setup(RulesConfig(), two_players(), forced({}), "T-123_x");
  EXPECT_EQ(named.match_id, "T-123_x");
  // An id with dots and slashes is not usable as a file name, so setup replaces it with a
  // generated one.
  named.setup(RulesConfig(), two_players(), forced({}), "../../etc/passwd");
  EXPECT_NE(named.match_id, "../../etc/passwd");
  EXPECT_TRUE(MatchLog::is_valid_match_id(named.match_id));
}

// Checks run in this order: match over, wrong arm, wrong phase, illegal move. The earliest that
// fails names the error, so a caller sees not_your_turn even when the phase is wrong as well.
TEST(MatchManager, RequestErrorsInPrecedence) {
  MatchManager m;
  m.setup(RulesConfig(), two_players(), forced({3, 4, 2, 1}));
  auto error = [](const QJsonObject& r) {
    if (r.value("ok").toBool()) return QStringLiteral("ok");
    EXPECT_EQ(r.value("events").toArray(), QJsonArray());
    return r.value("error").toString();
  };
  EXPECT_EQ(error(m.request_roll(2)), "not_your_turn");
  EXPECT_EQ(error(m.request_move(0, {{"piece", 0}})), "not_move_phase");
  EXPECT_EQ(error(m.request_move(2, {{"piece", 8}})), "not_your_turn");
  EXPECT_EQ(error(m.request_move(0, {{"bogus", 1}})), "not_move_phase");

  // Put arm 0 into its move phase with one piece on the track.
  m.mutable_state().piece(0)->state = ACTIVE;
  m.mutable_state().entered_arms = {0};
  const QJsonObject rolled = m.request_roll(0);
  ASSERT_EQ(error(rolled), "ok");
  EXPECT_EQ(rolled.value("values").toArray(), (QJsonArray{3, 4}));
  ASSERT_EQ(m.state.phase, AWAIT_MOVE);
  EXPECT_EQ(error(m.request_roll(2)), "not_your_turn");  // even in the move phase
  EXPECT_EQ(error(m.request_roll(0)), "not_roll_phase");
  EXPECT_EQ(error(m.request_move(0, {{"piece", 1}})), "illegal_move");
  // A route given in the request must match that of a legal move; the accepted move below leaves
  // it out and still passes.
  EXPECT_EQ(error(m.request_move(0, {{"piece", 0}, {"route", "NOWHERE"}})), "illegal_move");
  const QJsonObject moved = m.request_move(0, {{"piece", 0}, {"die", 1}});
  ASSERT_EQ(error(moved), "ok");
  EXPECT_EQ(moved.value("move").toObject().value("to").toString(), "T4");
  const MatchLogEntry accepted = m.match_log().of_type("MOVE_ACCEPTED").last();
  // The log holds the full form of the request: the fields left out appear as an empty route, type
  // MOVE and die2 -1.
  EXPECT_EQ(
      accepted.data,
      (QJsonObject{{"arm", 0},
                   {"spec", QJsonObject{{"piece", 0}, {"die", 1}, {"route", ""}, {"type", "MOVE"}, {"die2", -1}}}}));

  m.abandon(0, "left");
  ASSERT_TRUE(m.is_over());
  EXPECT_EQ(error(m.request_roll(2)), "match_over");
  EXPECT_EQ(error(m.request_move(2, {{"piece", 8}})), "match_over");
  EXPECT_TRUE(m.timeout_current().isEmpty());
  EXPECT_TRUE(m.abandon(2, "left").isEmpty());
  const MatchLogEntry end = m.match_log().of_type("MATCH_END").last();
  EXPECT_EQ(end.data.value("state_hash").toString(), m.state_hash());
  EXPECT_EQ(end.data.value("placements").toArray(), QJsonArray{2});
}

TEST(MatchManager, CaptureStreaksCountAcrossTheTurn) {
  MatchManager m;
  m.setup(RulesConfig(), two_players(), forced({1, 3, 2, 3}));
  GameState& s = m.mutable_state();
  s.entered_arms = {0, 2};
  // Arm 0 rolls 1 and 3, so piece 0 goes from 10 to T11 and piece 1 from 30 to T33. Arm 2's
  // progress is 40 above the track number there: 51 is T11 and 73 is T33.
  put(s, 0, 10);
  put(s, 1, 30);
  put(s, 8, 51);  // T11
  put(s, 9, 73);  // T33
  put(s, 10, 60);
  const QJsonObject rolled = m.request_roll(0);
  ASSERT_TRUE(rolled.value("ok").toBool());
  QJsonArray first = m.request_move(0, {{"piece", 0}, {"die", 0}}).value("events").toArray();
  QJsonArray second = m.request_move(0, {{"piece", 1}, {"die", 1}}).value("events").toArray();
  auto streak_of = [](const QJsonArray& ev) {
    for (const QJsonValue& v : ev)
      if (v.toObject().value("type") == "CAPTURE") return v.toObject().value("streak").toInt();
    return 0;
  };
  EXPECT_EQ(streak_of(first), 1);
  EXPECT_EQ(streak_of(second), 2);
  EXPECT_EQ(m.match_log().of_type("CAPTURE").last().data.value("streak").toInt(), 2);

  // The bonus dice are left; give them up and let arm 2 capture in its own turn.
  while (m.state.current_arm() == 0 && !m.is_over()) m.timeout_current();
  GameState& t = m.mutable_state();
  // Piece 8 moves from T11 by 3, the second of the forced 2 and 3, onto piece 0 at T14. A streak
  // of 1 shows that the count does not carry over from the other arm's turn.
  put(t, 0, 14);
  put(t, 8, 51);  // T11
  ASSERT_TRUE(m.request_roll(2).value("ok").toBool());
  const QJsonArray third = m.request_move(2, {{"piece", 8}, {"die", 1}}).value("events").toArray();
  EXPECT_EQ(streak_of(third), 1);
}

TEST(MatchManager, ConnectionChangesAnnounceButDoNotChangeTheHash) {
  MatchManager m;
  m.setup(RulesConfig(), two_players(), forced({}));
  const QString hash = m.state_hash();
  Spy spy(&m);
  const QJsonArray ev = m.set_connection(2, RECONNECTING);
  // The event goes out as PLAYER_STATUS, but the log files it as DISCONNECT or RECONNECT, as the
  // checks below show.
  EXPECT_EQ(
      ev,
      (QJsonArray{QJsonObject{{"type", "PLAYER_STATUS"}, {"arm", 2}, {"connection", 1}, {"status", "RECONNECTING"}}}));
  EXPECT_EQ(spy.count(), 1);
  // Repeating the present status gives no event, nor does arm 3, where nobody sits.
  EXPECT_TRUE(m.set_connection(2, RECONNECTING).isEmpty());
  EXPECT_TRUE(m.set_connection(3, DISCONNECTED).isEmpty());
  m.set_connection(2, CONNECTED);
  EXPECT_EQ(m.match_log().of_type("DISCONNECT").size(), 1);
  EXPECT_EQ(m.match_log().of_type("RECONNECT").last().data, (QJsonObject{{"arm", 2}, {"status", "CONNECTED"}}));
  EXPECT_TRUE(m.match_log().of_type("PLAYER_STATUS").isEmpty());
  EXPECT_EQ(m.state_hash(), hash);
  m.record_report(0, "cheat", QJsonObject{{"x", 1}});
  EXPECT_EQ(m.match_log().of_type("REPORT").last().data,
            (QJsonObject{{"arm", 0}, {"reason", "cheat"}, {"details", QJsonObject{{"x", 1}}}}));
}

TEST(MatchLog, TextFormRoundTripAndNumbering) {
  ManualClock clock(100, 1767225600.5);
  MatchLog log("M1", &clock);
  log.add("A", QJsonObject{{"x", 1}});
  clock.advance_ms(250);
  log.add("B", QJsonObject{});
  const QByteArray text = log.to_jsonl();
  // Keys come in alphabetical order and no newline follows the last line. The 250 ms turn
  // 1767225600.5 into 1767225600.75.
  EXPECT_EQ(text, QByteArray("{\"data\":{\"x\":1},\"seq\":1,\"t\":0,\"type\":\"A\",\"unix\":1767225600.5}\n"
                             "{\"data\":{},\"seq\":2,\"t\":250,\"type\":\"B\",\"unix\":1767225600.75}"));
  // Blank lines, text that is not JSON and JSON that is not an object are passed over without
  // failing the read.
  MatchLog back = MatchLog::from_jsonl("\n" + text + "\nnot json\n[1,2]\n\n", &clock);
  ASSERT_EQ(back.entries().size(), 2);
  EXPECT_EQ(back.to_jsonl(), text);
  // Parsed entries do not advance the counter, so the first entry added after them is numbered 1.
  EXPECT_EQ(back.add("C", {}).seq, 1);
  EXPECT_EQ(back.of_type("A").size(), 1);
}

// Entries are held as text and read back on demand: each must come back as it went in,
// at its own position, whatever its neighbours (the last one included).
TEST(MatchLog, EntriesReadBackFromTheirLines) {
  ManualClock clock(0, 1767225600.25);
  MatchLog log("M1", &clock);
  const QList<QPair<QString, QJsonObject>> added = {
      {"A", QJsonObject{{"x", 1}, {"nested", QJsonObject{{"list", QJsonArray{1, "two", 3.5, QJsonValue()}}}}}},
      {"B", QJsonObject{}},
      {"A", QJsonObject{{"text", QStringLiteral("line\nbreak \"quoted\" ação")}}},
      {"C", QJsonObject{{"big", static_cast<qint64>(1) << 40}, {"neg", -7}}},
  };
  for (const auto& [type, data] : added) {
    log.add(type, data);
    clock.advance_ms(40);
  }
  ASSERT_EQ(log.size(), added.size());
  const QList<MatchLogEntry> entries = log.entries();
  ASSERT_EQ(entries.size(), added.size());
  for (qsizetype i = 0; i < added.size(); ++i) {
    EXPECT_EQ(entries[i].seq, i + 1);
    EXPECT_EQ(entries[i].t, 40 * i);
    EXPECT_EQ(entries[i].type, added[i].first);
    EXPECT_EQ(entries[i].data, added[i].second) << i;
    EXPECT_EQ(log.entry(i).to_json(), entries[i].to_json());
  }
  EXPECT_EQ(log.of_type("A").size(), 2);
  EXPECT_EQ(log.of_type("A").last().data, added[2].second);
  EXPECT_TRUE(log.of_type("none").isEmpty());

  // The argument works as the number of entries already held: 2 gives the third and fourth, a
  // negative value the whole log, and 4, the full count, nothing.
  const QJsonArray tail = log.objects_since(2);
  ASSERT_EQ(tail.size(), 2);
  EXPECT_EQ(tail[0].toObject(), entries[2].to_json());
  EXPECT_EQ(tail[1].toObject(), entries[3].to_json());
  EXPECT_EQ(log.objects_since(-3).size(), 4);
  EXPECT_TRUE(log.objects_since(4).isEmpty());

  // A log read from text keeps the same entries and the same text.
  const MatchLog back = MatchLog::from_jsonl(log.to_jsonl());
  EXPECT_EQ(back.to_jsonl(), log.to_jsonl());
  EXPECT_EQ(back.objects_since(0), log.objects_since(0));
}

// The log writes its lines itself: each must be the entry's compact form as the library writes
// it, whatever the type's characters, the data or the clock's reading.
TEST(MatchLog, EachLineIsTheEntrysCompactForm) {
  struct Case {
    QString type;
    QJsonObject data;
    double unix_time;
  };
  const Case cases[] = {
      {"MOVE", QJsonObject{{"piece", 2}, {"to", "R12"}}, 1767225600.0},
      {"A", QJsonObject{}, 1767225600.125},
      {QStringLiteral("quote \" and ação"), QJsonObject{{"text", QStringLiteral("line\nbreak")}}, 0.1},
      {"NESTED", QJsonObject{{"list", QJsonArray{1, "two", 3.5, QJsonValue()}}, {"o", QJsonObject{{"k", true}}}}, -2.5},
      {"BIG", QJsonObject{{"big", static_cast<qint64>(1) << 53}}, 1e300},
      // Integral readings below 2^53 are written as integers, larger ones in exponent form.
      {"WHOLE", QJsonObject{}, 4.5e15},
      {"HUGE", QJsonObject{}, 1e16},
      {"ZERO", QJsonObject{}, -0.007},
  };
  for (const Case& c : cases) {
    ManualClock clock(0, c.unix_time);
    MatchLog log("M1", &clock);
    // The 7 ms add 0.007 to the reading. Rounding swallows that at 4.5e15, 1e16 and 1e300, where
    // neighbouring doubles lie 0.5 or more apart, so those readings stay integral; -0.007 comes up
    // to about zero.
    clock.advance_ms(7);
    const MatchLogEntry e = log.add(c.type, c.data);
    EXPECT_EQ(log.to_jsonl(), QJsonDocument(e.to_json()).toJson(QJsonDocument::Compact)) << c.type.toStdString();
    EXPECT_EQ(log.entry(0).data, c.data) << c.type.toStdString();
  }
}

TEST(MatchLog, SaveIsAtomicAndReportsFailure) {
  QTemporaryDir dir;
  MatchLog log("M1");
  log.add("A", {});
  const QString path = MatchLog::file_path(dir.path(), "M1");
  EXPECT_EQ(path, dir.path() + "/M1.jsonl");
  ASSERT_TRUE(log.save(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), log.to_jsonl());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"M1.jsonl"});  // no temporary left behind
  QString err;
  EXPECT_FALSE(log.save(dir.path() + "/missing/sub/M1.jsonl", &err));
  EXPECT_FALSE(err.isEmpty());

  // Ids may have up to 64 characters, and the dots, slashes and accented letter here are refused.
  // file_path then returns an empty path, which a caller must check for before saving.
  for (const QString& bad :
       {QString(""), QString("../x"), QString("a/b"), QString("a.b"), QString(65, 'a'), QStringLiteral("caf\u00e9")}) {
    EXPECT_FALSE(MatchLog::is_valid_match_id(bad)) << bad.toStdString();
    EXPECT_EQ(MatchLog::file_path(dir.path(), bad), "");
  }
  EXPECT_TRUE(MatchLog::is_valid_match_id(QString(64, 'a')));
}

TEST(MatchLog, SavedLogReplaysToTheLiveHash) {
  struct Case {
    int players;
    bool teams;
    int pieces;
  };
  const Case cases[] = {{2, false, 4}, {4, false, 3}, {4, true, 4}};
  // Dice and move picks share this seed, which grows by one per case: 11, 12, 13.
  int64_t seed = 11;
  for (const Case& c : cases) {
    RulesConfig cfg;
    cfg.team_mode = c.teams;
    cfg.pieces_per_player = c.pieces;
    QJsonArray players;
    for (int arm = 0; arm < 4; arm += c.players == 2 ? 2 : 1) players.append(QJsonObject{{"arm", arm}});
    MatchManager m;
    // Set before setup, because the creation entry written there records the mode.
    m.mode = "online";
    m.setup(cfg, players, std::make_unique<DiceManager>(seed, true));
    play_out(m, seed++);
    ASSERT_TRUE(m.is_over());
    QTemporaryDir dir;
    const QString path = MatchLog::file_path(dir.path(), m.match_id);
    ASSERT_TRUE(m.match_log().save(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const MatchLog back = MatchLog::from_jsonl(f.readAll());
    // from_jsonl is given no id, so the id has to come from the text itself.
    EXPECT_EQ(back.match_id(), m.match_id);
    const auto replayed = MatchLog::replay(back);
    ASSERT_TRUE(replayed.has_value());
    EXPECT_EQ(replayed->state_hash(), m.state_hash());
    EXPECT_EQ(back.of_type("MATCH_END").last().data.value("state_hash").toString(), m.state_hash());
  }
  // A log without entries replays to no state at all, not to a fresh one, so callers must test the
  // result before using it.
  EXPECT_FALSE(MatchLog::replay(MatchLog("x")).has_value());
}

// Both managers get the same dice seed and the same moves, chosen from the recording one's list.
// Should they drift apart, the quiet one would refuse a request or end with another hash.
TEST(MatchManager, RecordingOffPlaysTheSameMatch) {
  MatchManager loud, quiet;
  // Turned off before setup, which would otherwise log and announce the start.
  quiet.set_recording(false);
  Spy spy(&quiet);
  loud.setup(RulesConfig(), two_players(), std::make_unique<DiceManager>(77, true), "A1");
  quiet.setup(RulesConfig(), two_players(), std::make_unique<DiceManager>(77, true), "A1");
  SeededRandom pick(5);
  while (!loud.is_over()) {
    const int arm = loud.state.current_arm();
    if (loud.state.phase == AWAIT_ROLL) {
      ASSERT_TRUE(loud.roll(arm).ok);
      ASSERT_TRUE(quiet.roll(arm).ok);
    } else {
      // The list kept from the last request is the list of the state as it is now.
      EXPECT_EQ(describe(quiet.legal_moves()), describe(quiet.engine.legal_moves(quiet.state)));
      const MoveList moves = loud.legal_moves();
      MoveSpec spec;
      MoveSpec::from_json(moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)].identity(), &spec);
      ASSERT_TRUE(loud.move(arm, spec).ok);
      const MatchManager::Result r = quiet.move(arm, spec);
      ASSERT_TRUE(r.ok);
      // Without recording a move still succeeds but hands back no events, so a caller has to read
      // the state to see what happened.
      EXPECT_TRUE(r.events.empty());
    }
  }
  EXPECT_TRUE(quiet.is_over());
  EXPECT_EQ(quiet.state_hash(), loud.state_hash());
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(quiet.match_log().entries().isEmpty());
}
