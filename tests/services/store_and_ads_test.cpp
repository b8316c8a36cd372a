/*
 * Drives the store and the rewarded-video service through a fake phone plugin and a scripted
 * server line, and checks what comes out: toasts, plugin calls, sent messages, metrics and
 * finished signals. A test acts on the service, fires plugin events or pushes server messages by
 * hand, then reads the recorded lists. Those lists are compared whole in many places, so a helper
 * that clears or does not clear them is part of what a test expects. Time moves when a test moves
 * it, by stepping the clock or passing seconds to a tick.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>

#include "net/net_fixture.h"
#include "services/game_config.h"
#include "services/play_store.h"
#include "services/rewarded_ads.h"
#include "support/fake_zbk_login.h"

namespace zbk::test {
namespace {

struct ToastShell : AppShell {
  void home() override {}
  void toast(const QString& text) override { toasts << text; }
  QStringList toasts;
};

// One recorder for both interfaces: the store gets it as its metrics, the video service as its
// analytics. Entries stay in arrival order, which lets a test compare the whole sequence of names.
struct Tracked : EventTracker, MetricRecorder {
  void track(const QString& event, const QJsonObject& props) override { events.append({event, props}); }
  void record(const QString& kind, const QJsonObject& values) override { metrics.append({kind, values}); }
  QStringList names() const {
    QStringList out;
    for (const auto& e : events) out << e.first;
    return out;
  }
  QList<QPair<QString, QJsonObject>> events, metrics;
};

// The fixed keys go in last, so they win over the same keys in extra. An empty currency leaves the
// key out altogether, which is how the "usd" price case is made.
QJsonObject product(const QString& id, const QString& kind, qint64 micros, const QString& currency,
                    QJsonObject extra = {}) {
  extra.insert("product_id", id);
  extra.insert("kind", kind);
  extra.insert("price_micros", micros);
  if (!currency.isEmpty()) extra.insert("currency", currency);
  return extra;
}

// ---- the store ------------------------------------------------------------------

class PlayStoreTest : public NetFixture {
 protected:
  // A second call in one test replaces the store, and what list() put in the old one goes with it.
  // The shell and its toasts stay, so they must be cleared by hand. A null plugin stands for the
  // desktop.
  void make(ZbkLogin* plugin) {
    PlayStoreOptions o;
    o.link = net.get();
    o.metrics = &tracked;
    o.player_id = [this] { return net->player_id; };
    o.shell = [this]() -> AppShell* { return &shell; };
    o.base_url = [] { return QString(); };
    o.plugin = plugin;
    store = std::make_unique<PlayStore>(o);
  }
  // Fills the store's id list and product map directly, so no catalogue reply is needed. Both must
  // be filled: one keeps the order, the other the details.
  void list(const QList<QJsonObject>& items) {
    for (const QJsonObject& p : items) {
      const QString id = p.value("product_id").toString();
      store->product_ids << id;
      store->products.insert(id, p);
    }
  }

  ToastShell shell;
  Tracked tracked;
  // Declared after the shell and the recorder, so it is destroyed before them; it holds pointers
  // to both.
  std::unique_ptr<PlayStore> store;
};

TEST_F(PlayStoreTest, PriceLabels) {
  make(nullptr);
  // Prices are in millionths of a unit. The odd amounts pin the rounding: 12345678 is 12.345678
  // and gives 12,35, while 1994999 and 4999 lie just under a half cent and give 1,99 and 0,00.
  list({product("aoa", "GEMS", 1000000, "AOA"), product("gbp", "GEMS", 1000000, "GBP"),
        product("eur", "GEMS", 4990000, "EUR"), product("usd", "GEMS", 1994999, ""),
        product("brl", "GEMS", 12345678, "BRL"), product("tiny", "GEMS", 4999, "EUR")});
  const QList<std::pair<QString, QString>> cases = {
      {"aoa", "Kz 1,00"},  {"gbp", "GBP 1,00"}, {"eur", "€ 4,99"}, {"usd", "US$ 1,99"},
      {"brl", "R$ 12,35"}, {"tiny", "€ 0,00"},  {"missing", ""},
  };
  for (const auto& [id, label] : cases) EXPECT_EQ(store->price_label(id), label) << id.toStdString();
  // Keyed by product id; once present it replaces the label worked out from the micros.
  store->local_prices.insert("eur", "4,99 €");
  EXPECT_EQ(store->price_label("eur"), "4,99 €") << "the store's own text wins";
}

TEST_F(PlayStoreTest, GemPacksAscendingAndProductLookup) {
  make(nullptr);
  // Listed out of order on purpose. Sorting the amounts as text would put 1200 before 500, so the
  // expected order holds only for a numeric sort. The item and the pass must not show up among the
  // packs.
  list({product("g500", "GEMS", 1, "EUR", {{"gems", 500}}), product("item", "ITEM", 1, "EUR", {{"ref", "dice_7"}}),
        product("g100", "GEMS", 1, "EUR", {{"gems", 100}}), product("g1200", "GEMS", 1, "EUR", {{"gems", 1200}}),
        product("pass", "PASS", 1, "EUR", {{"ref", 42}})});
  QStringList order;
  for (const QJsonValue& v : store->gem_packs()) order << v.toObject().value("product_id").toString();
  EXPECT_EQ(order, (QStringList{"g100", "g500", "g1200"}));
  EXPECT_EQ(store->product_for("ITEM", "dice_7"), "item");
  EXPECT_EQ(store->product_for("PASS", "42"), "pass") << "refs compare as text";
  // The ref exists, but under ITEM: kind and ref must both match, and no match gives an empty id.
  EXPECT_EQ(store->product_for("BUNDLE", "dice_7"), "");
}

TEST_F(PlayStoreTest, BuyToastsInOrder) {
  // Desktop: no plugin.
  make(nullptr);
  list({product("g100", "GEMS", 1, "EUR")});
  // An unknown id is refused before the missing plugin is noticed, hence the two different toasts.
  store->buy("gone");
  store->buy("g100");
  EXPECT_EQ(shell.toasts, (QStringList{PlayStore::GONE_TEXT, PlayStore::NO_STORE_TEXT}));

  testing::FakeZbkLogin phone(false);
  make(&phone);
  list({product("g100", "GEMS", 1, "EUR")});
  shell.toasts.clear();
  // The first try only starts billing and tells the player to wait. The purchase is not kept for
  // later: once ready arrives, the plugin is asked for products and pending purchases, not for a
  // buy.
  store->buy("g100");
  EXPECT_EQ(phone.calls, QStringList{"billing_start"});
  phone.fire({"billing_event", {"ready", ""}});
  EXPECT_EQ(phone.calls.mid(1), (QStringList{"billing_products:g100", "billing_pending"}));
  // Billing is ready now but the server connection is not, so the buy stops with a toast and never
  // sets busy.
  store->buy("g100");  // offline
  EXPECT_EQ(shell.toasts, (QStringList{PlayStore::NOT_READY_TEXT, PlayStore::OFFLINE_TEXT}));
  EXPECT_FALSE(store->busy);

  go_online();
  store->buy("g100");
  EXPECT_TRUE(store->busy);
  const QString tag = PlayStore::account_tag(PID);
  // The plugin gets the product id and a tag derived from the player id, 64 characters long and
  // different for a different player.
  EXPECT_EQ(phone.calls.last(), "billing_buy:g100," + tag);
  EXPECT_EQ(tag.size(), 64);
  EXPECT_NE(tag, PlayStore::account_tag(PID + "x"));
}

TEST_F(PlayStoreTest, BillingEventsNeverTouchBalances) {
  testing::FakeZbkLogin phone(false);
  make(&phone);
  list({product("g100", "GEMS", 1, "EUR", {{"rewards", QJsonArray{"+100 gemas"}}}), product("g500", "GEMS", 1, "EUR")});
  go_online();
  // Read after going online, so a later difference could come only from the billing events below.
  const QJsonValue coins = settings->get_value("coins");
  const QJsonValue gems = settings->get_value("gems");
  QList<std::pair<QString, QStringList>> bought;
  QObject::connect(store.get(), &PlayStore::purchased, [&](const QString& id, const QStringList& r) {
    bought.append({id, r});
  });
  phone.fire({"billing_event", {"ready", ""}});
  phone.fire({"billing_event", {"products", R"([{"id": "g100", "price": "0,99 €"}])"}});
  EXPECT_EQ(store->price_label("g100"), "0,99 €");

  store->buy("g100");
  // One event naming two products gives one purchased signal for each. The payload's own rewards
  // text is ignored: g100 shows the text from its list entry, and g500, which has none there, gets
  // an empty list.
  phone.fire({"billing_event",
              {"purchase",
               R"({"state": "purchased", "products": ["g100", "g500"], "rewards": ["+9999 gemas"],
                   "purchase_token": "t", "order_id": "o"})"}});
  EXPECT_FALSE(store->busy);
  ASSERT_EQ(bought.size(), 2);
  EXPECT_EQ(bought[0].first, "g100");
  EXPECT_EQ(bought[0].second, QStringList{"+100 gemas"}) << "the list's texts, not the payload's";
  EXPECT_EQ(bought[1].second, QStringList{});
  EXPECT_EQ(settings->get_value("coins"), coins);
  EXPECT_EQ(settings->get_value("gems"), gems);

  store->buy("g500");
  // A pending purchase frees the store and shows a toast but emits no purchased signal, so the
  // count stays at two.
  phone.fire({"billing_event", {"purchase", R"({"state": "pending", "products": ["g500"]})"}});
  EXPECT_FALSE(store->busy);
  EXPECT_EQ(bought.size(), 2);
  store->buy("g500");
  // The text is 8 + 300 = 308 characters long; the recorded detail is cut to 160.
  phone.fire({"billing_event", {"error", "compra: " + QString(300, 'x')}});
  EXPECT_FALSE(store->busy);
  EXPECT_EQ(shell.toasts, (QStringList{PlayStore::PENDING_TEXT, PlayStore::OPEN_FAILED_TEXT}));
  ASSERT_EQ(tracked.metrics.size(), 1);
  EXPECT_EQ(tracked.metrics[0].first, "billing_error");
  EXPECT_EQ(tracked.metrics[0].second.value("detail").toString().size(), 160);
  phone.fire({"billing_event", {"disconnected", ""}});
  EXPECT_FALSE(store->available());
}

// ---- rewarded videos ----------------------------------------------------------------

class AdsTest : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    make_ads();
  }
  // A new service (and configuration) on the current connection.
  void make_ads() {
    // The service goes before the configuration it points to. Both connections made below end with
    // the old service, as it is the context of one and the sender of the other, so a second call
    // does not double the handlers.
    ads.reset();
    config.reset();
    GameConfigOptions co;
    co.folder = dir.path();
    co.clock = &clock;
    co.settings = settings.get();
    config = std::make_unique<GameConfig>(co);
    RewardedAdsOptions o;
    o.config = config.get();
    o.link = net.get();
    o.analytics = &tracked;
    o.player_id = [this] { return net->player_id; };
    o.plugin = &phone;
    o.clock = &clock;
    o.log = [this](const QString& l) { logs << l; };
    ads = std::make_unique<RewardedAds>(o);
    QObject::connect(net.get(), &NetworkManager::status_changed, ads.get(),
                     [this](int s) { ads->connection_status(s); });
    finished.clear();
    QObject::connect(ads.get(), &RewardedAds::finished, [this](bool ok, const QString& m) {
      finished.append({ok, m});
    });
  }
  // Pushes the server's status and ticks so that it is taken in before the caller goes on. The cap
  // of 10 and the 100 coins are fixed; the ladder test relies on them.
  void status(bool enabled = true, int remaining = 5) {
    line().push(QJsonObject{{"type", "ad_status"},
                            {"enabled", enabled},
                            {"remaining", remaining},
                            {"daily_cap", 10},
                            {"reward_coins", 100}});
    tick();
  }
  // Online, the library started, the status in: ready to watch.
  void ready() {
    go_online();
    status();
    ads->refresh();
    phone.fire({"ad_event", {"ready", "ok"}});
    // Cleared last, so that a test's lists begin with the traffic of its own watch().
    line().sent.clear();
    phone.calls.clear();
  }
  // Answers an ad_start, so watch() has to come first.
  void ticket(const QString& t = "abcdef0123456789abcdef01") {
    line().push(QJsonObject{{"type", "ad_ticket"}, {"ok", true}, {"ticket", t}});
    tick();
  }
  QString last_message() const { return finished.isEmpty() ? QString() : finished.last().second; }

  testing::FakeZbkLogin phone{false};
  Tracked tracked;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<RewardedAds> ads;
  QList<std::pair<bool, QString>> finished;
};

TEST_F(AdsTest, WholeFlowToReward) {
  ready();
  ads->watch();
  EXPECT_TRUE(ads->busy);
  tick();
  EXPECT_EQ(line().sent_types(), QStringList{"ad_start"});
  ticket();
  // The whole list is one load call carrying the unit, the player and the server's ticket.
  EXPECT_EQ(phone.calls,
            QStringList{"ad_load:" + QString(RewardedAds::TEST_UNIT) + "," + PID + ",abcdef0123456789abcdef01"});
  phone.fire({"ad_event", {"loaded", ""}});
  phone.fire({"ad_event", {"reward", ""}});
  // The claim goes out when the video closes, not when the reward event comes. With ad_start that
  // makes two messages, and the claim repeats the ticket.
  phone.fire({"ad_event", {"closed", ""}});
  tick();
  ASSERT_EQ(line().sent.size(), 2);
  EXPECT_EQ(line().sent[1].value("type").toString(), "ad_reward");
  EXPECT_EQ(line().sent[1].value("ticket").toString(), "abcdef0123456789abcdef01");
  EXPECT_TRUE(ads->busy) << "until the server answers";
  line().push(QJsonObject{{"type", "ad_result"},
                          {"ok", true},
                          {"coins", 1500},
                          {"gems", 2},
                          {"enabled", true},
                          {"remaining", 4},
                          {"daily_cap", 10}});
  tick();
  EXPECT_FALSE(ads->busy);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_TRUE(finished.last().first);
  EXPECT_EQ(last_message(), "+1 500 moedas e +2 gemas!");
  EXPECT_EQ(ads->remaining, 4);
  EXPECT_EQ(tracked.names(), (QStringList{"rewarded_ad_requested", "rewarded_ad_loaded", "rewarded_ad_started"}));
  // The list is searched for a whole entry, so the trailing blank counts; the loaded event was
  // fired with empty text.
  EXPECT_TRUE(logs.contains("ZBK_ADS loaded "));
}

TEST_F(AdsTest, WatchBeforeTheLibraryStartsWaitsForReady) {
  go_online();
  status();
  // This watch() starts the library itself and holds back ad_start. The ready event then sends it
  // once, with no second watch().
  ads->watch();
  EXPECT_EQ(phone.calls, QStringList{"ads_init"});
  tick();
  EXPECT_FALSE(line().sent_types().contains("ad_start"));
  phone.fire({"ad_event", {"ready", "ok"}});
  tick();
  EXPECT_EQ(line().sent_types().count("ad_start"), 1);
  EXPECT_EQ(ads->sdk, "ok");
}

TEST_F(AdsTest, RefusedConsentEndsTheFlow) {
  go_online();
  status();
  ads->watch();
  // Status allows videos and five remain, so the refused consent alone ends the flow and makes the
  // service unavailable.
  phone.fire({"ad_event", {"ready", "denied"}});
  EXPECT_FALSE(ads->busy);
  EXPECT_EQ(last_message(), RewardedAds::CONSENT_TEXT);
  EXPECT_FALSE(ads->available());
}

TEST_F(AdsTest, OneReloadAfterTwoSecondsWithTheSameTicket) {
  ready();
  ads->watch();
  ticket("t1");
  // Drops the first load call, so the count of one at the end is the reload alone.
  phone.calls.clear();
  phone.fire({"ad_event", {"load_failed", "no fill"}});
  ads->tick(1.9);
  EXPECT_TRUE(phone.calls.isEmpty());
  // 1.9 + 0.2 = 2.1 seconds, just past the delay. The reload uses ticket t1 again instead of
  // asking for a new one.
  ads->tick(0.2);
  EXPECT_EQ(phone.calls, QStringList{"ad_load:" + QString(RewardedAds::TEST_UNIT) + "," + PID + ",t1"});
  phone.fire({"ad_event", {"load_failed", "no fill"}});
  EXPECT_FALSE(ads->busy);
  EXPECT_EQ(last_message(), RewardedAds::NO_VIDEOS_TEXT);
  EXPECT_TRUE(ads->ticket().isEmpty());
  // Longer than the delay, to show that the second failure queues no third load.
  ads->tick(5);
  EXPECT_EQ(phone.count("ad_load"), 1);
  EXPECT_TRUE(logs.contains("Vídeo não carregou: no fill"));
}

TEST_F(AdsTest, FailureTexts) {
  struct Case {
    const char* name;
    std::function<void()> act;
    QString text;
  };
  const QList<Case> cases = {
      {"closed early",
       [this] {
         ticket();
         phone.fire({"ad_event", {"closed", ""}});
       },
       RewardedAds::CLOSED_EARLY_TEXT},
      {"show failed",
       [this] {
         ticket();
         phone.fire({"ad_event", {"show_failed", "x"}});
       },
       RewardedAds::SHOW_FAILED_TEXT},
      {"daily limit",
       [this] {
         line().push(QJsonObject{{"type", "ad_ticket"}, {"ok", false}, {"code", "ads_daily_limit"}, {"remaining", 0}});
         tick();
       },
       RewardedAds::DAILY_LIMIT_TEXT},
      {"cooldown",
       [this] {
         // The wait from the server ends up in the text, here 17 seconds.
         line().push(QJsonObject{{"type", "ad_ticket"}, {"ok", false}, {"code", "ads_cooldown"}, {"wait", 17}});
         tick();
       },
       "Espera 17 segundos antes do próximo vídeo."},
      {"disabled",
       [this] {
         line().push(QJsonObject{{"type", "ad_ticket"}, {"ok", false}, {"code", "ads_disabled"}});
         tick();
       },
       RewardedAds::DISABLED_TEXT},
      {"other code",
       [this] {
         // A code the service does not know falls back to the general text.
         line().push(QJsonObject{{"type", "ad_ticket"}, {"ok", false}, {"code", "x"}});
         tick();
       },
       RewardedAds::UNAVAILABLE_TEXT},
      {"server rejected",
       [this] {
         ticket();
         phone.fire({"ad_event", {"reward", ""}});
         phone.fire({"ad_event", {"closed", ""}});
         line().push(QJsonObject{{"type", "ad_result"}, {"ok", false}, {"enabled", true}, {"remaining", 3}});
         tick();
       },
       RewardedAds::REJECTED_TEXT},
  };
  ready();
  for (const Case& c : cases) {
    finished.clear();
    // All cases share one service, and some leave it with no videos remaining or disabled. A new
    // status restores both, or the next watch() could not begin.
    status();
    ads->watch();
    ASSERT_TRUE(ads->busy) << c.name;
    c.act();
    EXPECT_FALSE(ads->busy) << c.name;
    ASSERT_EQ(finished.size(), 1) << c.name;
    EXPECT_FALSE(finished.last().first) << c.name;
    EXPECT_EQ(last_message(), c.text) << c.name;
    EXPECT_TRUE(ads->ticket().isEmpty()) << c.name;
  }
  // The recorder is not cleared between cases, so the total equals the case count only if each
  // failure is tracked exactly once.
  EXPECT_EQ(tracked.names().count("rewarded_ad_failed"), cases.size());
}

// A lost send or a lost connection must not leave the flow busy for good.
TEST_F(AdsTest, FlowsThatLoseTheServerEnd) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const QList<Case> cases = {
      {"ad_start not sent",
       [this] {
         // Set before watch(), because the failed send ends the flow inside that call, without a
         // tick.
         line().send_ok = false;
         ads->watch();
       }},
      {"offline before the ticket",
       [this] {
         ads->watch();
         line().close(1006);
         tick();
       }},
      {"offline before the result",
       [this] {
         ads->watch();
         ticket();
         phone.fire({"ad_event", {"reward", ""}});
         phone.fire({"ad_event", {"closed", ""}});
         tick();
         line().close(1006);
         tick();
       }},
      {"ad_reward not sent",
       [this] {
         ads->watch();
         ticket();
         phone.fire({"ad_event", {"reward", ""}});
         // Set only now, so ad_start has already gone out and just the claim sent on closing
         // fails.
         line().send_ok = false;
         phone.fire({"ad_event", {"closed", ""}});
       }},
  };
  for (const Case& c : cases) {
    // Each case spoils its connection, so each begins with a new one. make_ads() must follow
    // start(), since the services bind to the connection that is current when they are made.
    start(BuildInfo::release());
    make_ads();
    ready();
    c.act();
    EXPECT_FALSE(ads->busy) << c.name;
    ASSERT_EQ(finished.size(), 1) << c.name;
    EXPECT_FALSE(finished.last().first) << c.name;
    EXPECT_EQ(last_message(), RewardedAds::UNAVAILABLE_TEXT) << c.name;
    EXPECT_TRUE(ads->ticket().isEmpty()) << c.name;
    EXPECT_TRUE(tracked.names().contains("rewarded_ad_failed")) << c.name;
  }
}

TEST_F(AdsTest, StatusAtMostOncePerMinute) {
  go_online();
  line().sent.clear();
  ads->ask_status();
  ads->ask_status();
  // The first request goes out and the second, at the same instant, is dropped. At 59999 ms the
  // third is dropped too; one more millisecond completes the minute and the fourth goes, making
  // two.
  clock.advance_ms(59999);
  ads->ask_status();
  clock.advance_ms(1);
  ads->ask_status();
  tick();
  EXPECT_EQ(line().sent_types().count("ad_status"), 2);
}

TEST_F(AdsTest, VideoRewardsLadder) {
  // A cap of 3 with one listed reward: the ladder is filled up to the cap with 200-coin steps, and
  // fields missing from an entry become 0 or empty.
  config->apply_override_set({{"ads.daily_cap", 3}, {"ads.video_rewards", R"([{"gems": 5}])"}}, "t", "c", "test");
  const QJsonArray want{QJsonObject{{"coins", 0}, {"gems", 5}, {"item_id", ""}},
                        QJsonObject{{"coins", 200}, {"gems", 0}, {"item_id", ""}},
                        QJsonObject{{"coins", 200}, {"gems", 0}, {"item_id", ""}}};
  EXPECT_EQ(ads->video_rewards(), want);
  go_online();
  status();  // daily_cap 10, reward_coins 100
  // The server's status now overrides the configuration: ten steps instead of three, and 100 coins
  // for the unlisted ones.
  const QJsonArray ladder = ads->video_rewards();
  ASSERT_EQ(ladder.size(), 10);
  EXPECT_EQ(ladder[9].toObject().value("coins").toInt(), 100);
}

TEST(PrizeText, Table) {
  // Absent, zero and negative amounts are left out, and if nothing remains a neutral text is used.
  // An item that cannot be looked up gets a general word instead of a name.
  const QList<std::pair<QJsonObject, QString>> cases = {
      {{{"coins", 1500}, {"gems", 2}}, "+1 500 moedas e +2 gemas!"},
      {{{"coins", 200}}, "+200 moedas!"},
      {{{"gems", 1}, {"item_id", "nowhere"}}, "+1 gemas e um coleccionável!"},
      {{{"coins", 0}, {"gems", -3}}, "Vídeo contado nos prémios!"},
  };
  for (const auto& [msg, text] : cases) EXPECT_EQ(RewardedAds::prize_text(msg, nullptr), text);
}

}  // namespace
}  // namespace zbk::test
