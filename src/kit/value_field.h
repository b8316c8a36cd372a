#pragma once
// The coin or gem counter of the balance button: a right-aligned number in the
// title font, shrunk (down to 6) to fit, with its currency icon 26 pixels left
// of the text. Drawn through the design layer's wrappers; its text is the part
// "value".
#include <QPointF>
#include <QString>

#include "runtime/control.h"

namespace zbk::ui {

class ValueField : public rt::Control {
  Q_OBJECT

 public:
  static constexpr int MIN_FONT_SIZE = 6;
  static constexpr int FONT_SIZE = 32;
  static constexpr double ICON_SIZE = 36;

  ValueField();
  QString kind() const override { return QStringLiteral("ValueField"); }

  // Set by the owner, which asks for a redraw after a change.
  QString value = QStringLiteral("0");  // already formatted
  QString icon = QStringLiteral("coin");
  double max_width = 160;  // the field's minimum width

  // The fitted text and where the icon goes, at the field's current size.
  struct Fit {
    QString text;
    int font_size = FONT_SIZE;
    double text_width = 0;
    double available = 1;
    QPointF icon_center;
  };
  Fit fit() const;

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;
};

}  // namespace zbk::ui
