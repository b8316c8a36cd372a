#pragma once
// The client's root: a full-window element that owns the screen stack (the
// home menu at its root, never popped) and the toast layer, runs the start-up
// road, starts every kind of local match, and shows the update,
// required-update and retired-version cards.
//
// Screens are made by key through one registry; a key whose screen is not
// built opens nothing and says so in one log line. Every wait is a node timer
// or a deferred call on the frame clock. Layers use the runtime's absolute
// depth: dialogs 3000, toasts 4000 (the toast layer is always the last
// child), the retired card 4500.
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "kit/screen_services.h"
#include "runtime/control.h"
#include "runtime/task.h"
#include "services/app_shell.h"

class QRandomGenerator;

namespace zbk {

class AppUpdate;
class AppUpdateView;
class AuthGate;
class StartupScreen;
class ContentUpdateOverlay;
class Clipboard;
class Clock;
class ContentSyncView;
class EventTracker;
class GameConfig;
class GameScreen;
class LocalMatchSource;
class TutorialMatchSource;
class SoundLabSource;
class MatchSource;
class NetworkManager;
class Settings;
class TrainingRecovery;
class UrlOpener;
class VisualEditor;
struct GameScreenServices;
struct LocalMatchSourceOptions;

namespace ui {
class Screen;
}
namespace rt {
class AppLifecycle;
}

struct AppOptions {
  Settings* settings = nullptr;  // the process-wide one when null
  GameConfig* config = nullptr;  // the process-wide one when null
  NetworkManager* net = nullptr;
  EventTracker* analytics = nullptr;
  TrainingRecovery* recovery = nullptr;
  AppUpdateView* update = nullptr;     // a view that knows of no update when null
  AppUpdate* account = nullptr;        // the sign-in gate's flows; the process-wide one when null
  ContentSyncView* content = nullptr;  // nothing is ever being applied when null
  UrlOpener* opener = nullptr;         // the process-wide one when null
  QRandomGenerator* random = nullptr;  // colour draws; a system-seeded one when null
  std::function<double()> now;         // unix seconds; the system's when empty
  QStringList user_args;               // the arguments after "--"
  bool headless = false;               // no display: no window sizing
  bool mobile = false;
  bool desktop_platform = true;
  // Opens the connection; the connection's own connect_to_server when empty.
  std::function<void()> connect_server;
  // The match sources the shell starts; made with these services.
  std::function<std::unique_ptr<LocalMatchSource>()> make_local_source;
  std::function<std::unique_ptr<TutorialMatchSource>()> make_tutorial_source;
  std::function<std::unique_ptr<SoundLabSource>()> make_sound_lab_source;
  std::function<void(const QString&)> log;  // standard error when empty
  std::function<void()> quit;               // the process's quit when empty
  // The launch screen of the entry, made outside the admin preview; without
  // a maker the entry follows at once.
  std::function<std::unique_ptr<StartupScreen>()> make_startup;

  // Lifecycle and invite links.
  rt::AppLifecycle* lifecycle = nullptr;  // the process-wide one when null
  const Clock* clock = nullptr;           // the monotonic clock of the time away; the system's when null
  // Rebuilds the App inside the running process after a long absence; nothing when empty.
  std::function<void()> restart;
  // The analytics service records "session_end" itself on the close request.
  bool close_recorded_elsewhere = false;
  QStringList command_args;  // the process's own arguments, before any "--"
  // Where invites copied elsewhere are looked for; none (no clipboard) when null.
  Clipboard* clipboard = nullptr;
  std::function<QString()> memory_line;  // the match screen's memory figures; its -1 line when empty
  // The competitive lines of a settled online match's results; none when empty.
  std::function<QString(const QJsonObject& result, const QString& country)> competitive_text;
  // What every screen the shell opens is handed; the connection, settings and
  // analytics above are taken where these leave them empty.
  ui::ScreenServices screens;

  // The admin preview (app_preview.cpp, app_demo.cpp).
  VisualEditor* editor = nullptr;  // the design inspector's commands go nowhere when null
  // The picture of the last drawn frame (the window's, else the tree's); the
  // tree's last frame when empty. A null image: nothing to send.
  std::function<QImage()> frame_image;
  // Sets the window's size (or the headless viewport's); the tree's viewport when empty.
  std::function<void(QSize)> resize_view;
  // Where "boardart" reads its picture; the folder that holds the project folder when empty.
  QString board_art_path;
};

class App : public rt::Control, public AppShell {
  Q_OBJECT

