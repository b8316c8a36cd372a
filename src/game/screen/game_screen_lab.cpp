// The sound lab's previews and the developer debug panel's hooks. A preview
// stages its events on copies of the demonstration state, so the state the
// screen shows never changes and every preview ends by syncing back to it.
#include <algorithm>

#include "core/board_definition.h"
#include "game/screen/debug_panel.h"
#include "game/screen/game_screen.h"
#include "game/sources/match_source.h"
#include "game/sources/sound_lab_source.h"
#include "game/view/board_view.h"
#include "game/view/fx.h"
#include "game/view/piece_view.h"
#include "kit/ui_kit.h"
#include "protocol/messages.h"
#include "runtime/color.h"
#include "runtime/input_event.h"
#include "runtime/label.h"
#include "runtime/scene_timer.h"
#include "services/game_feel.h"

namespace zbk {

using ui::UIKit;

namespace {

const QColor LOST_RED = rt::parse_color("#ff8a80");

// Scans in list order, so the lowest entry wins. `of_arm` true picks a piece of `arm`, false one
// of any other owner. The pointer leads into `s.pieces` and is good only while `s` lives
// unchanged.
const PieceData* first_on_track(const GameState& s, int arm, bool of_arm) {
  for (const PieceData& p : s.pieces)
    if (p.state == ACTIVE && (p.owner == arm) == of_arm) return &p;
  return nullptr;
}

QJsonObject lab_event(const char* type, int arm, int piece) {
  return QJsonObject{{protocol::field::TYPE, QLatin1String(type)}, {"arm", arm}, {"piece", piece}};
}

// Needs at least two values. [3, 3] sets only `double`, while [6, 6] sets `double_six` as well.
QJsonObject roll_event(int arm, const QJsonArray& values) {
  const bool is_double = values.at(0) == values.at(1);
  return QJsonObject{{protocol::field::TYPE, "ROLL_RESULT"},
                     {"arm", arm},
                     {"values", values},
                     {"double", is_double},
                     {"double_six", is_double && values.at(0).toInt() == 6}};
}

// `path` must hold at least one cell, because `to` is read from its last entry. It lists the cells
// stepped on, without `from`.
QJsonObject walk_event(int arm, int piece, const QString& from, const QJsonArray& path, const QJsonArray& captures) {
  QJsonObject e = lab_event("MOVE", arm, piece);
  e.insert(QStringLiteral("kind"), QStringLiteral("MOVE"));
  e.insert(QStringLiteral("from"), from);
  e.insert(QStringLiteral("path"), path);
  e.insert(QStringLiteral("to"), path.last());
  e.insert(QStringLiteral("captures"), captures);
  return e;
}

// A move of a kind that is not a walk: an entry or a release.
QJsonObject flight_event(int arm, int piece, const QString& kind, const QString& from, const QString& to) {
  QJsonObject e = lab_event("MOVE", arm, piece);
  e.insert(QStringLiteral("kind"), kind);
  e.insert(QStringLiteral("from"), from);
  e.insert(QStringLiteral("path"), QJsonArray());
  e.insert(QStringLiteral("to"), to);
  return e;
}

// Starts one cell past `from` and wraps at the end of the track: three cells from TRACK_LEN - 2
// give TRACK_LEN - 1, 0 and 1. A count below 1 gives an empty path, which walk_event cannot take.
QJsonArray track_path(int from, int cells) {
  QJsonArray path;
  for (int i = 1; i <= cells; ++i) path.append(BoardDefinition::track_key((from + i) % BoardDefinition::TRACK_LEN));
  return path;
}

}  // namespace

bool GameScreen::is_sound_lab() const {
  return qobject_cast<SoundLabSource*>(source) != nullptr;
}

// Goes through the dictionary form and falls back to clone() when that cannot be read back, so the
// caller gets a state either way.
GameState GameScreen::_lab_copy(const GameState& s) {
  std::optional<GameState> copy = GameState::from_dict(s.to_dict());
  return copy ? std::move(*copy) : s.clone();
}

// True means the walk was started, not that it has ended; lab_idle tells that. Zero or negative
// counts become 1 to keep the path non-empty.
bool GameScreen::preview_move(int cells) {
  if (!state || busy || !board_view) return false;
  start(_lab_walk(std::max(1, cells)));
  return true;
}

bool GameScreen::preview_event(const QString& ev) {
  if (!state || busy || !board_view) return false;
  // _lab_plan dereferences both of these pieces unchecked, so without one on each side only the
  // cue fires. This branch starts no preview: `busy` stays false and lab_idle is not emitted here.
  if (!first_on_track(*state, local_arm, true) || !first_on_track(*state, local_arm, false)) {
    _fire(ev);
    return true;
  }
  start(_lab_event(ev));
  return true;
}

// Announces the whole batch first, then plays it one event after another, each against the same
// final state. The parameters are taken by value because the coroutine uses them across its waits.
rt::Task<> GameScreen::_lab_stage(QJsonArray events, GameState final_state) {
  emit lab_staged(events, final_state.to_dict());
  const RulesEvents typed = MatchSource::decode(events);
  for (const RulesEvent& e : typed) {
    co_await _animate(e, final_state);
    if (!is_inside_tree()) co_return;
  }
}

// Syncing comes first, then each view is shown again at full scale, undoing what an animation may
// have left hidden or resized.
void GameScreen::_lab_restore() {
  _destroyed.clear();
  _sync(*state, true);
  for (PieceView* pv : pieces) {
    pv->show();
    pv->set_scale(QSizeF(1, 1));
  }
  // Cleared before the signal, so that a slot called directly by lab_idle can start the next
  // preview; with `busy` still set it would be refused.
  busy = false;
  emit lab_idle();
}

// Turns an event name into what _lab_event is to stage. The turn, match and unlisted events act
// right here and leave `events` empty, so that only the closing pause and the restore follow.
GameScreen::LabPlan GameScreen::_lab_plan(const QString& ev, const GameState& shown) {
  LabPlan plan;
  plan.final_state = shown;
  const PieceData mine = *first_on_track(shown, local_arm, true);
  const PieceData foe = *first_on_track(shown, local_arm, false);
  // One state serves two previews: it is where the prison event ends and what the release starts
  // from.
  const auto as_prisoner = [&] {
    GameState s = _lab_copy(shown);
    if (PieceData* p = s.piece(foe.id)) {
      p->state = PRISONER;
      p->captor = local_arm;
    }
    return s;
  };
  if (ev == QLatin1String("PIECE_CAPTURED")) {
    // The walk covers the three cells ahead of `mine`, and the capture is placed on the last of
    // them, wherever the foe really stands.
    const int from = shown.global_of(mine);
    const QJsonArray path = track_path(from, 3);
    QJsonObject capture = lab_event("CAPTURE", local_arm, foe.id);
    capture.insert(QStringLiteral("owner"), foe.owner);
    capture.insert(QStringLiteral("by"), mine.id);
    capture.insert(QStringLiteral("at"), path.last());
    plan.events =
        QJsonArray{walk_event(local_arm, mine.id, BoardDefinition::track_key(from), path, QJsonArray{foe.id}), capture};
    GameState after = _lab_copy(shown);
    if (PieceData* p = after.piece(foe.id)) {
      p->state = OUTSIDE;
      p->progress = 0;
    }
    plan.final_state = after;
  } else if (ev == QLatin1String("PIECE_PRISONED")) {
    QJsonObject prison = lab_event("PRISON", local_arm, foe.id);
    prison.insert(QStringLiteral("owner"), foe.owner);
    prison.insert(QStringLiteral("at"), shown.location_key(foe));
    plan.events = QJsonArray{prison};
    plan.final_state = as_prisoner();
  } else if (ev == QLatin1String("PIECE_RELEASED")) {
    // The foe is on the track in the shown state, so _lab_event first puts the views into this
    // one, giving the release a prisoner to free.
    plan.held = as_prisoner();
    plan.events =
        QJsonArray{flight_event(foe.owner, foe.id, QStringLiteral("RELEASE"), BoardDefinition::prison_key(local_arm),
                                BoardDefinition::outside_key(foe.owner))};
  } else if (ev == QLatin1String("PIECE_SPAWN")) {
    // Takes the first local piece still outside. With none there, no event is staged.
    for (const PieceData& p : shown.pieces) {
      if (p.owner != local_arm || p.state != OUTSIDE) continue;
      plan.events =
          QJsonArray{flight_event(local_arm, p.id, QStringLiteral("ENTER"), BoardDefinition::outside_key(local_arm),
                                  BoardDefinition::track_key(BoardDefinition::start_global(local_arm)))};
      break;
    }
  } else if (ev == QLatin1String("WORLD_LOOP")) {
    QJsonObject loop = lab_event("WORLD_LOOP", local_arm, mine.id);
    loop.insert(QStringLiteral("laps"), 1);
    plan.events = QJsonArray{loop};
  } else if (ev == QLatin1String("FINAL_PATH_ENTERED")) {
    plan.view_cell = BoardDefinition::home_key(local_arm, 1);
    plan.view_wait = 0.3;
    plan.events = QJsonArray{lab_event("HOME_ENTRY", local_arm, mine.id)};
  } else if (ev == QLatin1String("PIECE_FINISHED")) {
    plan.view_cell = BoardDefinition::home_key(local_arm, 7);
    plan.view_wait = 0.35;
    QJsonArray path;
    // Begins one cell past the view's cell, 7, where the piece is stood first. HOME_LEN must be at
    // least 8 or the path would be empty.
    for (int i = 8; i <= BoardDefinition::HOME_LEN; ++i) path.append(BoardDefinition::home_key(local_arm, i));
    QJsonObject finish = lab_event("FINISH", local_arm, mine.id);
    finish.insert(QStringLiteral("finished"), 1);
    plan.events = QJsonArray{walk_event(local_arm, mine.id, plan.view_cell, path, QJsonArray()), finish};
  } else if (ev == QLatin1String("DICE_ROLL") || ev == QLatin1String("DICE_SIX") || ev == QLatin1String("DOUBLE") ||
             ev == QLatin1String("DOUBLE_SIX")) {
    std::shared_ptr<ViewRandom> rng = lab_random ? lab_random : Fx::random();
    // b differs from a and is never a six.
    const int a = 1 + std::min(4, static_cast<int>(rng->uniform(0, 5)));
    // `r` is 0 to 3. The min() here, like the one for `a`, holds a draw equal to the upper bound
    // inside the range.
    const int r = std::min(3, static_cast<int>(rng->uniform(0, 4)));
    // Moves `a` on by r + 1, that is 1 to 4 places round a ring of five, so it cannot come back to
    // itself: a = 5, r = 0 gives 1, and a = 4, r = 3 gives 3.
    const int b = ((a + r) % 5) + 1;
    // Stands for a plain roll; the lines below replace it for the others. As `a` is at most 5,
    // neither the six nor the double can turn into a double six.
    QJsonArray values{a, b};
    if (ev == QLatin1String("DICE_SIX")) values = QJsonArray{6, a};
    if (ev == QLatin1String("DOUBLE")) values = QJsonArray{a, a};
    if (ev == QLatin1String("DOUBLE_SIX")) values = QJsonArray{6, 6};
    plan.dice = true;
    plan.events = QJsonArray{roll_event(local_arm, values)};
  } else if (ev == QLatin1String("YOUR_TURN")) {
    _show_banner(QStringLiteral("SUA VEZ!"), UIKit::GOLD, _c(QStringLiteral("animation.flow.banner_turn")));
    _fire(ev);
  } else if (ev == QLatin1String("MATCH_WON") || ev == QLatin1String("MATCH_LOST")) {
    const bool won = ev == QLatin1String("MATCH_WON");
    _show_banner(won ? QStringLiteral("1º LUGAR!") : QStringLiteral("FIM DA PARTIDA"), won ? UIKit::GOLD : LOST_RED,
                 _c(QStringLiteral("animation.flow.banner_placement")));
    _fire(ev);
    if (won) _confetti();
  } else {
    _fire(ev);
  }
  return plan;
}

rt::Task<> GameScreen::_lab_walk(int cells) {
  busy = true;
  // Lives in the coroutine's frame for the whole walk, which `walker` relies on, since it points
  // into this copy.
  const GameState shown = _lab_copy(*state);
  const PieceData* walker = first_on_track(shown, local_arm, true);
  int from = BoardDefinition::start_global(local_arm);
  if (walker) {
    from = shown.global_of(*walker);
  } else {
    ConstPieceList own = shown.pieces_of(local_arm);
    if (own.empty()) {
      // This way out skips _lab_restore, so it must release `busy` itself, or every later preview
      // would be refused.
      busy = false;
      co_return;
    }
    walker = own[0];
    // Only the view is stood on the start cell, to match the walk's `from`; the piece in `shown`
    // keeps its own position.
    if (PieceView* pv = pieces.value(walker->id))
      pv->set_rest(board_view->cell_center(BoardDefinition::track_key(from)), false);
  }
  const QJsonObject e =
      walk_event(local_arm, walker->id, BoardDefinition::track_key(from), track_path(from, cells), QJsonArray());
  emit lab_staged(QJsonArray{e}, shown.to_dict());
  RulesEvent walk;
  RulesEvent::from_json(e, &walk);
  co_await _animate_move(walk, shown);
  if (!is_inside_tree()) co_return;
  co_await rt::timeout(create_timer(0.5));
  if (!is_inside_tree()) co_return;
  _lab_restore();
}

// Order matters: the starting picture is set up first, then the events play, then a pause and the
// restore. After each wait the screen may have left the tree, and then it stops without restoring.
rt::Task<> GameScreen::_lab_event(QString ev) {
  busy = true;
  const GameState shown = _lab_copy(*state);
  const LabPlan plan = _lab_plan(ev, shown);
  if (plan.held) {
    _sync(*plan.held, true);
    // The screen's state stays the demonstration's: only the views moved.
    state = shown;
    co_await rt::timeout(create_timer(0.6));
    if (!is_inside_tree()) co_return;
    board_view->set_prison_counts(QMap<int, int>{{local_arm, 0}});
  }
  if (!plan.view_cell.isEmpty()) {
    // The piece to move is read from the first event, so a plan with a `view_cell` must begin with
    // an event that names its piece.
    const int id = plan.events.first().toObject().value(QStringLiteral("piece")).toInt(-1);
    if (PieceView* pv = pieces.value(id)) pv->set_rest(board_view->cell_center(plan.view_cell));
    co_await rt::timeout(create_timer(plan.view_wait));
    if (!is_inside_tree()) co_return;
  }
  if (plan.dice) {
    // Emptied before the roll so it starts on a clear tray, and again after it has been visible
    // for 0.8 s.
    _pool_vals.clear();
    _clear_all_dice();
  }
  if (!plan.events.isEmpty()) {
    co_await _lab_stage(plan.events, *plan.final_state);
    if (!is_inside_tree()) co_return;
  }
  if (plan.dice) {
    co_await rt::timeout(create_timer(0.8));
    if (!is_inside_tree()) co_return;
    _pool_vals.clear();
    _clear_all_dice();
  }
  co_await rt::timeout(create_timer(0.7));
  if (!is_inside_tree()) co_return;
  _lab_restore();
}

// ---- The debug panel ----

rt::Control* GameScreen::_open_debug_panel() {
  if (!overlay) return nullptr;
  auto panel = std::make_unique<DebugPanel>();
  // Set before the panel joins the overlay, so it already knows its game when it enters the tree.
  // The overlay owns it; the caller gets a plain pointer.
  panel->game = this;
  return overlay->add_child(std::move(panel));
}

void GameScreen::unhandled_input(rt::InputEvent& event) {
  // Other keys, and F9 while `debug_key` is off, are left unaccepted for further handling.
  if (!debug_key || !event.is_key_press(Qt::Key_F9)) return;
  event.accepted = true;
  _toggle_debug();
}

}  // namespace zbk
