// The die-choice bubble: placement and wrapping, picking gestures, closing,
// and following a piece under a scaled parent.
#include "game/view/dice_choice_bubble.h"

#include <gtest/gtest.h>

#include "game/view/die_view.h"
#include "game/view/piece_view.h"
#include "runtime/input_event.h"
#include "runtime/node_2d.h"
#include "runtime/scene_tree.h"

namespace zbk {
namespace {

// The values cycle through 1 to 6, so an eighth option would show 2 again.
QJsonArray values(int n) {
  QJsonArray out;
  for (int i = 0; i < n; ++i) out.append(QJsonObject{{"value", i % 6 + 1}});
  return out;
}

class BubbleTest : public ::testing::Test {
 protected:
  DiceChoiceBubble* open(QJsonArray options, QPointF tip, double die = 50, QSizeF viewport = QSizeF(400, 800)) {
    // The viewport is set before the bubble is added, because the bubble is placed as it enters
    // the tree; the tests read its position without stepping a frame. The tree owns the bubble,
    // and the returned pointer is only borrowed.
    tree.set_viewport_size(viewport);
    return tree.root()->add_child(std::make_unique<DiceChoiceBubble>(std::move(options), tip, 16, Qt::red, die));
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) tree.step(1.0 / 60.0);
  }
  rt::SceneTree tree;
};

TEST_F(BubbleTest, DieSizeIsClamped) {
  // The limits are 30 and 90. A size between them passes through unchanged.
  const struct { double asked, got; } cases[] = {{20, 30}, {120, 90}, {50, 50}};
  for (const auto& c : cases) {
    // This bubble never enters a tree, so both sizes must be ready once the constructor has run.
    DiceChoiceBubble b(values(1), QPointF(), 16, Qt::white, c.asked);
    EXPECT_DOUBLE_EQ(b.die_px, c.got);
    EXPECT_DOUBLE_EQ(b.CHIP, 1.22 * c.got);
  }
}

TEST_F(BubbleTest, OpensBelowNearTheTopAndAboveWhenItFitsNowhere) {
  DiceChoiceBubble* b = open(values(3), QPointF(200, 40));
  EXPECT_FALSE(b->above());
  // The tip is the piece's centre and 16 its radius, so the bubble starts one tail length below
  // the piece's lower edge. Above, the 83 pixel high bubble would have run off the top.
  EXPECT_DOUBLE_EQ(b->position().y(), 40 + 16 + DiceChoiceBubble::TAIL);
  DiceChoiceBubble* mid = open(values(3), QPointF(200, 400));
  EXPECT_TRUE(mid->above());
  // With room on both sides the bubble prefers to be above, measured from its bottom edge to the
  // upper edge of the piece.
  EXPECT_DOUBLE_EQ(mid->position().y() + mid->size().height(), 400 - 16 - DiceChoiceBubble::TAIL);
  // A viewport too short either way: above, across the top limit.
  DiceChoiceBubble* cramped = open(values(3), QPointF(200, 60), 50, QSizeF(400, 120));
  EXPECT_TRUE(cramped->above());
  // One row is 2 * 11 + 61 = 83 pixels high. Above, it would start at 60 - 16 - 83 = -39 less the
  // tail; below, it would end past 159 in a viewport of 120. The 8 pixel limit gives way here.
  EXPECT_LT(cramped->position().y(), 8);
}

TEST_F(BubbleTest, WrapsOnANarrowViewportAndKeepsEightPixelsFromTheSides) {
  DiceChoiceBubble* wide = open(values(5), QPointF(200, 400));
  // (400 - 16 - 22 + 8) / 69 is about 5.4, so five options just fit in one row.
  EXPECT_EQ(wide->columns(), 5);
  DiceChoiceBubble* narrow = open(values(5), QPointF(100, 400), 50, QSizeF(200, 800));
  // (200 - 16 - 22 + 8) / (61 + 8) = 2 columns, 3 rows.
  EXPECT_EQ(narrow->columns(), 2);
  // Two paddings of 11, three rows of 61 and two gaps of 8 add up to 221.
  EXPECT_NEAR(narrow->size().height(), 2 * 11 + 3 * 61 + 2 * 8, 1e-9);
  EXPECT_GE(narrow->position().x(), 8);
  DiceChoiceBubble* edge = open(values(2), QPointF(2, 400));
  // Centred on a tip at x = 2 the bubble would lie half outside, so it is pushed in until the
  // margin holds. The next case mirrors this on the right.
  EXPECT_DOUBLE_EQ(edge->position().x(), 8);
  DiceChoiceBubble* right = open(values(2), QPointF(398, 400));
  EXPECT_DOUBLE_EQ(right->position().x() + right->size().width(), 400 - 8);
  DiceChoiceBubble* one = open(values(1), QPointF(200, 400));
  EXPECT_EQ(one->columns(), 1);
  EXPECT_EQ(one->dice().size(), 1u);
}

TEST_F(BubbleTest, OptionsBecomeDice) {
  QJsonArray opts{QJsonObject{{"value", 2}}, QJsonObject{{"value", 20}, {"bonus", true}},
                  QJsonObject{{"value", 12}, {"twelve", true}}, QJsonObject{{"value", 1}, {"run", true}},
                  QJsonObject{{"value", 4}, {"count", 2}}};
  DiceChoiceBubble* b = open(opts, QPointF(200, 400));
  const std::vector<DieView*>& d = b->dice();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_FALSE(d[0]->is_bonus);
  EXPECT_TRUE(d[1]->is_bonus);
  EXPECT_EQ(d[1]->bonus_prefix, "+");
  EXPECT_TRUE(d[2]->is_bonus);
  // A twelve is drawn as a bonus die like the 20 above, but without the plus sign.
  EXPECT_EQ(d[2]->bonus_prefix, "");
  EXPECT_EQ(d[3]->display_label, "RUN");
  // Equal options arrive as one entry with a count, so the die shows a quantity and the index that
  // is picked stays that of the entry.
  EXPECT_EQ(d[4]->quantity, 2);
  for (DieView* v : d) EXPECT_TRUE(v->usable);
}

TEST_F(BubbleTest, PicksOnlyAStillTapOnOneOption) {
  DiceChoiceBubble* b = open(values(3), QPointF(200, 400));
  run(20);
  QList<int> picks;
  QObject::connect(b, &DiceChoiceBubble::picked, [&](int i) { picks << i; });
  const QPointF c0 = b->cell_centre(0), c1 = b->cell_centre(1);
  const auto send = [&](rt::InputEvent e) {
    // The handler marks the event it is given as accepted. The lambda owns a copy, so the flag
    // returned belongs to this one event.
    b->gui_input(e);
    return e.accepted;
  };
  const auto press = [&](QPointF p) { return send(rt::InputEvent::mouse_button(p, true)); };
  const auto release = [&](QPointF p) { return send(rt::InputEvent::mouse_button(p, false)); };
  const auto drag = [&](QPointF p) { send(rt::InputEvent::mouse_motion(p, QPointF(), Qt::LeftButton)); };
  // Pressed on one option, released on another.
  EXPECT_TRUE(press(c0));
  // The release is swallowed although nothing is picked, so it does not reach what lies under the
  // bubble.
  EXPECT_TRUE(release(c1));
  // A drift beyond 8 px, even back onto the option.
  press(c0);
  // 9 pixels is just past the limit of 8. Going too far once spoils the gesture for good, even
  // though the release comes back to the exact starting point.
  drag(c0 + QPointF(9, 0));
  release(c0);
  // A press outside every cell released on one.
  press(QPointF(2, 2));
  release(c0);
  EXPECT_EQ(picks.count(), 0);
  // A still tap picks.
  press(c1);
  drag(c1 + QPointF(5, 0));
  // 5 and then 6 pixels are both measured from the press and stay within the limit, so the small
  // tremor of a finger still picks.
  release(c1 + QPointF(6, 0));
  ASSERT_EQ(picks.count(), 1);
  EXPECT_EQ(picks.at(0), 1);
  // Closed: nothing picks, and a second close does nothing.
  press(c1);
  // Closing between press and release must drop the gesture that is under way.
  b->close();
  b->close();
  release(c1);
  press(c1);
  release(c1);
  EXPECT_EQ(picks.count(), 1);
  // A QPointer becomes null when its object is deleted, which makes the later deletion visible
  // without touching freed memory.
  QPointer<DiceChoiceBubble> gone(b);
  // It leaves the group at once but lives on for a few frames, so code that looks up open bubbles
  // by group no longer finds it.
  EXPECT_FALSE(gone->is_in_group(DiceChoiceBubble::GROUP));
  run(10);
  EXPECT_TRUE(gone.isNull());
}

TEST_F(BubbleTest, FollowsTheAnchorUnderAScaledParent) {
  tree.set_viewport_size(QSizeF(800, 800));
  auto* board = tree.root()->add_child(std::make_unique<rt::Node2D>());
  board->set_scale(QSizeF(2, 2));
  auto* piece = board->add_child(std::make_unique<PieceView>(std::make_shared<ViewRandom>(1)));
  piece->set_radius(10);
  piece->set_rest(QPointF(100, 200), false);
  // The overlay is a sibling of the board and is not scaled, so the bubble has to convert the
  // piece's place and size through the board's transform.
  auto* overlay = tree.root()->add_child(std::make_unique<rt::Node2D>());
  auto* b = overlay->add_child(std::make_unique<DiceChoiceBubble>(values(2), QPointF(200, 400), 20, Qt::white));
  b->anchor = piece;
  run(1);
  EXPECT_NEAR(b->tip.x(), 200, 1e-9);
  // The board zooms under the bubble.
  board->set_scale(QSizeF(3, 3));
  run(1);
  // 100 * 3 = 300 and 200 * 3 = 600, and the radius grows from 10 to 30. The bubble is placed
  // again from these values after a single frame.
  EXPECT_NEAR(b->tip.x(), 300, 1e-9);
  EXPECT_NEAR(b->tip.y(), 600, 1e-9);
  EXPECT_NEAR(b->tip_r, 30, 1e-9);
  EXPECT_TRUE(b->above());
  EXPECT_NEAR(b->position().y() + b->size().height(), 600 - 30 - DiceChoiceBubble::TAIL, 1e-9);
}

}  // namespace
}  // namespace zbk
