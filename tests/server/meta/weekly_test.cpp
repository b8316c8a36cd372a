// The weekly ranking on a real hub: week numbers in the ranking's local time,
// what a match adds, the boards of the four scopes, and the payout with its
// reruns (a lost save, ties, another profile order).
#include <gtest/gtest.h>

#include <QJsonArray>

#include "server/live_server.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/profile_edits.h"
#include "server/server_harness.h"
#include "server/store/server_store.h"

using namespace zbk;
using namespace zbk::test;
using zbk::server::ServerWeekly;

namespace {

// 2026-01-01 00:00 UTC, a Thursday; its week (offset 0 and 1) began on Monday 2025-12-29, day 20451.
constexpr double THURSDAY = 1767225600.0;
constexpr double DAY = 86400.0;
constexpr int WEEK = 20451;

QJsonObject profile(const QString& id, const QString& nick, const QString& country = "PT") {
  return QJsonObject{{"player_id", id},  {"token", server::ServerStore::token_digest("token-" + id)},
                     {"nickname", nick}, {"country", country},
                     {"coins", 1000},    {"gems", 0},
                     {"avatar", 2},      {"stats", QJsonObject{{"matches", 12}}}};
}

QJsonObject week(int number, qint64 earnings) {
  return QJsonObject{{"week", number}, {"earnings", earnings}, {"opponents", QJsonObject()}};
}

struct Weekly {
  Weekly() {
    h.config({});
    ok = h.start() == server::StartResult::OK;
  }
  server::ServerStore& store() { return h.server->store(); }
  ServerWeekly& weekly() { return h.server->weekly(); }
  void put(const QString& id, const QString& nick, qint64 earnings = 0, int number = WEEK,
           const QString& country = "PT") {
    QJsonObject p = profile(id, nick, country);
    if (earnings > 0 || number != WEEK) p.insert("weekly", week(number, earnings));
    store().put_profile(id, p);
  }
  QJsonObject p(const QString& id) { return *store().find(id); }
  QStringList ids(const QJsonObject& board) {
    QStringList out;
    for (const QJsonValue& r : board.value("rows").toArray()) out.append(r.toObject().value("player_id").toString());
    return out;
  }
  QJsonObject payouts() { return read_object(h.data + "/weekly_payouts.json"); }
  // The winners announced once the writer has recorded the week; empty when none are.
  QJsonArray pay(double now) {
    QJsonArray out;
    weekly().pay_last_week(now, [&out](const QJsonArray& w) { out = w; });
    settle();
    return out;
  }
  // Until the writer and what its confirmations queued are done.
  void settle() {
    do store().wait_idle();
    while (store().writer_stats().queue_depth > 0);
  }

  ServerHarness h;
  bool ok = false;
};

}  // namespace

TEST(WeeklyWeeks, WeekNumberAndWeekEndInLocalTime) {
  struct Case {
    const char* what;
    double unix;
    double offset;
    int week;
  } cases[] = {
      {"Thursday, offset 0", THURSDAY, 0, WEEK},
      {"Sunday 23:30 UTC is already Monday with offset 1", THURSDAY + 3 * DAY + 23.5 * 3600, 1, WEEK + 7},
      {"Sunday 23:30 UTC stays in its week with offset 0", THURSDAY + 3 * DAY + 23.5 * 3600, 0, WEEK},
      {"Sunday 18:45 UTC is Monday with offset 5.5", THURSDAY + 3 * DAY + 18.75 * 3600, 5.5, WEEK + 7},
      {"Sunday 18:15 UTC is still Sunday with offset 5.5", THURSDAY + 3 * DAY + 18.25 * 3600, 5.5, WEEK},
      {"Monday 00:30 UTC is Sunday with offset -1", THURSDAY + 4 * DAY + 0.5 * 3600, -1, WEEK},
      {"the epoch's Thursday", 0, 0, -3},
      {"Sunday before the epoch (non-negative modulo)", -4 * DAY + 3600, 0, -10},
      {"Monday before the epoch", -3 * DAY, 0, -3},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerWeekly::week_of(c.unix, c.offset), c.week) << c.what;

  // The week's last second, as unix time: Sunday 23:59:59 local.
  EXPECT_EQ(ServerWeekly::week_end_unix(THURSDAY, 1), static_cast<qint64>((WEEK + 7) * DAY - 3600 - 1));
  EXPECT_EQ(ServerWeekly::week_end_unix(THURSDAY, 0), static_cast<qint64>((WEEK + 7) * DAY - 1));
  EXPECT_EQ(ServerWeekly::week_end_unix(THURSDAY, 5.5), static_cast<qint64>((WEEK + 7) * DAY - 19800 - 1));
  EXPECT_EQ(ServerWeekly::week_of(static_cast<double>(ServerWeekly::week_end_unix(THURSDAY, 1)), 1), WEEK);
  EXPECT_EQ(ServerWeekly::week_of(static_cast<double>(ServerWeekly::week_end_unix(THURSDAY, 1)) + 1, 1), WEEK + 7);
}

