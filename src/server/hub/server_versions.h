#pragma once
// The client-version policy, as pure functions of the back end's version
// history and policy, a profile and a time: when a client version is retired,
// when an old installation counts as stale, and the texts the player is shown.
// Times are unix seconds on the back end's clock; texts are in UTC whatever
// the server's own time zone.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zbk::server {

struct VersionCheck {
  bool ok = true;
  QString code;
  QString message;
  double warn_at = 0.0;  // the retirement time when it lies ahead, else 0
  QJsonObject to_dict() const;
};

class ServerVersions {
 public:
  static const QString RETIRED_MESSAGE;
  static const QString STALE_MESSAGE;

  // The earliest retirement time among the entries at or above `version`; -1 when none.
  static double retire_at(const QJsonObject& policy, const QString& version);
  // The earliest publication of another version at or above `version`; -1 when none.
  static double newer_since(const QJsonArray& history, const QString& version);
  // The profile's launch record has seen the version.
  static bool seen(const QJsonObject& profile, const QString& version);
  // Records the first sighting of `version` at `now` in the profile's launch record.
  static void mark_seen(QJsonObject& profile, const QString& version, double now);
  static VersionCheck check(const QJsonArray& history, const QJsonObject& policy, const QJsonObject& profile,
                            const QString& version, double now);
  static QString warning_message(double at);
};

}  // namespace zbk::server
