// Scenes of the match view's pieces and effects: every skin effect on a
// circling wearer, the one-shot effects started together, the six pawn styles
// in the four arm colours, and the piece states. Every generator is seeded, so
// a scene at a given --at looks the same each run.
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <memory>
#include <numbers>

#include "game/view/fx.h"
#include "game/view/piece_view.h"
#include "game/view/skin_effects.h"
#include "runtime/color.h"
#include "runtime/node_2d.h"
#include "scenes.h"
#include "services/builtin_skins.h"
#include "services/cosmetics_manager.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// Side of a grid cell in pixels. The scene sizes registered at the end of the file are worked out
// from it: 6 columns by 4 rows gives 720 x 480, and 4 columns by 7 rows gives 480 x 840. Changing
// it means changing those sizes too.
constexpr double CELL = 120;

// One line of small text centred on the node's own position, so callers pass a cell's middle and
// need not know the text's width.
class Caption : public Node2D {
 public:
  explicit Caption(QString text) : _text(std::move(text)) {}
  void draw(Canvas& c) override {
    // Measured with the same font and size 11 as the draw call below. If the two differ, the shift
    // by half the width no longer centres the text.
    const double w = Canvas::string_size(QFont(), _text, 11).width();
    c.draw_string(QFont(), QPointF(-w / 2, 0), _text, HAlign::LEFT, -1, 11, QColor(0x8a, 0x93, 0xb0));
  }

 private:
  QString _text;
};

// The parent owns the new node; the pointer is kept just long enough to place it.
void caption(Node* parent, QPointF at, const QString& text) {
  auto* c = parent->add_child(std::make_unique<Caption>(text));
  c->set_position(at);
}

// A wearer that draws nothing and circles its cell's centre once a second.
class Wearer : public Node2D {
 public:
  explicit Wearer(QPointF centre) : _centre(centre) {
    set_process(true);
    // The point of the circle at time 0, so the first step carries on from here without a jump.
    set_position(centre + QPointF(20, 0));
  }
  // Builds two layers from the same effect list, one with behind set and one without, and adds the
  // one behind first. Both draw from the caller's generator, so the order in which layers are
  // added and stepped is part of what makes a run repeatable.
  void add_layers(const QJsonArray& effects, const std::shared_ptr<ViewRandom>& rng) {
    for (bool behind : {true, false}) {
      auto* layer = add_child(std::make_unique<SkinEffects>(rng));
      layer->setup(effects, behind);
      layer->set_radius(24);
      layer->set_moving(true);
    }
  }
  // The angle comes from the summed time, not from the last position, so rounding in the position
  // does not build up. At _t = 0.25 the angle is a quarter turn and the wearer sits 20 pixels
  // below its centre.
  void process(double dt) override {
    _t += dt;
    const double a = 2 * std::numbers::pi * _t;
    set_position(_centre + QPointF(20 * std::cos(a), 20 * std::sin(a)));
  }

 private:
  QPointF _centre;
  double _t = 0;
};

// Fills a 4 x 4 grid with one wearer per effect type and adds one more at column 5, leaving column
// 4 empty as a gap. All wearers share one generator, so adding, removing or reordering a type can
// change the random numbers the other cells get.
void build_skin_effects(SceneTree& tree) {
  static const char* TYPES[] = {"GLOW", "PARTICLES", "TRAIL",       "PULSE", "BURST",    "SPARKLES",
                                "FIRE", "ICE",       "ELECTRICITY", "SMOKE", "CONFETTI", "LIGHT_BEAM",
                                "AURA", "MELT",      "FROST",       "STREAK"};
  auto rng = std::make_shared<ViewRandom>(33);
  // Places a wearer and its caption in a cell. The caption hangs on the root and not on the
  // wearer, so it stays still while the wearer circles. Column 2, row 1 gives the centre (300,
  // 180) and a caption at (300, 134).
  const auto wearer_at = [&](int col, int row, const QString& type) {
    const QPointF centre(col * CELL + CELL / 2, row * CELL + CELL / 2);
    const QJsonArray raw{QJsonObject{
        {"type", type}, {"trigger", "ALWAYS"}, {"params", QJsonObject{{"speed", 1}, {"size", 1}, {"intensity", 1}}}}};
    auto* w = tree.root()->add_child(std::make_unique<Wearer>(centre));
    // The list goes through sanitize first, which is what lets the unknown type below be handled
    // like the others.
    w->add_layers(SkinEffects::sanitize(raw), rng);
    caption(tree.root(), QPointF(centre.x(), row * CELL + 14), type);
  };
  // The 16 must match the length of TYPES. Index 6, FIRE, lands at column 2, row 1.
  for (int i = 0; i < 16; ++i) wearer_at(i % 4, i / 4, QString::fromLatin1(TYPES[i]));
  // An unknown type: sanitize drops it, so the cell stays empty but for its name.
  wearer_at(5, 0, QStringLiteral("LASER"));
}

void build_fx_oneshot(SceneTree& tree) {
  // Installed before the first effect starts, so that whatever the effects draw from it while
  // being created is already seeded.
  Fx::set_random(std::make_shared<ViewRandom>(33));
  Node* root = tree.root();
  Fx::burst(root, QPointF(120, 120), {QColor(0xf6, 0xc4, 0x45), QColor(0xe5, 0x39, 0x35), Qt::white});
  Fx::ring(root, QPointF(360, 120), QColor(0x22, 0xd3, 0xee), 60);
  Fx::shatter(root, QPointF(120, 300), QColor(0x1e, 0x88, 0xe5), 30);
  Fx::explosion(root, QPointF(360, 300), 30);
  Fx::float_text(root, QPointF(240, 440), QStringLiteral("CAPTURADA!"), QColor(0xf6, 0xc4, 0x45));
}

