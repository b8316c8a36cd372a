#pragma once
// Public online play: the player picks the table (2 or 4 players, teams of
// 2 x 2 with 4, 3 or 4 pieces, a stake), sees how many people sit at tables
// of that kind, joins the server's matchmaking queue, watches the seats fill,
// sees the start countdown, and is offered the computer or friends when the
// wait grows long. The server's "match_start" is handed to a network match
// source and the shell opens the match screen.
//
// Every wait runs on the frame clock: the wait clock advances by the frame's
// delta, the countdown ends at a frame-clock time. A search the client ends
// itself (cancel, time-out) stays "leaving" until the server's "queue_left",
// because the server may already have seated the player; a match start in
// that state is opened like any other.
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "kit/screen.h"
#include "runtime/base_button.h"
#include "runtime/control.h"
#include "runtime/label.h"
#include "ui/screens/common/stake_picker.h"
#include "ui/screens/online/table_lobby.h"

namespace zbk {

namespace rt {
class BaseButton;
class BoxContainer;
class Label;
}  // namespace rt
class App;
class EventTracker;
class GameConfig;
class PlayerConnection;
class Settings;

class OnlineScreen : public ui::Screen {
  Q_OBJECT

 public:
  // The waiting animation: a design sprite sheet when one is configured,
  // else four discs in the seat colours circling a rocking die.
  class Spinner : public rt::Control {
   public:
    static constexpr double BASE_HEIGHT = 220;
    struct Sheet {
      int columns = 1;
      int rows = 1;
      int frames = 1;
      std::vector<int> durations_ms;  // used only when one per frame with a positive total
      // The cell shown `t` seconds in.
      int frame_at(double t) const;
    };
    // The sheet parameters of "design.matchmaking_anim.params" (not an object: none).
    static Sheet parse_sheet(const QString& json);

    Spinner();
    QString kind() const override { return QStringLiteral("OnlineSpinner"); }
    void process(double dt) override;
    void draw(rt::Canvas& canvas) override;
    double time() const { return _t; }

   private:
    double _t = 0;
    QString _params_text;
    Sheet _sheet;
    double _built_height = BASE_HEIGHT;
  };

  // The big countdown number over the seats.
  class Countdown : public rt::Control {
   public:
    Countdown();
    QString kind() const override { return QStringLiteral("OnlineCountdown"); }
    void draw(rt::Canvas& canvas) override;
    int number = 0;
    double scale = 1.0;
  };

  static constexpr double COUNTS_EVERY_S = 5.0;
  static constexpr const char* SEARCH_TEXT = "À procura de jogadores...";
  static constexpr const char* KEEP_SEARCHING_TEXT = "Continuamos procurando um adversário.";
  static constexpr const char* LONG_WAIT_TEXT =
      "A procura está a demorar. Podes continuar, jogar contra IA ou convidar amigos.";
  static constexpr const char* TIMEOUT_TOAST = "A procura terminou. Tenta novamente ou escolhe IA/amigos.";
  static constexpr const char* OFFLINE_TEXT =
      "A aguardar ligação ao jogo.\nVamos tentar novamente automaticamente. Podes jogar em treino enquanto esperas.";

  OnlineScreen();
  ~OnlineScreen() override;
  QString kind() const override { return QStringLiteral("OnlineScreen"); }
  QString screen_key() const override { return QStringLiteral("online"); }
  QJsonObject carried_fields() const override;
  // competition, players, pieces, stake, auto_search.
  void take_fields(const QJsonObject& fields);

  // Set by the opener.
  QString competition = QStringLiteral("ranked");
  int players = 2;
  int pieces = 4;
  int64_t stake = 500;
  bool auto_search = false;

  // Where the screen reads the connection state; the connection's own when empty.
  std::function<bool()> online_check;

  // State, readable by views and tests.
  bool searching = false;
  bool leaving = false;  // a search ended here, the server's "queue_left" still due
  bool team = false;
  double elapsed = 0;
  double offer_block = 0;
  bool fallback_shown = false;
  bool long_wait = false;
  int wait_reports = 0;
  QString alternative;
  int64_t countdown_end = 0;
  int countdown_shown = 0;
  QJsonObject counts;

  void start_search();
  void cancel();
  void choose_alternative(const QString& choice);
  void keep_waiting();
  void ask_counts();
  void on_message(const QJsonObject& msg);

  // The parts, for views, the gallery and tests.
  StakePicker* picker() const { return _picker; }
  TableLobby* lobby() const { return _lobby; }
  rt::Control* setup_view() const { return _setup; }
  rt::Control* wait_view() const { return _wait; }
  rt::Control* offline_view() const { return _offline; }
  rt::Control* offer() const { return _offer; }
  rt::Label* wait_label() const { return _wait_label; }
  rt::Label* clock_label() const { return _clock_label; }
  rt::Label* count_label() const { return _count_label; }
  Countdown* countdown() const { return _countdown; }
  rt::BaseButton* play_button() const { return _play; }
  rt::BaseButton* ai_offer_button() const { return _offer_ai; }
  QJsonObject metric() const;

  void process(double dt) override;

 protected:
  void enter_tree() override;
  void exit_tree() override;

 private:
  void _build();
  void _build_setup(rt::BoxContainer* body);
  void _build_wait(rt::BoxContainer* body);
  void _arrange_wait(bool wide);
  void _build_offline(rt::BoxContainer* body);
  void _select_wanted_stake();
  void _refresh_views();
  void _redraw_counts();
  void _update_countdown();
  void _clear_countdown();
  void _start_alternative(const QString& choice);
  void _on_match_start(const QJsonObject& msg);
  bool _online() const;
  bool _team_on() const { return players == 4 && team; }
  bool _send(const QJsonObject& msg);
  void _track(const QString& event, const QJsonObject& props);
  int64_t _now_ms() const;
  App* _app() const;
  Settings* _settings() const;
  GameConfig* _config() const;
  PlayerConnection* _net() const;

  QPointer<rt::Control> _setup;
  QPointer<rt::Control> _wait;  // the wait view's scroll
  QPointer<rt::BoxContainer> _wait_view;
  QPointer<rt::BoxContainer> _wait_columns;
  QPointer<rt::BoxContainer> _wait_left;
  QPointer<rt::BoxContainer> _wait_right;
  QPointer<rt::Control> _spinner;
  QPointer<rt::Control> _cancel;
  bool _wait_wide = false;
  QPointer<rt::Control> _offline;
  QPointer<rt::Control> _offer;
  QPointer<StakePicker> _picker;
  QPointer<TableLobby> _lobby;
  QPointer<rt::Label> _wait_label;
  QPointer<rt::Label> _clock_label;
  QPointer<rt::Label> _count_label;
  QPointer<rt::Label> _balance_label;
  QPointer<rt::BaseButton> _play;
  QPointer<rt::BaseButton> _offer_ai;
  QPointer<Countdown> _countdown;
  QMetaObject::Connection _settings_link;
  int64_t _wanted_stake = 500;  // the stake worked out at build, before the balance decides
  double _counts_timer = 0;
  bool _built = false;
};

}  // namespace zbk
