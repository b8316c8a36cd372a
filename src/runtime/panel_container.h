#pragma once
// A container that draws its "panel" style and keeps its children inside that
// style's content margins.
#include "runtime/container.h"

namespace zbk::rt {

class PanelContainer : public Container {
  Q_OBJECT

 public:
  PanelContainer() { set_mouse_filter(MouseFilter::STOP); }
  QString kind() const override { return QStringLiteral("PanelContainer"); }
  QSizeF minimum_size() const override;
  void layout_children() override;

 protected:
  void draw(Canvas& canvas) override;
};

}  // namespace zbk::rt
