/*
 * Drives a match through its phases: wait for a roll, wait for moves, then an extra roll or the
 * next player's turn, until the match is over. A roll enters through on_roll and a played move
 * through after_action; both lead to continue_or_end, which leaves the phase alone while a die can
 * still be played and otherwise closes the roll. Placements are checked for the end of the match
 * as they happen. The match itself lives in the GameState passed in, and events are appended in
 * the order things happen, or skipped when the list is null.
 */
#include "core/turn_manager.h"

#include <algorithm>

#include "core/capture_manager.h"
#include "core/rules_engine.h"

namespace zbk {

namespace {
bool has(const std::vector<int>& v, int x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

RulesEvent event(EventType t, int arm = -1) {
  RulesEvent e;
  e.type = t;
  e.arm = arm;
  return e;
}
}  // namespace

void TurnManager::start_match(GameState& s, RulesEvents* ev) {
  s.current = 0;
  s.turn_number = 1;
  s.roll_size = 2;
  s.phase = AWAIT_ROLL;
  if (!ev) return;
  RulesEvent started = event(EventType::MATCH_STARTED);
  for (const PlayerData& p : s.players) started.list.push_back(p.arm);
  ev->push_back(std::move(started));
  RulesEvent turn = event(EventType::TURN_STARTED, s.current_arm());
  turn.turn = 1;
  ev->push_back(std::move(turn));
}

std::vector<int> TurnManager::reroll_bonus(const RulesConfig& config, const std::vector<int>& values, bool is_double) {
  std::vector<int> out;
  reroll_bonus(config, values, is_double, out);
  return out;
}

void TurnManager::reroll_bonus(const RulesConfig& config, const std::vector<int>& values, bool is_double,
                               std::vector<int>& out) {
  out.clear();
  if (values.size() == 2 && is_double && config.doubles_grant_reroll) {
    // The entries are roll sizes in the order they will be taken. Under this policy a double six
    // earns a two-dice roll and then two single ones; any other double earns one two-dice roll.
    if (values[0] == 6 && config.double_six_policy == static_cast<int>(DoubleSixPolicy::DOUBLE_AND_SIX_REROLLS) &&
        config.six_grants_single_reroll)
      out.assign({2, 1, 1});
    else
      out.push_back(2);
    // Returning here keeps the sixes of a double from being counted again below. When doubles
    // grant nothing, a double six does reach the loop and earns two single rolls.
    return;
  }
  if (config.six_grants_single_reroll)
    for (const int v : values)
      if (v == 6) out.push_back(1);
}

// The oldest pending extra roll becomes the next roll, when the chain allows.
bool TurnManager::take_pending(GameState& s) {
  const int max_chain = s.config->max_bonus_chain;
  // A limit of 0 or less means no limit. With a limit of 2, the third extra roll of a turn is
  // refused even if some are still pending.
  if (s.pending_rerolls.empty() || (max_chain > 0 && s.bonus_chain >= max_chain)) return false;
  ++s.bonus_chain;
  s.roll_size = s.pending_rerolls.front();
  s.pending_rerolls.erase(s.pending_rerolls.begin());
  return true;
}

void TurnManager::on_roll(GameState& s, const std::vector<int>& values, RulesEvents* ev) {
  const bool accumulate = s.config->accumulate_rerolls_before_moving;
  // When rolls accumulate, dice from the earlier rolls of the turn stay on the table, to be played
  // together after the last one.
  if (!accumulate) s.dice.clear();
  for (const int v : values) s.dice.push_back(DieRecord{v, false, false, false});
  const bool is_double = values.size() == 2 && values[0] == values[1];
  const bool double_six = is_double && values[0] == 6;
  s.roll_is_double = is_double;
  // In accumulate mode the flag stays set once any roll of the turn was a double six, since those
  // dice are still to be played; next_turn() clears it.
  s.roll_is_double_six = accumulate ? (s.roll_is_double_six || double_six) : double_six;
  if (ev) {
    RulesEvent e = event(EventType::ROLL_RESULT, s.current_arm());
    e.list = values;
    e.is_double = is_double;
    e.is_double_six = double_six;
    ev->push_back(std::move(e));
  }
  if (accumulate) {
    reroll_bonus(*s.config, values, is_double, _extra);
    s.pending_rerolls.insert(s.pending_rerolls.end(), _extra.begin(), _extra.end());
    if (take_pending(s)) {
      s.phase = AWAIT_ROLL;
      if (ev) {
        RulesEvent e = event(EventType::BONUS, s.current_arm());
        e.kind = QStringLiteral("REROLL_ACCUMULATE");
        e.dice = s.roll_size;
        ev->push_back(std::move(e));
      }
      return;
    }
    // Rolls can still be pending here when the chain limit refused them. They are dropped, as the
    // turn now goes over to moving.
    s.pending_rerolls.clear();
  }
  s.phase = AWAIT_MOVE;
  continue_or_end(s, ev);
}

void TurnManager::continue_or_end(GameState& s, RulesEvents* ev) {
  if (s.phase != AWAIT_MOVE) return;
  // With every die used there is nothing to forfeit, so the roll ends without a NO_MOVES event.
  const bool unused = std::any_of(s.dice.begin(), s.dice.end(), [](const DieRecord& d) { return !d.used; });
  if (unused && _engine.has_legal_move(s)) return;
  if (unused) {
    RulesEvent e = event(EventType::NO_MOVES, s.current_arm());
    for (DieRecord& d : s.dice) {
      if (d.used) continue;
      e.list.push_back(d.value);
      // Marking the dice as used closes the roll; forfeit records that they were not played, which
      // end_of_roll() reads when it decides on the bonus.
      d.used = true;
      d.forfeit = true;
    }
    if (ev) ev->push_back(std::move(e));
  }
  end_of_roll(s, ev);
}

void TurnManager::end_of_roll(GameState& s, RulesEvents* ev) {
  // In this mode on_roll() has already granted and taken the extra rolls, so granting here would
  // count them twice.
  if (s.config->accumulate_rerolls_before_moving) {
    next_turn(s, ev);
    return;
  }
  std::vector<int>& rolled = _rolled;
  rolled.clear();
  bool played = false;
  for (const DieRecord& d : s.dice) {
    if (d.bonus) continue;
    rolled.push_back(d.value);
    // One die that was not forfeited is enough. A 6 and a 3 with only the 3 played still earn the
    // extra roll for the six, because forfeited values stay in the list.
    if (!d.forfeit) played = true;
  }
  if (s.config->bonus_even_without_moves || played) {
    reroll_bonus(*s.config, rolled, s.roll_is_double, _extra);
    // New extra rolls queue behind the old ones. After a double six under the three-roll policy,
    // {2, 1, 1} becomes {1, 1} once the two-dice roll is taken; a 6 on the next single roll then
    // leaves {1, 1} again.
    s.pending_rerolls.insert(s.pending_rerolls.end(), _extra.begin(), _extra.end());
  }
  if (take_pending(s)) {
    s.phase = AWAIT_ROLL;
    s.dice.clear();
    if (ev) {
      RulesEvent e = event(EventType::BONUS, s.current_arm());
      e.kind = s.roll_size == 2 ? QStringLiteral("DOUBLE_ROLL_BONUS") : QStringLiteral("SIX_REROLL");
      e.dice = s.roll_size;
      ev->push_back(std::move(e));
    }
    return;
  }
  next_turn(s, ev);
}

void TurnManager::after_action(GameState& s, RulesEvents* ev) {
  const int arm = s.current_arm();
  int candidates[2] = {arm, s.partner_of(arm)};
  bool placed = false;
  for (const int c : candidates) {
    const PlayerData* p = s.player_by_arm(c);
    // The look at placements is needed besides the rank: in a team match place() leaves the rank
    // at 0, so a finished arm would otherwise be placed again after each later move.
    if (!p || p->rank != 0 || !s.all_finished(c) || has(s.placements, c)) continue;
    place(s, c, ev);
    placed = true;
    if (s.phase == MATCH_OVER) return;
  }
  if (placed) {
    // Finishing ends the turn at once; next_turn() drops unused dice and pending extra rolls.
    next_turn(s, ev);
    return;
  }
  continue_or_end(s, ev);
}

void TurnManager::next_turn(GameState& s, RulesEvents* ev) {
  s.pending_rerolls.clear();
  s.bonus_chain = 0;
  s.dice.clear();
  s.roll_is_double = false;
  s.roll_is_double_six = false;
  if (s.phase == MATCH_OVER) return;
  const int n = static_cast<int>(s.players.size());
  // The search goes up to k = n, which is the current seat again, so a player who is the only one
  // left in play gets the next turn. With 4 seats and current 3, k = 1 gives seat 0.
  for (int k = 1; k <= n; ++k) {
    const int seat = (s.current + k) % n;
    if (!s.is_in_play(s.players[seat])) continue;
    s.current = seat;
    s.roll_size = 2;
    s.phase = AWAIT_ROLL;
    ++s.turn_number;
    if (ev) {
      RulesEvent e = event(EventType::TURN_STARTED, s.players[seat].arm);
      e.turn = s.turn_number;
      ev->push_back(std::move(e));
    }
    return;
  }
  finish_match(s, ev);
}

void TurnManager::place(GameState& s, int arm, RulesEvents* ev) {
  if (s.is_team_match()) {
    // Ranks are left to team_end(), because they depend on which team wins and not on who finishes
    // first.
    if (!has(s.placements, arm)) s.placements.push_back(arm);
    if (ev) ev->push_back(event(EventType::PLAYER_DONE, arm));
    check_match_end(s, ev);
    return;
  }
  s.placements.push_back(arm);
  PlayerData* p = s.player_by_arm(arm);
  const int rank = static_cast<int>(s.placements.size());
  if (p) p->rank = rank;
  if (rank == 1) s.winner_arm = arm;
  if (ev) {
    RulesEvent e = event(EventType::PLACEMENT, arm);
    e.rank = rank;
    ev->push_back(std::move(e));
  }
  check_match_end(s, ev);
}

void TurnManager::check_match_end(GameState& s, RulesEvents* ev) {
  if (s.phase == MATCH_OVER) return;
  if (s.is_team_match()) {
    team_end(s, ev);
    return;
  }
  if (static_cast<int>(s.placements.size()) >= s.config->placements_needed(static_cast<int>(s.players.size()))) {
    finish_match(s, ev);
    return;
  }
  int in_play = 0;
  int last = -1;
  for (const PlayerData& p : s.players) {
    if (s.is_in_play(p)) {
      ++in_play;
      last = p.arm;
    }
  }
  // With one player left there is nobody to play against, so he takes the next free place. With
  // nobody left the match simply ends.
  if (in_play > 1) return;
  if (last >= 0) {
    s.placements.push_back(last);
    const int rank = static_cast<int>(s.placements.size());
    s.player_by_arm(last)->rank = rank;
    if (rank == 1) s.winner_arm = last;
    if (ev) {
      RulesEvent e = event(EventType::PLACEMENT, last);
      e.rank = rank;
      ev->push_back(std::move(e));
    }
  }
  if (s.phase != MATCH_OVER) finish_match(s, ev);
}

void TurnManager::team_end(GameState& s, RulesEvents* ev) {
  // Teams are the arms of equal parity, 0 with 2 and 1 with 3, so arm % 2 is the team number
  // throughout.
  auto team_done = [&](int team) { return s.all_finished(team) && s.all_finished(team + 2); };
  int winner = -1;
  for (const int team : {0, 1})
    if (winner < 0 && team_done(team)) winner = team;
  if (winner < 0) {
    for (const PlayerData& p : s.players) {
      if (p.abandoned && !s.all_finished(p.arm)) {
        // Without a finished team, a player who left with pieces unfinished loses the match for
        // his side: if arm 2 leaves, team 1 wins.
        winner = 1 - p.arm % 2;
        break;
      }
    }
  }
  if (winner < 0) return;

  std::vector<int> order;
  // Winners keep the order in which they finished, followed by any who never did, as after the
  // other side gave up. Losers follow by finished pieces, most first; the stable sort leaves ties
  // in seat order.
  for (const int arm : s.placements)
    if (arm % 2 == winner) order.push_back(arm);
  for (const PlayerData& p : s.players)
    if (p.arm % 2 == winner && !has(order, p.arm)) order.push_back(p.arm);
  std::vector<int> losers;
  for (const PlayerData& p : s.players)
    if (p.arm % 2 != winner) losers.push_back(p.arm);
  std::stable_sort(losers.begin(), losers.end(),
                   [&](int a, int b) { return s.finished_count(a) > s.finished_count(b); });
  order.insert(order.end(), losers.begin(), losers.end());
  s.placements = order;
  for (const int arm : order) {
    PlayerData* p = s.player_by_arm(arm);
    const int rank = arm % 2 == winner ? 1 : 2;
    // An arm that already holds this rank gets no second PLACEMENT event.
    if (p->rank == rank) continue;
    p->rank = rank;
    if (ev) {
      RulesEvent e = event(EventType::PLACEMENT, arm);
      e.rank = rank;
      ev->push_back(std::move(e));
    }
  }
  s.winner_arm = order.front();
  if (ev) {
    RulesEvent e = event(EventType::TEAM_WIN);
    e.team = winner;
    e.list = {order[0], order[1]};
    ev->push_back(std::move(e));
  }
  finish_match(s, ev);
}

void TurnManager::finish_match(GameState& s, RulesEvents* ev) {
  // Callers set placements and winner_arm before this call, because the MATCH_END event copies
  // both.
  s.phase = MATCH_OVER;
  s.dice.clear();
  s.pending_rerolls.clear();
  if (ev) {
    RulesEvent e = event(EventType::MATCH_END);
    e.list = s.placements;
    e.winner = s.winner_arm;
    ev->push_back(std::move(e));
  }
}

void TurnManager::skip_turn(GameState& s, const QString& reason, RulesEvents* ev) {
  if (s.phase == MATCH_OVER) return;
  PlayerData* p = s.current_player();
  if (!p) return;
  if (ev) {
    RulesEvent e = event(EventType::TURN_SKIPPED, p->arm);
    e.reason = reason;
    ev->push_back(std::move(e));
  }
  if (reason == QLatin1String("timeout")) {
    ++p->timeouts;
    const int strikes = s.config->timeout_strikes_to_abandon;
    if (strikes > 0 && p->timeouts >= strikes) {
      abandon(s, p->arm, QStringLiteral("timeouts"), ev);
      // abandon() passes the turn itself or ends the match, so falling through to next_turn()
      // would skip a player.
      return;
    }
  }
  next_turn(s, ev);
}

void TurnManager::abandon(GameState& s, int arm, const QString& reason, RulesEvents* ev) {
  PlayerData* p = s.player_by_arm(arm);
  if (!p || p->abandoned || p->rank > 0 || s.phase == MATCH_OVER) return;
  const bool was_current = s.current_arm() == arm;
  p->abandoned = true;
  p->connection = ABANDONED;
  // Besides the leaver's own pieces, this covers the prisoners he holds, whoever owns them.
  for (PieceData& piece : s.pieces)
    if (piece.owner == arm || (piece.state == PRISONER && piece.captor == arm)) CaptureManager::apply_capture(piece);
  if (ev) {
    RulesEvent e = event(EventType::PLAYER_ABANDONED, arm);
    e.reason = reason;
    ev->push_back(std::move(e));
  }
  check_match_end(s, ev);
  // When another player leaves, the current turn goes on with its dice untouched.
  if (s.phase != MATCH_OVER && was_current) next_turn(s, ev);
}

}  // namespace zbk
