#pragma once
// The local player's equipped skins, as a match seats the device's player:
// the cosmetics service implements it.
#include <QJsonObject>

namespace zbk {

class EquippedSkins {
 public:
  virtual ~EquippedSkins() = default;
  // Slot to skin id ("piece", "dice", "avatar", "frame", "board", "photo").
  virtual QJsonObject my_skins() const = 0;
};

}  // namespace zbk
