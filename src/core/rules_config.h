#pragma once
// The rule switches of one match. Every rules operation reads them from the
// match state, so matches with different switches share one board and engine.
#include <QJsonObject>
#include <QStringList>

namespace zbk {

enum class DoubleSixPolicy : int { DOUBLE_ONLY = 0, DOUBLE_AND_SIX_REROLLS = 1 };

class RulesConfig {
 public:
  static constexpr int SWITCH_COUNT = 33;

  int pieces_per_player = 4;
  bool world_loop_enabled = true;
  bool require_exact_home_roll = true;
  bool home_path_stacking = true;
  int normal_capacity = 1;
  int ficha_capacity = 2;
  int start_capacity = 2;
  bool doubles_grant_reroll = true;
  bool six_grants_single_reroll = true;
  int double_six_policy = static_cast<int>(DoubleSixPolicy::DOUBLE_ONLY);
  bool bonus_even_without_moves = true;
  int max_bonus_chain = 0;
  bool accumulate_rerolls_before_moving = true;
  int capture_bonus_steps = 20;
  int finish_bonus_steps = 10;
  bool forced_six_entry = true;
  bool forced_six_first = true;
  bool release_forced_when_no_entry = true;
  bool first_six_double_entry = true;
  bool start_block_enabled = true;
  bool block_cross_requires_double_six = true;
  bool block_cross_requires_full_twelve = true;
  bool block_must_open_on_six = true;
  bool prison_enabled = true;
  bool start_entry_blocked_by_two_opponents = false;
  bool team_mode = false;
  bool team_finished_helps_partner = true;
  bool team_partner_capture = true;
  int placements_to_decide_2p = 1;
  int placements_to_decide_4p = 2;
  double turn_time_seconds = 20.0;
  int timeout_strikes_to_abandon = 3;
  double reconnect_grace_seconds = 60.0;

  // Switch names in declaration order.
  static const QStringList& switch_names();

  int placements_needed(int player_count) const;
  QJsonObject to_dict() const;
  // The dictionary form as canonical JSON text (for digests).
  QByteArray canonical_text() const;
  // Converts each known key to its switch's type (reals truncate to integers);
  // unknown keys are ignored, missing ones keep their values.
  RulesConfig& apply_dict(const QJsonObject& d);
  static RulesConfig from_dict(const QJsonObject& d);
  RulesConfig duplicate_config() const { return from_dict(to_dict()); }

  bool operator==(const RulesConfig& o) const { return to_dict() == o.to_dict(); }
};

}  // namespace zbk
