#pragma once
// The match screen as the gesture layer sees it: the screen pans and zooms the
// board itself, so while no popup is open a touch that is not on one of its
// controls is left to it. The match screen implements this; the kit links
// nothing of it.
#include <QPointF>

namespace zbk::ui {

class ZoomTouchScreen {
 public:
  virtual ~ZoomTouchScreen() = default;
  // Popups open on the screen (its overlay's "game_popup" children not being freed).
  virtual int popup_count() const = 0;
  // The window point lies inside the screen and not on one of its interactive elements.
  virtual bool _zoom_touch_allowed(QPointF window_point) const = 0;
};

}  // namespace zbk::ui
