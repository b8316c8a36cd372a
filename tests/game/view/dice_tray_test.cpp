// The dice tray: its layout tables, and rolls and prespins played on a
// stepped clock with a seeded generator.
#include "game/view/dice_tray.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/haptic_system.h"
#include "core/vibrator.h"
#include "game/view/die_view.h"
#include "game/view/skin_sources.h"
#include "game/view_stage.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"

namespace zbk {
namespace {

class DiceTrayTest : public test::ViewStage {
 protected:
  void SetUp() override {
    // The base class has to run first, as it prepares the stage; the viewport is then set to the
    // size these tests expect.
    ViewStage::SetUp();
    tree.set_viewport_size(QSizeF(400, 900));
  }
  DiceTray* tray(QSizeF size = QSizeF(400, 420)) {
    // The fixed seed makes faces and motion the same on each run.
    auto* t = tree.root()->add_child(std::make_unique<DiceTray>(std::make_shared<ViewRandom>(11)));
    t->set_size(size);
    return t;
  }
  // A coroutine that counts how often the roll it awaits returns.
  rt::Task<> await_roll(DiceTray* t, std::vector<int> values, int* resumed) {
    // The values are taken by value and kept in the coroutine's frame, so they outlive the
    // temporary list at the call. The counter is a pointer and has to outlive the roll.
    co_await t->roll(std::move(values));
    // Reached once per return of the roll: a roll that never returns leaves 0, and one resumed
    // twice would give 2.
    ++*resumed;
  }
};

TEST_F(DiceTrayTest, BigDieSizeBounds) {
  // A tall, wide tray: the size is bounded above by max(size_max, 104).
  DiceTray* t = tray(QSizeF(400, 800));
  EXPECT_DOUBLE_EQ(t->big_size(), 104);
  configure({{"ui.dice.size_max", 120}});
  // A configured 120 exceeds the built-in 104 and therefore becomes the upper bound.
  EXPECT_DOUBLE_EQ(t->big_size(), 120);
  // The roll box height wins over the tray's height.
  t->set_meta("roll_box_height", 2 + 2.44 * 70);
  // The height set above is 172.8, and (172.8 - 2) / 2.44 = 70.
  EXPECT_NEAR(t->big_size(), 70, 1e-9);
}

TEST_F(DiceTrayTest, ChipAreaAndRows) {
  DiceTray* t = tray(QSizeF(200, 420));
  const QRectF area = t->chip_area();
  EXPECT_DOUBLE_EQ(area.width(), 284);  // four chips a row even on a narrow tray
  EXPECT_DOUBLE_EQ(area.left(), 0);
  t->set_meta("box_right", true);
  // The row is 84 pixels wider than the tray. With the box on the right the area keeps its right
  // edge and the excess goes to the left, to x = -84.
  EXPECT_DOUBLE_EQ(t->chip_area().left(), 200 - 284);
  // Back to the default side, so the rest of the test does not depend on the mirrored layout.
  t->remove_meta("box_right");
  // Nine values make three rows; the chip size stays within 8..60.
  t->show_values({1, 2, 3, 4, 5, 6, 1, 2, 3});
  const std::vector<DieView*> shown = t->shown_chips();
  ASSERT_EQ(shown.size(), 9u);
  // With four chips a row, index 8 opens the third row, two row steps below index 0. A row step is
  // 1.18 times the chip size.
  EXPECT_NEAR(shown[8]->position().y() - shown[0]->position().y(), 2 * 1.18 * shown[0]->size_px, 1e-9);
  // One viewport far too low and one far too high, to push the size against both ends of its
  // range.
  for (double h : {30.0, 5000.0}) {
    tree.set_viewport_size(QSizeF(400, h));
    const double c = t->chip_size(9);
    EXPECT_GE(c, 8);
    EXPECT_LE(c, 60);
  }
}

TEST_F(DiceTrayTest, ReadyCountShowsIdleDice) {
  DiceTray* t = tray();
  // The number shown is held between 1 and 2, so 0 still shows one die and 3 shows two.
  const struct {
    int count;
    size_t shown;
  } cases[] = {{3, 2}, {0, 1}, {1, 1}, {2, 2}};
  for (const auto& c : cases) {
    // Switching off first makes every case start from the same state and not from the count before
    // it.
    t->set_roll_ready(false);
    t->set_roll_ready(true, c.count);
    EXPECT_EQ(t->shown_big().size(), c.shown) << c.count;
    for (DieView* d : t->shown_big()) EXPECT_FALSE(d->used);
  }
  t->set_roll_ready(false);
  for (DieView* d : t->shown_big()) EXPECT_TRUE(d->used);  // greyed idle faces
}

TEST_F(DiceTrayTest, SpentChipShrinksAwayAndTheRestSlideTogether) {
  DiceTray* t = tray();
  t->show_values({2, 5, 3});
  run(0.1);
  const QPointF first = t->chips[0]->position();
  // The second list flags spent dice by index. It may be shorter than the values, and those it
  // does not reach count as unspent.
  t->show_values({2, 5, 3}, {true});
  EXPECT_TRUE(t->chips[0]->is_visible());  // still shrinking
  run(0.1);
  EXPECT_GT(t->chips[1]->position().x(), first.x());  // on its way, not there yet
  run(0.2);
  EXPECT_FALSE(t->chips[0]->is_visible());
  // Compared exactly: the slide has to end on the slot itself, not merely near it.
  EXPECT_EQ(t->chips[1]->position(), first);
  // Shown again before the shrink ends: the chip stays.
  t->show_values({2, 5, 3}, {false, true});
  // 0.05 s is still inside the shrink, so the next call has to take back an animation that is
  // under way.
  run(0.05);
  t->show_values({2, 5, 3});
  run(0.5);
  EXPECT_TRUE(t->chips[1]->is_visible());
  // The chip must also regain its full size; one that stayed visible but half shrunk would fail
  // here.
  EXPECT_NEAR(t->chips[1]->size_px, t->chip_size(3), 1e-9);
}

TEST_F(DiceTrayTest, BonusChipPadsThePoolWithBlanks) {
  DiceTray* t = tray();
  t->show_values({3, 5});
  t->add_bonus_chip(20, 4);
  // Slot 4 is asked for while the pool holds two values, so slots 2 and 3 are filled with 0 and
  // the bonus lands on its own index.
  EXPECT_EQ(t->pool_values(), (std::vector<int>{3, 5, 0, 0, 20}));
  EXPECT_EQ(t->pool_bonus(), (std::vector<bool>{false, false, false, false, true}));
  ASSERT_GE(t->chips.size(), 5u);
  // A blank chip carries 0 and no bonus flag, which keeps chip and pool indices in step.
  EXPECT_EQ(t->chips[2]->value, 0);
  EXPECT_FALSE(t->chips[2]->is_bonus);
  EXPECT_TRUE(t->chips[4]->is_bonus);
  // It pops from a fifth of its size up and back to its slot size.
  const double target = t->chip_size(5);
  // Read before any frame has run, so this is the starting size of the pop.
  EXPECT_NEAR(t->chips[4]->size_px, 0.2 * target, 1e-9);
  run(0.5);
  EXPECT_NEAR(t->chips[4]->size_px, target, 1e-6);
}

TEST_F(DiceTrayTest, RollSettlesOnTheValuesAndFeedsBack) {
  DiceTray* t = tray();
  int resumed = 0;
  t->start(await_roll(t, {3, 6}, &resumed));
  // Starting the task runs it up to its first wait, so the tray is already rolling and the throw
  // already reported with no frame stepped.
  EXPECT_TRUE(t->rolling);
  EXPECT_EQ(count("DICE_THROWN"), 1);
  // No spin duration configured: 0.15 animation seconds, then the settle.
  run(0.3);
  // The result is reported during the settle, which may come before the awaiting coroutine goes
  // on.
  EXPECT_EQ(count("DICE_RESULT"), 1);
  run(0.3);
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(t->rolling);
  ASSERT_EQ(t->shown_big().size(), 2u);
  EXPECT_EQ(t->shown_big()[0]->value, 3);
  EXPECT_EQ(t->shown_big()[1]->value, 6);
  EXPECT_EQ(t->shown_chips().size(), 2u);
  // However the dice tumbled, they have to come to rest upright.
  for (DieView* d : t->shown_big()) EXPECT_NEAR(d->angle, 0, 1e-9);
}

TEST_F(DiceTrayTest, TheEquippedSkinsOwnSoundPlaysOnTheDiceBusWithALightPulse) {
  test::DiceSkinStub skins;
  CosmeticsManager::set_instance(&skins);
  test::OwnDiceSound sources;
  SkinSources::set_instance(&sources);
  AudioManagerOptions ao;
  ao.output = AudioOutput::SILENT;
  AudioManager audio(ao);
  AudioManager::set_instance(&audio);
  RecordingVibrator motor;
  HapticSystem::set_vibrator(&motor);
  HapticSystem::set_switches([] { return true; }, {});
  // Looks for a voice that is playing this very sound, so an effect from elsewhere cannot be taken
  // for the skin's own.
  const auto playing = [&]() -> const AudioPlayer* {
    for (int i = 0; i < AudioManager::VOICES; ++i)
      if (audio.voice(i)->playing() && audio.voice(i)->sound() == sources.sound) return audio.voice(i);
    return nullptr;
  };
  struct Case {
    const char* name;
    QString sound, player_skin;
    bool own;
  };
  // Another player's skin shown in the tray does not change whose sound it is.
  for (const Case& c : {Case{"own sound", "own", "", true}, Case{"shown for another player", "own", "other", true},
                        Case{"no sound of its own", "", "", false}, Case{"a sound not loaded", "later", "", false}}) {
    SCOPED_TRACE(c.name);
    skins.skin.sound = c.sound;
    skins.skin.audio_profile = "thunder";
    // The audio manager, motor and event log are shared by all cases, so what the last one left is
    // cleared before the next throw.
    for (int i = 0; i < AudioManager::VOICES; ++i) audio.voice(i)->stop();
    motor.pulses.clear();
    feel.events.clear();
    feel.contexts.clear();
    DiceTray* t = tray();
    t->player_skin = c.player_skin;
    t->start(t->roll({4, 2}));
    // Looked up without stepping a frame, since the sound has to start with the throw.
    const AudioPlayer* voice = playing();
    if (c.own) {
      ASSERT_NE(voice, nullptr);
      EXPECT_EQ(voice->bus(), "Dice");
      // The pitch varies a little from throw to throw, so a range of 3 percent either way is
      // checked and not one value.
      EXPECT_GE(voice->pitch(), 0.97);
      EXPECT_LE(voice->pitch(), 1.03);
      ASSERT_EQ(motor.pulses.size(), 1u);
      EXPECT_EQ(motor.pulses[0].ms, HapticSystem::params("LIGHT")->ms);
      // The skin's sound and pulse stand in for the general throw event. Sending both would play
      // two sounds for one throw.
      EXPECT_EQ(count("DICE_THROWN"), 0);
    } else {
      EXPECT_EQ(voice, nullptr);
      EXPECT_TRUE(motor.pulses.empty());
      ASSERT_EQ(count("DICE_THROWN"), 1);
      // Without a usable sound the event goes out instead, carrying the skin's audio profile.
      // Events and contexts are parallel lists, so the event's index finds its context.
      EXPECT_EQ(feel.contexts[feel.events.indexOf("DICE_THROWN")].value("profile").toString(), "thunder");
    }
    // Lets the roll finish before the tray is taken out. The owner returned by remove_child is not
    // kept, so the tray is destroyed there.
    run(0.6);
    tree.root()->remove_child(t);
  }
  // The motor, sources and audio manager are locals of this test, so the global pointers to them
  // are cleared before they go out of scope.
  HapticSystem::set_switches({}, {});
  HapticSystem::set_vibrator(nullptr);
  AudioManager::set_instance(nullptr);
  SkinSources::set_instance(nullptr);
}

TEST_F(DiceTrayTest, FacesNeverRepeatWhileSpinning) {
  // The loop below covers 90 frames, about 1.5 s, so a spin of 2 s keeps the die turning
  // throughout.
  configure({{"animation.dice.spin_duration", 2.0}});
  DiceTray* t = tray();
  t->start(t->roll({4}));
  int last = t->big[0]->value, changes = 0;
  for (int i = 0; i < 90; ++i) {
    frame();
    const int v = t->big[0]->value;
    if (v != last) ++changes;
    EXPECT_TRUE(v >= 1 && v <= 6);
    last = v;
  }
  // A die stuck on one face would satisfy the range check, so a minimum number of changes is asked
  // for as well.
  EXPECT_GT(changes, 5);
}

TEST_F(DiceTrayTest, OverlappingRollsBothResumeOnce) {
  DiceTray* t = tray();
  int first = 0, second = 0;
  t->start(await_roll(t, {1, 2}, &first));
  // The first roll is still spinning when the second takes over the tray.
  run(0.05);
  t->start(await_roll(t, {5}, &second));
  run(1.0);
  // The replaced roll has to return too, or whoever awaits it would hang; its values no longer
  // reach the pool.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(t->pool_values(), (std::vector<int>{5}));
}

TEST_F(DiceTrayTest, PrespinAdoptedOrReplaced) {
  DiceTray* t = tray();
  // A prespin fixes the number of dice but not their values, and reports the throw at once.
  t->start(t->prespin(2));
  EXPECT_TRUE(t->prespinning());
  EXPECT_EQ(count("DICE_THROWN"), 1);
  run(0.5);
  t->start(t->roll({2, 4}));  // matches: no new throw
  EXPECT_EQ(count("DICE_THROWN"), 1);
  run(1.0);
  EXPECT_FALSE(t->rolling);
  EXPECT_EQ(t->shown_big()[0]->value, 2);
  EXPECT_EQ(t->shown_big()[1]->value, 4);
  // Mismatched in count: a fresh spin with its own sound.
  t->start(t->prespin(2));
  run(0.2);
  t->start(t->roll({6}));
  // One throw for the first prespin, one for the second and one for the roll of a single die that
  // could not take over two spinning dice.
  EXPECT_EQ(count("DICE_THROWN"), 3);
  run(1.0);
  EXPECT_EQ(t->pool_values(), (std::vector<int>{6}));
}

TEST_F(DiceTrayTest, PrespinTimesOutAndALaterRollIsFresh) {
  DiceTray* t = tray();
  int timed_out = 0;
  QObject::connect(t, &DiceTray::prespin_timed_out, [&] { ++timed_out; });
  t->start(t->prespin(1));
  // The limit lies between 2.4 and 2.6 s; the two checks close in on it from both sides.
  run(2.4);
  EXPECT_EQ(timed_out, 0);
  run(0.2);
  EXPECT_EQ(timed_out, 1);
  EXPECT_FALSE(t->rolling);
  t->start(t->roll({3}));
  // The prespin is over, so this roll has nothing to take over and makes a throw of its own.
  EXPECT_EQ(count("DICE_THROWN"), 2);
  // A stale timer of an earlier prespin does not cancel a later one.
  run(1.0);
  t->start(t->prespin(1));
  run(1.5);
  // Cancelled after 1.5 s, with about 1 s left on its timer. That moment falls within the next
  // prespin, which is then just 1.5 s old at the check.
  t->cancel_prespin();
  t->start(t->prespin(1));
  run(1.5);
  EXPECT_TRUE(t->prespinning());
  // Still the one from the start of the test: cancelling is not reported as a timeout.
  EXPECT_EQ(timed_out, 1);
}

TEST_F(DiceTrayTest, TapsClaimOnlyChipsAndTheBox) {
  DiceTray* t = tray();
  QList<int> dies;
  int rolls = 0;
  QObject::connect(t, &DiceTray::die_tapped, [&](int i) { dies << i; });
  QObject::connect(t, &DiceTray::roll_tapped, [&] { ++rolls; });
  t->show_values({2, 5});
  const QPointF box = t->box_rect().center();
  const QPointF chip = t->chips[1]->position();
  EXPECT_TRUE(t->has_point(box));
  // The box takes touches a little outside its edge, here 5 pixels to the left and above.
  EXPECT_TRUE(t->has_point(t->box_rect().topLeft() - QPointF(5, 5)));
  EXPECT_TRUE(t->has_point(chip));
  // Between box and chips the tray claims nothing, although the point lies inside its rectangle.
  EXPECT_FALSE(t->has_point(QPointF(390, 10)));
  const auto tap = [&](QPointF p) {
    // A press alone is the tap here; the tray signals without waiting for a release.
    rt::InputEvent e = rt::InputEvent::mouse_button(p, true);
    t->gui_input(e);
    return e.accepted;
  };
  // Not ready: a box tap is swallowed without a signal.
  EXPECT_TRUE(tap(box));
  EXPECT_EQ(rolls, 0);
  // Chips can be tapped while the box is not ready, as the two are independent.
  EXPECT_TRUE(tap(chip));
  ASSERT_EQ(dies.size(), 1);
  // The signal carries the chip's index, not the value 5 it shows.
  EXPECT_EQ(dies.at(0), 1);
  EXPECT_FALSE(tap(QPointF(390, 10)));
  t->set_roll_ready(true);
  EXPECT_TRUE(tap(box));
  EXPECT_EQ(rolls, 1);
  // During a spin nothing is signalled.
  t->start(t->roll({1, 1}, {2, 5}));
  EXPECT_TRUE(tap(box));
  // Both taps are still accepted, so a tap during the spin does not pass through to what lies
  // under the tray.
  EXPECT_TRUE(tap(t->chips[0]->position()));
  EXPECT_EQ(rolls, 1);
  EXPECT_EQ(dies.size(), 1);
}

}  // namespace
}  // namespace zbk
