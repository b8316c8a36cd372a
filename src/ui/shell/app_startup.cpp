// The App's launch screen, sign-in gate and content veil: the start-up road's
// entry step 8 and the overlay that covers the app while new content applies.
#include <QJsonObject>
#include <cmath>

#include "services/settings.h"
#include "ui/shell/app.h"
#include "ui/shell/auth_gate.h"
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
    // A match that began over the launch screen (a resumed one, its turn clock
    // running) is not covered by the gate or the entry's own dialogs and
    // screens: they wait for the menu.
    if (_launch_ended_by_match || _top_is_game_screen()) {
      _entry_held = true;
      return;
    }
    _enter();
  });
  startup_screen = add_child(std::move(screen));
  // Toasts stay the last child, over the launch screen.
  if (toast_layer) move_child(toast_layer, static_cast<int>(children().size()) - 1);
}

void App::_finish_launch_screen() {
  if (startup_screen) _launch_ended_by_match = true;
  if (StartupScreen* screen = launch_screen()) {
    screen->finish();
  } else if (startup_screen) {
    startup_screen->queue_free();
  }
}

void App::_enter() {
  if (AuthGate::should_show(settings(), config(), _options.net)) {
    _open_gate();
  } else {
    _after_entry();
  }
}

AuthGate* App::sign_in_gate() const {
  for (rt::Node* c : children()) {
    if (auto* gate = qobject_cast<AuthGate*>(c); gate && !gate->is_queued_for_deletion()) return gate;
  }
  return nullptr;
}

void App::_open_gate() {
  if (sign_in_gate()) return;
  AuthGateOptions o;
  o.settings = _options.settings;
  o.config = _options.config;
  o.net = _options.net;
  o.update = _options.account;
  o.analytics = _options.analytics;
  o.dialog_parent = this;
  auto gate = std::make_unique<AuthGate>(o);
  connect(gate.get(), &AuthGate::closed, this, [this] { _after_entry(); });
  add_child(std::move(gate));
  _raise_toasts();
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
