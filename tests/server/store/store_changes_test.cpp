// The saves of a large store: profiles.json as the base, the profiles changed
// since as lines appended to profiles_changes.jsonl, folded into a new base once
// they would outgrow it. A start must read the folder back whole, every profile
// as it was last saved, whatever line a kill tore.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::ServerStore;

namespace {

QString pid(int i) {
  return QStringLiteral("P%1").arg(i, 32, 10, QLatin1Char('0'));
}

QJsonObject profile(int i, qint64 coins) {
  return QJsonObject{{"player_id", pid(i)},
                     {"coins", coins},
                     {"token", ServerStore::token_digest(QStringLiteral("tok%1").arg(i))},
                     {"stats", QJsonObject{{"kills", 0}}},
                     {"total_earnings", 0},
                     {"nickname", QStringLiteral("Jogador %1 ✓").arg(i)},
                     {"public_id", QString::number(10000000 + i)},
                     {"last_seen", 1000}};
}

QByteArray bytes_of(const QString& path) {
  QByteArray b;
  read_file(path, &b);
  return b;
}

struct Folder {
  QTemporaryDir tmp;
  ManualClock clock{1000, 1767225600.0};
  QString path(const QString& name = {}) const { return name.isEmpty() ? tmp.path() : tmp.path() + "/" + name; }
  QString base() const { return path("profiles.json"); }
  QString changes() const { return path("profiles_changes.jsonl"); }
  std::unique_ptr<ServerStore> open(bool deferred = false, std::function<void(const char*)> hook = {}) {
    const QString marker = path("competitive_migration_v1.json");
    if (!QFileInfo::exists(marker)) write_file_atomic(marker, R"({"version":1,"at":0})");
    ServerStore::Options o;
    o.fault_hook = std::move(hook);
    o.whole_save_below_bytes = 0;  // the changes file even for a handful of profiles
    o.deferred = deferred;
    return std::make_unique<ServerStore>(tmp.path(), &clock, o);
  }
};

// Every profile as the store holds it.
QMap<QString, QJsonObject> all_of(const ServerStore& store) {
  QMap<QString, QJsonObject> out;
  store.for_each([&](const QString& id, const QJsonObject& p) { out.insert(id, p); });
  return out;
}

void bump(ServerStore& store, int i, qint64 by = 1) {
  server::ProfileEdit p = store.change(pid(i));
  ASSERT_TRUE(p) << i;
  p->insert("coins", json::i64(*p, "coins") + by);
  p.commit();
}

}  // namespace

TEST(ServerStoreChanges, ASaveAppendsOnlyTheChangedProfilesAndAStartReadsThemBackWhole) {
  Folder f;
  QMap<QString, QJsonObject> expected;
  {
    auto store = f.open();
    for (int i = 0; i < 40; ++i) store->put_profile(pid(i), profile(i, 1000 + i));
    ASSERT_TRUE(store->save_now());
    EXPECT_FALSE(QFileInfo::exists(f.changes())) << "the first save writes the whole file";
    const QByteArray base = bytes_of(f.base());

    // Edited, added, taken out, and taken out then put back: each one line, the last one wins.
    bump(*store, 3);
    bump(*store, 3, 10);
    bump(*store, 7);
    store->put_profile(pid(90), profile(90, 5));
    store->remove_profile(pid(11));
    store->remove_profile(pid(12));
    store->put_profile(pid(12), profile(12, 77));
    ASSERT_TRUE(store->save_now());
    EXPECT_EQ(bytes_of(f.base()), base) << "a save of a few changes leaves the whole file alone";
    const QList<QByteArray> lines = bytes_of(f.changes()).split('\n');
    ASSERT_EQ(lines.size(), 6);  // five lines and the empty rest after the last line feed
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines[0], "{\"" + pid(3).toUtf8() +
                            "\":" + QJsonDocument(*store->find(pid(3))).toJson(QJsonDocument::Compact) + "}");
    EXPECT_TRUE(lines.contains("{\"" + pid(11).toUtf8() + "\":null}"));

    // Nothing changed: no file moves.
    const QByteArray changes = bytes_of(f.changes());
    ASSERT_TRUE(store->save_now());
    EXPECT_EQ(bytes_of(f.base()), base);
    EXPECT_EQ(bytes_of(f.changes()), changes);
    expected = all_of(*store);
  }
  auto again = f.open();
  ASSERT_EQ(again->load_error(), "");
  EXPECT_EQ(all_of(*again), expected);
  EXPECT_FALSE(again->has_profile(pid(11)));
  EXPECT_EQ(json::i64(*again->find(pid(3)), "coins"), 1000 + 3 + 11);
  EXPECT_EQ(json::i64(*again->find(pid(12)), "coins"), 77);
}

