/*
 * Draws one player's seat card and handles its presses, gift slot and dice. Pure geometry
 * functions turn a PlayerCardShape into positions; shape() builds that value afresh from the
 * card's size, fields and metadata, so drawing, hit tests and dice layout agree. The dice calls
 * store values and flags, which _layout_pool() maps onto reused DieView children. process()
 * advances the clock, the spin and the gift countdown and requests redraws. roll_dice() starts a
 * spin and then waits for process() to finish it, so a roll completes only while per-frame updates
 * run.
 */
#include "game/screen/player_card.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/game_state.h"
#include "core/gift_catalog.h"
#include "core/json_util.h"
#include "game/view/die_view.h"
#include "game/view/skin_sources.h"
#include "game/view/view_random.h"
#include "kit/asset_warmup.h"
#include "kit/batch_draw.h"
#include "kit/design_tokens.h"
#include "kit/gift_art.h"
#include "kit/icons.h"
#include "kit/remote_art.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/easing.h"
#include "runtime/input_event.h"
#include "runtime/style_box_flat.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"

namespace zbk {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double GIFT_LIFE_S = 120.0;
constexpr double REDRAW_GAP_S = 1.0 / 30.0;
constexpr double SLIDE_S = 0.18;

// A clamp that tolerates lo > hi on narrow cards (lo wins), unlike std::clamp.
double clamp_lo(double x, double lo, double hi) {
  return std::max(lo, std::min(x, hi));
}

// Reads a number from the configuration; without a GameConfig instance the caller's fallback is
// used, so layout and pacing work on their own.
double cfg(const char* key, double fallback) {
  const GameConfig* c = GameConfig::instance();
  return c ? c->f(QString::fromLatin1(key), fallback) : fallback;
}

// Without a GameConfig instance each feature counts as switched on.
bool flag(const char* name) {
  const GameConfig* c = GameConfig::instance();
  return c ? c->flag(QString::fromLatin1(name)) : true;
}

// The floor of 0.01 matters because roll_dice() divides its durations by this value; a setting of
// zero would otherwise give an endless spin.
double anim_multiplier() {
  const Settings* s = Settings::instance();
  return s ? std::max(0.01, s->anim_multiplier()) : 1.0;
}

double effects_scale() {
  const Settings* s = Settings::instance();
  return s ? s->effects_scale() : 1.0;
}

bool low_effects() {
  const Settings* s = Settings::instance();
  return s && s->effects_quality() == QLatin1String("LOW");
}

// Eases from 0 at e0 to 1 at e1, flat at both ends. The two edges must differ, since their
// difference is the divisor. With edges 0.7 and 1.0, x = 0.85 gives t = 0.5 and a result of 0.5.
double smoothstep(double e0, double e1, double x) {
  const double t = std::max(0.0, std::min(1.0, (x - e0) / (e1 - e0)));
  return t * t * (3 - 2 * t);
}

QPointF on_circle(QPointF c, double r, double a) {
  return c + QPointF(r * std::cos(a), r * std::sin(a));
}

std::vector<QPointF> ellipse(QPointF c, double rx, double ry, int n) {
  std::vector<QPointF> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2 * PI * i / n;
    out.push_back(c + QPointF(rx * std::cos(a), ry * std::sin(a)));
  }
  return out;
}

// Text centred on `c` both ways.
void centred_text(ui::WrappedPen& pen, const QFont& font, QPointF c, const QString& text, int size, const QColor& ink) {
  // Text is placed by its baseline, so the baseline goes half of (ascent - descent) below the
  // centre. With ascent 16 and descent 4 it sits 6 px below, and the glyph box reaches 10 px to
  // either side of the centre.
  const double asc = rt::Canvas::ascent(font, size), desc = rt::Canvas::descent(font, size);
  const double wide = rt::Canvas::string_size(font, text, size).width() + 4;
  pen.text(font, QPointF(c.x() - wide / 2, c.y() + (asc - desc) / 2), text, rt::HAlign::CENTER, wide, size, ink);
}

// A pen with an editor sets its transform through that editor, along with the element; otherwise
// the canvas takes it directly. Calling this with only a zero origin restores plain card
// coordinates, which draw() does after the gift.
void set_pen_transform(ui::WrappedPen& pen, QPointF origin, double rotation = 0, QSizeF scale = QSizeF(1, 1)) {
  if (pen.editor) {
    pen.editor->set_draw_transform(pen.element, pen.canvas, origin, rotation, scale);
  } else {
    pen.canvas.set_transform(origin, rotation, scale);
  }
}

