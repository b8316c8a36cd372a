// Scenes of the UI kit's drawing helpers, one shape alone on black so its edges
// can be looked at closely.
#include "runtime/color.h"
#include "runtime/node_2d.h"
#include "scenes.h"
#include "ui/kit/batch_draw.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(c); }

 private:
  std::function<void(Canvas&)> _fn;
};

void build_batch_ring(SceneTree& tree) {
  const double r = context().param("r", "80").toDouble();
  const double w = context().param("w", "12").toDouble();
  const QColor color = parse_color(context().param("color", "f6c445ff"), QColor(Qt::white));
  tree.root()->add_child(std::make_unique<Sketch>([=](Canvas& c) {
    c.draw_rect(QRectF(0, 0, 256, 256), Qt::black);
    ui::BatchDraw batch;
    batch.ring(QPointF(128, 128), r, w, color);
    batch.flush(c);
  }));
}

}  // namespace

void register_kit_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"batch_ring", "one batched ring centred on black (params: r, w, color=RRGGBBAA)", QSizeF(256, 256),
                 build_batch_ring});
}

}  // namespace zbk::gallery
