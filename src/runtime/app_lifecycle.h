#pragma once
// Whether the app is in the foreground, as the platform says it: a phone sends
// the app to the background (suspended or hidden) and back; a desktop window
// that only loses focus stays in the foreground. The window host pauses its
// tree while in the background, and the connection checks itself on return.
// It also tells when the window is closing, so services can save first.
// Follows the application's state by default; tests and platform bridges set it.
#include <QObject>
#include <Qt>

namespace zbk::rt {

class AppLifecycle : public QObject {
  Q_OBJECT

 public:
  // Follows QGuiApplication's state when one exists.
  explicit AppLifecycle(QObject* parent = nullptr);
  // The process-wide one (first used once the application exists).
  static AppLifecycle& instance();

  Qt::ApplicationState state() const { return _state; }
  bool in_background() const { return is_background(_state); }
  void set_state(Qt::ApplicationState state);
  // The window is closing (its host calls this); announced once.
  void request_close();
  static bool is_background(Qt::ApplicationState s) {
    return s == Qt::ApplicationSuspended || s == Qt::ApplicationHidden;
  }

 signals:
  void state_changed(Qt::ApplicationState state);
  void went_to_background();
  // Back in the foreground after being in the background.
  void came_to_foreground();
  void close_requested();

 private:
  Qt::ApplicationState _state = Qt::ApplicationActive;
  bool _closing = false;
};

}  // namespace zbk::rt
