/*
 * Turns Qt's application state changes and a window's close event into paused, resumed and
 * close_requested signals. Two flags remember what was last announced, so repeated system events
 * reach the listeners once.
 */
#include "services/app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace zbk {

namespace {
AppLifecycle* g_instance = nullptr;
}

AppLifecycle::AppLifecycle(BuildInfo build, QObject* parent) : QObject(parent), _build(build) {}

AppLifecycle::~AppLifecycle() {
  // Clears the pointer only if it is still this object, so a replacement registered earlier
  // survives.
  if (g_instance == this) g_instance = nullptr;
}

AppLifecycle* AppLifecycle::instance() {
  return g_instance;
}
void AppLifecycle::set_instance(AppLifecycle* lifecycle) {
  g_instance = lifecycle;
}

void AppLifecycle::watch(QGuiApplication* app) {
  if (!app) return;
  connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::application_state);
}

void AppLifecycle::watch_window(QWindow* window) {
  if (window) window->installEventFilter(this);
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  // Only listens: the base filter returns false, so the window still receives its close event.
  if (event->type() == QEvent::Close) request_close();
  return QObject::eventFilter(watched, event);
}

void AppLifecycle::application_state(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      resume();
      break;
    case Qt::ApplicationInactive:
      if (_build.mobile) pause();
      break;
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden:
      pause();
      break;
  }
}

void AppLifecycle::pause() {
  if (_paused) return;
  // Set before the signal, so a slot reading is_paused() sees the new state.
  _paused = true;
  emit paused();
}

void AppLifecycle::resume() {
  if (!_paused) return;
  _paused = false;
  emit resumed();
}

void AppLifecycle::request_close() {
  // A window may send its close event more than once while it goes away.
  if (_closing) return;
  // Nothing resets this, so each object announces a close once.
  _closing = true;
  emit close_requested();
}

}  // namespace zbk
