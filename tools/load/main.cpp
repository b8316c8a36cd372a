// zbk_load: a developer's load run against a game server on this machine.
//
//   zbk_load seed --data=DIR --accounts=N --out=FILE [--clubs=0] [--events=0]
//                 [--events-end-in=3600]
//       Adds N accounts to a server data folder (the server must be stopped)
//       and writes their credentials to FILE (owner-only). Guest creation from
//       one address is limited, so load runs sign in with these. Each account
//       gets the progress of the matches it would have played: statistics,
//       coins moved through its ledger, this week's winnings, a rating,
//       friends and, with `events`, a part in three of them. `clubs` clubs of
//       these accounts (about four in five in one) are added to DIR/clubs.json;
//       `events` campaign events (even ones competitive, odd ones community)
//       go to the folder's admin cache, which a server without a back-end
//       link starts from; they end `events-end-in` seconds after the seed.
//   zbk_load run --url=ws://127.0.0.1:PORT/ --credentials=FILE --connections=N
//                --matches=M [--seats=4] [--pieces=4] [--think-ms=120]
//                [--max-seconds=300] [--settle-ms=18000] [--data=DIR] [--pid=PID]
//                [--sign-in-batch=50|all] [--linger-seconds=0]
//                [--board-requests-per-second=0] [--board-share=25]
//                [--threads=N/2500]
//       Signs in N connections (`sign-in-batch` at a time, each batch awaited;
//       "all" opens every connection at once), reports the sign-ins per second
//       from the first open to the last welcome, each welcome's wait, the
//       tool's own CPU share over it and the server's frames that covered it,
//       starts M matches of `seats` players (the server needs
//       "load_test_matches": true in its server_config.json), plays them to
//       their end and prints messages per second, round-trip p50/p99, the
//       server's frame time p50/p99/max, its storage writer's figures and lag
//       (from DIR/runtime_health.json), the events that ended meanwhile and
//       its resident memory (from /proc/PID/status). With
//       `board-requests-per-second`, `board-share` percent of the players ask
//       in turn for the weekly board, the leaderboard, the club list and a
//       club board at that total rate while the matches play, and their round
//       trips are reported apart. The connections are served by `threads`
//       event loops of their own (0: the main thread's alone); the tool's CPU
//       share and its loops' lag show whether it kept up. With
//       `linger-seconds` it waits that long after closing every connection and
//       prints the server's resident memory then beside its idle size before
//       the run.
//
//   zbk_load flood --url=ws://127.0.0.1:PORT/ --credentials=FILE [--connections=20]
//                  [--seconds=16] [--per-second=20] [--id-bytes=60000] [--pid=PID]
//       Signs in N connections that stay below the rate limit while each message
//       carries a new match id of `id-bytes` bytes through the dispatch checks
//       that record something; prints the server's resident memory before and
//       after (from /proc/PID/status).
//
// Loopback only, at most 10000 connections and 1200 seconds; it stops by itself.
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "core/rules_engine.h"
#include "protocol/competition_requests.h"
#include "protocol/keys.h"
#include "protocol/match_requests.h"
#include "protocol/messages.h"
#include "server/hub/admin_sync.h"
#include "server/meta/clubs/server_clubs.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/store/server_store.h"

using namespace zbk;
namespace field = zbk::protocol::field;
namespace msg = zbk::protocol::msg;

