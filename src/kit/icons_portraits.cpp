// Icons: the built-in avatars, photos, the player portrait and its frame.
#include <QFile>
#include <QHash>
#include <cmath>
#include <memory>
#include <numbers>

#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "runtime/color.h"
#include "services/cosmetics_manager.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/resource_budget.h"
#include "services/visual_editor.h"
#include "kit/icons.h"
#include "kit/icons_internal.h"

namespace zbk::ui {

namespace {

constexpr double PI = std::numbers::pi;
const QString AVATAR = QStringLiteral("avatar");
const QString BUDGET_PREFIX = QStringLiteral("avatar:");
// With a hole of 180/256 of the half-size, 1.42 puts the hole's radius at 1.42 x 0.703 = 0.998 of
// the avatar radius, so a framed disc keeps practically the size of an unframed one.
constexpr double FRAME_SCALE = 1.42;

const QColor AVATAR_BG[Icons::AVATAR_COUNT] = {
    QColor(0xe5, 0x48, 0x4d), QColor(0x3d, 0x8b, 0xfd), QColor(0x2f, 0xbf, 0x71), QColor(0xf6, 0xc4, 0x45),
    QColor(0x8b, 0x5c, 0xf6), QColor(0x14, 0xb8, 0xa6), QColor(0xf9, 0x73, 0x16), QColor(0xec, 0x48, 0x99),
    QColor(0x64, 0x74, 0x8b), QColor(0xa1, 0x62, 0x07), QColor(0x0e, 0xa5, 0xe9), QColor(0x84, 0xcc, 0x16),
};

// Default pictures keyed by full path, shared by default_picture(), which fills the table, and the
// release and reset functions, which empty it. Changing the folder changes the keys.
struct Pictures {
  QString folder = QString::fromLatin1(Icons::AVATAR_DEFAULTS_FOLDER);
  QHash<QString, std::shared_ptr<QImage>> held;
};

Pictures& pictures() {
  static Pictures p;
  return p;
}

// The portrait part's moves: offset and scale, and whether it is hidden.
struct Placement {
  QPointF c;
  double r;
  bool hidden = false;
};

// Offsets are added in element pixels and are not scaled, while the scale multiplies the radius
// only. With x = 10 and scale = 1.5, a portrait at (100, 100) of radius 40 becomes one at (110,
// 100) of radius 60. Callers must pass the unmoved centre and radius, since passing a placed
// result again would apply the moves twice.
Placement placed(VisualEditor* editor, rt::CanvasItem& element, QPointF c, double r) {
  if (!editor) return {c, r};
  const QJsonObject v = editor->values(&element, AVATAR);
  if (v.isEmpty()) return {c, r};
  return {c + QPointF(VisualEditor::number(v, QStringLiteral("x"), 0, -4000, 4000),
                      VisualEditor::number(v, QStringLiteral("y"), 0, -4000, 4000)),
          r * VisualEditor::number(v, QStringLiteral("scale"), 1, 0.05, 8), v.value(QStringLiteral("hidden")).toBool()};
}

void register_portrait(VisualEditor* editor, rt::CanvasItem& element, const QString& label, QPointF c, double half) {
  if (!editor) return;
  if (DrawnRegion* r = editor->register_part(
          element, AVATAR, label, QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half), {"scale", "x", "y"})) {
    // The baseline is the state of an unmoved part and matches the defaults that placed() falls
    // back to.
    r->baseline = QJsonObject{{"scale", 1}, {"x", 0}, {"y", 0}};
  }
}

bool is_card(const rt::CanvasItem& element) {
  // Seat elements are the match screen's player cards.
  return dynamic_cast<const SeatElement*>(&element) != nullptr;
}

int wrapped(int index) {
  const int n = Icons::AVATAR_COUNT;
  // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
  // then 11, and stays 11, while 12 gives 0.
  return ((index % n) + n) % n;
}

QRectF square(QPointF c, double half) {
  return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half);
}

void draw_picture(VisualEditor* editor, rt::CanvasItem& element, rt::Canvas& canvas, const QImage& image,
                  const QRectF& rect, const QString& part = QString()) {
  if (editor) {
    editor->draw_image(element, canvas, image, rect, false, Qt::white, false, part);
  } else {
    canvas.draw_texture_rect(image, rect);
  }
}

