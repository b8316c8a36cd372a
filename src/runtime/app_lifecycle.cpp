#include "runtime/app_lifecycle.h"

#include <QGuiApplication>

namespace zbk::rt {

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    _state = QGuiApplication::applicationState();
    connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::set_state);
  }
}

AppLifecycle& AppLifecycle::instance() {
  static AppLifecycle one;  // made on first use: after the application, to follow it
  return one;
}

void AppLifecycle::set_state(Qt::ApplicationState state) {
  if (state == _state) return;
  const bool was_background = in_background();
  _state = state;
  emit state_changed(state);
  if (!was_background && in_background()) emit went_to_background();
  if (was_background && !in_background()) emit came_to_foreground();
}

void AppLifecycle::request_close() {
  // A window may be sent its close event more than once on the way out.
  if (_closing) return;
  _closing = true;
  emit close_requested();
}

}  // namespace zbk::rt
