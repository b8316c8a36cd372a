// ServerStore: load checks, journalled commits and their replay, the open
// settlement, receipts, public numbers, compaction and JSON-lines logs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utime.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"
#include "server/store/store_writer.h"

using namespace zbk;
using zbk::server::ServerStore;

namespace {

// Builds the smallest profile the load accepts: coins as a number, token as text and stats as an
// object. The checkpoint key is written only when it is not zero, so a profile made with the
// default looks like one no commit has patched yet.
QJsonObject profile(const QString& id, qint64 coins, qint64 checkpoint = 0) {
  QJsonObject p{{"player_id", id},
                {"coins", coins},
                {"token", ServerStore::token_digest("tok" + id)},
                {"stats", QJsonObject{}},
                {"public_id", ""}};
  if (checkpoint) p.insert("_competitive_checkpoint_sequence", checkpoint);
  return p;
}

// ASSERT_TRUE returns from this helper and not from its caller: after a failed write the test is
// marked as failed but goes on to its next line. The folder is made first, so tests can name a
// file in a subfolder before any store has been opened there.
void write_json(const QString& path, const QJsonObject& o) {
  ensure_folder(QFileInfo(path).absolutePath());
  ASSERT_TRUE(write_file_atomic(path, QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// A competitive state of the shape every load checks, with `extra` keys.
QJsonObject shaped(const QJsonObject& extra = {}) {
  QJsonObject s = zbk::server::CompetitiveSystem::empty_state();
  // A key of `extra` replaces the one empty_state() gave, so a test can set the sequence or the
  // outcomes and leave the other keys in the shape the load wants.
  for (auto it = extra.begin(); it != extra.end(); ++it) s.insert(it.key(), it.value());
  return s;
}

// A journal of the older form, which carries the whole state instead of its changes. The sequence
// stands in three places (journal, state and receipt) and must agree in them. The state's marker
// is the receipt's id, which lets a test see whose state was applied last.
QJsonObject journal(qint64 seq, const QJsonObject& patches, const QString& receipt_id, int version = 2) {
  return QJsonObject{{"version", version},
                     {"sequence", seq},
                     {"patches", patches},
                     {"state", shaped({{"sequence", seq}, {"marker", receipt_id}})},
                     {"receipt", QJsonObject{{"id", receipt_id}, {"kind", "match"}, {"sequence", seq}}}};
}

// Pads the number with zeros to twenty digits, so that sorting by name is sorting by sequence: 3
// becomes 00000000000000000003.json and comes before 4 and before 10. Nineteen digits hold the
// largest qint64, so the padding never runs out.
QString journal_name(qint64 seq) {
  return QStringLiteral("%1.json").arg(seq, 20, 10, QLatin1Char('0'));
}

// A temporary data folder with the clock that its stores read. A store keeps using the clock's
// address, so the StoreDir has to outlive each store opened on it; the tests do this by declaring
// it first. Opening again on the same StoreDir plays a restart, because the folder stays while the
// store goes.
struct StoreDir {
  QTemporaryDir tmp;
  ManualClock clock;
  QString path() const { return tmp.path(); }
  // The journal is the subject here, not the first season: the one-time migration counts as done.
  void skip_migration() const {
    const QString marker = tmp.path() + "/competitive_migration_v1.json";
    // Written only when absent, so a second opening of the same folder leaves the marker as the
    // first one found it.
    if (!QFileInfo::exists(marker)) write_file_atomic(marker, R"({"version":1,"at":0})");
  }
  // Opens a store with default options, in which commits and saves have reached the disk when they
  // return. Tests of the deferred mode use it too, as a second reader that shows what the files
  // hold.
  std::unique_ptr<ServerStore> open() {
    skip_migration();
    return std::make_unique<ServerStore>(tmp.path(), &clock);
  }
  // Lists the journals by name, which is the order of their sequences. Names that start with a dot
  // are left out by QDir::Files alone, so a temporary of an unfinished write does not count as a
  // journal.
  QStringList journals() const { return QDir(tmp.path() + "/competitive_transactions").entryList(QDir::Files); }
};

// Carries no sequence: the commit adds the one it assigned, and the journal tests read it back
// from the stored receipt.
QJsonObject match_receipt(const QString& id) {
  return QJsonObject{{"id", id}, {"kind", "match"}};
}

}  // namespace

// One bad entry is enough to refuse the whole file: in the sixth case P1 is sound and P2 is the
// number 7. The refusal has to block later writes as well, because a save from the empty store in
// memory would replace the only copy of the players' data.
TEST(ServerStoreLoad, DamagedProfilesSetLoadErrorAndAreNeverOverwritten) {
  struct Case {
    QByteArray content;
    const char* error;
  };
  // The first two cases are not a JSON object at all (an array, and text cut short). The next four
  // parse but have coins as text, no token, stats as an array, or an entry that is not an object.
  // The last is well formed and shows that the checks let a minimal profile through.
  const Case cases[] = {
      {"[]", "profiles_invalid_json"},
      {"{\"P1\":", "profiles_invalid_json"},
      {R"({"P1":{"coins":"5","token":"t","stats":{}}})", "profiles_invalid_shape"},
      {R"({"P1":{"coins":5,"stats":{}}})", "profiles_invalid_shape"},
      {R"({"P1":{"coins":5,"token":"t","stats":[]}})", "profiles_invalid_shape"},
      {R"({"P1":{"coins":5,"token":"t","stats":{}},"P2":7})", "profiles_invalid_shape"},
      {R"({"P1":{"coins":5,"token":"t","stats":{}}})", ""},
  };
  for (const Case& c : cases) {
    StoreDir d;
    ASSERT_TRUE(write_file_atomic(d.path() + "/profiles.json", c.content));
    auto s = d.open();
    EXPECT_EQ(s->load_error(), QString::fromLatin1(c.error)) << c.content.toStdString();
    // Tests the first character: the empty error text of the good case starts with the terminator,
    // so the refusals below are skipped for it.
    if (*c.error) {
      EXPECT_FALSE(s->last_save_ok());
      EXPECT_FALSE(s->save_now());
      // A named variable is needed because the commit takes the state by reference and writes the
      // sequence it assigned into it.
      QJsonObject state = shaped();
      EXPECT_FALSE(s->commit_competitive({}, state, match_receipt("m1")));
      QByteArray after;
      read_file(d.path() + "/profiles.json", &after);
      // The comparison is byte for byte, so even a rewrite with the same meaning would show.
      EXPECT_EQ(after, c.content);
    }
  }
}

TEST(ServerStoreLoad, CreatesOwnerOnlyFoldersAndFiles) {
  StoreDir d;
  auto s = d.open();
  for (const char* sub : {"matches", "fairplay", "analytics", "admin_inbox", "admin_done", "competitive_transactions",
                          "competitive_receipts"})
    EXPECT_TRUE(QFileInfo(d.path() + "/" + sub).isDir()) << sub;
  s->put_profile("P1", profile("P1", 10));
  ASSERT_TRUE(s->save_now());
  // The read and write bits of group and others together; a masked result of 0 means that none of
  // them is set on the file.
  const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_EQ(QFile::permissions(d.path() + "/profiles.json") & others, 0);
  EXPECT_EQ(QFile::permissions(d.path()) & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther), 0);
}

TEST(ServerStoreLoad, AnOpeningThatCleansRemovesOnlyOldTemporariesOfAtomicWrites) {
  QTemporaryDir tmp;
  // This first opening makes the subfolders that the planted files go into, and its store is gone
  // before the next one opens.
  ManualClock clock;
  { ServerStore made(tmp.path(), &clock); }
  const time_t hour_ago = ::time(nullptr) - 3600;
  // Each written an hour ago, by a process long gone.
  auto put = [&](const QString& rel) {
    const QString path = tmp.path() + "/" + rel;
    write_file_atomic(path, "x");
    // The stamp is set after the write, since writing the file gives it the present time. Both the
    // access and the modification time go back an hour.
    const struct utimbuf t { hour_ago, hour_ago };
    ::utime(QFile::encodeName(path).constData(), &t);
    return path;
  };
  // What these three share is a leading dot together with .tmp and an optional suffix after it, in
  // the data folder itself and in two of its subfolders.
  const QStringList gone = {put(".competitive_state.json.tmp1a2b3c4d"), put("matches/.M1.jsonl.tmpff"),
                            put("competitive_transactions/.000000000007.json.tmp")};
  // Each of these lacks one part of that pattern: no .tmp at all, .tmp without the leading dot, or
  // the dot without .tmp. A looser match would delete a match log or a command still waiting in
  // the inbox.
  const QStringList kept = {put("matches/M1.jsonl"), put("notes.tmp"), put(".hidden.json"),
                            put("admin_inbox/cmd.json.tmp")};
  {
    ServerStore plain(tmp.path(), &clock);
    EXPECT_EQ(plain.stale_temporaries_removed(), 0) << "only when asked";
  }
  // Checks that the plain opening really left the files, so their absence later can be put down to
  // the option alone.
  for (const QString& p : gone) ASSERT_TRUE(QFileInfo::exists(p));
  ServerStore::Options options;
  options.clean_temporaries = true;
  ServerStore store(tmp.path(), &clock, options);
  EXPECT_EQ(store.stale_temporaries_removed(), 3);
  for (const QString& p : gone) EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
  for (const QString& p : kept) EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
}

// Shows the promise of a commit: once it returns true, its journal alone is enough to bring back
// the profile, the state and the receipt. profiles.json still says 100 when the first store goes
// away, and the second store must say 250.
TEST(ServerStoreJournal, CommitIsDurableAndReplayedAfterACrashBeforeTheSave) {
  StoreDir d;
  {
    auto s = d.open();
    s->put_profile("P1", profile("P1", 100));
    ASSERT_TRUE(s->save_now());
    QJsonObject state = shaped({{"season", 2}});
    ASSERT_TRUE(s->commit_competitive(QJsonObject{{"P1", profile("P1", 250)}}, state, match_receipt("m1")));
    // The commit writes the number it assigned into the caller's state; the first commit of a new
    // folder gets 1.
    EXPECT_EQ(state.value("sequence").toInt(), 1);
    EXPECT_EQ(s->economic_outcome("m1"), "settled");
    // A profile's checkpoint is the sequence of the last commit that patched it. Replay compares
    // it with a journal's number to tell whether the saved profile already holds that journal's
    // change.
    EXPECT_EQ(s->checkpoint("P1"), 1);
    EXPECT_EQ(d.journals(), QStringList{journal_name(1)});
    // No save: the process dies here.
  }
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 250);
  EXPECT_EQ(s->competitive_state().value("season").toInt(), 2);
  EXPECT_EQ(s->competitive_sequence(), 1);
  // The opening does not just read the journals: it saves what they brought and then removes them,
  // so the next start has nothing to replay.
  EXPECT_TRUE(d.journals().isEmpty());
  EXPECT_EQ(s->competitive_receipt("m1").value("sequence").toInt(), 1);
  QJsonObject state = s->competitive_state();
  // The receipt brought back by the replay has to refuse the id again, or a match whose commit
  // came just before the crash could be paid a second time.
  EXPECT_FALSE(s->commit_competitive(QJsonObject{{"P1", profile("P1", 400)}}, state, match_receipt("m1")));
}

// Replay decides for each profile on its own. P1 was saved at checkpoint 5, so journal 3 must not
// touch it. P2 is at 1 and takes 21 from journal 3, then 22 from journal 4. P3 has no checkpoint
// and takes 33.
TEST(ServerStoreJournal, ReplayKeepsNewerProfilesAndAppliesJournalsInOrder) {
  StoreDir d;
  write_json(d.path() + "/profiles.json",
             QJsonObject{{"P1", profile("P1", 10, 5)}, {"P2", profile("P2", 20, 1)}, {"P3", profile("P3", 30)}});
  const QString folder = d.path() + "/competitive_transactions/";
  write_json(folder + journal_name(3), journal(3, {{"P1", profile("P1", 999)}, {"P2", profile("P2", 21)}}, "a"));
  write_json(folder + journal_name(4), journal(4, {{"P2", profile("P2", 22)}, {"P3", profile("P3", 33)}}, "b"));
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 10);  // saved with checkpoint 5: already newer
  EXPECT_EQ(json::i64(*s->find("P2"), "coins"), 22);
  EXPECT_EQ(json::i64(*s->find("P3"), "coins"), 33);
  // The sequence is that of the last journal, 4, although P1's saved checkpoint is already 5.
  EXPECT_EQ(s->competitive_sequence(), 4);
  EXPECT_EQ(s->competitive_state().value("marker").toString(), "b");
  EXPECT_TRUE(d.journals().isEmpty());
  EXPECT_FALSE(s->competitive_receipt("a").isEmpty());
  EXPECT_FALSE(s->competitive_receipt("b").isEmpty());
}

// Follows one folder through two journal forms. Journal 2 holds a whole state and journals 3 and 4
// only what changed, so each of the later two makes sense only on top of the result before it.
// Applying them in another order, or onto the state file alone, would not give the expected state.
TEST(ServerStoreJournal, JournalsCarryTheKeysTheyChangeAndReplayOverOlderWholeStateOnes) {
  StoreDir d;
  QJsonObject history;
  for (int i = 0; i < 300; ++i) history.insert(QStringLiteral("old%1").arg(i), "settled");
  // A folder of the build before: a whole-state journal not yet saved, then this build's commits.
  write_json(d.path() + "/profiles.json", QJsonObject{{"P1", profile("P1", 10)}});
  write_json(d.path() + "/competitive_state.json", shaped({{"sequence", 1}, {"economic_outcomes", history}}));
  // The key "gone" exists in this journal's state and not in the state file, so finding it after
  // the opening proves that the journal's state was taken.
  write_json(d.path() + "/competitive_transactions/" + journal_name(2),
             QJsonObject{{"version", 2},
                         {"sequence", 2},
                         {"patches", QJsonObject{{"P1", profile("P1", 20)}}},
                         {"state", shaped({{"sequence", 2}, {"economic_outcomes", history}, {"gone", 1}})},
                         {"receipt", QJsonObject{{"id", "w2"}, {"kind", "config"}, {"sequence", 2}}}});
  QJsonObject expected;
  {
    auto s = d.open();
    ASSERT_EQ(s->load_error(), "");
    EXPECT_EQ(s->competitive_state().value("gone").toInt(), 1);
    QJsonObject state = s->competitive_state();
    state.insert("season", 5);
    state.remove("gone");
    ASSERT_TRUE(
        s->commit_competitive({{"P1", profile("P1", 30)}}, state, QJsonObject{{"id", "c3"}, {"kind", "config"}}));
    // The same variable is used again: the commit before has written its sequence into it, and
    // nothing else differs. That is why journal 4 has "sequence" as its only set key.
    ASSERT_TRUE(s->commit_competitive({}, state, match_receipt("m4")));
    expected = s->competitive_state();
    // The 300 old outcomes and the one of m4, which the commit of a match receipt records by
    // itself; the caller put no outcome into the state.
    EXPECT_EQ(s->economic_outcomes().size(), 301);
    // The journals name only what changed: the long history is not in the config commit's file.
    QJsonObject j3;
    ASSERT_TRUE(json::parse_object(
        [&] {
          QByteArray b;
          read_file(d.path() + "/competitive_transactions/" + journal_name(3), &b);
          return b;
        }(),
        &j3));
    EXPECT_EQ(j3.value("version").toInt(), 4);
    EXPECT_FALSE(j3.contains("state"));
    // The season was set by the caller and the sequence moves with each commit, so these two are
    // the whole difference. "gone" is listed under "removed", since leaving a key out of "set"
    // means that it did not change.
    EXPECT_EQ(j3.value("set").toObject().keys(), (QStringList{"season", "sequence"}));
    EXPECT_EQ(j3.value("removed").toArray(), QJsonArray{"gone"});
    EXPECT_TRUE(j3.value("economic_outcomes").toObject().isEmpty());
    // A match's commit names its own outcome, not the ones before it.
    QJsonObject j4;
    ASSERT_TRUE(json::parse_object(
        [&] {
          QByteArray b;
          read_file(d.path() + "/competitive_transactions/" + journal_name(4), &b);
          return b;
        }(),
        &j4));
    EXPECT_EQ(j4.value("economic_outcomes").toObject(), (QJsonObject{{"m4", "settled"}}));
    EXPECT_EQ(j4.value("set").toObject().keys(), QStringList{"sequence"});
    // No save: the process dies here.
  }
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  // The state compared is the one held before the store went away, so a difference lost or applied
  // twice would show here.
  EXPECT_EQ(s->competitive_state(), expected);
  EXPECT_EQ(s->economic_outcomes().size(), 301);
  EXPECT_EQ(s->economic_outcome("m4"), "settled");
  EXPECT_EQ(s->economic_outcome("old7"), "settled");
  EXPECT_EQ(s->competitive_sequence(), 4);
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 30);
  EXPECT_TRUE(d.journals().isEmpty());
  QJsonObject again = s->competitive_state();
  EXPECT_FALSE(s->commit_competitive({}, again, match_receipt("m4")));
}

