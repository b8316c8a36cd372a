/*
 * Checks that the rule switches survive the trip to a dictionary and back, that partial or loosely
 * typed input is accepted, and that the number of placements follows from the player count.
 * from_dict() starts from the defaults, while apply_dict() changes an existing configuration in
 * place.
 */
#include "core/rules_config.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace zbk;

TEST(RulesConfig, DictionaryFormHasEverySwitch) {
  const QJsonObject d = RulesConfig().to_dict();
  // The dictionary and the name list are counted separately, so a switch added to just one of them
  // fails here.
  EXPECT_EQ(d.size(), 33);
  EXPECT_EQ(RulesConfig::switch_names().size(), 33);
  EXPECT_EQ(RulesConfig::switch_names().first(), "pieces_per_player");
  EXPECT_EQ(RulesConfig::switch_names().last(), "reconnect_grace_seconds");
  for (const QString& k : RulesConfig::switch_names()) EXPECT_TRUE(d.contains(k)) << k.toStdString();
  EXPECT_TRUE(RulesConfig::from_dict({}) == RulesConfig());
  EXPECT_EQ(d.value("turn_time_seconds").toDouble(), 20.0);
  // The fallback of -1 tells a missing or non-numeric entry from a real 0.
  EXPECT_EQ(d.value("double_six_policy").toInt(-1), 0);
}

TEST(RulesConfig, ApplyDictConvertsTypesAndIgnoresUnknownKeys) {
  // Numbers are converted to the type of the switch: 12.9 is cut to 12, 1 becomes true and the
  // integer 15 becomes 15.0.
  const RulesConfig c = RulesConfig::from_dict(QJsonObject{{"pieces_per_player", 3.0},
                                                           {"world_loop_enabled", false},
                                                           {"no_such_switch", 7},
                                                           {"double_six_policy", 1.0},
                                                           {"capture_bonus_steps", 12.9},
                                                           {"team_mode", 1},
                                                           {"turn_time_seconds", 15}});
  EXPECT_EQ(c.pieces_per_player, 3);
  EXPECT_FALSE(c.world_loop_enabled);
  EXPECT_EQ(c.double_six_policy, 1);
  EXPECT_EQ(c.capture_bonus_steps, 12);
  EXPECT_TRUE(c.team_mode);
  EXPECT_DOUBLE_EQ(c.turn_time_seconds, 15.0);
  // Not named in the input, so it still has its default.
  EXPECT_EQ(c.finish_bonus_steps, 10);
  EXPECT_FALSE(c.to_dict().contains("no_such_switch"));

  RulesConfig d;
  d.ficha_capacity = 5;
  d.apply_dict(QJsonObject{{"normal_capacity", 2}});
  EXPECT_EQ(d.ficha_capacity, 5);  // missing keys keep their values
  EXPECT_EQ(d.normal_capacity, 2);
}

TEST(RulesConfig, PlacementsNeeded) {
  RulesConfig c;
  EXPECT_EQ(c.placements_needed(2), 1);
  EXPECT_EQ(c.placements_needed(3), 2);
  EXPECT_EQ(c.placements_needed(4), 2);
  // With four players a setting of 5 yields 3, one less than the number of players. The
  // three-player result does not depend on this switch.
  c.placements_to_decide_4p = 5;
  EXPECT_EQ(c.placements_needed(4), 3);
  EXPECT_EQ(c.placements_needed(3), 2);
}

TEST(RulesConfig, RoundTripThroughJsonTextAndCopyIsIndependent) {
  RulesConfig c;
  c.pieces_per_player = 3;
  // The values cover a fraction, a flag and a negative number, which must all come through the
  // JSON text unchanged.
  c.turn_time_seconds = 12.5;
  c.start_entry_blocked_by_two_opponents = true;
  c.max_bonus_chain = -2;
  const QByteArray text = QJsonDocument(c.to_dict()).toJson(QJsonDocument::Compact);
  const RulesConfig back = RulesConfig::from_dict(QJsonDocument::fromJson(text).object());
  EXPECT_EQ(back.to_dict(), c.to_dict());

  RulesConfig copy = c.duplicate_config();
  // Changing the copy must not reach the configuration it was taken from.
  copy.pieces_per_player = 1;
  EXPECT_EQ(c.pieces_per_player, 3);
  EXPECT_EQ(copy.to_dict().value("pieces_per_player").toInt(), 1);
}
