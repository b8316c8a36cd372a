/*
 * Drives the rules engine through whole turns and checks the events and the GameState that come
 * out. A test sets up a position with the fixture's helpers, feeds dice through roll or plays
 * through play_first, and looks at the state between calls. The phase steers a turn: AWAIT_ROLL
 * takes dice, AWAIT_MOVE takes moves, and after MATCH_OVER abandons and skips add no events. In
 * these positions a piece finishes at home step 10 and has to land there exactly.
 */
#include <gtest/gtest.h>

#include "rules_fixture.h"

using namespace zbk;
using namespace zbk::testing;

namespace {
// Built on first use and kept for the whole run. The tests share it and keep each match in a
// GameState of their own.
RulesEngine& engine() {
  static RulesEngine e;
  return e;
}

// The phase is set by hand because position is also used, with dice, for turns that are ready to
// move.
GameState awaiting_roll(std::shared_ptr<RulesConfig> cfg, const std::vector<int>& arms, int seat = 0) {
  GameState s = position(std::move(cfg), arms, seat, {});
  s.phase = AWAIT_ROLL;
  return s;
}

RulesEvents roll(GameState& s, const std::vector<int>& values) {
  RulesEvents ev;
  EXPECT_TRUE(engine().apply_roll(s, values, &ev));
  return ev;
}

// front() on an empty list is undefined, so a position without moves fails the test and yields no
// events.
RulesEvents play_first(GameState& s) {
  const MoveList moves = engine().legal_moves(s);
  EXPECT_FALSE(moves.empty());
  return moves.empty() ? RulesEvents{} : engine().apply_move(s, moves.front());
}

std::vector<int> values(const GameState& s) {
  std::vector<int> out;
  for (const DieRecord& d : s.dice) out.push_back(d.value);
  return out;
}
}  // namespace

TEST(TurnFlow, RerollBonusTable) {
  struct Case {
    std::function<void(RulesConfig&)> cfg;
    std::vector<int> values;
    // The number of dice in each reroll earned, in rolling order.
    std::vector<int> want;
  };
  auto policy = [](RulesConfig& r) { r.double_six_policy = static_cast<int>(DoubleSixPolicy::DOUBLE_AND_SIX_REROLLS); };
  // Two sixes show how the rules combine. By default the double gives one roll of two dice. Under
  // the other policy the result is {2, 1, 1}: the double, then one die for each six. With doubles
  // switched off, only the {1, 1} of the sixes is left.
  const Case cases[] = {
      {{}, {3, 3}, {2}},
      {{}, {6, 6}, {2}},
      {policy, {6, 6}, {2, 1, 1}},
      {[&](RulesConfig& r) { policy(r), r.six_grants_single_reroll = false; }, {6, 6}, {2}},
      {{}, {6, 2}, {1}},
      {{}, {6}, {1}},
      {{}, {4, 2}, {}},
      {[](RulesConfig& r) { r.doubles_grant_reroll = false; }, {6, 6}, {1, 1}},
      {[](RulesConfig& r) { r.doubles_grant_reroll = false; }, {3, 3}, {}},
      {[](RulesConfig& r) { r.six_grants_single_reroll = false; }, {6, 1}, {}},
  };
  for (const Case& c : cases) {
    RulesConfig cfg;
    // Rows that start with {} hold an empty std::function, which would throw if called; they run
    // on the default rules.
    if (c.cfg) c.cfg(cfg);
    // A single die is no double, and the size test keeps values[1] in range.
    const bool dbl = c.values.size() == 2 && c.values[0] == c.values[1];
    EXPECT_EQ(TurnManager::reroll_bonus(cfg, c.values, dbl), c.want);
  }
}

