/*
 * Runs a match as a small state machine over GameState: setup opens the first turn, request_roll
 * moves AWAIT_ROLL to AWAIT_MOVE, and request_move spends dice until next_turn hands over or end
 * sets MATCH_OVER. A requested move passes through find_move before it touches the state. The
 * helpers place, end and next_turn append to one event list, which made turns into JSON for the
 * caller. The EngineScript is shared by pointer, so its holder can queue dice or change the goal
 * while a match runs.
 */
#pragma once
// A small stand-in for the rules core in match-hosting tests: a straight race
// on the real match state. Each piece must walk GOAL steps; two dice a roll,
// each die moves one piece; finishing every piece places the seat. Dice come
// from a seeded generator or from values the test queues.
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <deque>
#include <memory>

#include "core/json_util.h"
#include "core/rules_event.h"
#include "server/match/match_engine.h"

namespace zbk::test {

struct EngineScript {
  std::deque<int> forced;  // next die values, used before the generator
  // Read afresh at each move. Cell keys stay distinct between arms only while this is below 20,
  // the spacing used in key_of.
  int goal = 6;
};

class ScriptedEngine : public server::MatchEngine {
 public:
  // A seed of 0 is replaced by 7. The generator is seeded only here, so a second setup would carry
  // on its sequence.
  ScriptedEngine(std::shared_ptr<EngineScript> script, int64_t seed)
      : _script(std::move(script)), _rng(static_cast<uint64_t>(seed ? seed : 7)) {}

  server::EngineEvents setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                             const QString& mode) override {
    std::vector<int> arms;
    for (const QJsonValue& v : seats) arms.push_back(v.toObject().value("arm").toInt());
    // The state is built from the arms first, because the loop below looks its players up by arm
    // to fill in who sits there.
    _s = GameState::create(std::make_shared<RulesConfig>(config), arms);
    for (const QJsonValue& v : seats) {
      const QJsonObject o = v.toObject();
      PlayerData* p = _s.player_by_arm(o.value("arm").toInt());
      p->player_id = o.value("player_id").toString();
      p->name = o.value("name").toString();
      p->is_bot = o.value("is_bot").toBool();
    }
    // Emptied before the first entry, so MATCH_CREATED gets seq 1.
    _log = QJsonArray();
    log("MATCH_CREATED", QJsonObject{{"match_id", match_id}, {"mode", mode}, {"players", seats}});
    _s.phase = AWAIT_ROLL;
    _s.current = 0;
    _s.turn_number = 1;
    return made({turn_started()}, false);
  }
  const GameState& state() const override { return _s; }
  QString state_hash() const override { return _s.state_hash(); }
  // The arm is checked before the phase: an arm that is not current reads WAITING even after the
  // match is over, while the current one then reads NONE.
  server::SeatTurn turn_of(int arm) const override {
    if (_s.current_arm() != arm) return server::SeatTurn::WAITING;
    if (_s.phase == AWAIT_ROLL) return server::SeatTurn::ROLL;
    return _s.phase == AWAIT_MOVE ? server::SeatTurn::MOVE : server::SeatTurn::NONE;
  }

  server::EngineReply request_roll(int arm) override {
    if (_s.phase == MATCH_OVER) return refuse("match_over");
    if (_s.current_arm() != arm) return refuse("not_your_turn");
    if (_s.phase != AWAIT_ROLL) return refuse("not_roll_phase");
    _s.dice.clear();
    RulesEvent roll = event(EventType::ROLL_RESULT, arm);
    for (int i = 0; i < 2; ++i) {
      const int v = next_die();
      _s.dice.push_back(DieRecord{v, false, false, false});
      roll.list.push_back(v);
    }
    _s.phase = AWAIT_MOVE;
    return reply(made({roll}, true));
  }

  server::EngineReply request_move(int arm, const MoveSpec& request) override {
    if (_s.phase == MATCH_OVER) return refuse("match_over");
    if (_s.current_arm() != arm) return refuse("not_your_turn");
    if (_s.phase != AWAIT_MOVE) return refuse("not_move_phase");
    // Everything below relies on this check: it proves that the die index is in range and unused
    // and that the piece exists, belongs to the current arm and is unfinished.
    if (!find_move(request)) return refuse("illegal_move");
    const int die = request.die;
    PieceData* piece = _s.piece(request.piece);
    // Marked before the has_moves test further down, so the spent die no longer counts as
    // playable.
    _s.dice[static_cast<size_t>(die)].used = true;
    piece->state = ACTIVE;
    // Overshoot is cut to the goal, so no exact roll is needed: with goal 6, progress 4 and a die
    // of 5 gives min(6, 9) = 6 and the piece finishes.
    piece->progress = std::min(_script->goal, piece->progress + _s.dice[static_cast<size_t>(die)].value);
    RulesEvent move = event(EventType::MOVE, arm, piece->id);
    move.die = die;
    move.to = key_of(*piece);
    RulesEvents ev{move};
    if (piece->progress >= _script->goal) {
      piece->state = FINISHED;
      ev.push_back(event(EventType::FINISH, arm, piece->id));
      if (_s.all_finished(arm)) place(arm, ev);
    }
    // Must follow place, which may have ended the match; next_turn would otherwise set the phase
    // back to AWAIT_ROLL. The turn also passes with a die left over when no unfinished piece can
    // use it.
    if (_s.phase != MATCH_OVER && (all_dice_used() || !has_moves())) next_turn(ev);
    return reply(made(std::move(ev), true));
  }

