#pragma once
// zbk_match --sound-lab: the sound lab's demonstration position on the real
// match screen, headless, with the given previews played in order.
#include <QString>
#include <QStringList>

namespace zbk {

struct SoundLabRunOptions {
  QString data;          // the client data folder
  QString trace;         // one JSON object a line; none when empty
  QStringList previews;  // "move:N" or "event:NAME", in order
  // The second preview is given while the first plays (and so is refused).
  bool together = false;
  double max_seconds = 120.0;  // virtual
  unsigned seed = 1;
};

// 0 once every preview was given and the screen is at rest again, 1 when
// that did not happen within the time, 2 on a bad set-up.
int run_sound_lab(const SoundLabRunOptions& options);

}  // namespace zbk
