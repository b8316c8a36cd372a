#pragma once
// A toggle button with a check mark left of its text.
#include "runtime/button.h"

namespace zbk::rt {

class CheckBox : public Button {
  Q_OBJECT

 public:
  explicit CheckBox(const QString& text = QString());
  QString kind() const override { return QStringLiteral("CheckBox"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("Button")}; }

 protected:
  QSizeF indicator_size() const override;
  void draw_indicator(Canvas& canvas, const QRectF& area) override;
};

}  // namespace zbk::rt
