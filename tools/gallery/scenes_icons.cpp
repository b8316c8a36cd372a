// Scenes of the icons and portraits: every icon by name for a person to check
// against what it should depict, one icon or avatar alone on black, and the
// portrait forms (ring, photo, frame, player card).
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "kit/icons.h"
#include "runtime/color.h"
#include "runtime/node_2d.h"
#include "scenes.h"
#include "services/cosmetics_manager.h"
#include "services/design_subjects.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using ui::Icons;

// The function receives the sketch as well as the canvas because the Icons drawing calls used here
// take the item they draw for. It must not be empty, as draw calls it unchecked.
class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Sketch&, Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(*this, c); }

 private:
  std::function<void(Sketch&, Canvas&)> _fn;
};

// Drawn as if it were the match screen's seat card.
class CardSketch : public Sketch, public SeatElement {
 public:
  using Sketch::Sketch;
  // This kind and the seat below are what make a drawing count as the seat card; the painting
  // itself is the same as in any Sketch.
  QString kind() const override { return QStringLiteral("PlayerCard"); }
  int seat_arm() const override { return 0; }
};

const QColor BACKGROUND(0x23, 0x34, 0x65);
const QColor CREAM(0xff, 0xf4, 0xdd);
const QColor MUTED(0xb8, 0xc0, 0xd8);

// Shrunk to its cell so long names do not run into their neighbours.
void caption(Canvas& c, QPointF centre, const QString& text, int size = 12, double max_w = 92) {
  // The text is measured again after each step down in size, and the loop stops at 7 even if the
  // text is still too wide. The default limit of 92 leaves 4 free in a cell of 96.
  double w = Canvas::string_size(QFont(), text, size).width();
  while (w > max_w && size > 7) w = Canvas::string_size(QFont(), text, --size).width();
  // The left edge is worked out from the final width and kept at 2 or more. A text 100 wide
  // centred on x 48 would start at -2 and lose its first letter, so it starts at 2 and sits
  // slightly right of centre.
  c.draw_string(QFont(), QPointF(std::max(2.0, centre.x() - w / 2), centre.y()), text, HAlign::LEFT, -1, size, MUTED);
}

void heading(Canvas& c, double y, const QString& text) {
  c.draw_string(QFont(), QPointF(16, y), text, HAlign::LEFT, -1, 16, Qt::white);
}

