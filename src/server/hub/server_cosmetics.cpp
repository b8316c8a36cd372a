/*
 * Works out which cosmetics a player is offered, may use or has collected. Built-in items go
 * through the shared CosmeticsPolicy, which puts its questions to a ProfileSource made for one
 * call over the profile, the settings and the synchronised catalogue. Catalogue items are checked
 * here directly against the admin link's items and the profile's inventory. The built-in id lists
 * are made once per process, while the profile is read afresh at each call. The content and admin
 * pointers may be null; the settings pointer is used without a check and must be set.
 */
#include "server/hub/server_cosmetics.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <algorithm>

#include "core/chat_catalog.h"
#include "core/cosmetics_policy.h"
#include "core/gift_catalog.h"
#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/hub/catalog_core.h"
#include "server/hub/server_config.h"

namespace zbk::server {

const QStringList ServerCosmetics::COLLECTION_SLOTS = {QStringLiteral("dice"), QStringLiteral("piece"),
                                                       QStringLiteral("frame"), QStringLiteral("board"),
                                                       QStringLiteral("avatar")};

namespace {

// The policy's view of the server for one player. The server's catalogue is the
// one its own back-end link delivers, so it is always trusted; whether that link
// ever answered is the chat and gift checks' business.
class ProfileSource : public CosmeticsPolicy::Source {
 public:
  ProfileSource(const QJsonObject& profile, const CatalogCore* content, const ServerConfig* config,
                const AdminSync* admin)
      : _profile(profile), _content(content), _config(config), _admin(admin) {}

  bool catalog_trusted() const override { return true; }
  QString catalog_policy() const override { return _content ? _content->catalog_policy : QString(); }
  QJsonObject native_controls() const override { return _content ? _content->native_controls : QJsonObject(); }
  bool config_flag(const QString& key, bool def) const override {
    // The two collection settings arrive in the server's settings under their own names.
    if (key == QLatin1String("collections.owned_only"))
      return _config->boolean(QStringLiteral("collections_owned_only"), def);
    return _config->boolean(key, def);
  }
  QString config_text(const QString& key, const QString& def) const override {
    if (key == QLatin1String("collections.default_items"))
      return _config->text(QStringLiteral("collections_default_items"), def);
    return _config->text(key, def);
  }
  // Without an admin link the list is empty. The items come out of a hash, which has no fixed
  // order, so they are sorted before the policy sees them.
  QJsonArray items_of(const QString& category) const override {
    std::vector<QJsonObject> items;
    if (_admin)
      for (const QJsonObject& item : _admin->items())
        if (item.value(QStringLiteral("category")).toString() == category) items.push_back(item);
    // An item with no sort text is placed by its id. Keys compare as text, so "10" comes before
    // "9".
    const auto sort_key = [](const QJsonObject& o) {
      const QString s = o.value(QStringLiteral("sort")).toString();
      return s.isEmpty() ? o.value(QStringLiteral("id")).toString() : s;
    };
    std::sort(items.begin(), items.end(),
              [&](const QJsonObject& a, const QJsonObject& b) { return sort_key(a) < sort_key(b); });
    QJsonArray out;
    for (const QJsonObject& o : items) out.append(o);
    return out;
  }
  bool is_owned(const QString& item_id) const override {
    return _profile.value(QStringLiteral("inventory")).toObject().contains(item_id);
  }

