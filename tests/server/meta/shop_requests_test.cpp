// The shop, claim, country and tutorial requests against a hub on loopback,
// its catalogue served by the back-end stand-in: replies and their follow-up
// order, answers that wait for the writer and the requests held behind them,
// failed saves that change nothing, and the login steps of live ops.
#include "server/meta/liveops/shop_requests.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "core/atomic_file.h"
#include "server/compose/game_server.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/profile_edits.h"
#include "server/server_harness.h"
#include "support/fake_backend.h"

namespace zbk::test {
namespace {

constexpr char KEY[] = "shop-key-5d1e";

class ShopLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(backend.listening());
    backend.set_server_key(KEY);
    key_file = h.tmp.path() + "/admin.key";
    ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
  }
  void start(const QJsonArray& items, const QJsonArray& events = {}) {
    backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "shop"}, {"values", QJsonObject()}}},
                                        {"items", items},
                                        {"liveops", events}});
    h.config({{"admin_timeout_seconds", 60}});
    ASSERT_EQ(h.start({"--admin-url=" + backend.url(), "--admin-key-file=" + key_file}), server::StartResult::OK);
    ASSERT_TRUE(h.run_until([&] { return !h.server->admin().pull_in_flight(); }, 2000));
    h.step(1);
    ASSERT_EQ(h.server->admin().items().size(), items.size());
  }
  // The messages of `c` from now on, by type, once `last` has come.
  QStringList types_until(WsClient& c, const QString& last) {
    h.run_until([&] { return c.count(last) > 0; });
    QStringList out;
    for (const QJsonObject& m : c.inbox) out.append(m.value("type").toString());
    return out;
  }
  QJsonObject& profile(const QString& pid) { return zbk::test::edited(h.server->store(), pid); }
  // Frames until `handled` holds, then lets the writer finish without a frame to pick up its
  // confirmation: whatever waits for the disk has not been told yet.
  bool handle_without_pickup(const std::function<bool()>& handled) {
    for (int i = 0; i < 400 && !handled(); ++i) {
      pump_events();
      h.clock.advance_ms(1);
      h.server->frame();
    }
    h.server->store().drain_writer();
    pump_events();
    return handled();
  }
  // The types of what `c` received so far.
  static QStringList types(const WsClient& c) {
    QStringList out;
    for (const QJsonObject& m : c.inbox) out.append(m.value("type").toString());
    return out;
  }
  QJsonObject on_disk(const QString& pid) {
    QByteArray saved;
    QJsonObject all;
    if (read_file(h.data + "/profiles.json", &saved)) json::parse_object(saved, &all);
    return all.value(pid).toObject();
  }

  ServerHarness h;
  FakeBackend backend{&h.clock};
  QString key_file;
};

QJsonObject item(const QString& id, qint64 price) {
  return QJsonObject{{"id", id},
                     {"obtain", "COINS"},
                     {"status", "LIVE"},
                     {"price", price},
                     {"name", QJsonObject{{"pt", "Dados dourados"}}}};
}

