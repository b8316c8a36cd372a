/*
 * Stacks a canvas on a painter on an owned image, and takes them down in reverse before giving the
 * image out; repeating finish() just returns it.
 */
#include "runtime/image_target.h"

namespace zbk::rt {

ImageTarget::ImageTarget(QSize size, const QColor& clear)
    : _image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied) {
  _image.fill(clear);
  _painter = std::make_unique<QPainter>(&_image);
  _canvas = std::make_unique<Canvas>(_painter.get());
}

QImage ImageTarget::finish() {
  _canvas.reset();
  if (_painter) _painter->end();
  _painter.reset();
  return _image;
}

ImageTarget::~ImageTarget() {
  finish();
}

}  // namespace zbk::rt
