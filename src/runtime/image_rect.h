#pragma once
// An image in a rectangle: scaled, tiled, kept at its size, fitted or cropped to
// cover, optionally mirrored; scaled smoothly, or by nearest pixel for pixel art.
#include <QImage>

#include "runtime/control.h"
#include "runtime/image_scaling.h"

namespace zbk::rt {

class ImageRect : public Control {
  Q_OBJECT
 public:
  enum class Stretch { SCALE, TILE, KEEP, KEEP_CENTERED, KEEP_ASPECT, KEEP_ASPECT_CENTERED, KEEP_ASPECT_COVERED };
  explicit ImageRect(const QImage& img = QImage()) : _image(img) { set_mouse_filter(MouseFilter::PASS); }
  QString kind() const override { return QStringLiteral("TextureRect"); }
  QImage image() const { return _image; }
  void set_image(const QImage& i) {
    _image = i;
    update_minimum_size();
    queue_redraw();
  }
  Stretch stretch() const { return _stretch; }
  void set_stretch(Stretch s) {
    _stretch = s;
    queue_redraw();
  }
  // When on, the image's size is not a minimum size (the layout decides).
  bool ignore_image_size() const { return _ignore_size; }
  void set_ignore_image_size(bool i) {
    _ignore_size = i;
    update_minimum_size();
  }
  ImageFilter filter() const { return _filter; }
  void set_filter(ImageFilter f) {
    _filter = f;
    queue_redraw();
  }
  bool flip_h() const { return _flip_h; }
  void set_flip_h(bool f) {
    _flip_h = f;
    queue_redraw();
  }
  bool flip_v() const { return _flip_v; }
  void set_flip_v(bool f) {
    _flip_v = f;
    queue_redraw();
  }
  QSizeF minimum_size() const override {
    return _ignore_size || _image.isNull() ? QSizeF(0, 0) : QSizeF(_image.size());
  }

 protected:
  void draw(Canvas& c) override;

 private:
  QImage _image;
  Stretch _stretch = Stretch::SCALE;
  ImageFilter _filter = ImageFilter::SMOOTH;
  bool _ignore_size = false;
  bool _flip_h = false;
  bool _flip_v = false;
};

}  // namespace zbk::rt
