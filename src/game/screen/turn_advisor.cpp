/*
 * Searches ahead on cloned states to find moves that need no decision from the player. forced_move
 * groups the moves by choice key and, when several keys remain, falls back on
 * automatic_dice_order, which tries every distinct order and compares the end states. rapid_plan
 * is a separate depth-first search for one piece. Both searches share the _budget and _examined
 * counters, so each resets them at its start and they cannot run interleaved on one advisor.
 */
#include "game/screen/turn_advisor.h"

#include <QSet>
#include <algorithm>
#include <tuple>

namespace zbk {

namespace {

// Moves alike in these lead to the same state: one of them is tried.
using Shape = std::tuple<int, int, int, QString>;

// The piece is left out because both searches have already narrowed the moves to a single piece.
Shape shape_of(const LegalMove& m) {
  return {m.die, m.die2, static_cast<int>(m.route), m.to.text()};
}

bool seen_before(std::vector<Shape>& seen, const LegalMove& m) {
  const Shape s = shape_of(m);
  if (std::find(seen.begin(), seen.end(), s) != seen.end()) return true;
  seen.push_back(s);
  return false;
}

}  // namespace

// Neither the piece id nor the die index is in the key, so two pieces standing alike, or two dice
// of equal value, count as one choice. A plain five ends in "5", a double six in "1212".
QString TurnAdvisor::choice_key(const GameState& s, const LegalMove& m) {
  if (m.type == MoveType::ENTER) return QStringLiteral("ENTER");
  if (m.type == MoveType::RELEASE) return QStringLiteral("RELEASE");
  const PieceData* p = s.piece(m.piece);
  const QString place = p ? s.location_key(*p) : QString();
  const int laps = p ? p->world_laps : 0;
  const int state = p ? p->state : 0;
  // The two-sixes mark runs into the value (a twelve is always worth 12).
  return QStringLiteral("MOVE|%1|%2|%3|%4|%5%6")
      .arg(place)
      .arg(laps)
      .arg(state)
      .arg(route_name(m.route), m.die2 >= 0 ? QStringLiteral("12") : QString())
      .arg(m.value);
}

bool TurnAdvisor::bonus_decides(const GameState& s) {
  const std::vector<int> unused = s.unused_dice();
  // With one die left there is nothing to choose between, even if it is a bonus die.
  if (unused.size() <= 1) return false;
  for (int i : unused)
    if (s.dice[static_cast<size_t>(i)].bonus) return true;
  return false;
}

std::optional<LegalMove> TurnAdvisor::forced_move(const GameState& s, const MoveList& moves) {
  if (moves.empty() || bonus_decides(s)) return std::nullopt;
  QSet<QString> keys;
  for (const LegalMove& m : moves) keys.insert(choice_key(s, m));
  if (keys.size() > 1) return automatic_dice_order(s, moves);
  // One choice: the copy that captures most, or finishes, stands for it.
  LegalMove best = moves.front();
  // A move equal in captures and finish does not replace an earlier one.
  for (const LegalMove& m : moves) {
    if (m.captures.size() > best.captures.size() || (m.finishes && !best.finishes)) best = m;
  }
  return best;
}

bool TurnAdvisor::_terminal(const GameState& s) const {
  return s.current_arm() != _local_arm || s.phase != AWAIT_MOVE || s.unused_dice().empty();
}

std::optional<LegalMove> TurnAdvisor::automatic_dice_order(const GameState& s, const MoveList& moves) {
  _examined = 0;
  if (moves.empty() || bonus_decides(s)) return std::nullopt;
  _budget = ORDER_BUDGET;
  std::optional<QJsonObject> outcome;
  if (!_equivalent_single_piece(s.clone(), moves.front().piece, outcome) || !outcome) return std::nullopt;
  return moves.front();
}

// The first end state reached fills outcome, which the whole recursion shares; each later one must
// equal it. With a budget of 128, states 1 to 128 are searched and the 129th fails the proof.
bool TurnAdvisor::_equivalent_single_piece(const GameState& s, int piece, std::optional<QJsonObject>& outcome) {
  // Every state costs one unit, terminal or not; the one past the budget fails.
  _examined += 1;
  if (_budget-- <= 0) return false;
  if (_terminal(s)) {
    // Deep equality of the whole dictionary: dice flags, turn, bonus chain and all.
    const QJsonObject d = s.to_dict();
    if (!outcome) {
      outcome = d;
      return true;
    }
    return d == *outcome;
  }
  const MoveList moves = _engine.legal_moves(s);
  // The turn is still open here but nothing can be played, so no common end state can be shown.
  if (moves.empty()) return false;
  // All moves are vetted before any is tried: another piece, a capture, an imprisonment or a
  // finish makes the order a real decision.
  for (const LegalMove& m : moves) {
    if (m.type != MoveType::MOVE || m.piece != piece || !m.captures.empty() || !m.imprisons.empty() || m.finishes)
      return false;
  }
  std::vector<Shape> seen;
  for (const LegalMove& m : moves) {
    if (seen_before(seen, m)) continue;
    GameState next = s.clone();
    _engine.apply_move(next, m, nullptr);
    if (!_equivalent_single_piece(next, piece, outcome)) return false;
  }
  return true;
}

MoveList TurnAdvisor::rapid_plan(const GameState& s, int piece) {
  _examined = 0;
  _budget = PLAN_BUDGET;
  return _rapid_branch(s.clone(), piece, s.unused_dice());
}

MoveList TurnAdvisor::_rapid_branch(const GameState& s, int piece, const std::vector<int>& dice) {
  _examined += 1;
  // The state that finds the budget spent yields nothing: fewer than
  // PLAN_BUDGET states ever do work.
  if (--_budget <= 0) return {};
  if (s.current_arm() != _local_arm || s.phase != AWAIT_MOVE) return {};
  MoveList candidates;
  for (const LegalMove& m : _engine.legal_moves(s)) {
    if (m.piece == piece && m.type == MoveType::MOVE && std::find(dice.begin(), dice.end(), m.die) != dice.end())
      candidates.push_back(m);
  }
  // Smaller values are tried first, and the stable sort keeps the engine's order among equal ones,
  // so the same state gives the same plan.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const LegalMove& a, const LegalMove& b) { return a.value < b.value; });
  std::vector<Shape> seen;
  for (const LegalMove& m : candidates) {
    if (seen_before(seen, m)) continue;
    GameState next = s.clone();
    _engine.apply_move(next, m, nullptr);
    // These are die indices, not values. A move using dice 0 and 1 out of {0, 1, 2} leaves {2}; a
    // negative die2 matches none.
    std::vector<int> rest;
    for (int d : dice)
      if (d != m.die && d != m.die2) rest.push_back(d);
    if (rest.empty()) return {m};
    MoveList tail = _rapid_branch(next, piece, rest);
    if (!tail.empty()) {
      tail.insert(tail.begin(), m);
      return tail;
    }
    // An empty tail means either a dead end, where the next candidate deserves a try, or a spent
    // budget, which ends the search here.
    if (_budget <= 0) return {};
  }
  return {};
}

}  // namespace zbk
