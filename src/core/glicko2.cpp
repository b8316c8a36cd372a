/*
 * Computes new rating, deviation and volatility with Glicko-2. update() converts the player to the
 * internal scale, sums g-weighted evidence over the opponents, solves f for the new volatility and
 * converts back through result(). pairwise() turns match ranks into such opponent lists and calls
 * update() once per entry. No state is kept between calls, and a failure at any stage comes out as
 * an empty object.
 */
#include "core/glicko2.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/json_util.h"

namespace zbk {

namespace {

// The double just below 1e-30: a secant step over a smaller difference is no step at all.
constexpr double MIN_DENOMINATOR = 9.999999999999999e-31;
constexpr double PI = 3.14159265358979323846;

struct Opponent {
  double mu = 0.0;
  double phi = 0.0;
  double score = 0.0;
};

QJsonObject result(double rating, double rd, double volatility) {
  // A non-finite value anywhere counts as a failed solve.
  if (!std::isfinite(rating) || !std::isfinite(rd) || !std::isfinite(volatility)) return {};
  return QJsonObject{
      {QStringLiteral("rating"), rating}, {QStringLiteral("rd"), rd}, {QStringLiteral("volatility"), volatility}};
}

}  // namespace

// Weight of an opponent's result, falling as the deviation grows: a deviation of 30 gives about
// 0.9955, one of 300 about 0.7242.
double Glicko2::g(double phi) {
  return 1.0 / std::sqrt(1.0 + 3.0 * phi * phi / (PI * PI));
}

// Its root x is the logarithm of the new squared volatility. The last term pulls x back to a, the
// old value, and a smaller tau pulls harder.
double Glicko2::f(double x, double delta, double phi, double variance, double a, double tau) {
  const double ex = std::exp(x);
  const double d = phi * phi + variance + ex;
  return ex * (delta * delta - phi * phi - variance - ex) / (2.0 * d * d) - (x - a) / (tau * tau);
}

QJsonObject Glicko2::update(const QJsonObject& player, const QJsonArray& opponents, double tau, double epsilon) {
  // 1. To the Glicko-2 scale.
  const double mu = (json::real(player, QStringLiteral("rating")) - CENTER) / SCALE;
  const double phi = json::real(player, QStringLiteral("rd")) / SCALE;
  const double sigma = json::real(player, QStringLiteral("volatility"));
  // Written as negated comparisons so that NaN is refused too. A missing rd or volatility reads as
  // 0 and fails here, before the logarithm and the divisions that need positive values.
  if (!(phi > 0) || !(sigma > 0) || !(tau > 0) || !std::isfinite(mu)) return {};
  // 2. A period without games only widens the deviation.
  if (opponents.isEmpty())
    return result(json::real(player, QStringLiteral("rating")), std::sqrt(phi * phi + sigma * sigma) * SCALE, sigma);
  // 3. Expected scores, precision and the sum of surprises.
  double precision = 0.0;
  double sum = 0.0;
  for (const QJsonValue& v : opponents) {
    const QJsonObject o = v.toObject();
    const double mu_j = (json::real(o, QStringLiteral("rating")) - CENTER) / SCALE;
    const double g_j = g(json::real(o, QStringLiteral("rd")) / SCALE);
    // The clamp keeps exp() finite, as it overflows a double a little above 709.
    const double x = std::clamp(-g_j * (mu - mu_j), -700.0, 700.0);
    const double e_j = 1.0 / (1.0 + std::exp(x));
    precision += g_j * g_j * e_j * (1.0 - e_j);
    // Against an equally rated opponent e_j is 0.5, so a win adds half of g_j, a draw nothing, and
    // a loss takes half away.
    sum += g_j * (json::real(o, QStringLiteral("score")) - e_j);
  }
  // Extreme rating gaps can round e_j to exactly 1 and leave no precision, which would make the
  // variance infinite.
  if (!(precision > 0)) return {};
  // 4. Variance, improvement and the volatility equation.
  const double variance = 1.0 / precision;
  const double delta = variance * sum;
  const double a = std::log(sigma * sigma);
  auto fx = [&](double x) { return f(x, delta, phi, variance, a, tau); };
  // 5. Bracket the root.
  double A = a;
  double B = 0.0;
  // A and B must give f opposite signs. With a large surprise the logarithm does so directly;
  // otherwise B walks down from a in steps of tau until f is no longer negative. For volatility
  // 0.06 and tau 0.5, a is about -5.627 and the first B tried about -6.127.
  if (delta * delta > phi * phi + variance) {
    B = std::log(delta * delta - phi * phi - variance);
  } else {
    int k = 1;
    while (fx(a - k * tau) < 0 && k < ITERATIONS) ++k;
    if (k >= ITERATIONS) return {};
    B = a - k * tau;
  }
  // 6. Illinois iteration.
  double fA = fx(A);
  double fB = fx(B);
  int iterations = 0;
  while (std::fabs(B - A) > epsilon) {
    if (iterations >= ITERATIONS) return {};
    ++iterations;
    // A nearly flat secant would throw C far away, so the solve gives up.
    if (std::fabs(fB - fA) < MIN_DENOMINATOR) return {};
    const double C = A + (A - B) * fA / (fB - fA);
    const double fC = fx(C);
    // A sign change between C and B makes the old B the other end. Otherwise A stays and its
    // stored value is halved, which stops one end from sticking and slowing the solve.
    if (fC * fB <= 0) {
      A = B;
      fA = fB;
    } else {
      fA = fA / 2.0;
    }
    B = C;
    fB = fC;
    if (!std::isfinite(A) || !std::isfinite(B)) return {};
  }
  if (iterations >= ITERATIONS && std::fabs(B - A) > epsilon) return {};
  // 7. New volatility, deviation and rating.
  const double sigma2 = std::exp(A / 2.0);
  const double phi_star = std::sqrt(phi * phi + sigma2 * sigma2);
  // The deviation is first widened by the volatility, then narrowed by the precision gained from
  // the games. The rating step below uses this narrowed value.
  const double phi2 = 1.0 / std::sqrt(1.0 / (phi_star * phi_star) + precision);
  const double mu2 = mu + phi2 * phi2 * sum;
  // 8. Back to the display scale.
  return result(SCALE * mu2 + CENTER, SCALE * phi2, sigma2);
}

// Ratings are read from entries and never from out, so the order of entries does not affect the
// results. Ranks 1, 2, 2 without teams give the first player scores 1 and 1, and each of the
// others 0 and 0.5.
QJsonObject Glicko2::pairwise(const QJsonArray& entries, double tau, double epsilon) {
  QJsonObject out;
  for (int i = 0; i < entries.size(); ++i) {
    const QJsonObject me = entries[i].toObject();
    const QString id = json::str(me, QStringLiteral("player_id"));
    const QJsonValue team = me.value(QStringLiteral("team"));
    const bool has_team = me.contains(QStringLiteral("team"));
    const int rank = json::integer(me, QStringLiteral("rank"));
    QJsonArray opponents;
    for (int j = 0; j < entries.size(); ++j) {
      const QJsonObject other = entries[j].toObject();
      // Skips by id rather than by index, so two entries with the same id never meet, and the
      // later one overwrites the earlier in out.
      if (json::str(other, QStringLiteral("player_id")) == id) continue;
      // Team-mates are not opponents.
      if (has_team && other.value(QStringLiteral("team")) == team) continue;
      const int other_rank = json::integer(other, QStringLiteral("rank"));
      const double score = rank < other_rank ? 1.0 : rank == other_rank ? 0.5 : 0.0;
      opponents.append(QJsonObject{{QStringLiteral("rating"), other.value(QStringLiteral("rating"))},
                                   {QStringLiteral("rd"), other.value(QStringLiteral("rd"))},
                                   {QStringLiteral("score"), score}});
    }
    out.insert(id, update(me, opponents, tau, epsilon));
  }
  return out;
}

}  // namespace zbk
