/*
 * Builds the presets in layers: EASY and NORMAL keep the struct's defaults, HARD overrides five
 * weights, and online starts from HARD, inheriting whatever it does not set itself.
 */
#include "ai/ai_tuning.h"

namespace zbk {

AITuning AITuning::for_difficulty(Difficulty d) {
  AITuning t;
  if (d == Difficulty::HARD) {
    t.w_home_base = 78;
    t.w_finished = 125;
    t.w_risk = 0.85;
    t.w_capture = 8;
    t.w_kill = 24;
  }
  return t;
}

AITuning AITuning::online() {
  AITuning t = for_difficulty(Difficulty::HARD);
  t.w_ficha_safety = 7;
  t.w_block = 5;
  t.w_risk = 0.95;
  t.w_opponent = 1.0;
  t.w_capture = 12;
  t.w_kill = 120;
  t.planner = true;
  t.w_home_gap = 6;
  t.w_reserve = 4;
  t.w_risk_flat = 14;
  t.prison_aware = true;
  return t;
}

}  // namespace zbk