// The packaged default picture of a built-in avatar, loaded once and held only
// while the budget admits it; null when there is none.
QImage default_picture(int index) {
  Pictures& pics = pictures();
  const QString path = QStringLiteral("%1/avatar_%2.png").arg(pics.folder).arg(index);
  // The file is checked before the cache, so a picture whose file is absent gives null even if it
  // was held.
  if (!QFile::exists(path)) return QImage();
  ResourceBudget* budget = ResourceBudget::instance();
  // The use is reported before the lookup, so that a hit in the cache counts as a use too.
  if (budget) budget->touch(BUDGET_PREFIX + path);
  if (auto held = pics.held.value(path)) return *held;
  const QImage img(path);
  if (img.isNull()) return QImage();
  // Four bytes a pixel, so 256 x 256 counts as 262144. The cast comes first so that the product is
  // computed in 64 bits.
  const int64_t bytes = static_cast<int64_t>(img.width()) * img.height() * 4;
  // A refused picture is neither held nor drawn. The caller falls back to the vector avatar, and
  // the next call tries the file again.
  if (budget && !budget->admit(bytes)) return QImage();
  auto picture = std::make_shared<QImage>(img);
  pics.held.insert(path, picture);
  // The budget knows the entry by its prefixed key, while release_avatar() takes the bare path.
  // The path is captured by value because the action outlives this call.
  if (budget) budget->track(BUDGET_PREFIX + path, picture, bytes, [path] { Icons::release_avatar(path); });
  return img;
}

void draw_ring(rt::Canvas& canvas, QPointF c, double r, const QColor& ring) {
  // The ring is a full disc, not an outline, so it must be drawn before the portrait that covers
  // its middle. It shows 12% of the radius but at least 3 pixels: 3 at radius 20, 6 at radius 50.
  if (ring.alphaF() > 0) canvas.draw_circle(c, r + std::max(3.0, 0.12 * r), ring);
}

// Turns corners given as fractions of `m` from the centre into element pixels, y down. With m =
// 50, (0, -0.42) lies 21 pixels above the centre.
std::vector<QPointF> poly(QPointF c, double m, std::initializer_list<std::pair<double, double>> list) {
  std::vector<QPointF> out;
  out.reserve(list.size());
  for (const auto& [x, y] : list) out.emplace_back(c.x() + x * m, c.y() + y * m);
  return out;
}

