#pragma once
// The launch programme's settings and the launch record every profile keeps.
// The settings are the "values" of the bootstrap's launch section, read
// through the admin link on each use, so a new reply takes effect at once;
// missing keys take the caller's default. The record is made on first use.
#include <QJsonObject>
#include <QString>

#include "core/clock.h"

namespace zbk::server {

class AdminSync;
class Hub;

class ServerLaunch {
 public:
  // `admin` may be null: every setting then takes its default.
  ServerLaunch(Hub* hub, const AdminSync* admin);

  // ---- settings ----
  QJsonObject values() const;
  // The setting "launch." + name as a flag, or as a whole number.
  bool flag(const QString& name, bool def = false) const;
  qint64 number(const QString& name, qint64 def) const;

  // ---- days and time ----
  // The launch day of `t`: the calendar date of t + 3600 s, "yyyy-MM-dd" (the programme runs on UTC+1).
  static QString day(double t);
  double now() const;

  // ---- the launch record ----
  // The profile's launch record, made (and stored in the profile) when missing.
  QJsonObject data(QJsonObject& p) const;
  // A login with the hello's client version: the version, today's activity day,
  // and the player's own referral code when it has none.
  void login(QJsonObject& p, const QString& version);
  // "P" followed by 12 upper-case hex digits of 6 random bytes.
  static QString make_referral_code();

 private:
  Hub* _hub;
  const AdminSync* _admin;
};

}  // namespace zbk::server
