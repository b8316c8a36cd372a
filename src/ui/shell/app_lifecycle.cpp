// The App's answers to the platform: the back request (the phone's back key,
// Escape on desktop), the window's close, going to the background and coming
// back, the restart after a long absence, and invite codes that arrive by
// launch arguments, the page's address, a phone link or the clipboard.
//
// Clipboard text is examined in memory only: it is never logged or sent.
#include "runtime/app_lifecycle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

#include "core/clock.h"
#include "core/game_state.h"
#include "core/invite_code.h"
#include "game/screen/game_screen.h"
#include "game/sources/match_source.h"
#include "net/network_manager.h"
#include "runtime/input_event.h"
#include "services/analytics_manager.h"
#include "services/android_system.h"
#include "services/clipboard.h"
#include "services/event_tracker.h"
#include "services/page_bridge.h"
#include "services/settings.h"
#include "services/zbk_login.h"
#include "kit/dialogs.h"
#include "kit/ui_kit.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

// Longest clipboard text that is searched, in QString's UTF-16 units: 400 is still read, 401 is
// not.
constexpr int CLIPBOARD_MAX = 400;

// Wrapping is on, so a long line grows downwards inside the dialog instead of widening it.
void add_line(rt::BoxContainer* body, const QString& text) {
  auto l = ui::UIKit::label(text, 24);
  l->set_autowrap(true);
  body->add_child(std::move(l));
}

}  // namespace

QString App::extract_code(const QString& text) {
  return InviteCode::extract(text);
}

QString App::creator_code(const QString& argument) {
  // The argument is upper-cased first, so any case matches and the result is in capitals:
  // "criador=ana2024" gives "ANA2024". Fewer than 4 letters or digits give an empty string; of
  // more than 20, the first 20 are taken.
  static const QRegularExpression re(QStringLiteral("(?:CREATOR/|CRIADOR=)([A-Z0-9]{4,20})"));
  const QRegularExpressionMatch m = re.match(argument.toUpper());
  return m.hasMatch() ? m.captured(1) : QString();
}

QString App::android_link() {
  AndroidSystem* system = AndroidSystem::instance();
  return system ? system->launch_data() : QString();
}

// Used for measuring absences, since a monotonic clock is not moved when the user or the network
// sets the time. Wall time comes from `now()` instead.
int64_t App::_monotonic_ms() const {
  static const SystemClock system;
  return (_options.clock ? _options.clock : &system)->monotonic_ms();
}

void App::_follow_lifecycle() {
  rt::AppLifecycle* life = _options.lifecycle ? _options.lifecycle : &rt::AppLifecycle::instance();
  // Must be set before the connections, because the first state change is compared with it.
  _last_state = life->state();
  connect(life, &rt::AppLifecycle::close_requested, this, &App::on_close_request);
  connect(life, &rt::AppLifecycle::went_to_background, this, &App::on_paused);
  connect(life, &rt::AppLifecycle::came_to_foreground, this, &App::on_resumed);
  connect(life, &rt::AppLifecycle::state_changed, this, [this](Qt::ApplicationState s) {
    // Focus coming back to a window that never went to the background.
    const bool focus_in = s == Qt::ApplicationActive && _last_state == Qt::ApplicationInactive;
    // Updated only after the comparison above, which needs the old state. Inactive to Active
    // counts as focus; Hidden straight to Active does not.
    _last_state = s;
    if (focus_in) on_focus_in();
  });
  set_process_unhandled_input(true);
}

// --- Back request ------------------------------------------------------------------

void App::unhandled_input(rt::InputEvent& event) {
  // Key releases and repeats are ignored, so holding the key down makes one request.
  if (event.kind != rt::InputKind::KEY || !event.pressed || event.echo) return;
  if (event.key != Qt::Key_Escape && event.key != Qt::Key_Back) return;
  event.accepted = true;
  _on_back_requested();
}

void App::_on_back_requested() {
  // While content is being applied the request is dropped, not kept for later; the key event has
  // already been accepted by then.
  if (content_applying()) return;
  // 1. Inside the stack.
  if (_stack.size() > 1) {
    if (auto* game = qobject_cast<GameScreen*>(top_screen())) {
      // The tutorial cannot be left this way: the player gets a hint and the screen stays.
      if (game->source && game->source->mode == QLatin1String("tutorial")) {
        toast(QStringLiteral("Termina o guia das regras para começares a jogar."), ui::UIKit::GOLD);
        return;
      }
      // Other matches ask before leaving, while ordinary screens below simply go back.
      game->_confirm_exit();
      return;
    }
    back();
    return;
  }
  // 2. At the root the back key toggles the quit question.
  if (_quit_dlg && !_quit_dlg->is_queued_for_deletion()) {
    ui::Dialogs::close(_quit_dlg);
    _quit_dlg = nullptr;
    return;
  }
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("Sair do jogo?"), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  auto quit = ui::UIKit::button(QStringLiteral("SAIR"), ui::UIKit::RED, 72, 26);
  connect(quit.get(), &rt::BaseButton::pressed, this, [this] { _quit(); });
  body->add_child(std::move(quit));
  auto stay = ui::UIKit::button(QStringLiteral("CONTINUAR"), ui::UIKit::GOLD, 64, 24);
  connect(stay.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(stay));
  ui::Dialogs::fit(dim);
  // Remembered so that the next back request finds the dialog and closes it.
  _quit_dlg = dim;
  _raise_toasts();
}