// `index` must already be wrapped to 0..11, because it is used directly to read the background
// table.
void draw_mark(rt::CanvasItem& element, rt::Canvas& canvas, int index, QPointF c, double r) {
  // Marks are laid out in units of 1.25 r, so a reach of 0.42 comes to 0.525 r and stays well
  // inside the disc.
  const double m = 1.25 * r;
  const QColor ink = rt::with_alpha(Qt::white, 0.95);
  const QColor bg = AVATAR_BG[index];
  const auto at = [&](double x, double y) { return QPointF(c.x() + x * m, c.y() + y * m); };
  switch (index) {
    case 0:  // star
      canvas.draw_colored_polygon(Icons::_star(c, 0.42 * m, 0.18 * m, 5), ink);
      break;
    case 1:  // diamond
      canvas.draw_colored_polygon(poly(c, m, {{0, -0.42}, {0.3, 0}, {0, 0.42}, {-0.3, 0}}), ink);
      break;
    case 2:  // sun
      canvas.draw_circle(c, 0.2 * m, ink);
      // Eight rays at 45 degree steps. They start at 0.28 m, which leaves a gap of 0.08 m around
      // the 0.2 m disc.
      for (int k = 0; k < 8; ++k) {
        const double a = k * PI / 4;
        canvas.draw_line(at(0.28 * std::cos(a), 0.28 * std::sin(a)), at(0.4 * std::cos(a), 0.4 * std::sin(a)), ink,
                         0.07 * m);
      }
      break;
    case 3:  // moon: a disc bitten by one in the background colour
      canvas.draw_circle(c, 0.34 * m, ink);
      // The bite's centre is 0.18 m off, so it reaches 0.48 m or 0.6 r and cannot spill over the
      // avatar's edge.
      canvas.draw_circle(at(0.15, -0.1), 0.3 * m, bg);
      break;
    case 4:  // heart
      canvas.draw_circle(at(-0.14, -0.08), 0.17 * m, ink);
      canvas.draw_circle(at(0.14, -0.08), 0.17 * m, ink);
      canvas.draw_colored_polygon(poly(c, m, {{-0.3, 0}, {0.3, 0}, {0, 0.36}}), ink);
      break;
    case 5:  // crown
      canvas.draw_colored_polygon(
          poly(c, m,
               {{-0.36, 0.24}, {-0.36, -0.2}, {-0.18, 0.02}, {0, -0.3}, {0.18, 0.02}, {0.36, -0.2}, {0.36, 0.24}}),
          ink);
      break;
    case 6:  // bolt
      canvas.draw_colored_polygon(
          poly(c, m, {{0.1, -0.42}, {-0.24, 0.06}, {0, 0.06}, {-0.1, 0.42}, {0.24, -0.06}, {0, -0.06}}), ink);
      break;
    case 7:  // leaf with its midrib
      canvas.draw_colored_polygon(
          poly(c, m, {{0, -0.39}, {0.2, -0.22}, {0.26, 0.05}, {0, 0.39}, {-0.26, 0.05}, {-0.2, -0.22}}), ink);
      canvas.draw_line(at(0, -0.3), at(0, 0.38), bg, 0.05 * m);
      break;
    case 8:
      // This mark and the shield go through Icons::draw(), so a design image or library icon set
      // for those names appears on the avatar as well.
      Icons::draw(element, canvas, QStringLiteral("dice"), c, 0.95 * m, ink);
      break;
    case 9:
      Icons::draw(element, canvas, QStringLiteral("shield"), c, m, ink);
      break;
    case 10:  // flame: a main tongue, and a small one on the left past a notch
      canvas.draw_colored_polygon(
          poly(c, m, {{0, -0.42}, {0.2, -0.12}, {0.26, 0.16}, {0, 0.38}, {-0.26, 0.16}, {-0.2, -0.18}, {-0.08, -0.04}}),
          ink);
      break;
    default: {  // hex, points up and down
      std::vector<QPointF> hex;
      for (int k = 0; k < 6; ++k) {
        // Starting at 30 degrees puts corner k = 1 at 90 degrees, straight down, and k = 4
        // straight up.
        const double a = PI / 6 + k * PI / 3;
        hex.push_back(at(0.36 * std::cos(a), 0.36 * std::sin(a)));
      }
      canvas.draw_colored_polygon(hex, ink);
    }
  }
}

struct FrameChoice {
  QImage texture;
  double scale = 1.0;
};

// Tries the player's own frame, then the basic one, then default_frame(). An id whose texture is
// null falls through to the next choice, and the scale always comes from the same id as the
// texture.
FrameChoice frame_for(const QJsonObject& skins) {
  CosmeticsManager* cm = CosmeticsManager::instance();
  if (cm) {
    const QString own = skins.value(QStringLiteral("frame")).toString();
    if (!own.isEmpty()) {
      if (QImage t = cm->frame_texture_of(own); !t.isNull()) return {t, cm->frame_canvas_scale(own)};
    }
    const QString basic = cm->basic_id(QStringLiteral("frame"));
    if (!basic.isEmpty()) {
      if (QImage t = cm->frame_texture_of(basic); !t.isNull()) return {t, cm->frame_canvas_scale(basic)};
    }
  }
  return {Icons::default_frame(), 1.0};
}

}  // namespace

namespace icons_detail {
void reset_avatar_pictures() {
  pictures().held.clear();
}
}  // namespace icons_detail

void Icons::set_avatar_defaults_folder(const QString& folder) {
  pictures().folder = folder;
  pictures().held.clear();
}

void Icons::release_avatar(const QString& path) {
  // Removing a path that is not held changes nothing, so a late release after a reset has no
  // effect.
  pictures().held.remove(path);
}

