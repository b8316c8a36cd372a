#pragma once
// The match screen's dialog frame: a dim layer over the table with a framed
// panel, a wrapped title, a red close button and a body that scrolls within
// a share of the screen's height. Unlike the kit's modal it always closes on
// a press outside the panel. Stateless.
//
// The returned element is the dim layer; callers fill the column under its
// metadata "body" and close the dialog by freeing the layer.
#include <QString>
#include <algorithm>

namespace zbk::rt {
class Control;
class Node;
}  // namespace zbk::rt

namespace zbk {

class MatchDialogs {
 public:
  MatchDialogs() = delete;

  static constexpr int DEPTH = 3000;
  static constexpr double DIM_ALPHA = 0.65;
  static constexpr double MAX_PANEL_W = 650;
  static constexpr double MAX_BODY_H = 760;

  static rt::Control* modal(rt::Node* parent, const QString& title_text, double height_ratio = 0.58);
  // min(650, viewport width - 40), never below 0.
  static double panel_width(double viewport_w) { return std::max(0.0, std::min(MAX_PANEL_W, viewport_w - 40)); }
  static double body_height(double viewport_h, double height_ratio) {
    return std::min(MAX_BODY_H, viewport_h * height_ratio);
  }
};

}  // namespace zbk
