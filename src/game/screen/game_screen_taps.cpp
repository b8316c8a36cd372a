// Taps on the board and the pieces, the piece chooser, the dice bubble, the
// route and 6 + 6 questions, and the move request.
#include <QSet>
#include <algorithm>
#include <cmath>

#include "game/screen/game_screen.h"
#include "game/screen/match_camera_controller.h"
#include "game/screen/match_dialogs.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/dice_choice_bubble.h"
#include "game/view/dice_tray.h"
#include "game/view/piece_view.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "runtime/box_container.h"
#include "services/action_metrics.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/event_tracker.h"
#include "services/game_config.h"

namespace zbk {

using ui::UIKit;

namespace {

double distance(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Length of the transformed x unit vector, so a rotation doesn't change it: m11 = 0 and m12 = 2, a
// quarter turn at double size, still gives 2. The y axis isn't looked at, so the result describes
// both axes only when the scale is uniform.
double scale_of(const QTransform& t) {
  return std::hypot(t.m11(), t.m12());
}

}  // namespace

// A run entry carries nothing but its flag, as its moves may spend several values. The other kinds
// always send all four fields.
QJsonObject GameScreen::DiceOption::to_json() const {
  if (run) return {{"run", true}};
  return {{"value", value}, {"bonus", bonus}, {"twelve", twelve}, {"count", count}};
}

// Maps the piece's own origin to global space and back into the board's frame, the frame in which
// tap positions and cell centres are compared.
QPointF GameScreen::_piece_board_pos(const PieceView* pv) const {
  return board_view->global_transform().inverted().map(pv->global_transform().map(QPointF()));
}

// ---- The board tap ----

void GameScreen::_on_board_tap(const QString& cell_id, QPointF pos) {
  // The position alone decides what was tapped, so that a piece drawn beyond its cell can still be
  // hit.
  Q_UNUSED(cell_id);
  // 1. A pan or pinch is no tap; outside the local move nothing happens.
  if (_gesture_used) return;
  if (!_is_my_turn() || state->phase != AWAIT_MOVE) return;
  const GameConfig* cfg = config();
  const double u = board_view->unit;
  const double radius = 1.15 * u;
  // 2. An open bubble closes; a tap on its own piece opens it anew.
  if (_dice_bubble && !_dice_bubble->closing()) {
    // Kept in a local because _close_dice_bubble resets _bubble_piece to -1. If another piece is
    // nearest, the tap goes on through the steps below, so one tap both closes the bubble and
    // chooses the new piece.
    const int own = _bubble_piece;
    _close_dice_bubble();
    const std::vector<PieceHit> hits = _nearest_pieces(pos, radius);
    if (!hits.empty() && hits.front().id == own) {
      _on_piece_tapped(own);
      return;
    }
  }
  // 3. Self-play aims at a destination cell.
  if (autoplay) {
    const LegalMove* best = nullptr;
    // Only a cell centre closer than 0.7 units counts. When none is, the tap goes on to the search
    // for pieces.
    double best_d = 0.7 * u;
    for (const LegalMove& m : legal) {
      if (m.die != selected_die || m.type == MoveType::RELEASE) continue;
      const double d = distance(board_view->cell_center(m.to.text()), pos);
      if (d < best_d) {
        best_d = d;
        best = &m;
      }
    }
    if (best) {
      // Sends the first legal move with the same piece, die and destination. Moves that differ
      // only in their route or second die therefore resolve to whichever comes first in legal,
      // without a question.
      for (const LegalMove& m : legal) {
        if (m.piece == best->piece && m.die == best->die && m.to == best->to) {
          _send_move(m);
          return;
        }
      }
    }
  }
  // 4-5. The pieces within reach (wider with the dynamic camera); none is a miss.
  double reach = radius;
  if (_dynamic_camera()) {
    const double factor = cfg ? cfg->f(QStringLiteral("ui.piece.radius_factor"), 0.44) : 0.44;
    // The 32 is divided by the zoom, so the reach covers about the same size on screen when zoomed
    // in; zooms below 1 count as 1. With a unit of 20 and the defaults, zoom 1 compares 23, 32 and
    // 14.08 and takes 32, while zoom 2 compares 23, 16 and 14.08 and takes 23.
    reach = std::max(
        {radius, 32.0 / std::max(1.0, _zoom), u * factor * match_camera->f(QStringLiteral("touch_target_scale"), 1.6)});
  }
  const std::vector<PieceHit> hits = _nearest_pieces(pos, reach);
  if (hits.empty()) {
    if (AudioManager* a = audio()) a->play(QStringLiteral("denied"), 1.0, 0.5);
    return;
  }
  // 6. Pieces about as near as the nearest are offered too, one per choice.
  const double ambiguity = u * (cfg ? cfg->f(QStringLiteral("ui.piece.tap_ambiguity"), 0.45) : 0.45);
  // Each hit is compared with the nearest one, not with its neighbour in the list. With a unit of
  // 40 and the default 0.45 the margin is 18, so for distances 10, 25 and 30 the second is offered
  // (15 apart) and the third is not (20 apart).
  QList<int> offered{hits.front().id};
  for (size_t i = 1; i < hits.size(); ++i) {
    if (hits[i].d - hits.front().d > ambiguity) continue;
    // Pieces that stand together and have the same moves are interchangeable, so a stack of them
    // raises no question. The nearest one stands for the rest.
    const bool same = std::any_of(offered.begin(), offered.end(), [&](int id) { return _same_choice(id, hits[i].id); });
    if (!same) offered << hits[i].id;
  }
  // 7. One piece is tapped; several are offered in the chooser.
  if (offered.size() == 1 || autoplay) {
    _on_piece_tapped(offered.first());
  } else {
    _open_camera_piece_selector(offered);
  }
}

// Returns the selectable, visible pieces under a point, nearest first, with positions and
// distances in the board's frame. An empty "only" means no filter by id. A piece is hit either by
// its origin lying within the radius or by its touch rectangle containing the point.
std::vector<GameScreen::PieceHit> GameScreen::_nearest_pieces(QPointF pos, double radius, const QList<int>& only) {
  std::vector<PieceHit> hits;
  if (!board_view) return hits;
  const QTransform board = board_view->global_transform();
  for (PieceView* pv : pieces) {
    if (!pv->selectable() || !pv->is_visible()) continue;
    if (!only.isEmpty() && !only.contains(pv->piece_id())) continue;
    double d = distance(_piece_board_pos(pv), pos);
    bool hit = d < radius;
    // The piece's own touch rectangle (a tall skin reaches above its foot).
    const QTransform at = pv->global_transform();
    // The tap goes from the board to global space and then into the piece's frame, because
    // touch_bounds is compared in the piece's own coordinates.
    const QPointF local = at.inverted().map(board.map(pos));
    const QRectF bounds = pv->touch_bounds();
    if (bounds.contains(local)) {
      hit = true;
      // Takes the smaller of the distances to the origin and to the rectangle's centre, so a tap
      // high on a tall piece still ranks it as near. A hit through the rectangle may end up with a
      // distance beyond the radius.
      d = std::min(d, distance(board.inverted().map(at.map(bounds.center())), pos));
    }
    if (hit) hits.push_back({pv->piece_id(), d});
  }
  // Stable, so pieces at equal distance keep the order in which they were visited.
  std::stable_sort(hits.begin(), hits.end(), [](const PieceHit& a, const PieceHit& b) { return a.d < b.d; });
  return hits;
}

// True when both pieces share a location key and offer the same set of choices, so that picking
// one or the other makes no difference. An unknown piece or a missing state counts as different,
// which leaves the decision to the player.
bool GameScreen::_same_choice(int a, int b) const {
  if (!state) return false;
  const PieceData* pa = state->piece(a);
  const PieceData* pb = state->piece(b);
  if (!pa || !pb || state->location_key(*pa) != state->location_key(*pb)) return false;
  const auto keys = [this](int id) {
    QStringList k;
    for (const LegalMove& m : legal)
      if (m.piece == id) k << _choice_key(m);
    // Sorted so that the order of legal doesn't matter. Repeated keys stay in, so the two pieces
    // must also have each choice equally often.
    k.sort();
    return k;
  };
  return keys(a) == keys(b);
}

// One number for how far a piece has come, at 80 steps a lap. Lap 0 with progress 30 gives 30, and
// lap 1 with progress 5 gives 85. The home path counts as one lap more, so lap 0 with home index 2
// gives 82, ahead of a piece still finishing that lap. Any other state, or an unknown piece, gives
// -1 and sorts last.
int GameScreen::_piece_progress(int id) const {
  const PieceData* p = state ? state->piece(id) : nullptr;
  if (!p) return -1;
  if (p->state == ACTIVE) return p->world_laps * 80 + p->progress;
  if (p->state == HOME_PATH) return (p->world_laps + 1) * 80 + p->home_index;
  return -1;
}

// Furthest piece first, equal progress by lower id. The id makes the order complete, so the
// buttons don't swap places between two openings. The list is taken by value, and the caller's
// copy keeps its order.
QList<int> GameScreen::_piece_choice_order(QList<int> ids) const {
  std::sort(ids.begin(), ids.end(), [this](int a, int b) {
    const int pa = _piece_progress(a), pb = _piece_progress(b);
    return pa != pb ? pa > pb : a < b;
  });
  return ids;
}

void GameScreen::_open_camera_piece_selector(const QList<int>& ids) {
  if (_services.analytics)
    _services.analytics->track(QStringLiteral("ambiguous_piece_selector_used"),
                               {{"count", static_cast<int>(ids.size())}});
  _close_popups();
  rt::Control* dlg = MatchDialogs::modal(overlay, QStringLiteral("Escolhe a peça"));
  auto* body = qobject_cast<rt::BoxContainer*>(dlg->get_meta(QStringLiteral("body")).value<QObject*>());
  const QList<int> order = _piece_choice_order(ids);
  for (int i = 0; i < order.size(); ++i) {
    const int id = order[i];
    auto b =
        UIKit::button(i == 0 ? QStringLiteral("À frente") : QStringLiteral("Mais atrás"), UIKit::PANEL_LIGHT, 84, 28);
    // The name holds the button's place in the order, not the piece; the piece id travels in the
    // meta value below.
    b->set_name(QStringLiteral("piece_choice_%1").arg(i));
    b->set_meta(protocol::field::PIECE_ID, id);
    // A small piece of that piece's colour and skin at the button's left.
    if (const PieceView* src = pieces.value(id)) {
      // A separate view that is not added to pieces, so the tap search and the selection code
      // never meet it.
      auto mini = std::make_unique<PieceView>();
      mini->set_piece_id(id);
      mini->set_arm(src->arm());
      mini->set_color(src->color());
      mini->set_meta(QStringLiteral("player_skin"), src->get_meta(QStringLiteral("player_skin")));
      mini->set_radius(30);
      mini->set_position(QPointF(48, 56));
      b->add_child(std::move(mini));
    }
    // Guarded, as the dialog may already be gone when the handler runs. It is closed before the
    // tap is handed on, because that tap can open a bubble in the same overlay.
    QPointer<rt::Control> dialog(dlg);
    connect(b.get(), &rt::BaseButton::pressed, this, [this, dialog, id] {
      if (dialog) ui::Dialogs::close(dialog);
      _on_piece_tapped(id);
    });
    body->add_child(std::move(b));
  }
  _piece_selector = _register_popup(dlg);
}

// ---- The piece tap ----

void GameScreen::_on_piece_tapped(int id) {
  // 1. Only in the local move.
  if (!_is_my_turn() || state->phase != AWAIT_MOVE) return;
  // 2. A tap takes over from any plan.
  _cancel_rapid();
  // 3. The piece's moves.
  MoveList mine;
  // Keeps the order of legal, which matters later: wherever several moves remain equal, the front
  // one is sent.
  for (const LegalMove& m : legal)
    if (m.piece == id) mine.push_back(m);
  // A piece with no legal move does nothing more, but any plan has already been cancelled above.
  if (mine.empty()) return;
  // 4. Entries and releases need no question.
  for (const LegalMove& m : mine) {
    // The first such move is sent at once, even when the piece has other moves as well.
    if (m.type == MoveType::ENTER || m.type == MoveType::RELEASE) {
      _send_move(m);
      return;
    }
  }
  // 5. The camera frames the piece and marks its destinations.
  if (match_camera) match_camera->select_piece(id, mine);
  // 6. The bubble offers the piece's values.
  if (!autoplay) {
    _open_dice_bubble(id, _value_options(mine));
    return;
  }
  // 7. Self-play spends the selected die.
  const auto using_die = [&mine](int die) {
    // A move on two dice matches through either of them, so it is found whichever of its dice is
    // selected.
    MoveList out;
    for (const LegalMove& m : mine)
      if (m.die == die || m.die2 == die) out.push_back(m);
    return out;
  };
  MoveList chosen = using_die(selected_die);
  if (chosen.empty()) {
    // The selected die can't move this piece, so the die of its first move takes over. The second
    // search then finds at least that move.
    selected_die = mine.front().die;
    chosen = using_die(selected_die);
  }
  MoveList single, twelve;
  // A second die index of 0 or more marks a move that spends two dice together; a negative one
  // means a single die.
  for (const LegalMove& m : chosen) (m.die2 >= 0 ? twelve : single).push_back(m);
  if (!single.empty() && !twelve.empty()) {
    if (PieceView* pv = pieces.value(id)) pv->set_selected(true);
    _ask_twelve(id, single, twelve);
    return;
  }
  _resolve_piece_moves(id, chosen);
}

void GameScreen::_on_die_tapped(int index) {
  Q_UNUSED(index);  // the dice are chosen in the bubble, never on the tray
}

// Groups a piece's moves into the entries of the bubble. Two plain dice showing 4 share the key v4
// and become one entry with count 2. A bonus 4 gets b4 and stays separate, and all moves on two
// dice share one entry.
std::vector<GameScreen::DiceOption> GameScreen::_value_options(const MoveList& moves) const {
  std::vector<DiceOption> options;
  std::vector<QString> keys;
  std::vector<QSet<QPair<int, int>>> pairs;
  for (const LegalMove& m : moves) {
    const bool twelve = m.die2 >= 0;
    const bool bonus = !twelve && state && m.die >= 0 && m.die < static_cast<int>(state->dice.size()) &&
                       state->dice[static_cast<size_t>(m.die)].bonus;
    const QString key =
        twelve ? QStringLiteral("12") : (bonus ? QStringLiteral("b%1") : QStringLiteral("v%1")).arg(m.value);
    auto it = std::find(keys.begin(), keys.end(), key);
    // Taken before the vectors grow. For a new key it equals the old size, which is the index of
    // the element about to be added to all three parallel vectors.
    size_t i = static_cast<size_t>(it - keys.begin());
    if (it == keys.end()) {
      keys.push_back(key);
      pairs.emplace_back();
      DiceOption o;
      o.value = twelve ? 12 : m.value;
      o.bonus = bonus;
      o.twelve = twelve;
      options.push_back(o);
    }
    options[i].moves.push_back(m);
    // The set counts distinct dice rather than moves: one die that can take two routes inserts the
    // same pair twice and still counts as 1.
    pairs[i].insert({m.die, m.die2});
    options[i].count = static_cast<int>(pairs[i].size());
  }
  // Plain values from small to large, then bonus values, the two sixes last.
  std::stable_sort(options.begin(), options.end(), [](const DiceOption& a, const DiceOption& b) {
    // False sorts before true, so the values 5, bonus 3, 12 and 2 come out as 2, 5, bonus 3, 12.
    // Only options is reordered; keys and pairs no longer line up with it afterwards.
    return std::tuple(a.twelve, a.bonus, a.value) < std::tuple(b.twelve, b.bonus, b.value);
  });
  return options;
}

// ---- The bubble ----

void GameScreen::_open_dice_bubble(int id, std::vector<DiceOption> options) {
  PieceView* pv = pieces.value(id);
  if (!pv || !overlay) return;
  // 1. One popup at a time.
  _close_popups();
  // 2. With two dice or more the plan that spends them all comes first.
  if (state && state->unused_dice().size() >= 2) {
    // An empty plan adds no entry, and the bubble then shows the single values alone.
    MoveList plan = _rapid_plan(id);
    if (!plan.empty()) {
      DiceOption run;
      run.run = true;
      run.moves = std::move(plan);
      options.insert(options.begin(), run);
    }
  }
  // Built after the run entry is inserted and in the same order as options, because the bubble
  // reports a pick as an index into this list.
  QJsonArray shown;
  for (const DiceOption& o : options) shown.append(o.to_json());
  // 3. Above the piece, as seen on screen, inside the board's rectangle.
  const QTransform to_overlay = overlay->global_transform().inverted();
  const QTransform at = pv->global_transform();
  const QPointF tip = to_overlay.map(at.map(QPointF()));
  const double ps = scale_of(overlay->global_transform());
  // The piece's radius in overlay units: its scale on screen divided by the overlay's. A radius of
  // 30 at piece scale 2 and overlay scale 1.5 gives 40. A zero overlay scale is replaced by 1 to
  // avoid dividing by it.
  const double r = pv->radius() * scale_of(at) / (ps > 0 ? ps : 1);
  // At least 60, also when there is no tray; a chip size of 50 gives 65.
  const double die_px = std::max(60.0, 1.3 * (tray ? tray->chip_size(2) : 0.0));
  auto made = std::make_unique<DiceChoiceBubble>(shown, tip, r, CosmeticsManager::color_of(local_arm), die_px);
  // Qt applies the left factor first: board to global, then global to overlay.
  made->area = (board_view->global_transform() * to_overlay).mapRect(board_view->board_rect());
  made->anchor = pv;
  DiceChoiceBubble* bubble = overlay->add_child(std::move(made));
  // 4. Marked, registered, felt.
  pv->set_selected(true);
  pv->queue_redraw();
  _register_popup(bubble);
  _dice_bubble = bubble;
  _bubble_piece = id;
  _feel(QStringLiteral("PIECE_SELECTED"), local_arm);
  pv->pulse_select();
  // 5. A pick closes the bubble and plays the option.
  connect(bubble, &DiceChoiceBubble::picked, this, [this, id, options = std::move(options)](int i) {
    if (i < 0 || i >= static_cast<int>(options.size())) return;
    // Copied before the bubble closes, since the captured list belongs to the connection with that
    // bubble.
    const DiceOption option = options[static_cast<size_t>(i)];
    _close_dice_bubble();
    if (option.run) {
      // The piece and its moves must both be set before _continue_rapid starts on the plan.
      _rapid_piece = id;
      _rapid_moves = option.moves;
      _continue_rapid();
      return;
    }
    _play_option(id, option);
  });
}

// Closes the bubble and takes the highlight off its piece. Both members are reset at once, so a
// following tap treats the bubble as gone however long its closing takes.
void GameScreen::_close_dice_bubble() {
  if (_dice_bubble) _dice_bubble->close();
  if (PieceView* pv = pieces.value(_bubble_piece)) {
    pv->set_selected(false);
    pv->queue_redraw();
  }
  _dice_bubble = nullptr;
  _bubble_piece = -1;
}

void GameScreen::_play_option(int id, const DiceOption& option) {
  MoveList moves;
  for (const LegalMove& m : option.moves)
    if ((m.die2 >= 0) == option.twelve && (option.twelve || m.value == option.value)) moves.push_back(m);
  if (moves.empty()) return;
  // The first move on both sixes is sent directly, with no route question.
  if (option.twelve) {
    _send_move(moves.front());
    return;
  }
  // Two dice may show the same value. Only the first one's moves are kept, so what remains differs
  // by route and not by die; otherwise the same route on two dice would look like two routes to
  // _resolve_piece_moves.
  selected_die = moves.front().die;
  MoveList same_die;
  for (const LegalMove& m : moves)
    if (m.die == selected_die) same_die.push_back(m);
  _resolve_piece_moves(id, same_die);
}

// Last step before sending. The player is asked only when at least two of the moves carry a route;
// in every other case the front move goes out. An empty list sends nothing.
void GameScreen::_resolve_piece_moves(int id, const MoveList& moves) {
  if (moves.empty()) return;
  const auto routed =
      std::count_if(moves.begin(), moves.end(), [](const LegalMove& m) { return m.route != Route::NONE; });
  if (moves.size() >= 2 && routed >= 2) {
    if (PieceView* pv = pieces.value(id)) pv->set_selected(true);
    _ask_route(id, moves);
    return;
  }
  _send_move(moves.front());
}

// ---- The route and 6 + 6 questions ----

namespace {

// A question of the turn: a titled modal, its text and its buttons, each
// closing it before it acts.
struct Choice {
  QString text;
  QColor color;
  QString icon;
  QString name;
  // Runs after the dialog has been told to close, so it may open another question.
  std::function<void()> act;
};

rt::Control* ask(rt::Node* parent, const QString& title, const QString& text, const std::vector<Choice>& choices) {
  rt::Control* dlg = ui::Dialogs::modal(parent, title);
  rt::BoxContainer* col = ui::Dialogs::body_of(dlg);
  auto label = UIKit::label(text, 26, UIKit::TEXT);
  label->set_autowrap(true);
  col->add_child(std::move(label));
  QPointer<rt::Control> dialog(dlg);
  for (const Choice& c : choices) {
    auto b = UIKit::button(c.text, c.color, 80, 28, c.icon);
    b->set_name(c.name);
    // The action is captured by value because the list of choices doesn't outlive this call, while
    // the button does. With the dialog as context, the connection ends together with it.
    QObject::connect(b.get(), &rt::BaseButton::pressed, dlg, [dialog, act = c.act] {
      // A second press while the dialog is waiting to be freed is ignored, so one question can't
      // act twice.
      if (!dialog || dialog->is_queued_for_deletion()) return;
      ui::Dialogs::close(dialog);
      act();
    });
    col->add_child(std::move(b));
  }
  return dlg;
}

}  // namespace

void GameScreen::_ask_route(int id, const MoveList& routes) {
  Q_UNUSED(id);
  _close_popups();
  const auto first_with = [routes](Route r) {
    return std::find_if(routes.begin(), routes.end(), [r](const LegalMove& m) { return m.route == r; });
  };
  const auto send_route = [this, first_with, routes](Route r) {
    auto it = first_with(r);
    if (it != routes.end()) _send_move(*it);
  };
  // Cancelling sends no move: it drops the plan and refreshes the interaction, leaving the turn
  // with the player.
  const auto cancel = [this] {
    _cancel_rapid();
    _refresh_interaction();
  };
  rt::Control* dlg =
      ask(overlay, QStringLiteral("A tua peça chegou à entrada"),
          QStringLiteral("Entrar no corredor I–X ou dar mais uma volta ao tabuleiro?"),
          {{QStringLiteral("ENTRAR"), UIKit::GOLD, QString(), QStringLiteral("route_enter"),
            [send_route] { send_route(Route::ENTER); }},
           {QStringLiteral("GIRAR O MUNDO"), QColor(0x22, 0xd3, 0xee), QStringLiteral("globe"),
            QStringLiteral("route_loop"), [send_route] { send_route(Route::LOOP); }},
           {QStringLiteral("Cancelar"), UIKit::PANEL_LIGHT, QString(), QStringLiteral("route_cancel"), cancel}});
  _route_dlg = _register_popup(dlg);
}

// Both lists must hold at least one move, which _on_piece_tapped checks before calling. They are
// captured by value, since the buttons are pressed long after this call has returned. Choosing 6
// goes back through _resolve_piece_moves, so a route question may follow; choosing 12 sends its
// first move.
void GameScreen::_ask_twelve(int id, const MoveList& single, const MoveList& twelve) {
  _close_popups();
  const auto cancel = [this] {
    _cancel_rapid();
    _refresh_interaction();
  };
  rt::Control* dlg =
      ask(overlay, QStringLiteral("6 + 6"),
          QStringLiteral("Andar só 6, ou os 12 completos com esta peça e atravessar o bloqueio?"),
          {{QStringLiteral("ANDAR 12 — ATRAVESSAR"), UIKit::GOLD, QString(), QStringLiteral("twelve_cross"),
            [this, twelve] { _send_move(twelve.front()); }},
           {QStringLiteral("ANDAR 6"), UIKit::PANEL_LIGHT, QString(), QStringLiteral("twelve_six"),
            [this, id, single] { _resolve_piece_moves(id, single); }},
           {QStringLiteral("Cancelar"), UIKit::PANEL_LIGHT, QString(), QStringLiteral("twelve_cancel"), cancel}});
  _route_dlg = _register_popup(dlg);
}

// ---- The move request ----

void GameScreen::_send_move(const LegalMove& move) {
  // The single gate for moves from this screen's taps: while one is awaiting its reply, further
  // requests are dropped silently, not queued.
  if (busy || waiting_reply || !source) return;
  ActionMetrics* metrics = _services.metrics;
  const QString action = metrics ? metrics->begin_action(source->mode, QStringLiteral("move")) : QString();
  // Set before the request, so the source has the action's id when it sends; without metrics it is
  // an empty string.
  source->telemetry_action = action;
  // Raised before request_move, so a source that replies within that call already finds the flag
  // set.
  waiting_reply = true;
  if (metrics && !action.isEmpty()) metrics->feedback(action);
  _clear_selection();
  reset_zoom(true);
  // The value and the destination are added to the move's own spec. The destination uses the same
  // cell text that the board tap passes to cell_center.
  MoveSpec spec = move.spec();
  spec.has_value = true;
  spec.value = move.value;
  spec.target = move.to.text();
  source->request_move(spec);
}

}  // namespace zbk
