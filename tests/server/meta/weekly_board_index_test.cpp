// The weekly boards read from the index answer exactly as a walk over every
// profile does (rows, order, ties, the viewer's place, the total) on a seeded
// folder, and keep doing so as profiles change, come and go, and the week turns;
// a start files them (and the clubs' totals), so no request after it walks every profile.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/meta/clubs/server_clubs.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/profile_edits.h"
#include "server/server_harness.h"
#include "server/store/server_store.h"

using namespace zbk;
using namespace zbk::test;
using zbk::server::ServerWeekly;

namespace {

constexpr double THURSDAY = 1767225600.0;
constexpr double DAY = 86400.0;
constexpr int WEEK = 20451;
const QStringList SCOPES{"global", "country", "league", "friends"};

QString pid(int i) {
  return QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
}

struct Seeded {
  explicit Seeded(int n) : n(n) {
    h.config({});
    ok = h.start() == server::StartResult::OK;
    if (!ok) return;
    season = h.server->competitive()->season().value("id").toString();
    for (int i = 0; i < n; ++i) store().put_profile(pid(i), profile(i));
  }
  server::ServerStore& store() { return h.server->store(); }
  ServerWeekly& weekly() { return h.server->weekly(); }

  // Few earnings and nicknames that differ only in case, so ties go to the nickname and the id;
  // three countries, three ratings, some profiles that may not be ranked, some of last week.
  QJsonObject profile(int i) const {
    static const char* nicks[] = {"ana", "Ana", "bruno", "Carla", "carla", "Duarte"};
    static const char* countries[] = {"PT", "BR", "AO"};
    QJsonObject p{{"player_id", pid(i)},
                  {"token", server::ServerStore::token_digest("token-" + pid(i))},
                  {"nickname", nicks[(i * 7) % 6]},
                  {"country", countries[(i * 5) % 3]},
                  {"coins", 1000},
                  {"avatar", i % 12},
                  {"stats", QJsonObject{{"matches", i % 40}}}};
    const int earned = (i * 37) % 11 * 50;  // 0 .. 500, one in eleven with none
    if (i % 13 != 0) p.insert("weekly", QJsonObject{{"week", i % 17 == 0 ? WEEK - 7 : WEEK}, {"earnings", earned}});
    if (i % 3 == 1) json::set_path(p, {"competitive", "seasons", season}, QJsonObject{{"rating", 3000.0}});
    if (i % 29 == 0) p.insert("banned", true);
    if (i % 31 == 0) p.insert("expired", 1);
    if (i % 37 == 0) p.insert("test_account", true);
    if (i % 41 == 0) p.insert("ai_bot", true);
    QJsonArray friends;
    for (int k = 1; k <= i % 6; ++k) friends.append(pid((i + k * 11) % n));
    if (i % 9 == 0) friends.append(pid(i));  // lists itself
    p.insert("friends", friends);
    return p;
  }

  // Every board both ways, for viewers of every kind (earners, none, last week's, not ranked, gone).
  void expect_same(double now, const char* when) {
    for (int v = 0; v < n + 2; v += 7)
      for (const QString& scope : SCOPES) {
        const QString viewer = pid(v);
        const QJsonObject read = weekly().board(viewer, scope, now);
        const QJsonObject scanned = weekly().board_scan(viewer, scope, now);
        ASSERT_EQ(read, scanned) << when << ": " << viewer.toStdString() << " " << scope.toStdString() << "\n"
                                 << json::compact(read).toStdString() << "\n"
                                 << json::compact(scanned).toStdString();
      }
  }

  ServerHarness h;
  bool ok = false;
  int n = 0;
  QString season;
};

}  // namespace

