#pragma once
// The cosmetics rules as the game server applies them to one player: which
// built-in emoji, gifts and skins are offered (the shared CosmeticsPolicy, fed
// with the server's settings and synchronised catalogue), which catalogue art
// the player may use, and the collections shown on the player's card.
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zbk::server {

class AdminSync;
class CatalogCore;
class ServerConfig;

class ServerCosmetics {
 public:
  // The packaged list of built-in skins, frames and avatars.
  static constexpr const char* NATIVE_PATH = ":/config/native_catalog.json";
  // The card lists these slots, in this order.
  static const QStringList COLLECTION_SLOTS;

  ServerCosmetics(const CatalogCore* content, const ServerConfig* config, const AdminSync* admin)
      : _content(content), _config(config), _admin(admin) {}

  // The built-in ids of a slot: "classic" first for pieces, dice and boards, then the packaged
  // file's order; the chat catalogue's emojis for "emoji", the gift catalogue's gifts for "gift".
  static QStringList native_ids(const QString& slot);
  // The built-in item may be offered to the player.
  bool native_visible(const QJsonObject& profile, const QString& slot, const QString& id) const;
  // The player may use the catalogue item of that category: it is live (or testing, for a
  // tester) and free or in the player's inventory.
  bool owns_art(const QJsonObject& profile, const QString& item_id, const QString& category) const;
  // Slot -> the visible built-in ids, then "remote:" + each owned item of the slot's category.
  QJsonObject collections(const QJsonObject& profile) const;

 private:
  const CatalogCore* _content;
  const ServerConfig* _config;
  const AdminSync* _admin;
};

}  // namespace zbk::server