// The turn timer: water that drains inside the avatar, with a crest, rising
// bubbles and a rim.
void draw_water(ui::WrappedPen& pen, QPointF c, double r, double f, double t) {
  const bool low = f < 0.3;
  const QColor water = low ? QColor::fromRgbF(1.0, 0.3, 0.25, 0.5) : QColor::fromRgbF(0.25, 0.7, 1.0, 0.5);
  const QColor crest = low ? QColor::fromRgbF(1.0, 0.75, 0.7, 0.9) : QColor::fromRgbF(0.75, 0.93, 1.0, 0.85);
  // y grows downwards, so f = 1 puts the surface at the top of the circle, f = 0.5 at its centre
  // and f = 0 at its bottom.
  const double level = c.y() + r - 2 * r * f;
  const double amp = 0.07 * r;
  const double step = 2 * r / 18;
  const double crest_w = std::max(2.0, 0.06 * r);
  // 19 columns, each from the wave down to the circle's bottom. They are
  // filled as one outline: side-by-side translucent strips would darken
  // wherever they overlap and show as stripes.
  std::vector<QPointF> body;
  std::vector<QPointF> floor;
  std::vector<std::pair<QPointF, QPointF>> crests;
  bool any = false;
  QPointF prev;
  for (int i = 0; i <= 18; ++i) {
    const double x = -r + i * step;
    // At the outermost columns rounding can make the difference slightly negative, and the square
    // root would then be NaN; the max keeps it at zero.
    const double half = std::sqrt(std::max(0.0, r * r - x * x));
    const double top = c.y() - half, bottom = c.y() + half;
    // The wave height is held between the circle's upper and lower edge in this column, so the
    // water never leaves the avatar and an empty column has zero height.
    const double wy = std::max(top, std::min(level + amp * std::sin(4 * x / r + 5 * t), bottom));
    any = any || bottom - wy > 0.5;
    const QPointF here(c.x() + x, wy);
    body.push_back(here);
    floor.push_back(QPointF(c.x() + x, bottom));
    // A crest segment joins two neighbouring columns, so the first column has none. Columns where
    // the water has run out are left without a crest line.
    if (i > 0 && wy < bottom - 1 && prev.y() < c.y() + r) crests.push_back({prev, here});
    prev = here;
  }
  if (any) {
    // The wave runs left to right and the bottom edge is appended right to left, so the points go
    // once round the water. Appending the bottom in forward order would make the outline cross
    // itself.
    body.insert(body.end(), floor.rbegin(), floor.rend());
    pen.polygon(body, water);
  }
  for (const auto& [a, b] : crests) pen.canvas.draw_polyline({a, b}, crest, crest_w, true);
  for (int k = 0; k < 5; ++k) {
    // Each bubble has its own speed and starting offset, so they don't rise together. Bubble 0
    // makes 0.35 rises per second, about 2.9 s each; bubble 4 makes 0.83, about 1.2 s each. The
    // fractional part of u is how far the current rise has got.
    const double u = t * (0.35 + 0.12 * k) + 0.37 * k;
    const double phase = u - std::floor(u);
    const double y = c.y() + r - 4 - phase * std::max(1.0, c.y() + r - level);
    const double x = c.x() + (k - 2) * 0.3 * r + 0.06 * r * std::sin(2.2 * t + 1.7 * k);
    const double br = r * (0.035 + 0.02 * phase + 0.008 * (k % 2));
    // A bubble shows only while it is wholly under the mean surface and, by the next test, at
    // least 3 px inside the rim. With little water left, most of a rise is therefore skipped.
    if (y < level + br + 1) continue;
    if (std::hypot(x - c.x(), y - c.y()) > r - (br + 3)) continue;
    // Bubbles fade over the last 30% of their rise, so none vanishes abruptly when its phase wraps
    // back to the bottom.
    const double a = 1 - smoothstep(0.7, 1.0, phase);
    pen.circle(QPointF(x, y), br, rt::with_alpha(Qt::white, 0.14 * a));
    pen.circle(QPointF(x, y), br, rt::with_alpha(Qt::white, 0.55 * a), false, std::max(1.0, 0.22 * br));
    pen.circle(QPointF(x - 0.3 * br, y - 0.3 * br), 0.28 * br, rt::with_alpha(Qt::white, 0.8 * a));
  }
  pen.circle(c, r, rt::lightened(water, 0.3), false, 3);
}

// The pulsing ring, two comets and sparks around the avatar of the seat
// that has the turn, gathered into one submission.
void draw_turn_ring(rt::Canvas& canvas, QPointF ac, double ar, const QColor& colour, double t, double fx_scale) {
  ui::BatchDraw batch;
  const double r0 = 1.3 * ar + 4;
  const double p = 0.5 + 0.5 * std::sin(5 * t);
  const QColor light = rt::lightened(colour, 0.35);
  batch.ring(ac, r0 + 4, 18, rt::with_alpha(colour, 0.3 + 0.25 * p), 72);
  batch.ring(ac, r0 + 1, 9, rt::with_alpha(light, 0.5 + 0.3 * p), 72);
  batch.ring(ac, r0, 4.5, rt::with_alpha(rt::lightened(light, 0.3), 1.0), 72);
  // The two comet heads stay half a turn apart and share one angular speed.
  for (const double head : {3.4 * t, 3.4 * t + PI}) {
    // The tail is twelve arcs laid end to end behind the head, 0.09 rad each. From j = 0 to j = 11
    // the width falls from 8 to 3.05 and the opacity from 1 to 1/12, which makes it taper out.
    for (int j = 0; j < 12; ++j) {
      batch.arc(ac, r0, head - 0.09 * j - 0.09, head - 0.09 * j, 8 - 0.45 * j, rt::with_alpha(Qt::white, 1 - j / 12.0),
                QColor(), 6);
    }
    const QPointF h = on_circle(ac, r0, head);
    batch.disc(h, 7, rt::with_alpha(light, 0.6));
    batch.disc(h, 4.5, Qt::white);
  }
  // The number of sparks follows the effects setting but keeps a base of four: a scale of 1 gives
  // 16 sparks and a scale of 0 gives 4.
  const int n = static_cast<int>(12 * fx_scale) + 4;
  for (int i = 0; i < n; ++i) {
    const double a = 1.2 * t + 2 * PI * i / n;
    const double d = r0 + 7 + 6 * std::sin(2 * t + i);
    const double q = 0.5 + 0.5 * std::sin(6 * t + 1.7 * i);
    batch.disc(on_circle(ac, d, a), 1.5 + 2.2 * q, rt::with_alpha(light, 0.35 + 0.6 * q), 10);
  }
  batch.flush(canvas);
}

void draw_gift_box_icon(ui::WrappedPen& pen, QPointF c, double s) {
  const QColor ribbon = QColor::fromRgbF(0.9, 0.25, 0.35, 0.9);
  pen.rect(QRectF(c.x() - 0.75 * s, c.y() - 0.35 * s, 1.5 * s, 1.15 * s), rt::with_alpha(Qt::white, 0.85));
  pen.rect(QRectF(c.x() - 0.85 * s, c.y() - 0.6 * s, 1.7 * s, 0.35 * s), rt::with_alpha(Qt::white, 0.95));
  pen.rect(QRectF(c.x() - 0.14 * s, c.y() - 0.6 * s, 0.28 * s, 1.4 * s), ribbon);
  pen.circle(c + QPointF(-0.28 * s, -0.72 * s), 0.2 * s, ribbon);
  pen.circle(c + QPointF(0.28 * s, -0.72 * s), 0.2 * s, ribbon);
}

}  // namespace

// Geometry.

