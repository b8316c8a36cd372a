#pragma once
// Private tables: the player creates a table with its rules and stake, or
// joins one by its five-character code (or by any text that holds an invite
// link), then waits in the table's waiting room while others join, and the
// host starts the match, which the server runs as a match of mode "private".
//
// The table lives on the server; the screen keeps the last copy it was sent
// and replaces it whole with every update. A join asked for while offline is
// kept and run at the first refresh that finds the connection up. Leaving
// clears the table on screen at once; a "room_leave" that could not be sent
// (the connection was being re-established) is sent after the next welcome,
// so the player does not stay seated on the server.
//
// The waiting room also carries the table's text chat (shown only as the
// server echoes it), its voice channel, the share of the table and, for the
// host, invitations by public player number with their answers.
#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

#include "kit/icon_button.h"
#include "kit/screen.h"
#include "kit/touch_scroll.h"
#include "net/table_voice.h"
#include "runtime/base_button.h"
#include "runtime/button.h"
#include "runtime/control.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/task.h"
#include "ui/screens/common/stake_picker.h"

namespace zbk {

namespace rt {
class BaseButton;
class BoxContainer;
class Label;
class LineEdit;
}  // namespace rt
class App;
class Clipboard;
class EventTracker;
class GameConfig;
class PlayerConnection;
class RemoteContent;
class Settings;
class StakePicker;

class FriendsScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr double FRIEND_POLL_S = 5.0;
  static constexpr int CODE_FIELD_MAX = 400;  // room for a whole pasted link
  static constexpr const char* TITLE = "JOGAR COM AMIGOS";
  static constexpr const char* OFFLINE_TEXT = "Sem ligação ao servidor. As mesas privadas precisam de internet.";
  static constexpr const char* RECONNECT_TEXT = "A religar ao servidor…";
  static constexpr const char* BAD_CODE_TOAST = "O código tem 5 caracteres";
  // The waiting room's social parts.
  static constexpr int CHAT_KEEP = 30;
  // The chat list's least height, in one column and beside the table.
  static constexpr double CHAT_MIN_HEIGHT = 290;
  static constexpr double CHAT_MIN_HEIGHT_WIDE = 140;
  static constexpr const char* CHAT_PLACEHOLDER = "Escreve uma mensagem…";
  static constexpr const char* CHAT_HINT = "Conversa com quem já está na mesa enquanto esperam.";
  static constexpr int ID_DIGITS = 8;
  static constexpr int ID_FIELD_MAX = 40;
  static constexpr int ID_PASTE_MIN = 4;
  static constexpr int INVITE_LINES = 6;
  static constexpr const char* ID_PLACEHOLDER = "ID do jogador (8 números)";
  // The configuration key of the WhatsApp share address, and its value when absent.
  static constexpr const char* SHARE_URL_KEY = "share.whatsapp_url";
  static constexpr const char* SHARE_URL_DEFAULT = "https://wa.me/";
  static inline const QColor WHATSAPP_GREEN = QColor(0x25, 0xd3, 0x66);

  // A small portrait beside a chat bubble; redraws when downloaded art arrives.
  class ChatAvatar : public rt::Control {
   public:
    QString kind() const override { return QStringLiteral("ChatAvatar"); }
    int avatar = 0;
    QJsonObject skins;
    QColor ring = Qt::white;
    // Where "asset ready" comes from; the process-wide content service when null.
    RemoteContent* content = nullptr;

   protected:
    void enter_tree() override;
    void exit_tree() override;
    void draw(rt::Canvas& canvas) override;

   private:
    QMetaObject::Connection _ready;
  };

  // The toast for a refused request, by the error's code; "" when the table has none.
  static QString error_text(const QString& code);
  // The text of an "error" push: the table's, else a non-empty "message", else the code.
  static QString error_toast(const QJsonObject& msg);
  // The settings line of a table record.
  static QString settings_line(const QJsonObject& room);
  // Members whose "online" is true (default true).
  static int ready_count(const QJsonObject& room);
  // The start button's label (led by the icon's blanks) and whether it is enabled.
  static QString start_label(const QJsonObject& room);
  static bool start_enabled(const QJsonObject& room);
  // The table's link: the default content address, "/mesa/" and the code.
  static QString invite_link(const QString& code);
  // The six lines of the table's invite text.
  static QString invite_text(const QString& code);
  // `address` with `text` as its "text" query parameter, encoded as one
  // component; an empty URL unless the address is a well-formed https one.
  static QUrl share_url(const QString& address, const QString& text);
  // The digits 0 to 9 of `text`, at most the first 8.
  static QString id_digits(const QString& text);
  // The text of an invitation state; the state itself when it has none.
  static QString invite_state_text(const QString& state);
  // One line of the invitation status list for the answer about `public_id`.
  static QString invite_line(const QString& public_id, const QJsonObject& answer);

