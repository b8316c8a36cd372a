/*
 * Scores a position as a signed sum over its pieces: the arm's own in full, its teammates' at 0.7,
 * opponents' subtracted at a share that shrinks with their number. evaluate tallies the start
 * cells once and hands the tally down to piece_value, capture_risk and team_tactics; the overloads
 * without it recount for a single query. A piece on the track is valued by its advance, then
 * reduced by capture risk on a normal cell or by prison risk on another arm's start. The weights
 * are read through a reference, so the tuning must outlive the evaluator, and changes to it apply
 * at once.
 */
#include "ai/position_evaluator.h"

#include <algorithm>
#include <bit>

#include "core/board_definition.h"

namespace zbk {

namespace {
constexpr int TRACK = BoardDefinition::TRACK_LEN;

// The remainder of a negative number is negative in C++, so -3 has to be lifted to TRACK - 3.
int wrap(int g) {
  const int m = g % TRACK;
  return m < 0 ? m + TRACK : m;
}
bool is_safe_cell(int g) {
  const int r = g % BoardDefinition::ARM_LEN;
  return r == 0 || r == BoardDefinition::REL_F10 || r == BoardDefinition::REL_F15;
}
// Seated, not abandoned and not yet placed.
bool still_playing(const PlayerData* p) {
  return p && !p->abandoned && p->rank == 0;
}
}  // namespace

// A piece exactly on its entry gets that entry, hence a remaining distance of 0; one step past it,
// the target is a full lap further on.
int PositionEvaluator::next_entry(const PieceData& piece) {
  int entry = BoardDefinition::ENTRY_PROGRESS + TRACK * piece.world_laps;
  while (entry < piece.progress) entry += TRACK;
  return entry;
}

PositionEvaluator::Starts PositionEvaluator::starts_of(const GameState& s) {
  Starts st;
  for (const PieceData& p : s.pieces)
    if (p.state == ACTIVE && s.global_of(p) == BoardDefinition::start_global(p.owner)) ++st.own[p.owner];
  return st;
}

double PositionEvaluator::evaluate(const GameState& s, int arm) const {
  const Starts st = starts_of(s);
  int opponents = 0;
  for (const PlayerData& p : s.players)
    if (!s.same_team(p.arm, arm) && !p.abandoned) ++opponents;
  // One opponent counts with the full weight, as 0.75 is raised to 1; three divide it by 2.25, so
  // 0.85 becomes about 0.38 each.
  const double opponent_share = _t.w_opponent / std::max(1.0, opponents * 0.75);

  double score = 0;
  for (const PieceData& piece : s.pieces) {
    if (piece.owner == arm) {
      score += piece_value(s, piece, st);
    } else if (s.same_team(piece.owner, arm)) {
      score += piece_value(s, piece, st) * 0.7;
    } else {
      const PlayerData* owner = s.player_by_arm(piece.owner);
      if (owner && !owner->abandoned) score -= piece_value(s, piece, st) * opponent_share;
    }
  }
  score += _t.w_capture * s.prisoners_held_by(arm).size();
  if (s.is_team_match()) score += team_tactics(s, arm, st);
  const PlayerData* me = s.player_by_arm(arm);
  if (me && me->rank == 1) score += 1000;
  return score;
}

double PositionEvaluator::piece_value(const GameState& s, const PieceData& piece) const {
  return piece_value(s, piece, starts_of(s));
}

double PositionEvaluator::piece_value(const GameState& s, const PieceData& piece, const Starts& st) const {
  switch (piece.state) {
    case OUTSIDE:
      return 0;
    case PRISONER:
      return _t.w_prisoner;
    case FINISHED:
      return _t.w_finished;
    case HOME_PATH: {
      // With a finished value of 125 and a gap of 6, a piece four short of HOME_LEN is worth 125 -
      // 6 - 2 = 117, plus the reserve bonus while its owner has a piece on the track.
      if (_t.w_home_gap >= 0) {
        double v = _t.w_finished - _t.w_home_gap - (BoardDefinition::HOME_LEN - piece.home_index) * 0.5;
        if (!s.pieces_in_state(piece.owner, ACTIVE).empty()) v += _t.w_reserve;
        return v;
      }
      return _t.w_home_base + piece.home_index * 2;
    }
    default:
      break;
  }
  if (piece.state != ACTIVE) return 0;

  const double remaining = next_entry(piece) - piece.progress;
  // With the default weights, 30 cells to go give 10 + 50 * 0.6 = 40. From 90 cells on, the clamp
  // holds the term at -0.2, so the value bottoms out at 0.
  double value = _t.w_active + _t.w_track * std::clamp(1.0 - remaining / 75.0, -0.2, 1.0);
  const int g = s.global_of(piece);
  if (!is_safe_cell(g)) return value - (value + _t.w_risk_flat) * capture_risk(s, piece, g, st) * _t.w_risk;

  value += _t.w_ficha_safety;
  const int start_arm = BoardDefinition::start_owner(g);
  if (start_arm < 0) return value;
  if (start_arm == piece.owner) {
    // The tally includes this piece, so 2 means that one more of its own stands beside it.
    if (st.own[piece.owner] >= 2) value += _t.w_block;
    return value;
  }
  if (!s.player_by_arm(start_arm)) return value;
  // The loss is measured down to the prisoner's value, not to zero: 68 with a prisoner at -18 and
  // a flat 14 puts 100 at stake, and a risk of 0.36 leaves 32.
  if (_t.prison_aware) return value - (value - _t.w_prisoner + _t.w_risk_flat) * prison_risk(s, piece, start_arm);
  if (!s.pieces_in_state(start_arm, OUTSIDE).empty() && st.own[start_arm] >= 1)
    value -= (value - _t.w_prisoner) * 0.31 * _t.w_risk;
  return value;
}

double PositionEvaluator::capture_risk(const GameState& s, const PieceData& piece, int g) const {
  return capture_risk(s, piece, g, starts_of(s));
}

// Collects the hitting rolls in one mask per opposing arm, so a roll that serves two pieces of the
// same arm counts once. Pieces 1 and 7 cells behind have 11 and 6 hitting rolls but share two,
// which makes 15 of 36.
double PositionEvaluator::capture_risk(const GameState& s, const PieceData& piece, int g, const Starts& st) const {
  std::array<uint64_t, 4> masks{};
  const bool loop = s.config->world_loop_enabled;
  const bool blocks = s.config->start_block_enabled;
  for (const PieceData& q : s.pieces) {
    if (q.state != ACTIVE || s.same_team(q.owner, piece.owner)) continue;
    if (!still_playing(s.player_by_arm(q.owner))) continue;
    const int qg = s.global_of(q);
    const int d = wrap(g - qg);
    // Two dice add up to 12 at most, which is also the last index of ROLL_HITS.
    if (d == 0 || d > 12) continue;
    // Without the world loop a piece cannot go past its home entry, so a cell beyond that is out
    // of its reach.
    if (!loop && q.progress + d > next_entry(q)) continue;
    bool blocked = false;
    if (blocks) {
      for (int a = 0; a < BoardDefinition::ARMS && !blocked; ++a) {
        // Only a block strictly between the attacker and the cell stops it, and an arm's own start
        // block never stops its own pieces.
        if (a == q.owner || st.own[a] < 2) continue;
        const int k = wrap(BoardDefinition::start_global(a) - qg);
        blocked = k > 0 && k < d;
      }
    }
    if (!blocked) masks[q.owner] |= ROLL_HITS[d];
  }
  double risk = 0;
  for (const uint64_t m : masks)
    if (m) risk = 1.0 - (1.0 - risk) * (1.0 - std::popcount(m) / 36.0);
  return std::min(risk, 0.95);
}

// Zero when the holder cannot imprison: out of play, on the same team, prison switched off, or no
// piece left outside to enter with.
double PositionEvaluator::prison_risk(const GameState& s, const PieceData& piece, int start_arm) const {
  const PlayerData* holder = s.player_by_arm(start_arm);
  if (!still_playing(holder) || s.same_team(start_arm, piece.owner) || !s.config->prison_enabled) return 0;
  if (s.pieces_in_state(start_arm, OUTSIDE).empty()) return 0;
  const ConstPieceList there = s.pieces_at_global(BoardDefinition::start_global(start_arm));
  // While the cell still has room, only a small fixed risk is assumed.
  if (there.size() < s.config->start_capacity) return 0.06;
  const PieceData* first = nullptr;
  bool holder_there = false;
  for (const PieceData* p : there) {
    if (p->owner == start_arm) {
      holder_there = true;
      continue;
    }
    // The candidate is the foreign piece that arrived first, with the lower id deciding a tie; the
    // others standing there carry no risk.
    if (!first || p->arrived < first->arrived || (p->arrived == first->arrived && p->id < first->id)) first = p;
  }
  if (!holder_there && s.config->start_entry_blocked_by_two_opponents) return 0;
  return first && first->id == piece.id ? 0.36 : 0;
}

double PositionEvaluator::team_tactics(const GameState& s, int arm) const {
  return team_tactics(s, arm, starts_of(s));
}

double PositionEvaluator::team_tactics(const GameState& s, int arm, const Starts& st) const {
  const int partner = s.partner_of(arm);
  const PlayerData* pp = s.player_by_arm(partner);
  if (!pp || pp->abandoned) return 0;

  double score = 0;
  std::array<int, TRACK> own{};
  for (const PieceData& p : s.pieces)
    if (p.owner == arm && p.state == ACTIVE) ++own[s.global_of(p)];
  for (const PieceData& p : s.pieces) {
    if (p.owner != partner || p.state != ACTIVE) continue;
    const int pg = s.global_of(p);
    double penalty = _t.w_partner_block;
    bool risk_known = false;
    for (int d = 1; d <= 12; ++d) {
      // Each own block up to 12 cells ahead of a partner's piece costs the penalty again, so two
      // blocks cost it twice.
      if (own[wrap(pg + d)] < 2) continue;
      // The risk does not depend on d, so it is worked out at most once, and only when a block is
      // found. Above 0.2 it raises the default penalty from 9 to 14.4 for this and later blocks.
      if (!risk_known) {
        // Safe cells cannot be captured on.
        if (!is_safe_cell(pg) && capture_risk(s, p, pg, st) > 0.2) penalty *= 1.6;
        risk_known = true;
      }
      score -= penalty;
    }
  }
  const int partner_start = BoardDefinition::start_global(partner);
  if (!s.pieces_in_state(partner, OUTSIDE).empty()) {
    bool enemy = false, mine = false;
    for (const PieceData* p : s.pieces_at_global(partner_start)) {
      if (p->owner == arm) mine = true;
      if (!s.same_team(p->owner, arm)) enemy = true;
    }
    // The trap counts only while the partner has a piece outside that could enter, with an
    // opponent and one of the arm's own pieces both on the start cell.
    if (enemy && mine) score += _t.w_partner_trap;
  }
  return score;
}

}  // namespace zbk
