#pragma once
// A row of children, left to right.
#include "runtime/box_container.h"

namespace zbk::rt {

class HBoxContainer : public BoxContainer {
  Q_OBJECT
 public:
  HBoxContainer() : BoxContainer(false) {}
};

}  // namespace zbk::rt
