#include "server/match/rules_match_engine.h"

#include "core/json_util.h"

namespace zbk::server {

RulesMatchEngine::RulesMatchEngine(std::shared_ptr<BoardDefinition> board, int64_t dice_seed, const zbk::Clock* clock)
    : _seed(dice_seed), _mm(std::move(board), clock) {}

MatchEngineFactory RulesMatchEngine::factory(std::shared_ptr<BoardDefinition> board, const zbk::Clock* clock) {
  return [board, clock](int64_t seed) { return std::make_unique<RulesMatchEngine>(board, seed, clock); };
}

EngineReply RulesMatchEngine::reply(const QJsonObject& r) {
  return EngineReply{json::boolean(r, QStringLiteral("ok")), r.value(QStringLiteral("error")).toString(),
                     r.value(QStringLiteral("events")).toArray()};
}

QJsonArray RulesMatchEngine::setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                                   const QString& mode) {
  _mm.mode = mode;
  // Dice on the server never take forced values.
  return _mm.setup(config, seats, std::make_unique<DiceManager>(_seed, false), match_id);
}

EngineReply RulesMatchEngine::request_roll(int arm) {
  return reply(_mm.request_roll(arm));
}

EngineReply RulesMatchEngine::request_move(int arm, const QJsonObject& spec) {
  return reply(_mm.request_move(arm, spec));
}

std::optional<QString> RulesMatchEngine::find_move(const QJsonObject& spec) {
  MoveSpec ms;
  if (_mm.state.phase != AWAIT_MOVE || !MoveSpec::from_json(spec, &ms)) return std::nullopt;
  const std::optional<LegalMove> move = _mm.engine.find_move(_mm.state, ms);
  if (!move) return std::nullopt;
  return move->to.text();
}

QJsonObject RulesMatchEngine::random_move() {
  if (!_weak_ai) {
    const uint64_t seed = _seed ? static_cast<uint64_t>(_seed) + 1 : static_cast<uint64_t>(DiceManager::crypto_seed());
    _weak_ai = std::make_unique<AIManager>(&_mm.engine, Difficulty::EASY, seed);
  }
  const std::optional<LegalMove> m = _weak_ai->choose_random(_mm.state);
  return m ? m->identity() : QJsonObject();
}

}  // namespace zbk::server