void Icons::draw_avatar(rt::CanvasItem& element, rt::Canvas& canvas, int index, QPointF c, double r, const QColor& ring,
                        bool individual) {
  VisualEditor* editor = VisualEditor::instance();
  // 1-2. Overrides (unless the caller applied them), then the part for the inspector.
  Placement at{c, r};
  if (individual) {
    at = placed(editor, element, c, r);
  } else if (editor) {
    // The caller has already moved and scaled the portrait, so only the hidden flag is read here.
    // Applying the offsets again would double them.
    at.hidden = editor->values(&element, AVATAR).value(QStringLiteral("hidden")).toBool();
  }
  // Registration comes before the hidden test, so a hidden portrait is still announced to the
  // editor.
  register_portrait(editor, element, QStringLiteral("Avatar"), at.c, at.r);
  // 3. Hidden; the index wraps both ways.
  if (at.hidden) return;
  const int i = wrapped(index);
  // 4. A packaged picture when there is one.
  const QImage picture = default_picture(i);
  if (!picture.isNull()) {
    draw_ring(canvas, at.c, at.r, ring);
    draw_picture(editor, element, canvas, picture, square(at.c, at.r));
    return;
  }
  // 5. The vector avatar.
  draw_ring(canvas, at.c, at.r, ring);
  canvas.draw_circle(at.c, at.r, AVATAR_BG[i]);
  // A soft highlight at the upper left. Its centre is 0.39 r away and its radius 0.55 r, so it
  // ends at 0.94 r, inside the disc.
  canvas.draw_circle(at.c + QPointF(-0.25 * at.r, -0.3 * at.r), 0.55 * at.r, rt::with_alpha(Qt::white, 0.12));
  draw_mark(element, canvas, i, at.c, at.r);
}

void Icons::draw_photo(rt::CanvasItem& element, rt::Canvas& canvas, const QImage& texture, QPointF c, double r,
                       const QColor& ring) {
  (void)element;
  draw_ring(canvas, c, r, ring);
  std::vector<QPointF> points, uvs;
  points.reserve(40);
  uvs.reserve(40);
  // Forty corners keep the edge within about 0.3% of the radius of a true circle. Each corner
  // takes the texture point in the same direction at half the texture's size: i = 10 is the bottom
  // of the disc and reads (0.5, 1), the middle of the photo's lower edge.
  for (int i = 0; i < 40; ++i) {
    const double a = 2 * PI * i / 40;
    const QPointF d(std::cos(a), std::sin(a));
    points.push_back(c + d * r);
    uvs.push_back(QPointF(0.5, 0.5) + 0.5 * d);
  }
  canvas.draw_colored_polygon(points, Qt::white, uvs, texture);
}

