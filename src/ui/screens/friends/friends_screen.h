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
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "kit/screen.h"
#include "runtime/base_button.h"
#include "runtime/button.h"
#include "runtime/control.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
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
class PlayerConnection;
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
