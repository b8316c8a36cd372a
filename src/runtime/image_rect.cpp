/*
 * Paints the image by mirroring a copy if asked, passing the filter to the canvas, and turning the
 * stretch mode into a target or source rectangle.
 */
#include "runtime/image_rect.h"

#include <algorithm>

namespace zbk::rt {

void ImageRect::draw(Canvas& c) {
  if (_image.isNull()) return;
  QImage img = _image;
  if (_flip_h || _flip_v) img = img.mirrored(_flip_h, _flip_v);
  const QRectF r = item_rect();
  const QSizeF is = img.size();
  c.set_image_filter(_filter);
  switch (_stretch) {
    case Stretch::SCALE:
      c.draw_texture_rect(img, r);
      return;
    case Stretch::TILE:
      c.draw_texture_rect(img, r, true);
      return;
    case Stretch::KEEP:
      c.draw_texture_rect(img, QRectF(QPointF(0, 0), is));
      return;
    case Stretch::KEEP_CENTERED:
      c.draw_texture_rect(img, QRectF(QPointF((r.width() - is.width()) / 2, (r.height() - is.height()) / 2), is));
      return;
    case Stretch::KEEP_ASPECT:
    case Stretch::KEEP_ASPECT_CENTERED: {
      // The smaller ratio fits both sides: a 200x100 image in a 100x100 rectangle gets s = 0.5 and
      // is drawn 100x50, centred at y = 25.
      const double s = std::min(r.width() / is.width(), r.height() / is.height());
      const QSizeF d(is.width() * s, is.height() * s);
      const QPointF at = _stretch == Stretch::KEEP_ASPECT
                             ? QPointF(0, 0)
                             : QPointF((r.width() - d.width()) / 2, (r.height() - d.height()) / 2);
      c.draw_texture_rect(img, QRectF(at, d));
      return;
    }
    case Stretch::KEEP_ASPECT_COVERED: {
      // The image covers the rectangle; the source is cut to the rectangle's shape.
      const double s = std::max(r.width() / is.width(), r.height() / is.height());
      // Dividing by s turns the rectangle into image pixels: 200x100 covering 100x100 gives s = 1,
      // so the middle 100x100 is taken from x = 50.
      const QSizeF src(r.width() / s, r.height() / s);
      c.draw_texture_rect_region(
          img, r, QRectF(QPointF((is.width() - src.width()) / 2, (is.height() - src.height()) / 2), src));
      return;
    }
  }
}

}  // namespace zbk::rt
