// Profiles filed by their keys answer exactly as a walk over every profile
// does (who holds a key, in the store's order, how many, whether another does),
// for the keys each module looks profiles up by, as profiles change through
// the door, are replaced, removed, added again, or a change is rolled back;
// and the guest sweep that reads them by day expires the guests a walk would.
#include "server/store/profile_keys.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>
#include <functional>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/compose/game_server.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/launch/server_launch.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/server_harness.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::GameServer;
using zbk::server::ProfileKeys;
using zbk::server::ServerStore;

namespace {

constexpr qint64 NOW = 1767225600;
constexpr qint64 DAY = 86400;

QString pid(int i) {
  return QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Keys shared by several profiles, values of the wrong type, empty objects and missing keys.
QJsonObject profile(int i) {
  QJsonObject launch{{"referral_code", QStringLiteral("PC%1").arg(i % 97)}};
  if (i % 3 == 1) launch.insert("referrer_id", pid(i / 3));
  if (i % 4 == 0) launch.insert("gift_codes", QJsonObject{{QStringLiteral("G%1").arg(i % 8), NOW}, {"G9", NOW}});
  if (i % 23 == 0) launch.insert("referral_code", 42);
  QJsonObject p{{"player_id", pid(i)},
                {"nickname", QStringLiteral("Bot %1").arg(i % 6)},
                {"install_id", QStringLiteral("inst-%1").arg(i % 50)},
                {"launch", launch},
                {"last_seen", NOW - (i % 9) * DAY - (i % 2) * 3600}};
  if (i % 11 == 0) p.insert("test_account", true);
  if (i % 13 == 0) p.insert("ai_bot", true);
  if (i % 17 == 0) p.insert("expired", 1);
  if (i % 19 == 0) p.remove("last_seen");
  if (i % 29 == 0) p.insert("last_seen", "yesterday");
  if (i % 5 == 0) p.insert("reward_inbox", QJsonObject{{"gift:a", QJsonObject{{"expires_at", NOW}}}});
  if (i % 10 == 5) p.insert("reward_inbox", QJsonObject());
  p.insert("liveops", QJsonObject{{"pack", QJsonObject{{"bought", i % 3 - 1}}}, {"cup", QJsonObject{{"value", 3}}}});
  if (i % 3 != 2) p.insert("weekly", QJsonObject{{"week", 20450 + i % 3}, {"earnings", (i % 4) * 10}});
  if (i % 4 != 3) p.insert("weekly_last", QJsonObject{{"week", 20449 + i % 2}, {"earnings", (i % 5) * 7 - 7}});
  if (i % 31 == 0) p.insert("banned", true);
  if (i % 2 == 0) p.insert("social_accounts", QJsonObject{{"google", QStringLiteral("g-%1").arg(i % 40)}});
  if (i % 9 == 0) p.insert("social_accounts", QJsonObject{{"apple", 5}, {"google", "g-1"}});
  QJsonArray friends{pid((i + 7) % 60), pid((i * 3) % 60), 12};
  p.insert("friends", friends);
  if (i % 4 == 1) p.insert("friend_requests", QJsonArray{pid((i + 1) % 60), pid((i + 7) % 60)});
  return p;
}

struct Kind {
  const char* name;
  ProfileKeys::KeysOf keys_of;
};
const Kind KINDS[] = {{"launch", server::ServerLaunch::profile_keys},
                      {"live ops", server::ServerLiveOps::profile_keys},
                      {"bots", server::ServerAiFill::profile_keys},
                      {"social accounts", ServerStore::social_keys},
                      {"friends", GameServer::friend_keys},
                      {"guests", GameServer::guest_keys},
                      {"weekly prizes", server::ServerWeekly::payout_keys}};

// The walk every index stands in for.
QStringList walk(const ServerStore& store, const ProfileKeys::KeysOf& keys_of, const QString& key) {
  QStringList out;
  store.for_each([&](const QString& id, const QJsonObject& p) {
    if (keys_of(p).contains(key)) out.append(id);
  });
  return out;
}

void expect_same(ServerStore& store, ProfileKeys& index, const Kind& kind, const char* when) {
  QSet<QString> keys;
  store.for_each([&](const QString&, const QJsonObject& p) {
    for (const QString& k : kind.keys_of(p)) keys.insert(k);
  });
  const QStringList listed = index.keys();
  EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), keys) << kind.name << ", " << when;
  EXPECT_FALSE(keys.isEmpty()) << kind.name;
  keys.insert(QStringLiteral("code:nobody's"));
  for (const QString& key : keys) {
    const QStringList held = walk(store, kind.keys_of, key);
    ASSERT_EQ(index.holders(key), held) << kind.name << ", " << when << ": " << key.toStdString();
    EXPECT_EQ(index.count(key), held.size()) << kind.name << ", " << when << ": " << key.toStdString();
    for (const QString& except : {held.value(0), held.value(1), pid(0), QStringLiteral("nobody")}) {
      const bool other = std::any_of(held.begin(), held.end(), [&](const QString& id) { return id != except; });
      EXPECT_EQ(index.other_than(key, except), other) << kind.name << ", " << when << ": " << key.toStdString();
    }
  }
}