TEST_F(ShopLoopback, BuyItemAnswersThenSendsInventoryThenProfile) {
  start({item("dice", 300), item("hat", 200)});
  QStringList feed;
  h.server->shop()->set_club_post(
      [&](const QString&, const QString& text, const QString& kind) { feed.append(kind + ": " + text); });
  QJsonObject w;
  auto c = h.login("install-buyer", &w);
  const QString pid = w.value("player_id").toString();
  const qint64 coins = json::i64(*h.server->store().find(pid), "coins");
  c->inbox.clear();
  c->send(QJsonObject{{"type", "buy_item"}, {"item_id", "dice" + QString(60, 'x')}});
  h.run_until([&] { return c->count("purchase_result") > 0; });
  EXPECT_EQ(c->take("purchase_result").value("item_id").toString().size(), 40) << "the id is cut to 40";
  c->inbox.clear();

  c->send(QJsonObject{{"type", "buy_item"}, {"item_id", "dice"}});
  EXPECT_EQ(types_until(*c, "profile"), QStringList({"purchase_result", "inventory", "profile"}));
  EXPECT_EQ(c->take("purchase_result"),
            QJsonObject({{"type", "purchase_result"}, {"item_id", "dice"}, {"ok", true}, {"code", ""}}));
  EXPECT_TRUE(c->take("inventory").value("items").toObject().contains("dice"));
  EXPECT_EQ(json::i64(c->take("profile").value("profile").toObject(), "coins"), coins - 300);
  EXPECT_EQ(feed, QStringList({"purchase: comprou Dados dourados na loja"}));
  const QString day =
      QDateTime::fromSecsSinceEpoch(static_cast<qint64>(h.clock.unix_time()), QTimeZone::utc()).toString("yyyy-MM-dd");
  h.step(1);
  QByteArray rows;
  read_file(h.data + "/analytics/server_" + day + ".jsonl", &rows);
  EXPECT_TRUE(rows.contains("item_purchased")) << rows.toStdString();

  // The store's saves fail: refused, and a later inventory shows nothing changed.
  h.server->store().set_save_fault([] { return true; });
  c->inbox.clear();
  c->send(QJsonObject{{"type", "buy_item"}, {"item_id", "hat"}});
  h.run_until([&] { return c->count("purchase_result") > 0; });
  EXPECT_EQ(c->take("purchase_result").value("code").toString(), "storage_unavailable");
  h.step(1);
  EXPECT_EQ(c->count("inventory") + c->count("profile"), 0);
  h.server->store().set_save_fault({});
  c->send(QJsonObject{{"type", "inventory_request"}});
  h.run_until([&] { return c->count("inventory") > 0; });
  const QJsonObject inv = c->take("inventory");
  EXPECT_FALSE(inv.value("items").toObject().contains("hat"));
  EXPECT_TRUE(inv.value("items").toObject().contains("dice"));
  EXPECT_EQ(json::i64(*h.server->store().find(pid), "coins"), coins - 300);
  EXPECT_EQ(feed.size(), 1);
}

TEST_F(ShopLoopback, ClaimRewardAnswersWithBalancesThenInventoryThenProfile) {
  start({item("dice", 300)});
  QJsonObject w;
  auto c = h.login("install-claim", &w);
  const QString pid = w.value("player_id").toString();
  server::ServerLiveOps& live = *h.server->liveops();
  ASSERT_TRUE(server::ServerLiveOps::claims_enabled(profile(pid)));
  live._give(profile(pid), pid, QJsonObject{{"coins", 25}, {"gems", 2}}, "event:e", {{"event_id", "e"}});
  const qint64 coins = json::i64(profile(pid), "coins");
  c->inbox.clear();
  c->send(QJsonObject{{"type", "claim_reward"}, {"id", "event:e"}});
  EXPECT_EQ(types_until(*c, "profile"), QStringList({"reward_claimed", "inventory", "profile"}));
  const QJsonObject r = c->take("reward_claimed");
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("coins").toInt(), 25);
  EXPECT_EQ(json::i64(r, "balance"), coins + 25);
  EXPECT_EQ(json::i64(r, "gems_balance"), 2);
  EXPECT_TRUE(c->take("inventory").value("inbox").toArray().isEmpty());

  // Already collected: the answer, the inventory, and no profile.
  c->inbox.clear();
  c->send(QJsonObject{{"type", "claim_reward"}, {"id", "event:e"}});
  h.run_until([&] { return c->count("inventory") > 0; });
  h.step(1);
  EXPECT_EQ(c->take("reward_claimed").value("code").toString(), "not_found");
  EXPECT_EQ(c->count("profile"), 0);
}

