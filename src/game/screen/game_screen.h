#pragma once
// The in-match screen: it plays exactly one match source and owns every view
// of the match (background, top bar, board, dice tray, roll button, banner,
// overlay, seat cards and pieces). Batches of the source are queued and
// played strictly in order by one playback coroutine; after each batch every
// view is brought to the batch's state, and only when the queue has drained
// is the source told that the screen is idle, so computer players and
// automatic play never act during an animation.
//
// The state is the truth; event animations only show the way there. Stale
// playback is stopped by the queue epoch, tested between events, never by
// cutting an awaited animation short.
//
// Builders, the ready and leave sequences and the per-frame work are in
// game_screen.cpp, the queue and the sync in game_screen_queue.cpp, the event
// animations in game_screen_anim.cpp, the layout in game_screen_layout.cpp,
// the local turn's decisions and the roll request in game_screen_turn.cpp,
// taps, the dice bubble and the move request in game_screen_taps.cpp, the
// popup registry in game_screen_popups.cpp, the source's notices and the chat
// log in game_screen_notices.cpp, the results, the exit, the hot seat and the
// per-frame update in game_screen_results.cpp, the routing of feedback,
// music and the comeback line in game_screen_feel.cpp.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/capture_chain.h"
#include "core/game_state.h"
#include "core/rules_engine.h"
#include "core/rules_event.h"
#include "game/screen/player_directory.h"
#include "game/screen/turn_advisor.h"
#include "kit/zoom_touch_screen.h"
#include "runtime/control.h"
#include "runtime/task.h"
#include "runtime/tween.h"
#include "services/design_subjects.h"

namespace zbk {

namespace rt {
class BoxContainer;
class CheckBox;
class Label;
}  // namespace rt
namespace ui {
class IconButton;
}
// One text message of a match's chat log.
struct ChatLogEntry {
  int arm = -1;  // -1: a spectator
  QString name;
  QString text;  // as shown, already cleaned
  QString channel = QStringLiteral("all");
  bool mine = false;
  bool spectator = false;
};

class ActionMetrics;
class AppShell;
class DeviceInfo;
class TableVoice;
class AIManager;
class DiceChoiceBubble;
class AudioManager;
class BoardView;
class DiceTray;
class EventTracker;
class GameConfig;
class GameFeel;
class MatchCameraController;
class MatchSource;
class PieceView;
class PlayerCard;
class PlayerConnection;
class ServerLink;
class Settings;
class ViewRandom;

// What the screen uses of the client's services. A null pointer means the
// process-wide instance (config, settings, audio, feel) or nothing at all
// (metrics, analytics, network); an empty function takes its neutral answer.
struct GameScreenServices {
  GameConfig* config = nullptr;
  Settings* settings = nullptr;
  AudioManager* audio = nullptr;
  GameFeel* feel = nullptr;
  ActionMetrics* metrics = nullptr;
  EventTracker* analytics = nullptr;
  // The signed-in player's connection: the own profile it sends, the shell it toasts on.
  PlayerConnection* account = nullptr;
  // The players' cards and friendships; over `link` when null.
  PlayerDirectory* players = nullptr;
  ServerLink* link = nullptr;
  // Every image of the equipped board skin is decoded (asking requests the
  // missing ones); ready when empty.
  std::function<bool()> board_ready;
  // The one-line memory summary of the client log.
  std::function<QString()> memory_line;
  // A live-ops event is running (the special-event cue at match start).
  std::function<bool()> live_event_running;
  // The client log; standard error when empty.
  std::function<void(const QString&)> log;
  // The device's model, system and renderer for the performance report; the
  // desktop answer when null.
  DeviceInfo* device = nullptr;
  // The competitive lines of a settled online match (the settlement record,
  // the player's country); the line is left out when empty.
  std::function<QString(const QJsonObject&, const QString&)> competitive_text;
};

class GameScreen : public rt::Control, public ScreenElement, public ui::ZoomTouchScreen {
  Q_OBJECT

 public:
  static constexpr double SHAKE_DUR = 0.22;

  explicit GameScreen(GameScreenServices services = {});
  ~GameScreen() override;
  QString kind() const override { return QStringLiteral("GameScreen"); }
  Family screen_family() const override { return Family::GAME_SCREEN; }
  int match_players() const override { return state ? static_cast<int>(state->players.size()) : 0; }