namespace player_card_geometry {

// This size also fixes how far the chat buttons and the dice row sit below the avatar, so a change
// here moves them along with the name.
double vertical_name_size(const PlayerCardShape& s) {
  return std::floor(clamp_lo(0.14 * s.w, 16, 24));
}

// An explicit chat_btn_px is a diameter and is halved here. Either way the radius is at least 22.
double chat_button_radius(const PlayerCardShape& s) {
  if (s.chat_btn_px > 0) return std::max(22.0, s.chat_btn_px / 2);
  return clamp_lo(0.12 * s.w, 22, 26);
}

// The vertical card gives the avatar what height is left after fixed reserves for the parts below
// it. For w = 160 and h = 200 the room is 136 and the width limit wins: 0.36 * 160 = 57.6. With
// chat buttons of radius 22 the room drops by 52 to 84, so the radius becomes 42.
double avatar_radius(const PlayerCardShape& s) {
  double r = 0;
  if (s.vertical) {
    double room = s.h - 64;
    // These 26 px make way for the hint line that draw() adds when can_leave is set;
    // chat_button_center() moves the buttons down by the same amount. Keep the two equal.
    if (s.can_leave) room -= 26;
    if (s.own_with_chat) room -= 2 * chat_button_radius(s) + 8;
    r = std::min(0.36 * s.w, room / 2);
    if (s.avatar_limit) r = std::min(r, *s.avatar_limit);
  } else {
    r = s.avatar_r > 0 ? s.avatar_r : 0.48 * s.h;
  }
  // A card too short for its parts draws no avatar rather than a negative one.
  return std::max(0.0, r);
}

QPointF avatar_center(const PlayerCardShape& s) {
  const double ar = avatar_radius(s);
  if (s.vertical) return QPointF(s.w / 2, ar + 8);
  if (s.align_right) return QPointF(s.w - ar - 10, s.h / 2);
  return QPointF(ar + 10, s.h / 2);
}

// The slot sits at the avatar's upper side facing the card's interior: right of the avatar
// normally, left of it when the card is aligned right.
QPointF gift_button_center(const PlayerCardShape& s) {
  const double ar = avatar_radius(s);
  const double side = s.align_right ? -1 : 1;
  return avatar_center(s) + QPointF(side * ar, -0.84 * ar);
}

double gift_button_radius(const PlayerCardShape& s) {
  return std::max(20.0, 0.5 * avatar_radius(s));
}

// A live gift is drawn larger than the empty box's circle, and crown_center() uses this larger
// radius to keep clear of it.
double gift_radius(const PlayerCardShape& s) {
  return 1.3 * gift_button_radius(s);
}

// Stacks from the avatar's bottom edge: 14 px plus 0.8 of the name size to the name's baseline,
// then a 10 px gap, then the button's radius. draw() and dice_row_top() use the same name offset,
// so change all three together.
QPointF chat_button_center(const PlayerCardShape& s, const QString& kind) {
  const double ar = avatar_radius(s);
  double y = avatar_center(s).y() + ar + 14 + 0.8 * vertical_name_size(s) + 10 + chat_button_radius(s);
  if (s.can_leave) y += 26;
  // Each centre lies half a button width plus 4 px from the middle, leaving 8 px between the
  // buttons. For w = 160 the width is 72 and the offset 40, so they span 4 to 76 and 84 to 156.
  const double d = (std::max(48.0, (s.w - 16) / 2) + 8) / 2;
  const double x = kind == QLatin1String("phrase") ? s.w / 2 + d : s.w / 2 - d;
  return QPointF(x, y);
}

QRectF chat_button_rect(const PlayerCardShape& s, const QString& kind) {
  const QSizeF size(std::max(48.0, (s.w - 16) / 2), std::max(44.0, 2 * chat_button_radius(s)));
  const QPointF c = chat_button_center(s, kind);
  return QRectF(c - QPointF(size.width() / 2, size.height() / 2), size);
}

// Places the crown at the gift slot's height on the opposite side of the avatar.
QPointF crown_center(const PlayerCardShape& s) {
  const QPointF ac = avatar_center(s);
  const QPointF slot = gift_button_center(s);
  const double dx = slot.x() - ac.x();
  const double dir = dx >= 0 ? -1 : 1;
  const double rr = avatar_radius(s) * s.rank_scale;
  // Normally the crown mirrors the slot, but it moves further out when needed to keep at least 4
  // px between crown and gift. With ar = 10 and rank_scale 0.48 the gift radius is 26 and the
  // crown's 4.8, so the distance is 26 + 4.8 + 4 - 10 = 24.8 instead of 10.
  const double dist = std::max(std::abs(dx), gift_radius(s) + rr + 4 - std::abs(dx));
  return QPointF(ac.x() + dir * dist, slot.y());
}

double dice_row_top(const PlayerCardShape& s) {
  return avatar_center(s).y() + avatar_radius(s) + 14 + 0.8 * vertical_name_size(s) + 4;
}

// Takes the number of dice still shown, not the number rolled, so the remaining dice can grow as
// others are used. Counts below 1 are treated as 1, which keeps the divisions valid.
double dice_size(const PlayerCardShape& s, int n) {
  const double ar = avatar_radius(s);
  const double want = s.dice_px > 0 ? s.dice_px : clamp_lo(0.3 * s.h, 16, 34);
  if (s.vertical) {
    const double room = s.w - 20;
    if (s.dice_pool_bottom) {
      const bool strip = s.upper_dice_width.has_value();
      const int columns = std::min(strip ? 6 : 3, std::max(1, n));
      // Rounds up to whole rows: 5 dice in 3 columns need (5 + 2) / 3 = 2 rows.
      const int rows = std::max(1, (n + columns - 1) / columns);
      const double spacing = strip ? 1.0 : 1.08;
      const double width = strip ? *s.upper_dice_width : room;
      const double top = dice_row_top(s);
      const double by_width = width / (columns * spacing);
      // A pool bottom above the row's top would give a negative height, hence the floor of 8. As
      // an example, 5 dice in 3 columns with 108 px of height get at most 108 / (2 * 1.08) = 50 px
      // each.
      const double by_height = std::max(8.0, *s.dice_pool_bottom - top) / (rows * spacing);
      return std::max(8.0, std::min({want, by_width, by_height}));
    }
    return clamp_lo(std::min(std::max(56.0, want), room / (std::min(3, std::max(1, n)) * 1.08)), 44, 80);
  }
  // The fixed 30 px covers the margins around avatar and row. A bot's row gives up a further
  // quarter radius because the robot badge sticks out past the avatar, and dice_slot() adds the
  // same amount to its gap.
  const double room = s.w - 2 * ar - 30 - (s.is_bot ? 0.25 * ar : 0);
  return clamp_lo(std::min(want, room / (std::max(1, n) * 1.18)), 14, 80);
}

// Returns the centre of the k-th shown die, where k counts only visible dice. ds must be the size
// that dice_size() gave for the same shape and count, or the row won't fit the room it was
// measured for.
QPointF dice_slot(const PlayerCardShape& s, int k, int visible, double ds) {
  const QPointF ac = avatar_center(s);
  const double ar = avatar_radius(s);
  if (s.vertical) {
    const double top = dice_row_top(s);
    if (s.upper_dice_width) {
      const int c = std::min(6, visible);
      const double left = s.upper_dice_left.value_or(0);
      const double width = *s.upper_dice_width;
      // The strip is centred under the avatar, then pushed sideways as far as needed to keep its
      // widest row between left and left + width. If the row is wider than the strip, the left
      // edge wins.
      const double centre = clamp_lo(ac.x(), left + c * ds / 2, left + width - c * ds / 2);
      return QPointF(centre + (k % 6 - (c - 1) / 2.0) * ds, top + ds / 2 + (k / 6) * ds);
    }
    const int c = std::min(3, visible);
    // Columns are centred for the first row, and later rows fill from its left end. With 5 dice, c
    // is 3 and k = 3 gives column 0 of row 1, directly beneath the first die.
    return QPointF(s.w / 2 + (k % 3 - (c - 1) / 2.0) * 1.08 * ds, top + ds / 2 + (k / 3) * 1.08 * ds);
  }
  const double gap = s.is_bot ? 10 + 0.25 * ar : 10;
  const double y = ac.y() + 0.42 * ar;
  const double off = ar + gap + ds / 2 + k * 1.18 * ds;
  return QPointF(s.align_right ? ac.x() - off : ac.x() + off, y);
}

}  // namespace player_card_geometry

