/*
 * Picks a move by playing each candidate on a copy of the state and scoring the position that
 * results. Legal moves are first stripped of duplicates and, above easy, narrowed to those that
 * capture an opponent when there are any; while the same arm stays on turn, the search goes on to
 * its next moves. When the tuning asks for the planner, the choice goes there instead. The plain
 * and the awaitable call share one coroutine, so a change to the scoring reaches both.
 */
#include "ai/ai_manager.h"

#include <limits>

namespace zbk {

namespace {
constexpr double NEG_INF = -std::numeric_limits<double>::infinity();

bool duplicate(const LegalMove& a, const LegalMove& b) {
  if (a.type != b.type || a.value != b.value || a.route != b.route) return false;
  // Entries and releases of one value are one candidate, whichever piece.
  return a.type != MoveType::MOVE || a.piece == b.piece;
}

bool kills(const GameState& s, const LegalMove& m, int arm) {
  for (const int id : m.captures) {
    const PieceData* p = s.piece(id);
    if (p && !s.same_team(p->owner, arm)) return true;
  }
  return false;
}
}  // namespace

// A passed engine is borrowed and must outlive the manager; null makes the manager own one.
// _engine reads _own_engine, so _own_engine has to be declared first.
AIManager::AIManager(RulesEngine* engine, Difficulty difficulty, std::optional<uint64_t> seed)
    : _own_engine(engine ? nullptr : std::make_unique<RulesEngine>()),
      _engine(engine ? engine : _own_engine.get()),
      _difficulty(difficulty),
      _t(AITuning::for_difficulty(difficulty)),
      _rng(seed ? *seed : AIRandom::clock_seed()) {}

AIManager::~AIManager() = default;

std::unique_ptr<AIManager> AIManager::online_player(RulesEngine* engine, std::optional<uint64_t> seed) {
  auto ai = std::make_unique<AIManager>(engine, Difficulty::HARD, seed);
  // Replaces only the tuning: _difficulty stays HARD, which _score and _follow_up_score test.
  ai->_t = AITuning::online();
  return ai;
}

MoveList AIManager::candidates(const GameState& s, bool kills_first) {
  MoveList all = _engine->legal_moves(s);
  MoveList out;
  out.reserve(all.size());
  for (LegalMove& m : all) {
    bool seen = false;
    for (const LegalMove& o : out) {
      if (duplicate(o, m)) {
        seen = true;
        break;
      }
    }
    if (!seen) out.push_back(std::move(m));
  }
  if (kills_first && out.size() > 1) {
    const int arm = s.moving_arm();
    MoveList killing;
    for (const LegalMove& m : out)
      if (kills(s, m, arm)) killing.push_back(m);
    // One kill hides every quieter move: of five candidates with two kills, the caller sees two.
    if (!killing.empty()) return killing;
  }
  return out;
}

int AIManager::_opponents_outside(const GameState& s, int arm) const {
  int n = 0;
  for (const PieceData& p : s.pieces)
    if (p.state == OUTSIDE && !s.same_team(p.owner, arm)) ++n;
  return n;
}

// Kills count over the whole line, since outside_before is taken before the first move: 1 opponent
// outside then and 3 at the end add 2 * w_kill.
double AIManager::_final_score(const GameState& s, int arm, int outside_before) const {
  double score = _eval.evaluate(s, arm);
  if (_t.w_kill != 0) score += _t.w_kill * (_opponents_outside(s, arm) - outside_before);
  return score;
}

// Tries the third and last move of a line, on hard only; if the arm has lost the turn or has no
// move, the position is scored as it stands.
double AIManager::_follow_up_score(const GameState& s, int arm, int outside_before) {
  if (_difficulty != Difficulty::HARD || !_to_move(s, arm)) return _final_score(s, arm, outside_before);
  const MoveList next = candidates(s, false);
  if (next.empty()) return _final_score(s, arm, outside_before);
  double best = NEG_INF;
  for (const LegalMove& m : next) {
    GameState third = s;
    _engine->apply_move(third, m, nullptr);
    best = std::max(best, _final_score(third, arm, outside_before));
  }
  return best;
}

std::optional<LegalMove> AIManager::choose_move(const GameState& s) {
  if (_t.planner) return _play_plan(s);
  AIChoice run = _score(s, nullptr, {});
  return run.result();
}

AIChoice AIManager::choose_move_async(const GameState& s, FrameSource& frames) {
  return _score(s, &frames, _alive);
}

// One body for the plain and the awaitable choice, so both draw the same noise.
// Without frames it never suspends.
AIChoice AIManager::_score(GameState s, FrameSource* frames, std::weak_ptr<const void> owner) {
  if (_t.planner) co_return _play_plan(s);
  const bool easy = _difficulty == Difficulty::EASY;
  const MoveList cands = candidates(s, !easy);
  if (cands.empty()) co_return std::nullopt;
  if (cands.size() == 1) co_return cands.front();

  const int arm = s.moving_arm();
  const int outside_before = _t.w_kill != 0 ? _opponents_outside(s, arm) : 0;
  int64_t slice_start = frames ? _clock->now_us() : 0;
  double best = NEG_INF;
  size_t best_index = 0;
  for (size_t i = 0; i < cands.size(); ++i) {
    GameState after = s;
    _engine->apply_move(after, cands[i], nullptr);
    double score;
    const MoveList follow = !easy && _to_move(after, arm) ? candidates(after, false) : MoveList{};
    if (follow.empty()) {
      score = _final_score(after, arm, outside_before);
    } else {
      score = NEG_INF;
      for (const LegalMove& f : follow) {
        GameState next = after;
        _engine->apply_move(next, f, nullptr);
        score = std::max(score, _follow_up_score(next, arm, outside_before));
        if (frames && _clock->now_us() - slice_start >= SLICE_US) {
          AIChoice::NextFrame wait{frames, &owner};
          // A false resume leaves at once with no move, before any member is touched.
          if (!co_await wait) co_return std::nullopt;
          // Restarted after the wait, so time spent suspended is not charged to the new slice.
          slice_start = _clock->now_us();
        }
      }
    }
    if (easy)
      score += _rng.uniform(-25, 25);
    else if (_t.noise > 0)
      score += _rng.uniform(-_t.noise, _t.noise);
    // Strictly greater, so on a tie the earlier candidate stays.
    if (score > best) {
      best = score;
      best_index = i;
    }
    // No wait after the last candidate, as the result is ready.
    if (frames && i + 1 < cands.size() && _clock->now_us() - slice_start >= SLICE_US) {
      AIChoice::NextFrame wait{frames, &owner};
      if (!co_await wait) co_return std::nullopt;
      slice_start = _clock->now_us();
    }
  }
  co_return cands[best_index];
}

std::optional<LegalMove> AIManager::choose_random(const GameState& s) {
  // Kills get no preference here; a lone candidate returns without advancing the generator.
  const MoveList cands = candidates(s, false);
  if (cands.empty()) return std::nullopt;
  if (cands.size() == 1) return cands.front();
  return cands[_rng.below(static_cast<int>(cands.size()))];
}

}  // namespace zbk
