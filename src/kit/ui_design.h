#pragma once
// The kit's reading of the design configuration, all static. Stages: which
// stage a subtree's design keys use, a screen's role and the stage the
// collection screens share (the rules live with the design layer's keys,
// services/design_keys.h, so the store can build keys without the kit).
// Roles: the "design.<role>.<property>" keys that style whole groups of
// widgets, read with the caller's fallback at every call, and the flat box of
// a role. Images: the "design.images.<slot>" asset ids, drawn through the
// design layer's wrappers.
//
// Every accessor answers its fallback when no configuration is installed.
#include <QColor>
#include <QRectF>
#include <QString>

#include "runtime/style_box_flat.h"

namespace zbk::rt {
class Canvas;
class CanvasItem;
class Node;
}  // namespace zbk::rt

namespace zbk::ui {

class UIDesign {
 public:
  UIDesign() = delete;

  // Stages.
  // The stage of an element's subtree ("" when nothing above it gives one).
  static QString stage_for(const rt::Node* element);
  // "menu", "profile", a collection category, or the class name in snake case.
  static QString screen_role(const rt::Node* screen);
  // "dice", "piece", "board", "avatar" and "frame" share "collections".
  static QString shared_stage(const QString& stage);
  // The stage whose screen design a stage uses (the same mapping).
  static QString screen_base(const QString& stage) { return shared_stage(stage); }

  // Roles.
  // "design.<role>.enabled" (false when absent).
  static bool enabled(const QString& role);
  // "design.<role>.<property>" while the role is enabled, else the fallback.
  static double number(const QString& role, const QString& property, double fallback);
  static QColor color(const QString& role, const QString& property, const QColor& fallback);
  // A screen stage's value, for its shared stage: numbers whether or not the
  // stage is enabled, colours unless its "enabled" is set false.
  static double screen_number(const QString& stage, const QString& property, double fallback);
  static QColor screen_color(const QString& stage, const QString& property, const QColor& fallback);
  // The role's flat box: its fill (else `fallback`) and radius (else 24);
  // an enabled role adds its border, shadow and padding.
  static std::shared_ptr<rt::StyleBoxFlat> box(const QString& role, const QColor& fallback);
  // The role whose keys style `widget`, starting from `base` ("buttons",
  // "text", "cards" ...): a title's "titles", a bare icon's "icon_buttons",
  // or a scoped "<stage>_<name>" role when that one is enabled.
  static QString component_role(const rt::Node* widget, const QString& base);

  // Images.
  // "logo" for "branding", else "<stage>_logo".
  static QString logo_slot(const QString& stage);
  // The background image id of a stage: "<shared stage>_bg", for the
  // collections "dice_bg" next, then "global_bg"; "" when none is set.
  static QString background_id(const QString& stage);
  // The design image of `slot` (a "_bg" slot through background_id) as an
  // "image" part of the element, fitted into `rect` (covering it with `cover`).
  // False when no id is set, the registry has no such image or it has not
  // arrived yet: the caller then draws its own.
  static bool draw_image(rt::CanvasItem& element, rt::Canvas& canvas, const QString& slot, const QRectF& rect,
                         bool cover = false);
  // The stage's safe padding: its screen background entry's "padding", else
  // the stage's "padding" key, else `fallback`; 0 to 160.
  static double safe_padding(const QString& stage, double fallback = 0);
};

}  // namespace zbk::ui
