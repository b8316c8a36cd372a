#include "server/match/team_pairing.h"

#include <array>
#include <utility>

namespace zbk::server {

namespace {

template <class List>
void shuffle(List& items, const TeamPairing::Random& random) {
  for (int i = static_cast<int>(items.size()) - 1; i > 0; --i)
    std::swap(items[i], items[static_cast<int>(random(static_cast<uint32_t>(i + 1)))]);
}

// "XX" stands for an unknown country, so it never makes a pair.
QString country_of(const QHash<QString, QJsonObject>& profiles, const QString& id) {
  const QString c = profiles.value(id).value(QStringLiteral("country")).toString().trimmed().toUpper();
  return c == QLatin1String("XX") ? QString() : c;
}

}  // namespace

QStringList TeamPairing::seat_order(const QStringList& group, const QHash<QString, QJsonObject>& profiles,
                                    const Random& random) {
  if (group.size() != 4) return group;
  QStringList order = group;
  shuffle(order, random);
  // The three ways of splitting four places into two pairs, tried in a random order.
  using Split = std::array<std::pair<int, int>, 2>;
  std::array<Split, 3> splits{{{{{0, 1}, {2, 3}}}, {{{0, 2}, {1, 3}}}, {{{0, 3}, {1, 2}}}}};
  shuffle(splits, random);
  int best = 0, best_score = -1;
  for (int i = 0; i < 3; ++i) {
    int score = 0;
    for (const auto& [a, b] : splits[static_cast<size_t>(i)]) {
      const QString ca = country_of(profiles, order[a]);
      if (!ca.isEmpty() && ca == country_of(profiles, order[b])) ++score;
    }
    // Ties keep the earlier split.
    if (score > best_score) {
      best_score = score;
      best = i;
    }
  }
  const Split& s = splits[static_cast<size_t>(best)];
  return {order[s[0].first], order[s[1].first], order[s[0].second], order[s[1].second]};
}

}  // namespace zbk::server
