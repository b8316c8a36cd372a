#pragma once
// The text button: a style box per state, an optional icon before the text, and
// the text shrunk or cut with an ellipsis where it must fit. Subclasses draw an
// indicator left of the text.
#include <QImage>
#include <algorithm>

#include "runtime/base_button.h"

namespace zbk::rt {

class Button : public BaseButton {
  Q_OBJECT

 public:
  explicit Button(const QString& text = QString());
  QString kind() const override { return QStringLiteral("Button"); }
  QString text() const { return _text; }
  void set_text(const QString& t);
  QImage icon() const { return _icon; }
  void set_icon(const QImage& i);
  HAlign alignment() const { return _align; }
  void set_alignment(HAlign a) {
    _align = a;
    queue_redraw();
  }
  bool clip_text() const { return _clip; }
  // Cuts the text with "…" instead of widening the button.
  void set_clip_text(bool c) {
    _clip = c;
    update_minimum_size();
    queue_redraw();
  }
  bool fit_to_width() const { return _fit; }
  // Shrinks the font, down to min_font_size(), until the text fits; the button
  // then asks only for the width at the least size.
  void set_fit_to_width(bool f) {
    _fit = f;
    update_minimum_size();
    queue_redraw();
  }
  int min_font_size() const { return _min_font_size; }
  void set_min_font_size(int s) {
    _min_font_size = std::max(1, s);
    update_minimum_size();
    queue_redraw();
  }
  // The pixel size the text is drawn at in the button's current width.
  int shown_font_size() const;
  bool flat() const { return _flat; }
  void set_flat(bool f) {
    _flat = f;
    queue_redraw();
  }

  QSizeF minimum_size() const override;

 protected:
  void draw(Canvas& canvas) override;
  QString state_style_name() const;
  QColor state_font_color() const;
  // Room kept left of the text (check marks, switches).
  virtual QSizeF indicator_size() const { return QSizeF(0, 0); }
  virtual void draw_indicator(Canvas& canvas, const QRectF& area) {
    (void)canvas;
    (void)area;
  }

 private:
  QString _text;
  QImage _icon;
  HAlign _align = HAlign::CENTER;
  bool _clip = false;
  bool _flat = false;
  bool _fit = false;
  int _min_font_size = 10;
  // Where the text goes: the content rectangle less the indicator.
  QRectF _text_area() const;
};

}  // namespace zbk::rt
