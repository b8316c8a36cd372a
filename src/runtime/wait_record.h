#pragma once
// A coroutine suspended on something, and the one way it is resumed. The
// awaiting frame clears the handle when it is destroyed first, so a late wake-up
// finds nothing to resume.
#include <coroutine>
#include <memory>

namespace zbk::rt {

struct RootState;

struct WaitRecord {
  std::coroutine_handle<> handle;
  std::shared_ptr<RootState> root;
};
using WaitRef = std::shared_ptr<WaitRecord>;

// Resumes a waiting coroutine now, on the caller's stack; does nothing when the
// wait is over or its owner is gone.
void resume_waiter(const WaitRef& rec);

}  // namespace zbk::rt
