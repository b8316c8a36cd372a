#pragma once
// A bar filled to its value's share of the range, with the percentage written over
// it on request. It is one text line tall at least, shown or not, so showing the
// percentage never moves the layout.
#include "runtime/range.h"

namespace zbk::rt {

class ProgressBar : public Range {
  Q_OBJECT
 public:
  QString kind() const override { return QStringLiteral("ProgressBar"); }
  bool show_percentage() const { return _show_pct; }
  void set_show_percentage(bool s) {
    _show_pct = s;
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
