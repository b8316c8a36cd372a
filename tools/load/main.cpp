// zbk_load: a developer's load run against a game server on this machine.
//
//   zbk_load seed --data=DIR --accounts=N --out=FILE
//       Adds N accounts to a server data folder (the server must be stopped)
//       and writes their credentials to FILE (owner-only). Guest creation from
//       one address is limited, so load runs sign in with these.
//   zbk_load run --url=ws://127.0.0.1:PORT/ --credentials=FILE --connections=N
//                --matches=M [--seats=4] [--pieces=4] [--think-ms=120]
//                [--max-seconds=300] [--settle-ms=18000] [--data=DIR] [--pid=PID]
//                [--sign-in-batch=50|all] [--linger-seconds=0]
//       Signs in N connections (`sign-in-batch` at a time, each batch awaited;
//       "all" opens every connection at once), reports the sign-ins per second
//       from the first open to the last welcome, each welcome's wait, the
//       tool's own CPU share over it and the server's frames that covered it,
//       starts M matches of `seats` players (the server needs
//       "load_test_matches": true in its server_config.json), plays them to
//       their end and prints sign-ins per second, messages per second,
//       round-trip p50/p99, the server's frame time p50/p99/max and its storage
//       writer's figures (from DIR/runtime_health.json) and its resident memory
//       (from /proc/PID/status); with `linger-seconds` it waits that long after
//       closing every connection and prints the server's resident memory then
//       beside its idle size before the run.
//
//   zbk_load flood --url=ws://127.0.0.1:PORT/ --credentials=FILE [--connections=20]
//                  [--seconds=16] [--per-second=20] [--id-bytes=60000] [--pid=PID]
//       Signs in N connections that stay below the rate limit while each message
//       carries a new match id of `id-bytes` bytes through the dispatch checks
//       that record something; prints the server's resident memory before and
//       after (from /proc/PID/status).
//
// Loopback only, at most 5000 connections and 1200 seconds; it stops by itself.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "core/rules_engine.h"
#include "protocol/keys.h"
#include "protocol/match_requests.h"
#include "protocol/messages.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/store/server_store.h"

using namespace zbk;
namespace field = zbk::protocol::field;
namespace msg = zbk::protocol::msg;

namespace {

constexpr int MAX_CONNECTIONS = 5000;
constexpr int MAX_SECONDS = 1200;

QString arg(const QStringList& args, const QString& name, const QString& def = QString()) {
  const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
  for (const QString& a : args)
    if (a.startsWith(prefix)) return a.mid(prefix.size());
  return def;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t rank = std::clamp<size_t>(static_cast<size_t>(std::ceil(v.size() * p / 100.0)), 1, v.size());
  return v[rank - 1];
}

int seed_accounts(const QStringList& args) {
  const QString dir = arg(args, "data");
  const int n = arg(args, "accounts", "0").toInt();
  const QString out = arg(args, "out");
  if (dir.isEmpty() || out.isEmpty() || n <= 0 || n > MAX_CONNECTIONS) {
    std::fprintf(stderr, "seed needs --data, --out and --accounts=1..%d\n", MAX_CONNECTIONS);
    return 2;
  }
  server::ServerStore store(dir, SystemClock::instance());
  if (!store.load_error().isEmpty()) {
    std::fprintf(stderr, "data folder refused: %s\n", qPrintable(store.load_error()));
    return 1;
  }
  // New profiles get their competitive parts as the server gives them.
  server::CompetitiveSystem competitive(&store);
  QJsonArray creds;
  // Ordinary guests: the server removes test accounts when it starts.
  for (int i = 0; i < n; ++i) {
    QString token;
    const QString install = QStringLiteral("load-%1").arg(server::ServerStore::random_token(8));
    const QJsonObject p =
        store.create_profile(install, QStringLiteral("Carga %1").arg(i + 1), i % 12, QStringLiteral("PT"), &token);
    const QString id = p.value(QStringLiteral("player_id")).toString();
    creds.append(QJsonObject{{"player_id", id}, {"token", token}, {"install_id", install}});
  }
  store.mark_dirty();
  if (!store.save_now()) {
    std::fprintf(stderr, "could not save the profiles\n");
    return 1;
  }
  if (!write_file_atomic(out, QJsonDocument(creds).toJson(QJsonDocument::Compact), AtomicWriteOptions{true, 0600})) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(out));
    return 1;
  }
  std::printf("%d accounts added to %s, credentials in %s\n", n, qPrintable(dir), qPrintable(out));
  return 0;
}

