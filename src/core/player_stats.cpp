/*
 * Books each match result into one of two stat blocks and converts both to and from JSON. Only an
 * online result goes on to ask the economy rules for ranking points, after the counters are
 * updated.
 */
#include "core/player_stats.h"

#include <algorithm>

#include "core/economy_rules_config.h"
#include "core/json_util.h"

namespace zbk {

QJsonObject PlayerStats::StatBlock::to_dict() const {
  // The cast picks one QJsonValue constructor; where int64_t is long, passing it directly would be
  // ambiguous.
  const auto n = [](int64_t v) { return QJsonValue(static_cast<qint64>(v)); };
  return QJsonObject{{"matches", n(matches)}, {"wins", n(wins)},        {"seconds", n(seconds)},
                     {"losses", n(losses)},   {"streak", n(streak)},    {"best_streak", n(best_streak)},
                     {"points", n(points)},   {"abandons", n(abandons)}};
}

void PlayerStats::StatBlock::load_dict(const QJsonObject& d) {
  matches = json::i64(d, "matches");
  wins = json::i64(d, "wins");
  seconds = json::i64(d, "seconds");
  losses = json::i64(d, "losses");
  streak = json::i64(d, "streak");
  best_streak = json::i64(d, "best_streak");
  points = json::i64(d, "points");
  abandons = json::i64(d, "abandons");
}

PlayerStats::StatBlock PlayerStats::StatBlock::from_dict(const QJsonObject& d) {
  StatBlock b;
  b.load_dict(d);
  return b;
}

int PlayerStats::record(const QString& mode, int rank, int player_count, bool abandoned,
                        const EconomyRulesConfig& economy) {
  StatBlock& b = mode == QLatin1String("training") ? training : competitive;
  b.matches += 1;
  // An abandoned match still counts as a win or a loss by its rank.
  if (abandoned) b.abandons += 1;
  if (rank == 1) {
    b.wins += 1;
    b.streak += 1;
    b.best_streak = std::max(b.best_streak, b.streak);
  } else {
    // With two players, second place is only a loss.
    if (rank == 2 && player_count > 2) b.seconds += 1;
    b.losses += 1;
    b.streak = 0;
  }
  if (mode != QLatin1String("online")) return 0;
  const int points = economy.ranking_points(rank, player_count, abandoned);
  // The floor applies to the stored total alone: 5 points and an award of -8 store 0 and return
  // -8.
  b.points = std::max<int64_t>(0, b.points + points);
  return points;
}

QJsonObject PlayerStats::to_dict() const {
  return QJsonObject{{"competitive", competitive.to_dict()}, {"training", training.to_dict()}};
}

void PlayerStats::load_dict(const QJsonObject& d) {
  competitive.load_dict(json::obj(d, "competitive"));
  training.load_dict(json::obj(d, "training"));
}

}  // namespace zbk
