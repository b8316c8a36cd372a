// The App's launch screen and content veil: the start-up road's entry step 8
// and the overlay that covers the app while new content applies.
#include <QJsonObject>
#include <cmath>

#include "services/settings.h"
#include "ui/shell/app.h"
#include "ui/shell/content_update_overlay.h"
#include "ui/shell/startup_screen.h"

namespace zbk {

StartupScreen* App::launch_screen() const {
  return qobject_cast<StartupScreen*>(startup_screen.data());
}

void App::_show_launch_screen() {
  if (!_options.make_startup) {
    _after_entry();
    return;
  }
  std::unique_ptr<StartupScreen> screen = _options.make_startup();
  if (!screen) {
    _after_entry();
    return;
  }
  const Settings* s = settings();
  const QJsonObject held{
      {"resume_match_id", s ? s->get_value(QStringLiteral("resume_match_id"), QString()) : QJsonValue(QString())},
      {"resume_match_at", s ? s->get_value(QStringLiteral("resume_match_at"), 0) : QJsonValue(0)}};
  screen->resume_only = StartupScreen::should_resume(held, std::floor(now()));
  connect(screen.get(), &StartupScreen::completed, this, [this] {
    startup_screen = nullptr;
    // The sign-in gate comes with its own issue; until then the entry follows.
    _after_entry();
  });
  startup_screen = add_child(std::move(screen));
  // Toasts stay the last child, over the launch screen.
  if (toast_layer) move_child(toast_layer, static_cast<int>(children().size()) - 1);
}

void App::_finish_launch_screen() {
  if (StartupScreen* screen = launch_screen()) {
    screen->finish();
  } else if (startup_screen) {
    startup_screen->queue_free();
  }
}

void App::_tell_launch_screen_ready() {
  if (StartupScreen* screen = launch_screen(); screen && screen->resume_only) screen->server_ready();
}

void App::show_content_veil() {
  if (_content_veil) return;
  _content_veil = add_child(std::make_unique<ContentUpdateOverlay>(config()));
}

void App::hide_content_veil() {
  if (!_content_veil) return;
  _content_veil->hide();
  _content_veil->queue_free();
  _content_veil = nullptr;
}

}  // namespace zbk
