// Scenes of the drawing layer: depth order, the canvas calls and the effects.
#include <algorithm>
#include <cmath>

#include "runtime/color.h"
#include "runtime/node_2d.h"
#include "runtime/style_box_flat.h"
#include "runtime/style_box_texture.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// Draws three scenes of the drawing layer from nodes that carry a function as their whole picture.
// Scene builders only assemble the tree; the stored functions run later, when a node is drawn, so
// they must own or copy what they use or refer to statics. Depth, fading, layer effects, glass and
// clipping are set on the nodes, while shapes, text and images come from the canvas calls inside
// the functions. Most nodes stay unpositioned and draw in scene coordinates, which is why children
// of a panel use the same numbers as their parent.
class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(c); }

 private:
  std::function<void(Canvas&)> _fn;
};

// Captures by copy, since the rectangle, colour and caption are gone when the node is drawn. The
// rectangle moves the drawing and not the node, so a nested panel is also given in scene
// coordinates. The returned node belongs to the parent and serves for nesting and for setting
// depth.
Sketch* panel(Node* parent, QRectF r, QColor fill, QString caption) {
  return parent->add_child(std::make_unique<Sketch>([=](Canvas& c) {
    auto box = StyleBoxFlat();
    box.bg_color = fill;
    box.set_corner_radius_all(14);
    box.set_border_width_all(3);
    box.border_color = lightened(fill, 0.4);
    box.shadow_size = 8;
    box.shadow_color = rgba(0, 0, 0, 0.5);
    box.shadow_offset = QPointF(0, 5);
    c.draw_style_box(box, r);
    c.draw_string(QFont(), QPointF(r.left() + 12, r.top() + 30), caption, HAlign::LEFT, -1, 20, Qt::white);
  }));
}

void build_z_order(SceneTree& tree) {
  Node* root = tree.root();
  root->add_child(std::make_unique<Sketch>([](Canvas& c) { c.draw_rect(QRectF(0, 0, 480, 420), QColor("#0e1428")); }));
  // The first subtree holds a child raised to absolute depth 3000: it covers the
  // later sibling's subtree although it comes first in the tree.
  auto* first = panel(root, QRectF(20, 20, 220, 200), QColor("#25325c"), "primeiro (z 0)");
  // Overlaps the later panel from x 200 to 340 and y 120 to 260. That area shows which of the two
  // wins.
  auto* dialog = panel(first, QRectF(140, 120, 200, 140), QColor("#e5484d"), "diálogo z 3000");
  dialog->set_z_index(3000);
  // Makes 3000 count as it stands instead of being added to the parent's depth.
  dialog->set_z_as_relative(false);
  auto* later = panel(root, QRectF(200, 60, 240, 220), QColor("#2fbf71"), "depois (z 0)");
  auto* later_child = panel(later, QRectF(250, 180, 200, 150), QColor("#3d8bfd"), "filho z +50");
  // Stays relative to its parent, so it rises to 50 and still lies below the dialog where the two
  // meet, from x 250 to 340 and y 180 to 260.
  later_child->set_z_index(50);
  // Behind its parent, and a half-faded subtree.
  auto* behind = panel(first, QRectF(60, 170, 140, 90), QColor("#8b5cf6"), "");
  // The label is a child of the hidden panel and is drawn over it. Its baseline at y 250 falls in
  // the strip from 220 to 260 that sticks out below the first panel; higher up the first panel
  // would cover it.
  behind
      ->add_child(std::make_unique<Sketch>(
          [](Canvas& c) { c.draw_string(QFont(), QPointF(72, 250), "atrás do pai", HAlign::LEFT, -1, 18, Qt::white); }))
      ->set_show_behind_parent(false);
  behind->set_show_behind_parent(true);
  auto* faded = panel(root, QRectF(20, 320, 200, 80), QColor("#f6c445"), "modulate 0.5");
  // White with half alpha leaves the hues alone and halves the opacity, for the panel's box and
  // its caption alike.
  faded->set_modulate(rgba(1, 1, 1, 0.5));
}

