/*
 * Draws the die as a shaded cube, or hands over to the base die or a downloaded thumbnail when
 * those apply. For a cube, the current turn and front face go into a static geometry step that
 * rotates, projects, shades and depth-sorts the six faces. The drawing step then walks that list,
 * skips faces turned away and fills each remaining one with the skin's image or with body colour
 * and pips. The geometry keeps no state, so the same angles, front face and size give the same
 * faces.
 */
#include "game/screen/perspective_die.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "game/view/design_pen.h"
#include "game/view/skin_sources.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "services/remote_content.h"

namespace zbk {

namespace {

const QString REMOTE = QStringLiteral("remote:");

// The corner order matters: it winds each face so that the cross product of its first two edges
// points out of the cube, and it also fixes which way up the face's image and pips lie. Reordering
// a quad can flip its facing test.
struct Place {
  std::array<int, 4> corners;
  int place;
};

// Corner quads in the order of their fixed places.
constexpr std::array<Place, 6> PLACES{{
    {{4, 5, 6, 7}, 6},
    {{1, 0, 3, 2}, 1},
    {{0, 4, 7, 3}, 3},
    {{5, 1, 2, 6}, 4},
    {{0, 1, 5, 4}, 2},
    {{7, 6, 2, 3}, 5},
}};

// Corners of a cube with edge 2 around the origin; positive z is towards the viewer.
const std::array<QVector3D, 8> CORNERS{{
    {-1, -1, -1},
    {1, -1, -1},
    {1, 1, -1},
    {-1, 1, -1},
    {-1, -1, 1},
    {1, -1, 1},
    {1, 1, 1},
    {-1, 1, 1},
}};

// Right-handed turns: about +x by ax, +y by ay, and -z by az; R = Rz Ry Rx.
QVector3D turned(const QVector3D& p, double ax, double ay, double az) {
  const double cx = std::cos(ax), sx = std::sin(ax);
  const double y1 = cx * p.y() - sx * p.z(), z1 = sx * p.y() + cx * p.z();
  const double x1 = p.x();
  const double cy = std::cos(ay), sy = std::sin(ay);
  const double x2 = cy * x1 + sy * z1, z2 = -sy * x1 + cy * z1;
  const double y2 = y1;
  const double cz = std::cos(az), sz = std::sin(az);
  const double x3 = cz * x2 + sz * y2, y3 = -sz * x2 + cz * y2;
  return QVector3D(static_cast<float>(x3), static_cast<float>(y3), static_cast<float>(z2));
}

}  // namespace

PerspectiveDie::PerspectiveDie(std::shared_ptr<ViewRandom> rng) : DieView(std::move(rng)) {}

// Places 6 and 1, 2 and 5, 3 and 4 lie opposite each other. Filling the four side places in
// ascending order keeps their sums at 7: front 2 puts 5 at the back and 1, 3, 4, 6 in places 2 to
// 5, giving 1 + 6 and 3 + 4. A front outside 1 to 6 is clamped.
std::array<int, 7> PerspectiveDie::face_numbers(int front) {
  const int f = std::clamp(front, 1, 6);
  std::array<int, 7> out{};
  out[6] = f;
  out[1] = 7 - f;
  int place = 2;
  for (int n = 1; n <= 6; ++n)
    if (n != f && n != 7 - f) out[static_cast<size_t>(place++)] = n;
  return out;
}

std::vector<PerspectiveDie::Face> PerspectiveDie::cube(double ax, double ay, double az, int front, double size_px) {
  const std::array<int, 7> numbers = face_numbers(front);
  std::array<QVector3D, 8> t;
  for (size_t i = 0; i < 8; ++i) t[i] = turned(CORNERS[i], ax, ay, az);
  const QVector3D light = QVector3D(-0.3f, -0.6f, 1.0f).normalized();
  std::vector<Face> faces;
  for (const Place& p : PLACES) {
    Face f;
    f.place = p.place;
    f.number = numbers[static_cast<size_t>(p.place)];
    f.corner_ids = p.corners;
    double z = 0;
    for (size_t k = 0; k < 4; ++k) {
      const QVector3D& c = t[static_cast<size_t>(p.corners[k])];
      f.corners[k] = c;
      // Perspective with the eye 5 units from the centre: a corner at z = 1 is scaled by 0.425 of
      // the size, one at z = -1 by about 0.283. A turned corner reaches at most z = 1.73, so the
      // divisor stays well above zero.
      const double k_proj = size_px * 0.34 * 5.0 / (5.0 - c.z());
      f.quad[k] = QPointF(c.x() * k_proj, c.y() * k_proj);
      z += c.z();
    }
    f.mean_z = z / 4;
    f.normal = QVector3D::crossProduct(f.corners[1] - f.corners[0], f.corners[2] - f.corners[1]);
    f.facing = f.normal.z() > 0;
    // The edges have length 2, so the raw normal has length 4 and must be normalised before
    // lighting. An unturned front face gets about 0.7 + 0.3 * 0.83 = 0.95.
    const double lit = QVector3D::dotProduct(f.normal.normalized(), light);
    f.shade = std::clamp(0.7 + 0.3 * lit, SHADE_MIN, SHADE_MAX);
    faces.push_back(f);
  }
  // Larger z is nearer, so ascending order paints near faces over far ones; the stable sort keeps
  // the table's order for equal depths.
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.mean_z < b.mean_z; });
  return faces;
}

