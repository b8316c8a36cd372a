// Crash safety of the store: a child process commits money changes with ledger
// rows and is killed with SIGKILL at named points of the write paths and at
// random moments. After every restart each balance equals its ledger, no
// receipt is applied twice, no file is torn and start is never refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::ServerStore;

namespace {

constexpr int PLAYERS = 40;
const char* const POINTS[] = {"after_journal_write", "after_profiles_save",  "after_receipts_save",
                              "recovery_journal",    "recovery_before_save", "after_ledger_archive"};

// Set before spawning: the children's stores write each save's changed profiles as lines beside
// profiles.json (below this size the file is always written whole; -1: the store's default).
qint64 g_whole_below = -1;
// Set before spawning: each deferred child's frame waits for the writer, so the sizes that decide
// when a save folds its changes into a whole file are the same on a loaded machine as on an idle one.
bool g_settle_frames = false;

void take_setting(ServerStore::Options& options) {
  if (g_whole_below >= 0) options.whole_save_below_bytes = g_whole_below;
}

QString player(int i) {
  return QStringLiteral("P%1").arg(i, 32, 10, QLatin1Char('0'));
}

QString committed_file(const QString& dir) {
  return dir + QStringLiteral("/committed_by_child.txt");
}

// Kept on disk before the child goes on: a restart must show a receipt for each of these.
void record_committed(const QString& dir, const QString& id) {
  const int fd = ::open(QFile::encodeName(committed_file(dir)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) ::_exit(5);
  const QByteArray line = id.toUtf8() + '\n';
  if (::write(fd, line.constData(), static_cast<size_t>(line.size())) != line.size() || ::fsync(fd) != 0) ::_exit(5);
  ::close(fd);
}

// Every player with its starting balance, once: a restarted child finds them already there.
void seed_players(ServerStore& store) {
  for (int i = 0; i < PLAYERS; ++i) {
    if (store.has_profile(player(i))) continue;
    QJsonObject p{{"player_id", player(i)}, {"coins", 1000}, {"token", "t"}, {"stats", QJsonObject{}}};
    store.record_coins(p, 0, "starting_balance", "initial:" + player(i));
    store.put_profile(player(i), p);
  }
  store.save_now();
}

// Payout `id` of match number `m`: 90 coins from one player to another, with their ledger rows.
QJsonObject payout_patches(ServerStore& store, const QString& id, int m) {
  QJsonObject patches;
  for (int k = 0; k < 2; ++k) {
    const QString pid = player((m * 7 + k * 13) % PLAYERS);
    QJsonObject p = *store.find(pid);
    const qint64 before = json::i64(p, "coins");
    p.insert("coins", before + (k == 0 ? 90 : -90));
    store.record_coins(p, before, "match_payout", "payout:" + id + ":" + pid);
    patches.insert(pid, p);
  }
  return patches;
}

// The work of the child: commit payouts m<first>..m<first+count-1> (skipping the
// ones a receipt shows as done), with ordinary ledger changes and saves between.
void drive(const QString& dir, int first, int count, const char* point, int nth) {
  ManualClock clock;
  ServerStore::Options options;
  take_setting(options);
  int seen = 0;
  if (point) {
    options.fault_hook = [&](const char* p) {
      if (std::strcmp(p, point) == 0 && ++seen == nth) ::kill(::getpid(), SIGKILL);
    };
  }
  ServerStore store(dir, &clock, options);
  if (!store.load_error().isEmpty()) ::_exit(3);
  seed_players(store);
  for (int m = first; m < first + count; ++m) {
    const QString id = QStringLiteral("m%1").arg(m);
    if (!store.competitive_receipt(id).isEmpty()) continue;
    const QJsonObject patches = payout_patches(store, id, m);
    QJsonObject state = store.competitive_state();
    if (!store.commit_competitive(patches, state, QJsonObject{{"id", id}, {"kind", "match"}})) ::_exit(4);
    record_committed(dir, id);
    // An ordinary change, saved by the timer.
    const QString gifted = player(m % PLAYERS);
    QJsonObject* g = &zbk::test::edited(store, gifted);
    const qint64 before = json::i64(*g, "coins");
    g->insert("coins", before - 5);
    store.record_coins(*g, before, "gift", "gift:" + id);
    clock.advance_ms(700);
    store.tick(0.7);
  }
  store.save_now();
}

// The same work as the game server does it: the frame only queues, several commits a frame,
// and a payout counts as told to its players only once the writer's confirmation is picked up.
void drive_deferred(const QString& dir, int first, int count, const char* point, int nth, int per_frame) {
  ManualClock clock;
  ServerStore::Options options;
  take_setting(options);
  options.deferred = true;
  std::atomic<int> seen{0};
  if (point) {
    options.fault_hook = [&](const char* p) {
      if (std::strcmp(p, point) == 0 && ++seen == nth) ::kill(::getpid(), SIGKILL);
    };
  }
  ServerStore store(dir, &clock, options);
  if (!store.load_error().isEmpty()) ::_exit(3);
  seed_players(store);
  int m = first;
  while (m < first + count) {
    store.pickup();
    // A few payouts a frame (three: on distinct players), each with an ordinary change after it.
    for (int k = 0; k < per_frame && m < first + count; ++k, ++m) {
      const QString id = QStringLiteral("m%1").arg(m);
      if (!store.competitive_receipt(id).isEmpty()) continue;
      const QJsonObject patches = payout_patches(store, id, m);
      QJsonObject state = store.competitive_state();
      if (!store.commit_competitive(patches, state, QJsonObject{{"id", id}, {"kind", "match"}})) ::_exit(4);
      store.after_commit([&dir, id](bool durable) {
        if (!durable) ::_exit(6);
        record_committed(dir, id);
      });
      // A line queued behind the commit, as a match's result is: it never outlives its commit.
      store.append_jsonl("results.jsonl", QJsonObject{{"match_id", id}});
      const QString gifted = player((m * 3 + 1) % PLAYERS);
      QJsonObject* g = &zbk::test::edited(store, gifted);
      const qint64 before = json::i64(*g, "coins");
      g->insert("coins", before - 5);
      store.record_coins(*g, before, "gift", "gift:" + id);
    }
    clock.advance_ms(700);
    store.tick(0.7);
    store.publish();
    if (g_settle_frames) store.wait_idle();
  }
  store.save_now();
}

pid_t spawn(const QString& dir, int first, int count, const char* point = nullptr, int nth = 1) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    drive(dir, first, count, point, nth);
    ::_exit(0);
  }
  return pid;
}