TEST(TurnFlow, AccumulatedChainAndItsLimit) {
  // Limit 0 means no limit: 6+6 earns two dice, 3+6 one, 6 one more, and the 4 ends the chain with
  // six dice to play. With limit 1 the first roll uses up the one bonus, so the six in 3+6 earns
  // nothing and four dice are played.
  for (const int limit : {0, 1}) {
    GameState s = awaiting_roll(config_with([&](RulesConfig& r) { r.max_bonus_chain = limit; }), {0, 1});
    // With pieces on the track the dice can be used, so the chain ends in AWAIT_MOVE and not in a
    // forfeited turn.
    for (const int id : {0, 1, 2, 3}) put(s, id, 30 + id);
    QStringList kinds;
    std::vector<int> sizes;
    for (const auto& r : std::vector<std::vector<int>>{{6, 6}, {3, 6}, {6}, {4}}) {
      // With limit 1 a move is due after the second roll, and the rest of the script no longer
      // applies.
      if (s.phase != AWAIT_ROLL) break;
      for (const RulesEvent& e : roll(s, r)) {
        if (e.type != EventType::BONUS) continue;
        kinds << e.kind;
        sizes.push_back(e.dice);
      }
    }
    EXPECT_EQ(s.phase, AWAIT_MOVE);
    if (limit == 0) {
      EXPECT_EQ(values(s), (std::vector<int>{6, 6, 3, 6, 6, 4}));
      EXPECT_EQ(sizes, (std::vector<int>{2, 1, 1}));
      EXPECT_EQ(kinds, QStringList(3, "REROLL_ACCUMULATE"));
      EXPECT_EQ(s.bonus_chain, 3);
    } else {
      EXPECT_EQ(values(s), (std::vector<int>{6, 6, 3, 6}));
      EXPECT_EQ(sizes, std::vector<int>{2});
    }
    EXPECT_TRUE(s.pending_rerolls.empty());
    EXPECT_TRUE(s.roll_is_double_six);  // lasts for the accumulated turn
    EXPECT_FALSE(s.roll_is_double);
  }
}

TEST(TurnFlow, PendingSizesAreTakenOldestFirst) {
  GameState s = awaiting_roll(config_with([](RulesConfig& r) {
                                r.double_six_policy = static_cast<int>(DoubleSixPolicy::DOUBLE_AND_SIX_REROLLS);
                              }),
                              {0, 1});
  for (const int id : {0, 1, 2, 3}) put(s, id, 30 + id);
  // 6+6 earns {2, 1, 1}. The 2 becomes the size of the next roll at once and {1, 1} stays pending.
  // The rolls after it earn nothing, so each takes one size off the front until the list is empty
  // and the moves begin.
  roll(s, {6, 6});
  EXPECT_EQ(s.roll_size, 2);
  EXPECT_EQ(s.pending_rerolls, (std::vector<int>{1, 1}));
  roll(s, {2, 3});
  EXPECT_EQ(s.roll_size, 1);
  EXPECT_EQ(s.pending_rerolls, std::vector<int>{1});
  roll(s, {4});
  EXPECT_EQ(s.roll_size, 1);
  EXPECT_TRUE(s.pending_rerolls.empty());
  roll(s, {5});
  EXPECT_EQ(s.phase, AWAIT_MOVE);
  EXPECT_EQ(values(s), (std::vector<int>{6, 6, 2, 3, 4, 5}));
}

