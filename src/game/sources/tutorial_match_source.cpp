/*
 * Runs tutorial lessons on top of an ordinary local match. start_tutorial() creates the match,
 * then setup_lesson() rewrites its state in place for each lesson and resets what the guide
 * tracks: the forced rolls, the required move, the seen events and the gift flag. Roll and move
 * requests are checked or prepared here before the base class carries them out, and emitted
 * batches are noted in seen on their way to the screen.
 */
#include "game/sources/tutorial_match_source.h"

#include <deque>

#include "core/board_definition.h"
#include "core/gift_catalog.h"
#include "core/json_util.h"
#include "protocol/messages.h"
#include "services/settings.h"

namespace zbk {

TutorialMatchSource::TutorialMatchSource(Options options) : LocalMatchSource(std::move(options)) {}

void TutorialMatchSource::start_tutorial() {
  RulesConfig rules;
  rules.pieces_per_player = 4;
  rules.world_loop_enabled = false;
  rules.turn_time_seconds = 0;
  local_arm = 0;
  owner_arm = 0;
  arms_override = {0, 1, 2, 3};
  start(rules, 4, Difficulty::NORMAL);
}

// Needs a match that has already started and does nothing without one. The steps run from defaults
// to the lesson's own changes, and the signal goes last so that the screen receives the finished
// position.
void TutorialMatchSource::setup_lesson(const Setup& setup, const std::vector<std::vector<int>>& rolls, bool world_loop,
                                       double turn_seconds) {
  if (!mm) return;
  GameState& s = mm->mutable_state();
  // 1-2. A cleared board.
  for (PieceData& p : s.pieces) {
    p.state = OUTSIDE;
    p.progress = 0;
    p.home_index = 0;
    p.world_laps = 0;
    p.captor = -1;
    p.arrived = 0;
  }
  s.entered_arms.clear();
  s.passed_starts.clear();
  // 3. The player's turn, before the roll; the match's counters stay.
  const int seat = s.seat_of_arm(local_arm);
  // The state's current player is a seat index, not an arm, so the arm is looked up first; the
  // turn stays where it was if the arm has no seat.
  if (seat >= 0) s.current = seat;
  s.phase = AWAIT_ROLL;
  s.dice.clear();
  s.roll_size = 2;
  s.roll_is_double = false;
  s.roll_is_double_six = false;
  s.pending_rerolls.clear();
  s.bonus_chain = 0;
  // 4. The state's rules and the source's own.
  s.config->world_loop_enabled = world_loop;
  s.config->turn_time_seconds = turn_seconds;
  config.world_loop_enabled = world_loop;
  config.turn_time_seconds = turn_seconds;
  // 5.
  if (setup) setup(s);
  // 6.
  _forced = rolls;
  // Rolls left over from the previous lesson are dropped from the dice as well as from the list
  // here, or they could turn up in this one.
  mm->dice().clear_forced();
  require = QJsonObject();
  seen.clear();
  gift_sent = false;
  // 7.
  _deadline_ms = 0;
  ++_auto_token;
  _set_auto_local(local_arm, false);
  // 8. Straight to the signal: the set-up is no rule event of the lesson.
  RulesEvent sync;
  sync.type = EventType::DEBUG_SYNC;
  emit events_received(QJsonArray{sync.to_json()}, mm->state.to_dict(), RulesEvents{sync});
}

void TutorialMatchSource::place(GameState& state, int arm, int index, const QString& where, int value, int captor) {
  // Each arm owns four consecutive piece ids, so piece 1 of arm 2 has id 2 * 4 + 1 = 9. An id
  // without a piece changes nothing.
  PieceData* p = state.piece(arm * 4 + index);
  if (!p) return;
  p->progress = 0;
  p->home_index = 0;
  p->captor = -1;
  bool entered = true;
  if (where == QLatin1String("track")) {
    p->state = ACTIVE;
    p->progress = value;
  } else if (where == QLatin1String("home")) {
    p->state = HOME_PATH;
    // Progress runs on from the track into the corridor, so both fields must agree: corridor cell
    // 3 is progress ENTRY_PROGRESS + 3 with home_index 3.
    p->progress = BoardDefinition::ENTRY_PROGRESS + value;
    p->home_index = value;
  } else if (where == QLatin1String("x")) {
    p->state = FINISHED;
    p->progress = BoardDefinition::ENTRY_PROGRESS + BoardDefinition::HOME_LEN;
    p->home_index = BoardDefinition::HOME_LEN;
  } else if (where == QLatin1String("prison")) {
    p->state = PRISONER;
    p->captor = captor;
  } else {
    p->state = OUTSIDE;
    entered = false;
  }
  // An arm with a placed piece counts as entered and is listed once, however many of its pieces
  // are placed. Putting a piece back outside does not remove the arm.
  if (entered && std::find(state.entered_arms.begin(), state.entered_arms.end(), arm) == state.entered_arms.end())
    state.entered_arms.push_back(arm);
}

int TutorialMatchSource::progress_at(int arm, int g) {
  // The remainder keeps the sign of the difference in C++. On a track longer than 20 cells, a
  // start 20 cells after g gives d = -20, which becomes TRACK_LEN - 20 steps forward.
  const int d = (g - BoardDefinition::start_global(arm)) % BoardDefinition::TRACK_LEN;
  return d < 0 ? d + BoardDefinition::TRACK_LEN : d;
}

bool TutorialMatchSource::turn_over() const {
  return mm && mm->state.current_arm() != local_arm;
}

// A key that is absent puts no condition on the move, so an empty requirement accepts every move.
bool TutorialMatchSource::wanted(const QJsonObject& req, const LegalMove& move) {
  if (req.contains(protocol::field::TYPE) && json::str(req, protocol::field::TYPE) != move_type_name(move.type))
    return false;
  if (req.contains("value") && json::integer(req, "value") != move.value) return false;
  // Equality means a mismatch here, because the right side is true when nothing is captured:
  // asking for a capture from a move without one compares true with true and is refused.
  if (req.contains("captures") && json::boolean(req, "captures") == move.captures.empty()) return false;
  if (req.contains("twelve") && json::boolean(req, "twelve") != (move.die2 >= 0)) return false;
  if (req.contains("finishes") && json::boolean(req, "finishes") != move.finishes) return false;
  return true;
}

void TutorialMatchSource::request_roll() {
  if (!mm || mm->state.current_arm() != local_arm) return;
  // One entry is used per request, in list order. It must reach the dice before the base class
  // rolls; once the list is empty, nothing is forced.
  if (!_forced.empty()) {
    mm->dice().force(_forced.front());
    _forced.erase(_forced.begin());
  }
  LocalMatchSource::request_roll();
}

void TutorialMatchSource::request_move(const MoveSpec& spec) {
  if (mm && !require.isEmpty()) {
    // A request that matches no legal move skips the lesson's check, goes on to the base class and
    // leaves the requirement in place.
    if (const std::optional<LegalMove> m = mm->engine.find_move(mm->state, spec)) {
      if (!wanted(require, *m)) {
        _error(QStringLiteral("tutorial_wrong_move"));
        emit notice(QStringLiteral("tutorial_hint"), QJsonObject());
        return;
      }
      // The rest of the turn is free.
      require = QJsonObject();
    }
  }
  LocalMatchSource::request_move(spec);
}

bool TutorialMatchSource::accepts_move(const LegalMove& move) {
  // The hold comes before the requirement, so while it is set even a move that the lesson asks for
  // is turned down.
  if (hold_auto) return false;
  return require.isEmpty() || wanted(require, move);
}

void TutorialMatchSource::notify_idle() {
  if (_closed || !_running()) return;
  // Only the player's own turn: the computer players are never scheduled.
  if (mm->state.current_arm() != local_arm) return;
  if (is_auto(local_arm)) {
    _schedule_auto();
  } else if (_deadline_ms == 0 && _turn_seconds() > 0.0) {
    _deadline_ms = now_ms() + std::llround(_turn_seconds() * 1000.0);
  }
}

void TutorialMatchSource::send_gift(int to_arm, const QString& gift_id) {
  if (GiftCatalog::cost_of(gift_id) < 0 || !mm || !mm->state.player_by_arm(to_arm)) {
    emit notice(QStringLiteral("gift_error"), QJsonObject{{"code", QStringLiteral("invalid_gift")}});
    return;
  }
  // Free, without an interval, and not recorded.
  gifts[to_arm] = gift_id;
  gift_sent = true;
  const Settings* settings = _services.settings;
  // The stored coins are only read for the notice, and count as 0 without settings.
  const qint64 balance = settings ? json::to_i64(settings->get_value(QStringLiteral("coins"), 0)) : 0;
  emit notice(QStringLiteral("gift"),
              QJsonObject{{"from", local_arm}, {"to", to_arm}, {"gift", gift_id}, {"balance", balance}});
}

void TutorialMatchSource::_emit_batch(const QJsonArray& events, const RulesEvents& typed) {
  // The types are noted before the signal goes out, so a directly connected receiver that looks at
  // seen already finds this batch in it.
  for (const RulesEvent& e : typed) seen << RulesEvent::type_name(e.type);
  emit events_received(events, mm->state.to_dict(), typed);
}

}  // namespace zbk
