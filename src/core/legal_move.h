#pragma once
// One legal move as the rules engine builds it, and the subset of a move that
// names it in a request.
#include <QJsonObject>
#include <QString>
#include <vector>

#include "core/cell_key.h"
#include "core/game_state.h"

namespace zbk {

enum class MoveType : int { ENTER = 0, RELEASE = 1, MOVE = 2 };
enum class Route : int { NONE = 0, ENTER = 1, LOOP = 2 };

QString move_type_name(MoveType t);
QString route_name(Route r);
// "" for NONE; false for a text that names no route.
bool parse_route(const QString& text, Route* out);
bool parse_move_type(const QString& text, MoveType* out);

struct MoveSpec;

// Piece ids are below 16, so a byte each keeps moves small to copy.
using IdList = SmallList<signed char, GameState::MAX_PIECES>;

struct LegalMove {
  MoveType type = MoveType::MOVE;
  int piece = -1;
  int owner = -1;  // arm of the piece
  int die = -1;
  int die2 = -1;  // second six of a 12-step move, else -1
  int value = 0;
  Route route = Route::NONE;
  CellKey from;
  CellKey to;
  PieceMask captures;
  IdList imprisons;
  bool finishes = false;
  bool crosses_block = false;
  int block_at = -1;
  bool enters_home = false;
  bool loops = false;
  bool double_entry = false;
  // Where a walking piece starts, enough to trace its path without the state.
  bool from_home = false;
  int from_progress = 0;
  int from_home_index = 0;
  // Where it ends.
  int to_progress = 0;
  int to_home_index = 0;

  // The cells entered, in order.
  std::vector<CellKey> path() const;
  QJsonObject to_json() const;
  // {"piece", "die", "route", "type", "die2"}: what logs and requests carry.
  QJsonObject identity() const;
  // The request that names this move: its identity, typed.
  MoveSpec spec() const;
};

struct MoveSpec {
  int piece = -1;
  int die = -1;
  int die2 = -1;
  Route route = Route::NONE;
  bool has_type = false;
  MoveType type = MoveType::MOVE;
  bool has_value = false;
  int value = 0;
  // The destination cell's key; "" when the request does not say.
  QString target;

  // Absent "die"/"die2" are -1, absent "route" is "". False when "piece" is
  // missing or "route"/"type" name nothing.
  static bool from_json(const QJsonObject& o, MoveSpec* out);
  QJsonObject to_json() const;
};

}  // namespace zbk