TEST(TurnFlow, PlayedRollsEarnTheirRerollsWithoutAccumulating) {
  struct Case {
    std::vector<int> roll;
    bool all_forfeit;  // no piece can use the dice
    bool even_without_moves;
    QString want_kind;  // "" when the turn passes
  };
  // The last two rows forfeit the same 5+5. There bonus_even_without_moves alone decides whether
  // the double still earns a roll or the turn passes.
  const Case cases[] = {
      {{2, 2}, false, true, "DOUBLE_ROLL_BONUS"}, {{6, 2}, false, true, "SIX_REROLL"}, {{4, 2}, false, true, ""},
      {{5, 5}, true, true, "DOUBLE_ROLL_BONUS"},  {{5, 5}, true, false, ""},
  };
  for (const Case& c : cases) {
    GameState s = awaiting_roll(config_with([&](RulesConfig& r) {
                                  r.accumulate_rerolls_before_moving = false;
                                  r.bonus_even_without_moves = c.even_without_moves;
                                }),
                                {0, 1});
    if (c.all_forfeit) {
      // From home step 9 a 5 would go past step 10, so no piece can use either die.
      for (const int id : {0, 1, 2, 3}) put_home(s, id, 9);
    } else {
      for (const int id : {0, 1, 2, 3}) put(s, id, 10 * id + 3);
    }
    RulesEvents ev = roll(s, c.roll);
    // Without accumulation the bonus comes after the dice are spent, so the moves are played out
    // first and their events joined to those of the roll. A forfeited roll is not in AWAIT_MOVE
    // here, and the loop does not run.
    while (s.phase == AWAIT_MOVE) {
      const RulesEvents more = play_first(s);
      ev.insert(ev.end(), more.begin(), more.end());
    }
    const RulesEvent* bonus = first_of(ev, EventType::BONUS);
    EXPECT_EQ(bonus ? bonus->kind : QString(), c.want_kind) << c.roll[0] << c.roll[1];
    if (bonus) {
      // A double earns a roll of two dice, a six a roll of one.
      EXPECT_EQ(bonus->dice, c.want_kind == "DOUBLE_ROLL_BONUS" ? 2 : 1);
      // The bonus keeps the turn on the same seat, with the old dice cleared.
      EXPECT_EQ(s.current, 0);
      EXPECT_TRUE(s.dice.empty());
    } else {
      EXPECT_EQ(s.current, 1);
    }
    if (c.all_forfeit) {
      const RulesEvent* none = first_of(ev, EventType::NO_MOVES);
      ASSERT_NE(none, nullptr);
      // The event names the dice that were lost. It comes whether or not the double still earns a
      // bonus.
      EXPECT_EQ(none->to_json(), (QJsonObject{{"type", "NO_MOVES"}, {"arm", 0}, {"values", QJsonArray{5, 5}}}));
    }
  }
}

TEST(TurnFlow, ForfeitedDiceAreMarked) {
  GameState s = awaiting_roll(config_with(), {0, 1});
  for (const int id : {0, 1, 2, 3}) put_home(s, id, 9);
  // A finished piece cannot move, and from step 9 the other three can use neither the 3 nor the 4.
  s.piece(3)->state = FINISHED;
  const RulesEvents ev = roll(s, {3, 4});
  EXPECT_EQ(types(ev), (QStringList{"ROLL_RESULT", "NO_MOVES", "TURN_STARTED"}));
  EXPECT_EQ(ev[2].to_json(), (QJsonObject{{"type", "TURN_STARTED"}, {"arm", 1}, {"turn", 2}}));
}

TEST(TurnFlow, PlacementsEndMatchesBySeatCount) {
  struct Case {
    std::vector<int> arms;
    std::vector<int> placed_before;
    QStringList want;
    int ranks_zero;
  };
  // The match ends once one of two seats, two of three or two of four are placed. In the second
  // row one of three is placed, so play goes on with two ranks still at zero.
  const Case cases[] = {
      {{0, 1}, {}, {"MOVE", "FINISH", "PLACEMENT", "MATCH_END"}, 1},
      {{0, 1, 2}, {}, {"MOVE", "FINISH", "PLACEMENT", "TURN_STARTED"}, 2},
      {{0, 1, 2}, {2}, {"MOVE", "FINISH", "PLACEMENT", "MATCH_END"}, 1},
      {{0, 1, 2, 3}, {3}, {"MOVE", "FINISH", "PLACEMENT", "MATCH_END"}, 2},
  };
  for (const Case& c : cases) {
    // Arm 0 has one piece left to bring in, at step 8. The 2 takes it to step 10 and completes the
    // arm; the 5 is left over.
    GameState s = position(config_with(), c.arms, 0, {2, 5});
    for (const int arm : c.placed_before) {
      // The arm is added first because its rank is the new length of the list: the first arm
      // placed gets 1.
      s.placements.push_back(arm);
      s.player_by_arm(arm)->rank = static_cast<int>(s.placements.size());
      s.winner_arm = s.placements.front();
      for (PieceData* p : s.pieces_of(arm)) put_home(s, p->id, 10);
    }
    for (const int id : {1, 2, 3}) put_home(s, id, 10);
    put_home(s, 0, 8);
    // Piece ids run in fours, so arm * 4 is the first piece of an arm. Arms that are neither
    // playing nor placed get that piece on the track.
    for (const int arm : c.arms)
      if (arm != 0 && s.placements.end() == std::find(s.placements.begin(), s.placements.end(), arm))
        put(s, arm * 4, 30);
    const RulesEvents ev = play_first(s);
    EXPECT_EQ(types(ev), c.want) << c.arms.size() << " seats";
    const RulesEvent* placement = first_of(ev, EventType::PLACEMENT);
    EXPECT_EQ(placement->rank, static_cast<int>(c.placed_before.size()) + 1);
    EXPECT_EQ(s.player_by_arm(0)->rank, placement->rank);
    int zero = 0;
    // Rank 0 means not placed yet; the comparison adds 0 or 1.
    for (const PlayerData& p : s.players) zero += p.rank == 0;
    EXPECT_EQ(zero, c.ranks_zero);
    if (s.phase == MATCH_OVER) {
      // The winner is the arm placed first, not the one that ended the match: in the third row
      // that is arm 2, not arm 0.
      EXPECT_EQ(ev.back().to_json().value("winner").toInt(), s.placements.front());
      EXPECT_TRUE(s.dice.empty());
    } else {
      EXPECT_TRUE(s.dice.empty());  // the 5 left over is lost: the next seat plays at once
      EXPECT_EQ(s.current_arm(), 1);
    }
  }
}