 public:
  static constexpr int TOAST_DEPTH = 4000;
  static constexpr int RETIRED_DEPTH = 4500;
  static constexpr int CONTENT_VEIL_DEPTH = 4095;
  static constexpr double UPDATE_CARD_WINDOW_S = 60.0;
  static constexpr double CHIME_AFTER_MATCH_S = 12.0;
  static constexpr double CHIME_AFTER_START_S = 45.0;
  static constexpr const char* RETIRED_DEFAULT =
      "Esta versão do jogo já não funciona. Instala a versão nova na Google Play para continuares a jogar.";

  using Options = AppOptions;
  using ScreenMaker = std::function<std::unique_ptr<ui::Screen>(const QJsonObject& fields)>;

  explicit App(Options options = {});
  ~App() override;
  QString kind() const override { return QStringLiteral("App"); }

  // The keys of the debug table: screens and scripted demo scenes.
  static const QStringList& DEBUG_KEYS();

  // Pure rules of the start-up road.
  // Whether the start-up connects to the game server.
  static bool should_connect(bool preview, bool development, bool desktop, bool stored_server_url);
  // "server_url" counts as set only when it holds a non-empty value other
  // than the store's default (the built-in address).
  static bool stored_server_url(const Settings& settings);
  // 86 % of the usable rectangle in each axis, each side truncated, centred.
  static QRect desktop_window_rect(const QRect& available);
  // Whether the desktop window is sized at all.
  static bool sizes_window(bool desktop_window, bool mobile, bool headless, const QStringList& user_args);

  // Fields.
  bool desktop_window = false;
  double reward_chime_until = 0;
  QPointer<rt::Control> toast_layer;
  QPointer<rt::Control> startup_screen;  // the launch screen while it shows

  // The registry.
  void register_screen_key(const QString& key, ScreenMaker maker);
  bool has_screen_key(const QString& key) const { return _makers.contains(key); }
  std::unique_ptr<ui::Screen> make_screen_by_key(const QString& key, const QJsonObject& fields = {});
  bool open_screen(const QString& key, const QJsonObject& fields = {}) override;
  // Opens a screen or demo scene of the debug table; false when it opened nothing.
  bool debug_open(const QString& what);

  // Navigation.
  void open(std::unique_ptr<rt::Node> screen, bool push = true) override;
  void navigate(std::unique_ptr<rt::Node> screen) override;
  void back() override;
  void close(rt::Node* screen) override;
  void home() override;
  void toast(const QString& text) override;
  void toast(const QString& text, const QColor& color);
  void toast_in(const QString& text, const QColor& color) override { toast(text, color); }
  rt::Node* toast_root() const override { return toast_layer.data(); }

  // The stack as services see it.
  rt::Node* top_screen() const override;
  std::vector<rt::Node*> stack() const override;
  rt::Node* startup() const override { return startup_screen.data(); }
  MatchSourceView* top_match_source() const override;
  bool top_is_home_menu() const override;
  bool top_plays_local_source() const override;
  OfflineMatchSource* open_offline_match() const override;
  bool start_restored_match(const QJsonObject& checkpoint) override;

  // Rebuilds the visible screen after new remote content, keeping its scroll offsets.
  void refresh_content_screen() override;

  // What content sync reads and shows.
  rt::Node* shell_root() const override { return const_cast<App*>(this); }
  bool sign_in_gate_showing() const override;
  bool top_online_searching() const override;
  bool text_field_focused() const override;
  void show_content_veil() override;
  void hide_content_veil() override;
  rt::Control* content_veil() const { return _content_veil; }

  // The start-up road (run when the element enters the tree).
  void _after_entry();
  // Launch screen (app_startup.cpp).
  // Entry step 8: the launch screen, resume-only when a held match is recent.
  void _show_launch_screen();
  // A live launch screen ends (a match started).
  void _finish_launch_screen();
  // The server answered "welcome" without a resume: a resume-only screen may go.
  void _tell_launch_screen_ready();
  StartupScreen* launch_screen() const;
  bool entry_busy() const;
  bool connected_on_start() const { return _connected_on_start; }

