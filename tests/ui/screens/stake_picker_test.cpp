#include "ui/screens/common/stake_picker.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "core/clock.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/settings.h"

namespace zbk::test {
namespace {

// A picker 720 wide on a tree stepped by hand, its balance in a settings store
// of its own and its samples on a manual monotonic clock that follows the frames.
class PickerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsOptions so;
    so.folder = dir.path();
    settings = std::make_unique<Settings>(so);
    settings->load_settings();
    tree.set_viewport_size(QSizeF(720, 1280));
  }
  StakePicker* make(int64_t coins, bool zero = false, int64_t initial = 500) {
    settings->set_value("coins", static_cast<qint64>(coins));
    auto p = std::make_unique<StakePicker>(initial, zero);
    p->settings = settings.get();
    p->clock = &clock;
    p->set_size(QSizeF(720, 600));
    picker = tree.root()->add_child(std::move(p));
    announced.clear();
    QObject::connect(picker, &StakePicker::changed, [this](qint64 v) { announced.push_back(v); });
    return picker;
  }
  qint64 take_last() {
    const qint64 v = announced.back();
    announced.pop_back();
    return v;
  }
  void frames(double seconds, double fps) {
    const int n = static_cast<int>(std::lround(seconds * fps));
    for (int i = 0; i < n; ++i) {
      clock.advance_ms(static_cast<int64_t>(std::lround(1000.0 / fps)));
      tree.step(1.0 / fps);
    }
  }
  void press(double x) { send(rt::InputEvent::mouse_button(QPointF(x, 300), true)); }
  void release(double x) { send(rt::InputEvent::mouse_button(QPointF(x, 300), false)); }
  void move(double x) { send(rt::InputEvent::mouse_motion(QPointF(x, 300), QPointF(), Qt::LeftButton)); }
  void send(rt::InputEvent e) { picker->gui_input(e); }
  // A drag from `from` by `dx` in `moves` moves 16 ms apart.
  void drag(double from, double dx, int moves) {
    press(from);
    for (int i = 1; i <= moves; ++i) {
      clock.advance_ms(16);
      move(from + dx * i / moves);
    }
  }

  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  ManualClock clock;
  rt::SceneTree tree;
  StakePicker* picker = nullptr;
  std::vector<qint64> announced;
};

TEST_F(PickerFixture, LevelsAndOpeningValueFollowTheBalance) {
  struct Case {
    int64_t coins;
    bool zero;
    std::vector<int64_t> levels;
    int64_t value;
  };
  const Case cases[] = {
      {0, false, {}, -1},
      {0, true, {0}, 0},
      {499, false, {}, -1},
      {500, false, {500}, 500},
      {1000, true, {0, 500, 1000}, 500},
      {3000, false, {500, 1000, 2500}, 1000},
      {3000, true, {0, 500, 1000, 2500}, 1000},
  };
  for (const Case& c : cases) {
    // The initial value never decides the opening level.
    make(c.coins, c.zero, 2500);
    EXPECT_EQ(picker->levels, c.levels) << c.coins << " " << c.zero;
    EXPECT_EQ(picker->value, c.value) << c.coins << " " << c.zero;
    EXPECT_EQ(static_cast<int>(announced.size()), 0) << "nothing announced at build";
    frames(0.5, 60);
    EXPECT_EQ(static_cast<int>(announced.size()), 0) << "nor when it settles";
    picker->queue_free();
    tree.step(0);
  }
}

TEST_F(PickerFixture, ABalanceArrivingLaterOpensOnTheMiddleSilently) {
  make(0);
  EXPECT_EQ(picker->value, -1);
  picker->select(2);
  drag(400, -300, 6);
  release(100);
  EXPECT_EQ(picker->position(), 0.0) << "drags do nothing without levels";
  settings->set_value("coins", 3000);
  picker->refresh();
  EXPECT_EQ(picker->value, 1000);
  picker->select(2);
  EXPECT_EQ(static_cast<int>(announced.size()), 1);
  // A later refresh keeps the chosen level while it stays affordable, else falls below it.
  settings->set_value("coins", 1200);
  picker->refresh();
  EXPECT_EQ(picker->value, 1000);
  frames(0.5, 60);
  EXPECT_EQ(static_cast<int>(announced.size()), 1) << "refresh emits nothing";
}

