/*
 * Pins down the coin and ranking arithmetic of EconomyRulesConfig: accepted stakes, printed
 * amounts, payouts for single players and teams, and ranking points. Payouts take a stake, the
 * seated arms and the placements or winning arms, and return one entry per seated arm, with zero
 * for those who get nothing. Amounts are 64-bit integers, so the expected values also fix where
 * fractions are rounded or dropped.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/economy_rules_config.h"

using zbk::EconomyRulesConfig;

TEST(EconomyRules, StakesAndPrivateRoomEntries) {
  EXPECT_FALSE(EconomyRulesConfig::valid_stake(0));
  EXPECT_TRUE(EconomyRulesConfig::valid_stake(500));
  EXPECT_TRUE(EconomyRulesConfig::valid_stake(50000000));
  // 15000000 is a valid stake although STAKES does not list it, as the last check of this test
  // shows; it reaches allowed_entries as an extra last entry.
  EXPECT_TRUE(EconomyRulesConfig::valid_stake(15000000));
  EXPECT_FALSE(EconomyRulesConfig::valid_stake(-500));
  EXPECT_FALSE(EconomyRulesConfig::valid_stake(750));

  const EconomyRulesConfig e;
  // Zero is an allowed room entry even though valid_stake refuses it.
  EXPECT_EQ(e.allowed_entries.first(), 0);
  EXPECT_EQ(e.allowed_entries.size(), 18);
  EXPECT_TRUE(e.allowed_entries.contains(15000000));
  EXPECT_EQ(e.allowed_entries.last(), 15000000);
  EXPECT_EQ(std::count(EconomyRulesConfig::STAKES.begin(), EconomyRulesConfig::STAKES.end(), 15000000), 0);
}

TEST(EconomyRules, ShortAndFullAmounts) {
  struct Case {
    int64_t n;
    const char* short_form;
    const char* full_form;
  };
  // The short form cuts to two decimals and never rounds up, so 1099 gives 1,09K and 999999 stays
  // 999,99K instead of becoming 1M. Trailing zeros go, as in 1,2K, and amounts below 1000 are
  // printed whole.
  const Case cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1K", "1 000"},
      {1005, "1K", "1 005"},  // hundredths truncate to 0
      {1050, "1,05K", "1 050"},
      {1099, "1,09K", "1 099"},
      {1200, "1,2K", "1 200"},
      {2500, "2,5K", "2 500"},
      {25000, "25K", "25 000"},
      {999999, "999,99K", "999 999"},
      {2500000, "2,5M", "2 500 000"},
      {1234567, "1,23M", "1 234 567"},
      {1000000000, "1B", "1 000 000 000"},
      {15000000000LL, "15B", "15 000 000 000"},
      {-25000, "-25K", "-25 000"},
      {-999, "-999", "-999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EconomyRulesConfig::format_coins(c.n), QString::fromUtf8(c.short_form)) << c.n;
    EXPECT_EQ(EconomyRulesConfig::full_coins(c.n), QString::fromUtf8(c.full_form)) << c.n;
  }
  // The most negative amount has no positive twin in 64 bits.
  EXPECT_EQ(EconomyRulesConfig::format_coins(std::numeric_limits<int64_t>::min()), QStringLiteral("-9223372036,85B"));
  EXPECT_EQ(EconomyRulesConfig::full_coins(std::numeric_limits<int64_t>::min()),
            QStringLiteral("-9 223 372 036 854 775 808"));
}

TEST(EconomyRules, FreeForAllPayouts) {
  using Map = QMap<int, int64_t>;
  const EconomyRulesConfig e;
  // Second place gets its 500 back, and the winner gets its own 500 plus the 1000 lost by the
  // other two.
  EXPECT_EQ(e.payouts(500, {0, 1, 2, 3}, {2, 0, 1, 3}), (Map{{0, 500}, {1, 0}, {2, 1500}, {3, 0}}));
  // With two seats second place gets no refund, so the winner takes both stakes.
  EXPECT_EQ(e.payouts(500, {0, 2}, {2, 0}), (Map{{0, 0}, {2, 1000}}));
  // Three seats, one placement: no second, so no refund.
  EXPECT_EQ(e.payouts(1000, {0, 1, 2}, {1}), (Map{{0, 0}, {1, 3000}, {2, 0}}));
  // A huge stake stays exact in 64 bits.
  EXPECT_EQ(e.payouts(50000000000LL, {0, 1}, {1}).value(1), 100000000000LL);

  EconomyRulesConfig raked;
  // The rake is taken from the forfeited stakes only, never from the winner's own stake or the
  // refund.
  raked.house_rake_pct = 0.1;
  // 2 seats at 1005: forfeited 1005, rake floor(100.5) = 100.
  EXPECT_EQ(raked.payouts(1005, {0, 1}, {0}).value(0), 1910);
  // 3 seats at 1005, one placement: forfeited 2010, rake 201.
  EXPECT_EQ(raked.payouts(1005, {0, 1, 2}, {0}).value(0), 1005 + 2010 - 201);
  // 4 seats at 500: refund 500, forfeited 1000, rake 100, all 900 to first.
  EXPECT_EQ(raked.payouts(500, {0, 1, 2, 3}, {3, 1}), (Map{{0, 0}, {1, 500}, {2, 0}, {3, 1400}}));

  EconomyRulesConfig shared;
  // The winner gets 500+950 = 1450 and second place takes what remains of the distributable coins,
  // 1267-950 = 317. With the rake, 1450+484+66 = 2000, so rounding loses no coin of the pot.
  shared.winner_share_of_losers = 0.75;
  shared.second_refund_pct = 0.333;
  shared.house_rake_pct = 0.05;
  // refund round(166.5) = 167; forfeited 1333; rake 66; distributable 1267; first floor(950.25).
  EXPECT_EQ(shared.payouts(500, {0, 1, 2, 3}, {0, 1}), (Map{{0, 1450}, {1, 167 + 317}, {2, 0}, {3, 0}}));
}

TEST(EconomyRules, NothingIsPaidWithoutAPot) {
  const QMap<int, int64_t> zero{{0, 0}, {1, 0}};
  EconomyRulesConfig e;
  EXPECT_EQ(e.payouts(0, {0, 1}, {0}), zero);
  EXPECT_EQ(e.payouts(-500, {0, 1}, {0}), zero);
  EXPECT_EQ(e.payouts(500, {0, 1}, {}), zero);
  // The result is keyed by seat, so no seats means an empty map and not zeros.
  EXPECT_TRUE(e.payouts(500, {}, {0}).isEmpty());
  EXPECT_EQ(e.team_payouts(500, {0, 1}, {}), zero);
  // Placements naming an unseated arm, or arms listed twice, never create coins.
  EXPECT_EQ(e.payouts(500, {0, 1}, {3}), zero);
  // Arm 1 is listed twice but pays one stake, so the pot is 1000 and not 1500.
  EXPECT_EQ(e.payouts(500, {0, 1, 1}, {0}), (QMap<int, int64_t>{{0, 1000}, {1, 0}}));
  EXPECT_EQ(e.team_payouts(500, {0, 1}, {3}), zero);
  // Arm 0 counts as one winner, so the two winners share the 1000 forfeited and each adds 500 to
  // its own stake.
  EXPECT_EQ(e.team_payouts(500, {0, 1, 2, 3}, {0, 0, 2}), (QMap<int, int64_t>{{0, 1000}, {1, 0}, {2, 1000}, {3, 0}}));
  e.enabled = false;
  EXPECT_EQ(e.payouts(500, {0, 1}, {0}), zero);
  EXPECT_EQ(e.team_payouts(500, {0, 1}, {0}), zero);
}

TEST(EconomyRules, TeamPayouts) {
  using Map = QMap<int, int64_t>;
  EconomyRulesConfig e;
  EXPECT_EQ(e.team_payouts(500, {0, 1, 2, 3}, {0, 2}), (Map{{0, 1000}, {1, 0}, {2, 1000}, {3, 0}}));
  // Each winner gets 505+454 = 959, and the odd coin of the 909 is paid to nobody.
  e.house_rake_pct = 0.1;
  // forfeited 1010, rake 101, 909 shared by two: 454 each (floored).
  EXPECT_EQ(e.team_payouts(505, {0, 1, 2, 3}, {1, 3}), (Map{{0, 0}, {1, 959}, {2, 0}, {3, 959}}));
}

TEST(EconomyRules, RankingPoints) {
  const EconomyRulesConfig e;
  struct Case {
    int rank, players;
    bool abandoned;
    int want;
  };
  // A rank outside the table, such as 0, -1 or 5, earns the lowest points for that number of
  // seats. Abandoning costs 25 even from rank 1, and a single player is scored from the two-seat
  // table.
  const Case cases[] = {
      {1, 2, false, 20},  {2, 2, false, -12}, {3, 2, false, -12},  // not in the 2-seat table: its lowest
      {0, 2, false, -12}, {1, 4, false, 30},  {2, 4, false, 10},   {3, 4, false, -10},
      {4, 4, false, -15}, {0, 4, false, -15}, {-1, 3, false, -10},  // not placed in 3 seats: rank 3
      {1, 4, true, -25},  {1, 1, false, 20},  {5, 4, false, -15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e.ranking_points(c.rank, c.players, c.abandoned), c.want)
        << c.rank << " of " << c.players << (c.abandoned ? " abandoned" : "");
  }
}