struct Store {
  Store() : store(tmp.path(), &clock) {
    for (int i = 0; i < 120; ++i) store.put_profile(pid(i), profile(i));
  }
  QTemporaryDir tmp;
  ManualClock clock{1000, static_cast<double>(NOW)};
  ServerStore store;
};

TEST(ProfileKeys, AnswerAsAWalkOverEveryProfileWhileProfilesChange) {
  for (const Kind& kind : KINDS) {
    Store s;
    ServerStore& store = s.store;
    ProfileKeys index(&store, kind.keys_of);
    expect_same(store, index, kind, "as seeded");

    // Replaced whole, each by another's form; some taken out; some added; one taken out and
    // added again, so it comes last in the store's order.
    for (int i = 0; i < 120; i += 7) store.put_profile(pid(i), profile(i + 31));
    for (int i = 3; i < 120; i += 10) store.remove_profile(pid(i));
    for (int i = 200; i < 215; ++i) store.put_profile(pid(i), profile(i));
    store.remove_profile(pid(4));
    store.put_profile(pid(4), profile(4));
    index.keep_up(5);  // a few frames' share taken, the rest at the question
    index.keep_up(5);
    expect_same(store, index, kind, "after replacing, removing and adding");

    // Through the door: one change kept, one rolled back, one made after the index last read.
    for (int i : {1, 2, 5, 6, 8, 9}) {
      server::ProfileEdit e = store.change(pid(i));
      ASSERT_TRUE(e) << pid(i).toStdString();
      const QJsonObject other = profile(i + 57);
      for (const char* key :
           {"launch", "install_id", "reward_inbox", "liveops", "social_accounts", "friends", "friend_requests",
            "ai_bot", "expired", "last_seen", "nickname", "weekly", "weekly_last", "banned"})
        if (other.contains(QLatin1String(key)))
          e->insert(QLatin1String(key), other.value(QLatin1String(key)));
        else
          e->remove(QLatin1String(key));
      if (i == 2) {
        e.rollback();
        continue;
      }
      e.commit();
    }
    expect_same(store, index, kind, "after changes through the door");
  }
}

TEST(ProfileKeys, ServesOnlyTheStoreItWasMadeFor) {
  auto s = std::make_unique<Store>();
  ProfileKeys index(&s->store, ServerStore::social_keys);
  EXPECT_TRUE(index.serves(&s->store));
  Store other;
  EXPECT_FALSE(index.serves(&other.store));
  s.reset();
  EXPECT_FALSE(index.serves(nullptr));
}

// The sweep reads guests by the day of their last visit: it expires exactly the guests a walk
// with the same test finds, on each side of the limit, for several limits in turn.
TEST(ProfileKeys, GuestSweepExpiresWhatAWalkFinds) {
  test::ServerHarness h;
  h.config({});
  ASSERT_EQ(h.start(), server::StartResult::OK);
  ServerStore& store = h.server->store();
  const qint64 offsets[] = {0, 1, 3600, DAY - 1, DAY, DAY + 1, 3 * DAY - 1, 3 * DAY, 3 * DAY + 1, 5 * DAY, 40 * DAY};
  int n = 0;
  for (const qint64 ago : offsets)
    for (int variant = 0; variant < 4; ++variant) {
      QJsonObject p = profile(n);
      p.remove("expired");
      p.remove("social_accounts");
      p.remove("test_account");
      p.remove("ai_bot");
      p.insert("last_seen", NOW - ago);
      if (variant == 1) p.insert("social_accounts", QJsonObject{{"google", "g"}});
      if (variant == 2) p.insert("expired", 1);
      if (variant == 3) p.insert("ai_bot", true);
      store.put_profile(pid(n++), p);
    }
  // A first sweep that finds nobody files them; then some come back, some stay away.
  h.server->config().set("guest_ttl_days", 1000);
  ASSERT_EQ(h.server->sweep_inactive_guests(NOW), 0);
  for (int i = 0; i < n; i += 3) {
    server::ProfileEdit e = store.change(pid(i));
    e->insert("last_seen", NOW - offsets[(i * 5) % 11]);
    e.commit();
  }
  struct Sweep {
    int ttl_days;
    qint64 now;
  };
  const Sweep sweeps[] = {{40, NOW}, {3, NOW}, {3, NOW + DAY / 2}, {1, NOW + 2 * DAY}, {0, NOW + 3 * DAY}};
  for (const Sweep& sw : sweeps) {
    h.server->config().set("guest_ttl_days", sw.ttl_days);
    QStringList due;
    store.for_each([&](const QString& id, const QJsonObject& p) {
      if (ServerStore::guest_inactive(p, sw.now, sw.ttl_days)) due.append(id);
    });
    EXPECT_EQ(h.server->sweep_inactive_guests(sw.now), due.size()) << sw.ttl_days << " days at " << sw.now;
    for (const QString& id : due)
      EXPECT_TRUE(store.find(id)->contains("expired")) << id.toStdString() << ", " << sw.ttl_days << " days";
  }
}

}  // namespace
