#pragma once
// The six cosmetic slots of a player and the cleaning of a slot map received
// from anywhere (seat records, profile updates, the client's own choice).
#include <QJsonObject>
#include <QString>
#include <array>

namespace zbk {

class PlayerSkins {
 public:
  static const std::array<const char*, 6> SLOTS;
  static constexpr int MAX_ID = 80;
  static constexpr int MAX_PHOTO_BYTES = 2 * 1048576;

  // Keeps only known slots with valid item ids; a photo replaces the avatar.
  static QJsonObject clean(const QJsonObject& map);
  // <64 lowercase hex>.<png|jpg|webp>:<size 1..2 MiB>
  static bool is_photo(const QString& text);
  static bool is_item_id(const QString& text);
};

}  // namespace zbk
