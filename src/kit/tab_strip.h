#pragma once
// A row of tabs on one strip of dark glass: the tab-strip form of the
// segmented control and the link bar. Toggle tabs that are pressed wear the
// active look; the others sit flat on the strip.
#include <vector>

#include "runtime/h_box_container.h"
#include "kit/icon_button.h"

namespace zbk::ui {

class TabStrip : public rt::HBoxContainer {
  Q_OBJECT

 public:
  static constexpr int INSET = 6;

  TabStrip();
  QString kind() const override { return QStringLiteral("TabStrip"); }
  QStringList theme_kinds() const override { return {QStringLiteral("HBoxContainer"), QStringLiteral("BoxContainer")}; }

  std::vector<IconButton*> tabs;  // in order; owned by the strip as its children
  bool dividers = false;          // thin lines between tabs

  // A tab with the bold font at `font_size`; the caller wires its press.
  IconButton* add_tab(const QString& text, const QString& icon, int font_size);
  // Restyles every tab: a toggle tab that is pressed is active.
  void refresh();

 protected:
  void draw(rt::Canvas& canvas) override;
};

}  // namespace zbk::ui
