#pragma once
// The player's own club: a feed of the members' achievements (newest first),
// the club chat (oldest first), the members, and for the owner the pending
// requests, the access settings and removing members; every member can
// leave. `club` is the own club's detail, set by the opener and replaced by
// every "clubs" reply; chat and feed pushes of this club append to it.
//
// A reply without an own club (left, or removed by the owner) closes the
// screen wherever it sits in the shell's stack: a match pushed over it stays.
// Nicknames, feed and chat texts come from players and are drawn as plain
// text.
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "kit/screen.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"

namespace zbk {

namespace protocol {
struct ClubsRequest;
}
class PlayerConnection;
class RankRow;

class ClubHomeScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr int CHAT_MAX = 200;
  static constexpr double TAB_HEIGHT = 64;
  static constexpr double MEMBER_ROW_HEIGHT = 104;
  static constexpr const char* OFFSET_KEY = "ranking.weekly.utc_offset_hours";
  static constexpr const char* CHAT_PLACEHOLDER = "Escreve uma mensagem ao clube";
  static constexpr const char* FEED_EMPTY =
      "Ainda não há conquistas. Aqui aparecem os membros que entram, ganham prémios, compram itens ou sobem ao pódio.";
  static constexpr const char* CHAT_EMPTY = "Ainda não há mensagens. Diz olá ao teu clube!";
  static constexpr const char* REQUESTS_EMPTY = "Não há pedidos à espera.";
  static constexpr const char* OWNER_ROLE = "Dono";

  // A member as a weekly row, for both club screens: numbered, the
  // owner's name starred, highlighted for the own player; it takes no press.
  static std::unique_ptr<RankRow> member_row(const QJsonObject& m, int position,
                                             PlayerConnection* connection = nullptr);
  // The feed icon of an entry's "kind".
  static QString feed_icon(const QString& kind);
  // "%02d/%02d %02d:%02d" (day, month, hour, minute) of `t` shifted by the offset, read as UTC.
  static QString bubble_time(double t, double offset_hours);

  ClubHomeScreen();
  ~ClubHomeScreen() override;
  QString kind() const override { return QStringLiteral("ClubHomeScreen"); }

  QJsonObject club;
  QString tab = QStringLiteral("feed");
  // The offset of the bubble times in hours; the configuration's (fallback 1) when empty.
  std::function<double()> utc_offset;

  bool is_owner() const { return _owner; }
  // Actions.
  void set_tab(const QString& tab);
  void on_message(const QJsonObject& msg);
  void redraw();
  void send_chat();
  rt::Control* open_leave();
  rt::Control* open_removal(const QJsonObject& member);
  rt::Control* open_access();

  // The parts, for the gallery and tests.
  rt::BoxContainer* content() const { return _content; }
  rt::LineEdit* chat_field() const { return _chat_field; }
  rt::Control* chat_row() const { return _chat_row; }
  rt::Label* head() const { return _head; }
  QStringList tab_keys() const;

 protected:
  void enter_tree() override;

 private:
  void _build();
  bool _send(protocol::ClubsRequest r);
  PlayerConnection* _net() const;
  QString _own_id() const;
  double _offset() const;
  void _bubbles(const QString& key, bool newest_first);
  void _members();
  void _requests();
  void _line(const QString& text);

  QPointer<rt::BoxContainer> _content;
  QPointer<rt::LineEdit> _chat_field;
  QPointer<rt::Control> _chat_row;
  QPointer<rt::Label> _head;
  QPointer<rt::BoxContainer> _tabs;
  bool _owner = false;
  bool _built = false;
};

}  // namespace zbk
