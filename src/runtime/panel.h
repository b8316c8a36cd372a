#pragma once
// A plain panel: the theme's "panel" style box over its whole rectangle.
#include "runtime/control.h"

namespace zbk::rt {

class Panel : public Control {
  Q_OBJECT
 public:
  QString kind() const override { return QStringLiteral("Panel"); }

 protected:
  void draw(Canvas& c) override { c.draw_style_box(*theme_stylebox(QStringLiteral("panel")), item_rect()); }
};

}  // namespace zbk::rt
