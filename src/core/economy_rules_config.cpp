/*
 * Holds the coin and ranking arithmetic of a match: stakes, display text, payouts and points. Both
 * payout methods start from a map with zero for every seated arm, then fill in the winners, so
 * losers and refused cases still appear with 0. Shares are rounded down to whole coins.
 */
#include "core/economy_rules_config.h"

#include <algorithm>
#include <cmath>

namespace zbk {

namespace {

// Written as a negated comparison so that a NaN share also returns 0.
int64_t floor_share(int64_t amount, double share) {
  // A share outside [0, 1] (or not a number) would make the cast undefined.
  if (!(share > 0.0)) return 0;
  if (share >= 1.0) return amount;
  return static_cast<int64_t>(std::floor(static_cast<double>(amount) * share));
}

// Floor division for a positive divisor (C++ truncates toward zero).
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

QMap<int, int64_t> zeroed(const QList<int>& arms) {
  QMap<int, int64_t> out;
  for (int arm : arms) out.insert(arm, 0);
  return out;
}

// Magnitude of n without overflowing on the most negative value.
uint64_t magnitude(int64_t n) {
  // Unsigned subtraction wraps, so the most negative value gives 2^63, which a signed negation
  // could not hold.
  return n < 0 ? uint64_t(0) - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
}

}  // namespace

EconomyRulesConfig::EconomyRulesConfig() {
  allowed_entries.append(0);
  for (int64_t s : STAKES) allowed_entries.append(s);
  for (int64_t s : LEGACY_STAKES) allowed_entries.append(s);
}

bool EconomyRulesConfig::valid_stake(int64_t v) {
  return std::find(STAKES.begin(), STAKES.end(), v) != STAKES.end() ||
         std::find(LEGACY_STAKES.begin(), LEGACY_STAKES.end(), v) != LEGACY_STAKES.end();
}

QString EconomyRulesConfig::format_coins(int64_t n) {
  const QString sign = n < 0 ? QStringLiteral("-") : QString();
  const uint64_t v = magnitude(n);
  struct Unit {
    uint64_t size;
    char letter;
  };
  static constexpr Unit units[] = {{1000000000ULL, 'B'}, {1000000ULL, 'M'}, {1000ULL, 'K'}};
  for (const Unit& u : units) {
    if (v < u.size) continue;
    QString out = sign + QString::number(v / u.size);
    // Cuts off rather than rounds: 1999 gives 99 and shows as "1,99K".
    const uint64_t hundredths = (v % u.size) * 100 / u.size;
    if (hundredths > 0) {
      // Padding to two digits keeps 1050 as "1,05K"; the chopped zero turns 1500 from "1,50K" into
      // "1,5K".
      QString digits = QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
      if (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
      out += QLatin1Char(',') + digits;
    }
    return out + QLatin1Char(u.letter);
  }
  return sign + QString::number(v);
}

QString EconomyRulesConfig::full_coins(int64_t n) {
  const QString digits = QString::number(magnitude(n));
  QString out;
  const qsizetype len = digits.size();
  for (qsizetype i = 0; i < len; ++i) {
    // A space goes in wherever a multiple of three digits remains: 1234567 becomes "1 234 567".
    if (i > 0 && (len - i) % 3 == 0) out += QLatin1Char(' ');
    out += digits.at(i);
  }
  return n < 0 ? QLatin1Char('-') + out : out;
}

QMap<int, int64_t> EconomyRulesConfig::payouts(int64_t entry, const QList<int>& arms,
                                               const QList<int>& placements) const {
  QMap<int, int64_t> out = zeroed(arms);
  // Counts distinct arms, since the map merges duplicates.
  const int64_t n = out.size();
  // Without seats there is no pot: paying "first" from a negative forfeit would mint coins.
  if (!enabled || entry <= 0 || placements.isEmpty() || n == 0) return out;
  const int first = placements.first();
  // Only seated arms are paid, so a stray placement cannot create coins for nobody.
  if (!out.contains(first)) return out;
  if (n <= 2) {
    // With entry 100, two arms and a rake of 0.1, the loser forfeits 100, the house keeps 10 and
    // the winner receives 190.
    const int64_t forfeited = entry * (n - 1);
    const int64_t rake = floor_share(forfeited, house_rake_pct);
    out[first] = entry + forfeited - rake;
    return out;
  }
  const bool has_second = placements.size() > 1;
  const int64_t refund = has_second ? std::llround(static_cast<double>(entry) * second_refund_pct) : 0;
  // The refund leaves the pot before the rake is taken. With entry 100, four arms, a refund of
  // 0.5, a rake of 0.1 and a winner share of 0.5: 250 forfeited, 25 raked, 225 to distribute.
  // First gets 100 + 112, second 50 + 113, and with the rake that makes the 400 paid in.
  const int64_t forfeited = entry * (n - 1) - refund;
  const int64_t rake = floor_share(forfeited, house_rake_pct);
  const int64_t distributable = forfeited - rake;
  const int64_t to_first = floor_share(distributable, winner_share_of_losers);
  out[first] = entry + to_first;
  if (has_second && out.contains(placements.at(1))) out[placements.at(1)] = refund + (distributable - to_first);
  return out;
}

QMap<int, int64_t> EconomyRulesConfig::team_payouts(int64_t entry, const QList<int>& arms,
                                                    const QList<int>& winners) const {
  QMap<int, int64_t> out = zeroed(arms);
  QList<int> seated_winners;
  for (int arm : winners)
    if (out.contains(arm) && !seated_winners.contains(arm)) seated_winners.append(arm);
  if (!enabled || entry <= 0 || seated_winners.isEmpty()) return out;
  const int64_t winner_count = seated_winners.size();
  const int64_t forfeited = entry * (static_cast<int64_t>(out.size()) - winner_count);
  const int64_t kept = forfeited - floor_share(forfeited, house_rake_pct);
  // Each winner gets an equal whole share and any remainder is paid to nobody: 181 kept between
  // two gives 90 each.
  const int64_t share = floor_div(kept, winner_count);
  for (int arm : seated_winners) out[arm] = entry + share;
  return out;
}

int EconomyRulesConfig::ranking_points(int rank, int player_count, bool abandoned) const {
  if (abandoned) return points_abandon;
  const QMap<int, int>& table = player_count <= 2 ? points_2p : points_4p;
  // A rank of zero or less counts as last place. A rank the table lacks earns its lowest points,
  // and an empty table gives 0.
  const int r = rank <= 0 ? player_count : rank;
  const auto it = table.constFind(r);
  if (it != table.constEnd()) return it.value();
  if (table.isEmpty()) return 0;
  return *std::min_element(table.cbegin(), table.cend());
}

}  // namespace zbk
