#pragma once
// The speech bubble that opens above (or below) a tapped piece offering the
// die values it can move with: one die per option in a grid, the tail
// pointing at the piece. It follows the piece while the board zooms or pans
// and reports the option picked; it knows nothing of moves.
#include <QColor>
#include <QJsonArray>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <vector>

#include "runtime/control.h"
#include "kit/closable.h"

namespace zbk {

class DieView;
class PieceView;

class DiceChoiceBubble : public rt::Control, public ui::Closable {
  Q_OBJECT

 public:
  static constexpr double TAIL = 20;
  static constexpr int DEPTH = 3200;
  static constexpr const char* GROUP = "game_popup";

  // Options read "value", "count", "run", "bonus" and "twelve".
  DiceChoiceBubble(QJsonArray options, QPointF tip, double tip_r, QColor border, double die_px = 50);
  ~DiceChoiceBubble() override;

  QString kind() const override { return QStringLiteral("DiceChoiceBubble"); }

  QJsonArray options;
  double die_px = 50;
  double CHIP = 0, GAP = 0, PAD = 0;
  QPointF tip;
  double tip_r = 16;
  QColor border = Qt::white;
  QRectF area;  // empty: the viewport less 8 px at top and bottom
  QPointer<PieceView> anchor;

  void close() override;

  // What tests read.
  bool above() const { return _above; }
  int columns() const { return _columns; }
  bool closing() const override { return _closing; }
  const std::vector<DieView*>& dice() const { return _dice; }
  // The centre of option i's cell, in the bubble's coordinates.
  QPointF cell_centre(int i) const;
  // Places the bubble for the current tip (done on entering and while following).
  void place();

  void gui_input(rt::InputEvent& event) override;
  void process(double dt) override;

 signals:
  void picked(int index);

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  int _hit(QPointF p) const;
  QSizeF _viewport() const;

  bool _above = true;
  int _columns = 1;
  std::vector<DieView*> _dice;
  int _pressed = -1;
  QPointF _press_at;
  bool _closing = false;
  bool _built = false;
};

}  // namespace zbk
