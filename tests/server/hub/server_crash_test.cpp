// Crash safety of the whole server: a child process runs the real hub on a
// data folder of 5000 seeded accounts (the writer as busy as on a real
// server) and dies by SIGKILL at named points: the instant after "ad_result"
// is sent, after a settlement's payout commit, inside and after a match log's
// atomic write. After each restart every acknowledged reward has its ledger
// row, every paid match has its log and its index row and the log replays to
// the end it recorded, every balance equals its ledger, and no temporary file
// older than the process is left, the ones planted before the start included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstring>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "core/match_log.h"
#include "server/compose/game_server.h"
#include "server/live_server.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/server_harness.h"
#include "server/store/server_store.h"

using namespace zbk;

namespace {

constexpr int ACCOUNTS = 5000;
constexpr int AD_PLAYERS = 4;
constexpr int MATCHES = 14;

QString acks_file(const QString& dir) {
  return dir + QStringLiteral("/../acks.txt");
}

// Kept on disk before the child goes on, as a player would keep what it was told.
void record_ack(const QString& dir) {
  const int fd = ::open(QFile::encodeName(acks_file(dir)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) ::_exit(5);
  if (::write(fd, "ack\n", 4) != 4 || ::fsync(fd) != 0) ::_exit(5);
  ::close(fd);
}

int acks(const QString& dir) {
  QByteArray b;
  read_file(acks_file(dir), &b);
  return static_cast<int>(b.count('\n'));
}

// The accounts, by the load tool when it is built, else by the same calls in this process.
QJsonArray seed(const QString& data, const QString& creds) {
  const QString tool = QStringLiteral(ZBK_BINARY_DIR) + "/tools/load/zbk_load";
  if (QFileInfo::exists(tool)) {
    QProcess p;
    p.start(tool, {"seed", "--data=" + data, QStringLiteral("--accounts=%1").arg(ACCOUNTS), "--out=" + creds});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  } else {
    server::ServerStore store(data, SystemClock::instance());
    QJsonArray out;
    for (int i = 0; i < ACCOUNTS; ++i) {
      QString token;
      const QString install = QStringLiteral("seed-%1").arg(i);
      const QJsonObject p = store.create_profile(install, QStringLiteral("Carga %1").arg(i), 0, "PT", &token);
      out.append(QJsonObject{{"player_id", p.value("player_id")}, {"token", token}, {"install_id", install}});
    }
    if (!store.save_now()) return {};
    write_file_atomic(creds, QJsonDocument(out).toJson(QJsonDocument::Compact));
  }
  QByteArray bytes;
  read_file(creds, &bytes);
  return QJsonDocument::fromJson(bytes).array();
}

// Leftovers of atomic writes of a process long gone, in the folders the store writes.
QStringList plant_leftovers(const QString& data) {
  const QStringList rel = {"matches/.M0123456789abcdef0123456789abcdef.jsonl.tmp3fa9c2",
                           ".competitive_state.json.tmp1b2c", ".runtime_health.json.tmp9e8d7c6b",
                           "admin_done/.cmd.result.json.tmp5a5a", "competitive_transactions/.000000000042.json.tmp"};
  QStringList paths;
  for (const QString& r : rel) {
    const QString path = data + "/" + r;
    write_file_atomic(path, "{\"torn\":");
    const struct utimbuf old {
      static_cast<time_t>(::time(nullptr) - 3600), static_cast<time_t>(::time(nullptr) - 3600)
    };
    ::utime(QFile::encodeName(path).constData(), &old);
    paths.append(path);
  }
  return paths;
}

// The profiles as a start reads them: profiles.json, then each changed profile's last line in
// profiles_changes.jsonl (null: taken out), a torn last line left out.
QJsonObject profiles_on_disk(const QString& data) {
  QJsonObject all = test::read_object(data + "/profiles.json");
  QByteArray lines;
  read_file(data + "/profiles_changes.jsonl", &lines);
  lines.truncate(lines.lastIndexOf('\n') + 1);
  for (const QByteArray& line : lines.split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    EXPECT_FALSE(o.isEmpty()) << "a whole line that is no profile: " << line.left(80).constData();
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (it.value().isNull())
        all.remove(it.key());
      else
        all.insert(it.key(), it.value());
    }
  }
  return all;
}

QStringList temporaries(const QString& data) {
  QStringList out;
  QDirIterator it(data, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    if (it.fileName().contains(".tmp")) out.append(it.filePath());
  }
  return out;
}

// The replay oracle: the log played again reaches the end it recorded, the same state hash and
// placements as its own "MATCH_END" line and as its index row. "" when it does, else what differs.
QString replays_to_its_end(const QString& path, const QJsonObject& row) {
  QByteArray text;
  if (!read_file(path, &text)) return QStringLiteral("log not readable");
  const MatchLog log = MatchLog::from_jsonl(text);
  const QList<MatchLogEntry> ends = log.of_type(QStringLiteral("MATCH_END"));
  if (ends.size() != 1) return QStringLiteral("%1 MATCH_END lines").arg(ends.size());
  const QJsonObject& end = ends.first().data;
  const std::optional<GameState> replayed = MatchLog::replay(log);
  if (!replayed) return QStringLiteral("replay gave no state");
  if (replayed->phase != MATCH_OVER) return QStringLiteral("replay did not end the match");
  const QString hash = replayed->state_hash();
  if (hash != end.value("state_hash").toString()) return QStringLiteral("hash differs from the log's end");
  if (hash != row.value("state_hash").toString()) return QStringLiteral("hash differs from the index row");
  QJsonArray placements;
  for (int a : replayed->placements) placements.append(a);
  if (placements != end.value("placements").toArray()) return QStringLiteral("placements differ from the log's end");
  if (placements != row.value("placements").toArray()) return QStringLiteral("placements differ from the index row");
  return QString();
}

// One frame of the child's server, its writer left to its own pace as on a real server.
void frame(server::GameServer& s, ManualClock& clock) {
  test::pump_events(1);
  clock.advance_ms(17);
  s.frame();
}

// A bound on a stuck child, not a measure: a sign-in waits on the writer's fsyncs, which a disk
// busy with other builds can hold for many seconds.
bool until(server::GameServer& s, ManualClock& clock, const std::function<bool()>& done, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    frame(s, clock);
  }
  return done();
}

