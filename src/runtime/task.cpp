#include "runtime/task.h"

#include <utility>

#include "runtime/anchor.h"

namespace zbk::rt {

void FinalAwait::finish_root(const std::shared_ptr<RootState>& st_in) noexcept {
  std::shared_ptr<RootState> st = st_in;  // the promise that holds st_in dies below
  if (Anchor* a = st->owner ? st->owner->anchor : nullptr) std::erase(a->_tasks, st);
  auto h = std::exchange(st->root, {});
  if (h) h.destroy();
}

}  // namespace zbk::rt