TEST(WeeklyBoardIndex, AnswersAsTheScanOnASeededFolderAndAfterEveryKindOfChange) {
  Seeded f(420);
  ASSERT_TRUE(f.ok);
  f.expect_same(THURSDAY, "seeded");
  // More than a board's hundred rows in one scope, with ties across its edge.
  ASSERT_GT(f.weekly().board(pid(1), "global", THURSDAY).value("total").toInt(), ServerWeekly::LIMIT);

  // Results arrive: a match's gain, a first earning, a tie made with the leader.
  f.weekly().record(pid(12), 400, {pid(3)}, THURSDAY);
  f.weekly().record(pid(13), 75, {pid(4)}, THURSDAY);
  f.weekly().record(pid(14), 500, {pid(5)}, THURSDAY);
  // A profile edited in place after its mark: renamed, moved country, banned, rated up.
  {
    QJsonObject* p = &zbk::test::edited(f.store(), pid(20));
    p->insert("nickname", "AAA");
    p->insert("country", "AO");
  }
  zbk::test::edited(f.store(), pid(21)).insert("banned", true);
  zbk::test::edited(f.store(), pid(22)).remove("ai_bot");
  json::set_path(zbk::test::edited(f.store(), pid(23)), {"competitive", "seasons", f.season},
                 QJsonObject{{"rating", 3000.0}});
  // Replaced, removed and new profiles.
  QJsonObject replaced = f.profile(30);
  replaced.insert("weekly", QJsonObject{{"week", WEEK}, {"earnings", 99999}});
  f.store().put_profile(pid(30), replaced);
  f.store().remove_profile(pid(35));
  f.store().remove_profile(pid(1));  // in every viewer's friends list of some
  QJsonObject fresh = f.profile(7);
  fresh.insert("player_id", "Q0001");
  f.store().put_profile("Q0001", fresh);
  f.expect_same(THURSDAY + 3600, "changed");

  // A board read between changes sees only the change since.
  f.weekly().record(pid(40), 1, {pid(2)}, THURSDAY);
  f.expect_same(THURSDAY + 7200, "one more");

  // The week turns: last week's earners are off the board until they earn again.
  f.expect_same(THURSDAY + 7 * DAY, "next week");
  f.weekly().record(pid(42), 10, {pid(2)}, THURSDAY + 7 * DAY);
  f.weekly().record(pid(43), 10, {pid(2)}, THURSDAY + 7 * DAY);
  f.expect_same(THURSDAY + 7 * DAY + 60, "next week's first earners");
}

TEST(WeeklyBoardIndex, LeagueBoardsFollowThresholdsChangedWhileRunning) {
  Seeded f(120);
  ASSERT_TRUE(f.ok);
  // pid(1) is rated 3000; others are fresh. One league for everyone puts them all on its board.
  const auto league_total = [&] { return f.weekly().board(pid(1), "league", THURSDAY).value("total").toInt(); };
  f.expect_same(THURSDAY, "seeded");
  const int before = league_total();
  ASSERT_TRUE(f.h.server->competitive()->rules().merge(
      QJsonObject{{"league_thresholds", QJsonArray{QJsonObject{{"name", "Todos"}, {"min", 0}}}}}));
  f.expect_same(THURSDAY, "one league");
  EXPECT_GT(league_total(), before);
}

TEST(WeeklyBoardIndex, TheFirstBoardsAndClubListAfterAStartReadWhatTheStartFiled) {
  Seeded f(260);
  ASSERT_TRUE(f.ok);
  f.store().save_now();
  f.store().wait_quiet();
  QJsonObject clubs;
  for (int c = 0; c < 20; ++c) {
    QJsonArray members;
    for (int m = 0; m < 1 + c % 9; ++m) members.append(pid(c * 10 + m));
    clubs.insert(QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0')),
                 QJsonObject{{"name", QStringLiteral("Clube %1").arg(c % 6)},
                             {"owner", members.first()},
                             {"members", members},
                             {"created_at", 1.0},
                             {"public", true}});
  }
  ASSERT_TRUE(write_file_atomic(f.h.data + "/" + server::ServerClubs::FILE_NAME, QJsonDocument(clubs).toJson()));
  f.h.server.reset();

  ServerHarness h(f.h.data);
  ASSERT_EQ(h.start(), server::StartResult::OK);
  ServerWeekly& weekly = h.server->weekly();
  server::ServerClubs& kept = h.server->clubs();
  ASSERT_EQ(weekly.board_walks(), 1);
  ASSERT_EQ(kept.totals_walks(), 1);

  // Every member added up per request, as the reference for the kept totals.
  server::ServerClubs scan(f.h.data, &h.clock);
  scan.weekly_of = [&weekly](const QJsonObject& p) { return weekly.earnings_now(p); };
  const server::ServerClubs::Profiles profiles = [&h](const QString& id) { return h.server->store().find(id); };
  for (int v = 0; v < 262; v += 11) {
    const QString viewer = pid(v);
    for (const QString& scope : SCOPES)
      ASSERT_EQ(weekly.board(viewer, scope, THURSDAY), weekly.board_scan(viewer, scope, THURSDAY))
          << viewer.toStdString() << " " << scope.toStdString();
    for (const QJsonObject& m : {QJsonObject{{"action", "list"}}, QJsonObject{{"action", "detail"}, {"code", "C0003"}}})
      ASSERT_EQ(kept.request(viewer, m, profiles), scan.request(viewer, m, profiles)) << viewer.toStdString();
  }
  EXPECT_EQ(weekly.board_walks(), 1);
  EXPECT_EQ(kept.totals_walks(), 1);
  EXPECT_GT(weekly.board(pid(2), "global", THURSDAY).value("total").toInt(), 100);
}