TEST(WeeklyRecord, OnlyAGainAgainstSomeoneCountsAndAWeekChangeKeepsThePayoutsPlace) {
  Weekly f;
  ASSERT_TRUE(f.ok);
  f.put("P1", "Ana");
  ServerWeekly& w = f.weekly();
  struct Case {
    const char* what;
    qint64 gain;
    QStringList opponents;
    qint64 earnings;
  } cases[] = {
      {"a gain against a seat", 300, {"P2"}, 300},
      {"a loss", -500, {"P2"}, 300},
      {"nothing won", 0, {"P2"}, 300},
      {"no opponent id", 200, {""}, 300},
      {"no seat at all", 200, {}, 300},
      {"a bot's seat counts", 200, {"", "P9"}, 500},
  };
  for (const Case& c : cases) {
    w.record("P1", c.gain, c.opponents, THURSDAY);
    EXPECT_EQ(ServerWeekly::earnings(f.p("P1"), WEEK), c.earnings) << c.what;
  }
  // With offset 1 a gain at Sunday 23:30 UTC is next week's.
  w.record("P1", 70, {"P2"}, THURSDAY + 3 * DAY + 23.5 * 3600);
  EXPECT_EQ(ServerWeekly::earnings(f.p("P1"), WEEK + 7), 70);
  EXPECT_EQ(ServerWeekly::earnings(f.p("P1"), WEEK), 0);
  EXPECT_EQ(f.p("P1").value("weekly_last").toObject(), (QJsonObject{{"week", WEEK}, {"earnings", 500}}));

  // The payout wrote place and prize for the week: the winner's next match must not lose them.
  f.put("P3", "Bia", 900, WEEK);
  QJsonObject p3 = f.p("P3");
  const QJsonObject paid{{"week", WEEK}, {"earnings", 900}, {"position", 1}, {"gems", 50}};
  p3.insert("weekly_last", paid);
  f.store().put_profile("P3", p3);
  w.record("P3", 10, {"P1"}, THURSDAY + 7 * DAY);
  EXPECT_EQ(f.p("P3").value("weekly_last").toObject(), paid);
  EXPECT_EQ(ServerWeekly::earnings(f.p("P3"), WEEK + 7), 10);
  // The clubs' weekly totals follow the admin clock across the week's end and back.
  f.put("P4", "Dina", 123, WEEK);
  EXPECT_EQ(w.earnings_now(f.p("P4")), 123);
  f.h.clock.set_unix(THURSDAY + 7 * DAY);
  EXPECT_EQ(w.earnings_now(f.p("P4")), 0);
  f.h.clock.set_unix(THURSDAY);
  EXPECT_EQ(w.earnings_now(f.p("P4")), 123);
  // An older week's record is replaced.
  w.record("P3", 10, {"P1"}, THURSDAY + 14 * DAY);
  EXPECT_EQ(f.p("P3").value("weekly_last").toObject(), (QJsonObject{{"week", WEEK + 7}, {"earnings", 10}}));
}

