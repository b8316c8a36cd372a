#pragma once
// zbk_match --tutorial: the rules tutorial played headless by synthetic taps.
#include <QString>

namespace zbk {

struct TutorialRunOptions {
  QString data;   // the client data folder
  QString trace;  // one JSON object a line; none when empty
  bool wrong_first = false;
  bool no_gifts = false;
  double max_seconds = 1800.0;  // virtual
  unsigned seed = 1;
};

// 0 once the guide finished, 1 when it did not within the time, 2 on a bad set-up.
int run_tutorial(const TutorialRunOptions& options);

}  // namespace zbk