enum class Work { ADS, MATCHES };

// The child: the hub on the data folder, killed at the `nth` pass of `point` once armed.
// Each run starts later than the one before, as a restarted server's clock does: a video's time
// kept from an earlier run must lie in the past.
int runs = 0;

[[noreturn]] void serve(const QString& data, const QJsonArray& creds, Work work, const char* point, int nth) {
  ManualClock clock(1000, 1767225600.0 + 3600.0 * runs);
  std::atomic<int> seen{0};
  std::atomic<bool> armed{false};
  server::GameServer s(&clock);
  s.set_log_to_stdout(false);
  s.set_fault_hook([&](const char* p) {
    if (std::strcmp(p, "after_ad_result") == 0) record_ack(data);
    if (point && armed && std::strcmp(p, point) == 0 && ++seen == nth) ::kill(::getpid(), SIGKILL);
  });
  if (s.start(0, data) != server::StartResult::OK) ::_exit(3);
  server::ServerStore& store = s.store();
  if (work == Work::ADS) {
    std::vector<std::unique_ptr<test::WsClient>> ws;
    const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(s.listening_port());
    for (int i = 0; i < AD_PLAYERS; ++i) {
      const QJsonObject c = creds[i].toObject();
      ws.push_back(std::make_unique<test::WsClient>(url));
      test::WsClient* w = ws.back().get();
      if (!until(s, clock, [w] { return w->open(); })) ::_exit(7);
      w->send(
          test::hello(c.value("install_id").toString(), c.value("player_id").toString(), c.value("token").toString()));
      if (!until(s, clock, [w] { return w->count("welcome") > 0; })) ::_exit(8);
    }
    armed = true;
    // Every player watches three videos, all of them at once.
    for (int round = 0; round < 3; ++round) {
      for (auto& w : ws) w->send(QJsonObject{{"type", "ad_start"}});
      if (!until(s, clock, [&] {
            for (auto& w : ws)
              if (w->count("ad_ticket") == 0) return false;
            return true;
          }))
        ::_exit(9);
      clock.advance_ms(5000);
      for (auto& w : ws) {
        const QJsonObject t = w->take("ad_ticket");
        if (!t.value("ok").toBool()) ::_exit(10);
        w->send(QJsonObject{{"type", "ad_reward"}, {"ticket", t.value("ticket")}});
      }
      if (!until(s, clock, [&] {
            for (auto& w : ws)
              if (w->count("ad_result") == 0) return false;
            return true;
          }))
        ::_exit(11);
      for (auto& w : ws) w->take("ad_result");
    }
  } else {
    // Fourteen tables of seeded players, registered, then all ended in one frame.
    std::vector<QString> ids;
    for (int i = 0; i < MATCHES; ++i) {
      const QStringList group{creds[AD_PLAYERS + 2 * i].toObject().value("player_id").toString(),
                              creds[AD_PLAYERS + 2 * i + 1].toObject().value("player_id").toString()};
      const QJsonObject settings{{"players", 2}, {"pieces", 1}, {"world_loop", false}, {"team", false}};
      server::ServerMatch* m = s.matches().start_match(group, settings, "online", 100);
      if (!m) ::_exit(12);
      ids.push_back(m->id);
    }
    if (!until(s, clock, [&] {
          for (const QString& id : ids)
            if (!s.matches().match(id)->announced) return false;
          return true;
        }))
      ::_exit(13);
    armed = true;
    for (const QString& id : ids) {
      server::ServerMatch* m = s.matches().match(id);
      s.matches()._broadcast_events(*m, m->mm->abandon(2, "left"));  // two seats: arms 0 and 2
    }
    if (!until(s, clock, [&] {
          for (const QString& id : ids) {
            const server::ServerMatch* m = s.matches().match(id);
            if (m && (!m->finished || m->settle_unconfirmed)) return false;
          }
          return true;
        }))
      ::_exit(14);
  }
  store.wait_quiet();
  s.stop();
  ::_exit(0);
}

