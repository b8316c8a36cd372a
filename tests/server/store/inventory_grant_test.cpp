// Granting an item: a new entry says when and from where; what is owned stays as it was.
#include "server/store/inventory_grant.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using zbk::server::grant_inventory_item;

TEST(InventoryGrant, ANewItemGetsItsEntryBesideTheOthers) {
  QJsonObject p{{"inventory", QJsonObject{{"remote:a", QJsonObject{{"source", "purchase"}}}}}};
  // The grant edits the profile through the reference and also returns the entry, so both the
  // result and the stored copy are compared.
  const QJsonObject e = grant_inventory_item(p, "remote:b", "fleet_test", 1767225600.5);
  // The call passes no serial number, and the entry is still expected to carry the field, as 0.
  const QJsonObject expected{{"acquired_at", 1767225600.5}, {"source", "fleet_test"}, {"serial_number", 0}};
  EXPECT_EQ(e, expected);
  const QJsonObject inv = p.value("inventory").toObject();
  EXPECT_EQ(inv.value("remote:b").toObject(), expected);
  EXPECT_EQ(inv.value("remote:a").toObject(), (QJsonObject{{"source", "purchase"}}));
}

TEST(InventoryGrant, AnOwnedItemKeepsItsEntryAndSerial) {
  const QJsonObject owned{{"acquired_at", 10.0}, {"source", "claim"}, {"serial_number", 7}};
  QJsonObject p{{"inventory", QJsonObject{{"remote:a", owned}}}};
  // The result is the entry already held: neither the time 99.0 nor the source "fleet_test" may
  // reach it, and serial 7 stays.
  EXPECT_EQ(grant_inventory_item(p, "remote:a", "fleet_test", 99.0), owned);
  EXPECT_EQ(p.value("inventory").toObject().value("remote:a").toObject(), owned);
}

TEST(InventoryGrant, AMissingOrMalformedInventoryIsMadeAnew) {
  for (const QJsonValue& bad : {QJsonValue(), QJsonValue(QJsonArray{1}), QJsonValue("x")}) {
    QJsonObject p{{"coins", 5}};
    // The null value stands for a profile without the key, so it is not inserted; the array and
    // the string go in as malformed inventories.
    if (!bad.isNull()) p.insert("inventory", bad);
    grant_inventory_item(p, "remote:z", "fleet_test", 1.0, 3);
    const QJsonObject inv = p.value("inventory").toObject();
    ASSERT_EQ(inv.size(), 1);
    EXPECT_EQ(inv.value("remote:z").toObject().value("serial_number").toInteger(), 3);
    EXPECT_EQ(p.value("coins").toInt(), 5);
  }
}
