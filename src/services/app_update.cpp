#include "services/app_update.h"

namespace zbk {

AppUpdate::AppUpdate(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {}

AppUpdate::~AppUpdate() {
  if (_instance == this) _instance = nullptr;
}

void AppUpdate::tick(double dt) {
  _tick_account(dt);
}

}  // namespace zbk
