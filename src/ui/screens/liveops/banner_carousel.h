#pragma once
// The home menu's banner strip: the entries of `LiveOpsUI::carousel_entries`
// one at a time, swiped by the finger or the mouse, stepping by itself every
// "events.banner_rotate_seconds" (6 s) while more than one shows and no
// finger is down. A tap emits `entry_pressed`; the home menu decides what it
// opens. The strip takes its own input (it carries "native_gestures", so the
// menu's tap replay leaves it alone) and consumes presses, moves and
// releases, so nothing behind it is touched.
//
// It rebuilds its list every second while visible and on every catalogue
// change; while the list is empty it is hidden and does no per-frame work, so
// it shows again only at the next catalogue change. With `gap_anchor` set it
// draws and takes presses up to 128 pixels above its top (`top_extension`),
// so the gaps above and below it look equal.
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include "runtime/control.h"
#include "services/design_subjects.h"
#include "ui/screens/liveops/live_ops_services.h"
#include "ui/screens/liveops/live_ops_ui.h"

namespace zbk {

class BannerCarousel : public rt::Control, public BannerElement {
  Q_OBJECT

 public:
  static constexpr double HEIGHT = 200;           // without a design height of the "banner" role
  static constexpr double REFRESH_S = 1.0;        // list rebuilt this often while visible
  static constexpr double ROTATE_S = 6.0;         // without "events.banner_rotate_seconds"
  static constexpr double SLIDE_DECAY = 11.0;     // the slide shrinks by e^(-11 t)
  static constexpr double SNAP_PX = 0.5;          // a slide below this is over
  static constexpr double TAP_PX = 14.0;          // a press that moved less is a tap
  static constexpr double SWIPE_MIN_PX = 36.0;    // a swipe is longer than this
  static constexpr double SWIPE_SHARE = 0.12;     // ... and than this share of the width
  static constexpr double SINGLE_DAMPING = 0.25;  // a lone banner follows the finger this much
  static constexpr double GAP = 24.0;             // between a banner and its neighbour
  static constexpr double MAX_EXTENSION = 128.0;
  static constexpr double DOT_RADIUS = 5.0;
  static constexpr double DOT_SPACING = 18.0;

  explicit BannerCarousel(const LiveOpsServices& services = {});
  ~BannerCarousel() override;
  QString kind() const override { return QStringLiteral("BannerCarousel"); }
  QString current_title() const override;

  QList<BannerEntry> entries;
  int index = 0;
  // Pixels above its top that it also draws and takes presses in.
  double top_extension = 0;
  // The element above it, whose gap it evens out (set by the home menu).
  QPointer<rt::Control> gap_anchor;

  // Lists the entries again, keeps the index in range, hides an empty strip.
  void refresh();

  // State, for the gallery and tests.
  bool dragging() const { return _dragging; }
  double drag_offset() const { return _drag; }
  double slide_offset() const { return _slide; }
  double rotate_clock() const { return _rotate_clock; }
  // The area drawn and hit: the strip and its top extension.
  QRectF banner_area() const;

  bool has_point(const QPointF& local) const override;
  QRectF clip_rect() const override { return banner_area(); }

 signals:
  void entry_pressed(const BannerEntry& entry);

 protected:
  void process(double dt) override;
  void gui_input(rt::InputEvent& event) override;
  void pointer_cancel() override;

 private:
  class Face;
  friend class Face;

  void _measure_gaps();
  void _step(int d);
  void _release(double x);
  void _set_drag(double x);
  void _redraw();
  double _rotate_seconds() const;
  void _draw(rt::CanvasItem& face, rt::Canvas& canvas);
  void _draw_entry(rt::CanvasItem& face, rt::Canvas& canvas, const BannerEntry& entry, double dx);

  LiveOpsServices _services;
  QPointer<rt::Control> _face;
  bool _dragging = false;
  double _press_x = 0;
  double _drag = 0;
  double _greatest = 0;
  double _slide = 0;
  double _rotate_clock = 0;
  double _since_refresh = 0;
};

}  // namespace zbk
