/*
 * Answers queries over a group's buttons, skipping entries whose button has been destroyed, since
 * a QPointer then reads as null.
 */
#include "runtime/button_group.h"

#include "runtime/base_button.h"

namespace zbk::rt {

BaseButton* ButtonGroup::pressed_button() const {
  for (const auto& b : _buttons)
    if (b && b->is_pressed()) return b;
  return nullptr;
}

std::vector<BaseButton*> ButtonGroup::buttons() const {
  std::vector<BaseButton*> out;
  for (const auto& b : _buttons)
    if (b) out.push_back(b);
  return out;
}

}  // namespace zbk::rt