namespace geo = player_card_geometry;

PlayerCard::PlayerCard(std::shared_ptr<ViewRandom> rng) : _rng(ViewRandom::or_new(std::move(rng))) {
  // The spin, gift countdown and animated redraws all hang on process(), so it must stay switched
  // on; roll_dice() would otherwise wait without end.
  set_process(true);
  // The pool's slots follow the card's size.
  connect(this, &rt::Control::resized, this, [this]() {
    if (!_dice.empty()) _layout_pool(false);
  });
}

PlayerCard::~PlayerCard() = default;

// Collects everything the geometry depends on into one value. Code that needs several positions
// should take one shape and reuse it, as draw() and _layout_pool() do, because each call reads the
// configuration and metadata again.
PlayerCardShape PlayerCard::shape() const {
  PlayerCardShape s;
  s.w = size().width();
  s.h = size().height();
  s.vertical = vertical;
  s.align_right = align_right;
  s.own_with_chat = is_me && chat_buttons;
  s.can_leave = can_leave;
  s.is_bot = is_bot;
  s.show_gifts = flag("show_gifts");
  s.avatar_r = avatar_r;
  s.chat_btn_px = chat_btn_px;
  s.dice_px = dice_px;
  s.rank_scale = cfg("design.player_avatar.rank_scale", 0.48);
  // A key that isn't set stays empty rather than becoming zero, since the geometry chooses its
  // layout by whether the value is present.
  const auto meta = [this](const char* key) -> std::optional<double> {
    const QString k = QString::fromLatin1(key);
    if (!has_meta(k)) return std::nullopt;
    return get_meta(k).toDouble();
  };
  s.avatar_limit = meta("avatar_limit");
  s.dice_pool_bottom = meta("dice_pool_bottom");
  s.upper_dice_width = meta("upper_dice_width");
  s.upper_dice_left = meta("upper_dice_left");
  return s;
}

double PlayerCard::avatar_radius() const {
  return geo::avatar_radius(shape());
}
QPointF PlayerCard::avatar_center() const {
  return geo::avatar_center(shape());
}
QPointF PlayerCard::gift_button_center() const {
  return geo::gift_button_center(shape());
}
double PlayerCard::gift_button_radius() const {
  return geo::gift_button_radius(shape());
}
double PlayerCard::gift_radius() const {
  return geo::gift_radius(shape());
}
QPointF PlayerCard::chat_button_center(const QString& kind) const {
  return geo::chat_button_center(shape(), kind);
}
QRectF PlayerCard::chat_button_rect(const QString& kind) const {
  return geo::chat_button_rect(shape(), kind);
}
QPointF PlayerCard::crown_center() const {
  return geo::crown_center(shape());
}

double PlayerCard::dice_size() const {
  int n = 0;
  for (size_t i = 0; i < _values.size(); ++i) {
    // A value without a matching used flag counts as unused.
    if (i >= _used.size() || !_used[i]) ++n;
  }
  return geo::dice_size(shape(), n);
}

// Gift slot.

void PlayerCard::set_gift(const QString& id, bool animate) {
  // An id the catalogue doesn't know is stored as no gift, so the slot never tries to draw it.
  const QString known = GiftCatalog::get_gift(id).is_empty() ? QString() : id;
  // A different gift, or any animated call, starts a new lifetime. Setting the same gift again
  // without animation lets the old countdown run on, so repeated state updates can't extend it.
  if (known != gift || animate) {
    gift_seconds_left = GIFT_LIFE_S;
    gift_expired = false;
    remove_meta(QStringLiteral("gift_still"));
  }
  gift = known;
  // The same expired gift again, without animation, keeps the empty box.
  if (gift_expired) return;
  if (RemoteArt* art = RemoteArt::instance(); art && !gift.isEmpty()) {
    // Warmed ahead of other downloads, so the art is ready soon.
    ui::AssetWarmup::gift(art->item(gift, QStringLiteral("GIFT")));
  }
  gift_scale = 1;
  if (!animate) {
    queue_redraw();
    return;
  }
  // Earlier tweens are stopped first; otherwise old and new ones would write gift_squash and
  // gift_glow in the same frames.
  if (_squash_tween) _squash_tween->kill();
  if (_glow_tween) _glow_tween->kill();
  gift_squash = QSizeF(1.35, 0.65);
  gift_glow = 1;
  const auto get_squash = [this]() { return gift_squash; };
  const auto set_squash = [this](const QSizeF& v) { gift_squash = v; };
  _squash_tween = create_tween();
  _squash_tween->tween_property<QSizeF>(get_squash, set_squash, QSizeF(0.85, 1.2), 0.1)
      .set_trans(rt::Trans::QUAD)
      .set_ease(rt::Ease::OUT);
  _squash_tween->tween_property<QSizeF>(get_squash, set_squash, QSizeF(1.08, 0.94), 0.1).set_trans(rt::Trans::LINEAR);
  _squash_tween->tween_property<QSizeF>(get_squash, set_squash, QSizeF(1, 1), 0.14)
      .set_trans(rt::Trans::BACK)
      .set_ease(rt::Ease::OUT);
  _glow_tween = create_tween();
  _glow_tween
      ->tween_property<double>([this]() { return gift_glow; }, [this](const double& v) { gift_glow = v; }, 0.0, 1.1)
      .set_delay(0.1);
  queue_redraw();
}

// Dice pool.

QString PlayerCard::_pool_skin_id() const {
  const QString id = skins.value(QStringLiteral("dice")).toString();
  return id.isEmpty() ? QStringLiteral("classic") : id;
}

