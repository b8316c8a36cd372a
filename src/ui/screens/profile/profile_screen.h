#pragma once
// The player's own profile: the nickname, the public id, the avatar picture
// (a linked account's photo or an owned catalogue avatar), the linked sign-in
// accounts with logout or the buttons that link a guest, the country, the
// badges and the official competitive standing with past seasons.
//
// The screen keeps nothing across openings: it reads the settings and the
// connection's last profile, shows the competitive data it holds at once and
// replaces it when the server's "competitive_profile" answer arrives. The
// sign-in flows run on while the app goes on; their reports reach the screen
// only while it exists.
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "kit/screen.h"
#include "runtime/box_container.h"
#include "runtime/grid_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"

namespace zbk {

namespace rt {
class Node;
}  // namespace rt
class App;
class AppUpdate;
class CosmeticsManager;
class PlayerConnection;
class RemoteContent;
class Settings;

class ProfileScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "PERFIL";
  static constexpr int NICKNAME_MAX = 16;
  static constexpr int NICKNAME_MIN = 2;
  static constexpr int GRID_COLUMNS = 6;
  static constexpr int GRID_AVATARS = 12;
  static constexpr const char* AVATAR_CATEGORY = "AVATAR";
  static constexpr const char* LINKED_NOTE =
      "O progresso fica guardado na tua conta. Para entrar com outra conta, carrega em SAIR.";
  static constexpr const char* GUEST_NOTE =
      "Estás a jogar como visitante: o progresso fica só neste telemóvel e perde-se se o apagares ou trocares de "
      "aparelho. Conecta a conta Google ou o teu e-mail para o guardar. Se a conta já tiver um perfil, entras nesse "
      "perfil.";
  static constexpr const char* COUNTRY_NOTE =
      "O país conta para o ranking nacional e não pode ser alterado aqui. Se estiver errado, contacta o suporte.";
  static constexpr const char* LOGOUT_TEXT =
      "Este telemóvel deixa de estar ligado à tua conta. A conta e o progresso ficam guardados: para voltares, entra "
      "outra vez com a mesma conta (Google ou e-mail).";

  // Pure rules.
  // The nickname to store for a typed text: trimmed, "" when it is shorter
  // than two code points.
  static QString nickname_to_store(const QString& typed);
  // The profile's "login_providers" as words; anything but an array is none.
  static QStringList providers_of(const QJsonObject& profile);
  // The linked view shows only with providers and a linked account.
  static bool shows_linked(const QJsonObject& profile, bool account_linked);
  static QString badge_text(const QString& badge);
  static QString provider_caption(const QString& provider);
  static QColor provider_color(const QString& provider);
  static QString provider_icon(const QString& provider);

  ProfileScreen();
  ~ProfileScreen() override;
  QString kind() const override { return QStringLiteral("ProfileScreen"); }
  QString screen_key() const override { return QStringLiteral("profile"); }

  // Opens the e-mail sign-in dialog over `parent`; `on_done(ok)` once.
  using EmailOpener = std::function<void(rt::Node* parent, std::function<void(bool ok)> on_done)>;
  // Set by the shell; "CONECTAR E-MAIL" opens nothing without it.
  EmailOpener email_opener;
  // Where the connection state is read; the connection's own when empty.
  std::function<bool()> online_check;

  // Actions.
  void on_message(const QJsonObject& msg);
  // The status callback of the sign-in flows.
  void on_status(const QString& text, bool done, bool ok);
  void use_avatar_instead();
  void connect_provider(const QString& provider);
  void open_email();
  void ask_logout();
  void logout();
  // The rebuilds.
  void rebuild_grid();
  void rebuild_account();
  void rebuild_competitive(const QJsonObject& data);
  void reload_nickname();

  // The parts, for the gallery and tests.
  rt::LineEdit* nickname_field() const { return _nickname; }
  rt::GridContainer* avatar_grid() const { return _grid; }
  rt::Label* status_label() const { return _status; }
  rt::BoxContainer* account_box() const { return _account; }
  rt::BoxContainer* competitive_box() const { return _competitive; }
  rt::BoxContainer* badge_box() const { return _badges; }
  rt::Control* logout_dialog() const { return _logout_dlg; }
  bool email_checked() const { return _email_checked; }
  bool account_linked_view() const { return _linked_view; }

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _build_badges();
  void _on_nickname_changed(const QString& text);
  void _ask_email_once();
  void _redraw_grid();
  bool _online() const;
  bool _shown() const;
  QJsonObject _profile() const;
  QString _country() const;
  App* _app() const;
  Settings* _settings() const;
  PlayerConnection* _net() const;
  AppUpdate* _update() const;
  RemoteContent* _content() const;
  CosmeticsManager* _cosmetics() const;

  QPointer<rt::LineEdit> _nickname;
  QPointer<rt::GridContainer> _grid;
  QPointer<rt::Label> _status;
  QPointer<rt::BoxContainer> _account;
  QPointer<rt::BoxContainer> _competitive;
  QPointer<rt::BoxContainer> _badges;
  QPointer<rt::Control> _logout_dlg;
  bool _email_checked = false;
  bool _linked_view = false;
  bool _built = false;
};

}  // namespace zbk
