#pragma once
// The design constants every screen builds with: colours, corner radii, the
// spacing scale, shadow levels, the light of shaded art and motion timings.
// Colour operations on them are the runtime's (runtime/color.h).
#include <QColor>
#include <QPointF>
#include <array>

#include "runtime/style_box_flat.h"

namespace zbk::ui {

class DesignTokens {
 public:
  DesignTokens() = delete;

  // Colours.
  static constexpr QColor GOLD{0xf6, 0xc4, 0x45};
  static constexpr QColor GOLD_DARK{0xb8, 0x86, 0x0b};
  static constexpr QColor GOLD_LIGHT{0xff, 0xe0, 0x8a};
  static constexpr QColor INK{0x0e, 0x14, 0x28};
  static constexpr QColor PANEL{0x1a, 0x24, 0x44};
  static constexpr QColor PANEL_LIGHT{0x25, 0x32, 0x5c};
  static const QColor PANEL_EDGE;  // white at 0.07
  static constexpr QColor TEXT{0xf5, 0xf1, 0xe6};
  static constexpr QColor MUTED{0x9a, 0xa6, 0xc8};
  static constexpr QColor RED{0xe5, 0x48, 0x4d};
  static constexpr QColor GREEN{0x2f, 0xbf, 0x71};
  static constexpr QColor BLUE{0x3d, 0x8b, 0xfd};
  static constexpr QColor PURPLE{0x8b, 0x5c, 0xf6};
  static constexpr QColor TEAL{0x14, 0xb8, 0xa6};
  // The four arms' colours by arm: red, blue, green, yellow.
  static constexpr std::array<QColor, 4> PLAYER{QColor(0xe5, 0x39, 0x35), QColor(0x1e, 0x88, 0xe5),
                                                QColor(0x2e, 0x9d, 0x4a), QColor(0xf9, 0xc8, 0x0e)};

  // Corner radii and the spacing scale, in pixels.
  static constexpr int RADIUS_SM = 12;
  static constexpr int RADIUS_MD = 18;
  static constexpr int RADIUS_LG = 24;
  static constexpr int RADIUS_XL = 30;
  static constexpr std::array<int, 8> SPACE{0, 4, 8, 12, 16, 24, 32, 48};

  // Shaded art: light from up and to the left.
  static constexpr QPointF LIGHT{-0.6, -0.8};
  static const QColor SPECULAR;  // white at 0.55
  static constexpr double RIM_SHADE = 0.42;

  // Motion, in seconds, and the press scale.
  static constexpr double MOTION_FAST = 0.12;
  static constexpr double MOTION_NORMAL = 0.18;
  static constexpr double MOTION_SLOW = 0.3;
  static constexpr double PRESS_SCALE = 0.96;

  // Shadow levels: size and downward offset in pixels, alpha of the black.
  struct Elevation {
    int size;
    double alpha;
    int offset;
  };
  static constexpr std::array<Elevation, 4> ELEVATION{Elevation{0, 0.0, 0}, Elevation{6, 0.28, 3},
                                                      Elevation{12, 0.32, 6}, Elevation{22, 0.42, 10}};

  // Sets the style's shadow from a level; a level outside the table is level 0.
  // Returns the same style.
  static rt::StyleBoxFlat& elevate(rt::StyleBoxFlat& style, int level);
};

}  // namespace zbk::ui
