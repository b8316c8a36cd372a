#include "services/game_feel.h"

namespace zbk {

namespace {
GameFeel* g_instance = nullptr;
}

GameFeel::~GameFeel() {
  if (g_instance == this) g_instance = nullptr;
}

void GameFeel::event(const QString& name, const QJsonObject& context) {
  Q_UNUSED(name);
  Q_UNUSED(context);
}

GameFeel* GameFeel::instance() {
  return g_instance;
}
void GameFeel::set_instance(GameFeel* feel) {
  g_instance = feel;
}

}  // namespace zbk
