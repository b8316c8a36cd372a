#include "core/cosmetics_policy.h"

namespace zbk {

QString CosmeticsPolicy::slot_category(const QString& slot) {
  static const std::pair<const char*, const char*> table[] = {{"piece", "PIECE_SKIN"},    {"dice", "DICE_SKIN"},
                                                              {"board", "BOARD_SKIN"},    {"avatar", "AVATAR"},
                                                              {"frame", "PROFILE_FRAME"}, {"sounds", "SOUND_PACK"}};
  for (const auto& [s, category] : table)
    if (slot == QLatin1String(s)) return QLatin1String(category);
  return {};
}

bool CosmeticsPolicy::native_slot(const QString& slot) {
  return slot == QLatin1String("piece") || slot == QLatin1String("dice") || slot == QLatin1String("board") ||
         slot == QLatin1String("sounds");
}

bool CosmeticsPolicy::native_visible(const QString& slot, const QString& id) const {
  if (_source.config_flag(QStringLiteral("collections.owned_only"), false) && id != QLatin1String("classic") &&
      !default_items().contains(slot + QLatin1Char(':') + id))
    return false;
  return native_available(slot, id) && native_replacement(slot, id).isEmpty();
}

bool CosmeticsPolicy::native_available(const QString& slot, const QString& id) const {
  if (!_source.catalog_trusted()) return false;
  QString category = slot_category(slot);
  if (slot == QLatin1String("emoji")) category = QStringLiteral("EMOJI");
  if (slot == QLatin1String("gift")) category = QStringLiteral("GIFT");
  const QString key = category + QLatin1Char(':') + id;
  const QJsonObject controls = _source.native_controls();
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

}  // namespace zbk
