/*
 * Runs one local match from seating to its result. Starting or restoring builds a MatchManager and
 * two choosers under a new generation number. After that, screen requests, timers and the
 * per-frame process call ask the manager to roll or move, and accepted results pass through
 * _emit_batch, which saves, tracks, ends the match and signals the screen. The screen's idle
 * notice sets the next turn going: a hotseat handover, the local deadline or a delayed computer
 * action. Late callbacks compare the generation or automatic play token they captured with the
 * current one and do nothing when it has moved on.
 */
#include "game/sources/local_match_source.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "protocol/messages.h"
#include "runtime/app_lifecycle.h"
#include "runtime/scene_tree.h"
#include "services/builtin_skins.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk {

// The match's clock for its id and log lines: monotonic from the frame clock,
// unix time from the wall.
class LocalMatchSource::FrameWall final : public Clock {
 public:
  // Keeps a reference to the source, which owns this object, so the two end together. A null wall
  // falls back to the system clock.
  FrameWall(const LocalMatchSource& source, const Clock* wall)
      : _source(source), _wall(wall ? wall : SystemClock::instance()) {}
  int64_t monotonic_ms() const override { return _source.now_ms(); }
  double unix_time() const override { return _wall->unix_time(); }

 private:
  const LocalMatchSource& _source;
  const Clock* _wall;
};

// The names the checkpoint service, the shell and the live preview's pause
// read are this source's fields, so they are answered through a view.
class LocalMatchSource::OfflineView final : public OfflineMatchSource, public MatchTimes {
 public:
  explicit OfflineView(LocalMatchSource& source) : _s(source) {}
  QString mode() const override { return _s.mode; }
  MatchManager* match_manager() override { return _s.mm.get(); }
  QString match_id() const override { return _s.match_id; }
  int local_arm() const override { return _s.local_arm; }
  int difficulty() const override { return static_cast<int>(_s.difficulty); }
  bool hotseat() const override { return _s.hotseat; }
  int owner_arm() const override { return _s.owner_arm; }
  void leave() override { _s.leave(); }
  Times match_times() const override { return {_s._deadline_ms, _s._bot_turn_ms, _s._started_ms}; }
  // Values are taken as given, so they must be frame-clock milliseconds like now_ms(); a deadline
  // of 0 means none is running.
  void set_match_times(const Times& t) override {
    _s._deadline_ms = t.deadline_ms;
    _s._bot_turn_ms = t.bot_turn_ms;
    _s._started_ms = t.started_ms;
  }

 private:
  LocalMatchSource& _s;
};

