#include "runtime/anchor.h"

#include <utility>

#include "runtime/task.h"

namespace zbk::rt {

Anchor::Anchor() : _life(std::make_shared<Life>()) {
  _life->anchor = this;
}

Anchor::~Anchor() {
  release_anchor();
}

void Anchor::release_anchor() {
  _life->anchor = nullptr;
  // Destroying a frame runs its locals' destructors, which may start or end other
  // work; take the list first so nothing changes under the loop.
  auto tasks = std::move(_tasks);
  _tasks.clear();
  for (auto& st : tasks) {
    if (!st->root) continue;
    if (st->running) {
      // It is on the stack right now; it is destroyed when it next suspends.
      st->cancelled = true;
      continue;
    }
    auto h = std::exchange(st->root, {});
    h.destroy();
  }
}

}  // namespace zbk::rt