  FriendsScreen();
  ~FriendsScreen() override;
  QString kind() const override { return QStringLiteral("FriendsScreen"); }
  QString screen_key() const override { return QStringLiteral("friends"); }
  QJsonObject carried_fields() const override;
  // players, pieces, world_loop, entry, invite_friend, join_code (joined once built).
  void take_fields(const QJsonObject& fields);

  // Creation choices.
  int players = 2;  // 2, 4 or 22 (two teams of 2)
  int pieces = 4;
  bool world_loop = true;
  int64_t entry = 0;
  // The last table record; empty while no table is held.
  QJsonObject room;
  // {"player_id", "nickname"}: invited as soon as the player hosts a table.
  QJsonObject invite_friend;
  QString _pending_join;

  // Where the clipboard is read; the process-wide one when null.
  Clipboard* clipboard = nullptr;
  // Where the screen reads the connection state; the connection's own when empty.
  std::function<bool()> online_check;
  // Makes the table's voice; a plain one over the process-wide services when empty.
  std::function<std::unique_ptr<TableVoice>()> make_table_voice;
  // The click of another's chat line; the audio service's when empty.
  std::function<void()> play_click;

  // Joins the table named by a code or a text holding an invite link.
  void join_code(const QString& text);
  void create_table();
  void paste_code();
  // Applies a pasted text to the code field.
  void apply_pasted(const QString& text);
  void start_match();
  void open_rules();
  void ask_leave();
  void leave_table();
  void on_message(const QJsonObject& msg);

  // The chat: sends the field's cleaned text; redraws from the table's "chat".
  void send_chat();
  void redraw_chat();
  // The share row.
  void copy_invite();
  void share_whatsapp();
  // Invitations by public number (host only).
  void paste_public_id();
  void apply_pasted_id(const QString& text);
  void invite_by_number();
  // Answers by public number: {"nickname", "state", "at"}; kept for the screen's life.
  const QHash<QString, QJsonObject>& id_invites() const { return _id_invites; }
  // The status lines as shown, newest first.
  QStringList invite_status_lines() const;
  // The voice channel follows the held table ("room:" and the code), none without one.
  void align_voice();
  TableVoice* voice() const { return _voice; }

  bool is_host() const;
  bool in_table() const { return !room.isEmpty(); }
  QString code() const { return room.value(QStringLiteral("code")).toString(); }

  // The parts, for the gallery and tests.
  rt::Control* create_box() const { return _create_box; }
  rt::Control* join_box() const { return _join_box; }
  rt::Control* waiting_room() const { return _waiting; }
  rt::Control* offline_box() const { return _offline; }
  rt::LineEdit* code_field() const { return _code_field; }
  rt::Label* code_label() const { return _code_label; }
  rt::Label* settings_label() const { return _settings_label; }
  rt::Label* reconnect_label() const { return _reconnect_label; }
  rt::Button* start_button() const { return _start; }
  rt::BaseButton* rules_button() const { return _rules; }
  rt::BoxContainer* seat_list() const { return _seats; }
  StakePicker* picker() const { return _picker; }
  // The rules and leave dialogs while they show.
  rt::Control* rules_dialog() const { return _rules_dlg; }
  rt::Control* three_dialog() const { return _three_dlg; }
  rt::Control* leave_dialog() const { return _leave_dlg; }
  // A "room_leave" still to be sent after the next welcome ("" when none).
  QString unsent_leave() const { return _unsent_leave; }
  rt::LineEdit* chat_field() const { return _chat_field; }
  rt::BoxContainer* chat_rows() const { return _chat_rows; }
  ui::TouchScroll* chat_scroll() const { return _chat_scroll; }
  rt::Control* share_row() const { return _share_row; }
  rt::Control* invite_row() const { return _host_invite; }
  rt::LineEdit* id_field() const { return _id_field; }
  rt::BoxContainer* invite_status() const { return _invite_status; }
  ui::IconButton* mic_button() const { return _mic_button; }
  ui::IconButton* sound_button() const { return _sound_button; }
  rt::Label* voice_status() const { return _voice_status; }
  // Whether the waiting room stands in two columns (a landscape screen).
  bool wide_layout() const { return _wide; }

