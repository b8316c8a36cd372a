/*
 * Runs a complete server inside the test process and drives it through signed-in clients. The
 * constructor starts the server and sets the dice seed, join() adds players, and start() puts
 * everyone who has joined into one match. From then on tests send messages by seat index and wait
 * for replies, while each wait alternates a little real time for the sockets with a step of the
 * game clock. The helpers share the harness, the seat list and the engine script, and a test
 * should check ok before using them.
 */
#pragma once
// Matches hosted by a real hub on loopback: signed-in scripted clients, the
// stand-in race engine with a test-only dice seed, and a stepped clock.
#include <QDir>
#include <QJsonArray>
#include <QTimer>
#include <functional>

#include "scripted_engine.h"
#include "server/match/match_host.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"
#include "server_harness.h"

namespace zbk::test {

// One signed-in client and the identity the server gave it. The unique pointer makes a seat
// movable but not copyable.
struct Seat {
  std::unique_ptr<WsClient> ws;
  QString player_id;
  QString token;
  QString install;
};

class MatchFixture {
 public:
  // Runs before the server starts and gives its command line (a back-end stand-in, say).
  using Prepare = std::function<QStringList(ServerHarness&)>;

  // The configuration and the prepare hook have to come before the start, while the seed and the
  // engine factory need the running server's match host.
  explicit MatchFixture(const QJsonObject& config = {}, bool scripted = true, const Prepare& prepare = {}) {
    QJsonObject c{{"turn_time_seconds", 20.0}};
    // Values from the caller replace the default of the same key, so passing turn_time_seconds as
    // 5 overrides the 20.
    for (auto it = config.begin(); it != config.end(); ++it) c.insert(it.key(), it.value());
    h.config(c);
    ok = h.start(prepare ? prepare(h) : QStringList()) == server::StartResult::OK;
    host().set_test_seed(42);
    // The factory keeps its own copy of the script pointer. Tests should change the object that
    // script points to, since assigning a new pointer would not reach the factory.
    if (scripted)
      host().set_engine_factory([s = script](int64_t seed) { return std::make_unique<ScriptedEngine>(s, seed); });
  }

  server::MatchHost& host() { return h.server->matches(); }
  server::ServerStore& store() { return h.server->store(); }

