#pragma once
// How the typed requests read and write their fields: the server's own
// conversions (core/json_util.h), and optional fields for what a request may
// leave out, so a decoded request re-encodes to the object it came from.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <climits>
#include <optional>

#include "core/json_util.h"

namespace zbk::protocol::fields {

// The integer a field converts to; none when absent or of a type that gives
// the caller's default (the two defaults tell a real value from a default).
inline std::optional<int> opt_integer(const QJsonObject& o, const QString& k) {
  const QJsonValue v = o.value(k);
  const int low = json::to_int(v, INT_MIN);
  if (low == INT_MIN && json::to_int(v, INT_MAX) == INT_MAX) return std::nullopt;
  return low;
}

inline std::optional<bool> opt_boolean(const QJsonObject& o, const QString& k) {
  const QJsonValue v = o.value(k);
  const bool low = json::to_bool(v, false);
  if (!low && json::to_bool(v, true)) return std::nullopt;
  return low;
}

// The field as the server reads it, when it was sent at all.
inline std::optional<bool> sent_boolean(const QJsonObject& o, const QString& k) {
  if (!o.contains(k)) return std::nullopt;
  return json::boolean(o, k);
}

inline std::optional<QString> sent_text(const QJsonObject& o, const QString& k) {
  if (!o.contains(k)) return std::nullopt;
  return o.value(k).toString();
}

template <typename T>
void put(QJsonObject& o, const QString& k, const std::optional<T>& v) {
  if (v) o.insert(k, *v);
}

}  // namespace zbk::protocol::fields
