// Icons: placement and overrides, the library and brand rasters, and the
// built-in vector drawings. The portraits are in icons_portraits.cpp.
#include "kit/icons.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/game_config.h"
#include "services/resource_budget.h"
#include "services/visual_editor.h"
#include "kit/icons_internal.h"
#include "kit/ui_design.h"

namespace zbk::ui {

namespace {

constexpr double PI = std::numbers::pi;

// Put before a raster's cache key to form its key in the ResourceBudget; the rasters map itself
// uses the bare key.
const QString BUDGET_PREFIX = QStringLiteral("icon:");

// Lets a place in the interface name its icon by role, so that several roles can share one
// drawing: nav_prizes, menu_league and match_prize all end at trophy.
struct Roles {
  QHash<QString, QString> map;
  Roles() {
    const std::pair<const char*, const char*> rows[] = {
        {"nav_home", "home"},           {"nav_shop", "coin"},         {"nav_collections", "palette"},
        {"nav_friends", "people"},      {"nav_prizes", "trophy"},     {"menu_league", "trophy"},
        {"menu_tournaments", "trophy"}, {"menu_clubs", "people"},     {"menu_prizes", "coin"},
        {"shortcut_events", "trophy"},  {"shortcut_promotions", "%"}, {"shortcut_kits", "diamond"},
        {"shortcut_pass", "star"},      {"shortcut_free", "play"},    {"match_prize", "trophy"},
        {"match_spectators", "eye"},
    };
    for (const auto& [role, icon] : rows) map.insert(QLatin1String(role), QLatin1String(icon));
  }
};

// Built on the first call and constant afterwards, so the returned reference stays good for the
// life of the process.
const Roles& roles() {
  static const Roles r;
  return r;
}

// The sign-in marks on a 48 x 48 view box, drawn here in their published shapes.
const char* brand_svg(const QString& provider) {
  if (provider == QLatin1String("google")) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48">)"
           R"(<path fill="#EA4335" d="M7.62 12.53A20 20 0 0 1 38.14 9.86L32.49 15.51A12 12 0 0 0 14.17 17.12Z"/>)"
           R"(<path fill="#FBBC05" d="M7.62 35.47A20 20 0 0 1 7.62 12.53L14.17 17.12A12 12 0 0 0 14.17 30.88Z"/>)"
           R"(<path fill="#34A853" d="M38.14 38.14A20 20 0 0 1 7.62 35.47L14.17 30.88A12 12 0 0 0 32.49 32.49Z"/>)"
           R"(<path fill="#4285F4" d="M44 24A20 20 0 0 1 38.14 38.14L32.49 32.49A12 12 0 0 0 36 24Z M24 20H44V28H24Z"/>)"
           R"(</svg>)";
  }
  if (provider == QLatin1String("facebook")) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48">)"
           R"(<circle cx="24" cy="24" r="24" fill="#FFFFFF"/>)"
           R"(<path fill="#1877F2" d="M20 48V31H15V24H20V19C20 13 24 10 30 10H34V17H31C29 17 28 18 28 20V24H34L33 31H28V48Z"/>)"
           R"(</svg>)";
  }
  if (provider == QLatin1String("email")) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48">)"
           R"(<rect x="3" y="9" width="42" height="30" rx="5" ry="5" fill="#FFFFFF"/>)"
           R"(<polyline points="7,14 24,26 41,14" fill="none" stroke="#1F2A4A" stroke-width="4")"
           R"( stroke-linecap="round" stroke-linejoin="round"/>)"
           R"(</svg>)";
  }
  // Null is how draw() learns that an icon is no brand mark and goes on to the library. The other
  // results are string literals, which nobody has to free.
  return nullptr;
}

// What all icon drawing shares. The rasters map holds two forms of key, "name|style|colour" for
// library icons and "brand|provider|pixels" for sign-in marks. Images are held by shared pointer,
// so one that is being drawn outlives its removal from the map.
struct State {
  QString library_path = QString::fromLatin1(Icons::LIBRARY_PATH);
  QJsonObject library;
  QHash<QString, std::shared_ptr<QImage>> rasters;
};

State& state() {
  static State s;
  return s;
}

// Empties the whole cache instead of picking single entries. Callers run it before inserting,
// since running it afterwards could throw out the raster just made.
void make_room() {
  State& st = state();
  // Dropping the shared pointers also ends their budget records.
  if (st.rasters.size() > Icons::MAX_RASTERS) st.rasters.clear();
}

