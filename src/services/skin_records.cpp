/*
 * Turns piece, dice and board skins into JSON dictionaries and builds the three fallback records.
 * Each to_dict() begins with what a built-in entry carries, returns early when the skin is not
 * remote, and otherwise goes on to textures and their settings. Textures go out as asset ids, so
 * no image data enters a dictionary. The classic records are built on first use and keep their own
 * dictionary in dict.
 */
#include "services/skin_records.h"

#include "runtime/color.h"

namespace zbk::skins {

namespace {

QString colour(const QColor& c) {
  const QString text = rt::color_text(c);
  // For an opaque colour the first 7 characters are kept, "#" and six colour digits. A colour such
  // as the classic glow, with alpha 0, keeps its alpha digits.
  return c.alpha() == 255 ? text.left(7) : text;
}

void put_tex(QJsonObject& d, const char* key, const Tex& t) {
  // The test is on the id, not the image, so a texture whose image has not arrived is still
  // written.
  if (t.wanted()) d.insert(QLatin1String(key), t.ref);
}

template <size_t N>
QJsonArray refs(const std::array<Tex, N>& list) {
  QJsonArray out;
  // Unnamed slots are written as "" rather than skipped, so a position in the list stays the
  // slot's index.
  for (const Tex& t : list) out.append(t.ref);
  return out;
}

QJsonArray point(QPointF p) {
  return QJsonArray{p.x(), p.y()};
}

}  // namespace

QJsonObject PieceSkin::to_dict() const {
  QJsonObject d{{"name", name}, {"style", style}};
  // A built-in entry that did not come from the packaged file skips this block and gives name and
  // style, plus move_sound when set.
  if (remote() || file_entry) {
    d.insert("id", id);
    d.insert("effects", effects);
    d.insert("audio_profile", audio_profile);
    d.insert("haptic_profile", haptic_profile);
  }
  if (!move_sound.isEmpty()) d.insert("move_sound", move_sound);
  if (!remote()) return d;
  put_tex(d, "tex", tex);
  d.insert("colors", refs(colors));
  put_tex(d, "overlay", overlay);
  put_tex(d, "animation", animation);
  d.insert("animation_fps", animation_fps);
  d.insert("tint_mode", tint_mode);
  d.insert("img_scale", img_scale);
  d.insert("img_offset", point(img_offset));
  d.insert("shadow_scale", shadow_scale);
  d.insert("shadow_offset", point(shadow_offset));
  return d;
}

QJsonObject DiceSkin::to_dict() const {
  QJsonObject d{{"name", name},       {"body", colour(body)}, {"body2", colour(body2)},
                {"pip", colour(pip)}, {"edge", colour(edge)}, {"glow", colour(glow)}};
  // The classic entry reads the same whether or not the packaged file restates it.
  if (!id.isEmpty() && (remote || id != QLatin1String("classic"))) d.insert("id", id);
  if (remote || !effects.isEmpty()) d.insert("effects", effects);
  if (!sound.isEmpty()) d.insert("sound", sound);
  if (!remote) return d;
  d.insert("remote", true);
  put_tex(d, "face", face);
  d.insert("faces", refs(faces));
  put_tex(d, "animation", animation);
  d.insert("animation_fps", animation_fps);
  d.insert("animation_scale", animation_scale);
  d.insert("face_opacity", face_opacity);
  d.insert("audio_profile", audio_profile);
  return d;
}

QJsonObject BoardSkin::to_dict() const {
  QJsonObject d{{"name", name},
                {"bg_top", colour(bg_top)},
                {"bg_bottom", colour(bg_bottom)},
                {"board", colour(board)},
                {"cell", colour(cell)},
                {"line", colour(line)},
                {"text", colour(text)},
                {"center", colour(center)},
                {"frame", colour(frame)},
                {"tint", tint}};
  // A built-in board stops here, so its id is left out even when set.
  if (!remote) return d;
  d.insert("id", id);
  d.insert("remote", true);
  put_tex(d, "background", background);
  put_tex(d, "texture", texture);
  put_tex(d, "art", art);
  put_tex(d, "floor", floor);
  put_tex(d, "cell_tex", cell_tex);
  put_tex(d, "base_tex", base_tex);
  put_tex(d, "center_tex", center_tex);
  d.insert("texture_opacity", texture_opacity);
  d.insert("overlay_bases", overlay_bases);
  d.insert("overlay_prison", overlay_prison);
  d.insert("overlay_center", overlay_center);
  d.insert("base_style", base_style);
  return d;
}

const PieceSkin& classic_piece() {
  static const PieceSkin piece = [] {
    PieceSkin p;
    p.name = QString::fromUtf8("Clássicas");
    p.id = QStringLiteral("classic");
    // Taken after the fields are set, because dict is a snapshot that later changes do not reach.
    // Here it holds name and style but no id, as file_entry is false.
    p.dict = p.to_dict();
    return p;
  }();
  return piece;
}

const DiceSkin& classic_dice() {
  static const DiceSkin dice = [] {
    DiceSkin d;
    d.name = QString::fromUtf8("Clássicos");
    d.id = QStringLiteral("classic");
    d.body = QColor(0xfb, 0xfb, 0xf8);
    d.body2 = QColor(0xdc, 0xdc, 0xd4);
    d.pip = QColor(0x1b, 0x1b, 0x1f);
    d.edge = QColor(0x9a, 0x9a, 0x92);
    d.glow = QColor(255, 255, 255, 0);
    // With remote false and the id "classic", the id is left out, as are the empty effects and
    // sound: a name and five colours remain.
    d.dict = d.to_dict();
    return d;
  }();
  return dice;
}

const BoardSkin& classic_board() {
  static const BoardSkin board = [] {
    BoardSkin b;
    b.name = QString::fromUtf8("Clássico");
    b.bg_top = QColor(0x17, 0x21, 0x3d);
    b.bg_bottom = QColor(0x0b, 0x10, 0x22);
    b.board = QColor(0xf4, 0xef, 0xe4);
    b.cell = QColor(0xff, 0xff, 0xff);
    b.line = QColor(0x2b, 0x2b, 0x33);
    b.text = QColor(0x14, 0x14, 0x18);
    b.center = QColor(0xff, 0xfa, 0xf0);
    b.frame = QColor(0xc9, 0xa8, 0x6a);
    b.tint = 0.18;
    b.dict = b.to_dict();
    return b;
  }();
  return board;
}

}  // namespace zbk::skins
