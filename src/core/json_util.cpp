/*
 * Converts loosely typed JSON values to C++ types, falling back to a caller's default, and handles
 * nested paths, compact text and object parsing. The integer readers share to_i64, which prefers
 * exact 64-bit conversion and uses doubles only when that fails. The functions keep no state.
 */
#include "core/json_util.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace zbk::json {

namespace {
bool parse_number_text(const QString& s, double* out) {
  bool ok = false;
  const double d = s.trimmed().toDouble(&ok);  // QString::toDouble is locale independent
  if (ok && std::isfinite(d)) *out = d;
  return ok && std::isfinite(d);
}

// Casting a double outside the int64_t range is undefined behaviour, so both ends saturate before
// the cast, and NaN becomes 0.
int64_t clamp_trunc(double d) {
  if (std::isnan(d)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<int64_t>::min());
  constexpr double hi = 9223372036854774784.0;  // largest double below 2^63
  if (d <= lo) return std::numeric_limits<int64_t>::min();
  if (d >= hi) return static_cast<int64_t>(hi);
  return static_cast<int64_t>(std::trunc(d));
}
}  // namespace

int64_t to_i64(const QJsonValue& v, int64_t def) {
  switch (v.type()) {
    case QJsonValue::Double: {
      // toInteger() keeps integers above 2^53 exact; fall back to the double.
      const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
      // The minimum serves as the "not an integer" signal. A value of 3.7 gives it and is
      // truncated to 3 below; a stored minimum takes the same path and still comes out unchanged.
      if (exact != std::numeric_limits<qint64>::min()) return exact;
      return clamp_trunc(v.toDouble());
    }
    case QJsonValue::Bool:
      return v.toBool() ? 1 : 0;
    case QJsonValue::String: {
      bool ok = false;
      // Integer text is tried first because a double would round "9007199254740993". Texts such as
      // "3.7" or "1e3" then go through the double and give 3 and 1000.
      const qint64 n = v.toString().trimmed().toLongLong(&ok);
      if (ok) return n;
      double d = 0;
      if (parse_number_text(v.toString(), &d)) return clamp_trunc(d);
      return def;
    }
    default:
      return def;
  }
}

int to_int(const QJsonValue& v, int def) {
  if (v.type() != QJsonValue::Double && v.type() != QJsonValue::Bool && v.type() != QJsonValue::String) return def;
  const int64_t n = to_i64(v, def);
  // Saturates instead of wrapping: 3000000000 becomes 2147483647.
  if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(n);
}

double to_double(const QJsonValue& v, double def) {
  switch (v.type()) {
    case QJsonValue::Double:
      return v.toDouble();
    case QJsonValue::Bool:
      return v.toBool() ? 1.0 : 0.0;
    case QJsonValue::String: {
      double d = 0;
      return parse_number_text(v.toString(), &d) ? d : def;
    }
    default:
      return def;
  }
}

bool to_bool(const QJsonValue& v, bool def) {
  switch (v.type()) {
    case QJsonValue::Bool:
      return v.toBool();
    case QJsonValue::Double:
      return v.toDouble() != 0.0;
    case QJsonValue::String: {
      const QString s = v.toString().trimmed().toLower();
      if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
      // Empty text is false even when def is true, while an unknown word such as "yes" gives def.
      if (s == QLatin1String("false") || s == QLatin1String("0") || s.isEmpty()) return false;
      return def;
    }
    default:
      return def;
  }
}

QString to_string(const QJsonValue& v, const QString& def) {
  if (v.isString()) return v.toString();
  return def;
}

QStringList to_strings(const QJsonArray& a) {
  QStringList out;
  out.reserve(a.size());
  for (const QJsonValue& v : a) out.append(to_string(v));
  return out;
}

// Recurses one key at a time, and an empty path changes nothing.
void set_path(QJsonObject& o, const QStringList& path, const QJsonValue& v) {
  if (path.isEmpty()) return;
  if (path.size() == 1) {
    o.insert(path.first(), v);
    return;
  }
  // A value that is not an object reads as an empty one and is replaced: setting a, b to 1 in
  // {"a":5} gives {"a":{"b":1}}.
  QJsonObject child = o.value(path.first()).toObject();
  set_path(child, path.mid(1), v);
  // child is a copy, so without this insert the nested change would be lost.
  o.insert(path.first(), child);
}

// An empty path returns the whole object. A missing key, or a step through something that is not
// an object, gives undefined rather than null.
QJsonValue get_path(const QJsonObject& o, const QStringList& path) {
  QJsonValue cur = o;
  for (const QString& k : path) {
    if (!cur.isObject()) return QJsonValue(QJsonValue::Undefined);
    cur = cur.toObject().value(k);
  }
  return cur;
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
QByteArray compact(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

// Copies plain printable ASCII directly, which avoids building a JSON document for the common
// simple string.
void append_compact_string(QByteArray& out, const QString& s) {
  bool plain = true;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    // Quotes, backslashes and control characters need escaping. From 0x80 up, Latin-1 bytes would
    // differ from the UTF-8 that JSON text uses.
    if (u < 0x20 || u >= 0x7f || u == u'"' || u == u'\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.append('"');
    out.append(s.toLatin1());
    out.append('"');
    return;
  }
  // Anything else takes the library's own escaping.
  const QByteArray a = compact(QJsonArray{s});
  // Drops the array's brackets, so ["a\"b"] leaves "a\"b" with its quotes.
  out.append(a.constData() + 1, a.size() - 2);
}

// Valid JSON with an array at the root fails as well. A null out is allowed when only the verdict
// matters, and on failure a given out is emptied, so no old content survives.
bool parse_object(const QByteArray& text, QJsonObject* out) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    if (out) *out = QJsonObject();
    return false;
  }
  if (out) *out = doc.object();
  return true;
}

}  // namespace zbk::json