TEST(WeeklyBoard, ScopesPoolsOrderAndTheViewersRow) {
  Weekly f;
  ASSERT_TRUE(f.ok);
  f.put("P1", "Viewer");  // no earnings this week
  f.put("P2", "carla", 500);
  f.put("P3", "Bruno", 500);
  f.put("P4", "Dora", 900, WEEK, "BR");
  f.put("P5", "Eva", 100);
  f.put("P6", "Friend");              // a friend with nothing earned
  f.put("P7", "Old", 800, WEEK - 7);  // earned last week only
  for (const char* flag : {"banned", "test_account", "ai_bot"}) {
    const QString id = QStringLiteral("X") + QLatin1String(flag);
    f.put(id, flag, 5000);
    QJsonObject p = f.p(id);
    p.insert(QLatin1String(flag), true);
    f.store().put_profile(id, p);
  }
  f.put("X4", "Expired", 5000);
  QJsonObject expired = f.p("X4");
  expired.insert("expired", 1);
  f.store().put_profile("X4", expired);
  QJsonObject viewer = f.p("P1");
  viewer.insert("friends", QJsonArray{"P3", "P6"});
  viewer.insert("weekly_last", QJsonObject{{"week", WEEK - 7}, {"earnings", 40}});
  f.store().put_profile("P1", viewer);
  // P3 does not list the viewer: the friends board is one-way.
  ServerWeekly& w = f.weekly();

  const QJsonObject global = w.board("P1", "global", THURSDAY);
  ASSERT_TRUE(global.value("ok").toBool());
  // Equal earnings by nickname in lower case; the viewer after every earner.
  EXPECT_EQ(f.ids(global), (QStringList{"P4", "P3", "P2", "P5", "P1"}));
  EXPECT_EQ(global.value("total").toInt(), 5);
  const QJsonObject mine = global.value("mine").toObject();
  EXPECT_EQ(mine.value("position").toInt(), 5);
  EXPECT_EQ(mine.value("earnings").toInt(), 0);
  EXPECT_EQ(mine.value("level").toInt(), 3);  // 1 + 12 / 5
  EXPECT_EQ(mine.value("avatar").toInt(), 2);
  EXPECT_EQ(global.value("week_end").toInteger(), ServerWeekly::week_end_unix(THURSDAY, 1));
  EXPECT_EQ(global.value("prizes").toArray(), (QJsonArray{0, 0, 0}));
  EXPECT_EQ(global.value("country").toString(), "PT");
  EXPECT_EQ(global.value("league").toString(), "");
  EXPECT_EQ(global.value("last_week").toObject().value("earnings").toInt(), 40);

  EXPECT_EQ(f.ids(w.board("P1", "country", THURSDAY)), (QStringList{"P3", "P2", "P5", "P1"}));
  const QJsonObject friends = w.board("P1", "friends", THURSDAY);
  EXPECT_EQ(f.ids(friends), (QStringList{"P3", "P6", "P1"}));
  EXPECT_EQ(friends.value("mine").toObject().value("position").toInt(), 3);
  // The league board holds the viewer's league only; every fresh player shares one.
  const QJsonObject league = w.board("P1", "league", THURSDAY);
  EXPECT_FALSE(league.value("league").toString().isEmpty());
  EXPECT_EQ(f.ids(league), (QStringList{"P4", "P3", "P2", "P5", "P1"}));

  // A stored season record puts its player in that record's league.
  server::CompetitiveSystem* cs = f.h.server->competitive();
  ASSERT_NE(cs, nullptr);
  const QString season = cs->season().value("id").toString();
  ASSERT_FALSE(season.isEmpty());
  ASSERT_NE(cs->rules().league(3000).value("name").toString(), league.value("league").toString());
  QJsonObject strong = f.p("P4");
  json::set_path(strong, {"competitive", "seasons", season}, QJsonObject{{"rating", 3000.0}});
  f.store().put_profile("P4", strong);
  EXPECT_EQ(f.ids(w.board("P1", "league", THURSDAY)), (QStringList{"P3", "P2", "P5", "P1"}));

  // A test account asking is not in the pool.
  EXPECT_EQ(w.board("Xtest_account", "global", THURSDAY).value("mine").toObject(), QJsonObject());
  // Next week the old week is last week's, and nobody has earned yet.
  EXPECT_EQ(w.board("P1", "global", THURSDAY + 7 * DAY).value("last_week").toObject(), QJsonObject());
  EXPECT_EQ(f.ids(w.board("P1", "global", THURSDAY + 7 * DAY)), QStringList{"P1"});

  for (const auto& [viewer_id, scope] : {std::pair{"P1", "world"}, std::pair{"P1", ""}, std::pair{"Pnone", "global"}})
    EXPECT_EQ(w.board(viewer_id, scope, THURSDAY), (QJsonObject{{"ok", false}, {"error", "invalid_scope"}}))
        << viewer_id << " " << scope;
}

TEST(WeeklyBoard, ShowsTheFirstHundredAndTheViewerAtItsTruePlace) {
  Weekly f;
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 150; ++i)
    f.put(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("n%1").arg(i), 1000 - i);
  const QJsonObject board = f.weekly().board("P120", "global", THURSDAY);
  const QJsonArray rows = board.value("rows").toArray();
  ASSERT_EQ(rows.size(), 100);
  EXPECT_EQ(rows.first().toObject().value("position").toInt(), 1);
  EXPECT_EQ(rows.last().toObject().value("player_id").toString(), "P099");
  EXPECT_EQ(board.value("mine").toObject().value("position").toInt(), 121);
  EXPECT_EQ(board.value("total").toInt(), 150);
}

