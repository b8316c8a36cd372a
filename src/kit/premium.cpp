/*
 * Turns a colour, radius, rim and state into a stretchable style box. candy() and glass() clamp
 * the radius, build a text key, look it up in one process-wide hash and run an image painter only
 * on a miss; the box they return repeats the painter's geometry as margins. The painters share one
 * method: measure a pixel centre's distance to a rounded rectangle and turn that into coverage,
 * rims and shadows. The material setting is read again on each call, while testing enabled() is
 * left to the caller.
 */
#include "kit/premium.h"

#include <algorithm>
#include <cmath>

#include "runtime/color.h"
#include "services/game_config.h"

namespace zbk::ui {

namespace {

using rt::darkened;
using rt::lightened;
using rt::mixed;
using rt::rgba;

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Signed distance from p to the rounded rectangle (x, y, w, h) with corner
// radius r; negative inside.
double rounded_distance(double px, double py, double x, double y, double w, double h, double r) {
  // Folds the plane onto one corner: qx and qy say how far p lies beyond the centre of the corner
  // circle. For a 10 by 10 box with r = 2, the point (10, 5) gives qx = 2, qy = -3 and so 2 + 0 -
  // 2 = 0, exactly on the edge. r must not exceed half the shorter side.
  const double cx = x + w / 2, cy = y + h / 2;
  const double qx = std::abs(px - cx) - (w / 2 - r);
  const double qy = std::abs(py - cy) - (h / 2 - r);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - r;
}

double coverage(double d) {
  // A one-pixel ramp for smooth edges: 1 from half a pixel inside, 0.5 on the edge, 0 from half a
  // pixel outside.
  return clamp01(0.5 - d);
}

QColor opaque(const QColor& c) {
  return rt::with_alpha(c, 1.0);
}

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_RGBA8888);
  // The painters skip pixels outside their shape, so those must already be transparent.
  img.fill(Qt::transparent);
  return img;
}

// Overwrites the pixel with straight, not premultiplied, RGBA bytes. The alpha of c is ignored in
// favour of the argument, and x and y must lie inside the image.
void put(QImage& img, int x, int y, const QColor& c, double alpha) {
  auto byte = [](double v) { return static_cast<uchar>(std::lround(clamp01(v) * 255.0)); };
  uchar* p = img.scanLine(y) + x * 4;
  p[0] = byte(c.redF());
  p[1] = byte(c.greenF());
  p[2] = byte(c.blueF());
  p[3] = byte(alpha);
}

QString hex8(const QColor& c) {
  return rt::color_text(c).mid(1);
}

QString flag(bool b) {
  return b ? QStringLiteral("true") : QStringLiteral("false");
}

// May be null; callers then use their defaults, which give the luxury look switched on.
GameConfig* config() {
  return GameConfig::instance();
}

}  // namespace

QColor Premium::default_glass_rim() {
  return rgba(1, 1, 1, 0.16);
}

QHash<QString, QImage>& Premium::_cache() {
  static QHash<QString, QImage> cache;  // never emptied: a handful of small images
  return cache;
}

bool Premium::enabled() {
  const GameConfig* c = config();
  const bool uniform = c ? c->b(QStringLiteral("design.system.uniform"), true) : true;
  const QString material = c ? c->s(QStringLiteral("design.system.material"), QStringLiteral("luxury")) : "luxury";
  return uniform && material != QLatin1String("flat");
}

// Does not look at the uniform switch, so candy() and glass() follow the material even while
// enabled() is false.
bool Premium::luxury() {
  const GameConfig* c = config();
  const QString material = c ? c->s(QStringLiteral("design.system.material"), QStringLiteral("luxury")) : "luxury";
  return material == QLatin1String("luxury");
}

// The fill colour plays no part in the choice; only the two settings do.
QColor Premium::ink(const QColor&, const QColor& fallback) {
  return enabled() && luxury() ? QColor(0xff, 0xf4, 0xdc) : fallback;
}

