/*
 * Adapts one match manager to the interface through which a hosted match is driven. Rolls and
 * moves go straight to the manager, and its result, typed events and their JSON alike, is moved
 * into the reply.
 */
#include "server/match/rules_match_engine.h"

#include <algorithm>

namespace zbk::server {

RulesMatchEngine::RulesMatchEngine(std::shared_ptr<BoardDefinition> board, int64_t dice_seed, const zbk::Clock* clock)
    : _seed(dice_seed), _mm(std::move(board), clock) {}

MatchEngineFactory RulesMatchEngine::factory(std::shared_ptr<BoardDefinition> board, const zbk::Clock* clock) {
  // The lambda keeps its own share of the board, so the board lives as long as the factory; the
  // clock is a bare pointer and must outlive every match made here.
  return [board, clock](int64_t seed) { return std::make_unique<RulesMatchEngine>(board, seed, clock); };
}

EngineEvents RulesMatchEngine::setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                                     const QString& mode) {
  _mm.mode = mode;
  // Dice on the server never take forced values.
  EngineEvents out;
  out.events_json = _mm.setup(config, seats, std::make_unique<DiceManager>(_seed, false), match_id, &out.events);
  return out;
}

SeatTurn RulesMatchEngine::turn_of(int arm) const {
  const GameState& s = _mm.state;
  // The phase is consulted for the current arm alone; in a phase that awaits neither roll nor move
  // even that arm gets NONE.
  if (s.current_arm() != arm) return SeatTurn::WAITING;
  if (s.phase == AWAIT_ROLL) return SeatTurn::ROLL;
  if (s.phase == AWAIT_MOVE) return SeatTurn::MOVE;
  return SeatTurn::NONE;
}

EngineReply RulesMatchEngine::request_roll(int arm) {
  return reply(_mm.roll(arm));
}

std::optional<QString> RulesMatchEngine::find_move(const MoveSpec& spec) {
  if (_mm.state.phase != AWAIT_MOVE) return std::nullopt;
  // The list the last roll or move left: the request's move costs no second generation.
  for (const LegalMove& m : _mm.legal_moves())
    if (RulesEngine::matches(m, spec)) return m.to.text();
  return std::nullopt;
}

EngineReply RulesMatchEngine::request_move(int arm, const MoveSpec& spec) {
  return reply(_mm.move(arm, spec));
}

QJsonArray RulesMatchEngine::log_since(int from) const {
  return _mm.match_log().objects_since(from);
}

void RulesMatchEngine::clear_forced_dice() {
  _mm.dice().clear_forced();
}

std::optional<MoveSpec> RulesMatchEngine::random_move() {
  if (!_weak_ai) {
    // A given seed of 41 starts the automatic player at 42, so a test can repeat its choices too;
    // 0 counts as no seed and draws a fresh one.
    const uint64_t seed = _seed ? static_cast<uint64_t>(_seed) + 1 : static_cast<uint64_t>(DiceManager::crypto_seed());
    _weak_ai = std::make_unique<AIManager>(&_mm.engine, Difficulty::EASY, seed);
  }
  const std::optional<LegalMove> m = _weak_ai->choose_random(_mm.state);
  if (!m) return std::nullopt;
  return m->spec();
}

}  // namespace zbk::server
