#pragma once
// Frosted glass without a shader: what lies behind the element (the screen's
// backdrop, or a source set by the owner) is rendered into an off-screen
// picture at a quarter of the size, only when that source has drawn again or
// the glass has moved, and drawn back scaled up smoothly (which is the blur)
// through a rounded mask, at 94 % opacity.
#include <QImage>
#include <QPointer>
#include <QRectF>

#include "runtime/control.h"

namespace zbk::ui {

class FrostedGlass : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double SCALE = 0.25;
  static constexpr double OPACITY = 0.94;

  FrostedGlass();
  QString kind() const override { return QStringLiteral("FrostedGlass"); }

  double corner_radius = 18;
  // What is rendered behind the glass; the nearest backdrop of an enclosing
  // element when not set.
  QPointer<rt::CanvasItem> source;

  // Off-screen renders so far (a render happens only when the source changed).
  int renders() const { return _renders; }
  const QImage& picture() const { return _picture; }

  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  rt::CanvasItem* _source() const;

  QImage _picture;
  int _renders = 0;
  int _source_drawn = -1;
  QRectF _rendered_at;
  const rt::CanvasItem* _rendered_source = nullptr;
};

}  // namespace zbk::ui