// Replaces the whole pool with the given state. The call is dropped while a roll is spinning, so
// an update arriving midway can't overwrite the values that the spin is about to reveal.
void PlayerCard::show_dice(const std::vector<int>& values, const std::vector<bool>& used,
                           const std::vector<bool>& bonus) {
  if (_dice_rolling) return;
  // Pads missing flags with false and cuts surplus ones. _layout_pool() indexes _used and _bonus
  // by the position in _values, so all three must have the same length.
  const auto flags = [&](const std::vector<bool>& v) {
    std::vector<bool> out(values.size(), false);
    for (size_t i = 0; i < out.size() && i < v.size(); ++i) out[i] = v[i];
    return out;
  };
  _values = values;
  _used = flags(used);
  _bonus = flags(bonus);
  _layout_pool(true);
}

void PlayerCard::clear_dice() {
  if (_dice_rolling) return;
  _values.clear();
  _used.clear();
  _bonus.clear();
  _layout_pool(false);
}

// Marks up to two dice as used. An index outside the pool, such as -1 for no second die, is
// skipped; the remaining dice then slide together.
void PlayerCard::use_die(int i, int i2) {
  for (int k : {i, i2}) {
    if (k >= 0 && k < static_cast<int>(_used.size())) _used[static_cast<size_t>(k)] = true;
  }
  _layout_pool(true);
}

std::vector<DieView*> PlayerCard::shown_dice() const {
  std::vector<DieView*> out;
  for (DieView* d : _dice) {
    if (d->is_visible()) out.push_back(d);
  }
  return out;
}

// Brings the DieView children in line with _values, _used and _bonus. Views are created on demand
// and afterwards hidden rather than removed, so _dice may be longer than _values, and _slides
// keeps one entry for each view.
void PlayerCard::_layout_pool(bool animate) {
  while (_dice.size() < _values.size()) {
    auto* d = add_child(std::make_unique<DieView>(_rng));
    d->set_visible(false);
    _dice.push_back(d);
  }
  _slides.resize(_dice.size());
  const PlayerCardShape s = shape();
  int visible = 0;
  for (size_t i = 0; i < _values.size(); ++i) {
    if (!_used[i]) ++visible;
  }
  const double ds = geo::dice_size(s, visible);
  int k = 0;
  for (size_t i = 0; i < _dice.size(); ++i) {
    DieView* d = _dice[i];
    if (is_me) {
      // The player's own dice carry no skin override, while other seats name theirs explicitly.
      d->remove_meta(QStringLiteral("player_skin"));
    } else {
      d->set_meta(QStringLiteral("player_skin"), _pool_skin_id());
    }
    const bool show = i < _values.size() && !_used[i];
    // Has to be read before the view is made visible below. A die that was hidden has no
    // meaningful old place and should appear at its slot instead of sliding in.
    const bool had_place = d->is_visible();
    if (!show) {
      if (_slides[i]) _slides[i]->kill();
      _slides[i] = nullptr;
      d->set_visible(false);
      continue;
    }
    d->value = _values[i];
    d->is_bonus = _bonus[i];
    d->used = false;
    d->selected = false;
    d->usable = false;
    d->size_px = ds;
    d->angle = 0;
    d->set_visible(true);
    // k advances only for dice that are shown, which closes the gaps. If die 1 of four is used,
    // dice 0, 2 and 3 take slots 0, 1 and 2.
    const QPointF target = geo::dice_slot(s, k++, visible, ds);
    // A slide still under way must end before a new position is set, or it would go on pulling the
    // die to its former target.
    if (_slides[i]) _slides[i]->kill();
    _slides[i] = nullptr;
    const QPointF delta = d->position() - target;
    if (animate && had_place && std::hypot(delta.x(), delta.y()) > 1) {
      _slides[i] = d->create_tween();
      _slides[i]
          ->tween_property<QPointF>([d]() { return d->position(); }, [d](const QPointF& p) { d->set_position(p); },
                                    target, SLIDE_S)
          .set_trans(rt::Trans::QUAD)
          .set_ease(rt::Ease::OUT);
    } else {
      d->set_position(target);
    }
    d->queue_redraw();
  }
  queue_redraw();
}

// Plays the skin's own sound when both it and the audio manager are available, and otherwise sends
// a general throw event carrying the skin's audio profile. The collision sounds are scheduled in
// either case, over the length of the spin.
void PlayerCard::_play_roll_sound(double duration) {
  // The seat's own dice skin: a skin's sound is an asset or a packaged effect,
  // resolved by the installed skin source, never an effect name.
  CosmeticsManager* cm = CosmeticsManager::instance();
  const skins::DiceSkin& skin =
      !cm ? skins::classic_dice() : (is_me ? cm->dice_record() : cm->dice_record(_pool_skin_id(), false));
  SkinSources* sources = SkinSources::instance();
  const SoundRef sound = skin.sound.isEmpty() || !sources ? nullptr : sources->dice_sound(skin);
  AudioManager* audio = AudioManager::instance();
  if (audio && sound) {
    audio->play_stream(sound, _rng->uniform(0.97, 1.03), cfg("audio.dice_shake_volume", 1.0) * 0.6,
                       QStringLiteral("Dice"));
  } else if (GameFeel* f = GameFeel::instance()) {
    f->event(QStringLiteral("DICE_THROWN"),
             QJsonObject{{"volume", 0.6}, {"no_haptic", true}, {"profile", skin.audio_profile}});
  }
  if (GameFeel* f = GameFeel::instance()) f->schedule_dice_collisions(this, duration, 0.55);
}

// Parameters are taken by value so that the coroutine owns its copies instead of referring to the
// caller's vectors. The awaiting caller continues on a later frame, after _end_spin() has cleared
// _dice_rolling.
rt::Task<void> PlayerCard::roll_dice(std::vector<int> values, std::vector<int> existing) {
  // The screen awaits this; a board reset may free the card meanwhile, so
  // after every await nothing of the card is touched unless it still lives.
  const rt::LifeRef life = this->life();
  // 1. The pool: the earlier dice, then the new ones, laid out at once.
  _values = existing;
  _values.insert(_values.end(), values.begin(), values.end());
  _used.assign(_values.size(), false);
  _bonus.assign(_values.size(), false);
  // The layout must come first: it creates any missing views, and the code below indexes _dice by
  // the position in _values.
  _layout_pool(false);
  _dice_rolling = true;
  // 2. Pacing.
  const double mult = anim_multiplier();
  _spin = Spin{};
  // The multiplier is a speed: with the default 0.9 s, a value of 2 gives 0.45 s. The minimum of
  // 0.15 applies before the division, so a fast setting can still go below it.
  _spin.duration = std::max(0.15, cfg("animation.dice.spin_duration", 0.9)) / mult;
  _spin.interval = cfg("animation.dice.face_change_interval", 0.07) / mult;
  // The earlier dice were copied into _values, not moved, so this size is still right. It is the
  // index of the first die that spins.
  _spin.first = existing.size();
  _spin.since_change.assign(_values.size(), 0.0);
  // 3. Only the new dice spin.
  for (size_t i = _spin.first; i < _values.size(); ++i) _dice[i]->rolling = true;
  // 4. The throw's sound.
  _play_roll_sound(_spin.duration);
  // Each roll takes a new token. If another roll starts before this one ends, the older coroutine
  // sees a different number below and returns instead of waiting on the newer spin.
  const int token = ++_roll_token;
  // 5-6. The per-frame update spins and settles the dice.
  while (true) {
    co_await rt::next_frame();
    if (!life->alive()) co_return;
    if (!_dice_rolling || _roll_token != token) co_return;
  }
}