QPointF PerspectiveDie::bilinear(const std::array<QPointF, 4>& q, double u, double v) {
  return (1 - u) * (1 - v) * q[0] + u * (1 - v) * q[1] + u * v * q[2] + (1 - u) * v * q[3];
}

// While rolling, one angle drives all three axes at different rates, so an angle of 2 gives turns
// of 2, 3 and 1 and the cube tumbles instead of spinning about one axis.
QVector3D PerspectiveDie::turn() const {
  if (rolling)
    return QVector3D(static_cast<float>(angle), static_cast<float>(1.5 * angle), static_cast<float>(0.5 * angle));
  return QVector3D(static_cast<float>(REST_AX), static_cast<float>(REST_AY), 0.0f);
}

void PerspectiveDie::draw(rt::Canvas& canvas) {
  // 1. The plain die of the match.
  if (!rolling && !thumbnail_mode) {
    DieView::draw(canvas);
    return;
  }
  // 2. A catalogue die's own thumbnail.
  if (thumbnail_mode && !rolling && _draw_thumbnail(canvas)) return;
  _draw_cube(canvas);
}

// Returns false whenever no image can be drawn (an id without the remote prefix, no content
// service, no thumbnail object or a null texture), and the caller then draws the cube instead. The
// preview id takes precedence over the player's own skin.
bool PerspectiveDie::_draw_thumbnail(rt::Canvas& canvas) {
  QString id = get_meta(QStringLiteral("skin_preview")).toString();
  if (id.isEmpty()) id = get_meta(QStringLiteral("player_skin")).toString();
  RemoteContent* rc = RemoteContent::instance();
  if (!id.startsWith(REMOTE) || !rc) return false;
  const QJsonObject item = rc->get_item(id.mid(REMOTE.size()));
  const QJsonValue thumb = item.value(QStringLiteral("thumbnail"));
  if (!thumb.isObject()) return false;
  const rt::Texture t = rc->get_or_fetch(thumb.toObject(), QStringLiteral("DICE_SKIN")).texture;
  if (t.is_null()) return false;
  DesignPen pen(*this, canvas);
  pen.image(t.image(), QRectF(-size_px / 2, -size_px / 2, size_px, size_px));
  return true;
}

// One unwanted face image disables all six, so a skin without a full set is drawn with pips
// throughout. A null result makes the caller fall back to pips for that face.
QImage PerspectiveDie::_face_texture(const skins::DiceSkin& s, int number) const {
  for (const skins::Tex& face : s.faces)
    if (!face.wanted()) return {};
  const skins::Tex& face = s.faces[static_cast<size_t>(std::clamp(number, 1, 6) - 1)];
  return SkinSources::image_of(face, QStringLiteral("DICE_SKIN"), size_px * SkinSources::screen_scale(*this));
}

void PerspectiveDie::_draw_cube(rt::Canvas& canvas) {
  DesignPen pen(*this, canvas);
  const skins::DiceSkin& s = skin();
  const QVector3D r = turn();
  const double pip_r = 0.035 * size_px;
  for (const Face& f : cube(r.x(), r.y(), r.z(), front_face, size_px)) {
    if (!f.facing) continue;
    const QImage tex = _face_texture(s, f.number);
    if (!tex.isNull()) {
      // The image's corners onto the quad, darkened by the shade in grey.
      const QPolygonF from(QRectF(0, 0, tex.width(), tex.height()));
      const QPolygonF to({f.quad[0], f.quad[1], f.quad[2], f.quad[3]});
      QTransform map;
      // A polygon built from a rectangle repeats its first point to close itself, while the
      // mapping needs exactly four points. If no mapping exists, the face falls through to the
      // plain fill below.
      if (QTransform::quadToQuad(QPolygonF(from.mid(0, 4)), to, map)) {
        const int g = std::clamp(static_cast<int>(std::lround(255 * f.shade)), 0, 255);
        canvas.set_transform_matrix(map);
        canvas.draw_texture_rect(tex, QRectF(0, 0, tex.width(), tex.height()), false, QColor(g, g, g));
        // The matrix belongs to this face alone; left in place, it would distort the faces drawn
        // after it.
        canvas.reset_transform();
        continue;
      }
    }
    const QColor body = rt::multiplied(s.body, rt::rgba(f.shade, f.shade, f.shade));
    pen.polygon({f.quad[0], f.quad[1], f.quad[2], f.quad[3]}, body);
    // Offsets are scaled by a quarter around the face's middle, so -1, 0 and 1 land at 0.25, 0.5
    // and 0.75 along an edge. Pips follow the quad's slant in position, but keep a constant radius
    // and an unshaded colour.
    for (const QPointF& o : PIPS[static_cast<size_t>(f.number)])
      pen.disc(bilinear(f.quad, 0.5 + 0.25 * o.x(), 0.5 + 0.25 * o.y()), pip_r, s.pip);
  }
}

}  // namespace zbk
