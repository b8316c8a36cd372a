/*
 * Covers the window with a sign-in screen and waits for the player to sign in or go on as a guest.
 * Entering the tree starts a poll for the connection; the sign-in service is then asked which
 * providers exist, and apply_providers turns the answer into enabled buttons and a status line. A
 * provider button runs a flow of the service, the e-mail button opens a dialog, and a welcome
 * message can show that the account is already linked. These paths end in close_gate. Answers
 * arrive late, so handlers hold a guarded pointer and check _closed before they act.
 */
#include "ui/shell/auth_gate.h"

#include <QJsonArray>
#include <memory>

#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/messages.h"
#include "runtime/box_container.h"
#include "runtime/button.h"
#include "runtime/center_container.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "services/app_update.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "services/zbk_login.h"
#include "ui/shell/email_login_dialog.h"

namespace zbk {

namespace {

// The settings key that should_show reads to keep the gate away. It is written and saved after a
// provider sign-in, and when the server's profile already lists a provider.
const QString LINKED_KEY = QStringLiteral("account_linked");

// A missing value, a null or any other type counts as empty, so a profile that has not arrived yet
// reads as "no provider".
bool non_empty_array(const QJsonValue& v) {
  return v.isArray() && !v.toArray().isEmpty();
}

}  // namespace

// The widgets exist as soon as the gate is constructed, so the button accessors work before it is
// in a tree. Listening and polling wait for enter_tree.
AuthGate::AuthGate(Options options) : _options(std::move(options)) {
  set_name(QStringLiteral("AuthGate"));
  _build();
}

AuthGate::~AuthGate() = default;

bool AuthGate::should_show(bool preview, bool headless, bool linked, const QJsonValue& login_providers) {
  if (preview || headless) return false;
  // Either sign of a linked account is enough to hide the gate: linked = false with providers
  // ["google"] gives false, while linked = false with an empty or missing list gives true.
  return !linked && !non_empty_array(login_providers);
}

// A missing service counts as "nothing known": no config is no preview, no settings is not linked,
// no connection is no provider. With all three null the gate is therefore shown.
bool AuthGate::should_show(const Settings* settings, const GameConfig* config, const NetworkManager* net) {
  const bool preview = config && config->is_preview();
  const bool linked = settings && settings->get_value(LINKED_KEY, false).toBool(false);
  const QJsonValue providers = net ? net->profile.value(QStringLiteral("login_providers")) : QJsonValue();
  return should_show(preview, false, linked, providers);
}

rt::Button* AuthGate::button(const QString& provider) const {
  // An unknown name gives null, and so does "facebook" in a build that leaves that button out.
  return _buttons.value(provider);
}
rt::Button* AuthGate::cancel_button() const {
  return _cancel;
}
rt::Button* AuthGate::guest_button() const {
  return _guest;
}

Settings* AuthGate::_settings() const {
  // The process-wide instance is looked up at each call rather than stored, and it can be null, so
  // callers test the result.
  return _options.settings ? _options.settings : Settings::instance();
}

GameConfig* AuthGate::_config() const {
  return _options.config ? _options.config : GameConfig::instance();
}

AppUpdate* AuthGate::_update() const {
  return _options.update ? _options.update : AppUpdate::instance();
}

bool AuthGate::_online() const {
  return _options.net && _options.net->is_online();
}

rt::Node* AuthGate::_dialog_parent() const {
  if (_options.dialog_parent) return _options.dialog_parent;
  // Dialogs hang beside the gate rather than under it when there is a parent, so a dialog can
  // outlive the gate. The gate itself is the last resort.
  return parent() ? parent() : const_cast<AuthGate*>(this);
}

// --- Layout --------------------------------------------------------------------

void AuthGate::_build() {
  auto bg = std::make_unique<rt::ColorRect>(rt::parse_color(QLatin1String(BACKGROUND)));
  bg->set_anchors_preset(Preset::FULL_RECT);
  // The background and the centring layer let the pointer through, which leaves the gate itself to
  // stop it.
  bg->set_mouse_filter(MouseFilter::IGNORE);
  add_child(std::move(bg));

  auto center = std::make_unique<rt::CenterContainer>();
  center->set_anchors_preset(Preset::FULL_RECT);
  center->set_mouse_filter(MouseFilter::IGNORE);
  auto col = ui::UIKit::vbox(18);
  col->set_name(QStringLiteral("AuthColumn"));
  col->set_custom_minimum_size(QSizeF(580, 0));

  col->add_child(ui::UIKit::title(QStringLiteral("ZEMBRIK"), 88));
  col->add_child(ui::UIKit::label(QStringLiteral("ENTRAR"), 40, ui::UIKit::TEXT, ui::UIKit::bold_font()));
  auto intro = ui::UIKit::label(
      QStringLiteral("Entra com a tua conta para guardar moedas, itens e ranking em qualquer telemóvel."), 26,
      ui::UIKit::MUTED);
  intro->set_autowrap(true);
  col->add_child(std::move(intro));
  col->add_child(ui::UIKit::spacer(18, false));

  // Each provider button waits, disabled, for the back end's answer.
  const auto provider_button = [&](const QString& provider, const QString& caption, const QColor& color) {
    auto b = ui::UIKit::button(caption, color, 84, 28);
    b->set_name(QStringLiteral("auth_") + provider);
    b->set_disabled(true);
    // The press handler keeps its own copy of the name, because the argument is gone by the time
    // the button is pressed.
    const QString p = provider;
    connect(b.get(), &rt::BaseButton::pressed, this, [this, p] { _login(p); });
    rt::Button* raw = col->add_child(std::move(b));
    // Only buttons entered here are enabled, disabled and counted as available providers; the
    // guest and cancel buttons stay out of the table on purpose of the loops over it.
    _buttons.insert(provider, raw);
    return raw;
  };
  provider_button(QStringLiteral("google"), QStringLiteral("CONTINUAR COM GOOGLE"), QColor(0xf2, 0xf4, 0xf8));
  // Without this button there is no "facebook" entry in _buttons, so an offer of it from the back
  // end has no effect on the gate.
  if constexpr (AppUpdate::FACEBOOK_LOGIN)
    provider_button(QStringLiteral("facebook"), QStringLiteral("CONTINUAR COM FACEBOOK"), QColor(0x18, 0x77, 0xf2));
  // The e-mail button starts hidden, not just disabled, and apply_providers shows it once the back
  // end offers it.
  provider_button(QStringLiteral("email"), QStringLiteral("CONTINUAR COM E-MAIL"), ui::UIKit::BLUE)->hide();

  auto guest = ui::UIKit::button(QStringLiteral("JOGAR COMO VISITANTE"), ui::UIKit::PANEL_LIGHT, 84, 28);
  guest->set_name(QStringLiteral("auth_guest"));
  // This button is never locked by the provider loading or by a running sign-in, so a player
  // without a connection still has a way on.
  connect(guest.get(), &rt::BaseButton::pressed, this, [this] { _ask_guest(); });
  _guest = col->add_child(std::move(guest));

  auto cancel = ui::UIKit::button(QStringLiteral("CANCELAR"), ui::UIKit::RED, 72, 26);
  cancel->set_name(QStringLiteral("auth_cancel"));
  cancel->hide();
  connect(cancel.get(), &rt::BaseButton::pressed, this, [this] {
    // This only asks the service to stop. The gate stays busy until the flow's completion handler
    // in _login runs and unlocks it.
    if (AppUpdate* u = _update()) u->cancel_social_login();
  });
  _cancel = col->add_child(std::move(cancel));

  auto status = ui::UIKit::label(QString(), 24, ui::UIKit::MUTED);
  status->set_name(QStringLiteral("auth_status"));
  status->set_autowrap(true);
  // The reserved height keeps the column from shifting when the status text is empty.
  status->set_custom_minimum_size(QSizeF(0, 64));
  _status_label = col->add_child(std::move(status));
  _set_status(QString::fromUtf8(CONNECTING_TEXT), ui::UIKit::MUTED);

  center->add_child(std::move(col));
  add_child(std::move(center));
}

void AuthGate::_set_status(const QString& text, const QColor& color) {
  // The text is kept apart from the label, so status() answers even when the label is gone.
  _status = text;
  if (!_status_label) return;
  _status_label->set_text(text);
  _status_label->add_theme_color_override(QStringLiteral("font_color"), color);
}

// --- Start and provider loading -------------------------------------------------

void AuthGate::enter_tree() {
  ui::AuthGate::enter_tree();
  // A gate moved out of the tree and back must not connect or start loading a second time.
  if (_started) return;
  _started = true;
  if (_options.net) connect(_options.net, &NetworkManager::message, this, &AuthGate::_on_message);
  _loading = true;
  _check_online(PROVIDER_CHECKS);
}

// Polls by rescheduling itself with one try less. From 30 tries at 0.5 s it waits about 15
// seconds; at left = 0 it stops waiting and asks for the providers even though it is offline.
void AuthGate::_check_online(int left) {
  // A gate that left the tree (or closed) stops asking.
  if (!_loading) return;  // answered meanwhile
  if (_closed || !is_inside_tree()) {
    _loading = false;
    return;
  }
  if (!_online() && left > 0) {
    create_timer(CHECK_EVERY_S)->on_timeout([this, left] { _check_online(left - 1); });
    return;
  }
  AppUpdate* update = _update();
  if (!update) {
    // Without the sign-in service the answer is an empty list: the provider buttons stay disabled
    // and the status explains why.
    apply_providers({}, _online());
    return;
  }
  // The flow belongs to the service; its answer reaches only a live gate.
  QPointer<AuthGate> self(this);
  update->run(update->social_providers(), [self](const QJsonObject& providers) {
    // The connection is read again here, since it may have changed while the answer was on its
    // way.
    if (self && !self->_closed) self->apply_providers(providers, self->_online());
  });
}

// Replaces the previous answer as a whole. For example {"google": true, "email": false} while
// online enables Google, hides e-mail and clears the status; the same answer while offline leaves
// both disabled and shows the offline text. Clearing _loading also ends a poll that is still
// waiting on its timer.
void AuthGate::apply_providers(const QJsonObject& providers, bool online) {
  _loading = false;
  _online_seen = online;
  _providers.clear();
  // A value that is not a boolean counts as not offered.
  for (auto it = providers.begin(); it != providers.end(); ++it) _providers.insert(it.key(), it.value().toBool(false));
  _enable_available();
  if (rt::Button* email = _buttons.value(QStringLiteral("email"))) email->set_visible(_providers.value("email"));
  bool any = false;
  // The loop runs over the buttons, not the answer: a provider that has no button here does not
  // count, and the "no provider" text still appears.
  for (auto it = _buttons.cbegin(); it != _buttons.cend(); ++it) any = any || _providers.value(it.key());
  if (!online)
    _set_status(QString::fromUtf8(OFFLINE_TEXT), ui::UIKit::MUTED);
  else if (!any)
    _set_status(QString::fromUtf8(NO_PROVIDER_TEXT), ui::UIKit::MUTED);
  else
    _set_status(QString(), ui::UIKit::MUTED);
}

// Works from the remembered answer and connection state, so _login can call it after a failed
// attempt without asking the service again.
void AuthGate::_enable_available() {
  const bool online = _online_seen;
  for (auto it = _buttons.cbegin(); it != _buttons.cend(); ++it) {
    if (it.value()) it.value()->set_disabled(!(online && _providers.value(it.key())));
  }
}

// --- Sign-in ---------------------------------------------------------------------

void AuthGate::_login(const QString& provider) {
  // The method is public, so the guard is needed besides the disabled buttons; a second flow would
  // otherwise share the busy state of the first.
  if (_busy || _closed) return;
  if (provider == QLatin1String("email")) {
    // The e-mail dialog runs its own flow, so _busy is not set and the other buttons stay as they
    // are. Its success closes the gate only if the gate is still open and visible. The dialog sits
    // 100 above the gate's depth.
    rt::Node* host = _dialog_parent();
    QPointer<AuthGate> self(this);
    EmailLoginDialog::Options eo;
    eo.settings = _options.settings;
    eo.update = _options.update;
    eo.analytics = _options.analytics;
    EmailLoginDialog::open(
        host,
        [self](bool ok) {
          if (ok && self && !self->_closed && self->is_visible_in_tree()) self->close_gate();
        },
        z_index() + 100, eo);
    return;
  }
  AppUpdate* update = _update();
  if (!update) return;
  _busy = true;
  for (auto it = _buttons.cbegin(); it != _buttons.cend(); ++it) {
    if (it.value()) it.value()->set_disabled(true);
  }
  // The phone's native sign-in has its own way out.
  ZbkLogin* plugin = _options.plugin ? _options.plugin : ZbkLogin::instance();
  if (_cancel) _cancel->set_visible(plugin == nullptr);
  QPointer<AuthGate> self(this);
  // The status sink and the completion handler are separate callbacks that both run after this
  // function may have returned, so they share the result on the heap. It stays false if the flow
  // ends without a final report, which then counts as a failure.
  auto ok_seen = std::make_shared<bool>(false);
  AppUpdate::StatusSink sink(
      [self, ok_seen](const QString& text, bool done, bool ok) {
        if (!self) return;
        // Red is kept for a final failure; progress and success are gold.
        self->_set_status(text, done && !ok ? ui::UIKit::RED : ui::UIKit::GOLD);
        if (done) *ok_seen = ok;
      },
      this);
  update->run(update->social_login(provider, sink), [self, ok_seen] {
    const bool ok = *ok_seen;
    if (!self || self->_closed) return;
    // The flow has ended, so the lock and the cancel button go first, whatever the result. On
    // failure the sink's last text stays on screen while the available buttons come back.
    self->_busy = false;
    if (self->_cancel) self->_cancel->hide();
    if (ok) {
      if (Settings* s = self->_settings()) {
        s->set_value(LINKED_KEY, true);
        // Saved before the gate closes, so the next start already finds the account linked.
        s->save_settings();
      }
      self->close_gate();
    } else {
      self->_enable_available();
    }
  });
}

// --- Guest -----------------------------------------------------------------------

void AuthGate::_ask_guest() {
  if (_closed) return;
  rt::Control* dim = ui::Dialogs::modal(_dialog_parent(), QStringLiteral("JOGAR COMO VISITANTE"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  auto warning = ui::UIKit::label(
      QStringLiteral("Como visitante, o teu progresso (moedas, itens, ranking) fica só neste telemóvel e PERDE-SE se:\n"
                     "• ficares mais de %1 dias sem entrar no jogo;\n"
                     "• desinstalares o jogo ou apagares os dados;\n"
                     "• mudares de telemóvel.\n\n"
                     "Podes ligar a conta Google ou o teu e-mail mais tarde no Perfil.")
          .arg(GUEST_DAYS),
      24, ui::UIKit::TEXT, std::nullopt, rt::HAlign::LEFT);
  warning->set_autowrap(true);
  body->add_child(std::move(warning));
  auto go = ui::UIKit::button(QStringLiteral("CONTINUAR COMO VISITANTE"), ui::UIKit::GOLD, 76, 26);
  QPointer<AuthGate> self(this);
  // The dialog is the context of the connection, so the handler goes with it. The gate may have
  // closed meanwhile, for instance on a welcome message, so the dialog is closed first and the
  // gate is checked after that.
  connect(go.get(), &rt::BaseButton::pressed, dim, [self, dim] {
    ui::Dialogs::close(dim);
    if (!self || self->_closed) return;
    if (self->_options.analytics)
      self->_options.analytics->track(QStringLiteral("onboarding_completed"), {{"choice", "guest"}});
    self->close_gate();
  });
  body->add_child(std::move(go));
  auto back = ui::UIKit::button(QStringLiteral("VOLTAR"), ui::UIKit::PANEL_LIGHT, 68, 24);
  connect(back.get(), &rt::BaseButton::pressed, dim, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(back));
  // Fitting comes last, when the body holds all its rows.
  ui::Dialogs::fit(dim);
}

// --- Linked elsewhere and closing ---------------------------------------------------

void AuthGate::_on_message(const QJsonObject& msg) {
  if (_closed || msg.value(protocol::field::TYPE).toString() != QLatin1String("welcome")) return;
  // A message without a profile gives an undefined value through this chain, which the next check
  // treats as an empty list.
  const QJsonValue providers = msg.value(QStringLiteral("profile")).toObject().value(QStringLiteral("login_providers"));
  if (!non_empty_array(providers)) return;
  if (Settings* s = _settings()) {
    s->set_value(LINKED_KEY, true);
    s->save_settings();
  }
  close_gate();
}

void AuthGate::close_gate() {
  if (_closed) return;
  // Set before anything else, so a call that comes back in through hide() or a `closed` handler
  // does nothing.
  _closed = true;
  if (_options.net) disconnect(_options.net, &NetworkManager::message, this, &AuthGate::_on_message);
  hide();
  // The gate is freed later, not in this call, so it is still valid while `closed` is emitted
  // below.
  queue_free();
  emit closed();
}

}  // namespace zbk
