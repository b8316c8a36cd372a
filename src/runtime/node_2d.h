#pragma once
// A drawn element placed by position, rotation (radians) and scale.
#include <QPointF>
#include <QSizeF>

#include "runtime/canvas_item.h"

namespace zbk::rt {

class Node2D : public CanvasItem {
  Q_OBJECT

 public:
  QString kind() const override { return QStringLiteral("Node2D"); }
  QPointF position() const { return _position; }
  void set_position(const QPointF& p);
  double rotation() const { return _rotation; }
  void set_rotation(double radians);
  QSizeF scale() const { return _scale; }
  void set_scale(const QSizeF& s);
  // Moves what is drawn without touching the position (the design layer's
  // offsets live here, so whoever places the element keeps its own place).
  QPointF visual_offset() const { return _visual_offset; }
  void set_visual_offset(const QPointF& o);
  QTransform local_transform() const override;
  QPointF global_position() const { return global_transform().map(QPointF(0, 0)); }

 private:
  QPointF _position;
  QPointF _visual_offset;
  double _rotation = 0.0;
  QSizeF _scale = QSizeF(1, 1);
};

}  // namespace zbk::rt