  std::optional<QString> find_move(const MoveSpec& request) override {
    if (_s.phase != AWAIT_MOVE) return std::nullopt;
    const int die = request.die;
    const int die2 = request.die2;
    const PieceData* piece = _s.piece(request.piece);
    if (die < 0 || die >= static_cast<int>(_s.dice.size()) || _s.dice[static_cast<size_t>(die)].used)
      return std::nullopt;
    if (die2 != -1 || !piece || piece->owner != _s.current_arm() || piece->state == FINISHED) return std::nullopt;
    if (request.has_type && request.type != MoveType::MOVE) return std::nullopt;
    // The step is tried on a copy, so asking about a move changes nothing. The answer is the text
    // of the landing cell, worked out as request_move does it.
    PieceData moved = *piece;
    moved.progress = std::min(_script->goal, moved.progress + _s.dice[static_cast<size_t>(die)].value);
    return key_of(moved).text();
  }

  server::EngineEvents abandon(int arm, const QString& reason) override {
    PlayerData* p = _s.player_by_arm(arm);
    if (!p || p->abandoned || _s.phase == MATCH_OVER) return {};
    p->abandoned = true;
    p->connection = ABANDONED;
    RulesEvent left = event(EventType::PLAYER_ABANDONED, arm);
    left.reason = reason;
    RulesEvents ev{left};
    log("INPUT_ABANDON", QJsonObject{{"arm", arm}, {"reason", reason}});
    // Counted after the abandoned flag is set. With one player or none left in play the match
    // closes here; otherwise the turn passes only if the leaver held it.
    int in_play = 0;
    for (const PlayerData& q : _s.players) in_play += _s.is_in_play(q) ? 1 : 0;
    if (in_play <= 1) {
      for (const PlayerData& q : _s.players)
        if (_s.is_in_play(q)) place(q.arm, ev);
      // place may already have ended the match, and this test keeps MATCH_END from being sent
      // twice.
      if (_s.phase != MATCH_OVER) end(ev);
    } else if (_s.current_arm() == arm) {
      next_turn(ev);
    }
    return made(std::move(ev), false);
  }

  void set_cosmetics(int arm, const QJsonObject& skins, int avatar) override {
    if (PlayerData* p = _s.player_by_arm(arm)) {
      p->skins = skins;
      p->avatar = avatar;
    }
  }
  server::EngineEvents set_connection(int arm, int connection) override {
    PlayerData* p = _s.player_by_arm(arm);
    // An unknown or abandoned seat, or a repeat of the present status, gives no event and no log
    // entry.
    if (!p || p->abandoned || p->connection == connection) return {};
    p->connection = connection;
    log(connection == CONNECTED ? "RECONNECT" : "DISCONNECT", QJsonObject{{"arm", arm}});
    RulesEvent status = event(EventType::PLAYER_STATUS, arm);
    status.connection = connection;
    return made({status}, false);
  }

