#pragma once
// A rounded progress bar of the campaign cards: a dark track, the filled part
// in the bar's colour (never narrower than a circle once anything is done)
// and centred white text, either "value/target" or the whole percentage.
#include <QColor>
#include <QString>

#include "runtime/control.h"

namespace zbk {

class ProgressBarLine : public rt::Control {
  Q_OBJECT

 public:
  ProgressBarLine(qint64 value, qint64 target, const QColor& color, bool percent = false, double height = 26);
  QString kind() const override { return QStringLiteral("ProgressBarLine"); }

  qint64 value = 0;
  qint64 target = 1;
  QColor color;
  bool percent = false;

  // The filled share, 0 to 1: value over max(1, target).
  double fraction() const;
  // What the bar reads: "%d%%" or "%d/%d".
  QString text() const;

 protected:
  void draw(rt::Canvas& canvas) override;
};

}  // namespace zbk