// A server with thousands of matches running: each start and each settlement changes one entry of
// the running list, and its journal names that entry, not the list.
TEST(ServerStoreJournal, AKeyOfManyEntriesIsJournalledAsTheEntriesEachCommitChanged) {
  StoreDir d;
  QJsonObject running;
  // A hundred entries are enough for the store to journal this key entry by entry; the last commit
  // below, with three entries left, shows the other side of that choice.
  for (int i = 0; i < 100; ++i)
    running.insert(QStringLiteral("a%1").arg(i), QJsonObject{{"players", QJsonArray{"P1"}}, {"entry", i}});
  write_json(d.path() + "/profiles.json", QJsonObject{{"P1", profile("P1", 10)}});
  write_json(d.path() + "/competitive_state.json", shaped({{"sequence", 1}, {"active_matches", running}}));
  // Returns empty bytes when the file cannot be read, which the parse in the caller then reports
  // as a failure.
  const auto read_journal = [&](qint64 seq) {
    QByteArray b;
    read_file(d.path() + "/competitive_transactions/" + journal_name(seq), &b);
    return b;
  };
  QJsonObject expected;
  {
    auto s = d.open();
    ASSERT_EQ(s->load_error(), "");
    // Takes a fresh copy of the state, lets `change` edit the running list in it and commits the
    // result. The state file starts at sequence 1, so the four commits write journals 2 to 5,
    // which their ids s2 to s5 follow.
    const auto commit = [&](const std::function<void(QJsonObject&)>& change, const QString& id) {
      QJsonObject state = s->competitive_state();
      QJsonObject active = state.value("active_matches").toObject();
      change(active);
      state.insert("active_matches", active);
      ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 10)}}, state,
                                        QJsonObject{{"id", id}, {"kind", "start"}, {"match_id", id}}));
    };
    commit([](QJsonObject& a) { a.insert("new1", QJsonObject{{"entry", 5}}); }, "s2");
    commit(
        [](QJsonObject& a) {
          a.insert("a5", QJsonObject{{"entry", 500}});
          a.remove("a7");
        },
        "s3");
    // Down to a few: the next commit's list is small enough to be written whole again.
    commit([](QJsonObject& a) { a = QJsonObject{{"a1", a.value("a1")}, {"new1", a.value("new1")}}; }, "s4");
    commit([](QJsonObject& a) { a.insert("new2", QJsonObject{{"entry", 6}}); }, "s5");

    QJsonObject j2;
    ASSERT_TRUE(json::parse_object(read_journal(2), &j2));
    EXPECT_EQ(j2.value("version").toInt(), 5);
    EXPECT_EQ(j2.value("set").toObject().keys(), QStringList{"sequence"});
    const QJsonObject e2 = j2.value("entries").toObject().value("active_matches").toObject();
    EXPECT_EQ(e2.value("set").toObject(), (QJsonObject{{"new1", QJsonObject{{"entry", 5}}}}));
    EXPECT_TRUE(e2.value("removed").toArray().isEmpty());
    // a50 was in the list before and after this commit, so its name has no business in the
    // journal. The quotes are part of the search, so a longer name could not match by chance.
    EXPECT_FALSE(read_journal(2).contains("\"a50\""));
    QJsonObject j3;
    ASSERT_TRUE(json::parse_object(read_journal(3), &j3));
    const QJsonObject e3 = j3.value("entries").toObject().value("active_matches").toObject();
    // An entry replaced under its old key is listed under "set" like a new one; "removed" holds
    // names only.
    EXPECT_EQ(e3.value("set").toObject().keys(), QStringList{"a5"});
    EXPECT_EQ(e3.value("removed").toArray(), QJsonArray{"a7"});
    QJsonObject j4;
    ASSERT_TRUE(json::parse_object(read_journal(4), &j4));
    // 100 entries at the start, new1 makes 101, and the removal of a7 leaves 100. Two of them
    // stay, so 98 names are removed.
    EXPECT_EQ(j4.value("entries").toObject().value("active_matches").toObject().value("removed").toArray().size(),
              98);
    QJsonObject j5;
    ASSERT_TRUE(json::parse_object(read_journal(5), &j5));
    // The version goes with the form: 5 when some key is given by its entries, 4 when each changed
    // key is whole.
    EXPECT_EQ(j5.value("version").toInt(), 4);
    EXPECT_FALSE(j5.contains("entries"));
    EXPECT_EQ(j5.value("set").toObject().value("active_matches").toObject().keys(),
              (QStringList{"a1", "new1", "new2"}));
    expected = s->competitive_state();
    // No save: the process dies here, and the start replays the four journals onto the file.
  }
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  // Journals 2 to 4 hold only differences and journal 5 replaces the list whole. Equality with the
  // state before the stop shows that the two forms mix in one replay.
  EXPECT_EQ(s->competitive_state(), expected);
  EXPECT_EQ(s->competitive_state().value("active_matches").toObject().keys(), (QStringList{"a1", "new1", "new2"}));
  EXPECT_EQ(s->competitive_sequence(), 5);
  EXPECT_TRUE(d.journals().isEmpty());
}

// Each case starts from a state file with outcome "a", replays one version 3 journal that treats
// the outcomes as an ordinary state key, then one version 4 journal that adds "c". The expected
// outcomes therefore show that an older journal replaces or clears the collection, while a newer
// one adds to it.
TEST(ServerStoreJournal, FolderWithOutcomesInsideTheStateIsRecovered) {
  // The build before kept the outcomes as one state key, and its journals carried that key whole
  // (or its removal); this build's journals carry the outcomes each commit recorded.
  struct Case {
    const char* name;
    QJsonObject v3_set;
    QJsonArray v3_removed;
    QJsonObject expected;
  };
  // With "a" on disk: a replaced key gives a and b, then c is added, so three remain. A removed
  // key leaves nothing, and c stands alone. An untouched key keeps a, and c joins it.
  const Case cases[] = {
      {"the key replaced",
       {{"sequence", 2}, {"economic_outcomes", QJsonObject{{"a", "settled"}, {"b", "cancelled"}}}},
       {},
       {{"a", "settled"}, {"b", "cancelled"}, {"c", "settled"}}},
      {"the key removed", {{"sequence", 2}}, {"economic_outcomes"}, {{"c", "settled"}}},
      {"the key left alone", {{"sequence", 2}}, {}, {{"a", "settled"}, {"c", "settled"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDir d;
    write_json(d.path() + "/profiles.json", QJsonObject{{"P1", profile("P1", 10)}});
    write_json(d.path() + "/competitive_state.json",
               shaped({{"sequence", 1}, {"economic_outcomes", QJsonObject{{"a", "settled"}}}}));
    const QString folder = d.path() + "/competitive_transactions/";
    write_json(folder + journal_name(2), QJsonObject{{"version", 3},
                                                     {"sequence", 2},
                                                     {"patches", QJsonObject{{"P1", profile("P1", 20)}}},
                                                     {"set", c.v3_set},
                                                     {"removed", c.v3_removed},
                                                     {"receipt", QJsonObject{{"id", "b2"}, {"kind", "config"}}}});
    write_json(folder + journal_name(3), QJsonObject{{"version", 4},
                                                     {"sequence", 3},
                                                     {"patches", QJsonObject{}},
                                                     {"set", QJsonObject{{"sequence", 3}}},
                                                     {"removed", QJsonArray{}},
                                                     {"economic_outcomes", QJsonObject{{"c", "settled"}}},
                                                     {"receipt", QJsonObject{{"id", "c"}, {"kind", "match"}}}});
    {
      auto s = d.open();
      ASSERT_EQ(s->load_error(), "");
      EXPECT_EQ(s->economic_outcomes(), c.expected);
      // After loading, the outcomes live apart from the state. A copy still left inside it could
      // disagree with the one the commits check.
      EXPECT_FALSE(s->competitive_state().contains("economic_outcomes"));
      EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 20);
      EXPECT_TRUE(d.journals().isEmpty());
    }
    // The recovery's save wrote them back into the state file, where the next start finds them.
    auto s = d.open();
    // This second opening finds no journals, so its outcomes can come only from the files that the
    // first one saved.
    ASSERT_EQ(s->load_error(), "");
    EXPECT_EQ(s->economic_outcomes(), c.expected);
  }
  // A journal of this build without its outcomes is damaged.
  StoreDir d;
  write_json(d.path() + "/competitive_transactions/" + journal_name(1),
             QJsonObject{{"version", 4},
                         {"sequence", 1},
                         {"patches", QJsonObject{}},
                         {"set", QJsonObject{{"sequence", 1}}},
                         {"removed", QJsonArray{}},
                         {"receipt", QJsonObject{{"id", "x"}, {"kind", "config"}}}});
  // The missing outcomes must not be read as "none recorded": the match would then lose the record
  // that it was settled, so the start is refused.
  EXPECT_EQ(d.open()->load_error(), "competitive_recovery_failed");
}

// Outcomes exist to refuse a second settlement. Once a receipt file for the match is on disk, it
// refuses just as well, and the settled outcome can leave the state, which would otherwise grow
// with each match. A cancelled match has no receipt of its own, so its outcome has to stay.
TEST(ServerStoreJournal, SettledOutcomesMoveToTheirArchiveOnceTheirReceiptsAreOnDisk) {
  StoreDir d;
  const int n = 600;
  {
    auto s = d.open();
    QJsonObject state = s->competitive_state();
    state.insert("economic_outcomes", QJsonObject{{"x", "cancelled"}});
    ASSERT_TRUE(s->commit_competitive({}, state, QJsonObject{{"id", "cx"}, {"kind", "config"}}));
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(s->commit_competitive({}, state, match_receipt(QStringLiteral("m%1").arg(i))));
    // 600 settled matches and the cancelled "x".
    EXPECT_EQ(s->economic_outcomes().size(), n + 1);
    ASSERT_TRUE(s->save_now());  // the receipts reach the disk
    // The order of the three saves matters: an outcome may go only after its receipt is durable,
    // and the state file may shrink only after the archive has the outcome. A stop between any two
    // steps then leaves at least one record that refuses the match.
    ASSERT_TRUE(s->save_now());  // now they guard: the settled outcomes go to the archive
    ASSERT_TRUE(s->save_now());  // and the smaller state to its file
    EXPECT_EQ(s->economic_outcomes(), (QJsonObject{{"x", "cancelled"}}));
    QJsonObject file;
    ASSERT_TRUE(json::parse_object(
        [&] {
          QByteArray b;
          read_file(d.path() + "/competitive_state.json", &b);
          return b;
        }(),
        &file));
    EXPECT_EQ(file.value("economic_outcomes").toObject(), (QJsonObject{{"x", "cancelled"}}));
    const QJsonArray archived = s->read_jsonl("economic_outcomes.jsonl");
    // One line for each settled match; "x" is not among them, since it stays in the state.
    ASSERT_EQ(archived.size(), n);
    EXPECT_EQ(archived[0].toObject().value("outcome").toString(), "settled");
  }
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  EXPECT_EQ(s->economic_outcomes().size(), 1);
  // The receipt still refuses paying twice, and the cancelled one is still refused by the state.
  for (const char* id : {"m0", "m599", "x"}) {
    // m0 and m599 are the first and the last outcome archived, so both ends of the batch are
    // checked.
    QJsonObject state = s->competitive_state();
    EXPECT_FALSE(s->commit_competitive({}, state, match_receipt(id))) << id;
  }
}

// A journal may be removed only when the files that replace it are in place. Here the profiles can
// be written and the state cannot, so the journal is still the one durable copy of the season, and
// the save has to fail without removing it.
TEST(ServerStoreJournal, ASaveThatCannotWriteTheStateKeepsTheJournalsItWouldReplace) {
  StoreDir d;
  auto s = d.open();
  s->put_profile("P1", profile("P1", 100));
  QJsonObject state = shaped({{"season", 3}});
  ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 250)}}, state, match_receipt("m1")));
  // The state file's place is taken: its rename fails, and the save goes no further.
  ASSERT_TRUE(QDir().mkpath(d.path() + "/competitive_state.json/x"));
  EXPECT_FALSE(s->save_now());
  EXPECT_EQ(d.journals(), QStringList{journal_name(1)});
  // The receipt's file name is the hex SHA-256 of its id. Its absence shows that the save stopped
  // at the state instead of going on to the later steps.
  EXPECT_FALSE(QFileInfo::exists(d.path() + "/competitive_receipts/" +
                                 QCryptographicHash::hash("m1", QCryptographicHash::Sha256).toHex() + ".json"));
  // With the obstacle gone the same store saves without being reopened: a failed save is not
  // remembered as a lasting error.
  ASSERT_TRUE(QDir(d.path() + "/competitive_state.json").removeRecursively());
  EXPECT_TRUE(s->save_now());
  EXPECT_TRUE(d.journals().isEmpty());
  s.reset();
  auto again = d.open();
  EXPECT_EQ(again->competitive_state().value("season").toInt(), 3);
  EXPECT_EQ(json::i64(*again->find("P1"), "coins"), 250);
}

