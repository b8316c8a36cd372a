#pragma once
// The server's settings: built-in defaults, overlaid by server_config.json, and
// later by values synchronised from the web back end. Modules read keys with a
// default at their point of use.
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zbk::server {

class ServerConfig {
 public:
  ServerConfig();

  // The 26 keys written to a new server_config.json.
  static QJsonObject defaults();

  // Loads `path`: an object overlays the defaults key by key (unknown keys are
  // kept); other content is ignored. A missing file is created with the defaults.
  void load_file(const QString& path);

  QJsonValue value(const QString& key) const { return _values.value(key); }
  bool contains(const QString& key) const { return _values.contains(key); }
  void set(const QString& key, const QJsonValue& v) { _values.insert(key, v); }
  void remove(const QString& key) { _values.remove(key); }
  int integer(const QString& key, int def) const;
  double real(const QString& key, double def) const;
  bool boolean(const QString& key, bool def) const;
  QString text(const QString& key, const QString& def = QString()) const;
  // A list setting given either as a JSON array of texts or as comma-separated text.
  QStringList list(const QString& key, const QStringList& def) const;
  const QJsonObject& values() const { return _values; }

 private:
  QJsonObject _values;
};

}  // namespace zbk::server
