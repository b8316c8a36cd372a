// The competitive layer on a real store: load checks and the one-time
// migration, season records and the soft reset, and the leaderboards (the
// incremental boards against a full rebuild, ties, friends, cursors).
#include "server/meta/competitive/competitive_system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/competitive_beside.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::CompetitiveSystem;
using zbk::server::ServerStore;

namespace {

// Builds the smallest profile the tests need. It has no competitive, progression or general_stats
// block, so a test can tell what a load or ensure() adds. The store is given the token as a
// digest, as for a real account, and the optional flags (banned, ai_bot, test_account) and the
// friends list are left out.
QJsonObject bare_profile(const QString& id, const QString& country = "PT") {
  return QJsonObject{{"player_id", id},        {"coins", 1000},        {"token", ServerStore::token_digest("tok" + id)},
                     {"stats", QJsonObject{}}, {"nickname", "N" + id}, {"country", country},
                     {"public_id", ""}};
}

// The ASSERT returns from this helper only, so a failed write marks the test as failed while the
// test body goes on. gtest also requires the function to return void for that reason.
void write_json(const QString& path, const QJsonObject& o) {
  ASSERT_TRUE(write_file_atomic(path, QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

QByteArray bytes_of(const QString& path) {
  QByteArray b;
  read_file(path, &b);
  return b;
}

// Member order matters, because destruction runs from the last member to the first. The
// competitive system goes before the store it was made beside, the store before the clock it
// points to, and the folder is deleted last.
struct Fixture {
  QTemporaryDir tmp;
  ManualClock clock;
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<CompetitiveSystem> competitive;

  QString path() const { return tmp.path(); }
  // Starts the server side over the folder, or restarts it when already open: the second call
  // loads whatever the first run left on disk. The clock is kept across restarts. References taken
  // from an earlier open() are dead afterwards, and the load result is not checked here, so tests
  // read load_error() themselves.
  ServerStore& open() {
    close();
    store = std::make_unique<ServerStore>(tmp.path(), &clock);
    competitive = test::competitive_beside(*store);
    return *store;
  }
  // The system is dropped first because it was built on the store. Calling this twice, or before
  // any open(), does nothing.
  void close() {
    competitive.reset();
    store.reset();
  }
  CompetitiveSystem& cs() { return *competitive; }
  // Asked of the state each time rather than remembered, so after a rotation it names the new
  // season.
  QString season_id() { return cs().state().value("active_season").toString(); }

  // A profile with a record of the active season.
  void put(const QString& id, double rating, int matches, const QString& country = "PT") {
    // Works on a local profile and stores it whole, which replaces any profile already under this
    // id. The record starts from initial(), so the fields not set here hold their starting values.
    // Wins use integer division: 3 matches give 1 win, and 0 matches give an unplaced player who
    // stays off the boards.
    QJsonObject p = bare_profile(id, country);
    cs().ensure(p);
    QJsonObject d = cs().initial();
    d.insert("rating", rating);
    d.insert("matches", matches);
    d.insert("wins", matches / 2);
    json::set_path(p, {"competitive", "seasons", season_id()}, d);
    store->put_profile(id, p);
    cs().invalidate({id});
  }
  // Changes one field of a stored profile in place. The other fields of the season record stay as
  // they were, unlike put(), which writes the record anew. The profile must already exist.
  void set_rating(const QString& id, double rating) {
    QJsonObject* p = &zbk::test::edited(*store, id);
    json::set_path(*p, {"competitive", "seasons", season_id(), "rating"}, rating);
    cs().invalidate({id});
  }
};

// Every row of a board, page after page.
QJsonArray all_rows(CompetitiveSystem& cs, const QString& viewer, const QString& scope) {
  QJsonArray out;
  QString cursor;
  // The guard ends the walk after 1000 pages should a cursor never run out, so a paging error
  // gives wrong rows instead of a test that hangs.
  for (int guard = 0; guard < 1000; ++guard) {
    // A page of 7 makes even a modest board cross many page boundaries, so cursors are exercised
    // along with the rows. The walk holds only while nobody invalidates the system between two
    // pages, since that would turn the next cursor stale.
    const QJsonObject page = cs.leaderboard(viewer, scope, cursor, 7);
    EXPECT_TRUE(page.value("ok").toBool()) << page.value("error").toString().toStdString();
    for (const QJsonValue& r : page.value("rows").toArray()) out.append(r);
    cursor = page.value("next_cursor").toString();
    if (cursor.isEmpty()) break;
  }
  return out;
}

// Keeps the order of the rows, so comparing two lists checks the ranking and not just who is on
// the board.
QStringList ids(const QJsonArray& rows) {
  QStringList out;
  for (const QJsonValue& r : rows) out.append(r.toObject().value("player_id").toString());
  return out;
}

}  // namespace

// ---------------------------------------------------------------- load

TEST(CompetitiveLoad, MigrationRunsOnceAndLeavesItsBackupAndMarker) {
  Fixture f;
  write_json(f.path() + "/profiles.json", QJsonObject{{"P1", bare_profile("P1")}, {"P2", bare_profile("P2")}});
  // Taken before the store opens, since the load migrates the profiles and the file may later be
  // written in its new form.
  const QByteArray original = bytes_of(f.path() + "/profiles.json");
  ServerStore& s = f.open();
  ASSERT_EQ(s.load_error(), "");
  EXPECT_EQ(bytes_of(f.path() + "/profiles_before_competitive_v1.json"), original);
  // The backup holds every profile with its token digest, so neither the group nor others may read
  // or write it. Masking leaves the owner's bits out of the comparison.
  const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_EQ(QFile::permissions(f.path() + "/profiles_before_competitive_v1.json") & others, 0);
  QJsonObject marker;
  ASSERT_TRUE(json::parse_object(bytes_of(f.path() + "/competitive_migration_v1.json"), &marker));
  EXPECT_EQ(marker.value("version").toInt(), 1);
  EXPECT_EQ(s.competitive_receipt("migration-v1").value("kind").toString(), "migration");

  const QJsonObject season = f.cs().season();
  EXPECT_EQ(season.value("name").toString(), "Temporada 1");
  EXPECT_EQ(season.value("status").toString(), "ACTIVE");
  EXPECT_TRUE(season.value("id").toString().contains(QRegularExpression("^S[0-9a-f]{16}$")));
  // Times are in seconds and the rule is in days: a season of 30 days, for example, would have to
  // span 30 * 86400 = 2592000 seconds.
  EXPECT_EQ(json::real(season, "end_at") - json::real(season, "start_at"),
            f.cs().rules().whole("season_days") * 86400.0);
  // Neither profile has been asked for by a player yet, so these blocks can only come from the
  // migration at load.
  for (const char* id : {"P1", "P2"}) {
    const QJsonObject* p = s.find(id);
    EXPECT_TRUE(p->value("progression").isObject()) << id;
    EXPECT_TRUE(p->value("general_stats").isObject()) << id;
    EXPECT_EQ(json::get_path(*p, {"competitive", "version"}).toInt(), 1) << id;
  }

  // A second start: the same season, the backup as it was.
  zbk::test::edited(s, "P1").insert("coins", 5);
  ASSERT_TRUE(s.save_now());
  // This destroys the first store, so s must not be used from here on. The season value read
  // earlier is a copy and stays good.
  ServerStore& again = f.open();
  ASSERT_EQ(again.load_error(), "");
  EXPECT_EQ(f.cs().state().value("seasons").toArray().size(), 1);
  EXPECT_EQ(f.cs().season().value("id"), season.value("id"));
  // The coins of P1 were changed and saved before the restart, so a backup taken a second time
  // would hold 5 where the original holds 1000, and this comparison would fail.
  EXPECT_EQ(bytes_of(f.path() + "/profiles_before_competitive_v1.json"), original);
}

// The marker alone tells a load that the migration is done. Losing it must therefore cost no more
// than a repeated run: the work has to give the same result when done twice.
TEST(CompetitiveLoad, MigrationRunsAgainWhenItsMarkerIsMissing) {
  Fixture f;
  f.open();
  const QString first = f.season_id();
  f.close();
  QFile::remove(f.path() + "/competitive_migration_v1.json");
  ASSERT_EQ(f.open().load_error(), "");
  // The season was committed before the marker: a second run keeps it and opens no other.
  EXPECT_EQ(f.season_id(), first);
  EXPECT_EQ(f.cs().state().value("seasons").toArray().size(), 1);
  EXPECT_TRUE(QFileInfo::exists(f.path() + "/competitive_migration_v1.json"));
}

TEST(CompetitiveLoad, ReadsTheStateItsJournalsLeftRatherThanTheOlderFile) {
  Fixture f;
  ASSERT_EQ(f.open().load_error(), "");
  // Puts the first season into the state file. The rotation that follows is then known only to its
  // journal, which is the gap the test needs.
  ASSERT_TRUE(f.store->save_now());
  const QString first = f.season_id();
  ASSERT_TRUE(json::boolean(f.cs().rotate("Temporada 2"), "ok"));
  const QString second = f.season_id();
  ASSERT_NE(second, first);
  // Stopped here: the rotation's journal is on disk, the state file still names the first season.
  ASSERT_FALSE(QDir(f.path() + "/competitive_transactions").entryList(QDir::Files).isEmpty());
  ASSERT_FALSE(bytes_of(f.path() + "/competitive_state.json").contains(second.toUtf8()));
  // The folder is copied while the store is still open, which gives the files as a sudden stop
  // would leave them. Closing first could let the shutdown write the newer state into the file and
  // hide what is tested.
  QTemporaryDir stopped;
  // The walk goes into subfolders, since the journals lie in one, and takes hidden files too, so
  // the copy lacks nothing the load might look at.
  QDirIterator it(f.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString from = it.next();
    // Cutting off the length of the root leaves the relative part with its leading slash:
    // /tmp/a/x/y.json under /tmp/a becomes /x/y.json, ready to be put after the new root.
    const QString to = stopped.path() + from.mid(f.path().size());
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
  }
  // Declared after the copied folder, so the store is gone before the folder is deleted. It shares
  // the clock of the first store and reads the same time.
  ServerStore store(stopped.path(), &f.clock);
  const std::unique_ptr<CompetitiveSystem> cs = test::competitive_beside(store);
  ASSERT_EQ(store.load_error(), "");
  EXPECT_EQ(cs->state().value("active_season").toString(), second);
  // Two seasons show that the journal was applied over the older file: the ended season stays in
  // the list beside the new one.
  EXPECT_EQ(cs->state().value("seasons").toArray().size(), 2);
}

TEST(CompetitiveLoad, DamagedStateRefusesTheLoadAndStaysByteIdentical) {
  // Each text is valid JSON with the wrong shape: an unexpected version, then one field at a time
  // of the wrong type, then missing fields. The check must therefore look at the types, not only
  // at whether the file parses.
  const QByteArray cases[] = {
      R"({"version":2,"seasons":[],"active_season":"","active_matches":{},"commands":{}})",
      R"({"version":1,"seasons":{},"active_season":"","active_matches":{},"commands":{}})",
      R"({"version":1,"seasons":[],"active_season":7,"active_matches":{},"commands":{}})",
      R"({"version":1,"seasons":[],"active_season":"","active_matches":[],"commands":{}})",
      R"({"version":1,"seasons":[],"active_season":""})",
      R"({"sequence":3})",
  };
  for (const QByteArray& content : cases) {
    // A fresh folder for each case, so nothing an earlier case left behind can influence the load.
    Fixture f;
    ASSERT_TRUE(write_file_atomic(f.path() + "/competitive_state.json", content));
    ServerStore& s = f.open();
    EXPECT_EQ(s.load_error(), "competitive_state_corrupt") << content.toStdString();
    EXPECT_EQ(f.cs().load_error(), "competitive_state_corrupt");
    // Closed before the bytes are compared, because the shutdown must not write over the damaged
    // file either. The missing marker then shows that the migration did not run on a state that
    // could not be read.
    f.close();
    EXPECT_EQ(bytes_of(f.path() + "/competitive_state.json"), content);
    EXPECT_FALSE(QFileInfo::exists(f.path() + "/competitive_migration_v1.json"));
  }
}

TEST(CompetitiveLoad, ThresholdsAreOneWhateverTheFilesSay) {
  Fixture f;
  // Two forced thresholds and one ordinary rule in the same file. The first two must come out as 1
  // in spite of the 5 and 7, while 1234 must get through.
  write_json(f.path() + "/competitive_config.json",
             QJsonObject{{"placement_matches", 5}, {"minimum_matches_for_leaderboard", 7}, {"initial_rating", 1234}});
  f.open();
  EXPECT_EQ(f.cs().rules().whole("placement_matches"), 1);
  EXPECT_EQ(f.cs().rules().whole("minimum_matches_for_leaderboard"), 1);
  EXPECT_EQ(f.cs().rules().real("initial_rating"), 1234.0);  // the rest of the operator file holds

  // Stored rules and the active season's copy are forced too.
  QJsonObject state = f.store->competitive_state();
  // QJson containers are copied by value, so changing the nested config alters nothing by itself.
  // Each level has to be put back into the one above it: config into season, season into the list,
  // the list into the state.
  QJsonArray seasons = state.value("seasons").toArray();
  QJsonObject season = seasons[0].toObject();
  QJsonObject config = season.value("config").toObject();
  config.insert("placement_matches", 9);
  season.insert("config", config);
  seasons[0] = season;
  state.insert("seasons", seasons);
  state.insert("rules", QJsonObject{{"placement_matches", 3}, {"minimum_matches_for_leaderboard", 4}});
  // Commits no profiles, only the altered state with its receipt. After the save and the restart
  // the load meets thresholds of 9, 3 and 4 in stored data, and has to force them there as well as
  // in the operator's file.
  ASSERT_TRUE(f.store->commit_competitive({}, state, QJsonObject{{"id", "config-x"}, {"kind", "config"}}));
  ASSERT_TRUE(f.store->save_now());
  f.open();
  EXPECT_EQ(f.cs().rules().whole("placement_matches"), 1);
  EXPECT_EQ(json::get_path(f.cs().state(), {"rules", "placement_matches"}).toInt(), 1);
  EXPECT_EQ(json::get_path(f.cs().state(), {"rules", "minimum_matches_for_leaderboard"}).toInt(), 1);
  EXPECT_EQ(f.cs().season().value("config").toObject().value("placement_matches").toInt(), 1);

  // One match places a player and puts it on the boards.
  f.put("PA", 1500, 1);
  EXPECT_EQ(f.cs().positions("PA").value("world").toInt(), 1);
  EXPECT_TRUE(
      f.cs().public_data(*f.store->find("PA")).value("rating").toObject().value("placement_completed").toBool());
}

// One key the rules do not know rejects the file as a whole. The valid initial_rating beside it is
// dropped too and the built-in value stays, so a misspelt key cannot leave a half-applied
// configuration.
TEST(CompetitiveLoad, OperatorFileWithAnUnknownKeyIsIgnoredWhole) {
  Fixture f;
  write_json(f.path() + "/competitive_config.json", QJsonObject{{"initial_rating", 1234}, {"mystery", true}});
  f.open();
  EXPECT_EQ(f.cs().rules().values().value("initial_rating"), CompetitiveRules().values().value("initial_rating"));
  EXPECT_FALSE(f.cs().rules().values().contains("mystery"));
}

// ---------------------------------------------------------------- records

TEST(CompetitiveRecords, NewSeasonRecordIsFreshOrSoftReset) {
  Fixture f;
  f.open();
  QJsonObject fresh = bare_profile("PF");
  // rating() makes the missing record in the profile it is handed, by reference. This profile was
  // never put in the store, so the record can only be found in the local object.
  const QJsonObject d = f.cs().rating(fresh);
  EXPECT_EQ(d.value("rating").toDouble(), f.cs().rules().real("initial_rating"));
  EXPECT_EQ(d.value("best_league_index").toInt(), -1);
  EXPECT_EQ(json::get_path(fresh, {"competitive", "seasons", f.season_id()}).toObject(), d);  // stored in the profile

  QJsonObject veteran = bare_profile("PV");
  f.cs().ensure(veteran);
  // Two history entries tell which one counts. The last entry, 1800, is the season just ended; a
  // reset that started from 1100 would give another rating below.
  json::set_path(
      veteran, {"competitive", "history"},
      QJsonArray{QJsonObject{{"rating", 1100}}, QJsonObject{{"rating", 1800}, {"rd", 60}, {"volatility", 0.07}}});
  const QJsonObject r = f.cs().rating(veteran);
  const double center = f.cs().rules().real("soft_reset_center");
  const double factor = f.cs().rules().real("soft_reset_factor");
  // The reset keeps only part of the distance to the center. With a center of 1500 and a factor of
  // 0.5, for example, 1800 would become 1500 + 0.5 * 300 = 1650. The best rating starts from that
  // figure too, not from the old 1800.
  EXPECT_DOUBLE_EQ(r.value("rating").toDouble(), center + factor * (1800 - center));
  EXPECT_DOUBLE_EQ(r.value("best_rating").toDouble(), r.value("rating").toDouble());
  // The deviation is raised to at least soft_reset_rd and then capped at max_rd. The stored 60
  // would become 150 if those rules were 150 and 350, while the volatility is carried over
  // untouched.
  EXPECT_EQ(r.value("rd").toDouble(),
            std::min(f.cs().rules().real("max_rd"), std::max(60.0, f.cs().rules().real("soft_reset_rd"))));
  EXPECT_EQ(r.value("volatility").toDouble(), 0.07);
}

TEST(CompetitiveRecords, RecordingAMatchIntoAStatBlock) {
  struct Step {
    int rank;
    bool abandoned, draw;
  };
  QJsonObject d = CompetitiveSystem::empty_stats();
  // Traced through: two wins bring the streak to 2, the rank 2 clears it, and the next win makes
  // it 1. The abandon at rank 1 is a loss and clears it again, the draw adds no win, and the last
  // abandon is another loss. Hence a final streak of 0 and a best of 2.
  const Step steps[] = {{1, false, false}, {1, false, false}, {2, false, false}, {1, false, false},
                        {1, true, false},  {1, false, true},  {4, true, false}};
  for (const Step& s : steps) CompetitiveSystem::_record_stats(d, s.rank, s.abandoned, s.draw);
  EXPECT_EQ(d.value("matches").toInt(), 7);
  EXPECT_EQ(d.value("wins").toInt(), 3);
  EXPECT_EQ(d.value("losses").toInt(), 3);  // a rank 2, and both abandons
  EXPECT_EQ(d.value("draws").toInt(), 1);
  EXPECT_EQ(d.value("abandons").toInt(), 2);
  EXPECT_EQ(d.value("streak").toInt(), 0);
  EXPECT_EQ(d.value("best_streak").toInt(), 2);
  // Placements count the rank whatever the outcome was. Rank 1 comes to 5: the three wins, the
  // abandoned match and the draw.
  EXPECT_EQ(d.value("placements").toObject(), (QJsonObject{{"1", 5}, {"2", 1}, {"3", 0}, {"4", 1}}));
}

TEST(CompetitiveRecords, PublicDataOfANewPlayerIsInPlacement) {
  Fixture f;
  f.open();
  QJsonObject p = bare_profile("PN");
  // Nothing was prepared with ensure() or rating(), so the answer has to be made up from defaults
  // for a profile without any record. Position 0 stands for not being on the board.
  const QJsonObject data = f.cs().public_data(p);
  const QJsonObject r = data.value("rating").toObject();
  EXPECT_EQ(r.value("league").toString(), "Em colocação");
  EXPECT_EQ(r.value("league_tier").toString(), "UNRANKED");
  EXPECT_EQ(r.value("division").toString(), "");
  EXPECT_FALSE(r.value("placement_completed").toBool());
  EXPECT_EQ(r.value("placement_matches").toInt(), 1);
  EXPECT_EQ(r.value("placement_progress").toInt(), 0);
  EXPECT_EQ(r.value("positions").toObject().value("world").toInt(), 0);
  EXPECT_EQ(r.value("season").toObject().value("name").toString(), "Temporada 1");
  EXPECT_TRUE(data.value("guest").toBool());
  EXPECT_EQ(data.value("progression").toObject().value("level").toInt(), 1);
  EXPECT_FALSE(p.contains("competitive"));  // reading never changes the profile given
}

// ---------------------------------------------------------------- boards

TEST(CompetitiveBoards, IncrementalBoardsEqualAFullRebuild) {
  // One system lives through all the changes and updates its boards as it goes, while others are
  // built from nothing at each checkpoint. Both read the same store, so a difference means that an
  // update was missed or misplaced.
  Fixture f;
  f.open();
  const QStringList countries{"PT", "BR", "FR"};
  // Viewers that are never on a board, one per country.
  for (const QString& c : countries) f.store->put_profile("V" + c, bare_profile("V" + c, c));
  // A fixed seed gives the same players and changes on each run, so a failure can be repeated. The
  // probes in compare() draw from the same generator; adding a comparison therefore shifts all
  // later changes.
  QRandomGenerator rng(63);
  QStringList players;
  for (int i = 0; i < 150; ++i) {
    const QString id = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
    players.append(id);
    // Few distinct ratings, so ties are common.
    f.put(id, 1400 + 10 * rng.bounded(20), rng.bounded(4), countries[rng.bounded(3)]);
  }
  auto compare = [&](const char* when) {
    // The reference is new and fully invalidated, so it has nothing kept to lean on. The viewers
    // have no season record, which lets them read a board without standing on it.
    CompetitiveSystem reference(f.store.get());
    reference.invalidate();
    for (const QString& c : countries) {
      EXPECT_EQ(all_rows(f.cs(), "V" + c, "global"), all_rows(reference, "V" + c, "global")) << when;
      EXPECT_EQ(all_rows(f.cs(), "V" + c, "country"), all_rows(reference, "V" + c, "country")) << when;
    }
    const QString probe = players[rng.bounded(players.size())];
    EXPECT_EQ(f.cs().positions(probe), reference.positions(probe)) << when;
  };
  compare("start");
  for (int round = 0; round < 40; ++round) {
    const int changes = 1 + rng.bounded(6);
    for (int k = 0; k < changes; ++k) {
      const QString id = players[rng.bounded(players.size())];
      // The edit goes straight into the stored profile, so each case below has to invalidate the
      // player itself or the kept system would not be told in this test.
      QJsonObject* p = &zbk::test::edited(*f.store, id);
      switch (rng.bounded(6)) {
        case 0:
        case 1:
          f.set_rating(id, 1400 + 10 * rng.bounded(20));
          break;
        case 2:
          p->insert("country", countries[rng.bounded(3)]);
          f.cs().invalidate({id});
          break;
        case 3:
          // Toggling takes a player off the boards and later brings the same one back, which
          // checks both removal and insertion at the old rating.
          p->insert("banned", !json::boolean(*p, "banned"));
          f.cs().invalidate({id});
          break;
        case 4:
          // A nickname moves nobody, but the rows show it. This catches a board that refreshes
          // only when the order changes.
          p->insert("nickname", QStringLiteral("R%1").arg(round));
          f.cs().invalidate({id});
          break;
        default:
          // Changed and invalidated twice before anyone looks.
          f.set_rating(id, 1400 + 10 * rng.bounded(20));
          f.set_rating(id, 1400 + 10 * rng.bounded(20));
          break;
      }
    }
    // Comparing every third round lets the changes of several rounds pile up, so one read has to
    // take in many at once, often more than one for the same player.
    if (round % 3 == 0) compare("round");
  }
  compare("end");
}

TEST(CompetitiveBoards, EqualRatingsRankBySmallerIdOnEveryBoard) {
  Fixture f;
  f.open();
  // Pb is stored before Pa although it must rank after, so the expected order cannot come from the
  // order of insertion.
  f.put("Pb", 1500, 1, "PT");
  f.put("Pa", 1500, 1, "PT");
  f.put("Pc", 1600, 1, "PT");
  for (const char* id : {"Pa", "Pb", "Pc"}) {
    QJsonObject* p = &zbk::test::edited(*f.store, id);
    // Each list also names its own player. The friends board adds the viewer as well, yet Pb must
    // appear just once.
    p->insert("friends", QJsonArray{"Pa", "Pb", "Pc"});
  }
  for (const char* scope : {"global", "country", "friends"})
    EXPECT_EQ(ids(all_rows(f.cs(), "Pb", scope)), (QStringList{"Pc", "Pa", "Pb"})) << scope;
  const QJsonObject page = f.cs().leaderboard("Pb", "global");
  // Equal ratings do not share a place: Pa is 2 and Pb is 3. Being third of three then gives Pb a
  // top percent of 3 / 3 * 100 = 100.
  EXPECT_EQ(page.value("rows").toArray()[1].toObject().value("position").toInt(), 2);
  EXPECT_EQ(f.cs().positions("Pb").value("world").toInt(), 3);
  EXPECT_NEAR(f.cs().positions("Pb").value("top_percent").toDouble(), 100.0, 1e-9);
}

TEST(CompetitiveBoards, FriendsBoardHoldsMutualFriendsAndTheViewer) {
  Fixture f;
  f.open();
  f.put("PV", 1500, 1);
  f.put("PM", 1700, 1);  // mutual
  f.put("PO", 1800, 1);  // one-sided: has not added the viewer back
  f.put("PI", 1900, 0);  // mutual but not placed
  // PX has no profile at all, so the list also covers a friend who cannot be found. PO and PI both
  // rate higher than the viewer and would head the board if friendship in both directions or
  // placement were not required.
  zbk::test::edited(*f.store, "PV").insert("friends", QJsonArray{"PM", "PO", "PI", "PX"});
  zbk::test::edited(*f.store, "PM").insert("friends", QJsonArray{"PV"});
  zbk::test::edited(*f.store, "PI").insert("friends", QJsonArray{"PV"});
  f.cs().invalidate();
  EXPECT_EQ(ids(all_rows(f.cs(), "PV", "friends")), (QStringList{"PM", "PV"}));
  EXPECT_EQ(f.cs().leaderboard("PV", "friends").value("total").toInt(), 2);
}

TEST(CompetitiveBoards, CursorsAndScopes) {
  Fixture f;
  f.open();
  // The ratings run from 1500 to 1504, all different, so the board reads P4, P3, P2, P1, P0 and
  // offsets can be checked without ties.
  for (int i = 0; i < 5; ++i) f.put(QStringLiteral("P%1").arg(i), 1500 + i, 1);
  CompetitiveSystem& cs = f.cs();
  const QJsonObject first = cs.leaderboard("P0", "global", "", 2);
  ASSERT_TRUE(first.value("ok").toBool());
  EXPECT_EQ(first.value("total").toInt(), 5);
  const QString rev = QString::number(cs.revision());
  // A cursor is revision, offset and scope joined by colons. The offset counts the rows already
  // given, so after a page of 2 the next starts at 2, and its first row has position 3.
  EXPECT_EQ(first.value("next_cursor").toString(), rev + ":2:global");

  // A second page at the same revision rebuilds nothing.
  const int rebuilds = cs.rebuilds();
  const QJsonObject second = cs.leaderboard("P0", "global", first.value("next_cursor").toString(), 2);
  EXPECT_EQ(cs.rebuilds(), rebuilds);
  EXPECT_EQ(second.value("rows").toArray()[0].toObject().value("position").toInt(), 3);

  struct Case {
    const char* name;
    QString scope, cursor;
    const char* error;  // "" for a page
    int rows;
    const char* next;
  };
  // With 5 rows and pages of 2, offset 4 leaves one row and no further cursor. Offset 5 is still
  // accepted and gives an empty page; 6 is the first one refused. All error cases but the last use
  // the current revision or none, so they fail for their form and not for being stale.
  const Case cases[] = {
      {"last page", "global", rev + ":4:global", "", 1, ""},
      {"offset equal to the total", "global", rev + ":5:global", "", 0, ""},
      {"offset beyond the total", "global", rev + ":6:global", "invalid_cursor", 0, ""},
      {"negative offset", "global", rev + ":-1:global", "invalid_cursor", 0, ""},
      {"wrong scope", "global", rev + ":2:country", "invalid_cursor", 0, ""},
      {"two fields", "global", rev + ":2", "invalid_cursor", 0, ""},
      {"four fields", "global", rev + ":2:global:x", "invalid_cursor", 0, ""},
      {"revision not a number", "global", "x:2:global", "invalid_cursor", 0, ""},
      {"offset not a number", "global", rev + ":two:global", "invalid_cursor", 0, ""},
      {"unknown scope", "world", "", "invalid_scope", 0, ""},
  };
  for (const Case& c : cases) {
    const QJsonObject r = cs.leaderboard("P0", c.scope, c.cursor, 2);
    // Tests the first character: an empty string means that a page is expected.
    if (*c.error) {
      EXPECT_FALSE(r.value("ok").toBool()) << c.name;
      EXPECT_EQ(r.value("error").toString(), c.error) << c.name;
      EXPECT_FALSE(r.contains("scope")) << c.name;
    } else {
      EXPECT_TRUE(r.value("ok").toBool()) << c.name;
      EXPECT_EQ(r.value("rows").toArray().size(), c.rows) << c.name;
      EXPECT_EQ(r.value("next_cursor").toString(), c.next) << c.name;
    }
  }
  // A viewer without a profile gets the scope error even for a scope that exists.
  EXPECT_EQ(cs.leaderboard("nobody", "global").value("error").toString(), "invalid_scope");

  // Any invalidation makes every cursor stale, whatever it changed.
  const QString cursor = first.value("next_cursor").toString();
  for (const QStringList& players : {QStringList{"P3"}, QStringList{"someone-else"}, QStringList{}}) {
    // Made from the revision of this moment, so the cursor would be good if the next line did not
    // run. Each pass thus checks its own invalidation and not the effect of the one before.
    const QString before = QStringLiteral("%1:2:global").arg(cs.revision());
    cs.invalidate(players);
    const QJsonObject stale = cs.leaderboard("P0", "global", before, 2);
    EXPECT_EQ(stale.value("error").toString(), "stale_cursor");
    EXPECT_TRUE(stale.value("reset").toBool());
  }
  EXPECT_EQ(cs.leaderboard("P0", "global", cursor, 2).value("error").toString(), "stale_cursor");
}

// A request above the limit is cut to the largest page, while zero or a negative size falls back
// to the default page and not to one row. The counts hold only while both page sizes are at most
// the 60 players stored here.
TEST(CompetitiveBoards, PageSizeIsClamped) {
  Fixture f;
  f.open();
  for (int i = 0; i < 60; ++i) f.put(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 1500, 1);
  const qint64 max_page = f.cs().rules().whole("leaderboard_max_page_size");
  EXPECT_EQ(f.cs().leaderboard("P00", "global", "", 1000).value("rows").toArray().size(), max_page);
  EXPECT_EQ(f.cs().leaderboard("P00", "global", "", 0).value("rows").toArray().size(),
            f.cs().rules().whole("leaderboard_page_size"));
  EXPECT_EQ(f.cs().leaderboard("P00", "global", "", -3).value("rows").toArray().size(),
            f.cs().rules().whole("leaderboard_page_size"));
}

TEST(CompetitiveBoards, TestBotAndBannedAccountsStayOff) {
  Fixture f;
  f.open();
  f.put("PA", 1500, 1);
  f.put("PB", 1600, 1);
  f.put("PC", 1700, 1);
  f.put("PD", 1800, 1);
  // The three flagged players rate above PA, so any of them let through would show at the top.
  // Each was a normal ranked player when stored, so the flags have to take them off again.
  zbk::test::edited(*f.store, "PB").insert("test_account", true);
  zbk::test::edited(*f.store, "PC").insert("ai_bot", true);
  zbk::test::edited(*f.store, "PD").insert("banned", true);
  f.cs().invalidate({"PB", "PC", "PD"});
  EXPECT_EQ(ids(all_rows(f.cs(), "PA", "global")), QStringList{"PA"});
  // A banned player still gets an answer: place 0, with the population counting only those on the
  // board, here PA alone.
  EXPECT_EQ(f.cs().positions("PD").value("world").toInt(), 0);
  EXPECT_EQ(f.cs().positions("PD").value("population").toInt(), 1);
}

// ---------------------------------------------------------------- boards kept from the feed

namespace {

// Where two lists of rows first differ, for a readable failure; "" when they do not.
std::string first_difference(const QJsonArray& a, const QJsonArray& b) {
  // Runs to the longer length, so a missing tail counts as a difference: lists of 3 and 5 rows
  // that agree at first report row 3 of 3/5. Reading past the end of a const QJsonArray gives an
  // undefined value, which prints as an empty object.
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i])
      return QStringLiteral("row %1 of %2/%3: %4 | %5")
          .arg(i)
          .arg(a.size())
          .arg(b.size())
          .arg(QString::fromUtf8(json::compact(a[i].toObject())), QString::fromUtf8(json::compact(b[i].toObject())))
          .toStdString();
  return {};
}

// The admin snapshot without its clock.
QJsonObject snapshot_of(CompetitiveSystem& cs) {
  // Two systems are asked at different moments, so the time of the snapshot would make equal
  // contents look unequal.
  QJsonObject s = cs.admin_snapshot();
  s.remove("updated_at");
  return s;
}

// A store of players of every kind: placed in three countries with many equal ratings, unplaced,
// bots, test and banned accounts, players with no record of the season, mutual and one-sided friends.
struct Seeded : Fixture {
  QStringList players;
  QRandomGenerator rng{112};
  const QStringList countries{"PT", "BR", "FR"};

  Seeded() {
    open();
    for (const QString& c : countries) store->put_profile("V" + c, bare_profile("V" + c, c));
    for (int i = 0; i < 240; ++i) {
      const QString id = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
      players.append(id);
      // Every ninth player, 27 of the 240, has no record of the season at all. That differs from
      // having a record with 0 matches, which about a quarter of the others draw.
      if (i % 9 == 0) {
        store->put_profile(id, bare_profile(id, countries[i % 3]));
        continue;
      }
      put(id, 1400 + 10 * rng.bounded(20), rng.bounded(4), countries[rng.bounded(3)]);
      QJsonObject* p = &zbk::test::edited(*store, id);
      if (i % 17 == 0) p->insert("ai_bot", true);
      if (i % 19 == 0) p->insert("test_account", true);
      if (i % 23 == 0) p->insert("banned", true);
      // The indexes wrap at the number of players made so far, so each friend named already
      // exists. For i = 10 there are 11 players: 70 % 11 = 4 and 130 % 11 = 9, giving P004 and
      // P009.
      p->insert("friends", QJsonArray{players[(i * 7) % players.size()], players[(i * 13) % players.size()]});
    }
  }

  // What a full build of the same store gives, against what was kept: every board page by page,
  // positions, the snapshot.
  void expect_same(const char* when) {
    // Made anew on each call, so it has no history of changes and must build from the store as it
    // stands now.
    CompetitiveSystem reference(store.get());
    for (const QString& c : countries)
      for (const char* scope : {"global", "country"})
        EXPECT_EQ(first_difference(all_rows(cs(), "V" + c, scope), all_rows(reference, "V" + c, scope)), "")
            << when << " " << scope;
    for (int k = 0; k < 12; ++k) {
      const QString probe = players[rng.bounded(players.size())];
      // Ids of removed players stay in the list, so a probe may draw one that no longer exists.
      if (!store->has_profile(probe)) continue;
      EXPECT_EQ(first_difference(all_rows(cs(), probe, "friends"), all_rows(reference, probe, "friends")), "") << when;
      EXPECT_EQ(cs().positions(probe), reference.positions(probe)) << when << " " << probe.toStdString();
    }
    EXPECT_EQ(json::compact(snapshot_of(cs())), json::compact(snapshot_of(reference))) << when;
  }
};

}  // namespace

TEST(CompetitiveBoards, BoardsAndSnapshotFollowEveryStoreChangeWithoutBeingTold) {
  Seeded f;
  // Read once, so that what follows is taken in as changes.
  f.expect_same("seeded");
  const QString season = f.season_id();
  for (int round = 0; round < 30; ++round) {
    // The bound is drawn again before each pass, so a round makes from one to eight changes, with
    // the small numbers more likely.
    for (int k = 0; k < 1 + f.rng.bounded(8); ++k) {
      const QString id = f.players[f.rng.bounded(f.players.size())];
      if (!f.store->has_profile(id)) continue;
      // Never told through invalidate(): the store's feed of changed profiles is enough.
      switch (f.rng.bounded(8)) {
        case 0:
        case 1:
          json::set_path(zbk::test::edited(*f.store, id), {"competitive", "seasons", season, "rating"},
                         1400 + 10 * f.rng.bounded(20));
          break;
        case 2:
          // Draws 0, 1 or 2 matches. A 0 takes a placed player off the boards, and a later draw
          // can bring the player back.
          json::set_path(zbk::test::edited(*f.store, id), {"competitive", "seasons", season, "matches"},
                         f.rng.bounded(3));
          break;
        case 3:
          zbk::test::edited(*f.store, id).insert("country", f.countries[f.rng.bounded(3)]);
          break;
        case 4: {
          QJsonObject& p = zbk::test::edited(*f.store, id);
          p.insert("banned", !json::boolean(p, "banned"));
          break;
        }
        case 5: {
          // A commit's patch, as a settlement or a closing writes it.
          QJsonObject p = *f.store->find(id);
          // p is a copy of the stored profile, so nothing changes until the commit puts the patch
          // in. The state goes back as it was read, and round and k make each receipt id its own,
          // such as patch-4-2.
          p.insert("nickname", QStringLiteral("R%1").arg(round));
          json::set_path(p, {"competitive", "seasons", season, "wins"}, round);
          QJsonObject state = f.store->competitive_state();
          ASSERT_TRUE(f.store->commit_competitive(
              QJsonObject{{id, p}}, state,
              QJsonObject{{"id", QStringLiteral("patch-%1-%2").arg(round).arg(k)}, {"kind", "test"}}));
          break;
        }
        case 6:
          f.store->remove_profile(id);
          break;
        default: {
          const QString fresh = QStringLiteral("N%1-%2").arg(round).arg(k);
          f.put(fresh, 1400 + 10 * f.rng.bounded(20), 1 + f.rng.bounded(3), f.countries[f.rng.bounded(3)]);
          f.players.append(fresh);
          break;
        }
      }
    }
    // Some rounds are read at once, others after frames took part of the changes in.
    if (round % 2) f.cs().keep_up(2);
    // Among the rounds compared, the even ones (0, 6, 12) are read with all changes waiting, while
    // the odd ones (3, 9, 15) had a small part taken in by keep_up() first. Both paths must end in
    // the same boards.
    if (round % 3 == 0) f.expect_same("round");
  }
  f.expect_same("end");
  // The kept boards are what a full build of the same system makes.
  const QJsonObject kept = snapshot_of(f.cs());
  const QJsonArray rows = all_rows(f.cs(), "VPT", "global");
  f.cs().rebuild_all();
  EXPECT_EQ(snapshot_of(f.cs()), kept);
  EXPECT_EQ(all_rows(f.cs(), "VPT", "global"), rows);
}

TEST(CompetitiveBoards, AReadAfterABurstTakesInAShareAndTheFramesTheRest) {
  Seeded f;
  f.expect_same("seeded");
  // Asking for a position is itself a read and takes in a share of what is waiting, so each call
  // of this lambda can move the count.
  auto population = [&] { return f.cs().positions("VPT").value("population").toInt(); };
  const int before = population();
  // More than two full shares, so neither one read nor two can finish the burst. If READ_MOST were
  // 100, the burst would be 210 players.
  const int burst = 2 * CompetitiveSystem::READ_MOST + 10;
  for (int k = 0; k < burst; ++k) f.put(QStringLiteral("B%1").arg(k, 4, 10, QLatin1Char('0')), 1500, 20);
  // A request in the burst's frame pays for a share, not for every changed profile.
  const int read = population();
  // The lower bound shows that a read makes progress by itself, the upper one that it stops at its
  // share. Every new player is placed, so the population grows by exactly the number taken in.
  EXPECT_GT(read, before);
  EXPECT_LE(read, before + CompetitiveSystem::READ_MOST);
  // Both the frames and the reads in the condition take in changes. The cap of 100 turns a system
  // that stops advancing into a failed comparison instead of an endless loop.
  for (int frames = 0; frames < 100 && population() < before + burst; ++frames) f.cs().keep_up();
  EXPECT_EQ(population(), before + burst);
  f.expect_same("burst taken in");
}

TEST(CompetitiveBoards, AWalkAfterAnInvalidationIsCutIntoFramesAndChangesNothingOnTheWay) {
  Seeded f;
  f.expect_same("seeded");
  const QJsonObject before = snapshot_of(f.cs());
  // Called without ids, it puts every profile up for another look although none has changed.
  // Whatever is read during the walk must therefore equal the earlier snapshot, with nobody
  // counted twice or missing.
  f.cs().invalidate();
  f.cs().keep_up(16);
  int frames = 0;
  while (f.cs().sweeping() && frames < 1000) {
    f.cs().keep_up(16);
    ++frames;
    if (frames % 5 == 0) {
      EXPECT_EQ(snapshot_of(f.cs()), before) << frames;
    }
  }
  EXPECT_FALSE(f.cs().sweeping());
  // Some 250 profiles at 16 a frame.
  EXPECT_GE(frames, 15);
  f.expect_same("walked");
}

TEST(CompetitiveBoards, NewRulesShowOnEveryRowReadAtOnceAndReachTheRestByTheWalk) {
  Seeded f;
  f.expect_same("seeded");
  // Everyone in one league of a new name, levels counted anew.
  // An operator's command, kept in the state, so that a full build made after it reads them too.
  const QJsonObject r = f.cs().configure(
      QJsonObject{{"league_thresholds", QJsonArray{QJsonObject{{"name", "Todos"}, {"min", 0}}}}, {"xp_level_base", 7}},
      "rules-1");
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  // Read before the walk is driven on, so these rows must get the new league when they are read
  // and not from their kept form.
  for (const QJsonValue& r : f.cs().leaderboard("VPT", "global", "", 50).value("rows").toArray())
    EXPECT_EQ(r.toObject().value("league").toString(), "Todos");
  const QJsonObject snapshot = snapshot_of(f.cs());
  // Exactly one key: a league of the old rules left with a count, even of zero, would fail here.
  // The next check makes sure that everyone ranked was moved to the new one.
  EXPECT_EQ(snapshot.value("leagues").toObject().keys(), QStringList{"Todos"});
  EXPECT_EQ(snapshot.value("leagues").toObject().value("Todos").toInt(), snapshot.value("ranked_players").toInt());
  // The reference takes its rules from the committed state, so this also shows that configure()
  // stored them and did not just change the running system.
  f.expect_same("new rules, read at once");
  while (f.cs().sweeping()) f.cs().keep_up(32);
  f.expect_same("new rules, walked");
}

TEST(CompetitiveSeasons, ARotationPaysWhatAFullBuildPaysAndTheNewSeasonStartsWithEmptyBoards) {
  // Two stores of the same folder: one kept its boards through changes, the other builds them at
  // its start. Both end the season the same way, in the same order, with the same entries.
  Seeded f;
  f.expect_same("seeded");
  const QString season = f.season_id();
  for (int k = 0; k < 40; ++k) {
    const QString id = f.players[f.rng.bounded(f.players.size())];
    // Written without an invalidation, and keep_up() runs only now and then, so the kept boards
    // get here through many small updates.
    json::set_path(zbk::test::edited(*f.store, id), {"competitive", "seasons", season, "rating"},
                   1400 + 10 * f.rng.bounded(20));
    if (k % 4 == 0) f.cs().keep_up(3);
  }
  f.cs().rebuild();
  ASSERT_TRUE(f.cs()
                  .configure(QJsonObject{{"season_rewards",
                                          QJsonArray{QJsonObject{{"item_id", "frame_top"}, {"world_top", 20}},
                                                     QJsonObject{{"item_id", "dice_pt"}, {"country_top", 5}}}}},
                             "rewards")
                  .value("ok")
                  .toBool());
  // Saved and then waited for, so that no write is under way while the files are copied. Otherwise
  // the second store could start from a mix of old and new files.
  f.store->save_now();
  f.store->wait_idle();
  Fixture copy;
  // Only the files at the top of the folder are copied; subfolders are left behind. The saved
  // files must therefore hold the whole state, which is why the save comes first.
  for (const QString& name : QDir(f.path()).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(f.path() + "/" + name, copy.path() + "/" + name)) << name.toStdString();
  copy.open();
  ASSERT_EQ(copy.store->load_error(), "");
  // Describes the same two items that the season_rewards above name, so both rewards can be
  // granted.
  const CompetitiveSystem::Catalogue catalogue{
      {"frame_top", QJsonObject{{"category", "PROFILE_FRAME"}, {"status", "LIVE"}}},
      {"dice_pt", QJsonObject{{"category", "DICE_SKIN"}, {"status", "LIVE"}}}};
  QStringList granted[2];
  Fixture* sides[2] = {&f, &copy};
  for (int side = 0; side < 2; ++side) {
    CompetitiveSystem& cs = sides[side]->cs();
    // Each fixture has a clock of its own. Pinning both systems to one time keeps times out of the
    // comparison of the history entries.
    cs.now_override = 1.9e9;
    // The callback only notes who would get what and from which source, so the two sides can be
    // compared by their grants without changing any inventory.
    const QJsonObject r = cs.rotate(
        "Seguinte", 0, 0, catalogue, {}, [&](QJsonObject& profile, const QString& item, const QString& source) {
          granted[side].append(profile.value("player_id").toString() + " " + item + " " + source);
        });
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  }
  // Each store grants in its own order of profiles (a load files them anew).
  for (int side = 0; side < 2; ++side) {
    const QStringList order = sides[side]->store->player_ids();
    QStringList by_store = granted[side];
    // Sorting a copy by the store's order of profiles and finding it unchanged proves that the
    // grants came in that order. The sort is stable, so several grants to one player keep their
    // sequence. The plain sort afterwards drops the order, which lets the two stores be compared
    // with each other.
    std::stable_sort(by_store.begin(), by_store.end(), [&](const QString& a, const QString& b) {
      return order.indexOf(a.section(' ', 0, 0)) < order.indexOf(b.section(' ', 0, 0));
    });
    EXPECT_EQ(granted[side], by_store) << side;
    std::sort(granted[side].begin(), granted[side].end());
  }
  // Without this, two empty lists would count as equal and the reward check would prove nothing.
  EXPECT_FALSE(granted[0].isEmpty());
  EXPECT_EQ(granted[0], granted[1]);
  const QStringList ids = f.store->player_ids();
  int entries = 0;
  for (const QString& id : ids) {
    const QJsonValue a = json::get_path(*f.store->find(id), {"competitive", "history"});
    EXPECT_EQ(a, json::get_path(*copy.store->find(id), {"competitive", "history"})) << id.toStdString();
    entries += a.toArray().size();
  }
  // Guards the loop above in the same way: comparing histories means little unless many players
  // really got an entry.
  EXPECT_GT(entries, 100);
  // Nobody holds a record of a season that has just begun.
  EXPECT_EQ(f.cs().leaderboard("VPT", "global").value("total").toInt(), 0);
  EXPECT_EQ(snapshot_of(f.cs()).value("ranked_participations").toInt(), 0);
  while (f.cs().sweeping()) f.cs().keep_up(64);
  f.expect_same("new season, walked");
}
