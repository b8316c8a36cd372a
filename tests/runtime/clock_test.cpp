/*
 * Checks that scaled time, real time and the frame count advance together and that negative input
 * is held at zero.
 */
#include <gtest/gtest.h>

#include "runtime/frame_clock.h"

namespace zbk::rt {
namespace {

TEST(FrameClock, ScalesStepsAndNeverRunsBackwards) {
  FrameClock c;
  c.set_time_scale(6.0);
  EXPECT_DOUBLE_EQ(c.advance(0.5), 3.0);
  EXPECT_DOUBLE_EQ(c.advance(-1.0), 0.0);
  EXPECT_DOUBLE_EQ(c.now(), 3.0);
  EXPECT_DOUBLE_EQ(c.real_now(), 0.5);
  // The refused negative step still counts as a frame.
  EXPECT_EQ(c.frame(), 2u);
  c.set_time_scale(-2);
  EXPECT_DOUBLE_EQ(c.time_scale(), 0.0);
}

}  // namespace
}  // namespace zbk::rt
