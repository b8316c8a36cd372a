#pragma once
// Stands between a fresh bootstrap reply and the moment it changes what the
// player sees: accepts or refuses the reply, stages it as the candidate,
// fetches and checks every asset it needs, and applies it once all are on
// disk and checked and the player is at a safe place, behind a short
// "updating" veil. Changes nobody can see are taken in at once.
//
// Hash checks run on the worker pool, one at a time; everything else on the
// main loop with tick(dt) once per frame. Idle in the admin page's preview.
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "services/app_update_view.h"
#include "services/build_info.h"

class QThreadPool;

namespace zbk {

namespace rt {
class AppLifecycle;
class Node;
}  // namespace rt
class AppShell;
class Clock;
class GameConfig;
class MetricRecorder;
class RemoteContent;

struct ContentSyncOptions {
  BuildInfo build = BuildInfo::current();
  QString app_version;  // empty: this build's version
  GameConfig* config = nullptr;
  RemoteContent* content = nullptr;
  MetricRecorder* metrics = nullptr;  // "content_sync_applied"; none when null
  QThreadPool* pool = nullptr;        // the global pool when null
  const Clock* clock = nullptr;
  std::function<QString()> language;   // the current language; "pt" when empty
  std::function<void()> update_check;  // runs after each apply behind the veil
};

class ContentSync : public QObject, public ContentSyncView {
  Q_OBJECT

 public:
  using Options = ContentSyncOptions;

  static constexpr double RETRY_S = 5.0;
  static constexpr double VEIL_S = 1.0;

  explicit ContentSync(Options options, QObject* parent = nullptr);
  ~ContentSync() override;

  // The shell the safe moment is read from; `alive` tracks its lifetime.
  void set_shell(AppShell* shell, QObject* alive = nullptr);
  // Pauses by the system.
  void follow(rt::AppLifecycle* lifecycle);
  void set_foreground(bool on) { _foreground = on; }
  // The connection's status; each arrival at ONLINE retries and fetches.
  void connection_status(int status);

  // A bootstrap reply of status 200; false when refused.
  bool receive(const QJsonObject& data);
  bool ready_to_apply() const;
  void tick(double dt);
  // Some visible element of the subtree is a dialog's veil.
  static bool _has_modal(const rt::Node* node);

  bool applying() const override { return _applying; }
  const QJsonObject& candidate() const { return _candidate; }
  // Bumped whenever the candidate is replaced or cleared.
  int candidate_revision() const { return _candidate_revision; }
  const QHash<QString, QJsonObject>& required() const { return _required; }
  bool visible_change() const { return _visible_change; }
  int revision() const { return _revision; }

 signals:
  void applied();

 private:
  enum class Phase { IDLE, VEIL_FRAME, VEIL_HOLD };

  QString _fingerprint(const QJsonObject& data) const;
  QJsonObject _candidate_catalog(const QJsonObject& data) const;
  void _collect_required(const QJsonObject& data, const QJsonObject& catalog);
  bool _present(const QString& id) const;
  bool _checked(const QString& id) const;
  void _request_missing();
  void _verify_step();
  void _attempt_apply();
  bool _safe_moment() const;
  void _clear_candidate();
  void _veil_frame_passed();
  void _veil_done();
  AppShell* _live_shell() const;
  int64_t _now_us() const;

  Options _options;
  QString _app_version;
  AppShell* _shell = nullptr;
  QPointer<QObject> _shell_alive;
  bool _shell_tracked = false;
  QJsonObject _candidate;
  int _candidate_revision = 0;
  QHash<QString, QJsonObject> _required;
  bool _applying = false;
  bool _visible_change = true;
  bool _foreground = true;
  int _revision = 0;
  QString _staged_fingerprint;
  QString _applied_fingerprint;
  double _retry_timer = 0.0;
  int64_t _staged_at_us = 0;
  qint64 _staged_bytes = 0;
  // The verification job and the asset it checks.
  QFuture<bool> _job;
  QString _job_id;
  // The commit in progress.
  Phase _phase = Phase::IDLE;
  double _veil_left = 0.0;
  int _commit_revision = 0;
  QJsonObject _commit_candidate;
  QString _commit_fingerprint;
  int _last_status = -1;
};

}  // namespace zbk
