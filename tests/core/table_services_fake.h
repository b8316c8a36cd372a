/*
 * Answers the table services from public fields that a test fills in, and installs them for the
 * length of a scope. Lookups read the fields at each call, so a test can change them after
 * installing. The scope guard does not own the services, so declare them before it.
 */
#pragma once
// A stand-in for the program's services behind the shared tables.
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include "core/json_util.h"
#include "core/table_services.h"

class FakeTableServices : public zbk::TableServices {
 public:
  QString language;
  QSet<QString> hidden;      // "slot:id"
  QList<QJsonObject> items;  // the catalogue, in its order
  QStringList owned;
  QJsonObject phrases;

  QString interface_language() const override { return language; }
  bool native_visible(const QString& slot, const QString& id) const override {
    // Visible unless listed: "dice:gold" hides gold in the dice slot only.
    return !hidden.contains(slot + QLatin1Char(':') + id);
  }
  QJsonObject catalog_item(const QString& id, const QString& category) const override {
    for (const QJsonObject& item : items) {
      if (zbk::json::str(item, "id") == id && zbk::json::str(item, "category") == category) return item;
    }
    return {};
  }
  // Follows the catalogue's order, not that of `owned`; an owned id without a catalogue item is
  // left out.
  QList<QJsonObject> owned_items(const QString& category) const override {
    QList<QJsonObject> out;
    for (const QJsonObject& item : items) {
      if (zbk::json::str(item, "category") == category && owned.contains(zbk::json::str(item, "id"))) out.append(item);
    }
    return out;
  }
  QString item_name(const QJsonObject& item) const override { return zbk::json::str(item, "name"); }
  QJsonObject quick_messages() const override { return phrases; }
};

// Installs services for one test and restores the default afterwards.
class ScopedServices {
 public:
  explicit ScopedServices(const zbk::TableServices* s) { zbk::TableServices::install(s); }
  // Goes back to the default, not to whatever was installed before, so guards do not nest.
  ~ScopedServices() { zbk::TableServices::install(nullptr); }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;
};
