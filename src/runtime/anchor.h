#pragma once
// Anchors own scheduled work: an element of the tree, a service, or the
// scheduler itself. Work holds the anchor's shared life, never the anchor, so it
// can tell when its owner is gone; then none of it runs again.
#include <memory>
#include <vector>

#include "runtime/forward.h"

namespace zbk::rt {

struct RootState;
struct FinalAwait;

// Shared liveness of an anchor: scheduled work holds this, never the anchor itself,
// so it can tell whether its owner is gone.
struct Life {
  Anchor* anchor = nullptr;
  bool alive() const { return anchor != nullptr; }
};
using LifeRef = std::shared_ptr<Life>;

// Whatever owns timers, tweens and coroutines: an element of the tree, or a
// service. When it dies, all of them die with it; none of them runs again.
class Anchor {
 public:
  Anchor();
  virtual ~Anchor();
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;

  // Whether work owned by this anchor advances this frame. Default: stops while
  // the tree is paused.
  virtual bool anchor_active(bool tree_paused) const { return !tree_paused; }

  const LifeRef& life() const { return _life; }
  // Number of coroutines this anchor still owns (waiting or running).
  int task_count() const { return static_cast<int>(_tasks.size()); }

 protected:
  // Destroys every coroutine still owned, and cuts the life line. Subclasses call
  // this from their own teardown while they are still whole.
  void release_anchor();

 private:
  friend struct TaskAccess;
  friend struct FinalAwait;
  LifeRef _life;
  std::vector<std::shared_ptr<RootState>> _tasks;
};

}  // namespace zbk::rt