// Advances the spin by one frame. Only dice from _spin.first on are touched, so the existing ones
// keep lying still.
void PlayerCard::_step_spin(double dt) {
  _spin.elapsed += dt;
  const double u = std::max(0.0, std::min(1.0, _spin.elapsed / _spin.duration));
  for (size_t i = _spin.first; i < _values.size() && i < _dice.size(); ++i) {
    DieView* d = _dice[i];
    // The turning rate falls with the square of the time left: 14 at the start, 3.5 halfway and 0
    // at the end. Neighbouring dice turn in opposite directions.
    const double turn = 14 * (1 - u) * (1 - u) * dt;
    d->angle += (i - _spin.first) % 2 == 0 ? turn : -turn;
    // Faces change at random only during the first 85% of the spin, 0.765 s of 0.9 s. After that
    // the last random face stays until _end_spin() puts in the real result.
    if (u < 0.85) {
      _spin.since_change[i] += dt;
      if (_spin.since_change[i] > _spin.interval) {
        _spin.since_change[i] = 0;
        // Truncating a number from 1 up to 7 gives each face an equal share; the clamp catches the
        // case of exactly 7.
        d->value = std::max(1, std::min(6, static_cast<int>(_rng->uniform(1, 7))));
      }
    }
    d->queue_redraw();
  }
  if (_spin.elapsed >= _spin.duration) _end_spin();
}

// Replaces the random faces with the values stored by roll_dice(), which were fixed before the
// spin began.
void PlayerCard::_end_spin() {
  for (size_t i = _spin.first; i < _values.size() && i < _dice.size(); ++i) {
    DieView* d = _dice[i];
    d->rolling = false;
    d->value = _values[i];
    d->angle = 0;
    d->queue_redraw();
    d->reveal_burst();
  }
  if (GameFeel* f = GameFeel::instance()) {
    f->event(QStringLiteral("DICE_RESULT"), QJsonObject{{"volume", 0.6}, {"no_haptic", true}});
  }
  // Clearing this releases the waiting roll_dice() and lets show_dice() and clear_dice() through
  // again, so the final values must already be in the views.
  _dice_rolling = false;
  queue_redraw();
}

// Texts.

QString PlayerCard::status_text() const {
  // The order sets the priority: giving up hides a lost connection, and a lost connection hides
  // automatic play.
  if (abandoned) return QStringLiteral("DESISTIU");
  if (connection == RECONNECTING || connection == DISCONNECTED) return QStringLiteral("A RECONECTAR...");
  if (auto_mode) return QStringLiteral("AUTO");
  return QString();
}

// Compares the resulting text rather than auto_mode, so a seat that is both automatic and
// reconnecting keeps the red ink of the text it shows.
bool PlayerCard::status_gold() const {
  return status_text() == QLatin1String("AUTO");
}

QString PlayerCard::display_name() const {
  QString text = player_name;
  if (is_me && !vertical) text += QStringLiteral(" (tu)");
  if (!player_badges.isEmpty()) text = QStringLiteral("★ ") + text;
  return text;
}

// Keeps the badge to two characters: 9 reads "9", 10 reads "9+", and zero or less gives no text.
QString PlayerCard::unread_text() const {
  if (unread <= 0) return QString();
  return unread > 9 ? QStringLiteral("9+") : QString::number(unread);
}

// Ranks from 4 upwards share one colour. A rank of zero or less returns an invalid colour; draw()
// asks only for positive ranks.
QColor PlayerCard::medal_color(int rank) {
  if (rank <= 0) return QColor();
  if (rank == 1) return rt::parse_color(QStringLiteral("#ffd54a"));
  if (rank == 2) return rt::parse_color(QStringLiteral("#cfd8dc"));
  if (rank == 3) return rt::parse_color(QStringLiteral("#d7a26c"));
  return rt::parse_color(QStringLiteral("#90a4ae"));
}

// Input.

bool PlayerCard::_show_chat() const {
  return is_me && vertical && chat_buttons && flag("show_chat");
}

// Writes the button's name to kind on a hit and leaves it untouched otherwise. kind may be null
// when only the yes or no matters, as in has_point().
bool PlayerCard::_hit_chat(const QPointF& p, QString* kind) const {
  if (!_show_chat()) return false;
  for (const char* k : {"emoji", "phrase"}) {
    const QString name = QString::fromLatin1(k);
    if (chat_button_rect(name).contains(p)) {
      if (kind) *kind = name;
      return true;
    }
  }
  return false;
}

bool PlayerCard::_hit_gift(const QPointF& p) const {
  if (!flag("show_gifts")) return false;
  const QPointF d = p - gift_button_center();
  // The target is wider than what is drawn: 1.5 times the button radius, so at least 30 px,
  // against 1.3 times for a live gift.
  return std::hypot(d.x(), d.y()) < std::max(1.5 * gift_button_radius(), 1.1 * gift_radius());
}

bool PlayerCard::_hit_avatar(const QPointF& p) const {
  const QPointF d = p - avatar_center();
  return std::hypot(d.x(), d.y()) < 1.1 * avatar_radius();
}

// Only the chat buttons, gift slot and avatar count as part of the card for input, not its whole
// rectangle. It uses the same tests as gui_input(), so a new target has to be added to both.
bool PlayerCard::has_point(const QPointF& local) const {
  return _hit_chat(local, nullptr) || _hit_gift(local) || _hit_avatar(local);
}

