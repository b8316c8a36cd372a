// The item shop: refusal codes in their order, prices that are never free,
// collector serials and limited quantities across restarts and deleted
// holders, and a failed save that leaves no trace.
#include <gtest/gtest.h>

#include <QFile>

#include "core/atomic_file.h"
#include "server/meta/liveops_fixture.h"

namespace zbk::test {
namespace {

class ItemShop : public LiveOpsFixture {
 protected:
  QString code_of(const QString& pid, const QString& item) {
    const QJsonObject r = buy(pid, item);
    return r.value("ok").toBool() ? QStringLiteral("ok") : r.value("code").toString();
  }
  qint64 serial_of(const QString& pid, const QString& item) {
    return json::i64(profile(pid).value("inventory").toObject().value(item).toObject(), "serial_number", -1);
  }
};

TEST_F(ItemShop, RefusalCodesComeInTheirOrder) {
  auto with = [](QJsonObject item, const char* key, const QJsonValue& v) {
    item.insert(key, v);
    return item;
  };
  QJsonObject early = collector_item("early", 0, true);
  early.insert("collector", QJsonObject{{"is_collector", true}, {"available_from", (T0 + 60) * 1000}});
  QJsonObject late = collector_item("late", 0, true);
  late.insert("collector", QJsonObject{{"is_collector", true}, {"available_until", T0 * 1000}});
  // Owned and out of its window: owned is answered first.
  QJsonObject owned_late = late;
  owned_late.insert("id", "owned_late");
  serve({sale_item("dice", 300), with(sale_item("beta", 300), "testing", true),
         with(sale_item("free", 0), "obtain", "FREE"), with(sale_item("retired", 300), "status", "ENDED"),
         with(with(sale_item("beta_ended", 300), "status", "ENDED"), "testing", true), early, late, owned_late,
         sale_item("zero", 0), sale_item("zero_gems", 0, "GEMS"), sale_item("gem_dice", 10, "GEMS"),
         sale_item("dear", 999999)});
  start();
  const QString pid = player(1000, 5);
  profile(pid).insert("inventory", QJsonObject{{"owned_late", QJsonObject{{"serial_number", 0}}}});
  const QString tester = player(1000, 0, QString(), "install-tester");
  struct Case {
    const char* item;
    const char* code;
  };
  const Case cases[] = {
      {"nothing", "not_available"},      {"beta", "not_available"},      {"free", "not_available"},
      {"retired", "not_available"},      {"early", "not_available"},     {"late", "not_available"},
      {"owned_late", "already_owned"},   {"zero", "insufficient_coins"}, {"zero_gems", "insufficient_gems"},
      {"gem_dice", "insufficient_gems"}, {"dear", "insufficient_coins"},
  };
  const QJsonObject before = profile(pid);
  for (const Case& c : cases) EXPECT_EQ(code_of(pid, c.item), c.code) << c.item;
  EXPECT_EQ(profile(pid), before) << "a refusal changes nothing";
  // A tester may buy a testing item, also one that is not live.
  EXPECT_EQ(code_of(tester, "beta"), "ok");
  EXPECT_EQ(code_of(tester, "beta_ended"), "ok");
}

TEST_F(ItemShop, PurchaseTakesThePriceOnceWithItsLedgerRowAndLogRow) {
  serve({sale_item("dice", 300), sale_item("gem_dice", 4, "GEMS")});
  start();
  const QString pid = player(1000, 10);
  EXPECT_EQ(code_of(pid, "dice"), "ok");
  EXPECT_EQ(code_of(pid, "dice"), "already_owned");
  EXPECT_EQ(code_of(pid, "gem_dice"), "ok");
  const QJsonObject& p = profile(pid);
  EXPECT_EQ(json::i64(p, "coins"), 700);
  EXPECT_EQ(json::i64(p, "gems"), 6);
  const QJsonObject row = p.value("economy_transactions").toObject().value("purchase:dice").toObject();
  EXPECT_EQ(json::i64(row, "delta"), -300);
  EXPECT_EQ(row.value("reason").toString(), "purchase");
  EXPECT_EQ(row.value("item_id").toString(), "dice");
  EXPECT_EQ(json::i64(p.value("gem_transactions").toObject().value("purchase:gem_dice").toObject(), "delta"), -4);
  const QJsonObject entry = p.value("inventory").toObject().value("dice").toObject();
  EXPECT_EQ(entry.value("source").toString(), "purchase");
  EXPECT_EQ(json::i64(entry, "serial_number"), 0);
  EXPECT_EQ(entry.value("acquired_at").toDouble(), T0);
  const QJsonArray log = store->read_jsonl("inventory_log.jsonl");
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].toObject(),
            QJsonObject({{"ts", T0}, {"player_id", pid}, {"item_id", "dice"}, {"source", "purchase"}, {"price", 300}}));
  // The sale is on disk before the answer.
  QByteArray saved;
  ASSERT_TRUE(read_file(dir.path() + "/profiles.json", &saved));
  EXPECT_TRUE(saved.contains("purchase:gem_dice"));
}