struct Client;

struct Run {
  QElapsedTimer clock;
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<double> rtt_ms;
  std::vector<double> welcome_ms;
  qint64 sent = 0, received = 0;
  int welcomed = 0, started = 0, results = 0, errors = 0;
  int think_ms = 120;
  RulesEngine engine;
  std::mt19937 rng{12345};
};

struct Client {
  Run* run = nullptr;
  QWebSocket ws;
  QJsonObject cred;
  QString player_id;
  bool welcomed = false;
  qint64 opened_ns = -1;  // when its socket was opened, for the welcome's wait
  QString match_id;
  int arm = -1;
  bool done = false;
  qint64 pending_since = -1;  // a request awaiting its answer
  QJsonObject state;
  std::unique_ptr<QTimer> think;

  void send(const QJsonObject& o) {
    ws.sendTextMessage(QString::fromUtf8(json::compact(o)));
    ++run->sent;
  }
  static int current_arm(const QJsonObject& s) {
    return s.value("players").toArray().at(s.value("current").toInt()).toObject().value("arm").toInt(-1);
  }
  void consider() {
    if (done || match_id.isEmpty() || pending_since >= 0 || current_arm(state) != arm) return;
    const int phase = state.value("phase").toInt();
    if (phase != AWAIT_ROLL && phase != AWAIT_MOVE) return;
    if (!think) {
      think = std::make_unique<QTimer>();
      think->setSingleShot(true);
      QObject::connect(think.get(), &QTimer::timeout, [this] { act(); });
    }
    if (!think->isActive()) think->start(run->think_ms);
  }
  void act() {
    if (done || pending_since >= 0 || current_arm(state) != arm) return;
    const int phase = state.value("phase").toInt();
    QJsonObject request;
    if (phase == AWAIT_ROLL) {
      request = protocol::RollRequest{protocol::MatchRef::named(match_id), std::nullopt}.to_json();
    } else if (phase == AWAIT_MOVE) {
      const std::optional<GameState> s = GameState::from_dict(state);
      if (!s) return;
      const MoveList moves = run->engine.legal_moves(*s);
      if (moves.empty()) return;
      const LegalMove& m = moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(run->rng)];
      protocol::MoveRequest move;
      move.match = protocol::MatchRef::named(match_id);
      move.piece_id = m.piece;
      move.die_index = m.die;
      move.die2 = m.die2;
      move.route = route_name(m.route);
      move.kind = move_type_name(m.type);
      move.target = m.to.text();
      request = move.to_json();
    } else {
      return;
    }
    pending_since = run->clock.nsecsElapsed();
    send(request);
  }
  void on_message(const QString& text) {
    ++run->received;
    QJsonObject o;
    if (!json::parse_object(text.toUtf8(), &o)) return;
    const QString type = o.value(field::TYPE).toString();
    if (type == msg::WELCOME) {
      welcomed = true;
      ++run->welcomed;
      if (opened_ns >= 0) run->welcome_ms.push_back(static_cast<double>(run->clock.nsecsElapsed() - opened_ns) / 1e6);
    } else if (type == msg::MATCH_START) {
      match_id = o.value(field::MATCH_ID).toString();
      arm = o.value(field::ARM).toInt();
      state = o.value(field::STATE).toObject();
      ++run->started;
      consider();
    } else if (type == msg::EVENTS && o.value(field::MATCH_ID).toString() == match_id) {
      if (pending_since >= 0) {
        run->rtt_ms.push_back(static_cast<double>(run->clock.nsecsElapsed() - pending_since) / 1e6);
        pending_since = -1;
      }
      state = o.value(field::STATE).toObject();
      consider();
    } else if (type == msg::MATCH_RESULT) {
      done = true;
      ++run->results;
    } else if (type == msg::ERROR) {
      ++run->errors;
      pending_since = -1;
      consider();
    }
  }
};