  void process(double dt) override;
  void refresh_visibility();

 protected:
  void enter_tree() override;
  void exit_tree() override;

 private:
  void _build();
  void _build_create(rt::BoxContainer* column);
  void _build_join(rt::BoxContainer* column);
  void _build_waiting(rt::BoxContainer* column);
  void _build_offline(rt::BoxContainer* column);
  // Frees every child of `parent` at once.
  static void _clear_children(rt::Node* parent);
  void _build_share(rt::BoxContainer* box);
  void _build_invite(rt::BoxContainer* box);
  void _build_voice(rt::BoxContainer* box);
  void _build_chat(rt::BoxContainer* box);
  void _arrange(bool wide);
  // The chat (friends_screen_chat.cpp).
  void _on_room_chat(const QJsonObject& msg);
  void _add_line(const QJsonObject& line);
  std::unique_ptr<rt::Control> _bubble(const QJsonObject& line) const;
  QJsonObject _member_of(const QString& player_id) const;
  void _scroll_chat_to_end();
  rt::Task<> _scroll_chat_later(int ticket);
  // Invitations (friends_screen_invites.cpp).
  void _on_invite_status(const QJsonObject& msg);
  void _draw_invite_status();
  void _invite_chosen_friend();
  // Voice (friends_screen_voice.cpp).
  void _end_voice();
  void _update_voice_row();
  void _draw_room();
  void _on_room_update(const QJsonObject& new_room);
  void _clear_room();
  void _send_start();
  void _send_leave(const QString& code);
  void _poll_friends();
  bool _online() const;
  QString _my_id() const;
  bool _reconnecting() const;
  bool _visible_on_top() const;
  bool _send(const QJsonObject& msg);
  void _track(const QString& event, const QJsonObject& props);
  void _toast(const QString& text, bool red = true);
  QJsonObject _my_skins() const;
  App* _app() const;
  Settings* _settings() const;
  PlayerConnection* _net() const;
  GameConfig* _config() const;
  RemoteContent* _content() const;
  Clipboard& _clipboard() const;
  void _click() const;
  double _now() const;

  QPointer<rt::Control> _create_box;
  QPointer<rt::Control> _join_box;
  QPointer<rt::Control> _waiting;
  QPointer<rt::Control> _offline;
  QPointer<rt::LineEdit> _code_field;
  QPointer<rt::Label> _code_label;
  QPointer<rt::Label> _settings_label;
  QPointer<rt::Label> _reconnect_label;
  QPointer<rt::Button> _start;
  QPointer<rt::BaseButton> _rules;
  QPointer<rt::BoxContainer> _seats;
  QPointer<rt::Control> _host_invite;
  QPointer<rt::Control> _head;
  QPointer<rt::Control> _share_row;
  QPointer<rt::Control> _voice_row;
  QPointer<rt::Control> _chat_box;
  QPointer<rt::Control> _leave;
  QPointer<rt::BoxContainer> _columns;  // the two columns of a wide waiting room
  QPointer<rt::BoxContainer> _left;
  QPointer<rt::BoxContainer> _right;
  QPointer<rt::Control> _chat_list;  // the frame around the scrolling bubbles
  QPointer<rt::LineEdit> _chat_field;
  QPointer<rt::BoxContainer> _chat_rows;
  QPointer<ui::TouchScroll> _chat_scroll;
  QPointer<rt::Label> _chat_hint;
  QPointer<rt::LineEdit> _id_field;
  QPointer<rt::BoxContainer> _id_row;  // the field, "COLAR" and "CONVIDAR"
  QPointer<rt::BoxContainer> _invite_status;
  QPointer<ui::IconButton> _mic_button;
  QPointer<ui::IconButton> _sound_button;
  QPointer<rt::Label> _voice_status;
  QPointer<TableVoice> _voice;
  QHash<QString, QJsonObject> _id_invites;
  QHash<QString, qint64> _invite_arrival;  // ties of "at" go by arrival
  qint64 _arrivals = 0;
  int _chat_scroll_ticket = 0;
  bool _wide = false;
  QPointer<StakePicker> _picker;
  QPointer<rt::Control> _rules_dlg;
  QPointer<rt::Control> _three_dlg;
  QPointer<rt::Control> _leave_dlg;
  QPointer<App> _shell;  // the App that held the screen, for the leave toast
  QString _initial_join;
  QString _unsent_leave;
  QString _left_code;  // a table left here: its late updates are not taken back
  double _poll_timer = 0;
  bool _built = false;
};

}  // namespace zbk
