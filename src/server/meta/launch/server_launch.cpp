#include "server/meta/launch/server_launch.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <cmath>

#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/hub/hub.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
const QString K_LAUNCH = QStringLiteral("launch");
}

ServerLaunch::ServerLaunch(Hub* hub, const AdminSync* admin) : _hub(hub), _admin(admin) {}

QJsonObject ServerLaunch::values() const {
  return _admin ? _admin->launch().value(QStringLiteral("values")).toObject() : QJsonObject();
}

bool ServerLaunch::flag(const QString& name, bool def) const {
  return json::to_bool(values().value(QStringLiteral("launch.") + name), def);
}

qint64 ServerLaunch::number(const QString& name, qint64 def) const {
  return json::to_i64(values().value(QStringLiteral("launch.") + name), def);
}

QString ServerLaunch::day(double t) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(t)) + 3600, Qt::UTC)
      .date()
      .toString(QStringLiteral("yyyy-MM-dd"));
}

double ServerLaunch::now() const {
  return _hub ? _hub->clock()->unix_time() : SystemClock::instance()->unix_time();
}

QJsonObject ServerLaunch::data(QJsonObject& p) const {
  if (p.value(K_LAUNCH).isObject()) return p.value(K_LAUNCH).toObject();
  const QJsonObject record{{QStringLiteral("first_seen_at"), static_cast<qint64>(now())},
                           {QStringLiteral("activity_days"), QJsonArray()},
                           {QStringLiteral("completed_matches"), 0},
                           {QStringLiteral("matches_by_day"), QJsonObject()},
                           {QStringLiteral("source"), QStringLiteral("unknown")},
                           {QStringLiteral("seen_matches"), QJsonObject()},
                           {QStringLiteral("opponents"), QJsonObject()},
                           {QStringLiteral("reward_transactions"), QJsonObject()},
                           {QStringLiteral("badges"), QJsonArray()},
                           {QStringLiteral("fraud_risk_score"), 0},
                           {QStringLiteral("review_status"), QStringLiteral("CLEAR")}};
  p.insert(K_LAUNCH, record);
  return record;
}

QString ServerLaunch::make_referral_code() {
  QByteArray bytes(6, Qt::Uninitialized);
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return QLatin1Char('P') + QString::fromLatin1(bytes.toHex()).toUpper();
}

void ServerLaunch::login(QJsonObject& p, const QString& version) {
  QJsonObject d = data(p);
  d.insert(QStringLiteral("app_version"), version);
  const QString today = day(now());
  QJsonArray days = d.value(QStringLiteral("activity_days")).toArray();
  if (!days.contains(today)) days.append(today);
  d.insert(QStringLiteral("activity_days"), days);
  if (d.value(QStringLiteral("referral_code")).toString().isEmpty())
    d.insert(QStringLiteral("referral_code"), make_referral_code());
  p.insert(K_LAUNCH, d);
  if (_hub) _hub->store().mark_dirty();
}

}  // namespace zbk::server