  // Update cards.
  // True when the card showed.
  bool offer_update_card();
  bool show_app_update(const QJsonObject& info);
  void show_required_update(const QString& min_version) override;
  void _show_retired(const QString& message = QString());
  rt::Control* retired_card() const { return _retired_dlg; }
  bool update_card_done() const { return _update_card_done; }
  // Opens a back-end address: https only, through the URL opener.
  bool open_address(const QString& address);

  // The country question (once until the server confirms a country).
  void ask_country(const QString& current);
  void reset_country_question() { _country_asked = false; }

  // Match starts.
  void start_game(std::unique_ptr<MatchSource> src);
  void start_training(int players, int pieces, bool world_loop, int difficulty, bool random_color = true,
                      bool team = false);
  void start_friends(const QStringList& names, int pieces, bool world_loop, bool team = false);
  // The rules tutorial with its guide (app_tutorial.cpp); a first run reports it done when it ends.
  void start_tutorial(bool replay = false);
  // The server profile's tutorial is still to be played.
  bool tutorial_pending() const;
  // The sound lab's demonstration table over the home menu.
  void start_sound_lab();

  // The admin preview's commands (app_preview.cpp) and the demo scenes of the
  // debug table (app_demo.cpp).
  static constexpr double MATCH_COLLECTION_AFTER_S = 0.5;
  static constexpr double SOUND_TEST_AFTER_S = 1.0;
  static constexpr double DEMO_TIME_SCALE = 6.0;
  static constexpr const char* LOGO_ART_NAME = "logo_1024x384.png";
  static constexpr const char* BACKDROP_ART_NAME = "fundo_1080x1920.png";
  static constexpr const char* ONLINE_SOUND_TEST = "Termina a partida online antes de testar os sons.";
  // The commands that leave a live launch screen up.
  static bool keeps_launch_screen(const QString& cmd);
  void _on_preview_command(const QString& cmd, const QJsonObject& data);
  // The off-screen canvas of reference art while it is drawn, or null.
  rt::Node* art_canvas() const { return _art_canvas; }
  // A picture command is waiting for its frame.
  bool preview_busy() const { return _preview_pending > 0; }

  // Server notices (app_notices.cpp): the messages that concern the whole app.
  static constexpr double ROOM_CHECK_S = 8.0;
  static constexpr double RESUME_CHECK_S = 0.4;
  static constexpr double NOTICE_RETRY_S = 2.0;
  NetworkManager* net() const { return _options.net; }
  // The services each screen is handed when it opens.
  ui::ScreenServices screen_services() const;
  void on_server_message(const QJsonObject& msg);
  // A network match source begun with a "match_start" or "match_resume", opened.
  void start_net_match(const QJsonObject& msg);
  // Home, then the sign-in gate unless one is up; its close runs the entry.
  void show_login_gate();
  // The live sign-in gate, or null.
  AuthGate* sign_in_gate() const;
  // The gate or the entry waits for the next home() (a match began over the launch screen).
  bool entry_held() const { return _entry_held; }
  void show_friend_requests();
  void show_fair_play_notices();
  void show_friend_invite(const QJsonObject& msg);
  bool room_check_open() const { return _room_check; }
  int resume_counter() const { return _resume_counter; }
  int held_friend_requests() const { return static_cast<int>(_held_friends.size()); }
  int held_notices() const { return static_cast<int>(_held_notices.size()); }
  rt::Control* invalid_session_card() const { return _invalid_session_dlg; }

  // Lifecycle, back button, restart after absence and invite links (app_lifecycle.cpp).
  static constexpr int RESTART_AFTER_MS = 60000;
  int restart_after_ms = RESTART_AFTER_MS;
  // The invite code in a text (a link form), else "".
  static QString extract_code(const QString& text);
  // The creator code of a launch argument, else "".
  static QString creator_code(const QString& argument);
  // The data of the phone's launch intent; "" elsewhere.
  static QString android_link();
  void _on_back_requested();
  void on_close_request();
  void on_paused();
  void on_resumed();
  void on_focus_in();
  // A server match that is not over is on top.
  bool live_match() const;
  bool restarting() const { return _restarting; }
  rt::Control* quit_dialog() const { return _quit_dlg; }
  rt::Control* join_offer() const { return _join_offer; }
  QString pending_invite() const { return _pending_invite; }
  void _queue_invite(const QString& code, bool direct);
  void _flush_invite();
  void _join_table(const QString& code);
  void _offer_join(const QString& code);
  void _check_launch_link();
  void _check_android_link();
  void _check_clipboard_invite();
  // A text the app put on the clipboard itself (a table's own invite): the
  // clipboard check counts it as seen and offers nothing for it.
  void note_own_clipboard(const QString& text) { _last_clip = text; }
  QString last_clip() const { return _last_clip; }
  bool _entry_busy() const { return entry_busy(); }

