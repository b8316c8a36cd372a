// Drawing through the design layer's wrappers against drawing straight on the
// canvas: 300 shapes (boxes, circles, rectangles, polygons) into one image.
// The goal is that a view without overrides draws at nearly the cost of direct
// drawing: the empty-store and quiet-element passes within 1.25x of direct.
// The figures are in the closing note.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "runtime/canvas.h"
#include "runtime/node_2d.h"
#include "runtime/style_box_flat.h"
#include "services/game_config.h"
#include "services/visual_editor.h"

namespace {

using namespace zbk;

class Sketch : public rt::Node2D {
 public:
  QString kind() const override { return QStringLiteral("Sketch"); }
};

struct Setup {
  QTemporaryDir dir;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<VisualEditor> editor;
  rt::Node2D root;
  Sketch* element = nullptr;
  rt::StyleBoxFlat box;

  explicit Setup(int entries) {
    GameConfigOptions o;
    o.folder = dir.path();
    config = std::make_unique<GameConfig>(o);
    QJsonObject map;
    for (int i = 0; i < entries; ++i) {
      map.insert(QStringLiteral("menu/MainMenu:0/Panel:%1:box#0").arg(i), QJsonObject{{"x", i % 7}});
    }
    config->apply_override_set(
        {{"design.elements.overrides", QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact))},
         {"design.system.uniform", false}},
        "bench", "bench", "bench");
    editor = std::make_unique<VisualEditor>(config.get());
    element = root.add_child(std::make_unique<Sketch>());
    box.bg_color = QColor(61, 139, 253);
    box.set_corner_radius_all(6);
  }
};

QPointF at(int i) {
  return QPointF(10 + (i % 20) * 30, 10 + (i / 20) * 30);
}

void direct_pass(rt::Canvas& c, const rt::StyleBoxFlat& box) {
  for (int i = 0; i < 300; ++i) {
    const QPointF p = at(i);
    switch (i % 4) {
      case 0:
        c.draw_style_box(box, QRectF(p, QSizeF(20, 20)));
        break;
      case 1:
        c.draw_circle(p + QPointF(10, 10), 10, Qt::yellow);
        break;
      case 2:
        c.draw_rect(QRectF(p, QSizeF(20, 20)), Qt::green);
        break;
      default:
        c.draw_colored_polygon({p, p + QPointF(20, 0), p + QPointF(10, 20)}, Qt::red);
        break;
    }
  }
}

void wrapped_pass(VisualEditor& ve, Sketch& e, rt::Canvas& c, const rt::StyleBoxFlat& box) {
  ve.begin_drawing(e);
  for (int i = 0; i < 300; ++i) {
    const QPointF p = at(i);
    switch (i % 4) {
      case 0:
        ve.draw_box(e, c, box, QRectF(p, QSizeF(20, 20)));
        break;
      case 1:
        ve.draw_circle(e, c, p + QPointF(10, 10), 10, Qt::yellow);
        break;
      case 2:
        ve.draw_rect(e, c, QRectF(p, QSizeF(20, 20)), Qt::green);
        break;
      default:
        ve.draw_polygon(e, c, {p, p + QPointF(20, 0), p + QPointF(10, 20)}, Qt::red);
        break;
    }
  }
}

template <class Fn>
void run(benchmark::State& state, Fn fn) {
  QImage img(620, 480, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&img);
    rt::Canvas c(&p);
    fn(c);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}

void BM_Direct(benchmark::State& state) {
  Setup s(0);
  run(state, [&](rt::Canvas& c) { direct_pass(c, s.box); });
}

void BM_WrappersEmptyStore(benchmark::State& state) {
  Setup s(0);
  run(state, [&](rt::Canvas& c) { wrapped_pass(*s.editor, *s.element, c, s.box); });
}

void BM_WrappersQuietElement(benchmark::State& state) {
  Setup s(1500);
  run(state, [&](rt::Canvas& c) { wrapped_pass(*s.editor, *s.element, c, s.box); });
}

BENCHMARK(BM_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrappersEmptyStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrappersQuietElement)->Unit(benchmark::kMicrosecond);

}  // namespace


// Figures. RelWithDebInfo without sanitizers, on a shared 15-core machine,
// mean of 3 repetitions, one 300-shape pass painted into a 620x480 image:
//   direct on the canvas                          1067 us
//   wrappers, empty store                         1165 us  (1.09x)
//   wrappers, 1500-entry store, quiet element     1121 us  (1.05x)
