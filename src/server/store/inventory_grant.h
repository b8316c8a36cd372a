#pragma once
// Puts one item into a profile's inventory. An item already owned keeps its
// entry as it is (no second entry, no new serial); a new one is recorded with
// when and from where it came. Callers mark the store dirty.
#include <QJsonObject>
#include <QString>

namespace zbk::server {

// The entry the profile now holds for `item_id`: the existing one, or a new
// {acquired_at, source, serial_number} with `serial_number` 0 unless the caller
// numbers collector items. `inventory` is made when missing or not an object.
QJsonObject grant_inventory_item(QJsonObject& profile, const QString& item_id, const QString& source, double now,
                                 qint64 serial_number = 0);

}  // namespace zbk::server
