#pragma once
// A match screen on a scripted source in the local player's move or roll
// phase: positions are built like rules tests build them, shown as one batch
// without events, and answered by applying the requested move.
#include "core/rules_engine.h"
#include "core/rules_fixture.h"
#include "game/screen/screen_fixture.h"
#include "runtime/box_container.h"
#include "runtime/button.h"
#include "runtime/label.h"

namespace zbk::test {

// Whether a label or floating text with exactly `text` is under `n`.
inline bool has_label(rt::Node* n, const QString& text) {
  if (auto* l = qobject_cast<rt::Label*>(n); l && l->text() == text) return true;
  if (n->kind() == QLatin1String("FxText") && n->get_meta(QStringLiteral("text")).toString() == text) return true;
  for (rt::Node* c : n->children())
    if (has_label(c, text)) return true;
  return false;
}

class TurnFixture : public ScreenFixture {
 protected:
  // Arm 0 (pieces 0-3, all in the base) against arm 2, arm 0 to move with `dice`.
  static GameState duel(const std::vector<int>& dice, const std::function<void(RulesConfig&)>& edit = {}) {
    return zbk::testing::position(zbk::testing::config_with(edit), {0, 2}, 0, dice);
  }
  static GameState rolling(const std::vector<int>& arms = {0, 2}) {
    GameState s = zbk::testing::position(zbk::testing::config_with(), arms, 0, {});
    s.phase = AWAIT_ROLL;
    return s;
  }

  ScriptedSource* start(bool network = false) {
    ScriptedSource* src = open_scripted(false);
    src->network = network;
    return src;
  }
  // Shows `s` and lets the drain's refresh run.
  void show(const GameState& s) {
    scripted->batch({}, s);
    step(2);
  }
  // The source's answer to the last move request: the move applied.
  void answer() {
    ASSERT_FALSE(scripted->moves.empty());
    GameState s = *scripted->shown;
    const std::optional<LegalMove> m = engine.find_move(s, scripted->moves.back());
    ASSERT_TRUE(m);
    engine.apply_move(s, *m, nullptr);
    show(s);
  }
  QPointF at(int piece) { return screen->_piece_board_pos(screen->pieces.value(piece)); }
  double u() const { return screen->board_view->unit; }
  QStringList choice_bar_texts() const {
    QStringList out;
    for (rt::Node* n : screen->choice_bar->children()) {
      auto* b = qobject_cast<rt::Button*>(n);
      if (b && !n->is_queued_for_deletion()) out << b->text().trimmed();
    }
    return out;
  }

  RulesEngine engine;
};

}  // namespace zbk::test