// A journal of differences needs a state on disk to be applied to. In a new folder there is none,
// so the first journal has to carry everything. The commits after it, with the same file still
// missing, must replay to the same state and outcomes.
TEST(ServerStoreJournal, AFirstJournalWithoutAStateFileCarriesTheWholeState) {
  StoreDir d;
  QJsonObject expected;
  {
    auto s = d.open();
    ASSERT_FALSE(QFileInfo::exists(d.path() + "/competitive_state.json"));
    QJsonObject state = s->competitive_state();
    state.insert("season", 9);
    ASSERT_TRUE(s->commit_competitive({}, state, QJsonObject{{"id", "c1"}, {"kind", "config"}}));
    // An outcome the caller puts into the state is taken over by the store, and the match commit
    // that follows adds its own next to it.
    state.insert("economic_outcomes", QJsonObject{{"x", "cancelled"}});
    ASSERT_TRUE(s->commit_competitive({}, state, QJsonObject{{"id", "c2"}, {"kind", "config"}}));
    ASSERT_TRUE(s->commit_competitive({}, state, match_receipt("m3")));
    expected = s->competitive_state();
  }
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  EXPECT_EQ(s->competitive_state(), expected);
  EXPECT_EQ(s->economic_outcomes(), (QJsonObject{{"x", "cancelled"}, {"m3", "settled"}}));
}

// The older layout had a single journal file beside the folder, with no sequence of its own. It is
// replayed even though P1's checkpoint is 7, and its file is removed once its content is saved, or
// each later start would set P1 back to 77.
TEST(ServerStoreJournal, LegacyJournalAppliesFirstAndIsTakenOver) {
  StoreDir d;
  write_json(d.path() + "/profiles.json", QJsonObject{{"P1", profile("P1", 10, 7)}});
  write_json(d.path() + "/competitive_state.json", shaped({{"sequence", 7}}));
  write_json(d.path() + "/competitive_transaction.json", journal(0, {{"P1", profile("P1", 77)}}, "legacy", 1));
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 77);  // sequence 0 always applies
  EXPECT_FALSE(QFileInfo::exists(d.path() + "/competitive_transaction.json"));
  EXPECT_TRUE(d.journals().isEmpty());
  // The legacy journal's state says sequence 0. The store keeps the 7 of the state file, so that
  // new commits do not reuse numbers the profiles' checkpoints already passed.
  EXPECT_EQ(s->competitive_sequence(), 7);
  EXPECT_FALSE(s->competitive_receipt("legacy").isEmpty());
}

// A journal that cannot be read may hold a payment that was already confirmed, so the store
// refuses to start on it instead of skipping it.
TEST(ServerStoreJournal, UnreadableJournalOrStateRefusesStart) {
  // Besides torn text and an array where an object belongs, the cases mix the forms: version 3
  // with a whole state in place of "set" and "removed", and version 4 with a state in place of its
  // outcomes. The last one damages the state file and leaves no journal.
  const std::pair<QString, QByteArray> cases[] = {
      {"competitive_transactions/" + journal_name(1), "{torn"},
      {"competitive_transactions/" + journal_name(1), R"({"version":3,"patches":{},"state":{},"receipt":{}})"},
      {"competitive_transactions/" + journal_name(1),
       R"({"version":3,"patches":{},"set":[],"removed":[],"receipt":{}})"},
      {"competitive_transactions/" + journal_name(1),
       R"({"version":4,"patches":{},"set":{},"removed":[],"state":{},"receipt":{}})"},
      {"competitive_transactions/" + journal_name(1), R"({"version":2,"patches":[],"state":{},"receipt":{}})"},
      {"competitive_state.json", "[]"},
  };
  for (const auto& [rel, content] : cases) {
    StoreDir d;
    // The profiles are sound in each case, so the error comes from the recovery and not from the
    // profile checks.
    const QByteArray profiles = R"({"P1":{"coins":5,"token":"t","stats":{}}})";
    ASSERT_TRUE(write_file_atomic(d.path() + "/profiles.json", profiles));
    ensure_folder(d.path() + "/competitive_transactions");
    ASSERT_TRUE(write_file_atomic(d.path() + "/" + rel, content));
    auto s = d.open();
    EXPECT_EQ(s->load_error(), "competitive_recovery_failed") << content.toStdString();
    QByteArray after;
    read_file(d.path() + "/profiles.json", &after);
    EXPECT_EQ(after, profiles);
  }
}

// The commits before the table give each refusal its reason: a settled match, a started one and an
// outcome marked as cancelled. The refunded match has no such record in the store; there the
// reason lies in the patch handed in.
TEST(ServerStoreJournal, CommitRefusals) {
  StoreDir d;
  auto s = d.open();
  s->put_profile("P1", profile("P1", 10));
  QJsonObject state = shaped();
  ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 11)}}, state, match_receipt("done")));
  ASSERT_TRUE(s->commit_competitive({}, state, QJsonObject{{"id", "start-x"}, {"kind", "start"}}));
  QJsonObject cancelled = state;
  cancelled.insert("economic_outcomes", QJsonObject{{"gone", "cancelled"}});
  ASSERT_TRUE(s->commit_competitive({}, cancelled, QJsonObject{{"id", "cfg"}, {"kind", "config"}}));
  QJsonObject refunded = profile("P1", 12);
  // The row's name is "server_cancel:" followed by the match id. A player who holds it has had the
  // entry returned, so settling the match "refunded" would pay on top of the refund.
  refunded.insert("economy_transactions", QJsonObject{{"server_cancel:refunded", QJsonObject{}}});

  struct Case {
    const char* name;
    QJsonObject patches;
    QJsonObject receipt;
  };
  const Case cases[] = {
      {"empty id", {}, QJsonObject{{"id", ""}, {"kind", "profile"}}},
      {"repeated match id", {}, match_receipt("done")},
      {"repeated start id", {}, QJsonObject{{"id", "start-x"}, {"kind", "start"}}},
      {"cancelled match", {}, match_receipt("gone")},
      {"refunded match", {{"P1", refunded}}, match_receipt("refunded")},
  };
  for (const Case& c : cases) {
    QJsonObject st = s->competitive_state();
    const qint64 seq = s->competitive_sequence();
    EXPECT_FALSE(s->commit_competitive(c.patches, st, c.receipt)) << c.name;
    // A refused commit must not use up a number, because replay and the checkpoints count on each
    // sequence belonging to a commit that exists.
    EXPECT_EQ(s->competitive_sequence(), seq) << c.name;
  }
  // A profile receipt may repeat (every login writes one).
  QJsonObject st = s->competitive_state();
  EXPECT_TRUE(s->commit_competitive({}, st, QJsonObject{{"id", "profile-P1"}, {"kind", "profile"}}));
  EXPECT_TRUE(s->commit_competitive({}, st, QJsonObject{{"id", "profile-P1"}, {"kind", "profile"}}));
}

// While a settlement is open the store belongs to it: a second one, a save and a commit with
// another receipt are all refused. Saving in the middle would put half a settlement on disk with
// no journal to explain it.
TEST(ServerStoreSettlement, RollbackUndoesEverythingAndCommitWritesHeldLinesInOrder) {
  StoreDir d;
  auto s = d.open();
  s->put_profile("P1", profile("P1", 100));
  s->put_profile("P2", profile("P2", 100));
  ASSERT_TRUE(s->begin_settlement("m1"));
  EXPECT_FALSE(s->begin_settlement("m2"));
  zbk::test::edited(*s, "P1").insert("coins", 1);
  zbk::test::edited(*s, "P2").insert("coins", 2);
  // A line appended now is held back and not written. The rollback drops it, which is why the
  // index is still empty afterwards.
  s->append_jsonl("matches/index.jsonl", {{"n", 1}});
  EXPECT_FALSE(s->save_now());
  QJsonObject state = shaped();
  EXPECT_FALSE(s->commit_competitive({}, state, QJsonObject{{"id", "x"}, {"kind", "config"}}));
  // A match receipt is not enough; its id has to be the one the settlement was opened with.
  EXPECT_FALSE(s->commit_competitive({}, state, match_receipt("m2")));
  s->rollback_settlement();
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 100);
  EXPECT_EQ(json::i64(*s->find("P2"), "coins"), 100);
  EXPECT_TRUE(s->read_jsonl("matches/index.jsonl").isEmpty());

  // The rollback closed the first settlement, so the same match may be opened again.
  ASSERT_TRUE(s->begin_settlement("m1"));
  s->append_jsonl("matches/index.jsonl", {{"n", 1}});
  s->append_jsonl("fairplay/reports.jsonl", {{"n", 2}});
  s->append_jsonl("matches/index.jsonl", {{"n", 3}});
  // The held lines stay invisible to readers until the commit, so no log can name a match whose
  // payment did not happen.
  EXPECT_TRUE(s->read_jsonl("matches/index.jsonl").isEmpty());
  ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 150)}}, state, match_receipt("m1")));
  // A successful commit closes the settlement by itself; no separate call ends it.
  EXPECT_FALSE(s->settlement_open());
  const QJsonArray lines = s->read_jsonl("matches/index.jsonl");
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].toObject().value("n").toInt(), 1);
  EXPECT_EQ(lines[1].toObject().value("n").toInt(), 3);
  EXPECT_EQ(s->read_jsonl("fairplay/reports.jsonl").size(), 1);
  EXPECT_TRUE(s->save_now());
}

// Ledger rows go into the live ledger in place while a settlement is open; the original it
// would restore keeps the rows apart. Whatever the settlement did to the ledgers, a rollback
// puts each profile back as it was, and a copy taken meanwhile keeps what it saw.
TEST(ServerStoreSettlement, RollbackAfterLedgerRowsPutsBackEveryProfileExactly) {
  StoreDir d;
  auto s = d.open();
  for (const char* id : {"P0", "P1", "P2", "P3"}) s->put_profile(id, profile(id, 100));
  // The balance before and the coins held are both 100, so the row has a delta of 0. It is still
  // written, and it gives these two profiles a ledger that existed before the settlement.
  for (const char* id : {"P1", "P2"})
    s->record_coins(zbk::test::edited(*s, id), 100, "gift", QStringLiteral("gift:old-") + id);
  QJsonObject ledgerless = profile("P4", 100);
  ledgerless.insert("economy_transactions", QJsonValue::Null);
  s->put_profile("P4", ledgerless);
  // Whole copies of the five profiles, against which the rollback is compared member by member and
  // not just by coins.
  QHash<QString, QJsonObject> before;
  for (const char* id : {"P0", "P1", "P2", "P3", "P4"}) before.insert(id, *s->find(id));

  // Pays ten coins and records the row. The profile is looked up anew at each call, since adding
  // and removing profiles moves them and a reference kept from an earlier call could point
  // elsewhere.
  auto pay = [&](const QString& id, const QString& tid) {
    QJsonObject* p = &zbk::test::edited(*s, id);
    const qint64 coins = json::i64(*p, "coins");
    p->insert("coins", coins + 10);
    s->record_coins(*p, coins, "match_payout", tid);
  };
  ASSERT_TRUE(s->begin_settlement("m1"));
  pay("P1", "payout:m1");
  // Copied after one row and before the next. The ledger is edited in place, so this copy would
  // gain the second row too if it still shared the live data.
  const QJsonObject seen = *s->find("P1");
  // Profiles that come and go meanwhile move every later one to another place.
  s->remove_profile("P0");
  for (int i = 0; i < 64; ++i) s->put_profile(QStringLiteral("N%1").arg(i), profile(QStringLiteral("N%1").arg(i), 1));
  pay("P1", "payout:m1-bonus");
  pay("P1", "payout:m1");  // already there: no second row
  // A caller that puts the ledger together anew between two rows.
  pay("P2", "payout:m1");
  {
    // Takes an old row out and puts a new one in by hand, so the ledger no longer extends the one
    // the settlement began with. The rollback must bring gift:old-P2 back and not merely drop the
    // rows added since.
    QJsonObject* p = &zbk::test::edited(*s, "P2");
    QJsonObject rows = p->value("economy_transactions").toObject();
    rows.remove("gift:old-P2");
    rows.insert("fraud:x", QJsonObject{{"delta", -1}});
    p->insert("economy_transactions", rows);
  }
  pay("P2", "payout:m1-bonus");
  pay("P3", "payout:m1");  // a profile with no ledger yet
  pay("P4", "payout:m1");  // a ledger that is not an object
  const QJsonObject rows1 = test::ledger_rows(*s, "P1");
  EXPECT_EQ(rows1.keys(), (QStringList{"gift:old-P1", "payout:m1", "payout:m1-bonus"}));
  EXPECT_EQ(test::ledger_rows(*s, "P2").keys(), (QStringList{"fraud:x", "payout:m1", "payout:m1-bonus"}));
  EXPECT_EQ(seen.value("economy_transactions").toObject().keys(), (QStringList{"gift:old-P1", "payout:m1"}))
      << "a copy taken between two rows changed under its holder";
  s->rollback_settlement();
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    ASSERT_NE(s->find(it.key()), nullptr) << it.key().toStdString();
    EXPECT_EQ(*s->find(it.key()), it.value()) << it.key().toStdString();
  }
  // P0 was removed and 64 others were added. Five again means that the rollback undoes arrivals
  // and departures as well as edits.
  EXPECT_EQ(s->profile_count(), 5);

  // The same rows once more, committed this time: they reach the file.
  ASSERT_TRUE(s->begin_settlement("m1"));
  // Starts from 100 again, so the rows repeat those of the first attempt: 100 to 110 for m1, then
  // 110 to 120 for the bonus. That is why they can be compared with rows1 whole, and why the coins
  // end at 120.
  pay("P1", "payout:m1");
  pay("P1", "payout:m1-bonus");
  QJsonObject state = shaped();
  ASSERT_TRUE(s->commit_competitive({{"P1", *s->find("P1")}}, state, match_receipt("m1")));
  ASSERT_TRUE(s->save_now());
  auto again = d.open();
  EXPECT_EQ(test::ledger_rows(*again, "P1"), rows1);
  EXPECT_EQ(json::i64(*again->find("P1"), "coins"), 120);
}

// Each text goes through the player id, the reason, the transaction id and the match id at once,
// so one that needs escaping or is not valid Unicode is tried as a key and as a value.
TEST(ServerStoreLedger, RowsKeepEveryTextExactlyWhateverItHolds) {
  StoreDir d;
  auto s = d.open();
  const QString texts[] = {
      "plain",
      "with \"quotes\" and \\ backslash",
      QString("nul") + QChar(0) + "tab\tline\n\x1f",
      "ação ✓ 🎲",
      QString("lone ") + QChar(0xD800) + "surrogate",
      "",
  };
  for (const QString& t : texts) {
    SCOPED_TRACE(t.toStdString());
    QJsonObject p = profile(t, 100);
    p.insert("coins", 150);
    const QString tid = "payout:" + t;
    // The extra fields are stored as text whatever they come in as: 42 becomes "42" and 1.5
    // becomes "1.5". The amounts stay numbers, which the type check below confirms.
    s->record_coins(p, 100, "reason " + t, tid, QJsonObject{{"match_id", t}, {"item_id", 42}, {"actor", 1.5}});
    const QJsonObject row = p.value("economy_transactions").toObject().value(tid).toObject();
    // The coins are set before the call and the old balance is passed in, so the delta is worked
    // out from the two: 150 less 100 is 50.
    const QJsonObject expected{{"transaction_id", tid},
                               {"player_id", t},
                               {"currency", "VIRTUAL_COINS"},
                               {"before", 100},
                               {"delta", 50},
                               {"after", 150},
                               {"reason", "reason " + t},
                               {"timestamp", d.clock.unix_time()},
                               {"source", "authoritative_game_server"},
                               {"match_id", t},
                               {"item_id", "42"},
                               {"actor", "1.5"}};
    EXPECT_EQ(row, expected);
    EXPECT_EQ(row.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
      EXPECT_EQ(row.value(it.key()).type(), it.value().type()) << it.key().toStdString();
    // A second row under the same id changes nothing.
    const QJsonObject before = p;
    // The coins are changed for the call and then put back, so any difference left in the
    // comparison would have to come from the ledger. A row that is already there wins over a later
    // one with the same id.
    p.insert("coins", 10);
    s->record_coins(p, 150, "again", tid);
    p.insert("coins", 150);
    EXPECT_EQ(p, before);
  }
}

// The seats of one settlement share its texts; each row still names its own player, and a
// profile whose id is not text gets an empty one, as before.
TEST(ServerStoreLedger, SeatsShareTheSettlementsTextsButEachRowNamesItsPlayer) {
  StoreDir d;
  auto s = d.open();
  QJsonObject odd = profile("P3", 100);
  // A number where text is expected: the row gets an empty player id, not "7" and not the id of
  // the seat before it.
  odd.insert("player_id", 7);
  QJsonObject seats[] = {profile("P1", 100), profile("P2", 100), odd};
  for (QJsonObject& p : seats) {
    p.insert("coins", 130);
    s->record_coins(p, 100, "match_payout", "payout:m1", QJsonObject{{"match_id", "m1"}});
  }
  const QString expected_players[] = {"P1", "P2", ""};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QJsonObject row = seats[i].value("economy_transactions").toObject().value("payout:m1").toObject();
    EXPECT_EQ(row.value("player_id"), QJsonValue(expected_players[i]));
    EXPECT_EQ(row.value("transaction_id"), QJsonValue("payout:m1"));
    EXPECT_EQ(row.value("reason"), QJsonValue("match_payout"));
    EXPECT_EQ(row.value("match_id"), QJsonValue("m1"));
    // Each seat went from 100 to 130 on its own, so the shared texts did not bring along amounts
    // of another seat.
    EXPECT_EQ(json::i64(row, "delta"), 30);
  }
}