pid_t spawn_deferred(const QString& dir, int first, int count, const char* point = nullptr, int nth = 1,
                     int per_frame = 3) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    drive_deferred(dir, first, count, point, nth, per_frame);
    ::_exit(0);
  }
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Opens the data as a restarted server would and checks every invariant.
void check_consistent(const QString& dir, int committed_below) {
  ManualClock clock;
  ServerStore store(dir, &clock);
  ASSERT_EQ(store.load_error(), "") << "start refused on valid data";
  for (const QString& id : store.player_ids()) {
    const QJsonObject& p = *store.find(id);
    qint64 sum = 0;
    QSet<QString> ids;
    const QJsonObject rows = p.value("economy_transactions").toObject();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      sum += json::i64(it.value().toObject(), "delta");
      ids.insert(it.key());
    }
    for (const QJsonValue& v : store.read_jsonl("ledger/" + id + ".jsonl")) {
      const QString tid = v.toObject().value("transaction_id").toString();
      ASSERT_FALSE(ids.contains(tid)) << "row archived twice or kept twice: " << tid.toStdString();
      ids.insert(tid);
      sum += json::i64(v.toObject(), "delta");
    }
    ASSERT_EQ(json::i64(p, "coins"), sum) << id.toStdString();
  }
  QByteArray committed;
  read_file(committed_file(dir), &committed);
  QSet<QString> recorded;
  for (const QByteArray& line : committed.split('\n'))
    if (!line.isEmpty()) recorded.insert(QString::fromUtf8(line));
  for (int m = 0; m < committed_below; ++m) {
    const QString rid = QStringLiteral("m%1").arg(m);
    if (recorded.contains(rid)) {
      ASSERT_FALSE(store.competitive_receipt(rid).isEmpty()) << "commit lost: " << m;
    }
    if (!store.competitive_receipt(rid).isEmpty()) {
      // Its payout is in both profiles: no profile went back to a form saved before it.
      for (int k = 0; k < 2; ++k) {
        const QString pid = player((m * 7 + k * 13) % PLAYERS);
        const QString row = "payout:" + rid + ":" + pid;
        bool found = test::ledger_rows(store, pid).contains(row);
        for (const QJsonValue& v : store.read_jsonl("ledger/" + pid + ".jsonl"))
          found = found || v.toObject().value("transaction_id").toString() == row;
        ASSERT_TRUE(found) << "profile taken back before a committed payout: " << row.toStdString();
      }
    }
    recorded.remove(rid);
  }
  ASSERT_TRUE(recorded.isEmpty()) << "a commit beyond the ones asked for";
  for (const QJsonValue& v : store.read_jsonl("results.jsonl")) {
    const QString id = v.toObject().value("match_id").toString();
    ASSERT_FALSE(store.competitive_receipt(id).isEmpty()) << "a line outlived its commit: " << id.toStdString();
  }
  ASSERT_EQ(store.load_error(), "") << "a receipt file is torn";
  EXPECT_TRUE(QDir(dir + "/competitive_transactions").entryList(QDir::Files).isEmpty());
}

}  // namespace

