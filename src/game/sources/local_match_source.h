#pragma once
// A whole match run on the device with the shared rules core: training
// against computer players, or several people taking turns on one device
// (hotseat). It paces the computer players after each idle notice of the
// screen, gives the local player a turn deadline after which automatic play
// takes over, keeps a checkpoint so an interrupted match can resume, answers
// gifts and chat with the computer players' replies, writes the match log at
// the end and starts a new match for a rematch.
//
// One clock: "now" is the scene tree's frame clock in milliseconds, so
// deadlines, timers and pacing move together under tests and the developer
// speed-up. Every draw (seat skins, delay jitter, gift and chat replies,
// the dice seed) comes from one generator, seedable by its creator.
//
// Open from start or restore_checkpoint until leave or removal from the tree;
// then closed for good. Each new match and restore is a new generation: a
// timer or awaited choice of an older one finds a different generation and
// does nothing.
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "ai/ai_manager.h"
#include "ai/frame_source.h"
#include "core/clock.h"
#include "core/match_manager.h"
#include "core/rules_config.h"
#include "game/sources/match_source.h"
#include "services/match_times.h"
#include "services/offline_match_source.h"

namespace zbk {

struct LocalMatchSourceOptions {
  MatchSourceServices services;
  // Every draw of the source; a generator seeded from the system when null.
  QRandomGenerator* random = nullptr;
  // Unix times of match ids and log lines (never pacing); the system's when null.
  const Clock* wall = nullptr;
  // The client data folder for matches/<id>.jsonl; the settings' folder when empty.
  QString data_folder;
  // Debug operations are offered (development builds).
  bool debug = false;
};

class LocalMatchSource : public MatchSource {
  Q_OBJECT

 public:
  static constexpr int64_t SAVE_EVERY_MS = 2000;
  static constexpr double AUTO_ROLL_DELAY_S = 1.0;
  static constexpr double AUTO_MOVE_DELAY_S = 2.0;
  static constexpr double BOT_GIFT_DELAY_S = 2.2;

  using Options = LocalMatchSourceOptions;

  explicit LocalMatchSource(Options options = {});
  ~LocalMatchSource() override;

  QString kind() const override { return QStringLiteral("LocalMatchSource"); }

  // Set by the creator before start.
  std::vector<int> arms_override;  // seat order; empty: [0, 2] for two players, else [0, 1, 2, 3]
  bool hotseat = false;
  QStringList hotseat_names;
  int owner_arm = 0;  // the device owner's arm in a hotseat match

  // Set by start or a restore.
  RulesConfig config;
  int player_count = 2;
  Difficulty difficulty = Difficulty::NORMAL;
  std::unique_ptr<MatchManager> mm;
  std::unique_ptr<AIManager> ai;
  std::unique_ptr<AIManager> weak_ai;  // only the random move of the local automatic play

  void start(const RulesConfig& cfg, int players, Difficulty diff);
  // Rebuilds a running match from a checkpoint record the service read and checked.
  void restore_checkpoint(const QJsonObject& data);
  // What the checkpoint service saves: state, match_id, local_arm, difficulty,
  // hotseat, owner_arm, and the dice generator's seed and state as decimal text.
  QJsonObject checkpoint_record() const;
  // This source as the checkpoint service and the shell see an offline match;
  // the same view is its `MatchTimes`.
  OfflineMatchSource& offline_view();

  // The contract.
  GameState* get_state() override { return mm ? &mm->state : nullptr; }
  void request_roll() override;
  void request_move(const MoveSpec& spec) override;
  void notify_idle() override;
  void leave() override;
  void rematch() override;
  bool can_debug() const override { return _options.debug; }
  double turn_deadline_frac() override;
  void set_auto(bool on) override;
  void send_gift(int to_arm, const QString& gift_id) override;
  void send_chat(const QString& kind, const QJsonValue& id, const QString& channel = QStringLiteral("all")) override;

  // Debug operations.
  void debug_force_dice(const std::vector<int>& values);
  // `fn` may change the live state at will; the screen then takes it over.
  void debug_apply(const std::function<void(GameState&)>& fn);
  void debug_skip_turn();
  // The next chat goes out at once, whatever was sent just before.
  void debug_reset_chat_interval() { _chat_last_ms = -100000; }

  // Introspection for tests and tools.
  bool closed() const { return _closed; }
  int generation() const { return _match_generation; }
  int64_t deadline_ms() const { return _deadline_ms; }
  bool bot_pending() const { return _bot_pending; }
  int auto_token() const { return _auto_token; }
  // The source's clock: the tree's frame clock in milliseconds (0 outside a tree).
  int64_t now_ms() const;

  void process(double dt) override;

 protected:
  void enter_tree() override;
  void exit_tree() override;
  // The steps a scripted match replaces.
  // A batch goes out: checkpoint, analytics, match end, the signal, then the
  // computer players' gift reply.
  virtual void _emit_batch(const QJsonArray& events, const RulesEvents& typed);
  // The checkpoint, soon or at once (also on the application's pause).
  virtual void _save_soon(bool at_once);
  virtual void _match_end();
  virtual void _bot_gift_reply(const RulesEvents& events);

  bool _running() const { return mm && !mm->is_over(); }
  bool _open() const { return !_closed && is_inside_tree(); }
  bool _local_turn() const { return _running() && mm->state.current_arm() == local_arm; }
  double _turn_seconds() const;
  void _schedule_auto();
  void _error(const QString& code);

  bool _closed = false;
  int64_t _deadline_ms = 0;
  int _auto_token = 0;

 private:
  class OfflineView;
  class FrameWall;

  void _new_match();
  QJsonArray _seat_records();
  int _device_arm() const { return hotseat ? owner_arm : local_arm; }
  // Runs at the next deferred call; before the source is in a tree, at the
  // first deferred call after it joins one.
  void _defer(std::function<void()> fn);
  void _after(double seconds, std::function<void()> fn);
  double _uniform();

  void _bot_act();
  void _bot_choice_done();
  void _auto_action(int token);
  void _bot_chat_reply(int arm);
  void _close();

  Options _options;
  std::unique_ptr<QRandomGenerator> _own_random;
  QRandomGenerator* _random;
  std::unique_ptr<FrameWall> _clock;
  std::unique_ptr<OfflineView> _offline;
  FrameSource _frames;
  int _frames_processor = 0;
  std::vector<std::function<void()>> _waiting_for_tree;

  int _match_generation = 0;
  bool _bot_pending = false;
  int64_t _started_ms = 0;
  int64_t _last_gift_ms = -100000;
  int _bot_turn = -1;
  int64_t _bot_turn_ms = 0;
  int64_t _saved_at = -2000;
  int64_t _save_due_ms = 0;
  int64_t _chat_last_ms = -100000;

  // The awaited computer choice; declared last so it goes before the choosers.
  struct PendingChoice {
    int generation = 0;
    int turn = 0;
    int arm = -1;
  } _choice_for;
  AIChoice _choice;
};

}  // namespace zbk
