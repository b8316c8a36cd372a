// The club list and club boards kept between requests from the store's feed of
// changed profiles answer exactly as the same clubs adding up every member per
// request do (rows, order, ties, ranks), on a seeded folder and after members'
// results, profiles that come and go, clubs that change, and a week that turns.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/meta/clubs/server_clubs.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::ServerClubs;
using zbk::server::ServerStore;
using zbk::server::ServerWeekly;

namespace {

constexpr int WEEK = 20451;
constexpr int PLAYERS = 600;
constexpr int CLUBS = 50;

QString pid(int i) {
  return QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
}
QString code(int c) {
  return QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0'));
}

QJsonObject profile(int i) {
  QJsonObject p{{"player_id", pid(i)},
                {"nickname", QStringLiteral("Nick%1").arg(i % 7)},
                {"avatar", 1},
                {"stats", QJsonObject{{"matches", i % 30}}}};
  // Few values, so clubs tie on their totals; some of last week, some with none.
  if (i % 5 != 0) p.insert("weekly", QJsonObject{{"week", i % 11 == 0 ? WEEK - 7 : WEEK}, {"earnings", i % 4 * 25}});
  return p;
}

struct Twin {
  Twin() {
    store = std::make_unique<ServerStore>(store_dir.path(), &clock);
    for (int i = 0; i < PLAYERS; ++i) store->put_profile(pid(i), profile(i));
    // Names equal but for case, so equal totals go by code; clubs of one to twenty members; players
    // past the last club in none.
    QJsonObject all;
    int next = 0;
    for (int c = 0; c < CLUBS; ++c) {
      QJsonArray members;
      for (int m = 0; m < 1 + c % 20 && next < PLAYERS - 40; ++m) members.append(pid(next++));
      const QString name = c % 3 == 0 ? QStringLiteral("Clube") : QStringLiteral("clube %1").arg(c % 9);
      all.insert(code(c),
                 QJsonObject{{"name", c % 3 == 0 ? name + QString::number(c) : name + "-" + QString::number(c)},
                             {"owner", members.first()},
                             {"members", members},
                             {"created_at", 1.0},
                             {"public", true}});
    }
    for (QTemporaryDir* d : {&kept_dir, &scan_dir}) {
      QFile f(d->filePath(ServerClubs::FILE_NAME));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QJsonDocument(all).toJson());
    }
    kept = std::make_unique<ServerClubs>(kept_dir.path(), &clock);
    scan = std::make_unique<ServerClubs>(scan_dir.path(), &clock);

    for (ServerClubs* c : {kept.get(), scan.get()}) {
      c->weekly_of = [this](const QJsonObject& p) { return ServerWeekly::earnings(p, week); };
      c->code_bytes = [n = 0]() mutable { return QByteArray::fromHex(QByteArray::number(0xB00000000000LL + n++, 16)); };
    }
    kept->watch(
        &store->feed(), [this] { return week; },
        [](const QJsonObject& p) {
          const auto [w, earned] = ServerWeekly::record_of(p);
          return ServerClubs::Earned{w, earned};
        });
  }
  ServerClubs::Profiles profiles() {
    return [this](const QString& id) { return store->find(id); };
  }
  // The same request to both; their replies.
  std::pair<QJsonObject, QJsonObject> ask(const QString& player, const QJsonObject& m) {
    return {kept->request(player, m, profiles()), scan->request(player, m, profiles())};
  }
  // The list as its rule gives it, worked out here: totals descending, then the name in lower
  // case, then the code; the viewer's club first, at most 100 rows, each with its place.
  void expect_ranked(const QString& viewer, const QJsonObject& reply, const char* when) {
    struct Club {
      qint64 weekly;
      QString name;
      QString code;
    };
    std::vector<Club> all;
    for (const auto& [c, club] : kept->clubs()) {
      qint64 sum = 0;
      for (const QString& m : club.members)
        if (const QJsonObject* p = store->find(m)) sum += ServerWeekly::earnings(*p, week);
      all.push_back(Club{sum, club.name.toLower(), c});
    }
    std::sort(all.begin(), all.end(), [](const Club& a, const Club& b) {
      if (a.weekly != b.weekly) return a.weekly > b.weekly;
      return a.name != b.name ? a.name < b.name : a.code < b.code;
    });
    QJsonArray expected;
    const QString mine = kept->membership(viewer);
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].code == mine)
        expected.append(QJsonObject{{"code", all[i].code}, {"weekly", all[i].weekly}, {"rank", int(i) + 1}});
    for (size_t i = 0; i < all.size() && expected.size() < ServerClubs::LIST_MAX; ++i)
      if (all[i].code != mine)
        expected.append(QJsonObject{{"code", all[i].code}, {"weekly", all[i].weekly}, {"rank", int(i) + 1}});
    QJsonArray got;
    for (const QJsonValue& r : reply.value("rows").toArray()) {
      const QJsonObject o = r.toObject();
      got.append(QJsonObject{{"code", o.value("code")}, {"weekly", o.value("weekly")}, {"rank", o.value("rank")}});
    }
    ASSERT_EQ(got, expected) << when << ": " << viewer.toStdString();
  }
  void expect_same(const char* when) {
    for (int v = 0; v < PLAYERS; v += 37) {
      expect_ranked(pid(v), kept->request(pid(v), {{"action", "list"}}, profiles()), when);
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (int v = 0; v < PLAYERS; v += 37) {
      for (const QJsonObject& m :
           {QJsonObject{{"action", "list"}}, QJsonObject{{"action", "list"}, {"query", "clube 4"}},
            QJsonObject{{"action", "detail"}, {"code", code(v % CLUBS)}},
            QJsonObject{{"action", "detail"}, {"code", code((v * 7) % CLUBS)}}}) {
        const auto [k, s] = ask(pid(v), m);
        ASSERT_EQ(k, s) << when << ": " << pid(v).toStdString() << " " << QJsonDocument(m).toJson().toStdString();
      }
    }
  }

  ManualClock clock{1000, 1767225600.0};
  QTemporaryDir store_dir, kept_dir, scan_dir;
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<ServerClubs> kept, scan;
  int week = WEEK;
};