  void record_report(int arm, const QString& reason, const QJsonObject& details) override {
    log("REPORT", QJsonObject{{"arm", arm}, {"reason", reason}, {"details", details}});
  }
  void log(const QString& type, const QJsonObject& data) override {
    _log.append(QJsonObject{{"seq", _log.size() + 1}, {"type", type}, {"data", data}});
  }
  QByteArray log_jsonl() const override {
    QByteArray out;
    for (const QJsonValue& v : _log) out += QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact) + '\n';
    return out;
  }
  int log_size() const override { return static_cast<int>(_log.size()); }
  // Here from is the number of entries already seen: 2 skips seq 1 and 2 and starts at seq 3. A
  // negative value gives the whole log.
  QJsonArray log_since(int from) const override {
    QJsonArray out;
    for (int i = std::max(0, from); i < _log.size(); ++i) out.append(_log[i]);
    return out;
  }
  // The script's queue stands in for forced dice.
  void allow_forced_dice(bool allow) override { _forced_allowed = allow; }
  bool forced_dice_allowed() const override { return _forced_allowed; }
  void force_dice(const std::vector<int>& values) override {
    // The flag guards only this entry point; values already in the script's queue are still drawn
    // by next_die.
    if (_forced_allowed) _script->forced.insert(_script->forced.end(), values.begin(), values.end());
  }
  void clear_forced_dice() override { _script->forced.clear(); }
  server::EngineEvents timeout_turn() override {
    if (_s.phase == MATCH_OVER) return {};
    // Only the timeout itself is logged; the resulting turn event goes to the caller alone. Unused
    // dice are dropped by next_turn.
    log("INPUT_TIMEOUT", QJsonObject{{"arm", _s.current_arm()}});
    RulesEvents ev;
    next_turn(ev);
    return made(std::move(ev), false);
  }
  // Takes the first legal move, by die and then by piece order, and draws nothing from the
  // generator. Outside AWAIT_MOVE find_move refuses everything, so the result is empty.
  std::optional<MoveSpec> random_move() override {
    for (size_t d = 0; d < _s.dice.size(); ++d)
      for (const PieceData& p : _s.pieces) {
        MoveSpec spec;
        spec.piece = p.id;
        spec.die = static_cast<int>(d);
        spec.has_type = true;
        spec.type = MoveType::MOVE;
        if (find_move(spec)) return spec;
      }
    return std::nullopt;
  }

 private:
  static server::EngineReply refuse(const char* code) {
    server::EngineReply r;
    r.error = QString::fromLatin1(code);
    return r;
  }
  static server::EngineReply reply(server::EngineEvents events) {
    server::EngineReply r;
    r.ok = true;
    r.events = std::move(events.events);
    r.events_json = std::move(events.events_json);
    return r;
  }
  static RulesEvent event(EventType type, int arm = -1, int piece = -1) {
    RulesEvent e;
    e.type = type;
    e.arm = arm;
    e.piece = piece;
    return e;
  }
  // The events with their JSON, each logged when `logged`.
  server::EngineEvents made(RulesEvents events, bool logged) {
    server::EngineEvents out;
    for (const RulesEvent& e : events) {
      const QJsonObject o = e.to_json();
      out.events_json.append(o);
      if (logged) log(RulesEvent::type_name(e.type), o);
    }
    out.events = std::move(events);
    return out;
  }
  // Owner 2 at progress 5 gives track cell 45.
  static CellKey key_of(const PieceData& p) { return CellKey::track(p.owner * 20 + p.progress); }
  int next_die() {
    if (!_script->forced.empty()) {
      const int v = _script->forced.front();
      _script->forced.pop_front();
      return v;
    }
    _rng = _rng * 6364136223846793005ULL + 1442695040888963407ULL;
    // The high bits are used because the low bits of such a generator repeat after short cycles.
    // The result lies in 1 to 6.
    return static_cast<int>((_rng >> 33) % 6) + 1;
  }
  bool all_dice_used() const {
    for (const DieRecord& d : _s.dice)
      if (!d.used) return false;
    return true;
  }
  bool has_moves() { return random_move().has_value(); }
  RulesEvent turn_started() const {
    RulesEvent e = event(EventType::TURN_STARTED, _s.current_arm());
    e.turn = _s.turn_number;
    return e;
  }
  void place(int arm, RulesEvents& ev) {
    PlayerData* p = _s.player_by_arm(arm);
    _s.placements.push_back(arm);
    // Taken after the push, so the first seat placed gets rank 1.
    p->rank = static_cast<int>(_s.placements.size());
    RulesEvent placed = event(EventType::PLACEMENT, arm);
    placed.rank = p->rank;
    ev.push_back(placed);
    if (static_cast<int>(_s.placements.size()) >= _s.config->placements_needed(static_cast<int>(_s.players.size())))
      end(ev);
  }
  void end(RulesEvents& ev) {
    _s.phase = MATCH_OVER;
    RulesEvent e = event(EventType::MATCH_END);
    e.list = _s.placements;
    ev.push_back(e);
  }
  void next_turn(RulesEvents& ev) {
    const int n = static_cast<int>(_s.players.size());
    // Starts at the next seat and wraps: with 4 players and current 3, the first seat tried is 0.
    // At i equal to n it comes back to the current seat, so a lone player still in play goes
    // again.
    for (int i = 1; i <= n; ++i) {
      const int seat = (_s.current + i) % n;
      if (_s.is_in_play(_s.players[static_cast<size_t>(seat)])) {
        _s.current = seat;
        break;
      }
    }
    _s.dice.clear();
    _s.phase = AWAIT_ROLL;
    _s.turn_number += 1;
    ev.push_back(turn_started());
  }

  std::shared_ptr<EngineScript> _script;
  uint64_t _rng;
  GameState _s;
  QJsonArray _log;
  bool _forced_allowed = true;
};

}  // namespace zbk::test
