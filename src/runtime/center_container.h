#pragma once
// Children centred at their minimum size.
#include "runtime/container.h"

namespace zbk::rt {

class CenterContainer : public Container {
  Q_OBJECT

 public:
  QString kind() const override { return QStringLiteral("CenterContainer"); }
  QSizeF minimum_size() const override;
  void layout_children() override;
};

}  // namespace zbk::rt
