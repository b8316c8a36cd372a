#pragma once
// The element tree: every element of the client is a Node. A parent owns its
// children, in order; a loose element (no parent) belongs to whoever holds its
// std::unique_ptr. Ownership moves only through a std::unique_ptr or between
// parents (adopt_child); every raw Node* this API hands out is a view. Elements
// are freed at the end of a frame (queue_free); their timers, tweens and
// coroutines die with them.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <concepts>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/forward.h"
#include "runtime/input_event.h"
#include "runtime/scheduler.h"
#include "runtime/task.h"
#include "runtime/tween.h"

namespace zbk::rt {

class Node : public QObject, public Anchor {
  Q_OBJECT

 public:
  enum class ProcessMode { INHERIT, PAUSABLE, WHEN_PAUSED, ALWAYS, DISABLED };

  Node();
  ~Node() override;

  // How many elements exist right now, in any tree or none (the client log's
  // memory line). Elements live on the main thread only.
  static int live_count() { return _live; }

  // The element's kind ("Node", "Label", ...). The design layer maps these to the
  // names it stores.
  virtual QString kind() const { return QStringLiteral("Node"); }

  QString name() const { return _name; }
  void set_name(const QString& name) { _name = name; }

  Node* parent() const { return _parent; }
  int child_count() const { return static_cast<int>(_children.size()); }
  Node* child(int i) const { return i >= 0 && i < child_count() ? _children[i] : nullptr; }
  const std::vector<Node*>& children() const { return _children; }
  int index_in_parent() const;
  // Takes ownership of a loose element; -1 appends. Returns it (now owned by this
  // element), or null for a null child or one this element lies inside of.
  Node* add_child(std::unique_ptr<Node> child, int index = -1);
  // The same, typed: `auto* b = parent->add_child(std::make_unique<Button>())`.
  template <std::derived_from<Node> T>
  T* add_child(std::unique_ptr<T> child, int index = -1) {
    T* typed = child.get();
    return add_child(std::unique_ptr<Node>(std::move(child)), index) ? typed : nullptr;
  }
  // Moves a child of another parent (or of this one, to `index`), with its
  // subtree, to this element; its ownership moves with it. Refused (false) for
  // a loose element, for this element and for its ancestors.
  bool adopt_child(Node* child, int index = -1);
  // Reorders a child of this element.
  void move_child(Node* child, int index);
  // Detaches without freeing and hands the child's ownership to the caller
  // (null when `child` is not a child of this element).
  std::unique_ptr<Node> remove_child(Node* child);
  Node* find_child(const QString& name, bool recursive = true) const;
  bool is_ancestor_of(const Node* other) const;

  // Freed at the end of the current frame (after deferred calls).
  void queue_free();
  bool is_queued_for_deletion() const { return _queued_free; }
  // Frees at once, with its subtree. Not from inside its own process() or coroutine.
  void free();

  bool is_inside_tree() const { return _tree != nullptr; }
  SceneTree* tree() const { return _tree; }
  bool is_ready() const { return _ready_done; }

  // Metadata with string keys.
  void set_meta(const QString& key, const QVariant& value) { _meta.insert(key, value); }
  QVariant get_meta(const QString& key, const QVariant& fallback = QVariant()) const {
    return _meta.value(key, fallback);
  }
  bool has_meta(const QString& key) const { return _meta.contains(key); }
  void remove_meta(const QString& key) { _meta.remove(key); }
  QStringList meta_keys() const { return _meta.keys(); }

  void add_to_group(const QString& group) { _groups.insert(group); }
  void remove_from_group(const QString& group) { _groups.remove(group); }
  bool is_in_group(const QString& group) const { return _groups.contains(group); }
  QStringList groups() const { return _groups.values(); }

  void set_process(bool on);
  bool is_processing() const { return _processing; }
  // Whether processing keeps the window's frames coming. A pass that only follows
  // what others change (it runs in every frame that happens) says no.
  void set_process_wakes(bool on) { _process_wakes = on; }
  bool process_wakes() const { return _process_wakes; }
  // Lower runs first; equal priorities run in tree order.
  void set_process_priority(int p) { _priority = p; }
  int process_priority() const { return _priority; }
  void set_process_mode(ProcessMode m) { _process_mode = m; }
  ProcessMode process_mode() const { return _process_mode; }
  // Whether this element runs now, given its mode, its parents' and the pause.
  bool can_process() const;
  // Window-wide input handlers: called before picking, in reverse tree order.
  void set_process_input(bool on) { _input = on; }
  bool is_processing_input() const { return _input; }
  // Called for input that no element took.
  void set_process_unhandled_input(bool on) { _unhandled_input = on; }
  bool is_processing_unhandled_input() const { return _unhandled_input; }

  // Runs a coroutine owned by this element (it must be inside the tree).
  template <class T>
  bool start(Task<T> task);
  // Bound to this element: they pause with it and die with it. Outside a tree
  // they are inert (never run).
  TweenRef create_tween();
  TimerRef create_timer(double seconds, bool repeat = false);
  // Runs `fn` at the end of the frame unless this element is gone by then.
  void call_deferred(std::function<void()> fn);

  bool anchor_active(bool tree_paused) const override;

  virtual void process(double dt) { Q_UNUSED(dt); }
  virtual void input(InputEvent& event) { Q_UNUSED(event); }
  virtual void unhandled_input(InputEvent& event) { Q_UNUSED(event); }

 signals:
  void tree_entered();
  void tree_exiting();
  void became_ready();
  void child_order_changed();

 protected:
  virtual void enter_tree() {}
  virtual void ready() {}
  virtual void exit_tree() {}
  // A child joined or left (also while the tree is not there).
  virtual void child_added(Node* child) { Q_UNUSED(child); }
  virtual void child_removed(Node* child) { Q_UNUSED(child); }
  virtual void order_changed() {}

 private:
  static inline int _live = 0;
  friend class SceneTree;
  void _propagate_enter(SceneTree* tree);
  void _propagate_ready();
  void _propagate_exit();
  void _release_subtree();
  Scheduler* _scheduler() const;

  QString _name;
  Node* _parent = nullptr;
  std::vector<Node*> _children;  // owned: freed with this element
  SceneTree* _tree = nullptr;
  bool _ready_done = false;
  bool _queued_free = false;
  bool _processing = false;
  bool _process_wakes = true;
  bool _input = false;
  bool _unhandled_input = false;
  int _priority = 0;
  ProcessMode _process_mode = ProcessMode::INHERIT;
  QHash<QString, QVariant> _meta;
  QSet<QString> _groups;
};

template <class T>
bool Node::start(Task<T> task) {
  Scheduler* s = _scheduler();
  if (!s) return false;  // the task is destroyed unstarted
  rt::start(*s, *this, std::move(task));
  return true;
}

}  // namespace zbk::rt