TEST(ServerStoreChanges, ChangesFoldIntoANewWholeFileBeforeTheyOutgrowIt) {
  Folder f;
  QMap<QString, QJsonObject> expected;
  int folds = 0;
  // The changes file as a kill after the new whole file's rename would leave it.
  QByteArray at_rename;
  {
    auto store = f.open(true, [&](const char* point) {
      if (std::strcmp(point, "writer_profiles_renamed") == 0) read_file(f.changes(), &at_rename);
    });
    for (int i = 0; i < 40; ++i) store->put_profile(pid(i), profile(i, 1000));
    store->tick(2.1);
    store->wait_quiet();
    bool had_changes = false;
    for (int round = 0; round < 60; ++round) {
      for (int k = 0; k < 7; ++k) bump(*store, (round * 7 + k) % 40);
      at_rename.clear();
      store->tick(2.1);
      store->wait_quiet();
      const bool has_changes = QFileInfo::exists(f.changes());
      if (had_changes && !has_changes) {
        ++folds;
        // A kill after the new whole file took its place and before the changes went: the old
        // changes beside the new file still read as the store holds its profiles.
        QFile c(f.changes());
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write(at_rename);
        c.close();
        {
          ServerStore read(f.path(), &f.clock);
          ASSERT_EQ(read.load_error(), "") << round;
          EXPECT_EQ(all_of(read), all_of(*store)) << "a fold killed before the changes went, round " << round;
        }
        ASSERT_TRUE(QFile::remove(f.changes()));
      }
      had_changes = has_changes;
      if (has_changes) {
        const qint64 base = QFileInfo(f.base()).size();
        EXPECT_LE(QFileInfo(f.changes()).size(), base + base / 8) << round;
      }
      // The whole file alone, or with its changes, reads as the store holds its profiles.
      ServerStore read(f.path(), &f.clock);
      ASSERT_EQ(read.load_error(), "") << round;
      ASSERT_EQ(all_of(read), all_of(*store)) << round;
    }
    expected = all_of(*store);
  }
  EXPECT_GE(folds, 3);
  auto again = f.open();
  EXPECT_EQ(all_of(*again), expected);
}

