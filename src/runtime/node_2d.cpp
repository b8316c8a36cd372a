/*
 * Combines position, rotation, scale and a drawing offset into one transform, with
 * transform_changed called after a change.
 */
#include "runtime/node_2d.h"

namespace zbk::rt {

void Node2D::set_position(const QPointF& p) {
  _position = p;
  transform_changed();
}

void Node2D::set_rotation(double radians) {
  _rotation = radians;
  transform_changed();
}

void Node2D::set_scale(const QSizeF& s) {
  _scale = s;
  transform_changed();
}

void Node2D::set_visual_offset(const QPointF& o) {
  if (o == _visual_offset) return;
  _visual_offset = o;
  transform_changed();
}

// Points are scaled first, then rotated, then moved: with scale 2, no rotation and position (10,
// 0), (1, 0) lands on (12, 0).
QTransform Node2D::local_transform() const {
  QTransform t;
  t.translate(_position.x() + _visual_offset.x(), _position.y() + _visual_offset.y());
  t.rotateRadians(_rotation);
  t.scale(_scale.width(), _scale.height());
  return t;
}

}  // namespace zbk::rt
