#pragma once
// The display's safe area: the part of the window that no notch, rounded
// corner or system bar covers, in window pixels, and whether this is a mobile
// build (from the injected BuildInfo). Layout code turns it into insets.
//
// Desktop builds have no safe area to respect: the base answers an empty
// window and every inset comes out 0. A device build (or a test) states the
// display with set_display(); a platform may override the two queries.
#include <QRect>
#include <QSize>

#include "services/build_info.h"

namespace zbk {

class SafeArea {
 public:
  explicit SafeArea(const BuildInfo& build = BuildInfo::current()) : _mobile(build.mobile) {}
  virtual ~SafeArea() = default;

  bool mobile() const { return _mobile; }
  // The window in pixels; empty when unknown (desktop).
  virtual QSize window_size() const { return _window; }
  // The safe rectangle inside the window, in window pixels.
  virtual QRect safe_rect() const { return _safe; }

  void set_display(QSize window, QRect safe) {
    _window = window;
    _safe = safe;
  }

  // The process-wide one (set by the entry); a desktop answer when none is set.
  static const SafeArea& instance();
  static void set_instance(const SafeArea* area);

 private:
  bool _mobile = false;
  QSize _window;
  QRect _safe;
};

}  // namespace zbk
