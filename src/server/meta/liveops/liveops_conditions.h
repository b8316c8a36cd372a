#pragma once
// The condition trees of campaign missions: "AND" and "OR" nodes over leaves
// that count what one match did. A leaf's counter lives in the mission state
// under the node's path ("root", then "/" and the child index at each level),
// so a tree stays readable in the stored state and a changed tree starts its
// new leaves at zero.
//
// Works on plain records only: the facts of one match are
// {rank, abandoned, captures, stake, profit, day, points, completed}.
#include <QJsonObject>
#include <QString>

namespace zbk::server {

class LiveOpsConditions {
 public:
  static constexpr qint64 COUNTER_CAP = 1000000000;
  static inline const QString ROOT = QStringLiteral("root");

  // Counts one match into every leaf of `c`.
  static void advance(const QJsonObject& c, QJsonObject& counters, const QJsonObject& facts,
                      const QString& path = ROOT);
  // An "AND" or "OR" without children is never done.
  static bool done(const QJsonObject& c, const QJsonObject& counters, const QString& path = ROOT);
};

}  // namespace zbk::server
