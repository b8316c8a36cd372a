/*
 * Keeps a number and its text in step. Typed text is only filtered until _commit parses it;
 * commits, steps and range changes then go through set_value, which clamps, rounds, rewrites the
 * text and emits value_changed if the number differs.
 */
#include "runtime/number_field.h"

#include <algorithm>
#include <cmath>

namespace zbk::rt {

NumberField::NumberField() {
  set_keyboard_hint(KeyboardHint::DIGITS);
  set_input_filter([this](const QString& in) {
    QString out;
    for (QChar c : in) {
      if (c.isDigit() || (c == u'-' && _min < 0) || ((c == u'.' || c == u',') && _decimals > 0))
        out += c == u',' ? QChar(u'.') : c;
    }
    return out;
  });
  connect(this, &TextInput::text_submitted, this, [this] { _commit(); });
  connect(this, &Control::focus_exited, this, [this] { _commit(); });
  set_text(_format(_value));
}

QString NumberField::_format(double v) const {
  return QString::number(v, 'f', _decimals);
}

void NumberField::set_decimals(int d) {
  _decimals = std::clamp(d, 0, 6);
  set_text(_format(_value));
}

void NumberField::set_range(double min, double max) {
  // Sorted because std::clamp needs its lower bound first.
  _min = std::min(min, max);
  _max = std::max(min, max);
  set_value(_value);
}

void NumberField::set_value(double v) {
  v = std::clamp(v, _min, _max);
  const double factor = std::pow(10.0, _decimals);
  // With 2 decimals, 3.14159 becomes 314 / 100 = 3.14.
  v = std::round(v * factor) / factor;
  const bool changed = v != _value;
  _value = v;
  set_text(_format(v));
  if (changed) emit value_changed(v);
}

void NumberField::_commit() {
  bool ok = false;
  const double v = text().toDouble(&ok);
  set_value(ok ? v : _value);  // unreadable text goes back to the last value
}

void NumberField::gui_input(InputEvent& ev) {
  if (editable() && ev.kind == InputKind::KEY && ev.pressed && (ev.key == Qt::Key_Up || ev.key == Qt::Key_Down)) {
    // Steps start from what is typed: with 5 stored, "12" typed and a step of 1, Up gives 13, not
    // 6.
    _commit();
    set_value(_value + (ev.key == Qt::Key_Up ? _step : -_step));
    ev.accept();
    return;
  }
  if (editable() && ev.kind == InputKind::WHEEL && has_focus()) {
    _commit();
    set_value(_value + (ev.wheel_delta.y() > 0 ? _step : -_step));
    ev.accept();
    return;
  }
  LineEdit::gui_input(ev);
}

}  // namespace zbk::rt
