#include "game/view/board_skin.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "runtime/color.h"
#include "services/builtin_skins.h"

namespace zbk {

const char* const BoardSkin::IMAGE_FIELDS[6] = {"texture", "art", "floor", "cell_tex", "base_tex", "center_tex"};

namespace {

QColor colour_of(const QJsonObject& record, const QJsonObject& classic, const char* key) {
  const QColor fallback = rt::parse_color(classic.value(QLatin1String(key)).toString(), QColor(Qt::white));
  bool ok = false;
  const QColor c = rt::parse_color(record.value(QLatin1String(key)).toString(), fallback, &ok);
  return ok ? c : fallback;
}

QImage image_of(const QJsonObject& record, const char* key, const BoardSkin::ImageSource& images) {
  const QJsonValue v = record.value(QLatin1String(key));
  if (!images || v.isUndefined() || v.isNull()) return QImage();
  return images(v);
}

double real_of(const QJsonObject& record, const char* key, double fallback, double lo, double hi) {
  const QJsonValue v = record.value(QLatin1String(key));
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return fallback;
  return std::clamp(v.toDouble(), lo, hi);
}

}  // namespace

BoardSkin BoardSkin::from_record(const QJsonObject& record, const ImageSource& images) {
  const QJsonObject classic = BuiltinSkins::board_skin_by_id(QString::fromLatin1(BuiltinSkins::CLASSIC));
  BoardSkin s;
  s.board = colour_of(record, classic, "board");
  s.frame = colour_of(record, classic, "frame");
  s.cell = colour_of(record, classic, "cell");
  s.line = colour_of(record, classic, "line");
  s.text = colour_of(record, classic, "text");
  s.tint = real_of(record, "tint", classic.value(QStringLiteral("tint")).toDouble(0.18), 0.0, 0.6);
  s.texture_opacity = real_of(record, "texture_opacity", 0.35, 0.0, 1.0);
  s.texture = image_of(record, "texture", images);
  s.art = image_of(record, "art", images);
  s.floor = image_of(record, "floor", images);
  s.cell_tex = image_of(record, "cell_tex", images);
  s.base_tex = image_of(record, "base_tex", images);
  s.center_tex = image_of(record, "center_tex", images);
  if (record.contains(QStringLiteral("base_style")))
    s.base_style = record.value(QStringLiteral("base_style")).toString();
  s.overlay_bases = record.value(QStringLiteral("overlay_bases")).toString();
  s.overlay_prison = record.value(QStringLiteral("overlay_prison")).toString();
  s.overlay_center = record.value(QStringLiteral("overlay_center")).toString();
  return s;
}

QString BoardSkin::signature(const QJsonObject& record, const ImageSource& images) {
  QString out = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
  for (const char* field : IMAGE_FIELDS) {
    const QImage img = image_of(record, field, images);
    out += QLatin1Char('|') + (img.isNull() ? QStringLiteral("-") : QString::number(img.cacheKey()));
  }
  return out;
}

}  // namespace zbk
