/*
 * Finds the control under a point by walking the tree from front to back, and turns points into
 * left-button events that can be fed back into it. The lookups keep no state. Only replay touches
 * something shared, the `replaying` flag of MenuGestures, which it raises around a synchronous
 * dispatch.
 */
#include "kit/touch_input.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/control.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/slider.h"
#include "kit/menu_gestures.h"

namespace zbk::ui {

using rt::CanvasItem;
using rt::Control;
using rt::Node;

namespace {

// Nodes that are not canvas items have no depth of their own and sort as 0.
int depth_of(const Node* n) {
  auto* ci = qobject_cast<const CanvasItem*>(n);
  return ci ? ci->z_index() : 0;
}

}  // namespace

Control* TouchInput::hit(Node* node, QPointF pos, Order order) {
  if (!node) return nullptr;
  auto* item = qobject_cast<CanvasItem*>(node);
  if (item && !item->is_visible()) return nullptr;
  auto* control = qobject_cast<Control*>(node);
  // Skips the whole subtree, since children cut off by the clipping cannot be seen there.
  if (control && control->clip_contents() && !contains(control, pos)) return nullptr;
  const std::vector<Node*>& kids = node->children();
  if (order == Order::DEPTH) {
    // Sorting a copy leaves the tree's own child order alone. Children A, B, C with depths 0, 1, 0
    // sort to A, C, B and are tried backwards as B, C, A, so equal depths still favour the later
    // child.
    std::vector<Node*> sorted = kids;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Node* a, const Node* b) { return depth_of(a) < depth_of(b); });
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
      if (Control* c = hit(*it, pos, order)) return c;
    }
  } else {
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if (Control* c = hit(*it, pos, order)) return c;
    }
  }
  // Reached only when no child was hit. A control that ignores the mouse returns null here, which
  // lets the caller go on to the siblings behind it.
  if (control && control->mouse_filter() != Control::MouseFilter::IGNORE && contains(control, pos)) return control;
  return nullptr;
}

bool TouchInput::contains(const Control* control, QPointF pos) {
  if (!control) return false;
  // A transform without an inverse, such as a scale of zero, covers no point at all.
  bool invertible = false;
  const QTransform inv = control->global_transform().inverted(&invertible);
  return invertible && control->has_point(inv.map(pos));
}

rt::ScrollContainer* TouchInput::scroll_owner(Node* node) {
  for (Node* n = node; n; n = n->parent()) {
    if (auto* s = qobject_cast<rt::ScrollContainer*>(n)) return s;
  }
  return nullptr;
}

rt::Slider* TouchInput::slider_at(Node* node, const Node* stop) {
  for (Node* n = node; n && n != stop; n = n->parent()) {
    if (auto* s = qobject_cast<rt::Slider*>(n)) return s;
  }
  return nullptr;
}

bool TouchInput::drags_slider(const rt::Slider* slider, QPointF d) {
  if (!slider) return false;
  const bool vertical = slider->kind() == QStringLiteral("VSlider");
  const double along = std::abs(vertical ? d.y() : d.x());
  const double across = std::abs(vertical ? d.x() : d.y());
  // Strictly greater, so no movement at all is not a slider drag. On a horizontal slider a drag of
  // (13, 10) passes because 13 > 12, while (11, 10) does not.
  return along > SLIDER_AXIS_RATIO * across;
}

rt::InputEvent TouchInput::press(QPointF pos) {
  rt::InputEvent e = rt::InputEvent::mouse_button(pos, true, Qt::LeftButton);
  e.synthetic = true;
  return e;
}

rt::InputEvent TouchInput::release(QPointF pos) {
  rt::InputEvent e = rt::InputEvent::mouse_button(pos, false, Qt::LeftButton);
  e.synthetic = true;
  return e;
}

rt::InputEvent TouchInput::motion(QPointF pos, QPointF relative) {
  rt::InputEvent e = rt::InputEvent::mouse_motion(pos, relative, Qt::LeftButton);
  e.synthetic = true;
  return e;
}

void TouchInput::replay(rt::SceneTree* tree, const rt::InputEvent& event) {
  if (!tree) return;
  // Restored rather than cleared: a replayed click may itself lead to a replay.
  const bool was_replaying = MenuGestures::replaying;
  // TouchScroll::input returns at once while this is set, so a replayed press is not tracked as a
  // new finger.
  MenuGestures::replaying = true;
  tree->dispatch_input(event);
  MenuGestures::replaying = was_replaying;
}

}  // namespace zbk::ui
