/*
 * Declares controls that draw themselves from a few stored fields and theme entries. Setters that
 * alter the look queue a redraw, and those that alter the result of minimum_size() also call
 * update_minimum_size(). Range holds the numbers for Slider and ProgressBar: changing a bound or
 * the step runs the value through set_value again, and both subclasses draw from ratio().
 */
#pragma once
// Leaves: panel, colour rectangle, image rectangle, and the range family
// (slider, progress bar).
#include <QImage>

#include "runtime/control.h"

namespace zbk::rt {

class Panel : public Control {
  Q_OBJECT
 public:
  QString kind() const override { return QStringLiteral("Panel"); }

 protected:
  void draw(Canvas& c) override { c.draw_style_box(*theme_stylebox(QStringLiteral("panel")), item_rect()); }
};

class ColorRect : public Control {
  Q_OBJECT
 public:
  explicit ColorRect(const QColor& c = Qt::white) : _color(c) {}
  QString kind() const override { return QStringLiteral("ColorRect"); }
  QColor color() const { return _color; }
  void set_color(const QColor& c) {
    _color = c;
    queue_redraw();
  }

 protected:
  void draw(Canvas& c) override { c.draw_rect(item_rect(), _color); }

 private:
  QColor _color;
};

class ImageRect : public Control {
  Q_OBJECT
 public:
  // SCALE fills the rectangle whatever the image's shape. The KEEP modes hold the proportions, and
  // KEEP_ASPECT_COVERED alone cuts the source to do so.
  enum class Stretch { SCALE, TILE, KEEP, KEEP_CENTERED, KEEP_ASPECT, KEEP_ASPECT_CENTERED, KEEP_ASPECT_COVERED };
  explicit ImageRect(const QImage& img = QImage()) : _image(img) { set_mouse_filter(MouseFilter::PASS); }
  // Differs from the class name, so comparisons with kind() must use this string.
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
  // draw() does not read this flag, so only the minimum size is refreshed.
  void set_ignore_image_size(bool i) {
    _ignore_size = i;
    update_minimum_size();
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
  bool _ignore_size = false;
  bool _flip_h = false;
  bool _flip_v = false;
};

// Keeps _value within the bounds and on the step grid by sending each change through _snap.
class Range : public Control {
  Q_OBJECT
 public:
  double min_value() const { return _min; }
  double max_value() const { return _max; }
  double step() const { return _step; }
  double value() const { return _value; }
  // Applying the value again pulls it inside the new bound and may emit value_changed: with value
  // 3, a minimum of 10 moves it to 10.
  void set_min(double v) {
    _min = v;
    set_value(_value);
  }
  void set_max(double v) {
    _max = v;
    set_value(_value);
  }
  // Step 0 turns snapping off. A coarser step can move the current value: 3 becomes 5 when the
  // step is set to 5 in 0..100.
  void set_step(double s) {
    _step = s < 0 ? 0 : s;
    set_value(_value);
  }
  // Clamped to the range and snapped to the step; emits value_changed on a change.
  void set_value(double v);
  // Sets without emitting.
  void set_value_no_signal(double v);
  // An empty or reversed range gives 0, which also avoids dividing by zero.
  double ratio() const { return _max > _min ? (_value - _min) / (_max - _min) : 0.0; }
  // The result is snapped, so ratio() may read back differently: 0.33 in 0..10 with step 1 stores
  // 3 and reads 0.3.
  void set_ratio(double r) { set_value(_min + (_max - _min) * r); }

 signals:
  void value_changed(double value);

 private:
  double _snap(double v) const;
  double _min = 0, _max = 100, _step = 1, _value = 0;
};

class Slider : public Range {
  Q_OBJECT
 public:
  explicit Slider(bool vertical = false) : _vertical(vertical) {
    // gui_input takes the wheel only while the slider has focus, so it must be able to get it.
    set_focus_mode(FocusMode::ALL);
    set_mouse_filter(MouseFilter::STOP);
  }
  QString kind() const override { return _vertical ? QStringLiteral("VSlider") : QStringLiteral("HSlider"); }
  bool editable() const { return _editable; }
  void set_editable(bool e) { _editable = e; }
  bool is_dragging() const { return _dragging; }
  QSizeF minimum_size() const override;
  void gui_input(InputEvent& event) override;

 signals:
  void drag_started();
  // The flag compares the value at release with the one before the press.
  void drag_ended(bool value_changed);

 protected:
  void draw(Canvas& c) override;

 private:
  // Shared by minimum_size, _ratio_at and draw, so that layout, input and painting agree on the
  // grabber's size.
  double _grabber() const { return theme_constant(QStringLiteral("grabber_size"), 20); }
  double _ratio_at(QPointF p) const;
  bool _vertical;
  bool _editable = true;
  bool _dragging = false;
  // Meaningful only while _dragging is true.
  double _drag_start_value = 0;
};

class ProgressBar : public Range {
  Q_OBJECT
 public:
  QString kind() const override { return QStringLiteral("ProgressBar"); }
  bool show_percentage() const { return _show_pct; }
  void set_show_percentage(bool s) {
    _show_pct = s;
    // The text's height counts towards the minimum size only while the percentage is shown.
    update_minimum_size();
    queue_redraw();
  }
  QSizeF minimum_size() const override;

 protected:
  void draw(Canvas& c) override;

 private:
  bool _show_pct = false;
};

}  // namespace zbk::rt
