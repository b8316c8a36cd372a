// The batch queue, its one playback loop, the first-state set-up and the
// state sync of every view.
#include <QElapsedTimer>
#include <algorithm>

#include "ai/ai_manager.h"
#include "core/board_definition.h"
#include "game/screen/game_screen.h"
#include "game/screen/match_camera_controller.h"
#include "game/screen/player_card.h"
#include "game/sources/local_match_source.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "game/view/piece_view.h"
#include "protocol/messages.h"
#include "runtime/check_box.h"
#include "runtime/label.h"
#include "services/action_metrics.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"

namespace zbk {

namespace {

// A null player, a missing "piece" entry and a value that is not a string all end as "classic", so
// callers can pass the result of player_by_arm without testing it.
QString piece_skin_of(const PlayerData* p) {
  const QString s = p ? p->skins.value(QStringLiteral("piece")).toString() : QString();
  return s.isEmpty() ? QStringLiteral("classic") : s;
}

}  // namespace

void GameScreen::_record(const QString& kind, const QJsonObject& values) const {
  if (_services.metrics) _services.metrics->record(kind, values);
}

// An empty id is dropped here, so the playback loop can call this for every event and let the id
// decide what is tracked.
void GameScreen::_mark(const QString& id, const QString& stage) const {
  if (_services.metrics && !id.isEmpty()) _services.metrics->mark(id, stage);
}

// ---- Intake ----

void GameScreen::_on_events(const RulesEvents& events, const QJsonObject& state_dict) {
  // Recorded before the batch is added, so depth counts the batches already waiting: with two in
  // the queue, the third is logged with depth 2.
  _record(QStringLiteral("event_queue"),
          {{"mode", source ? source->mode : QString()}, {"depth", static_cast<int>(queue.size())}, {"busy", busy}});
  queue.emplace_back(events, state_dict);
  // A running loop tests the queue again after each batch, so while busy is set it is enough to
  // add the batch.
  if (!busy) _start_loop();
}

void GameScreen::_start_loop() {
  // Off the tree the batch stays queued and no loop starts; the next batch that arrives on the
  // tree starts one that plays both.
  if (!is_inside_tree()) return;
  _loops_started += 1;
  start(_play_loop());
}

rt::Task<> GameScreen::_play_loop() {
  // _resync raises _queue_epoch. Comparing it with this copy after each animation is how the loop
  // learns that its batch is out of date.
  const int epoch = _queue_epoch;
  busy = true;
  _interaction_off();
  while (!queue.empty()) {
    // The batch is moved into the coroutine's own locals before the first wait, so queue.clear()
    // in _resync or _reset_board cannot destroy the events being walked.
    auto [events, dict] = std::move(queue.front());
    queue.pop_front();
    QString error;
    std::optional<GameState> parsed = GameState::from_dict(dict, &error);
    // A state that cannot be parsed costs the whole batch: its events are not animated and nothing
    // is synced. The loop goes on with the next batch and still reaches _drain.
    if (!parsed) {
      _log(QStringLiteral("ZBK_EVT match bad_state %1").arg(error));
      continue;
    }
    const GameState next = std::move(*parsed);
    // There is no state before the first batch and again after _reset_board. The cards and pieces
    // have to exist before the events are animated.
    if (!state) _init_from_state(next);
    for (const RulesEvent& e : events) {
      // Rolls and moves of the local arm carry the source's telemetry action; for other events the
      // id is empty and both marks do nothing.
      const bool own_action = e.arm == local_arm && (e.type == EventType::ROLL_RESULT || e.type == EventType::MOVE);
      const QString action = own_action && source ? source->telemetry_action : QString();
      _mark(action, QStringLiteral("animation_start"));
      QElapsedTimer timer;
      timer.start();
      co_await _animate(e, next);
      // Off the tree: touch nothing more, the flags stay as they are.
      if (!is_inside_tree()) co_return;
      _mark(action, QStringLiteral("animation_complete"));
      _record(QStringLiteral("animation"), {{"mode", source ? source->mode : QString()},
                                            {"event", RulesEvent::type_name(e.type)},
                                            {"duration_ms", static_cast<double>(timer.nsecsElapsed()) / 1e6}});
      // _resync queued its batch while busy was set, so _on_events started no loop for it. This
      // exit has to arrange one after lowering busy.
      if (_queue_epoch != epoch) {
        // Stale: the rest of this batch is dropped and its state never synced.
        busy = false;
        call_deferred([this] {
          // A batch that came in meanwhile may have started a loop already:
          // a second one would play the same queue interleaved.
          if (!busy) _start_loop();
        });
        co_return;
      }
    }
    // The local walk is over: the camera eases back before the state shows.
    if (match_camera) {
      for (const RulesEvent& e : events) {
        if (e.type == EventType::MOVE && e.arm == local_arm && e.move_kind == MoveType::MOVE) {
          match_camera->movement_completed();
          break;
        }
      }
    }
    _sync(next, true);
    _synced_count += 1;
    emit synced(_synced_count, next.phase);
  }
  // Reached when the queue has run dry. The stale and off-tree exits skip it, so the source is not
  // told that the screen is idle halfway through a resync.
  _drain();
}

void GameScreen::_drain() {
  // Lowered before notify_idle, so a batch the source delivers from inside that call starts a new
  // loop instead of waiting for one that has ended.
  busy = false;
  waiting_reply = false;
  _refresh_interaction();
  _notify_idle_count += 1;
  if (source) source->notify_idle();
  if (autoplay) call_deferred([this] { _autoplay_step(); });
}

// Replaces what is playing with a single state. If the loop began at epoch 3, this raises it to 4,
// drops the waiting batches and queues one DEBUG_SYNC event. When the current _animate returns,
// the loop sees 4 against 3 and gives way to a new loop. With no loop running, _on_events starts
// one directly.
void GameScreen::_resync(const QJsonObject& state_dict) {
  _queue_epoch += 1;
  queue.clear();
  if (tray) tray->cancel_prespin();
  RulesEvent sync;
  sync.type = EventType::DEBUG_SYNC;
  _on_events(RulesEvents{sync}, state_dict);
}

// ---- First state ----

void GameScreen::_init_from_state(const GameState& s) {
  // 1. The state the views show.
  state = s;
  // Precondition: the state carries a config. It is read here, for the piece count below and again
  // in _sync.
  engine.board().apply_config(*s.config);
  const bool spectating = is_spectating();
  auto* local = qobject_cast<LocalMatchSource*>(source);
  const bool hotseat = local && local->hotseat;
  // 2. Ambience, unless the match is already over.
  if (s.phase != MATCH_OVER) {
    _ambience(true);
  }
  // 3. The client log line.
  const QString memory =
      _services.memory_line
          ? _services.memory_line()
          : QStringLiteral("ZBK_MEM ram=-1 avail=-1 allocator=-1 video=-1 images=-1 cache=-1 objects=-1");
  _log(QStringLiteral("ZBK_EVT match %1 players=%2 %3")
           .arg(source ? source->mode : QString())
           .arg(static_cast<int>(s.players.size()))
           .arg(memory));
  // 4. The arms on the board.
  QList<int> arms;
  for (const PlayerData& p : s.players) arms << p.arm;
  board_view->set_active_arms(arms);
  board_view->set_pieces_per_player(s.config->pieces_per_player);
  // 5. One card per player, in the state's order.
  for (const PlayerData& p : s.players) {
    auto card = std::make_unique<PlayerCard>();
    card->arm = p.arm;
    // The upright card follows local_arm, while is_me below follows _seat_arm_shown(), because
    // set_view_arm can move local_arm to another player.
    card->vertical = p.arm == local_arm;
    card->is_me = p.arm == _seat_arm_shown() && !spectating;
    card->chat_buttons = !hotseat;
    card->auto_mode = source && source->is_auto(p.arm);
    card->set_gift(source ? source->gifts.value(p.arm) : QString(), false);
    card->skins = p.skins;
    // Team numbers are relative to the viewer: the local arm's team is 1 and the other is 2,
    // whatever their arms.
    if (s.is_team_match()) card->team_number = s.same_team(p.arm, local_arm) ? 1 : 2;
    // The screen owns the card from here on. The cards map holds a plain pointer, which
    // _reset_board drops together with the node.
    PlayerCard* c = add_child(std::move(card));
    connect(c, &PlayerCard::gift_pressed, this, [this](int arm) { _open_gift_box(arm); });
    connect(c, &PlayerCard::avatar_pressed, this, [this](int arm) { _open_player_info(arm); });
    connect(c, &PlayerCard::chat_pressed, this, [this](const QString& kind) { _open_chat(kind); });
    cards.insert(p.arm, c);
  }
  // 6. The overlay stays above the cards.
  move_child(overlay, child_count() - 1);
  // 7. One view per piece, in the state's order.
  for (const PieceData& pd : s.pieces) {
    auto pv = std::make_unique<PieceView>();
    pv->set_piece_id(pd.id);
    pv->set_arm(pd.owner);
    pv->set_color(CosmeticsManager::color_of(pd.owner));
    pv->set_meta(QStringLiteral("player_skin"), piece_skin_of(s.player_by_arm(pd.owner)));
    PieceView* v = board_view->piece_layer->add_child(std::move(pv));
    pieces.insert(pd.id, v);
  }
  // 8. The automatic-play box, without firing its toggle.
  const bool auto_on = source && source->is_auto(local_arm);
  auto_check->set_pressed_no_signal(auto_on);
  auto_check->set_visible(auto_on && !spectating);
  // 9. Mode badge.
  QString badge;
  if (spectating) {
    badge = QStringLiteral("ESPECTADOR");
    if (s.is_team_match()) badge += QStringLiteral(" · EQUIPAS");
    call_deferred([this] { _refresh_spectator_chat(); });
  }
  // Comes after the spectator badge and the ambience start above because it overrides both.
  if (is_sound_lab()) {
    badge = QStringLiteral("TESTE DE SOM");
    if (GameFeel* f = feel()) f->set_lab(true);
    _ambience(false);
    _music(QStringLiteral("off"));
  }
  mode_badge->set_text(badge);
  // 10-11. Lay out, which syncs to `s` without animation.
  _layout();
  // Runs after the layout because piece positions are computed from the board's unit. The false is
  // handed to set_rest for every piece.
  _sync(s, false);
}

// ---- Sync ----

void GameScreen::_sync(const GameState& given, bool animate) {
  // The copy leaves the caller's state unpatched and also allows *state itself to be passed in,
  // although it is overwritten below.
  GameState s = given;
  // 1. Changes received during the match survive every new state.
  for (PlayerData& p : s.players) {
    if (_cosmetics_by_arm.contains(p.arm)) p.skins = _cosmetics_by_arm.value(p.arm);
    if (_avatars_by_arm.contains(p.arm)) p.avatar = _avatars_by_arm.value(p.arm);
  }
  // 2. The state the views show; the camera learns whose turn it is.
  state = s;
  if (match_camera) match_camera->set_turn(state->current_arm());
  const GameState& st = *state;
  const bool spectating = is_spectating();
  const int ppp = st.config->pieces_per_player;

  // 3. Pieces on the track grouped by place; prisoners by captor.
  QHash<QString, std::vector<int>> by_place;
  QMap<int, std::vector<int>> by_captor;
  for (const PieceData& p : st.pieces) {
    if (p.state == ACTIVE || p.state == HOME_PATH) by_place[st.location_key(p)].push_back(p.id);
    // Prisoners keep the order of st.pieces within their captor's list, and that position becomes
    // their slot in the prison.
    if (p.state == PRISONER) by_captor[p.captor].push_back(p.id);
  }
  // 4. Pieces per player and prison counts.
  board_view->set_pieces_per_player(ppp);
  QMap<int, int> counts;
  // Arms without prisoners are sent as 0, so a prison that has just been emptied loses its old
  // count.
  for (int arm = 0; arm < 4; ++arm) counts.insert(arm, static_cast<int>(by_captor.value(arm).size()));
  board_view->set_prison_counts(counts);

  // 5. Every piece to its place.
  const double u = board_view->unit;
  const double radius = u * _c(QStringLiteral("ui.piece.radius_factor"));
  for (const PieceData& p : st.pieces) {
    PieceView* pv = pieces.value(p.id);
    if (!pv) continue;
    const PlayerData* owner = st.player_by_arm(p.owner);
    pv->set_meta(QStringLiteral("player_skin"), piece_skin_of(owner));
    pv->set_color(CosmeticsManager::color_of(p.owner));
    pv->set_radius(radius);
    pv->set_laps(p.world_laps);
    pv->set_small(p.state == PRISONER);
    pv->set_prisoner(p.state == PRISONER);
    pv->set_finished(p.state == FINISHED);
    // Pieces of a player who left are hidden, not removed, so the id lookup keeps working. A piece
    // without a known owner stays visible.
    pv->set_visible(!(owner && owner->abandoned));
    QPointF target;
    switch (p.state) {
      case OUTSIDE:
        target = board_view->outside_slot(p.owner, p.index, ppp);
        break;
      case PRISONER: {
        // If a captor holds pieces 5, 9 and 11, piece 9 gets slot 1 of 3. The search finds the
        // piece because the list was filled by the same test.
        const std::vector<int> held = by_captor.value(p.captor);
        const auto it = std::find(held.begin(), held.end(), p.id);
        target = board_view->prison_slot(p.captor, static_cast<int>(it - held.begin()), static_cast<int>(held.size()));
        break;
      }
      case FINISHED:
        target = board_view->finish_slot(p.owner, p.index, ppp);
        pv->set_small(true);
        // A small piece is drawn at 0.82 of its radius: exactly the finish radius.
        pv->set_radius(board_view->finish_piece_radius(ppp) / 0.82);
        break;
      default: {
        const QString key = st.location_key(p);
        const std::vector<int>& group = by_place[key];
        const auto it = std::find(group.begin(), group.end(), p.id);
        // Pieces sharing a place are spread by their position in the group and its size. The
        // offset is in board units: 0.2 at a unit of 40 shifts the piece by 8.
        const QPointF off =
            BoardDefinition::stack_offset(static_cast<int>(it - group.begin()), static_cast<int>(group.size()));
        target = board_view->cell_center(key) + off * u;
        break;
      }
    }
    pv->set_rest(target, animate);
    pv->queue_redraw();
  }

  // 6. Every card's fields.
  for (const PlayerData& p : st.players) {
    PlayerCard* c = cards.value(p.arm);
    if (!c) continue;
    c->skins = p.skins;
    c->player_name = p.name;
    c->player_badges = source ? source->badges.value(QString::number(p.arm)).toArray() : QJsonArray();
    c->is_bot = p.is_bot;
    c->is_me = p.arm == _seat_arm_shown() && !spectating;
    c->avatar = p.avatar;
    // In a team match a player without a rank takes it from the placements: with [3, 1], arm 1
    // shows 2, and an arm not listed shows 0.
    if (p.rank > 0 || !st.is_team_match()) {
      c->rank = p.rank;
    } else {
      const auto it = std::find(st.placements.begin(), st.placements.end(), p.arm);
      c->rank = it == st.placements.end() ? 0 : static_cast<int>(it - st.placements.begin()) + 1;
    }
    c->abandoned = p.abandoned;
    c->connection = p.connection;
    c->active = p.arm == st.current_arm() && st.phase != MATCH_OVER;
    // A placed player may leave with the prize kept.
    const bool can_leave = p.arm == local_arm && p.rank > 0 && st.players.size() >= 3 && !st.is_team_match() &&
                           !spectating && st.phase != MATCH_OVER;
    // _layout syncs again, so it runs on a change alone and the field is set first; otherwise each
    // sync would ask for another layout. Deferring it also keeps the state from being replaced
    // while this loop still reads it.
    if (can_leave != c->can_leave) {
      c->can_leave = can_leave;
      // The card's avatar size depends on it.
      call_deferred([this] { _layout(); });
    }
    // Set before the deferred call, so further syncs do not queue a second offer. _reset_board
    // clears it for the next match.
    if (can_leave && !_finish_offer_shown) {
      _finish_offer_shown = true;
      // Copied out because p points into the state, which may have been replaced by the time the
      // deferred call runs.
      const int rank = p.rank;
      call_deferred([this, rank] { _open_finish_offer(rank); });
    }
    c->queue_redraw();
  }

  // 7. A spectator sees the watched seat's dice skin.
  if (spectating) {
    const PlayerData* watched = st.player_by_arm(local_arm);
    const QString dice = watched ? watched->skins.value(QStringLiteral("dice")).toString() : QString();
    tray->set_player_skin(dice.isEmpty() ? QStringLiteral("classic") : dice);
  }

  // 8. The current arm's dice, on the tray or on its card.
  std::vector<int> values;
  std::vector<bool> used, bonus;
  for (const DieRecord& d : st.dice) {
    values.push_back(d.value);
    used.push_back(d.used);
    bonus.push_back(d.bonus);
  }
  // Cleared even when there are no new values, so the previous player's dice do not stay on screen
  // after the turn passes.
  _clear_all_dice();
  if (!values.empty()) {
    const int cur = st.current_arm();
    if (cur == local_arm) {
      tray->show_values(values, used, {}, bonus);
    } else if (PlayerCard* c = cards.value(cur)) {
      c->show_dice(values, used, bonus);
    }
  }
  _pool_vals = values;
  emit views_synced();
}

// The local arm's dice are shown on the tray, so its card is left alone.
void GameScreen::_clear_all_dice() {
  tray->clear_dice();
  for (PlayerCard* c : cards)
    if (c->arm != local_arm) c->clear_dice();
}

// Moves the turn display without touching the state. The next _sync sets the cards' active flag
// again from the state's current arm.
void GameScreen::_set_active(int arm) {
  if (match_camera) match_camera->set_turn(arm);
  tray->set_visible(arm == local_arm);
  for (PlayerCard* c : cards) {
    c->active = c->arm == arm;
    c->queue_redraw();
  }
}

}  // namespace zbk
