/*
 * Checks which sound variation is picked for a piece's hops and at what pitch and volume. next()
 * picks an index that differs from the recent picks it remembers, raises pitch and volume with the
 * hop number, and can add a random jitter to the pitch. The picks depend on earlier calls, so call
 * order matters, and equal seeds give equal sequences.
 */
#include "core/piece_step_audio.h"

#include <gtest/gtest.h>

#include <set>

using namespace zbk;

TEST(PieceStepAudio, SixVariationsNeverRepeatEitherOfTheLastTwo) {
  for (int64_t seed : {0, 1, 7, 12345}) {
    PieceStepAudio audio(6, seed);
    std::set<int> seen;
    int last = -1, previous = -1;
    for (int i = 0; i < 300; ++i) {
      const int k = audio.next(i).index;
      ASSERT_GE(k, 0);
      ASSERT_LT(k, 6);
      EXPECT_NE(k, last) << "seed " << seed << " hop " << i;
      EXPECT_NE(k, previous) << "seed " << seed << " hop " << i;
      // The older pick is saved before last is overwritten. The starting -1 matches no index, so
      // the first hops are not restricted.
      previous = last;
      last = k;
      seen.insert(k);
    }
    EXPECT_EQ(seen.size(), 6u);  // every variation is reachable
  }
}

TEST(PieceStepAudio, FewVariations) {
  PieceStepAudio two(2, 3);
  const int first = two.next(0).index;
  // With two variations just the last pick can be barred, as barring both would leave none, so the
  // picks alternate.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(two.next(i).index, (first + i) % 2) << i;

  PieceStepAudio one(1, 3);
  PieceStepAudio none(0, 3);  // below 1 counts as 1
  EXPECT_EQ(none.count(), 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(one.next(i).index, 0);
    EXPECT_EQ(none.next(i).index, 0);
  }

  // Three variations: with the last two excluded only one is left, so the order cycles.
  PieceStepAudio three(3, 9);
  const int a = three.next(0).index, b = three.next(1).index;
  const int c = three.next(2).index;
  EXPECT_EQ(std::set<int>({a, b, c}).size(), 3u);
  EXPECT_EQ(three.next(3).index, a);
}

TEST(PieceStepAudio, ResetForgetsTheLastTwoPicks) {
  PieceStepAudio audio(6, 5);
  audio.next(0);
  audio.next(1);
  EXPECT_GE(audio.last(), 0);
  EXPECT_GE(audio.previous(), 0);
  audio.reset();
  EXPECT_EQ(audio.last(), -1);
  EXPECT_EQ(audio.previous(), -1);
}

// Without jitter the pitch and volume follow 1 + rate * min(hop, cells): the
// first hop is i = 0, so 1.072 and 1.18 come from the seventh hop (i = 6) on.
TEST(PieceStepAudio, PitchAndVolumeRiseWithTheHopUpToTheCells) {
  struct Case {
    int hop;
    int cells;
    double pitch;
    double volume;
  };
  const Case cases[] = {
      {0, 6, 1.0, 1.0},     {1, 6, 1.012, 1.03}, {5, 6, 1.060, 1.15}, {6, 6, 1.072, 1.18},  {7, 6, 1.072, 1.18},
      {40, 6, 1.072, 1.18}, {3, 0, 1.0, 1.0},    {3, -2, 1.0, 1.0},   {10, 12, 1.12, 1.30},
  };
  for (const Case& c : cases) {
    PieceStepAudio audio(6, 1);
    // After the hop come jitter, pitch rate, cells and volume rate. Hop 5 gives 1 + 0.012 * 5 =
    // 1.06 and 1 + 0.03 * 5 = 1.15; negative cells count as 0, which leaves both at 1.
    const PieceStepAudio::Step s = audio.next(c.hop, 0.0, 0.012, c.cells, 0.03);
    EXPECT_NEAR(s.pitch, c.pitch, 1e-9) << "hop " << c.hop << " cells " << c.cells;
    EXPECT_NEAR(s.volume, c.volume, 1e-9) << "hop " << c.hop << " cells " << c.cells;
  }
  // The clamps: pitch 0.85..1.25, volume 0.5..1.5.
  PieceStepAudio audio(6, 1);
  // Unclamped, these four would be 1.6, 2.2, 0.4 and -0.2.
  EXPECT_DOUBLE_EQ(audio.next(6, 0.0, 0.1, 6, 0.2).pitch, 1.25);
  EXPECT_DOUBLE_EQ(audio.next(6, 0.0, 0.1, 6, 0.2).volume, 1.5);
  EXPECT_DOUBLE_EQ(audio.next(6, 0.0, -0.1, 6, -0.2).pitch, 0.85);
  EXPECT_DOUBLE_EQ(audio.next(6, 0.0, -0.1, 6, -0.2).volume, 0.5);
}

TEST(PieceStepAudio, TheJitterStaysWithinItsRangeAndIsSeeded) {
  PieceStepAudio a(6, 42), b(6, 42);
  // Both start outside the clamped pitch range, so the first step replaces them.
  double lo = 2.0, hi = 0.0;
  for (int i = 0; i < 400; ++i) {
    // Hop 0 adds no rise, so the pitch shows the default jitter alone; the volume stays at exactly
    // 1.
    const PieceStepAudio::Step s = a.next(0);
    EXPECT_EQ(s.index, b.next(0).index);
    lo = std::min(lo, s.pitch);
    hi = std::max(hi, s.pitch);
    EXPECT_DOUBLE_EQ(s.volume, 1.0);
  }
  EXPECT_GE(lo, 0.96);
  EXPECT_LE(hi, 1.04);
  EXPECT_LT(lo, 0.97);  // the range is used, not a constant
  EXPECT_GT(hi, 1.03);
}