// --- Close, pause, resume ----------------------------------------------------------

void App::on_close_request() {
  // One record per close: the analytics service may record it on its own.
  if (_options.analytics && !_options.close_recorded_elsewhere) {
    // The start of the session comes from the manager when the service is one; otherwise the App's
    // own opening time is used, turned from seconds into milliseconds.
    const auto* manager = dynamic_cast<const AnalyticsManager*>(_options.analytics);
    const int64_t start_ms = manager ? manager->session_start_ms() : static_cast<int64_t>(_opened_at * 1000.0);
    const int64_t now_ms = static_cast<int64_t>(now() * 1000.0);
    // Whole seconds, rounded down: 90,500 ms gives 90. A wall clock set back during the session
    // would give a negative span, which is held at 0.
    _options.analytics->track(QStringLiteral("session_end"),
                              {{"duration_s", static_cast<qint64>(std::max<int64_t>(0, now_ms - start_ms) / 1000)}});
  }
  _quit();
}

void App::on_paused() {
  // Two clocks are used here: the monotonic one to measure the absence, wall time for the stamp
  // below, which must still mean something after a new start of the process.
  _paused_at = _monotonic_ms();
  if (_options.net && !_options.net->active_match_id.isEmpty()) {
    if (Settings* s = settings()) {
      s->set_value(QStringLiteral("resume_match_at"), static_cast<qint64>(now()));
      // Saved at once, because the system may end a background app without another call.
      s->save_settings();
    }
  }
}

void App::on_resumed() {
  int64_t away = 0;
  // Zero means no pause was noted, and the absence then stays 0, which can never cause a restart.
  // Paused at 10,000 and back at 70,000 gives 60,000 ms.
  if (_paused_at > 0) away = _monotonic_ms() - _paused_at;
  // Cleared before the deferred call, so a second resume without a pause does not count the same
  // absence again.
  _paused_at = 0;
  call_deferred([this, away] { _come_back(away); });
}

void App::on_focus_in() {
  // An absence of 0 rules out the restart but still runs the link and clipboard checks.
  call_deferred([this] { _come_back(0); });
}

// The order matters: a restart ends the function, so no link or clipboard text is used up by an
// App that is about to be replaced.
void App::_come_back(int64_t away_ms) {
  // 1.
  if (_restarting) return;
  // 2.
  if (away_ms > 0 && away_ms >= restart_after_ms && !live_match()) {
    _restart();
    return;
  }
  // 3.
  if (_options.net && !_options.net->active_match_id.isEmpty()) {
    if (Settings* s = settings()) {
      s->set_value(QStringLiteral("resume_match_at"), static_cast<qint64>(now()));
      s->save_settings();
    }
  }
  // 4.
  _check_android_link();
  _check_clipboard_invite();
}

// Only the three modes listed below count, so local and tutorial games do not hold back a restart.
// A source without a state counts as not live.
bool App::live_match() const {
  auto* game = qobject_cast<GameScreen*>(top_screen());
  if (!game || !game->source) return false;
  const QString& mode = game->source->mode;
  if (mode != QLatin1String("online") && mode != QLatin1String("private") && mode != QLatin1String("tournament"))
    return false;
  const GameState* st = game->source->get_state();
  return st && st->phase != MATCH_OVER;
}

void App::_restart() {
  // Set before anything else: from here on `_come_back` and a late clipboard answer return without
  // acting.
  _restarting = true;
  if (_options.analytics) _options.analytics->track(QStringLiteral("app_restart_after_away"), {});
  if (!_options.restart) {
    log(QStringLiteral("[App] no restart here"));
    return;
  }
  // This App hears nothing more from the connection: the new one takes it over.
  if (_options.net) disconnect(_options.net, nullptr, this, nullptr);
  _options.restart();
}

// --- Invite queue ------------------------------------------------------------------

void App::_queue_invite(const QString& code, bool direct) {
  // A newer code replaces an older one.
  _pending_invite = code;
  _pending_direct = direct;
  // While the entry is busy the code just waits in `_pending_invite`, and `_flush_invite` has to
  // be called once it is free.
  if (!entry_busy()) call_deferred([this] { _flush_invite(); });
}

