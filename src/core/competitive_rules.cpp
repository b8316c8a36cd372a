/*
 * Keeps one JSON object of rule values and answers league, XP and level questions from it. A
 * change through merge has valid test the candidate laid over the current values, then swaps the
 * whole object in and moves the generation on. The lookups read the object anew on every call, so
 * a merge shows at the next one. progression rests on xp_at_level, and level on progression, so
 * the three agree on where a level starts.
 */
#include "core/competitive_rules.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "core/text_util.h"

namespace zbk {

namespace {

// valid looks these up in the merged set, where a missing key fails as well, so the list also says
// which keys must exist.
const QStringList WHOLE_KEYS = {QStringLiteral("placement_matches"),
                                QStringLiteral("minimum_matches_for_leaderboard"),
                                QStringLiteral("inactivity_period_seconds"),
                                QStringLiteral("max_inactivity_periods"),
                                QStringLiteral("xp_level_base"),
                                QStringLiteral("season_days"),
                                QStringLiteral("leaderboard_page_size"),
                                QStringLiteral("leaderboard_max_page_size"),
                                QStringLiteral("max_level")};
// Most of these get a tighter range later in valid; soft_reset_rd has this lower limit alone.
const QStringList POSITIVE_KEYS = {QStringLiteral("initial_rating"),
                                   QStringLiteral("initial_rd"),
                                   QStringLiteral("initial_volatility"),
                                   QStringLiteral("tau"),
                                   QStringLiteral("epsilon"),
                                   QStringLiteral("max_rd"),
                                   QStringLiteral("soft_reset_rd")};
// The optional keys of a season reward; any other key beside item_id refuses the candidate.
const QStringList REWARD_LIMIT_KEYS = {QStringLiteral("min_league_index"), QStringLiteral("world_top"),
                                       QStringLiteral("country_top")};

bool finite_number(const QJsonValue& v) {
  return v.isDouble() && std::isfinite(v.toDouble());
}

// JSON has one number type, so 3 and 3.0 both pass and 3.5 fails.
bool whole_number(const QJsonValue& v) {
  return finite_number(v) && std::floor(v.toDouble()) == v.toDouble();
}

// A number within [lo, hi]; anything else fails.
bool within(const QJsonObject& m, const QString& key, double lo, double hi) {
  const QJsonValue v = m.value(key);
  return finite_number(v) && v.toDouble() >= lo && v.toDouble() <= hi;
}

// A file that cannot be opened gives an empty object. On an empty set valid refuses every
// candidate, since each key would be new and the required ones are absent.
QJsonObject read_object(const QString& path) {
  QFile f(path);
  QJsonObject out;
  if (f.open(QIODevice::ReadOnly)) json::parse_object(f.readAll(), &out);
  return out;
}

}  // namespace

// The packaged values load in the initialiser because merge accepts only keys that are already
// there.
CompetitiveRules::CompetitiveRules(const QString& operator_path, const QString& packaged_path)
    : _values(read_object(packaged_path)) {
  if (!operator_path.isEmpty() && QFileInfo::exists(operator_path)) {
    QFile f(operator_path);
    QJsonObject candidate;
    // An operator file that does not pass is ignored whole: the values stay as packaged.
    if (f.open(QIODevice::ReadOnly) && json::parse_object(f.readAll(), &candidate)) merge(candidate);
  }
}

double CompetitiveRules::real(const QString& key, double def) const {
  return json::real(_values, key, def);
}

int64_t CompetitiveRules::whole(const QString& key, int64_t def) const {
  return json::i64(_values, key, def);
}

// Replacement is by top-level key: a candidate's league_thresholds takes the place of the whole
// list, it is not joined to it entry by entry.
QJsonObject CompetitiveRules::merged(const QJsonObject& candidate) const {
  QJsonObject m = _values;
  for (auto it = candidate.begin(); it != candidate.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

// The checks run on the merged set, not on the candidate alone, so limits between two keys hold
// even when one is sent: a leaderboard_page_size of 40 fails while the current maximum is 30.
bool CompetitiveRules::valid(const QJsonObject& candidate) const {
  // 1. No new keys.
  for (auto it = candidate.begin(); it != candidate.end(); ++it)
    if (!_values.contains(it.key())) return false;
  const QJsonObject m = merged(candidate);
  // 2. A number stays a finite number.
  for (auto it = _values.begin(); it != _values.end(); ++it)
    if (it.value().isDouble() && !finite_number(m.value(it.key()))) return false;
  // 3. Whole numbers of at least 1.
  for (const QString& k : WHOLE_KEYS)
    if (!whole_number(m.value(k)) || m.value(k).toDouble() < 1) return false;
  // 4. Strictly positive values.
  for (const QString& k : POSITIVE_KEYS)
    if (!finite_number(m.value(k)) || m.value(k).toDouble() <= 0) return false;
  // 5. The share kept at a soft reset.
  if (!within(m, QStringLiteral("soft_reset_factor"), 0, 1)) return false;
  // 6. Level and XP caps.
  if (!within(m, QStringLiteral("max_level"), 1, 1000000) || !within(m, QStringLiteral("max_xp"), 0, 1e14))
    return false;
  // 7. XP amounts are not negative.
  for (const char* k : {"xp_level_growth", "xp_completed", "xp_win"})
    if (!within(m, QLatin1String(k), 0, INFINITY)) return false;
  // 8. System constant and tolerance.
  if (!within(m, QStringLiteral("tau"), 0.05, 2) || !within(m, QStringLiteral("epsilon"), 1e-12, 0.001)) return false;
  // 9. Rating scale.
  if (!within(m, QStringLiteral("initial_rating"), 0, 10000) ||
      !within(m, QStringLiteral("soft_reset_center"), 0, 10000))
    return false;
  // 10. Deviation bounds.
  const double initial_rd = m.value(QStringLiteral("initial_rd")).toDouble();
  // initial_rd is the lower bound of max_rd: with 350, max_rd must lie in 350 to 1000. That also
  // keeps initial_rd itself from passing 1000.
  if (initial_rd < 1 || !within(m, QStringLiteral("max_rd"), initial_rd, 1000)) return false;
  // 11. Volatility, season and inactivity caps.
  if (!within(m, QStringLiteral("initial_volatility"), 0, 1) || !within(m, QStringLiteral("season_days"), 1, 3650) ||
      !within(m, QStringLiteral("max_inactivity_periods"), 1, 3650))
    return false;
  // 12. XP steps are whole and at most a million.
  for (const char* k : {"xp_completed", "xp_win", "xp_level_base", "xp_level_growth"})
    if (!whole_number(m.value(QLatin1String(k))) || m.value(QLatin1String(k)).toDouble() > 1000000) return false;
  // 13. Match thresholds.
  if (!within(m, QStringLiteral("placement_matches"), 1, 1000) ||
      !within(m, QStringLiteral("minimum_matches_for_leaderboard"), 1, 1000))
    return false;
  // 14. Page sizes.
  const double max_page = m.value(QStringLiteral("leaderboard_max_page_size")).toDouble();
  // Step 3 has shown both sizes to be whole and at least 1, so they end up with 1 <= page size <=
  // maximum <= 50.
  if (max_page > 50 || m.value(QStringLiteral("leaderboard_page_size")).toDouble() > max_page) return false;
  // 15. Leagues in strictly rising order.
  const QJsonValue leagues = m.value(QStringLiteral("league_thresholds"));
  if (!leagues.isArray() || leagues.toArray().isEmpty()) return false;
  // Lets the first league start at any finite rating, even a negative one.
  double previous = -INFINITY;
  for (const QJsonValue& e : leagues.toArray()) {
    const QJsonObject o = e.toObject();
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue min = o.value(QStringLiteral("min"));
    // Equal minimums fail too. league() depends on the rising order, as it stops at the first
    // minimum above the rating.
    if (!e.isObject() || !name.isString() || name.toString().isEmpty() || !finite_number(min) ||
        min.toDouble() <= previous)
      return false;
    previous = min.toDouble();
  }
  // 16. Season rewards.
  const QJsonValue rewards = m.value(QStringLiteral("season_rewards"));
  // An empty list is fine, a missing one is not.
  if (!rewards.isArray() || rewards.toArray().size() > 100) return false;
  for (const QJsonValue& e : rewards.toArray()) {
    if (!e.isObject()) return false;
    const QJsonObject o = e.toObject();
    const QJsonValue item = o.value(QStringLiteral("item_id"));
    if (!item.isString() || item.toString().isEmpty() || text::length(item.toString()) > 80) return false;
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (it.key() == QStringLiteral("item_id")) continue;
      // Limits are optional, so a reward with item_id alone passes; those present must be whole
      // numbers from 0 to 1000000.
      if (!REWARD_LIMIT_KEYS.contains(it.key()) || !whole_number(it.value()) || it.value().toDouble() < 0 ||
          it.value().toDouble() > 1000000)
        return false;
    }
  }
  return true;
}

// All or nothing: a refused candidate changes neither values nor generation. An accepted one moves
// the generation on even if its values equal the current ones.
bool CompetitiveRules::merge(const QJsonObject& candidate) {
  if (!valid(candidate)) return false;
  _values = merged(candidate);
  ++_generation;
  return true;
}

// Picks the last league whose minimum does not exceed the rating. With minimums 0, 1000 and 1200,
// a rating of 1100 gives index 1; a rating below the first minimum still gets index 0.
QJsonObject CompetitiveRules::league(double rating) const {
  const QJsonArray leagues = _values.value(QStringLiteral("league_thresholds")).toArray();
  int index = 0;
  for (int i = 0; i < leagues.size(); ++i) {
    if (json::real(leagues[i].toObject(), QStringLiteral("min")) > rating) break;
    index = i;
  }
  QJsonObject out = leagues.isEmpty() ? QJsonObject() : leagues[index].toObject();
  const QString name = out.value(QStringLiteral("name")).toString();
  // The division is the last word when it is I, II or III: "Gold II" gives tier "Gold" and
  // division "II". "Grand Master" has no division and stays whole as the tier.
  const int space = name.lastIndexOf(QLatin1Char(' '));
  const QString last = space < 0 ? name : name.mid(space + 1);
  const bool has_division = last == QLatin1String("III") || last == QLatin1String("II") || last == QLatin1String("I");
  out.insert(QStringLiteral("index"), index);
  out.insert(QStringLiteral("division"), has_division ? last : QString());
  out.insert(QStringLiteral("tier"), has_division && space >= 0 ? name.left(space).trimmed() : name);
  return out;
}

// Going up from level k costs base + (k - 1) * growth, and this sums those steps. With base 100
// and growth 50, level 4 starts at 100 + 150 + 200 = 450; level 1 starts at 0.
int64_t CompetitiveRules::xp_at_level(int64_t level) const {
  const int64_t max_level = std::max<int64_t>(1, whole(QStringLiteral("max_level"), 1));
  const int64_t n = std::clamp<int64_t>(level, 1, max_level) - 1;
  const int64_t base = whole(QStringLiteral("xp_level_base"), 1);
  const int64_t growth = whole(QStringLiteral("xp_level_growth"), 0);
  // n(n - 1) is even, so the halving is exact; with the bounds (n < 1e6, steps <= 1e6) it stays below 2^63.
  return n * base + growth * (n * (n - 1) / 2);
}

QJsonObject CompetitiveRules::progression(int64_t total) const {
  const int64_t max_level = std::max<int64_t>(1, whole(QStringLiteral("max_level"), 1));
  const double max_xp = std::max(0.0, real(QStringLiteral("max_xp"), 0.0));
  // The 1e14 cap that valid puts on max_xp keeps this cast in range. Negative totals count as 0.
  total = std::clamp<int64_t>(total, 0, static_cast<int64_t>(max_xp));
  // At least 1, as the estimate divides by it when growth is 0.
  const double base = static_cast<double>(std::max<int64_t>(1, whole(QStringLiteral("xp_level_base"), 1)));
  const double growth = static_cast<double>(whole(QStringLiteral("xp_level_growth"), 0));
  // The estimate solves n * base + growth * n(n - 1) / 2 = t for n, the number of steps climbed.
  // With base 100, growth 50 and t = 500 it gives 3.2, so 3 steps and level 4.
  const double t = static_cast<double>(total);
  // A start for the search only: the loops below settle the exact level.
  double estimate =
      growth == 0.0
          ? std::floor(t / base)
          : std::floor((-(base - growth / 2) + std::sqrt((base - growth / 2) * (base - growth / 2) + 2 * growth * t)) /
                       growth);
  // Casting infinity or NaN to an integer is undefined, so the search then starts from level 1.
  if (!std::isfinite(estimate)) estimate = 0.0;
  estimate = std::clamp(estimate, 0.0, static_cast<double>(max_level));
  int64_t level = std::clamp<int64_t>(static_cast<int64_t>(estimate) + 1, 1, max_level);
  while (level < max_level && xp_at_level(level + 1) <= total) ++level;
  while (level > 1 && xp_at_level(level) > total) --level;
  // The loops leave a level that starts at or below the total, so current is not negative. In the
  // example above, 500 - 450 leaves 50 of the 250 needed for level 5, a progress of 0.2.
  const int64_t start = xp_at_level(level);
  const int64_t current = total - start;
  // 0 marks the top level; there the divisor below becomes 1, so any XP beyond the start shows as
  // full progress.
  const int64_t next = level >= max_level ? 0 : xp_at_level(level + 1) - start;
  const double progress =
      std::clamp(static_cast<double>(current) / static_cast<double>(std::max<int64_t>(1, next)), 0.0, 1.0);
  // max_level is a flag here, whether the top level is reached, unlike the rule of the same name,
  // which is a number.
  return QJsonObject{{QStringLiteral("level"), static_cast<qint64>(level)},
                     {QStringLiteral("total_xp"), static_cast<qint64>(total)},
                     {QStringLiteral("current_xp"), static_cast<qint64>(current)},
                     {QStringLiteral("next_level_xp"), static_cast<qint64>(next)},
                     {QStringLiteral("progress"), progress},
                     {QStringLiteral("max_level"), level >= max_level}};
}

int CompetitiveRules::level(int64_t total) const {
  return json::integer(progression(total), QStringLiteral("level"), 1);
}

}  // namespace zbk
