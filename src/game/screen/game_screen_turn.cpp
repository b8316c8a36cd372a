// The local turn: the ordered decisions of every refresh, automatic and
// planned moves, the roll request and its retry, and the developer
// self-play step.
#include <QSet>
#include <algorithm>

#include "ai/ai_manager.h"
#include "core/board_definition.h"
#include "game/screen/game_screen.h"
#include "game/screen/match_camera_controller.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/dice_choice_bubble.h"
#include "game/view/dice_tray.h"
#include "game/view/piece_view.h"
#include "runtime/box_container.h"
#include "services/action_metrics.h"
#include "services/game_config.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"

namespace zbk {

using ui::UIKit;

namespace {

// The local-turn test; `ignore_reply` leaves out the pending request (the
// roll retry asks whether everything else still holds).
bool local_turn(const GameScreen& g, bool ignore_reply) {
  // The source and state checks come first because the lines below dereference the state.
  // Spectators and the sound lab never hold a turn.
  if (!g.source || g.source->spectating || g.is_sound_lab() || !g.state) return false;
  const GameState& s = *g.state;
  if (s.current_arm() != g.local_arm || s.phase == MATCH_OVER) return false;
  const PlayerData* me = s.player_by_arm(g.local_arm);
  if (!me || !s.is_in_play(*me)) return false;
  // Running animations block the turn in both variants; ignore_reply lifts the waiting_reply
  // condition and nothing else.
  return !g.busy && (ignore_reply || !g.waiting_reply);
}

}  // namespace

// Builds the advisor on first use and again whenever local_arm differs from the arm it was built
// for. The returned reference lasts only until the next rebuild, so callers use it at once.
TurnAdvisor& GameScreen::_turn_advisor() {
  if (!_advisor || _advisor_arm != local_arm) {
    _advisor = std::make_unique<TurnAdvisor>(engine, local_arm);
    _advisor_arm = local_arm;
  }
  return *_advisor;
}

bool GameScreen::_is_my_turn() const {
  return local_turn(*this, false);
}

QString GameScreen::_roll_label(bool one_die) const {
  const GameConfig* cfg = config();
  const QString word =
      cfg ? cfg->s(QStringLiteral("ui.roll_button.label"), QStringLiteral("GIRAR")) : QStringLiteral("GIRAR");
  return QStringLiteral("      ") + word + (one_die ? QStringLiteral(" 1") : QString());
}

// ---- Refresh ----

void GameScreen::_refresh_interaction() {
  // The inner pass leaves early from many branches, so the steps that must follow every outcome
  // stand here. They read the roll button and the legal list it has just set.
  _refresh_interaction_inner();
  // Wider than _is_my_turn: the tray stays visible while animations run or a reply is pending.
  const bool local_shown = state && state->current_arm() == local_arm && state->phase != MATCH_OVER;
  if (tray) {
    tray->set_visible(local_shown);
    // Readiness is taken from the button, so the tray and the button cannot disagree here; without
    // a button the tray offers no roll.
    tray->set_roll_ready(roll_btn && !roll_btn->disabled(), state ? state->roll_size : 2);
  }
  // 4. The camera's view of the turn.
  if (!match_camera) return;
  match_camera->context(_camera_legal());
  // 5. The dynamic camera's piece looks, and the selected piece's bubble offered again.
  if (!match_camera->dynamic()) return;
  const double selected_scale = match_camera->f(QStringLiteral("selected_piece_scale"), 1.15);
  const double highlight = match_camera->f(QStringLiteral("piece_highlight"), 1);
  for (PieceView* pv : pieces) {
    pv->set_meta(QStringLiteral("camera_selected_scale"), selected_scale);
    pv->set_meta(QStringLiteral("camera_highlight"), highlight);
  }
  const int id = match_camera->selected_piece_id;
  // Equal tokens mean _play_forced was started by this very refresh and its move is still waiting,
  // so no bubble may compete with it.
  if (id < 0 || _forced_pending_token == _interact_token ||
      match_camera->camera_state == MatchCameraController::State::MANUAL_INSPECTION)
    return;
  // _is_my_turn goes first: it proves that state exists before the phase is read.
  if (!_is_my_turn() || state->phase != AWAIT_MOVE || autoplay || (source && source->is_auto(local_arm))) return;
  if (_rapid_piece >= 0 || popup_count() > 0) return;
  MoveList mine;
  for (const LegalMove& m : legal)
    if (m.piece == id) mine.push_back(m);
  if (!mine.empty()) _open_dice_bubble(id, _value_options(mine));
}

void GameScreen::_refresh_interaction_inner() {
  // 1. Off the local move phase a plan has nothing left to do.
  if (!state || state->current_arm() != local_arm || state->phase != AWAIT_MOVE || is_spectating()) _cancel_rapid();
  // 2. A new token drops any automatic move still waiting.
  _interact_token += 1;
  // Runs before the state check, so old buttons and highlights go even when there is no match
  // state.
  _clear_selection();
  // Emptied before the early returns below: outside a due move the list holds nothing that a late
  // button press could still send.
  legal.clear();
  if (!state) return;
  const auto roll_off = [this] {
    if (!roll_btn) return;
    roll_btn->set_disabled(true);
    roll_btn->set_pulse(false);
  };
  // 3. Match over.
  if (state->phase == MATCH_OVER) {
    roll_off();
    return;
  }
  // 4-5. Not ours, or played by the source.
  if (!_is_my_turn() || (source->is_auto(local_arm) && !autoplay)) {
    roll_off();
    return;
  }
  // 6. The roll is offered.
  if (state->phase == AWAIT_ROLL) {
    if (roll_btn) {
      roll_btn->set_disabled(false);
      roll_btn->set_pulse(true);
      roll_btn->set_text(_roll_label(state->roll_size == 1));
    }
    return;
  }
  if (state->phase != AWAIT_MOVE) return;
  // 7. A move is due.
  roll_off();
  if (roll_btn) roll_btn->set_text(_roll_label(false));
  legal = engine.legal_moves(*state);
  if (legal.empty()) return;
  // 8. A running plan sends its next move.
  if (_continue_rapid()) return;
  // Fills parallel lists, one entry per die. With usable_flags, a die is usable when some legal
  // move names its index: if only die 1 has moves, two dice give {false, true}. Without the flag
  // the usable list stays empty.
  const auto show_dice = [this](bool usable_flags) {
    std::vector<int> values;
    std::vector<bool> used, usable, bonus;
    for (size_t i = 0; i < state->dice.size(); ++i) {
      const DieRecord& d = state->dice[i];
      values.push_back(d.value);
      used.push_back(d.used);
      bonus.push_back(d.bonus);
      if (usable_flags) {
        const int idx = static_cast<int>(i);
        usable.push_back(std::any_of(legal.begin(), legal.end(), [idx](const LegalMove& m) { return m.die == idx; }));
      }
    }
    if (tray) tray->show_values(values, used, usable, bonus);
  };
  // 9. An entry is played by itself, even beside other moves.
  if (!autoplay) {
    const auto entry =
        std::find_if(legal.begin(), legal.end(), [](const LegalMove& m) { return m.type == MoveType::ENTER; });
    const bool release =
        std::any_of(legal.begin(), legal.end(), [](const LegalMove& m) { return m.type == MoveType::RELEASE; });
    // When a release is possible as well, the entry plays itself only under forced_six_entry;
    // otherwise step 11 offers both as buttons. A move the source refuses is left to the later
    // steps.
    if (entry != legal.end() && (!release || state->config->forced_six_entry) && source->accepts_move(*entry)) {
      start(_play_forced(*entry, _interact_token));
      return;
    }
  }
  // 10. One real choice, or an order of dice that cannot matter.
  if (!autoplay) {
    if (const std::optional<LegalMove> m = _forced_move(legal); m && source->accepts_move(*m)) {
      // No usable flags here, since the player has nothing to choose.
      show_dice(false);
      start(_play_forced(*m, _interact_token));
      return;
    }
  }
  // 11. The player chooses.
  std::vector<int> with_moves;
  // Collects each die that has a move, once. The legal list is not empty at this point, so the
  // minimum below exists.
  for (const LegalMove& m : legal)
    if (std::find(with_moves.begin(), with_moves.end(), m.die) == with_moves.end()) with_moves.push_back(m.die);
  // The selected die is kept while it still has a move, otherwise the lowest index takes over:
  // with die 0 selected and moves for dice 2 and 1, it becomes 1.
  if (std::find(with_moves.begin(), with_moves.end(), selected_die) == with_moves.end())
    selected_die = *std::min_element(with_moves.begin(), with_moves.end());
  show_dice(true);
  if (tray) tray->set_selected(autoplay ? selected_die : -1);
  QList<int> movers;
  for (const LegalMove& m : legal) {
    if (!movers.contains(m.piece)) movers << m.piece;
    if (PieceView* pv = pieces.value(m.piece)) pv->set_selectable(true);
  }
  if (board_view) board_view->refresh_marks();
  const auto first_of = [this](MoveType t) {
    return std::find_if(legal.begin(), legal.end(), [t](const LegalMove& m) { return m.type == t; });
  };
  // A possible release is never started by an automatic tap: the player presses a button, and the
  // entry button joins it only when an entry is legal too.
  if (first_of(MoveType::RELEASE) != legal.end()) {
    if (choice_bar) {
      auto release =
          UIKit::button(QStringLiteral("LIBERTAR"), QColor(0x7c, 0xff, 0xb2), 64, 24, QStringLiteral("lock"));
      release->set_name(QStringLiteral("release_button"));
      connect(release.get(), &rt::BaseButton::pressed, this, [this] { _pick_type(MoveType::RELEASE); });
      choice_bar->add_child(std::move(release));
      if (first_of(MoveType::ENTER) != legal.end()) {
        auto enter = UIKit::button(QStringLiteral("ENTRAR PEÇA"), UIKit::GOLD, 64, 24, QStringLiteral("play"));
        enter->set_name(QStringLiteral("enter_button"));
        connect(enter.get(), &rt::BaseButton::pressed, this, [this] { _pick_type(MoveType::ENTER); });
        choice_bar->add_child(std::move(enter));
      }
    }
  } else if (movers.size() == 1 && !autoplay) {
    // With a single movable piece its tap is made for the player. Self-play is left out because
    // _autoplay_step picks its own move.
    _on_piece_tapped(movers.first());
  }
}

// Switching on is a full refresh. Switching off raises the token, which drops a waiting automatic
// move, but leaves the legal list and any running plan as they are.
void GameScreen::_set_interaction(bool on) {
  if (on) {
    _refresh_interaction();
    return;
  }
  _interact_token += 1;
  if (roll_btn) {
    roll_btn->set_disabled(true);
    roll_btn->set_pulse(false);
  }
  if (tray) tray->set_roll_ready(false);
  _clear_selection();
}

void GameScreen::_clear_selection() {
  if (_piece_selector) ui::Dialogs::close(_piece_selector);
  _piece_selector = nullptr;
  _close_dice_bubble();
  for (PieceView* pv : pieces) {
    // Pieces without a mark are skipped, so only those that change are redrawn.
    if (!pv->selectable() && !pv->selected()) continue;
    pv->set_selectable(false);
    pv->set_selected(false);
    pv->queue_redraw();
  }
  if (board_view) board_view->refresh_marks();
  if (choice_bar) {
    // Freed at the end of the frame: the button pressed may be the caller.
    for (rt::Node* b : choice_bar->children()) {
      // Hidden at once, because freeing waits for the end of the frame and a refresh may add new
      // buttons before then.
      if (auto* c = qobject_cast<rt::CanvasItem*>(b)) c->hide();
      b->queue_free();
    }
  }
}

// ---- Automatic moves ----

QString GameScreen::_choice_key(const LegalMove& m) const {
  return state ? TurnAdvisor::choice_key(*state, m) : QString();
}

// An empty result means the choice is left to the player; step 10 of the refresh then falls
// through to step 11.
std::optional<LegalMove> GameScreen::_forced_move(const MoveList& moves) {
  if (!state) return std::nullopt;
  return _turn_advisor().forced_move(*state, moves);
}

std::optional<LegalMove> GameScreen::_automatic_dice_order(const MoveList& moves) {
  if (!state) return std::nullopt;
  return _turn_advisor().automatic_dice_order(*state, moves);
}

// Waits briefly, then sends the move if nothing has changed meanwhile. The move is taken by value
// because the legal list it came from may be cleared during the wait.
rt::Task<> GameScreen::_play_forced(LegalMove move, int token) {
  _forced_pending_token = token;
  // Read without a fallback: a missing key gives the shortest delay.
  co_await _wait(std::clamp(_c(QStringLiteral("animation.flow.forced_move_delay")), 0.08, 0.18));
  // Everything is tested again after the wait: a refresh, the end of the turn or the source taking
  // over may have come in between. Leaving the pending token set does no harm, as the next refresh
  // raises _interact_token past it.
  if (token != _interact_token || !_is_my_turn() || state->phase != AWAIT_MOVE || source->is_auto(local_arm)) co_return;
  _forced_pending_token = -1;
  // A refusal at this point leads to a new refresh; if the source still refuses, steps 9 and 10
  // pass the move over and the player chooses.
  if (!source->accepts_move(move)) {
    _refresh_interaction();
    co_return;
  }
  _send_move(move);
}

// Sends the first legal move of the type, looked up when the button is pressed. If the list has
// none, nothing happens.
void GameScreen::_pick_type(MoveType type) {
  for (const LegalMove& m : legal) {
    if (m.type == type) {
      _send_move(m);
      return;
    }
  }
}

// ---- The use-all-dice plan ----

MoveList GameScreen::_rapid_plan(int piece_id) {
  if (!state) return {};
  return _turn_advisor().rapid_plan(*state, piece_id);
}

// A piece id of -1 means that no plan is running; the id and the move list are reset together.
void GameScreen::_cancel_rapid() {
  _rapid_piece = -1;
  _rapid_moves.clear();
}

// Returns true only when a move was sent, which ends the refresh. A plan of two moves sends one on
// each of two refreshes; the third finds the list empty, cancels the plan and lets the normal
// steps go on.
bool GameScreen::_continue_rapid() {
  if (_rapid_piece < 0) return false;
  if (!_is_my_turn() || state->phase != AWAIT_MOVE || _rapid_moves.empty()) {
    _cancel_rapid();
    return false;
  }
  // A copy, since the erase below destroys the front element.
  const LegalMove planned = _rapid_moves.front();
  _rapid_moves.erase(_rapid_moves.begin());
  // The plan was made for an earlier state, so the move is looked up again in the present one. If
  // it is gone or belongs to another piece, the whole plan is dropped.
  const std::optional<LegalMove> m = engine.find_move(*state, planned.spec());
  if (!m || m->piece != _rapid_piece) {
    _cancel_rapid();
    return false;
  }
  _send_move(*m);
  return true;
}

// ---- The roll ----

void GameScreen::_on_roll_pressed() {
  // Passing this test also guarantees the source and state used below.
  if (busy || waiting_reply || !_is_my_turn() || state->phase != AWAIT_ROLL) return;
  ActionMetrics* metrics = _services.metrics;
  const QString action = metrics ? metrics->begin_action(source->mode, QStringLiteral("roll")) : QString();
  source->telemetry_action = action;
  // Set before the request goes out: from here _is_my_turn is false and a second press stops at
  // the first line.
  waiting_reply = true;
  if (metrics && !action.isEmpty()) metrics->feedback(action);
  if (roll_btn) {
    roll_btn->set_disabled(true);
    roll_btn->set_pulse(false);
  }
  // Read before the next line withdraws the roll, because the tray's ready flag decides which
  // count applies.
  const int count = tray && tray->roll_ready ? tray->_ready_count : state->roll_size;
  if (tray) tray->set_roll_ready(false);
  // Online the dice spin before the server's answer.
  if (tray && is_network()) tray->start(tray->prespin(count, _pool_vals));
  source->request_roll();
}

// Remembers the sync count now and compares it when the timer fires. A changed count, a queued
// event or running playback means something did arrive, and the roll is not offered again.
void GameScreen::_on_roll_no_reply() {
  const int shown = _synced_count;
  create_timer(roll_retry_seconds)->on_timeout([this, shown] {
    if (!waiting_reply || busy || !queue.empty() || _synced_count != shown) return;
    // waiting_reply is still true here, so _is_my_turn would fail; the variant that ignores it
    // checks the remaining conditions.
    if (!local_turn(*this, true) || state->phase != AWAIT_ROLL) return;
    // Must come before the refresh, which would otherwise see a pending request and keep the roll
    // button disabled.
    waiting_reply = false;
    _refresh_interaction();
    _float_screen_text(QPointF(size().width() / 2, size().height() * 0.3),
                       QStringLiteral("Sem resposta do servidor. Toca nos dados outra vez."), UIKit::GOLD, 28);
  });
}

// ---- Developer self-play ----

void GameScreen::_autoplay_step() {
  if (!_is_my_turn()) return;
  // A timer of the screen: it pauses with the app and goes with the screen.
  create_timer(0.05)->on_timeout([this] {
    // The turn may have changed during the delay, so it is tested again.
    if (!_is_my_turn()) return;
    if (state->phase == AWAIT_ROLL) {
      _on_roll_pressed();
      return;
    }
    if (state->phase != AWAIT_MOVE) return;
    if (!_auto_ai) _auto_ai = std::make_unique<AIManager>(&engine);
    const std::optional<LegalMove> move = _auto_ai->choose_move(*state);
    if (!move) return;
    // Set before the taps below, so that the selected die already agrees with the chosen move.
    selected_die = move->die;
    // A move with a route is sent directly, as a tap on a cell or piece does not say which route
    // is meant.
    if (move->route != Route::NONE) {
      _send_move(*move);
    } else if (move->type == MoveType::MOVE) {
      _on_board_tap(QString(), board_view->cell_center(move->to.text()));
      // If the tap did not lead to a request, the move is sent here; the flag prevents sending it
      // twice.
      if (!waiting_reply) _send_move(*move);
    } else {
      _on_piece_tapped(move->piece);
    }
  });
}

}  // namespace zbk
