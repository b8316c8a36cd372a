// A bot match against the real server process: a lone guest in a 2-seat queue
// is matched with a bot, plays the whole match, and every move of the
// server's match log is legal when replayed through the rules core.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/dice_manager.h"
#include "core/match_log.h"
#include "core/match_manager.h"
#include "core/rules_engine.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/server_harness.h"

namespace zbk::test {
namespace {

// Tests the condition before the clock, so one that already holds succeeds whatever the limit.
// Events are pumped between tests because the sockets deliver nothing otherwise. The condition
// runs once per round and may therefore do work of its own, as the play loop below does.
bool wait_for(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    pump_events(2);
  }
  return true;
}

// The request for the client's turn in `state`, {} when it is not the client's turn.
QJsonObject answer(const QJsonObject& state_dict, const QString& match_id, int arm) {
  static RulesEngine engine;
  const std::optional<GameState> s = GameState::from_dict(state_dict);
  // An unreadable state and a turn of the other arm both give the empty object, which the play
  // loop takes as nothing to send.
  if (!s || s->current_arm() != arm) return {};
  if (s->phase == AWAIT_ROLL)
    return QJsonObject{{"type", "roll_request"}, {"match_id", match_id}, {"state_hash", s->state_hash()}};
  if (s->phase != AWAIT_MOVE) return {};
  const MoveList moves = engine.legal_moves(*s);
  if (moves.empty()) return {};
  // The first legal move will do: the test needs a legal match, not a well played one. All fields
  // of the request come from this one move, so piece, die, route and target agree with each other.
  const LegalMove& m = moves.front();
  return QJsonObject{{"type", "move_request"},
                     {"match_id", match_id},
                     {"piece_id", m.piece},
                     {"die_index", m.die},
                     {"die2", m.die2},
                     {"dice_value", 0},
                     {"route", route_name(m.route)},
                     {"kind", move_type_name(m.type)},
                     {"target", m.to.text()},
                     {"state_hash", s->state_hash()}};
}

}  // namespace

