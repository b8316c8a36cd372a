// One frame of a phone-sized match screen on the client runtime: a step of the
// tree plus painting it into the window's image at 1080x1920 (design 720x1280 at
// content scale 1.5). The whole scene first, then the same scene without one of
// its heavy parts, so each part's share of the frame can be read off; the static
// art (board, pieces, card panels) is kept as pictures, as the match view would,
// and "without_pictures" paints it afresh every frame.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <memory>

#include "runtime/button.h"
#include "runtime/color.h"
#include "runtime/h_box_container.h"
#include "runtime/image_rect.h"
#include "runtime/label.h"
#include "runtime/node_2d.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/style_box_flat.h"
#include "runtime/v_box_container.h"

namespace {

using namespace zbk::rt;

enum Part : int {
  TEXT = 1,
  OUTLINES = 2,
  TURN_RING = 4,
  BOARD = 8,
  PICTURES = 16,  // static art (board, pieces, card panels) kept as pictures
  ALL = TEXT | OUTLINES | TURN_RING | BOARD | PICTURES,
};

constexpr double FRAME = 1.0 / 60.0;

class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(c); }

 private:
  std::function<void(Canvas&)> _fn;
};

// Where a cell of the track sits: a loop of 100 cells round the board and four
// home lanes of 12 towards its centre.
QPointF cell_point(int i) {
  const QPointF centre(360, 560);
  if (i < 100) {
    const double a = 2 * M_PI * i / 100.0;
    return centre + QPointF(300 * std::cos(a), 300 * std::sin(a));
  }
  const int lane = (i - 100) / 12, step = (i - 100) % 12;
  const double a = lane * M_PI / 2;
  const double r = 260 - step * 20.0;
  return centre + QPointF(r * std::cos(a), r * std::sin(a));
}

// A piece that walks the track every frame; drawn once, moved by its transform.
class Piece : public Node2D {
 public:
  Piece(int index, QColor color) : _index(index), _color(color) {
    set_process(true);
    _t = index * 6.25;
  }
  void process(double dt) override {
    _t += dt * 8.0;
    const double a = 2 * M_PI * std::fmod(_t, 100.0) / 100.0;
    set_position(QPointF(360 + 300 * std::cos(a), 560 + 300 * std::sin(a)) + QPointF(0, -(_index % 4) * 3.0));
  }
  void draw(Canvas& c) override {
    c.draw_circle(QPointF(2, 4), 17, rgba(0, 0, 0, 0.35), true, -1, true);
    for (int k = 0; k < 4; ++k) c.draw_circle(QPointF(-k, -k), 16 - k * 3, lightened(_color, k * 0.15), true, -1, true);
    c.draw_circle(QPointF(-5, -6), 3, rgba(1, 1, 1, 0.8), true, -1, true);
    c.draw_circle(QPointF(0, 0), 16, darkened(_color, 0.4), false, 2, true);
  }

 private:
  int _index;
  QColor _color;
  double _t = 0;
};

// Three feathered rings of 72 segments round the seat whose turn it is, built
// again every frame as the turn's time runs.
class TurnRing : public Node2D {
 public:
  TurnRing() { set_process(true); }
  void process(double dt) override {
    _phase += dt;
    queue_redraw();
  }
  void draw(Canvas& c) override {
    constexpr int SEGMENTS = 72;
    std::vector<QPointF> pts;
    std::vector<QColor> cols;
    pts.reserve(SEGMENTS * 3 * 6 * 3);
    cols.reserve(pts.capacity());
    for (int ring = 0; ring < 3; ++ring) {
      const double r0 = 56 + ring * 10, width = 6, feather = 3;
      const double radii[4] = {r0 - feather, r0, r0 + width, r0 + width + feather};
      for (int s = 0; s < SEGMENTS; ++s) {
        const double a0 = 2 * M_PI * s / SEGMENTS + _phase * (ring + 1);
        const double a1 = 2 * M_PI * (s + 1) / SEGMENTS + _phase * (ring + 1);
        const double lit = 0.5 + 0.5 * std::sin(a0 * 3 + _phase * 4);
        const QColor core = rgba(1.0, 0.8, 0.2 + 0.2 * ring, 0.6 + 0.4 * lit);
        const QColor edge = with_alpha(core, 0);
        for (int band = 0; band < 3; ++band) {
          const QColor ci = band == 0 ? edge : core, co = band == 2 ? edge : core;
          const QPointF p00(radii[band] * std::cos(a0), radii[band] * std::sin(a0));
          const QPointF p01(radii[band + 1] * std::cos(a0), radii[band + 1] * std::sin(a0));
          const QPointF p10(radii[band] * std::cos(a1), radii[band] * std::sin(a1));
          const QPointF p11(radii[band + 1] * std::cos(a1), radii[band + 1] * std::sin(a1));
          pts.insert(pts.end(), {p00, p01, p11, p00, p11, p10});
          cols.insert(cols.end(), {ci, co, co, ci, co, ci});
        }
      }
    }
    c.draw_triangles(pts, cols);
  }

 private:
  double _phase = 0;
};

