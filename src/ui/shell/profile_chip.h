#pragma once
// The home menu's profile chip: avatar, nickname, level, flag and country on
// the left; the coin and gem counters at the right edge. A flat button; it
// reads the settings on every draw, so a refresh is a redraw.
#include "runtime/base_button.h"

namespace zbk {

class Settings;
namespace ui {
class ValueField;
}

class ProfileChip : public rt::BaseButton {
  Q_OBJECT

 public:
  static constexpr QColor NORMAL{0x48, 0x1a, 0x43};
  static constexpr QColor HOVER{0x66, 0x27, 0x53};

  explicit ProfileChip(Settings* settings = nullptr);
  QString kind() const override { return QStringLiteral("ProfileChip"); }

  ui::ValueField* coin_field = nullptr;
  ui::ValueField* gem_field = nullptr;

  // 1 + (competitive and training matches) div 5.
  static int level_of(const Settings& settings);
  // The counters read the settings again.
  void refresh();

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  void _place_fields();
  Settings* _settings() const;
  Settings* _own = nullptr;
  bool _hover = false;
};

}  // namespace zbk
