#pragma once
// Legal moves for the arm to move, finding the move a request names, and
// applying a move with the rule events that describe every change in order.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/board_definition.h"
#include "core/game_state.h"
#include "core/legal_move.h"
#include "core/movement_resolver.h"
#include "core/rules_event.h"
#include "core/turn_manager.h"

namespace zbk {

using MoveList = std::vector<LegalMove>;

class RulesEngine {
 public:
  // Several engines may share one board: capacities are written before every query.
  explicit RulesEngine(std::shared_ptr<BoardDefinition> board = nullptr);
  RulesEngine(const RulesEngine&) = delete;
  RulesEngine& operator=(const RulesEngine&) = delete;

  BoardDefinition& board() { return *_board; }
  const std::shared_ptr<BoardDefinition>& shared_board() const { return _board; }
  TurnManager& turn() { return _turn; }

  MoveList legal_moves(const GameState& s);
  void legal_moves(const GameState& s, MoveList& out);
  // Legal-move lists built so far in this process, by every engine (benchmarks read it).
  static uint64_t generations() { return _generations.load(std::memory_order_relaxed); }
  // Whether legal_moves gives anything. The list it builds is kept: when a
  // roll or move ends waiting for a move, it is the list of the final state.
  bool has_legal_move(const GameState& s);
  // The list the last roll or move left for this very state object, if it
  // ended waiting for a move; the caller promises `s` was not changed since.
  bool take_final_moves(const GameState& s, MoveList& out);
  std::optional<LegalMove> find_move(const GameState& s, const MoveSpec& spec);
  // Whether a legal move is the one the move request names.
  static bool matches(const LegalMove& m, const MoveSpec& spec);

  // `ev` null: nothing is recorded (simulation).
  void apply_move(GameState& s, const LegalMove& move, RulesEvents* ev);
  RulesEvents apply_move(GameState& s, const LegalMove& move) {
    RulesEvents ev;
    apply_move(s, move, &ev);
    return ev;
  }

  bool can_roll(const GameState& s, int arm) const { return s.phase == AWAIT_ROLL && s.current_arm() == arm; }
  void start_match(GameState& s, RulesEvents* ev);
  // False (nothing changed) outside the roll phase or with the wrong number of dice.
  bool apply_roll(GameState& s, const std::vector<int>& values, RulesEvents* ev);
  void skip_turn(GameState& s, const QString& reason, RulesEvents* ev) {
    _final_for = nullptr;
    _turn.skip_turn(s, reason, ev);
  }
  void abandon(GameState& s, int arm, const QString& reason, RulesEvents* ev) {
    _final_for = nullptr;
    _turn.abandon(s, arm, reason, ev);
  }

  void moves_for_die(const GameState& s, int arm, int die_index, int value, bool double_six, MoveList& out);
  void moves_for_die(const GameState& s, const Occupancy& occ, int arm, int die_index, int value, bool double_six,
                     MoveList& out);
  void twelve_moves(const GameState& s, int arm, MoveList& out);
  void twelve_moves(const GameState& s, const Occupancy& occ, int arm, MoveList& out);

 private:
  void configure(const GameState& s) { _board->apply_config(*s.config); }
  void add_walks(const GameState& s, const Occupancy& occ, const PieceData& p, int die, int die2, int value,
                 bool double_six, bool crossing_only, MoveList& out);
  void second_entry(GameState& s, PieceData& first, int mover, int roller, RulesEvents* ev);

  static inline std::atomic<uint64_t> _generations{0};

  std::shared_ptr<BoardDefinition> _board;
  TurnManager _turn;
  MoveList _all;
  MoveList _final;
  const GameState* _final_for = nullptr;
};

}  // namespace zbk
