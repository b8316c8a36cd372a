// The diagnostics of AppUpdate: the system's exit records, the judgement of
// the previous run's log and the uploads of logs to the web back end.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>

#include "services/android_system.h"
#include "services/app_update.h"
#include "services/device_info.h"
#include "services/ordered_json.h"
#include "services/settings.h"
#include "services/web_backend.h"

namespace zbk {

namespace {

QString read_text(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

QString AppUpdate::sent_path() const {
  return QDir(_folder).filePath(QLatin1String(SENT_PATH));
}

QString AppUpdate::logs_folder() const {
  return QDir(_folder).filePath(QLatin1String(LOGS_FOLDER));
}

void AppUpdate::_read_exit_records() {
  AndroidSystem* system = _options.build.android ? AndroidSystem::instance() : nullptr;
  if (!system) return;
  const int api = system->api_level();
  if (api < 30) return;
  QList<AndroidSystem::ExitRecord> records = system->exit_records();
  if (records.isEmpty()) return;
  if (records.size() > 3) records = records.mid(0, 3);
  for (const AndroidSystem::ExitRecord& r : records) {
    const QString line = QStringLiteral("ZBK_ANDROID_EXIT reason=%1 timestamp=%2 pss_kb=%3 rss_kb=%4 detail=%5")
                             .arg(r.reason)
                             .arg(r.timestamp)
                             .arg(r.pss_kb)
                             .arg(r.rss_kb)
                             .arg(r.detail);
    _exit_trail += line + QLatin1Char('\n');
    _out(line);
  }
  _last_exit_reason = records.first().reason;
  // Only a native crash leaves a trace, and only newer systems keep it.
  if (_last_exit_reason == 5 && api >= 33) _native_trace = system->native_trace().left(MAX_NATIVE_TRACE);
}

QString AppUpdate::classify(const QString& text, int exit_reason) {
  const QString START = QStringLiteral("ZBK_SESSION_START");
  const qsizetype at = text.lastIndexOf(START);
  if (at < 0) return {};
  // Only the last run in the file counts: a clean end before it is another run's.
  const QStringView tail = QStringView(text).mid(at);
  const qsizetype ended =
      std::max(tail.lastIndexOf(QLatin1String("ZBK_CLEAN_EXIT")), tail.lastIndexOf(QLatin1String("ZBK_PAUSED")));
  const qsizetype resumed = tail.lastIndexOf(QLatin1String("ZBK_RESUMED"));
  const bool abnormal = ended < 0 || resumed > ended;
  const bool crash_reason = exit_reason < 0 || std::find(CRASH_EXIT_REASONS.begin(), CRASH_EXIT_REASONS.end(),
                                                         exit_reason) != CRASH_EXIT_REASONS.end();
  if (abnormal && crash_reason) return QStringLiteral("crash");
  if (tail.contains(QLatin1String("SCRIPT ERROR"))) return QStringLiteral("errors");
  return abnormal ? QStringLiteral("system_close") : QString();
}

void AppUpdate::upload_previous_run() {
  // 1. The earlier runs' logs, oldest first, the current one left out.
  const QDir logs(logs_folder());
  if (!logs.exists()) return;
  QStringList names = logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
  const QString current = _options.log_file.isEmpty() ? QString() : QFileInfo(_options.log_file).fileName();
  names.removeAll(current);
  if (names.isEmpty()) return;
  // 2. The most recent earlier run, unless it was handled already.
  const QString name = names.last();
  if (read_text(sent_path()).contains(name)) return;
  const QString text = read_text(logs.filePath(name));
  const QString kind = classify(text, _last_exit_reason);
  if (!kind.isEmpty()) {
    send_log(kind, text, name);
    return;
  }
  // Nothing worth sending: recorded at once, never looked at again.
  QFile sent(sent_path());
  if (sent.open(QIODevice::WriteOnly | QIODevice::Append)) sent.write(name.toUtf8() + '\n');
}

bool AppUpdate::send_log(const QString& kind, const QString& text, const QString& receipt) {
  const QString base = _options.back_end ? _content_base() : QString();
  if (base.isEmpty()) return false;
  QString log = text.isEmpty() && !_options.log_file.isEmpty() ? read_text(_options.log_file) : text;
  if (log.size() > MAX_LOG) log = log.right(MAX_LOG);
  // The trail goes after the cut, so the system's own account is never lost.
  if (!_exit_trail.isEmpty()) log += QLatin1Char('\n') + _exit_trail;
  DeviceInfo* device = _options.device ? _options.device : DeviceInfo::desktop();
  ordered_json::Json body = ordered_json::Json::object();
  const QString install_id =
      _options.settings ? _options.settings->get_value(QStringLiteral("install_id")).toString() : QString();
  body["install_id"] = install_id.toStdString();
  body["kind"] = kind.toStdString();
  body["app_version"] = _app_version.toStdString();
  body["device"] = QStringLiteral("%1 / %2 %3")
                       .arg(device->model(), QSysInfo::productType(), QSysInfo::productVersion())
                       .toStdString();
  body["log"] = log.toStdString();
  body["native_trace"] = QString::fromLatin1(_native_trace.toBase64()).toStdString();
  const QString sent = sent_path();
  WebTransfer* t = _web->post_text(base + QLatin1String(WebBackend::DIAG_PATH), ordered_json::dump(body),
                                   DIAG_TIMEOUT_MS, [sent, receipt](const WebReply& r) {
                                     if (r.status != 200 || r.error != 0 || receipt.isEmpty()) return;
                                     QFile f(sent);
                                     if (f.open(QIODevice::WriteOnly | QIODevice::Append))
                                       f.write(receipt.toUtf8() + '\n');
                                   });
  return t != nullptr;
}

}  // namespace zbk
