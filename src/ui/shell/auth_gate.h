#pragma once
// The full-window sign-in gate shown after the launch screen on an
// installation whose account is not linked: Google (Facebook when the build
// enables it) or e-mail, or play as a guest. It covers everything at depth
// 3500 and stops the pointer; dialogs it opens on the App sit above it.
//
// `closed` is emitted once, when the gate goes (signed in, found linked
// elsewhere, or guest chosen); the gate then frees itself. Provider loading
// waits on the frame clock, so a gate that left the tree stops waiting, and
// every awaited answer is dropped once the gate is gone.
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include "kit/auth_gate.h"

namespace zbk {

namespace rt {
class Button;
class Label;
}  // namespace rt
class AppUpdate;
class EventTracker;
class GameConfig;
class NetworkManager;
class Settings;
class ZbkLogin;

struct AuthGateOptions {
  Settings* settings = nullptr;   // the process-wide one when null
  GameConfig* config = nullptr;   // the process-wide one when null
  NetworkManager* net = nullptr;  // no connection: the gate stays offline
  AppUpdate* update = nullptr;    // the sign-in flows; the process-wide one when null
  EventTracker* analytics = nullptr;
  ZbkLogin* plugin = nullptr;  // the phone plugin; ZbkLogin::instance() when null
  // The parent of the dialogs the gate opens (the App); the gate's parent when null.
  rt::Node* dialog_parent = nullptr;
};

class AuthGate : public ui::AuthGate {
  Q_OBJECT

 public:
  using Options = AuthGateOptions;

  // Days of absence after which a guest's progress is lost.
  static constexpr int GUEST_DAYS = 3;
  static constexpr int PROVIDER_CHECKS = 30;
  static constexpr double CHECK_EVERY_S = 0.5;
  static constexpr const char* BACKGROUND = "#0b1022";
  static constexpr const char* CONNECTING_TEXT = "A ligar ao servidor…";
  static constexpr const char* OFFLINE_TEXT =
      "Sem ligação ao servidor. Podes jogar como visitante e ligar a conta mais tarde no Perfil.";
  static constexpr const char* NO_PROVIDER_TEXT =
      "O login com Google estará disponível em breve. Por agora, joga como visitante.";

  explicit AuthGate(Options options = {});
  ~AuthGate() override;
  QString kind() const override { return QStringLiteral("AuthGate"); }

  // The rule: outside the admin preview and off a headless display, shown
  // while the device is not marked linked and the profile lists no provider.
  static bool should_show(bool preview, bool headless, bool linked, const QJsonValue& login_providers);
  // The rule over the live services. The client never runs on a headless
  // display (that is the server role), so an offscreen client asks too.
  static bool should_show(const Settings* settings, const GameConfig* config, const NetworkManager* net);

  // provider ("google", "facebook", "email") → whether the back end offers it.
  const QHash<QString, bool>& providers() const { return _providers; }
  bool busy() const { return _busy; }
  QString status() const { return _status; }
  bool loading() const { return _loading; }
  rt::Button* button(const QString& provider) const;
  rt::Button* cancel_button() const;
  rt::Button* guest_button() const;

  // The answer of the provider loading: buttons, the e-mail row and the status.
  void apply_providers(const QJsonObject& providers, bool online);

  void _login(const QString& provider);
  // The guest warning; its "CONTINUAR COMO VISITANTE" closes the gate.
  void _ask_guest();
  // Stops listening, emits `closed` and frees the gate; once.
  void close_gate();

 signals:
  void closed();

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _check_online(int left);
  void _enable_available();
  void _set_status(const QString& text, const QColor& color);
  void _on_message(const QJsonObject& msg);
  rt::Node* _dialog_parent() const;
  Settings* _settings() const;
  GameConfig* _config() const;
  AppUpdate* _update() const;
  bool _online() const;

  Options _options;
  QHash<QString, QPointer<rt::Button>> _buttons;
  QHash<QString, bool> _providers;
  QPointer<rt::Button> _cancel;
  QPointer<rt::Button> _guest;
  QPointer<rt::Label> _status_label;
  QString _status;
  bool _busy = false;
  bool _loading = false;
  bool _online_seen = false;  // online when the providers came
  bool _started = false;
  bool _closed = false;
};

}  // namespace zbk
