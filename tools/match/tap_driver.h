#pragma once
// Plays the local seat of a match screen by synthetic presses and releases
// in the scene tree, as a person would: the tray when a roll is offered,
// else the piece of a random legal move (seeded), then the bubble cell or
// dialog button that holds it. It never switches automatic play on.
#include <QRandomGenerator>
#include <functional>
#include <optional>

#include "core/legal_move.h"
#include "core/rules_engine.h"
#include "runtime/scene_tree.h"

namespace zbk {

class GameScreen;

class TapDriver {
 public:
  TapDriver(rt::SceneTree& tree, GameScreen& screen, quint32 seed) : _tree(tree), _screen(screen), _random(seed) {}

  // One look at the screen; at most one tap per call.
  void step();
  // A press and release at the centre of the visible button named `name`
  // under `root`; false when there is none.
  static bool tap_button(rt::SceneTree& tree, rt::Node* root, const QString& name);
  int taps() const { return _taps; }
  // Picks the aim among the legal moves in place of the random pick; none: no tap.
  std::function<std::optional<LegalMove>(const MoveList&, QRandomGenerator&)> choose;
  // Presses and releases at a point of the tree, counted as a tap.
  void tap_at(QPointF at) { _tap(at); }
  // The move being played.
  const LegalMove& aim() const { return _aim; }
  // The last tap chose the move (a value in the bubble, an answer in a
  // dialog), not a piece or the tray.
  bool chose() const { return _chose; }

 private:
  void _tap(QPointF at, bool choice = false);
  bool _press_named(const QString& name);

  rt::SceneTree& _tree;
  GameScreen& _screen;
  QRandomGenerator _random;
  int _taps = 0;
  int _token = -1;    // the refresh the aim below was chosen in
  LegalMove _aim;     // the move being played
  int _wait = 0;      // frames to let a tap take effect
  int _aim_taps = 0;  // taps spent on this aim
  bool _chose = false;
};

}  // namespace zbk
