#pragma once
// Reading numbers out of JSON the way the system means them. QJsonValue's own
// conversions are wrong for us: toInt() gives the default for 3.7, toBool() is
// false for the number 1, and balances need the full 64-bit range.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace zbk::json {

// Number (truncated toward zero), bool (0/1) or numeric text; otherwise `def`.
int64_t to_i64(const QJsonValue& v, int64_t def = 0);
int to_int(const QJsonValue& v, int def = 0);
double to_double(const QJsonValue& v, double def = 0.0);
// true/false, non-zero numbers, and the texts "true"/"1"; otherwise `def`.
bool to_bool(const QJsonValue& v, bool def = false);
QString to_string(const QJsonValue& v, const QString& def = QString());
// Each entry as text (a stored number stays the same id).
QStringList to_strings(const QJsonArray& a);

inline int64_t i64(const QJsonObject& o, const QString& k, int64_t def = 0) { return to_i64(o.value(k), def); }
inline int integer(const QJsonObject& o, const QString& k, int def = 0) { return to_int(o.value(k), def); }
inline double real(const QJsonObject& o, const QString& k, double def = 0.0) { return to_double(o.value(k), def); }
inline bool boolean(const QJsonObject& o, const QString& k, bool def = false) { return to_bool(o.value(k), def); }
inline QString str(const QJsonObject& o, const QString& k, const QString& def = QString()) {
  return to_string(o.value(k), def);
}
inline QJsonObject obj(const QJsonObject& o, const QString& k) { return o.value(k).toObject(); }
inline QJsonArray arr(const QJsonObject& o, const QString& k) { return o.value(k).toArray(); }

// QJsonObject is a value: a nested change is copy, modify, write back.
// set_path(o, {"a","b"}, v) sets o["a"]["b"] = v, creating objects on the way.
void set_path(QJsonObject& o, const QStringList& path, const QJsonValue& v);
QJsonValue get_path(const QJsonObject& o, const QStringList& path);

// Compact text of an object or array (machine form).
QByteArray compact(const QJsonObject& o);
QByteArray compact(const QJsonArray& a);
// A JSON string literal, escaped exactly as the compact form escapes it.
void append_compact_string(QByteArray& out, const QString& s);
// Parses an object; false (and an empty object) for anything else.
bool parse_object(const QByteArray& text, QJsonObject* out);

}  // namespace zbk::json