QColor Premium::gold_at(double t) {
  struct Stop {
    double at;
    QColor color;
  };
  // Positions must rise strictly: the loop takes the first stop at or above t and divides by the
  // gap to the one before. For t = 0.4 that is (0.4 - 0.28) / 0.27, about 44% of the way from the
  // second stop to the third.
  static const Stop stops[] = {{0.0, QColor(0xff, 0xf1, 0xb8)},
                               {0.28, QColor(0xf6, 0xc4, 0x45)},
                               {0.55, QColor(0xc8, 0x90, 0x1e)},
                               {0.78, QColor(0xf3, 0xd2, 0x7a)},
                               {1.0, QColor(0x8a, 0x5a, 0x12)}};
  if (t <= stops[0].at) return stops[0].color;
  for (size_t i = 1; i < std::size(stops); ++i) {
    if (t <= stops[i].at)
      return mixed(stops[i - 1].color, stops[i].color, (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
  }
  return stops[std::size(stops) - 1].color;
}

QString Premium::candy_key(const QColor& color, int radius, const QColor& rim, bool pressed, bool card) {
  // The variant is part of the key, so a change of material at run time finds or paints its own
  // image instead of reusing the other look's.
  const QString variant = luxury() ? QStringLiteral("lux") : QStringLiteral("candy");
  return QStringList{variant, hex8(color), QString::number(radius), hex8(rim), flag(pressed), flag(card)}.join(':');
}

QString Premium::glass_key(const QColor& color, int radius, const QColor& rim) {
  // No variant is needed here, because glass() passes the colours already altered for the luxury
  // look. A lookup through cached() needs those final colours and the clamped radius.
  return QStringList{QStringLiteral("glass"), hex8(color), QString::number(radius), hex8(rim)}.join(':');
}

QImage Premium::candy_image(const QColor& color, int r, const QColor& rim, bool pressed) {
  // Room for both corners plus a middle that can stretch: with r = 18 the image is 80 by 74, and
  // the margins set in candy() leave 40 columns and 26 rows between them.
  const int W = 2 * r + 44, H = 2 * r + 38;
  // Top offset and lip add up to 8 in both states, so a pressed face sinks by 6 pixels without
  // changing height.
  const double lip = pressed ? LIP_PRESSED : LIP, top = pressed ? 6 : 0;
  const double sx = 1, sy = 1 + top, sw = W - 2, sh = H - 2 - top;
  const double fh = sh - lip;  // the face: the shape less the lip
  const double face_bottom = sy + fh;
  const QColor base = darkened(color, 0.45), highlight = lightened(color, 0.28), low = darkened(color, 0.14);
  const QColor lip_low = darkened(base, 0.25), shade = darkened(color, 0.4), white(Qt::white);
  // The gloss panel sits inside the face and covers 46% of its height. The minimum of 4 keeps its
  // corners round for small radii, where r - 5 would give 1.
  const double gx = sx + 5, gy = sy + 3, gw = sw - 10, gh = 0.46 * fh, gr = std::max(4, r - 5);
  QImage img = blank(W, H);
  for (int row = 0; row < H; ++row) {
    for (int col = 0; col < W; ++col) {
      const double x = col + 0.5, y = row + 0.5;
      // The silhouette covers face and lip together; the face is a shorter rectangle with the same
      // top and width.
      const double shape = coverage(rounded_distance(x, y, sx, sy, sw, sh, r));
      if (shape <= 0) continue;
      // The lip darkens towards its bottom.
      const QColor lip_color = mixed(base, lip_low, clamp01((y - face_bottom + r) / std::max(1.0, lip + r)));
      // The lip's gradient starts r pixels above the bottom of the face, since the lip also shows
      // beside the face's rounded lower corners.
      QColor pixel = lip_color;
      // This distance also places the thin lines below: 1 - |d + 2| / 2 peaks two pixels inside
      // the edge and reaches 0 at the edge and four pixels in.
      const double d_face = rounded_distance(x, y, sx, sy, sw, fh, r);
      const double face = coverage(d_face);
      if (face > 0) {
        const double t = clamp01((y - sy) / fh);
        // Both halves meet at the plain colour at t = 0.55, so no seam shows.
        QColor body = t < 0.55 ? mixed(highlight, color, t / 0.55) : mixed(color, low, (t - 0.55) / 0.45);
        // Gloss over the upper half of the face.
        const double d_gloss = rounded_distance(x, y, gx, gy, gw, gh, gr);
        // The white weighs 0.35 at the panel's top and falls to 0.05 at its bottom. The 0.5 limit
        // is where coverage() reaches 0.
        if (d_gloss < 0.5) body = mixed(body, white, coverage(d_gloss) * (0.3 * (1 - clamp01((y - gy) / gh)) + 0.05));
        // The rim: the caller's colour, else a darker edge of the face.
        if (rim.alphaF() > 0)
          body = mixed(body, opaque(rim), clamp01(1 - std::abs(d_face + 2) / 2) * rim.alphaF());
        else
          body = mixed(body, shade, clamp01(1 - std::abs(d_face + 1.5) / 1.5) * 0.55);
        // A thin inner light under the top edge.
        body = mixed(body, white, 0.55 * clamp01(1 - std::abs(d_face + 3.5) / 1.4) * clamp01(1 - (y - sy) / (1.2 * r)));
        // Blending by face coverage smooths the border between face and lip; the outer edge is
        // smoothed by the alpha below.
        pixel = mixed(lip_color, body, face);
      }
      put(img, col, row, pixel, shape * color.alphaF());
    }
  }
  return img;
}

QImage Premium::luxury_image(const QColor& color, int r, const QColor& rim, bool pressed, bool card) {
  // Must match candy_image(), because candy() sets the same margins for both. No lip is drawn
  // here: its rows hold the shadow.
  const int W = 2 * r + 44, H = 2 * r + 38;
  const double lip = pressed ? LIP_PRESSED : LIP, top = pressed ? 6 : 0;
  const bool primary = rt::is_primary(color) && !card;  // cards are never gold-faced
  const double sx = 1, sy = 1 + top, sw = W - 2, sh = H - 2 - top - lip;
  // The shadow's rectangle is narrower than the face but ends one pixel lower. Raised with r = 18,
  // the face ends at 65, the shadow's body at 66 and its fade at 71.
  const double hx = 3, hy = 4 + top, hw = W - 6, hh = H - 4 - top - lip;
  const QColor tint = mixed(QColor(0x12, 0x0d, 0x1f), opaque(color), 0.32);
  const QColor tint_top = lightened(tint, 0.12), tint_low = darkened(tint, 0.3), white(Qt::white);
  // Only the rim's alpha counts here, not its hue: it widens the edge line from 1.6 up to 2.8.
  const double b = rim.alphaF() > 0 ? 1.6 + 1.2 * rim.alphaF() : 1.6;
  const double shadow_strength = pressed ? 0.25 : 0.42;
  QImage img = blank(W, H);
  for (int row = 0; row < H; ++row) {
    for (int col = 0; col < W; ++col) {
      const double x = col + 0.5, y = row + 0.5;
      const double ds = rounded_distance(x, y, hx, hy, hw, hh, r);
      const bool shadowed = ds < 5;
      // Full strength inside the shadow's rectangle, then a linear fade over 5 pixels: 2.5 pixels
      // out, a raised button has 0.21.
      const double shadow_alpha = shadowed ? clamp01((5 - ds) / 5) * shadow_strength : 0.0;
      const double d = rounded_distance(x, y, sx, sy, sw, sh, r);
      const double a = coverage(d);
      if (a <= 0) {
        if (shadowed) put(img, col, row, Qt::black, shadow_alpha);
        continue;
      }
      const double t = clamp01((y - sy) / sh);
      QColor face;
      if (primary) {
        face = gold_at(t);
        if (pressed) face = darkened(face, 0.12);
      } else {
        face = mixed(tint_top, tint_low, t);
        if (pressed) face = darkened(face, 0.15);
        if (t < 0.45) face = mixed(face, white, 0.07 * (1 - t / 0.45));
      }
      // A gold face gets a dark brown edge to stand out; a dark face gets the gold ramp as its
      // edge.
      const QColor edge = primary ? QColor(0x7a, 0x4d, 0x0e) : gold_at(t);
      face = mixed(face, edge, clamp01(1 - std::abs(d + b) / b) * (primary ? 0.6 : 0.95));
      // A white hairline just inside the edge line, gone by half height.
      face =
          mixed(face, white, clamp01(1 - std::abs(d + 2 * b + 1.2) / 0.9) * clamp01(1 - 2 * t) * (primary ? 0.4 : 0.2));
      const double face_alpha = a * color.alphaF();
      // One pixel has to hold the face and the shadow behind it, so the colour moves from black to
      // the face by the face's alpha, and the stronger alpha wins. Half coverage of an opaque face
      // over a 0.42 shadow gives a half-black colour at alpha 0.5.
      if (shadowed)
        put(img, col, row, mixed(QColor(Qt::black), opaque(face), face_alpha), std::max(shadow_alpha, face_alpha));
      else
        put(img, col, row, face, face_alpha);
    }
  }
  return img;
}

QImage Premium::glass_image(const QColor& color, int r, const QColor& rim) {
  const int S = 2 * r + 40;
  const QColor top = lightened(color, 0.1), bottom = darkened(color, 0.18), rim_color = opaque(rim);
  // Even an opaque colour stays slightly see-through.
  const double body_alpha = clamp01(color.alphaF()) * 0.86;
  QImage img = blank(S, S);
  for (int row = 0; row < S; ++row) {
    for (int col = 0; col < S; ++col) {
      const double x = col + 0.5, y = row + 0.5;
      const double d = rounded_distance(x, y, 1, 1, S - 2, S - 2, r);
      const double a = coverage(d);
      if (a <= 0) continue;
      const double t = clamp01(y / S);
      // The rim fades towards the bottom.
      const double w = clamp01(1 - std::abs(d + 1.2) / 1.2) * rim.alphaF() * (1 + (0.35 - 1) * t);
      const QColor c = mixed(mixed(top, bottom, t), rim_color, w);
      // Taking the larger alpha lets a strong rim stand out from a faint body without ever
      // thinning it.
      put(img, col, row, c, std::max(body_alpha, w) * a);
    }
  }
  return img;
}

std::shared_ptr<rt::StyleBoxTexture> Premium::candy(const QColor& color, int radius, const QColor& rim, bool pressed,
                                                    double pad_x, bool card) {
  // Clamped before the key is built, so a radius of 30 and one of 18 share an image.
  const int r = std::clamp(radius, 6, 18);
  const QString key = candy_key(color, r, rim, pressed, card);
  auto& cache = _cache();
  auto it = cache.find(key);
  if (it == cache.end())
    it = cache.insert(key, luxury() ? luxury_image(color, r, rim, pressed, card) : candy_image(color, r, rim, pressed));
  // Must repeat the values the painters use, or the stretched middle would cut into the corners or
  // the lip.
  const double lip = pressed ? LIP_PRESSED : LIP, top = pressed ? 6 : 0;
  auto box = std::make_shared<rt::StyleBoxTexture>();
  box->texture = it.value();
  box->texture_margin[rt::SIDE_LEFT] = box->texture_margin[rt::SIDE_RIGHT] = r + 2;
  box->texture_margin[rt::SIDE_TOP] = r + 2 + top;
  box->texture_margin[rt::SIDE_BOTTOM] = r + 2 + lip;
  box->set_content_margin(rt::SIDE_LEFT, pad_x);
  box->set_content_margin(rt::SIDE_RIGHT, pad_x);
  box->set_content_margin(rt::SIDE_TOP, 6 + top);  // a pressed face sits lower
  // Top and bottom add up to 20 in both states, so pressing moves the content down without
  // resizing the button.
  box->set_content_margin(rt::SIDE_BOTTOM, 6 + lip);
  return box;
}

std::shared_ptr<rt::StyleBoxTexture> Premium::glass(const QColor& color_in, int radius, const QColor& rim_in,
                                                    double pad) {
  const int r = std::clamp(radius, 6, 40);
  QColor color = color_in, rim = rim_in;
  // The luxury look keeps 35% of the caller's colour and raises its alpha to at least 0.82. The
  // rim turns gold whatever its hue: an alpha of 0.16 becomes 0.416, and even a transparent rim
  // gets 0.35.
  if (luxury()) {
    color = rt::with_alpha(mixed(QColor(0x0d, 0x0a, 0x16), opaque(color_in), 0.35), std::max(color_in.alphaF(), 0.82f));
    rim = rt::with_alpha(DesignTokens::GOLD, std::clamp(2.6 * rim_in.alphaF(), 0.35, 0.75));
  }
  const QString key = glass_key(color, r, rim);
  auto& cache = _cache();
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, glass_image(color, r, rim));
  auto box = std::make_shared<rt::StyleBoxTexture>();
  box->texture = it.value();
  box->set_texture_margin_all(r + 2);
  box->set_content_margin_all(pad);
  return box;
}

QHash<QString, rt::StyleBoxRef> Premium::button_styles(const QColor& color, int radius, const QColor& rim,
                                                       double pad_x) {
  QHash<QString, rt::StyleBoxRef> out;
  // Primary colours choose the glass set, in which neither the colour nor the caller's rim
  // appears.
  if (rt::is_primary(color)) {
    const double pad = std::trunc(pad_x);
    out.insert("normal", glass(rgba(0.07, 0.08, 0.18, 0.78), radius, rgba(1, 1, 1, 0.18), pad));
    out.insert("hover", glass(rgba(0.12, 0.15, 0.26, 0.85), radius, rgba(1, 1, 1, 0.25), pad));
    out.insert("pressed", glass(rgba(0.05, 0.07, 0.14, 0.9), radius, rt::with_alpha(DesignTokens::GOLD, 0.4), pad));
    out.insert("disabled", glass(rgba(0.07, 0.08, 0.18, 0.4), radius, rgba(1, 1, 1, 0.1), pad));
    return out;
  }
  out.insert("normal", candy(color, radius, rim, false, pad_x));
  out.insert("hover", candy(lightened(color, 0.06), radius, rim, false, pad_x));
  out.insert("pressed", candy(darkened(color, 0.06), radius, rim, true, pad_x));
  out.insert("disabled",
             candy(mixed(darkened(color, 0.35), rgba(0.35, 0.35, 0.4), 0.4), radius, Qt::transparent, false, pad_x));
  return out;
}

std::shared_ptr<rt::StyleBoxTexture> Premium::tab_active(const QColor& color) {
  // The colour reaches only the rim, and under the luxury look glass() replaces that with gold at
  // alpha 0.75.
  return glass(rgba(0.12, 0.15, 0.26, 0.9), DesignTokens::RADIUS_MD, rt::with_alpha(color, 0.65), 10);
}

std::shared_ptr<rt::StyleBoxEmpty> Premium::empty(double pad_x) {
  auto box = std::make_shared<rt::StyleBoxEmpty>();
  box->set_content_margin(rt::SIDE_LEFT, pad_x);
  box->set_content_margin(rt::SIDE_RIGHT, pad_x);
  return box;
}

}  // namespace zbk::ui
