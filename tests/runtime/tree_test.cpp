// The element tree: notifications, ownership, frees, metadata and groups.
#include <gtest/gtest.h>

#include <QStringList>

#include "runtime/canvas_item.h"
#include "runtime/scene_tree.h"

namespace zbk::rt {
namespace {

// Checks the element tree through recorded notifications, returned pointers and life handles.
// Logged nodes append their callbacks to a list that the test owns, so the order in which a whole
// subtree enters, gets ready and exits can be compared as text. The other tests build small trees
// and check child order, who owns a subtree after a move, and group and metadata lookups. Queued
// frees and redraws take effect in SceneTree::step, so those tests step the tree before they look.
class Logged : public Node {
 public:
  Logged(QStringList* log, QString tag) : _log(log) { set_name(tag); }
  void enter_tree() override { _log->append("enter " + name()); }
  void ready() override { _log->append("ready " + name()); }
  void exit_tree() override { _log->append("exit " + name()); }

 private:
  // Not owned. The list must outlive the node, since exit_tree can still write to it while the
  // tree is torn down.
  QStringList* _log;
};

TEST(Tree, EnterTopDownReadyBottomUpExitBottomUp) {
  QStringList log, added, removed;  // outlive the tree, whose teardown reports exits
  SceneTree tree;
  QObject::connect(&tree, &SceneTree::node_added, [&](Node* n) { added.append(n->name()); });
  QObject::connect(&tree, &SceneTree::node_removed, [&](Node* n) { removed.append(n->name()); });
  auto loose = std::make_unique<Logged>(&log, "a");
  // Kept because loose is moved from below, while the node itself stays at the same address.
  auto* a = loose.get();
  // add_child returns the child it took, so the second call hangs c under b, not under a.
  a->add_child(std::make_unique<Logged>(&log, "b"))->add_child(std::make_unique<Logged>(&log, "c"));
  a->add_child(std::make_unique<Logged>(&log, "d"));
  EXPECT_TRUE(log.isEmpty());  // nothing happens outside a tree
  tree.root()->add_child(std::move(loose));
  // Entry goes parent first and finishes b's branch before d. Ready waits for the children, so c
  // precedes b and a comes last.
  EXPECT_EQ(log, QStringList({"enter a", "enter b", "enter c", "enter d", "ready c", "ready b", "ready d", "ready a"}));
  EXPECT_EQ(added, QStringList({"a", "b", "c", "d"}));

  log.clear();
  std::unique_ptr<Node> owned = tree.root()->remove_child(a);
  Node* taken = owned.get();
  ASSERT_EQ(taken, a);
  // The exact reverse of entry: the last child goes first, and each node leaves after its
  // children.
  EXPECT_EQ(log, QStringList({"exit d", "exit c", "exit b", "exit a"}));
  EXPECT_EQ(removed, QStringList({"d", "c", "b", "a"}));
  EXPECT_FALSE(a->is_inside_tree());
  EXPECT_EQ(a->child_count(), 2);  // removal never frees

  log.clear();
  tree.root()->add_child(std::move(owned));  // ready runs once in an element's life
  EXPECT_EQ(log, QStringList({"enter a", "enter b", "enter c", "enter d"}));
  log.clear();
}

TEST(Tree, AddMoveAndReparentKeepOrder) {
  SceneTree tree;
  Node* r = tree.root();
  auto* a = r->add_child(std::make_unique<Node>());
  auto* b = r->add_child(std::make_unique<Node>());
  auto* c = r->add_child(std::make_unique<Node>(), 0);
  EXPECT_EQ(r->children(), (std::vector<Node*>{c, a, b}));
  // From c, a, b the node goes to position 2, the end, and the other two close up in their old
  // order.
  r->move_child(c, 2);
  EXPECT_EQ(r->children(), (std::vector<Node*>{a, b, c}));
  a->adopt_child(b);  // moves b under a
  EXPECT_EQ(r->children(), (std::vector<Node*>{a, c}));
  EXPECT_EQ(b->parent(), a);
  EXPECT_TRUE(r->is_ancestor_of(b));
  // By now a is b's parent, so this would put a below itself. It keeps its old parent instead.
  b->adopt_child(a);  // a cycle is refused
  EXPECT_EQ(a->parent(), r);
}

TEST(Tree, OwnershipTravelsWithTheUniquePtr) {
  SceneTree tree;
  auto* a = tree.root()->add_child(std::make_unique<Node>());
  auto* b = a->add_child(std::make_unique<Node>());
  // These handles can still be asked once the nodes are freed, when a and b may no longer be
  // dereferenced.
  rt::LifeRef la = a->life(), lb = b->life();
  std::unique_ptr<Node> taken = tree.root()->remove_child(a);
  EXPECT_EQ(tree.root()->remove_child(a), nullptr);  // no longer a child there
  EXPECT_FALSE(tree.root()->adopt_child(a));         // loose: its owner hands it over
  // Into its own descendant: refused, and nothing is freed under the caller.
  EXPECT_EQ(b->add_child(std::move(taken)), nullptr);
  EXPECT_TRUE(la->alive());
  EXPECT_TRUE(lb->alive());
  // Wrapping the raw pointer again is right only because the refused add_child gave up ownership
  // without deleting. Otherwise this would be a second owner.
  std::unique_ptr<Node> back(a);  // the refused subtree was let go, not freed
  EXPECT_EQ(tree.root()->add_child(std::move(back)), a);
  EXPECT_TRUE(tree.root()->adopt_child(b));  // from under a, with its ownership
  EXPECT_EQ(b->parent(), tree.root());
  std::unique_ptr<Node> dropped = tree.root()->remove_child(a);
  // Destroys a with whatever still hangs under it. b was moved out before, so it survives.
  dropped.reset();
  EXPECT_FALSE(la->alive());
  EXPECT_TRUE(lb->alive());
}

TEST(Tree, QueueFreeFreesAtTheEndOfTheFrameOnce) {
  SceneTree tree;
  auto* parent = tree.root()->add_child(std::make_unique<Node>());
  auto* child = parent->add_child(std::make_unique<Node>());
  rt::LifeRef p = parent->life(), c = child->life();
  parent->queue_free();
  child->queue_free();  // already gone with its parent when its turn comes
  EXPECT_TRUE(child->is_queued_for_deletion());
  EXPECT_TRUE(p->alive());
  tree.step(0.016);
  EXPECT_FALSE(p->alive());
  EXPECT_FALSE(c->alive());
  EXPECT_EQ(tree.root()->child_count(), 0);
}

TEST(Tree, MetadataAndGroupsInTreeOrder) {
  SceneTree tree;
  auto* a = tree.root()->add_child(std::make_unique<Node>());
  auto* b = a->add_child(std::make_unique<Node>());
  auto* c = tree.root()->add_child(std::make_unique<Node>());
  a->set_meta("body", 7);
  EXPECT_EQ(a->get_meta("body").toInt(), 7);
  EXPECT_EQ(a->get_meta("missing", "x").toString(), "x");
  a->remove_meta("body");
  EXPECT_FALSE(a->has_meta("body"));
  // c joins before b, so a list in joining order would be c, b. Tree order gives b, c, because b
  // lies under a, which precedes c.
  c->add_to_group("cards");
  b->add_to_group("cards");
  EXPECT_EQ(tree.nodes_in_group("cards"), (std::vector<Node*>{b, c}));
}

class Counting : public CanvasItem {
 public:
  void draw(Canvas& c) override { c.draw_rect(QRectF(0, 0, 4, 4), Qt::red); }
};

TEST(Tree, DrawRunsOnlyWhenARedrawWasAsked) {
  SceneTree tree;
  auto* item = tree.root()->add_child(std::make_unique<Counting>());
  // A new item draws in its first step without any call to queue_redraw.
  tree.step(0.016);
  EXPECT_EQ(item->draw_count(), 1);
  tree.step(0.016);
  tree.render_image();
  EXPECT_EQ(item->draw_count(), 1);  // painting replays what it drew
  // Two requests before the same step merge into one draw, so the count goes from 1 to 2, not 3.
  item->queue_redraw();
  item->queue_redraw();
  tree.step(0.016);
  EXPECT_EQ(item->draw_count(), 2);
}

}  // namespace
}  // namespace zbk::rt
