#pragma once
// Exclusive groups of toggle buttons: at most one button of a group is pressed,
// and pressing one lets the others go.
#include <QObject>
#include <QPointer>
#include <vector>

#include "runtime/forward.h"

namespace zbk::rt {

class ButtonGroup : public QObject {
  Q_OBJECT

 public:
  BaseButton* pressed_button() const;
  std::vector<BaseButton*> buttons() const;
  // Whether pressing the pressed button again lets it go (default: it stays).
  bool allow_unpress = false;

 signals:
  void pressed(zbk::rt::BaseButton* button);

 private:
  friend class BaseButton;
  std::vector<QPointer<BaseButton>> _buttons;
};

}  // namespace zbk::rt