class Die : public Node2D {
 public:
  explicit Die(int face) : _face(face) { set_process(true); }
  void process(double dt) override { set_rotation(rotation() + dt * 2.0); }
  void draw(Canvas& c) override {
    StyleBoxFlat box;
    box.bg_color = QColor("#f4f1e8");
    box.set_corner_radius_all(10);
    box.set_border_width_all(2);
    box.border_color = QColor("#9c9686");
    box.shadow_size = 4;
    box.shadow_color = rgba(0, 0, 0, 0.4);
    box.shadow_offset = QPointF(0, 3);
    c.draw_style_box(box, QRectF(-28, -28, 56, 56));
    static const int pips[7][6][2] = {{},
                                      {{0, 0}},
                                      {{-1, -1}, {1, 1}},
                                      {{-1, -1}, {0, 0}, {1, 1}},
                                      {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}},
                                      {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}},
                                      {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}}};
    for (int i = 0; i < _face; ++i)
      c.draw_circle(QPointF(pips[_face][i][0] * 14, pips[_face][i][1] * 14), 5, QColor("#20242c"), true, -1, true);
  }

 private:
  int _face;
};

// An avatar picture of 128x128, as the seat cards load them.
QImage avatar(QColor base) {
  QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(base);
  p.drawEllipse(QRectF(4, 4, 120, 120));
  p.setBrush(lightened(base, 0.4));
  p.drawEllipse(QRectF(40, 24, 48, 48));
  p.drawEllipse(QRectF(24, 78, 80, 60));
  return img;
}

// An avatar whose picture breathes while its seat waits (a fade every frame).
class Avatar : public ImageRect {
 public:
  explicit Avatar(bool waiting) : _waiting(waiting) { set_process(true); }
  void process(double dt) override {
    _t += dt;
    if (_waiting) set_modulate(rgba(1, 1, 1, 0.55 + 0.35 * std::sin(_t * 3)));
  }

 private:
  bool _waiting;
  double _t = 0;
};

StyleBoxRef card_box(QColor fill) {
  auto box = std::make_shared<StyleBoxFlat>();
  box->bg_color = fill;
  box->set_corner_radius_all(16);
  box->set_border_width_all(3);
  box->border_color = lightened(fill, 0.3);
  box->shadow_size = 6;
  box->shadow_color = rgba(0, 0, 0, 0.45);
  box->shadow_offset = QPointF(0, 4);
  box->set_content_margin_all(10);
  return box;
}

