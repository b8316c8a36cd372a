#include "server/hub/admin_sync.h"

#include <QFile>

#include "core/atomic_file.h"
#include "server/hub/server_config.h"

namespace zbk::server {

QString argument_value(const QStringList& args, const QString& prefix) {
  QString found;
  for (const QString& a : args)
    if (a.startsWith(prefix)) found = a.mid(prefix.size());
  return found;
}

namespace {
QString first_of(const QStringList& args, const QString& prefix, const char* env, const QString& config_value) {
  for (const QString& a : args)
    if (a.startsWith(prefix)) return a.mid(prefix.size());
  const QString e = qEnvironmentVariable(env);
  if (!e.isEmpty()) return e;
  return config_value;
}
}  // namespace

QString AdminSync::setup(const QStringList& args, const ServerConfig& config) {
  _url = first_of(args, QStringLiteral("--admin-url="), "ZBK_ADMIN_URL", config.text(QStringLiteral("admin_url")));
  if (_url.endsWith(QLatin1Char('/'))) _url.chop(1);
  _key =
      first_of(args, QStringLiteral("--admin-key="), "ZBK_ADMIN_KEY", config.text(QStringLiteral("admin_server_key")));
  if (_key.isEmpty()) {
    const QString file = first_of(args, QStringLiteral("--admin-key-file="), "ZBK_ADMIN_KEY_FILE",
                                  config.text(QStringLiteral("admin_server_key_file")));
    QByteArray bytes;
    if (!file.isEmpty() && read_file(file, &bytes)) _key = QString::fromUtf8(bytes).trimmed();
  }
  if (!enabled()) return QStringLiteral("Admin Studio: sem admin_url/chave — a usar os valores locais do servidor.");
  return {};
}

bool AdminSync::is_tester(const QJsonObject& profile) const {
  return _testers.contains(profile.value(QStringLiteral("install_id")).toString());
}

VersionGate AdminSync::version_gate(const QJsonObject& profile, const QString& version) const {
  (void)profile;
  (void)version;
  return {};  // no version policy has been received from the back end
}

double AdminSync::retire_at(const QString& version) const {
  (void)version;
  return 0.0;
}

QString AdminSync::retire_message(double retire_at) const {
  (void)retire_at;
  return {};
}

QString AdminSync::warning_message(double retire_at) const {
  (void)retire_at;
  return {};
}

}  // namespace zbk::server
