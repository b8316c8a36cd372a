#pragma once
// Coin rules of matches played for a stake: the stake ladder, what each seat is
// credited at the end (its returned stake included), ranking points, and the two
// ways of writing an amount. Amounts are 64-bit everywhere.
#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <cstdint>

namespace zbk {

class EconomyRulesConfig {
 public:
  static constexpr std::array<int64_t, 16> STAKES{500,     1000,     2500,     5000,    10000,   25000,
                                                  50000,   100000,   250000,   500000,  1000000, 2500000,
                                                  5000000, 10000000, 25000000, 50000000};
  // Still accepted from older clients and rooms, never offered.
  static constexpr std::array<int64_t, 1> LEGACY_STAKES{15000000};

  bool enabled = true;
  int64_t starting_balance = 1000;
  int64_t refill_below = 500;
  int64_t refill_to = 500;
  double winner_share_of_losers = 1.0;
  double house_rake_pct = 0.0;
  double second_refund_pct = 1.0;
  QMap<int, int> points_2p{{1, 20}, {2, -12}};
  QMap<int, int> points_4p{{1, 30}, {2, 10}, {3, -10}, {4, -15}};
  int points_abandon = -25;
  // Entries a private room may have: 0 (no stake), the stakes, the legacy stakes.
  QList<int64_t> allowed_entries;

  EconomyRulesConfig();

  static bool valid_stake(int64_t v);
  // Short form: 999, 1K, 1,2K, 1,05K, 2,5M, 1B, -25K.
  static QString format_coins(int64_t n);
  // Full form grouped by thousands with blanks: 1 234 567.
  static QString full_coins(int64_t n);

  // Arm -> coins credited for a free-for-all match; every listed arm is present.
  QMap<int, int64_t> payouts(int64_t entry, const QList<int>& arms, const QList<int>& placements) const;
  // Arm -> coins credited for a team match; `winners` are the arms ranked 1.
  QMap<int, int64_t> team_payouts(int64_t entry, const QList<int>& arms, const QList<int>& winners) const;
  // Rank 0 or less (not placed) counts as the last rank.
  int ranking_points(int rank, int player_count, bool abandoned) const;
};

}  // namespace zbk
