#pragma once
// Where work that ends outside the frame loop's own phases (a killed tween, a
// signal) hands back its waiters, so they resume inside the frame step.
#include "runtime/wait_record.h"

namespace zbk::rt {

class WakeQueue {
 public:
  // Resumes `rec` in the timers phase of the coming frame step.
  virtual void queue_ready(WaitRef rec) = 0;

 protected:
  ~WakeQueue() = default;
};

}  // namespace zbk::rt