void build_canvas(SceneTree& tree) {
  Node* root = tree.root();
  QImage tex(16, 16, QImage::Format_ARGB32);
  // Checks of 4 pixels: integer division puts pixel (5, 2) in cell 1 + 0, which is odd and light,
  // while (0, 0) is even and dark.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tex.setPixelColor(x, y, ((x / 4 + y / 4) % 2) ? QColor("#f6c445") : QColor("#b8860b"));
  QImage nine(12, 12, QImage::Format_ARGB32);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      // Splits the 12 pixels into bands of 4. Pixel (1, 6) is on a side but in no corner, so it is
      // green; corners are red and the middle is dark blue, which makes a wrongly stretched part
      // easy to spot.
      const bool ex = x < 4 || x >= 8, ey = y < 4 || y >= 8;
      nine.setPixelColor(x, y, ex && ey ? QColor("#e5484d") : (ex || ey) ? QColor("#2fbf71") : QColor("#25325c"));
    }
  }
  // Both images are captured by value because the function runs after this builder has returned.
  root->add_child(std::make_unique<Sketch>([tex, nine](Canvas& c) {
    c.draw_rect(QRectF(0, 0, 720, 480), QColor("#1a2444"));
    const QFont f;
    auto caption = [&](double x, double y, const QString& t) {
      c.draw_string(f, QPointF(x, y), t, HAlign::LEFT, -1, 14, QColor("#9aa6c8"));
    };
    // Row 1: discs with and without anti-aliasing, stroked circle, arcs and a ring.
    c.draw_circle(QPointF(50, 60), 30, QColor("#f6c445"), true, -1, true);
    caption(20, 110, "disco AA");
    c.draw_circle(QPointF(130, 60), 30, QColor("#f6c445"), true, -1, false);
    caption(100, 110, "sem AA");
    c.draw_circle(QPointF(210, 60), 30, Qt::white, false, 3, true);
    caption(180, 110, "contorno");
    // Angles grow clockwise on screen, as y points down, so going from pi to 2 pi passes over the
    // top: at 1.5 pi the point is (290, 40).
    c.draw_arc(QPointF(290, 70), 30, M_PI, 2 * M_PI, 24, QColor("#3d8bfd"), 5, true);
    caption(260, 110, "arco");
    // Three quarters of a ring, from the top clockwise to the left; the upper left quarter stays
    // open.
    c.draw_ring(QPointF(370, 60), 18, 30, -M_PI / 2, M_PI, 32, QColor("#14b8a6"), true);
    caption(340, 110, "anel");
    c.draw_polyline({QPointF(420, 90), QPointF(450, 30), QPointF(480, 90), QPointF(510, 30)}, QColor("#e5484d"), 4,
                    true);
    caption(420, 110, "polilinha");
    // Row 2: per-vertex colours, textured polygon, image tint and region.
    c.draw_triangles({QPointF(20, 230), QPointF(100, 140), QPointF(160, 230)},
                     {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)});
    caption(20, 250, "cores por vértice");
    // The texture coordinates go from 0 to 1 and pair up with the corners in order, so the checks
    // follow the skewed outline. White keeps the texture's own colours.
    c.draw_colored_polygon({QPointF(190, 140), QPointF(280, 150), QPointF(270, 230), QPointF(180, 220)}, Qt::white,
                           {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}, tex);
    caption(180, 250, "textura por UV");
    // Without tiling the 16 pixel image is stretched five times to fill 80; the next call tiles it
    // instead.
    c.draw_texture_rect(tex, QRectF(300, 140, 80, 80), false, QColor("#3d8bfd"));
    caption(300, 250, "tinta");
    c.draw_texture_rect(tex, QRectF(400, 140, 100, 80), true);
    caption(400, 250, "mosaico");
    // The source is the top left 8 x 8 pixels, which are 2 x 2 checks, so each check shows 40
    // units wide.
    c.draw_texture_rect_region(tex, QRectF(520, 140, 80, 80), QRectF(0, 0, 8, 8));
    caption(520, 250, "região");
    // Row 3: style boxes and text.
    StyleBoxFlat flat;
    flat.bg_color = QColor("#25325c");
    flat.corner_radius[CORNER_TOP_LEFT] = 24;
    flat.corner_radius[CORNER_BOTTOM_RIGHT] = 24;
    flat.border_width[SIDE_BOTTOM] = 7;
    flat.border_color = QColor("#b8860b");
    flat.shadow_size = 10;
    flat.shadow_color = rgba(0, 0, 0, 0.6);
    flat.shadow_offset = QPointF(0, 6);
    c.draw_style_box(flat, QRectF(20, 280, 150, 90));
    caption(20, 395, "caixa plana");
    StyleBoxTexture patch;
    patch.texture = nine;
    // Has to equal the 4 pixel bands of the image, otherwise corner colour would be stretched
    // along the edges.
    patch.set_texture_margin_all(4);
    c.draw_style_box(patch, QRectF(200, 280, 160, 90));
    caption(200, 395, "nove partes");
    // The outline goes first at the same position; drawn after the fill it would cover the edges
    // of the letters.
    c.draw_string_outline(f, QPointF(390, 340), "Zembrik", HAlign::LEFT, -1, 40, 6, QColor("#0e1428"));
    c.draw_string(f, QPointF(390, 340), "Zembrik", HAlign::LEFT, -1, 40, QColor("#f6c445"));
    c.draw_string(f, QPointF(390, 380), "Olá, <b>não</b> é HTML 😄", HAlign::LEFT, -1, 16, Qt::white);
    // A rotated transform inside one element.
    c.set_transform(QPointF(640, 180), M_PI / 6, QSizeF(1.5, 1));
    c.draw_rect(QRectF(-20, -20, 40, 40), QColor("#8b5cf6"));
  }));
}

