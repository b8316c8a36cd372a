#pragma once
// The look of a widget by its design role: buttons, tabs, filters and
// navigation, text and titles, panels, text fields, mode cards and skin cards,
// from the "design.<role>.<property>" keys (UIDesign) and the material look.
// The builder's look is remembered once on the widget ("design_original"), so
// a role switched off gives each widget back the look it was built with.
// `InterfaceDesign` calls it for every widget it restyles.
#include <QColor>
#include <QHash>
#include <QMetaType>
#include <QSizeF>
#include <memory>

#include "runtime/style_box.h"

namespace zbk {
class InterfaceDesign;
namespace rt {
class Control;
}
}  // namespace zbk

namespace zbk::ui {

// What a widget's builder gave it, before any role styled it.
struct DesignOriginal {
  QSizeF min_size;
  int font_size = 0;
  QHash<QString, rt::StyleBoxRef> boxes;  // by state name ("panel" for panels); null: none of its own
  QHash<QString, QColor> font_colors;
  QHash<QString, bool> own_font_colors;  // set on the widget itself
  bool own_font_size = false;
  QColor icon_color;
};

class RoleStyles {
 public:
  RoleStyles() = delete;

  // Styles one widget by its design role (nothing without one).
  static void apply(rt::Control& widget);
  // Makes `design` style its widgets with these rules.
  static void install(InterfaceDesign& design);
  // What was remembered of a widget; null before its first styling.
  static std::shared_ptr<const DesignOriginal> original(const rt::Control& widget);
};

}  // namespace zbk::ui

Q_DECLARE_METATYPE(std::shared_ptr<zbk::ui::DesignOriginal>)