int run_child(const QString& data, const QJsonArray& creds, Work work, const char* point, int nth) {
  ++runs;
  const pid_t pid = ::fork();
  if (pid == 0) serve(data, creds, work, point, nth);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Starts and stops the server as an operator's restart would, and checks what it left.
void check_after_restart(const QString& data, const QStringList& planted) {
  ManualClock clock(1000, 1767225600.0 + 3600.0 * runs + 1800.0);
  QStringList logs;
  {
    server::GameServer s(&clock);
    s.set_log_to_stdout(false);
    QObject::connect(&s, &server::GameServer::log_line, [&](const QString& l) { logs.append(l); });
    ASSERT_EQ(s.start(0, data), server::StartResult::OK);
    s.stop();
  }
  // The leftovers went, counted in one line.
  for (const QString& p : planted) EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
  EXPECT_EQ(temporaries(data), QStringList());
  int lines = 0;
  for (const QString& l : logs) {
    if (!l.startsWith("ficheiros temporários antigos removidos: ")) continue;
    ++lines;
    EXPECT_GE(l.section(": ", 1).toInt(), planted.size()) << l.toStdString();
  }
  EXPECT_EQ(lines, 1);

  const QJsonObject profiles = profiles_on_disk(data);
  ASSERT_EQ(profiles.size(), ACCOUNTS);
  int ad_rows = 0;
  QSet<QString> paid;
  for (auto it = profiles.begin(); it != profiles.end(); ++it) {
    const QJsonObject p = it.value().toObject();
    const QJsonObject ledger = p.value("economy_transactions").toObject();
    qint64 sum = 0;
    for (auto row = ledger.begin(); row != ledger.end(); ++row) {
      sum += json::i64(row.value().toObject(), "delta");
      if (row.key().startsWith("ad:")) ++ad_rows;
      // The seed's made-up history of matches has no logs: only matches of this run count.
      if (row.key().startsWith("payout:") && !row.key().startsWith("payout:seed-")) paid.insert(row.key().mid(7));
    }
    EXPECT_EQ(sum, json::i64(p, "coins")) << it.key().toStdString();
  }
  EXPECT_GE(ad_rows, acks(data)) << "a reward was acknowledged before it was on disk";
  QHash<QString, QJsonObject> indexed;
  QByteArray index;
  read_file(data + "/matches/index.jsonl", &index);
  for (const QByteArray& line : index.split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o)) indexed.insert(o.value("match_id").toString(), o);
  }
  for (const QString& id : paid) {
    const QString log = data + "/matches/" + id + ".jsonl";
    if (!QFileInfo::exists(log)) {
      ADD_FAILURE() << "paid without its log: " << id.toStdString();
      continue;
    }
    if (!indexed.contains(id)) {
      ADD_FAILURE() << "paid without its index row: " << id.toStdString();
      continue;
    }
    EXPECT_EQ(replays_to_its_end(log, indexed.value(id)).toStdString(), "") << id.toStdString();
  }
}

}  // namespace

TEST(ServerCrash, KilledAroundRewardsAndSettlementsLosesNothingToldAndLeavesNoTemporaryFile) {
  QTemporaryDir tmp;
  const QString data = tmp.path() + "/data";
  ensure_folder(data, 0700);
  write_file_atomic(data + "/server_config.json", R"({"port": 0, "ads_cooldown_seconds": 0, "ads_daily_cap": 1000})");
  const QJsonArray creds = seed(data, tmp.path() + "/credentials.json");
  ASSERT_EQ(creds.size(), ACCOUNTS);

  struct Kill {
    Work work;
    const char* point;
    int nth;
  };
  const Kill kills[] = {
      // The instant after a reward is told, the first and a later one.
      {Work::ADS, "after_ad_result", 1},
      {Work::ADS, "after_ad_result", 6},
      // A save of the changed profiles caught between their lines' fsync and the rest of the save
      // (a store this large writes profiles.json whole only when the changes outgrow it).
      {Work::ADS, "writer_changes_appended", 1},
      // The payout journals of fourteen settlements are durable: where their logs were once written.
      {Work::MATCHES, "after_journal_write", 1},
      // Inside a log's atomic write, and after one log but before the rest and the payouts.
      {Work::MATCHES, "match_log_before_rename", 5},
      {Work::MATCHES, "after_match_log", 3},
  };
  for (const Kill& k : kills) {
    const QStringList planted = plant_leftovers(data);
    EXPECT_EQ(run_child(data, creds, k.work, k.point, k.nth), -SIGKILL) << k.point << " " << k.nth;
    // Planted again: the child's own start took the first ones.
    (void)planted;
    check_after_restart(data, plant_leftovers(data));
    if (HasFatalFailure()) return;
  }
  // Unkilled, the same work ends cleanly on what the kills left.
  EXPECT_EQ(run_child(data, creds, Work::MATCHES, nullptr, 1), 0);
  check_after_restart(data, plant_leftovers(data));
}
