#pragma once
// One rule event, typed inside the core and turned into its dictionary form
// only when it leaves (messages, logs, the match screen).
#include <QJsonObject>
#include <QString>
#include <vector>

#include "core/cell_key.h"
#include "core/legal_move.h"

namespace zbk {

enum class EventType : int {
  MATCH_STARTED,
  TURN_STARTED,
  ROLL_RESULT,
  BONUS,
  NO_MOVES,
  MOVE,
  PIECE_ENTERED,
  DOUBLE_ENTRY,
  PRISON,
  RELEASE,
  BLOCK_CROSSED,
  CAPTURE,
  WORLD_LOOP,
  HOME_ENTRY,
  FINISH,
  START_PASSED,
  BLOCK_CREATED,
  STEP_BONUS,
  PLACEMENT,
  PLAYER_DONE,
  TEAM_WIN,
  MATCH_END,
  TURN_SKIPPED,
  PLAYER_ABANDONED,
  PLAYER_STATUS,
  // Made only by the client's match sources: a batch that brings a state and nothing that happened.
  DEBUG_SYNC,
};
constexpr int EVENT_TYPE_COUNT = 26;

struct RulesEvent {
  EventType type = EventType::MOVE;
  int arm = -1;
  int piece = -1;
  int owner = -1;  // PRISON, BLOCK_CROSSED, CAPTURE, START_PASSED
  int by = -1;     // CAPTURE: the capturing piece
  int first = -1;  // DOUBLE_ENTRY: the first piece
  CellKey at;
  // MOVE
  MoveType move_kind = MoveType::MOVE;
  int die = -1;
  int die2 = -1;
  int value = 0;
  CellKey from;
  CellKey to;
  Route route = Route::NONE;
  std::vector<CellKey> path;
  // Counts and numbers, each used by the types that name it.
  int turn = 0;      // TURN_STARTED
  int dice = 0;      // BONUS: size of the extra roll
  int laps = 0;      // WORLD_LOOP
  int finished = 0;  // FINISH
  int rank = 0;      // PLACEMENT
  int team = 0;      // TEAM_WIN
  int steps = 0;     // STEP_BONUS
  int winner = -1;   // MATCH_END
  int connection = 0;
  int streak = 0;  // CAPTURE, numbered by the match manager; 0 leaves it out
  bool is_double = false;
  bool is_double_six = false;
  QString kind;    // BONUS and STEP_BONUS
  QString reason;  // TURN_SKIPPED, PLAYER_ABANDONED
  // ROLL_RESULT/NO_MOVES values, MOVE captures, MATCH_STARTED/TEAM_WIN arms, MATCH_END placements.
  std::vector<int> list;

  static QString type_name(EventType t);
  static bool type_from_name(const QString& name, EventType* out);
  QJsonObject to_json() const;
  // The dictionary form read back, each type's own members only; false for a
  // type this build does not know. A member missing or of the wrong kind keeps
  // its default.
  static bool from_json(const QJsonObject& o, RulesEvent* out);

  bool operator==(const RulesEvent&) const = default;
};

using RulesEvents = std::vector<RulesEvent>;

}  // namespace zbk