// A receipt file is named after its id, so a file whose content names another id cannot be trusted
// to answer either way. The store stops writing then, since taking it as "not settled" could pay
// the match twice.
TEST(ServerStoreReceipts, CorruptReceiptStopsAllWrites) {
  StoreDir d;
  {
    auto s = d.open();
    QJsonObject state = shaped();
    ASSERT_TRUE(s->commit_competitive({}, state, match_receipt("m1")));
    ASSERT_TRUE(s->save_now());
  }
  const QStringList files = QDir(d.path() + "/competitive_receipts").entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  write_json(d.path() + "/competitive_receipts/" + files[0], QJsonObject{{"id", "other"}});
  auto s = d.open();
  // The opening itself succeeds: the mismatch comes to light when the receipt is looked up, and it
  // is from then on that saves are refused.
  ASSERT_EQ(s->load_error(), "");
  EXPECT_TRUE(s->competitive_receipt("m1").isEmpty());
  EXPECT_EQ(s->load_error(), "competitive_receipt_corrupt");
  EXPECT_FALSE(s->last_save_ok());
  EXPECT_FALSE(s->save_now());
}

TEST(ServerStoreReceipts, FileNamesAreTheDigestOfTheIdsUtf8WhateverItsCharacters) {
  // Short Latin-1 ids are encoded by the store itself; longer ones and any other character take
  // Qt's UTF-8. Both must name the files as they always were.
  const QString ids[] = {
      QStringLiteral("m1"),
      QString::fromUtf8("partida-\u00e7\u00e3\u0080\u00ff"),
      QString(128, QChar(0xe9)),  // the longest the stack buffer takes, every character two bytes
      QString(129, QLatin1Char('x')),
      QString::fromUtf8("jogo-\u20ac"),
      QString::fromUtf8("mesa-\U0001F600"),
  };
  StoreDir d;
  QStringList want;
  {
    auto s = d.open();
    for (const QString& id : ids) {
      QJsonObject state = s->competitive_state();
      ASSERT_TRUE(s->commit_competitive({}, state, match_receipt(id))) << id.toStdString();
      // The expected name is worked out with Qt alone, apart from the store's own encoding, so the
      // two ways can disagree here if one is wrong.
      want << QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex()) + ".json";
    }
    ASSERT_TRUE(s->save_now());
  }
  QStringList files = QDir(d.path() + "/competitive_receipts").entryList(QDir::Files);
  files.sort();
  // The folder lists its files by name while the ids were committed in the order above, so both
  // lists are sorted before they are compared.
  want.sort();
  EXPECT_EQ(files, want);
  auto s = d.open();
  // Looking each id up after a restart shows that reading forms the same file name as writing did.
  for (const QString& id : ids) EXPECT_EQ(s->competitive_receipt(id).value("id").toString(), id) << id.toStdString();
}

// Covers the numbers a load has to replace: one held by two accounts, a reserved one and one of
// nine digits. The accounts keep their ids; only the public number changes.
TEST(ServerStorePublicIds, IndexKeepsUniqueNumbersAndResolvesShortForms) {
  StoreDir d;
  QJsonObject a = profile("PA", 1), b = profile("PB", 1), r = profile("PR", 1), q = profile("PQ", 1);
  a.insert("public_id", "00000042");
  b.insert("public_id", "00000042");
  r.insert("public_id", "00000002");  // reserved, not this account's
  q.insert("public_id", "123456789");
  write_json(d.path() + "/profiles.json", {{"PA", a}, {"PB", b}, {"PR", r}, {"PQ", q}});
  auto s = d.open();
  const QString pa = s->find("PA")->value("public_id").toString();
  const QString pb = s->find("PB")->value("public_id").toString();
  const QString pr = s->find("PR")->value("public_id").toString();
  // Compares two truths and not two numbers: if PA kept 00000042 then PB must have lost it, and if
  // PA lost it then PB must have it. Both keeping it, or neither, fails.
  EXPECT_EQ(pa == "00000042", pb != "00000042");  // one of the two keeps it, the other is renumbered
  EXPECT_NE(pr, "00000002");
  EXPECT_NE(s->find("PQ")->value("public_id").toString(), "123456789");
  for (const QString& n : {pb, pr}) {
    // When PB is the one that kept its number, its leading zeros are right, so only newly given
    // numbers are held to eight digits without a zero in front.
    if (n == "00000042") continue;
    EXPECT_EQ(n.size(), 8);
    EXPECT_NE(n[0], QLatin1Char('0'));
  }
  // The new numbers exist in memory only, so the store must know that it has something to save.
  EXPECT_TRUE(s->dirty());

  const QString owner = pa == "00000042" ? "PA" : "PB";
  // A short number is filled with zeros on the left up to eight digits, so "42" finds 00000042.
  // Blanks around a number are dropped, and a text that is a profile's own id resolves to itself.
  EXPECT_EQ(s->resolve_player("42"), owner);
  EXPECT_EQ(s->resolve_player(" 00000042 "), owner);
  EXPECT_EQ(s->resolve_player("PQ"), "PQ");
  EXPECT_EQ(s->resolve_player("000000042"), "");  // nine digits are looked up unchanged
  EXPECT_EQ(s->resolve_player(pr), "PR");
  EXPECT_EQ(s->resolve_player("nobody"), "");
}

// Rows that are old enough leave the profile for a file of their own, except some kinds that stay
// whatever their age. The archive must take a row once, even when a journal written before the
// move puts the row back into the profile.
TEST(ServerStoreCompaction, OldRowsMoveToTheLedgerFileOnceEvenAfterAReplay) {
  StoreDir d;
  const double now = d.clock.unix_time();
  auto row = [&](const QString& id, double age) {
    return QJsonObject{{"transaction_id", id}, {"delta", 5}, {"timestamp", now - age}};
  };
  QJsonObject p = profile("P1", 10);
  // initial:P1 and tutorial_reward are by far the oldest and must stay. entry:m1 is thirty days
  // and one second old (2592001 seconds) and must go, while payout:m2 is recent.
  p.insert("economy_transactions", QJsonObject{{"initial:P1", row("initial:P1", 9e6)},
                                               {"entry:m1", row("entry:m1", 2592001)},
                                               {"payout:m2", row("payout:m2", 100)},
                                               {"tutorial_reward", row("tutorial_reward", 9e6)}});
  QJsonObject events;
  // Five ids are 200000 seconds old and 605 are ten seconds old. Dropping the old ones still
  // leaves more than 600, so the 600 found after the load show a limit on the number as well as on
  // the age.
  for (int i = 0; i < 610; ++i) events.insert(QStringLiteral("e%1").arg(i), now - (i < 5 ? 200000 : 10));
  p.insert("analytics_event_ids", events);
  write_json(d.path() + "/profiles.json", {{"P1", p}});
  // A journal still carrying the old row: replaying it must not archive the row twice.
  write_json(d.path() + "/competitive_transactions/" + journal_name(1), journal(1, {{"P1", p}}, "j1"));
  {
    auto s = d.open();
    const QJsonObject rows = test::ledger_rows(*s, "P1");
    EXPECT_EQ(rows.keys(), (QStringList{"initial:P1", "payout:m2", "tutorial_reward"}));
    EXPECT_EQ(s->find("P1")->value("analytics_event_ids").toObject().size(), 600);
    EXPECT_FALSE(s->find("P1")->value("analytics_event_ids").toObject().contains("e0"));
  }
  // Journal 2 is newer than P1's checkpoint, so its patch is applied and brings entry:m1 back. The
  // compaction that follows has to notice that the row is already in the archive.
  write_json(d.path() + "/competitive_transactions/" + journal_name(2), journal(2, {{"P1", p}}, "j2"));
  auto s = d.open();
  const QJsonArray archived = s->read_jsonl("ledger/P1.jsonl");
  ASSERT_EQ(archived.size(), 1);
  EXPECT_EQ(archived[0].toObject().value("transaction_id").toString(), "entry:m1");
  EXPECT_FALSE(test::ledger_rows(*s, "P1").contains("entry:m1"));
}

// The row is removed from the profile only after the archive has taken it. Both cases make the
// archive fail, one before any byte is written and one part way through a line, and in both the
// profile must keep its rows.
TEST(ServerStoreCompaction, OldRowsStayInTheProfileWhenTheArchiveCannotBeWritten) {
  const QByteArray earlier = R"({"transaction_id":"gift:old","delta":0})"
                             "\n";
  struct Case {
    const char* name;
    bool file_size_limit;  // the archive takes only a few more bytes: the write stops part way
  };
  for (const Case& c : {Case{"ledger folder is a plain file", false}, Case{"archive cut short", true}}) {
    StoreDir d;
    const double now = d.clock.unix_time();
    QJsonObject p = profile("P1", 10);
    // These rows carry no transaction_id, yet the archive lines read below have one: it is taken
    // from the row's key in the ledger.
    p.insert("economy_transactions", QJsonObject{{"entry:m1", QJsonObject{{"delta", 5}, {"timestamp", now - 2592001}}},
                                                 {"gift:g1", QJsonObject{{"delta", 5}, {"timestamp", now - 2592002}}}});
    auto s = d.open();
    s->put_profile("P1", p);
    if (c.file_size_limit) {
      ASSERT_TRUE(QDir().mkpath(d.path() + "/ledger"));
      ASSERT_TRUE(write_file_atomic(d.path() + "/ledger/P1.jsonl", earlier));
      rlimit old{};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
      rlimit small = old;
      // Only the soft limit is lowered, so the process may raise it again afterwards. Ten bytes
      // more than the file has is too little for even one row.
      small.rlim_cur = static_cast<rlim_t>(earlier.size() + 10);
      // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
      // ignored, the write fails with an error instead, and that is the case wanted here, so this
      // has to come before the limit.
      const auto prev_handler = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      s->compact_profiles();
      ::setrlimit(RLIMIT_FSIZE, &old);
      // The limit is put back first and the signal after it, so no write in between can meet the
      // limit with the default handling.
      std::signal(SIGXFSZ, prev_handler);
    } else {
      // A plain file under the folder's name keeps the folder from being made; removing it
      // afterwards lets the second compaction succeed.
      ASSERT_TRUE(write_file_atomic(d.path() + "/ledger", "x"));
      s->compact_profiles();
      ASSERT_TRUE(QFile::remove(d.path() + "/ledger"));
    }
    const QJsonObject rows = test::ledger_rows(*s, "P1");
    EXPECT_EQ(rows.keys(), (QStringList{"entry:m1", "gift:g1"})) << c.name;

    // Once the archive can be written again the rows move there, each once.
    s->compact_profiles();
    EXPECT_TRUE(test::ledger_rows(*s, "P1").isEmpty()) << c.name;
    QStringList ids;
    for (const QJsonValue& v : s->read_jsonl("ledger/P1.jsonl"))
      ids.append(v.toObject().value("transaction_id").toString());
    ids.sort();
    // The piece of a line left by the cut write must not count as a row, nor spoil the first row
    // written after it. gift:old, which was there before, is still present once.
    EXPECT_EQ(ids, c.file_size_limit ? QStringList({"entry:m1", "gift:g1", "gift:old"})
                                     : QStringList({"entry:m1", "gift:g1"}))
        << c.name;
  }
}

// A repack pass rebuilds profiles in steps; repack_step takes the most it may rebuild and returns
// how many it did. A rebuilt profile must be equal to the one before, and one unchanged since its
// last rebuild is passed over.
TEST(ServerStoreRepack, RebuildsOnlyTheProfilesChangedSinceTheyWereReadAndChangesNone) {
  StoreDir d;
  {
    auto s = d.open();
    for (int i = 0; i < 5; ++i) s->put_profile(QStringLiteral("P%1").arg(i), profile(QStringLiteral("P%1").arg(i), i));
    ASSERT_TRUE(s->save_now());
  }
  auto s = d.open();
  // Copies of all profiles by id, taken before and after the pass to show that rebuilding altered
  // none.
  auto all = [&s] {
    std::map<QString, QJsonObject> out;
    s->for_each([&out](const QString& id, const QJsonObject& p) { out[id] = p; });
    return out;
  };
  // The load itself stamps these older profiles: once rebuilt they are whole.
  s->start_repack();
  EXPECT_EQ(s->repack_step(100), 5);
  s->start_repack();
  EXPECT_EQ(s->repack_step(100), 0);
  EXPECT_TRUE(s->repack_done());

  // Three edited profiles and the new P9 make four to rebuild. P0 and P2 are untouched since the
  // last pass and must not be counted.
  for (int i : {1, 3, 4}) {
    QJsonObject* p = &zbk::test::edited(*s, QStringLiteral("P%1").arg(i));
    p->insert("coins", 500 + i);
    s->record_coins(*p, i, "gift", QStringLiteral("gift:%1").arg(i));
  }
  s->put_profile("P9", profile("P9", 9));
  const auto before = all();
  ASSERT_TRUE(s->begin_settlement("open"));
  s->start_repack();
  // Replacing a profile while a settlement is open would separate it from the original kept for a
  // rollback, so the pass does nothing and waits without being finished.
  EXPECT_EQ(s->repack_step(100), 0) << "a settlement holds its originals";
  s->rollback_settlement();
  // Two of the four are done, so the pass is not over; the next step has room for a hundred and
  // finds the remaining two.
  EXPECT_EQ(s->repack_step(2), 2);
  EXPECT_FALSE(s->repack_done());
  EXPECT_EQ(s->repack_step(100), 2);
  EXPECT_TRUE(s->repack_done());
  EXPECT_EQ(all(), before);
  s->start_repack();
  EXPECT_EQ(s->repack_step(100), 0);

  // A rebuilt profile changed later reaches the disk; the others as they were.
  zbk::test::edited(*s, "P3").insert("coins", 777);
  ASSERT_TRUE(s->save_now());
  // The store is dropped and opened again, so what is compared now was read from the files.
  s.reset();
  s = d.open();
  EXPECT_EQ(json::i64(*s->find("P3"), "coins"), 777);
  EXPECT_EQ(*s->find("P4"), before.at("P4"));
  EXPECT_EQ(*s->find("P0"), before.at("P0"));
}