// A library icon in one style, read straight from the packaged file.
QImage library_art(const QString& name, const QString& style, const QColor& color) {
  // Read and parsed once, on the first call, and kept for the rest of the run. If the file cannot
  // be opened the object stays empty and each lookup ends in a null image.
  static const QJsonObject lib = [] {
    QFile f(QString::fromLatin1(Icons::LIBRARY_PATH));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
  }();
  QString svg = lib.value(name).toObject().value(style).toString();
  // The SVG text carries a placeholder where its colour goes. Seven characters are the length of
  // "#rrggbb", so anything that follows, such as an alpha part, is not put into the SVG.
  svg.replace(QStringLiteral("#COLOR"), color_text(color).left(7));
  QSvgRenderer r(svg.toUtf8());
  // An unknown name or style gives an empty text, which the renderer rejects, so the caller
  // receives a null image.
  if (!r.isValid()) return QImage();
  QImage img(r.defaultSize(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it is cleared before the icon is rendered over it.
  img.fill(Qt::transparent);
  QPainter p(&img);
  r.render(&p);
  return img;
}

// QJsonObject returns its keys sorted, so the library grid keeps the same order from run to run.
// If the file cannot be opened the list is empty and that section shows just its heading.
QStringList library_names() {
  QFile f(QString::fromLatin1(Icons::LIBRARY_PATH));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object().keys();
}

constexpr int COLUMNS = 10;
// Ten columns of 96 make 960, the width the "icons" scene is registered with. Change them
// together.
constexpr double CELL_W = 96, CELL_H = 100, SIDE = 44;

void build_icons(SceneTree& tree) {
  tree.root()->add_child(std::make_unique<Sketch>([](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, COLUMNS * CELL_W, 1200), BACKGROUND);
    // The grid calls share this running position by reference, so their order is the order of the
    // sections down the page.
    double y = 28;
    // One cell per entry: the picture, then its name below.
    const auto grid = [&](const QString& title, const QStringList& labels,
                          const std::function<void(int, QPointF)>& draw_one) {
      heading(c, y, title);
      y += 12;
      for (int i = 0; i < labels.size(); ++i) {
        // The column is the remainder and the row the whole quotient. Index 13 lands in column 3
        // of row 1: x is 3.5 * 96 = 336 and the centre is 100 + 36 below the section's start.
        const QPointF centre((i % COLUMNS + 0.5) * CELL_W, y + (i / COLUMNS) * CELL_H + 36);
        draw_one(i, centre);
        // "role · icon" on two lines so neighbours do not run into each other.
        const QStringList lines = labels[i].split(QStringLiteral(" · "));
        // With the centre 36 into the cell, the lines fall at 76 and 89, so two fit in a cell 100
        // high and a third would run into the next row.
        for (int k = 0; k < lines.size(); ++k) caption(c, centre + QPointF(0, 40 + 13 * k), lines[k], 11);
      }
      // Adding COLUMNS - 1 rounds the row count up: 16 roles give 25 / 10 = 2 rows, so y moves on
      // by 200 + 26. An empty list takes no rows and moves it by 26.
      y += ((labels.size() + COLUMNS - 1) / COLUMNS) * CELL_H + 26;
    };
    QStringList builtins;
    for (const QString& n : Icons::builtin_names()) builtins << n;
    // The grid passes an index rather than a label, so each section looks up its own list and is
    // free to show a caption that differs from the name it draws.
    grid("Desenho próprio", builtins, [&](int i, QPointF p) { Icons::draw_builtin(c, builtins[i], p, SIDE, CREAM); });
    const QStringList roles = {"nav_home",      "nav_shop",        "nav_collections",     "nav_friends",
                               "nav_prizes",    "menu_league",     "menu_tournaments",    "menu_clubs",
                               "menu_prizes",   "shortcut_events", "shortcut_promotions", "shortcut_kits",
                               "shortcut_pass", "shortcut_free",   "match_prize",         "match_spectators"};
    QStringList role_labels;
    // The separator must match the one the grid splits on. It puts the role on the first line and
    // the arrow with its icon name on the second.
    for (const QString& r : roles) role_labels << r + " · → " + Icons::icon_for_role(r);
    // The role itself is drawn, not the icon name printed in its label, so the picture shows what
    // asking Icons for that role gives.
    grid("Papéis (biblioteca)", role_labels, [&](int i, QPointF p) { Icons::draw(self, c, roles[i], p, SIDE, CREAM); });
    const QStringList styles = {"outline", "solid", "rounded", "duotone", "badge"};
    QStringList special = {"google", "facebook", "email"};
    for (const QString& s : styles) special << "coin · " + s;
    grid("Marcas e estilos", special, [&](int i, QPointF p) {
      // The 3 is the number of marks at the front of the list. Entries 3 to 7 are the coin in
      // styles 0 to 4, so adding a mark means changing both this test and the subtraction below.
      if (i < 3) {
        Icons::draw(self, c, special[i], p, SIDE, CREAM);
        return;
      }
      // The picture is rendered from the SVG each time the sketch is drawn and then stretched into
      // the square cell picture, whatever its default size is.
      const QImage art = library_art("coin", styles[i - 3], QColor(0xf6, 0xc4, 0x45));
      c.draw_texture_rect(art, QRectF(p.x() - SIDE / 2, p.y() - SIDE / 2, SIDE, SIDE));
    });
    const QStringList lib = library_names();
    grid("Biblioteca (outline)", lib, [&](int i, QPointF p) {
      const QImage art = library_art(lib[i], "outline", CREAM);
      c.draw_texture_rect(art, QRectF(p.x() - SIDE / 2, p.y() - SIDE / 2, SIDE, SIDE));
    });
  }));
}

// The parameters are read once, while the scene is built, and copied into the painter. A size that
// is not a number becomes 0.
void build_icon(SceneTree& tree) {
  const QString name = context().param("name", "coin");
  const double size = context().param("size", "128").toDouble();
  const QColor color = parse_color(context().param("color", "ffffffff"), QColor(Qt::white));
  tree.root()->add_child(std::make_unique<Sketch>([=](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 256, 256), Qt::black);
    Icons::draw(self, c, name, QPointF(128, 128), size, color);
  }));
}

// A frame picture of our own: a gold band whose hole is the frame's hole.
QImage gallery_frame(int side) {
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double half = side / 2.0;
  QPainterPath band;
  // The path keeps Qt's default odd-even fill, so the area inside both ellipses stays empty and
  // just the ring between them is painted. For side 256 the half is 128 and the outer radius
  // 125.44. The inner one follows FRAME_HOLE, so the hole keeps its proportion at any side.
  band.addEllipse(QPointF(half, half), half * 0.98, half * 0.98);
  band.addEllipse(QPointF(half, half), half * Icons::FRAME_HOLE, half * Icons::FRAME_HOLE);
  p.fillPath(band, QColor(0xd9, 0xa4, 0x2b));
  // No brush is set, so the ellipse below is just a line: for side 256, radius 115.2 and 5.12
  // wide.
  p.setPen(QPen(QColor(0x7a, 0x4e, 0x0a), side * 0.02));
  p.drawEllipse(QPointF(half, half), half * 0.9, half * 0.9);
  return img;
}

