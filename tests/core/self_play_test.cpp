/*
 * Plays whole matches with seeded random choices and checks the rules engine after each action.
 * Every action goes to two states: one the engine tracks, with its events collected, and a clone
 * that gets a null event list. The two must stay equal in play, the occupancy the engine keeps
 * must match a fresh scan, and the pieces and placements must obey the board's limits. One engine
 * serves all the matches in turn, so whatever it keeps from one match must not disturb the next.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/dice_manager.h"
#include "rules_fixture.h"

using namespace zbk;
using namespace zbk::testing;

namespace {
struct Variant {
  int players;
  bool teams;
  int pieces;
  bool world_loop;
};

// Compares the fields named here, not whole states; of a player only rank, abandonment and
// time-outs count. The loop indexes both player lists by the size of the first, so it needs two
// states with the same seats, such as a state and its clone.
bool same_play(const GameState& a, const GameState& b) {
  if (a.pieces != b.pieces || a.dice != b.dice || a.current != b.current || a.phase != b.phase ||
      a.roll_size != b.roll_size || a.roll_is_double != b.roll_is_double ||
      a.roll_is_double_six != b.roll_is_double_six || a.pending_rerolls != b.pending_rerolls ||
      a.bonus_chain != b.bonus_chain || a.turn_number != b.turn_number || a.placements != b.placements ||
      a.winner_arm != b.winner_arm || a.entered_arms != b.entered_arms || a.passed_starts != b.passed_starts)
    return false;
  for (size_t i = 0; i < a.players.size(); ++i)
    if (a.players[i].rank != b.players[i].rank || a.players[i].abandoned != b.players[i].abandoned ||
        a.players[i].timeouts != b.players[i].timeouts)
      return false;
  return true;
}

// Returns void because gtest's ASSERT macros need it; the caller has to look for a fatal failure
// itself.
void check_invariants(const GameState& s, const BoardDefinition& board, int pieces_per_arm) {
  ASSERT_EQ(s.pieces.size(), s.players.size() * pieces_per_arm);
  // Counted by global cell, so pieces of different arms that meet on one cell add up.
  std::array<int, BoardDefinition::TRACK_LEN> on_cell{};
  for (const PieceData& p : s.pieces) {
    switch (p.state) {
      case ACTIVE:
        ++on_cell[s.global_of(p)];
        break;
      case HOME_PATH:
        // Steps 1 to 9 lie on the home path; index 10 belongs to FINISHED alone.
        ASSERT_TRUE(p.home_index >= 1 && p.home_index <= 9) << p.id;
        break;
      case FINISHED:
        ASSERT_EQ(p.home_index, 10);
        break;
      case PRISONER:
        // A captor must be another arm, and one that has a seat in this match.
        ASSERT_NE(p.captor, p.owner);
        ASSERT_GE(s.seat_of_arm(p.captor), 0);
        break;
      default:
        ASSERT_EQ(p.captor, -1);
    }
  }
  for (int g = 0; g < BoardDefinition::TRACK_LEN; ++g) {
    const int n = on_cell[g];
    // Cells of a ficha type hold up to their own capacity; anywhere else a second piece fails,
    // whoever owns it.
    const bool safe = BoardCell::is_ficha_type(board.type_of_global(g));
    ASSERT_LE(n, safe ? board.capacity_of_global(g) : 1) << "cell " << g;
  }
  // Placements list arms in finishing order, each once. Outside team matches the rank is the index
  // plus one: with {2, 0}, arm 2 has rank 1 and arm 0 rank 2.
  for (size_t i = 0; i < s.placements.size(); ++i) {
    const int arm = s.placements[i];
    ASSERT_EQ(std::count(s.placements.begin(), s.placements.end(), arm), 1);
    if (!s.is_team_match()) {
      ASSERT_EQ(s.player_by_arm(arm)->rank, static_cast<int>(i) + 1);
    }
  }
  if (s.is_team_match()) return;
  for (const PlayerData& p : s.players) {
    if (std::find(s.placements.begin(), s.placements.end(), p.arm) == s.placements.end()) {
      ASSERT_EQ(p.rank, 0);
    }
  }
}

// Plays one match with random legal moves; every action is also applied to a
// copy without events, which must stay in the same state.
void play_match(RulesEngine& engine, const Variant& v, uint64_t seed) {
  auto cfg = config_with([&](RulesConfig& r) {
    r.pieces_per_player = v.pieces;
    r.team_mode = v.teams;
    r.world_loop_enabled = v.world_loop;
  });
  // With two or three players the seat index and the arm number differ: seat 2 of {0, 1, 3} is arm
  // 3. Mixing the two up shows in these variants.
  std::vector<int> arms = v.players == 2   ? std::vector<int>{0, 2}
                          : v.players == 3 ? std::vector<int>{0, 1, 3}
                                           : std::vector<int>{0, 1, 2, 3};
  GameState s = GameState::create(cfg, arms);
  engine.track(&s);  // `s` keeps its occupancy through the engine; `quiet` has it found for every query
  int kept_checks = 0;
  // Dice and choices draw from separate generators, so picking a move does not shift the rolls.
  // Seed 1 gives them 2 and 7922.
  DiceManager dice(static_cast<int64_t>(seed) + 1);
  SeededRandom pick(static_cast<int64_t>(seed) * 7919 + 3);
  engine.start_match(s, nullptr);
  int actions = 0;
  MoveList moves;
  // Cloned after start_match, so both copies begin from the same opened match.
  GameState quiet = s.clone();  // takes every action too, without events
  while (s.phase != MATCH_OVER) {
    ASSERT_LT(++actions, 20000) << "match did not end, seed " << seed;
    RulesEvents ev;
    // Of 1000 values, 0 abandons an arm and 1 to 3 skip the turn, in either phase; the rest play
    // on normally.
    const int r = pick.uniform(0, 999);
    if (r == 0) {
      const int arm = s.players[pick.uniform(0, static_cast<int>(s.players.size()) - 1)].arm;
      engine.abandon(s, arm, "left", &ev);
      engine.abandon(quiet, arm, "left", nullptr);
    } else if (r < 4) {
      engine.skip_turn(s, "timeout", &ev);
      engine.skip_turn(quiet, "timeout", nullptr);
    } else if (s.phase == AWAIT_ROLL) {
      const std::vector<int> values = dice.roll(s.roll_size);
      ASSERT_TRUE(engine.apply_roll(s, values, &ev));
      ASSERT_TRUE(engine.apply_roll(quiet, values, nullptr));
    } else {
      ASSERT_EQ(s.phase, AWAIT_MOVE);
      // When the engine has a list left from the last action on `quiet`, it must equal, in order
      // too, the one worked out afresh for `s`.
      MoveList kept;  // what the last roll or move (applied to `quiet`) left behind
      const bool had = engine.take_final_moves(quiet, kept);
      engine.legal_moves(s, moves);
      if (had) {
        ASSERT_EQ(describe(kept), describe(moves));
      }
      ASSERT_FALSE(moves.empty()) << "move phase without a legal move, seed " << seed;
      // Every move of the list is found again from what names it in a request.
      for (const LegalMove& m : actions % 5 == 0 ? moves : MoveList{}) {
        MoveSpec spec;
        ASSERT_TRUE(MoveSpec::from_json(m.identity(), &spec));
        const auto found = engine.find_move(s, spec);
        ASSERT_TRUE(found.has_value());
        ASSERT_EQ(found->identity(), m.identity());
      }
      // Chosen from the list for `s` but applied to both, which works because the two were equal
      // after the previous action.
      const LegalMove chosen = moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)];
      engine.apply_move(s, chosen, &ev);
      engine.apply_move(quiet, chosen, nullptr);
    }
    ASSERT_TRUE(same_play(quiet, s)) << "seed " << seed << " action " << actions;
    // A null result means the engine holds no occupancy for `s` at this point, so there is nothing
    // to compare.
    if (const Occupancy* kept = engine.kept_occupancy(s)) {
      ASSERT_EQ(kept->cell, Occupancy::of(s).cell) << "kept occupancy, seed " << seed << " action " << actions;
      ++kept_checks;
    }
    if (actions % 5 == 0) {
      for (const RulesEvent& e : ev) ASSERT_FALSE(e.to_json().isEmpty());
    }
    check_invariants(s, engine.board(), v.pieces);
    // A failed ASSERT in check_invariants leaves only that function, so the match has to stop
    // here.
    if (::testing::Test::HasFatalFailure()) return;
    if (actions % 97 == 0) {
      const auto back = GameState::from_dict(s.to_dict());
      ASSERT_TRUE(back.has_value());
      ASSERT_EQ(back->state_hash(), s.state_hash());
    }
  }
  // `s` is local while the engine goes on to the next match, so its pointer is dropped.
  engine.track(nullptr);
  // Only time-outs, abandons and double entries have it found again.
  if (actions >= 50) {
    // Keeps the comparison above from passing by hardly ever running: 50 actions need at least 38
    // checks, as 50 * 3 / 4 is 37.
    ASSERT_GT(kept_checks, actions * 3 / 4) << "seed " << seed;
  }
  if (!s.is_team_match()) {
    ASSERT_GE(s.placements.size(), 1u);
  } else {
    ASSERT_EQ(s.placements.size(), 4u);
  }
  // front() needs a non-empty list, which both branches above have asserted.
  ASSERT_EQ(s.winner_arm, s.placements.front());
}
}  // namespace

TEST(SelfPlay, SeededRandomMatchesEndAndKeepTheirInvariants) {
  RulesEngine engine;
  const Variant variants[] = {
      {2, false, 4, true}, {2, false, 3, false}, {3, false, 4, true}, {3, false, 3, false},
      {4, false, 4, true}, {4, false, 4, false}, {4, true, 4, true},  {4, true, 3, false},
  };
  uint64_t seed = 1;
  for (const Variant& v : variants) {
    for (int i = 0; i < 150; ++i) {
      // The seed runs on across variants, so the one in a message names the match: 151 is the
      // first of the second variant.
      play_match(engine, v, seed++);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}
