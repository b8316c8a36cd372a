#pragma once
// The layer of pulsing cell marks of a board view (its camera highlights).
// It is redrawn on its own, so a pulsing mark never redraws the board.
#include "runtime/node_2d.h"

namespace zbk {

class BoardView;

class HighlightLayer : public rt::Node2D {
  Q_OBJECT

 public:
  explicit HighlightLayer(BoardView* board);
  QString kind() const override { return QStringLiteral("HighlightLayer"); }

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  BoardView* _board;
};

}  // namespace zbk