namespace {

constexpr int MAX_CONNECTIONS = 10000;
constexpr int MAX_ACCOUNTS = 100000;
constexpr int MAX_EVENTS = 20;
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

// ---------------------------------------------------------------- seed

// What a seeded folder looks like, for the run's other figures and the report.
struct SeedPlan {
  int accounts = 0;
  int clubs = 0;
  int events = 0;
  double events_end_at = 0;
};

// A campaign event of the seed: even ones competitive (prizes by position), odd ones community
// (milestones on the common total); every one counts captures and a mission of three wins.
QJsonObject seed_event(int i, double now, double end_at) {
  const bool competitive = i % 2 == 0;
  QJsonObject e{
      {"id", QStringLiteral("load-cup-%1").arg(i + 1)},
      {"name", QJsonObject{{"pt", QStringLiteral("Taça de carga %1").arg(i + 1)}}},
      {"event_type", competitive ? "COMPETITIVE" : "COMMUNITY"},
      {"start_at", now - 3 * 86400.0},
      {"end_at", end_at},
      {"score_source", "CAPTURES"},
      {"missions", QJsonArray{QJsonObject{{"id", "win3"},
                                          {"condition", QJsonObject{{field::TYPE, "WIN_MATCHES"}, {"target", 3}}},
                                          {"reward", QJsonObject{{"coins", 30}}}}}},
  };
  if (competitive) {
    e.insert("milestones",
             QJsonArray{QJsonObject{{"id", "m200"}, {"at", 200}, {"reward", QJsonObject{{"coins", 20}}}}});
    e.insert("competition",
             QJsonObject{{"prizes",
                          QJsonArray{QJsonObject{{"from", 1}, {"to", 10}, {"reward", QJsonObject{{"coins", 500}}}},
                                     QJsonObject{{"from", 11}, {"to", 100}, {"reward", QJsonObject{{"coins", 50}}}}}}});
  } else {
    // The first is reached (and given) before the run, the second needs a crowd far larger.
    e.insert("milestones",
             QJsonArray{QJsonObject{{"id", "c1"}, {"at", 1000}, {"reward", QJsonObject{{"coins", 10}}}},
                        QJsonObject{{"id", "c2"}, {"at", 1000000000000LL}, {"reward", QJsonObject{{"coins", 10}}}}});
  }
  return e;
}

// A player's part in an event as the matches it played would have left it.
QJsonObject seed_state(const QJsonObject& e, int k, int j, double now, const QString& day) {
  const qint64 value = 1 + (static_cast<qint64>(k) * 7919 + j * 104729) % 400;
  const int wins = static_cast<int>((k + j) % 5);
  const bool competitive = e.value("event_type").toString() == QLatin1String("COMPETITIVE");
  QJsonArray given;
  if (competitive ? value >= 200 : true) given.append(competitive ? "m200" : "c1");
  QJsonObject mission{{"completions", wins >= 3 ? 1 : 0},
                      {"counters", QJsonObject{{"root", QJsonObject{{"value", wins}}}}}};
  if (wins >= 3) mission.insert("completed_day", day);
  const QString id = e.value("id").toString();
  return QJsonObject{{"value", value},
                     {"previous_points", value},
                     {"points_at", now - 3600.0 - (k % 86400)},
                     {"first_at", now - 2 * 86400.0},
                     {"last_at", now - 3600.0},
                     {"last_day", day},
                     {"days", QJsonObject{{day, 1 + wins}}},
                     {"matches", QJsonArray{QStringLiteral("seed-%1-%2-a").arg(id).arg(k),
                                            QStringLiteral("seed-%1-%2-b").arg(id).arg(k)}},
                     {"claimed", false},
                     {"schema_version", 2},
                     {"definition", e},
                     {"missions", QJsonObject{{"win3", mission}}},
                     {"milestones", given}};
}

// The folder's admin cache with the seeded events in it (any of the same id replaced): a server
// without a link to the back end starts from this cache.
bool write_seed_events(const QString& dir, const QJsonArray& events) {
  const QString path = dir + QLatin1Char('/') + server::AdminSync::CACHE_FILE;
  QByteArray bytes;
  QJsonObject cache;
  if (QFileInfo::exists(path) && (!read_file(path, &bytes) || !json::parse_object(bytes, &cache))) return false;
  if (cache.isEmpty())
    cache = QJsonObject{{"config", QJsonObject{{"version", "load"}, {"values", QJsonObject()}}},
                        {"items", QJsonArray()},
                        {"testers", QJsonArray()}};
  QSet<QString> ids;
  for (const QJsonValue& v : events) ids.insert(v.toObject().value("id").toString());
  QJsonArray all;
  for (const QJsonValue& v : cache.value("liveops").toArray())
    if (!ids.contains(v.toObject().value("id").toString())) all.append(v);
  for (const QJsonValue& v : events) all.append(v);
  cache.insert("liveops", all);
  return server::ServerStore::atomic_json(path, cache);
}

// Clubs of seeded members (each in one club at most) added to the folder's clubs.json; the
// club of each seeded account by index, "" for none.
bool write_seed_clubs(const QString& dir, const QStringList& ids, int clubs, double now,
                      std::vector<QString>* club_of) {
  const QString path = dir + QLatin1Char('/') + server::ServerClubs::FILE_NAME;
  QByteArray bytes;
  QJsonObject all;
  if (QFileInfo::exists(path) && (!read_file(path, &bytes) || !json::parse_object(bytes, &all))) return false;
  if (all.size() + clubs > server::ServerClubs::MAX_CLUBS) return false;
  club_of->assign(static_cast<size_t>(ids.size()), QString());
  std::vector<int> order(static_cast<size_t>(ids.size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::mt19937 rng(2027);
  std::shuffle(order.begin(), order.end(), rng);
  // About four in five accounts in a club, sizes spread around the mean and never over the limit.
  const int mean =
      std::clamp(static_cast<int>(ids.size()) * 4 / 5 / std::max(clubs, 1), 1, server::ServerClubs::MAX_MEMBERS / 2);
  size_t next = 0;
  for (int c = 0; c < clubs && next < order.size(); ++c) {
    // Every club keeps at least one member for each club still to come.
    const int left = static_cast<int>(order.size() - next) - (clubs - c - 1);
    const int size = std::clamp(1 + static_cast<int>(rng() % static_cast<unsigned>(2 * mean)), 1,
                                std::clamp(left, 1, static_cast<int>(server::ServerClubs::MAX_MEMBERS)));
    QJsonArray members;
    QString code;
    do {
      code = QStringLiteral("%1")
                 .arg(static_cast<quint64>(rng()) << 16 ^ rng(), 12, 16, QLatin1Char('0'))
                 .right(12)
                 .toUpper();
    } while (all.contains(code));
    for (int m = 0; m < size && next < order.size(); ++m) {
      const int at = order[next++];
      members.append(ids[at]);
      (*club_of)[static_cast<size_t>(at)] = code;
    }
    const bool open = c % 5 != 4;
    all.insert(code, QJsonObject{{"name", QStringLiteral("Clube de carga %1").arg(c + 1)},
                                 {"owner", members.first()},
                                 {"members", members},
                                 {"created_at", now - 86400.0 * (1 + c % 30)},
                                 {"requests", QJsonArray()},
                                 {"feed", QJsonArray()},
                                 {"chat", QJsonArray()},
                                 {"public", open},
                                 {"criteria",
                                  QJsonObject{{"coins", 0}, {"level", open ? 0 : 2}, {"matches", 0}, {"wins", 0}}}});
  }
  return write_file_atomic(path, json::compact(all), AtomicWriteOptions{true, 0600});
}

int seed_accounts(const QStringList& args) {
  const QString dir = arg(args, "data");
  const int n = arg(args, "accounts", "0").toInt();
  const int clubs = arg(args, "clubs", "0").toInt();
  const int events = arg(args, "events", "0").toInt();
  const double end_in = arg(args, "events-end-in", "3600").toDouble();
  const QString out = arg(args, "out");
  if (dir.isEmpty() || out.isEmpty() || n <= 0 || n > MAX_ACCOUNTS || clubs < 0 || clubs > n ||
      clubs > server::ServerClubs::MAX_CLUBS || events < 0 || events > MAX_EVENTS || !(end_in > 0)) {
    std::fprintf(stderr,
                 "seed needs --data, --out, --accounts=1..%d, --clubs=0..%d (at most one per account), --events=0..%d "
                 "and --events-end-in "
                 "above 0\n",
                 MAX_ACCOUNTS, server::ServerClubs::MAX_CLUBS, MAX_EVENTS);
    return 2;
  }
  QElapsedTimer took;
  took.start();
  // The server's own kind of store: commits are queued to its writer, as on the game server.
  server::ServerStore::Options options;
  options.deferred = true;
  server::ServerStore store(dir, SystemClock::instance(), options);
  if (!store.load_error().isEmpty()) {
    std::fprintf(stderr, "data folder refused: %s\n", qPrintable(store.load_error()));
    return 1;
  }
  // New profiles get their competitive parts as the server gives them.
  server::CompetitiveSystem competitive(&store);
  const double now = SystemClock::instance()->unix_time();
  // The week as the server counts it: its setting, else its default of UTC+1.
  QByteArray config_bytes;
  QJsonObject config;
  if (read_file(dir + "/server_config.json", &config_bytes)) json::parse_object(config_bytes, &config);
  const double week_offset = json::real(config, "weekly_utc_offset", 1.0);
  const int week = server::ServerWeekly::week_of(now, std::isfinite(week_offset) ? week_offset : 1.0);
  const QString day = QString::number(static_cast<qint64>(std::floor(now / 86400.0)));
  QJsonArray event_defs;
  for (int i = 0; i < events; ++i) event_defs.append(seed_event(i, now, now + end_in));
  const QString season = competitive.season().value("id").toString();
  static const char* countries[] = {"PT", "BR", "AO", "MZ", "CV", "PT", "PT", "BR"};

  QJsonArray creds;
  QStringList ids;
  ids.reserve(n);
  // Ordinary guests: the server removes test accounts when it starts.
  for (int i = 0; i < n; ++i) {
    QString token;
    const QString install = QStringLiteral("load-%1").arg(server::ServerStore::random_token(8));
    const QJsonObject p = store.create_profile(install, QStringLiteral("Carga %1").arg(i + 1), i % 12,
                                               QString::fromLatin1(countries[i % 8]), &token);
    const QString id = p.value(QStringLiteral("player_id")).toString();
    ids.append(id);
    creds.append(QJsonObject{{"player_id", id}, {"token", token}, {"install_id", install}});
  }
  // Progress: the matches each would have played, their coins through the ledger, the week's
  // winnings, a rating, friends and a part in three of the events.
  for (int i = 0; i < n; ++i) {
    server::ProfileEdit e = store.change(ids[i]);
    if (!e) return 1;
    const int matches = 5 + (i * 37) % 120;
    const int wins = matches * (10 + i % 40) / 100;
    QJsonObject stats = e->value("stats").toObject();
    stats.insert("matches", matches);
    stats.insert("wins", wins);
    stats.insert("losses", matches - wins);
    stats.insert("wins_4p", wins / 2);
    stats.insert("wins_2p", wins - wins / 2);
    stats.insert("seconds", matches * 540);
    stats.insert("points", wins * 3);
    stats.insert("kills", matches * 2 + i % 7);
    stats.insert("best_streak", std::min(wins, 1 + i % 6));
    e->insert("stats", stats);
    QJsonObject general = e->value("general_stats").toObject();
    general.insert("matches", matches);
    general.insert("wins", wins);
    general.insert("losses", matches - wins);
    e->insert("general_stats", general);
    e->insert("progression", QJsonObject{{"total_xp", matches * 40 + wins * 60}});
    const QJsonObject match_ctx;
    for (int m = 0; m < 3; ++m) {
      const QString mid = QStringLiteral("seed-%1-%2").arg(i).arg(m);
      e.debit(server::Currency::COINS, 100, QStringLiteral("match_entry"), QStringLiteral("entry:") + mid,
              QJsonObject{{field::MATCH_ID, mid}});
      e.credit(server::Currency::COINS, (i + m) % 4 == 0 ? 360 : 0, QStringLiteral("match_payout"),
               QStringLiteral("payout:") + mid, QJsonObject{{field::MATCH_ID, mid}});
    }
    const qint64 earnings = (static_cast<qint64>(i) * 7919) % 5 == 0 ? 0 : 20 + (static_cast<qint64>(i) * 7919) % 4000;
    e->insert("weekly", QJsonObject{{"week", week}, {"earnings", earnings}});
    e->insert("total_earnings", earnings * 3);
    QJsonArray friends;
    for (int f = 1; f <= 5 && n > 1; ++f) friends.append(ids[static_cast<int>((i + f * 977LL) % n)]);
    e->insert("friends", friends);
    if (!season.isEmpty()) {
      QJsonObject c = e->value("competitive").toObject();
      QJsonObject seasons = c.value("seasons").toObject();
      QJsonObject rec = competitive.initial();
      const double rating = 900.0 + (i * 7919) % 1400;
      rec.insert("rating", rating);
      rec.insert("best_rating", std::max(rating, json::real(rec, "best_rating")));
      rec.insert("matches", matches);
      rec.insert("wins", wins);
      rec.insert("losses", matches - wins);
      rec.insert("last_rated_at", now - 3600.0);
      seasons.insert(season, rec);
      c.insert("seasons", seasons);
      e->insert("competitive", c);
    }
    if (events > 0) {
      QJsonObject states;
      for (int j = 0; j < std::min(3, events); ++j) {
        const QJsonObject ev = event_defs[(i + j) % events].toObject();
        states.insert(ev.value("id").toString(), seed_state(ev, i, j, now, day));
      }
      e->insert("liveops", states);
    }
    e.commit();
  }
  competitive.invalidate();
  if (!store.save_now()) {
    std::fprintf(stderr, "could not save the profiles\n");
    return 1;
  }
  std::vector<QString> club_of;
  if (clubs > 0 && !write_seed_clubs(dir, ids, clubs, now, &club_of)) {
    std::fprintf(stderr, "could not add %d clubs to %s/clubs.json (at most %d in all)\n", clubs, qPrintable(dir),
                 server::ServerClubs::MAX_CLUBS);
    return 1;
  }
  for (int i = 0; i < n && !club_of.empty(); ++i)
    if (!club_of[static_cast<size_t>(i)].isEmpty()) {
      QJsonObject c = creds[i].toObject();
      c.insert("club", club_of[static_cast<size_t>(i)]);
      creds[i] = c;
    }
  if (events > 0 && !write_seed_events(dir, event_defs)) {
    std::fprintf(stderr, "could not write the events to %s/%s\n", qPrintable(dir),
                 qPrintable(server::AdminSync::CACHE_FILE));
    return 1;
  }
  if (!write_file_atomic(out, QJsonDocument(creds).toJson(QJsonDocument::Compact), AtomicWriteOptions{true, 0600})) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(out));
    return 1;
  }
  std::printf("%d accounts added to %s, credentials in %s\n", n, qPrintable(dir), qPrintable(out));
  if (clubs > 0) std::printf("%d clubs added to %s/clubs.json\n", clubs, qPrintable(dir));
  if (events > 0)
    std::printf("%d campaign events running, ending at unix %.0f (in %.0f s), in %s/%s\n", events, now + end_in, end_in,
                qPrintable(dir), qPrintable(server::AdminSync::CACHE_FILE));
  std::printf("seeded in %.1f s\n", static_cast<double>(took.elapsed()) / 1000.0);
  return 0;
}

struct Client;

// The board requests of a run, each answered by a reply of its own type.
enum Board { WEEKLY = 0, LEADERBOARD, CLUB_LIST, CLUB_BOARD, BOARD_KINDS };
const char* const BOARD_NAMES[BOARD_KINDS] = {"weekly board", "leaderboard", "club list", "club board"};

// One event loop of the tool and the clients it serves: on a worker thread of its own, or on
// the main thread when `thread` is empty. Figures stay with the shard until the run ends.
struct Shard {
  std::unique_ptr<QThread> thread;
  std::unique_ptr<QObject> home;  // lives on the shard's thread: work posted to it runs there
  RulesEngine engine;
  std::mt19937 rng{12345};
  std::vector<double> rtt_ms, welcome_ms, board_ms[BOARD_KINDS], lag_ms;
  std::unique_ptr<QTimer> beat;
  qint64 beat_last_ns = -1;
  std::atomic<bool> measuring{false};
  std::atomic<qint64> cpu_ns{0};  // this loop's thread CPU time, as of its last beat
  static constexpr int BEAT_MS = 20;