TEST(ServerStoreCrash, KilledAtNamedPointsRecoversToConsistentBalances) {
  QTemporaryDir tmp;
  int next = 0;
  for (const char* point : POINTS) {
    if (std::strcmp(point, "after_ledger_archive") == 0) continue;
    for (int nth : {1, 2}) {
      if (std::strncmp(point, "recovery", 8) == 0) {
        // Leave journals behind, then die while replaying them on `nth` restarts in a row.
        EXPECT_EQ(wait_child(spawn(tmp.path(), next, 3, "after_journal_write", 2)), -SIGKILL);
        for (int k = 0; k < nth; ++k)
          EXPECT_EQ(wait_child(spawn(tmp.path(), next, 3, point, 1)), -SIGKILL) << point << " " << k;
      } else {
        EXPECT_EQ(wait_child(spawn(tmp.path(), next, 6, point, nth)), -SIGKILL) << point << " " << nth;
      }
      check_consistent(tmp.path(), next + 6);
      // The interrupted work resumes: done payouts are skipped, the rest applied once.
      EXPECT_EQ(wait_child(spawn(tmp.path(), next, 6)), 0);
      check_consistent(tmp.path(), next + 6);
      next += 6;
    }
  }
  ManualClock clock;
  ServerStore store(tmp.path(), &clock);
  for (int m = 0; m < next; ++m) EXPECT_FALSE(store.competitive_receipt(QStringLiteral("m%1").arg(m)).isEmpty()) << m;
}

TEST(ServerStoreCrash, KilledAfterArchivingOldRowsKeepsEachRowOnce) {
  QTemporaryDir tmp;
  ASSERT_EQ(wait_child(spawn(tmp.path(), 0, 4)), 0);
  {
    // Age every ledger row so that the next start archives the prunable ones.
    QByteArray bytes;
    ASSERT_TRUE(read_file(tmp.path() + "/profiles.json", &bytes));
    QJsonObject all = QJsonDocument::fromJson(bytes).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
      QJsonObject p = it.value().toObject();
      QJsonObject rows = p.value("economy_transactions").toObject();
      for (auto r = rows.begin(); r != rows.end(); ++r) {
        QJsonObject row = r.value().toObject();
        row.insert("timestamp", 1000.0);
        r.value() = row;
      }
      p.insert("economy_transactions", rows);
      it.value() = p;
    }
    ASSERT_TRUE(write_file_atomic(tmp.path() + "/profiles.json", QJsonDocument(all).toJson()));
  }
  EXPECT_EQ(wait_child(spawn(tmp.path(), 4, 2, "after_ledger_archive", 1)), -SIGKILL);
  check_consistent(tmp.path(), 6);
  EXPECT_EQ(wait_child(spawn(tmp.path(), 4, 2)), 0);
  check_consistent(tmp.path(), 6);
}

namespace {

// Eight children, each of `count` payouts, killed at a moment drawn from `seed`.
template <typename Spawn>
void kill_at_random(quint32 seed, int count, Spawn spawn_child) {
  QTemporaryDir tmp;
  QRandomGenerator rng(seed);
  int next = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = spawn_child(tmp.path(), next, count);
    ::usleep(static_cast<useconds_t>(rng.bounded(2000, 60000)));  // when to crash, not a deadline
    ::kill(pid, SIGKILL);
    const int rc = wait_child(pid);
    EXPECT_TRUE(rc == -SIGKILL || rc == 0) << rc;
    check_consistent(tmp.path(), next + count);
    next += count;
  }
}

}  // namespace

TEST(ServerStoreCrash, KilledAtRandomMomentsRecoversToConsistentBalances) {
  kill_at_random(20261231, 40, [](const QString& dir, int first, int count) { return spawn(dir, first, count); });
}