TEST(WeeklyBoardIndex, AWeekThatTurnsOrMovesIsReadFromWhatIsFiledAndTheWeeksPrizesStayAsTheyWere) {
  Seeded f(420);
  ASSERT_TRUE(f.ok);
  f.h.server->config().set("weekly_prize_gems_1", 30);
  f.expect_same(THURSDAY, "seeded");
  const int walks = f.weekly().board_walks();

  // Results of the next week before this one ends here (a match settled on a clock ahead) and
  // after: the next week's boards have them, this week's do not.
  f.weekly().record(pid(50), 300, {pid(2)}, THURSDAY + 7 * DAY);
  f.weekly().record(pid(51), 300, {pid(2)}, THURSDAY + 7 * DAY);
  f.expect_same(THURSDAY, "the next week's first results filed ahead");
  f.expect_same(THURSDAY + 7 * DAY, "the week turned");
  f.weekly().record(pid(52), 300, {pid(3)}, THURSDAY + 7 * DAY);  // ties with the first two
  f.weekly().record(pid(8), 50, {pid(3)}, THURSDAY + 7 * DAY);    // last week's earner again
  f.expect_same(THURSDAY + 7 * DAY + 60, "results after the turn");
  // The clock set back, and a local time that moves Sunday night into the next week.
  f.expect_same(THURSDAY + DAY, "the clock set back");
  f.h.server->config().set("weekly_utc_offset", 12.0);
  f.expect_same(THURSDAY + 3 * DAY + 13 * 3600, "Sunday 13:00 UTC is Monday in UTC+12");
  f.h.server->config().set("weekly_utc_offset", 1.0);
  EXPECT_EQ(f.weekly().board_walks(), walks);

  // The week just ended is paid once, to the same players as its scan ranks first, with the
  // transaction ids of its places.
  const QJsonArray top = f.weekly().board_scan(pid(1), "global", THURSDAY).value("rows").toArray();
  QJsonArray winners;
  f.weekly().pay_last_week(THURSDAY + 7 * DAY, [&winners](const QJsonArray& w) { winners = w; });
  f.store().wait_quiet();
  f.weekly().pay_last_week(THURSDAY + 7 * DAY + 3600, [](const QJsonArray&) { ADD_FAILURE() << "paid twice"; });
  f.store().wait_quiet();
  ASSERT_EQ(winners.size(), 3);
  const QString first = winners.at(0).toObject().value("player_id").toString();
  EXPECT_EQ(top.at(0).toObject().value("earnings"),
            f.store().find(first)->value("weekly_last").toObject().value("earnings"));
  const std::optional<server::Ledger> gems = f.store().ledger(first, server::Currency::GEMS);
  ASSERT_TRUE(gems.has_value());
  ASSERT_FALSE(gems->rows.empty());
  EXPECT_EQ(gems->rows.back().id, QStringLiteral("weekly:%1:1").arg(WEEK));
  f.expect_same(THURSDAY + 7 * DAY + 7200, "after the payout");
  EXPECT_EQ(f.weekly().board_walks(), walks);
}

