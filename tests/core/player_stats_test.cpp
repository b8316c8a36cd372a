/*
 * Checks how match results add up in a player's statistics and how these pass through JSON.
 * record() picks a block by mode, updates its counters and returns the change in points. The tests
 * call it repeatedly on one object, so each expected number builds on the calls before it.
 */
#include "core/player_stats.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/economy_rules_config.h"

using zbk::EconomyRulesConfig;
using zbk::PlayerStats;

TEST(PlayerStats, SecondPlaceCountsAsSecondOnlyWithMoreThanTwoSeats) {
  const EconomyRulesConfig economy;
  PlayerStats four;
  four.record("private", 1, 4, false, economy);
  four.record("private", 1, 4, false, economy);
  EXPECT_EQ(four.competitive.streak, 2);
  // Second of four counts both as a second and as a loss, and it ends the streak of two;
  // best_streak keeps the 2.
  EXPECT_EQ(four.record("private", 2, 4, false, economy), 0);
  EXPECT_EQ(four.competitive.matches, 3);
  EXPECT_EQ(four.competitive.seconds, 1);
  EXPECT_EQ(four.competitive.losses, 1);
  EXPECT_EQ(four.competitive.streak, 0);
  EXPECT_EQ(four.competitive.best_streak, 2);
  EXPECT_EQ(four.competitive.points, 0);

  PlayerStats two;
  two.record("private", 2, 2, false, economy);
  EXPECT_EQ(two.competitive.seconds, 0);
  EXPECT_EQ(two.competitive.losses, 1);
}

TEST(PlayerStats, ModesPickTheBlockAndOnlyOnlineAwardsPoints) {
  const EconomyRulesConfig economy;
  PlayerStats s;
  EXPECT_EQ(s.record("training", 1, 4, false, economy), 0);
  EXPECT_EQ(s.training.wins, 1);
  EXPECT_EQ(s.competitive.matches, 0);

  EXPECT_EQ(s.record("online", 1, 4, false, economy), 30);
  EXPECT_EQ(s.competitive.points, 30);
  // 30 - 25 leaves the 5 points checked below.
  EXPECT_EQ(s.record("online", 3, 4, true, economy), -25);
  EXPECT_EQ(s.competitive.points, 5);
  EXPECT_EQ(s.competitive.abandons, 1);
  // The floor at 0 cuts the stored points, not what is reported.
  EXPECT_EQ(s.record("online", 2, 2, false, economy), -12);
  EXPECT_EQ(s.competitive.points, 0);
  EXPECT_EQ(s.competitive.matches, 3);
  // One win in three matches: the training win sits in the other block and does not count here. An
  // empty block must give 0.0 instead of dividing by zero.
  EXPECT_DOUBLE_EQ(s.competitive.win_rate(), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(PlayerStats::StatBlock{}.win_rate(), 0.0);
}

TEST(PlayerStats, DictionaryFormRoundTripsAndFillsGaps) {
  PlayerStats s;
  // 9000000000 does not fit in 32 bits, so points need a 64-bit integer. The 2.9 is cut to 2, and
  // absent counters read as 0.
  s.load_dict(QJsonObject{{"competitive", QJsonObject{{"matches", 7}, {"points", 9000000000.0}, {"wins", 2.9}}}});
  EXPECT_EQ(s.competitive.matches, 7);
  EXPECT_EQ(s.competitive.wins, 2);
  EXPECT_EQ(s.competitive.points, 9000000000LL);
  EXPECT_EQ(s.competitive.losses, 0);
  EXPECT_EQ(s.training, PlayerStats::StatBlock{});

  const QJsonObject d = s.to_dict();
  // QJsonObject returns its keys sorted, which is why the expected lists are alphabetical.
  EXPECT_EQ(d.keys(), (QStringList{"competitive", "training"}));
  EXPECT_EQ(d.value("competitive").toObject().keys(),
            (QStringList{"abandons", "best_streak", "losses", "matches", "points", "seconds", "streak", "wins"}));
  PlayerStats back;
  back.load_dict(d);
  EXPECT_EQ(back.competitive, s.competitive);
  EXPECT_EQ(back.training, s.training);
}
