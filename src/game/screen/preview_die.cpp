/*
 * Turns a die through one timed roll: start arms it, and process advances the angle each frame
 * until it sets the face and emits landed.
 */
#include "game/screen/preview_die.h"

#include <algorithm>
#include <numbers>

#include "services/audio_manager.h"

namespace zbk {

PreviewDie::PreviewDie(std::shared_ptr<ViewRandom> rng) : PerspectiveDie(std::move(rng)) {}

void PreviewDie::start() {
  if (rolling) return;
  _elapsed = 0;
  rolling = true;
  if (AudioManager* audio = AudioManager::instance()) audio->play(QStringLiteral("dice_shake"));
  queue_redraw();
}

void PreviewDie::process(double dt) {
  PerspectiveDie::process(dt);
  if (!rolling) return;
  _elapsed += dt;
  const double t = std::min(_elapsed / ROLL_SECONDS, 1.0);
  // Easing out: at t = 0.5 the bracket is 0.75, so 3π of the 4π are done.
  angle = 4 * std::numbers::pi * (1 - (1 - t) * (1 - t));
  if (t >= 1) {
    // The state is settled before landed goes out, so a listener may start the next roll.
    rolling = false;
    value = target;
    angle = 0;
    reveal_burst();
    if (AudioManager* audio = AudioManager::instance()) audio->play(QStringLiteral("dice_hit"));
    emit landed();
  }
  queue_redraw();
}

}  // namespace zbk
