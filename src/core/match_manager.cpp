/*
 * Runs each roll, move, time-out and abandon along one path: check that it is allowed, drop the
 * cached hash and moves, log the input, let the engine change the state, then pass the engine's
 * events to record(). The input is logged ahead of its events, so the log reads in the order
 * things happened and can be replayed. The engine writes into the shared _scratch buffer, which is
 * emptied before each run; with recording off it gets a null sink and no events are gathered.
 * setup() must come first, as it builds the state the requests work on.
 */
#include "core/match_manager.h"

#include <QRandomGenerator>
#include <QtDebug>

#include "core/json_util.h"
#include "core/player_skins.h"

namespace zbk {

MatchManager::MatchManager(std::shared_ptr<BoardDefinition> board, const Clock* clock, QObject* parent)
    : QObject(parent),
      engine(std::move(board)),
      _clock(clock ? clock : SystemClock::instance()),
      _dice(std::make_unique<DiceManager>()),
      _log(QString(), _clock) {
  // The engine is given the address of the member, which holds for the manager's whole life
  // because a QObject cannot be copied or moved.
  engine.track(&state);
}

// Joins whole seconds and a four-digit draw: 1700000000 and 42 give M17000000000042. Letters and
// digits only, so it passes is_valid_match_id(). Ids made within one second differ only by the
// draw.
QString MatchManager::new_match_id(const Clock& clock) {
  const auto secs = static_cast<qint64>(clock.unix_time());
  return QStringLiteral("M%1%2").arg(secs).arg(QRandomGenerator::system()->bounded(10000), 4, 10, QLatin1Char('0'));
}

QJsonArray MatchManager::to_json(const RulesEvents& events) {
  QJsonArray out;
  for (const RulesEvent& e : events) out.append(e.to_json());
  return out;
}

void MatchManager::log(const QString& type, const QJsonObject& data) {
  if (_recording) _log.add(type, data);
}

QJsonArray MatchManager::setup(const RulesConfig& config, const QJsonArray& players, std::unique_ptr<DiceManager> dice,
                               const QString& id, RulesEvents* typed) {
  if (id.isEmpty()) {
    match_id = new_match_id(*_clock);
  } else if (!MatchLog::is_valid_match_id(id)) {
    // The id names the log file, so only the shape the system makes is taken.
    qWarning("MatchManager: match id refused, a new one is made");
    match_id = new_match_id(*_clock);
  } else {
    match_id = id;
  }
  _dice = dice ? std::move(dice) : std::make_unique<DiceManager>(0);
  // A fresh log, so entries of an earlier match are gone, numbering restarts at 1 and times count
  // from here. It needs match_id settled above.
  _log = MatchLog(match_id, _clock);
  capture_streak = 0;
  changed();

  std::vector<int> arms;
  QStringList names;
  std::vector<bool> bots;
  for (const QJsonValue& v : players) {
    const QJsonObject p = v.toObject();
    arms.push_back(json::integer(p, "arm", -1));
    names << json::str(p, "name");
    bots.push_back(json::boolean(p, "is_bot"));
  }
  state = GameState::create(std::make_shared<RulesConfig>(config), arms, names, bots);
  // The whole state was replaced, so an occupancy kept from the previous one would describe the
  // wrong pieces.
  engine.forget_occupancy();
  // create() takes only arms, names and bot flags, so a second pass fills in the rest. Seats are
  // looked up by arm, and a description whose arm has no seat is skipped.
  for (const QJsonValue& v : players) {
    const QJsonObject p = v.toObject();
    PlayerData* seat = state.player_by_arm(json::integer(p, "arm", -1));
    if (!seat) continue;
    seat->player_id = json::str(p, "player_id");
    seat->country = json::str(p, "country");
    seat->avatar = json::integer(p, "avatar");
    seat->skins = PlayerSkins::clean(p.value("skins").toObject());
  }

  if (_recording) {
    // Holds what replay() hands back to setup(): the mode, the config, the id and the player
    // descriptions as they were given, before their skins are cleaned.
    log(QStringLiteral("MATCH_CREATED"),
        QJsonObject{{"match_id", match_id}, {"mode", mode}, {"config", state.config->to_dict()}, {"players", players}});
    for (const QJsonValue& v : players) log(QStringLiteral("PLAYER_JOINED"), v.toObject());
  }
  _scratch.clear();
  engine.start_match(state, sink());
  return record(_scratch, typed);
}

QJsonArray MatchManager::record(RulesEvents& events, RulesEvents* typed) {
  if (typed) typed->clear();
  if (!_recording || events.empty()) return {};
  for (RulesEvent& e : events) {
    // The count lives in a member, so it runs on across requests: captures in two moves get 1 and
    // 2 unless a turn starts between them, which makes the second 1 again.
    if (e.type == EventType::MATCH_STARTED || e.type == EventType::TURN_STARTED) capture_streak = 0;
    if (e.type == EventType::CAPTURE) e.streak = ++capture_streak;
  }
  QJsonArray batch;
  for (const RulesEvent& e : events) {
    QJsonObject o = e.to_json();
    batch.append(o);
    // The batch already has its copy with "type" inside. The logged data goes without it, because
    // the entry has a type field of its own.
    const QString type = o.take(QStringLiteral("type")).toString();
    // Goes into the log only, not into the announced batch. The engine has finished by now, so the
    // hash covers the final state.
    if (e.type == EventType::MATCH_END) o.insert("state_hash", state_hash());
    _log.add(type, o);
  }
  // Directly connected slots run here, with the whole batch logged but the caller's copies not yet
  // made.
  emit events_emitted(batch);
  if (typed) *typed = events;
  return batch;
}

MatchManager::Result MatchManager::roll(int arm) {
  if (is_over()) return fail("match_over");
  if (arm != state.current_arm()) return fail("not_your_turn");
  if (state.phase != AWAIT_ROLL) return fail("not_roll_phase");
  changed();
  if (_recording) log(QStringLiteral("ROLL_REQUEST"), QJsonObject{{"arm", arm}, {"dice", state.roll_size}});
  Result r;
  r.values = _dice->roll(state.roll_size);
  _scratch.clear();
  r.ok = engine.apply_roll(state, r.values, sink());
  // When the engine has the moves of the new state at hand they fill the cache; otherwise
  // legal_moves() works them out when asked. This comes before record(), whose listeners may ask.
  _moves_valid = engine.take_final_moves(state, _moves);
  r.events_json = record(_scratch);
  if (_recording) r.events = _scratch;
  return r;
}

MatchManager::Result MatchManager::move(int arm, const MoveSpec& spec) {
  if (is_over()) return fail("match_over");
  if (arm != state.current_arm()) return fail("not_your_turn");
  if (state.phase != AWAIT_MOVE) return fail("not_move_phase");
  std::optional<LegalMove> found;
  for (const LegalMove& m : legal_moves()) {
    if (RulesEngine::matches(m, spec)) {
      // A copy, because take_final_moves() below is handed the very list being searched. The first
      // match wins.
      found = m;
      break;
    }
  }
  if (!found) return fail("illegal_move");
  changed();
  // Logs the identity of the move found, not the caller's wording, which may have named it less
  // fully.
  if (_recording) log(QStringLiteral("MOVE_ACCEPTED"), QJsonObject{{"arm", arm}, {"spec", found->identity()}});
  _scratch.clear();
  engine.apply_move(state, *found, sink());
  _moves_valid = engine.take_final_moves(state, _moves);
  Result r;
  r.events_json = record(_scratch);
  r.ok = true;
  if (_recording) r.events = _scratch;
  r.move = std::move(found);
  return r;
}

QJsonObject MatchManager::request_roll(int arm) {
  const Result r = roll(arm);
  if (!r.ok) return QJsonObject{{"ok", false}, {"error", r.error}, {"events", QJsonArray()}};
  QJsonArray values;
  for (const int v : r.values) values.append(v);
  return QJsonObject{{"ok", true}, {"events", r.events_json}, {"values", values}};
}

QJsonObject MatchManager::request_move(int arm, const QJsonObject& spec) {
  MoveSpec ms;
  Result r;
  if (!MoveSpec::from_json(spec, &ms)) {
    // A request that names no move at all still answers in precedence order.
    r = is_over()                    ? fail("match_over")
        : arm != state.current_arm() ? fail("not_your_turn")
        : state.phase != AWAIT_MOVE  ? fail("not_move_phase")
                                     : fail("illegal_move");
  } else {
    r = move(arm, ms);
  }
  if (!r.ok) return QJsonObject{{"ok", false}, {"error", r.error}, {"events", QJsonArray()}};
  return QJsonObject{{"ok", true}, {"events", r.events_json}, {"move", r.move->to_json()}};
}

QJsonArray MatchManager::timeout_current(RulesEvents* typed) {
  if (typed) typed->clear();
  if (is_over()) return {};
  changed();
  // The arm is read before skip_turn(), which may pass the turn on.
  if (_recording) log(QStringLiteral("INPUT_TIMEOUT"), QJsonObject{{"arm", state.current_arm()}});
  _scratch.clear();
  engine.skip_turn(state, QStringLiteral("timeout"), sink());
  return record(_scratch, typed);
}

QJsonArray MatchManager::abandon(int arm, const QString& reason, RulesEvents* typed) {
  if (typed) typed->clear();
  const PlayerData* p = state.player_by_arm(arm);
  // Open to an arm that is not on turn, unlike roll() and move(), but only once per player and not
  // after the end.
  if (!p || p->abandoned || is_over()) return {};
  changed();
  log(QStringLiteral("INPUT_ABANDON"), QJsonObject{{"arm", arm}, {"reason", reason}});
  _scratch.clear();
  engine.abandon(state, arm, reason, sink());
  return record(_scratch, typed);
}

// Does not go through record(): the log gets a RECONNECT or DISCONNECT entry in place of the
// PLAYER_STATUS event, and the batch and `typed` are filled even while recording is off.
QJsonArray MatchManager::set_connection(int arm, int conn, RulesEvents* typed) {
  if (typed) typed->clear();
  PlayerData* p = state.player_by_arm(arm);
  if (!p || p->connection == conn || p->abandoned || conn < CONNECTED || conn > ABANDONED) return {};
  p->connection = conn;
  const QString status = CONN_NAMES.value(conn);
  log(conn == CONNECTED ? QStringLiteral("RECONNECT") : QStringLiteral("DISCONNECT"),
      QJsonObject{{"arm", arm}, {"status", status}});
  RulesEvent e;
  e.type = EventType::PLAYER_STATUS;
  e.arm = arm;
  e.connection = conn;
  const QJsonArray batch{e.to_json()};
  if (_recording) emit events_emitted(batch);
  if (typed) typed->push_back(std::move(e));
  return batch;
}

void MatchManager::record_report(int arm, const QString& reason, const QJsonObject& details) {
  log(QStringLiteral("REPORT"), QJsonObject{{"arm", arm}, {"reason", reason}, {"details", details}});
}

// Returns the cache itself, so the contents behind the reference can change with the next request.
const MoveList& MatchManager::legal_moves() {
  if (!_moves_valid) {
    engine.legal_moves(state, _moves);
    _moves_valid = true;
  }
  return _moves;
}

const QString& MatchManager::state_hash() const {
  if (_hash.isEmpty()) _hash = state.state_hash();
  return _hash;
}

}  // namespace zbk
