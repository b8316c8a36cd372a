#pragma once
// The sound of each hop of a moving piece: one of a few step variations,
// never the last two picks again (with two, they alternate), and a pitch and
// volume that rise with the hop's number up to a few cells, so a long move
// climbs and then holds.
#include <QJsonObject>
#include <cstdint>

#include "core/dice_manager.h"

namespace zbk {

class PieceStepAudio {
 public:
  struct Step {
    int index = 0;
    double pitch = 1.0;
    double volume = 1.0;
    QJsonObject to_dict() const;
  };

  // `variations` below 1 counts as 1; a negative seed draws one from the system.
  explicit PieceStepAudio(int variations = 6, int64_t seed_value = -1);

  // Hop `step` of a move (0 for the first).
  Step next(int step, double pitch_random = 0.04, double progression = 0.012, int cells = 6, double volume_rise = 0.03);
  // Forgets the last two picks.
  void reset();

  int count() const { return _count; }
  int last() const { return _last; }
  int previous() const { return _previous; }

 private:
  double _unit();  // uniform in [0, 1)

  int _count;
  int _last = -1;
  int _previous = -1;
  SeededRandom _random;
};

}  // namespace zbk
