#pragma once
// The stage effects are previewed on: a dark or light backdrop with a small
// cross and dot at its centre, and a second cross (the pivot marker) drawn
// above whatever plays there. The marker and the effect on stage follow the
// centre whenever the stage changes size. It takes no touches.
#include <QPointer>

#include "runtime/control.h"
#include "runtime/node_2d.h"

namespace zbk {

class VfxHandle;

class VfxStage : public rt::Control {
  Q_OBJECT

 public:
  static constexpr int MARKER_Z = 100;  // above the handles' default depth of 10
  static constexpr double CROSS = 10.0;

  VfxStage();
  QString kind() const override { return QStringLiteral("VfxStage"); }
  QPointF centre() const { return QPointF(size().width() / 2.0, size().height() / 2.0); }
  bool light() const { return _light; }
  void set_light(bool on);
  // The effect kept at the centre (none: null).
  void set_effect(VfxHandle* handle);
  rt::Node2D* pivot_marker() const { return _marker; }

  // The cross and dot, drawn on a canvas at `at`.
  static void draw_cross(rt::Canvas& canvas, QPointF at, const QColor& color);

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  void _follow_centre();
  bool _light = false;
  rt::Node2D* _marker = nullptr;
  QPointer<VfxHandle> _effect;
};

}  // namespace zbk
