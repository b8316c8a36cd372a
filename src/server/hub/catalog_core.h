#pragma once
// The content catalogue as the server process holds it: no textures, no
// downloads, only the records the admin synchronisation delivers and the
// lookups the server's shop, grants, chat and cosmetics checks make.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace zbk::server {

class CatalogCore {
 public:
  // Replaced by each accepted server bootstrap.
  QJsonObject native_controls;
  QString catalog_policy;
  QString catalog_source;
  QJsonObject quick_messages;

  // Items by id; entries without a text id are skipped.
  void set_items(const QJsonArray& items);
  QJsonObject get_item(const QString& id) const { return _items.value(id); }
  int item_count() const { return static_cast<int>(_items.size()); }
  QStringList item_ids() const { return _items.keys(); }
  const QHash<QString, QJsonObject>& items() const { return _items; }

  // Live-ops definitions, kept in delivery order.
  void set_events(const QJsonArray& events) { _events = events; }
  const QJsonArray& events() const { return _events; }
  // Events of the kind ("EVENT" when absent) that have started and not ended at `now` (unix s).
  QJsonArray active_of(const QString& kind, double now) const;

  // Display text of a name value: a text, or an object by language. Falls back
  // to Portuguese, then English, then any language present.
  static QString text(const QJsonValue& value, const QString& language = QStringLiteral("pt"));

 private:
  QHash<QString, QJsonObject> _items;
  QJsonArray _events;
};

}  // namespace zbk::server
