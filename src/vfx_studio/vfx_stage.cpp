/*
 * Draws a backdrop and keeps two things on its middle: a marker node and an optional effect. A
 * resize and a new effect both go through _follow_centre, which places them and queues a redraw.
 * The cross is painted twice, once by the stage under its children and once by the marker at
 * MARKER_Z, both through draw_cross with the colour of the current backdrop.
 */
#include "vfx_studio/vfx_stage.h"

#include "vfx_studio/vfx_handle.h"

namespace zbk {

namespace {

const QColor DARK_BACK(24, 27, 36);
const QColor LIGHT_BACK(226, 228, 232);

QColor cross_colour(bool light) {
  return light ? QColor(40, 44, 56) : QColor(150, 160, 178);
}

class PivotMarker : public rt::Node2D {
 public:
  explicit PivotMarker(const VfxStage* stage) : _stage(stage) {}
  QString kind() const override { return QStringLiteral("VfxPivotMarker"); }

 protected:
  void draw(rt::Canvas& canvas) override { VfxStage::draw_cross(canvas, QPointF(0, 0), cross_colour(_stage->light())); }

 private:
  const VfxStage* _stage;
};

}  // namespace

VfxStage::VfxStage() {
  set_name(QStringLiteral("VfxStage"));
  set_mouse_filter(MouseFilter::IGNORE);
  set_clip_contents(true);
  set_custom_minimum_size(QSizeF(0, 360));
  auto marker = std::make_unique<PivotMarker>(this);
  marker->set_z_index(MARKER_Z);
  _marker = add_child(std::move(marker));
  connect(this, &rt::Control::resized, this, [this] { _follow_centre(); });
}

void VfxStage::set_light(bool on) {
  _light = on;
  queue_redraw();
  // The marker reads light() while drawing, so it must redraw too or its cross keeps the old
  // backdrop's colour.
  _marker->queue_redraw();
}

void VfxStage::set_effect(VfxHandle* handle) {
  _effect = handle;
  _follow_centre();
}

void VfxStage::_follow_centre() {
  _marker->set_position(centre());
  // An effect parented elsewhere keeps its position, since centre() is in this stage's own
  // coordinates: a 400 by 360 stage gives (200, 180).
  if (_effect && _effect->parent() == this) _effect->set_position(centre());
  queue_redraw();
}

void VfxStage::draw_cross(rt::Canvas& canvas, QPointF at, const QColor& color) {
  canvas.draw_line(at - QPointF(CROSS, 0), at + QPointF(CROSS, 0), color, 1.0);
  canvas.draw_line(at - QPointF(0, CROSS), at + QPointF(0, CROSS), color, 1.0);
  canvas.draw_circle(at, 2.0, color, true, -1.0, true);
}

void VfxStage::draw(rt::Canvas& canvas) {
  canvas.draw_rect(QRectF(QPointF(0, 0), size()), _light ? LIGHT_BACK : DARK_BACK);
  draw_cross(canvas, centre(), cross_colour(_light));
}

}  // namespace zbk
