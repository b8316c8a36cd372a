#pragma once
// Legal moves for the arm to move, finding the move a request names, and
// applying a move with the rule events that describe every change in order.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/board_definition.h"
#include "core/game_state.h"
#include "core/legal_move.h"
#include "core/movement_resolver.h"
#include "core/prison_manager.h"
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

  // The one state whose occupancy the engine keeps up to date through its own
  // changes (a match's live state), instead of finding it again for every
  // query. Its owner changes it only through this engine, or calls
  // forget_occupancy() once it has changed it otherwise, and tracks null (or
  // another state) before it goes.
  void track(const GameState* s) {
    _tracked = s;
    _tracked_fresh = false;
  }
  void forget_occupancy() { _tracked_fresh = false; }
  // The occupancy kept for `s`; null when `s` is not tracked or its table is
  // to be found again (tests compare it with Occupancy::of).
  const Occupancy* kept_occupancy(const GameState& s) const {
    return &s == _tracked && _tracked_fresh ? &_tracked_occ : nullptr;
  }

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
    if (&s == _tracked) _tracked_fresh = false;  // a last time-out abandons
    _turn.skip_turn(s, reason, ev);
  }
  void abandon(GameState& s, int arm, const QString& reason, RulesEvents* ev) {
    _final_for = nullptr;
    if (&s == _tracked) _tracked_fresh = false;
    _turn.abandon(s, arm, reason, ev);
  }

  void moves_for_die(const GameState& s, int arm, int die_index, int value, bool double_six, MoveList& out);
  void moves_for_die(const GameState& s, const Occupancy& occ, int arm, int die_index, int value, bool double_six,
                     MoveList& out);
  void twelve_moves(const GameState& s, int arm, MoveList& out);
  void twelve_moves(const GameState& s, const Occupancy& occ, int arm, MoveList& out);

 private:
  void configure(const GameState& s) { _board->apply_config(*s.config); }
  // What one legal-move query works from, found once: the arm's pieces by
  // state (in the pieces' order) and, when a six needs it, the entry check.
  struct Query {
    const GameState* s = nullptr;
    const Occupancy* occ = nullptr;
    int arm = -1;
    bool double_six = false;
    ConstPieceList outside, prisoners, walkers;
    bool entry_checked = false;
    bool double_entry = false;
    EntryResult entry;
    int entries = 0;
    int releases = 0;
  };
  // Also forgets the walks judged for the previous query.
  Query query(const GameState& s, const Occupancy& occ, int arm, bool double_six);
  void die_moves(Query& q, int die_index, int value, MoveList& out);
  void twelve_moves(const Query& q, MoveList& out);
  void add_walks(const GameState& s, const Occupancy& occ, const PieceData& p, int die, int die2, int value,
                 bool double_six, bool crossing_only, MoveList& out);
  void second_entry(GameState& s, PieceData& first, int mover, int roller, RulesEvents* ev);

  static inline std::atomic<uint64_t> _generations{0};

  std::shared_ptr<BoardDefinition> _board;
  TurnManager _turn;
  MoveList _all;
  // The walks of each die value of the current query (die index unset).
  struct ValueWalks {
    int value = 0;
    int begin = 0;
    int end = 0;
  };
  MoveList _walks;
  std::array<ValueWalks, 8> _values{};
  int _values_known = 0;
  MoveList _final;
  const GameState* _final_for = nullptr;
  const GameState* _tracked = nullptr;
  bool _tracked_fresh = false;
  Occupancy _tracked_occ;
  Occupancy _scanned;  // of any other state, for the query under way
};

}  // namespace zbk
