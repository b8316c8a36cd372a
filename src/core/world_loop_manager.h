#pragma once
// Which routes a piece may take where its walk meets its home-entry cell.
#include "core/game_state.h"
#include "core/legal_move.h"

namespace zbk {

using RouteList = SmallList<Route, 2>;

class WorldLoopManager {
 public:
  static inline const QString ROUTE_NONE = QString(QLatin1String(""));
  static inline const QString ROUTE_ENTER = QStringLiteral("ENTER");
  static inline const QString ROUTE_LOOP = QStringLiteral("LOOP");

  static RouteList route_options(const PieceData& piece, int value, const RulesConfig& config);
  static bool at_decision_point(const PieceData& piece);
};

}  // namespace zbk
