#pragma once
// The painted backdrop of the menu screens: the design layer's background of
// its screen when one is set, else a blend of the screen's two background
// colours, the screen's design image or the player's menu art, and faint
// dots. It takes no input and redraws when resized, when the skins change and
// when requested art arrives.
#include <QString>

#include "runtime/control.h"

namespace zbk {
class CosmeticsManager;
}

namespace zbk::ui {

class LobbyBackdrop : public rt::Control {
  Q_OBJECT

 public:
  static constexpr int BANDS = 40;
  static constexpr int DOTS = 24;

  LobbyBackdrop();
  QString kind() const override { return QStringLiteral("Backdrop"); }

  // The design screen (stage) it draws for.
  QString design_screen = QStringLiteral("menu");
  // Whose skin changes redraw it; the process-wide cosmetics when null.
  CosmeticsManager* cosmetics = nullptr;

  // Whether menu art may be drawn behind this screen.
  static bool shows_menu_art(const QString& screen);
  // The screen it draws for now: a collection screen's category, else design_screen.
  QString current_screen() const;

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;
};

}  // namespace zbk::ui
