#pragma once
// A player's results in two blocks, competitive and training, and the ranking
// points an online result is worth.
#include <QJsonObject>
#include <QString>
#include <cstdint>

namespace zbk {

class EconomyRulesConfig;

class PlayerStats {
 public:
  struct StatBlock {
    int64_t matches = 0;
    int64_t wins = 0;
    int64_t seconds = 0;  // second places in matches of more than 2 seats
    int64_t losses = 0;
    int64_t streak = 0;
    int64_t best_streak = 0;
    int64_t points = 0;  // never below 0
    int64_t abandons = 0;

    double win_rate() const { return matches > 0 ? static_cast<double>(wins) / static_cast<double>(matches) : 0.0; }
    QJsonObject to_dict() const;
    // A missing key reads as 0.
    void load_dict(const QJsonObject& d);
    static StatBlock from_dict(const QJsonObject& d);
    bool operator==(const StatBlock&) const = default;
  };

  StatBlock competitive;
  StatBlock training;

  // Records one result; mode "training" goes to the training block, every other
  // mode to the competitive one. Returns the ranking points awarded (0 unless
  // the mode is "online"), also when the floor at 0 cut them.
  int record(const QString& mode, int rank, int player_count, bool abandoned, const EconomyRulesConfig& economy);

  QJsonObject to_dict() const;
  // A missing block reads as empty.
  void load_dict(const QJsonObject& d);
};

}  // namespace zbk