TEST(TurnFlow, AbandonsAndTimeouts) {
  // Two players: the one who stays is placed first.
  GameState two = awaiting_roll(config_with(), {0, 2});
  put(two, 0, 12);
  // Piece 9 belongs to arm 2 and is held by arm 0, the one about to leave.
  two.piece(9)->state = PRISONER;
  two.piece(9)->captor = 0;
  RulesEvents ev;
  engine().abandon(two, 0, "left", &ev);
  EXPECT_EQ(types(ev), (QStringList{"PLAYER_ABANDONED", "PLACEMENT", "MATCH_END"}));
  EXPECT_EQ(ev[0].to_json(), (QJsonObject{{"type", "PLAYER_ABANDONED"}, {"arm", 0}, {"reason", "left"}}));
  EXPECT_EQ(ev[2].to_json(), (QJsonObject{{"type", "MATCH_END"}, {"placements", QJsonArray{2}}, {"winner", 2}}));
  EXPECT_EQ(two.piece(0)->state, OUTSIDE);
  EXPECT_EQ(two.piece(9)->state, OUTSIDE);  // prisoners of the leaver go home
  EXPECT_EQ(two.players[0].connection, ABANDONED);
  ev.clear();
  // The match is over, so neither another abandon nor a skip may add an event.
  engine().abandon(two, 2, "left", &ev);
  engine().skip_turn(two, "timeout", &ev);
  EXPECT_TRUE(ev.empty());

  // Three players: the third time-out abandons and the next seat plays.
  GameState three = awaiting_roll(config_with(), {0, 1, 2});
  // One strike is already counted. The next skip makes two and just passes the turn; the one after
  // makes three and turns into an abandon.
  three.players[0].timeouts = 1;
  ev.clear();
  engine().skip_turn(three, "timeout", &ev);
  EXPECT_EQ(types(ev), (QStringList{"TURN_SKIPPED", "TURN_STARTED"}));
  EXPECT_EQ(ev[0].to_json(), (QJsonObject{{"type", "TURN_SKIPPED"}, {"arm", 0}, {"reason", "timeout"}}));
  // Gives the turn straight back to arm 0 for its third strike, without playing the other seats.
  three.current = 0;
  ev.clear();
  engine().skip_turn(three, "timeout", &ev);
  EXPECT_EQ(types(ev), (QStringList{"TURN_SKIPPED", "PLAYER_ABANDONED", "TURN_STARTED"}));
  EXPECT_EQ(ev[1].reason, "timeouts");
  EXPECT_EQ(three.players[0].timeouts, 3);
  // Two players are still in, so nobody is placed and the match goes on.
  EXPECT_EQ(three.current_arm(), 1);
  // Other reasons count no strike.
  ev.clear();
  engine().skip_turn(three, "afk", &ev);
  EXPECT_EQ(three.players[1].timeouts, 0);
  EXPECT_EQ(three.current_arm(), 2);
  // An abandon of someone else while it is not their turn keeps the turn.
  ev.clear();
  // Arm 0 is already out, so this leaves arm 2 alone: it is placed first and the match ends.
  engine().abandon(three, 1, "left", &ev);
  EXPECT_EQ(types(ev), (QStringList{"PLAYER_ABANDONED", "PLACEMENT", "MATCH_END"}));
  EXPECT_EQ(three.player_by_arm(2)->rank, 1);
}

