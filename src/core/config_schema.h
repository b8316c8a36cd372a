#pragma once
// The one description of every tunable configuration value: key, type,
// default, bounds and class. Both programs load the packaged schema and check
// every set of values against it before any of it comes into force.
//
// A declared key may hold "*" wildcards, each standing for a name of
// lower-case letters, digits and "_": one declaration then covers a family of
// keys ("design.icon_layout.*_x"). A key declared exactly wins over a family.
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace zbk {

// Outcome of validating a set of values: accepted whole or refused whole.
struct ConfigValidation {
  bool ok = false;
  QStringList errors;
  QJsonObject values;  // accepted key -> normalised value; empty unless ok
  QStringList ignored;
  QJsonObject to_dict() const;
};

class ConfigSchema {
 public:
  static constexpr const char* DEFAULT_PATH = ":/config/game_config_schema.json";
  static constexpr const char* DEFAULT_VALUES_PATH = ":/config/default_game_config.json";
  static constexpr const char* ELEMENT_OVERRIDES_KEY = "design.elements.overrides";
  static constexpr const char* SEARCH_ORDER_ERROR = "Sequência de tempos de procura inválida";

  explicit ConfigSchema(const QString& path = QString::fromLatin1(DEFAULT_PATH));

  bool is_loaded() const { return _schema_version > 0 && !_fields.isEmpty(); }
  int schema_version() const { return _schema_version; }
  QString rules_version() const { return _rules_version; }
  QString path() const { return _path; }

  QJsonObject defaults() const { return _defaults; }
  // The declaration of a key, exact or through its family.
  QJsonObject field(const QString& key) const;
  bool has(const QString& key) const { return _find(key) != nullptr; }
  // The exactly declared keys (families are not listed).
  QStringList keys() const;
  bool is_remote_safe(const QString& key) const;

  // "" when the value is acceptable for the key, else the error text.
  QString check_value(const QString& key, const QJsonValue& value) const;
  ConfigValidation validate(const QJsonValue& values, bool only_remote_safe = true) const;
  // An accepted value in its declared form: "int" rounded to a whole number,
  // "float" as a real, anything else unchanged. Call after check_value passed.
  QJsonValue normalised(const QString& key, const QJsonValue& value) const;

  // The element-style rules of the design override map, on their own.
  static QString check_element_styles(const QJsonValue& value);

 private:
  void load(const QString& path);
  void add_field(const QJsonObject& field, const QString& section, const QString& key_override = QString(),
                 const QString& class_override = QString());
  static QString check_typed(const QString& key, const QJsonObject& field, const QJsonValue& value);
  const QJsonObject* _find(const QString& key) const;

  struct Family {
    QRegularExpression pattern;
    QJsonObject field;
  };

  QString _path;
  int _schema_version = 0;
  QString _rules_version;
  QHash<QString, QJsonObject> _fields;
  std::vector<Family> _families;  // in declaration order; the first match wins
  QJsonObject _defaults;
};

}  // namespace zbk
