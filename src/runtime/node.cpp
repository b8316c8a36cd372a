#include "runtime/node.h"

#include <QTimer>
#include <algorithm>

#include "runtime/scene_tree.h"

namespace zbk::rt {

void Node::set_process(bool on) {
  _processing = on;
  if (on && _tree) _tree->request_frame();
}

Node::Node() {
  ++_live;
}

Node::~Node() {
  --_live;
  // Deleted directly rather than through free(): do what free() would, as far as
  // a half-destroyed object allows.
  if (_parent) {
    auto& siblings = _parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    if (_tree) _propagate_exit();
    _parent = nullptr;
  }
  _release_subtree();
  // One at a time from the list itself: a child's teardown may free a sibling
  // (an option button its open popup), which then leaves this list first.
  while (!_children.empty()) {
    Node* c = _children.front();
    _children.erase(_children.begin());
    c->_parent = nullptr;
    delete c;
  }
}

int Node::index_in_parent() const {
  if (!_parent) return -1;
  auto& s = _parent->_children;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

Node* Node::add_child(std::unique_ptr<Node> owned, int index) {
  Node* child = owned.get();
  if (!child) return nullptr;
  if (child == this || child->is_ancestor_of(this)) {
    // This element lies inside the subtree handed over: freeing that would free
    // this element under its caller, so it is let go instead.
    qWarning("Node::add_child: refused, \"%s\" would become its own descendant", qPrintable(child->_name));
    (void)owned.release();
    return nullptr;
  }
  // Held by the caller and by a parent at once: the parent lets go, so the
  // element has one owner again.
  if (child->_parent) (void)child->_parent->remove_child(child).release();
  const int n = child_count();
  if (index < 0 || index > n) index = n;
  _children.insert(_children.begin() + index, owned.release());
  child->_parent = this;
  child_added(child);
  if (_tree) {
    child->_propagate_enter(_tree);
    child->_propagate_ready();
  }
  emit child_order_changed();
  order_changed();
  return child;
}

bool Node::adopt_child(Node* child, int index) {
  if (!child || !child->_parent || child == this || child->is_ancestor_of(this)) return false;
  add_child(child->_parent->remove_child(child), index);
  return true;
}

void Node::move_child(Node* child, int index) {
  auto it = std::find(_children.begin(), _children.end(), child);
  if (it == _children.end()) return;
  _children.erase(it);
  const int n = child_count();
  if (index < 0 || index > n) index = n;
  _children.insert(_children.begin() + index, child);
  emit child_order_changed();
  order_changed();
  if (_tree) _tree->queue_layout();
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find(_children.begin(), _children.end(), child);
  if (it == _children.end()) return nullptr;
  if (child->_tree) child->_propagate_exit();
  it = std::find(_children.begin(), _children.end(), child);  // exit handlers may reorder
  if (it != _children.end()) _children.erase(it);
  child->_parent = nullptr;
  child_removed(child);
  emit child_order_changed();
  order_changed();
  return std::unique_ptr<Node>(child);
}

Node* Node::find_child(const QString& name, bool recursive) const {
  for (Node* c : _children) {
    if (c->_name == name) return c;
  }
  if (recursive) {
    for (Node* c : _children) {
      if (Node* f = c->find_child(name, true)) return f;
    }
  }
  return nullptr;
}

bool Node::is_ancestor_of(const Node* other) const {
  for (const Node* p = other ? other->_parent : nullptr; p; p = p->_parent) {
    if (p == this) return true;
  }
  return false;
}

void Node::queue_free() {
  if (_queued_free) return;
  _queued_free = true;
  if (_tree) {
    _tree->_queue_free(this);
    return;
  }
  // Outside any tree there is no frame: free on the next turn of the event loop.
  LifeRef life = this->life();
  QTimer::singleShot(0, [life]() {
    if (life->alive()) static_cast<Node*>(life->anchor)->free();
  });
}

void Node::free() {
  std::unique_ptr<Node> self = _parent ? _parent->remove_child(this) : std::unique_ptr<Node>(this);
  _release_subtree();
  self.reset();
}

void Node::_release_subtree() {
  for (Node* c : _children) c->_release_subtree();
  release_anchor();
}

bool Node::can_process() const {
  const bool paused = _tree && _tree->paused();
  for (const Node* n = this; n; n = n->_parent) {
    switch (n->_process_mode) {
      case ProcessMode::INHERIT:
        continue;
      case ProcessMode::PAUSABLE:
        return !paused;
      case ProcessMode::WHEN_PAUSED:
        return paused;
      case ProcessMode::ALWAYS:
        return true;
      case ProcessMode::DISABLED:
        return false;
    }
  }
  return !paused;
}

bool Node::anchor_active(bool) const {
  return _tree && can_process();
}

Scheduler* Node::_scheduler() const {
  return _tree ? &_tree->scheduler() : nullptr;
}

TweenRef Node::create_tween() {
  Scheduler* s = _scheduler();
  if (!s) {
    // Not in a tree: the tween exists but never runs until the element joins one.
    auto t = std::make_shared<Tween>();
    t->abandon();
    return t;
  }
  return s->create_tween(this);
}

TimerRef Node::create_timer(double seconds, bool repeat) {
  Scheduler* s = _scheduler();
  if (!s) {
    // Not in a tree: a timer that never fires, so callers can still chain on it.
    auto t = std::make_shared<SceneTimer>();
    t->stop();
    return t;
  }
  TimerOptions o;
  o.repeat = repeat;
  return s->create_timer(seconds, this, o);
}

void Node::call_deferred(std::function<void()> fn) {
  if (Scheduler* s = _scheduler()) {
    s->call_deferred(std::move(fn), this);
    return;
  }
  LifeRef life = this->life();
  QTimer::singleShot(0, [life, fn = std::move(fn)]() {
    if (life->alive()) fn();
  });
}

void Node::_propagate_enter(SceneTree* tree) {
  _tree = tree;
  enter_tree();
  emit tree_entered();
  tree->_node_entered(this);
  for (size_t i = 0; i < _children.size(); ++i) {
    Node* c = _children[i];
    if (c->_tree != tree) c->_propagate_enter(tree);
  }
}

void Node::_propagate_ready() {
  for (size_t i = 0; i < _children.size(); ++i) {
    if (_children[i]->_tree) _children[i]->_propagate_ready();
  }
  if (!_ready_done && _tree) {
    _ready_done = true;
    ready();
    emit became_ready();
  }
}

void Node::_propagate_exit() {
  for (size_t i = _children.size(); i-- > 0;) {
    if (i < _children.size() && _children[i]->_tree) _children[i]->_propagate_exit();
  }
  SceneTree* t = _tree;
  emit tree_exiting();
  exit_tree();
  if (t) t->_node_exiting(this);
  _tree = nullptr;
}

}  // namespace zbk::rt
