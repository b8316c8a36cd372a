/*
 * Decides whether an arm can enter its start cell and which opponents must leave it, and changes
 * piece states for prison and entry. The check alters no piece: it returns ids, and the caller
 * imprisons those pieces before it places the entering one.
 */
#include "core/prison_manager.h"

#include <algorithm>
#include <array>

namespace zbk {

QString EntryResult::reason_name(EntryRefusal r) {
  switch (r) {
    case EntryRefusal::START_FULL_OWN:
      return QStringLiteral("start_full_own");
    case EntryRefusal::START_FULL:
      return QStringLiteral("start_full");
    case EntryRefusal::START_FULL_OPPONENTS:
      return QStringLiteral("start_full_opponents");
    case EntryRefusal::NONE:
      break;
  }
  return QString();
}

EntryResult PrisonManager::entry_check(const GameState& state, int arm, const BoardDefinition& board) {
  EntryResult r;
  const int g = BoardDefinition::start_global(arm);
  const ConstPieceList occupants = state.pieces_at_global(g);
  const int capacity = board.capacity_of_global(g);
  if (occupants.size() < capacity) {
    r.ok = true;
    return r;
  }
  std::array<const PieceData*, GameState::MAX_PIECES> others{};
  int n_others = 0;
  int n_own = 0;
  for (const PieceData* p : occupants) {
    if (p->owner == arm)
      ++n_own;
    else
      others[n_others++] = p;
  }
  const RulesConfig& cfg = *state.config;
  // Own pieces are never taken, so a cell full of them refuses entry whatever the prison switches
  // say.
  if (n_others == 0) {
    r.reason = EntryRefusal::START_FULL_OWN;
    return r;
  }
  if (!cfg.prison_enabled) {
    r.reason = EntryRefusal::START_FULL;
    return r;
  }
  if (n_own == 0 && cfg.start_entry_blocked_by_two_opponents) {
    r.reason = EntryRefusal::START_FULL_OPPONENTS;
    return r;
  }
  // The longest-standing opponents go first; ids break ties, so equal states give equal prisoners.
  std::sort(others.begin(), others.begin() + n_others, [](const PieceData* a, const PieceData* b) {
    return a->arrived != b->arrived ? a->arrived < b->arrived : a->id < b->id;
  });
  // Frees just enough room for one more piece: capacity 2 with two occupants takes 2 + 1 - 2 = 1.
  const int take = std::min(n_others, occupants.size() + 1 - capacity);
  for (int i = 0; i < take; ++i) r.imprisons.push_back(static_cast<signed char>(others[i]->id));
  r.ok = true;
  return r;
}

void PrisonManager::imprison(PieceData& piece, int captor_arm) {
  piece.state = PRISONER;
  piece.captor = captor_arm;
  piece.progress = 0;
  piece.home_index = 0;
  piece.world_laps = 0;
}

// A released piece returns to base, not to the track; it still needs an entry of its own.
void PrisonManager::release(PieceData& piece) {
  piece.state = OUTSIDE;
  piece.captor = -1;
}

void PrisonManager::enter(PieceData& piece) {
  piece.state = ACTIVE;
  piece.captor = -1;
  piece.progress = 0;
  piece.home_index = 0;
  piece.world_laps = 0;
}

}  // namespace zbk
