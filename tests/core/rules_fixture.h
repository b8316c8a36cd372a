#pragma once
// Small helpers to set up positions and read event batches in rules tests.
#include <QJsonArray>
#include <QStringList>
#include <ostream>

#include "core/rules_engine.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(", ").toStdString() << ']';
}

namespace zbk::testing {

inline std::shared_ptr<RulesConfig> config_with(const std::function<void(RulesConfig&)>& edit = {}) {
  auto c = std::make_shared<RulesConfig>();
  if (edit) edit(*c);
  return c;
}

// A state in the move phase of `arm`'s turn, with the given dice.
inline GameState position(std::shared_ptr<RulesConfig> cfg, const std::vector<int>& arms, int current_seat,
                          const std::vector<int>& dice) {
  GameState s = GameState::create(std::move(cfg), arms);
  s.phase = AWAIT_MOVE;
  s.current = current_seat;
  s.turn_number = 1;
  for (const int v : dice) s.dice.push_back(DieRecord{v, false, false, false});
  s.entered_arms = arms;  // no double first entries unless a test wants them
  return s;
}

inline void put(GameState& s, int id, int progress, int arrived = 0) {
  PieceData* p = s.piece(id);
  p->state = ACTIVE;
  p->progress = progress;
  p->arrived = arrived;
}

inline void put_home(GameState& s, int id, int idx) {
  PieceData* p = s.piece(id);
  p->state = idx >= 10 ? FINISHED : HOME_PATH;
  p->progress = 75;
  p->home_index = idx;
}

inline QStringList types(const RulesEvents& ev) {
  QStringList out;
  for (const RulesEvent& e : ev) out << RulesEvent::type_name(e.type);
  return out;
}

inline QStringList describe(const MoveList& moves) {
  QStringList out;
  for (const LegalMove& m : moves)
    out << QStringLiteral("%1 p%2 d%3%4%5")
               .arg(move_type_name(m.type))
               .arg(m.piece)
               .arg(m.die)
               .arg(m.die2 >= 0 ? QStringLiteral("+%1").arg(m.die2) : QString())
               .arg(m.route == Route::NONE ? QString() : QStringLiteral(" ") + route_name(m.route));
  return out;
}

inline const RulesEvent* first_of(const RulesEvents& ev, EventType t) {
  for (const RulesEvent& e : ev)
    if (e.type == t) return &e;
  return nullptr;
}

}  // namespace zbk::testing
