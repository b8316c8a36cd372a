// The rewarded-video flow against a hub on loopback, on a stepped clock: the
// ticket window and its refusals, the daily cap, the per-video prize table,
// the cooldown's wait, and the events a paid video advances. The ad day
// itself is checked on its own.
#include "server/meta/liveops/rewarded_ads.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "server/compose/game_server.h"
#include "server/match_fixture.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/liveops/shop_requests.h"
#include "server/server_harness.h"
#include "support/fake_backend.h"

namespace zbk::test {
namespace {

using server::RewardedAds;

constexpr char KEY[] = "ads-key-3e90";
// Midnight UTC on 1 January 2026. The event windows of the last test are laid round it, so the
// harness clock must lie between T0 - 60 and T0 + 86400 for them to be open.
constexpr double T0 = 1767225600.0;

TEST(RewardedAdsRules, AdDayTurnsAtMidnightOfTheOffsetAndTheTableGivesWhatItHolds) {
  // 2026-01-01 22:59:59 and 23:00:00 UTC under the default offset of 1 hour.
  EXPECT_EQ(RewardedAds::ad_day(T0 + 23 * 3600 - 1, 1), RewardedAds::ad_day(T0, 1));
  EXPECT_EQ(RewardedAds::ad_day(T0 + 23 * 3600, 1), RewardedAds::ad_day(T0, 1) + 1);
  EXPECT_EQ(RewardedAds::ad_day(T0 - 1, 0), RewardedAds::ad_day(T0, 0) - 1);

  // Entries go by position, counted from 1. The bare string keeps its place as number 2, so the
  // gems stay the prize of video 3.
  const QString table = R"([{"coins": 5}, "not an object", {"gems": 2, "coins": -9}, {"item_id": "hat"}])";
  struct Case {
    QString table;
    qint64 n;
    QJsonObject prize;
  };
  // A usable entry comes back with all three keys: missing ones are filled in and -9 coins become
  // 0. A non-object entry, a number past the end, broken JSON or a table that is not an array
  // gives an empty object, which keeps "no prize here" apart from a prize of zero coins.
  const Case cases[] = {
      {table, 1, {{"coins", 5}, {"gems", 0}, {"item_id", ""}}},
      {table, 2, {}},
      {table, 3, {{"coins", 0}, {"gems", 2}, {"item_id", ""}}},
      {table, 4, {{"coins", 0}, {"gems", 0}, {"item_id", "hat"}}},
      {table, 5, {}},
      {"[{\"coins\": 5}", 1, {}},
      {"{\"coins\": 5}", 1, {}},
      {"", 1, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RewardedAds::table_prize(c.table, c.n), c.prize) << c.table.toStdString() << " #" << c.n;

  // The arguments are now, the last video and the cooldown: 90 + 30 - 100.5 leaves 19.5, which is
  // rounded up.
  EXPECT_EQ(RewardedAds::wait_seconds(100.5, 90, 30), 20) << "19.5 s left is a wait of 20";
  EXPECT_EQ(RewardedAds::wait_seconds(100, 70, 30), 0);
  // 0 + 30 - 100 is -70, and the wait is held at 0.
  EXPECT_EQ(RewardedAds::wait_seconds(100, 0, 30), 0);
}

// A test calls start first, since that brings up the hub and fills in c_ and pid, which the other
// helpers use.
class AdsLoopback : public ::testing::Test {
 protected:
  // The key and the bootstrap data must be in place before the hub starts, because it pulls them
  // at startup. The login waits until that pull is over, so the player meets the items and events
  // the test asked for.
  void start(const QJsonObject& config = {}, const QJsonArray& items = {}, const QJsonArray& events = {}) {
    ASSERT_TRUE(backend.listening());
    backend.set_server_key(KEY);
    const QString key_file = h.tmp.path() + "/admin.key";
    ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
    backend.serve_bootstrap(QJsonObject{
        {"config", QJsonObject{{"version", "ads"}, {"values", QJsonObject()}}}, {"items", items}, {"liveops", events}});
    QJsonObject c{{"admin_timeout_seconds", 60}};
    for (auto it = config.begin(); it != config.end(); ++it) c.insert(it.key(), it.value());
    h.config(c);
    ASSERT_EQ(h.start({"--admin-url=" + backend.url(), "--admin-key-file=" + key_file}), server::StartResult::OK);
    ASSERT_TRUE(h.run_until([&] { return !h.server->admin().pull_in_flight(); }, 2000));
    h.step(1);
    c_ = h.login("install-ads", &welcome);
    pid = welcome.value("player_id").toString();
  }
  // Clearing the inbox keeps an earlier reply of the same type from passing for the new one. It
  // also drops all other unread messages, so a test that needs those sends by hand.
  QJsonObject ask(const QJsonObject& m, const QString& reply) {
    c_->inbox.clear();
    c_->send(m);
    h.run_until([&] { return c_->count(reply) > 0; });
    return c_->take(reply);
  }
  QString ticket() {
    const QJsonObject t = ask(QJsonObject{{"type", "ad_start"}}, "ad_ticket");
    EXPECT_TRUE(t.value("ok").toBool()) << json::compact(t).toStdString();
    return t.value("ticket").toString();
  }
  QJsonObject reward(const QString& t) { return ask(QJsonObject{{"type", "ad_reward"}, {"ticket", t}}, "ad_result"); }
  // One whole paid video: a ticket, the video's 5 s, the reward, then past the cooldown.
  QJsonObject watch() {
    const QString t = ticket();
    h.step(5000);
    const QJsonObject r = reward(t);
    h.step(30000);
    return r;
  }
  qint64 coins() { return json::i64(*h.server->store().find(pid), "coins"); }

  // Declared before backend, which takes the address of its clock; members are destroyed in
  // reverse, so the client and the backend go first.
  ServerHarness h;
  FakeBackend backend{&h.clock};
  std::unique_ptr<WsClient> c_;
  QJsonObject welcome;
  QString pid;
};

TEST_F(AdsLoopback, ARewardIsToldOnlyOnceOnDiskAndALostSaveTakesItBackWhole) {
  start();
  const qint64 before = coins();
  const QString t = ticket();
  h.step(5000);
  // Every save fails from here until the fault is replaced by an empty function. The reward is
  // then undone in memory too: coins, ledger row, daily count and the used ticket.
  h.server->store().set_save_fault([] { return true; });
  const QJsonObject lost = reward(t);
  EXPECT_FALSE(lost.value("ok").toBool());
  EXPECT_EQ(lost.value("code").toString(), "storage_unavailable");
  EXPECT_EQ(lost.value("remaining").toInt(), 10) << "the video did not count";
  EXPECT_EQ(coins(), before);
  const QJsonObject* p = h.server->store().find(pid);
  EXPECT_FALSE(h.server->store().has_transaction(pid, server::Currency::COINS, "ad:" + t));
  EXPECT_EQ(p->value("ads").toObject().value("count").toInt(), 0);
  EXPECT_EQ(p->value("ads").toObject().value("ticket").toString(), t) << "the ticket may be used again";

  // The same ticket once the disk answers: paid, and told only after the save is heard.
  h.server->store().set_save_fault({});
  // Sent by hand because ask would keep stepping until the reply came, and the moment of interest
  // lies between making the reward and hearing of its save.
  c_->inbox.clear();
  c_->send(QJsonObject{{"type", "ad_reward"}, {"ticket", t}});
  pump_events();
  h.clock.advance_ms(1);
  h.server->frame();  // the reward is made and its save queued, not yet heard
  // Gives a reply sent too early the chance to reach the client; without this the count of 0 would
  // prove nothing.
  pump_events();
  EXPECT_EQ(c_->count("ad_result"), 0) << "told before the reward is on disk";
  h.run_until([&] { return c_->count("ad_result") > 0; });
  EXPECT_TRUE(c_->take("ad_result").value("ok").toBool());
  EXPECT_EQ(coins(), before + 200);
  QByteArray bytes;
  ASSERT_TRUE(read_file(h.data + "/profiles.json", &bytes));
  EXPECT_TRUE(bytes.contains(("ad:" + t).toUtf8())) << "the row is in the saved profiles";
}

TEST_F(AdsLoopback, TicketWindowRefusalsEraseTheTicketAndRecordAnIncident) {
  start();
  EXPECT_EQ(
      ask(QJsonObject{{"type", "ad_status"}}, "ad_status"),
      QJsonObject(
          {{"type", "ad_status"}, {"enabled", true}, {"remaining", 10}, {"daily_cap", 10}, {"reward_coins", 200}}));
  const QString t = ticket();
  EXPECT_EQ(t.size(), 24);
  h.step(3000);
  const qint64 before = coins();
  QJsonObject r = reward(t);
  EXPECT_FALSE(r.value("ok").toBool()) << "3 s after the ticket";
  EXPECT_EQ(r.value("remaining").toInt(), 10);
  // The ticket is now 5 s old, an age that is paid elsewhere, so this second refusal can only come
  // from the first one having erased it.
  h.step(2000);
  EXPECT_FALSE(reward(t).value("ok").toBool()) << "the refused ticket is gone";
  EXPECT_EQ(coins(), before);
  EXPECT_EQ(incidents(h.data, "ad_reward_rejected"), 2);

  // Granted straight after two refusals: a refused reward starts no cooldown.
  const QString late = ticket();
  h.step(901000);
  EXPECT_FALSE(reward(late).value("ok").toBool()) << "older than 900 s";
  h.step(30000);
  const QString first = ticket();
  const QString second = ticket();
  // At 4 s the older ticket has a payable age, as the good one below shows, which leaves its
  // replacement as the reason for the refusal.
  h.step(4000);
  EXPECT_FALSE(reward(first).value("ok").toBool()) << "a new ticket replaces the older one";

  h.step(30000);
  const QString good = ticket();
  h.step(4000);
  r = reward(good);
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("coins").toInt(), 200);
  EXPECT_EQ(r.value("video").toInt(), 1);
  // 10 - 1: none of the refused attempts above used up a video of the day.
  EXPECT_EQ(r.value("remaining").toInt(), 9);
  EXPECT_EQ(coins(), before + 200);
  EXPECT_TRUE(test::ledger_rows(h.server->store(), pid).contains("ad:" + good));
}

TEST_F(AdsLoopback, CooldownWaitRoundsUpAndTheEleventhVideoHitsTheDailyCap) {
  start();
  const QString t = ticket();
  h.step(5000);
  ASSERT_TRUE(reward(t).value("ok").toBool());
  // The cooldown runs from the paid reward: 30 - 10.5 leaves 19.5 s, told as 20. The 20 s step
  // further down then clears it.
  h.step(10500);
  const QJsonObject refused = ask(QJsonObject{{"type", "ad_start"}}, "ad_ticket");
  EXPECT_EQ(refused.value("code").toString(), "ads_cooldown");
  EXPECT_EQ(refused.value("wait").toInt(), 20) << "19.5 s left";
  EXPECT_FALSE(refused.value("ok").toBool());
  EXPECT_EQ(refused.value("daily_cap").toInt(), 10);
  h.step(20000);
  for (int n = 2; n <= 10; ++n) ASSERT_TRUE(watch().value("ok").toBool()) << n;
  // The last watch already stepped past the cooldown, so the daily cap is the only thing left to
  // refuse this ticket.
  const QJsonObject capped = ask(QJsonObject{{"type", "ad_start"}}, "ad_ticket");
  EXPECT_EQ(capped.value("code").toString(), "ads_daily_limit");
  EXPECT_EQ(capped.value("remaining").toInt(), 0);
  EXPECT_EQ(json::i64(h.server->store().find(pid)->value("ads").toObject(), "total"), 10);
}

TEST_F(AdsLoopback, PrizeTablePaysItsVideosThenTheDefaultAndGemsAndItemsComeAsGifts) {
  // The table travels as JSON text inside one setting, while the hat also has to be among the
  // items the backend serves.
  start(QJsonObject{{"ads_video_rewards", R"([{"coins": 7}, {"gems": 3}, {"item_id": "hat"}])"}},
        QJsonArray{QJsonObject{{"id", "hat"}, {"obtain", "EVENT"}, {"status", "LIVE"}}});
  const qint64 start_coins = coins();
  QJsonObject r = watch();
  EXPECT_EQ(r.value("coins").toInt(), 7);
  r = watch();
  // An entry without coins pays 0 coins, not the default 200; the default steps in at video 4,
  // where the table has run out.
  EXPECT_EQ(r.value("coins").toInt(), 0);
  EXPECT_EQ(r.value("gems").toInt(), 3);
  r = watch();
  EXPECT_EQ(r.value("item_id").toString(), "hat");
  EXPECT_TRUE(h.server->store().find(pid)->value("inventory").toObject().contains("hat"));
  r = watch();
  EXPECT_EQ(r.value("coins").toInt(), 200) << "the fourth video pays the default";
  EXPECT_EQ(r.value("video").toInt(), 4);
  // 7 from the first video and 200 from the fourth.
  EXPECT_EQ(coins(), start_coins + 207);
  EXPECT_EQ(json::i64(*h.server->store().find(pid), "gems"), 3);
}

TEST_F(AdsLoopback, VideoAdvancesWatchAdsEventsAndAnnouncesTheirGrants) {
  const QJsonObject simple{{"id", "watch2"},
                           {"name", QJsonObject{{"pt", "Vê dois"}}},
                           {"start_at", T0 - 60},
                           {"end_at", T0 + 86400},
                           {"condition", QJsonObject{{"type", "WATCH_ADS"}, {"target", 2}}},
                           {"reward", QJsonObject{{"coins", 60}}}};
  // Its first tier is at 3, so the two videos of this test move it forward without a grant, and
  // the only grant announced is that of watch2.
  QJsonObject pass{
      {"id", "vpass"},
      {"kind", "PASS"},
      {"start_at", T0 - 60},
      {"end_at", T0 + 86400},
      {"condition", QJsonObject{{"type", "WATCH_ADS"}}},
      {"pass", QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 3}, {"reward", QJsonObject{{"coins", 1}}}}}}}}};
  start({}, {}, QJsonArray{simple, pass});
  QStringList feed;
  h.server->shop()->set_club_post([&](const QString&, const QString& text, const QString&) { feed.append(text); });
  watch();
  const auto progress = [&](const QString& id) {
    return json::i64(h.server->store().find(pid)->value("liveops").toObject().value(id).toObject(), "value");
  };
  EXPECT_EQ(progress("watch2"), 1);
  EXPECT_EQ(progress("vpass"), 1);
  const QString t = ticket();
  h.step(5000);
  c_->inbox.clear();
  c_->send(QJsonObject{{"type", "ad_reward"}, {"ticket", t}});
  // The profile is the last of the four messages, so waiting for it means the whole sequence is in
  // the inbox and its order can be compared.
  h.run_until([&] { return c_->count("profile") > 0; });
  QStringList types;
  for (const QJsonObject& m : c_->inbox) types.append(m.value("type").toString());
  EXPECT_EQ(types, QStringList({"ad_result", "reward_granted", "inventory", "profile"}));
  const QJsonObject g = c_->take("reward_granted");
  EXPECT_EQ(g.value("event").toString(), "watch2");
  EXPECT_EQ(g.value("rewards").toArray(), QJsonArray{"60 moedas"});
  // Compared with the server's own rule for this profile, so the check holds whether rewards are
  // claimed by hand or paid at once.
  EXPECT_EQ(g.value("pending").toBool(), server::ServerLiveOps::claims_enabled(*h.server->store().find(pid)));
  EXPECT_EQ(feed, QStringList{"conquistou o prémio Vê dois"});
  EXPECT_EQ(progress("vpass"), 2);
}

}  // namespace
}  // namespace zbk::test