void PlayerCard::gui_input(rt::InputEvent& event) {
  const bool press = (event.kind == rt::InputKind::MOUSE_BUTTON && event.button == Qt::LeftButton && event.pressed) ||
                     (event.kind == rt::InputKind::TOUCH && event.pressed);
  if (!press) return;
  const QPointF p = event.position;
  QString kind;
  // The order settles overlaps. With ar = 50 the gift target has radius 37.5 and the avatar's 55,
  // while their centres are about 65 px apart, so a press between them falls in both and goes to
  // the gift.
  if (_hit_chat(p, &kind)) {
    event.accept();
    emit chat_pressed(kind);
  } else if (_hit_gift(p)) {
    event.accept();
    emit gift_pressed(arm);
  } else if (_hit_avatar(p)) {
    event.accept();
    emit avatar_pressed(arm);
  }
}

// Per-frame update.

void PlayerCard::process(double dt) {
  _t += dt;
  if (_dice_rolling) _step_spin(dt);
  if (gift_live()) {
    gift_seconds_left = std::max(0.0, gift_seconds_left - dt);
    if (gift_seconds_left <= 0) {
      gift_expired = true;
      for (const char* key :
           {"gift_still", "displayed_social_GIFT", "visible_animation_GIFT", "animation_clock_GIFT"}) {
        remove_meta(QString::fromLatin1(key));
      }
      // Once the gift has expired the periodic redraw below may stop, so this request makes sure
      // the empty box appears.
      queue_redraw();
    }
  }
  // Only an active seat or a live gift has something that moves with _t. An idle card isn't
  // redrawn on a schedule and relies on other code calling queue_redraw().
  if (active || gift_live()) {
    _redraw_acc += dt;
    // A hair of slack so that two 60 Hz frames make one 30 Hz redraw.
    if (_redraw_acc >= REDRAW_GAP_S - 1e-9) {
      _redraw_acc = 0;
      queue_redraw();
    }
  } else {
    _redraw_acc = 0;
  }
}

// Drawing.

int PlayerCard::_fitted_size(const QFont& font, const QString& text, double width, int size) {
  // The separator keeps the parts apart: without it, "Ana1" at width 60 and "Ana" at width 160
  // would share a key. The font isn't part of the key, so all calls on one card must pass the same
  // font, as draw() does.
  const QString key =
      text + QLatin1Char('\x1f') + QString::number(width, 'f', 1) + QLatin1Char('\x1f') + QString::number(size);
  if (const auto it = _fit_cache.constFind(key); it != _fit_cache.constEnd()) return *it;
  int fitted = size;
  while (fitted > 6 && rt::Canvas::string_size(font, text, fitted).width() > width) --fitted;
  // Emptying the cache when it passes 64 entries bounds its size while a card is resized through
  // many widths.
  if (_fit_cache.size() > 64) _fit_cache.clear();
  _fit_cache.insert(key, fitted);
  return fitted;
}