struct Health {
  std::vector<double> p50, p99;
  double max = 0.0;
  qint64 writer_depth = 0;
  double writer_oldest = 0.0, writer_last = 0.0;
  void sample(const QString& path) {
    QByteArray bytes;
    QJsonObject h;
    if (path.isEmpty() || !read_file(path, &bytes) || !json::parse_object(bytes, &h)) return;
    const QJsonObject ops = h.value("operations").toObject();
    if (json::i64(ops, "frame_samples") <= 0) return;
    p50.push_back(json::real(ops, "frame_p50_ms"));
    p99.push_back(json::real(ops, "frame_p99_ms"));
    max = std::max(max, json::real(ops, "frame_max_ms"));
    writer_depth = std::max<qint64>(writer_depth, json::i64(ops, "writer_queue_depth"));
    writer_oldest = std::max(writer_oldest, json::real(ops, "writer_oldest_ms"));
    writer_last = std::max(writer_last, json::real(ops, "writer_last_write_ms"));
  }
};

// This process's CPU time, user and system, in microseconds.
qint64 cpu_us() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

QString proc_status(qint64 pid, const char* key) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (pid <= 0 || !f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return QString::fromLatin1(line.mid(static_cast<int>(qstrlen(key)))).simplified();
  return QStringLiteral("?");
}

