#pragma once
// An off-screen target: a canvas that draws straight into an image of its own.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <memory>

#include "runtime/canvas.h"

namespace zbk::rt {

class ImageTarget {
 public:
  explicit ImageTarget(QSize size, const QColor& clear = Qt::transparent);
  QImage& image() { return _image; }
  // A canvas that draws straight onto the image; valid while `painter()` lives.
  QPainter& painter() { return *_painter; }
  Canvas& canvas() { return *_canvas; }
  // Ends drawing and gives the picture.
  QImage finish();
  ~ImageTarget();

 private:
  QImage _image;
  std::unique_ptr<QPainter> _painter;
  std::unique_ptr<Canvas> _canvas;
};

}  // namespace zbk::rt
