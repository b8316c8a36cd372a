// Bundles and passes bought over a real store: limits per player and for
// everybody, owned items, ledger and reward keys per purchase, failed commits
// and saves that leave everything as it was, and the ranking view.
#include <gtest/gtest.h>

#include "server/meta/liveops/server_liveops.h"
#include "server/meta/liveops_fixture.h"

namespace zbk::test {
namespace {

class LiveOpsPurchase : public LiveOpsFixture {
 protected:
  QJsonObject state(const QString& pid, const QString& id) {
    return profile(pid).value("liveops").toObject().value(id).toObject();
  }
  // A successful answer has no code and gives an empty string, so a purchase that should be
  // refused but goes through fails the comparison.
  QString code(const QJsonObject& r) { return r.value("code").toString(); }
};

// Builds a bundle event around its contents at a price of 100. A limit of 0 lets a player buy
// without end, and a total_limit of 0 sets no cap on all players together.
QJsonObject bundle(const QString& id, const QJsonObject& contents, qint64 limit = 1, qint64 total_limit = 0,
                   const QString& currency = "COINS") {
  QJsonObject b = contents;
  b.insert("price", QJsonObject{{"amount", 100}, {"currency", currency}});
  b.insert("limit", limit);
  b.insert("total_limit", total_limit);
  QJsonObject e = event(id);
  // A bundle is bought, not earned, so the condition that event() supplies is taken out.
  e.remove("condition");
  e.insert("kind", "BUNDLE");
  e.insert("bundle", b);
  return e;
}

TEST_F(LiveOpsPurchase, BundleWithoutLimitIsBoughtAgainWithItsOwnKeys) {
  serve({}, QJsonArray{bundle("b", QJsonObject{{"coins", 30}, {"gems", 2}}, 0)});
  start();
  const QString pid = player(1000);
  for (int n = 1; n <= 2; ++n) {
    const QJsonObject r = buy_bundle(pid, "b");
    EXPECT_EQ(r, QJsonObject({{"ok", true}, {"rewards", QJsonArray{"30 moedas", "2 gemas"}}})) << n;
  }
  const QJsonObject ledger = profile(pid).value("economy_transactions").toObject();
  // Each purchase has its own number in the ledger and receipt keys. With one shared key the
  // second purchase could not be told from a repeat of the first.
  EXPECT_TRUE(ledger.contains("bundle:b:1") && ledger.contains("bundle:b:2"));
  const QJsonObject receipts = profile(pid).value("reward_receipts").toObject();
  EXPECT_TRUE(receipts.contains("bundle_reward:b:1") && receipts.contains("bundle_reward:b:2"));
  EXPECT_EQ(json::i64(profile(pid), "coins"), 1000 - 200 + 60);
  EXPECT_EQ(json::i64(profile(pid), "gems"), 4);
  // The player's own count lives in the profile, the count over all players in the competitive
  // state; both must move with each purchase.
  EXPECT_EQ(json::i64(state(pid, "b"), "bought"), 2);
  EXPECT_EQ(json::i64(store->competitive_state().value("liveops_bundle_sales").toObject(), "b"), 2);
}

TEST_F(LiveOpsPurchase, TotalLimitCountsEverybodyAndIsRecountedWithoutAStoredCount) {
  serve({}, QJsonArray{bundle("b", QJsonObject{{"coins", 1}}, 1, 3)});
  start();
  // Two earlier buyers whose sales the competitive state does not know.
  for (int i = 0; i < 2; ++i) profile(player()).insert("liveops", QJsonObject{{"b", QJsonObject{{"bought", 1}}}});
  const QString third = player(), fourth = player();
  // No sales are stored for b, so they are counted from the profiles: 2 earlier buyers plus this
  // one reach the total limit of 3.
  EXPECT_TRUE(json::boolean(buy_bundle(third, "b"), "ok"));
  EXPECT_EQ(json::i64(store->competitive_state().value("liveops_bundle_sales").toObject(), "b"), 3);
  // This player has bought none, so the refusal can only come from the total limit.
  EXPECT_EQ(code(buy_bundle(fourth, "b")), "limit_reached");
  EXPECT_EQ(code(buy_bundle(third, "b")), "limit_reached") << "the player's own limit of 1";
}

TEST_F(LiveOpsPurchase, RefusalsInTheirOrder) {
  serve({sale_item("hat", 10), sale_item("cap", 10)},
        QJsonArray{bundle("items", QJsonObject{{"item_ids", QJsonArray{"hat", "cap"}}}),
                   bundle("items_coins", QJsonObject{{"item_ids", QJsonArray{"hat", "cap"}}, {"coins", 5}}),
                   bundle("ghost", QJsonObject{{"item_ids", QJsonArray{"nothing"}}}),
                   bundle("gems", QJsonObject{{"coins", 5}}, 1, 0, "GEMS"),
                   bundle("free", QJsonObject{{"coins", 5}}, 1, 0, "DIAMONDS")});
  start();
  // 150 coins pay for one bundle at 100 but not two, and 10 gems are too few for the gem bundle.
  const QString pid = player(150, 10);
  QJsonObject& p = profile(pid);
  p.insert("inventory",
           QJsonObject{{"hat", QJsonObject{{"source", "purchase"}}}, {"cap", QJsonObject{{"source", "purchase"}}}});
  EXPECT_EQ(code(buy_bundle(pid, "items")), "already_owned");
  EXPECT_EQ(code(buy_bundle(pid, "ghost")), "not_available") << "an item missing from the catalogue";
  EXPECT_EQ(code(buy_bundle(pid, "free")), "not_available") << "an unknown currency";
  EXPECT_EQ(code(buy_bundle(pid, "nope")), "not_available");
  EXPECT_EQ(code(buy_bundle(pid, "gems")), "insufficient_gems");
  const QJsonObject bought = buy_bundle(pid, "items_coins");
  EXPECT_TRUE(json::boolean(bought, "ok")) << "with coins added the owned items are skipped";
  EXPECT_EQ(json::i64(profile(pid), "coins"), 55);
  // The 150 coins less 100 plus 5 leave 55, too few for another purchase, yet the answer names the
  // limit: it is checked before the balance.
  EXPECT_EQ(code(buy_bundle(pid, "items_coins")), "limit_reached");
  EXPECT_EQ(json::i64(profile(pid), "coins"), 55);
}

TEST_F(LiveOpsPurchase, FailedCommitOrSaveLeavesEverythingAsItWas) {
  serve({collector_item("star", 10, true)},
        QJsonArray{bundle("b", QJsonObject{{"item_ids", QJsonArray{"star"}}, {"coins", 5}}), pass_event("pass")});
  start();
  const QString pid = player(1000, 100);
  // Copies, not references: they have to keep the contents from before the purchase, whatever the
  // attempt does to the stored objects.
  const QJsonObject before = profile(pid);
  const QJsonObject state_before = store->competitive_state();
  store->set_commit_fault([] { return true; });
  EXPECT_EQ(code(buy_bundle(pid, "b")), "storage_unavailable");
  EXPECT_EQ(profile(pid), before);
  EXPECT_EQ(store->competitive_state(), state_before);
  EXPECT_EQ(live->serials().value("star"), 0) << "the serial handed out is taken back";
  store->set_commit_fault({});

  // The track is set to its end, so the purchase would pay all paid tiers and the grand prize, and
  // the failed save has all of that to undo. The new state also makes the first copy outdated,
  // hence a second one.
  profile(pid).insert("liveops", QJsonObject{{"pass", QJsonObject{{"value", 30}, {"tiers", QJsonArray{0, 1, 2}}}}});
  const QJsonObject with_pass = profile(pid);
  store->set_save_fault([] { return true; });
  EXPECT_EQ(code(buy_pass(pid, "pass")), "storage_unavailable");
  EXPECT_EQ(profile(pid), with_pass);
  store->set_save_fault({});

  EXPECT_TRUE(json::boolean(buy_bundle(pid, "b"), "ok")) << "works once the disk is back";
  // Serial 1 shows that the failed attempt used up no number.
  EXPECT_EQ(json::i64(profile(pid).value("inventory").toObject().value("star").toObject(), "serial_number"), 1);
}

TEST_F(LiveOpsPurchase, PassBoughtAtTheEndOfItsTrackPaysEveryPaidTierAndTheGrandPrize) {
  serve({}, QJsonArray{pass_event("pass")});
  start();
  const QString pid = player(0, 60);
  // The claimed flag covers the free track and must not stop the paid one from being bought.
  profile(pid).insert(
      "liveops", QJsonObject{{"pass", QJsonObject{{"value", 30}, {"tiers", QJsonArray{0, 1, 2}}, {"claimed", true}}}});
  EXPECT_EQ(buy_pass(pid, "pass"), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(state(pid, "pass").value("paid_tiers").toArray(), QJsonArray({0, 1, 2}));
  EXPECT_TRUE(json::boolean(state(pid, "pass"), "grand"));
  EXPECT_EQ(json::i64(profile(pid), "coins"), 100 + 200 + 300 + 5000);
  EXPECT_EQ(json::i64(profile(pid), "gems"), 10);
  // The ledger key is the prefix "pass:" followed by the event id, which here is also pass. The
  // delta of -50 matches the 60 gems falling to 10.
  EXPECT_EQ(json::i64(profile(pid).value("gem_transactions").toObject().value("pass:pass").toObject(), "delta"), -50);
  const QString poor = player(0, 49);
  EXPECT_EQ(code(buy_pass(poor, "pass")), "insufficient_gems");
}

TEST_F(LiveOpsPurchase, RankingViewShowsAHundredRowsOfAllParticipants) {
  QJsonObject camp = event("camp");
  camp.insert("event_type", "COMPETITIVE");
  QJsonObject hidden = event("hidden");
  hidden.insert("event_type", "COMMUNITY");
  hidden.insert("testing", true);
  serve({}, QJsonArray{camp, hidden, event("plain")});
  start();
  qint64 total = 0;
  QString viewer;
  for (int i = 1; i <= 250; ++i) {
    const QString pid = player();
    // The first player has 1 point, the lowest score of all, and is used only as the one who asks
    // for the ranking.
    if (viewer.isEmpty()) viewer = pid;
    profile(pid).insert("liveops", QJsonObject{{"camp", QJsonObject{{"value", i}, {"points_at", T0}}}});
    total += i;
  }
  // Participants and points cover all 250 players, 250 * 251 / 2 = 31375 points, although only a
  // hundred rows are sent.
  const QJsonObject r = live->campaign_ranking("camp", profile(viewer));
  EXPECT_EQ(r.value("rows").toArray().size(), 100);
  EXPECT_EQ(json::i64(r, "participants"), 250);
  EXPECT_EQ(json::i64(r, "total_points"), total);
  EXPECT_EQ(json::i64(r.value("rows").toArray()[0].toObject(), "points"), 250);
  // A community event in testing, a plain event and an unknown id get the same answer, so the
  // reply does not tell which of them it was.
  for (const char* id : {"hidden", "plain", "none"})
    EXPECT_EQ(live->campaign_ranking(id, profile(viewer)),
              QJsonObject({{"type", "liveops_ranking"}, {"event_id", id}, {"error", "not_available"}}))
        << id;
}

}  // namespace
}  // namespace zbk::test
