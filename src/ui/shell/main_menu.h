#pragma once
// The home screen, the root of the shell's stack: profile chip and settings
// button, the logo band, the online mode cards, the private-table and
// training cards, the connection status, the update notice and the bottom
// navigation. Cards open their screens through the shell's registry.
#include <QPointer>
#include <functional>

#include "kit/screen.h"

namespace zbk {

namespace rt {
class Label;
}
namespace ui {
class IconButton;
class ModeCard;
}  // namespace ui
class AppUpdateView;
class PlayerConnection;
class Logo;
class ProfileChip;
class StatusDot;

class MainMenu : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr QColor OFFLINE_RED{0xe5, 0x48, 0x4d};
  static constexpr QColor TWO_COLOR{0xee, 0xa1, 0x29};
  static constexpr QColor FOUR_COLOR{0x92, 0x70, 0xcf};
  static constexpr QColor PRIVATE_COLOR{0x92, 0x64, 0xc0};
  static constexpr QColor TRAINING_COLOR{0x59, 0x8a, 0xcf};
  static constexpr QColor GEAR_COLOR{0x57, 0x21, 0x4e};

  MainMenu();
  QString kind() const override { return QStringLiteral("MainMenu"); }
  QString screen_key() const override { return QStringLiteral("menu"); }

  QPointer<ProfileChip> profile_chip;
  QPointer<rt::Label> conn_label;
  QPointer<StatusDot> conn_dot;
  QPointer<rt::Control> update_notice;
  QPointer<ui::IconButton> update_button;
  QPointer<Logo> logo;
  QPointer<ui::ModeCard> _four_card;

  // The connection status the menu shows; the process-wide connection's when empty.
  std::function<int()> connection_status;

  // The status text and colour of a connection status.
  static QString status_text(int status);
  static QColor status_color(int status);

  void on_resume() override;
  void refresh_status();
  void refresh_update_notice();

 protected:
  void enter_tree() override;

 private:
  void _build();
  AppUpdateView* _update() const;
  PlayerConnection* _connection() const;
  bool _built = false;
};

}  // namespace zbk
