/*
 * Lists the legal moves of a match state and applies a chosen one. A query sorts the moving arm's
 * pieces by state, turns each unused die into candidate moves, and then narrows them by the block
 * and forced-six rules. Applying a move spends its dice, changes the pieces, reports events, adds
 * bonus dice and finally passes control to the turn logic. Queries share scratch lists, a walk
 * cache and a kept occupancy inside the engine, so two must not run at once on one engine.
 */
#include "core/rules_engine.h"

#include <algorithm>

#include "core/capture_manager.h"
#include "core/movement_resolver.h"
#include "core/prison_manager.h"
#include "core/world_loop_manager.h"

namespace zbk {

using B = BoardDefinition;

namespace {
bool has(const std::vector<int>& v, int x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// One above the highest stamp on the board, so the piece given it counts as the latest arrival.
int next_stamp(const GameState& s) {
  int top = 0;
  for (const PieceData& p : s.pieces) top = std::max(top, p.arrived);
  return top + 1;
}

// Compares board cells rather than progress, so a piece that is back on its start after a full lap
// counts too.
bool on_start(const PieceData& p, int arm) {
  return p.state == ACTIVE && B::global_index(p.owner, p.progress) == B::start_global(arm);
}

RulesEvent event(EventType t, int arm, int piece = -1) {
  RulesEvent e;
  e.type = t;
  e.arm = arm;
  e.piece = piece;
  return e;
}
}  // namespace

// A null board is replaced by a default one, so later code can dereference _board without a check.
RulesEngine::RulesEngine(std::shared_ptr<BoardDefinition> board)
    : _board(board ? std::move(board) : std::make_shared<BoardDefinition>()), _turn(*this) {}

namespace {
// Stores the outcome of the walk and the landing in the move, so that apply_move can carry it out
// without walking again.
void put_walk(const PieceData& p, int die, int die2, int value, Route route, const WalkResult& w,
              const LandingResult& land, MoveList& out) {
  LegalMove& m = out.emplace_back();
  m.type = MoveType::MOVE;
  m.piece = p.id;
  m.owner = p.owner;
  m.die = die;
  m.die2 = die2;
  m.value = value;
  m.route = route;
  m.from = p.state == HOME_PATH ? CellKey::home(p.owner, p.home_index)
                                : CellKey::track(B::global_index(p.owner, p.progress));
  m.to = w.last;
  m.captures = land.captures;
  m.finishes = w.finishes;
  m.crosses_block = w.crosses_block;
  m.block_at = w.block_at;
  m.enters_home = w.enters_home;
  m.loops = w.loops;
  m.from_home = p.state == HOME_PATH;
  m.from_progress = p.progress;
  m.from_home_index = p.home_index;
  m.to_progress = w.progress;
  m.to_home_index = w.home_index;
}
}  // namespace

// Adds one move for each route whose walk and landing both succeed. With crossing_only set, walks
// that cross no block are dropped.
void RulesEngine::add_walks(const GameState& s, const Occupancy& occ, const PieceData& p, int die, int die2, int value,
                            bool double_six, bool crossing_only, MoveList& out) {
  WalkResult w;
  if (MovementResolver::track_walk(*s.config, occ, p, value, double_six, w)) {
    // The common walk: one route, ending on the track.
    if (!w.ok || (crossing_only && !w.crosses_block)) return;
    const LandingResult land = CaptureManager::track_landing(occ, p, B::global_index(p.owner, w.progress), *_board);
    if (land.ok) put_walk(p, die, die2, value, Route::NONE, w, land, out);
    return;
  }
  const RouteList routes = WorldLoopManager::route_options(p, value, *s.config);
  // One piece and die can yield several moves here, told apart by their route.
  for (const Route route : routes) {
    w = MovementResolver::walk(s, occ, p, value, route, double_six);
    if (!w.ok || (crossing_only && !w.crosses_block)) continue;
    const LandingResult land = CaptureManager::resolve_landing(s, occ, p, w, *_board);
    if (land.ok) put_walk(p, die, die2, value, route, w, land, out);
  }
}

// The query holds pointers into the state and the occupancy, so both must outlive it and stay
// unchanged. Finished pieces land in none of its lists.
RulesEngine::Query RulesEngine::query(const GameState& s, const Occupancy& occ, int arm, bool double_six) {
  Query q;
  q.s = &s;
  q.occ = &occ;
  q.arm = arm;
  q.double_six = double_six;
  for (const PieceData& p : s.pieces) {
    if (p.owner != arm) continue;
    if (p.state == OUTSIDE)
      q.outside.push_back(&p);
    else if (p.state == PRISONER)
      q.prisoners.push_back(&p);
    else if (p.state == ACTIVE || p.state == HOME_PATH)
      q.walkers.push_back(&p);
  }
  // Emptying the walk cache ties it to the newest query; an older Query must not be used after
  // this.
  _values_known = 0;
  _walks.clear();
  return q;
}

// A six can enter a piece, release a prisoner or walk; any other value can only walk.
void RulesEngine::die_moves(Query& q, int die_index, int value, MoveList& out) {
  const int arm = q.arm;
  if (value == 6) {
    if (!q.outside.empty()) {
      // The answer depends on the state and not on the die, so a second six reuses it.
      if (!q.entry_checked) {
        q.entry = PrisonManager::entry_check(*q.s, arm, *_board);
        q.double_entry = q.s->double_entry_due(arm) && q.outside.size() >= 2;
        q.entry_checked = true;
      }
      if (q.entry.ok) {
        // Each piece in base gets its own move, though all of them share one prisoner list.
        for (const PieceData* p : q.outside) {
          LegalMove& m = out.emplace_back();
          m.type = MoveType::ENTER;
          m.piece = p->id;
          m.owner = arm;
          m.die = die_index;
          m.value = value;
          m.from = CellKey::outside(arm);
          m.to = CellKey::track(B::start_global(arm));
          m.imprisons = q.entry.imprisons;
          m.double_entry = q.double_entry;
          ++q.entries;
        }
      }
    }
    for (const PieceData* p : q.prisoners) {
      LegalMove& m = out.emplace_back();
      m.type = MoveType::RELEASE;
      m.piece = p->id;
      m.owner = arm;
      m.die = die_index;
      m.value = value;
      m.from = CellKey::prison(p->captor);
      m.to = CellKey::outside(arm);
      ++q.releases;
    }
  }
  if (q.walkers.empty()) return;
  // Dice of one value walk the same: each value's walks are judged once a query.
  int k = 0;
  while (k < _values_known && _values[k].value != value) ++k;
  if (k == _values_known) {
    if (k == static_cast<int>(_values.size())) {  // more distinct values than kept: judged for this die alone
      for (const PieceData* p : q.walkers) add_walks(*q.s, *q.occ, *p, die_index, -1, value, q.double_six, false, out);
      return;
    }
    _values[k].value = value;
    _values[k].begin = static_cast<int>(_walks.size());
    // Cached walks carry die -1 because they serve every die of this value. With 6-6 the second
    // six finds them ready, and the copies below receive the real index.
    for (const PieceData* p : q.walkers) add_walks(*q.s, *q.occ, *p, -1, -1, value, q.double_six, false, _walks);
    _values[k].end = static_cast<int>(_walks.size());
    ++_values_known;
  }
  for (int i = _values[k].begin; i < _values[k].end; ++i) {
    out.push_back(_walks[i]);
    out.back().die = die_index;
  }
}

void RulesEngine::moves_for_die(const GameState& s, int arm, int die_index, int value, bool double_six, MoveList& out) {
  moves_for_die(s, Occupancy::of(s), arm, die_index, value, double_six, out);
}

void RulesEngine::moves_for_die(const GameState& s, const Occupancy& occ, int arm, int die_index, int value,
                                bool double_six, MoveList& out) {
  configure(s);
  Query q = query(s, occ, arm, double_six);
  die_moves(q, die_index, value, out);
}

void RulesEngine::twelve_moves(const GameState& s, int arm, MoveList& out) {
  twelve_moves(s, Occupancy::of(s), arm, out);
}

void RulesEngine::twelve_moves(const GameState& s, const Occupancy& occ, int arm, MoveList& out) {
  configure(s);
  twelve_moves(query(s, occ, arm, s.roll_is_double_six), out);
}

// Offers the two sixes as a single walk of 12, and only where it crosses a block. With an opposing
// block at progress 20, a piece at 15 cannot pass with one six, since crossing takes the value 12;
// the joint walk carries it to 27. Without both crossing switches and a double six there is
// nothing to add.
void RulesEngine::twelve_moves(const Query& q, MoveList& out) {
  const GameState& s = *q.s;
  const RulesConfig& cfg = *s.config;
  if (!cfg.block_cross_requires_double_six || !cfg.block_cross_requires_full_twelve || !s.roll_is_double_six) return;
  int sixes[2] = {-1, -1};
  int n = 0;
  for (size_t i = 0; i < s.dice.size() && n < 2; ++i) {
    const DieRecord& d = s.dice[i];
    // Both sixes must be unused and rolled: a bonus die of value 6 does not count.
    if (!d.used && !d.bonus && d.value == 6) sixes[n++] = static_cast<int>(i);
  }
  if (n < 2) return;
  for (const PieceData* p : q.walkers)
    if (p->state == ACTIVE) add_walks(s, *q.occ, *p, sixes[0], sixes[1], 12, true, true, out);
}

MoveList RulesEngine::legal_moves(const GameState& s) {
  MoveList out;
  legal_moves(s, out);
  return out;
}

void RulesEngine::legal_moves(const GameState& s, MoveList& out) {
  // Cleared before the early returns, so a caller's old list cannot pass for this state's moves.
  out.clear();
  if (s.phase != AWAIT_MOVE) return;
  configure(s);
  const int arm = s.moving_arm();
  if (arm < 0) return;
  // Relaxed order is enough for a plain counter that guards no other data.
  _generations.fetch_add(1, std::memory_order_relaxed);
  const RulesConfig& cfg = *s.config;
  MoveList& all = _all;
  all.clear();
  // The tracked state, recognised by its address, reuses the occupancy that apply_move keeps up to
  // date; it is rescanned only when marked stale. Any other state is scanned afresh into a
  // separate buffer, so the tracked one is not overwritten.
  const Occupancy* kept = &_tracked_occ;
  if (&s != _tracked) {
    _scanned = Occupancy::of(s);
    kept = &_scanned;
  } else if (!_tracked_fresh) {
    _tracked_occ = Occupancy::of(s);
    _tracked_fresh = true;
  }
  const Occupancy& occ = *kept;
  Query q = query(s, occ, arm, s.roll_is_double_six);
  for (size_t i = 0; i < s.dice.size(); ++i)
    if (!s.dice[i].used) die_moves(q, static_cast<int>(i), s.dice[i].value, all);
  twelve_moves(q, all);

  auto die_of = [&](const LegalMove& m) -> const DieRecord& { return s.dice[m.die]; };

  // Two own pieces on the start must open when a six can do it. Moves that leave the start with a
  // rolled six, or with the pair of sixes, then become the whole list, ahead of the forced entries
  // below. A bonus die of 6 does not count. If no such move exists, out stays empty and the later
  // rules decide.
  if (cfg.block_must_open_on_six && cfg.start_block_enabled && occ.count(B::start_global(arm), arm) >= 2) {
    const CellKey start = CellKey::track(B::start_global(arm));
    for (const LegalMove& m : all) {
      if (m.type != MoveType::MOVE || m.from != start) continue;
      const bool single_six = m.die2 < 0 && die_of(m).value == 6 && !die_of(m).bonus;
      if (single_six || m.die2 >= 0) out.push_back(m);
    }
    if (!out.empty()) return;
  }

  // Only entries and releases are forced: without any, the list stands.
  if (cfg.forced_six_entry && (q.entries > 0 || q.releases > 0)) {
    // When an entry is possible, releases stay available beside it. With releases alone, they are
    // forced only under release_forced_when_no_entry; otherwise out stays empty and the full list
    // stands.
    const bool entry_possible = q.entries > 0;
    for (const LegalMove& m : all) {
      if (m.die2 >= 0 || die_of(m).value != 6) continue;
      if (m.type == MoveType::ENTER ||
          (m.type == MoveType::RELEASE && (entry_possible || cfg.release_forced_when_no_entry)))
        out.push_back(m);
    }
    if (!out.empty()) {
      // Without forced_six_first the other dice may be played before the six. Walks that use a six
      // remain excluded, as does the joint walk of 12.
      if (!cfg.forced_six_first)
        for (const LegalMove& m : all)
          if (m.die2 < 0 && die_of(m).value != 6) out.push_back(m);
      return;
    }
  }
  std::swap(out, all);  // both keep their capacity for the next query
}

bool RulesEngine::has_legal_move(const GameState& s) {
  // Forgotten first, so a query that finds nothing leaves no older list to be taken.
  _final_for = nullptr;
  legal_moves(s, _final);
  if (_final.empty()) return false;
  _final_for = &s;
  return true;
}

// Hands over the list made by has_legal_move, once, to spare a second query. States are matched by
// address alone, so after changing the state by other means than this engine's calls,
// has_legal_move must run again.
bool RulesEngine::take_final_moves(const GameState& s, MoveList& out) {
  if (_final_for != &s) return false;
  _final_for = nullptr;
  std::swap(out, _final);
  return true;
}

// A spec may leave out the type, and its value is compared only when no die is named. The second
// die must always agree, so a joint walk of 12 has to be asked for explicitly. A spec without a
// route also accepts the ENTER route.
bool RulesEngine::matches(const LegalMove& m, const MoveSpec& spec) {
  if (m.piece != spec.piece) return false;
  if (spec.has_type && spec.type != m.type) return false;
  if (spec.die >= 0 && spec.die != m.die) return false;
  if (spec.die2 != m.die2) return false;
  if (spec.die < 0 && spec.has_value && spec.value != m.value) return false;
  return spec.route == m.route || (spec.route == Route::NONE && m.route == Route::ENTER);
}

std::optional<LegalMove> RulesEngine::find_move(const GameState& s, const MoveSpec& spec) {
  MoveList moves;
  legal_moves(s, moves);
  // The first match in list order wins when the spec fits several moves.
  for (const LegalMove& m : moves)
    if (matches(m, spec)) return m;
  return std::nullopt;
}

// Brings in a second piece on the same six. It runs once the first piece stands on the start, and
// does nothing if base is empty or the cell refuses another piece.
void RulesEngine::second_entry(GameState& s, PieceData& first, int mover, int roller, RulesEvents* ev) {
  PieceData* second = nullptr;
  for (PieceData& p : s.pieces) {
    if (p.owner == mover && p.state == OUTSIDE) {
      second = &p;
      break;
    }
  }
  if (!second) return;
  first.arrived = next_stamp(s);
  // Checked anew because the first piece now fills a place. With capacity 2 and one opponent
  // beside it, the cell is full again and that opponent is taken.
  const EntryResult check = PrisonManager::entry_check(s, mover, *_board);
  if (!check.ok) return;
  const CellKey start = CellKey::track(B::start_global(mover));
  if (ev) {
    RulesEvent e = event(EventType::DOUBLE_ENTRY, mover, second->id);
    e.first = first.id;
    ev->push_back(std::move(e));
  }
  for (const int id : check.imprisons) {
    PieceData* victim = s.piece(id);
    PrisonManager::imprison(*victim, mover);
    if (ev) {
      RulesEvent e = event(EventType::PRISON, mover, id);
      // Imprisoning changes the captor but not the owner, so the owner can still be read here.
      e.owner = victim->owner;
      e.at = start;
      ev->push_back(std::move(e));
    }
  }
  PrisonManager::enter(*second);
  if (ev) {
    RulesEvent e = event(EventType::MOVE, roller, second->id);
    e.move_kind = MoveType::ENTER;
    // No die is spent on this entry, hence -1, while the value still shows the six behind it.
    e.die = -1;
    e.value = 6;
    e.from = CellKey::outside(mover);
    e.to = start;
    e.path = {start};
    ev->push_back(std::move(e));
    ev->push_back(event(EventType::PIECE_ENTERED, mover, second->id));
  }
  second->arrived = next_stamp(s);
}

// Expects a move that legal_moves produced for this very state. Only the piece and the first die
// index are checked, and a mismatch returns before any die or piece has changed.
void RulesEngine::apply_move(GameState& s, const LegalMove& move, RulesEvents* ev) {
  _final_for = nullptr;
  configure(s);
  // Step and bonus events name the roller; the other events raised here name the arm whose piece
  // moves.
  const int roller = s.current_arm();
  const int mover = s.moving_arm();
  PieceData* p = s.piece(move.piece);
  if (!p || move.die < 0 || move.die >= static_cast<int>(s.dice.size())) return;  // not a move of this state
  s.dice[move.die].used = true;
  if (move.die2 >= 0 && move.die2 < static_cast<int>(s.dice.size())) s.dice[move.die2].used = true;
  const RulesConfig& cfg = *s.config;
  // The kept occupancy follows the pieces the move changes: the mover and the pieces it takes.
  const bool keep = &s == _tracked && _tracked_fresh;
  auto lift = [&](const PieceData* q) {
    // Each piece has one bit per cell, at the position of its id. Its cell follows from its
    // current progress, so the bit must be cleared before the piece changes.
    if (q && q->state == ACTIVE) _tracked_occ.cell[B::global_index(q->owner, q->progress)] &= ~(1u << q->id);
  };
  if (keep) {
    lift(p);
    for (const int id : move.captures) lift(s.piece(id));
    for (const int id : move.imprisons) lift(s.piece(id));
    if (move.double_entry) _tracked_fresh = false;  // the second piece and its prisoners: found again
  }

  // Built from the move's own cells and path, so it reads the same before or after the piece
  // changes.
  auto move_event = [&](MoveType kind) {
    RulesEvent e = event(EventType::MOVE, roller, p->id);
    e.move_kind = kind;
    e.die = move.die;
    e.value = move.value;
    e.from = move.from;
    e.to = move.to;
    e.route = move.route;
    e.path = move.path();
    if (kind == MoveType::MOVE) {
      e.die2 = move.die2;
      for (const int id : move.captures) e.list.push_back(id);
    }
    return e;
  };

  if (move.type == MoveType::ENTER) {
    if (ev) ev->push_back(move_event(MoveType::ENTER));
    // Prisoners leave before the piece enters, so the cell has room when it arrives.
    for (const int id : move.imprisons) {
      PieceData* victim = s.piece(id);
      if (!victim) continue;
      PrisonManager::imprison(*victim, mover);
      if (ev) {
        RulesEvent e = event(EventType::PRISON, mover, id);
        e.owner = victim->owner;
        e.at = move.to;
        ev->push_back(std::move(e));
      }
    }
    PrisonManager::enter(*p);
    if (ev) ev->push_back(event(EventType::PIECE_ENTERED, mover, p->id));
    if (move.double_entry) second_entry(s, *p, mover, roller, ev);
    // Recorded once per arm; from then on, pieces passing this arm's start are no longer noted.
    if (!has(s.entered_arms, mover)) s.entered_arms.push_back(mover);
  } else if (move.type == MoveType::RELEASE) {
    PrisonManager::release(*p);
    if (ev) {
      ev->push_back(move_event(MoveType::RELEASE));
      ev->push_back(event(EventType::RELEASE, mover, p->id));
    }
  } else {
    // The walk of a legal move of this very state is the one the query made.
    WalkResult w;
    w.ok = true;
    w.progress = move.to_progress;
    w.home_index = move.to_home_index;
    w.finishes = move.finishes;
    w.crosses_block = move.crosses_block;
    w.block_at = move.block_at;
    w.enters_home = move.enters_home;
    w.loops = move.loops;
    if (ev) ev->push_back(move_event(MoveType::MOVE));
    if (w.crosses_block && ev) {
      RulesEvent e = event(EventType::BLOCK_CROSSED, mover, p->id);
      e.at = CellKey::track(w.block_at);
      e.owner = B::start_owner(w.block_at);
      ev->push_back(std::move(e));
    }
    for (const int id : move.captures) {
      PieceData* victim = s.piece(id);
      if (!victim) continue;
      CaptureManager::apply_capture(*victim);
      if (ev) {
        RulesEvent e = event(EventType::CAPTURE, mover, id);
        e.owner = victim->owner;
        e.by = p->id;
        e.at = move.to;
        ev->push_back(std::move(e));
      }
    }
    if (w.loops) {
      ++p->world_laps;
      if (ev) {
        RulesEvent e = event(EventType::WORLD_LOOP, mover, p->id);
        e.laps = p->world_laps;
        ev->push_back(std::move(e));
      }
    }
    if (w.finishes) {
      // Set before counting, so the event's total includes this piece.
      p->state = FINISHED;
      p->home_index = B::HOME_LEN;
      if (ev) {
        if (w.enters_home) ev->push_back(event(EventType::HOME_ENTRY, mover, p->id));
        RulesEvent e = event(EventType::FINISH, mover, p->id);
        e.finished = s.finished_count(p->owner);
        ev->push_back(std::move(e));
      }
    } else if (w.enters_home || p->state == HOME_PATH) {
      // Progress stays as it was on the home path; from here home_index holds the position.
      p->state = HOME_PATH;
      p->home_index = w.home_index;
      if (w.enters_home && ev) ev->push_back(event(EventType::HOME_ENTRY, mover, p->id));
    } else {
      p->progress = w.progress;
    }
    if (cfg.first_six_double_entry && !move.from_home) {
      // The track cells entered are the progress values after the start up to
      // the walk's last track progress (home steps leave progress unchanged).
      for (const PlayerData& other : s.players) {
        const int arm = other.arm;
        if (arm == mover || has(s.entered_arms, arm) || has(s.passed_starts, arm)) continue;
        bool passed = false;
        // Landing on a start counts as passing it. A walk from 15 to 21 tests 16 to 21 and so
        // finds the start at 20. An arm is noted at most once, and only while it has not yet
        // entered.
        for (int q = move.from_progress + 1; q <= w.progress && !passed; ++q)
          passed = B::global_index(p->owner, q) == B::start_global(arm);
        if (!passed) continue;
        s.passed_starts.push_back(arm);
        if (ev) {
          RulesEvent e = event(EventType::START_PASSED, mover);
          e.owner = arm;
          ev->push_back(std::move(e));
        }
      }
    }
  }

  if (keep && p->state == ACTIVE)
    _tracked_occ.cell[B::global_index(p->owner, p->progress)] |= static_cast<uint16_t>(1u << p->id);
  // The fresh stamp makes the mover the latest arrival on its cell; entry_check takes the oldest
  // opponents first.
  if (p->state == ACTIVE) p->arrived = next_stamp(s);
  // Tested after all pieces are placed, so a double entry reports its block once.
  if (ev && p->state == ACTIVE && on_start(*p, mover) && cfg.start_block_enabled &&
      MovementResolver::block_count(s, B::start_global(mover), mover) == 2) {
    RulesEvent e = event(EventType::BLOCK_CREATED, mover);
    e.at = CellKey::track(B::start_global(mover));
    ev->push_back(std::move(e));
  }

  // An arm whose pieces have all finished gets no bonus, as it has none left to walk the steps.
  if (move.type == MoveType::MOVE && !s.all_finished(mover)) {
    auto bonus = [&](int steps, const char* kind) {
      if (steps <= 0) return;
      // The bonus becomes one more unused die, so the next query offers its steps like a rolled
      // value. Adding it at the end keeps the indices of the earlier dice valid.
      s.dice.push_back(DieRecord{steps, false, true, false});
      if (ev) {
        RulesEvent e = event(EventType::STEP_BONUS, roller);
        e.kind = QString::fromLatin1(kind);
        e.steps = steps;
        e.die = static_cast<int>(s.dice.size()) - 1;
        ev->push_back(std::move(e));
      }
    };
    // Each captured opponent earns its own die: two captures at 20 steps give two dice of 20, not
    // one of 40. Captured teammates earn none.
    for (const int id : move.captures) {
      const PieceData* victim = s.piece(id);
      if (victim && !s.same_team(mover, victim->owner)) bonus(cfg.capture_bonus_steps, "CAPTURE");
    }
    if (move.finishes) bonus(cfg.finish_bonus_steps, "FINISH");
  }
  // Comes last, so the turn logic sees the used dice, the moved pieces and any new bonus dice.
  _turn.after_action(s, ev);
}

void RulesEngine::start_match(GameState& s, RulesEvents* ev) {
  _final_for = nullptr;
  configure(s);
  _turn.start_match(s, ev);
}

bool RulesEngine::apply_roll(GameState& s, const std::vector<int>& values, RulesEvents* ev) {
  // Refused, not asserted: every caller reads the result, and a debug build must not stop on it.
  if (s.phase != AWAIT_ROLL || static_cast<int>(values.size()) != s.roll_size) return false;
  // Dropped only once the roll is accepted; a refused roll changes nothing, so a kept list still
  // fits.
  _final_for = nullptr;
  _turn.on_roll(s, values, ev);
  return true;
}

}  // namespace zbk