// Renders the SVG stretched over the given size. A document that does not parse or an empty size
// gives a null image, which callers must test for before caching or drawing.
QImage rasterise(const QByteArray& svg, QSize size) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid() || size.isEmpty()) return QImage();
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it is cleared before painting or the uncovered areas
  // would show noise.
  img.fill(Qt::transparent);
  QPainter p(&img);
  renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
  // Ends painting before the image is handed back, so no active painter still holds it.
  p.end();
  return img;
}

const QJsonObject& library() {
  State& st = state();
  // An empty library (missing or broken file) is read again at every need.
  if (st.library.isEmpty()) {
    QFile f(st.library_path);
    // Broken JSON gives a null document whose object() is empty, so a parse failure ends up in the
    // same state as a missing file.
    if (f.open(QIODevice::ReadOnly)) st.library = QJsonDocument::fromJson(f.readAll()).object();
  }
  return st.library;
}

// Takes the six digits after the leading sign and drops the rest. The opacity is not baked into
// the raster; draw() applies it as a tint.
QString hex6(const QColor& c) {
  return rt::color_text(c).mid(1, 6);
}

// Picks the style by falling through four levels: the element's own override, the stage's setting,
// the setting for the icon everywhere, then "outline". For an icon "star" on a stage X, the keys
// read are design.X_icons.star and then design.icons.star.
QString icon_style(rt::CanvasItem& element, VisualEditor* editor, const GameConfig* config, const QString& name,
                   const QJsonObject& v) {
  const QString override_style = v.value(QStringLiteral("icon_style")).toString();
  if (!override_style.isEmpty()) return override_style;
  // The editor's answer wins over the stored setting. With neither at hand the design counts as
  // uniform, which skips the stage level.
  const bool uniform =
      editor ? editor->uniform() : (config ? config->b(QStringLiteral("design.system.uniform"), true) : true);
  QString style = QStringLiteral("inherit");
  if (!uniform && config) {
    // The default passed in is "inherit", so a stage without an entry for this icon falls through
    // to the general setting just as an explicit "inherit" does.
    style = config->s(QStringLiteral("design.%1_icons.%2").arg(UIDesign::stage_for(&element), name), style);
  }
  if (style == QLatin1String("inherit")) {
    style = config ? config->s(QStringLiteral("design.icons.") + name, QStringLiteral("outline"))
                   : QStringLiteral("outline");
  }
  return style;
}

// The library raster of `name`, rasterised and cached on first need; null when
// the library has no such icon, its SVG does not rasterise or the budget refuses.
std::shared_ptr<QImage> library_raster(const QString& name, const QString& style, const QColor& color) {
  const QJsonObject& lib = library();
  const auto entry_it = lib.constFind(name);
  if (entry_it == lib.constEnd()) return nullptr;
  const QString key = Icons::icon_key(name, style, color);
  ResourceBudget* budget = ResourceBudget::instance();
  // Done before the cache lookup, so that hits are reported as uses too and not only the first
  // rasterising.
  if (budget) budget->touch(BUDGET_PREFIX + key);
  State& st = state();
  if (auto cached = st.rasters.value(key)) return cached;

  const QJsonObject entry = entry_it->toObject();
  QString svg = entry.value(style).toString();
  // A style the entry lacks is drawn from its outline. The result is still cached under the style
  // asked for, so the next request for it is a hit.
  if (svg.isEmpty()) svg = entry.value(QStringLiteral("outline")).toString();
  // The colour is written into the SVG text itself, which is why it has to be part of the cache
  // key: each colour needs its own raster.
  svg.replace(QStringLiteral("#COLOR"), QLatin1Char('#') + hex6(color));
  const QByteArray bytes = svg.toUtf8();
  // Rasterised at the SVG's own default size, not at the size on screen. One raster therefore
  // serves each size at which the icon is drawn, and drawing scales it.
  const QImage img = rasterise(bytes, QSvgRenderer(bytes).defaultSize());
  if (img.isNull()) return nullptr;
  make_room();
  const int64_t size = img.sizeInBytes();
  // A refusal caches nothing, so draw() falls back to the built-in drawing and the budget is asked
  // again at the next need.
  if (budget && !budget->admit(size)) return nullptr;
  auto raster = std::make_shared<QImage>(img);
  st.rasters.insert(key, raster);
  // The callback lets the budget drop the raster from the map. It captures the key by value
  // because it can run long after this call has returned.
  if (budget) budget->track(BUDGET_PREFIX + key, raster, size, [key] { Icons::release_icon(key); });
  return raster;
}

