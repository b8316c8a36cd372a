/*
 * Resumes a suspended coroutine, taking the handle out of its record first so that a second call
 * finds nothing.
 */
#include "runtime/wait_record.h"

#include <utility>

#include "runtime/task.h"

namespace zbk::rt {

void resume_waiter(const WaitRef& rec) {
  if (!rec) return;
  auto h = std::exchange(rec->handle, {});
  std::shared_ptr<RootState> st = rec->root;
  if (!h || !st || !st->root) return;
  if (st->owner && !st->owner->alive()) return;
  const bool nested = st->running;
  st->running = true;
  h.resume();
  st->running = nested;
  // Only the outermost resume destroys a cancelled root, as a nested one still has its frames on
  // the stack.
  if (!nested && st->cancelled && st->root) {
    auto r = std::exchange(st->root, {});
    r.destroy();
  }
}

}  // namespace zbk::rt
