/*
 * Chooses the variation, pitch and volume of one hop per call. The two latest picks carry over
 * from call to call and steer the next choice; reset forgets them but does not restart the random
 * sequence.
 */
#include "core/piece_step_audio.h"

#include <QRandomGenerator>
#include <algorithm>
#include <vector>

namespace zbk {

QJsonObject PieceStepAudio::Step::to_dict() const {
  return {{"index", index}, {"pitch", pitch}, {"volume", volume}};
}

PieceStepAudio::PieceStepAudio(int variations, int64_t seed_value)
    : _count(std::max(1, variations)),
      _random(seed_value >= 0 ? seed_value : static_cast<int64_t>(QRandomGenerator::system()->generate64() >> 1)) {}

double PieceStepAudio::_unit() {
  return static_cast<double>(_random.next() >> 11) * 0x1.0p-53;
}

void PieceStepAudio::reset() {
  _last = -1;
  _previous = -1;
}

PieceStepAudio::Step PieceStepAudio::next(int step, double pitch_random, double progression, int cells,
                                          double volume_rise) {
  Step s;
  if (_count == 1) {
    s.index = 0;
  } else if (_count == 2) {
    s.index = _last < 0 ? _random.uniform(0, 1) : 1 - _last;
  } else {
    std::vector<int> open;
    // At most two of three or more variations are left out, so the list is never empty.
    for (int i = 0; i < _count; ++i)
      if (i != _last && i != _previous) open.push_back(i);
    s.index = open[static_cast<size_t>(_random.uniform(0, static_cast<int>(open.size()) - 1))];
  }
  _previous = _last;
  _last = s.index;
  // Step 9 with 6 cells gives k = 6: pitch 1.072 before jitter and volume 1.18.
  const int k = std::min(step, std::max(0, cells));
  const double jitter = pitch_random > 0.0 ? (_unit() * 2.0 - 1.0) * pitch_random : 0.0;
  s.pitch = std::clamp(1.0 + progression * k + jitter, 0.85, 1.25);
  s.volume = std::clamp(1.0 + volume_rise * k, 0.5, 1.5);
  return s;
}

}  // namespace zbk
