/*
 * Adapts the match manager to the engine interface the server calls: rolls, moves, abandons and
 * connection changes are forwarded to it, and its JSON answers to rolls and moves are unpacked
 * into an EngineReply. The manager holds the match state, the legal moves and the log; beside it
 * the engine keeps the dice seed and a separate random source for automatic moves. Finding a move
 * and picking a random one read the legal moves and play nothing.
 */
#include "server/rules_match_engine.h"

#include <QSet>

#include "core/json_util.h"

namespace zbk::server {

// A dice seed of 7 seeds the picks with 8, so a test run repeats both; a seed of 0 gives the picks
// a fresh cryptographic seed.
RulesMatchEngine::RulesMatchEngine(std::shared_ptr<BoardDefinition> board, int64_t dice_seed, zbk::Clock* clock)
    : _mm(std::move(board), clock),
      _dice_seed(dice_seed),
      _pick(dice_seed ? dice_seed + 1 : DiceManager::crypto_seed()) {}

MatchEngineFactory RulesMatchEngine::factory(zbk::Clock* clock) {
  // The returned closure shares ownership of the board, but holds the clock as a bare pointer that
  // must outlive the engines.
  auto board = std::make_shared<BoardDefinition>();
  return [board, clock](int64_t seed) { return std::make_unique<RulesMatchEngine>(board, seed, clock); };
}

void RulesMatchEngine::log(const QString& type, const QJsonObject& data) {
  _mm.match_log().add(type, data);
}

QByteArray RulesMatchEngine::log_jsonl() const {
  return _mm.match_log().to_jsonl();
}

QJsonArray RulesMatchEngine::setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                                   const QString& mode) {
  _mm.mode = mode;
  return _mm.setup(config, seats, std::make_unique<DiceManager>(_dice_seed, false), match_id);
}

namespace {
EngineReply reply_of(const QJsonObject& r) {
  return {json::boolean(r, QStringLiteral("ok")), json::str(r, QStringLiteral("error")),
          r.value(QStringLiteral("events")).toArray()};
}
}  // namespace

EngineReply RulesMatchEngine::request_roll(int arm) {
  return reply_of(_mm.request_roll(arm));
}

EngineReply RulesMatchEngine::request_move(int arm, const QJsonObject& spec) {
  return reply_of(_mm.request_move(arm, spec));
}

std::optional<QString> RulesMatchEngine::find_move(const QJsonObject& spec) {
  MoveSpec ms;
  // Outside the move phase, or with a spec that does not parse, there is no answer rather than an
  // error.
  if (_mm.state.phase != AWAIT_MOVE || !MoveSpec::from_json(spec, &ms)) return std::nullopt;
  for (const LegalMove& m : _mm.legal_moves())
    if (RulesEngine::matches(m, ms)) return m.to.text();
  return std::nullopt;
}

QJsonArray RulesMatchEngine::abandon(int arm, const QString& reason) {
  return _mm.abandon(arm, reason);
}

QJsonArray RulesMatchEngine::set_connection(int arm, int connection) {
  return _mm.set_connection(arm, connection);
}

void RulesMatchEngine::record_report(int arm, const QString& reason, const QJsonObject& details) {
  _mm.record_report(arm, reason, details);
}

QJsonObject RulesMatchEngine::random_move() {
  // Duplicates (the same identity reached twice) must not weigh more.
  std::vector<QJsonObject> unique;
  QSet<QByteArray> seen;
  for (const LegalMove& m : _mm.legal_moves()) {
    const QJsonObject id = m.identity();
    const QByteArray key = json::compact(id);
    if (seen.contains(key)) continue;
    seen.insert(key);
    unique.push_back(id);
  }
  // Without a legal move the upper bound below would be 0 - 1 = -1, so the empty case leaves
  // first.
  if (unique.empty()) return {};
  return unique[static_cast<size_t>(_pick.uniform(0, static_cast<int>(unique.size()) - 1))];
}

}  // namespace zbk::server
