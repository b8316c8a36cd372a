#pragma once
// The typed name of one cached asset: its SHA-256 (64 lower-case hex digits)
// and one of the five file extensions. Ids and extensions arrive from the
// network and become file names, so every path into the asset folder is built
// from this type only, and anything else ("../x", "gif", capitals) is refused
// before any file is touched.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zbk {

struct AssetRef {
  static const QStringList IMAGE_EXT;  // "png", "webp", "jpg"
  static const QStringList AUDIO_EXT;  // "wav", "ogg"

  QString id;
  QString ext;

  static bool valid_id(const QString& id);
  static bool valid_ext(const QString& ext);
  // Both parts checked; nothing when either fails.
  static std::optional<AssetRef> make(const QString& id, const QString& ext);
  // The `id` and `ext` of a published reference.
  static std::optional<AssetRef> from_dict(const QJsonObject& ref);

  // "<id>.<ext>"
  QString file_name() const { return id + QLatin1Char('.') + ext; }
  bool is_image() const { return IMAGE_EXT.contains(ext); }
};

}  // namespace zbk
