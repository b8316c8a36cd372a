#pragma once
// A container that shrinks what does not fit: each visible child is scaled
// about its top-left corner (the runtime's Control scale) until its minimum
// size fits, but never below MIN_SCALE; what still does not fit overflows and
// is clipped. It expands in both directions.
#include "runtime/container.h"

namespace zbk::ui {

class FitBox : public rt::Container {
  Q_OBJECT

 public:
  static constexpr double MIN_SCALE = 0.72;

  FitBox();
  QString kind() const override { return QStringLiteral("FitBox"); }

  QSizeF minimum_size() const override;
  void layout_children() override;
};

}  // namespace zbk::ui
