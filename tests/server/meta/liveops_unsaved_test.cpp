// Purchases and claims over a store that confirms its writes later, as the
// game server's does: the result is heard only from the writer's
// confirmation, a lost save takes back just the request's own change while
// what the profile gained meanwhile stays, and a collector serial is never
// handed out twice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <functional>

#include "core/atomic_file.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/liveops_fixture.h"

namespace zbk::test {
namespace {

using server::ServerLiveOps;

class LiveOpsUnsaved : public LiveOpsFixture {
 protected:
  void SetUp() override {
    open_store(true);
    serve({collector_item("crown", 5, true), collector_item("star", 5, true), sale_item("gem_dice", 4, "GEMS")},
          QJsonArray{pass_event("pass", QJsonObject{{"gems", 7}}, QJsonArray{"star"})});
    start();
  }
  // A player ready for each request: coins and gems to pay, a held reward, a pass three tiers in.
  QString ready_player() {
    const QString pid = player(1000, 100, "0.4.66");
    live->_give(profile(pid), pid, QJsonObject{{"coins", 20}, {"gems", 3}, {"item_ids", QJsonArray{"crown"}}},
                "event:e", {{"event_id", "e"}});
    profile(pid).insert("liveops", QJsonObject{{"pass", QJsonObject{{"value", 30}, {"tiers", QJsonArray{0, 1, 2}}}}});
    store->wait_idle();
    return pid;
  }
  // What a match settled meanwhile might bring: coins with their row, gems, another item.
  static void meanwhile(QJsonObject& p) {
    p.insert("coins", p.value("coins").toInteger() + 77);
    p.insert("gems", p.value("gems").toInteger() + 5);
    QJsonObject ledger = p.value("economy_transactions").toObject();
    ledger.insert("match:m1", QJsonObject{{"delta", 77}, {"reason", "match_reward"}});
    p.insert("economy_transactions", ledger);
    QJsonObject inv = p.value("inventory").toObject();
    inv.insert("other", QJsonObject{{"source", "season:s1"}, {"serial_number", 0}});
    p.insert("inventory", inv);
  }