// One client of the run, holding a stored account: it says hello with it once connected.
Client* add_client(Run& run, const QJsonObject& cred) {
  auto c = std::make_unique<Client>();
  c->run = &run;
  c->cred = cred;
  c->player_id = cred.value("player_id").toString();
  Client* raw = c.get();
  QObject::connect(&raw->ws, &QWebSocket::textMessageReceived, [raw](const QString& t) { raw->on_message(t); });
  QObject::connect(&raw->ws, &QWebSocket::connected, [raw] {
    raw->send(QJsonObject{{field::TYPE, msg::HELLO},
                          {field::V, protocol::VERSION},
                          {field::CLIENT_VERSION, "1.0.0"},
                          {field::INSTALL_ID, raw->cred.value("install_id")},
                          {field::PLAYER_ID, raw->player_id},
                          {field::TOKEN, raw->cred.value("token")}});
  });
  run.clients.push_back(std::move(c));
  return raw;
}
int run_load(const QStringList& args) {
  const QUrl url(arg(args, "url"));
  const QHostAddress host(url.host());
  const int n = arg(args, "connections", "0").toInt();
  const int matches = arg(args, "matches", "0").toInt();
  const int seats = arg(args, "seats", "4").toInt();
  const int pieces = arg(args, "pieces", "4").toInt();
  const int max_s = std::min(arg(args, "max-seconds", "300").toInt(), MAX_SECONDS);
  const QString health_path = arg(args, "data").isEmpty() ? QString() : arg(args, "data") + "/runtime_health.json";
  const qint64 pid = arg(args, "pid", "0").toLongLong();
  if (host.isNull() || !host.isLoopback()) {
    std::fprintf(stderr, "only a loopback address (127.0.0.0/8 or ::1) is allowed\n");
    return 2;
  }
  if (n <= 0 || n > MAX_CONNECTIONS || seats < 2 || seats > 4 || matches < 0 || matches * seats > n || max_s <= 0) {
    std::fprintf(stderr, "need 1..%d connections, 2..4 seats and matches x seats <= connections\n", MAX_CONNECTIONS);
    return 2;
  }
  QByteArray bytes;
  QJsonDocument doc;
  if (!read_file(arg(args, "credentials"), &bytes) || !(doc = QJsonDocument::fromJson(bytes)).isArray() ||
      doc.array().size() < n) {
    std::fprintf(stderr, "--credentials must name a file of at least %d accounts (zbk_load seed)\n", n);
    return 2;
  }

  const QString rss_idle = proc_status(pid, "VmRSS:");
  Run run;
  run.think_ms = std::max(0, arg(args, "think-ms", "120").toInt());
  run.clock.start();
  const QJsonArray creds = doc.array();
  for (int i = 0; i < n; ++i) {
    add_client(run, creds[i].toObject());
  }

  auto spin = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  auto elapsed_s = [&run] { return static_cast<double>(run.clock.elapsed()) / 1000.0; };

  // Sign in in batches, each awaited, or all at once ("all"): a reconnect storm.
  const QString batch_arg = arg(args, "sign-in-batch", "50");
  const int batch = batch_arg == QStringLiteral("all") ? n : std::clamp(batch_arg.toInt(), 1, MAX_CONNECTIONS);
  // A crowd's last welcome may wait for every sign-in before it; the server's handshake limit is 15 s.
  const double batch_wait_s = batch >= n ? 60.0 : 20.0;
  const qint64 cpu_before = cpu_us();
  const double sign_in_start = elapsed_s();
  for (int first = 0; first < n && elapsed_s() < max_s; first += batch) {
    const int last = std::min(n, first + batch);
    for (int i = first; i < last; ++i) {
      Client& c = *run.clients[static_cast<size_t>(i)];
      c.opened_ns = run.clock.nsecsElapsed();
      c.ws.open(url);
    }
    const double batch_start = elapsed_s();
    while (run.welcomed < last && elapsed_s() - batch_start < batch_wait_s) spin(2);
    if (run.welcomed < last) break;
  }
  const double connect_s = elapsed_s() - sign_in_start;
  const double tool_cpu = static_cast<double>(cpu_us() - cpu_before) / 1e6;
  std::printf("signed in: %d of %d connections in %.2f s (%.0f sign-ins per second, %s)\n", run.welcomed, n, connect_s,
              run.welcomed / std::max(connect_s, 0.001),
              batch >= n ? "all at once" : qPrintable(QStringLiteral("%1 at a time").arg(batch)));
  std::printf("welcome wait: p50 %.0f ms, p99 %.0f ms, max %.0f ms; this tool's CPU %.2f s (%.0f%% of the time)\n",
              percentile(run.welcome_ms, 50), percentile(run.welcome_ms, 99), percentile(run.welcome_ms, 100), tool_cpu,
              100.0 * tool_cpu / std::max(connect_s, 0.001));
  if (!health_path.isEmpty()) {
    // The health file is rewritten every 2 s; its frames then cover the whole sign-in.
    spin(2500);
    Health burst;
    burst.sample(health_path);
    if (!burst.p99.empty())
      std::printf("server frame over the sign-in: p99 %.2f ms, max %.2f ms; writer queue depth %lld\n", burst.p99[0],
                  burst.max, static_cast<long long>(burst.writer_depth));
  }
  if (run.welcomed < n) return 1;
  // The server's frame figures cover its last 1024 frames: let the sign-in frames pass out of them.
  const int settle_ms = std::clamp(arg(args, "settle-ms", "18000").toInt(), 0, 60000);
  if (settle_ms > 0) spin(settle_ms);

  const qint64 sent0 = run.sent, recv0 = run.received;
  const double play_start = elapsed_s();
  Health health;
  for (int g = 0; g < matches; ++g) {
    QStringList players;
    for (int s = 0; s < seats; ++s) players.append(run.clients[static_cast<size_t>(g * seats + s)]->player_id);
    // Each seat asks for the table on its own connection; the last request starts it.
    for (int s = 0; s < seats; ++s)
      run.clients[static_cast<size_t>(g * seats + s)]->send(
          protocol::LoadMatchStartRequest{players, pieces, 0}.to_json());
    if (g % 50 == 49) spin(20);
  }
  double last_health = 0.0;
  int peak_concurrent = 0;
  while (elapsed_s() < max_s) {
    spin(50);
    peak_concurrent = std::max(peak_concurrent, run.started / seats - run.results / seats);
    if (elapsed_s() - last_health >= 2.0) {
      last_health = elapsed_s();
      health.sample(health_path);
    }
    if (run.started >= matches * seats && run.results >= matches * seats) break;
  }
  const double play_s = elapsed_s() - play_start;
  health.sample(health_path);

  const double msgs = static_cast<double>((run.sent - sent0) + (run.received - recv0));
  std::printf("matches: %d started, %d finished, peak %d at once, %.1f s of play\n", run.started / seats,
              run.results / seats, peak_concurrent, play_s);
  std::printf("messages: %.0f per second (%lld sent, %lld received), %d errors\n", msgs / std::max(play_s, 0.001),
              static_cast<long long>(run.sent - sent0), static_cast<long long>(run.received - recv0), run.errors);
  std::printf("round trip: p50 %.2f ms, p99 %.2f ms over %zu requests\n", percentile(run.rtt_ms, 50),
              percentile(run.rtt_ms, 99), run.rtt_ms.size());
  if (!health.p99.empty())
    std::printf(
        "server frame: p50 %.2f ms, p99 %.2f ms (median of %zu windows of 1024 frames; worst %.2f ms), "
        "max %.2f ms\n",
        percentile(health.p50, 50), percentile(health.p99, 50), health.p99.size(),
        *std::max_element(health.p99.begin(), health.p99.end()), health.max);
  else
    std::printf("server frame: no health figures (pass --data=the server's data folder)\n");
  std::printf("storage writer: queue depth up to %lld, oldest item up to %.1f ms, slowest last write %.1f ms\n",
              static_cast<long long>(health.writer_depth), health.writer_oldest, health.writer_last);
  std::printf("server memory: resident %s, peak %s\n", qPrintable(proc_status(pid, "VmRSS:")),
              qPrintable(proc_status(pid, "VmHWM:")));
  for (auto& c : run.clients) c->ws.close();
  spin(200);
  // Finished matches stay for their rematch window; what the server holds after that is what a
  // crowd left behind.
  const int linger_s = std::clamp(arg(args, "linger-seconds", "0").toInt(), 0, MAX_SECONDS);
  if (linger_s > 0) {
    spin(linger_s * 1000);
    std::printf("server memory %d s after everyone left: resident %s (idle before the run %s)\n", linger_s,
                qPrintable(proc_status(pid, "VmRSS:")), qPrintable(rss_idle));
  }
  return run.results >= matches * seats ? 0 : 1;
}