// Builds a resting piece owned by the parent and returns a plain pointer for further settings. The
// seed depends on the arm alone: arm 2 gets 35 in whichever row or scene it stands, so pieces of
// one arm start from the same random sequence.
PieceView* piece_at(Node* parent, QPointF at, int arm, const QString& skin, double radius = 36) {
  auto* p = parent->add_child(std::make_unique<PieceView>(std::make_shared<ViewRandom>(33 + arm)));
  p->set_meta(QStringLiteral("player_skin"), skin);
  p->set_piece_id(arm);
  p->set_arm(arm);
  p->set_color(BuiltinSkins::color_of(arm));
  p->set_radius(radius);
  p->set_rest(at, false);
  return p;
}

void build_pieces(SceneTree& tree) {
  static const char* STYLES[] = {"classic", "wood", "neon", "crystal", "metal", "angola", "classic"};
  for (int row = 0; row < 7; ++row) {
    for (int arm = 0; arm < 4; ++arm) {
      const QPointF centre(arm * CELL + CELL / 2, row * CELL + CELL / 2);
      // The piece rests 20 pixels below the cell's centre: arm 1 in row 2 has its centre at (180,
      // 300) and the piece at (180, 320).
      PieceView* p = piece_at(tree.root(), centre + QPointF(0, 20), arm, QString::fromLatin1(STYLES[row]));
      // Row 6 repeats the classic style of row 0, so the laps are the one setting that differs
      // between the two rows.
      if (row == 6) p->set_laps(3);
    }
  }
}

// A grey pawn-like image with a coloured detail, standing in for a downloaded skin.
QImage grey_image() {
  QImage img(96, 96, QImage::Format_RGBA8888);
  // A new QImage holds undefined pixels, so it has to be cleared before painting over part of it.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient's centre is up and to the left of the head's centre (48, 44), which puts the
  // light on that side. The range from light to dark grey gives a tint something to shade.
  QRadialGradient g(QPointF(38, 34), 52);
  g.setColorAt(0, QColor(235, 235, 235));
  g.setColorAt(0.5, QColor(128, 128, 128));
  g.setColorAt(1, QColor(40, 40, 40));
  p.setPen(QPen(QColor(20, 20, 20), 3));
  p.setBrush(g);
  p.drawEllipse(QRectF(14, 10, 68, 68));
  p.drawRoundedRect(QRectF(22, 60, 52, 28), 10, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 196, 40));  // a coloured detail keeps its colour
  p.drawEllipse(QRectF(42, 36, 12, 12));
  return img;
}

// The built-in skins, and one image skin of the gallery's own.
class GalleryCosmetics : public CosmeticsManager {
 public:
  GalleryCosmetics() {
    _tint.style = "remote";
    _tint.id = "gallery_tint";
    _tint.tex.ref = "gen:grey";
    _tint.tex.image = grey_image();
  }
  // Answers for the gallery's own id before the base class sees it, whatever need_owned says. It
  // returns a reference to a member, so this object must outlive whoever holds the record.
  const skins::PieceSkin& piece_record(const QString& id, bool need_owned) override {
    if (id == QLatin1String("gallery_tint")) return _tint;
    return CosmeticsManager::piece_record(id, need_owned);
  }

 private:
  skins::PieceSkin _tint;
};

void build_piece_states(SceneTree& tree) {
  // Static because set_instance receives a plain pointer, which has to stay valid after this
  // function returns. It is installed before the pieces are built, since the last one asks for a
  // skin that this class alone supplies.
  static GalleryCosmetics cosmetics;
  CosmeticsManager::set_instance(&cosmetics);
  static const char* NAMES[] = {"selectable", "selected", "glowing", "prisoner", "finished", "TINT image"};
  for (int i = 0; i < 6; ++i) {
    const QPointF centre(i * CELL + CELL / 2, 100);
    caption(tree.root(), QPointF(centre.x(), 18), QString::fromLatin1(NAMES[i]));
    // Arms wrap after four: pieces 4 and 5 use arms 0 and 1.
    PieceView* p = piece_at(tree.root(), centre + QPointF(0, 20), i % 4, i == 5 ? "gallery_tint" : "classic");
    switch (i) {
      case 0:
        p->set_selectable(true);
        break;
      case 1:
        p->set_selected(true);
        break;
      case 2:
        p->set_glow(0.8);
        break;
      case 3:
        p->set_prisoner(true);
        p->set_small(true);
        break;
      case 4:
        p->set_finished(true);
        p->set_small(true);
        break;
      default:
        p->set_color(BuiltinSkins::color_of(1));
        break;
    }
  }
}

}  // namespace

// Adds the scenes to the gallery's list. An entry holds a name, a description, the picture's size
// and the function that fills the tree; nothing is built here.
void register_piece_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"skin_effects", "the 16 skin effects on circling wearers (an unknown type at column 5 stays empty)",
                 QSizeF(720, 480), build_skin_effects});
  out.push_back({"fx_oneshot", "burst, ring, shatter, explosion and floating text, all started at time 0",
                 QSizeF(480, 480), build_fx_oneshot});
  out.push_back({"pieces", "the six pawn styles in the four arm colours; the last row has 3 world laps",
                 QSizeF(480, 840), build_pieces});
  out.push_back({"piece_states", "selectable, selected, glowing, prisoner, finished and a tinted image piece",
                 QSizeF(720, 200), build_piece_states});
}

}  // namespace zbk::gallery
