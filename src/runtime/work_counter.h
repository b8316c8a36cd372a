#pragma once
// Stale-work counter: bump() when earlier work must stop, and test the token a
// coroutine took at its start after every await.
#include <cstdint>

namespace zbk::rt {

class WorkCounter {
 public:
  uint64_t bump() { return ++_value; }
  uint64_t token() const { return _value; }
  bool is_current(uint64_t token) const { return token == _value; }

 private:
  uint64_t _value = 0;
};

}  // namespace zbk::rt
