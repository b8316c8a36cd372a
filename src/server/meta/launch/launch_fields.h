// What the launch programme's sources share: the profile's launch record key
// and whole numbers read as Qt's JSON takes them.
#pragma once

#include <QJsonObject>
#include <QString>

#include "core/json_util.h"

namespace zbk::server::launch_fields {

inline const QString K_LAUNCH = QStringLiteral("launch");

inline qint64 jint(const QJsonObject& o, const QString& k) {
  return static_cast<qint64>(json::i64(o, k));
}

}  // namespace zbk::server::launch_fields