// The older profiles are filled from two sources: the match index gives results, wins and
// earnings, and the logs of the matches give the captures. A figure that a profile already has is
// not worked out again.
TEST(ServerStorePublicMetrics, NewProfilesStartAtZeroAndOlderOnesAreFilledOnceAtLoad) {
  StoreDir d;
  {
    auto s = d.open();
    const QJsonObject fresh = s->create_profile("inst", "Ana", 1, "PT");
    const QJsonObject stats = fresh.value("stats").toObject();
    // QJsonValue(0) differs from a key that is missing, so this checks that the zeros are written
    // into the new profile and not merely assumed by a reader.
    for (const char* k : {"team_wins", "wins_2p", "wins_4p", "kills"}) EXPECT_EQ(stats.value(k), QJsonValue(0)) << k;
    EXPECT_EQ(stats.value("metrics_partial"), QJsonValue(false));
    EXPECT_EQ(fresh.value("total_earnings"), QJsonValue(0));
  }
  // Older profiles: "old" lacks everything and played M1 and M2 (M2 with "twin", who lacks only
  // the earnings); "done" already has its figures, which stay although the index names it too.
  QJsonObject old = profile("Pold", 10);
  old.insert("stats", QJsonObject{{"matches", 3}});
  QJsonObject twin = profile("Ptwin", 10);
  twin.insert("stats", QJsonObject{{"matches", 1}, {"kills", 7}});
  QJsonObject done = profile("Pdone", 10);
  done.insert("stats", QJsonObject{{"matches", 1}, {"kills", 4}, {"wins_2p", 1}});
  done.insert("total_earnings", 77);
  write_json(d.path() + "/profiles.json", {{"Pold", old}, {"Ptwin", twin}, {"Pdone", done}});
  QByteArray index;
  // Adds one line to the index, with an entry of 100 coins for both matches. The line break at the
  // end matters, since the index is read line by line.
  auto row = [&](const char* id, int players, bool team, const QJsonObject& results) {
    index += QJsonDocument(QJsonObject{{"match_id", id},
                                       {"entry", 100},
                                       {"settings", QJsonObject{{"players", players}, {"team", team}}},
                                       {"results", results}})
                 .toJson(QJsonDocument::Compact) +
             "\n";
  };
  // `arm` ties the player to the captures in the match's log, and `delta` is the net change in
  // coins, after the entry was paid.
  auto seat = [](int arm, int rank, int delta) {
    return QJsonObject{{"arm", arm}, {"rank", rank}, {"coins_delta", delta}};
  };
  row("M1", 2, false, {{"Pold", seat(0, 1, 100)}, {"Pdone", seat(1, 2, -100)}});
  row("M2", 4, true, {{"Pold", seat(2, 1, 50)}, {"Ptwin", seat(0, 1, 50)}});
  ensure_folder(d.path() + "/matches");
  ASSERT_TRUE(write_file_atomic(d.path() + "/matches/index.jsonl", index));
  // One capture by arm 0 and one by arm 1. Only the first belongs to Pold, who sat at arm 0; the
  // other is Pdone's.
  ASSERT_TRUE(write_file_atomic(d.path() + "/matches/M1.jsonl", R"({"type":"CAPTURE","data":{"arm":0}})"
                                                                "\n"
                                                                R"({"type":"CAPTURE","data":{"arm":1}})"
                                                                "\n"));
  ASSERT_TRUE(write_file_atomic(d.path() + "/matches/M2.jsonl", R"({"type":"CAPTURE","data":{"arm":2}})"
                                                                "\n"
                                                                R"({"type":"MOVE","data":{"arm":2}})"
                                                                "\n"
                                                                R"({"type":"CAPTURE","data":{"arm":0}})"
                                                                "\n"));
  auto s = d.open();
  const QJsonObject o = s->find("Pold")->value("stats").toObject();
  EXPECT_EQ(o.value("wins_2p").toInt(), 1);
  EXPECT_EQ(o.value("wins_4p").toInt(), 1);
  EXPECT_EQ(o.value("team_wins").toInt(), 1);
  // One capture at arm 0 in M1 and one at arm 2 in M2. The MOVE of arm 2 is not a capture, and arm
  // 0 in M2 is Ptwin's.
  EXPECT_EQ(o.value("kills").toInt(), 2);
  EXPECT_TRUE(o.value("metrics_partial").toBool()) << "two of three matches are on record";
  // Earnings are what came back, entry included: M1 gives 100 + 100 = 200 and M2 gives 50 + 100 =
  // 150.
  EXPECT_EQ(json::i64(*s->find("Pold"), "total_earnings"), 200 + 150);
  const QJsonObject t = s->find("Ptwin")->value("stats").toObject();
  EXPECT_EQ(t.value("kills").toInt(), 7) << "a figure present is kept";
  EXPECT_EQ(t.value("wins_4p").toInt(), 1);
  // The profile counts one match and the index holds one for it, so its figures are complete; Pold
  // counts three against two on record.
  EXPECT_FALSE(t.value("metrics_partial").toBool());
  EXPECT_EQ(json::i64(*s->find("Ptwin"), "total_earnings"), 150);
  EXPECT_EQ(s->find("Pdone")->value("stats"), done.value("stats"));
  EXPECT_EQ(json::i64(*s->find("Pdone"), "total_earnings"), 77);
  EXPECT_EQ(s->fill_public_metrics(), 0) << "nothing is left to fill after the load";
}

// A stop in the middle of an append leaves a last line without its end. If the next row were
// simply added, it would join the torn piece and both would be unreadable, so the append has to
// begin with a line break.
TEST(ServerStoreLogs, TornLastLineIsSkippedAndTheNextAppendStartsANewLine) {
  StoreDir d;
  auto s = d.open();
  ASSERT_TRUE(write_file_atomic(d.path() + "/matches/index.jsonl", "{\"a\":1}\n{\"b\":"));
  EXPECT_EQ(s->read_jsonl("matches/index.jsonl").size(), 1);
  s->append_jsonl("matches/index.jsonl", {{"c", 3}});
  const QJsonArray rows = s->read_jsonl("matches/index.jsonl");
  // The rows with "a" and "c"; the torn one between them stays in the file and is passed over.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].toObject().value("c").toInt(), 3);
  // A log that does not exist reads as an empty one, so callers need no check of their own.
  EXPECT_TRUE(s->read_jsonl("missing.jsonl").isEmpty());
}

TEST(ServerStoreSave, DirtyTimerSavesWithinTwoSecondsAndRightAfterAQuietSpell) {
  StoreDir d;
  auto s = d.open();
  s->put_profile("P1", profile("P1", 10));
  s->change("P1").commit();  // due for the periodic save
  // One second is short of the interval of two, so nothing is written yet. The 1.1 that follows
  // brings the total to 2.1, and the save runs inside that tick.
  s->tick(1.0);
  EXPECT_FALSE(QFileInfo::exists(d.path() + "/profiles.json"));
  s->tick(1.1);
  EXPECT_TRUE(QFileInfo::exists(d.path() + "/profiles.json"));
  EXPECT_FALSE(s->dirty());
  // A quiet spell lets the next change go out on the next tick.
  s->tick(5.0);
  zbk::test::edited(*s, "P1").insert("coins", 11);
  // The five quiet seconds already used up the interval, so a tick of 16 milliseconds is enough. A
  // lone change after a pause does not wait two more seconds.
  s->tick(0.016);
  EXPECT_FALSE(s->dirty());
  auto again = d.open();
  EXPECT_EQ(json::i64(*again->find("P1"), "coins"), 11);
}

namespace {

// Ids that sort in the order they are made, as the runs of a save take them.
QString run_id(int i) {
  // Three digits with leading zeros: P005 comes before P010, whereas P5 would sort after P10 and
  // the profiles would fall into other runs than the tests expect.
  return QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Seventy profiles, three runs of a save, each with its number as its coins; what each holds.
QMap<QString, qint64> put_three_runs(ServerStore& s) {
  QMap<QString, qint64> coins;
  for (int i = 0; i < 70; ++i) {
    s.put_profile(run_id(i), profile(run_id(i), i));
    coins[run_id(i)] = i;
  }
  return coins;
}

// Opens stores that change memory at once and leave the disk to a writer thread. A test has to
// call drain_writer() to have the files written, and then pickup() to hear the results. open() is
// still there for a plain store on the same folder, to read what reached the disk.
struct DeferredDir : StoreDir {
  std::unique_ptr<ServerStore> open_deferred() {
    ServerStore::Options o;
    o.deferred = true;
    skip_migration();
    return std::make_unique<ServerStore>(tmp.path(), &clock, o);
  }
};

// Three runs of profiles in a deferred store, the coins each should hold, and the ways a test
// changes one and lets the periodic save reach the disk.
struct ThreeRuns : DeferredDir {
  // The order of the members matters: the store is opened through the base, which is complete by
  // now, and `expected` is filled through the store. At the end the store goes before the folder
  // and the clock it uses.
  std::unique_ptr<ServerStore> s = open_deferred();
  QMap<QString, qint64> expected = put_three_runs(*s);
  // Changes the store and the expectation together, so the later comparison needs no list of what
  // was edited.
  void change(int i, qint64 coins) {
    zbk::test::edited(*s, run_id(i)).insert("coins", coins);
    expected[run_id(i)] = coins;
  }
  void save() {
    // 2.1 seconds pass the save interval, so this tick queues the save. Draining waits until it is
    // written, and the pickup lets the store take the result; without it the save would still
    // count as under way.
    s->tick(2.1);
    s->drain_writer();
    s->pickup();
  }
};
}  // namespace

TEST(ServerStoreDeferred, CommitAppliesAtOnceAndIsConfirmedOnlyByTheNextPickup) {
  DeferredDir d;
  auto s = d.open_deferred();
  s->put_profile("P1", profile("P1", 100));
  QJsonObject state = shaped();
  ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 250)}}, state, match_receipt("m1")));
  std::vector<bool> heard;
  // Registered right after the commit it belongs to. It is told true or false once the fate of
  // that commit is known.
  s->after_commit([&](bool ok) { heard.push_back(ok); });
  // In memory at once, on disk later: the receipt answers from memory meanwhile.
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 250);
  EXPECT_FALSE(s->competitive_receipt("m1").isEmpty());
  EXPECT_TRUE(s->commit_unconfirmed());
  s->drain_writer();
  EXPECT_TRUE(heard.empty()) << "confirmations wait for the frame's pickup";
  // The journal is already on disk here, yet nobody has been told: the callbacks run on the thread
  // that calls pickup(), not on the writer's.
  EXPECT_EQ(d.journals(), QStringList{journal_name(1)});
  s->pickup();
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_FALSE(s->commit_unconfirmed());
}

// The receipts on disk are listed once and then known in memory: a match settled before a
// restart, or earlier in this run, is refused again, whatever else lies in the folder.
TEST(ServerStoreDeferred, ReceiptsOnDiskRefuseARepeatBeforeAndAfterARestart) {
  DeferredDir d;
  {
    auto s = d.open_deferred();
    s->put_profile("P1", profile("P1", 100));
    QJsonObject state = shaped();
    ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 150)}}, state, match_receipt("m1")));
    // The save writes m1's receipt as a file, which is what the next store will find in the
    // folder.
    ASSERT_TRUE(s->save_now());
  }
  const QString folder = d.path() + "/competitive_receipts/";
  write_file_atomic(folder + "notes.json", "{}");
  // This name has the length of a digest but z is not a hex digit, and notes.json has neither.
  // Both must be passed over when the folder is listed, without counting as a damaged receipt.
  write_file_atomic(folder + QString(64, QLatin1Char('z')) + ".json", "{}");
  auto s = d.open_deferred();
  QJsonObject state = s->competitive_state();
  EXPECT_FALSE(s->commit_competitive({{"P1", profile("P1", 200)}}, state, match_receipt("m1"))) << "before the restart";
  ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 200)}}, state, match_receipt("m2")));
  ASSERT_TRUE(s->save_now());  // m2's receipt leaves memory for the folder
  EXPECT_FALSE(s->commit_competitive({{"P1", profile("P1", 300)}}, state, match_receipt("m2"))) << "in this run";
  ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 300)}}, state, match_receipt("m3")));
  EXPECT_EQ(s->competitive_receipt("m1").value("id").toString(), "m1");
  // An id that was never committed gives an empty receipt, and the check at the end shows that
  // asking for it raised no error.
  EXPECT_TRUE(s->competitive_receipt("m4").isEmpty());
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 300);
  EXPECT_TRUE(s->load_error().isEmpty());
}

// Callbacks may be costly, so a pickup with a deadline spreads them over frames. Confirming the
// commits is not spread: all five are settled in the first pickup, and only the telling is put
// off.
TEST(ServerStoreDeferred, PickupWithADeadlineRunsCallbacksInOrderAndTheRestAtTheNextPickup) {
  DeferredDir d;
  auto s = d.open_deferred();
  std::vector<int> heard;
  auto commit = [&](int k) {
    QJsonObject state = s->competitive_state();
    const QString id = QStringLiteral("P%1").arg(k);
    ASSERT_TRUE(
        s->commit_competitive({{id, profile(id, 100 + k)}}, state, match_receipt(QStringLiteral("m%1").arg(k))));
    // k is captured by value, since each callback runs long after its call has returned; a
    // negative number would mark a commit reported as lost.
    s->after_commit([&heard, k](bool ok) { heard.push_back(ok ? k : -k); });
  };
  for (int k = 1; k <= 5; ++k) commit(k);
  s->drain_writer();
  // Every read of the clock takes a millisecond, as a busy frame sees time pass.
  d.clock.set_read_step_ms(1);
  const int64_t deadline = d.clock.monotonic_ms() + 2;
  s->pickup(deadline);
  EXPECT_EQ(heard, (std::vector<int>{1, 2}));
  EXPECT_FALSE(s->commit_unconfirmed()) << "confirmed in full; only the announcements wait";
  // Past its deadline, a pickup still runs one.
  s->pickup(0);
  // A deadline that has already passed still lets one callback through. Otherwise a server that is
  // late in each frame would never get to the rest.
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));
  // With nothing left to confirm, a callback still waits behind the announcements left over.
  s->after_commit([&heard](bool ok) { heard.push_back(ok ? 100 : -100); });
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));
  commit(6);
  s->drain_writer();
  s->pickup();
  // No deadline this time, so all that waits runs: 4 and 5 from before, then the 100 queued behind
  // them, then commit 6.
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, 4, 5, 100, 6})) << "those left over go first";
  s->after_commit([&heard](bool ok) { heard.push_back(ok ? 7 : -7); });
  EXPECT_EQ(heard.back(), 7) << "and once none is left, at once";
}

