#pragma once
// Recolours the grey image of an image piece skin into a player's colour, so
// one image serves all four players: greys become shades of the colour
// (keeping highlights, or a plain multiply), coloured details and clear
// pixels stay. Class functions only, over one shared cache of 24 recoloured
// images, first in first out. The memory budget is asked before any pixel is
// read and may release cached images. Main thread only.
#include <QColor>
#include <QImage>
#include <QString>

namespace zbk {

class PieceTint {
 public:
  static constexpr int CACHE_SIZE = 24;
  static constexpr int GREY_SPREAD = 12;  // a wider spread is a coloured detail

  PieceTint() = delete;

  // The recoloured image, or `source` itself when it cannot be made (refused
  // by the memory budget, or no pixels).
  static QImage texture(const QImage& source, const QColor& player, bool preserve_highlights = true);
  // Drops the entry of a tint key; the memory budget's release action.
  static void release(const QString& key);

  // source identity : RRGGBBAA : true|false
  static QString key_of(const QImage& source, const QColor& player, bool preserve_highlights);
  // What tests read: cached entries, whether a key is cached, and the pixel
  // passes made since the process began.
  static int cached_count();
  static bool cached(const QString& key);
  static int pixel_passes();
  static void clear();

  // One pixel of the recolouring, channels 0..255 (what texture applies).
  static QColor recolour(const QColor& pixel, const QColor& player, bool preserve_highlights);
};

}  // namespace zbk