// Supplies the one frame these scenes use without fetching anything. Any id other than
// "remote:gold" gets a null image, so the id in build_avatars has to match it. The picture is
// painted anew on each call.
class GalleryCosmetics : public CosmeticsManager {
 public:
  QImage frame_texture_of(const QString& id) override {
    return id == QLatin1String("remote:gold") ? gallery_frame(256) : QImage();
  }
};

// Wider than it is tall, so the round portrait is tried with a source that is not square. The
// lower ellipse spans y 70 to 130 and is cut off by the bottom edge at 96.
QImage gallery_photo() {
  QImage img(128, 96, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, 128, 96);
  g.setColorAt(0, QColor(0xff, 0x9a, 0x3c));
  g.setColorAt(1, QColor(0x6a, 0x1b, 0x9a));
  p.fillRect(img.rect(), g);
  p.setBrush(QColor(0xff, 0xe0, 0xb0));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(64, 40), 18, 20);
  p.drawEllipse(QPointF(64, 100), 36, 30);
  return img;
}

void build_avatars(SceneTree& tree) {
  // Static because set_instance is given its address, and drawing goes on after this builder has
  // returned. A plain local would leave that pointer dangling. It also stays the installed manager
  // once this scene has been built.
  static GalleryCosmetics cosmetics;
  CosmeticsManager::set_instance(&cosmetics);
  const QJsonObject framed{{"frame", "remote:gold"}};
  // This sketch paints the background of the whole window, so it has to be added before the two
  // that draw over its lower half.
  tree.root()->add_child(std::make_unique<Sketch>([](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 960, 520), BACKGROUND);
    heading(c, 28, "Avatares sem anel / com anel");
    // A step of 78 leaves 18 between circles of radius 30. With 12 avatars the last one is centred
    // at 46 + 11 * 78 = 904, inside the 960 window.
    for (int i = 0; i < Icons::AVATAR_COUNT; ++i) {
      const double x = 46 + i * 78;
      Icons::draw_avatar(self, c, i, QPointF(x, 84), 30);
      caption(c, QPointF(x, 132), QString::number(i));
      Icons::draw_avatar(self, c, i, QPointF(x, 186), 30, QColor(0xf6, 0xc4, 0x45));
    }
    heading(c, 262, "Foto · moldura · cartão");
    Icons::draw_photo(self, c, gallery_photo(), QPointF(110, 370), 60, QColor(0xf6, 0xc4, 0x45));
    caption(c, QPointF(110, 470), "draw_photo com anel", 12, 200);
  }));
  tree.root()->add_child(std::make_unique<Sketch>([framed](Sketch& self, Canvas& c) {
    // Radius and red are the same in this call and the next, which passes an empty object instead,
    // so the frame entry is what sets the two portraits apart besides the avatar index.
    Icons::draw_player_avatar(self, c, 4, QPointF(330, 370), 60, Qt::red, framed);
    caption(c, QPointF(330, 470), "retrato com moldura", 12, 200);
    Icons::draw_player_avatar(self, c, 6, QPointF(530, 370), 60, Qt::red, QJsonObject{});
    caption(c, QPointF(530, 470), "retrato sem moldura", 12, 200);
  }));
  // A CardSketch rather than a Sketch, so self is a "PlayerCard" of seat 0 for both portrait calls
  // below.
  tree.root()->add_child(std::make_unique<CardSketch>([framed](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(660, 290, 260, 200), QColor(0x18, 0x13, 0x30));
    Icons::draw_player_avatar(self, c, 10, QPointF(790, 380), 50, Qt::red, framed, false);
    // Uses the same centre and radius as the portrait and follows it, so that the frame lies on
    // top. Moving one means moving the other.
    Icons::draw_player_frame(self, c, QPointF(790, 380), 50, framed);
    caption(c, QPointF(790, 470), "cartão do jogador", 12, 200);
  }));
}

// Text that is not a number gives index 0, the first avatar, or radius 0.
void build_avatar(SceneTree& tree) {
  const int index = context().param("index", "0").toInt();
  const double r = context().param("r", "96").toDouble();
  tree.root()->add_child(std::make_unique<Sketch>([=](Sketch& self, Canvas& c) {
    c.draw_rect(QRectF(0, 0, 256, 256), Qt::black);
    Icons::draw_avatar(self, c, index, QPointF(128, 128), r);
  }));
}

}  // namespace

void register_icon_scenes(std::vector<SceneEntry>& out) {
  out.push_back(
      {"icons", "every built-in icon, role, brand mark and library style, each named", QSizeF(960, 1200), build_icons});
  out.push_back(
      {"icon", "one icon centred on black (params: name, size, color=RRGGBBAA)", QSizeF(256, 256), build_icon});
  out.push_back({"avatars", "the 12 built-in avatars with and without ring, a photo, a framed and a card portrait",
                 QSizeF(960, 520), build_avatars});
  out.push_back(
      {"avatar", "one built-in avatar centred on black, no ring (params: index, r)", QSizeF(256, 256), build_avatar});
}

}  // namespace zbk::gallery