TEST(ServerStoreDeferred, LostJournalUndoesItAndEveryLaterCommitThenWritingResumes) {
  DeferredDir d;
  auto s = d.open_deferred();
  s->put_profile("P1", profile("P1", 100));
  s->put_profile("P2", profile("P2", 200));
  ASSERT_TRUE(s->save_now());
  const QString journals = d.path() + "/competitive_transactions";
  ASSERT_TRUE(QDir(journals).removeRecursively());
  // A plain file in place of the folder makes each journal write fail until it is removed; the
  // commits themselves still return true, as they only change memory and queue the work.
  ASSERT_TRUE(write_file_atomic(journals, "x"));

  std::vector<std::pair<QString, bool>> heard;
  QJsonObject state = s->competitive_state();
  ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 111)}}, state, match_receipt("a")));
  s->after_commit([&](bool ok) { heard.emplace_back("a", ok); });
  // Hands the first commit to the writer as a frame of its own, so the second is queued separately
  // and is lost because of the one before it.
  s->publish();  // one frame
  state = s->competitive_state();
  ASSERT_TRUE(s->commit_competitive({{"P2", profile("P2", 222)}}, state, match_receipt("b")));
  s->after_commit([&](bool ok) { heard.emplace_back("b", ok); });
  s->append_jsonl("matches/index.jsonl", {{"after", "b"}});
  s->drain_writer();
  s->pickup();

  // The second commit was built on the first: both are undone, oldest told first.
  EXPECT_EQ(heard, (std::vector<std::pair<QString, bool>>{{"a", false}, {"b", false}}));
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 100);
  EXPECT_EQ(json::i64(*s->find("P2"), "coins"), 200);
  // Both numbers are given back. The commit made after the folder is restored starts from the same
  // sequence as the lost ones did, so no gap is left in the journals.
  EXPECT_EQ(s->competitive_sequence(), 0);
  EXPECT_TRUE(s->competitive_receipt("a").isEmpty());
  EXPECT_TRUE(s->competitive_receipt("b").isEmpty());
  EXPECT_TRUE(s->economic_outcomes().isEmpty()) << "outcomes recorded by lost commits";
  // The line was queued after commit b and may speak of it, so it shares its fate.
  EXPECT_TRUE(s->read_jsonl("matches/index.jsonl").isEmpty()) << "a line queued behind a lost commit";

  ASSERT_TRUE(QFile::remove(journals));
  ASSERT_TRUE(QDir().mkpath(journals));
  state = s->competitive_state();
  ASSERT_TRUE(s->commit_competitive({{"P1", profile("P1", 333)}}, state, match_receipt("c")));
  bool durable = false;
  s->after_commit([&](bool ok) { durable = ok; });
  s->drain_writer();
  s->pickup();
  // A loss does not close the store: as soon as the folder is back, the next commit is written and
  // confirmed.
  EXPECT_TRUE(durable);
  EXPECT_TRUE(s->save_now());
  auto again = d.open();
  EXPECT_EQ(json::i64(*again->find("P1"), "coins"), 333);
  EXPECT_FALSE(again->competitive_receipt("c").isEmpty());
  EXPECT_TRUE(again->competitive_receipt("a").isEmpty());
  EXPECT_EQ(again->economic_outcomes(), (QJsonObject{{"c", "settled"}}));
}

// The outcomes are kept apart from the state, so a lost commit has to undo its changes to them one
// by one. The three kinds are covered: one added by the caller, one changed, and one recorded by
// the match commit itself.
TEST(ServerStoreDeferred, LostCommitPutsBackTheOutcomesItChangedAndKeepsTheOnesBefore) {
  DeferredDir d;
  auto s = d.open_deferred();
  ASSERT_TRUE(s->save_now());
  QJsonObject state = s->competitive_state();
  state.insert("economic_outcomes", QJsonObject{{"kept", "cancelled"}, {"turned", "cancelled"}});
  ASSERT_TRUE(s->commit_competitive({}, state, QJsonObject{{"id", "c1"}, {"kind", "config"}}));
  // The first commit has to be confirmed before the folder is blocked, or it would be lost
  // together with the second.
  s->wait_idle();
  const QString journals = d.path() + "/competitive_transactions";
  ASSERT_TRUE(QDir(journals).removeRecursively());
  ASSERT_TRUE(write_file_atomic(journals, "x"));
  state = s->competitive_state();
  // The state names "turned" and "new" but not "kept". What follows shows that the outcomes given
  // are laid over those held and do not replace them, so "kept" survives.
  state.insert("economic_outcomes", QJsonObject{{"turned", "settled"}, {"new", "cancelled"}});
  ASSERT_TRUE(s->commit_competitive({}, state, match_receipt("m")));
  EXPECT_EQ(s->economic_outcomes(),
            (QJsonObject{{"kept", "cancelled"}, {"turned", "settled"}, {"new", "cancelled"}, {"m", "settled"}}));
  s->wait_idle();
  // "turned" is back to the value it had before and not merely dropped, while "new" and "m" are
  // gone.
  EXPECT_EQ(s->economic_outcomes(), (QJsonObject{{"kept", "cancelled"}, {"turned", "cancelled"}}));
}

// The commit has closed the settlement by the time the journal fails, so rollback_settlement() can
// no longer help. The store has to keep the originals of the settlement until the writer has
// confirmed it.
TEST(ServerStoreDeferred, LostSettlementCommitPutsBackEveryProfileItTouched) {
  DeferredDir d;
  auto s = d.open_deferred();
  s->put_profile("P1", profile("P1", 100));
  s->put_profile("P2", profile("P2", 100));
  s->put_profile("P3", profile("P3", 100));
  const QString journals = d.path() + "/competitive_transactions";
  ASSERT_TRUE(QDir(journals).removeRecursively());
  ASSERT_TRUE(write_file_atomic(journals, "x"));
  ASSERT_TRUE(s->begin_settlement("m1"));
  zbk::test::edited(*s, "P1").insert("coins", 150);
  zbk::test::edited(*s, "P2").insert("coins", 50);  // edited but left out of the patches
  s->append_jsonl("matches/index.jsonl", {{"m", 1}});
  QJsonObject state = shaped();
  ASSERT_TRUE(s->commit_competitive({{"P1", *s->find("P1")}}, state, match_receipt("m1")));
  EXPECT_FALSE(s->settlement_open());
  bool durable = true;
  s->after_commit([&](bool ok) { durable = ok; });
  s->drain_writer();
  s->pickup();
  EXPECT_FALSE(durable);
  // P2 shows why the patches are not enough to undo from: they name P1 alone, yet P2 had been
  // taken down to 50.
  for (const char* id : {"P1", "P2", "P3"}) EXPECT_EQ(json::i64(*s->find(id), "coins"), 100) << id;
  EXPECT_TRUE(s->competitive_receipt("m1").isEmpty());
  EXPECT_TRUE(s->read_jsonl("matches/index.jsonl").isEmpty());
}

// Ledger rows are added in place, while a queued save and a possible undo both need the ledger as
// it was earlier. The first half checks that the save keeps its moment, the second that the undo
// restores the ledgers exactly.
TEST(ServerStoreDeferred, LostCommitAfterLedgerRowsPutsBackTheLedgersAndASaveQueuedBeforeKeepsItsRows) {
  DeferredDir d;
  auto s = d.open_deferred();
  s->put_profile("P1", profile("P1", 100));
  s->put_profile("P2", profile("P2", 100));
  s->record_coins(zbk::test::edited(*s, "P1"), 100, "gift", "gift:old");
  ASSERT_TRUE(s->save_now());
  // Settles a match as the server would: opens it, pays five coins to each of two profiles with a
  // ledger row, and commits the edited profiles as patches.
  auto settle = [&](const QString& match) {
    EXPECT_TRUE(s->begin_settlement(match));
    QJsonObject patches;
    for (const char* id : {"P1", "P2"}) {
      QJsonObject* p = &zbk::test::edited(*s, id);
      const qint64 coins = json::i64(*p, "coins");
      p->insert("coins", coins + 5);
      s->record_coins(*p, coins, "match_payout", "payout:" + match);
      patches.insert(id, *p);
    }
    QJsonObject state = s->competitive_state();
    EXPECT_TRUE(s->commit_competitive(patches, state, match_receipt(match)));
  };
  // A save queued after the first settlement holds its rows while the second adds more.
  settle("m1");
  s->tick(2.1);
  ASSERT_TRUE(s->save_in_flight());
  settle("m2");
  s->wait_idle();
  QByteArray bytes;
  ASSERT_TRUE(read_file(d.path() + "/profiles.json", &bytes));
  // The save was queued between the two settlements, so the file holds payout:m1 and not
  // payout:m2, even though the second row was added before the writer was waited for.
  EXPECT_EQ(
      QJsonDocument::fromJson(bytes).object().value("P1").toObject().value("economy_transactions").toObject().keys(),
      (QStringList{"gift:old", "payout:m1"}));
  EXPECT_EQ(test::ledger_rows(*s, "P1").keys(), (QStringList{"gift:old", "payout:m1", "payout:m2"}));
  ASSERT_TRUE(s->save_now());

  QHash<QString, QJsonObject> before;
  for (const char* id : {"P1", "P2"}) before.insert(id, *s->find(id));
  const QString journals = d.path() + "/competitive_transactions";
  ASSERT_TRUE(QDir(journals).removeRecursively());
  ASSERT_TRUE(write_file_atomic(journals, "x"));
  settle("m3");
  bool durable = true;
  s->after_commit([&](bool ok) { durable = ok; });
  s->drain_writer();
  s->pickup();
  EXPECT_FALSE(durable);
  // The commit of m3 added a row and five coins to each profile. Comparing whole profiles shows
  // that both are gone and that the rows of m1 and m2 are not.
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    EXPECT_EQ(*s->find(it.key()), it.value()) << it.key().toStdString();
}

// The checkpoint of a commit is kept beside the profile, not stamped into it: the saved file
// must still carry it, a lost commit must take it back, and a replay must honour it.
TEST(ServerStoreDeferred, CommitCheckpointsReachTheSavedFileAndLeaveWithALostCommit) {
  DeferredDir d;
  const QString journals = d.path() + "/competitive_transactions";
  // Reads the checkpoint from the file and not from a store, because a store could answer from
  // what it keeps in memory. A profile whose entry has no such key counts as 0.
  auto saved_checkpoint = [&](const QString& id) {
    QByteArray bytes;
    EXPECT_TRUE(read_file(d.path() + "/profiles.json", &bytes));
    return json::i64(QJsonDocument::fromJson(bytes).object().value(id).toObject(), "_competitive_checkpoint_sequence");
  };
  {
    auto s = d.open_deferred();
    s->put_profile("P1", profile("P1", 100));
    s->put_profile("P2", profile("P2", 100));
    QJsonObject state = shaped();
    // A patch copied from the live profile, as callers build them.
    QJsonObject p1 = *s->find("P1");
    p1.insert("coins", 150);
    ASSERT_TRUE(s->commit_competitive({{"P1", p1}}, state, match_receipt("m1")));
    EXPECT_EQ(s->checkpoint("P1"), 1);
    EXPECT_EQ(s->checkpoint("P2"), 0);
    ASSERT_TRUE(s->save_now());
    EXPECT_EQ(saved_checkpoint("P1"), 1);
    EXPECT_EQ(saved_checkpoint("P2"), 0);

    // A whole profile put back later keeps the checkpoint its commit gave it.
    QJsonObject again = *s->find("P1");
    again.insert("nickname", "Ana");
    // The copy comes from find(), and the checkpoint is not part of it. Putting it back must not
    // reset the checkpoint to 0, or an old journal could be applied over it again.
    s->put_profile("P1", again);
    EXPECT_EQ(s->checkpoint("P1"), 1);

    // The next journal cannot be written: the commit and its checkpoint are undone.
    ASSERT_TRUE(QDir(journals).removeRecursively());
    ASSERT_TRUE(write_file_atomic(journals, "x"));
    state = s->competitive_state();
    QJsonObject lost = *s->find("P1");
    lost.insert("coins", 999);
    ASSERT_TRUE(s->commit_competitive({{"P1", lost}, {"P2", profile("P2", 5)}}, state, match_receipt("m2")));
    // The checkpoint moves with the commit and not with its confirmation, so it has to be taken
    // back together with the coins when the journal is lost.
    EXPECT_EQ(s->checkpoint("P1"), 2);
    s->drain_writer();
    s->pickup();
    EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 150);
    EXPECT_EQ(s->checkpoint("P1"), 1);
    // P2 had no commit before the lost one, so undoing has to bring back "none" and not some
    // earlier number.
    EXPECT_EQ(s->checkpoint("P2"), 0);
    ASSERT_TRUE(QFile::remove(journals));
    ASSERT_TRUE(QDir().mkpath(journals));

    // Sequence 2 again, written this time; then an ordinary change and a save that dies after
    // the profiles file is in place, before the journal it replaces is removed.
    state = s->competitive_state();
    QJsonObject p1b = *s->find("P1");
    p1b.insert("coins", 160);
    QJsonObject p2 = *s->find("P2");
    p2.insert("coins", 120);
    ASSERT_TRUE(s->commit_competitive({{"P1", p1b}, {"P2", p2}}, state, match_receipt("m3")));
    s->drain_writer();
    s->pickup();
    ASSERT_EQ(d.journals(), QStringList{journal_name(2)});
    QByteArray journal_bytes;
    // The journal is copied while it exists, since the save below removes it.
    ASSERT_TRUE(read_file(journals + "/" + journal_name(2), &journal_bytes));
    zbk::test::edited(*s, "P1").insert("coins", 170);
    ASSERT_TRUE(s->save_now());
    EXPECT_EQ(saved_checkpoint("P1"), 2);
    // Putting the journal back gives the folder a stop would leave after the profiles were saved
    // and before the journal was removed.
    ASSERT_TRUE(write_file_atomic(journals + "/" + journal_name(2), journal_bytes));
  }
  // The replayed journal is at the saved checkpoints: it does not take P1 back to 160.
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  // The journal's sequence 2 equals P1's saved checkpoint, and equal already counts as applied.
  // Taking the patch again would undo the change to 170 that came after it.
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 170);
  EXPECT_EQ(json::i64(*s->find("P2"), "coins"), 120);
  EXPECT_EQ(s->checkpoint("P1"), 2);
  EXPECT_TRUE(d.journals().isEmpty());
}

TEST(ServerStoreDeferred, PeriodicSaveIsQueuedOnceAndChangesMeanwhileGoIntoTheNext) {
  DeferredDir d;
  auto s = d.open_deferred();
  s->put_profile("P1", profile("P1", 10));
  s->change("P1").commit();  // due for the periodic save
  s->tick(2.1);
  EXPECT_TRUE(s->save_in_flight());
  // The changes were handed to the save, so nothing is waiting, although nothing has been
  // confirmed yet either.
  EXPECT_FALSE(s->dirty());
  zbk::test::edited(*s, "P1").insert("coins", 11);
  s->tick(2.1);  // one save at a time: this change waits for the next
  s->drain_writer();
  s->pickup();
  EXPECT_FALSE(s->save_in_flight());
  // The change to 11 came after the save had taken its copy. The end of that save must not clear
  // it, or 11 would never be written.
  EXPECT_TRUE(s->dirty());
  EXPECT_TRUE(s->last_save_ok());
  // The first save wrote the value of its own moment, 10, and not the 11 that was in memory when
  // the writer got to it.
  EXPECT_EQ(json::i64(*d.open()->find("P1"), "coins"), 10);
  s->tick(2.1);
  s->drain_writer();
  s->pickup();
  EXPECT_FALSE(s->dirty());
  EXPECT_EQ(json::i64(*d.open()->find("P1"), "coins"), 11);
}

