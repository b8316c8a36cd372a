#pragma once
// A stateless rating calculator: the Glicko-2 update of one player against a
// set of opponents for one rating period, and the pairwise form that turns one
// finished match (2 to 4 players, or two teams of two) into one update per
// player, every player rated from the same pre-match values. Ratings are on the
// 1500-centred display scale. A failed solve is an empty map, never a NaN.
#include <QJsonArray>
#include <QJsonObject>

namespace zbk {

class Glicko2 {
 public:
  static constexpr double SCALE = 173.7178;
  static constexpr double CENTER = 1500.0;
  static constexpr int ITERATIONS = 256;

  static double g(double phi);
  static double f(double x, double delta, double phi, double variance, double a, double tau);

  // player {rating, rd, volatility}; opponents [{rating, rd, score}] with score 1, 0.5 or 0.
  static QJsonObject update(const QJsonObject& player, const QJsonArray& opponents, double tau = 0.5,
                            double epsilon = 0.000001);
  // entries [{player_id, rating, rd, volatility, rank, team?}] -> player id -> update ({} when failed).
  static QJsonObject pairwise(const QJsonArray& entries, double tau = 0.5, double epsilon = 0.000001);
};

}  // namespace zbk
