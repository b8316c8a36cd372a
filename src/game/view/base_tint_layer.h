#pragma once
// The layer of tinted bases over the board's own drawing: the board's draw
// pass hands it one disc per tinted base, and it paints each as an
// anti-aliased filled circle in the base's colour. This renderer has no
// shader stage, so the plain disc is the tinted look.
#include <QColor>
#include <QPointF>
#include <vector>

#include "runtime/node_2d.h"

namespace zbk {

struct TintedBase {
  QPointF centre;
  double radius = 0;
  QColor color;
};

class BaseTintLayer : public rt::Node2D {
  Q_OBJECT

 public:
  BaseTintLayer();
  QString kind() const override { return QStringLiteral("BaseTintLayer"); }

  const std::vector<TintedBase>& discs() const { return _discs; }
  // Replaces the discs and redraws.
  void set_discs(std::vector<TintedBase> discs);

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  std::vector<TintedBase> _discs;
};

}  // namespace zbk
