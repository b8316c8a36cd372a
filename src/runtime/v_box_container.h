#pragma once
// A column of children, top to bottom.
#include "runtime/box_container.h"

namespace zbk::rt {

class VBoxContainer : public BoxContainer {
  Q_OBJECT
 public:
  VBoxContainer() : BoxContainer(true) {}
};

}  // namespace zbk::rt