TEST(WeeklyRequest, RefusalsAreRepliesOfTheSameType) {
  Weekly f;
  ASSERT_TRUE(f.ok);
  auto c = f.h.login("weekly-1");
  c->send(QJsonObject{{"type", "weekly_ranking"}, {"scope", "galaxy"}});
  f.h.run_until([&] { return c->count("weekly_ranking") > 0; });
  EXPECT_EQ(c->take("weekly_ranking"),
            (QJsonObject{{"type", "weekly_ranking"}, {"ok", false}, {"error", "invalid_scope"}}));
  c->send(QJsonObject{{"type", "weekly_ranking"}});
  f.h.run_until([&] { return c->count("weekly_ranking") > 0; });
  const QJsonObject board = c->take("weekly_ranking");
  EXPECT_TRUE(board.value("ok").toBool());
  EXPECT_EQ(board.value("scope").toString(), "global");
  EXPECT_EQ(board.value("mine").toObject().value("position").toInt(), 1);
}

TEST(WeeklyPayout, PaysTheBestThreeOnceWithNoticesAndRecordsTheWeek) {
  Weekly f;
  ASSERT_TRUE(f.ok);
  f.h.server->config().set("weekly_prize_gems_1", 100);
  f.h.server->config().set("weekly_prize_gems_2", 50);
  f.h.server->config().set("weekly_prize_gems_3", 0);
  f.put("P1", "A", 300, WEEK);
  f.put("P2", "B", 900, WEEK);
  f.put("P3", "C", 600, WEEK);
  f.put("P4", "D", 100, WEEK);
  f.put("P5", "E", 5000, WEEK + 7);  // this week's earnings are not last week's
  // Earnings that moved to weekly_last at a week change still count.
  f.put("P6", "F", 20, WEEK + 7);
  QJsonObject p6 = f.p("P6");
  p6.insert("weekly_last", QJsonObject{{"week", WEEK}, {"earnings", 700}});
  f.store().put_profile("P6", p6);

  const double now = THURSDAY + 7 * DAY;
  const QJsonArray winners = f.pay(now);
  EXPECT_EQ(winners, (QJsonArray{QJsonObject{{"player_id", "P2"}, {"position", 1}, {"gems", 100}},
                                 QJsonObject{{"player_id", "P6"}, {"position", 2}, {"gems", 50}},
                                 QJsonObject{{"player_id", "P3"}, {"position", 3}, {"gems", 0}}}));
  EXPECT_EQ(f.p("P2").value("gems").toInt(), 100);
  EXPECT_EQ(f.p("P2").value("notices").toArray(),
            QJsonArray{"Parabéns! Ficaste em 1.º lugar no ranking mundial da semana e ganhaste 100 gemas."});
  EXPECT_EQ(f.p("P6").value("notices").toArray(),
            QJsonArray{"Parabéns! Ficaste em 2.º lugar no ranking mundial da semana e ganhaste 50 gemas."});
  // A prize of 0 gives the place but no notice.
  EXPECT_EQ(f.p("P3").value("weekly_last").toObject(),
            (QJsonObject{{"week", WEEK}, {"earnings", 600}, {"position", 3}, {"gems", 0}}));
  EXPECT_TRUE(f.p("P3").value("notices").toArray().isEmpty());
  EXPECT_TRUE(ledger_rows(f.store(), "P3", server::Currency::GEMS).isEmpty());
  EXPECT_EQ(f.payouts().value(QString::number(WEEK)).toObject().value("winners").toArray(), winners);
  // The board of the week after shows the winner its place.
  EXPECT_EQ(f.weekly().board("P2", "global", now).value("last_week").toObject().value("position").toInt(), 1);

  // Paid weeks are not paid again, even an hour later.
  EXPECT_TRUE(f.pay(now + 3600).isEmpty());
  EXPECT_EQ(f.p("P2").value("gems").toInt(), 100);
}

TEST(WeeklyPayout, AWeekWithoutEarnersIsRecordedWithNoWinners) {
  Weekly f;
  ASSERT_TRUE(f.ok);
  f.put("P1", "A", 300, WEEK + 7);
  EXPECT_TRUE(f.pay(THURSDAY + 7 * DAY).isEmpty());
  const QJsonObject entry = f.payouts().value(QString::number(WEEK)).toObject();
  EXPECT_EQ(entry.value("winners").toArray(), QJsonArray());
  EXPECT_DOUBLE_EQ(entry.value("paid_at").toDouble(), THURSDAY + 7 * DAY);
}

