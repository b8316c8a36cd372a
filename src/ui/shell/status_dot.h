#pragma once
// The connection status light of the home menu: a soft halo, the dot and a
// small highlight, in one colour.
#include <QColor>

#include "runtime/control.h"

namespace zbk {

class StatusDot : public rt::Control {
  Q_OBJECT

 public:
  StatusDot();
  QString kind() const override { return QStringLiteral("StatusDot"); }

  QColor color = Qt::white;
  void set_color(const QColor& c);

 protected:
  void draw(rt::Canvas& canvas) override;
};

}  // namespace zbk