void earn(ServerStore& store, const QString& id, qint64 earnings) {
  QJsonObject* p = &zbk::test::edited(store, id);
  ASSERT_NE(p, nullptr);
  p->insert("weekly", QJsonObject{{"week", WEEK}, {"earnings", earnings}});
}

}  // namespace

TEST(ClubTotals, KeptTotalsAnswerAsAddingUpEveryMember) {
  Twin t;
  t.expect_same("seeded");
  // The list has ties on the total, broken by name in lower case and then by code.
  ASSERT_GT(t.kept->request(pid(0), {{"action", "list"}}, t.profiles()).value("rows").toArray().size(), 40);

  // Members' results, one making a tie, one moving a club from last to first, one to nothing.
  earn(*t.store, pid(3), 75);
  earn(*t.store, pid(100), 100000);
  earn(*t.store, pid(200), 0);
  t.expect_same("results");
  // A member's profile gone and back; a non-member's result changes nothing.
  t.store->remove_profile(pid(50));
  earn(*t.store, pid(PLAYERS - 1), 999);
  t.expect_same("a member's profile gone");
  t.store->put_profile(pid(50), profile(50));
  t.expect_same("and back");

  // Clubs change: a player leaves, another joins, a club is made; results then move them.
  for (const auto& [player, m] :
       {std::pair{pid(1), QJsonObject{{"action", "leave"}}},
        std::pair{pid(PLAYERS - 2), QJsonObject{{"action", "join"}, {"code", code(10)}}},
        std::pair{pid(PLAYERS - 3), QJsonObject{{"action", "create"}, {"name", "CLUBE 4-novo"}, {"public", true}}}}) {
    const auto [k, s] = t.ask(player, m);
    ASSERT_EQ(k, s) << player.toStdString();
  }
  t.expect_same("clubs changed");
  earn(*t.store, pid(1), 5000);            // no longer a member
  earn(*t.store, pid(PLAYERS - 2), 5000);  // a new member
  earn(*t.store, pid(PLAYERS - 3), 40);    // a new club's owner
  t.expect_same("results after the change");

  // Another week: last week's earnings count for nobody.
  t.week = WEEK + 7;
  t.expect_same("next week");
}

