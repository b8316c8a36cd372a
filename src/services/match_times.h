#pragma once
// The moments a local match counts from, as the live preview's pause moves
// them: a pause must not eat the player's turn time or hurry the computer. A
// local match source implements it; the shell hands it out through the top
// match screen's source view.
#include <cstdint>

namespace zbk {

class MatchTimes {
 public:
  // Monotonic milliseconds on the source's own clock; 0 where none is set.
  struct Times {
    int64_t deadline_ms = 0;  // the current turn's deadline
    int64_t bot_turn_ms = 0;  // when the computer's turn began
    int64_t started_ms = 0;   // when the match started
  };

  virtual ~MatchTimes() = default;
  virtual Times match_times() const = 0;
  virtual void set_match_times(const Times& times) = 0;
};

}  // namespace zbk
