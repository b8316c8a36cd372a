#pragma once
// The friends screen of the bottom navigation: incoming friend requests with
// their accept button, the player's friends by presence (playing, online,
// offline), a friend request by public number, a name filter, and per friend
// the profile, an invitation to a private table or watching the match the
// friend plays. `open_profile` is the player profile dialog other screens
// open too.
//
// Everything shown comes from the server's last "friends_list", kept whole
// and replaced by the next; the screen keeps nothing between visits. It asks
// for the list when built, on every change of the connection, after each
// "friends_changed" and every 15 s while it is on top (on the frame clock, so
// a screen that comes back after that long asks at once).
//
// A friend request or a watch request toasts at once; the server's refusal of
// it (a mistyped number, a match that cannot be watched) follows as a red
// toast while this screen is on top, so a typing error never reads as success.
// Names come from other players and are drawn as they are, never translated.
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "kit/screen.h"
#include "runtime/base_button.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"

namespace zbk {

namespace rt {
class Canvas;
class Node;
}  // namespace rt
class App;
class GameConfig;
class PlayerConnection;

class SocialScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr double REFRESH_S = 15.0;
  static constexpr int ID_FIELD_MAX = 40;
  static constexpr int FILTER_MAX = 40;
  static constexpr const char* TITLE = "AMIGOS";
  static constexpr const char* NAV_ENTRY = "Amigos";
  static constexpr const char* ID_PLACEHOLDER = "ID do jogador (8 números)";
  static constexpr const char* FILTER_PLACEHOLDER = "Filtrar amigos pelo nome";
  static constexpr const char* REFERRAL_BUTTON = "CONVIDAR AMIGOS · GANHA PRÉMIOS";
  static constexpr const char* REFERRALS_KEY = "launch.player_referrals_enabled";
  static constexpr const char* OFFLINE_TEXT = "Liga-te à internet para veres os teus amigos.";
  static constexpr const char* NO_MATCH_TEXT = "Nenhum amigo com esse nome.";
  static constexpr const char* EMPTY_TEXT =
      "Ainda não tens amigos. Adiciona pelo ID ou toca no avatar de um jogador durante a partida.";
  static constexpr const char* EMPTY_ID_TOAST = "Escreve o ID do jogador (vê-se no perfil dele)";
  static constexpr const char* OWN_ID_TOAST = "Esse é o teu próprio ID";
  static constexpr const char* SENT_TOAST = "Pedido de amizade enviado";
  static constexpr const char* REQUESTS_TITLE = "PEDIDOS DE AMIZADE";
  static constexpr const char* FRIENDS_TITLE = "OS TEUS AMIGOS (%1)";
  static constexpr const char* REQUEST_STATUS = "Pedido de amizade";
  static constexpr const char* LOADING_TEXT = "A carregar…";
  static constexpr const char* UNAVAILABLE_TEXT = "Perfil indisponível.";
  static inline const QColor AMBER = QColor(0xff, 0xb3, 0x2e);

  // One friend or request, drawn by hand: the avatar in its frame, the flag,
  // the nickname in bold and a dot with the presence word; the panel
  // brightens under the pointer and while held. A request row takes no press.
  class FriendRow : public rt::BaseButton {
   public:
    static constexpr double HEIGHT = 96;
    FriendRow(QJsonObject record, bool request);
    QString kind() const override { return QStringLiteral("FriendRow"); }
    const QJsonObject& record() const { return _record; }
    bool is_request() const { return _request; }
    // The status word and its colour.
    QString status_text() const;
    QColor status_color() const;

   protected:
    void enter_tree() override;
    void draw(rt::Canvas& canvas) override;

   private:
    QJsonObject _record;
    bool _request = false;
  };

  // Pure rules.
  // 0 playing, 1 online, 2 offline.
  static int presence_rank(const QJsonObject& f);
  // The friends whose lower-case nickname holds `filter` (trimmed, lower
  // case; all when empty), playing first, then online, then the rest, each
  // group by lower-case nickname.
  static QJsonArray shown_friends(const QJsonArray& friends, const QString& filter);
  static bool can_invite(const QJsonObject& f);
  static bool can_watch(const QJsonObject& f);
  // Refusals of a friend request or a watch request that are toasted.
  static bool is_refusal(const QString& code);
  static bool is_request_refusal(const QString& code);
  // The toast of a refusal: the server's message, else the code.
  static QString refusal_text(const QJsonObject& error);

  // The profile dialog over `parent` for a record holding "player_id" and
  // "nickname" (and maybe "avatar", "skins", "country"). It asks the server
  // through `connection` (else the connection of the screen under `parent`,
  // else the process-wide one) and lives until closed. Returns its dim layer.
  static rt::Control* open_profile(rt::Node* parent, const QJsonObject& f, PlayerConnection* connection = nullptr);

  SocialScreen();
  ~SocialScreen() override;
  QString kind() const override { return QStringLiteral("SocialScreen"); }
  QString screen_key() const override { return QStringLiteral("social"); }

  // Where the connection state is read; the connection's own when empty.
  std::function<bool()> online_check;

  // Actions.
  void request_list();
  void add_by_id();
  void accept(const QString& player_id);
  void open_actions(const QJsonObject& f);
  void watch(const QJsonObject& f);
  void invite(const QJsonObject& f);
  void on_message(const QJsonObject& msg);
  void redraw_list();

  // The kept "friends_list" message.
  const QJsonObject& list() const { return _list; }
  // The parts, for the gallery and tests.
  rt::LineEdit* id_field() const { return _id_field; }
  rt::LineEdit* filter_field() const { return _filter_field; }
  rt::BoxContainer* rows() const { return _rows; }
  rt::Control* referral_button() const { return _referral; }
  rt::Control* actions_dialog() const { return _actions_dlg; }
  double refresh_timer() const { return _timer; }

  void process(double dt) override;

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _add_line(const QString& text, const QColor& color, bool bold = false);
  bool _online() const;
  bool _on_top() const;
  bool _send(const QJsonObject& msg);
  void _toast(const QString& text, bool red);
  App* _app() const;
  PlayerConnection* _net() const;
  GameConfig* _config() const;

  QJsonObject _list;
  QPointer<rt::LineEdit> _id_field;
  QPointer<rt::LineEdit> _filter_field;
  QPointer<rt::BoxContainer> _rows;
  QPointer<rt::Control> _referral;
  QPointer<rt::Control> _actions_dlg;
  double _timer = 0;
  bool _built = false;
};

}  // namespace zbk
