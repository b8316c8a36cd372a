#pragma once
// The numbers of the competitive layer: rating defaults, the rating system's
// constants, season length, board page sizes, XP levels, leagues and season
// rewards. The packaged file is the base; an operator file, the stored rules
// and forced values are merged over it key by key, each only when `valid`
// accepts it, so the merged set always meets the bounds below.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>

namespace zbk {

class CompetitiveRules {
 public:
  static inline const QString PACKAGED_PATH = QStringLiteral(":/config/competitive_rules.json");

  // Packaged values, then the file at `operator_path` when it exists, parses to a map and is valid.
  explicit CompetitiveRules(const QString& operator_path = QString(), const QString& packaged_path = PACKAGED_PATH);

  const QJsonObject& values() const { return _values; }
  double real(const QString& key, double def = 0.0) const;
  int64_t whole(const QString& key, int64_t def = 0) const;

  // Whether `candidate`, merged over the current values, is acceptable.
  bool valid(const QJsonObject& candidate) const;
  // Merges `candidate` when it is valid; whether it was.
  bool merge(const QJsonObject& candidate);
  // Sets one value without the check (the values every load forces).
  void force(const QString& key, const QJsonValue& value) {
    _values.insert(key, value);
    ++_generation;
  }
  // Moves on with every change of the values: what was worked out from them (a board's leagues)
  // is known stale when it differs.
  quint64 generation() const { return _generation; }
  // The merged set: the current values with the candidate's keys replacing theirs.
  QJsonObject merged(const QJsonObject& candidate) const;

  // The league entry of a rating, with `index`, `division` and `tier` added.
  QJsonObject league(double rating) const;
  // Total XP at which `level` starts (level clamped to 1..max_level).
  int64_t xp_at_level(int64_t level) const;
  // {level, total_xp, current_xp, next_level_xp, progress, max_level} of a total.
  QJsonObject progression(int64_t total) const;
  int level(int64_t total) const;

 private:
  QJsonObject _values;
  quint64 _generation = 0;
};

}  // namespace zbk
