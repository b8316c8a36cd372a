// Team seat order: compatriots become partners where the group allows it.
#include "server/match/team_pairing.h"

#include <gtest/gtest.h>

#include <random>

#include "server/match_fixture.h"
#include "server/profile_edits.h"

namespace zbk::server {
namespace {

// Makes a minimal profile for each id, holding nothing but a country. Ids and countries match by
// position, so cs must be at least as long as ids.
QHash<QString, QJsonObject> countries(const QStringList& ids, const QStringList& cs) {
  QHash<QString, QJsonObject> out;
  for (int i = 0; i < ids.size(); ++i) out.insert(ids[i], QJsonObject{{"country", cs[i]}});
  return out;
}

// The generator sits behind a shared pointer, so copies of the returned function draw from one
// stream instead of replaying it. The bound must be at least 1, because bound - 1 would wrap
// around at 0.
TeamPairing::Random seeded(uint64_t seed) {
  auto rng = std::make_shared<std::mt19937_64>(seed);
  return [rng](uint32_t bound) {
    return static_cast<uint32_t>(std::uniform_int_distribution<uint32_t>(0, bound - 1)(*rng));
  };
}

// In a table of four, partners hold seats 0 and 2 or 1 and 3, so equal parity is enough. The index
// checks come first because a missing id has index -1.
bool partners(const QStringList& order, const QString& a, const QString& b) {
  const auto ia = order.indexOf(a), ib = order.indexOf(b);
  return ia >= 0 && ib >= 0 && ia != ib && ia % 2 == ib % 2;
}

TEST(TeamPairing, CompatriotsBecomePartnersAndUnknownCountriesNeverPair) {
  const QStringList group{"a", "b", "c", "d"};
  struct Case {
    const char* name;
    QStringList countries;
    QList<std::pair<QString, QString>> pairs;  // must be partners
  };
  // "pt " has to match "PT", so case and surrounding spaces must not count. The XX and empty cases
  // list no pairs and check just that nobody is lost.
  const Case cases[] = {
      {"two compatriots", {"PT", "ES", "pt ", "FR"}, {{"a", "c"}}},
      {"two pairs of compatriots", {"BR", "FR", "FR", "br"}, {{"a", "d"}, {"b", "c"}}},
      {"XX is no country", {"XX", "xx", "ES", "PT"}, {}},
      {"empty is no country", {"", "", "DE", "IT"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeating over forty seeds shows that the pairing comes from the countries and not from one
    // lucky shuffle.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
      const QStringList order = TeamPairing::seat_order(group, countries(group, c.countries), seeded(seed));
      ASSERT_EQ(QSet<QString>(order.begin(), order.end()), QSet<QString>(group.begin(), group.end()));
      for (const auto& [x, y] : c.pairs) EXPECT_TRUE(partners(order, x, y)) << seed;
    }
  }
  // With no country shared, every split scores 0 and the random first one is kept: all three occur.
  QSet<QString> partner_of_a;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    const QStringList order = TeamPairing::seat_order(group, countries(group, {"XX", "XX", "XX", "XX"}), seeded(seed));
    // The partner sits two seats on, wrapping at four: with a in seat 3 it is seat (3 + 2) % 4 =
    // 1.
    partner_of_a.insert(order[(order.indexOf("a") + 2) % 4]);
  }
  EXPECT_EQ(partner_of_a, (QSet<QString>{"b", "c", "d"}));
}

TEST(TeamPairing, TheSameSeedGivesTheSameOrderAndOtherGroupsPassThrough) {
  const QStringList group{"a", "b", "c", "d"};
  const auto profiles = countries(group, {"PT", "PT", "PT", "PT"});
  // Both calls get a new generator. Sharing one would let the first call advance it, and the
  // second would then draw other numbers.
  EXPECT_EQ(TeamPairing::seat_order(group, profiles, seeded(7)), TeamPairing::seat_order(group, profiles, seeded(7)));
  QSet<QStringList> orders;
  for (uint64_t seed = 1; seed <= 30; ++seed) orders.insert(TeamPairing::seat_order(group, profiles, seeded(seed)));
  EXPECT_GT(orders.size(), 3) << "one country everywhere: any split scores 2 and the shuffle decides";
  for (const QStringList& small : {QStringList{"a", "b"}, QStringList{"a", "b", "c"}})
    EXPECT_EQ(TeamPairing::seat_order(small, profiles, seeded(3)), small);
}

}  // namespace
}  // namespace zbk::server

namespace zbk::test {
namespace {

TEST(TeamPairingAtMatchStart, AnOnlineTeamMatchSeatsCompatriotsAsPartners) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  const QStringList countries{"PT", "ES", "FR", "PT"};
  // The countries must be in the profiles before the match starts. In join order the two PT
  // players would hold seats 0 and 3, which are not opposite, so the check below needs the
  // reordering to happen.
  for (int i = 0; i < 4; ++i) {
    f.join(QStringLiteral("team-%1").arg(i));
    zbk::test::edited(f.store(), f.seats[static_cast<size_t>(i)].player_id).insert("country", countries[i]);
  }
  // The match is started through the host because the fixture's own start() fixes team to false.
  const QJsonObject settings{{"players", 4}, {"pieces", 1}, {"world_loop", false}, {"team", true}};
  server::ServerMatch* m = f.host().start_match(f.ids(), settings, "online", 0, QString(), false);
  ASSERT_NE(m, nullptr);
  const int a = m->arm_of(f.seats[0].player_id), b = m->arm_of(f.seats[3].player_id);
  EXPECT_EQ((a + 2) % 4, b) << "partners sit opposite";
}

}  // namespace
}  // namespace zbk::test
