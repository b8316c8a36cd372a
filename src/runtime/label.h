#pragma once
// Text as plain text (never markup): wrapping at words, ellipsis, fitting to the
// width, alignment, shadow and outline.
#include <QStringList>
#include <algorithm>

#include "runtime/control.h"

namespace zbk::rt {

class Label : public Control {
  Q_OBJECT

 public:
  enum class VAlign { TOP, CENTER, BOTTOM };
  explicit Label(const QString& text = QString());
  QString kind() const override { return QStringLiteral("Label"); }

  QString text() const { return _text; }
  void set_text(const QString& t);
  HAlign horizontal_alignment() const { return _halign; }
  void set_horizontal_alignment(HAlign a) {
    _halign = a;
    queue_redraw();
  }
  VAlign vertical_alignment() const { return _valign; }
  void set_vertical_alignment(VAlign a) {
    _valign = a;
    queue_redraw();
  }
  bool autowrap() const { return _wrap; }
  void set_autowrap(bool w) {
    _wrap = w;
    update_minimum_size();
    queue_redraw();
  }
  bool ellipsis() const { return _ellipsis; }
  // Cuts lines that do not fit with "…" (the label no longer asks for their width).
  void set_ellipsis(bool e) {
    _ellipsis = e;
    update_minimum_size();
    queue_redraw();
  }
  bool clip_text() const { return _clip; }
  void set_clip_text(bool c) {
    _clip = c;
    set_clip_contents(c);
    update_minimum_size();
    queue_redraw();
  }
  bool fit_to_width() const { return _fit; }
  // Shrinks the font, down to min_font_size(), until the widest line fits; the
  // label then asks only for the width at the least size. Lines that still do
  // not fit are cut or clipped as set. Not with autowrap (wrapping fits them).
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
  // The pixel size the text is drawn at in the label's current width.
  int shown_font_size() const;
  bool uppercase() const { return _upper; }
  void set_uppercase(bool u) {
    _upper = u;
    update_minimum_size();
    queue_redraw();
  }

  QSizeF minimum_size() const override;
  // The lines as laid out at `width` (no limit when width <= 0).
  QStringList lines_for_width(double width) const;
  int line_count() const { return static_cast<int>(lines_for_width(_content_width()).size()); }
  double line_height() const;

 protected:
  void draw(Canvas& canvas) override;

 private:
  QString _display() const;
  double _content_width() const;
  QString _text;
  HAlign _halign = HAlign::LEFT;
  VAlign _valign = VAlign::TOP;
  bool _wrap = false;
  bool _ellipsis = false;
  bool _clip = false;
  bool _upper = false;
  bool _fit = false;
  int _min_font_size = 10;
  double _laid_width = -1;  // the width the minimum size last followed
};

// Shared text wrapping: paragraphs split at new lines, lines broken at word
// boundaries (or anywhere in a word longer than the width).
QStringList wrap_text(const QString& text, const QFont& font, double width);

}  // namespace zbk::rt