// Needs the server binary's path in ZBK_SERVER_BIN and fails, rather than skips, when it is unset.
TEST(BotProcess, ALoneGuestPlaysABotToTheEndAndTheLogReplays) {
  const QString bin = qEnvironmentVariable("ZBK_SERVER_BIN");
  ASSERT_FALSE(bin.isEmpty());
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  ensure_folder(data, 0700);
  // The configuration has to be on disk before the process starts. It is the defaults with the
  // bot's delay cut to 0 to 40 ms, so that a whole match fits in the four minutes allowed below.
  QJsonObject config = server::ServerConfig::defaults();
  config.insert("fleet_delay_min_ms", 0);
  config.insert("fleet_delay_max_ms", 40);
  write_file_atomic(data + "/server_config.json", QJsonDocument(config).toJson());
  const int port = ServerHarness::free_port();
  QProcess proc;
  proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc.start(bin, {"--server", QStringLiteral("--port=%1").arg(port), "--data=" + data});
  ASSERT_TRUE(proc.waitForStarted(10000));
  const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);

  std::unique_ptr<WsClient> ws;
  ASSERT_TRUE(wait_for(
      [&] {
        // An attempt made before the server listens ends closed, so it is replaced by a new client
        // on the next round; one still connecting is kept.
        if (!ws || ws->closed) ws = std::make_unique<WsClient>(url);
        pump_events(5);
        return ws->open();
      },
      15000))
      << "the server never listened";
  ws->send(hello("e2e-bot-guest"));
  ASSERT_TRUE(wait_for([&] { return ws->count("welcome") > 0; }, 15000));
  ws->send(QJsonObject{{"type", "queue_join"}, {"players", 2}});

  QElapsedTimer queued;
  queued.start();
  ASSERT_TRUE(wait_for([&] { return ws->count("match_start") > 0; }, 45000)) << "no bot within 45 s";
  const QJsonObject start = ws->take("match_start");
  const QString match_id = start.value("match_id").toString();
  const int arm = start.value("arm").toInt();
  QString opponent;
  for (const QJsonValue& p : start.value("state").toObject().value("players").toArray())
    if (p.toObject().value("arm").toInt() != arm) opponent = p.toObject().value("name").toString();
  // A bot's name may carry a number, so trailing digits are cut before the lookup: "Beto12" is
  // looked up as "Beto". The cut changes `opponent` itself, so a failure prints the shortened
  // name.
  EXPECT_TRUE(server::ServerAiFill::NAMES.contains(opponent.remove(QRegularExpression("[0-9]+$"))))
      << opponent.toStdString();

  // Plays every turn of its own from the newest state it was sent.
  QJsonObject state = start.value("state").toObject();
  // The last state a request was sent for, in compact JSON; it keeps one state from being answered
  // twice while the server's reply is on its way.
  QByteArray answered;
  QElapsedTimer since_request;  // a person's pace keeps the client far below the request rate limit
  since_request.start();
  const bool ended = wait_for(
      [&] {
        // A refusal is recorded as a failure but does not stop the loop, so the match plays on and
        // later refusals show up too.
        for (QJsonObject err = ws->take("error"); !err.isEmpty(); err = ws->take("error"))
          ADD_FAILURE() << "refused: " << json::compact(err).constData();
        // Empties the queue so that the newest state wins; a request built from an older one would
        // carry an outdated state hash.
        for (QJsonObject e = ws->take("events"); !e.isEmpty(); e = ws->take("events"))
          if (e.value("match_id").toString() == match_id) state = e.value("state").toObject();
        const QJsonObject req = answer(state, match_id, arm);
        const QByteArray key = json::compact(state);
        // A turn that comes less than 150 ms after the last request is not lost: `answered` stays
        // unchanged and a later round sends it.
        if (!req.isEmpty() && key != answered && since_request.elapsed() >= 150) {
          answered = key;
          ws->send(req);
          since_request.restart();
        }
        return ws->count("match_result") > 0;
      },
      240000);
  ASSERT_TRUE(ended) << "the match never ended";

  // The match log replays move by move through the rules core.
  const QString log_path = data + "/matches/" + match_id + ".jsonl";
  // The result can reach the client before the log file exists, hence the wait.
  ASSERT_TRUE(wait_for([&] { return QFile::exists(log_path); }, 15000));
  QByteArray text;
  ASSERT_TRUE(read_file(log_path, &text));
  const MatchLog log = MatchLog::from_jsonl(text);
  MatchManager mm;
  mm.set_recording(false);
  bool created = false;
  int moves = 0;
  for (const MatchLogEntry& e : log.entries()) {
    const int who = json::integer(e.data, "arm", -1);
    if (e.type == "MATCH_CREATED") {
      mm.setup(RulesConfig::from_dict(e.data.value("config").toObject()), e.data.value("players").toArray(),
               std::make_unique<DiceManager>(1, true), match_id);
      created = true;
    } else if (e.type == "ROLL_RESULT") {
      std::vector<int> values;
      for (const QJsonValue& v : e.data.value("values").toArray()) values.push_back(json::to_int(v));
      // The logged values must be forced before the roll, or the replay would draw its own dice
      // and the logged moves would no longer fit.
      mm.dice().force(values);
      ASSERT_TRUE(mm.roll(who).ok) << "roll " << moves;
    } else if (e.type == "MOVE_ACCEPTED") {
      MoveSpec spec;
      ASSERT_TRUE(MoveSpec::from_json(e.data.value("spec").toObject(), &spec));
      ASSERT_TRUE(mm.move(who, spec).ok) << "move " << moves << " is not legal";
      ++moves;
    } else if (e.type == "INPUT_TIMEOUT") {
      // A timeout is replayed in its place because the entries after it build on the state it
      // leaves.
      mm.timeout_current();
    }
  }
  ASSERT_TRUE(created);
  // Guards against a log that is nearly empty and would replay without an error.
  EXPECT_GT(moves, 10);
  EXPECT_EQ(mm.state.phase, MATCH_OVER);

  // The counters saw the bot match.
  ASSERT_TRUE(wait_for(
      [&] {
        QByteArray bytes;
        QJsonObject stats;
        // A file that is missing or does not parse yet counts as "not yet" and is read again on
        // the next round.
        if (!read_file(data + "/ai_fill_stats.json", &bytes) || !json::parse_object(bytes, &stats)) return false;
        qint64 n = 0;
        // Sums over all keys, so the one match counts under whichever key it was filed, and a
        // second count anywhere fails the test.
        for (auto it = stats.begin(); it != stats.end(); ++it) n += it.value().toObject().value("ai_matches").toInt();
        return n == 1;
      },
      20000));
  proc.terminate();
  EXPECT_TRUE(proc.waitForFinished(10000));
}

}  // namespace zbk::test