  // The returned reference points into the seats vector, so a later join may invalidate it. A
  // negative coins value keeps the starting balance, while 0 really sets it to zero.
  Seat& join(const QString& install, qint64 coins = -1) {
    QJsonObject welcome;
    Seat s;
    s.install = install;
    s.ws = h.login(install, &welcome);
    s.player_id = welcome.value("player_id").toString();
    s.token = welcome.value("token").toString();
    if (coins >= 0) {
      zbk::test::edited(store(), s.player_id).insert("coins", coins);
    }
    seats.push_back(std::move(s));
    return seats.back();
  }
  QStringList ids() const {
    QStringList out;
    for (const Seat& s : seats) out.append(s.player_id);
    return out;
  }
  // Every joined seat takes part, so the number of joins decides the table size. The sockets are
  // settled before returning to give the opening messages time to reach the clients.
  server::ServerMatch* start(qint64 entry = 0, int pieces = 1, const QString& mode = "online") {
    const QJsonObject settings{
        {"players", static_cast<int>(seats.size())}, {"pieces", pieces}, {"world_loop", false}, {"team", false}};
    server::ServerMatch* m = host().start_match(ids(), settings, mode, entry, QString(), true);
    settle_sockets();
    return m;
  }
  // Socket data needs a moment of real time to cross loopback; the game clock stays stepped.
  static void pump_io() {
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // Steps frames of `ms` stepped time until `done` holds (at most `frames`).
  bool until(const std::function<bool()>& done, int frames = 300, int64_t ms = 1) {
    // The condition is tested before the first step, so one that already holds costs no game time.
    // The defaults allow at most 300 ms of it.
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      pump_io();
      h.step(ms);
    }
    // A last look, because the final step may be the one that made the condition true.
    return done();
  }
  void settle_sockets() {
    for (int i = 0; i < 6; ++i) {
      pump_io();
      h.step(1);
    }
  }
  // Waits for `type` at seat `i` (a few frames, 1 ms of game time each).
  QJsonObject wait(int i, const QString& type, int frames = 300) {
    // The client lives on the heap, so this pointer stays good even if the seats vector moves its
    // elements. After a timeout the result is an empty object, which play_turn() uses to stop.
    WsClient* c = seats[static_cast<size_t>(i)].ws.get();
    until([c, type] { return c->count(type) > 0; }, frames);
    return c->take(type);
  }
  void send(int i, QJsonObject msg) { seats[static_cast<size_t>(i)].ws->send(msg); }
  qint64 coins(int i) { return json::i64(*store().find(seats[static_cast<size_t>(i)].player_id), "coins"); }
  QJsonObject ledger(int i) { return test::ledger_rows(store(), seats[static_cast<size_t>(i)].player_id); }
  QByteArray file(const QString& rel) {
    QByteArray b;
    read_file(h.data + "/" + rel, &b);
    return b;
  }
  // Counts exact matches of the whole log line, not lines that contain the text.
  int log_count(const QString& text) const {
    int n = 0;
    for (const QString& l : h.logs) n += l == text ? 1 : 0;
    return n;
  }
  // Clears old messages of one type, so that the next wait() returns something sent afterwards.
  void drop(int i, const QString& type) {
    while (!seats[static_cast<size_t>(i)].ws->take(type).isEmpty()) {
    }
  }
  // The state's current value is an index into its players list, not an arm number, so the arm is
  // read from the entry at that index.
  static int current_arm(const QJsonObject& state) {
    const QJsonArray players = state.value("players").toArray();
    return players.at(state.value("current").toInt()).toObject().value("arm").toInt();
  }
  // Rolls, then moves the seat's first unfinished piece with each unused die until the turn passes.
  void play_turn(int i, const QString& match_id) {
    const int arm = host().match(match_id)->arm_of(seats[static_cast<size_t>(i)].player_id);
    // An events message left from an earlier turn would otherwise be taken as the answer to this
    // roll.
    drop(i, "events");
    send(i, QJsonObject{{"type", "roll_request"}, {"match_id", match_id}});
    QJsonObject ev = wait(i, "events");
    for (int step = 0; step < 4 && !ev.isEmpty(); ++step) {
      const QJsonObject st = ev.value("state").toObject();
      // Stops as soon as the turn belongs to another arm or no move is expected, for example after
      // a roll that passes the turn.
      if (current_arm(st) != arm || st.value("phase").toInt() != AWAIT_MOVE) return;
      int die = -1;
      // The request names the die by its position: with the first die used and the second free,
      // die becomes 1. Neither this choice nor the piece below is checked for legality here.
      const QJsonArray dice = st.value("dice").toArray();
      for (int d = 0; d < dice.size() && die < 0; ++d)
        if (!dice[d].toObject().value("used").toBool()) die = d;
      int piece = -1;
      for (const QJsonValue& p : st.value("pieces").toArray())
        if (piece < 0 && p.toObject().value("owner").toInt() == arm && p.toObject().value("state").toInt() != FINISHED)
          piece = p.toObject().value("id").toInt();
      send(i, QJsonObject{{"type", "move_request"},
                          {"match_id", match_id},
                          {"piece_id", piece},
                          {"die_index", die},
                          {"dice_value", 0},
                          {"route", ""},
                          {"kind", ""},
                          {"target", ""},
                          {"die2", -1}});
      ev = wait(i, "events");
    }
  }

  // Declared before the seats and therefore destroyed after them, so the clients go away while the
  // harness still exists.
  ServerHarness h;
  std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
  std::vector<Seat> seats;
  // A constructor cannot use ASSERT, so the outcome of the start is kept here for the test to
  // check.
  bool ok = false;
};

// Counts the incidents of one kind, one JSON object to a line. Lines that do not parse are
// skipped, such as the empty piece after the last newline.
inline int incidents(const QString& dir, const QString& kind) {
  QByteArray bytes;
  read_file(dir + "/fairplay/incidents.jsonl", &bytes);
  int n = 0;
  for (const QByteArray& line : bytes.split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o) && o.value("kind").toString() == kind) ++n;
  }
  return n;
}

}  // namespace zbk::test