TEST_F(PickerFixture, SelectAndTapsEmitOnlyOnAChange) {
  make(3000);  // 500, 1000, 2500 on 1000
  picker->select(1);
  EXPECT_EQ(static_cast<int>(announced.size()), 0) << "the current index";
  picker->select(9);
  ASSERT_EQ(static_cast<int>(announced.size()), 1) << "clamped to the last";
  EXPECT_EQ(take_last(), 2500);
  frames(0.5, 60);
  // A tap right on the last card: clamped, unchanged, silent.
  press(700);
  release(700);
  frames(0.5, 60);
  EXPECT_EQ(static_cast<int>(announced.size()), 0);
  EXPECT_EQ(picker->index, 2);
  // A tap on the left third steps back and announces once, not again when the glide ends.
  press(20);
  release(22);
  frames(0.5, 60);
  ASSERT_EQ(static_cast<int>(announced.size()), 1);
  EXPECT_EQ(take_last(), 1000);
  // The wheel: up steps back, down forward.
  send(rt::InputEvent::wheel(QPointF(360, 300), QPointF(0, 1)));
  EXPECT_EQ(picker->value, 500);
  send(rt::InputEvent::wheel(QPointF(360, 300), QPointF(0, -1)));
  EXPECT_EQ(picker->value, 1000);
}

// The flick lands where it lands whatever the frame rate, and says so once.
TEST_F(PickerFixture, AFlickCoastsAndAnnouncesOnceAtAnyFrameRate) {
  std::vector<int> landed;
  for (double fps : {30.0, 60.0, 120.0}) {
    make(50000000);  // 16 levels, on the ninth
    ASSERT_EQ(picker->index, 8);
    drag(600, -200, 5);
    release(400);
    EXPECT_GT(picker->velocity(), StakePicker::SNAP_SPEED) << "coasting toward higher stakes";
    frames(3.0, fps);
    EXPECT_EQ(picker->velocity(), 0.0);
    EXPECT_DOUBLE_EQ(picker->position(), picker->index);
    ASSERT_EQ(static_cast<int>(announced.size()), 1) << fps;
    EXPECT_EQ(announced.at(0), picker->value);
    landed.push_back(picker->index);
    picker->queue_free();
    tree.step(0);
  }
  EXPECT_GE(landed[0], 10);
  EXPECT_EQ(landed[0], landed[1]);
  EXPECT_EQ(landed[0], landed[2]);
}

TEST_F(PickerFixture, ADragHeldStillBeforeReleaseLandsWithoutCoasting) {
  make(50000000);
  drag(600, -200, 5);     // a fast move...
  clock.advance_ms(130);  // ...then the finger rests
  release(400);
  EXPECT_EQ(picker->velocity(), 0.0);
  const int near = static_cast<int>(std::lround(picker->position()));
  EXPECT_EQ(picker->target(), near);
  frames(1.0, 60);
  EXPECT_EQ(picker->index, near);
  // Resting under the limit still throws.
  drag(600, -200, 5);
  clock.advance_ms(100);
  release(400);
  EXPECT_GT(picker->velocity(), 0.0);
}

TEST_F(PickerFixture, PastTheEndsTheCardsStretchAndStop) {
  make(3000);  // last index 2
  picker->select(0);
  frames(0.5, 60);
  // Dragged right far past the first card: a fraction of the travel, never beyond 0.45.
  press(100);
  clock.advance_ms(16);
  move(150);
  EXPECT_NEAR(picker->position(), -50.0 / picker->pitch() * StakePicker::RUBBER, 1e-9);
  for (int i = 2; i < 20; ++i) {
    clock.advance_ms(16);
    move(100 + 200.0 * i);
  }
  EXPECT_DOUBLE_EQ(picker->position(), -StakePicker::DRAG_LIMIT);
  clock.advance_ms(200);
  release(4000);
  frames(1.0, 60);
  EXPECT_EQ(picker->index, 0);
  EXPECT_DOUBLE_EQ(picker->position(), 0.0);
  // A hard flick toward the end coasts no further than 0.35 beyond it, then snaps back.
  drag(700, -600, 3);
  release(100);
  double furthest = 0;
  for (int i = 0; i < 120; ++i) {
    frames(1.0 / 60, 60);
    furthest = std::max(furthest, picker->position());
  }
  EXPECT_LE(furthest, 2 + StakePicker::COAST_LIMIT + 1e-9);
  EXPECT_GT(furthest, 2.0);
  EXPECT_EQ(picker->index, 2);
  EXPECT_DOUBLE_EQ(picker->position(), 2.0);
}

}  // namespace
}  // namespace zbk::test