// Signed-in clients below the rate limit send messages that each carry a new 60 KB match
// id through every dispatch check that records something (a forbidden field, a repeated
// sequence number, match requests for a match nobody plays); the server's resident memory
// is read before and after.
int run_flood(const QStringList& args) {
  const QUrl url(arg(args, "url"));
  const QHostAddress host(url.host());
  const int n = arg(args, "connections", "20").toInt();
  const int seconds = std::min(arg(args, "seconds", "16").toInt(), MAX_SECONDS);
  const int per_second = std::clamp(arg(args, "per-second", "20").toInt(), 1, 25);
  const int id_bytes = std::clamp(arg(args, "id-bytes", "60000").toInt(), 1, 65000);
  const qint64 pid = arg(args, "pid", "0").toLongLong();
  if (host.isNull() || !host.isLoopback()) {
    std::fprintf(stderr, "only a loopback address (127.0.0.0/8 or ::1) is allowed\n");
    return 2;
  }
  QByteArray bytes;
  QJsonDocument doc;
  if (n <= 0 || n > MAX_CONNECTIONS || seconds <= 0 || !read_file(arg(args, "credentials"), &bytes) ||
      !(doc = QJsonDocument::fromJson(bytes)).isArray() || doc.array().size() < n) {
    std::fprintf(stderr, "flood needs --credentials of at least --connections accounts and --seconds above 0\n");
    return 2;
  }
  auto spin = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  Run run;
  run.clock.start();
  const QJsonArray creds = doc.array();
  for (int i = 0; i < n; ++i) {
    add_client(run, creds[i].toObject())->ws.open(url);
  }
  while (run.welcomed < n && run.clock.elapsed() < 30000) spin(5);
  if (run.welcomed < n) {
    std::fprintf(stderr, "signed in: %d of %d\n", run.welcomed, n);
    return 1;
  }
  spin(2500);  // the sign-ins' writes and a housekeeping beat pass first
  const QString rss_before = proc_status(pid, "VmRSS:");
  const QString swap_before = proc_status(pid, "VmSwap:");

  const QByteArray pad(id_bytes, 'm');
  qint64 serial = 0;
  std::vector<qint64> seq(static_cast<size_t>(n), 1);
  const QString kinds[] = {msg::REPORT, msg::AUTO_MODE, msg::LEAVE_MATCH, msg::ROLL_REQUEST};
  QElapsedTimer flood;
  flood.start();
  for (qint64 tick = 0; flood.elapsed() < seconds * 1000LL; ++tick) {
    for (int i = 0; i < n; ++i) {
      Client& c = *run.clients[static_cast<size_t>(i)];
      const QString id = QString::number(++serial) + QLatin1Char('-') + QString::fromLatin1(pad);
      QJsonObject m{{field::TYPE, kinds[serial % 4]}, {field::MATCH_ID, id}, {field::SEQ, seq[i]}};
      if (serial % 3 == 0) m.insert(QStringLiteral("coins"), 1);  // a forbidden field
      if (serial % 5 != 0) ++seq[static_cast<size_t>(i)];         // else the next one repeats it
      c.send(m);
    }
    const qint64 due = (tick + 1) * 1000 / per_second;
    while (flood.elapsed() < due) spin(2);
  }
  spin(4000);  // the queues drain and a housekeeping beat gives freed memory back
  const QString rss_after = proc_status(pid, "VmRSS:");
  const QString swap_after = proc_status(pid, "VmSwap:");
  std::printf("flood: %d connections, %lld messages of %d-byte match ids in %d s (%d a second each)\n", n,
              static_cast<long long>(serial), id_bytes, seconds, per_second);
  // A busy machine may swap the server out: resident and swapped together are its memory.
  std::printf("server memory: resident before %s (swapped %s), after %s (swapped %s), peak resident %s\n",
              qPrintable(rss_before), qPrintable(swap_before), qPrintable(rss_after), qPrintable(swap_after),
              qPrintable(proc_status(pid, "VmHWM:")));
  for (auto& c : run.clients) c->ws.close();
  spin(200);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Thousands of sockets on one thread: the glib event dispatcher walks a list of every socket
  // each time a write notifier toggles, and the tool itself would become the bottleneck.
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress lines show while a run goes on
  QStringList args;
  for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  if (!args.isEmpty() && args.first() == "seed") return seed_accounts(args);
  if (!args.isEmpty() && args.first() == "run") return run_load(args);
  if (!args.isEmpty() && args.first() == "flood") return run_flood(args);
  const bool help = !args.isEmpty() && (args.first() == "--help" || args.first() == "-h");
  std::fprintf(help ? stdout : stderr,
               "usage: zbk_load seed --data=DIR --accounts=N --out=FILE\n"
               "       zbk_load run --url=ws://127.0.0.1:PORT/ --credentials=FILE --connections=N --matches=M\n"
               "                    [--seats=4] [--pieces=4] [--think-ms=120] [--max-seconds=300] [--settle-ms=18000]\n"
               "                    [--data=DIR] [--pid=PID] [--sign-in-batch=50|all] [--linger-seconds=0]\n"
               "       zbk_load flood --url=ws://127.0.0.1:PORT/ --credentials=FILE [--connections=20] [--seconds=16]\n"
               "                      [--per-second=20] [--id-bytes=60000] [--pid=PID]\n");
  return help ? 0 : 2;
}
