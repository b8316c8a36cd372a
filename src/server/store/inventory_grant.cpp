#include "server/store/inventory_grant.h"

namespace zbk::server {

QJsonObject grant_inventory_item(QJsonObject& profile, const QString& item_id, const QString& source, double now,
                                 qint64 serial_number) {
  const QString key = QStringLiteral("inventory");
  QJsonObject inventory = profile.value(key).toObject();  // not an object: starts empty
  if (!profile.value(key).isObject()) profile.insert(key, inventory);
  // Owned already, whatever form its entry has: granting again must not renew or renumber it.
  if (inventory.contains(item_id)) return inventory.value(item_id).toObject();
  const QJsonObject entry{{QStringLiteral("acquired_at"), now},
                          {QStringLiteral("source"), source},
                          {QStringLiteral("serial_number"), serial_number}};
  inventory.insert(item_id, entry);
  profile.insert(key, inventory);
  return entry;
}

}  // namespace zbk::server