void PlayerCard::draw(rt::Canvas& canvas) {
  // The drawing order is the stacking order: later steps cover earlier ones where they meet.
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  // 1. Too flat to show anything.
  if (h < 10) return;
  const PlayerCardShape s = shape();
  const double ar = geo::avatar_radius(s);
  const QPointF ac = geo::avatar_center(s);
  const bool show_gifts = s.show_gifts;
  // The player's own seat takes its skins from the cosmetics manager instead of the card's field,
  // so a change of skin shows at the next redraw.
  QJsonObject seat_skins = skins;
  if (is_me) {
    const CosmeticsManager* cm = CosmeticsManager::instance();
    seat_skins = cm ? cm->my_skins() : QJsonObject();
  }
  if (ar > 0) {
    // 2. The avatar, 3. the water timer, 4. the frame over both, 5. the turn ring.
    ui::Icons::draw_player_avatar(*this, canvas, avatar, ac, ar, Qt::transparent, seat_skins, false);
    // A negative timer_frac means that no timer is shown; values above 1 count as full.
    if (active && timer_frac >= 0) draw_water(pen, ac, ar, std::min(1.0, timer_frac), _t);
    ui::Icons::draw_player_frame(*this, canvas, ac, ar, seat_skins);
    if (active) draw_turn_ring(canvas, ac, ar, CosmeticsManager::color_of(arm), _t, effects_scale());
  }
  // 6. Team badge.
  if (team_number > 0) {
    const double r = std::max(11.0, 0.3 * ar);
    const QPointF c = ac - QPointF(ar, 0);
    pen.circle(c, r + 2.5, rt::parse_color(QStringLiteral("#0b1022")));
    const bool ours = team_number == 1;
    pen.circle(c, r, ours ? ui::DesignTokens::GOLD : rt::parse_color(QStringLiteral("#cfd8dc")));
    centred_text(pen, ui::UIKit::title_font(), c, ours ? QStringLiteral("X") : QStringLiteral("Y"),
                 static_cast<int>(1.3 * r), rt::parse_color(QStringLiteral("#1b1b24")));
  }
  // 7. Robot badge.
  if (is_bot && ar > 0) {
    const QPointF c = ac + QPointF(0.7 * ar, 0.7 * ar);
    pen.circle(c, 0.45 * ar, rt::parse_color(QStringLiteral("#0b1022")));
    ui::Icons::draw(*this, canvas, QStringLiteral("robot"), c, 0.7 * ar, Qt::white);
  }
  // 8. Gift slot: the live gift, or the empty box.
  if (show_gifts) {
    const QPointF g = geo::gift_button_center(s);
    if (gift_live()) {
      const double r = geo::gift_radius(s) * gift_scale;
      const bool low = low_effects();
      const double bob = low ? 0 : (0.5 + 0.5 * std::sin(2.4 * _t)) * 0.12 * r;
      const double sway = low ? 0 : 0.07 * std::sin(1.7 * _t);
      if (gift_glow > 0.01) {
        for (int i = 0; i < 3; ++i) {
          pen.circle(g, r * (1.25 + 0.25 * i), QColor::fromRgbF(1, 0.85, 0.3, 0.16 * gift_glow * (1 - 0.3 * i)));
        }
      }
      // The shadow shrinks as the gift rises: from 0.8 r at rest to 0.728 r at the top of the bob,
      // where bob is 0.12 r. The small minimum avoids dividing by zero when gift_scale is 0.
      const double shadow_r = r * (0.8 - 0.6 * bob / std::max(1e-6, r));
      if (shadow_r > 0)
        pen.polygon(ellipse(g + QPointF(0, 0.82 * r), shadow_r, 0.32 * shadow_r, 24), rt::with_alpha(Qt::black, 0.32));
      // The origin is put at the gift's base and the art is drawn 0.85 r above it, so swaying and
      // squashing pivot on the base instead of the middle.
      set_pen_transform(pen, g + QPointF(0, 0.85 * r - bob), sway, gift_squash);
      ui::GiftArt::draw(*this, canvas, gift, QPointF(0, -0.85 * r), r);
      if (!low) {
        // A slanted streak of light crosses the gift during the first 0.6 s of each 3.5 s. Its
        // opacity follows half a sine wave, zero at both ends and strongest at k = 0.5, so it
        // doesn't pop in or out.
        const double cycle = std::fmod(_t, 3.5);
        if (cycle < 0.6) {
          const double k = cycle / 0.6;
          const double x = -r + 2 * r * k;
          pen.polygon({QPointF(x - 0.12 * r, -1.7 * r), QPointF(x + 0.05 * r, -1.7 * r), QPointF(x - 0.25 * r, 0),
                       QPointF(x - 0.42 * r, 0)},
                      rt::with_alpha(Qt::white, 0.22 * std::sin(PI * k)));
        }
      }
      // Everything after this is in card coordinates, so the gift's offset, sway and squash must
      // be undone here.
      set_pen_transform(pen, QPointF());
    } else {
      const double r = geo::gift_button_radius(s);
      pen.circle(g, r, rt::with_alpha(Qt::white, 0.22));
      pen.circle(g, r, rt::with_alpha(Qt::white, 0.55), false, 2);
      draw_gift_box_icon(pen, g, 0.62 * r);
    }
  }
  // 9. Name and status line.
  const QString name = display_name();
  const QString status = status_text();
  const QColor status_ink = status_gold() ? ui::DesignTokens::GOLD : ui::DesignTokens::RED;
  const QFont bold = ui::UIKit::bold_font();
  if (vertical) {
    const double fs = geo::vertical_name_size(s);
    const int size0 = static_cast<int>(std::max(14.0, 0.86 * fs));
    // Long names shrink until they fit the card's width, but not below size 6.
    const int fitted = _fitted_size(bold, name, w, size0);
    pen.text(bold, QPointF(0, ac.y() + ar + 14 + 0.8 * fs), name, rt::HAlign::CENTER, w, fitted, ui::DesignTokens::TEXT,
             QStringLiteral("player_name"));
    if (_show_chat()) {
      for (const char* k : {"emoji", "phrase"}) {
        const QString kind = QString::fromLatin1(k);
        const QRectF box = geo::chat_button_rect(s, kind);
        rt::StyleBoxFlat style;
        style.bg_color = rt::parse_color(QStringLiteral("#633363"));
        style.set_border_width_all(2);
        style.border_color = rt::parse_color(QStringLiteral("#ad77a7"));
        style.set_corner_radius_all(10);
        pen.box(style, box);
        const int cap = static_cast<int>(clamp_lo(0.42 * box.height(), 16, 24));
        centred_text(pen, bold, box.center(),
                     kind == QLatin1String("emoji") ? QStringLiteral("Emoji") : QStringLiteral("Chat"), cap, Qt::white);
        if (kind == QLatin1String("phrase") && unread > 0) {
          const QPointF c(box.right() - 4, box.top() + 4);
          pen.circle(c, 10, ui::DesignTokens::RED);
          centred_text(pen, bold, c, unread_text(), 12, Qt::white);
        }
      }
    }
  } else {
    const double fs = std::floor(clamp_lo(0.24 * h, 16, 26));
    const int size0 = static_cast<int>(std::max(14.0, 0.86 * fs));
    const double g = show_gifts ? 0.7 * ar : 0;
    const double x = align_right ? 12 : ac.x() + ar + 14 + g;
    // Leaves room for the avatar, the margins and the part of the gift slot reaching past the
    // avatar. With w = 320, ar = 38.4 and gifts shown, the name gets 320 - 116.8 - 26.88, about
    // 176 px.
    const double width = w - (2 * ar + 40) - g;
    const rt::HAlign align = align_right ? rt::HAlign::RIGHT : rt::HAlign::LEFT;
    // The dark outline goes first so that the fill lies on top of it.
    pen.outline(bold, QPointF(x, 0.42 * h), name, align, width, size0, 6, rt::with_alpha(Qt::black, 0.55));
    pen.text(bold, QPointF(x, 0.42 * h), name, align, width, size0, ui::DesignTokens::TEXT,
             QStringLiteral("player_name"));
    // The dice row occupies the same band as the status line. On a card 80 high with ar = 38.4 the
    // dice are centred at y = 56 and the status baseline is at 59, so the line gives way.
    if (!status.isEmpty() && shown_dice().empty()) {
      pen.text(ui::UIKit::body_font(), QPointF(x, 0.74 * h), status, align, width, static_cast<int>(0.75 * size0),
               status_ink);
    }
  }
  // 10. Gave up: a word above the avatar.
  if (abandoned) {
    pen.text(bold, QPointF(ac.x() - ar, ac.y() - ar - 14), QStringLiteral("DESISTIU"), rt::HAlign::CENTER, 2 * ar, 16,
             ui::DesignTokens::RED);
  }
  // 11. Placed: the hint.
  if (can_leave) {
    // Uses the strip that avatar_radius() and chat_button_center() set aside for can_leave.
    pen.text(ui::UIKit::body_font(), QPointF(0, ac.y() + ar + 56), QStringLiteral("Podes sair ou assistir"),
             rt::HAlign::CENTER, w, 16, ui::DesignTokens::GOLD);
  }
  // 12. The placement crown.
  if (rank > 0 && ar > 0) {
    const QPointF mc = geo::crown_center(s);
    const double rr = ar * s.rank_scale;
    std::vector<QPointF> crown;
    // Points in units of the crown's radius with y downwards, from the lower left over the three
    // spikes to the lower right; the polygon closes along the base.
    for (const QPointF& q : {QPointF(-1, 0.65), QPointF(-1, -0.7), QPointF(-0.48, -0.15), QPointF(0, -1),
                             QPointF(0.48, -0.15), QPointF(1, -0.7), QPointF(1, 0.65)}) {
      crown.push_back(mc + q * rr);
    }
    pen.polygon(crown, medal_color(rank));
    std::vector<QPointF> outline = crown;
    // A polyline isn't closed by itself, so the first point is repeated to draw the base edge.
    outline.push_back(crown.front());
    canvas.draw_polyline(outline, rt::parse_color(QStringLiteral("#513819")), std::max(1.0, 0.08 * rr), true);
    const int size = std::max(1, static_cast<int>(0.6 * ar));
    const QString number = QString::number(rank);
    const double wide = rt::Canvas::string_size(bold, number, size).width() + 4;
    pen.text(bold, QPointF(mc.x() - wide / 2, mc.y() + 0.35 * size), number, rt::HAlign::CENTER, wide, size,
             rt::parse_color(QStringLiteral("#3b2a00")));
  }
}

}  // namespace zbk
