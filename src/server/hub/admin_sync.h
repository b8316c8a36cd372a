#pragma once
// The link to the web back end: its address and server key, its clock, the
// catalogue items and the client-version policy. Only the parts the hub needs
// now are here (option resolution, the clock, the key); pulling the bootstrap
// comes with the back-end synchronisation.
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/clock.h"

namespace zbk::server {

class ServerConfig;

struct VersionGate {
  bool ok = true;
  QString code;
  QString message;
};

class AdminSync {
 public:
  explicit AdminSync(Clock* clock) : _clock(clock) {}

  // Resolves address and key: argument, then environment, then the configuration
  // (the key may also come from a key file). Returns the log line to write, or "".
  QString setup(const QStringList& args, const ServerConfig& config);
  bool enabled() const { return !_url.isEmpty() && !_key.isEmpty(); }
  const QString& url() const { return _url; }
  const QString& key() const { return _key; }
  // Unix seconds on the back end's clock.
  double now() const { return _clock->unix_time() + _server_time_offset; }
  bool is_tester(const QJsonObject& profile) const;
  VersionGate version_gate(const QJsonObject& profile, const QString& version) const;
  // Retirement time (unix s) of a client version; 0 when none.
  double retire_at(const QString& version) const;
  QString retire_message(double retire_at) const;
  QString warning_message(double retire_at) const;
  const QHash<QString, QJsonObject>& items() const { return _items; }
  // When the back end last answered (unix s); 0 while it never has.
  double last_ok_unix() const { return _last_ok_unix; }
  void frame() {}

 private:
  Clock* _clock;
  QString _url;
  QString _key;
  double _server_time_offset = 0.0;
  double _last_ok_unix = 0.0;
  QHash<QString, QJsonObject> _items;
  QSet<QString> _testers;
};

// The value of the last argument with `prefix` ("--port="), or a null text.
QString argument_value(const QStringList& args, const QString& prefix);

}  // namespace zbk::server