TEST(WeeklyPayout, RunsWhileTheWeekAwaitsTheWriterPayAndAnnounceOnce) {
  Weekly f;
  ASSERT_TRUE(f.ok);
  f.h.server->config().set("weekly_prize_gems_1", 100);
  f.put("P1", "A", 300, WEEK);
  const double now = THURSDAY + 7 * DAY;
  int heard = 0;
  const auto count = [&heard](const QJsonArray& winners) { heard += static_cast<int>(winners.size()); };
  f.weekly().pay_last_week(now, count);
  f.weekly().pay_last_week(now, count);  // the profiles' save is still queued
  f.store().wait_idle();                 // now the paid week's file is
  f.weekly().pay_last_week(now + 3600, count);
  f.settle();
  f.weekly().pay_last_week(now + 7200, count);  // the file is not read back: memory answers
  f.settle();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(f.p("P1").value("gems").toInt(), 100);
  EXPECT_EQ(f.p("P1").value("notices").toArray().size(), 1);
  EXPECT_EQ(f.payouts().value(QString::number(WEEK)).toObject().value("winners").toArray().size(), 1);
}

TEST(WeeklyPayout, ARerunAfterALostSaveWithATieInAnotherOrderPaysNobodyTwice) {
  Weekly f;
  ASSERT_TRUE(f.ok);
  for (int i = 1; i <= 3; ++i) f.h.server->config().set(QStringLiteral("weekly_prize_gems_%1").arg(i), 100 / i);
  f.put("P2", "Two", 500, WEEK);
  f.put("P1", "One", 500, WEEK);
  f.put("P3", "Three", 400, WEEK);
  f.put("P4", "Four", 300, WEEK);
  const double now = THURSDAY + 7 * DAY;

  f.weekly().save = [](std::function<void(bool)> done) { done(false); };
  // Nobody is announced while the week is not recorded as paid.
  EXPECT_TRUE(f.pay(now).isEmpty());
  EXPECT_FALSE(f.payouts().contains(QString::number(WEEK)));
  EXPECT_EQ(f.p("P1").value("gems").toInt(), 100);  // equal earnings go by player id
  qint64 before = 0;
  for (const char* id : {"P1", "P2", "P3", "P4"}) before += f.p(id).value("gems").toInteger();

  // The profiles come back in another order; the tie must still go the same way.
  for (const char* id : {"P1", "P2"}) {
    const QJsonObject p = f.p(id);
    f.store().remove_profile(id);
    f.store().put_profile(id, p);
  }
  ASSERT_EQ(f.store().player_ids().indexOf("P1") > f.store().player_ids().indexOf("P3"), true);
  f.weekly().save = [&f](std::function<void(bool)> done) { f.store().save_then(std::move(done)); };
  const QJsonArray winners = f.pay(now + 3600);
  ASSERT_EQ(winners.size(), 3);
  qint64 after = 0;
  for (const char* id : {"P1", "P2", "P3", "P4"}) {
    after += f.p(id).value("gems").toInteger();
    EXPECT_LE(f.p(id).value("notices").toArray().size(), 1) << id;
    EXPECT_LE(ledger_rows(f.store(), id, server::Currency::GEMS).size(), 1) << id;
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(after, 100 + 50 + 33);
  EXPECT_EQ(winners.at(0).toObject().value("player_id").toString(), "P1");
  EXPECT_EQ(winners.at(1).toObject().value("player_id").toString(), "P2");
  EXPECT_FALSE(f.payouts().value(QString::number(WEEK)).toObject().isEmpty());
}

TEST(WeeklyPayout, TheDueWeekIsPaidAtStartWithoutWaitingAnHour) {
  ServerHarness h;
  h.config({{"weekly_prize_gems_1", 25}});
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject p = profile("P1", "Ana");
  p.insert("weekly", week(WEEK, 300));
  h.server->store().put_profile("P1", p);
  ASSERT_TRUE(h.server->store().save_now());
  h.server.reset();

  // The next start comes a week later, well within the hour of its run.
  h.clock.set_unix(THURSDAY + 7 * DAY);
  ASSERT_EQ(h.start(), server::StartResult::OK);
  EXPECT_EQ(h.server->store().find("P1")->value("gems").toInt(), 25);
  const QJsonObject paid = read_object(h.data + "/weekly_payouts.json").value(QString::number(WEEK)).toObject();
  EXPECT_EQ(paid.value("winners").toArray().size(), 1);
}