TEST_F(ShopLoopback, TutorialPaysItsRewardOnce) {
  start({});
  QJsonObject w;
  auto c = h.login("install-tutor", &w);
  const QString pid = w.value("player_id").toString();
  EXPECT_EQ(profile(pid).value("tutorial").toString(), "pending") << "a new account at login";
  const qint64 coins = json::i64(profile(pid), "coins");
  c->inbox.clear();
  c->send(QJsonObject{{"type", "tutorial_done"}});
  EXPECT_EQ(types_until(*c, "profile"), QStringList({"tutorial_reward", "profile"}));
  EXPECT_EQ(c->take("tutorial_reward"),
            QJsonObject({{"type", "tutorial_reward"}, {"coins", 1000}, {"balance", coins + 1000}}));
  EXPECT_EQ(profile(pid).value("tutorial").toString(), "done");
  EXPECT_TRUE(profile(pid).value("economy_transactions").toObject().contains("tutorial_reward"));
  c->inbox.clear();
  c->send(QJsonObject{{"type", "tutorial_done"}});
  h.run_until([&] { return c->count("tutorial_reward") > 0; });
  EXPECT_EQ(c->take("tutorial_reward").value("coins").toInt(), 0);
  // A skipped tutorial pays nothing either.
  profile(pid).insert("tutorial", "skipped");
  c->send(QJsonObject{{"type", "tutorial_done"}});
  h.run_until([&] { return c->count("tutorial_reward") > 0; });
  EXPECT_EQ(c->take("tutorial_reward"),
            QJsonObject({{"type", "tutorial_reward"}, {"coins", 0}, {"balance", coins + 1000}}));
}

TEST(ShopTutorial, StateAtLogin) {
  struct Case {
    QJsonValue before;
    qint64 matches;
    const char* after;
  };
  const Case cases[] = {{"", 0, "pending"},        {"", 2, "skipped"},  {"pending", 0, "pending"},
                        {"pending", 1, "skipped"}, {"done", 3, "done"}, {"skipped", 0, "skipped"}};
  for (const Case& c : cases) {
    QJsonObject p{{"stats", QJsonObject{{"matches", c.matches}}}};
    p.insert("tutorial", c.before);
    server::ShopRequests::update_tutorial(p);
    EXPECT_EQ(p.value("tutorial").toString(), c.after) << c.before.toString().toStdString() << " " << c.matches;
  }
}

TEST_F(ShopLoopback, CountryIsConfirmedOnceAndSavedAtOnce) {
  start({});
  QJsonObject w;
  auto c = h.login("install-country", &w);
  const QString pid = w.value("player_id").toString();
  ASSERT_FALSE(profile(pid).value("country_confirmed").toBool());
  c->inbox.clear();
  c->send(QJsonObject{{"type", "confirm_country"}, {"country", " br "}});
  EXPECT_EQ(types_until(*c, "profile"), QStringList({"country_confirmed", "profile"}));
  EXPECT_EQ(c->take("country_confirmed").value("country").toString(), "BR");
  QByteArray saved;
  ASSERT_TRUE(read_file(h.data + "/profiles.json", &saved));
  QJsonObject all;
  ASSERT_TRUE(json::parse_object(saved, &all));
  EXPECT_EQ(all.value(pid).toObject().value("country").toString(), "BR");
  EXPECT_TRUE(all.value(pid).toObject().value("country_confirmed").toBool());

  for (const char* again : {"BR", "PT"}) {
    c->send(QJsonObject{{"type", "confirm_country"}, {"country", again}});
    h.run_until([&] { return c->count("error") > 0; });
    const QJsonObject e = c->take("error");
    EXPECT_EQ(e.value("code").toString(), "country_locked") << again;
    EXPECT_EQ(e.value("message").toString(), "O país já foi confirmado. Só o suporte o pode mudar.");
  }
  QJsonObject w2;
  auto other = h.login("install-country-2", &w2);
  other->send(QJsonObject{{"type", "confirm_country"}, {"country", "ZZ"}});
  h.run_until([&] { return other->count("error") > 0; });
  EXPECT_EQ(other->take("error").value("code").toString(), "invalid_country");
  const QString pid2 = w2.value("player_id").toString();
  EXPECT_FALSE(profile(pid2).value("country_confirmed").toBool());
  other->send(QJsonObject{{"type", "confirm_country"}, {"country", " pt "}});
  h.run_until([&] { return other->count("country_confirmed") > 0; });
  EXPECT_EQ(other->take("country_confirmed").value("country").toString(), "PT");
  ASSERT_TRUE(read_file(h.data + "/profiles.json", &saved));
  ASSERT_TRUE(json::parse_object(saved, &all));
  EXPECT_TRUE(all.value(pid2).toObject().value("country_confirmed").toBool());
}