// Sign-in marks are rasterised near their drawn size and kept in the same map as library icons,
// but without a budget record; make_room() bounds their number.
void draw_brand(rt::Canvas& canvas, const QString& provider, const char* svg, const QRectF& square) {
  // Twice the drawn width, rounded up to a step of 16 and held within 32 to 256. A width of 40
  // gives 80 pixels, 41 gives 96, and 200 would give 400 but stops at 256. The steps let nearby
  // sizes share one raster.
  const int px = std::clamp(static_cast<int>(std::ceil(2.0 * square.width() / 16.0)) * 16, 32, 256);
  const QString key = QStringLiteral("brand|%1|%2").arg(provider).arg(px);
  State& st = state();
  std::shared_ptr<QImage> raster = st.rasters.value(key);
  if (!raster) {
    const QImage img = rasterise(QByteArray(svg), QSize(px, px));
    if (img.isNull()) return;
    make_room();
    raster = std::make_shared<QImage>(img);
    st.rasters.insert(key, raster);
  }
  canvas.draw_texture_rect(*raster, square);
}

}  // namespace

// The single place that builds this key. library_raster() stores under it, and release_icon() and
// has_raster() expect the same form, so a change here must hold for all of them.
QString Icons::icon_key(const QString& name, const QString& style, const QColor& color) {
  return name + QLatin1Char('|') + style + QLatin1Char('|') + rt::color_text(color).mid(1);
}

// A name that is no role comes back unchanged, so plain icon names can pass through: nav_shop
// gives coin, and coin gives coin.
QString Icons::icon_for_role(const QString& name) {
  return roles().map.value(name, name);
}

// Draws the icon in a square of side s centred on c. It first settles position, size and colour,
// then tries the sources in turn; the first that can draw ends the call. Overrides, layout keys
// and design images go by the name as passed, while brand marks, library and built-in drawings go
// by the icon the role stands for.
void Icons::draw(rt::CanvasItem& element, rt::Canvas& canvas, const QString& name, QPointF c, double s,
                 const QColor& color) {
  VisualEditor* editor = VisualEditor::instance();
  const GameConfig* config = GameConfig::instance();
  QColor col = color;

  // 1-2. The part and its overrides.
  const QString part = editor ? editor->part_id(element, QStringLiteral("icon:") + name) : QString();
  // Without an editor this stays empty, so the overrides below are skipped and the hidden test
  // reads false.
  const QJsonObject v = editor ? editor->values(&element, part) : QJsonObject();
  if (!v.isEmpty()) {
    c += QPointF(VisualEditor::number(v, QStringLiteral("x"), 0, -4000, 4000),
                 VisualEditor::number(v, QStringLiteral("y"), 0, -4000, 4000));
    s *= VisualEditor::number(v, QStringLiteral("scale"), 1, 0.05, 8);
    col = VisualEditor::colour(v, QStringLiteral("text_color"), col);
    // Opacity multiplies the alpha already there: a colour at 0.5 with an opacity of 0.5 is drawn
    // at 0.25.
    col = rt::with_alpha(col, col.alphaF() * VisualEditor::number(v, QStringLiteral("opacity"), 1, 0, 1));
  }
  // 3. Layout keys, by the name as passed (a role stays a role).
  if (config) {
    const QString base = QStringLiteral("design.icon_layout.") + name;
    // Layout offsets add to the override's and the scales multiply: a side of 40 with an override
    // scale of 1.5 and a layout scale of 0.5 ends at 30. The offsets are in pixels and are not
    // scaled.
    c += QPointF(config->f(base + QStringLiteral("_x"), 0), config->f(base + QStringLiteral("_y"), 0));
    s *= config->f(base + QStringLiteral("_scale"), 1);
  }
  // Taken only after both adjustments, so that the inspector, the design image and the rasters
  // agree on one area.
  const QRectF square(c.x() - s / 2, c.y() - s / 2, s, s);
  // 4. The inspector lists the part, hidden or not (live preview only).
  if (editor) {
    if (DrawnRegion* r = editor->register_part(element, part, QStringLiteral("Icone · ") + name, square,
                                               {"icon_style", "text_color", "scale", "x", "y", "opacity"})) {
      // The baseline records the colour the caller passed, not the overridden one, so the
      // inspector has the state without overrides to compare with.
      r->baseline = QJsonObject{
          {"icon_style", ""}, {"text_color", rt::color_text(color)}, {"scale", 1}, {"x", 0}, {"y", 0}, {"opacity", 1}};
    }
  }
  // 5. Hidden.
  if (v.value(QStringLiteral("hidden")).toBool(false)) return;
  // 6. A design image for the icon's slot is the icon.
  if (UIDesign::draw_image(element, canvas, QStringLiteral("icon_") + name + QStringLiteral("_art"), square)) return;
  // 7. A role stands for its icon from here on.
  const QString icon = icon_for_role(name);
  // 8. Brand marks keep their own colours.
  if (const char* svg = brand_svg(icon)) {
    // The adjusted colour is not handed on, so colour and opacity overrides leave these marks as
    // they are; position and scale still reach them through the square.
    draw_brand(canvas, icon, svg, square);
    return;
  }
  // 9. The library.
  if (auto raster = library_raster(icon, icon_style(element, editor, config, icon, v), col)) {
    // The raster already carries the icon's colour. A white tint leaves it unchanged and adds only
    // the alpha; tinting with the colour itself would apply it twice.
    const QColor tint = rt::with_alpha(Qt::white, col.alphaF());
    if (editor) {
      editor->draw_image(element, canvas, *raster, square, false, tint, false, QStringLiteral("icon_art:") + icon);
    } else {
      canvas.draw_texture_rect(*raster, square, false, tint);
    }
    return;
  }
  // 10. The built-in drawing.
  draw_builtin(canvas, icon, c, s, col);
}

