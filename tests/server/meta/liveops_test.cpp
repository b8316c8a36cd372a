// Live-ops activity: player clock offsets, local-time windows, the filters of
// the active list, segments, versions, flashbacks, stale claimed flags, and
// the inventory message built from them.
#include <gtest/gtest.h>

#include "server/meta/liveops/server_liveops.h"
#include "server/meta/liveops_fixture.h"

namespace zbk::test {
namespace {

using server::ServerLiveOps;

// Keeps the order of the list, so comparing the result also checks the order in which events are
// returned.
QStringList ids_of(const QJsonArray& events) {
  QStringList out;
  for (const QJsonValue& v : events) out.append(v.toObject().value("id").toString());
  return out;
}

TEST(LiveOpsClock, UtcOffsetIsRoundedClampedAndMovesAtMostOnceADay) {
  struct Case {
    const char* name;
    QJsonValue first;
    double second_after;  // seconds after the first login
    QJsonValue second;
    // Here -1 means that no offset was stored: it is the default the check reads with, and cannot
    // be a real result, as offsets are whole quarter hours.
    qint64 expected;
  };
  // 3700 s is about 4.1 quarter hours and becomes 4 * 900 = 3600. A second value is taken from
  // 86400 s after the first but not at 86399, which keeps a player from moving local windows
  // repeatedly within a day.
  const Case cases[] = {
      {"rounded to the quarter hour", 3700, 0, QJsonValue(), 3600},
      {"a second change within 24 h is ignored", 3600, 86399, 7200, 3600},
      {"a change after 24 h is taken", 3600, 86400, 7200, 7200},
      {"20 h clamped to +14 h", 72000, 0, QJsonValue(), 50400},
      {"-20 h clamped to -12 h", -72000, 0, QJsonValue(), -43200},
      {"a text is not a number", "3600", 0, QJsonValue(), -1},
  };
  for (const Case& c : cases) {
    QJsonObject p;
    ServerLiveOps::set_utc_offset(p, c.first, T0);
    if (!c.second.isNull()) ServerLiveOps::set_utc_offset(p, c.second, T0 + c.second_after);
    EXPECT_EQ(json::i64(p, "utc_offset", -1), c.expected) << c.name;
  }
}

TEST(LiveOpsClock, LocalWindowFollowsThePlayersOffset) {
  // 10:00 to 12:00 on the player's wall clock, written as if it were UTC.
  const QJsonObject e{{"time_mode", "local"}, {"local_start", T0 + 10 * 3600}, {"local_end", T0 + 12 * 3600}};
  // The UTC start is the local start less the player's offset, so a player further west gets the
  // window later: with -3 h, 10:00 becomes 13:00 UTC.
  const auto [start, end] = ServerLiveOps::window_for(e, QJsonObject());
  EXPECT_EQ(start, T0 + 9 * 3600) << "no offset counts as +1 h: opens 09:00 UTC";
  EXPECT_EQ(end, T0 + 11 * 3600);
  EXPECT_EQ(ServerLiveOps::window_for(e, QJsonObject{{"utc_offset", -3 * 3600}}).first, T0 + 13 * 3600);
  // Without both local times the absolute window holds; no end means never active.
  const QJsonObject half{{"time_mode", "local"}, {"local_start", T0}, {"start_at", 5.0}};
  // local_end is absent, so the start comes from start_at and the absent end_at gives 0.
  EXPECT_EQ(ServerLiveOps::window_for(half, QJsonObject()), std::make_pair(5.0, 0.0));
}

TEST(LiveOpsClock, VersionsCompareAsNumbersPartByPart) {
  struct Case {
    const char* current;
    const char* minimum;
    bool ok;
  };
  // As text, 0.10 would sort before 0.9; as numbers, 10 is above 9. Missing parts count as 0, so
  // 1.0 meets 1.0.0 but not 1.0.1, and with 2 against 1.99.99 the first part already decides.
  const Case cases[] = {{"0.10", "0.9", true},   {"0.9", "0.10", false},     {"1.0", "1.0.0", true},
                        {"1.0", "1.0.1", false}, {"0.4.66", "0.4.66", true}, {"2", "1.99.99", true}};
  for (const Case& c : cases)
    EXPECT_EQ(ServerLiveOps::_version_ok(c.current, c.minimum), c.ok) << c.current << " vs " << c.minimum;
}

TEST(LiveOpsSegments, PercentageBucketsAreTheDjb2HashOfTheId) {
  // A player's bucket is the hash modulo 100. If the hash changed, players would move between
  // buckets and percentage events would appear or vanish for them.
  EXPECT_EQ(ServerLiveOps::segment_hash("P" + QString(32, '0')) % 100, 73u);
  // Worked from 5381 with hash * 33 + character: 177670 after a, 5863208 after b, 193485963 after
  // c, so the bucket is 63.
  EXPECT_EQ(ServerLiveOps::segment_hash("abc") % 100, 63u);
  // Code points, not UTF-16 units: a character outside the basic plane counts once.
  EXPECT_EQ(ServerLiveOps::segment_hash(QString::fromUcs4(U"\U0001F600")), (5381u * 33u + 0x1F600u) & 0x7fffffffu);
}

class LiveOpsActivity : public LiveOpsFixture {};

TEST_F(LiveOpsActivity, SegmentsDecideWhoSeesAnEvent) {
  start();
  const QString pt = player();
  profile(pt).insert("player_id", "abc");  // bucket 63
  struct Case {
    const char* name;
    QJsonValue segment;
    bool shown;
  };
  // PERCENTAGE shows an event when the bucket is below the value: 63 < 63 fails, 63 < 64 holds.
  // COUNTRY drops blanks even inside a code, so "p t" matches PT. A segment that is not an object
  // filters nobody, while an object with an unknown type hides the event.
  const Case cases[] = {
      {"no segment", QJsonValue(), true},
      {"not an object", "TESTERS", true},
      {"ALL", QJsonObject{{"type", "ALL"}}, true},
      {"TESTERS, not a tester", QJsonObject{{"type", "TESTERS"}}, false},
      {"COUNTRY with blanks", QJsonObject{{"type", "COUNTRY"}, {"value", " es , p t,br "}}, true},
      {"COUNTRY lower case", QJsonObject{{"type", "COUNTRY"}, {"value", "pt"}}, true},
      {"COUNTRY elsewhere", QJsonObject{{"type", "COUNTRY"}, {"value", "ES,BR"}}, false},
      {"PERCENTAGE at the bucket", QJsonObject{{"type", "PERCENTAGE"}, {"value", 63}}, false},
      {"PERCENTAGE above the bucket", QJsonObject{{"type", "PERCENTAGE"}, {"value", 64}}, true},
      {"PERCENTAGE default 0", QJsonObject{{"type", "PERCENTAGE"}}, false},
      {"APP_VERSION without a version", QJsonObject{{"type", "APP_VERSION"}, {"value", "0.1"}}, false},
      {"NEW_USERS", QJsonObject{{"type", "NEW_USERS"}, {"value", 7}}, true},
      {"RETURNING_USERS", QJsonObject{{"type", "RETURNING_USERS"}}, false},
      {"an unknown type hides it", QJsonObject{{"type", "VIP"}}, false},
  };
  for (const Case& c : cases) {
    QJsonObject e = event("e");
    if (!c.segment.isNull()) e.insert("segment", c.segment);
    serve({}, {e});
    EXPECT_EQ(live->_active_for(profile(pt)).size(), c.shown ? 1 : 0) << c.name;
  }
  // A player without a country is not taken in by an empty part of the list.
  profile(pt).insert("country", "");
  QJsonObject e = event("e");
  // Splitting "PT,,ES" gives an empty part, which would equal the player's empty country if it
  // were compared.
  e.insert("segment", QJsonObject{{"type", "COUNTRY"}, {"value", "PT,,ES"}});
  serve({}, {e});
  EXPECT_TRUE(live->_active_for(profile(pt)).isEmpty());
}

TEST_F(LiveOpsActivity, ActiveListAppliesItsFiltersInDefinitionOrder) {
  start();
  const QString pid = player();
  auto with = [](QJsonObject e, const char* key, const QJsonValue& v) {
    e.insert(key, v);
    return e;
  };
  // The event over ends exactly at T0 and no_end has an end of 0, so both are closed; veterans
  // asks for 5 matches from a player who has just been created. newcomers passes for that same
  // reason, and the third argument switches launch events off.
  serve({},
        {event("open"), with(event("ended"), "lifecycle", "ENDED"), with(event("suspended"), "lifecycle", "SUSPENDED"),
         with(event("testing"), "testing", true), with(event("launch"), "launch_event", true),
         event("later", T0 + 60, T0 + 3600), event("over", T0 - 7200, T0), event("no_end", T0 - 60, 0),
         with(event("veterans"), "eligibility", QJsonObject{{"min_matches", 5}}),
         with(event("newcomers"), "eligibility", QJsonObject{{"new_days", 1}}), event("second")},
        {{"launch", QJsonObject{{"values", QJsonObject{{"launch.launch_events_enabled", false}}}}}});
  EXPECT_EQ(ids_of(live->_active_for(profile(pid))), QStringList({"open", "newcomers", "second"}));
  // A tester sees the testing event; launch events return with the setting.
  const QString tester = player(0, 0, QString(), "install-tester");
  EXPECT_TRUE(ids_of(live->_active_for(profile(tester))).contains("testing"));
  // The settings argument is left out, so the earlier false no longer applies and launch events
  // show by default.
  serve({}, {with(event("launch"), "launch_event", true)});
  EXPECT_EQ(ids_of(live->_active_for(profile(pid))), QStringList({"launch"}));
  // The window is half open: active at its start, gone at its end.
  serve({}, {event("edge", T0, T0 + 10)});
  EXPECT_EQ(live->_active_for(profile(pid)).size(), 1);
  // 10000 ms bring the clock from T0 to exactly T0 + 10, the end of the window.
  clock.advance_ms(10000);
  EXPECT_TRUE(live->_active_for(profile(pid)).isEmpty());
}

TEST_F(LiveOpsActivity, LocalTimeEventOpensAtNineUtcForAPlayerWithoutOffset) {
  start();
  const QString pid = player();
  // Both local times are present, so they decide the opening; without an offset the player counts
  // as UTC+1, and 10:00 local is 09:00 UTC.
  serve({}, {QJsonObject{{"id", "morning"},
                         {"time_mode", "local"},
                         {"local_start", T0 + 10 * 3600},
                         {"local_end", T0 + 11 * 3600},
                         {"end_at", T0 + 86400}}});
  clock.set_unix(T0 + 9 * 3600 - 1);
  EXPECT_TRUE(live->_active_for(profile(pid)).isEmpty());
  clock.set_unix(T0 + 9 * 3600);
  EXPECT_EQ(live->_active_for(profile(pid)).size(), 1);
}

TEST_F(LiveOpsActivity, FlashbackBundleHidesAfterItsLimitButNeverWithLimitZero) {
  start();
  const QString pid = player();
  // Two earlier runs in the profile: a bundle bought twice but not claimed, and an event that was
  // claimed. Reruns have ids of their own and find these through flashback_of.
  profile(pid).insert("liveops", QJsonObject{{"kit_2025", QJsonObject{{"value", 0}, {"claimed", false}, {"bought", 2}}},
                                             {"race_2025", QJsonObject{{"value", 3}, {"claimed", true}}}});
  auto rerun = [](const char* id, const char* kind, const QJsonValue& limit, const char* of) {
    QJsonObject e = event(id);
    e.insert("kind", kind);
    e.insert("flashback_of", QJsonArray{of});
    if (!limit.isNull()) e.insert("bundle", QJsonObject{{"limit", limit}});
    return e;
  };
  struct Case {
    const char* name;
    QJsonObject e;
    bool hidden;
  };
  // A BUNDLE is hidden once the earlier run's bought reaches the rerun's limit: 2 >= 2 and 2 >= 1
  // hide it, 2 >= 3 does not, and limit 0 sets the test aside. The EVENT kind goes by claimed, so
  // the one that refers to kit_2025 stays visible despite two purchases.
  const Case cases[] = {
      {"limit 2 bought 2", rerun("kit", "BUNDLE", 2, "kit_2025"), true},
      {"limit 3 bought 2", rerun("kit", "BUNDLE", 3, "kit_2025"), false},
      {"default limit 1", rerun("kit", "BUNDLE", QJsonValue(), "kit_2025"), true},
      {"limit 0 never hides", rerun("kit", "BUNDLE", 0, "kit_2025"), false},
      {"a claimed event", rerun("race", "EVENT", QJsonValue(), "race_2025"), true},
      {"an unclaimed event", rerun("race", "EVENT", QJsonValue(), "kit_2025"), false},
  };
  for (const Case& c : cases) {
    serve({}, {c.e});
    EXPECT_EQ(live->_active_for(profile(pid)).isEmpty(), c.hidden) << c.name;
    // A hidden rerun still reaches the client, as done before.
    const QJsonObject row =
        live->inventory_msg(profile(pid)).value("progress").toObject().value(c.e.value("id").toString()).toObject();
    EXPECT_EQ(row.value("done_before").toBool(), c.hidden) << c.name;
  }
}

TEST_F(LiveOpsActivity, PassThatGainedATierIsNoLongerClaimedAndItsFlagIsCleared) {
  start();
  const QString pid = player();
  QJsonObject pass = event("pass");
  pass.insert("kind", "PASS");
  pass.insert(
      "pass",
      QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 10}}, QJsonObject{{"at", 20}}, QJsonObject{{"at", 30}}}}});
  // Tier indices read back from the profiles file may be reals.
  profile(pid).insert(
      "liveops", QJsonObject{{"pass", QJsonObject{{"value", 20}, {"claimed", true}, {"tiers", QJsonArray{0.0, 1.0}}}}});
  // Two of three tiers are given while claimed is true, as happens when a pass is extended after a
  // player has finished it.
  serve({}, {pass});
  const QJsonObject row = live->inventory_msg(profile(pid)).value("progress").toObject().value("pass").toObject();
  EXPECT_FALSE(row.value("claimed").toBool());
  // Building the message also corrects the stored flag and not just the row it sends. The store
  // has to be dirty afterwards, or the change would not be saved.
  EXPECT_FALSE(profile(pid).value("liveops").toObject().value("pass").toObject().value("claimed").toBool());
  EXPECT_TRUE(store->dirty());

  // All three given: still claimed, as 2.0 and 2 are the same tier.
  profile(pid).insert("liveops",
                      QJsonObject{{"pass", QJsonObject{{"claimed", true}, {"tiers", QJsonArray{0, 1.0, 2.0}}}}});
  EXPECT_TRUE(live->inventory_msg(profile(pid))
                  .value("progress")
                  .toObject()
                  .value("pass")
                  .toObject()
                  .value("claimed")
                  .toBool());
  // A paid pass whose grand prize is still due is not finished.
  pass.insert("pass", QJsonObject{{"tiers", pass.value("pass").toObject().value("tiers")},
                                  {"grand", QJsonObject{{"reward", QJsonObject{{"gems", 5}}}}}});
  serve({}, {pass});
  QJsonObject st{{"claimed", true}, {"tiers", QJsonArray{0, 1, 2}}, {"paid", true}, {"grand", false}};
  // claimed_now works on the caller's state: it returns false and also clears the flag in st. All
  // three tiers are given, so the grand prize still due is what reopens the pass.
  EXPECT_FALSE(ServerLiveOps::claimed_now(pass, st));
  EXPECT_FALSE(st.value("claimed").toBool());
}