TEST(TurnFlow, TeamPlayerMovesForPartnerAndTeamWins) {
  // Arms 0 and 2 form team 0. Arm 0 has its four pieces home, so its roll moves the partner's
  // pieces, and arm 2 needs one more to win for the team.
  GameState s = position(config_with([](RulesConfig& r) { r.team_mode = true; }), {0, 1, 2, 3}, 0, {2, 4});
  for (const int id : {0, 1, 2, 3, 8, 9, 10}) put_home(s, id, 10);
  put_home(s, 11, 8);
  put_home(s, 12, 10);  // arm 3 has one finished piece, arm 1 none
  for (const int id : {4, 5, 6, 7, 13, 14, 15}) put(s, id, 5 * id);
  s.placements = {0};
  EXPECT_EQ(s.moving_arm(), 2);
  // Piece 11 stands at step 8: the 2 fits exactly and the 4 would overshoot, which leaves one
  // legal move.
  EXPECT_EQ(describe(engine().legal_moves(s)), (QStringList{"MOVE p11 d0"}));
  const RulesEvents ev = play_first(s);
  EXPECT_EQ(types(ev), (QStringList{"MOVE", "FINISH", "PLAYER_DONE", "PLACEMENT", "PLACEMENT", "PLACEMENT", "PLACEMENT",
                                    "TEAM_WIN", "MATCH_END"}));
  EXPECT_EQ(ev[0].arm, 0);  // the roller
  EXPECT_EQ(ev[1].arm, 2);  // the moving arm
  // The winners come first, in the order they finished. The losers follow by finished pieces: arm
  // 3 has one and arm 1 none.
  EXPECT_EQ(s.placements, (std::vector<int>{0, 2, 3, 1}));
  EXPECT_EQ(ev[7].to_json(), (QJsonObject{{"type", "TEAM_WIN"}, {"team", 0}, {"arms", QJsonArray{0, 2}}}));
  EXPECT_EQ(s.winner_arm, 0);
  // Ranks go by team: arm 2 is second in placements but has rank 1, and arm 1 is last there but
  // has rank 2.
  EXPECT_EQ(s.player_by_arm(2)->rank, 1);
  EXPECT_EQ(s.player_by_arm(1)->rank, 2);
  EXPECT_EQ(first_of(ev, EventType::STEP_BONUS), nullptr);  // nothing left to move for

  // A team match ends on an abandon: the other team wins.
  GameState t = awaiting_roll(config_with([](RulesConfig& r) { r.team_mode = true; }), {0, 1, 2, 3}, 1);
  RulesEvents ev2;
  engine().abandon(t, 3, "left", &ev2);
  EXPECT_EQ(types(ev2).first(), "PLAYER_ABANDONED");
  EXPECT_EQ(types(ev2).last(), "MATCH_END");
  // The other team keeps its seat order at the front, and the arm that left goes last, behind its
  // partner.
  EXPECT_EQ(t.placements, (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(first_of(ev2, EventType::TEAM_WIN)->team, 0);
}

// In team mode an arm that brings in its last piece is noted in placements, but its rank stays 0
// because the team has not won yet. It stays in play so that later rolls can move the partner. The
// unused 4 is not played for the partner in this turn: the next event is already the start of arm
// 1's.
TEST(TurnFlow, FinishedTeamPlayerIsDoneButKeepsItsTurns) {
  GameState s = position(config_with([](RulesConfig& r) { r.team_mode = true; }), {0, 1, 2, 3}, 0, {2, 4});
  for (const int id : {1, 2, 3}) put_home(s, id, 10);
  put_home(s, 0, 8);
  for (const int id : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) put(s, id, 3 * id);
  const RulesEvents ev = play_first(s);
  EXPECT_EQ(types(ev), (QStringList{"MOVE", "FINISH", "PLAYER_DONE", "TURN_STARTED"}));
  EXPECT_EQ(s.placements, std::vector<int>{0});
  EXPECT_EQ(s.players[0].rank, 0);
  EXPECT_TRUE(s.is_in_play(s.players[0]));
  EXPECT_EQ(s.current_arm(), 1);
}