TEST_F(ShopLoopback, CountryAndTutorialAreAnsweredOnlyOnceTheirSaveIsOnDisk) {
  start({});
  QJsonObject w;
  auto c = h.login("install-disk-first", &w);
  const QString pid = w.value("player_id").toString();
  const qint64 coins = json::i64(profile(pid), "coins");
  c->inbox.clear();

  c->send(QJsonObject{{"type", "confirm_country"}, {"country", "br"}});
  ASSERT_TRUE(handle_without_pickup([&] { return profile(pid).value("country_confirmed").toBool(); }));
  EXPECT_TRUE(c->inbox.empty()) << "told before the frame heard the writer";
  EXPECT_TRUE(on_disk(pid).value("country_confirmed").toBool());
  EXPECT_EQ(types_until(*c, "profile"), QStringList({"country_confirmed", "profile"}));
  c->inbox.clear();

  c->send(QJsonObject{{"type", "tutorial_done"}});
  ASSERT_TRUE(handle_without_pickup([&] { return profile(pid).value("tutorial").toString() == "done"; }));
  EXPECT_TRUE(c->inbox.empty());
  EXPECT_EQ(on_disk(pid).value("tutorial").toString(), "done");
  EXPECT_EQ(json::i64(on_disk(pid), "coins"), coins + 1000);
  EXPECT_EQ(types_until(*c, "profile"), QStringList({"tutorial_reward", "profile"}));
  EXPECT_EQ(json::i64(c->take("tutorial_reward"), "balance"), coins + 1000);
}

TEST_F(ShopLoopback, AFailedCountryOrTutorialSaveIsRefusedAndTakenBack) {
  start({});
  QJsonObject w;
  auto c = h.login("install-lost-save", &w);
  const QString pid = w.value("player_id").toString();
  const qint64 coins = json::i64(profile(pid), "coins");
  const QJsonValue country = profile(pid).value("country");
  h.server->store().set_save_fault([] { return true; });
  c->inbox.clear();
  for (const QJsonObject& request :
       {QJsonObject{{"type", "confirm_country"}, {"country", "BR"}}, QJsonObject{{"type", "tutorial_done"}}}) {
    const std::string what = request.value("type").toString().toStdString();
    c->send(request);
    h.run_until([&] { return c->count("error") > 0; });
    EXPECT_EQ(c->take("error").value("code").toString(), "storage_unavailable") << what;
    h.step(1);
    EXPECT_TRUE(c->inbox.empty()) << what << ": nothing but the refusal";
  }
  EXPECT_FALSE(profile(pid).value("country_confirmed").toBool());
  EXPECT_EQ(profile(pid).value("country"), country);
  EXPECT_EQ(profile(pid).value("tutorial").toString(), "pending");
  EXPECT_EQ(json::i64(profile(pid), "coins"), coins);
  EXPECT_FALSE(profile(pid).value("economy_transactions").toObject().contains("tutorial_reward"));

  // The disk is back: both may be asked again, and pay once.
  h.server->store().set_save_fault({});
  c->send(QJsonObject{{"type", "confirm_country"}, {"country", "BR"}});
  EXPECT_EQ(types_until(*c, "profile"), QStringList({"country_confirmed", "profile"}));
  c->inbox.clear();
  c->send(QJsonObject{{"type", "tutorial_done"}});
  h.run_until([&] { return c->count("tutorial_reward") > 0; });
  EXPECT_EQ(c->take("tutorial_reward").value("coins").toInt(), 1000);
  EXPECT_EQ(json::i64(profile(pid), "coins"), coins + 1000);
}