void App::_flush_invite() {
  // Both values are taken and cleared before any screen opens. If two flushes were deferred, the
  // second finds an empty code and stops. A code that meets a game screen is dropped, not queued
  // again.
  const QString code = std::exchange(_pending_invite, QString());
  const bool direct = std::exchange(_pending_direct, false);
  if (code.isEmpty() || _top_is_game_screen()) return;
  if (direct) {
    _join_table(code);
  } else {
    _offer_join(code);
  }
}

void App::_join_table(const QString& code) {
  // An open friends screen is reused. Otherwise one is opened and the top is read again, as
  // opening can fail.
  auto* friends = qobject_cast<FriendsScreen*>(top_screen());
  if (!friends) {
    if (!open_screen(QStringLiteral("friends"))) return;
    friends = qobject_cast<FriendsScreen*>(top_screen());
  }
  if (friends) friends->join_code(code);
}

void App::_offer_join(const QString& code) {
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("Convite recebido"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  add_line(body, QStringLiteral("Entrar na mesa %1?").arg(code));
  auto enter = ui::UIKit::button(QStringLiteral("ENTRAR NA MESA"), ui::UIKit::GREEN, 72, 26);
  connect(enter.get(), &rt::BaseButton::pressed, this, [this, dim, code] {
    // The dialog is closed before the friends screen opens, so it does not stay behind over the
    // new screen.
    ui::Dialogs::close(dim);
    if (!open_screen(QStringLiteral("friends"))) return;
    if (auto* friends = qobject_cast<FriendsScreen*>(top_screen())) friends->join_code(code);
  });
  body->add_child(std::move(enter));
  auto later = ui::UIKit::button(QStringLiteral("Agora não"), ui::UIKit::PANEL_LIGHT, 64, 24);
  connect(later.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(later));
  ui::Dialogs::fit(dim);
  _join_offer = dim;
  _raise_toasts();
}

// --- Where codes come from -----------------------------------------------------------

void App::_check_launch_link() {
  // Command line first, then the user arguments; the first that gives something ends the search.
  QStringList args = _options.command_args;
  args << _options.user_args;
  for (const QString& a : args) {
    // Each argument is tried for a creator code, then for a table code, before the next one is
    // looked at. An earlier table code therefore beats a later creator code.
    const QString creator = creator_code(a);
    if (!creator.isEmpty()) {
      open_screen(QStringLiteral("acquisition"), {{"initial_code", creator}});
      return;
    }
    const QString code = extract_code(a);
    if (!code.isEmpty()) {
      _queue_invite(code, true);
      return;
    }
  }
  // The web page's address: its query, then its fragment.
  if (PageBridge* page = PageBridge::instance()) {
    const QUrl address = page->address();
    // The space between query and fragment keeps the end of one and the start of the other from
    // being read as a single code.
    const QString code =
        extract_code(address.query(QUrl::FullyDecoded) + QStringLiteral(" ") + address.fragment(QUrl::FullyDecoded));
    if (!code.isEmpty()) {
      _queue_invite(code, true);
      return;
    }
  }
  _check_android_link();
}

void App::_check_android_link() {
  // The plugin's link is taken first, and the launch data is read only if the plugin had none.
  if (ZbkLogin* plugin = ZbkLogin::instance()) {
    const QString link = plugin->take_link();
    if (!link.isEmpty()) {
      // The check ends here even without a code: the link was this one's.
      _last_link = link;
      const QString code = extract_code(link);
      if (!code.isEmpty()) _queue_invite(code, true);
      return;
    }
  }
  const QString data = android_link();
  // The launch data is read on each return to the app, so the comparison with `_last_link` is what
  // keeps one link from joining the same table again.
  if (data.isEmpty() || data == _last_link) return;
  _last_link = data;
  const QString code = extract_code(data);
  if (!code.isEmpty()) _queue_invite(code, true);
}

void App::_check_clipboard_invite() {
  Clipboard* board = _options.clipboard;
  if (!board) return;
  // The answer may come after the App is gone or has begun to restart, so the callback holds it
  // weakly and tests both.
  QPointer<App> self = this;
  board->read_text([self](const QString& text) {
    if (!self || self->_restarting) return;
    if (text == self->_last_clip || text.size() > CLIPBOARD_MAX) return;
    // Remembered before the search, so the same text is examined once: an invite the player turned
    // down is not offered again on each return. Text over the limit is not remembered.
    self->_last_clip = text;
    const QString code = extract_code(text);
    if (code.isEmpty()) return;
    rt::Node* top = self->top_screen();
    if (qobject_cast<GameScreen*>(top) || qobject_cast<FriendsScreen*>(top)) return;
    // Not direct, so the player is asked through `_offer_join`, whereas codes from links and
    // arguments join at once.
    self->_queue_invite(code, false);
  });
}

}  // namespace zbk