  double opened_at() const { return _opened_at; }
  double now() const;
  Settings* settings() const;
  GameConfig* config() const;
  EventTracker* analytics() const { return _options.analytics; }
  AppUpdateView* update_view() const { return _update; }
  bool content_applying() const;
  void log(const QString& line) const;

 signals:
  // A match screen was pushed.
  void match_started(zbk::GameScreen* screen);

 protected:
  void enter_tree() override;
  void unhandled_input(rt::InputEvent& event) override;

 private:
  void _fill_viewport();
  void _raise_toasts();
  void _attach(std::unique_ptr<rt::Node> screen);
  void _pop_top(bool call_leave);
  void _register_builtin_screens();
  bool _is_preview() const;
  bool _has_modal() const;
  void _quit();
  void _resume_check(int counter);
  void _offer_open_table(const QJsonObject& room);
  void _show_version_warning(const QString& message);
  // After the launch screen: the sign-in gate when it is due, else the entry.
  void _enter();
  void _open_gate();
  void _show_invalid_session();
  void _on_server_error(const QJsonObject& msg);
  void _on_match_start(const QJsonObject& msg);
  void _on_match_resume(const QJsonObject& msg);
  void _check_unclaimed_starts();
  GameScreen* _match_screen_for(const QString& match_id) const;
  bool _top_is_game_screen() const;
  // Admin preview.
  void _show_preview_launch(const QString& stage);
  rt::Task<void> _send_art_reference(QString slot, QString screen);
  rt::Task<void> _send_screenshot();
  void _sound_test(const QString& cmd, const QJsonObject& data);
  void _sound_test_go_on(const QString& cmd, const QJsonObject& data);
  void _equip(const QJsonObject& data);
  QImage _frame_image() const;
  void _post_picture(const QImage& image, const QString& name) const;
  // The demo scenes; false for a key that is not one.
  bool _open_demo(const QString& key);
  // A local demo match of 4 pieces, world loop, difficulty 1, fixed colours; its screen.
  GameScreen* _start_demo_match(int players, bool team = false, double turn_seconds = 20.0);
  QPointer<rt::Node> _art_canvas;
  int _preview_pending = 0;

  Options _options;
  std::unique_ptr<AppUpdateView> _own_update;
  std::unique_ptr<ContentSyncView> _own_content;
  std::unique_ptr<QRandomGenerator> _own_random;
  AppUpdateView* _update = nullptr;
  ContentSyncView* _content = nullptr;
  QRandomGenerator* _random = nullptr;
  std::vector<QPointer<rt::Node>> _stack;
  QHash<QString, ScreenMaker> _makers;
  QPointer<rt::Control> _retired_dlg;
  QPointer<rt::Control> _content_veil;
  double _opened_at = 0;
  bool _update_card_done = false;
  bool _update_shown = false;
  bool _country_asked = false;
  bool _connected_on_start = false;
  bool _started = false;
  bool _launch_ended_by_match = false;
  bool _entry_held = false;
  // Server notices.
  bool _room_check = false;
  int _room_check_generation = 0;
  int _resume_counter = 0;
  QList<QJsonObject> _held_friends;
  bool _friend_wait = false;
  QList<QJsonObject> _held_notices;
  bool _notice_wait = false;
  QPointer<rt::Control> _invalid_session_dlg;
  QList<QJsonObject> _frame_starts;
  // Lifecycle and invite links.
  void _follow_lifecycle();
  void _come_back(int64_t away_ms);
  void _restart();
  int64_t _monotonic_ms() const;
  int64_t _paused_at = 0;
  bool _restarting = false;
  int _last_state = 0;
  QPointer<rt::Control> _quit_dlg;
  QPointer<rt::Control> _join_offer;
  QString _pending_invite;
  bool _pending_direct = false;
  QString _last_link;
  QString _last_clip;
};

}  // namespace zbk
