/*
 * Decides whether a client version may still play and words the warning for one that will be
 * retired. check() first applies the policy's retirement times, then the rule against old installs
 * not met before, and otherwise accepts. The sightings behind the second rule live in the
 * profile's launch record, read by seen() and written by mark_seen(). For the same version check()
 * has to come before mark_seen(), because a version marked first counts as seen and passes the
 * stale rule. Times are Unix seconds, and the two lookups return -1 when they find none.
 */
#include "server/hub/server_versions.h"

#include <QDateTime>

#include "core/capabilities.h"
#include "core/json_util.h"
#include "protocol/errors.h"

namespace zbk::server {

namespace {
const QString K_LAUNCH = QStringLiteral("launch");
const QString K_SEEN = QStringLiteral("version_seen");
const QString K_APP_VERSION = QStringLiteral("app_version");
}  // namespace

const QString ServerVersions::RETIRED_MESSAGE = QStringLiteral(
    "Esta versão do jogo já não funciona. Instala a versão nova na Google Play para continuares a jogar.");
const QString ServerVersions::STALE_MESSAGE =
    QStringLiteral("Esta versão do jogo já não está disponível. Instala a versão nova na Google Play para jogar.");

QJsonObject VersionCheck::to_dict() const {
  return QJsonObject{{QStringLiteral("ok"), ok},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("warn_at"), warn_at}};
}

// The earliest time among the matching entries wins. With 1.2.0 at 2000 and 1.4.0 at 1000,
// versions 1.1.0 and 1.3.0 both get 1000, and 1.5.0 gets -1.
double ServerVersions::retire_at(const QJsonObject& policy, const QString& version) {
  const QJsonValue retire = policy.value(QStringLiteral("retire"));
  if (!retire.isObject()) return -1.0;
  const QJsonObject entries = retire.toObject();
  double earliest = -1.0;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // An entry retires its own version and every older one.
    if (!Capabilities::version_at_least(it.key(), version)) continue;
    const double t = json::to_double(it.value(), -1.0);
    if (t >= 0.0 && (earliest < 0.0 || t < earliest)) earliest = t;
  }
  return earliest;
}

// Finds when the version was first overtaken. With 1.1.0 published at 100 and 1.2.0 at 500,
// version 1.0.0 gets 100, 1.1.0 gets 500 and 1.2.0 gets -1. Entries without a usable time are
// skipped.
double ServerVersions::newer_since(const QJsonArray& history, const QString& version) {
  double earliest = -1.0;
  for (const QJsonValue& v : history) {
    if (!v.isObject()) continue;
    const QJsonObject e = v.toObject();
    const QString other = e.value(QStringLiteral("version")).toString();
    if (other.isEmpty() || other == version || !Capabilities::version_at_least(other, version)) continue;
    const double t = json::real(e, QStringLiteral("published_at"), -1.0);
    if (t >= 0.0 && (earliest < 0.0 || t < earliest)) earliest = t;
  }
  return earliest;
}

bool ServerVersions::seen(const QJsonObject& profile, const QString& version) {
  if (profile.isEmpty() || !profile.value(K_LAUNCH).isObject()) return false;
  const QJsonObject record = profile.value(K_LAUNCH).toObject();
  // Once sightings exist they alone decide, and the last login's version is no longer consulted.
  if (record.contains(K_SEEN)) return record.value(K_SEEN).toObject().contains(version);
  // Before sightings were kept, the last login's version is all there is.
  return record.value(K_APP_VERSION).toString() == version;
}

void ServerVersions::mark_seen(QJsonObject& profile, const QString& version, double now) {
  if (version.isEmpty() || !profile.value(K_LAUNCH).isObject()) return;
  QJsonObject record = profile.value(K_LAUNCH).toObject();
  QJsonObject sightings = record.value(K_SEEN).toObject();
  // The first write carries the last login's version over with time 0, since seen() stops reading
  // that field as soon as sightings exist. Without this the player's earlier version would be
  // forgotten.
  if (!record.contains(K_SEEN)) {
    const QString known = record.value(K_APP_VERSION).toString();
    if (!known.isEmpty()) sightings.insert(known, 0);
  }
  // The first sighting is kept.
  if (!sightings.contains(version)) sightings.insert(version, static_cast<qint64>(now));
  // Both objects are copies, so each has to be put back for the profile to change.
  record.insert(K_SEEN, sightings);
  profile.insert(K_LAUNCH, record);
}

VersionCheck ServerVersions::check(const QJsonArray& history, const QJsonObject& policy, const QJsonObject& profile,
                                   const QString& version, double now) {
  VersionCheck out;
  // When no entry applies this is -1, which fails both the retirement test and the warning test at
  // the end.
  const double retire = retire_at(policy, version);
  // 1. Retired: the retirement time has come.
  if (retire > 0.0 && now >= retire) {
    out.ok = false;
    out.code = protocol::err::CLIENT_RETIRED;
    out.message = RETIRED_MESSAGE;
    return out;
  }
  // 2. Stale: a newer version has been out past the grace time and this install never ran this version with us.
  if (json::boolean(policy, QStringLiteral("block_stale_installs"), true)) {
    // With the default of 48 hours the grace is 172800 seconds: if the newer version came out at
    // 1000000, an unseen client still passes at 1172800 and is refused after it.
    const double grace_h = json::real(policy, QStringLiteral("stale_grace_hours"), 48.0);
    const double newer = newer_since(history, version);
    if (newer >= 0.0 && now - newer > grace_h * 3600.0 && !seen(profile, version)) {
      out.ok = false;
      out.code = protocol::err::CLIENT_RETIRED;
      out.message = STALE_MESSAGE;
      return out;
    }
  }
  // 3. Accepted, with the coming retirement to warn of.
  out.warn_at = retire > now ? retire : 0.0;
  return out;
}

QString ServerVersions::warning_message(double at) {
  // The moment is shown in UTC with each part padded to two digits: 86400 gives 02/01 and 00:00.
  const QDateTime t = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(at), Qt::UTC);
  return QStringLiteral(
             "Esta versão está desatualizada e deixa de funcionar a %1/%2 às %3:%4. Atualiza já na Google "
             "Play.")
      .arg(t.date().day(), 2, 10, QLatin1Char('0'))
      .arg(t.date().month(), 2, 10, QLatin1Char('0'))
      .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
      .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace zbk::server
