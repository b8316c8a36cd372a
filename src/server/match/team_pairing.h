#pragma once
// The seat order of an online match of two teams of two: team-mates share a
// country where the group allows it. Random choices come from the caller, so a
// seeded source replays the same order.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace zbk::server {

class TeamPairing {
 public:
  // A whole number in [0, bound).
  using Random = std::function<uint32_t(uint32_t bound)>;

  // Player ids in seat order: first of pair A, first of pair B, second of A, second of B,
  // so partners sit on seats 0 and 2 and on 1 and 3. A group of other than four comes back
  // unchanged. `profiles` gives each player's stored profile (its "country").
  static QStringList seat_order(const QStringList& group, const QHash<QString, QJsonObject>& profiles,
                                const Random& random);
};

}  // namespace zbk::server