// The writer serialises changed profiles and hands their bytes back; a profile that changed
// or moved in the meantime must not take bytes of its older self.
TEST(ServerStoreDeferred, BytesSerialisedByTheWriterAreKeptOnlyForProfilesUnchangedSince) {
  ThreeRuns d;
  ASSERT_TRUE(d.s->save_now());
  // Opens a plain store on the folder and compares the number of profiles and the coins of each.
  // The count matters, because a removed profile that was still in the file would not be noticed
  // by looking up the expected ones.
  auto matches_disk = [&] {
    auto again = d.open();
    if (again->profile_count() != d.expected.size()) return false;
    for (auto it = d.expected.cbegin(); it != d.expected.cend(); ++it)
      if (!again->find(it.key()) || json::i64(*again->find(it.key()), "coins") != it.value()) return false;
    return true;
  };

  // Changed while its run is being serialised.
  d.change(5, 1005);
  // The save takes profile 5 at 1005. The two changes after it make the bytes that come back stale
  // for 5 and 6, so the next save must write them anew: 2005 and 2006.
  d.s->tick(2.1);
  d.change(5, 2005);
  d.change(6, 2006);
  d.s->drain_writer();
  d.s->pickup();
  d.save();
  EXPECT_TRUE(matches_disk());

  // A profile removed while a save is out: every later one moves up a place.
  d.change(40, 1040);
  d.s->tick(2.1);
  // The bytes of profile 40 are on their way back when it moves up one place. Stored by position
  // alone, they would end up with its neighbour.
  d.s->remove_profile(run_id(1));
  d.expected.remove(run_id(1));
  d.s->drain_writer();
  d.s->pickup();
  d.save();
  EXPECT_TRUE(matches_disk());

  // Runs kept from the writer serve the saves after them.
  d.change(69, 1069);
  d.save();
  d.change(0, 1000);
  d.save();
  EXPECT_TRUE(matches_disk());
}

// The writer rebuilds the profiles of a repack pass; what comes back is taken only by a profile
// unchanged since it was handed over, and never while a settlement holds originals.
TEST(ServerStoreDeferred, ARepackPassTakesBackOnlyTheRebuiltProfilesUnchangedMeanwhile) {
  DeferredDir d;
  auto s = d.open_deferred();
  for (int i = 0; i < 4; ++i) s->put_profile(QStringLiteral("P%1").arg(i), profile(QStringLiteral("P%1").arg(i), i));
  // Starts a pass and returns how many profiles went to the writer. The pass is not done at that
  // point, since the copies still have to come back.
  auto pass = [&](int budget) {
    s->start_repack();
    const int handed = s->repack_step(budget);
    EXPECT_FALSE(s->repack_done()) << "done only once the writer's copies are back";
    return handed;
  };
  auto back = [&] {
    s->drain_writer();
    s->pickup();
  };
  const QJsonObject p0 = *s->find("P0");

  EXPECT_EQ(pass(16), 4);
  zbk::test::edited(*s, "P1").insert("coins", 99);  // changed while its copy is out
  back();
  // Each copy is accounted for, whether it was taken or turned down, so the pass ends; P1, whose
  // copy was out of date, waits for a pass of its own.
  EXPECT_TRUE(s->repack_done());
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 99);
  EXPECT_EQ(*s->find("P0"), p0);
  EXPECT_EQ(pass(16), 1) << "only the profile changed meanwhile is left";
  back();

  zbk::test::edited(*s, "P2").insert("coins", 7);
  zbk::test::edited(*s, "P3").insert("coins", 8);
  // The budget of one hands over P2 or P3 and leaves the other for later in the same pass.
  EXPECT_EQ(pass(1), 1);
  ASSERT_TRUE(s->begin_settlement("open"));
  // The copy comes back while the settlement is open and is turned down, which is why a further
  // pass below still finds one profile to rebuild.
  back();
  s->rollback_settlement();
  EXPECT_EQ(s->repack_step(16), 1) << "the rest of the pass goes on";
  back();
  EXPECT_TRUE(s->repack_done());
  EXPECT_EQ(pass(16), 1) << "the copy that came back during the settlement was not taken";
  back();
  s->start_repack();
  // Nothing has changed, so nothing goes to the writer and the pass is done at once, without
  // waiting for a pickup.
  EXPECT_EQ(s->repack_step(16), 0);
  EXPECT_TRUE(s->repack_done());
  EXPECT_EQ(json::i64(*s->find("P2"), "coins"), 7);
  EXPECT_EQ(json::i64(*s->find("P3"), "coins"), 8);
  ASSERT_TRUE(s->save_now());
  EXPECT_EQ(json::i64(*d.open()->find("P3"), "coins"), 8);
}

// After a repack pass the saved forms kept for later saves are handed over whole (the runs'
// joined bytes and the bytes of single profiles alike), and the next save builds them anew.
TEST(ServerStoreDeferred, ARepackPassHandsOverTheSavedFormsAndTheNextSaveBuildsThemAgain) {
  ThreeRuns d;
  d.s->change(run_id(0)).commit();  // due for the periodic save
  auto on_disk = [&] {
    QByteArray bytes;
    EXPECT_TRUE(read_file(d.path() + "/profiles.json", &bytes));
    return bytes;
  };
  // Runs a pass to its end, sixteen profiles at a time, with the writer drained after each step,
  // and then takes the saved forms out of the store. Calling take_saved_forms() again gives
  // nothing, since the store no longer holds them.
  auto repack = [&] {
    d.s->start_repack();
    while (!d.s->repack_done()) {
      d.s->repack_step(16);
      d.s->drain_writer();
      d.s->pickup();
    }
    return d.s->take_saved_forms();
  };
  d.save();
  EXPECT_EQ(repack().size(), 3u) << "one joined form a run";
  EXPECT_TRUE(d.s->take_saved_forms().empty());

  // The forms were handed over a moment ago, and a save with no change to write does not build new
  // ones.
  d.save();  // nothing changed: nothing written, nothing kept
  EXPECT_TRUE(repack().empty());

  // The first run is serialised whole, and one of its profiles changes meanwhile: the others keep
  // bytes of their own. The other runs are joined from what the first save built.
  d.change(5, 1005);
  d.save();
  const QByteArray saved = on_disk();
  // This change makes the first run one to be serialised, and the change to 6 comes while its
  // bytes are out. The run as a whole is then out of date, though its other profiles are not.
  d.change(0, 1000);
  d.s->tick(2.1);
  d.change(6, 1006);
  d.s->drain_writer();
  d.s->pickup();
  const std::vector<QByteArray> forms = repack();
  // The seventy profiles make runs of 32, 32 and 6. The first gives 31 single forms, all but the
  // one of profile 6, and the other two give one joined form each.
  ASSERT_EQ(forms.size(), 31u + 2u);
  // The runs' forms are those of the file written last: the same profiles, the same text.
  const QByteArray written = on_disk();
  // The joined forms are the last two in the list. Put together with a comma and the closing brace
  // they are the very end of the file, so they are the text that was written and not just
  // something equal to it.
  EXPECT_TRUE(written.endsWith(forms[forms.size() - 2] + "," + forms.back() + "}"));
  EXPECT_NE(written, saved);

  d.save();
  auto again = d.open();
  ASSERT_EQ(again->profile_count(), d.expected.size());
  for (auto it = d.expected.cbegin(); it != d.expected.cend(); ++it)
    EXPECT_EQ(json::i64(*again->find(it.key()), "coins"), it.value()) << qPrintable(it.key());
  EXPECT_EQ(repack().size(), 3u) << "that save built every run's form anew";
}

// Archiving the old rows of all profiles at once would hold up a frame, so the hourly run takes
// 128 profiles a frame. With 300 profiles that is 128, 128 and 44, which is three frames.
TEST(ServerStoreDeferred, HourlyCompactionWalksASliceAFrameAndDropsRowsOnlyOnceArchived) {
  DeferredDir d;
  auto s = d.open_deferred();
  const double now = d.clock.unix_time();
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    QJsonObject p = profile(run_id(i), 10);
    p.insert("economy_transactions",
             QJsonObject{{"entry:old", QJsonObject{{"transaction_id", "entry:old"}, {"timestamp", now - 2592001}}}});
    s->put_profile(run_id(i), p);
  }
  // One profile's row is in its archive already (a replay brought it back): it is not written twice.
  ensure_folder(d.path() + "/ledger");
  // The archive of P000 already has the row before the compaction runs, so the row has to leave
  // the profile without being written again.
  ASSERT_TRUE(write_file_atomic(d.path() + "/ledger/P000.jsonl", R"({"transaction_id":"entry:old"})"
                                                                 "\n"));
  // Counts the profiles that still hold the old row; contains() adds 1 or 0.
  auto holding = [&] {
    int k = 0;
    for (int i = 0; i < n; ++i) k += test::ledger_rows(*s, run_id(i)).contains("entry:old");
    return k;
  };
  // Goes just past an hour, which starts the run and queues its first slice.
  s->tick(3600.5);
  EXPECT_EQ(holding(), n) << "rows leave a profile only when the writer confirms their archive";
  s->drain_writer();
  s->pickup();
  // 172 are left: confirming the first slice removes its rows but does not itself walk the next
  // one, which waits for a tick.
  EXPECT_EQ(holding(), n - 128) << "one frame walks one slice";
  for (int frame = 0; frame < 2; ++frame) {
    s->tick(0.016);
    s->drain_writer();
    s->pickup();
  }
  EXPECT_EQ(holding(), 0);
  for (int i : {0, 1, n - 1}) EXPECT_EQ(s->read_jsonl("ledger/" + run_id(i) + ".jsonl").size(), 1) << i;
}

TEST(ServerStoreDeferred, QueuedFilesRemovalsAndSavesAreHeardOfAtThePickupInTheirOrder) {
  DeferredDir d;
  auto s = d.open_deferred();
  const QString file = d.path() + "/notes/a.json";  // the writer makes its folder
  const QString full = d.path() + "/full";
  const QString empty = d.path() + "/empty";
  ASSERT_TRUE(QDir().mkpath(full + "/inside"));
  ASSERT_TRUE(QDir().mkpath(empty));
  std::vector<std::pair<QString, bool>> heard;
  // Makes a callback that notes its label with the result. The label is captured as a pointer,
  // which is fine for the string literals used here, as they last as long as the program.
  const auto note = [&heard](const char* what) { return [&heard, what](bool ok) { heard.emplace_back(what, ok); }; };
  s->write_bytes(file, "{\"n\":1}", true, note("write"));
  s->append_bytes(d.path() + "/notes/b.jsonl", "{}\n", note("append"));
  // Three kinds of path in one request: a file written earlier in the same queue, one that does
  // not exist and an empty folder. The result is still true, so a path that is already absent
  // counts as removed.
  s->remove_paths({file, d.path() + "/notes/absent", empty}, note("remove"));
  // A request of its own, so its failure can be told from the one before. The save queued after it
  // still succeeds, so one failed removal does not stop the queue.
  s->remove_paths({full}, note("full folder"));
  s->save_then(note("save"));
  s->drain_writer();
  EXPECT_TRUE(heard.empty()) << "heard of at the frame's pickup";
  EXPECT_FALSE(QFileInfo::exists(file)) << "removed after it was written";
  EXPECT_FALSE(QFileInfo::exists(empty));
  EXPECT_TRUE(QFileInfo::exists(full + "/inside")) << "a folder goes only when empty";
  QByteArray lines;
  ASSERT_TRUE(read_file(d.path() + "/notes/b.jsonl", &lines));
  EXPECT_EQ(lines, "{}\n");
  s->pickup();
  const std::vector<std::pair<QString, bool>> expected{
      {"write", true}, {"append", true}, {"remove", true}, {"full folder", false}, {"save", true}};
  EXPECT_EQ(heard, expected);

  // A save refused before it is queued is heard of at the next pickup too, never at once.
  s->set_save_fault([] { return true; });
  s->save_then(note("refused"));
  EXPECT_EQ(heard.size(), expected.size());
  s->pickup();
  EXPECT_EQ(heard.back(), std::make_pair(QString("refused"), false));
}

TEST(ServerStoreDeferred, StopWithADeepQueueLeavesEveryQueuedItemOnDisk) {
  DeferredDir d;
  {
    auto s = d.open_deferred();
    for (int i = 0; i < 50; ++i) s->put_profile(QStringLiteral("P%1").arg(i), profile(QStringLiteral("P%1").arg(i), i));
    // Gives the state file a base to build on, so all that follows rests on the journals and saves
    // still in the queue.
    ASSERT_TRUE(s->save_now());
    // Many frames of work, none of it confirmed yet.
    for (int frame = 0; frame < 40; ++frame) {
      for (int k = 0; k < 5; ++k) {
        const int n = frame * 5 + k;
        const QString pid = QStringLiteral("P%1").arg(n % 50);
        QJsonObject state = s->competitive_state();
        ASSERT_TRUE(s->commit_competitive({{pid, profile(pid, 1000 + n)}}, state,
                                          match_receipt(QStringLiteral("deep-%1").arg(n))));
        s->append_jsonl("matches/index.jsonl", {{"n", n}});
      }
      s->tick(2.1);
      // Each publish closes one frame of five commits and five lines, with a periodic save queued
      // among them, so the queue holds every kind of work the writer does here.
      s->publish();
    }
    s->write_json(d.path() + "/last.json", {{"done", true}});
    // The store goes away with all of that still queued.
  }
  // The folder is read by a plain store after the deferred one has gone. Its end must have waited
  // for the writer, because nobody drained the queue.
  auto s = d.open();
  ASSERT_EQ(s->load_error(), "");
  for (int n = 0; n < 200; ++n) EXPECT_FALSE(s->competitive_receipt(QStringLiteral("deep-%1").arg(n)).isEmpty()) << n;
  // Commit n sets profile n % 50 to 1000 + n. The last round over the fifty runs from 150 to 199,
  // so profile i ends at 1150 + i.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(json::i64(*s->find(QStringLiteral("P%1").arg(i)), "coins"), 1150 + i);
  EXPECT_EQ(s->read_jsonl("matches/index.jsonl").size(), 200);
  QByteArray last;
  EXPECT_TRUE(read_file(d.path() + "/last.json", &last));
}

