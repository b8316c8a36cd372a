#pragma once
// A one-line text field: scrolls to keep the caret in view, shows a dot per code
// point when secret, and submits on Enter.
#include "runtime/text_input.h"

namespace zbk::rt {

class LineEdit : public TextInput {
  Q_OBJECT

 public:
  LineEdit();
  QString kind() const override { return QStringLiteral("LineEdit"); }
  bool secret() const { return _secret; }
  void set_secret(bool s) {
    _secret = s;
    queue_redraw();
  }
  HAlign alignment() const { return _align; }
  void set_alignment(HAlign a) {
    _align = a;
    queue_redraw();
  }
  QSizeF minimum_size() const override;

 protected:
  void draw(Canvas& canvas) override;
  int index_at(QPointF local) const override;
  QRectF caret_rect_at(int index, double preedit_advance) const override;
  bool hides_text() const override { return _secret; }
  void enter_pressed(Qt::KeyboardModifiers mods) override;

 private:
  QString _display() const;
  // Indices between the text and what is shown (a secret shows one dot per code point).
  int _shown_index(int text_index) const;
  int _text_index(int shown_index) const;
  double _text_x(const QFont& f) const;
  bool _secret = false;
  HAlign _align = HAlign::LEFT;
  mutable double _scroll = 0;
};

}  // namespace zbk::rt
