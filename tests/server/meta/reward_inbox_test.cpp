// The reward gate and the claim inbox: one payment per source key, held or
// credited by client version, claim periods, claims with owned items and
// failed saves, releases for older clients and by expiry, season rewards.
#include <gtest/gtest.h>

#include "server/meta/liveops_fixture.h"

namespace zbk::test {
namespace {

using server::ServerLiveOps;

// The helpers return copies out of the live profile: changing one has no effect until it is
// inserted back, as the expiry test does. A missing inbox or receipt reads as an empty object, so
// the checks need no test for presence.
class RewardInbox : public LiveOpsFixture {
 protected:
  QJsonObject inbox(const QString& pid) { return profile(pid).value("reward_inbox").toObject(); }
  QJsonObject receipt(const QString& pid, const QString& key) {
    return profile(pid).value("reward_receipts").toObject().value(key).toObject();
  }
  qint64 coins(const QString& pid) { return json::i64(profile(pid), "coins"); }
};

// Runs the same reward through both roads, credited at once for 0.4.65 and held then claimed for
// 0.4.66. Either way the player must end at 100 + 50 = 150 coins and 2 gems.
TEST_F(RewardInbox, OneSourceKeyPaysOnce) {
  serve({sale_item("dice", 100)});
  start();
  for (const char* version : {"0.4.65", "0.4.66"}) {
    const QString pid = player(100, 0, version);
    const QJsonObject rw{{"coins", 50}, {"gems", 2}, {"item_id", "dice"}};
    EXPECT_EQ(live->_give(profile(pid), pid, rw, "event:race", {{"event_id", "race"}}),
              QJsonArray({"dice", "50 moedas", "2 gemas"}))
        << version;
    // The empty answer is how a caller learns that the key was already used. It comes back whether
    // the first reward was credited or is still waiting in the inbox.
    EXPECT_EQ(live->_give(profile(pid), pid, rw, "event:race", {{"event_id", "race"}}), QJsonArray()) << version;
    if (QString(version) == "0.4.66") {
      ASSERT_EQ(claim(pid, "event:race").value("ok").toBool(), true);
    }
    EXPECT_EQ(coins(pid), 150) << version;
    EXPECT_EQ(json::i64(profile(pid), "gems"), 2) << version;
    // The key is the ledger id too.
    EXPECT_TRUE(profile(pid).value("economy_transactions").toObject().contains("event:race")) << version;
    // The context is left out this time, so the refusal can only come from the source key itself.
    EXPECT_EQ(live->_give(profile(pid), pid, rw, "event:race", {}), QJsonArray()) << "after the claim too";
  }
}

TEST_F(RewardInbox, ClientVersionDecidesBetweenCreditAndInbox) {
  serve({});
  start();
  struct Case {
    const char* version;
    bool held;
  };
  // The line runs between 0.4.65, which is credited, and 0.4.66, which is held. 0.5 counts as
  // newer although it has only two parts.
  const Case cases[] = {{"0.4.65", false}, {"0.4.66", true}, {"0.5", true}, {"", false}};
  for (const Case& c : cases) {
    const QString pid = player(0, 0, c.version);
    live->_give(profile(pid), pid, QJsonObject{{"coins", 30}}, "milestone:e:m1", {{"event_id", "e"}});
    EXPECT_EQ(coins(pid), c.held ? 0 : 30) << c.version;
    EXPECT_EQ(inbox(pid).contains("milestone:e:m1"), c.held) << c.version;
    // A receipt is written on both roads and only its status differs, which is what lets a
    // repeated key be recognised before and after the claim.
    EXPECT_EQ(receipt(pid, "milestone:e:m1").value("status").toString(), c.held ? "PENDING" : "GRANTED") << c.version;
    // Bundle contents and video prizes are never held.
    live->_give(profile(pid), pid, QJsonObject{{"coins", 5}}, "bundle_reward:kit:1", {{"bundle_id", "kit"}});
    // The 5 coins arrive at once for every version: 0 + 5 = 5 where the first 30 are held, 30 + 5
    // = 35 where they were credited.
    EXPECT_EQ(coins(pid), c.held ? 5 : 35) << c.version;
  }
}

TEST_F(RewardInbox, InvalidOrEmptyRewardsAreNeitherHeldNorPaid) {
  serve({sale_item("dice", 100)});
  start();
  const QString pid = player(0, 0, "0.4.66");
  // An unknown item in the list, a negative amount, an unknown single item and nothing at all. All
  // four use one source key, so a receipt left by an early one would hide how the later ones are
  // judged; the check after the loop rules that out.
  for (const QJsonObject& rw : {QJsonObject{{"item_ids", QJsonArray{"missing"}}}, QJsonObject{{"coins", -5}},
                                QJsonObject{{"item_id", "missing"}}, QJsonObject()})
    EXPECT_EQ(live->_give(profile(pid), pid, rw, "event:e", {}), QJsonArray());
  EXPECT_TRUE(profile(pid).value("reward_receipts").toObject().isEmpty()) << "the caller may retry";
  // A balance at the bound refuses more.
  profile(pid).insert("coins", 9000000000000000000LL - 10);
  // The balance is 10 short of 9000000000000000000: 11 more coins would pass the bound, while 10
  // land exactly on it and are allowed.
  EXPECT_FALSE(live->reward_valid(QJsonObject{{"coins", 11}}, &profile(pid)));
  EXPECT_TRUE(live->reward_valid(QJsonObject{{"coins", 10}}, &profile(pid)));
}

TEST_F(RewardInbox, HeldEntryExpiresAClaimPeriodAfterItsEventEnds) {
  // The event ends three days after T0 and the claim period adds seven, hence the expiry at T0 +
  // 10 days below.
  QJsonObject e = event("race", T0 - 60, T0 + 3 * 86400);
  e.insert("name", QJsonObject{{"pt", "Corrida"}, {"en", "Race"}});
  e.insert("kind", "PASS");
  serve({}, {e});
  start();
  const QString pid = player(0, 0, "0.4.66");
  EXPECT_EQ(
      live->_give(profile(pid), pid, QJsonObject{{"coins", 10}}, "pass:race:1", {{"event_id", "race"}, {"tier", 1}}),
      QJsonArray({"10 moedas"}));
  live->_give(profile(pid), pid, QJsonObject{{"gems", 1}}, "gift:x", {});
  const QJsonObject pass = inbox(pid).value("pass:race:1").toObject();
  EXPECT_EQ(pass.value("expires_at").toDouble(), T0 + 10 * 86400);
  EXPECT_EQ(pass.value("ends_at").toDouble(), T0 + 3 * 86400);
  // Kind, group, name and end are copied from the event into the entry, so the inbox can show them
  // without looking up the event.
  EXPECT_EQ(pass.value("kind").toString(), "PASS");
  EXPECT_EQ(pass.value("group").toString(), "race");
  EXPECT_EQ(pass.value("name").toObject().value("pt").toString(), "Corrida");
  // Tiers count from 0 in the context and from 1 in the label, so tier 1 reads "Tier 2".
  EXPECT_EQ(pass.value("label").toObject(), QJsonObject({{"pt", "Patamar 2"}, {"en", "Tier 2"}}));
  // The reward is stored in full form: only coins were given, yet gems and item_ids are there with
  // their empty values.
  EXPECT_EQ(pass.value("reward").toObject(), QJsonObject({{"coins", 10}, {"gems", 0}, {"item_ids", QJsonArray()}}));
  // "gift" is not a held kind: credited. Without a definition an entry expires 7 days from now.
  EXPECT_FALSE(inbox(pid).contains("gift:x"));
  // Calls hold directly, and the last argument supplies the kind because there is no event to take
  // it from.
  live->hold(profile(pid), pid, QJsonObject{{"coins", 1}}, "invite:3", {}, {{"kind", "INVITE"}});
  EXPECT_EQ(inbox(pid).value("invite:3").toObject().value("expires_at").toDouble(), T0 + 7 * 86400);
  EXPECT_EQ(inbox(pid).value("invite:3").toObject().value("kind").toString(), "INVITE");
  EXPECT_EQ(live->hold(profile(pid), pid, QJsonObject{{"coins", 1}}, "invite:3", {}), QJsonArray()) << "held once";
}

TEST_F(RewardInbox, LabelsFollowTheSourceKind) {
  // The event defines just mission m1. The case for m9 below relies on its absence.
  QJsonObject e = event("c");
  e.insert("missions",
           QJsonArray{QJsonObject{{"id", "m1"}, {"name", QJsonObject{{"pt", "Três vitórias"}, {"en", "Three wins"}}}}});
  serve({}, {e});
  start();
  const QString pid = player(0, 0, "0.4.66");
  struct Case {
    const char* key;
    QJsonObject context;
    const char* pt;
    const char* en;
  };
  // The part of the key before the first colon picks the label and the context fills it in. Tier 0
  // becomes "Tier 1", but position 3 stays "Place 3" because places already count from 1. Mission
  // m1 takes its name from the event, while the unknown m9 falls back to the same general text as
  // a plain event reward.
  const Case cases[] = {
      {"pass_paid:c:0", {{"event_id", "c"}, {"tier", 0}}, "Patamar 1 · VIP", "Tier 1 · VIP"},
      {"pass_grand:c", {{"event_id", "c"}}, "Grande Prémio", "Grand Prize"},
      {"mission:c:m1:1", {{"event_id", "c"}, {"mission_id", "m1"}}, "Três vitórias", "Three wins"},
      {"mission:c:m9:1", {{"event_id", "c"}, {"mission_id", "m9"}}, "Objectivo concluído", "Goal completed"},
      {"milestone:c:a", {{"event_id", "c"}}, "Prémio de bónus", "Bonus prize"},
      {"competition:c:3", {{"event_id", "c"}, {"position", 3}}, "3º lugar", "Place 3"},
      {"community:c:a", {{"event_id", "c"}}, "Meta da comunidade", "Community goal"},
      {"event:c", {{"event_id", "c"}}, "Objectivo concluído", "Goal completed"},
  };
  for (const Case& c : cases) {
    // One coin is enough to make the reward valid, and distinct keys let all the cases share one
    // player's inbox.
    live->_give(profile(pid), pid, QJsonObject{{"coins", 1}}, c.key, c.context);
    EXPECT_EQ(inbox(pid).value(c.key).toObject().value("label").toObject(), QJsonObject({{"pt", c.pt}, {"en", c.en}}))
        << c.key;
  }
}

TEST_F(RewardInbox, ClaimingAnItemBoughtMeanwhilePaysCompensation) {
  serve({sale_item("dice", 100), sale_item("hat", 100)});
  start();
  const QString pid = player(500, 0, "0.4.66");
  live->_give(profile(pid), pid, QJsonObject{{"coins", 20}, {"item_ids", QJsonArray{"dice", "hat"}}}, "event:e",
              {{"event_id", "e"}});
  // The purchase brings the balance from 500 to 400 and makes one of the two held items a
  // duplicate before the claim.
  ASSERT_EQ(buy(pid, "dice").value("ok").toBool(), true);
  const QJsonObject r = claim(pid, "event:e");
  // The owned dice turn into 2000 coins, which join the 20 of the reward: 2020 in total. The hat
  // is new and adds none. Items keep the order of the reward.
  EXPECT_EQ(r, QJsonObject({{"ok", true},
                            {"id", "event:e"},
                            {"coins", 2020},
                            {"gems", 0},
                            {"xp", 0},
                            {"items", QJsonArray{QJsonObject{{"id", "dice"}, {"new", false}, {"coins", 2000}},
                                                 QJsonObject{{"id", "hat"}, {"new", true}, {"coins", 0}}}}}));
  EXPECT_EQ(coins(pid), 400 + 2020);
  EXPECT_EQ(profile(pid).value("inventory").toObject().value("hat").toObject().value("source").toString(), "event:e");
  EXPECT_TRUE(inbox(pid).isEmpty());
  const QJsonObject rc = receipt(pid, "event:e");
  EXPECT_EQ(rc.value("status").toString(), "GRANTED");
  EXPECT_EQ(rc.value("released").toString(), "CLAIMED");
  // Only what really entered the inventory is listed, so the dice paid out as coins are left out.
  EXPECT_EQ(rc.value("delivered_item_ids").toArray(), QJsonArray{"hat"});
  // The claim removed the entry, so asking again finds nothing and pays nothing.
  EXPECT_EQ(claim(pid, "event:e"), QJsonObject({{"ok", false}, {"code", "not_found"}, {"id", "event:e"}}));
  // The claim row.
  const QJsonArray log = store->read_jsonl("inventory_log.jsonl");
  // The first row is the purchase of the dice, the second the claim.
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[1].toObject().value("source").toString(), "claim");
  EXPECT_EQ(log[1].toObject().value("reward_id").toString(), "event:e");
  EXPECT_EQ(log[1].toObject().value("result").toObject(), r);
}

TEST_F(RewardInbox, FailedClaimSaveRestoresEverything) {
  serve({collector_item("crown", 5, true)});
  start();
  const QString pid = player(500, 0, "0.4.66");
  live->_give(profile(pid), pid, QJsonObject{{"coins", 20}, {"gems", 3}, {"item_ids", QJsonArray{"crown"}}}, "event:e",
              {{"event_id", "e"}});
  // Taken after the reward was held, so it includes the waiting entry and its pending receipt. The
  // comparison after the failed claim therefore covers those too, besides coins, gems and
  // inventory.
  const QJsonObject before = profile(pid);
  store->set_save_fault([] { return true; });
  EXPECT_EQ(claim(pid, "event:e"), QJsonObject({{"ok", false}, {"code", "storage_unavailable"}, {"id", "event:e"}}));
  EXPECT_EQ(profile(pid), before);
  // The claim numbers the crown before its save is known to have failed, so the counter must go
  // back as well. Otherwise the retry below would hand out serial 2 and not 1.
  EXPECT_EQ(live->serials().value("crown"), 0);
  // The store must still count as unsaved, so that the restored state gets written later.
  EXPECT_TRUE(store->dirty());
  store->set_save_fault({});
  // Works with the same key because the entry returned to the inbox with the rest of the profile.
  const QJsonObject r = claim(pid, "event:e");
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(json::i64(profile(pid).value("inventory").toObject().value("crown").toObject(), "serial_number"), 1);
}

TEST_F(RewardInbox, XpOfAHeldRewardGrowsTheProgressionUpToTheCap) {
  serve({});
  start();
  const QString pid = player(0, 0, "0.4.66");
  // XP is the only thing of worth here, with coins at 0. The claim has to report the 40 and also
  // add them to the progression, which stands at 0 before.
  live->hold(profile(pid), pid, QJsonObject{{"coins", 0}, {"xp", 40}}, "tournament:t1:1", {}, {{"kind", "TOURNAMENT"}});
  EXPECT_EQ(claim(pid, "tournament:t1:1").value("xp").toInt(), 40);
  EXPECT_EQ(json::i64(profile(pid).value("progression").toObject(), "total_xp"), 40);
}

TEST_F(RewardInbox, ReleaseDueForOlderClientsReleasesEveryEntry) {
  serve({sale_item("dice", 100)});
  start();
  const QString pid = player(0, 0, "0.4.66");
  live->_give(profile(pid), pid, QJsonObject{{"coins", 10}}, "event:a", {});
  live->_give(profile(pid), pid, QJsonObject{{"item_ids", QJsonArray{"dice"}}}, "pass:b:0", {{"tier", 0}});
  EXPECT_EQ(live->release_due(profile(pid)), 0) << "nothing is due yet";
  // The second argument releases entries whether due or not and the return value counts them. The
  // player's version is still 0.4.66, so it is this argument and not the version that decides.
  EXPECT_EQ(live->release_due(profile(pid), true), 2);
  EXPECT_TRUE(inbox(pid).isEmpty());
  EXPECT_EQ(coins(pid), 10);
  EXPECT_TRUE(profile(pid).value("inventory").toObject().contains("dice"));
  // The receipt records why an entry left the inbox: OLD_APP here, CLAIMED after a claim and
  // EXPIRED once its time has run out.
  EXPECT_EQ(receipt(pid, "pass:b:0").value("released").toString(), "OLD_APP");
}

TEST_F(RewardInbox, TwoSeasonItemsBothArrive) {
  serve({sale_item("crown", 1), sale_item("cape", 1)});
  start();
  const QString held = player(0, 0, "0.4.66");
  const QString direct = player(0, 0, "0.4.1");
  for (const QString& pid : {held, direct}) {
    // Both items come with the same source. The item id is added to make the key, as in
    // season:s7:crown; with the bare source the second item would be refused as already paid.
    live->season_grant(profile(pid), "crown", "season:s7");
    live->season_grant(profile(pid), "cape", "season:s7");
  }
  const QJsonObject entry = inbox(held).value("season:s7:crown").toObject();
  EXPECT_TRUE(inbox(held).contains("season:s7:cape"));
  EXPECT_EQ(entry.value("kind").toString(), "SEASON");
  // The group stays the bare source, so both items of the season fall under one heading.
  EXPECT_EQ(entry.value("group").toString(), "season:s7");
  EXPECT_EQ(entry.value("context").toObject(), QJsonObject({{"season_id", "s7"}}));
  EXPECT_EQ(entry.value("label").toObject().value("pt").toString(), "Prémio da temporada");
  const QJsonObject inv = profile(direct).value("inventory").toObject();
  // In the inventory the source is also written without the item id, unlike the inbox key.
  EXPECT_EQ(inv.value("crown").toObject().value("source").toString(), "season:s7");
  EXPECT_EQ(inv.value("cape").toObject().value("source").toString(), "season:s7");
}

TEST_F(RewardInbox, InboxListIsByTimeThenId) {
  serve({});
  start();
  const QString pid = player(0, 0, "0.4.66");
  live->_give(profile(pid), pid, QJsonObject{{"coins", 1}}, "event:b", {});
  live->_give(profile(pid), pid, QJsonObject{{"coins", 1}}, "event:a", {});
  // The first two entries share one moment and are told apart by id, so a comes before b though it
  // was given later. Moving the clock back 5 seconds makes z the oldest and puts it first,
  // although it is given last.
  clock.set_unix(T0 - 5);
  live->_give(profile(pid), pid, QJsonObject{{"coins", 1}}, "event:z", {});
  QStringList order;
  for (const QJsonValue& v : ServerLiveOps::inbox_list(profile(pid))) order.append(v.toObject().value("id").toString());
  EXPECT_EQ(order, QStringList({"event:z", "event:a", "event:b"}));
  EXPECT_EQ(live->inventory_msg(profile(pid)).value("inbox").toArray().size(), 3);
}

TEST_F(RewardInbox, ExpiryKeepsItsPaceWhenTheAdminClockMovesBack) {
  serve({});
  start();
  const QString pid = player(0, 0, "0.4.66");
  live->_tick_inbox();  // the pace starts here
  // The back end's clock is an hour behind from now on.
  serve({}, {}, {{"server_time", clock.unix_time() - 3600}});
  live->hold(profile(pid), pid, QJsonObject{{"coins", 9}}, "event:e", {});
  // The nested objects are copies, so the changed entry goes back into the box and the box into
  // the profile.
  QJsonObject box = inbox(pid);
  QJsonObject entry = box.value("event:e").toObject();
  // Expiry is set on the admin clock, which now runs an hour behind. Due in 30 seconds, the entry
  // has already expired at the first tick below, and only the pace keeps it there.
  entry.insert("expires_at", admin.now() + 30);
  box.insert("event:e", entry);
  profile(pid).insert("reward_inbox", box);

  clock.advance_ms(59000);
  // 59 seconds after the tick that started the pace, still too early for another sweep.
  live->_tick_inbox();
  EXPECT_EQ(inbox(pid).size(), 1) << "within the pace";
  clock.advance_ms(2000);
  // At 61 seconds the sweep runs. Had the pace followed the admin clock, the hour it moved back
  // would have delayed this by as much.
  live->_tick_inbox();
  EXPECT_TRUE(inbox(pid).isEmpty());
  // An expired entry is paid out to the player, not thrown away.
  EXPECT_EQ(coins(pid), 9);
  EXPECT_EQ(receipt(pid, "event:e").value("released").toString(), "EXPIRED");
}

}  // namespace
}  // namespace zbk::test
