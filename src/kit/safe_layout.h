#pragma once
// What every screen lays itself out with: the device's safe-area insets in UI
// units, the scrolling list box and the screen header. The shrink-to-fit
// container is FitBox (kit/fit_box.h). All static.
#include <QString>

namespace zbk::rt {
class BoxContainer;
class Label;
class Node;
}  // namespace zbk::rt

namespace zbk::ui {

class Screen;

class SafeLayout {
 public:
  SafeLayout() = delete;

  static constexpr int PADDING = 20;     // side margin of screens in the uniform look
  static constexpr int GAP = 14;         // row separation in the uniform look
  static constexpr int HEADER_H = 76;    // the header's height and the side of its corner slots
  static constexpr int NAV_H = 88;       // the lobby's bottom navigation bar
  static constexpr int MAX_WIDTH = 900;  // widest content column in the uniform look

  struct Insets {
    double top = 0, bottom = 0, left = 0, right = 0, corner = 0;
  };

  // The safe area (SafeArea::instance()) in the UI units of `ref`'s tree. All
  // 0 outside mobile builds, for an element not in a tree and while the window
  // size is unknown; otherwise the top is at least "design.safe.min_top".
  static Insets insets(const rt::Node* ref);

  // A scrolling list inside a panel, added to `parent`; returns the column to fill.
  static rt::BoxContainer* list_box(rt::Node* parent, int min_height = 220, int separation = 10);

  // The header row added to `outer`: a corner slot on each side (the left one
  // holds the back button when `show_back`; the right one is free for a
  // caller's button) and the title between them. Returns the title label.
  static rt::Label* header(Screen* screen, rt::Node* outer, const QString& title_text, bool show_back = true);
};

}  // namespace zbk::ui
