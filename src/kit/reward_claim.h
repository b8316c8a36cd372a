#pragma once
// The gold look every reward control shares. For now only its button, which
// reward screens and the rules tutorial build on.
#include <QColor>
#include <QString>
#include <memory>

#include "kit/icon_button.h"

namespace zbk::ui {

class RewardClaim {
 public:
  RewardClaim() = delete;

  static constexpr QColor GOLD{0xf5, 0xc2, 0x42};
  static constexpr QColor GEM{0x7f, 0xe3, 0xff};
  static constexpr QColor GOLD_INK{0x2a, 0x16, 0x00};

  // A kit button tagged "reward_button": radius 18, a border of the colour
  // lightened by 60 %, a 4 px raised bottom edge (1 px pressed), a glow of
  // the colour at 45 %, text and icon in the ink.
  static std::unique_ptr<IconButton> gold_button(const QString& text, int height = 58, int font_size = 24,
                                                 const QString& icon = QStringLiteral("star"),
                                                 const QColor& color = GOLD, const QColor& ink = GOLD_INK);
};

}  // namespace zbk::ui