TEST(ClubTotals, AWeekThatTurnsAndClubsThatChangeAreReadWithoutAddingUpEveryMember) {
  Twin t;
  t.expect_same("seeded");
  const int walks = t.kept->totals_walks();
  const auto earn_in = [&t](int i, int week, qint64 earnings) {
    zbk::test::edited(*t.store, pid(i)).insert("weekly", QJsonObject{{"week", week}, {"earnings", earnings}});
  };
  // The next week's first results before this one ends, and after: a club of none at the top.
  earn_in(3, WEEK + 7, 500);
  earn_in(40, WEEK + 7, 70);
  t.expect_same("the next week's results filed ahead");
  t.week = WEEK + 7;
  t.expect_same("the week turned");
  earn_in(41, WEEK + 7, 70);  // two clubs tie
  earn_in(7, WEEK + 7, -20);  // a club below those at nothing
  t.expect_same("results after the turn");

  // Clubs change in the new week: an owner leaves, a member is kicked, a player switches, an
  // account is deleted, a club is emptied.
  const zbk::server::ClubRecord& five = t.kept->clubs().at(code(5));
  const QString owner = five.owner;
  const QString kicked = five.members.at(2);
  const QString switching = t.kept->clubs().at(code(9)).members.at(1);
  for (const auto& [player, m] :
       {std::pair{owner, QJsonObject{{"action", "kick"}, {"player_id", kicked}}},
        std::pair{owner, QJsonObject{{"action", "leave"}}},
        std::pair{switching, QJsonObject{{"action", "join"}, {"code", code(2)}, {"confirm_switch", true}}},
        std::pair{t.kept->clubs().at(code(0)).owner, QJsonObject{{"action", "leave"}}}}) {
    const auto [k, s] = t.ask(player, m);
    ASSERT_EQ(k, s) << player.toStdString();
  }
  earn_in(2, WEEK + 7, 1000);  // a member of the emptied club, now in none
  for (ServerClubs* c : {t.kept.get(), t.scan.get()}) ASSERT_TRUE(c->remove_player(pid(41)));
  t.expect_same("clubs changed");
  // The file holds every club as it stands, the changed ones and those written before.
  {
    QFile f(t.kept_dir.filePath(ServerClubs::FILE_NAME));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject expected;
    for (const auto& [c, club] : t.kept->clubs()) expected.insert(c, club.to_dict());
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object(), expected);
    QFile s(t.scan_dir.filePath(ServerClubs::FILE_NAME));
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(s.readAll()).object(), expected);
  }

  // A write that fails puts every club back, and the totals with them.
  for (ServerClubs* c : {t.kept.get(), t.scan.get()})
    c->write = [](const QString&, const ServerClubs::FileBytes&, ServerClubs::Written done) { done(false); };
  const auto [k, s] = t.ask(kicked, QJsonObject{{"action", "create"}, {"name", "Clube de volta"}, {"public", true}});
  ASSERT_EQ(k, s);
  ASSERT_FALSE(k.value("ok").toBool());
  t.expect_same("a failed write");

  t.week = WEEK;
  t.expect_same("the clock set back a week");
  EXPECT_EQ(t.kept->totals_walks(), walks);
}

TEST(ClubTotals, APlayerListedByTwoClubsInTheFileCountsInBothUntilOneLetsGo) {
  ManualClock clock{1000, 1767225600.0};
  QTemporaryDir store_dir, kept_dir, scan_dir;
  ServerStore store(store_dir.path(), &clock);
  for (int i = 0; i < 6; ++i) store.put_profile(pid(i), profile(i * 3 + 1));
  // P0002 is in both clubs, as a hand-edited file may have it.
  const QJsonObject all{
      {code(0), QJsonObject{{"name", "Alfa"}, {"owner", pid(0)}, {"members", QJsonArray{pid(0), pid(1), pid(2)}}}},
      {code(1), QJsonObject{{"name", "Beta"}, {"owner", pid(3)}, {"members", QJsonArray{pid(3), pid(2), pid(4)}}}}};
  for (QTemporaryDir* d : {&kept_dir, &scan_dir}) {
    QFile f(d->filePath(ServerClubs::FILE_NAME));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(all).toJson());
  }
  ServerClubs kept(kept_dir.path(), &clock), scan(scan_dir.path(), &clock);
  ASSERT_TRUE(kept.load_ok());
  for (ServerClubs* c : {&kept, &scan})
    c->weekly_of = [](const QJsonObject& p) { return ServerWeekly::earnings(p, WEEK); };
  kept.watch(
      &store.feed(), [] { return WEEK; },
      [](const QJsonObject& p) {
        const auto [w, earned] = ServerWeekly::record_of(p);
        return ServerClubs::Earned{w, earned};
      });
  const ServerClubs::Profiles profiles = [&store](const QString& id) { return store.find(id); };
  const auto same = [&](const char* when) {
    for (int v = 0; v < 6; ++v)
      for (const QJsonObject& m :
           {QJsonObject{{"action", "list"}}, QJsonObject{{"action", "detail"}, {"code", code(1)}}})
        ASSERT_EQ(kept.request(pid(v), m, profiles), scan.request(pid(v), m, profiles))
            << when << " " << v << "\n"
            << json::compact(kept.request(pid(v), m, profiles)).toStdString() << "\n"
            << json::compact(scan.request(pid(v), m, profiles)).toStdString();
  };
  same("listed twice");
  ASSERT_GT(ServerWeekly::earnings(*store.find(pid(2)), WEEK), 0);
  // Leaving takes the player out of the club the index names; the other keeps it until it leaves too.
  for (ServerClubs* c : {&kept, &scan}) c->request(pid(2), {{"action", "leave"}}, profiles);
  same("left one");
  for (ServerClubs* c : {&kept, &scan}) c->request(pid(2), {{"action", "leave"}}, profiles);
  zbk::test::edited(store, pid(4)).insert("weekly", QJsonObject{{"week", WEEK}, {"earnings", 321}});
  same("left both, then kept again from the feed");
}