TEST(WeeklyBoardIndex, LeaguesPlacedAgainOverFramesAnswerAsTheScanOnceDoneAndTheOtherBoardsThroughout) {
  Seeded f(700);
  ASSERT_TRUE(f.ok);
  // Seeded past what one request takes in: the frames take the rest, as a running server's do.
  for (int i = 0; i < 4; ++i) f.weekly().tick(0.017);
  f.expect_same(THURSDAY, "seeded");
  const int walks = f.weekly().board_walks();
  server::CompetitiveSystem* cs = f.h.server->competitive();
  // Rated 3000 and fresh players part ways at 2000; then the names and the line move again.
  const QJsonArray moves[] = {
      {QJsonObject{{"name", "Cobre"}, {"min", 0}}, QJsonObject{{"name", "Ouro"}, {"min", 2000}}},
      {QJsonObject{{"name", "Cobre"}, {"min", 0}}, QJsonObject{{"name", "Prata"}, {"min", 1000}},
       QJsonObject{{"name", "Ouro"}, {"min", 3500}}}};
  for (const QJsonArray& thresholds : moves) {
    ASSERT_TRUE(cs->rules().merge(QJsonObject{{"league_thresholds", thresholds}}));
    // A request takes a share; the rest waits for the frames.
    f.weekly().board(pid(2), "global", THURSDAY);
    ASSERT_GT(f.weekly().leagues_behind(), 0);
    for (const QString& scope : {QStringLiteral("global"), QStringLiteral("country"), QStringLiteral("friends")})
      for (int v = 0; v < f.n; v += scope == QLatin1String("friends") ? 13 : 350)
        ASSERT_EQ(f.weekly().board(pid(v), scope, THURSDAY), f.weekly().board_scan(pid(v), scope, THURSDAY))
            << "while placing: " << pid(v).toStdString() << " " << scope.toStdString();
    // Results and changes while the leagues are placed go straight to their league.
    f.weekly().record(pid(60), 999, {pid(2)}, THURSDAY);
    json::set_path(zbk::test::edited(f.store(), pid(61)), {"competitive", "seasons", f.season},
                   QJsonObject{{"rating", 1500.0}});
    ASSERT_GT(f.weekly().leagues_behind(), 0);
    int frames = 0;
    while (f.weekly().leagues_behind() > 0 && frames < 1000) {
      f.weekly().tick(0.017);
      ++frames;
    }
    ASSERT_EQ(f.weekly().leagues_behind(), 0);
    EXPECT_GT(frames, 0);
    f.expect_same(THURSDAY, "after the frames");
  }
  EXPECT_EQ(f.weekly().board_walks(), walks);
}

namespace {
// The prizes' order both ways, whole, for the weeks the seeded profiles hold.
void expect_same_podium(Seeded& f, const char* when) {
  for (const int week : {WEEK - 7, WEEK, WEEK + 7}) {
    const QJsonArray read = f.weekly().podium(week, 100000);
    const QJsonArray scanned = f.weekly().podium_scan(week, 100000);
    ASSERT_EQ(read, scanned) << when << ", week " << week << "\n"
                             << json::compact(read).toStdString() << "\n"
                             << json::compact(scanned).toStdString();
  }
}
}  // namespace