namespace {

// "M" followed by digits: the only ids a new match is given.
bool is_made_match_id(const QString& id) {
  // Restored ids pass through here before they name a file. "M12" passes, "M" is too short and
  // "M1/2" fails on the slash. The explicit 0 to 9 range also shuts out the other Unicode digits
  // that QChar::isDigit would accept.
  if (id.size() < 2 || id.size() > MatchLog::MAX_ID_LENGTH || id.at(0) != QLatin1Char('M')) return false;
  return std::all_of(id.begin() + 1, id.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Accepts a value stored either as text or as a number. A number with a fraction reads as "0", and
// any other JSON type gives an empty string.
QString text_of(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return QString();
}

}  // namespace

// The base class reads options.services before the member initializer moves options away, because
// bases are constructed before members.
LocalMatchSource::LocalMatchSource(Options options) : MatchSource(options.services), _options(std::move(options)) {
  // A generator passed in is borrowed and has to outlive the source; otherwise the source owns one
  // seeded from the system.
  if (_options.random) {
    _random = _options.random;
  } else {
    _own_random = std::make_unique<QRandomGenerator>(QRandomGenerator::system()->generate());
    _random = _own_random.get();
  }
  _clock = std::make_unique<FrameWall>(*this, _options.wall);
  _offline = std::make_unique<OfflineView>(*this);
  set_process(true);
  if (rt::AppLifecycle* lifecycle = _services.lifecycle) {
    // A checkpoint at once: the system may end a paused app without warning.
    connect(lifecycle, &rt::AppLifecycle::went_to_background, this, [this] {
      if (!_closed && mm) _save_soon(true);
    });
  }
}

LocalMatchSource::~LocalMatchSource() = default;

OfflineMatchSource& LocalMatchSource::offline_view() {
  return *_offline;
}

int64_t LocalMatchSource::now_ms() const {
  return tree() ? tree()->clock().now_ms() : 0;
}

double LocalMatchSource::_uniform() {
  return _random->generateDouble();
}

// Read from the running match's rules. Without a match it gives 0, which callers treat as a turn
// without a deadline.
double LocalMatchSource::_turn_seconds() const {
  return mm ? mm->state.config->turn_time_seconds : 0.0;
}

void LocalMatchSource::_defer(std::function<void()> fn) {
  if (!tree()) {
    _waiting_for_tree.push_back(std::move(fn));
    return;
  }
  call_deferred(std::move(fn));
}

void LocalMatchSource::_after(double seconds, std::function<void()> fn) {
  create_timer(seconds)->on_timeout(std::move(fn));
}

void LocalMatchSource::enter_tree() {
  // choose_move_async is handed _frames, so an awaited computer choice advances as this processor
  // steps it.
  _frames_processor = tree()->scheduler().add_processor(
      0,
      [this](double) {
        // The awaited choice thinks only in frames the tree runs.
        _frames.set_paused(tree() && tree()->paused());
        _frames.step();
      },
      this);
  // The queue is swapped out first, so calls that waited for a tree are handed on once and in
  // their original order, even if the source later joins a tree again.
  std::vector<std::function<void()>> waiting;
  waiting.swap(_waiting_for_tree);
  for (auto& fn : waiting) call_deferred(std::move(fn));
}

void LocalMatchSource::exit_tree() {
  if (tree() && _frames_processor) tree()->scheduler().remove_processor(_frames_processor);
  _frames_processor = 0;
  // The checkpoint stays on disk: only leave deletes it.
  _close();
}

// Raising both counters voids the computer timers, which check the generation, and the automatic
// play timers, which check the token. The manager is kept, so leave can still read the state
// afterwards, and a second call does no harm.
void LocalMatchSource::_close() {
  ++_match_generation;
  _closed = true;
  ++_auto_token;
  _deadline_ms = 0;
  _choice = AIChoice();
}

// ---- New match and seating ----

void LocalMatchSource::start(const RulesConfig& cfg, int players, Difficulty diff) {
  mode = QStringLiteral("training");
  config = cfg;
  player_count = players;
  difficulty = diff;
  _new_match();
}

QJsonArray LocalMatchSource::_seat_records() {
  std::vector<int> arms = arms_override;
  // Two players get arms 0 and 2. From here on the seat is the position in this list and the arm
  // is the value stored there; the two can differ.
  if (arms.empty()) arms = player_count == 2 ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2, 3};
  const Settings* settings = _services.settings;
  auto setting = [settings](const char* key, const QJsonValue& def) {
    return settings ? settings->get_value(QLatin1String(key), def) : def;
  };
  const QJsonObject my_skins = _services.cosmetics ? _services.cosmetics->my_skins() : QJsonObject();
  const int my_avatar = json::to_int(setting("avatar", 0));
  QJsonArray records;
  for (int seat = 0; seat < static_cast<int>(arms.size()); ++seat) {
    const int arm = arms[static_cast<size_t>(seat)];
    // Gives each other seat its own fixed avatar: arms 0, 1, 2 and 3 get 3, 8, 1 and 6.
    const int other_avatar = (arm * 5 + 3) % 12;
    QJsonObject p{{"arm", arm}};
    // In hotseat each seat is a person, whatever local_arm says, and each one gets the device
    // owner's skins. An empty second name becomes "Jogador 2".
    if (hotseat) {
      const QString given = seat < hotseat_names.size() ? hotseat_names.at(seat) : QString();
      p.insert("name", given.isEmpty() ? QStringLiteral("Jogador %1").arg(seat + 1) : given);
      p.insert("is_bot", false);
      p.insert("avatar", arm == owner_arm ? my_avatar : other_avatar);
      p.insert("country", QString());
      p.insert("skins", my_skins);
    } else if (arm == local_arm) {
      p.insert("name", json::to_string(setting("nickname", QStringLiteral("Eu")), QStringLiteral("Eu")));
      p.insert("is_bot", false);
      p.insert("avatar", my_avatar);
      p.insert("country", json::to_string(setting("country", QString())));
      p.insert("skins", my_skins);
    } else {
      const QStringList& pieces = BuiltinSkins::piece_ids();
      const QStringList& dice = BuiltinSkins::dice_ids();
      // Piece and die are drawn in separate statements to fix their order, on which a seeded
      // replay depends. Both id lists must hold at least one entry for at() to be valid.
      const QString piece = pieces.at(static_cast<qsizetype>(_random->bounded(static_cast<int>(pieces.size()))));
      const QString die = dice.at(static_cast<qsizetype>(_random->bounded(static_cast<int>(dice.size()))));
      p.insert("name", QStringLiteral("BOT ") + BuiltinSkins::name_of(arm));
      p.insert("is_bot", true);
      p.insert("avatar", other_avatar);
      p.insert("country", QString());
      p.insert("skins", QJsonObject{{"piece", piece}, {"dice", die}});
    }
    records.append(p);
  }
  return records;
}

void LocalMatchSource::_new_match() {
  // 1-3. A new generation with its own driver and choosers.
  ++_match_generation;
  _bot_pending = false;
  _closed = false;
  // The choice and the choosers go before the manager is replaced, because the choosers were given
  // the address of the old manager's engine.
  _choice = AIChoice();
  weak_ai.reset();
  ai.reset();
  mm = std::make_unique<MatchManager>(nullptr, _clock.get());
  mm->mode = QStringLiteral("training");
  // The shared generator is drawn in a fixed order: this seed, the weak chooser's seed, the seat
  // skins, then the dice seed. Adding or moving a draw changes the match that a given seed
  // produces.
  ai = std::make_unique<AIManager>(&mm->engine, difficulty, _random->generate64());
  weak_ai = std::make_unique<AIManager>(&mm->engine, Difficulty::EASY, _random->generate64());
  _deadline_ms = 0;
  // Automatic play timers check this token and not the generation, so it has to move as well for
  // timers of the previous match to lapse.
  ++_auto_token;
  gifts.clear();
  _bot_turn = -1;
  // 4-6. Seats, then the match; the dice follow the source's generator so a
  // seeded source replays the same match.
  const QJsonArray records = _seat_records();
  // The mask clears the sign bit and the final 1 makes the seed odd, so it is neither zero nor
  // negative: a draw of 0 becomes 1.
  const auto dice_seed = static_cast<int64_t>(_random->generate64() & 0x7fffffffffffffffULL) | 1;
  RulesEvents typed;
  const QJsonArray events =
      mm->setup(config.duplicate_config(), records, std::make_unique<DiceManager>(dice_seed), QString(), &typed);
  match_id = mm->match_id;
  _started_ms = now_ms();
  // 7. Analytics.
  const QJsonObject shape{
      {"players", player_count}, {"pieces", config.pieces_per_player}, {"world_loop", config.world_loop_enabled}};
  // Hotseat seats no computer players, so it reports just match_started below.
  if (!hotseat) {
    QJsonObject props = shape;
    props.insert("difficulty", static_cast<int>(difficulty));
    _track(QStringLiteral("ai_match_started"), props);
  }
  QJsonObject started = shape;
  started.insert("mode", QStringLiteral("training"));
  started.insert("friends", hotseat);
  _track(QStringLiteral("match_started"), started);
  // 8. The screen connects after start: the first batch waits for a deferred call.
  const int generation = _match_generation;
  // Events are captured by value because the locals are gone when this runs. If a rematch comes
  // before the deferred call, the generation differs and the older batch is not sent.
  _defer([this, generation, events, typed] {
    if (generation == _match_generation && !_closed) _emit_batch(events, typed);
  });
}

// Rules, player count, difficulty and seating stay in the fields from the last start or restore,
// so the new match repeats them.
void LocalMatchSource::rematch() {
  const QJsonObject props{{"mode", QStringLiteral("training")}};
  _track(QStringLiteral("rematch_requested"), props);
  _track(QStringLiteral("rematch_started"), props);
  _new_match();
}

// ---- Restore ----

void LocalMatchSource::restore_checkpoint(const QJsonObject& data) {
  // 1.
  mode = QStringLiteral("training");
  _closed = false;
  ++_match_generation;
  _choice = AIChoice();
  weak_ai.reset();
  ai.reset();
  // 2. The state brings its own rules object.
  std::optional<GameState> state = GameState::from_dict(json::obj(data, "state"));
  mm = std::make_unique<MatchManager>(nullptr, _clock.get());
  mm->mode = QStringLiteral("training");
  // When no state can be read, the new manager keeps the state it was built with.
  if (state) mm->mutable_state() = std::move(*state);
  // Copied back so that a rematch after a restore plays by the restored rules.
  config = *mm->state.config;
  // 3. The id later names the log file: only the shape a new match gets is
  // taken from the (unkeyed) checkpoint.
  const QString id = text_of(data.value(protocol::field::MATCH_ID));
  // An id such as "M17" is kept; "../x" or a missing one is replaced by a new id.
  mm->match_id = is_made_match_id(id) ? id : MatchManager::new_match_id(*_clock);
  match_id = mm->match_id;
  mm->match_log() = MatchLog(match_id, _clock.get());
  DiceManager& dice = mm->dice();
  // Seed and state travel as text because a JSON number held as a double is exact only up to 2^53,
  // and a rounded seed would change the dice that follow.
  dice.set_seed_text(text_of(data.value("rng_seed")));
  dice.set_state_text(text_of(data.value("rng_state")));
  // 4-5.
  local_arm = json::integer(data, "local_arm");
  player_count = static_cast<int>(mm->state.players.size());
  // The clamp keeps the cast within 0 to 2: a stored 9 becomes 2, -1 becomes 0, and a missing
  // value reads as 1.
  difficulty = static_cast<Difficulty>(std::clamp(json::integer(data, "difficulty", 1), 0, 2));
  hotseat = json::boolean(data, "hotseat");
  owner_arm = json::integer(data, "owner_arm", local_arm);
  // Names and arms are rebuilt from the restored players because _seat_records reads these lists
  // when a rematch seats the next match.
  hotseat_names.clear();
  arms_override.clear();
  for (const PlayerData& p : mm->state.players) {
    if (hotseat) hotseat_names << p.name;
    arms_override.push_back(p.arm);
  }
  // 6.
  ai = std::make_unique<AIManager>(&mm->engine, difficulty, _random->generate64());
  weak_ai = std::make_unique<AIManager>(&mm->engine, Difficulty::EASY, _random->generate64());
  // The record carries no start time, so the reported duration counts from the restore.
  _started_ms = now_ms();
  _deadline_ms = 0;
  _bot_pending = false;
  _bot_turn = -1;
  // 7. An empty batch: the screen takes over the state, and the checkpoint is saved again.
  const int generation = _match_generation;
  // With no typed events, nothing is tracked and _match_end does not run, even if the restored
  // match is already over.
  _defer([this, generation] {
    if (generation == _match_generation && !_closed) _emit_batch(QJsonArray(), RulesEvents());
  });
}

// restore_checkpoint reads these same keys, so a key renamed here has to be renamed there too.
QJsonObject LocalMatchSource::checkpoint_record() const {
  if (!mm) return {};
  return QJsonObject{{"state", mm->state.to_dict()},
                     {protocol::field::MATCH_ID, match_id},
                     {"local_arm", local_arm},
                     {"difficulty", static_cast<int>(difficulty)},
                     {"hotseat", hotseat},
                     {"owner_arm", owner_arm},
                     {"rng_seed", mm->dice().seed_text()},
                     {"rng_state", mm->dice().state_text()}};
}

// ---- Idle notice and the computer players ----

void LocalMatchSource::notify_idle() {
  // 1.
  if (_closed || !_running() || _bot_pending) return;
  // 2.
  const PlayerData* p = mm->state.current_player();
  if (!p) return;
  // 3. The device goes to the next person; the screen turns the board and asks again.
  if (hotseat && !p->is_bot && p->arm != local_arm) {
    // Moving local_arm first makes the next idle notice find the local turn, and that is when the
    // deadline starts. The person taking the device loses no time to the handover.
    local_arm = p->arm;
    emit notice(QStringLiteral("hotseat_turn"), QJsonObject{{"arm", p->arm}, {"name", p->name}});
    return;
  }
  // 4. The local turn: automatic play, or the deadline.
  if (p->arm == local_arm) {
    if (is_auto(local_arm)) {
      _schedule_auto();
    } else if (_deadline_ms == 0 && _turn_seconds() > 0.0) {
      // Set while no deadline is running, so repeated idle notices do not extend the turn. With 20
      // seconds per turn and a clock at 5000, it becomes 25000.
      _deadline_ms = now_ms() + std::llround(_turn_seconds() * 1000.0);
    }
    return;
  }
  if (!p->is_bot) return;
  // 5. A computer player acts after a paced delay.
  _bot_pending = true;
  const bool rolling = mm->state.phase == AWAIT_ROLL;
  const GameConfig* cfg = _services.config;
  auto value = [cfg](const char* key, double fallback) {
    return cfg ? cfg->f(QLatin1String(key), fallback) : fallback;
  };
  // Without a config the base delay is 0, and the minimum applied below still sends the action
  // through a timer.
  double delay = value(rolling ? "animation.flow.bot_roll_delay" : "animation.flow.bot_move_delay", 0.0);
  const double j = value("animation.flow.bot_delay_jitter", 0.3);
  // The spread leans towards longer waits. With a jitter of 0.3 the factor runs from 0.85 to just
  // under 1.3, and a draw of 0.5 turns a delay of 1.0 into 1.075.
  const double lo = 1.0 - j / 2.0;
  const double hi = 1.0 + j;
  delay *= lo + _uniform() * (hi - lo);
  // A forced move gets no extra thinking time. The extra is added after the jitter, so it is not
  // varied, but the animation speed below still scales it.
  if (!rolling && mm->legal_moves().size() > 1) delay += value("animation.flow.bot_choice_extra", 0.25);
  if (_services.settings) delay /= _services.settings->anim_multiplier();
  const int generation = _match_generation;
  _after(std::max(0.01, delay), [this, generation] {
    if (generation == _match_generation) _bot_act();
  });
}

void LocalMatchSource::_bot_act() {
  // 1.
  _bot_pending = false;
  // The pending flag is already down, so returning here lets a later idle notice schedule the
  // computer player again.
  if (!_open() || !_running()) return;
  const PlayerData* p = mm->state.current_player();
  if (!p || !p->is_bot) return;
  const int arm = p->arm;
  // 2.
  if (mm->state.phase == AWAIT_ROLL) {
    const MatchManager::Result r = mm->roll(arm);
    if (r.ok) _emit_batch(r.events_json, r.events);
    return;
  }
  // 3. The choice is spread over frames; the screen keeps animating meanwhile.
  _choice_for = {_match_generation, mm->state.turn_number, arm};
  // Raised again while the choice is under way, so that an idle notice does not start a second
  // one.
  _bot_pending = true;
  _choice = ai->choose_move_async(mm->state, _frames);
  // A choice that is finished already is played now; otherwise process picks it up in a later
  // frame.
  if (_choice.done()) _bot_choice_done();
}

void LocalMatchSource::_bot_choice_done() {
  std::optional<LegalMove> chosen;
  if (!_choice.cancelled()) chosen = _choice.result();
  // Emptied before the move is played, so process does not handle the same finished choice twice.
  _choice = AIChoice();
  // A stale choice returns without touching _bot_pending, because by then that flag belongs to the
  // newer match.
  if (_closed || _choice_for.generation != _match_generation) return;
  _bot_pending = false;
  // The turn may have moved on during the wait, for instance through debug_skip_turn; a move
  // chosen for another turn or arm is dropped.
  if (!_running() || mm->state.turn_number != _choice_for.turn || mm->state.current_arm() != _choice_for.arm) return;
  if (!chosen) return;
  const MatchManager::Result r = mm->move(_choice_for.arm, chosen->spec());
  // A refused computer action is dropped; the match waits for the next idle notice.
  if (r.ok) _emit_batch(r.events_json, r.events);
}

// ---- Local requests ----

void LocalMatchSource::_error(const QString& code) {
  emit notice(QStringLiteral("error"), QJsonObject{{"code", code}});
}

void LocalMatchSource::request_roll() {
  if (!mm || mm->state.current_arm() != local_arm) return;
  // Back to 0 so that the next idle notice starts a full period for the following step.
  _deadline_ms = 0;
  const MatchManager::Result r = mm->roll(local_arm);
  if (_services.metrics) _services.metrics->mark(telemetry_action, QStringLiteral("local_validation_complete"));
  if (r.ok)
    _emit_batch(r.events_json, r.events);
  else
    _error(r.error);
}

// Unlike a roll, a move out of turn is not filtered here: it goes to the manager under local_arm,
// and a refusal reaches the screen as an error notice.
void LocalMatchSource::request_move(const MoveSpec& spec) {
  if (!mm) return;
  _deadline_ms = 0;
  const MatchManager::Result r = mm->move(local_arm, spec);
  if (_services.metrics) _services.metrics->mark(telemetry_action, QStringLiteral("local_validation_complete"));
  if (r.ok)
    _emit_batch(r.events_json, r.events);
  else
    _error(r.error);
}

// ---- Deadline and automatic play ----

void LocalMatchSource::process(double) {
  if (_choice.valid() && _choice.done()) _bot_choice_done();
  const int64_t now = now_ms();
  if (_deadline_ms > 0 && now >= _deadline_ms) {
    _deadline_ms = 0;
    // The deadline can outlast the turn it was set for, so the turn is checked before automatic
    // play is switched on.
    if (_local_turn()) {
      // The player let the turn run out: automatic play takes over at once.
      ++_auto_token;
      _set_auto_local(local_arm, true);
      _auto_action(_auto_token);
    }
  }
  if (_save_due_ms > 0 && now >= _save_due_ms && !_closed) {
    // _save_soon sets the due time a full interval after the last save, so this call passes its
    // interval test and writes.
    _save_due_ms = 0;
    _save_soon(false);
  }
}

void LocalMatchSource::set_auto(bool on) {
  // Either switch voids an automatic action still waiting on its pause, so turning automatic play
  // off cancels the move that was coming.
  ++_auto_token;
  _set_auto_local(local_arm, on);
  if (!_local_turn()) return;
  if (on) {
    _deadline_ms = 0;
    _schedule_auto();
  } else if (_turn_seconds() > 0.0) {
    // Taking over again grants a whole turn period, not what was left before.
    _deadline_ms = now_ms() + std::llround(_turn_seconds() * 1000.0);
  }
}

void LocalMatchSource::_schedule_auto() {
  const int token = _auto_token;
  // Fixed pauses, not shortened by the animation speed: the player can still step in.
  const double delay = mm && mm->state.phase == AWAIT_ROLL ? AUTO_ROLL_DELAY_S : AUTO_MOVE_DELAY_S;
  _after(delay, [this, token] { _auto_action(token); });
}

void LocalMatchSource::_auto_action(int token) {
  // 1.
  if (!_open() || token != _auto_token || !is_auto(local_arm) || !_local_turn()) return;
  // 2.
  MatchManager::Result r;
  if (mm->state.phase == AWAIT_ROLL) {
    r = mm->roll(local_arm);
  } else if (mm->state.phase == AWAIT_MOVE) {
    // Automatic play for the local player picks a random legal move and does not use the match
    // difficulty.
    const std::optional<LegalMove> move = weak_ai->choose_random(mm->state);
    if (!move) return;
    r = mm->move(local_arm, move->spec());
  } else {
    return;
  }
  // 3.
  if (!r.ok) return;
  // Repeated idle notices can leave several timers with the same token; the first to act voids the
  // rest. It moves before the batch goes out, so an action scheduled in response to the signal
  // carries the new token.
  ++_auto_token;
  _emit_batch(r.events_json, r.events);
}

double LocalMatchSource::turn_deadline_frac() {
  const double turn_ms = _turn_seconds() * 1000.0;
  if (_running() && turn_ms > 0.0) {
    const PlayerData* p = mm->state.current_player();
    if (p && p->is_bot) {
      // A computer player's bar runs from the first frame of its turn.
      if (mm->state.turn_number != _bot_turn) {
        // The start is noted by the first call that sees the turn, so the bar depends on the
        // screen asking regularly. It is for display: nothing here ends a computer turn when it
        // reaches 0.
        _bot_turn = mm->state.turn_number;
        _bot_turn_ms = now_ms();
      }
      return std::clamp(1.0 - static_cast<double>(now_ms() - _bot_turn_ms) / turn_ms, 0.0, 1.0);
    }
  }
  // A result of -1 means there is no bar to show, as distinct from 0, a bar that has run out.
  if (_deadline_ms <= 0 || !_local_turn()) return -1.0;
  return std::clamp(static_cast<double>(_deadline_ms - now_ms()) / turn_ms, 0.0, 1.0);
}

// ---- Batches, checkpoints and the match end ----

void LocalMatchSource::_emit_batch(const QJsonArray& events, const RulesEvents& typed) {
  // 1. Checkpoint.
  _save_soon(mm->is_over());
  // 2. Analytics of the device player's events.
  RulesEvents mine;
  // In hotseat this is the owner's arm, even while someone else is playing, so other people's
  // events stay out of the analytics.
  const int device = _device_arm();
  for (const RulesEvent& e : typed)
    if (e.arm >= 0 && e.arm == device) mine.push_back(e);
  track_events(mine);
  // 3. The match end, once per MATCH_END.
  for (const RulesEvent& e : typed)
    if (e.type == EventType::MATCH_END) _match_end();
  // 4.
  emit events_received(events, mm->state.to_dict(), typed);
  // 5.
  _bot_gift_reply(typed);
}

void LocalMatchSource::_save_soon(bool at_once) {
  const int64_t now = now_ms();
  // _saved_at starts at -2000, so a first save at clock 0 is written at once. After a save at
  // 10000, a batch at 10500 sets the due time to 12000, and later batches before then share that
  // one write.
  if (at_once || now - _saved_at >= SAVE_EVERY_MS) {
    _save_due_ms = 0;
    _saved_at = now;
    if (_services.checkpoint && mm) _services.checkpoint->save_checkpoint(checkpoint_record());
  } else if (_save_due_ms == 0) {
    // A trailing save catches the last batch of a burst.
    _save_due_ms = _saved_at + SAVE_EVERY_MS;
  }
}

// Called from _emit_batch ahead of its own signal, so the match_result notice goes out before the
// final events do.
void LocalMatchSource::_match_end() {
  const GameState& s = mm->state;
  // 1-2.
  const PlayerData* reported = s.player_by_arm(_device_arm());
  // Rank 0 stands for a device arm that has no player in the match.
  const int rank = reported ? reported->rank : 0;
  // Hotseat results are left out of the training record.
  if (!hotseat && _services.settings) _services.settings->record_training_result(rank, player_count);
  // 3.
  int max_laps = 0;
  // The highest lap count over the pieces of all players, not just the reported one.
  for (const PieceData& piece : s.pieces) max_laps = std::max(max_laps, piece.world_laps);
  _track(QStringLiteral("match_finished"),
         QJsonObject{{"mode", QStringLiteral("training")},
                     {"friends", hotseat},
                     {"players", player_count},
                     {"pieces", s.config->pieces_per_player},
                     {"world_loop", s.config->world_loop_enabled},
                     {"duration_s", static_cast<qint64>((now_ms() - _started_ms) / 1000)},
                     {"turns", s.turn_number},
                     {"rank", rank},
                     {"max_laps", max_laps}});
  // 4. The log; the client never reads these files back.
  QString folder = _options.data_folder;
  if (folder.isEmpty() && _services.settings) folder = QFileInfo(_services.settings->path()).absolutePath();
  if (!folder.isEmpty()) {
    const QString matches = QDir(folder).filePath(QStringLiteral("matches"));
    const QString path = MatchLog::file_path(matches, match_id);
    if (!path.isEmpty() && ensure_folder(matches)) {
      // A failed write gives a warning and nothing more; the result notice below is still sent.
      QString error;
      if (!mm->match_log().save(path, &error))
        qWarning("LocalMatchSource: match log not written: %s", qPrintable(error));
    }
  }
  // 5.
  emit notice(QStringLiteral("match_result"), QJsonObject{{"competitive", false}, {"training", true}});
}

// ---- Leave ----

void LocalMatchSource::leave() {
  // 1. Every way out of a local match deletes the checkpoint.
  if (_services.checkpoint) _services.checkpoint->clear_checkpoint();
  // 2. The screen leaving the tree leaves again after "SAIR": one abandon is one record.
  const bool was_open = !_closed;
  // Closing keeps the manager, so the check below can still tell an abandoned match from a
  // finished one and read its turn number.
  _close();
  // 3.
  if (was_open && _running())
    _track(QStringLiteral("match_abandoned"),
           QJsonObject{{"mode", QStringLiteral("training")}, {"turns", mm->state.turn_number}});
}

// ---- Debug ----

void LocalMatchSource::debug_force_dice(const std::vector<int>& values) {
  if (mm) mm->dice().force(values);
}

// Signals the screen directly and bypasses _emit_batch, so the change by itself causes no
// checkpoint, analytics or match end.
void LocalMatchSource::debug_apply(const std::function<void(GameState&)>& fn) {
  if (!mm) return;
  fn(mm->mutable_state());
  RulesEvent sync;
  sync.type = EventType::DEBUG_SYNC;
  emit events_received(QJsonArray{sync.to_json()}, mm->state.to_dict(), RulesEvents{sync});
}

void LocalMatchSource::debug_skip_turn() {
  if (!_running()) return;
  RulesEvents events;
  // Works on the engine directly, but its events go through _emit_batch, so the skip is saved and
  // tracked like a played turn.
  mm->engine.skip_turn(mm->mutable_state(), QStringLiteral("debug"), &events);
  _emit_batch(MatchManager::to_json(events), events);
}

}  // namespace zbk
