#pragma once
// The base of the containers: controls that place their visible control children
// themselves rather than leaving them to their anchors.
#include <vector>

#include "runtime/control.h"

namespace zbk::rt {

class Container : public Control {
  Q_OBJECT

 public:
  Container() { set_mouse_filter(MouseFilter::PASS); }
  QString kind() const override { return QStringLiteral("Container"); }
  bool sorts_children() const override { return true; }

 protected:
  // Visible control children, the ones that take part in layout.
  std::vector<Control*> layout_children_list() const;
  // The largest of the children's minimum sizes, per axis.
  static QSizeF max_child_min(const std::vector<Control*>& kids);
};

}  // namespace zbk::rt