namespace {

using Points = std::vector<std::pair<const char*, std::vector<int>>>;

// Kills a child at each point, at each of its nth passes, after `count` payouts' worth of work.
void kill_inside_the_writer(const Points& writer_points, int count) {
  // Points on the writer thread: between two items of a batch, after a journal's bytes are
  // written and before their fsync, after the profiles file's rename and before the folder's
  // fsync, and the older ones now reached through the writer.
  QTemporaryDir tmp;
  int next = 0;
  for (const auto& [point, nths] : writer_points) {
    for (int nth : nths) {
      EXPECT_EQ(wait_child(spawn_deferred(tmp.path(), next, count, point, nth)), -SIGKILL) << point << " " << nth;
      check_consistent(tmp.path(), next + count);
      EXPECT_EQ(wait_child(spawn_deferred(tmp.path(), next, count)), 0) << point << " " << nth;
      check_consistent(tmp.path(), next + count);
      next += count;
    }
  }
  // A crowd's frame: its journals form a group large enough to be made durable by one sync of
  // the file system, killed amid their writes, after their renames, and before the lines queued
  // between them, which follow the whole group.
  const std::pair<const char*, int> crowd_points[] = {
      {"writer_journal_before_fsync", 12}, {"after_journal_write", 12}, {"writer_lines_after_journals", 1}};
  for (const auto& [point, nth] : crowd_points) {
    EXPECT_EQ(wait_child(spawn_deferred(tmp.path(), next, 30, point, nth, 30)), -SIGKILL) << point;
    check_consistent(tmp.path(), next + 30);
    EXPECT_EQ(wait_child(spawn_deferred(tmp.path(), next, 30, nullptr, 1, 30)), 0) << point;
    check_consistent(tmp.path(), next + 30);
    next += 30;
  }
  ManualClock clock;
  ServerStore store(tmp.path(), &clock);
  for (int m = 0; m < next; ++m) EXPECT_FALSE(store.competitive_receipt(QStringLiteral("m%1").arg(m)).isEmpty()) << m;
}

void kill_deferred_at_random(quint32 seed) {
  kill_at_random(seed, 60, [](const QString& dir, int first, int count) { return spawn_deferred(dir, first, count); });
}

}  // namespace

TEST(ServerStoreCrash, KilledInsideTheWriterRecoversAndLosesNothingAPlayerWasTold) {
  g_whole_below = -1;
  kill_inside_the_writer({{"writer_between_items", {1, 2}},
                          {"writer_journal_before_fsync", {1, 2}},
                          {"writer_profiles_renamed", {1, 2}},
                          {"after_journal_write", {1, 2}},
                          {"writer_lines_after_journals", {1, 2}},
                          {"after_profiles_save", {1, 2}},
                          {"after_receipts_save", {1, 2}}},
                         9);
}

// The same kills with each save appending its changed profiles beside profiles.json and folding
// them into it now and then: the kills land amid appends, folds and the removal after a fold.
TEST(ServerStoreCrash, WithChangesBesideTheProfilesFileKilledInsideTheWriterLosesNothing) {
  g_whole_below = 0;
  g_settle_frames = true;
  // A whole file now comes only with a fold (about one save in two here): its rename is the
  // first pass of the point in a child, and the point after every save is passed by either kind.
  kill_inside_the_writer({{"writer_between_items", {1, 2, 5}},
                          {"writer_journal_before_fsync", {1, 2}},
                          {"writer_profiles_renamed", {1}},
                          {"after_journal_write", {1, 2}},
                          {"writer_lines_after_journals", {1}},
                          {"writer_changes_appended", {1, 2}},
                          {"after_profiles_save", {1, 2, 3}},
                          {"after_receipts_save", {1, 2}}},
                         30);
  g_whole_below = -1;
  g_settle_frames = false;
}

TEST(ServerStoreCrash, WithChangesBesideTheProfilesFileKilledAtRandomMomentsRecovers) {
  g_whole_below = 0;
  kill_deferred_at_random(20270102);
  g_whole_below = -1;
}

TEST(ServerStoreCrash, DeferredWritesKilledAtRandomMomentsRecoverToConsistentBalances) {
  QTemporaryDir tmp;
  QRandomGenerator rng(20270101);
  int next = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = spawn_deferred(tmp.path(), next, 60);
    ::usleep(static_cast<useconds_t>(rng.bounded(2000, 60000)));  // when to crash, not a deadline
    ::kill(pid, SIGKILL);
    const int rc = wait_child(pid);
    EXPECT_TRUE(rc == -SIGKILL || rc == 0) << rc;
    check_consistent(tmp.path(), next + 60);
    next += 60;
  }
}