 private:
  // A reference, not a copy: the profile must outlive this source, as it does for the local ones
  // in native_visible() and collections().
  const QJsonObject& _profile;
  const CatalogCore* _content;
  const ServerConfig* _config;
  const AdminSync* _admin;
};

// If the packaged file cannot be opened or parsed, the result still has "classic" for pieces, dice
// and boards, and nothing for frames and avatars.
QHash<QString, QStringList> read_native_file() {
  QHash<QString, QStringList> out;
  const std::pair<const char*, const char*> map[] = {{"piece", "PIECE_SKIN"},
                                                     {"dice", "DICE_SKIN"},
                                                     {"frame", "PROFILE_FRAME"},
                                                     {"board", "BOARD_SKIN"},
                                                     {"avatar", "AVATAR"}};
  for (const auto& [slot, category] : map) {
    (void)category;
    const QString s = QLatin1String(slot);
    if (s == QLatin1String("piece") || s == QLatin1String("dice") || s == QLatin1String("board"))
      out[s].append(QStringLiteral("classic"));
  }
  QFile f(QLatin1String(ServerCosmetics::NATIVE_PATH));
  QJsonObject cat;
  if (!f.open(QIODevice::ReadOnly) || !json::parse_object(f.readAll(), &cat)) return out;
  for (const auto& [slot, category] : map) {
    QStringList& ids = out[QLatin1String(slot)];
    for (const QJsonValue& e : cat.value(QLatin1String(category)).toArray()) {
      const QJsonValue id = e.toObject().value(QStringLiteral("id"));
      // An id may be a number in the file: 3 becomes "3".
      const QString text = id.isDouble() ? QString::number(id.toDouble()) : id.toString();
      // The duplicate test also keeps "classic" single and in first place when the file lists it
      // too.
      if (!text.isEmpty() && !ids.contains(text)) ids.append(text);
    }
  }
  return out;
}

}  // namespace

QStringList ServerCosmetics::native_ids(const QString& slot) {
  // Filled at the first call and kept for the life of the process, so the packaged file is read
  // once. An unknown slot gives an empty list.
  static const QHash<QString, QStringList> by_slot = [] {
    QHash<QString, QStringList> out = read_native_file();
    for (const char* e : ChatCatalog::EMOJIS) out[QStringLiteral("emoji")].append(QLatin1String(e));
    for (const GiftCatalog::BuiltIn& g : GiftCatalog::LIST) out[QStringLiteral("gift")].append(QLatin1String(g.id));
    return out;
  }();
  return by_slot.value(slot);
}

bool ServerCosmetics::native_visible(const QJsonObject& profile, const QString& slot, const QString& id) const {
  const ProfileSource source(profile, _content, _config, _admin);
  return CosmeticsPolicy(source).native_visible(slot, id);
}

bool ServerCosmetics::owns_art(const QJsonObject& profile, const QString& item_id, const QString& category) const {
  if (!_admin) return false;
  const auto it = _admin->items().constFind(item_id);
  if (it == _admin->items().cend()) return false;
  const QJsonObject& item = *it;
  if (item.value(QStringLiteral("category")).toString() != category) return false;
  if (json::boolean(item, QStringLiteral("testing")) && !_admin->is_tester(profile)) return false;
  // An ended item passes like a live one, so art a player owns stays usable after its run. Any
  // status other than these three is refused, even to an owner.
  const QString status = item.value(QStringLiteral("status")).toString();
  if (status != QStringLiteral("LIVE") && status != QStringLiteral("ENDED") && status != QStringLiteral("TESTING"))
    return false;
  // Only the inventory's key counts; the value stored under it is not looked at.
  return item.value(QStringLiteral("obtain")).toString() == QStringLiteral("FREE") ||
         profile.value(QStringLiteral("inventory")).toObject().contains(item_id);
}

// Unlike owns_art(), the owned part ignores status and the testing flag: being in the inventory
// and in the catalogue, with the slot's category, is enough.
QJsonObject ServerCosmetics::collections(const QJsonObject& profile) const {
  const ProfileSource source(profile, _content, _config, _admin);
  const CosmeticsPolicy policy(source);
  const QJsonObject inventory = profile.value(QStringLiteral("inventory")).toObject();
  QJsonObject out;
  for (const QString& slot : COLLECTION_SLOTS) {
    QJsonArray ids;
    for (const QString& id : native_ids(slot))
      if (policy.native_visible(slot, id)) ids.append(id);
    const QString category = CosmeticsPolicy::slot_category(slot);
    // Inventory ids the catalogue does not know are passed over. QJsonObject iterates in key
    // order, so the remote ids come out in that order; an owned item "d7" is listed as
    // "remote:d7".
    for (auto it = inventory.begin(); it != inventory.end(); ++it) {
      // Without an admin link this is only a default-made iterator; the test of _admin in the next
      // condition keeps it from being compared or dereferenced.
      const auto item = _admin ? _admin->items().constFind(it.key()) : QHash<QString, QJsonObject>::const_iterator();
      if (_admin && item != _admin->items().cend() && item->value(QStringLiteral("category")).toString() == category)
        ids.append(QLatin1String(CosmeticsPolicy::REMOTE_PREFIX) + it.key());
    }
    // Inserted even when the list is empty, so a reader finds each slot of COLLECTION_SLOTS in the
    // object.
    out.insert(slot, ids);
  }
  return out;
}

}  // namespace zbk::server
