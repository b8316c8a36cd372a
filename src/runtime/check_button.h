#pragma once
// A toggle button drawn as a switch left of its text.
#include "runtime/button.h"

namespace zbk::rt {

class CheckButton : public Button {
  Q_OBJECT

 public:
  explicit CheckButton(const QString& text = QString());
  QString kind() const override { return QStringLiteral("CheckButton"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("Button")}; }

 protected:
  QSizeF indicator_size() const override;
  void draw_indicator(Canvas& canvas, const QRectF& area) override;
};

}  // namespace zbk::rt
