#pragma once
// Entering a piece onto its start cell, the prisoners such an entry takes, and
// moving pieces between base, track and prison.
#include "core/board_definition.h"
#include "core/game_state.h"
#include "core/legal_move.h"

namespace zbk {

enum class EntryRefusal : int { NONE = 0, START_FULL_OWN, START_FULL, START_FULL_OPPONENTS };

struct EntryResult {
  bool ok = false;
  EntryRefusal reason = EntryRefusal::NONE;
  IdList imprisons;

  static QString reason_name(EntryRefusal r);
};

class PrisonManager {
 public:
  static EntryResult entry_check(const GameState& state, int arm, const BoardDefinition& board);
  static void imprison(PieceData& piece, int captor_arm);
  static void release(PieceData& piece);
  static void enter(PieceData& piece);
};

}  // namespace zbk