TEST(WeeklyBoardIndex, ThePrizesOrderAnswersAsTheScanWithTiesBansAndChangedOrGoneProfiles) {
  Seeded f(420);
  ASSERT_TRUE(f.ok);
  expect_same_podium(f, "seeded");
  // Ties at the top go by id; bots and test accounts stand in the prizes' pool.
  ASSERT_GE(f.weekly().podium(WEEK, 3).size(), 3);

  // Results of this week (a tie made with the leader) and of the next (this week's earnings move
  // to weekly_last and still count for this week).
  const qint64 top = f.weekly().podium_scan(WEEK, 1).at(0).toObject().value("earnings").toInteger();
  f.weekly().record(pid(2), top, {pid(3)}, THURSDAY);
  f.weekly().record(pid(5), 50, {pid(3)}, THURSDAY + 7 * DAY);
  f.weekly().record(pid(6), 50, {pid(3)}, THURSDAY + 7 * DAY);
  // Edited in place: banned, unbanned, expired, earnings changed by hand.
  const QString leader = f.weekly().podium_scan(WEEK, 1).at(0).toObject().value("player_id").toString();
  zbk::test::edited(f.store(), leader).insert("banned", true);
  zbk::test::edited(f.store(), pid(29)).remove("banned");
  zbk::test::edited(f.store(), pid(10)).insert("expired", 1);
  json::set_path(zbk::test::edited(f.store(), pid(11)), {"weekly", "earnings"}, 7777);
  // Replaced: a hand-written pair of records of one week (weekly counts, even at 0), last week's
  // record of a week before; removed; new.
  QJsonObject both = f.profile(15);
  both.insert("weekly", QJsonObject{{"week", WEEK}, {"earnings", 0}});
  both.insert("weekly_last", QJsonObject{{"week", WEEK}, {"earnings", 90000}});
  f.store().put_profile(pid(15), both);
  QJsonObject older = f.profile(16);
  older.insert("weekly_last", QJsonObject{{"week", WEEK - 7}, {"earnings", 640}, {"position", 1}, {"gems", 0}});
  f.store().put_profile(pid(16), older);
  f.store().remove_profile(pid(12));
  QJsonObject fresh = f.profile(14);
  fresh.insert("player_id", "Q0001");
  fresh.insert("weekly", QJsonObject{{"week", WEEK}, {"earnings", top}});
  f.store().put_profile("Q0001", fresh);
  expect_same_podium(f, "changed");

  // The payout gives those places, and a week paid again gives nobody a second prize.
  f.h.server->config().set("weekly_prize_gems_1", 30);
  f.h.server->config().set("weekly_prize_gems_2", 20);
  const QJsonArray expected = f.weekly().podium_scan(WEEK, 3);
  QJsonArray winners;
  f.weekly().pay_last_week(THURSDAY + 7 * DAY, [&winners](const QJsonArray& w) { winners = w; });
  f.store().wait_quiet();
  ASSERT_EQ(winners.size(), 3);
  for (int place = 1; place <= 3; ++place) {
    const QJsonObject w = winners.at(place - 1).toObject();
    const QString id = expected.at(place - 1).toObject().value("player_id").toString();
    EXPECT_EQ(w.value("player_id").toString(), id) << place;
    EXPECT_EQ(w.value("position").toInt(), place);
    EXPECT_EQ(
        f.store().has_transaction(id, server::Currency::GEMS, QStringLiteral("weekly:%1:%2").arg(WEEK).arg(place)),
        place < 3)
        << place;
  }
  expect_same_podium(f, "paid");
}

TEST(WeeklyBoardIndex, APayoutAfterABurstOfChangesWaitsForTheFramesToTakeThemInAndPaysAsTheScan) {
  Seeded f(1400);
  ASSERT_TRUE(f.ok);
  f.h.server->config().set("weekly_prize_gems_1", 30);
  for (int i = 0; i < 40; ++i) f.weekly().tick(0.017);
  // More changed profiles than one frame takes in: every one earns a little more.
  for (int i = 0; i < f.n; ++i) f.weekly().record(pid(i), 1 + i % 3, {pid((i + 1) % f.n)}, THURSDAY);
  const QJsonArray expected = f.weekly().podium_scan(WEEK, 3);
  QJsonArray winners;
  int heard = 0;
  f.weekly().pay_last_week(THURSDAY + 7 * DAY, [&](const QJsonArray& w) {
    winners = w;
    ++heard;
  });
  EXPECT_TRUE(f.weekly().payout_due());
  f.store().wait_quiet();
  EXPECT_EQ(heard, 0) << "paid before the earners were taken in";
  // The hour after asks again while it waits: still one payout.
  f.weekly().pay_last_week(THURSDAY + 7 * DAY + 3600, [&](const QJsonArray&) { ++heard; });
  int frames = 0;
  while (f.weekly().payout_due() && frames < 100) {
    f.weekly().tick(0.017);
    ++frames;
  }
  EXPECT_FALSE(f.weekly().payout_due());
  f.store().wait_quiet();
  EXPECT_EQ(heard, 1);
  ASSERT_EQ(winners.size(), 3);
  for (int place = 0; place < 3; ++place)
    EXPECT_EQ(winners.at(place).toObject().value("player_id"), expected.at(place).toObject().value("player_id"));
  EXPECT_TRUE(f.store().has_transaction(expected.at(0).toObject().value("player_id").toString(), server::Currency::GEMS,
                                        QStringLiteral("weekly:%1:1").arg(WEEK)));
}