  void post(std::function<void()> fn) { QMetaObject::invokeMethod(home.get(), std::move(fn), Qt::QueuedConnection); }
  // Runs `fn` on the shard's loop and returns once it is done.
  void run(std::function<void()> fn) {
    if (!thread)
      fn();
    else
      QMetaObject::invokeMethod(home.get(), std::move(fn), Qt::BlockingQueuedConnection);
  }
};

struct Run {
  QElapsedTimer clock;
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::unique_ptr<Shard>> shards;
  std::atomic<qint64> sent{0}, received{0};
  std::atomic<int> welcomed{0}, started{0}, results{0}, errors{0}, boards_answered{0}, boards_refused{0};
  int think_ms = 120;
};

struct Client {
  Run* run = nullptr;
  Shard* shard = nullptr;
  QWebSocket ws;
  QJsonObject cred;
  QString player_id;
  QString club;
  bool welcomed = false;
  qint64 opened_ns = -1;  // when its socket was opened, for the welcome's wait
  QString match_id;
  int arm = -1;
  bool done = false;
  qint64 pending_since = -1;  // a request awaiting its answer
  int board = -1;             // the board request awaiting its answer
  qint64 board_since = -1;
  std::atomic<bool> board_busy{false};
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
      const MoveList moves = shard->engine.legal_moves(*s);
      if (moves.empty()) return;
      const LegalMove& m = moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(shard->rng)];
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
  // One board request of `kind`; a club board shows `code`.
  void ask_board(int kind, const QString& code) {
    QJsonObject request;
    if (kind == WEEKLY) {
      request = protocol::WeeklyRankingRequest{QStringLiteral("global")}.to_json();
    } else if (kind == LEADERBOARD) {
      request = protocol::LeaderboardRequest{QStringLiteral("global"), QString()}.to_json();
    } else if (kind == CLUB_LIST) {
      request = protocol::ClubsRequest::of(QStringLiteral("list")).to_json();
    } else {
      protocol::ClubsRequest r = protocol::ClubsRequest::of(QStringLiteral("detail"));
      r.code = code;
      request = r.to_json();
    }
    board = kind;
    board_since = run->clock.nsecsElapsed();
    send(request);
  }
  void board_answered(const QString& type, const QJsonObject& reply) {
    static const QString types[BOARD_KINDS] = {msg::WEEKLY_RANKING, msg::LEADERBOARD, msg::CLUBS, msg::CLUBS};
    if (board < 0 || type != types[board]) return;
    shard->board_ms[board].push_back(static_cast<double>(run->clock.nsecsElapsed() - board_since) / 1e6);
    // A club board of a code the server does not hold comes back without its detail.
    if (reply.value(QStringLiteral("ok")) == QJsonValue(false) || reply.contains(QStringLiteral("error")) ||
        (board == CLUB_BOARD && !reply.value(QStringLiteral("detail")).isObject()))
      ++run->boards_refused;
    board = -1;
    ++run->boards_answered;
    board_busy = false;
  }
  void on_message(const QString& text) {
    ++run->received;
    QJsonObject o;
    if (!json::parse_object(text.toUtf8(), &o)) return;
    const QString type = o.value(field::TYPE).toString();
    if (type == msg::WELCOME) {
      welcomed = true;
      ++run->welcomed;
      if (opened_ns >= 0) shard->welcome_ms.push_back(static_cast<double>(run->clock.nsecsElapsed() - opened_ns) / 1e6);
    } else if (type == msg::MATCH_START) {
      match_id = o.value(field::MATCH_ID).toString();
      arm = o.value(field::ARM).toInt();
      state = o.value(field::STATE).toObject();
      ++run->started;
      consider();
    } else if (type == msg::EVENTS && o.value(field::MATCH_ID).toString() == match_id) {
      if (pending_since >= 0) {
        shard->rtt_ms.push_back(static_cast<double>(run->clock.nsecsElapsed() - pending_since) / 1e6);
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
    } else if (type == msg::WEEKLY_RANKING || type == msg::LEADERBOARD || type == msg::CLUBS) {
      board_answered(type, o);
    }
  }
};

struct Health {
  std::vector<double> p50, p99;
  double max = 0.0;
  qint64 writer_depth = 0;
  double writer_oldest = 0.0, writer_last = 0.0;
  std::vector<double> writer_ages;  // the oldest queued item's age at each sample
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
    writer_ages.push_back(json::real(ops, "writer_oldest_ms"));
    writer_last = std::max(writer_last, json::real(ops, "writer_last_write_ms"));
    last_ops = ops;
  }
  QJsonObject last_ops;  // the newest figures, whose writer counts add up over the run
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

// This thread's CPU time in nanoseconds.
qint64 thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<qint64>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// `count` event loops: worker threads each with their own, or (0) the main thread's alone. Each
// loop beats every 20 ms: how late a beat comes is the loop's lag, and the beat notes the
// thread's CPU time.
void add_shards(Run& run, int count) {
  for (int i = 0; i < std::max(count, 1); ++i) {
    auto sh = std::make_unique<Shard>();
    sh->rng.seed(12345 + i);
    sh->home = std::make_unique<QObject>();
    if (count > 0) {
      sh->thread = std::make_unique<QThread>();
      sh->home->moveToThread(sh->thread.get());
      sh->thread->start();
    }
    Shard* raw = sh.get();
    raw->run([raw, &run] {
      raw->beat = std::make_unique<QTimer>();
      raw->beat->setTimerType(Qt::PreciseTimer);
      raw->beat->setInterval(Shard::BEAT_MS);
      QObject::connect(raw->beat.get(), &QTimer::timeout, [raw, &run] {
        const qint64 now = run.clock.nsecsElapsed();
        if (raw->measuring && raw->beat_last_ns >= 0)
          raw->lag_ms.push_back(std::max(0.0, static_cast<double>(now - raw->beat_last_ns) / 1e6 - Shard::BEAT_MS));
        raw->beat_last_ns = now;
        raw->cpu_ns = thread_cpu_ns();
      });
      raw->beat->start();
    });
    run.shards.push_back(std::move(sh));
  }
}

// Closes every connection, frees each client on its own loop and stops the worker threads.
void end_shards(Run& run) {
  for (auto& sh : run.shards) {
    Shard* raw = sh.get();
    raw->run([raw, &run] {
      for (auto& c : run.clients)
        if (c && c->shard == raw) c->ws.close();
    });
  }
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  for (auto& sh : run.shards) {
    Shard* raw = sh.get();
    raw->run([raw, &run] {
      for (auto& c : run.clients)
        if (c && c->shard == raw) c.reset();
      raw->beat.reset();
    });
    if (raw->thread) {
      raw->thread->quit();
      raw->thread->wait();
    }
  }
}

// CPU time in seconds (user and system) of a process, or of one of its threads, from /proc;
// -1 when unknown.
double proc_cpu_s(qint64 pid, qint64 tid = 0) {
  if (pid <= 0) return -1.0;
  QFile f(tid > 0 ? QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid)
                  : QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1.0;
  const QByteArray line = f.readAll();
  // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
  const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (rest.size() < 13) return -1.0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (rest[11].toDouble() + rest[12].toDouble()) / tick;
}

// One client of the run, holding a stored account: it says hello with it once connected. Its
// socket lives on `shard`'s loop, and is opened there.
Client* add_client(Run& run, Shard* shard, const QJsonObject& cred) {
  auto c = std::make_unique<Client>();
  c->run = &run;
  c->shard = shard;
  c->cred = cred;
  c->player_id = cred.value("player_id").toString();
  c->club = cred.value("club").toString();
  Client* raw = c.get();
  if (shard->thread) raw->ws.moveToThread(shard->thread.get());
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

// Many sockets would be refused by the default limit of open files.
void raise_file_limit() {
  rlimit l{};
  if (getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
    l.rlim_cur = l.rlim_max;
    setrlimit(RLIMIT_NOFILE, &l);
  }
}

// The events of the folder's admin cache that end between `from` and `to` (unix seconds).
int events_ending(const QString& dir, double from, double to) {
  QByteArray bytes;
  QJsonObject cache;
  if (dir.isEmpty() || !read_file(dir + QLatin1Char('/') + server::AdminSync::CACHE_FILE, &bytes) ||
      !json::parse_object(bytes, &cache))
    return 0;
  int n = 0;
  for (const QJsonValue& v : cache.value("liveops").toArray()) {
    const double end = json::real(v.toObject(), "end_at");
    if (end >= from && end < to) ++n;
  }
  return n;
}

int run_load(const QStringList& args) {
  const QUrl url(arg(args, "url"));
  const QHostAddress host(url.host());
  const int n = arg(args, "connections", "0").toInt();
  const int matches = arg(args, "matches", "0").toInt();
  const int seats = arg(args, "seats", "4").toInt();
  const int pieces = arg(args, "pieces", "4").toInt();
  const int max_s = std::min(arg(args, "max-seconds", "300").toInt(), MAX_SECONDS);
  const QString data_dir = arg(args, "data");
  const QString health_path = data_dir.isEmpty() ? QString() : data_dir + "/runtime_health.json";
  const qint64 pid = arg(args, "pid", "0").toLongLong();
  const double board_rate = arg(args, "board-requests-per-second", "0").toDouble();
  const int board_share = std::clamp(arg(args, "board-share", "25").toInt(), 1, 100);
  // One loop keeps up with a few thousand connections; past that each worker takes its share.
  const int threads = std::clamp(arg(args, "threads", QString::number((n + 2499) / 2500)).toInt(), 0, 16);
  if (host.isNull() || !host.isLoopback()) {
    std::fprintf(stderr, "only a loopback address (127.0.0.0/8 or ::1) is allowed\n");
    return 2;
  }
  if (n <= 0 || n > MAX_CONNECTIONS || seats < 2 || seats > 4 || matches < 0 || matches * seats > n || max_s <= 0 ||
      !(board_rate >= 0 && board_rate <= 1000)) {
    std::fprintf(stderr,
                 "need 1..%d connections, 2..4 seats, matches x seats <= connections and 0..1000 board requests per "
                 "second\n",
                 MAX_CONNECTIONS);
    return 2;
  }
  QByteArray bytes;
  QJsonDocument doc;
  if (!read_file(arg(args, "credentials"), &bytes) || !(doc = QJsonDocument::fromJson(bytes)).isArray() ||
      doc.array().size() < n) {
    std::fprintf(stderr, "--credentials must name a file of at least %d accounts (zbk_load seed)\n", n);
    return 2;
  }
  raise_file_limit();

  const QString rss_idle = proc_status(pid, "VmRSS:");
  Run run;
  run.think_ms = std::max(0, arg(args, "think-ms", "120").toInt());
  run.clock.start();
  add_shards(run, threads);
  const QJsonArray creds = doc.array();
  // Seats of one match share a loop, so its broadcasts are read by one thread.
  const size_t loops = run.shards.size();
  for (int i = 0; i < n; ++i)
    add_client(run, run.shards[static_cast<size_t>(i / seats) % loops].get(), creds[i].toObject());
  QStringList club_codes;
  for (const auto& c : run.clients)
    if (!c->club.isEmpty() && !club_codes.contains(c->club)) club_codes.append(c->club);

  auto spin = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  auto elapsed_s = [&run] { return static_cast<double>(run.clock.elapsed()) / 1000.0; };
  auto on_loop = [](Client* c, std::function<void()> fn) { c->shard->post(std::move(fn)); };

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
      Client* c = run.clients[static_cast<size_t>(i)].get();
      on_loop(c, [c, url] {
        c->opened_ns = c->run->clock.nsecsElapsed();
        c->ws.open(url);
      });
    }
    const double batch_start = elapsed_s();
    while (run.welcomed < last && elapsed_s() - batch_start < batch_wait_s) spin(2);
    if (run.welcomed < last) break;
  }
  const double connect_s = elapsed_s() - sign_in_start;
  const double tool_cpu = static_cast<double>(cpu_us() - cpu_before) / 1e6;
  std::vector<double> welcome_ms;
  for (auto& sh : run.shards) {
    Shard* raw = sh.get();
    raw->run(
        [raw, &welcome_ms] { welcome_ms.insert(welcome_ms.end(), raw->welcome_ms.begin(), raw->welcome_ms.end()); });
  }
  std::printf("signed in: %d of %d connections in %.2f s (%.0f sign-ins per second, %s)\n", run.welcomed.load(), n,
              connect_s, run.welcomed / std::max(connect_s, 0.001),
              batch >= n ? "all at once" : qPrintable(QStringLiteral("%1 at a time").arg(batch)));
  std::printf("welcome wait: p50 %.0f ms, p99 %.0f ms, max %.0f ms; this tool's CPU %.2f s (%.0f%% of the time)\n",
              percentile(welcome_ms, 50), percentile(welcome_ms, 99), percentile(welcome_ms, 100), tool_cpu,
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
  if (run.welcomed < n) {
    end_shards(run);
    return 1;
  }
  // The server's frame figures cover its last 1024 frames: let the sign-in frames pass out of them.
  const int settle_ms = std::clamp(arg(args, "settle-ms", "18000").toInt(), 0, 60000);
  if (settle_ms > 0) spin(settle_ms);

  const qint64 sent0 = run.sent, recv0 = run.received;
  const double play_start = elapsed_s();
  const double play_start_unix = SystemClock::instance()->unix_time();
  const qint64 play_cpu0 = cpu_us();
  const double server_cpu0 = proc_cpu_s(pid), server_main0 = proc_cpu_s(pid, pid);
  std::vector<qint64> loop_cpu0;
  for (auto& sh : run.shards) {
    loop_cpu0.push_back(sh->cpu_ns);
    sh->measuring = true;
  }
  Health health;
  for (int g = 0; g < matches; ++g) {
    QStringList players;
    for (int s = 0; s < seats; ++s) players.append(run.clients[static_cast<size_t>(g * seats + s)]->player_id);
    // Each seat asks for the table on its own connection; the last request starts it.
    for (int s = 0; s < seats; ++s) {
      Client* c = run.clients[static_cast<size_t>(g * seats + s)].get();
      const QJsonObject request = protocol::LoadMatchStartRequest{players, pieces, 0}.to_json();
      on_loop(c, [c, request] { c->send(request); });
    }
    if (g % 50 == 49) spin(20);
  }
  // The players who ask for boards: an even share of the connections, each asking in turn.
  std::vector<Client*> askers;
  for (int i = 0; i < n; ++i)
    if ((i * board_share) / 100 != ((i + 1) * board_share) / 100)
      askers.push_back(run.clients[static_cast<size_t>(i)].get());
  qint64 boards_sent = 0, boards_skipped = 0;
  size_t next_asker = 0;
  double last_health = 0.0;
  int peak_concurrent = 0;
  while (elapsed_s() < max_s) {
    spin(50);
    peak_concurrent = std::max(peak_concurrent, run.started / seats - run.results / seats);
    if (elapsed_s() - last_health >= 2.0) {
      last_health = elapsed_s();
      health.sample(health_path);
    }
    const bool playing = !(run.started >= matches * seats && run.results >= matches * seats);
    // Board requests at the set rate while the matches play; an asker still waiting is passed over.
    const qint64 due =
        board_rate > 0 && !askers.empty() ? static_cast<qint64>((elapsed_s() - play_start) * board_rate) : 0;
    while (playing && boards_sent + boards_skipped < due) {
      Client* c = askers[next_asker++ % askers.size()];
      if (c->board_busy.exchange(true)) {
        ++boards_skipped;
        continue;
      }
      int kind = static_cast<int>(boards_sent % BOARD_KINDS);
      if (kind == CLUB_BOARD && club_codes.isEmpty()) kind = CLUB_LIST;
      const QString code = club_codes.isEmpty()
                               ? QString()
                               : club_codes[static_cast<int>(boards_sent / BOARD_KINDS) % club_codes.size()];
      on_loop(c, [c, kind, code] { c->ask_board(kind, code); });
      ++boards_sent;
    }
    if (!playing) break;
  }
  const double play_s = elapsed_s() - play_start;
  const double play_cpu = static_cast<double>(cpu_us() - play_cpu0) / 1e6;
  const double server_cpu = proc_cpu_s(pid) - server_cpu0, server_main = proc_cpu_s(pid, pid) - server_main0;
  // The board requests still on their way are answered (or not) within a few seconds.
  for (int waited = 0; run.boards_answered < boards_sent && waited < 5000; waited += 20) spin(20);
  health.sample(health_path);
  std::vector<double> rtt_ms, lag_ms, board_ms[BOARD_KINDS], board_all;
  double busiest_loop = 0.0;
  for (size_t i = 0; i < run.shards.size(); ++i) {
    Shard* raw = run.shards[i].get();
    raw->measuring = false;
    raw->run([&, raw] {
      rtt_ms.insert(rtt_ms.end(), raw->rtt_ms.begin(), raw->rtt_ms.end());
      lag_ms.insert(lag_ms.end(), raw->lag_ms.begin(), raw->lag_ms.end());
      for (int k = 0; k < BOARD_KINDS; ++k) {
        board_ms[k].insert(board_ms[k].end(), raw->board_ms[k].begin(), raw->board_ms[k].end());
        board_all.insert(board_all.end(), raw->board_ms[k].begin(), raw->board_ms[k].end());
      }
    });
    busiest_loop =
        std::max(busiest_loop, static_cast<double>(raw->cpu_ns - loop_cpu0[i]) / 1e9 / std::max(play_s, 0.001));
  }

  const double msgs = static_cast<double>((run.sent - sent0) + (run.received - recv0));
  std::printf("matches: %d started, %d finished, peak %d at once, %.1f s of play\n", run.started / seats,
              run.results / seats, peak_concurrent, play_s);
  std::printf("messages: %.0f per second (%lld sent, %lld received), %d errors\n", msgs / std::max(play_s, 0.001),
              static_cast<long long>(run.sent - sent0), static_cast<long long>(run.received - recv0),
              run.errors.load());
  std::printf("round trip: p50 %.2f ms, p99 %.2f ms over %zu requests\n", percentile(rtt_ms, 50),
              percentile(rtt_ms, 99), rtt_ms.size());
  if (board_rate > 0) {
    std::printf(
        "boards: %lld requests (%.1f per second from %zu players), %d answered (%d refused), %lld passed over; "
        "round trip p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        static_cast<long long>(boards_sent), static_cast<double>(boards_sent) / std::max(play_s, 0.001), askers.size(),
        run.boards_answered.load(), run.boards_refused.load(), static_cast<long long>(boards_skipped),
        percentile(board_all, 50), percentile(board_all, 99), percentile(board_all, 100));
    for (int k = 0; k < BOARD_KINDS; ++k)
      std::printf("  %s: p50 %.2f ms, p99 %.2f ms, max %.2f ms over %zu\n", BOARD_NAMES[k], percentile(board_ms[k], 50),
                  percentile(board_ms[k], 99), percentile(board_ms[k], 100), board_ms[k].size());
  }
  std::printf(
      "this tool: CPU %.2f s over the play (%.0f%% of one core), %zu event loop%s (busiest %.0f%% of its "
      "core); loop lag p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
      play_cpu, 100.0 * play_cpu / std::max(play_s, 0.001), run.shards.size(), run.shards.size() == 1 ? "" : "s",
      100.0 * busiest_loop, percentile(lag_ms, 50), percentile(lag_ms, 99), percentile(lag_ms, 100));
  if (server_cpu0 >= 0)
    std::printf("server CPU over the play: %.0f%% of one core, its frame thread %.0f%%\n",
                100.0 * server_cpu / std::max(play_s, 0.001), 100.0 * server_main / std::max(play_s, 0.001));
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
  std::printf("writer lag (oldest queued item, every 2 s): p99 %.1f ms, max %.1f ms over %zu samples\n",
              percentile(health.writer_ages, 99), percentile(health.writer_ages, 100), health.writer_ages.size());
  {
    // Where in the run the writer fell behind: the samples are 2 s apart.
    size_t over = 0, first = 0, last = 0;
    for (size_t i = 0; i < health.writer_ages.size(); ++i)
      if (health.writer_ages[i] > 1000.0) {
        if (over++ == 0) first = i;
        last = i;
      }
    if (over > 0)
      std::printf("writer lag over 1 s in %zu of %zu samples (the first at %zu s, the last at %zu s)\n", over,
                  health.writer_ages.size(), 2 * first, 2 * last);
  }
  if (health.last_ops.contains("writer_batches")) {
    const QJsonObject& w = health.last_ops;
    std::printf("writer work: %lld batches, journals in %lld groups (largest %lld)\n",
                static_cast<long long>(json::i64(w, "writer_batches")),
                static_cast<long long>(json::i64(w, "writer_journal_groups")),
                static_cast<long long>(json::i64(w, "writer_largest_group")));
    for (const char* kind : {"file", "journal", "profiles", "append", "changes", "remove", "work"}) {
      const QString at = QStringLiteral("writer_%1_").arg(QLatin1String(kind));
      if (json::i64(w, at + "items") == 0) continue;
      std::printf("  %-8s %8lld items, %10.1f MB, %9.1f ms\n", kind, static_cast<long long>(json::i64(w, at + "items")),
                  json::real(w, at + "bytes") / 1e6, json::real(w, at + "ms"));
    }
  }
  const int ended = events_ending(data_dir, play_start_unix, SystemClock::instance()->unix_time());
  if (ended > 0) std::printf("events: %d ended during the play\n", ended);
  std::printf("server memory: resident %s, peak %s\n", qPrintable(proc_status(pid, "VmRSS:")),
              qPrintable(proc_status(pid, "VmHWM:")));
  end_shards(run);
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
  raise_file_limit();
  Run run;
  run.clock.start();
  add_shards(run, 0);
  const QJsonArray creds = doc.array();
  for (int i = 0; i < n; ++i) {
    add_client(run, run.shards[0].get(), creds[i].toObject())->ws.open(url);
  }
  while (run.welcomed < n && run.clock.elapsed() < 30000) spin(5);
  if (run.welcomed < n) {
    std::fprintf(stderr, "signed in: %d of %d\n", run.welcomed.load(), n);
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
  end_shards(run);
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
  std::fprintf(
      help ? stdout : stderr,
      "usage: zbk_load seed --data=DIR --accounts=N --out=FILE [--clubs=0] [--events=0] [--events-end-in=3600]\n"
      "       zbk_load run --url=ws://127.0.0.1:PORT/ --credentials=FILE --connections=N --matches=M\n"
      "                    [--seats=4] [--pieces=4] [--think-ms=120] [--max-seconds=300] [--settle-ms=18000]\n"
      "                    [--data=DIR] [--pid=PID] [--sign-in-batch=50|all] [--linger-seconds=0]\n"
      "                    [--board-requests-per-second=0] [--board-share=25] [--threads=N/2500]\n"
      "       zbk_load flood --url=ws://127.0.0.1:PORT/ --credentials=FILE [--connections=20] [--seconds=16]\n"
      "                      [--per-second=20] [--id-bytes=60000] [--pid=PID]\n");
  return help ? 0 : 2;
}
