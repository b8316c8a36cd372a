#pragma once
// One shortcut of the home menu's live-ops row: an icon over a caption that
// tells at a glance whether something of its kind runs ("live"), waits to be
// claimed ("claim"), is all done ("done") or is not there at all ("none"),
// with a count of new or waiting things. Live and claim buttons shake now and
// then and pulse; their clock runs only in those states and only while the
// button is visible, and leaving them puts rotation and scale back at once.
// A flat button without keyboard focus, turning and growing about its centre.
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

#include "runtime/base_button.h"
#include "services/design_subjects.h"

namespace zbk {

class LiveOpsButton : public rt::BaseButton, public CaptionElement {
  Q_OBJECT

 public:
  static constexpr double SHAKE_S = 0.62;  // one shake
  static constexpr double PAUSE_S = 3.0;   // rest between shakes
  static constexpr double PHASE_STEP_S = 0.18;
  static constexpr double SHAKE_DEGREES = 9.0;
  static constexpr double SHAKE_GROWTH = 0.07;
  static constexpr int SWINGS = 4;
  static constexpr int PARTICLE_COUNT = 26;

  // One mote of dust running round the border (and rising over a claim button).
  struct Particle {
    double position = 0;  // 0 to 1 along the border
    double speed = 0;     // border lengths a second, negative backwards
    double offset = 0;    // pixels outward
    double twinkle = 0;   // phase, radians
    double size = 0;      // pixels
  };

  // `index` is the button's place in the row: it staggers the shakes.
  LiveOpsButton(const QString& kind, const QString& caption, const QString& icon, const QColor& color, int index);
  QString kind() const override { return QStringLiteral("LiveOpsButton"); }
  QString caption_text() const override { return text_label; }

  // The live-ops kind it opens ("EVENT", "PROMOTION", "BUNDLE", "PASS", "FREE").
  const QString button_kind;
  const QString text_label;
  const QString icon_name;
  const QColor color;
  // Start offset of its shakes.
  const double phase;
  const std::vector<Particle> particles;

  QString state() const { return _state; }
  int count() const { return _count; }
  // Sets state and count and redraws; out of "live" and "claim" the shake stops at once.
  void set_state(const QString& state, int count);
  // "live" and "claim" shake, pulse and glow.
  bool animating() const { return animates(_state); }
  static bool animates(const QString& state);
  // Seconds the animation clock has run.
  double anim_time() const { return _clock; }
  // 0 to 1, on the animation clock: faster while claimable.
  double pulse() const;

  // The turn (radians) and growth (factor) of a shake at `clock` seconds for a
  // button whose shakes start `phase` late.
  struct Shake {
    double rotation = 0;
    double scale = 1;
  };
  static Shake shake_at(double clock, double phase);

  // The measures of a draw pass, for tests and the drawing itself.
  struct Layout {
    QPointF icon_center;
    double icon_size = 0;
    int font_size = 14;
    QStringList lines;
    double first_baseline = 0;
    double line_step = 0;
  };
  Layout layout() const;

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  void _apply_shake();
  QColor _icon_color() const;
  QColor _caption_color() const;

  QString _state = QStringLiteral("none");
  int _count = 0;
  double _clock = 0;
};

}  // namespace zbk