  // Hands over the started source; called before the screen enters the tree.
  void setup(std::unique_ptr<MatchSource> src);

  // The match.
  MatchSource* source = nullptr;
  RulesEngine engine;
  std::optional<GameState> state;
  int local_arm = 0;
  int seat_arm = -1;

  // The HUD, built when the screen enters the tree.
  rt::Control* board_clip = nullptr;
  BoardView* board_view = nullptr;
  DiceTray* tray = nullptr;
  ui::IconButton* roll_btn = nullptr;
  rt::Label* status_label = nullptr;
  rt::BoxContainer* choice_bar = nullptr;
  rt::Label* mode_badge = nullptr;
  rt::BoxContainer* top_bar = nullptr;
  rt::Label* banner = nullptr;
  rt::Control* overlay = nullptr;
  rt::CheckBox* auto_check = nullptr;
  ui::IconButton* spectators_button = nullptr;
  rt::Control* board_loading = nullptr;
  QMap<int, PlayerCard*> cards;
  QMap<int, PieceView*> pieces;

  // The queue.
  std::deque<std::pair<RulesEvents, QJsonObject>> queue;
  bool busy = false;
  int _queue_epoch = 0;
  bool waiting_reply = false;
  bool autoplay = false;
  std::unique_ptr<AIManager> _auto_ai;

  // Animation state.
  std::vector<int> _pool_vals;
  QSet<int> _destroyed;
  CaptureChain _capture_chain;
  double _shake_t = 0.0;
  double _shake_amt = 0.0;
  double _shake_dur = SHAKE_DUR;
  QPointF _board_base;
  bool _outcome_announced = false;
  bool _reward_sound_shown = false;
  QJsonObject _comeback{{"behind", false}, {"said", false}};
  double _banner_scale = 1.0;
  bool _finish_offer_shown = false;
  int selected_die = -1;

  // Overrides received during the match, re-applied to every synced state.
  QHash<int, QJsonObject> _cosmetics_by_arm;
  QHash<int, int> _avatars_by_arm;

  // Queue and sync.
  void _on_events(const RulesEvents& events, const QJsonObject& state_dict);
  void _init_from_state(const GameState& s);
  void _sync(const GameState& s, bool animate);
  void _clear_all_dice();
  void _set_active(int arm);
  // Replaces whatever is queued by the server's state (a resumed match).
  void _resync(const QJsonObject& state_dict);
  void _autoplay_step();
  // Idle as other screens test it: nothing playing, queued or awaited.
  bool is_idle() const { return !busy && queue.empty() && !waiting_reply; }