  struct Request {
    const char* what;
    std::function<void(LiveOpsUnsaved&, const QString& pid, ServerLiveOps::Done)> ask;
  };
  static const std::vector<Request>& requests() {
    static const std::vector<Request> all = {
        {"buy coins", [](LiveOpsUnsaved& f, const QString& pid, auto done) { f.live->buy(pid, "crown", done); }},
        {"buy gems", [](LiveOpsUnsaved& f, const QString& pid, auto done) { f.live->buy(pid, "gem_dice", done); }},
        {"claim", [](LiveOpsUnsaved& f, const QString& pid, auto done) { f.live->claim(pid, "event:e", done); }},
        {"pass", [](LiveOpsUnsaved& f, const QString& pid, auto done) { f.live->buy_pass(pid, "pass", done); }},
    };
    return all;
  }
};

TEST_F(LiveOpsUnsaved, TheResultIsHeardFromTheWritersConfirmation) {
  for (const Request& r : requests()) {
    const QString pid = ready_player();
    const qsizetype rows = store->read_jsonl("inventory_log.jsonl").size();
    QJsonObject heard;
    bool told = false;
    r.ask(*this, pid, [&](const QJsonObject& result) {
      heard = result;
      told = true;
    });
    EXPECT_FALSE(told) << r.what << ": told before the save was queued";
    store->drain_writer();
    EXPECT_FALSE(told) << r.what << ": told before the frame picked up the confirmation";
    EXPECT_EQ(store->read_jsonl("inventory_log.jsonl").size(), rows) << r.what << ": logged before it was saved";
    store->pickup();
    ASSERT_TRUE(told) << r.what;
    EXPECT_TRUE(heard.value("ok").toBool()) << r.what;
  }
}

TEST_F(LiveOpsUnsaved, ALostSaveTakesBackJustTheRequestAndKeepsWhatCameMeanwhile) {
  for (const Request& r : requests()) {
    const QString pid = ready_player();
    QJsonObject expected = profile(pid);
    meanwhile(expected);
    const QJsonObject counters = live->serial_snapshot();
    store->set_save_fault([] { return true; });
    QJsonObject heard;
    r.ask(*this, pid, [&](const QJsonObject& result) { heard = result; });
    store->set_save_fault({});
    ASSERT_TRUE(heard.isEmpty()) << r.what << ": the loss is heard at the next pickup";
    meanwhile(profile(pid));
    store->wait_idle();
    EXPECT_EQ(heard.value("code").toString(), "storage_unavailable") << r.what;
    EXPECT_EQ(profile(pid), expected) << r.what;
    EXPECT_EQ(live->serial_snapshot(), counters) << r.what;
    EXPECT_TRUE(store->dirty()) << r.what;
  }
  // The disk is back: the same requests go through, and the pass pays its tiers once.
  const QString pid = ready_player();
  for (const Request& r : requests())
    EXPECT_TRUE(heard([&](ServerLiveOps::Done done) { r.ask(*this, pid, done); }).value("ok").toBool()) << r.what;
  EXPECT_EQ(profile(pid).value("liveops").toObject().value("pass").toObject().value("paid_tiers").toArray(),
            QJsonArray({0, 1, 2}));
}

TEST_F(LiveOpsUnsaved, ABundleWhoseCommitTheDiskRefusedLeavesNoTraceAndIsToldSo) {
  QJsonObject kit = event("kit");
  kit.remove("condition");
  kit.insert("kind", "BUNDLE");
  kit.insert("bundle", QJsonObject{{"item_ids", QJsonArray{"crown"}},
                                   {"coins", 30},
                                   {"price", QJsonObject{{"amount", 100}, {"currency", "COINS"}}},
                                   {"limit", 0}});
  serve({collector_item("crown", 5, true)}, QJsonArray{kit});
  const QString pid = player(1000);
  store->wait_idle();
  const QJsonObject before = profile(pid);
  const QJsonObject state = store->competitive_state();
  // The journal cannot be written: a file stands where its folder should be.
  const QString journals = dir.path() + "/competitive_transactions";
  ASSERT_TRUE(QDir(journals).removeRecursively());
  ASSERT_TRUE(write_file_atomic(journals, "x"));
  QJsonObject heard;
  live->buy_bundle(pid, "kit", [&](const QJsonObject& r) { heard = r; });
  EXPECT_TRUE(heard.isEmpty()) << "told before the commit was durable";
  store->drain_writer();
  store->pickup();
  EXPECT_EQ(heard.value("code").toString(), "storage_unavailable");
  EXPECT_EQ(profile(pid), before);
  EXPECT_EQ(store->competitive_state(), state);
  EXPECT_EQ(live->serials().value("crown"), 0);

  ASSERT_TRUE(QFile::remove(journals));
  ASSERT_TRUE(QDir().mkpath(journals));
  EXPECT_TRUE(buy_bundle(pid, "kit").value("ok").toBool());
  EXPECT_EQ(json::i64(profile(pid).value("inventory").toObject().value("crown").toObject(), "serial_number"), 1);
}

TEST_F(LiveOpsUnsaved, ALostGrantGivesItsSerialBackOnlyWhileNoLaterGrantNumberedAfterIt) {
  struct Case {
    const char* item;
    int failing;         // which of the two sales loses its save
    qint64 counter;      // the counter once both are heard
    qint64 next_serial;  // what a third buyer is numbered
  };
  const Case cases[] = {
      {"crown", 0, 2, 3},  // the first is lost after the second numbered 2: serial 1 goes unused
      {"star", 1, 1, 2},   // the second is lost while still the last: its 2 is handed out again
  };
  for (const Case& c : cases) {
    const QString a = player(), b = player(), third = player();
    int saves = 0;
    store->set_save_fault([&] { return saves++ == c.failing; });
    std::vector<QJsonObject> results(2);
    live->buy(a, c.item, [&](const QJsonObject& r) { results[0] = r; });
    live->buy(b, c.item, [&](const QJsonObject& r) { results[1] = r; });
    store->wait_idle();
    store->set_save_fault({});
    EXPECT_EQ(results[c.failing].value("code").toString(), "storage_unavailable") << c.item;
    EXPECT_TRUE(results[1 - c.failing].value("ok").toBool()) << c.item;
    EXPECT_EQ(live->serials().value(c.item), c.counter) << c.item;
    store->wait_idle();
    EXPECT_EQ(json::i64(serials_file(), c.item), c.counter) << c.item << ": the file follows";
    ASSERT_TRUE(buy(third, c.item).value("ok").toBool()) << c.item;
    const auto serial = [&](const QString& pid) {
      return json::i64(profile(pid).value("inventory").toObject().value(c.item).toObject(), "serial_number", -1);
    };
    EXPECT_EQ(serial(third), c.next_serial) << c.item;
    EXPECT_EQ(serial(c.failing == 0 ? a : b), -1) << c.item << ": the lost sale's item is gone";
    EXPECT_NE(serial(c.failing == 0 ? b : a), c.next_serial) << c.item << ": a serial held twice";
  }
}

}  // namespace
}  // namespace zbk::test