TEST(ServerStoreChanges, AChangesFileAKillLeftOrDamageIsReadByTheseRules) {
  // What follows the whole lines of a save: a torn line is no saved form; a line that is not
  // JSON amid the others, or a profile of the wrong shape, is damage, and the start is refused.
  struct Case {
    const char* name;
    QByteArray tail;
    const char* error;
  };
  const Case cases[] = {
      {"torn last line", "{\"" + pid(1).toUtf8() + "\":{\"coins\":5", ""},
      {"torn line and nothing else", "{\"", ""},
      {"garbage amid whole lines", "not json\n{\"" + pid(2).toUtf8() + "\":null}\n", "profiles_invalid_json"},
      {"a profile without a balance", "{\"" + pid(2).toUtf8() + "\":{\"coins\":\"9\",\"token\":\"t\",\"stats\":{}}}\n",
       "profiles_invalid_shape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    QMap<QString, QJsonObject> saved;
    {
      auto store = f.open();
      for (int i = 0; i < 20; ++i) store->put_profile(pid(i), profile(i, 1000));
      ASSERT_TRUE(store->save_now());
      bump(*store, 1, 5);
      ASSERT_TRUE(store->save_now());
      saved = all_of(*store);
    }
    QFile file(f.changes());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(c.tail);
    file.close();
    const QByteArray base = bytes_of(f.base());
    const QByteArray changes = bytes_of(f.changes());
    auto store = f.open();
    EXPECT_EQ(store->load_error(), c.error);
    if (!QByteArray(c.error).isEmpty()) {
      EXPECT_FALSE(store->save_now());
      EXPECT_EQ(bytes_of(f.base()), base) << "damaged data is never overwritten";
      EXPECT_EQ(bytes_of(f.changes()), changes);
      continue;
    }
    EXPECT_EQ(all_of(*store), saved);
    // The next save's lines start on a line of their own: the torn one goes first.
    bump(*store, 1, 1);
    ASSERT_TRUE(store->save_now());
    EXPECT_TRUE(bytes_of(f.changes()).endsWith("}\n"));
    const QMap<QString, QJsonObject> after = all_of(*store);
    store.reset();
    auto again = f.open();
    ASSERT_EQ(again->load_error(), "");
    EXPECT_EQ(all_of(*again), after);
  }
}

TEST(ServerStoreChanges, JournalsReplayOverTheChangesByTheirCheckpoints) {
  // A kill after a save's lines and before it removed the journals they cover: the journal must
  // not take back a profile the lines hold newer. A kill before the lines: the journal applies.
  Folder f;
  QByteArray journal_left;
  QString journal_name;
  {
    auto store = f.open();
    for (int i = 0; i < 20; ++i) store->put_profile(pid(i), profile(i, 1000));
    ASSERT_TRUE(store->save_now());
    QJsonObject a = *store->find(pid(4));
    a.insert("coins", 1400);
    QJsonObject b = *store->find(pid(5));
    b.insert("coins", 600);
    QJsonObject state = store->competitive_state();
    ASSERT_TRUE(store->commit_competitive(QJsonObject{{pid(4), a}, {pid(5), b}}, state,
                                          QJsonObject{{"id", "m-1"}, {"kind", "match"}}));
    const QStringList journals = QDir(f.path("competitive_transactions")).entryList(QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    journal_name = f.path("competitive_transactions/") + journals.first();
    journal_left = bytes_of(journal_name);
    // An ordinary change after the commit, saved with it.
    bump(*store, 4, 1);
    ASSERT_TRUE(store->save_now());
    EXPECT_FALSE(QFileInfo::exists(journal_name));
  }
  ASSERT_TRUE(write_file_atomic(journal_name, journal_left));  // as the kill left it
  {
    auto store = f.open();
    ASSERT_EQ(store->load_error(), "");
    EXPECT_EQ(json::i64(*store->find(pid(4)), "coins"), 1401) << "kept the saved form newer than the journal";
    EXPECT_EQ(json::i64(*store->find(pid(5)), "coins"), 600);
    EXPECT_FALSE(QFileInfo::exists(journal_name));
  }
  // The lines lost (as if the kill came before them): the journal alone brings the payout back.
  QByteArray lines = bytes_of(f.changes());
  ASSERT_TRUE(write_file_atomic(journal_name, journal_left));
  {
    QFile c(f.changes());
    ASSERT_TRUE(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
  }
  auto store = f.open();
  ASSERT_EQ(store->load_error(), "");
  EXPECT_EQ(json::i64(*store->find(pid(4)), "coins"), 1400);
  EXPECT_EQ(json::i64(*store->find(pid(5)), "coins"), 600);
  EXPECT_EQ(store->checkpoint(pid(4)), 1);
  EXPECT_FALSE(lines.isEmpty());
}

TEST(ServerStoreChanges, ASaveThatFailsLeavesItsProfilesToTheNextOne) {
  // Deferred: a save that could not write keeps the journals its lines would cover, and its
  // profiles go with the next save even when nothing changes them again.
  Folder f;
  auto store = f.open(true);
  for (int i = 0; i < 20; ++i) store->put_profile(pid(i), profile(i, 1000));
  store->tick(2.1);
  store->wait_quiet();
  bump(*store, 6, 50);
  // The changes file cannot be made: a folder stands in its place.
  ASSERT_TRUE(QDir().mkpath(f.changes()));
  bool heard = true;
  store->save_then([&](bool ok) { heard = ok; });
  store->wait_quiet();
  EXPECT_FALSE(heard);
  ASSERT_TRUE(QDir().rmdir(f.changes()));
  store->tick(2.1);
  store->wait_quiet();
  const QMap<QString, QJsonObject> held = all_of(*store);
  store.reset();
  auto again = f.open();
  EXPECT_EQ(json::i64(*again->find(pid(6)), "coins"), 1050);
  EXPECT_EQ(all_of(*again), held);
}