// The ledger already holds the purchase (the item was taken away since): paying again would take a
// price with no row of its own, leaving the balance apart from its ledger.
TEST_F(ItemShop, AnItemWhosePurchaseIsOnTheLedgerIsNotPaidForAgain) {
  serve({sale_item("dice", 300), sale_item("gem_dice", 4, "GEMS")});
  start();
  const QString pid = player(1000, 10);
  ASSERT_EQ(code_of(pid, "dice"), "ok");
  ASSERT_EQ(code_of(pid, "gem_dice"), "ok");
  profile(pid).insert("inventory", QJsonObject{});
  const QJsonObject before = profile(pid);
  EXPECT_EQ(code_of(pid, "dice"), "already_owned");
  EXPECT_EQ(code_of(pid, "gem_dice"), "already_owned");
  EXPECT_EQ(profile(pid), before);
}

TEST_F(ItemShop, CollectorSerialsSellOutAndStaySoldOutAcrossRestarts) {
  serve({collector_item("crown", 3, true)});
  start();
  QStringList buyers;
  for (int i = 0; i < 4; ++i) buyers.append(player());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(code_of(buyers[i], "crown"), "ok");
    EXPECT_EQ(serial_of(buyers[i], "crown"), i + 1);
  }
  EXPECT_EQ(code_of(buyers[3], "crown"), "sold_out");
  EXPECT_EQ(serials_file().value("crown").toInt(), 3);
  restart();
  EXPECT_EQ(code_of(buyers[3], "crown"), "sold_out");
  // The holder of the highest serial leaves: the serial is not handed out again.
  store->remove_profile(buyers[2]);
  restart();
  EXPECT_EQ(live->serials().value("crown"), 3);
  EXPECT_EQ(code_of(buyers[3], "crown"), "sold_out");
  // Without the file the inventories still hold the counter (serial 2 is the highest left).
  ASSERT_TRUE(QFile::remove(dir.path() + "/serials.json"));
  restart();
  EXPECT_EQ(live->serials().value("crown"), 2);
}

TEST_F(ItemShop, AfterTheHolderOfSerialThreeIsDeletedTheNextSaleGetsFour) {
  serve({collector_item("crown", 5, true)});
  start();
  QStringList buyers;
  for (int i = 0; i < 4; ++i) buyers.append(player());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(code_of(buyers[i], "crown"), "ok");
  store->remove_profile(buyers[2]);
  restart();
  ASSERT_EQ(code_of(buyers[3], "crown"), "ok");
  EXPECT_EQ(serial_of(buyers[3], "crown"), 4);
}

TEST_F(ItemShop, CollectorItemWithoutSerialsSellsOutToo) {
  serve({collector_item("banner", 2, false)});
  start();
  const QString a = player(), b = player(), c = player();
  EXPECT_EQ(code_of(a, "banner"), "ok");
  EXPECT_EQ(code_of(b, "banner"), "ok");
  EXPECT_EQ(serial_of(a, "banner"), 0);
  EXPECT_EQ(serial_of(b, "banner"), 0);
  EXPECT_EQ(code_of(c, "banner"), "sold_out");
  // Counted from the holders when the file is gone.
  ASSERT_TRUE(QFile::remove(dir.path() + "/serials.json"));
  restart();
  EXPECT_EQ(code_of(c, "banner"), "sold_out");
}

TEST_F(ItemShop, FailedSaveLeavesBalanceLedgerInventoryAndCounterAsBefore) {
  serve({collector_item("crown", 3, true, 200), sale_item("gem_dice", 4, "GEMS")});
  start();
  const QString first = player();
  ASSERT_EQ(code_of(first, "crown"), "ok");
  const QString pid = player(1000, 10);
  const QJsonObject before = profile(pid);
  const QJsonObject file_before = serials_file();
  store->set_save_fault([] { return true; });
  EXPECT_EQ(code_of(pid, "crown"), "storage_unavailable");
  EXPECT_EQ(code_of(pid, "gem_dice"), "storage_unavailable");
  EXPECT_EQ(profile(pid), before);
  EXPECT_EQ(live->serials().value("crown"), 1);
  EXPECT_EQ(serials_file(), file_before);
  EXPECT_TRUE(store->read_jsonl("inventory_log.jsonl").size() == 1);
  // Once the disk is back, the same purchase gets the serial the failed one would have had.
  store->set_save_fault({});
  ASSERT_EQ(code_of(pid, "crown"), "ok");
  EXPECT_EQ(serial_of(pid, "crown"), 2);
}

}  // namespace
}  // namespace zbk::test