  // Animations.
  virtual rt::Task<> _animate(RulesEvent e, const GameState& final_state);
  // One event type's animation (a table in _animate picks it); the event and
  // the state outlive it.
  using EventAnimation = rt::Task<> (GameScreen::*)(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_match_started(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_turn_started(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_roll_result(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_no_moves(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_double_entry(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_start_passed(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_move(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_capture(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_prison(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_release(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_block(const RulesEvent& e, const GameState& final_state);  // created or crossed
  rt::Task<> _anim_world_loop(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_home_entry(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_finish(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_step_bonus(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_bonus(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_player_done(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_team_win(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_placement(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_turn_skipped(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_player_abandoned(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_player_status(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _anim_match_end(const RulesEvent& e, const GameState& final_state);
  rt::Task<> _animate_move(RulesEvent e, const GameState& final_state);
  rt::Task<> _capture_slam(PieceView* pv, QPointF target, std::vector<int> victims);
  rt::Task<> _finish_jump(PieceView* pv, QPointF target);
  void _show_banner(const QString& text, const QColor& color, double duration);
  void _shake_board(double amount);
  double _c(const QString& key) const;
  rt::Task<> _wait(double t);
  // The banner's font size for `text` in portrait: 32 down to 13, else 12.
  int _banner_font_size(const QString& text) const;
  // The animation multiplier m, never below 0.05.
  double _multiplier() const;

  // Layout (game_screen_layout.cpp). Every element's computed place is
  // tuned by the overrides "layout.<profile>.<element>.<property>" of the
  // configuration, read afresh at each layout.
  static const QStringList LAYOUT_ELEMENTS;
  static const QList<QPair<QString, double>> LAYOUT_DEFAULTS;
  // The override profile for a screen size: "TABLET" for landscape, else by
  // height-to-width ratio.
  static QString profile_for(double w, double h);
  QString layout_profile = QStringLiteral("PHONE_NORMAL");
  QHash<QString, QHash<QString, double>> _layout_mod;
  double _my_avatar_r = 0.0;
  // The rectangle each element was last placed at, in screen coordinates,
  // after its place overrides and before scale, rotation and opacity; the
  // opponents' cards by relative seat.
  QHash<QString, QRectF> layout_rects;
  QMap<int, QRectF> opponent_rects;
  int layout_passes = 0;

  virtual void _layout();
  double _mod(const QString& element, const QString& prop) const;
  void _place(rt::Control* view, const QString& element, QPointF position, QSizeF size);
  QRectF _mod_rect(const QString& element, QPointF position, QSizeF size) const;
  void _load_layout_mods();
  // Hands the cards and the tray their sizes; the own avatar radius.
  virtual double _apply_card_sizes();
  void _apply_layout_visuals();
  void _layout_portrait(double w, double h);
  void _layout_landscape(double w, double h);
  void _place_board(QPointF position, double side);
  void _place_hud(QPointF position, double width, double height);
  void _place_hotseat_tray(double top, double bottom, double middle_x, double middle_w);
  // The display's top inset in screen units (0 off mobile).
  double _safe_top() const;
  // (arm - seat) mod 4.
  int _relative_seat(int arm) const;
  // The match camera frames the board again; nothing until the camera exists.
  virtual void _reframe_camera();
  // Turn interaction off (a batch starts playing).
  virtual void _interaction_off();
  // The finish offer for a placed player who may leave: starts
  // _show_finish_offer as a task of the screen.
  virtual void _open_finish_offer(int rank);
  void _on_preview_config(const QString& version);
  void _prepare_board(double delta);

  // Music and ambience (AudioManager).
  virtual void _music(const QString& music_state);
  virtual void _ambience(bool on);
  // ---- Feedback (game_screen_feel.cpp) ----
  // Whether `arm`'s event concerns the local side (`victim_arm`: the arm that lost a piece).
  bool _involved(int arm, int victim_arm = -1) const;
  // A feedback event of `arm`'s action: full strength for the local side,
  // quieter and without voice or vibration for the others.
  void _feel(const QString& name, int arm, const QJsonObject& ctx = {}, int victim = -1);
  void _fire(const QString& name, const QJsonObject& ctx = {});
  // The first outcome of a match is announced; later ones return false.
  bool _announce_outcome(const QString& name);
  // The capture chain's combo and announcer line (`victim_arm`: the event's "owner").
  void _celebrate_capture(const QJsonObject& chain, int victim_arm);
  void _update_music();
  void _check_comeback();
  // The share 0..1 of the route `arm`'s pieces have covered (85 steps a piece).
  static double _way_done(const GameState& s, int arm);
  // After the dice of a roll landed: double six, double, or a six.
  rt::Task<> _dice_feedback(RulesEvent e, bool mine);
  QString _profile_of(PieceView* pv);
  QJsonObject _skin_ctx(PieceView* pv);
  void _confetti();

  // ---- Notices and the chat log (game_screen_notices.cpp) ----
  static constexpr int CHAT_LOG_MAX = 100;
  QList<ChatLogEntry> _chat_log;
  QMap<int, QPointer<rt::Control>> _bubbles;
  QMap<int, bool> _muted_arms;
  QString _chat_draft;
  int _spectator_unread = 0;
  QPointer<ui::IconButton> _spectator_chat_btn;

  virtual void _on_notice(const QString& kind, const QJsonObject& data);
  void _on_auto_toggled(bool on);
  void _open_chat(const QString& kind);
  void _refresh_spectator_chat();
  bool _has_team() const;
  void _log_chat(int arm, const QString& text, const QString& channel, const QString& name = QString(),
                 bool from_me = false);
  // The chat notice's steps.
  void _on_chat(const QJsonObject& data);
  // The text of a refusal by its code.
  static QString chat_error_text(const QString& code);
  static QString gift_error_text(const QString& code);
  // Filled by the widgets built elsewhere: the gift flight, the speech
  // bubble, the quick picker and the chat panel (handed the log itself),
  // the seat's cosmetics and the spectators dialog.
  virtual void _animate_gift(int from_arm, int to_arm, const QString& gift_id);
  virtual rt::Control* _show_bubble(int arm, const QString& kind, const QString& content, QPointF at, double radius,
                                    const QColor& color);
  virtual void _open_picker();
  virtual rt::Control* _open_chat_panel(QList<ChatLogEntry>* log);
  virtual void _apply_player_cosmetics(int arm);
  virtual void _refresh_spectators();
  // Hands an entry to the open chat panel.
  virtual void _chat_panel_add(const ChatLogEntry& entry);

  // ---- Results, exit and the hot seat (game_screen_results.cpp) ----
  QJsonObject _result_data;
  QStringList _pending_rewards;
  QJsonObject _perf{{"frames", 0},  {"time", 0.0}, {"slow", 0},      {"worst", 0.0}, {"sent", false},
                    {"rtt_sum", 0}, {"rtt_n", 0},  {"rtt_last", -1}, {"rtt_max", 0}};
  QPointer<rt::Control> debug_panel;
  bool board_debug = false;

  void _frame(double dt);
  void _report_perf();
  virtual void _show_results(const GameState& s);
  void _fill_rewards(rt::Control* dlg, const QJsonObject& data);
  void note_pending_reward(const QString& name);
  const QStringList& pending_rewards() const { return _pending_rewards; }
  static int _progress_score(const GameState& s, int arm);
  bool _hotseat() const;
  int _seat() const { return seat_arm >= 0 ? seat_arm : local_arm; }
  void set_view_arm(int arm);
  void _reset_board();
  rt::Task<> _show_finish_offer(int rank);
  void _confirm_exit();
  void _open_report();
  // The report dialog's answer: recorded, sent, then thanks or leaving.
  void _send_report(const QString& reason, bool leave, int target_arm);
  void _toggle_debug();
  // The debug panel on the overlay, with the screen as its game.
  virtual rt::Control* _open_debug_panel();
  void set_board_debug(bool on);
  // The online rematch button after its press: disabled, waiting for the others.
  static void _rematch_waiting(ui::IconButton* btn);
  // The "Rewards" line of an open results dialog.
  static rt::Label* _rewards_label(rt::Control* dlg);
  // What the open results show, for tools: the title and the rows in order
  // ({"arm", "rank", "finished", "total", "player_name", "is_bot", "abandoned"}).
  QString results_title;
  QJsonArray results_rows;

  // Services as resolved.
  GameConfig* config() const;
  Settings* settings() const;
  AudioManager* audio() const;
  GameFeel* feel() const;
  const GameScreenServices& services() const { return _services; }

  // ---- The local turn (game_screen_turn.cpp) ----
  // The local player's legal moves, recomputed at every refresh in AWAIT_MOVE.
  MoveList legal;
  // Moved on by every refresh and switch of interaction: an automatic move
  // scheduled under an older token is dropped.
  int _interact_token = 0;
  int _forced_pending_token = -1;
  // The running use-all-dice plan.
  int _rapid_piece = -1;
  MoveList _rapid_moves;
  double roll_retry_seconds = 5.0;
  // The touch that ends now panned or pinched the board (only with a camera).
  bool _gesture_used = false;

  bool _is_my_turn() const;
  virtual void _refresh_interaction();
  void _refresh_interaction_inner();
  void _set_interaction(bool on);
  void _clear_selection();
  std::optional<LegalMove> _forced_move(const MoveList& moves);
  std::optional<LegalMove> _automatic_dice_order(const MoveList& moves);
  QString _choice_key(const LegalMove& m) const;
  rt::Task<> _play_forced(LegalMove move, int token);
  void _pick_type(MoveType type);
  MoveList _rapid_plan(int piece_id);
  bool _continue_rapid();
  void _cancel_rapid();
  void _on_roll_pressed();
  void _on_roll_no_reply();
  // The roll button's label: six spaces (room for its dice icon), the word,
  // and " 1" when one die is rolled again.
  QString _roll_label(bool one_die) const;

  // ---- Taps, the dice bubble and the move request (game_screen_taps.cpp) ----
  // One entry of the dice bubble: a value the tapped piece can play, or the
  // use-all-dice plan.
  struct DiceOption {
    int value = 1;
    bool bonus = false;
    bool twelve = false;
    bool run = false;
    MoveList moves;  // the plan's moves for `run`
    int count = 1;
    QJsonObject to_json() const;
  };
  QPointer<DiceChoiceBubble> _dice_bubble;
  int _bubble_piece = -1;
  QPointer<rt::Control> _piece_selector;
  QPointer<rt::Control> _route_dlg;

  void _on_board_tap(const QString& cell_id, QPointF pos);
  void _on_piece_tapped(int id);
  void _on_die_tapped(int index);
  void _send_move(const LegalMove& move);
  std::vector<DiceOption> _value_options(const MoveList& moves) const;
  void _open_dice_bubble(int id, std::vector<DiceOption> options);
  void _close_dice_bubble();
  void _play_option(int id, const DiceOption& option);
  void _resolve_piece_moves(int id, const MoveList& moves);
  struct PieceHit {
    int id = -1;
    double d = 0;
  };
  // Selectable, visible pieces hit by `pos` (board pixels), nearest first.
  std::vector<PieceHit> _nearest_pieces(QPointF pos, double radius, const QList<int>& only = {});
  bool _same_choice(int a, int b) const;
  void _open_camera_piece_selector(const QList<int>& ids);
  QList<int> _piece_choice_order(QList<int> ids) const;
  int _piece_progress(int id) const;
  void _ask_route(int id, const MoveList& routes);
  void _ask_twelve(int id, const MoveList& single, const MoveList& twelve);
  // A piece's position in the board view's pixels.
  QPointF _piece_board_pos(const PieceView* pv) const;

  // ---- Gifts (game_screen_gifts.cpp) ----
  // The gift picker for the seat whose gift slot was pressed.
  virtual void _open_gift_box(int arm);

  // ---- Popups (game_screen_popups.cpp) ----
  static constexpr int POPUP_Z = 3700;
  QPointer<rt::Control> results_panel;  // the open results dialog
  QPointer<rt::Control> _chat_panel;
  rt::Control* _register_popup(rt::Control* element);
  void _close_popups();
  int popup_count() const override;
  static bool _is_closing(const rt::Node* n);

  // ---- Board zoom and the match camera (game_screen_zoom.cpp) ----
  // The zoom scales and moves the board view inside its square area; the
  // camera drives it in the dynamic mode, the fingers on phones.
  static constexpr double MAX_ZOOM = 2.2;
  // What the display reports: its size in pixels and its density (0 or less: unknown).
  struct DisplayMetrics {
    QSizeF pixels;
    double dpi = 0.0;
  };
  // Where `_is_phone` reads the display (the primary screen when empty).
  static std::function<DisplayMetrics()>& display_metrics();
  struct Pinch {
    double d0 = 10.0;
    double z0 = 1.0;
    QPointF local;
  };
  bool zoom_enabled = false;
  double _zoom = 1.0;
  QPointF _zoom_off;
  QMap<int, QPointF> _touches;
  std::optional<Pinch> _pinch;
  QPointF _pan_start;
  QPointF _pan_off0;
  rt::TweenRef _zoom_tw;
  QPointer<MatchCameraController> match_camera;
  QPointer<ui::IconButton> camera_recenter;

  void _setup_match_camera();
  static bool _is_phone();
  bool _zoom_touch_allowed(QPointF window_point) const override;
  bool _zoom_interactive_at(const rt::Node* element, QPointF window_point) const;
  void _start_pinch();
  void _update_pinch();
  void _apply_zoom();
  void reset_zoom(bool animate);
  // `legal` in the local turn after the roll, else nothing.
  MoveList _camera_legal() const;
  // The camera runs in the dynamic mode.
  bool _dynamic_camera() const;

  // ---- Match menu, settings, scoreboard and prize (game_screen_menu.cpp) ----
  // Each is built afresh from the state and the source when it opens and does
  // not follow them while open; the menu, scoreboard and prize wait for the
  // first state, the settings open at any time.
  void _open_match_menu();
  void _open_match_settings();
  void _set_match_setting(bool on, const QString& key);
  void _open_scoreboard();
  void _open_prize_info();
  void _prize_row(rt::BoxContainer* body, const QString& text, qint64 amount, bool big);

  // One player's progress on the scoreboard: pieces by state, the pieces of
  // others this player holds, and the share of the way covered (0..1).
  struct ScoreLine {
    int arm = 0;
    int pieces = 0;
    int home = 0;
    int path = 0;
    int board = 0;
    int prisoner = 0;
    int out = 0;
    int held = 0;
    double share = 0.0;
  };
  static ScoreLine _score_line(const GameState& s, int arm);
  // Every player, highest share first.
  static std::vector<ScoreLine> _score_lines(const GameState& s);
  // "Em casa 2/4 · Reta final 0 · ...".
  static QString _score_text(const ScoreLine& line);
  // The coins each player put in: a network table's entry, else 0.
  int _match_stake() const;
  // {"first", "second"}: the server's table, else computed from the seat order.
  QJsonObject _match_prizes(int stake) const;

  // ---- end of the menu section ----

  // ---- Player information and collections (game_screen_player_info.cpp) ----
  // The dialog's cosmetic slots in order, with their titles.
  static const QList<QPair<QString, QString>> INFO_SLOTS;
  QPointer<rt::Control> _info_dlg;
  QPointer<rt::BoxContainer> _info_rows;
  QPointer<rt::BoxContainer> _info_id_row;
  QString _info_pid;
  int _info_arm = -1;
  QPointer<ui::IconButton> _friend_btn;
  // Player id -> slot -> item ids, as the server sent them; kept for the screen's life.
  QHash<QString, QHash<QString, QStringList>> _collections;
  // {"pid", "arm", "slot"} of a collection asked for before it arrived; empty when none.
  QJsonObject _pending_collection;
  bool _cosmetics_pending = false;
  bool _info_listening = false;
  std::unique_ptr<PlayerDirectory> _link_players;  // over `link`, made on first use
  PlayerDirectory* _players();
  // Refreshes of the local player's cosmetics run so far, for tests.
  int cosmetics_refreshes = 0;
  QPointer<rt::Control> _collection_dlg;

  void _open_player_info(int arm);
  void _on_player_info_msg(const QJsonObject& msg);
  // A reply's statistics, badges and public id in the open dialog (when it shows that player).
  void _show_player_reply(const QJsonObject& msg);
  void _show_info_id(const QString& public_id);
  void _fill_info_rows(const QJsonObject& stats);
  // Digits in groups of three for a number; anything else unchanged.
  static QJsonValue _full(const QJsonValue& value);
  static QString _skin_name(const QString& slot, const QString& id);
  // The statistics grid's 14 (caption, value) cells.
  static QList<QPair<QString, QString>> _info_cells(const QJsonObject& stats);
  void _open_collection(int arm, const QString& slot);
  // The ids a collection lists; none (and the request sent) while another player's list has not arrived.
  std::optional<QStringList> _collection_ids(int arm, const QString& slot);
  void _own_cosmetics_changed_soon();
  void _own_cosmetics_changed();
  void _apply_player_cosmetics(int arm, const QJsonObject& skins);
  // Asks the server for a player's information, listening for replies from the first request on.
  void _request_player_info(const QString& pid);
  // The local player's training statistics as the grid shows them.
  QJsonObject _training_stats() const;

  // ---- end of the player-information section ----

  // ---- The chat panel (chat_box.h) ----
  // The open chat panel, none when closed or closing.
  class ChatBox* chat_box() const;

  // ---- end of the chat-panel section ----

  // ---- Quick chat and speech bubbles (chat_ui.h) ----

  // ---- end of the quick-chat section ----

  // ---- Gift flight (game_screen_gifts.cpp) ----
  // The longest wait for a gift's art before it is put in the slot unflown.
  static constexpr int64_t GIFT_ART_WAIT_MS = 12000;
  // The latest delivery to each recipient seat, and the flyer travelling there.
  QMap<int, int> _gift_delivery_token;
  QMap<int, QPointer<class GiftFlyer>> _gift_flyers;
  // Whether the gift's art can be shown now (the warm-up's answer).
  virtual bool _gift_art_ready(const QString& gift_id) const;
  // One flight, owned by the screen: it ends with the screen.
  rt::Task<> _gift_flight(int from_arm, int to_arm, QString gift_id);

  // ---- end of the gift-flight section ----

  // ---- Table voice and spectators (game_screen_spectators.cpp) ----
  QPointer<rt::Control> _spectators_dlg;
  QPointer<rt::BoxContainer> _spectators_rows;
  // None unless the match is a private online table the player sits at.
  QPointer<TableVoice> table_voice;
  QPointer<ui::IconButton> _mic_button;
  QPointer<ui::IconButton> _voice_listen_button;
  bool _voice_toast_next = false;
  bool _voice_was_ready = false;
  // Makes the table's voice; a plain one over the process-wide services when empty.
  std::function<std::unique_ptr<TableVoice>()> make_table_voice;
  // Where voice toasts go; the connection's app shell when null.
  AppShell* voice_shell = nullptr;

  // What the copy button puts on the clipboard.
  static QString watch_invite_text(const QString& watch_code);
  virtual void _open_spectators();
  void _on_voice_changed();
  void _voice_toast(const QString& text);
  // The voice and its two top-bar buttons, at a private online table the
  // player sits at (never in the preview).
  void _build_voice();
  void _on_mic_pressed();
  void _on_listen_pressed();
  // ---- end of the voice section ----

  // ---- Sound lab and debug panel (game_screen_lab.cpp, debug_panel.h) ----
  // The source is the sound lab's: no local turn, the lab badge and the
  // announcer's lab mode.
  bool is_sound_lab() const;
  // A walk of `cells` track cells by the local player's first piece on the
  // track; the views come back to the unchanged state afterwards. False
  // (and nothing done) without a state or while `busy`.
  bool preview_move(int cells);
  // Stages the feedback event `ev` with its animation; false as above.
  bool preview_event(const QString& ev);
  // The dice of the dice previews; the effects' generator when null.
  std::shared_ptr<ViewRandom> lab_random;
  // Whether F9 toggles the debug panel (development builds).
  bool debug_key = false;
  // What the lab hands to the event or move animation: the events and the
  // final state given.
  Q_SIGNAL void lab_staged(const QJsonArray& events, const QJsonObject& final_state);
  // A preview has ended and the views show the unchanged state again.
  Q_SIGNAL void lab_idle();
  // Every sync of the views (the state is `state`).
  Q_SIGNAL void views_synced();
  // What one staged event hands to the animations, worked out (outside the
  // coroutine) before anything plays; the banners and the unstaged sounds
  // start while it is worked out.
  struct LabPlan {
    QJsonArray events;  // handed to the animations; none: nothing staged
    std::optional<GameState> final_state;
    std::optional<GameState> held;  // first synced to, for 0.6 s (a release)
    QString view_cell;              // mine's view moves there first ...
    double view_wait = 0;           // ... and this long before the events
    bool dice = false;              // the dice cleared before and 0.8 s after
  };
  LabPlan _lab_plan(const QString& ev, const GameState& shown);
  rt::Task<> _lab_walk(int cells);
  rt::Task<> _lab_event(QString ev);
  rt::Task<> _lab_stage(QJsonArray events, GameState final_state);
  void _lab_restore();
  // A copy of `s` made through its dictionary form.
  static GameState _lab_copy(const GameState& s);
  void unhandled_input(rt::InputEvent& event) override;

  // ---- end of the sound-lab section ----

  // Counters for tests and tools.
  int notify_idle_count() const { return _notify_idle_count; }
  int loops_started() const { return _loops_started; }
  bool is_network() const;
  bool is_spectating() const;

 signals:
  void exit_requested();
  // A batch's state was synced (after its events played).
  void synced(int count, int phase);
  // The results dialog has just opened (results_panel).
  void results_opened();

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void process(double dt) override;
  // Sees every touch and mouse event before the controls (the board's pinch and pan).
  void input(rt::InputEvent& event) override;

 private:
  void _build();
  void _log(const QString& line) const;
  rt::Task<> _play_loop();
  void _start_loop();
  void _drain();
  void _record(const QString& kind, const QJsonObject& values) const;
  void _mark(const QString& id, const QString& stage) const;
  void _shake_step(double dt);
  bool _is_local_side(int arm) const;
  bool _is_mine(const RulesEvent& e) const;
  QString _name_of(const GameState& s, int arm) const;
  QPointF _piece_base(const GameState& s, int piece_id) const;
  QPointF _prison_seat(const GameState& s, int captor, int piece_id) const;
  QPointF _tray_point(double dy = 0.0) const;
  rt::Node* _fx_parent() const;
  void _float_board_text(QPointF board_pos, const QString& text, const QColor& col, int size);
  void _float_screen_text(QPointF screen_pos, const QString& text, const QColor& col, int size);
  int _seat_arm_shown() const { return _seat(); }
  bool _team_match() const { return state && state->is_team_match(); }
  QJsonObject _piece_skin(PieceView* pv);

  GameScreenServices _services;
  rt::TweenRef _banner_tween;
  int _notify_idle_count = 0;
  int _loops_started = 0;
  int _synced_count = 0;
  bool _auto_guard = false;
  std::unique_ptr<TurnAdvisor> _advisor;
  int _advisor_arm = -1;
  TurnAdvisor& _turn_advisor();
};

}  // namespace zbk
