#pragma once
// One entry of the lobby's navigation bar: an icon over a caption in a pill,
// gold and purple when it is the current entry. Without the material look it
// is a plain bordered box; with it the bar is glass and only the active entry
// gets a raised pill. Every press plays the click.
#include <QString>

#include "runtime/button.h"
#include "services/design_subjects.h"

namespace zbk::ui {

class NavButton : public rt::Button, public CaptionElement {
  Q_OBJECT

 public:
  static constexpr int MAX_FONT = 18;
  static constexpr int MIN_FONT = 12;

  NavButton(const QString& caption, const QString& icon_name, bool active, bool glass);
  QString kind() const override { return QStringLiteral("NavButton"); }
  QString caption_text() const override { return caption; }

  QString caption;
  QString icon_name;
  bool active = false;

  // The measures of a draw pass, for tests and the drawing itself.
  struct Layout {
    int font_size = MAX_FONT;
    QRectF pill;
    QRectF face;
    double baseline = 0;
    QPointF icon_center;
    double icon_size = 0;
  };
  Layout layout() const;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  bool _glass = false;
};

}  // namespace zbk::ui
