#pragma once
// Design-stage helpers of the UI kit, all static: which stage a subtree's
// design keys use, a screen's role, and the stage the collection screens share.
// The rules live with the design layer's keys (services/design_keys.h) so the
// store can build keys without the kit; this is the kit's face of them.
#include <QRectF>
#include <QString>

namespace zbk::rt {
class Canvas;
class CanvasItem;
class Node;
}  // namespace zbk::rt

namespace zbk::ui {

class UIDesign {
 public:
  UIDesign() = delete;

  // The stage of an element's subtree ("" when nothing above it gives one).
  static QString stage_for(const rt::Node* element);
  // "menu", "profile", a collection category, or the class name in snake case.
  static QString screen_role(const rt::Node* screen);
  // "dice", "piece", "board", "avatar" and "frame" share "collections".
  static QString shared_stage(const QString& stage);
  // The stage whose screen design a stage uses (the same mapping).
  static QString screen_base(const QString& stage) { return shared_stage(stage); }

  // The design image of `slot` (configuration "design.images.<slot>") as an
  // image part of the element, fitted into `rect` (covering it with `cover`).
  // False when no id is set, the registry has no such image or it has not
  // arrived yet: the caller then draws its own.
  static bool draw_image(rt::CanvasItem& element, rt::Canvas& canvas, const QString& slot, const QRectF& rect,
                         bool cover = false);
};

}  // namespace zbk::ui