TEST_F(LiveOpsActivity, CampaignClaimedFlagFollowsMissionsAndMilestones) {
  // The inactive mission and the milestone with an empty reward must not be waited for: the first
  // case below is finished without either.
  const QJsonObject campaign{
      {"id", "c"},
      {"event_type", "COMPETITIVE"},
      {"missions", QJsonArray{QJsonObject{{"id", "m1"}, {"limit", 2}}, QJsonObject{{"id", "off"}, {"active", false}}}},
      {"milestones", QJsonArray{QJsonObject{{"id", "ms1"}, {"reward", QJsonObject{{"coins", 10}}}},
                                QJsonObject{{"id", "empty"}, {"reward", QJsonObject()}}}}};
  struct Case {
    const char* name;
    QJsonObject st;
    bool claimed;
  };
  // m1 has a limit of 2, so 2 completions finish it and 1 does not. ms1 counts as given once its
  // id is in the state's milestones.
  const Case cases[] = {
      {"everything done",
       {{"claimed", true},
        {"missions", QJsonObject{{"m1", QJsonObject{{"completions", 2}}}}},
        {"milestones", QJsonArray{"ms1"}}},
       true},
      {"a mission short",
       {{"claimed", true},
        {"missions", QJsonObject{{"m1", QJsonObject{{"completions", 1}}}}},
        {"milestones", QJsonArray{"ms1"}}},
       false},
      {"a milestone missing",
       {{"claimed", true}, {"missions", QJsonObject{{"m1", QJsonObject{{"completions", 2}}}}}},
       false},
      {"never claimed", {{"claimed", false}}, false},
  };
  for (const Case& c : cases) {
    // claimed_now may clear the flag in the state it is given, so it gets a copy of the constant
    // case.
    QJsonObject st = c.st;
    EXPECT_EQ(ServerLiveOps::claimed_now(campaign, st), c.claimed) << c.name;
  }
  // Community milestones follow the common total: they never reopen a state.
  QJsonObject community = campaign;
  community.insert("event_type", "COMMUNITY");
  // ms1 is missing just as in the case that reopened the competitive campaign, so the different
  // result comes from event_type alone.
  QJsonObject st{{"claimed", true}, {"missions", QJsonObject{{"m1", QJsonObject{{"completions", 2}}}}}};
  EXPECT_TRUE(ServerLiveOps::claimed_now(community, st));
}

