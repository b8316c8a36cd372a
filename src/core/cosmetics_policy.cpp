/*
 * Decides whether a built-in cosmetic may be used and which id stands in for it. Availability
 * comes from the catalogue controls and the configuration; visibility adds the ownership rule and
 * drops ids that an owned catalogue item replaces. For an unusable id, the redirect and fallback
 * methods walk ordered candidates: owned catalogue items, then the built-in id tables, then
 * "classic". The tables must be set beforehand, or no built-in candidate is found.
 */
#include "core/cosmetics_policy.h"

namespace zbk {

QString CosmeticsPolicy::slot_category(const QString& slot) {
  for (const auto& [s, category] : SLOT_CATEGORY)
    if (slot == QLatin1String(s)) return QLatin1String(category);
  return {};
}

bool CosmeticsPolicy::native_slot(const QString& slot) {
  for (const auto& entry : NATIVE_SLOTS)
    if (slot == QLatin1String(entry.first)) return true;
  return false;
}

// With "collections.owned_only" on, an id other than "classic" passes only if its slot and id are
// listed together: "dice:gold" admits gold for dice but not for boards. An id with an owned
// replacement can be available and still not visible.
bool CosmeticsPolicy::native_visible(const QString& slot, const QString& id) const {
  if (_source.config_flag(QStringLiteral("collections.owned_only"), false) && id != QLatin1String("classic") &&
      !default_items().contains(slot + QLatin1Char(':') + id))
    return false;
  return native_available(slot, id) && native_replacement(slot, id).isEmpty();
}

bool CosmeticsPolicy::native_available(const QString& slot, const QString& id) const {
  if (!_source.catalog_trusted()) return false;
  QString category = slot_category(slot);
  // slot_category returns "" for emoji and gift, so without these two lines the key would start
  // with ":" and miss its control record.
  if (slot == QLatin1String("emoji")) category = QStringLiteral("EMOJI");
  if (slot == QLatin1String("gift")) category = QStringLiteral("GIFT");
  const QString key = category + QLatin1Char(':') + id;
  const QJsonObject controls = _source.native_controls();
  // Under this policy a control record must exist. Under any other, a missing record or one
  // without a state counts as VISIBLE.
  if (_source.catalog_policy() == QLatin1String(ADMIN_ONLY_POLICY) && !controls.contains(key)) return false;
  const QString state =
      controls.value(key).toObject().value(QStringLiteral("state")).toString(QStringLiteral("VISIBLE"));
  return _source.config_flag(QStringLiteral("content.native.%1.%2").arg(slot, id), true) &&
         state != QLatin1String("HIDDEN") && state != QLatin1String("DELETED");
}

QStringList CosmeticsPolicy::default_items() const {
  QStringList out;
  for (const QString& piece :
       _source.config_text(QStringLiteral("collections.default_items"), QString()).split(QLatin1Char(','))) {
    const QString t = piece.trimmed();
    if (!t.isEmpty()) out.append(t);
  }
  return out;
}

// Avatars and frames leave at the first check, and so does every slot while remote content is
// switched off. If several owned items name the same id, the first in catalogue order wins.
QJsonObject CosmeticsPolicy::native_replacement(const QString& slot, const QString& id) const {
  if (!native_slot(slot) || !_source.config_flag(QStringLiteral("flags.show_remote_content"), true)) return {};
  for (const QJsonValue& v : _source.items_of(slot_category(slot))) {
    const QJsonObject item = v.toObject();
    if (item.value(QStringLiteral("replaces_native")).toString() == id &&
        _source.is_owned(item.value(QStringLiteral("id")).toString()))
      return item;
  }
  return {};
}

// Callers recognise "nothing found" by the empty object, so the result must be tested with isEmpty
// before its id is read.
template <typename Accept>
QJsonObject CosmeticsPolicy::_first_owned(const QString& slot, Accept accept) const {
  for (const QJsonValue& v : _source.items_of(slot_category(slot))) {
    const QJsonObject item = v.toObject();
    if (accept(item) && _source.is_owned(item.value(QStringLiteral("id")).toString())) return item;
  }
  return {};
}

QString CosmeticsPolicy::_first_available_native(const QString& slot, bool visible) const {
  // Pieces and dice have their own tables; every other slot falls to the boards'.
  const QString table =
      slot == QLatin1String("piece") || slot == QLatin1String("dice") ? slot : QStringLiteral("board");
  for (const QString& id : _native_ids.value(table))
    if (visible ? native_visible(slot, id) : native_available(slot, id)) return id;
  return {};
}

QString CosmeticsPolicy::basic_id(const QString& slot) const {
  const QJsonObject item = _first_owned(slot, [](const QJsonObject& it) {
    return it.value(QStringLiteral("tags")).toArray().contains(QStringLiteral("collection:BASIC"));
  });
  if (!item.isEmpty()) return QLatin1String(REMOTE_PREFIX) + item.value(QStringLiteral("id")).toString();
  if (slot == QLatin1String("frame") || slot == QLatin1String("sounds") || slot == QLatin1String("avatar")) return {};
  return QLatin1String(CLASSIC);
}

QString CosmeticsPolicy::fallback_id(const QString& slot) const {
  const QString basic = basic_id(slot);
  // A plain "classic" or "" from basic_id has not been checked for availability, so only a
  // catalogue item ends the search here.
  if (basic.startsWith(QLatin1String(REMOTE_PREFIX))) return basic;
  const auto remote = [](const QJsonObject& item) {
    return QLatin1String(REMOTE_PREFIX) + item.value(QStringLiteral("id")).toString();
  };
  // An item without an "obtain" value counts as free.
  const QJsonObject free = _first_owned(slot, [](const QJsonObject& it) {
    return it.value(QStringLiteral("obtain")).toString(QStringLiteral("FREE")) == QLatin1String("FREE");
  });
  if (!free.isEmpty()) return remote(free);
  // Asks for available, not visible, so the owned-only rule does not narrow this step.
  const QString native = _first_available_native(slot, false);
  if (!native.isEmpty()) return native;
  const QJsonObject any = _first_owned(slot, [](const QJsonObject&) { return true; });
  if (!any.isEmpty()) return remote(any);
  return QLatin1String(CLASSIC);
}

// The replacement is looked up before availability, so even an available id gives way to it: if
// owned item "x1" replaces "gold", the answer is "remote:x1". Unlike fallback_id, the last search
// uses the stricter visible test.
QString CosmeticsPolicy::_native_redirect(const QString& slot, const QString& id) const {
  const QJsonObject replacement = native_replacement(slot, id);
  if (!replacement.isEmpty()) return QLatin1String(REMOTE_PREFIX) + replacement.value(QStringLiteral("id")).toString();
  if (native_available(slot, id)) return id;
  const QJsonObject owned = _first_owned(slot, [](const QJsonObject&) { return true; });
  if (!owned.isEmpty()) return QLatin1String(REMOTE_PREFIX) + owned.value(QStringLiteral("id")).toString();
  const QString visible = _first_available_native(slot, true);
  return visible.isEmpty() ? QLatin1String(CLASSIC) : visible;
}

}  // namespace zbk
