#pragma once
// The window-wide tap discipline for controls outside any scroll list: a press
// is held back and becomes one synthetic click only when the finger lifts
// within 10 pixels, on the same control. Presses that belong to an element with
// gestures of its own pass through untouched: anything inside a scroll
// container, the match board, the stake picker, an element marked
// "native_gestures", and the match screen while no popup is open and it takes
// the touch for pan and zoom (see ZoomTouchScreen). One of these lives in the
// window's tree for as long as the discipline is wanted.
#include <QPointF>
#include <QPointer>
#include <cstdint>

#include "runtime/control.h"
#include "runtime/node.h"
#include "runtime/slider.h"

namespace zbk::ui {

class MenuGestures : public rt::Node {
  Q_OBJECT

 public:
  static constexpr double DEADZONE = 10.0;
  static constexpr int NO_POINTER = -99;
  static constexpr int MOUSE_POINTER = -1;
  // Mouse buttons made from a touch are swallowed this long after its press and release.
  static constexpr int64_t SWALLOW_MS = 800;
  // Kinds (or class names) of elements that handle their own touches.
  static inline const QString BOARD_VIEW = QStringLiteral("BoardView");
  static inline const QString STAKE_PICKER = QStringLiteral("StakePicker");
  // The node mark of elements with their own gestures (the banner carousel).
  static inline const QString NATIVE_GESTURES = QStringLiteral("native_gestures");

  // Set while any synthetic click (of this layer or of a touch list) is fed
  // into the window; both pieces let such events pass untouched.
  static inline bool replaying = false;

  MenuGestures();
  QString kind() const override { return QStringLiteral("MenuGestures"); }

  // Whether an element at or above `hit` handles the press at `pos` itself.
  static bool owned_by_native_gestures(rt::Node* hit, QPointF pos);

  // Tracking state.
  int pointer = NO_POINTER;
  QPointF start, previous;
  QPointer<rt::Control> target;
  bool cancelled = false;
  QPointer<rt::Slider> slider;
  bool slider_drag = false;
  int64_t mouse_until = 0;

  void input(rt::InputEvent& event) override;

 private:
  bool _press(QPointF pos, int id);
  void _move(QPointF pos);
  void _release(QPointF pos, bool touch_cancelled);
  void _clear();
  int64_t _now_ms() const;
};

}  // namespace zbk::ui
