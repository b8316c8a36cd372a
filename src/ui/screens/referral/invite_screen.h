#pragma once
// The referral programme's invite screen: the player's own invite code and
// link with the ways to share it, the ladder of invite rewards with their
// claim state, the play-together reward and the friends the player invited.
//
// The server decides everything: the screen asks "referral_status" when it is
// built, on every change of the connection and after every inventory change
// (a claimed reward turns its row to received), and replaces all it shows
// with each answer. Offline, the loading line says so and what is already
// shown stays. A ready reward gets its claim button only once its entry is in
// the local reward inbox. Invited friends' names are drawn as written.
#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "kit/screen.h"
#include "runtime/box_container.h"
#include "runtime/label.h"

namespace zbk {

class App;
class Clipboard;
class GameConfig;
class PlayerConnection;
class RemoteContent;

class InviteScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "CONVIDAR AMIGOS";
  static constexpr const char* LOADING_TEXT = "A carregar…";
  static constexpr const char* OFFLINE_TEXT = "Liga-te à internet para veres os teus amigos.";
  static constexpr const char* INACTIVE_TEXT = "Os convites de amigos ainda não estão ativos. Volta em breve!";
  static constexpr const char* INTRO_TEXT =
      "Convida amigos que ainda não jogam. Quando um amigo joga %1 partidas online em %2 dias diferentes, ganhas %3 "
      "moedas e ele recebe %4 moedas de boas-vindas.";
  static constexpr const char* CODE_PREFIX = "O teu código de convite: ";
  static constexpr const char* SHARE_TEXT = "Joga Zembrik comigo! Instala pelo meu link e ganha moedas de boas-vindas:";
  static constexpr const char* NO_FRIENDS_TEXT = "Ainda não convidaste ninguém. Envia o teu link a um amigo!";
  static constexpr const char* CLAIMED_TEXT = "RECEBIDO ✓";

  // The texts of an invited friend's states.
  static const QHash<QString, QString>& STATE_TEXT();
  // The state's text; a state outside the table shows as sent.
  static QString state_text(const QString& state);
  // "%d moedas", "%d gemas" and each item's name (else "um item") joined by
  // " + "; "Em breve" for an empty reward. Item names come from `content`.
  static QString reward_text(const QJsonObject& reward, const RemoteContent* content);
  // "%d / %d": the smaller of have and need, then need.
  static QString progress_text(int have, int need);
  // The entry of the local reward inbox with that id; {} when it is not there.
  static QJsonObject inbox_entry(const RemoteContent* content, const QString& id);
  using ClaimMaker = std::function<std::unique_ptr<rt::Control>(const QJsonObject& entry)>;

  InviteScreen();
  ~InviteScreen() override;
  QString kind() const override { return QStringLiteral("InviteScreen"); }
  QString screen_key() const override { return QStringLiteral("invite"); }

  // The last "referral_status" answer.
  QJsonObject status;
  // Where the connection state is read; the connection's own when empty.
  std::function<bool()> online_check;
  // Where the link is copied; the process-wide clipboard when null.
  Clipboard* clipboard = nullptr;
  // The claim control of a ready row; the reward claim's button when empty.
  ClaimMaker make_claim;

  // Actions.
  void ask();
  void on_message(const QJsonObject& msg);
  void rebuild();
  void share_whatsapp();
  void copy_link();

  // The parts, for the gallery and tests.
  rt::BoxContainer* list() const { return _list; }
  rt::Label* loading_line() const { return _loading; }

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _add_text(const QString& text, const QColor& color, int size = 22, bool plain = false);
  void _add_heading(const QString& text);
  // The claim control of a ready reward whose inbox entry has arrived.
  std::unique_ptr<rt::Control> _claim_button(const QJsonObject& entry);
  void _add_reward_row(const QString& title, const QString& prize, int have, int need, const QString& state,
                       const QString& reward_id);
  bool _online() const;
  void _track(const QJsonObject& props);
  App* _app() const;
  PlayerConnection* _net() const;
  GameConfig* _config() const;
  RemoteContent* _content() const;

  QPointer<rt::BoxContainer> _list;
  QPointer<rt::Label> _loading;
  bool _built = false;
};

}  // namespace zbk
