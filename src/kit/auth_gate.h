#pragma once
// The sign-in gate as the kit sees it: a full-screen overlay of the shell's
// root, at absolute depth 3500, that stops pointer input while the account is
// not linked. The shell fills it; dialogs opened on the same parent rise
// above it (Dialogs::modal).
#include "runtime/control.h"

namespace zbk::ui {

class AuthGate : public rt::Control {
  Q_OBJECT

 public:
  static constexpr int DEPTH = 3500;

  AuthGate() {
    set_anchors_preset(Preset::FULL_RECT);
    set_mouse_filter(MouseFilter::STOP);
    set_z_as_relative(false);
    set_z_index(DEPTH);
  }
  QString kind() const override { return QStringLiteral("AuthGate"); }
};

}  // namespace zbk::ui