TEST(ServerStoreDeferred, GroupsWiderAndNarrowerThanTheWritersThreadsAreEachConfirmedWhole) {
  DeferredDir d;
  auto s = d.open_deferred();
  for (int i = 0; i < 10; ++i) s->put_profile(QStringLiteral("P%1").arg(i), profile(QStringLiteral("P%1").arg(i), i));
  ASSERT_TRUE(s->save_now());
  // A crowd wider than the writer's helper threads, quiet frames, then a crowd again: each commit once, in order.
  std::vector<int> heard;
  int n = 0;
  // Each number is drained before the next one starts, so each forms a group of its own: 243
  // commits in all, in groups from a single file to more than a hundred.
  for (const int commits : {150, 2, 1, 90}) {
    for (int k = 0; k < commits; ++k, ++n) {
      const QString pid = QStringLiteral("P%1").arg(n % 10);
      QJsonObject state = s->competitive_state();
      ASSERT_TRUE(
          s->commit_competitive({{pid, profile(pid, 1000 + n)}}, state, match_receipt(QStringLiteral("g-%1").arg(n))));
      s->after_commit([&heard, n](bool ok) { heard.push_back(ok ? n : -1); });
    }
    s->drain_writer();
    s->pickup();
    ASSERT_EQ(static_cast<int>(heard.size()), n);
  }
  // The commits are numbered from 0, and a lost one would have noted -1, so equality with 0, 1, 2
  // and so on shows that each was confirmed once and in its order.
  std::vector<int> in_order(static_cast<size_t>(n));
  std::iota(in_order.begin(), in_order.end(), 0);
  EXPECT_EQ(heard, in_order);
  // No save ran after the commits, so each one still has its journal file.
  EXPECT_EQ(d.journals().size(), n);
  s.reset();
  auto again = d.open();
  ASSERT_EQ(again->load_error(), "");
  for (int i = 0; i < n; ++i) EXPECT_FALSE(again->competitive_receipt(QStringLiteral("g-%1").arg(i)).isEmpty()) << i;
  // P2 is patched by the commits whose number ends in 2. The last of them is 242, the very last
  // commit.
  EXPECT_EQ(json::i64(*again->find("P2"), "coins"), 1000 + 242);
}

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand because it belongs to the sanitizer's runtime. It registers two functions that
// are called at each allocation and each release; the code below takes 0 as a failure to register
// them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace {
// The threads that allocate or free while `recording`, each once.
struct HeapUsers {
  static inline std::atomic<bool> recording{false};
  // A fixed table with room for 256 threads, where 0 marks a free slot. It cannot be a container
  // that grows, because note() runs inside the allocator and an allocation there would call it
  // again.
  static inline std::array<std::atomic<pid_t>, 256> tids{};
  static void note() {
    if (!recording.load(std::memory_order_relaxed)) return;
    const pid_t me = static_cast<pid_t>(::gettid());
    for (std::atomic<pid_t>& t : tids) {
      pid_t seen = t.load();
      // When another thread takes the slot first, the exchange fails and puts that thread's id
      // into `seen`. The line below then compares it, and the search goes on to the next slot.
      // Starting from the front each time, a thread finds its own slot before a free one, so it is
      // listed once.
      if (seen == 0 && t.compare_exchange_strong(seen, me)) return;
      if (seen == me) return;
    }
  }
  static void start() {
    // The table is emptied before recording starts; the other way round, a thread noted at once
    // could be wiped out again.
    for (std::atomic<pid_t>& t : tids) t = 0;
    recording = true;
  }
  static int stop() {
    recording = false;
    return static_cast<int>(
        std::count_if(tids.begin(), tids.end(), [](const std::atomic<pid_t>& t) { return t != 0; }));
  }
};
}  // namespace

// The threads that write a group beside the writer never touch the heap: under the server's
// small number of heaps one of them may be the frame thread's, whose lock the frame then waits for.
TEST(ServerStoreDeferred, AGroupsWritesBesideTheWriterThreadTouchNoHeap) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocator's hooks come with the address sanitizer";
#else
  // Static, so the hooks are installed once in the process even if the test is repeated. They stay
  // in place afterwards and return at once while nothing is being recorded.
  static const bool hooked =
      __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { HeapUsers::note(); },
                                                [](const volatile void*) { HeapUsers::note(); }) != 0;
  ASSERT_TRUE(hooked);
  DeferredDir d;
  auto s = d.open_deferred();
  for (int i = 0; i < 10; ++i) s->put_profile(QStringLiteral("P%1").arg(i), profile(QStringLiteral("P%1").arg(i), i));
  ASSERT_TRUE(s->save_now());
  int n = 0;
  auto group = [&](int commits) {
    for (int k = 0; k < commits; ++k, ++n) {
      const QString pid = QStringLiteral("P%1").arg(n % 10);
      QJsonObject state = s->competitive_state();
      ASSERT_TRUE(
          s->commit_competitive({{pid, profile(pid, 1000 + n)}}, state, match_receipt(QStringLiteral("h-%1").arg(n))));
    }
  };
  // A group each file of which is synced by itself, then one made durable by a sync of its file
  // system; each time after a first such group made the threads it needs.
  for (const int commits : {12, 40}) {
    SCOPED_TRACE(commits);
    group(commits);
    s->drain_writer();
    s->pickup();
    group(commits);
    // Recording starts after the commits are made, so it covers the time in which the group is
    // written and not the building of the patches.
    HeapUsers::start();
    s->drain_writer();
    // This thread and the writer's.
    EXPECT_LE(HeapUsers::stop(), 2);
    s->pickup();
  }
  // Each size is committed twice, 12 + 12 + 40 + 40, and no save follows, so 104 journals remain.
  EXPECT_EQ(d.journals().size(), n);
#endif
}

TEST(ServerStoreDeferred, ALargeGroupWithAFileThatCannotBeMadeIsLostWholeAndLeavesNoTemporaryFile) {
  DeferredDir d;
  auto s = d.open_deferred();
  s->put_profile("P1", profile("P1", 100));
  ASSERT_TRUE(s->save_now());
  // The tenth journal's temporary name is taken by a folder, so its file cannot be made.
  const QString folder = d.path() + "/competitive_transactions";
  // A file is written under a dot, its final name and .tmp, and then renamed. No commit came
  // before, so the forty get the sequences 1 to 40 and this blocks the tenth of them.
  ASSERT_TRUE(QDir().mkpath(folder + "/." + journal_name(10) + ".tmp"));
  std::vector<bool> heard;
  for (int k = 1; k <= 40; ++k) {
    QJsonObject state = s->competitive_state();
    ASSERT_TRUE(
        s->commit_competitive({{"P1", profile("P1", 100 + k)}}, state, match_receipt(QStringLiteral("g-%1").arg(k))));
    s->after_commit([&heard](bool ok) { heard.push_back(ok); });
  }
  s->drain_writer();
  s->pickup();
  // The first nine could be written and are reported as lost too: the group is confirmed as one,
  // and a commit must not be announced when the files of its group did not all make it.
  EXPECT_EQ(heard, std::vector<bool>(40, false));
  EXPECT_EQ(json::i64(*s->find("P1"), "coins"), 100);
  // Hidden files are listed as well, since the temporaries begin with a dot. The folder that
  // blocked the tenth is not a file and so does not show.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "a journal or a temporary file left";
}

// Frames queued behind a busy writer are taken together: their match logs go out as one group of
// files, their index rows as one append and their journals as one group, the lines queued between
// the journals after it; each file still holds what its frames gave, in their order.
TEST(ServerStoreDeferred, FramesQueuedBehindABusyWriterShareOneGroupOfLogsRowsAndJournals) {
  DeferredDir d;
  std::mutex mutex;
  // These are declared before the store, so they still exist when its writer thread runs the hook
  // for the last time.
  std::condition_variable changed;
  bool held = false, go = false;
  ServerStore::Options o;
  o.deferred = true;
  o.fault_hook = [&](const char* point) {
    // The hook is called at several named points; this one is reached by the writer when a group
    // of journals has been written.
    if (std::strcmp(point, "after_journal_write") != 0) return;
    std::unique_lock<std::mutex> lock(mutex);
    // Only the first group is stopped. Without this the later ones would go through the same steps
    // again, though by then `go` would let them pass.
    if (held) return;
    held = true;
    changed.notify_all();
    // The wait gives the mutex up, so the test thread can take it to set `go`. The condition is
    // checked again on waking, so a wake-up without cause does not let the writer run on.
    changed.wait(lock, [&] { return go; });
  };
  d.skip_migration();
  auto s = std::make_unique<ServerStore>(d.path(), &d.clock, o);
  for (int i = 0; i < 8; ++i) s->put_profile(QStringLiteral("P%1").arg(i), profile(QStringLiteral("P%1").arg(i), 0));
  ASSERT_TRUE(s->save_now());
  const quint64 groups_before = s->writer_stats().journal_groups;

  std::vector<int> heard, logged;
  auto commit = [&](int k) {
    const QString pid = QStringLiteral("P%1").arg(k % 8);
    QJsonObject state = s->competitive_state();
    ASSERT_TRUE(
        s->commit_competitive({{pid, profile(pid, 100 + k)}}, state, match_receipt(QStringLiteral("m-%1").arg(k))));
    s->after_commit([&heard, k](bool ok) { heard.push_back(ok ? k : -k); });
  };
  commit(0);
  s->publish();
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Waiting until the writer is held makes the outcome certain: the four frames below are all
    // queued before it can take any of them.
    changed.wait(lock, [&] { return held; });
  }
  // Four frames of three settled matches each, queued while the writer holds the first frame.
  QByteArray rows, lines;
  int k = 1;
  for (int frame = 0; frame < 4; ++frame) {
    for (int m = 0; m < 3; ++m, ++k) {
      const QString id = QStringLiteral("m-%1").arg(k);
      const QJsonObject row{{"match_id", id}, {"frame", frame}};
      // Queues the log file of the match together with its row for matches/index.jsonl. The
      // expected rows are built beside it in the same order, to be compared with the file byte for
      // byte.
      s->write_match_record(d.path() + "/matches/" + id + ".jsonl", "log of " + id.toUtf8() + "\n", row,
                            [&logged, k](bool ok) { logged.push_back(ok ? k : -k); });
      rows += QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n';
      commit(k);
      const QJsonObject line{{"match_id", id}};
      // Queued between two journals on purpose. The journals of all four frames must still go out
      // as one group, with these lines following them in order.
      s->append_jsonl("results.jsonl", line);
      lines += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    s->publish();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so the change cannot fall between the writer's check of the condition
    // and its wait, where the notification would be missed.
    go = true;
  }
  changed.notify_all();
  s->drain_writer();
  s->pickup();

  // Thirteen commits, numbered from 0, and twelve match records, numbered from 1, because the
  // first commit had no record.
  std::vector<int> all(13), records(12);
  std::iota(all.begin(), all.end(), 0);
  std::iota(records.begin(), records.end(), 1);
  EXPECT_EQ(heard, all);
  EXPECT_EQ(logged, records);
  // The first frame's journal, then one group for the other four frames.
  EXPECT_EQ(s->writer_stats().journal_groups - groups_before, 2u);
  // The four frames of three matches give twelve journals in the second group.
  EXPECT_GE(s->writer_stats().largest_group, 12u);
  QByteArray bytes;
  ASSERT_TRUE(read_file(d.path() + "/matches/index.jsonl", &bytes));
  EXPECT_EQ(bytes.toStdString(), rows.toStdString());
  ASSERT_TRUE(read_file(d.path() + "/results.jsonl", &bytes));
  EXPECT_EQ(bytes.toStdString(), lines.toStdString());
  for (int m = 1; m < 13; ++m) {
    ASSERT_TRUE(read_file(QStringLiteral("%1/matches/m-%2.jsonl").arg(d.path()).arg(m), &bytes)) << m;
    EXPECT_EQ(bytes, QStringLiteral("log of m-%1\n").arg(m).toUtf8());
  }
  // The twelve logs and index.jsonl. Hidden files are included, so a temporary left behind would
  // make the number larger.
  EXPECT_EQ(QDir(d.path() + "/matches").entryList(QDir::Files | QDir::Hidden).size(), 13) << "a temporary file left";
  s.reset();
  auto again = d.open();
  for (int m = 0; m < 13; ++m) EXPECT_FALSE(again->competitive_receipt(QStringLiteral("m-%1").arg(m)).isEmpty()) << m;
  // P4 is patched by commits 4 and 12, and the later one sets 100 + 12.
  EXPECT_EQ(json::i64(*again->find("P4"), "coins"), 112);
}

// Journals carry a state key of every running match; the writer copies the entries it wrote
// before. Whatever changes between calls, the bytes are those QJsonDocument writes.
TEST(StoreWriterSerialise, SharedMembersGiveTheBytesOfAWholeWriteAsTheObjectChanges) {
  using zbk::server::StoreWriter;
  // An entry holds what a hand-made writer can get wrong: a quote and an accented letter in a
  // text, fractions, large numbers and, where i divides by 7, a negative zero.
  auto entry = [](int i) {
    return QJsonObject{{"players", QJsonArray{QStringLiteral("P%1").arg(i), "P\"x\u00e9"}},
                       {"entry", i % 7 == 0 ? -0.0 : i * 10},
                       {"ranked", i % 2 == 0},
                       {"started_at", 1.5e12 + i * 0.25}};
  };
  QJsonObject active;
  for (int i = 0; i < 300; ++i) active.insert(QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')), entry(i));
  QJsonObject outcomes;
  for (int i = 0; i < 300; ++i) outcomes.insert(QStringLiteral("M%1").arg(i), i % 3 ? "settled" : "cancelled");
  // The journal around the state key, with a second large member in "economic_outcomes" that stays
  // the same through all steps.
  auto journal = [&](const QJsonObject& set) {
    return QJsonObject{{"version", 4},
                       {"patches", QJsonObject{{"P1", QJsonObject{{"coins", 5}, {"stats", QJsonObject{}}}}}},
                       {"set", set},
                       {"removed", QJsonArray{}},
                       {"economic_outcomes", outcomes},
                       {"receipt", QJsonObject{{"id", "m\n\t1"}, {"kind", "match"}}}};
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps build on each other: each changes the object the step before has left, as the
  // running list changes from one commit to the next. Pieces kept for an entry that was removed,
  // replaced or moved to another key must not find their way into the new bytes.
  const Step steps[] = {
      {"as it is", [] {}},
      {"one more match", [&] { active.insert("M9999", entry(9999)); }},
      {"one match fewer", [&] { active.remove("M0003"); }},
      {"an entry replaced under its key", [&] { active.insert("M0010", entry(77)); }},
      {"an entry's value under another key", [&] { active.insert("M0011", active.value("M0012")); }},
      {"emptied entries",
       [&] {
         active.insert("M0020", QJsonObject{});
         active.insert("M0021", QJsonArray{});
       }},
      {"plain values among them",
       [&] {
         active.insert("M0022", 3);
         active.insert("M0023", "x");
       }},
      {"a key needing escapes", [&] { active.insert("M\"\\\u2028", entry(5)); }},
      {"fewer than the large size",
       [&] {
         while (active.size() > 20) active.remove(active.begin().key());
       }},
      {"large again",
       [&] {
         for (int i = 0; i < 200; ++i) active.insert(QStringLiteral("N%1").arg(i), entry(i));
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The key as the commit sets it, and the same state one level further down.
    for (const QJsonObject& o :
         {journal(QJsonObject{{"active_matches", active}, {"season", "S1"}}),
          QJsonObject{{"deep", QJsonObject{{"deeper", journal({{"active_matches", active}})}}}}, active}) {
      // QJsonDocument's own output is the measure; since the bytes have to be equal, the order of
      // the keys, the escapes and the form of the numbers all count.
      const QByteArray whole = QJsonDocument(o).toJson(QJsonDocument::Compact);
      EXPECT_EQ(StoreWriter::serialise_sharing(o), whole);
      // The first call may have had to write the changed members; this one finds them all kept
      // from that call and must give the same bytes.
      EXPECT_EQ(StoreWriter::serialise_sharing(o), whole) << "a second time, from the pieces";
    }
  }
}
