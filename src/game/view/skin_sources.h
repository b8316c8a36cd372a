#pragma once
// Where the match views get what catalogue skins name beyond their fields:
// the picture of a skin image at the size a draw asks for, and a dice skin's
// own roll sound. The client installs one source backed by the content
// service; without one a view draws the picture the skin record carries (null
// while it downloads: the view then draws its fallback look) and a dice skin
// has no sound of its own.
#include <QImage>
#include <QString>

#include "services/audio_sound.h"
#include "services/skin_records.h"

namespace zbk {

namespace rt {
class CanvasItem;
}

class SkinSources {
 public:
  virtual ~SkinSources() = default;

  // The picture of `tex` for a draw whose longer side is `pixels` on screen;
  // null when the source has none (the record's own picture is drawn then).
  virtual QImage image(const skins::Tex& tex, const QString& category, double pixels) = 0;
  // The dice skin's own roll sound, decoded once; null when it has none or it
  // is not loaded yet.
  virtual SoundRef dice_sound(const skins::DiceSkin& skin) = 0;

  static SkinSources* instance();
  static void set_instance(SkinSources* sources);

  // What a view draws for `tex`: the source's picture, else the record's own.
  static QImage image_of(const skins::Tex& tex, const QString& category, double pixels);
  // How many screen pixels one unit of `item` covers (its larger axis).
  static double screen_scale(const rt::CanvasItem& item);
};

}  // namespace zbk
