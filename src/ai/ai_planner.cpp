// The turn planner of the game server's bots: a depth-first search over the
// rest of the current roll, bounded by a budget of simulated moves and a
// deadline, with a memo so that one position reached in different orders is
// searched once.
#include <QStringList>
#include <limits>
#include <unordered_map>

#include "ai/ai_manager.h"

namespace zbk {

namespace {
// Fixed width, low byte first: 300 becomes the bytes 0x2c 0x01. Since no separators are written,
// each field must keep its width for keys to stay unambiguous; only the low 16 bits survive.
void put16(std::string& k, int v) {
  k.push_back(static_cast<char>(v & 0xff));
  k.push_back(static_cast<char>((v >> 8) & 0xff));
}
}  // namespace

QString AIManager::state_key(const GameState& s) {
  QStringList parts;
  for (const PieceData& p : s.pieces)
    parts << QStringLiteral("%1.%2.%3.%4.%5")
                 .arg(p.state)
                 .arg(p.progress)
                 .arg(p.home_index)
                 .arg(p.world_laps)
                 .arg(p.captor);
  // A used die showing 5 reads "d5u", an unused one "d5".
  for (const DieRecord& d : s.dice) parts << QStringLiteral("d%1%2").arg(d.value).arg(d.used ? "u" : "");
  parts << QStringLiteral("%1|%2|%3").arg(s.phase).arg(s.current).arg(s.roll_is_double_six ? 1 : 0);
  return parts.join(',');
}

// Each piece takes six bytes and each die three, in list order, so two states that differ only in
// the order of their dice get different keys.
std::string AIManager::plan_key(const GameState& s) {
  std::string k;
  k.reserve(s.pieces.size() * 6 + s.dice.size() * 2 + 4);
  for (const PieceData& p : s.pieces) {
    k.push_back(static_cast<char>(p.state));
    put16(k, p.progress);
    k.push_back(static_cast<char>(p.home_index));
    k.push_back(static_cast<char>(p.world_laps));
    k.push_back(static_cast<char>(p.captor + 1));
  }
  for (const DieRecord& d : s.dice) {
    put16(k, d.value);
    k.push_back(d.used ? 'u' : 'd');
  }
  k.push_back(static_cast<char>(s.phase));
  k.push_back(static_cast<char>(s.current));
  k.push_back(s.roll_is_double_six ? '1' : '0');
  return k;
}

struct AIManager::PlanContext {
  struct Entry {
    double value = 0;
    std::string state_key;
    bool has_move = false;
    LegalMove move;
    const std::string* child = nullptr;  // memo key of the position after the move
  };
  int arm = -1;
  int outside_before = 0;
  int budget = 0;
  int64_t deadline_us = std::numeric_limits<int64_t>::max();
  std::unordered_map<std::string, Entry> memo;
};

TurnPlan AIManager::plan_turn(const GameState& s) {
  // Reset before the phase check, so a call outside AWAIT_MOVE also clears the figures of the
  // previous plan.
  _stats = PlanStats{};
  if (s.phase != AWAIT_MOVE) return {};
  const int64_t start = _clock->now_us();
  PlanContext ctx;
  ctx.arm = s.moving_arm();
  ctx.outside_before = _t.w_kill != 0 ? _opponents_outside(s, ctx.arm) : 0;
  ctx.budget = _t.plan_budget;
  if (_t.plan_ms > 0) ctx.deadline_us = start + int64_t{_t.plan_ms} * 1000;
  // A used die means the roll is under way, so leaving _last_piece already costs RUN_SWITCH on the
  // first move. On a fresh roll, -1 makes the first move free of that charge.
  bool roll_started = false;
  for (const DieRecord& d : s.dice) roll_started = roll_started || d.used;
  const PlanResult root = _search(ctx, s, roll_started ? _last_piece : -1);

  TurnPlan plan;
  // Walks the best line from the root through the child links. It ends at a leaf, whose entry has
  // no move; a root that is itself a leaf gives an empty plan.
  for (const std::string* key = root.memo_key; key;) {
    const PlanContext::Entry& e = ctx.memo.at(*key);
    if (!e.has_move) break;
    plan.push_back(PlanStep{e.state_key, e.move});
    key = e.child;
  }
  _stats.value = root.value;
  _stats.elapsed_us = _clock->now_us() - start;
  return plan;
}

// Returns the best value reachable from s, net of the switches still to come. The piece moved last
// belongs in the memo key because the same position is worth less when its best move changes
// piece. The returned key pointer stays good while the memo grows, since unordered_map never
// relocates its elements on a rehash.
AIManager::PlanResult AIManager::_search(PlanContext& ctx, const GameState& s, int last) {
  std::string skey = plan_key(s);
  std::string mkey = skey;
  mkey.push_back('|');
  put16(mkey, last + 1);
  ++_stats.memo_lookups;
  if (auto it = ctx.memo.find(mkey); it != ctx.memo.end()) {
    ++_stats.memo_hits;
    return {it->second.value, &it->first};
  }

  PlanContext::Entry e;
  e.state_key = std::move(skey);
  MoveList moves;
  // No moves are generated once the roll has passed to another arm or phase, or when budget or
  // time is gone; the node then becomes a leaf with a static score.
  if (_to_move(s, ctx.arm)) {
    if (ctx.budget <= 0)
      _stats.budget_ran_out = true;
    else if (_clock->now_us() >= ctx.deadline_us)
      _stats.deadline_passed = true;
    else
      moves = candidates(s, true);
  }
  if (moves.empty()) {
    e.value = _final_score(s, ctx.arm, ctx.outside_before);
  } else {
    e.value = -std::numeric_limits<double>::infinity();
    for (LegalMove& m : moves) {
      // The budget is checked on entering a node, not per move, so siblings are compared in full
      // and the count can drop below zero: with 1 left and four moves, all four are tried as
      // leaves and it ends at -3.
      --ctx.budget;
      ++_stats.moves_tried;
      GameState child = s;
      _engine->apply_move(child, m, nullptr);
      const PlanResult r = _search(ctx, child, m.piece);
      // With a child worth 50, continuing with the same piece yields 50 and switching yields 49.7.
      // The strict comparison below keeps the earlier candidate on a tie.
      const double v = r.value - (last >= 0 && m.piece != last ? RUN_SWITCH : 0.0);
      if (v > e.value) {
        e.value = v;
        e.has_move = true;
        e.move = std::move(m);
        e.child = r.memo_key;
      }
    }
  }
  // Copied out first, because the entry is moved into the memo on the next line.
  const double value = e.value;
  auto [it, inserted] = ctx.memo.emplace(std::move(mkey), std::move(e));
  return {value, &it->first};
}

std::optional<LegalMove> AIManager::_play_plan(const GameState& s) {
  // The stored plan is good only while its first key matches the position; any deviation, such as
  // a different move having been played, causes a new search.
  if (_plan.empty() || _plan.front().key != plan_key(s)) _plan = plan_turn(s);
  if (_plan.empty()) return std::nullopt;
  const LegalMove step = _plan.front().move;
  _plan.erase(_plan.begin());
  MoveSpec spec;
  spec.piece = step.piece;
  spec.die = step.die;
  spec.die2 = step.die2;
  spec.route = step.route;
  spec.has_type = true;
  spec.type = step.type;
  // The planned move is looked up again in the live state, so what is returned is a move the
  // engine itself offers now. If it finds none, the rest of the plan is dropped too.
  std::optional<LegalMove> found = _engine->find_move(s, spec);
  if (!found) {
    _plan.clear();
    return choose_random(s);
  }
  _last_piece = found->piece;
  return found;
}

bool AIManager::next_is_run(const GameState& s) {
  if (!_t.planner || s.phase != AWAIT_MOVE) return false;
  bool roll_started = false;
  for (const DieRecord& d : s.dice) roll_started = roll_started || d.used;
  if (!roll_started) return false;
  // The plan made here is kept, so a following _play_plan in the same position uses it without
  // searching again.
  if (_plan.empty() || _plan.front().key != plan_key(s)) _plan = plan_turn(s);
  return !_plan.empty() && _plan.front().move.piece == _last_piece;
}

}  // namespace zbk