// Returns 2 * points corners that alternate between the outer and inner radius, starting straight
// up because y grows downwards. With 5 points that makes 10 corners 36 degrees apart, the first at
// (c.x, c.y - outer).
std::vector<QPointF> Icons::_star(QPointF c, double outer, double inner, int points) {
  std::vector<QPointF> out;
  // Zero or a negative count gives an empty outline, which also keeps the division by points below
  // from meeting zero.
  if (points <= 0) return out;
  out.reserve(static_cast<size_t>(2 * points));
  for (int i = 0; i < 2 * points; ++i) {
    const double a = -PI / 2 + i * PI / points;
    const double radius = i % 2 == 0 ? outer : inner;
    out.emplace_back(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
  }
  return out;
}

// Called back by the budget with a key from icon_key(), without the budget's prefix. A key that is
// no longer cached is ignored.
void Icons::release_icon(const QString& key) {
  state().rasters.remove(key);
}

// Emptying the library is what makes the next need read the new path. Rasters already made stay
// until reset_caches() or their release.
void Icons::set_library_path(const QString& path) {
  state().library_path = path;
  state().library = QJsonObject();
}

// Drops all that was loaded or rasterised, including the avatar pictures, but keeps the library
// path, so the next draw rebuilds from the same file.
void Icons::reset_caches() {
  state().library = QJsonObject();
  state().rasters.clear();
  icons_detail::reset_avatar_pictures();
}

int Icons::raster_count() {
  return static_cast<int>(state().rasters.size());
}

bool Icons::has_raster(const QString& key) {
  return state().rasters.contains(key);
}

// Built-in drawings ------------------------------------------------------------

namespace {

// Measures in fractions of the side, offsets from the centre.
struct Pen {
  // Held by reference, so a Pen must not outlive the draw call that made it.
  rt::Canvas& canvas;
  QPointF c;
  double s;
  QColor col;
  // The base stroke width in pixels. The factor k of the stroke methods multiplies it, so strokes
  // keep their proportions to one another.
  double w;

  // Turns fractions into pixels: with the centre at (100, 100) and a side of 50, p(-0.2, 0.3) is
  // (90, 115).
  QPointF p(double x, double y) const { return QPointF(c.x() + x * s, c.y() + y * s); }
  std::vector<QPointF> pts(std::initializer_list<std::pair<double, double>> list) const {
    std::vector<QPointF> out;
    out.reserve(list.size());
    for (const auto& [x, y] : list) out.push_back(p(x, y));
    return out;
  }
  void disc(double x, double y, double r, const QColor& ink) const { canvas.draw_circle(p(x, y), r * s, ink); }
  void disc(double x, double y, double r) const { disc(x, y, r, col); }
  // Here x and y are the top left corner, unlike disc(), where they are the middle. A box centred
  // on the icon therefore starts at minus half its width and height.
  void rounded(double x, double y, double width, double height, double corner, const QColor& ink) const {
    rt::StyleBoxFlat box;
    box.bg_color = ink;
    // Rounded down to whole pixels, so small icons lose fine corners: 0.1 of a side of 30 gives 3,
    // while 0.04 of 24 gives 0 and a square corner.
    box.set_corner_radius_all(std::floor(corner * s));
    box.anti_aliased = true;
    canvas.draw_style_box(box, QRectF(p(x, y), QSizeF(width * s, height * s)));
  }
  void rounded(double x, double y, double width, double height, double corner) const {
    rounded(x, y, width, height, corner, col);
  }
  void rect(double x, double y, double width, double height, const QColor& ink) const {
    canvas.draw_rect(QRectF(p(x, y), QSizeF(width * s, height * s)), ink);
  }
  void line(double x0, double y0, double x1, double y1, double k, const QColor& ink) const {
    canvas.draw_line(p(x0, y0), p(x1, y1), ink, w * k);
  }
  void line(double x0, double y0, double x1, double y1, double k = 1.0) const { line(x0, y0, x1, y1, k, col); }
  void polyline(std::initializer_list<std::pair<double, double>> list, double k) const {
    canvas.draw_polyline(pts(list), col, w * k);
  }
  void polygon(std::initializer_list<std::pair<double, double>> list, const QColor& ink) const {
    canvas.draw_colored_polygon(pts(list), ink);
  }
  void polygon(std::initializer_list<std::pair<double, double>> list) const { polygon(list, col); }
  void arc(double x, double y, double r, double a0, double a1, int segments, double k, const QColor& ink) const {
    // An arc of n segments needs n + 1 points, counting both ends.
    canvas.draw_arc(p(x, y), r * s, a0, a1, segments + 1, ink, w * k);
  }
  void arc(double x, double y, double r, double a0, double a1, int segments, double k = 1.0) const {
    arc(x, y, r, a0, a1, segments, k, col);
  }
  // A closed ellipse outline of 33 points, anti-aliased.
  void ellipse(double rx, double ry, double k) const {
    std::vector<QPointF> out;
    out.reserve(33);
    for (int i = 0; i <= 32; ++i) {
      const double a = 2 * PI * i / 32;
      out.push_back(p(rx * std::cos(a), ry * std::sin(a)));
    }
    canvas.draw_polyline(out, col, w * k, true);
  }
};

// Fixed, so that the stroke marking something as off stands out whatever colour the icon is given.
const QColor SLASH_RED(0xe5, 0x48, 0x4d);

void draw_gem(rt::Canvas& canvas, QPointF c, double s) {
  const double top = c.y() - 0.3 * s, mid = c.y() - 0.08 * s, bottom = c.y() + 0.42 * s;
  const QPointF tl(c.x() - 0.22 * s, top), tr(c.x() + 0.22 * s, top);
  const QPointF ml(c.x() - 0.44 * s, mid), mr(c.x() + 0.44 * s, mid), mc(c.x(), mid), b(c.x(), bottom);
  // The full silhouette goes first, so that hairline gaps between the facets painted over it show
  // blue and not the background.
  canvas.draw_colored_polygon({tl, tr, mr, b, ml}, QColor(0x2b, 0xb7, 0xf0));
  canvas.draw_colored_polygon({tl, tr, mc}, QColor(0x9b, 0xe8, 0xff));
  canvas.draw_colored_polygon({tl, mc, ml}, QColor(0x6f, 0xd3, 0xfb));
  canvas.draw_colored_polygon({tr, mr, mc}, QColor(0x1d, 0x8f, 0xd0));
  canvas.draw_colored_polygon({ml, mc, b}, QColor(0x1a, 0xa2, 0xe0));
  canvas.draw_colored_polygon({mc, mr, b}, QColor(0x14, 0x78, 0xb8));
  canvas.draw_polyline({tl, tr, mr, b, ml}, QColor(0x0b, 0x3f, 0x66), std::max(1.5, 0.05 * s), true, true);
}

using Drawing = std::function<void(const Pen&)>;

// Maps an icon name to its drawing, built once on first use. The drawings keep no state of their
// own: position, size, colour and stroke come in with the Pen, so one entry serves each call.
const QHash<QString, Drawing>& drawings() {
  static const QHash<QString, Drawing> table = [] {
    QHash<QString, Drawing> t;
    t["menu"] = [](const Pen& d) {
      for (double y : {-0.28, 0.0, 0.28}) {
        d.disc(-0.35, y, 0.055);
        d.line(-0.15, y, 0.36, y);
      }
    };
    t["camera"] = [](const Pen& d) {
      d.rounded(-0.42, -0.22, 0.84, 0.56, 0.1);
      d.rounded(-0.16, -0.34, 0.32, 0.16, 0.04);
      const QColor dark = rt::darkened(d.col, 0.45);
      d.disc(0, 0.06, 0.19, dark);
      d.disc(0, 0.06, 0.1);
    };
    t["eye"] = [](const Pen& d) {
      d.ellipse(0.47, 0.28, 0.65);
      d.disc(0, 0, 0.13);
    };
    t["home"] = [](const Pen& d) {
      d.polygon({{-0.45, -0.05}, {0, -0.45}, {0.45, -0.05}});
      d.rounded(-0.3, -0.05, 0.6, 0.45, 0.06);
      d.rect(-0.08, 0.12, 0.16, 0.28, QColor(0x55, 0x20, 0x4f));
    };
    t["dice"] = [](const Pen& d) {
      d.rounded(-0.42, -0.42, 0.84, 0.84, 0.16);
      // Pips must contrast with the face, which has the icon's colour: dark on a light die, white
      // on a dark one.
      const QColor pip = rt::luminance(d.col) > 0.5 ? rt::rgba(0.08, 0.1, 0.2) : QColor(Qt::white);
      // The list's type is deduced from the first entry, so that one has to spell out std::pair;
      // the bare braces after it have no type of their own.
      for (const auto& [x, y] : {std::pair{-0.2, -0.2}, {0.2, -0.2}, {0.0, 0.0}, {-0.2, 0.2}, {0.2, 0.2}}) {
        d.disc(x, y, 0.07, pip);
      }
    };
    t["people"] = [](const Pen& d) {
      d.disc(-0.18, -0.18, 0.15);
      d.disc(0.2, -0.14, 0.13);
      d.rounded(-0.42, 0.02, 0.48, 0.36, 0.16);
      d.rounded(0.02, 0.06, 0.4, 0.3, 0.14);
    };
    t["robot"] = [](const Pen& d) {
      d.rounded(-0.36, -0.22, 0.72, 0.58, 0.12);
      d.line(0, -0.22, 0, -0.4);
      d.disc(0, -0.4, 0.07);
      const QColor face = rt::luminance(d.col) > 0.5 ? rt::rgba(0.08, 0.1, 0.2) : rt::rgba(0.05, 0.05, 0.1);
      d.disc(-0.15, 0, 0.08, face);
      d.disc(0.15, 0, 0.08, face);
      d.line(-0.14, 0.2, 0.14, 0.2, 0.8, face);
    };
    t["trophy"] = [](const Pen& d) {
      d.polygon({{-0.34, -0.36}, {0.34, -0.36}, {0.3, -0.1}, {0.12, 0.12}, {-0.12, 0.12}, {-0.3, -0.1}});
      d.arc(-0.34, -0.2, 0.12, PI / 2, 3 * PI / 2, 12);
      d.arc(0.34, -0.2, 0.12, -PI / 2, PI / 2, 12);
      d.rect(-0.06, 0.1, 0.12, 0.16, d.col);
      d.rounded(-0.24, 0.26, 0.48, 0.12, 0.04);
    };
    t["chart"] = [](const Pen& d) {
      d.rounded(-0.34, 0.02, 0.18, 0.34, 0.04);
      d.rounded(-0.09, -0.36, 0.18, 0.72, 0.04);
      d.rounded(0.16, -0.14, 0.18, 0.5, 0.04);
      d.line(-0.44, 0.4, 0.44, 0.4, 0.8);
    };
    t["palette"] = [](const Pen& d) {
      d.disc(0, 0, 0.4);
      // Translucent black darkens whatever colour the palette has, so the paint spots need no
      // colours of their own.
      const QColor paint = rt::rgba(0, 0, 0, 0.35);
      for (const auto& [x, y] : {std::pair{-0.18, -0.12}, {0.0, -0.22}, {0.18, -0.1}, {0.16, 0.12}}) {
        d.disc(x, y, 0.07, paint);
      }
      d.disc(-0.12, 0.16, 0.1, rt::rgba(0, 0, 0, 0.5));
    };
    t["gear"] = [](const Pen& d) {
      for (int k = 0; k < 8; ++k) {
        const double a = k * PI / 4;
        // Goes straight to the canvas because a tooth's width is a fraction of the side and not a
        // multiple of the stroke width, which has a floor. The disc drawn next covers the inner
        // ends of the teeth.
        d.canvas.draw_line(d.p(0.22 * std::cos(a), 0.22 * std::sin(a)), d.p(0.44 * std::cos(a), 0.44 * std::sin(a)),
                           d.col, 0.16 * d.s);
      }
      d.disc(0, 0, 0.3);
      d.disc(0, 0, 0.12, rt::rgba(0, 0, 0, 0.45));
    };
    t["user"] = [](const Pen& d) {
      d.disc(0, -0.14, 0.18);
      d.rounded(-0.32, 0.08, 0.64, 0.32, 0.16);
    };
    t["user_plus"] = [](const Pen& d) {
      d.disc(-0.12, -0.14, 0.17);
      d.rounded(-0.42, 0.08, 0.6, 0.3, 0.15);
      d.line(0.24, -0.12, 0.48, -0.12, 1.2);
      d.line(0.36, -0.24, 0.36, 0.0, 1.2);
    };
    t["globe"] = [](const Pen& d) {
      d.arc(0, 0, 0.38, 0, 2 * PI, 32);
      d.line(-0.38, 0, 0.38, 0, 0.7);
      d.line(0, -0.38, 0, 0.38, 0.7);
      // Its height radius equals the ring's radius, so this meridian meets the ring at the top and
      // bottom.
      d.ellipse(0.18, 0.38, 0.7);
    };
    t["whatsapp"] = [](const Pen& d) {
      d.disc(0, 0, 0.4);
      d.polygon({{-0.3, 0.2}, {-0.42, 0.44}, {-0.12, 0.34}});
      d.arc(0, 0, 0.17, 0.55 * PI, 1.45 * PI, 12, 0.9, rt::rgba(0.15, 0.68, 0.38));
    };
    t["back"] = [](const Pen& d) { d.polyline({{0.2, -0.3}, {-0.12, 0}, {0.2, 0.3}}, 1.3); };
    t["flag"] = [](const Pen& d) {
      d.line(-0.28, -0.4, -0.28, 0.4);
      d.polygon({{-0.26, -0.38}, {0.34, -0.22}, {-0.26, -0.04}});
    };
    t["lock"] = [](const Pen& d) {
      d.rounded(-0.3, -0.05, 0.6, 0.45, 0.08);
      d.arc(0, -0.08, 0.2, PI, 2 * PI, 14, 1.2);
    };
    t["shield"] = [](const Pen& d) {
      d.polygon({{0, -0.42}, {0.36, -0.28}, {0.3, 0.1}, {0, 0.42}, {-0.3, 0.1}, {-0.36, -0.28}});
    };
    t["coin"] = [](const Pen& d) {
      d.disc(0, 0, 0.4);
      const QColor dark = rt::darkened(d.col, 0.3);
      d.arc(0, 0, 0.3, 0, 2 * PI, 24, 0.8, dark);
      d.rect(-0.05, -0.18, 0.1, 0.36, dark);
    };
    t["star"] = [](const Pen& d) {
      // _star() returns finished pixel positions. Sending them through polygon() would scale them
      // a second time.
      d.canvas.draw_colored_polygon(Icons::_star(d.c, 0.42 * d.s, 0.18 * d.s, 5), d.col);
    };
    t["play"] = [](const Pen& d) { d.polygon({{-0.22, -0.32}, {0.34, 0}, {-0.22, 0.32}}); };
    t["code"] = [](const Pen& d) {
      d.polyline({{-0.12, -0.26}, {-0.36, 0}, {-0.12, 0.26}}, 1);
      d.polyline({{0.12, -0.26}, {0.36, 0}, {0.12, 0.26}}, 1);
    };
    t["plus"] = [](const Pen& d) {
      d.line(-0.3, 0, 0.3, 0, 1.3);
      d.line(0, -0.3, 0, 0.3, 1.3);
    };
    t["close"] = [](const Pen& d) {
      d.line(-0.26, -0.26, 0.26, 0.26, 1.3);
      d.line(0.26, -0.26, -0.26, 0.26, 1.3);
    };
    t["wifi_off"] = [](const Pen& d) {
      d.arc(0, 0.2, 0.36, 1.2 * PI, 1.8 * PI, 12);
      d.arc(0, 0.2, 0.2, 1.2 * PI, 1.8 * PI, 10);
      d.line(-0.34, -0.34, 0.34, 0.34, 1, SLASH_RED);
    };
    const Drawing mic = [](const Pen& d) {
      d.rounded(-0.13, -0.42, 0.26, 0.5, 0.13);
      d.arc(0, -0.05, 0.25, 0, PI, 12, 0.8);
      d.line(0, 0.2, 0, 0.36, 0.8);
      d.line(-0.15, 0.38, 0.15, 0.38, 0.8);
    };
    t["mic"] = mic;
    // The base drawing is captured by value, because the local is gone by the time the table is
    // used. It runs first so that the slash lies on top.
    t["mic_off"] = [mic](const Pen& d) {
      mic(d);
      d.line(-0.38, -0.38, 0.38, 0.38, 1.2, SLASH_RED);
    };
    const Drawing speaker = [](const Pen& d) {
      d.polygon({{-0.4, -0.13}, {-0.2, -0.13}, {0.04, -0.36}, {0.04, 0.36}, {-0.2, 0.13}, {-0.4, 0.13}});
    };
    t["speaker"] = [speaker](const Pen& d) {
      speaker(d);
      // Both waves are centred on the wide end of the cone at x = 0.04 and open 54 degrees up and
      // down.
      d.arc(0.04, 0, 0.18, -0.3 * PI, 0.3 * PI, 8, 0.8);
      d.arc(0.04, 0, 0.34, -0.3 * PI, 0.3 * PI, 12, 0.8);
    };
    t["speaker_off"] = [speaker](const Pen& d) {
      speaker(d);
      d.line(0.16, -0.16, 0.42, 0.16, 1.1, SLASH_RED);
      d.line(0.42, -0.16, 0.16, 0.16, 1.1, SLASH_RED);
    };
    t["paste"] = [](const Pen& d) {
      d.rounded(-0.3, -0.32, 0.6, 0.72, 0.08);
      const QColor dark = rt::darkened(d.col, 0.45);
      d.rounded(-0.14, -0.42, 0.28, 0.16, 0.05, dark);
      for (double y : {-0.08, 0.08, 0.24}) d.line(-0.17, y, 0.17, y, 0.6, dark);
    };
    return t;
  }();
  return table;
}

}  // namespace

const std::vector<QString>& Icons::builtin_names() {
  static const std::vector<QString> names = [] {
    std::vector<QString> out;
    for (auto it = drawings().constBegin(); it != drawings().constEnd(); ++it) out.push_back(it.key());
    // The gem is drawn outside the table, so its name has to be added by hand.
    out.push_back(QStringLiteral("diamond"));
    // QHash iterates in no fixed order; sorting gives callers a stable list.
    std::sort(out.begin(), out.end());
    return out;
  }();
  return names;
}

// Takes an icon name and does not resolve roles, which draw() has done before calling it. Passing
// a role directly ends in the plain disc.
void Icons::draw_builtin(rt::Canvas& canvas, const QString& name, QPointF c, double s, const QColor& color) {
  if (name == QLatin1String("diamond")) {
    draw_gem(canvas, c, s);
    return;
  }
  const auto it = drawings().constFind(name);
  if (it == drawings().constEnd()) {
    // An unknown name still leaves a visible mark in the icon's colour instead of an empty space.
    canvas.draw_circle(c, 0.3 * s, color);
    return;
  }
  // The stroke is 12 percent of the side but at least 2 pixels: a side of 50 gives 6, while a side
  // of 10 would give 1.2 and gets 2.
  const Pen pen{canvas, c, s, color, std::max(2.0, 0.12 * s)};
  (*it)(pen);
}

}  // namespace zbk::ui