void Icons::draw_player_avatar(rt::CanvasItem& element, rt::Canvas& canvas, int index, QPointF c, double r,
                               const QColor& ring, const QJsonObject& skins, bool with_frame) {
  (void)ring;  // a player portrait never shows a ring
  VisualEditor* editor = VisualEditor::instance();
  const GameConfig* config = GameConfig::instance();
  // 1. The part's overrides and its registration.
  const Placement at = placed(editor, element, c, r);
  register_portrait(editor, element, QStringLiteral("Avatar e moldura"), at.c, FRAME_SCALE * at.r);
  if (at.hidden) return;
  // 3. The card's own avatar size and place.
  const bool card = is_card(element);
  double ar = at.r;
  QPointF ac = at.c;
  if (card) {
    // This size counts only for a card without a frame, since step 6 replaces it when there is
    // one. The vertical offset below applies in both cases.
    ar = at.r * (config ? config->f(QStringLiteral("design.player_avatar.scale"), 1) : 1) * 1.18;
    ac.ry() += at.r * (config ? config->f(QStringLiteral("design.player_avatar.offset_y"), 0) : 0);
  }
  // 4. What the cosmetics offer.
  CosmeticsManager* cm = CosmeticsManager::instance();
  const QString photo_spec = skins.value(QStringLiteral("photo")).toString();
  const QString avatar_id = skins.value(QStringLiteral("avatar")).toString();
  const QString frame_id = skins.value(QStringLiteral("frame")).toString();
  QImage photo, picture, frame;
  bool full_canvas = false;
  if (cm) {
    if (!photo_spec.isEmpty()) photo = cm->photo_texture(photo_spec);
    // A photo that is named but gives no texture does not bring the catalogue avatar back. The
    // portrait then goes on to the packaged or built-in avatar.
    if (photo_spec.isEmpty() && !avatar_id.isEmpty()) {
      picture = cm->avatar_texture_of(avatar_id);
      full_canvas = !picture.isNull() && cm->avatar_full_canvas(avatar_id);
    }
    // This texture only decides whether the portrait is laid out as framed. The frame that is
    // drawn is chosen by frame_for() inside draw_player_frame().
    if (!frame_id.isEmpty()) frame = cm->frame_texture_of(frame_id);
  }
  if (frame.isNull()) frame = default_frame();
  const bool framed = !frame.isNull();
  // 5. A framed card without a picture shows the packaged one of the index.
  if (card && framed && picture.isNull() && photo.isNull()) picture = default_picture(wrapped(index));
  // 6. Inside a frame the avatar fills the frame's hole.
  const double fr = frame_box(at.r, card);
  double ir = ar;
  // Photos use the hole's radius `ar`, while pictures and built-in avatars use the larger `ir` and
  // so reach under the frame. Off a card, radius 40 gives a frame half-size of 56.8, a hole of
  // 39.9 and a picture half-size of 45.6.
  if (framed) {
    ar = fr * FRAME_HOLE;
    ir = ar * AVATAR_FILL;
  }
  // 7. The first portrait that applies.
  if (full_canvas) {
    // A full-canvas picture takes the frame's whole square about the unshifted centre, so neither
    // the hole nor the card's vertical offset applies to it.
    draw_picture(editor, element, canvas, picture, square(at.c, fr), QStringLiteral("avatar_image"));
  } else if (!photo.isNull()) {
    draw_photo(element, canvas, photo, ac, ar);
  } else if (!picture.isNull()) {
    draw_picture(editor, element, canvas, picture, square(ac, ir), QStringLiteral("avatar_image"));
  } else {
    draw_avatar(element, canvas, index, ac, ir, Qt::transparent, false);
  }
  // 8. The frame on top, placed as the caller asked (its overrides apply again).
  if (framed && with_frame) draw_player_frame(element, canvas, c, r, skins);
}

void Icons::draw_my_avatar(rt::CanvasItem& element, rt::Canvas& canvas, int index, QPointF c, double r,
                           const QColor& ring) {
  CosmeticsManager* cm = CosmeticsManager::instance();
  // Without the cosmetics service the skins are empty and no frame can be found, so the built-in
  // avatar is drawn at its unframed size.
  draw_player_avatar(element, canvas, index, c, r, ring, cm ? cm->my_skins() : QJsonObject());
}

void Icons::draw_player_frame(rt::CanvasItem& element, rt::Canvas& canvas, QPointF c, double r,
                              const QJsonObject& skins) {
  VisualEditor* editor = VisualEditor::instance();
  // Reads the same overrides as draw_player_avatar(), so both stay aligned as long as they are
  // given the same unmoved centre and radius.
  const Placement at = placed(editor, element, c, r);
  if (at.hidden) return;
  const FrameChoice frame = frame_for(skins);
  if (frame.texture.isNull()) return;
  draw_picture(editor, element, canvas, frame.texture, square(at.c, frame_box(at.r, is_card(element)) * frame.scale),
               QStringLiteral("frame_image"));
}

double Icons::frame_box(double r, bool card) {
  const GameConfig* config = GameConfig::instance();
  // Only cards follow the configured scale. The hole is a fraction of this box, so raising the
  // value enlarges the framed avatar along with its frame.
  if (card && config) return r * config->f(QStringLiteral("design.player_avatar.frame_scale"), FRAME_SCALE);
  return r * FRAME_SCALE;
}

QImage Icons::default_frame() {
  CosmeticsManager* cm = CosmeticsManager::instance();
  if (!cm) return QImage();
  // The first native frame that yields a texture wins, so the order of the list matters. The basic
  // frame is asked for only when none does.
  for (const QString& id : cm->NATIVE_FRAMES()) {
    if (QImage t = cm->native_frame(id); !t.isNull()) return t;
  }
  const QString basic = cm->basic_id(QStringLiteral("frame"));
  return basic.isEmpty() ? QImage() : cm->frame_texture_of(basic);
}

}  // namespace zbk::ui