// A sketch with a rectangle of its own, for clipping and glass.
class Card : public Sketch {
 public:
  // The rectangle does not limit or move the drawing. It is what item_rect reports, and the
  // function has to draw to the same numbers itself.
  Card(QRectF rect, std::function<void(Canvas&)> fn) : Sketch(std::move(fn)), _rect(rect) {}
  QRectF item_rect() const override { return _rect; }

 private:
  QRectF _rect;
};

// A soft round dot, white, for the particles.
QImage soft_dot() {
  QImage dot(32, 32, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Measures from pixel centres, as a share of the radius 16. Pixel (16, 16) gives 0.044 and
      // an alpha of about 0.91 after squaring; corner (0, 0) gives 1.37.
      const double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16) / 16.0;
      // The clamp must come before the squaring: the corner's 1 - 1.37 = -0.37 would otherwise
      // square to a visible 0.14.
      const double a = std::clamp(1.0 - d, 0.0, 1.0);
      dot.setPixelColor(x, y, rgba(1, 1, 1, a * a));
    }
  }
  return dot;
}

void build_effects(SceneTree& tree) {
  Node* root = tree.root();
  // Static, so the drawing functions can use it without a capture after this builder has returned.
  static const QColor bands[6] = {QColor("#e5484d"), QColor("#f6c445"), QColor("#2fbf71"),
                                  QColor("#3d8bfd"), QColor("#8b5cf6"), QColor("#14b8a6")};
  root->add_child(std::make_unique<Sketch>([](Canvas& c) {
    c.draw_rect(QRectF(0, 0, 720, 480), QColor("#0e1428"));
    // Stripes 15 wide at a pitch of 30 fill the 720 width and leave dark gaps, hard edges on which
    // a blur shows clearly.
    for (int i = 0; i < 24; ++i) c.draw_rect(QRectF(i * 30, 0, 15, 480), bands[i % 6]);
  }));
  const QFont f;
  auto caption = [&](Node* parent, double x, double y, const QString& t) {
    // Copies the font and text for later drawing, although the outer function holds the font by
    // reference. The dark box is measured from the text, with 6 units to spare on both sides.
    parent->add_child(std::make_unique<Sketch>([=](Canvas& c) {
      c.draw_rect(QRectF(x - 6, y - 18, Canvas::string_size(f, t, 16).width() + 12, 26), rgba(0, 0, 0, 0.7));
      c.draw_string(f, QPointF(x, y), t, HAlign::LEFT, -1, 16, Qt::white);
    }));
  };
  // A panel of colour, and the same panel as a grey-scaled layer beside it.
  auto swatch = [&](QPointF at) {
    // Draws from its own origin and is moved by its position, so the three copies are identical
    // and differ just by the effect set on them.
    auto* panel = root->add_child(std::make_unique<Sketch>([](Canvas& c) {
      StyleBoxFlat box;
      box.bg_color = QColor("#25325c");
      box.set_corner_radius_all(12);
      c.draw_style_box(box, QRectF(0, 0, 200, 130));
      for (int i = 0; i < 4; ++i) c.draw_circle(QPointF(36 + i * 44, 50), 18, bands[i], true, -1, true);
      c.draw_string(QFont(), QPointF(16, 110), "Zembrik 😄", HAlign::LEFT, -1, 22, QColor("#f6c445"));
    }));
    panel->set_position(at);
    return panel;
  };
  swatch(QPointF(20, 20));
  LayerEffect grey;
  grey.greyscale = 1.0;
  swatch(QPointF(250, 20))->set_layer_effect(grey);
  LayerEffect soft;
  soft.blur = 4.0;
  soft.tint = rgba(1, 0.85, 0.7, 1);
  swatch(QPointF(480, 20))->set_layer_effect(soft);
  caption(root, 26, 176, "camada original");
  caption(root, 256, 176, "camada cinzenta");
  caption(root, 486, 176, "desfocada e tingida");
  // Frosted glass over the bands.
  auto* glass = root->add_child(std::make_unique<Card>(QRectF(20, 210, 300, 150), [](Canvas& c) {
    StyleBoxFlat rim;
    // Without this the centre would be filled and would hide the glass beneath the rim.
    rim.draw_center = false;
    rim.set_corner_radius_all(20);
    rim.set_border_width_all(2);
    rim.border_color = rgba(1, 1, 1, 0.5);
    c.draw_style_box(rim, QRectF(20, 210, 300, 150));
    c.draw_string(QFont(), QPointF(44, 296), "Modo clássico", HAlign::LEFT, -1, 28, Qt::white);
  }));
  Backdrop frost;
  frost.blur = 14;
  // Same radius as the rim's, and the node's rectangle equals the rim's, so the glass ends where
  // the rim runs.
  frost.corner_radius = 20;
  frost.tint = rgba(1, 1, 1, 0.18);
  glass->set_backdrop(frost);
  caption(root, 26, 392, "vidro fosco");
  // Children clipped to a rounded rectangle.
  auto* frame = root->add_child(std::make_unique<Card>(QRectF(350, 210, 160, 150), [](Canvas&) {}));
  frame->set_clip_children(true);
  frame->set_clip_corner_radius(36);
  // The stripes span x 330 to 530 and y 190 to 382, past the frame on all four sides, so the cut
  // shows on each edge and corner.
  frame->add_child(std::make_unique<Sketch>([](Canvas& c) {
    for (int i = 0; i < 12; ++i)
      c.draw_rect(QRectF(330, 190 + i * 16, 200, 16), i % 2 ? QColor("#f4f1e8") : QColor("#e5484d"));
  }));
  caption(root, 356, 392, "recorte redondo");
  // Additive particles: overlapping dots add up to white.
  root->add_child(std::make_unique<Sketch>([dot = soft_dot()](Canvas& c) {
    c.draw_rect(QRectF(540, 210, 160, 150), QColor("#05070f"));
    std::vector<CanvasQuad> quads;
    for (int i = 0; i < 60; ++i) {
      // A spiral from radius 8 to 61.1. With half a dot's 14 added, the widest reach is about 75,
      // inside the dark field's half width of 80.
      const double a = i * 0.61, r = 8 + i * 0.9;
      CanvasQuad q;
      q.rect = QRectF(620 + r * std::cos(a) - 14, 285 + r * std::sin(a) * 0.9 - 14, 28, 28);
      q.color = i % 3 == 0 ? rgba(1, 0.45, 0.1, 0.8) : i % 3 == 1 ? rgba(1, 0.8, 0.2, 0.8) : rgba(0.3, 0.6, 1, 0.8);
      q.rotation = a;
      quads.push_back(q);
    }
    // All dots go in one call with one image; adding makes the result independent of their order.
    c.draw_quads(dot, quads, BlendMode::ADD);
  }));
  caption(root, 546, 392, "partículas (+)");
}

}  // namespace

void register_canvas_scenes(std::vector<SceneEntry>& out) {
  // Stores the builder for later; nothing is drawn here. The size equals the background rectangle
  // the builder paints, as with the two scenes below.
  out.push_back({"z_order", "depth: absolute 3000 over a later subtree, behind parent, modulate", QSizeF(480, 420),
                 build_z_order});
  out.push_back({"canvas", "every canvas call", QSizeF(720, 480), build_canvas});
  out.push_back({"effects", "a grey-scaled layer, frosted glass over bands, a rounded clip, additive particles",
                 QSizeF(720, 480), build_effects});
}

}  // namespace zbk::gallery
