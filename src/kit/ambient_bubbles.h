#pragma once
// Slowly rising, swaying bubbles behind the content of some screens and
// dialogs: decoration that fills its parent and takes no input. Their number
// follows the effects quality once, when they are made (16 at high, 11 at
// medium, 6 at low); their randomness comes from the generator given (tests
// replay it). While visible, the clock runs and they redraw every frame.
#include <functional>
#include <vector>

#include "runtime/control.h"

namespace zbk::ui {

class AmbientBubbles : public rt::Control {
  Q_OBJECT

 public:
  static constexpr int FULL_COUNT = 16;

  // Numbers in [0, 1).
  using Random = std::function<double()>;

  struct Bubble {
    double x = 0;       // fraction of the width
    double phase = 0;   // 0..1
    double period = 9;  // seconds for one rise, 9..16
    double radius = 3;  // 3..9
    double sway = 6;    // amplitude in pixels, 6..18
    double sway_phase = 0;
  };

  // `random` null: the process generator.
  explicit AmbientBubbles(Random random = nullptr);
  QString kind() const override { return QStringLiteral("AmbientBubbles"); }

  // New bubbles in `host`, just behind the child of `host` that holds `content`.
  static AmbientBubbles* under(rt::Node* host, rt::Node* content, Random random = nullptr);
  // The same in the modal layer around `body`; null when it is in none.
  static AmbientBubbles* under_modal(rt::Node* body, Random random = nullptr);

  const std::vector<Bubble>& bubbles() const { return _bubbles; }
  double clock() const { return _clock; }

  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  std::vector<Bubble> _bubbles;
  double _clock = 0;
};

}  // namespace zbk::ui
