#pragma once
// The tournaments the game server runs: the list the player may see, a join
// by the tournament's six-character code, the creation dialog, and one
// tournament in detail (its code and share, the actions its state and the
// player's part allow, the players or the bracket, a live status line and the
// line of its verifiable draw). The static `notice` shows the tournament
// pushes the shell receives wherever the player is.
//
// The screen keeps no tournament state of its own beyond the last record: an
// action is a request, and the server's next record redraws the detail. The
// open tournament is subscribed while it shows; showing the list, opening
// another and leaving the screen end that subscription.
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "kit/screen.h"
#include "runtime/box_container.h"
#include "runtime/container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/scroll_container.h"

namespace zbk {

class App;
class Clipboard;
class PlayerConnection;

class TournamentScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "TORNEIOS";
  static constexpr int CODE_LENGTH = 6;
  static constexpr int NAME_CHARS = 40;
  static constexpr double ZOOM_MIN = 0.55;
  static constexpr double ZOOM_MAX = 1.4;
  static constexpr double ZOOM_STEP = 0.15;
  static constexpr double STATUS_REFRESH_S = 1.0;
  static constexpr const char* BAD_CODE_TOAST = "O código do torneio tem 6 letras/números.";
  static constexpr const char* OFFLINE_TEXT = "Liga-te à internet para veres os torneios.";
  static constexpr const char* EMPTY_TEXT = "Entra num torneio com o código que te enviaram, ou cria o teu.";
  static constexpr const char* PUBLIC_SWITCH = "Público (aparece na lista de todos; privado: só com o código)";
  // The configuration key of the WhatsApp share address, and its value when absent.
  static constexpr const char* SHARE_URL_KEY = "share.whatsapp_url";
  static constexpr const char* SHARE_URL_DEFAULT = "https://wa.me/";
  static inline const QColor WHATSAPP_GREEN = QColor(0x25, 0xd3, 0x66);
  static inline const QColor OWN_CARD = QColor(0x4a, 0x34, 0x10);  // dark amber

  // One button of the detail's action row.
  struct Action {
    QString caption;
    QString type;  // the request it sends, with the tournament's id
    QColor color;
    QString icon;
    bool operator==(const Action&) const = default;
  };

  // --- Pure rules ---
  static QString status_text(const QString& status);
  static QString table_text(const QString& status);
  // The red toast of a refusal; "" when this screen does not toast the code.
  static QString error_toast(const QJsonObject& error);
  // The code in a pasted text: the invite's own "Código do torneio:" line
  // first, else the first standalone word of six code characters; else "".
  static QString code_from_text(const QString& text);
  // The five lines of the invite.
  static QString invite_text(const QString& name, const QString& code);
  // A record's millisecond value less the time since it arrived, never below 0.
  static qint64 remaining_ms(const QJsonObject& record, const QString& key, qint64 elapsed_ms);
  // Whole seconds, rounded up.
  static int seconds_up(qint64 ms);
  // The status line of a record `elapsed_ms` after it arrived.
  static QString status_line(const QJsonObject& view, qint64 elapsed_ms);
  // The second line of a list card.
  static QString list_line(const QJsonObject& entry);
  // The action row of a record for the player `me`, in order.
  static QList<Action> actions(const QJsonObject& view, const QString& me);
  // The player's table in the record's rounds; {} when none.
  static QJsonObject own_table(const QJsonObject& view);
  // The lines of a table card's players, each with its mark once decided.
  struct SeatLine {
    QString text;
    bool muted = false;
    bool operator==(const SeatLine&) const = default;
  };
  static QList<SeatLine> seat_lines(const QJsonObject& table, bool final_round);
  // The audit lines (one before the draw, two after).
  static QStringList audit_lines(const QJsonObject& view);
  // The zoom one step down (-1) or up (+1), kept within its bounds.
  static double stepped_zoom(double zoom, int direction);

  TournamentScreen();
  ~TournamentScreen() override;
  QString kind() const override { return QStringLiteral("TournamentScreen"); }
  QString screen_key() const override { return QStringLiteral("tournament"); }

  // The data model.
  QString tournament_id;
  QJsonObject _view;
  qint64 _received_at = 0;
  QList<int> _sizes{16, 32, 64};
  bool _can_create = false;
  double _zoom = 1.0;
  bool _joining = false;
  QString _join_sent;  // the code of the pending join

  // Where the clipboard is read; the process-wide one when null.
  Clipboard* clipboard = nullptr;
  // Where the screen reads the connection state; the connection's own when empty.
  std::function<bool()> online_check;
  // The screen's monotonic milliseconds: its frames' time.
  qint64 now_ms() const { return _clock_ms; }

  // The list and the detail.
  void show_list();
  void open_tournament(const QString& id);
  void join_code(const QString& text);
  void paste_code();
  void apply_pasted(const QString& text);
  void open_create_dialog();
  void send_action(const QString& type);
  void watch_table(const QString& table_id);
  void change_zoom(int direction);
  void copy_invite();
  void share_whatsapp();
  void on_message(const QJsonObject& msg);
  void redraw_status();

  // The shell's tournament pushes, shown over whatever screen is up.
  static void notice(App* app, const QJsonObject& msg);

  // The parts, for the gallery and tests.
  rt::Label* status_label() const { return _status; }
  rt::Control* list_box() const { return _list_box; }
  rt::Control* detail_box() const { return _detail_box; }
  rt::LineEdit* code_field() const { return _code_field; }
  rt::Control* bracket_holder() const { return _bracket; }
  rt::ScrollContainer* bracket_scroll() const { return _bracket_scroll; }
  rt::Control* action_row() const { return _actions; }
  rt::Control* create_dialog() const { return _create_dlg; }

  void process(double dt) override;

 protected:
  void enter_tree() override;
  void exit_tree() override;

 private:
  void _build();
  void _request_again();
  void _set_status(const QString& text);
  void _draw_list(const QJsonArray& tournaments);
  void _draw_detail();
  void _draw_head(rt::BoxContainer* box);
  void _draw_actions(rt::BoxContainer* box);
  void _draw_players(rt::BoxContainer* box);
  void _draw_bracket(rt::BoxContainer* box);
  std::unique_ptr<rt::Control> _table_card(const QJsonObject& table, bool final_round, bool own, bool still_in);
  void _apply_zoom();
  void _on_update(const QJsonObject& record);
  void _unsubscribe();
  bool _online() const;
  QString _my_id() const;
  bool _send(const QJsonObject& msg);
  void _toast(const QString& text, bool red = true);
  App* _app() const;
  PlayerConnection* _net() const;
  Clipboard& _clipboard() const;

  QPointer<rt::Label> _status;
  QPointer<rt::BoxContainer> _list_box;
  QPointer<rt::BoxContainer> _detail_box;
  QPointer<rt::LineEdit> _code_field;
  QPointer<rt::Control> _bracket;
  QPointer<rt::ScrollContainer> _bracket_scroll;
  QPointer<rt::Control> _actions;
  QPointer<rt::Control> _create_dlg;
  QPointer<App> _shell;  // the App that held the screen, for the leave
  qint64 _clock_ms = 0;
  double _refresh = 0;
  bool _built = false;
};

// The bracket at the screen's zoom: its minimum is the scaled bracket's, so a
// scroll area around it scrolls over the size shown.
class BracketHolder : public rt::Container {
  Q_OBJECT

 public:
  QString kind() const override { return QStringLiteral("BracketHolder"); }
  double zoom() const { return _zoom; }
  void set_zoom(double z);
  QSizeF minimum_size() const override;
  void layout_children() override;

 private:
  double _zoom = 1.0;
};

}  // namespace zbk
