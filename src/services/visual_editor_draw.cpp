// The drawing wrappers: each shape takes a part id, resolves its overrides,
// works out its drawn geometry, registers itself in the live preview (hidden
// parts too, so the inspector still lists them) and then draws, unless hidden.
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "runtime/canvas_item.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/design_keys.h"
#include "services/flat_box.h"
#include "services/i18n.h"
#include "services/interface_design.h"
#include "services/visual_editor.h"

namespace zbk {

namespace {

// Keys of the override objects. The baselines below use the same names, so that a part's original
// value can be found under the key that overrides it.
const QString X = QStringLiteral("x");
const QString Y = QStringLiteral("y");
const QString WIDTH = QStringLiteral("width");
const QString HEIGHT = QStringLiteral("height");
const QString SCALE = QStringLiteral("scale");
const QString OPACITY = QStringLiteral("opacity");
const QString HIDDEN = QStringLiteral("hidden");
const QString IMAGE = QStringLiteral("image");
const QString BACKGROUND = QStringLiteral("background");
const QString TEXT_COLOR = QStringLiteral("text_color");
const QString BORDER_COLOR = QStringLiteral("border_color");
const QString BORDER_WIDTH = QStringLiteral("border_width");
const QString RADIUS = QStringLiteral("radius");
const QString PADDING = QStringLiteral("padding");

bool hidden(const QJsonObject& v) {
  return v.value(HIDDEN).toBool(false);
}

QPointF offset(const QJsonObject& v) {
  return QPointF(VisualEditor::number(v, X, 0, -4000, 4000), VisualEditor::number(v, Y, 0, -4000, 4000));
}

double opacity(const QJsonObject& v) {
  return VisualEditor::number(v, OPACITY, 1, 0, 1);
}

// Scales the colour's own alpha, so a colour at alpha 0.5 drawn at opacity 0.5 ends at 0.25. At
// full opacity the colour is returned unchanged.
QColor faded(const QColor& c, double alpha) {
  return alpha >= 1.0 ? c : rt::with_alpha(c, c.alphaF() * alpha);
}

// A shape with a rectangle: sized by "width", "height" and "scale", centred
// on the given rectangle's centre and moved by "x" and "y".
QRectF drawn_rect(const QJsonObject& v, const QRectF& rect, double min_side, bool scaled = true) {
  // Without overrides the rectangle is passed through untouched, so min_side does not enlarge a
  // small one.
  if (v.isEmpty()) return rect;
  const double s = scaled ? VisualEditor::number(v, SCALE, 1, 0.05, 8) : 1.0;
  // Width and height come first and the scale multiplies them: a rectangle of 100 by 50 with
  // "width" 200 and "scale" 0.5 is drawn 100 by 25, around the same centre.
  const QSizeF size(VisualEditor::number(v, WIDTH, rect.width(), min_side, 4000) * s,
                    VisualEditor::number(v, HEIGHT, rect.height(), min_side, 4000) * s);
  const QPointF centre = rect.center() + offset(v);
  return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

// An image without a "source" text gives the prefix with an empty name.
QString image_label(const QImage& image) {
  // Loaders that know the file put its path under the image's "source" text.
  return QStringLiteral("Imagem · ") + QFileInfo(image.text(QStringLiteral("source"))).fileName();
}

// The values the part has without overrides, taken from the caller's rectangle and tint and not
// from the drawn ones.
QJsonObject image_baseline(const QRectF& rect, const QColor& tint) {
  return QJsonObject{{WIDTH, rect.width()}, {HEIGHT, rect.height()},           {SCALE, 1}, {X, 0}, {Y, 0},
                     {OPACITY, 1},          {TEXT_COLOR, rt::color_text(tint)}};
}

bool has_box_property(const QJsonObject& data) {
  return data.contains(BACKGROUND) || data.contains(BORDER_COLOR) || data.contains(BORDER_WIDTH) ||
         data.contains(RADIUS) || data.contains(PADDING);
}

}  // namespace

bool VisualEditor::_idle(const rt::CanvasItem& element) const {
  // The draw methods take their short path when this is true: no part ids, no lookup of values and
  // no regions. In the preview that path is closed, since every part has to be registered.
  if (preview()) return false;
  if (_styles.isEmpty()) return true;
  // The stored flags count only while the number of style entries is the one they were made for.
  // An element without a flag, or with one from an earlier element at the same address, is treated
  // as not idle.
  if (_quiet_count != _styles.size()) return false;
  const auto q = _quiet_flags.constFind(&element);
  return q != _quiet_flags.constEnd() && q->quiet && q->life == element.life();
}

VisualEditor::DrawState* VisualEditor::_state(rt::CanvasItem& element) {
  auto it = _draw.find(&element);
  // An entry left by an earlier element at this address is replaced with empty counters and an
  // identity transform. The returned pointer leads into _draw, where sweep() erases entries, so it
  // is not for keeping.
  if (it == _draw.end() || it->life != element.life()) {
    it = _draw.insert(&element, DrawState{element.life(), {}, QTransform()});
  }
  return &it.value();
}

void VisualEditor::begin_drawing(rt::CanvasItem& element) {
  // 1. Nothing to count or register outside the preview for an element no key names.
  if (!preview() && (_styles.isEmpty() || _quiet(&element))) return;
  // 2. A new pass.
  DrawState* state = _state(element);
  // Part ids depend on the order of drawing, so counting has to start at 0 on each pass. Without
  // the reset the first box would be "box#0" in one pass and "box#1" in the next, and its
  // overrides would no longer match.
  state->counters.clear();
  // A transform set during the last pass must not move the regions of this one.
  state->transform = QTransform();
  // 3. The element's regions are registered again by this pass.
  if (preview()) {
    // The colon closes the key, so clearing the element "a/b" does not also clear "a/b2". Removing
    // the old regions makes parts that are no longer drawn disappear from the preview.
    const QString prefix = node_key(&element) + QLatin1Char(':');
    for (auto it = _regions.begin(); it != _regions.end();) {
      it = it->first.startsWith(prefix) ? _regions.erase(it) : std::next(it);
    }
  }
}

QString VisualEditor::part_id(rt::CanvasItem& element, const QString& base, bool outline) {
  // An idle element has no overrides to look up, so the number is not needed and the counter is
  // left alone.
  if (_idle(element)) return base + QStringLiteral("#0");
  DrawState* state = _state(element);
  // Outlines count separately but get the same id as the text they belong to. The first outline
  // and the first fill of one text both become "text:...#0", so one set of overrides covers both,
  // whichever is drawn first.
  int& n = state->counters[outline ? base + QStringLiteral(":outline") : base];
  return base + QLatin1Char('#') + QString::number(n++);
}

// Goes from drawing coordinates to the element's and then to the screen's. With a rotation,
// mapRect() gives the upright rectangle around the turned one.
QRectF VisualEditor::_to_screen(rt::CanvasItem& element, const QRectF& rect) {
  const QTransform local = _state(element)->transform;
  return element.global_transform().mapRect(local.mapRect(rect));
}

DrawnRegion* VisualEditor::register_part(rt::CanvasItem& element, const QString& part, const QString& label,
                                         const QRectF& rect, const QStringList& properties) {
  return _register(element, part, label, rect, properties);
}

// Returns null outside the preview, so callers use the result only inside their own preview()
// check. The pointer lets them add the baseline, the texture and whether the part can be selected.
DrawnRegion* VisualEditor::_register(rt::CanvasItem& element, const QString& part, const QString& label,
                                     const QRectF& rect, const QStringList& properties) {
  if (!preview()) return nullptr;
  DrawnRegion r;
  r.id = node_key(&element) + QLatin1Char(':') + part;
  r.label = label;
  r.rect = _to_screen(element, rect);
  r.node = &element;
  r.node_life = element.life();
  r.properties = properties;
  // Every part can be hidden, so the property is added here for all of them. Removing it first
  // keeps it from being listed twice.
  r.properties.removeAll(HIDDEN);
  r.properties << HIDDEN;
  r.part = part;
  // Registering an id again replaces the whole region, including the baseline a caller had filled
  // in.
  auto [it, inserted] = _regions.insert_or_assign(r.id, std::move(r));
  (void)inserted;
  return &it->second;
}

const DrawnRegion* VisualEditor::region(const QString& part_key) const {
  const auto it = _regions.find(part_key);
  return it == _regions.end() ? nullptr : &it->second;
}

// Drops regions and drawing states whose element is gone. Both are keyed in ways that outlive the
// element, and nothing else in these methods removes them when it is destroyed.
void VisualEditor::sweep() {
  for (auto it = _regions.begin(); it != _regions.end();) {
    it = it->second.node_life && it->second.node_life->alive() ? std::next(it) : _regions.erase(it);
  }
  for (auto it = _draw.begin(); it != _draw.end();) {
    it = it->life && it->life->alive() ? std::next(it) : _draw.erase(it);
  }
}

QString VisualEditor::_translated(const QString& text) const {
  return _i18n ? _i18n->t(text) : text;
}

QImage VisualEditor::_design_image(const QString& id) const {
  return _design ? _design->design_image(id) : QImage();
}

void VisualEditor::set_draw_transform(rt::CanvasItem& element, rt::Canvas& canvas, QPointF position, double rotation,
                                      QSizeF scale) {
  // The canvas gets the transform in any case. It is stored for _to_screen() only when the element
  // is not idle, so that registered rectangles follow what is drawn.
  canvas.set_transform(position, rotation, scale);
  if (!_idle(element)) _state(element)->transform = canvas.transform();
}

// Part of the key under which overrides are stored, so the result must stay the same between runs:
// changing the formula would detach saved text overrides. It wraps at 32 bits. "a" gives 5381 * 33
// + 97 = 177670.
QString VisualEditor::text_hash(const QString& text) {
  quint32 h = 5381;
  for (char32_t cp : text.toUcs4()) h = h * 33u + static_cast<quint32>(cp);
  return QString::number(h);
}

void VisualEditor::draw_text(rt::CanvasItem& element, rt::Canvas& canvas, const QFont& font, QPointF position,
                             const QString& text, rt::HAlign align, double width, int font_size, const QColor& ink,
                             const QString& stable_part, bool fit_width) {
  const bool idle = _idle(element);
  QString part;
  QJsonObject v;
  if (!idle) {
    // The hash is taken from the caller's text, before override and translation, so the id stays
    // the same in every language and after the text is edited.
    part = !stable_part.isEmpty() ? stable_part : part_id(element, QStringLiteral("text:") + text_hash(text));
    v = values(&element, part);
  }
  const QJsonValue override_text = v.value(QStringLiteral("text"));
  // An overriding text goes through the translation as well, just like the caller's.
  const QString shown = _translated(override_text.isString() ? override_text.toString() : text);
  int size = static_cast<int>(std::lround(number(v, QStringLiteral("font_size"), font_size, 6, 200)));
  if (fit_width && width > 0) {
    while (size > 6 && rt::Canvas::string_size(font, shown, size).width() > width) --size;
  }
  const QPointF at = position + offset(v);
  const QColor color = colour(v, TEXT_COLOR, ink);
  if (preview()) {
    const QSizeF measured = rt::Canvas::string_size(font, shown, size);
    double left = at.x();
    // The canvas aligns the text itself, so the region has to repeat the sum: for a width of 200
    // and a text of 80, centred text starts 60 further right and right-aligned text 120.
    if (width > 0 && align == rt::HAlign::CENTER) left += (width - measured.width()) / 2;
    if (width > 0 && align == rt::HAlign::RIGHT) left += width - measured.width();
    DrawnRegion* r =
        _register(element, part, QStringLiteral("Texto · ") + text,
                  QRectF(left, at.y() - size, measured.width(), measured.height()),
                  {"text", "text_color", "font_size", "border_color", "border_width", "x", "y", "opacity"});
    r->baseline = QJsonObject{
        {"text", text}, {"font_size", font_size}, {TEXT_COLOR, rt::color_text(ink)}, {X, 0}, {Y, 0}, {OPACITY, 1}};
    // Blank or practically transparent text is still registered but marked as not selectable.
    r->selectable = !shown.trimmed().isEmpty() && color.alphaF() > 0.01;
  }
  // Tested after registering, so that a hidden part stays in the preview and can be shown again.
  // The other shapes keep the same order.
  if (hidden(v)) return;
  canvas.draw_string(font, at, shown, align, width, size, faded(color, opacity(v)));
}

void VisualEditor::draw_outline(rt::CanvasItem& element, rt::Canvas& canvas, const QFont& font, QPointF position,
                                const QString& text, rt::HAlign align, double width, int font_size, double outline_size,
                                const QColor& ink) {
  QJsonObject v;
  // Uses the id of the matching text, so "text", "font_size", "x" and "y" move both together. No
  // region is registered here: the border properties are offered by the region of draw_text().
  if (!_idle(element)) v = values(&element, part_id(element, QStringLiteral("text:") + text_hash(text), true));
  if (hidden(v)) return;
  const QJsonValue override_text = v.value(QStringLiteral("text"));
  const QString shown = _translated(override_text.isString() ? override_text.toString() : text);
  const int size = static_cast<int>(std::lround(number(v, QStringLiteral("font_size"), font_size, 6, 200)));
  canvas.draw_string_outline(font, position + offset(v), shown, align, width, size,
                             number(v, BORDER_WIDTH, outline_size, 0, 40), colour(v, BORDER_COLOR, ink));
}

void VisualEditor::draw_image(rt::CanvasItem& element, rt::Canvas& canvas, const QImage& image, const QRectF& rect,
                              bool tile, const QColor& tint, bool transpose, const QString& part_override) {
  if (_idle(element)) {
    canvas.draw_texture_rect(image, rect, tile, tint, transpose);
    return;
  }
  // A fixed part name bypasses the counter, so its overrides do not depend on how many images were
  // drawn before it.
  const QString part = !part_override.isEmpty() ? part_override : part_id(element, IMAGE);
  const QJsonObject v = values(&element, part);
  QImage img = image;
  bool missing = false;
  const QString design_id = v.value(IMAGE).toString();
  if (!design_id.isEmpty()) {
    img = _design_image(design_id);
    // An overriding image that is not there yet does not fall back to the caller's. The part is
    // registered with an empty texture and nothing is drawn.
    missing = img.isNull();
  }
  const QRectF drawn = drawn_rect(v, rect, 0);
  if (preview()) {
    const QString label = part == QLatin1String("avatar_image")  ? QStringLiteral("Avatar")
                          : part == QLatin1String("frame_image") ? QStringLiteral("Moldura")
                                                                 : image_label(image);
    DrawnRegion* r = _register(element, part, label, drawn,
                               {"image", "text_color", "width", "height", "scale", "x", "y", "opacity"});
    r->baseline = image_baseline(rect, tint);
    r->texture = img;
    // Parts named "icon_art:" are registered and can take overrides, but cannot be selected.
    r->selectable = !missing && !part.startsWith(QLatin1String("icon_art:"));
  }
  // An image that has not arrived yet draws nothing until it does.
  if (hidden(v) || missing) return;
  canvas.draw_texture_rect(img, drawn, tile, faded(colour(v, TEXT_COLOR, tint), opacity(v)), transpose);
}

void VisualEditor::draw_image_region(rt::CanvasItem& element, rt::Canvas& canvas, const QImage& image,
                                     const QRectF& rect, const QRectF& source, const QColor& tint, bool transpose,
                                     bool clip_to_source) {
  if (_idle(element)) {
    canvas.draw_texture_rect_region(image, rect, source, tint, transpose, clip_to_source);
    return;
  }
  const QString part = part_id(element, IMAGE);
  const QJsonObject v = values(&element, part);
  QImage img = image;
  QRectF src = source;
  bool missing = false;
  const QString design_id = v.value(IMAGE).toString();
  if (!design_id.isEmpty()) {
    img = _design_image(design_id);
    missing = img.isNull();
    // The caller's source rectangle belongs to the atlas. Applied to a design image it would cut
    // out an arbitrary piece.
    src = QRectF(QPointF(0, 0), QSizeF(img.size()));  // a whole new picture, not an atlas cell
  }
  const QRectF drawn = drawn_rect(v, rect, 0);
  if (preview()) {
    DrawnRegion* r = _register(element, part, image_label(image), drawn,
                               {"image", "text_color", "width", "height", "scale", "x", "y", "opacity"});
    r->baseline = image_baseline(rect, tint);
    r->texture = img;
    r->selectable = !missing;
  }
  if (hidden(v) || missing) return;
  canvas.draw_texture_rect_region(img, drawn, src, faded(colour(v, TEXT_COLOR, tint), opacity(v)), transpose,
                                  clip_to_source);
}

void VisualEditor::draw_box(rt::CanvasItem& element, rt::Canvas& canvas, const rt::StyleBox& box, const QRectF& rect) {
  if (_idle(element)) {
    canvas.draw_style_box(box, rect);
    return;
  }
  const QString part = part_id(element, QStringLiteral("box"));
  const QJsonObject v = values(&element, part);
  const QRectF drawn = drawn_rect(v, rect, 0);
  if (preview()) {
    DrawnRegion* r =
        _register(element, part, QStringLiteral("Caixa / fundo"), drawn,
                  {"background", "border_color", "border_width", "radius", "width", "height", "scale", "x", "y"});
    QJsonObject base{{WIDTH, rect.width()}, {HEIGHT, rect.height()}, {SCALE, 1}, {X, 0}, {Y, 0}};
    // Colours, border and radius can be read only from a flat box. Other boxes get a baseline with
    // the geometry alone. One side and one corner stand for all, as styled() sets all of them
    // together.
    if (const auto* flat = dynamic_cast<const rt::StyleBoxFlat*>(&box)) {
      base.insert(BACKGROUND, rt::color_text(flat->bg_color));
      base.insert(BORDER_COLOR, rt::color_text(flat->border_color));
      base.insert(BORDER_WIDTH, flat->border_width[rt::SIDE_LEFT]);
      base.insert(RADIUS, flat->corner_radius[rt::CORNER_TOP_LEFT]);
    }
    r->baseline = base;
  }
  if (hidden(v)) return;
  // A box that is only moved or resized is drawn as it is, without making a copy.
  if (!has_box_property(v)) {
    canvas.draw_style_box(box, drawn);
  } else {
    canvas.draw_style_box(*styled(box, v), drawn);
  }
}

void VisualEditor::draw_circle(rt::CanvasItem& element, rt::Canvas& canvas, QPointF centre, double radius,
                               const QColor& ink, bool filled, double width, bool antialiased) {
  QJsonObject v;
  QString part;
  if (!_idle(element)) {
    part = part_id(element, QStringLiteral("circle"));
    v = values(&element, part);
  }
  const QPointF at = centre + offset(v);
  // The scale changes the radius but not the line width, so an unfilled circle keeps its stroke.
  const double r = radius * number(v, SCALE, 1, 0.05, 8);
  if (preview()) {
    DrawnRegion* region =
        _register(element, part, QStringLiteral("Circulo"), QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r),
                  {"background", "x", "y", "scale", "opacity"});
    region->baseline = QJsonObject{{BACKGROUND, rt::color_text(ink)}, {X, 0}, {Y, 0}, {SCALE, 1}, {OPACITY, 1}};
  }
  if (hidden(v)) return;
  canvas.draw_circle(at, r, faded(colour(v, BACKGROUND, ink), opacity(v)), filled, width, antialiased);
}

void VisualEditor::draw_rect(rt::CanvasItem& element, rt::Canvas& canvas, const QRectF& rect, const QColor& ink,
                             bool filled, double width, bool antialiased) {
  if (_idle(element)) {
    canvas.draw_rect(rect, ink, filled, width, antialiased);
    return;
  }
  const QString part = part_id(element, QStringLiteral("rect"));
  const QJsonObject v = values(&element, part);
  const QRectF drawn = drawn_rect(v, rect, 0);
  // One colour property fits each form: a filled rectangle is recoloured through "background" and
  // an outline through "border_color". The other key has no effect on it.
  const QString paint = filled ? BACKGROUND : BORDER_COLOR;
  if (preview()) {
    DrawnRegion* r =
        _register(element, part, filled ? QStringLiteral("Fundo retangular") : QStringLiteral("Contorno retangular"),
                  drawn, {paint, "border_width", "width", "height", "scale", "x", "y", "opacity"});
    r->baseline = QJsonObject{{paint, rt::color_text(ink)},
                              {WIDTH, rect.width()},
                              {HEIGHT, rect.height()},
                              {BORDER_WIDTH, std::max(0.0, width)},
                              {SCALE, 1},
                              {X, 0},
                              {Y, 0},
                              {OPACITY, 1}};
  }
  if (hidden(v)) return;
  canvas.draw_rect(drawn, faded(colour(v, paint, ink), opacity(v)), filled, number(v, BORDER_WIDTH, width, 0, 40),
                   antialiased);
}

void VisualEditor::draw_polygon(rt::CanvasItem& element, rt::Canvas& canvas, const std::vector<QPointF>& points,
                                const QColor& ink, const std::vector<QPointF>& uvs, const QImage& image) {
  // No points: no shape, and no part id taken.
  if (points.empty()) return;
  if (_idle(element)) {
    canvas.draw_colored_polygon(points, ink, uvs, image);
    return;
  }
  const QString part = part_id(element, QStringLiteral("polygon"));
  const QJsonObject v = values(&element, part);
  // Starts from the first point, so it needs at least one. The early return above guarantees that,
  // and scaling keeps the number of points.
  const auto bounds = [](const std::vector<QPointF>& pts) {
    double x0 = pts[0].x(), y0 = pts[0].y(), x1 = x0, y1 = y0;
    for (const QPointF& p : pts) {
      x0 = std::min(x0, p.x());
      y0 = std::min(y0, p.y());
      x1 = std::max(x1, p.x());
      y1 = std::max(y1, p.y());
    }
    return QRectF(x0, y0, x1 - x0, y1 - y0);
  };
  // Scaled about the centre of the points' bounding box, then moved.
  const QPointF centre = bounds(points).center();
  const double s = number(v, SCALE, 1, 0.05, 8);
  const QPointF move = offset(v);
  std::vector<QPointF> moved;
  moved.reserve(points.size());
  // With the centre at 50, a point at 0, scale 2 and a move of 10 this gives 50 - 100 + 10 = -40.
  // The texture coordinates stay as given, so the picture scales along with the shape.
  for (const QPointF& p : points) moved.push_back(centre + (p - centre) * s + move);
  if (preview()) {
    DrawnRegion* r =
        _register(element, part, QStringLiteral("Forma"), bounds(moved), {"background", "scale", "x", "y", "opacity"});
    r->baseline = QJsonObject{{BACKGROUND, rt::color_text(ink)}, {SCALE, 1}, {X, 0}, {Y, 0}, {OPACITY, 1}};
  }
  if (hidden(v)) return;
  canvas.draw_colored_polygon(moved, faded(colour(v, BACKGROUND, ink), opacity(v)), uvs, image);
}

RoundedOutline VisualEditor::rounded_outline(const QRectF& rect, QSizeF image_size, double radius) {
  RoundedOutline out;
  // An empty image counts as 1 by 1, which keeps the divisions below defined.
  const double iw = image_size.width() > 0 ? image_size.width() : 1.0;
  const double ih = image_size.height() > 0 ? image_size.height() : 1.0;
  // Half the shorter side is the most that fits: 200 by 80 allows 40, which makes the short ends
  // half circles. The rectangle must not have negative sides, since std::clamp needs its lower
  // bound not to exceed the upper.
  out.radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
  // The image covers the rectangle; the part shown is centred in it.
  const double scale = std::max(rect.width() / iw, rect.height() / ih);
  const QSizeF area(rect.width() / scale, rect.height() / scale);
  const QPointF area_origin((iw - area.width()) / 2, (ih - area.height()) / 2);
  const double r = out.radius;
  const QPointF centres[4] = {{rect.left() + r, rect.top() + r},
                              {rect.right() - r, rect.top() + r},
                              {rect.right() - r, rect.bottom() - r},
                              {rect.left() + r, rect.bottom() - r}};
  out.points.reserve(36);
  out.uvs.reserve(36);
  for (int corner = 0; corner < 4; ++corner) {
    for (int k = 0; k < 9; ++k) {
      // Nine points, 11.25 degrees apart, cover 90 degrees with both ends included. Corner 0 runs
      // from 180 to 270 degrees, from the left edge to the top edge, and the corners follow in the
      // order of the centres. That gives one closed outline of 36 points.
      const double a = (180.0 + 90.0 * corner + 11.25 * k) * M_PI / 180.0;
      const QPointF p = centres[corner] + QPointF(std::cos(a), std::sin(a)) * r;
      out.points.push_back(p);
      // The same scale and origin turn a point of the outline into image pixels, and dividing by
      // the image size gives coordinates from 0 to 1.
      const QPointF tex = area_origin + (p - rect.topLeft()) / scale;
      out.uvs.emplace_back(tex.x() / iw, tex.y() / ih);
    }
  }
  return out;
}

void VisualEditor::draw_rounded_image(rt::CanvasItem& element, rt::Canvas& canvas, const QImage& image,
                                      const QRectF& rect, double radius) {
  QJsonObject v;
  QString part;
  if (!_idle(element)) {
    part = part_id(element, IMAGE);
    v = values(&element, part);
  }
  QImage img = image;
  const QString design_id = v.value(IMAGE).toString();
  if (!design_id.isEmpty()) {
    // Only a design image that is there replaces the caller's.
    const QImage designed = _design_image(design_id);
    if (!designed.isNull()) img = designed;
  }
  // The sides are at least 1 when overrides apply, and "scale" is ignored, which is why it is not
  // among the properties registered below.
  const QRectF drawn = drawn_rect(v, rect, 1, false);
  const RoundedOutline outline = rounded_outline(drawn, img.size(), number(v, RADIUS, radius, 0, 300));
  if (preview()) {
    DrawnRegion* r = _register(element, part, QStringLiteral("Imagem do banner"), drawn,
                               {"image", "radius", "width", "height", "x", "y", "opacity"});
    r->baseline =
        QJsonObject{{RADIUS, radius}, {WIDTH, rect.width()}, {HEIGHT, rect.height()}, {X, 0}, {Y, 0}, {OPACITY, 1}};
    r->texture = img;
  }
  // Unlike draw_image(), a missing design image leaves the caller's picture in place, so nothing
  // is drawn only if that one is empty too.
  if (hidden(v) || img.isNull()) return;
  // White leaves the picture's colours as they are, and its alpha carries the opacity.
  canvas.draw_colored_polygon(outline.points, rt::rgba(1, 1, 1, opacity(v)), outline.uvs, img);
}

void VisualEditor::draw_progress(rt::CanvasItem& element, rt::Canvas& canvas, const QRectF& rect, double fraction,
                                 const QColor& fill) {
  static const QColor TRACK = rt::parse_color(QStringLiteral("#35102f"));
  static const QColor TRACK_BORDER = rt::parse_color(QStringLiteral("#b05091"));
  // A fixed id without a counter: two bars drawn by one element would share their overrides and
  // their region.
  const QString part = QStringLiteral("progress");
  const QJsonObject v = _idle(element) ? QJsonObject() : values(&element, part);
  const QRectF drawn = drawn_rect(v, rect, 8);
  if (preview()) {
    DrawnRegion* r = _register(
        element, part, QStringLiteral("Barra de carregamento"), drawn,
        {"width", "height", "scale", "x", "y", "background", "text_color", "border_color", "border_width", "radius"});
    r->baseline = QJsonObject{{WIDTH, rect.width()},
                              {HEIGHT, rect.height()},
                              {SCALE, 1},
                              {X, 0},
                              {Y, 0},
                              {BACKGROUND, QStringLiteral("#35102fff")},
                              {TEXT_COLOR, rt::color_text(fill)},
                              {BORDER_COLOR, QStringLiteral("#b05091ff")},
                              {BORDER_WIDTH, 2},
                              {RADIUS, 12}};
  }
  if (hidden(v)) return;
  const rt::StyleBoxFlat track = flat_box(TRACK, 12, TRACK_BORDER, 2);
  if (has_box_property(v)) {
    canvas.draw_style_box(*styled(track, v), drawn);
  } else {
    canvas.draw_style_box(track, drawn);
  }
  // The gap between track and fill is 3, or a quarter of the height for thin bars: at height 8 it
  // is 2, which leaves 4 for the fill.
  const double inset = std::min(3.0, drawn.height() / 4);
  // A fraction outside 0..1 would run the fill past the track.
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  const rt::StyleBoxFlat bar = flat_box(colour(v, TEXT_COLOR, fill), number(v, RADIUS, 10, 0, 300));
  canvas.draw_style_box(
      bar, QRectF(drawn.left() + inset, drawn.top() + inset, std::max(1.0, (drawn.width() - 2 * inset) * f),
                  std::max(1.0, drawn.height() - 2 * inset)));
}

// The given box is never changed: the result is a clone or a new flat box. Callers can therefore
// pass the same recorded box again and again without styles adding up.
rt::StyleBoxRef VisualEditor::styled(const rt::StyleBox& box, const QJsonObject& data) {
  // Only box properties restyle a box: a texture box that is merely moved or
  // resized stays the texture box it is.
  if (!has_box_property(data)) return box.clone();
  std::shared_ptr<rt::StyleBoxFlat> flat;
  if (const auto* given = dynamic_cast<const rt::StyleBoxFlat*>(&box)) {
    flat = std::make_shared<rt::StyleBoxFlat>(*given);
  } else {
    // A box of another kind cannot carry these properties, so it is replaced by a flat box with
    // default values, and its texture is gone from the result.
    flat = std::make_shared<rt::StyleBoxFlat>();
  }
  // Each property is written only if its key is there, so a flat box keeps the rest of its look.
  // Border width and radius are rounded to whole units, the padding is not.
  if (data.contains(BACKGROUND)) flat->bg_color = colour(data, BACKGROUND, flat->bg_color);
  if (data.contains(BORDER_COLOR)) flat->border_color = colour(data, BORDER_COLOR, flat->border_color);
  if (data.contains(BORDER_WIDTH)) flat->set_border_width_all(std::round(number(data, BORDER_WIDTH, 0, 0, 40)));
  if (data.contains(RADIUS)) flat->set_corner_radius_all(std::round(number(data, RADIUS, 0, 0, 300)));
  if (data.contains(PADDING)) flat->set_content_margin_all(number(data, PADDING, 0, 0, 300));
  return flat;
}

// Screen backgrounds.

bool VisualEditor::draw_background(rt::CanvasItem& widget, rt::Canvas& canvas, const QString& stage) {
  const QString base = design_keys::shared_stage(stage);
  const QJsonObject entry = _styles.value(base + QStringLiteral("/background"));
  const QRectF rect = widget.item_rect();
  const bool hidden = entry.value(QLatin1String("hidden")).toBool();
  const QString image_id = entry.value(QLatin1String("image")).toString();
  const auto cover = [&](const QImage& image) {
    if (image.isNull() || rect.isEmpty()) return;
    const QSizeF size = image.size();
    // Covers the rectangle and crops evenly: a 1000 by 500 image in 500 by 500 gives scale 1 and a
    // source that starts at x = 250. An empty image or rectangle was ruled out above, as both
    // would break the divisions.
    const double scale = std::max(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF area = rect.size() / scale;
    const QRectF source(QPointF((size.width() - area.width()) / 2, (size.height() - area.height()) / 2), area);
    // Goes through the wrapper, so the background becomes an image part of the widget, with its
    // own id and overrides.
    draw_image_region(widget, canvas, image, rect, source);
  };
  // 1. The stage's background image, over a dark fill while it is on its way.
  if (!hidden && image_id.isEmpty()) {
    const QString id = design_keys::background_id(_config, stage);
    if (!id.isEmpty()) {
      canvas.draw_rect(rect, rt::parse_color(QStringLiteral("#10182c")));
      if (_design) cover(_design->design_image(id, rect.size()));
      // Also returned while the image is missing: the dark fill then stands in for it, and the
      // screen does not draw its own background for a moment.
      return true;
    }
  }
  // 2-4. Nothing of the entry to draw: the screen draws its own.
  if (entry.isEmpty()) return false;
  if (hidden) return true;
  // An entry with only other keys, such as the "padding" read by stage_safe_padding(), says
  // nothing about the look.
  if (!entry.contains(BACKGROUND) && !entry.contains(QLatin1String("text_color")) && image_id.isEmpty() &&
      !entry.contains(QLatin1String("opacity"))) {
    return false;
  }
  // 5-6. The entry's image, then its gradient over it.
  const QColor top = colour(entry, BACKGROUND, rt::parse_color(QStringLiteral("#57174b")));
  // Without a "text_color" both ends are the same and the gradient is a plain colour.
  const QColor bottom = colour(entry, QStringLiteral("text_color"), top);
  if (!image_id.isEmpty() && _design) cover(_design->design_image(image_id, rect.size()));
  // Kept per shared stage and reused without comparing colours. A changed entry shows only after
  // its strip has been removed from _gradients.
  auto gradient = _gradients.find(base);
  if (gradient == _gradients.end()) {
    const double opacity = number(entry, QStringLiteral("opacity"), 1, 0, 1);
    // A narrow strip is enough, because the colour changes only from top to bottom and the canvas
    // stretches it over the rectangle. Row 0 is the top colour, row 51 is a fifth of the way and
    // row 255 is the bottom colour.
    QImage img(2, 256, QImage::Format_RGBA8888);
    for (int y = 0; y < 256; ++y) {
      QColor c = rt::mixed(top, bottom, y / 255.0);
      c.setAlphaF(c.alphaF() * opacity);
      img.setPixelColor(0, y, c);
      img.setPixelColor(1, y, c);
    }
    gradient = _gradients.insert(base, img);
  }
  canvas.draw_texture_rect(gradient.value(), rect);
  return true;
}

}  // namespace zbk
