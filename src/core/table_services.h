#pragma once
// What the shared rule tables (gifts, chat, countries) ask of the program they
// run in. The client answers from its cosmetics, content and localisation
// services, the game server from its own configuration and catalogue; with
// nothing installed the tables behave as in a program without those services:
// no interface language, every built-in item visible, no catalogue items.
#include <QJsonObject>
#include <QList>
#include <QString>

namespace zbk {

class TableServices {
 public:
  virtual ~TableServices() = default;

  // The interface language ("pt", "en", "fr", ...), "" when there is none.
  virtual QString interface_language() const { return {}; }
  // Whether a built-in item of a slot ("gift", "emoji", a skin slot) may be shown and used now.
  virtual bool native_visible(const QString& slot, const QString& id) const {
    Q_UNUSED(slot);
    Q_UNUSED(id);
    return true;
  }
  // The content catalogue's item with that id when its category matches, else {}.
  virtual QJsonObject catalog_item(const QString& id, const QString& category) const {
    Q_UNUSED(id);
    Q_UNUSED(category);
    return {};
  }
  // The catalogue items of a category the player owns, in catalogue order.
  virtual QList<QJsonObject> owned_items(const QString& category) const {
    Q_UNUSED(category);
    return {};
  }
  // The item's name in the player's language ("" when it has none).
  virtual QString item_name(const QJsonObject& item) const {
    Q_UNUSED(item);
    return {};
  }
  // The published quick-chat phrase set, {} when none was delivered.
  virtual QJsonObject quick_messages() const { return {}; }

  // The services in force; a default instance when none is installed.
  static const TableServices& current();
  // Installs the program's services (not owned; nullptr restores the default).
  // The object must outlive every use of the tables.
  static void install(const TableServices* services);
};

}  // namespace zbk
