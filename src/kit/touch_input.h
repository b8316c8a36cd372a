#pragma once
// What the touch pieces share: finding the control under a finger the way they
// both see it, the owner walk to the nearest scroll container, the axis rule
// that hands a drag to a slider, and feeding a synthetic left-button event back
// into the window's input. Positions are window positions (content units).
#include <QPointF>

#include "runtime/input_event.h"

namespace zbk::rt {
class Control;
class Node;
class SceneTree;
class ScrollContainer;
class Slider;
}  // namespace zbk::rt

namespace zbk::ui {

class TouchInput {
 public:
  TouchInput() = delete;

  // How the children of an element are tried: as listed, or ordered by their
  // depth first (equal depths keep their order). The last one tried first wins.
  enum class Order { CHILDREN, DEPTH };
  // The control under `pos` starting at `root`: a hidden element yields nothing;
  // a control that clips its children yields nothing outside itself; else the
  // first child hit, then the control itself unless it ignores the mouse.
  static rt::Control* hit(rt::Node* root, QPointF pos, Order order = Order::CHILDREN);
  // Whether `pos` lies on the control (its own hit test, in its coordinates).
  static bool contains(const rt::Control* control, QPointF pos);
  // The nearest scroll container at or above `node`, or null.
  static rt::ScrollContainer* scroll_owner(rt::Node* node);
  // The first slider from `node` up to `stop` (`stop` itself excluded; null: to the root).
  static rt::Slider* slider_at(rt::Node* node, const rt::Node* stop = nullptr);
  // A drag of `delta` belongs to the slider: along its axis by more than 1.2
  // times the other component.
  static bool drags_slider(const rt::Slider* slider, QPointF delta);

  // Synthetic left-button input at a window position, dispatched at once.
  static rt::InputEvent press(QPointF pos);
  static rt::InputEvent release(QPointF pos);
  static rt::InputEvent motion(QPointF pos, QPointF relative);
  // Feeds `event` into the tree with the gesture layer's `replaying` flag set
  // only while it is dispatched.
  static void replay(rt::SceneTree* tree, const rt::InputEvent& event);

  static constexpr double SLIDER_AXIS_RATIO = 1.2;
};

}  // namespace zbk::ui