TEST_F(ShopLoopback, ARepeatWhileTheSaveIsInFlightIsAnsweredAfterItAndPaysOnce) {
  start({});
  QJsonObject w;
  auto c = h.login("install-repeat", &w);
  const QString pid = w.value("player_id").toString();
  const qint64 coins = json::i64(profile(pid), "coins");
  c->inbox.clear();
  // Sent together, so the second is read while the first one's save is still queued.
  c->send(QJsonObject{{"type", "tutorial_done"}});
  c->send(QJsonObject{{"type", "tutorial_done"}});
  c->send(QJsonObject{{"type", "confirm_country"}, {"country", "BR"}});
  c->send(QJsonObject{{"type", "confirm_country"}, {"country", "PT"}});
  h.run_until([&] { return c->count("error") > 0; });
  h.step(1);
  QStringList types;
  QList<int> paid;
  for (const QJsonObject& m : c->inbox) {
    types.append(m.value("type").toString());
    if (types.last() == "tutorial_reward") paid.append(m.value("coins").toInt());
  }
  EXPECT_EQ(types, QStringList({"tutorial_reward", "profile", "tutorial_reward", "profile", "country_confirmed",
                                "profile", "error"}));
  EXPECT_EQ(paid, QList<int>({1000, 0}));
  EXPECT_EQ(c->take("error").value("code").toString(), "country_locked");
  EXPECT_EQ(json::i64(profile(pid), "coins"), coins + 1000);
  EXPECT_EQ(profile(pid).value("country").toString(), "BR");
}

// An event open all the while, as the back end lists it.
QJsonObject open_event(const QString& id, const QString& kind) {
  return QJsonObject{{"id", id}, {"kind", kind}, {"start_at", 0}, {"end_at", 4102444800.0}};
}

QJsonObject pass(const QString& id) {
  QJsonObject e = open_event(id, "PASS");
  e.insert("condition", QJsonObject{{"type", "PLAY_MATCHES"}});
  e.insert("price", QJsonObject{{"amount", 50}, {"currency", "GEMS"}});
  e.insert("pass", QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 1},
                                                                {"reward", QJsonObject{{"coins", 1}}},
                                                                {"paid_reward", QJsonObject{{"coins", 40}}}}}}});
  return e;
}

QJsonObject bundle(const QString& id) {
  QJsonObject e = open_event(id, "BUNDLE");
  e.insert("bundle",
           QJsonObject{{"coins", 30}, {"price", QJsonObject{{"amount", 100}, {"currency", "COINS"}}}, {"limit", 0}});
  return e;
}

TEST_F(ShopLoopback, PurchasesClaimsAndPassesAreAnsweredOnlyOnceTheirSaveIsOnDisk) {
  start({item("dice", 300)}, {pass("vip"), bundle("kit")});
  QJsonObject w;
  auto c = h.login("install-shop-disk", &w);
  const QString pid = w.value("player_id").toString();
  profile(pid).insert("gems", 60);
  h.server->liveops()->_give(profile(pid), pid, QJsonObject{{"coins", 25}}, "event:e", {{"event_id", "e"}});
  const auto owns = [&](const QJsonObject& p) { return p.value("inventory").toObject().contains("dice"); };
  const auto paid = [&](const QJsonObject& p) {
    return p.value("liveops").toObject().value("vip").toObject().value("paid").toBool();
  };
  const auto claimed = [&](const QJsonObject& p) { return !p.value("reward_inbox").toObject().contains("event:e"); };
  const auto bought = [&](const QJsonObject& p) {
    return json::i64(p.value("liveops").toObject().value("kit").toObject(), "bought") == 1;
  };
  struct Case {
    QJsonObject request;
    std::function<bool(const QJsonObject&)> done;
    QStringList answer;
    bool profiles_file;  // a bundle is a journalled commit: its profile reaches profiles.json later
  };
  const Case cases[] = {
      {{{"type", "buy_item"}, {"item_id", "dice"}}, owns, {"purchase_result", "inventory", "profile"}, true},
      {{{"type", "claim_reward"}, {"id", "event:e"}}, claimed, {"reward_claimed", "inventory", "profile"}, true},
      {{{"type", "buy_pass"}, {"event_id", "vip"}}, paid, {"pass_result", "inventory", "profile"}, true},
      {{{"type", "buy_bundle"}, {"bundle_id", "kit"}}, bought, {"bundle_result", "inventory", "profile"}, false},
  };
  for (const Case& k : cases) {
    const std::string what = k.request.value("type").toString().toStdString();
    c->inbox.clear();
    c->send(k.request);
    ASSERT_TRUE(handle_without_pickup([&] { return k.done(profile(pid)); })) << what;
    EXPECT_TRUE(c->inbox.empty()) << what << ": told before the frame heard the writer";
    if (k.profiles_file) {
      EXPECT_TRUE(k.done(on_disk(pid))) << what;
    }
    EXPECT_EQ(types_until(*c, "profile"), k.answer) << what;
    EXPECT_TRUE(c->inbox.front().value("ok").toBool()) << what;
  }
}

