#pragma once
// The drawable skin records the cosmetics service hands out: built-in entries
// as stored, catalogue skins built from an item's parameters and images.
// Numbers are clamped when a record is built; textures are null while their
// image is missing. to_dict() gives the dictionary form (colours as "#rrggbb",
// or "#rrggbbaa" when not opaque; a texture as the id of its asset).
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <array>

namespace zbk::skins {

// The asset id a texture came from, "" for none, kept for the dictionary form.
struct Tex {
  QImage image;
  QString ref;
  QJsonObject asset;  // the asset reference, for other levels of detail
  // The item names this image (so a complete record needs it).
  bool wanted() const { return !ref.isEmpty(); }
  bool missing() const { return wanted() && image.isNull(); }
};

struct PieceSkin {
  QString name;
  QString style = QStringLiteral("classic");
  QString id;
  bool file_entry = false;  // a built-in entry read from the packaged file
  Tex tex;
  std::array<Tex, 4> colors;
  Tex overlay;
  Tex animation;
  double animation_fps = 12.0;
  QString tint_mode = QStringLiteral("TINT");
  double img_scale = 1.0;
  QPointF img_offset;
  double shadow_scale = 1.0;
  QPointF shadow_offset;
  QJsonArray effects;
  QString audio_profile;
  QString haptic_profile;
  QString move_sound;  // a packaged sound path, built-in entries only

  QJsonObject dict;  // to_dict(), kept with a stored record

  bool remote() const { return style == QLatin1String("remote"); }
  QJsonObject to_dict() const;
};

struct DiceSkin {
  QString name;
  QString id;
  bool remote = false;
  bool file_entry = false;
  QColor body, body2, pip, edge, glow;
  Tex face;
  std::array<Tex, 6> faces;
  Tex animation;
  double animation_fps = 12.0;
  double animation_scale = 1.8;
  double face_opacity = 1.0;
  QString sound;  // a packaged sound path (built-in) or the catalogue sound's asset id
  QJsonArray effects;
  QString audio_profile;
  QJsonObject dict;

  QJsonObject to_dict() const;
};

struct BoardSkin {
  QString name;
  QString id;
  bool remote = false;
  QColor bg_top, bg_bottom, board, cell, line, text, center, frame;
  double tint = 0.18;
  Tex background, texture, art, floor, cell_tex, base_tex, center_tex;
  double texture_opacity = 0.35;
  QString overlay_bases, overlay_prison, overlay_center;
  QString base_style = QStringLiteral("TINT");
  QJsonObject dict;

  QJsonObject to_dict() const;
};

// The classic entries, the records shown when nothing else can be.
const PieceSkin& classic_piece();
const DiceSkin& classic_dice();
const BoardSkin& classic_board();

}  // namespace zbk::skins
