#pragma once
// The application's lifecycle as the client services hear it: paused (the
// system sent the app to the background), resumed (back in the foreground)
// and close requested (the window is closing). Fed by the application's state
// and the window's close; tests drive it directly.
#include <QObject>

#include "services/build_info.h"

class QGuiApplication;
class QWindow;

namespace zbk {

class AppLifecycle : public QObject {
  Q_OBJECT

 public:
  explicit AppLifecycle(BuildInfo build = BuildInfo::current(), QObject* parent = nullptr);
  ~AppLifecycle() override;

  // Follows applicationStateChanged: suspended or hidden pauses, and so does
  // inactive on a phone (a desktop window that loses focus keeps running);
  // active resumes.
  void watch(QGuiApplication* app);
  // Hears the window's close event (the event itself goes on unchanged).
  void watch_window(QWindow* window);

  // What watch() hears: the application's new state.
  void application_state(Qt::ApplicationState state);

  // Each is announced once per change: a second pause before a resume is quiet.
  void pause();
  void resume();
  void request_close();
  bool is_paused() const { return _paused; }

  static AppLifecycle* instance();
  static void set_instance(AppLifecycle* lifecycle);

 signals:
  void paused();
  void resumed();
  void close_requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BuildInfo _build;
  bool _paused = false;
  bool _closing = false;
};

}  // namespace zbk