void build(SceneTree& tree, int parts) {
  tree.set_viewport_size(QSizeF(720, 1280));
  tree.set_content_scale(1.5);
  Node* root = tree.root();
  const bool text = parts & TEXT;
  auto say = [text](const QString& s) { return text ? s : QString(); };

  // The background: 24 bands.
  root->add_child(std::make_unique<Sketch>([](Canvas& c) {
    for (int i = 0; i < 24; ++i)
      c.draw_rect(QRectF(0, i * 1280.0 / 24, 720, 1280.0 / 24 + 1),
                  mixed(QColor("#0e1428"), QColor("#25325c"), i / 23.0));
  }));

  const bool pictures = parts & PICTURES;
  // The board: about 150 antialiased discs and rings, static.
  if (parts & BOARD) {
    auto* board = root->add_child(std::make_unique<Sketch>([](Canvas& c) {
      static const QColor lanes[4] = {QColor("#e5484d"), QColor("#2fbf71"), QColor("#3d8bfd"), QColor("#f6c445")};
      c.draw_circle(QPointF(360, 560), 330, QColor("#1a2444"), true, -1, true);
      c.draw_ring(QPointF(360, 560), 284, 316, 0, 2 * M_PI, 96, QColor("#2a3766"), true);
      for (int i = 0; i < 148; ++i) {
        const QPointF p = cell_point(i);
        const QColor fill = i < 100 ? (i % 25 == 0 ? lanes[i / 25] : QColor("#dfe4f2")) : lanes[(i - 100) / 12];
        c.draw_circle(p, 11, fill, true, -1, true);
        c.draw_circle(p, 12, QColor("#0e1428"), false, 2, true);
      }
    }));
    board->set_picture_cache(pictures);
  }

  // Sixteen pieces moving every frame.
  static const QColor seat_colors[4] = {QColor("#e5484d"), QColor("#2fbf71"), QColor("#3d8bfd"), QColor("#f6c445")};
  for (int i = 0; i < 16; ++i)
    root->add_child(std::make_unique<Piece>(i, seat_colors[i % 4]))->set_picture_cache(pictures);

  // Two dice.
  for (int i = 0; i < 2; ++i) {
    auto* die = root->add_child(std::make_unique<Die>(3 + i * 2));
    die->set_position(QPointF(320 + i * 80, 560));
  }

  // Four seat cards: a 96 px picture, an outlined 24 px name with an emoji, coins.
  static const char* names[4] = {"Ana 😄", "Bruno 🎲", "Carla 🌟", "Duarte 🔥"};
  static const QPointF card_at[4] = {QPointF(16, 16), QPointF(368, 16), QPointF(16, 896), QPointF(368, 896)};
  for (int s = 0; s < 4; ++s) {
    auto* card = root->add_child(std::make_unique<PanelContainer>());
    card->add_theme_stylebox_override("panel", card_box(darkened(seat_colors[s], 0.55)));
    card->set_position(card_at[s]);
    card->set_size(QSizeF(336, 120));
    card->set_picture_cache(pictures);
    auto* row = card->add_child(std::make_unique<HBoxContainer>());
    auto* pic = row->add_child(std::make_unique<Avatar>(s != 0));
    pic->set_image(avatar(seat_colors[s]));
    pic->set_ignore_image_size(true);
    pic->set_custom_minimum_size(QSizeF(96, 96));
    pic->set_stretch(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
    auto* col = row->add_child(std::make_unique<VBoxContainer>());
    col->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
    auto* name = col->add_child(std::make_unique<Label>(say(QString::fromUtf8(names[s]))));
    name->add_theme_font_size_override("font_size", 24);
    if (parts & OUTLINES) {
      name->add_theme_constant_override("outline_size", 5);
      name->add_theme_color_override("font_outline_color", QColor("#0e1428"));
    }
    col->add_child(std::make_unique<Label>(say(QString("%1 moedas").arg(1200 + s * 350))));
  }
  if (parts & TURN_RING) {
    auto* ring = root->add_child(std::make_unique<TurnRing>());
    ring->set_position(QPointF(16 + 10 + 48, 16 + 10 + 48));
  }

  // The chat: 30 wrapped labels in a scrolled list, the newest in view.
  auto* chat = root->add_child(std::make_unique<ScrollContainer>());
  chat->set_position(QPointF(16, 1032));
  chat->set_size(QSizeF(688, 150));
  auto* lines = chat->add_child(std::make_unique<VBoxContainer>());
  lines->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  for (int i = 0; i < 30; ++i) {
    lines
        ->add_child(std::make_unique<Label>(
            say(QString("Jogador %1: boa jogada, mas a próxima ronda é minha, vais ver! Guarda esse dado para a final.")
                    .arg(i % 4 + 1))))
        ->set_autowrap(true);
  }
  chat->set_scroll_vertical(1e9);

  // Five buttons.
  auto* bar = root->add_child(std::make_unique<HBoxContainer>());
  bar->set_position(QPointF(16, 1200));
  bar->set_size(QSizeF(688, 64));
  static const char* actions[5] = {"Lançar", "Chat", "Emojis", "Regras", "Sair"};
  for (const char* a : actions) {
    auto* b = bar->add_child(std::make_unique<Button>(say(QString::fromUtf8(a))));
    b->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  }
}

void BM_Frame(benchmark::State& state, int parts) {
  SceneTree tree;
  build(tree, parts);
  // A few frames first, so every lazy first draw is done.
  for (int i = 0; i < 3; ++i) {
    tree.step(FRAME);
    benchmark::DoNotOptimize(tree.render_image(nullptr, Qt::black));
  }
  for (auto _ : state) {
    tree.step(FRAME);
    QImage frame = tree.render_image(nullptr, Qt::black);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK_CAPTURE(BM_Frame, whole_scene, int(ALL))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, without_text, int(ALL & ~TEXT))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, without_outlines, int(ALL & ~OUTLINES))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, without_turn_ring, int(ALL & ~TURN_RING))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, without_board, int(ALL & ~BOARD))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, without_pictures, int(ALL & ~PICTURES))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, background_and_pieces_only, int(PICTURES))->Unit(benchmark::kMillisecond);

// The turn ring alone: three feathered rings, filled again every frame.
void BM_TurnRingOnly(benchmark::State& state) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(720, 1280));
  tree.set_content_scale(1.5);
  auto* ring = tree.root()->add_child(std::make_unique<TurnRing>());
  ring->set_position(QPointF(74, 74));
  tree.step(FRAME);
  QImage img(1080, 1920, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    tree.step(FRAME);
    QPainter p(&img);
    tree.render(p, nullptr, QTransform::fromScale(1.5, 1.5));
  }
}
BENCHMARK(BM_TurnRingOnly)->Unit(benchmark::kMillisecond);

// An empty tree: the floor of a frame (the window image made and cleared).
void BM_EmptyFrame(benchmark::State& state) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(720, 1280));
  tree.set_content_scale(1.5);
  for (auto _ : state) {
    tree.step(FRAME);
    QImage frame = tree.render_image(nullptr, Qt::black);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// The step alone (processing, layout, the turn ring's draw), without painting.
void BM_StepOnly(benchmark::State& state) {
  SceneTree tree;
  build(tree, ALL);
  tree.step(FRAME);
  for (auto _ : state) tree.step(FRAME);
}
BENCHMARK(BM_StepOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // --shot=FILE.png writes the whole scene's frame instead, to look at what is measured.
  if (argc > 1 && QByteArray(argv[1]).startsWith("--shot=")) {
    SceneTree tree;
    build(tree, ALL);
    for (int i = 0; i < 3; ++i) tree.step(FRAME);
    return tree.render_image(nullptr, Qt::black).save(QString::fromLocal8Bit(argv[1] + 7), "PNG") ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
