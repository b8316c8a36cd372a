#pragma once
// Short one-shot effects that clean up after themselves: a particle burst, an
// expanding ring, a shatter of shards and dust, an explosion, and a floating
// text. Each call adds its own element under `parent` at `pos` (the parent's
// coordinates) and returns it at once; the element frees itself when its life
// ends (or with its parent). "unit" is a length in px that scales an effect.
// Only the burst's particle count follows the effects quality.
#include <QColor>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

#include "game/view/view_random.h"
#include "runtime/node_2d.h"

namespace zbk {

class Fx {
 public:
  static constexpr int DEPTH = 500;
  static constexpr int EXPLOSION_DEPTH = 600;
  static constexpr int TEXT_DEPTH = 2600;  // absolute: over the board, under dialogs
  static constexpr double BURST_LIFE = 0.7;
  static constexpr double RING_LIFE = 0.45;
  static constexpr double SHARDS_LIFE = 0.6;
  static constexpr double EXPLOSION_LIFE = 0.55;
  static constexpr double TEXT_LIFE = 1.1;

  Fx() = delete;

  // `colors` must hold at least one colour; particles take them in turn.
  static rt::Node2D* burst(rt::Node* parent, QPointF pos, const std::vector<QColor>& colors, int count = 18,
                           double speed = 260, double size = 6, bool star = false);
  static rt::Node2D* ring(rt::Node* parent, QPointF pos, const QColor& col, double max_radius = 60);
  static rt::Node2D* shatter(rt::Node* parent, QPointF pos, const QColor& col, double unit);
  static rt::Node2D* explosion(rt::Node* parent, QPointF pos, double unit);
  // `size` is the font size.
  static rt::Node2D* float_text(rt::Node* parent, QPointF pos, const QString& text, const QColor& col, int size = 30);

  // The generator the effects draw their randomness from; tests and the
  // gallery seed it.
  static void set_random(std::shared_ptr<ViewRandom> rng);
  static std::shared_ptr<ViewRandom> random();
  // max(4, int(count x effects scale)).
  static int burst_count(int count);
};

}  // namespace zbk
