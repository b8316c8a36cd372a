/*
 * Checks the id and extension of an asset before an AssetRef is built from them, whether they come
 * as strings or as a JSON object.
 */
#include "services/asset_ref.h"

namespace zbk {

const QStringList AssetRef::IMAGE_EXT = {QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("jpg")};
const QStringList AssetRef::AUDIO_EXT = {QStringLiteral("wav"), QStringLiteral("ogg")};

// Exactly 64 characters from 0-9 and a-f pass, which leaves no room for a dot or a slash in the
// file name.
bool AssetRef::valid_id(const QString& id) {
  if (id.size() != 64) return false;
  for (QChar c : id)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return false;
  return true;
}

bool AssetRef::valid_ext(const QString& ext) {
  return IMAGE_EXT.contains(ext) || AUDIO_EXT.contains(ext);
}

std::optional<AssetRef> AssetRef::make(const QString& id, const QString& ext) {
  if (!valid_id(id) || !valid_ext(ext)) return std::nullopt;
  return AssetRef{id, ext};
}

std::optional<AssetRef> AssetRef::from_dict(const QJsonObject& ref) {
  // A missing key gives an undefined value, which is not a string and is refused just as a number
  // is.
  const QJsonValue id = ref.value(QStringLiteral("id"));
  const QJsonValue ext = ref.value(QStringLiteral("ext"));
  if (!id.isString() || !ext.isString()) return std::nullopt;
  return make(id.toString(), ext.toString());
}

}  // namespace zbk
