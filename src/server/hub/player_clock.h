#pragma once
// A player's own clock offset, as the device reports it at login. The day
// boundary of a player may move at most once a day.
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace zbk::server {

constexpr qint64 DEFAULT_UTC_OFFSET = 3600;

inline void set_utc_offset(QJsonObject& p, const QJsonValue& raw, qint64 now) {
  if (!raw.isDouble() || !std::isfinite(raw.toDouble())) return;
  // Clamped before rounding: a huge value would overflow the integer conversion.
  const qint64 offset = static_cast<qint64>(std::llround(std::clamp(raw.toDouble(), -43200.0, 50400.0) / 900.0)) * 900;
  if (p.contains(QStringLiteral("utc_offset"))) {
    const qint64 current = p.value(QStringLiteral("utc_offset")).toInteger();
    const qint64 at = p.value(QStringLiteral("utc_offset_at")).toInteger();
    if (current == offset || now - at < 86400) return;
  }
  p.insert(QStringLiteral("utc_offset"), offset);
  p.insert(QStringLiteral("utc_offset_at"), now);
}

}  // namespace zbk::server
