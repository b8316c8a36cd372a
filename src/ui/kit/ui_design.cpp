#include "ui/kit/ui_design.h"

#include "services/design_keys.h"

namespace zbk::ui {

QString UIDesign::stage_for(const rt::Node* element) {
  return design_keys::stage_for(element);
}

QString UIDesign::screen_role(const rt::Node* screen) {
  return design_keys::screen_role(screen);
}

QString UIDesign::shared_stage(const QString& stage) {
  return design_keys::shared_stage(stage);
}

}  // namespace zbk::ui