TEST_F(LiveOpsActivity, InventoryMessageFillsProgressInThreePasses) {
  start();
  const QString pid = player();
  // kit has reached its limit of 2 yet stays active with a full row. The same count hides its
  // rerun kit_again, which makes that one the done-before row.
  QJsonObject bundle = event("kit");
  bundle.insert("kind", "BUNDLE");
  bundle.insert("bundle", QJsonObject{{"limit", 2}});
  QJsonObject rerun = event("kit_again");
  rerun.insert("kind", "BUNDLE");
  rerun.insert("flashback_of", QJsonArray{"kit"});
  rerun.insert("bundle", QJsonObject{{"limit", 2}});
  rerun.insert("pass", QJsonObject{{"tiers", QJsonArray{QJsonObject(), QJsonObject()}}});
  QJsonObject plain = event("plain");
  plain.remove("condition");
  // The entry old has stored progress but no served event, which puts it in the second pass.
  profile(pid).insert("liveops", QJsonObject{{"kit", QJsonObject{{"value", 0}, {"claimed", false}, {"bought", 2}}},
                                             {"old", QJsonObject{{"value", 7}, {"claimed", true}, {"bought", 1}}}});
  profile(pid).insert("inventory", QJsonObject{{"dice_a", QJsonObject{{"serial_number", 0}}}});
  serve({}, {bundle, rerun, plain});
  const QJsonObject inv = live->inventory_msg(profile(pid));
  EXPECT_EQ(inv.value("type").toString(), "inventory");
  EXPECT_TRUE(inv.value("items").toObject().contains("dice_a"));
  const QJsonObject progress = inv.value("progress").toObject();
  // 1. Active: stored values with defaults and the target.
  EXPECT_EQ(progress.value("kit").toObject(), QJsonObject({{"value", 0},
                                                           {"tiers", QJsonArray()},
                                                           {"bought", 2},
                                                           {"paid", false},
                                                           {"paid_tiers", QJsonArray()},
                                                           {"grand", false},
                                                           {"missions", QJsonObject()},
                                                           {"milestones", QJsonArray()},
                                                           {"closed", false},
                                                           {"target", 3},
                                                           {"claimed", false}}));
  EXPECT_EQ(progress.value("plain").toObject().value("target").toInt(), 1) << "no condition: target 1";
  // 2. Stored but not active: no target, bought or grand.
  const QJsonObject old = progress.value("old").toObject();
  EXPECT_EQ(old.value("value").toInt(), 7);
  EXPECT_TRUE(old.value("claimed").toBool());
  EXPECT_FALSE(old.contains("target") || old.contains("bought") || old.contains("grand"));
  // 3. Done before.
  EXPECT_EQ(progress.value("kit_again").toObject(), QJsonObject({{"value", 3},
                                                                 {"target", 3},
                                                                 {"claimed", true},
                                                                 {"tiers", QJsonArray{0, 1}},
                                                                 {"bought", 2},
                                                                 {"done_before", true}}));
  EXPECT_EQ(inv.value("inbox").toArray(), QJsonArray());
}

}  // namespace
}  // namespace zbk::test
