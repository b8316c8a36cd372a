#pragma once
// Children inside the margins the theme names ("margin_left" and the others).
#include <QMarginsF>

#include "runtime/container.h"

namespace zbk::rt {

class MarginContainer : public Container {
  Q_OBJECT

 public:
  QString kind() const override { return QStringLiteral("MarginContainer"); }
  QMarginsF margins() const;
  void set_margins(double l, double t, double r, double b);
  QSizeF minimum_size() const override;
  void layout_children() override;
};

}  // namespace zbk::rt
