/*
 * Turns client events into timed samples that all pass through record(), which stamps, stores,
 * trims and emits them. begin_action() hands out a serial number as text, and mark() uses it to
 * find the start time and work out the elapsed time. feedback() parks the id until frame_drawn()
 * marks it, while tick() sums frames into windows of its own. Whether anything is recorded is
 * decided once, in the constructor.
 */
#include "services/client_metrics.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "runtime/scheduler.h"
#include "services/ordered_json.h"

namespace zbk {

namespace {
ClientMetrics* g_instance = nullptr;

QString key(const char* k) {
  return QString::fromLatin1(k);
}

bool ends_action(const QString& stage) {
  return stage == QLatin1String("animation_complete") || stage == QLatin1String("rejected") ||
         stage == QLatin1String("send_failed") || stage == QLatin1String("interrupted");
}
}  // namespace

ClientMetrics* ClientMetrics::instance() {
  return g_instance;
}
void ClientMetrics::set_instance(ClientMetrics* metrics) {
  g_instance = metrics;
}

ClientMetrics::ClientMetrics(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _clock = _options.clock ? _options.clock : SystemClock::instance();
  _folder =
      _options.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : _options.folder;
  _enabled = _options.build.development_enabled() || _options.build.instrumented;
}

ClientMetrics::~ClientMetrics() {
  // Clears the global pointer only while it still names this object, so destroying one instance
  // does not unregister another.
  if (g_instance == this) g_instance = nullptr;
}

void ClientMetrics::record(const QString& kind, const QJsonObject& values) {
  if (!_enabled) return;
  QJsonObject sample = values;
  // Inserted after the copy, so these two keys replace any of the same name in `values`.
  sample.insert(key("kind"), kind);
  sample.insert(key("at_us"), static_cast<qint64>(_clock->monotonic_us()));
  _samples.append(sample);
  while (_samples.size() > LIMIT) _samples.removeFirst();
  emit recorded(sample);
}

QString ClientMetrics::begin_action(const QString& mode, const QString& kind) {
  if (!_enabled) return QString();
  const int64_t serial = ++_serial;
  // Serials only grow and QMap sorts by key, so begin() is the oldest action. Starting a 33rd one
  // drops the first, and later marks for it find nothing.
  _actions.insert(serial, Action{mode, kind, _clock->monotonic_us()});
  while (_actions.size() > ACTION_LIMIT) _actions.erase(_actions.begin());
  const QString id = QString::number(serial);
  record(key("action_touch"), QJsonObject{{key("id"), id}, {key("mode"), mode}, {key("action"), kind}});
  return id;
}

void ClientMetrics::mark(const QString& id, const QString& stage) {
  if (!_enabled || id.isEmpty()) return;
  bool ok = false;
  const int64_t serial = id.toLongLong(&ok);
  if (!ok) return;
  const auto it = _actions.find(serial);
  if (it == _actions.end()) return;
  // Copied before the erase below, which invalidates the iterator. After an ending stage, further
  // marks with this id are ignored.
  const Action a = it.value();
  if (ends_action(stage)) _actions.erase(it);
  const double elapsed_ms = static_cast<double>(_clock->monotonic_us() - a.start_us) / 1000.0;
  record(
      stage,
      QJsonObject{{key("id"), id}, {key("mode"), a.mode}, {key("action"), a.action}, {key("elapsed_ms"), elapsed_ms}});
}

void ClientMetrics::feedback(const QString& id) {
  if (!_enabled || id.isEmpty()) return;
  mark(id, key("feedback_queued"));
  // Without a display no frame is ever shown, so the action gets no such stage.
  if (!_options.build.headless && !_awaiting_frame.contains(id)) _awaiting_frame.append(id);
}

void ClientMetrics::frame_drawn() {
  if (_awaiting_frame.isEmpty()) return;
  // Emptied before marking, because mark() emits recorded() and a slot may call feedback() again;
  // that id then waits for the next frame.
  const QStringList ids = std::exchange(_awaiting_frame, {});
  for (const QString& id : ids) mark(id, key("feedback_frame_submitted"));
}

void ClientMetrics::tick(double dt) {
  if (!_enabled) return;
  // Written as a negation so that NaN also becomes 0; otherwise it would stay in the window's sum.
  if (!(dt > 0.0)) dt = 0.0;
  _window_s += dt;
  _window_max_s = std::max(_window_max_s, dt);
  _window_frames += 1;
  // The window closes on the frame that reaches the limit, so it can run slightly over. Eight
  // frames of 0.25 s make 2.0 s and an average of 2000 / 8 = 250 ms.
  if (_window_s < FRAME_WINDOW_S) return;
  const double process_ms = _options.scheduler ? _options.scheduler->last_process_ms() : 0.0;
  record(key("frames"), QJsonObject{{key("average_ms"), _window_s * 1000.0 / _window_frames},
                                    {key("max_ms"), _window_max_s * 1000.0},
                                    {key("process_ms"), process_ms}});
  _window_s = 0.0;
  _window_max_s = 0.0;
  _window_frames = 0;
}

QStringList ClientMetrics::active_actions() const {
  QStringList out;
  for (auto it = _actions.begin(); it != _actions.end(); ++it) out << QString::number(it.key());
  return out;
}

QString ClientMetrics::export_local() {
  if (!_enabled) return QString();
  QJsonArray all;
  for (const QJsonObject& s : _samples) all.append(s);
  const QString path = QDir(_folder).absoluteFilePath(key(FILE_NAME));
  // The result is not looked at: if the folder cannot be made, the write below fails and the
  // caller gets "".
  QDir().mkpath(_folder);
  // QJsonDocument indents by four; the file is read by people, in two.
  if (!write_file_atomic(path, ordered_json::dump(ordered_json::from_qt(all), 2))) return QString();
  if (_options.build.instrumented) {
    // The compact form keeps all samples on one log line behind a fixed prefix, so a log reader
    // can pick them out.
    const QString line =
        QStringLiteral("ZBK_CLIENT_METRICS ") + QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
    if (_options.log)
      _options.log(line);
    else
      std::fprintf(stderr, "%s\n", qPrintable(line));
  }
  return path;
}

}  // namespace zbk
