#pragma once
// Timing samples of the client for developers: network round trips and
// time-outs, the latency of a player's action from the touch to the first
// drawn frame of its feedback, and frame times over 2 s windows. Kept in a
// bounded ring in memory, only in development builds and builds with the
// "instrumented" feature; everywhere else every call does nothing.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "services/action_metrics.h"
#include "services/build_info.h"

namespace zbk {

namespace rt {
class Scheduler;
}
class Clock;

struct ClientMetricsOptions {
  QString folder;                            // writable data folder; empty: the app's standard one
  BuildInfo build = BuildInfo::current();    // development or instrumented: on
  const Clock* clock = nullptr;              // system clock when null
  const rt::Scheduler* scheduler = nullptr;  // the frame's process time; 0 when absent
  std::function<void(const QString&)> log;   // the client log; standard error when null
};

class ClientMetrics : public QObject, public ActionMetrics {
  Q_OBJECT

 public:
  static constexpr int LIMIT = 256;
  static constexpr int ACTION_LIMIT = 32;
  static constexpr double FRAME_WINDOW_S = 2.0;
  static constexpr const char* FILE_NAME = "client_metrics.json";

  using Options = ClientMetricsOptions;

  explicit ClientMetrics(Options options = {}, QObject* parent = nullptr);
  ~ClientMetrics() override;

  bool enabled() const { return _enabled; }

  // Keeps a copy of `values` with "kind" and "at_us"; the oldest beyond 256 goes.
  void record(const QString& kind, const QJsonObject& values = {}) override;
  // Starts a timed action ("roll", "move") of a match mode; its id, "" when off.
  QString begin_action(const QString& mode, const QString& kind) override;
  // A stage of a running action with its elapsed real milliseconds; the stages
  // "animation_complete", "rejected", "send_failed" and "interrupted" end it.
  void mark(const QString& id, const QString& stage) override;
  // The action's feedback is on its way; with a display, the first frame drawn
  // after this marks "feedback_frame_submitted".
  void feedback(const QString& id) override;
  // The window has drawn a frame (the window host's frame_drawn).
  void frame_drawn();
  // The per-frame step, with the frame's real seconds.
  void tick(double dt);
  // Writes the samples to client_metrics.json; its path, "" when off or on failure.
  QString export_local();

  const QList<QJsonObject>& samples() const { return _samples; }
  QStringList active_actions() const;

  static ClientMetrics* instance();
  static void set_instance(ClientMetrics* metrics);

 signals:
  void recorded(const QJsonObject& sample);

 private:
  struct Action {
    QString mode;
    QString action;
    int64_t start_us = 0;
  };

  Options _options;
  const Clock* _clock;
  QString _folder;
  bool _enabled = false;
  QList<QJsonObject> _samples;
  QMap<int64_t, Action> _actions;  // by serial number: the oldest first
  int64_t _serial = 0;
  QStringList _awaiting_frame;
  double _window_s = 0.0;
  double _window_max_s = 0.0;
  int _window_frames = 0;
};

}  // namespace zbk
