// The draw pass of the board view: one of three looks (procedural, floor,
// art) chosen by the skin's pictures, every primitive through the board's pen
// so the design layer sees and overrides its parts.
#include <QJsonObject>
#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/board_definition.h"
#include "game/view/board_pen.h"
#include "game/view/board_view.h"
#include "kit/design_tokens.h"
#include "kit/ui_kit.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/render_target.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "services/visual_editor.h"

namespace zbk {

namespace {

using std::numbers::pi;

const QColor WHITE = rt::rgba(1, 1, 1);
const QColor CREAM = rt::parse_color(QStringLiteral("#fff4e0"));
const QColor RIM = rt::parse_color(QStringLiteral("#252534"));
const QColor ARROW_ON = rt::parse_color(QStringLiteral("#3ee05a"));
const QColor ARROW_OFF = rt::rgba(0.6, 0.6, 0.6);

QColor black(double a) {
  return rt::rgba(0, 0, 0, a);
}

// Scales the alpha the colour already has instead of replacing it, so a shade keeps its own
// strength when its group fades: black at 0.16 under an opacity of 0.5 comes out at 0.08.
QColor alpha_times(const QColor& c, double a) {
  return rt::with_alpha(c, c.alphaF() * a);
}

// Whole pixels, truncated.
int px(double v) {
  // The floor of 1 keeps corner radii and font sizes usable at small units: 0.8 * 30 gives 24,
  // while 0.3 gives 1 and not 0.
  return std::max(1, static_cast<int>(v));
}

QRectF grown(const QRectF& r, double g) {
  return r.adjusted(-g, -g, g, g);
}

// Two points that coincide give a zero vector instead of a division by zero; offsets built from it
// then simply vanish.
QPointF unit_vector(QPointF v) {
  const double len = std::hypot(v.x(), v.y());
  return len > 1e-9 ? v / len : QPointF(0, 0);
}

// The cell steps below read only the colours, the border and the text. Place and size reach them
// through cell_rect, which has already applied its overrides.
const QStringList CELL_PROPERTIES = {"background", "text_color", "border_color", "border_width", "text", "font_size",
                                     "x",          "y",          "width",        "height",       "scale"};
const QStringList SEAT_PROPERTIES = {"background", "border_color", "border_width", "opacity"};

// What the editor may change on a seat group (a base or the prisoners' seats):
// read once, the baseline registered for the inspector.
struct SeatLook {
  QColor col;
  QColor rim;
  double opacity = 1;
  bool hidden = false;
  QJsonObject values;
};

// The part is registered before "hidden" is read, so a hidden group still reaches the design
// layer. The border width is left to the caller, because its upper limit depends on the radius
// drawn: R / 4 for a base, 0.4 * r for a prison seat.
SeatLook seat_look(BoardPen& pen, const QString& part, const QString& label, const QRectF& area, QColor fallback,
                   double border_default) {
  SeatLook look;
  look.values = pen.values(part);
  look.col = VisualEditor::colour(look.values, QStringLiteral("background"), fallback);
  // Any alpha in the background colour is dropped, which leaves "opacity" as the one value that
  // makes a group translucent.
  look.col.setAlphaF(1.0);
  look.rim = VisualEditor::colour(look.values, QStringLiteral("border_color"), RIM);
  look.opacity = VisualEditor::number(look.values, QStringLiteral("opacity"), 1, 0, 1);
  if (DrawnRegion* region = pen.register_part(part, label, area, SEAT_PROPERTIES)) {
    region->baseline = QJsonObject{{"background", rt::color_text(look.col)},
                                   {"border_color", rt::color_text(look.rim)},
                                   {"border_width", border_default},
                                   {"opacity", 1}};
  }
  look.hidden = look.values.value(QStringLiteral("hidden")).toBool(false);
  return look;
}

// How a base is drawn.
enum BaseForm { BASE_FULL, BASE_TINTED, BASE_IMAGE };

}  // namespace

// What the steps of one pass share.
struct BoardView::Pass {
  BoardPen& pen;
  BoardSkin skin;
  QRectF board;
  // Pixels per board unit, taken from the view's unit at the start of the pass; nearly every
  // length below is a fraction of it.
  double u = 0;
  // Strength of the cell shading, a plain factor and not a length. At zero _fill_cell paints flat
  // and _draw_centre leaves out its light.
  double bevel = 0;
  // Visible thickness of the board body, in pixels.
  double depth = 0;
  bool low = false;
  QFont font = QFont();
};

void BoardView::draw(rt::Canvas& canvas) {
  BoardPen pen(*this, canvas);
  // 1. A new pass for the design layer.
  pen.begin();
  // 2. The tinted bases are collected anew.
  _tinted.clear();
  // 3. The cached image, while the cache is allowed and has one.
  if (_cache_allowed()) {
    // Read before _render_cache, so this pass chooses between image and live drawing by the state
    // it started with. While no image is ready, the code below draws the board live.
    const bool was_ready = _cache_ready;
    // A pass that only shows a fresh image must not ask for another, or each render would lead to
    // the next. Without an image, a request already pending is not repeated.
    if (!_show_only && (was_ready || !_render_pending)) _render_cache();
    _show_only = false;
    if (was_ready) {
      if (_tint_layer) _tint_layer->set_discs({});
      const QImage& img = _target->image();
      // Image pixels are divided by the cache scale to get element pixels: 1800 pixels rendered at
      // 1.5 are shown 1200 wide. The negative padding then puts the image's margin outside the
      // element's origin.
      const QSizeF shown(img.width() / _cache_k, img.height() / _cache_k);
      pen.image(img, QRectF(QPointF(-_cache_pad, -_cache_pad), shown));
      return;
    }
  }
  _show_only = false;
  _draw_board(pen);
  // Has to follow _draw_board, since _draw_base fills the list during that call. When the unit is
  // too small to draw, the layer gets an empty list and keeps no old discs.
  if (_tint_layer) _tint_layer->set_discs(_tinted);
}

void BoardView::_draw_board(BoardPen& pen) {
  // 4. Too small to draw.
  if (unit < MIN_UNIT) return;
  // 5. The skin and the board's square.
  Pass p{pen, drawn_skin(), board_rect(), unit};
  // Records the skin this pass takes. A pass that ends at the unit check above leaves the earlier
  // signature in place.
  _skin_signature = p.skin.signature();
  p.font = ui::UIKit::title_font();
  // 6-8. The look.
  if (!p.skin.floor.isNull() || !p.skin.cell_tex.isNull()) {
    // A cell picture alone is enough for this look, even with no floor picture, and either of the
    // two wins over an art picture.
    _draw_floor(p);
  } else if (!p.skin.art.isNull()) {
    _draw_art(p);
  } else {
    _draw_procedural(p);
  }
}

// Procedural look.

void BoardView::_draw_procedural(Pass& p) {
  // Paints from back to front: body, texture, player areas, track, home columns, centre. The order
  // matters where shapes overlap; the track cells, for instance, go over the entry arrows. Without
  // a configuration the raised look is used with the default values given here.
  const GameConfig* config = GameConfig::instance();
  const Settings* settings = Settings::instance();
  const bool premium = config ? config->b(QStringLiteral("ui.board.premium"), true) : true;
  p.low = settings && settings->effects_quality() == QLatin1String("LOW");
  // Depth grows with the unit and bevel does not. At 30 pixels per unit the defaults give a depth
  // of 11.4 pixels and a bevel of 0.6, or 0.3 at low effects quality.
  p.depth = premium ? (config ? config->f(QStringLiteral("ui.board.depth"), 0.38) : 0.38) * p.u : 0.0;
  p.bevel = premium ? (config ? config->f(QStringLiteral("ui.board.bevel"), 0.6) : 0.6) * (p.low ? 0.5 : 1.0) : 0.0;

  if (premium) {
    _draw_raised_body(p);
  } else {
    _draw_flat_body(p);
  }
  // Inset by a tenth of a unit to stay off the board's edge, and painted before the cells so that
  // they cover it.
  if (!p.skin.texture.isNull())
    p.pen.image(p.skin.texture, grown(p.board, -0.1 * p.u), rt::with_alpha(WHITE, p.skin.texture_opacity));
  for (int arm = 0; arm < 4; ++arm) {
    _draw_base(p, arm, BASE_FULL);
    _draw_prison_seats(p, arm);
    _draw_entry_arrow(p, arm);
  }
  for (int g = 0; g < BoardDefinition::TRACK_LEN; ++g) _draw_track_cell(p, _board->track_cell(g));
  for (int arm = 0; arm < 4; ++arm) {
    for (int i = 1; i < BoardDefinition::HOME_LEN; ++i) _draw_home_cell(p, _board->home_cell(arm, i));
  }
  _draw_centre(p);
  if (_debug_view) _draw_debug(p);
}

void BoardView::_draw_flat_body(Pass& p) {
  const double u = p.u;
  // The shadow reaches further down than up. At 30 pixels per unit it grows 4.5 pixels on each
  // side plus 10.5 at the bottom, while the frame over it grows 3.6, so 11.4 pixels show below and
  // 0.9 elsewhere.
  p.pen.fill_box(grown(p.board, 0.15 * u).adjusted(0, 0, 0, 0.35 * u), black(0.35), px(0.8 * u));
  p.pen.fill_box(grown(p.board, 0.12 * u), p.skin.frame, px(0.7 * u));
  p.pen.fill_box(p.board, p.skin.board, px(0.6 * u));
}

void BoardView::_draw_raised_body(Pass& p) {
  const double u = p.u;
  const QRectF outer = grown(p.board, 0.12 * u);
  const int rad = px(0.7 * u);
  // 1. Shadows.
  if (!p.low) {
    const double alphas[3] = {0.16, 0.12, 0.08};
    for (int i = 0; i < 3; ++i) {
      // The three boxes grow by 0.15, 0.37 and 0.59 units while their alpha falls. They overlap,
      // so the shadow is darkest next to the frame and fades outwards. The radius grows by the
      // same amount, which keeps the corners concentric.
      const double g = u * (0.15 + 0.22 * i);
      p.pen.fill_box(grown(outer, g).adjusted(0, 0, 0, p.depth + 0.25 * u), black(alphas[i]), rad + g);
    }
  } else {
    p.pen.fill_box(grown(outer, 0.15 * u).adjusted(0, 0, 0, p.depth + 0.2 * u), black(0.3), rad);
  }
  // 2. Thickness.
  if (p.depth > 0.5) {
    // The lower and darker slab goes first, then the nearer one, then the frame over both. With a
    // depth of 11.4 pixels they sit 11.4 and 6.27 pixels down, leaving two bands visible under the
    // frame. Half a pixel or less is not worth drawing.
    p.pen.fill_box(outer.translated(0, p.depth), rt::darkened(p.skin.frame, 0.5), rad);
    p.pen.fill_box(outer.translated(0, 0.55 * p.depth), rt::darkened(p.skin.frame, 0.32), rad);
  }
  // 3. The frame, its sheen and the light on its top edge.
  p.pen.fill_box(outer, p.skin.frame, rad);
  // A corner of radius 0.7 units cuts about 0.205 units into the square, so a rectangle inset by
  // 0.3 stays inside the rounded frame. The board's own sheen below relies on the same margin with
  // a radius of 0.6.
  p.pen.sheen(grown(outer, -0.3 * u), rt::lightened(p.skin.frame, 0.28), rt::darkened(p.skin.frame, 0.18), 0.9);
  const double top = outer.top() + 0.06 * u;
  // Starts and ends one corner radius in, so the light lies on the straight part of the edge and
  // does not stick out past the rounding.
  p.pen.line(QPointF(outer.left() + rad, top), QPointF(outer.right() - rad, top), rt::rgba(1, 1, 1, 0.35),
             std::max(1.0, 0.06 * u));
  // 4. The lip, the board and its sheen.
  p.pen.fill_box(grown(p.board, 0.03 * u), rt::darkened(p.skin.board, 0.25), px(0.6 * u));
  p.pen.fill_box(p.board, p.skin.board, px(0.6 * u));
  p.pen.sheen(grown(p.board, -0.3 * u), rt::lightened(p.skin.board, 0.1), rt::darkened(p.skin.board, 0.08), 0.8);
}

// Light falls from the top left: the top and left strips are white, the bottom and right ones
// black. With a bevel of 0.6 their alphas are 0.192, 0.096, 0.096 and 0.054. A 60 by 30 cell gets
// strips 3 pixels high and 2.4 wide.
void BoardView::_fill_cell(Pass& p, const QRectF& r, const QColor& fill) {
  if (p.bevel <= 0.01) {
    p.pen.fill_rect(r, fill);
    return;
  }
  const double b = p.bevel;
  p.pen.sheen(r, rt::lightened(fill, 0.14 * b), rt::darkened(fill, 0.12 * b), 1.0);
  const double w = std::max(1.0, 0.1 * std::min(r.width(), r.height()));
  p.pen.fill_rect(QRectF(r.left(), r.top(), r.width(), w), rt::rgba(1, 1, 1, 0.32 * b));
  p.pen.fill_rect(QRectF(r.left(), r.top(), 0.8 * w, r.height()), rt::rgba(1, 1, 1, 0.16 * b));
  p.pen.fill_rect(QRectF(r.left(), r.bottom() - w, r.width(), w), black(0.16 * b));
  p.pen.fill_rect(QRectF(r.right() - 0.8 * w, r.top(), 0.8 * w, r.height()), black(0.09 * b));
}

namespace {

QString cell_label(const BoardCell& c) {
  return QStringLiteral("Casa · ") + c.id + QStringLiteral(" · ") + c.label;
}

// Also decides how the floor and art looks treat a track cell: these types are drawn in full over
// the picture, the others get only their text. A type added here changes all three looks.
bool coloured_cell(const BoardCell& c) {
  return c.type == BoardCell::START_FICHA || c.type == BoardCell::FICHA_10 || c.type == BoardCell::FICHA_15;
}

}  // namespace

void BoardView::_draw_track_cell(Pass& p, const BoardCell& cell) {
  const QString part = QStringLiteral("cell:") + cell.id;
  const QRectF r = cell_rect(cell);
  // Registered before the hidden check, so a cell the designer has hidden is still known to the
  // design layer.
  p.pen.register_part(part, cell_label(cell), r, CELL_PROPERTIES);
  const QJsonObject v = p.pen.values(part);
  if (v.value(QStringLiteral("hidden")).toBool(false)) return;
  // 1-2. Fill and text colour, then the designer's.
  const bool coloured = coloured_cell(cell);
  QColor fill = coloured ? _arm_color(cell.visual_arm) : p.skin.cell;
  // The start cell is filled with the arm's colour too, but keeps the skin's text colour; only the
  // other two coloured types switch to white.
  QColor ink = cell.type == BoardCell::FICHA_10 || cell.type == BoardCell::FICHA_15 ? WHITE : p.skin.text;
  fill = VisualEditor::colour(v, QStringLiteral("background"), fill);
  ink = VisualEditor::colour(v, QStringLiteral("text_color"), ink);
  // 3. Ordinary cells are bevelled; the arm's coloured ones are flat.
  if (coloured) {
    p.pen.fill_rect(r, fill);
  } else {
    _fill_cell(p, r, fill);
  }
  // 4. The start cell's diamond.
  if (cell.type == BoardCell::START_FICHA) {
    // Half the diamond's diagonal: a cell 30 pixels across its shorter side gets a diamond 18
    // pixels from tip to tip. It is painted before the border and the text, which therefore stay
    // on top.
    const double h = 0.3 * std::min(r.width(), r.height());
    const QPointF c = r.center();
    p.pen.fill_polygon({c + QPointF(0, -h), c + QPointF(h, 0), c + QPointF(0, h), c + QPointF(-h, 0)}, WHITE);
  }
  // 5. Border.
  p.pen.stroke_rect(r, VisualEditor::colour(v, QStringLiteral("border_color"), p.skin.line),
                    VisualEditor::number(v, QStringLiteral("border_width"), std::max(1.0, 0.05 * p.u), 0, 40));
  // 6. Text.
  const QJsonValue over = v.value(QStringLiteral("text"));
  // An override that is an empty string counts as a text and blanks the cell. Only a missing or
  // non-string value falls back to the cell's own label.
  const QString text = over.isString() ? over.toString() : cell.label;
  if (text.isEmpty()) return;
  double size = 0.62 * p.u;
  bool upright = false;
  bool shadow = false;
  if (cell.type == BoardCell::FICHA_15) {
    size = 0.66 * p.u;
    // Text turns only in a clearly tall cell: 30 by 90 turns it, 30 by 42 is just at the limit and
    // does not.
    upright = r.height() > 1.4 * r.width();
    shadow = true;
  } else if (cell.type == BoardCell::FICHA_10) {
    size = 0.66 * p.u;
    shadow = true;
  }
  const int font_size = static_cast<int>(VisualEditor::number(v, QStringLiteral("font_size"), px(size), 6, 200));
  _draw_cell_text(p, r, text, font_size, ink, upright, shadow);
}

void BoardView::_draw_home_cell(Pass& p, const BoardCell& cell) {
  const QString part = QStringLiteral("cell:") + cell.id;
  const QRectF r = cell_rect(cell);
  p.pen.register_part(part, cell_label(cell), r, CELL_PROPERTIES);
  const QJsonObject v = p.pen.values(part);
  if (v.value(QStringLiteral("hidden")).toBool(false)) return;
  // The skin's tint sets how far the plain cell colour moves towards the owner's. Unlike the
  // coloured track cells, home cells go through _fill_cell and so take the bevel.
  const QColor fill = VisualEditor::colour(v, QStringLiteral("background"),
                                           rt::mixed(p.skin.cell, _arm_color(cell.owner), p.skin.tint));
  _fill_cell(p, r, fill);
  p.pen.stroke_rect(r, VisualEditor::colour(v, QStringLiteral("border_color"), p.skin.line),
                    VisualEditor::number(v, QStringLiteral("border_width"), std::max(1.0, 0.05 * p.u), 0, 40));
  const QJsonValue over = v.value(QStringLiteral("text"));
  const QString text = over.isString() ? over.toString() : cell.label;
  if (text.isEmpty()) return;
  const int font_size = static_cast<int>(VisualEditor::number(v, QStringLiteral("font_size"), px(0.66 * p.u), 6, 200));
  _draw_cell_text(p, r, text, font_size, VisualEditor::colour(v, QStringLiteral("text_color"), p.skin.text),
                  r.height() > 1.4 * r.width(), true);
}

void BoardView::_draw_cell_text_only(Pass& p, const BoardCell& cell) {
  const QString part = QStringLiteral("cell:") + cell.id;
  const QRectF r = cell_rect(cell);
  p.pen.register_part(part, cell_label(cell), r, CELL_PROPERTIES);
  const QJsonObject v = p.pen.values(part);
  if (v.value(QStringLiteral("hidden")).toBool(false)) return;
  // The floor or art picture already shows the cell, so a fill is painted only if the designer set
  // one; a default fill would cover the picture.
  if (v.contains(QStringLiteral("background")))
    p.pen.fill_rect(r, VisualEditor::colour(v, QStringLiteral("background"), p.skin.cell));
  const QJsonValue over = v.value(QStringLiteral("text"));
  const QString text = over.isString() ? over.toString() : cell.label;
  if (text.isEmpty()) return;
  const int font_size = static_cast<int>(VisualEditor::number(v, QStringLiteral("font_size"), px(0.62 * p.u), 6, 200));
  _draw_cell_text(p, r, text, font_size, VisualEditor::colour(v, QStringLiteral("text_color"), p.skin.text), false,
                  true);
}

void BoardView::_draw_cell_text(Pass& p, const QRectF& r, const QString& text, int size, const QColor& color,
                                bool upright, bool shadow) {
  // Fitted to 88 % of the cell's run, never below 6 px.
  const double room = 0.88 * (upright ? r.height() : r.width());
  double width = rt::Canvas::string_size(p.font, text, size).width();
  // A 30 pixel run leaves 26.4 pixels of room, so text 40 wide at size 18 drops to 11 (11.88
  // truncated). The width is measured again because the centring below depends on it. At the floor
  // of 6 a long text may still be wider than the cell.
  if (width > room && width > 0) {
    size = std::max(6, static_cast<int>(size * room / width));
    width = rt::Canvas::string_size(p.font, text, size).width();
  }
  // Text is placed by its baseline, so centring needs half the difference of ascent and descent:
  // with 15 and 5 the baseline goes 5 pixels below the centre.
  const double drop = (rt::Canvas::ascent(p.font, size) - rt::Canvas::descent(p.font, size)) / 2.0;
  // Upright text reads bottom to top: a quarter turn counter-clockwise about the centre.
  p.pen.transform(r.center(), upright ? -pi / 2 : 0.0);
  const QPointF at(-width / 2.0, drop);
  // The offset is in the turned frame, so under upright text the shadow falls to the right and not
  // below.
  if (shadow) p.pen.text(p.font, at + QPointF(0, 1.5), text, size, black(0.25));
  p.pen.text(p.font, at, text, size, color);
  // Puts the pen back to the element's own pixels; otherwise everything drawn afterwards would be
  // placed relative to this cell's centre and turned with it.
  p.pen.transform();
}

// Player areas.

void BoardView::_draw_entry_arrow(Pass& p, int arm) {
  const double u = p.u;
  const QPointF base = to_local_pos(BoardDefinition::outside_area_center(arm));
  const QPointF start = to_local_pos(_board->track_cell(BoardDefinition::start_global(arm)).position);
  const QPointF d = unit_vector(start - base);
  const double R = BoardDefinition::outside_area_radius() * u;
  // The shaft begins 0.35 units outside the base disc and stops 0.8 units before the start cell's
  // centre. The head adds 0.45, so the tip ends 0.35 units short of that centre.
  const QPointF a = base + d * (R + 0.35 * u);
  const QPointF b = start - d * (0.8 * u);
  // With this little room between base and start cell the arrow is left out altogether.
  if (QLineF(a, b).length() <= 0.6 * u) return;
  const QColor col = is_active(arm) ? ARROW_ON : ARROW_OFF;
  // The dark line lies under the coloured one and is wider by 0.07 units on each side, which gives
  // the shaft its outline.
  p.pen.line(a, b, black(0.6), 0.34 * u);
  p.pen.line(a, b, col, 0.2 * u);
  const QPointF n(-d.y(), d.x());
  const std::vector<QPointF> head = {b + d * (0.45 * u), b + n * (0.36 * u), b - n * (0.36 * u)};
  p.pen.fill_polygon(head, col);
  p.pen.polyline(head, black(0.6), 0.06 * u, true);
}

void BoardView::_draw_base(Pass& p, int arm, int form) {
  const double u = p.u;
  const QString part = QStringLiteral("outside_base:") + QString::number(arm);
  const QPointF c = to_local_pos(BoardDefinition::outside_area_center(arm));
  const double R = BoardDefinition::outside_area_radius() * u;
  const QRectF square(c.x() - R, c.y() - R, 2 * R, 2 * R);
  const double border_default = std::max(2.0, 0.09 * u);
  const SeatLook look =
      seat_look(p.pen, part, QStringLiteral("Base de entrada das peças"), square, _arm_color(arm), border_default);
  if (look.hidden) return;
  const QJsonObject& v = look.values;
  const QColor col = look.col;
  const QColor rim = look.rim;
  const double opacity = look.opacity;
  // Every colour of the base passes through this, so the whole group fades together under the
  // designer's opacity.
  const auto a = [opacity](const QColor& k, double alpha = 1.0) { return alpha_times(k, alpha * opacity); };
  const int slot_count = std::max(0, _pieces_per_player);

  // The picture stands for the complete base: it is tinted four fifths of the way from white to
  // the arm's colour, and no slot rings are added.
  if (form == BASE_IMAGE) {
    p.pen.image(p.skin.base_tex, square, a(rt::mixed(WHITE, col, 0.8)));
    return;
  }
  if (form == BASE_TINTED) {
    p.pen.arc(c, R - 0.06 * u, 0.0, 2 * pi, 73, a(rt::darkened(col, 0.35), 0.9), std::max(2.0, 0.1 * u));
    for (int k = 0; k < slot_count; ++k) {
      const QPointF s = outside_slot(arm, k, _pieces_per_player);
      p.pen.fill_circle(s, 0.46 * u, a(black(0.16)));
      p.pen.arc(s, 0.46 * u, 0.0, 2 * pi, 33, a(black(0.45)), std::max(1.0, 0.05 * u));
    }
    // The coloured disc itself is not painted here, only its outline and slots. It is queued with
    // its centre, radius and colour, and draw hands the queue to the tinted-base layer once the
    // board is done.
    _tinted.push_back(TintedBase{c, R, a(col, 0.88)});
    return;
  }
  // Full: soft shadow, rim, faces and the slot rings.
  for (const double grow : {0.09, 0.14, 0.19})
    p.pen.fill_circle(c + QPointF(0, 0.14 * u), R + grow * u, a(black(0.09)));
  // Painted from the outside in, each disc leaving a ring of the one before it visible. Changing
  // the order would bury the smaller discs.
  p.pen.fill_circle(c + QPointF(0, 0.09 * u), R + 0.07 * u, a(rt::darkened(rim, 0.25)));
  p.pen.fill_circle(c, R, a(rim));
  const double border = VisualEditor::number(v, QStringLiteral("border_width"), border_default, 0, R / 4);
  p.pen.fill_circle(c, std::max(1.0, R - border), a(rt::mixed(col, WHITE, 0.28)));
  p.pen.fill_circle(c, 0.88 * R, a(rt::darkened(col, 0.2)));
  p.pen.fill_circle(c, 0.83 * R, a(rt::mixed(col, CREAM, 0.58)));
  p.pen.arc(c, 0.92 * R, 0.95 * pi, 1.8 * pi, 32, a(WHITE, 0.7), std::max(1.5, 0.06 * u));
  p.pen.arc(c, 0.85 * R, 0.0, 2 * pi, 65, a(rt::darkened(col, 0.35)), std::max(1.0, 0.05 * u));
  for (int k = 0; k < slot_count; ++k) {
    const QPointF s = outside_slot(arm, k, _pieces_per_player);
    p.pen.fill_circle(s, 0.46 * u, a(rt::darkened(col, 0.12), 0.35));
    p.pen.arc(s, 0.46 * u, 0.0, 2 * pi, 33, a(rt::darkened(col, 0.45), 0.6), std::max(1.0, 0.05 * u));
  }
}

void BoardView::_draw_prison_seats(Pass& p, int arm) {
  const int n = _prison_counts[static_cast<size_t>(arm)];
  // An arm without prisoners returns before registering, so its seats are no part of the design
  // layer until the first prisoner arrives. The arm must be 0 to 3, as it indexes the counts
  // directly.
  if (n <= 0) return;
  const double u = p.u;
  const QString part = QStringLiteral("prison_seats:") + QString::number(arm);
  // The seat size depends on how many prisoners share the band, and rims, shadows and highlights
  // below are fractions of this radius rather than of the unit.
  const double r = BoardDefinition::prison_seat_radius(n) * u;
  const double border_default = std::max(1.5, 0.16 * r);
  const QRectF band = BoardDefinition::prison_area_rect(arm);
  // Turning the board for the local seat can move the band's top-left corner to another corner on
  // screen. Normalizing swaps the edges back so that width and height are not negative.
  const QRectF on_screen = QRectF(to_local_pos(band.topLeft()), to_local_pos(band.bottomRight())).normalized();
  const SeatLook look =
      seat_look(p.pen, part, QStringLiteral("Assentos dos presos"), on_screen, _arm_color(arm), border_default);
  if (look.hidden) return;
  const QJsonObject& v = look.values;
  const QColor col = look.col;
  const QColor rim = look.rim;
  const double opacity = look.opacity;
  const auto a = [opacity](const QColor& k, double alpha = 1.0) { return alpha_times(k, alpha * opacity); };
  const double border = VisualEditor::number(v, QStringLiteral("border_width"), border_default, 0, 0.4 * r);
  for (int k = 0; k < n; ++k) {
    const QPointF s = prison_slot(arm, k, n);
    for (const double grow : {1.12, 1.22}) p.pen.fill_circle(s + QPointF(0, 0.22 * r), grow * r, a(black(0.12)));
    p.pen.fill_circle(s + QPointF(0, 0.14 * r), 1.1 * r, a(rt::darkened(rim, 0.25)));
    p.pen.fill_circle(s, r, a(rim));
    p.pen.fill_circle(s, std::max(1.0, r - border), a(rt::mixed(col, WHITE, 0.2)));
    p.pen.fill_circle(s, 0.72 * r, a(rt::mixed(col, CREAM, 0.58)));
    p.pen.arc(s, 0.86 * r, 0.95 * pi, 1.8 * pi, 24, a(WHITE, 0.7), std::max(1.0, 0.12 * r));
  }
  // The caption, beyond the band on the corner's side.
  const QString caption = n <= 4 ? QStringLiteral("Presos") : QStringLiteral("Presos x%1").arg(n);
  // Above four the caption carries the count and gets smaller to make up for it. At 30 pixels per
  // unit, four prisoners give "Presos" at size 16 and five give "Presos x5" at size 12.
  const int size = px((n <= 4 ? 0.55 : 0.42) * u);
  // Chosen by the board's brightness: the skin's text colour on a light board, white on a dark
  // one.
  const QColor ink = rt::luminance(p.skin.board) > 0.5 ? p.skin.text : WHITE;
  // The direction is turned to the arm in board units and mapped to pixels afterwards, so the
  // caption moves with its arm while its letters stay level.
  const QPointF dir = BoardDefinition::rotate_arm(BoardDefinition::corner_dir(), arm);
  const QPointF at = to_local_pos(BoardDefinition::outside_area_center(arm) + dir * (BoardDefinition::PRISON_R + 1.4));
  const double width = rt::Canvas::string_size(p.font, caption, size).width();
  const double drop = (rt::Canvas::ascent(p.font, size) - rt::Canvas::descent(p.font, size)) / 2.0;
  const QPointF base_line(at.x() - width / 2.0, at.y() + drop);
  const double off = std::max(1.0, 0.05 * u);
  p.pen.text(p.font, base_line + QPointF(off, off), caption, size, black(0.55));
  p.pen.text(p.font, base_line, caption, size, ink);
}

// Centre.

void BoardView::_draw_centre(Pass& p) {
  const double u = p.u;
  const double w = BoardDefinition::MID_W / 2.0;
  const QPointF centre = to_local_pos(QPointF(0, 0));
  const QPointF light = ui::DesignTokens::LIGHT;
  for (int arm = 0; arm < 4; ++arm) {
    // Each arm's triangle is the bottom edge of the middle square turned to that arm, closed at
    // the centre.
    const QPointF e1 = to_local_pos(BoardDefinition::rotate_arm(QPointF(-w, w), arm));
    const QPointF e2 = to_local_pos(BoardDefinition::rotate_arm(QPointF(w, w), arm));
    const QPointF mid = (e1 + e2) / 2.0;
    QColor col = _arm_color(arm);
    if (p.bevel > 0.01) {
      const QPointF dir = unit_vector(mid - centre);
      // The side facing the light gets lighter and the opposite one darker by the same amount.
      // With a bevel of 0.6 and a dot product of 0.7, k is 0.0756; at -0.7 the colour is darkened
      // by 0.0756. The floor and art looks set the bevel to zero and keep the plain colour.
      const double k = 0.18 * p.bevel * (dir.x() * light.x() + dir.y() * light.y());
      col = k >= 0 ? rt::lightened(col, k) : rt::darkened(col, -k);
    }
    p.pen.fill_polygon({e1, e2, centre}, col);
    // The lighter inner triangle keeps clear of the edges: two corners move 12 % towards the
    // centre, the third sits a quarter of the way from the centre to the outer edge.
    const QPointF i1 = e1 + (centre - e1) * 0.12;
    const QPointF i2 = e2 + (centre - e2) * 0.12;
    const QPointF ic = centre + (mid - centre) * 0.25;
    p.pen.fill_polygon({i1, i2, ic}, rt::lightened(col, 0.12));
    p.pen.polyline({e1, e2, centre}, p.skin.line, std::max(1.0, 0.05 * u), true);
    // The arm's "X", with a soft shadow under it.
    const QPointF at = to_local_pos(BoardDefinition::rotate_arm(QPointF(0, 0.62 * w), arm));
    const int size = px(u * std::min(1.05, 0.4 * BoardDefinition::MID_W));
    const QString x = QStringLiteral("X");
    const double width = rt::Canvas::string_size(p.font, x, size).width();
    const double drop = (rt::Canvas::ascent(p.font, size) - rt::Canvas::descent(p.font, size)) / 2.0;
    const QPointF base_line(at.x() - width / 2.0, at.y() + drop);
    p.pen.text(p.font, base_line + QPointF(0, 2), x, size, black(0.3));
    p.pen.text(p.font, base_line, x, size, WHITE);
  }
  const QPointF c0 = to_local_pos(QPointF(-w, -w));
  const QPointF c1 = to_local_pos(QPointF(w, -w));
  const QPointF c2 = to_local_pos(QPointF(w, w));
  const QPointF c3 = to_local_pos(QPointF(-w, w));
  const double lw = std::max(1.5, 0.07 * u);
  // The diagonals and the outline wait until all four triangles are filled, because a neighbour
  // filled later would cover half of a line on the shared edge.
  p.pen.line(c0, c2, p.skin.line, lw);
  p.pen.line(c1, c3, p.skin.line, lw);
  p.pen.polyline({c0, c1, c2, c3}, p.skin.line, lw, true);
}

// Floor look.

void BoardView::_draw_floor(Pass& p) {
  const double u = p.u;
  // With no bevel, _draw_centre shows plain colours when it is called from this look.
  p.bevel = 0;
  p.depth = 0;
  p.pen.fill_box(grown(p.board, 0.15 * u).adjusted(0, 0, 0, 0.3 * u), black(0.3), px(0.7 * u));
  if (!p.skin.floor.isNull()) {
    p.pen.image(p.skin.floor, p.board);
  } else {
    p.pen.fill_box(p.board, p.skin.board, px(0.6 * u));
  }
  // A base picture brings the bases in by itself, even where the overlay setting is off.
  const bool bases = art_overlay(p.skin, QStringLiteral("bases")) || !p.skin.base_tex.isNull();
  const bool prison = art_overlay(p.skin, QStringLiteral("prison"));
  for (int g = 0; g < BoardDefinition::TRACK_LEN; ++g) {
    const BoardCell& cell = _board->track_cell(g);
    if (coloured_cell(cell)) {
      // Coloured cells get their full fill and border in place of the cell picture.
      _draw_track_cell(p, cell);
      continue;
    }
    if (!p.skin.cell_tex.isNull()) p.pen.image(p.skin.cell_tex, cell_rect(cell));
    _draw_cell_text_only(p, cell);
  }
  const bool solid = p.skin.base_style == QLatin1String("SOLID");
  for (int arm = 0; arm < 4; ++arm) {
    for (int i = 1; i < BoardDefinition::HOME_LEN; ++i) {
      const BoardCell& cell = _board->home_cell(arm, i);
      if (!p.skin.cell_tex.isNull()) {
        p.pen.image(p.skin.cell_tex, cell_rect(cell), rt::mixed(WHITE, _arm_color(arm), 0.75));
      } else {
        p.pen.fill_rect(cell_rect(cell), rt::with_alpha(_arm_color(arm), 0.6));
      }
      _draw_cell_text_only(p, cell);
    }
    // The picture comes first, then the skin's style: "SOLID" gives the full base, anything else
    // the tinted one.
    if (bases) _draw_base(p, arm, !p.skin.base_tex.isNull() ? BASE_IMAGE : solid ? BASE_FULL : BASE_TINTED);
    if (prison) _draw_prison_seats(p, arm);
  }
  // A centre picture replaces the drawn centre whatever the overlay setting says. It covers a
  // square of MID_W units around the element's centre and is not turned with the view.
  if (!p.skin.center_tex.isNull()) {
    const double w = BoardDefinition::MID_W / 2.0;
    const QPointF centre(size().width() / 2.0, size().height() / 2.0);
    p.pen.image(p.skin.center_tex, QRectF(centre - QPointF(w, w) * u, centre + QPointF(w, w) * u));
  } else if (art_overlay(p.skin, QStringLiteral("center"))) {
    _draw_centre(p);
  }
}

// Art look.

void BoardView::_draw_art(Pass& p) {
  const double u = p.u;
  p.bevel = 0;
  p.depth = 0;
  p.pen.fill_box(grown(p.board, 0.15 * u).adjusted(0, 0, 0, 0.3 * u), black(0.3), px(0.7 * u));
  // The picture shows arm 0 at its bottom edge, so it turns with the view.
  const QSizeF half(p.board.width() / 2.0, p.board.height() / 2.0);
  // Moves the origin to the board's centre, which is why the picture's rectangle starts at minus
  // half its size. View arm 1 turns it a quarter counter-clockwise.
  p.pen.transform(p.board.center(), -_view_arm * pi / 2.0);
  p.pen.image(p.skin.art, QRectF(-half.width(), -half.height(), p.board.width(), p.board.height()));
  // Must come before the overlays, whose positions are already in the element's own pixels and
  // would otherwise be turned a second time.
  p.pen.transform();
  const bool bases = art_overlay(p.skin, QStringLiteral("bases"));
  const bool prison = art_overlay(p.skin, QStringLiteral("prison"));
  const bool solid = p.skin.base_style == QLatin1String("SOLID");
  for (int arm = 0; arm < 4; ++arm) {
    // Bases and prison seats go on before the track, so cells and their labels stay readable where
    // they overlap.
    if (bases) _draw_base(p, arm, solid ? BASE_FULL : BASE_TINTED);
    if (prison) _draw_prison_seats(p, arm);
  }
  for (int g = 0; g < BoardDefinition::TRACK_LEN; ++g) {
    const BoardCell& cell = _board->track_cell(g);
    if (coloured_cell(cell)) {
      _draw_track_cell(p, cell);
    } else {
      _draw_cell_text_only(p, cell);
    }
  }
  for (int arm = 0; arm < 4; ++arm) {
    for (int i = 1; i < BoardDefinition::HOME_LEN; ++i) _draw_cell_text_only(p, _board->home_cell(arm, i));
  }
  if (art_overlay(p.skin, QStringLiteral("center"))) _draw_centre(p);
}

// Debug overlay.

namespace {

QString short_type(int type) {
  switch (type) {
    case BoardCell::START_FICHA:
      return QStringLiteral("S");
    case BoardCell::FICHA_10:
      return QStringLiteral("F10");
    case BoardCell::FICHA_15:
      return QStringLiteral("F15");
    case BoardCell::HOME_PATH:
      return QStringLiteral("HP");
    case BoardCell::HOME:
      return QStringLiteral("H");
    default:
      return QStringLiteral("N");
  }
}

}  // namespace

// Reached only from the procedural look. It comes last there, so its translucent tint and text lie
// over the finished cells.
void BoardView::_draw_debug(Pass& p) {
  const QFont font;  // the platform's default
  // At 30 pixels per unit 0.22 gives 6, so the minimum of 7 applies; the three baselines then fall
  // 7, 14 and 21 pixels below the cell's top.
  const int size = std::max(7, static_cast<int>(0.22 * p.u));
  const QColor ink = rt::rgba(0.6, 0, 0.6);
  for (const BoardCell& cell : _board->cells()) {
    if (cell.type == BoardCell::HOME) continue;
    const QRectF r = cell_rect(cell);
    p.pen.fill_rect(r, rt::rgba(1, 0, 1, 0.08));
    // Cells with a negative global index are not on the shared path and show their id instead.
    const QString lines[3] = {cell.global_path_index >= 0 ? QStringLiteral("G%1").arg(cell.global_path_index) : cell.id,
                              QStringLiteral("R%1 O%2").arg(cell.player_relative_index).arg(cell.owner),
                              short_type(cell.type) + QStringLiteral(" c%1").arg(cell.capacity)};
    for (int i = 0; i < 3; ++i) {
      const QPointF at = r.topLeft() + QPointF(1, (i + 1) * size);
      if (VisualEditor* editor = p.pen.editor()) {
        editor->draw_text(*this, p.pen.canvas(), font, at, lines[i], rt::HAlign::LEFT, r.width(), size, ink);
      } else {
        p.pen.canvas().draw_string(font, at, lines[i], rt::HAlign::LEFT, r.width(), size, ink);
      }
    }
  }
}

}  // namespace zbk