TEST_F(ShopLoopback, ShopRequestsMeanwhileWaitForTheSaveAndRunAfterItInOrder) {
  start({item("dice", 300), item("hat", 200)});
  QJsonObject w;
  auto c = h.login("install-shop-queue", &w);
  const QString pid = w.value("player_id").toString();
  const qint64 coins = json::i64(profile(pid), "coins");
  c->inbox.clear();
  // Sent together, so the later ones are read while the first one's save is still queued.
  c->send(QJsonObject{{"type", "buy_item"}, {"item_id", "dice"}});
  c->send(QJsonObject{{"type", "buy_item"}, {"item_id", "dice"}});
  c->send(QJsonObject{{"type", "inventory_request"}});
  c->send(QJsonObject{{"type", "buy_item"}, {"item_id", "hat"}});
  c->send(QJsonObject{{"type", "claim_reward"}, {"id", "event:none"}});
  h.run_until([&] { return c->count("reward_claimed") > 0; });
  h.step(1);
  EXPECT_EQ(types(*c), QStringList({"purchase_result", "inventory", "profile", "purchase_result", "inventory",
                                    "purchase_result", "inventory", "profile", "reward_claimed", "inventory"}));
  QStringList codes;
  for (QJsonObject r = c->take("purchase_result"); !r.isEmpty(); r = c->take("purchase_result"))
    codes.append(r.value("item_id").toString() + ":" + r.value("code").toString());
  EXPECT_EQ(codes, QStringList({"dice:", "dice:already_owned", "hat:"}));
  EXPECT_EQ(c->take("reward_claimed").value("code").toString(), "not_found");
  EXPECT_EQ(json::i64(profile(pid), "coins"), coins - 500);
}

TEST_F(ShopLoopback, OlderClientsLoginReleasesItsHeldRewards) {
  start({item("dice", 300)});
  QJsonObject w;
  auto c = h.login("install-old", &w);
  const QString pid = w.value("player_id").toString();
  server::ServerLiveOps& live = *h.server->liveops();
  live._give(profile(pid), pid, QJsonObject{{"coins", 40}}, "event:a", {{"event_id", "a"}});
  live._give(profile(pid), pid, QJsonObject{{"item_ids", QJsonArray{"dice"}}}, "pass:b:0", {{"event_id", "b"}});
  ASSERT_EQ(profile(pid).value("reward_inbox").toObject().size(), 2);
  const qint64 coins = json::i64(profile(pid), "coins");
  c->ws.close();
  h.run_until([&] { return h.server->conn_of_player().isEmpty(); });

  auto old = h.connect();
  QJsonObject hi = hello("install-old", pid, w.value("token").toString());
  hi.insert("client_version", "0.4.65");
  old->send(hi);
  h.run_until([&] { return old->count("welcome") > 0 || old->closed; });
  ASSERT_EQ(old->count("welcome"), 1);
  EXPECT_TRUE(profile(pid).value("reward_inbox").toObject().isEmpty());
  EXPECT_EQ(json::i64(profile(pid), "coins"), coins + 40);
  EXPECT_TRUE(profile(pid).value("inventory").toObject().contains("dice"));
}

}  // namespace
}  // namespace zbk::test
