#pragma once
// A number typed or stepped (arrow keys, wheel) between bounds, with a fixed
// number of decimal places; the text is read back as a value when Enter is
// pressed or the field loses focus.
#include "runtime/line_edit.h"

namespace zbk::rt {

class NumberField : public LineEdit {
  Q_OBJECT

 public:
  NumberField();
  QString kind() const override { return QStringLiteral("SpinBox"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("LineEdit")}; }
  double value() const { return _value; }
  void set_value(double v);
  void set_range(double min, double max);
  double min_value() const { return _min; }
  double max_value() const { return _max; }
  double step() const { return _step; }
  void set_step(double s) { _step = s > 0 ? s : 1; }
  // Decimal places shown (0: whole numbers).
  int decimals() const { return _decimals; }
  void set_decimals(int d);
  void gui_input(InputEvent& event) override;

 signals:
  void value_changed(double value);

 private:
  void _commit();
  QString _format(double v) const;
  double _value = 0, _min = 0, _max = 100, _step = 1;
  int _decimals = 0;
};

}  // namespace zbk::rt
