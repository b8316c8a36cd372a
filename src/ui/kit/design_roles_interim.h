#pragma once
// INTERIM: the override layer's screen background drawing
// (VisualEditor::draw_background) is not in the kit yet. Until it is, no
// stage has a background entry and the backdrops draw their own. The two
// call sites switch over and this file goes; nothing else may use it.
#include "runtime/canvas.h"
#include "runtime/canvas_item.h"

namespace zbk::ui::interim {

inline bool draw_background(rt::CanvasItem& element, rt::Canvas& canvas) {
  (void)element;
  (void)canvas;
  return false;
}

}  // namespace zbk::ui::interim
