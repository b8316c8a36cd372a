/*
 * Converts JSON values between Qt's types and nlohmann's ordered form, and writes the ordered form
 * as text. Both converters call themselves for the elements of arrays and objects, so the nesting
 * depth costs stack. Key order lasts in the ordered form and its dump; to_qt gives it up, since
 * QJsonObject sorts.
 */
#include "services/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <limits>

namespace zbk::ordered_json {

Json from_qt(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool:
      return v.toBool();
    case QJsonValue::Double: {
      // An integer stays an integer: through double, 7 would be written as 7.0 and values past
      // 2^53 could lose digits.
      if (v.toVariant().typeId() == QMetaType::LongLong) return static_cast<int64_t>(v.toInteger());
      return v.toDouble();
    }
    case QJsonValue::String:
      return v.toString().toStdString();
    case QJsonValue::Array: {
      Json out = Json::array();
      for (const QJsonValue& e : v.toArray()) out.push_back(from_qt(e));
      return out;
    }
    case QJsonValue::Object: {
      Json out = Json::object();
      const QJsonObject o = v.toObject();
      for (auto it = o.begin(); it != o.end(); ++it) out[it.key().toStdString()] = from_qt(it.value());
      return out;
    }
    default:
      return nullptr;
  }
}

QJsonValue to_qt(const Json& j) {
  switch (j.type()) {
    case Json::value_t::boolean:
      return j.get<bool>();
    case Json::value_t::number_integer:
      return static_cast<qint64>(j.get<int64_t>());
    case Json::value_t::number_unsigned: {
      const uint64_t u = j.get<uint64_t>();
      // Qt's integers are signed 64-bit: 5 passes unchanged, while 18446744073709551615 becomes
      // the double 2^64, near but not exact.
      if (u <= static_cast<uint64_t>(std::numeric_limits<qint64>::max())) return static_cast<qint64>(u);
      return static_cast<double>(u);
    }
    case Json::value_t::number_float:
      return j.get<double>();
    case Json::value_t::string:
      return QString::fromStdString(j.get<std::string>());
    case Json::value_t::array: {
      QJsonArray out;
      for (const Json& e : j) out.append(to_qt(e));
      return out;
    }
    case Json::value_t::object: {
      QJsonObject out;
      for (auto it = j.begin(); it != j.end(); ++it) out.insert(QString::fromStdString(it.key()), to_qt(*it));
      return out;
    }
    default:
      return QJsonValue(QJsonValue::Null);
  }
}

QByteArray dump(const Json& j, int indent) {
  // The default error handler would throw on invalid UTF-8.
  return QByteArray::fromStdString(j.dump(indent, ' ', false, Json::error_handler_t::replace));
}

}  // namespace zbk::ordered_json
