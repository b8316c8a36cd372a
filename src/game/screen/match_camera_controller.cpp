/*
 * Steers the board's zoom and offset during a match in the dynamic mode; in the classic mode it
 * gets no frame updates. Requests such as select_piece, follow and event_focus only choose a state
 * and a target frame, and process() eases the host's _zoom and _zoom_off towards it. Those two
 * values are shared with the screen's finger gestures and its reset tween, so manual() suspends
 * the easing and _stop_reset ends the tween. configure() has to run first, as it supplies the host
 * and the mode.
 */
#include "game/screen/match_camera_controller.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "game/screen/game_screen.h"
#include "game/view/board_view.h"
#include "game/view/piece_view.h"
#include "runtime/label.h"
#include "services/build_info.h"
#include "services/event_tracker.h"
#include "kit/ui_kit.h"

namespace zbk {

using ui::UIKit;

namespace {

// Limits an offset so that the scaled board still covers its area: side 400 at zoom 1.5 allows
// -200 to 0. The inner minimum keeps the lower bound at or below zero, as std::clamp requires.
double clamp_axis(double v, double side, double zoom) {
  return std::clamp(v, std::min(0.0, side - side * zoom), 0.0);
}

QPointF clamp_offset(QPointF off, double side, double zoom) {
  return QPointF(clamp_axis(off.x(), side, zoom), clamp_axis(off.y(), side, zoom));
}

double length(QPointF p) {
  return std::hypot(p.x(), p.y());
}

}  // namespace

// No frames until configure() has set the host and found the mode to be dynamic.
MatchCameraController::MatchCameraController() {
  set_process(false);
}

MatchCameraController::~MatchCameraController() = default;

// ---- Set-up ----

QString MatchCameraController::resolve_mode(const QJsonObject& values) {
  // A missing version counts as 1, and any other version gives classic. The mode must also read
  // exactly "dynamic", so an empty configuration ends up classic.
  if (json::to_int(values.value(QStringLiteral("camera.config_version")), 1) != 1) return QStringLiteral("classic");
  if (!json::to_bool(values.value(QStringLiteral("camera.dynamic_enabled")), true)) return QStringLiteral("classic");
  return json::to_string(values.value(QStringLiteral("camera.mode")), QStringLiteral("classic")) ==
                 QLatin1String("dynamic")
             ? QStringLiteral("dynamic")
             : QStringLiteral("classic");
}

void MatchCameraController::configure(GameScreen* owner_screen, const QJsonObject& values) {
  host = owner_screen;
  // A copy: later configuration changes apply at the next set-up only.
  config = values;
  mode = resolve_mode(config);
  // Stays -1 when there is no match state yet; set_turn supplies the arm later.
  turn_arm = host && host->state ? host->state->current_arm() : -1;
  set_process(dynamic());
  _track(QStringLiteral("camera_mode_used"));
  const bool debug = json::to_bool(config.value(QStringLiteral("camera.debug")), false);
  if (dynamic() && debug && BuildInfo::current().debug_build && host) {
    auto label = UIKit::label(QString(), 14, UIKit::GOLD, UIKit::bold_font(), rt::HAlign::LEFT);
    // Lets touches pass through the overlay to the board.
    label->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
    label->set_z_index(2400);
    label->set_z_as_relative(false);
    debug_label = host->add_child(std::move(label));
  }
}

// Unlike the screen's own turn test, this ignores playback and pending replies, so the camera can
// follow a piece while its move is being animated.
bool MatchCameraController::local_turn() const {
  return host && !host->is_spectating() && turn_arm == host->local_arm;
}

// Adds the common prefix: "dead_zone" reads "camera.dynamic.dead_zone", and the fallback applies
// when the key is missing.
double MatchCameraController::f(const QString& key, double fallback) const {
  return json::to_double(config.value(QStringLiteral("camera.dynamic.") + key), fallback);
}

QString MatchCameraController::state_name(State s) {
  switch (s) {
    case State::OVERVIEW:
      return QStringLiteral("OVERVIEW");
    case State::PIECE_SELECTED:
      return QStringLiteral("PIECE_SELECTED");
    case State::FOLLOW_PIECE:
      return QStringLiteral("FOLLOW_PIECE");
    case State::EVENT_FOCUS:
      return QStringLiteral("EVENT_FOCUS");
    case State::RETURNING:
      return QStringLiteral("RETURNING");
    case State::MANUAL_INSPECTION:
      return QStringLiteral("MANUAL_INSPECTION");
  }
  return QString();
}

// ---- Helpers ----

void MatchCameraController::_clear_marks() {
  if (!host || !host->board_view) return;
  // With no marks set there is nothing to redraw.
  if (host->board_view->camera_highlights.isEmpty()) return;
  host->board_view->camera_highlights = QJsonArray();
  host->board_view->refresh_marks();
}

// The reset tween writes the same zoom and offset as process(); left running, the two would pull
// against each other.
void MatchCameraController::_stop_reset() {
  if (host && host->_zoom_tw) {
    host->_zoom_tw->kill();
    host->_zoom_tw = nullptr;
  }
}

void MatchCameraController::_track(const QString& event) const {
  if (host && host->services().analytics) host->services().analytics->track(event, {{"camera_mode", mode}});
}

// Needs a host; the callers have checked it.
QPointF MatchCameraController::_piece_point(const PieceView* pv) const {
  return host->_piece_board_pos(pv);
}

// ---- Framing ----

MatchCameraController::Frame MatchCameraController::fit(const QList<QPointF>& points, QSizeF viewport, double margin,
                                                        double max_zoom) {
  // Without points or with an empty viewport the default frame is returned.
  Frame out;
  if (points.isEmpty() || viewport.width() <= 0 || viewport.height() <= 0) return out;
  double x0 = points.first().x(), x1 = x0, y0 = points.first().y(), y1 = y0;
  for (const QPointF& p : points) {
    x0 = std::min(x0, p.x());
    x1 = std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  }
  // The margin also gives a single point a size: with margin 40 its bounds are 80 by 80.
  out.bounds = QRectF(QPointF(x0 - margin, y0 - margin), QPointF(x1 + margin, y1 + margin));
  const double bw = std::max(1.0, out.bounds.width());
  const double bh = std::max(1.0, out.bounds.height());
  // The largest zoom that shows the bounds, never below the whole board or above the limit. In a
  // 400 by 400 viewport those 80 by 80 bounds would allow 5, so a max_zoom of 1.5 decides.
  out.zoom = std::clamp(std::min(viewport.width() / bw, viewport.height() / bh), 1.0, std::max(1.0, max_zoom));
  const QPointF centre(viewport.width() / 2, viewport.height() / 2);
  const QPointF off = centre - out.bounds.center() * out.zoom;
  // Centring gives way to the board's edge. For a point at (100, 200) and zoom 1.5 the centred
  // offset is (50, -100); x is cut to 0 and y stays.
  out.offset =
      QPointF(clamp_axis(off.x(), viewport.width(), out.zoom), clamp_axis(off.y(), viewport.width(), out.zoom));
  return out;
}

void MatchCameraController::focus(const QList<QPointF>& points, double zoom, State next_state, const QString& name) {
  // Manual inspection refuses new frames, so a caller that may override it has to change the state
  // first, as select_piece does.
  if (!dynamic() || !local_turn() || camera_state == State::MANUAL_INSPECTION) return;
  if (!host->board_clip || !host->board_view) return;
  // The margin is counted in board units and therefore grows with the board.
  const Frame fr = fit(points, host->board_clip->size(), host->board_view->unit * f(QStringLiteral("safe_margin"), 2),
                       std::clamp(zoom, 1.0, ZOOM_LIMIT));
  target_zoom = fr.zoom;
  target_offset = fr.offset;
  focus_bounds = fr.bounds;
  camera_state = next_state;
  target_name = name;
  // Cleared for every new frame; follow() sets it again afterwards.
  tracked = nullptr;
}

void MatchCameraController::overview() {
  if (camera_state == State::MANUAL_INSPECTION) return;
  if (!local_turn()) {
    opponent_overview();
    return;
  }
  // Only the target is set here. process() travels there and changes the state to OVERVIEW on
  // arrival.
  camera_state = State::RETURNING;
  tracked = nullptr;
  _clear_marks();
  target_zoom = 1.0;
  target_offset = QPointF();
  // An empty signature matches only an empty list, so the next list with moves is judged afresh.
  _signature.clear();
}

// Drops everything tied to the local player's move, including a held frame and a stored list.
// Called directly, as set_turn does, it also ends manual inspection.
void MatchCameraController::opponent_overview() {
  tracked = nullptr;
  hold = 0;
  pending_context.reset();
  _signature.clear();
  target_zoom = 1.0;
  target_offset = QPointF();
  // Within 0.002 of zoom 1 and 0.2 pixels of the origin the board counts as home, and no return is
  // started.
  const bool home = host && std::abs(host->_zoom - 1.0) <= 0.002 && length(host->_zoom_off) < 0.2;
  camera_state = home ? State::OVERVIEW : State::RETURNING;
  _clear_marks();
  _stop_reset();
}

// ---- Requests ----

void MatchCameraController::set_turn(int arm) {
  const bool changed = arm != turn_arm;
  turn_arm = arm;
  // The arm is stored in the classic mode too, but only a real change in the dynamic mode resets
  // the view.
  if (!dynamic() || !changed) return;
  selected_piece_id = -1;
  // Leaves manual inspection, which overview() below would otherwise respect.
  camera_state = State::OVERVIEW;
  if (!local_turn()) {
    opponent_overview();
  } else {
    overview();
  }
}

void MatchCameraController::context(const MoveList& moves) {
  if (!dynamic() || !host) return;
  // 1. The player's own view stays; others' turns show the whole board; playback first.
  if (camera_state == State::MANUAL_INSPECTION) return;
  if (!local_turn()) {
    opponent_overview();
    return;
  }
  // During playback the list is dropped, not stored; a later refresh has to supply it again.
  if (host->busy) return;
  // 2. A held event frame keeps the list for later.
  if (camera_state == State::EVENT_FOCUS && hold > 0) {
    // process() hands this list back once the hold has run out.
    pending_context = moves;
    return;
  }
  // 3. The signature of the list and the pieces that can move.
  _clear_marks();
  QString signature;
  QList<int> movers;
  for (const LegalMove& m : moves) {
    // Piece, destination and die make up one entry: piece 2 going to X with die 0 adds "2:X:0;".
    signature += QStringLiteral("%1:%2:%3;").arg(m.piece).arg(m.to.text()).arg(m.die);
    if (!movers.contains(m.piece)) movers << m.piece;
  }
  // 4. The same list at rest changes nothing.
  if (signature == _signature && (camera_state == State::OVERVIEW || camera_state == State::RETURNING)) return;
  _signature = signature;
  // 5. Nothing can move.
  if (movers.isEmpty()) {
    // An empty list is normal while a reply or a roll is awaited, so a selected piece keeps its
    // frame. Without a selection, or at the end of the match, the whole board returns.
    if (selected_piece_id < 0 || (host->state && host->state->phase == MATCH_OVER)) {
      overview();
    } else {
      camera_state = State::PIECE_SELECTED;
      tracked = nullptr;
    }
    return;
  }
  // 6. The selected piece can go on: its frame stays.
  const bool framing = camera_state == State::PIECE_SELECTED || camera_state == State::FOLLOW_PIECE ||
                       camera_state == State::EVENT_FOCUS;
  if (selected_piece_id >= 0 && movers.contains(selected_piece_id) && framing) {
    // The target is left untouched: only the tracking stops, and the view stays where it is.
    camera_state = State::PIECE_SELECTED;
    tracked = nullptr;
    return;
  }
  // 7. Otherwise the whole board, unless a piece is selected.
  if (selected_piece_id < 0) overview();
}

void MatchCameraController::select_piece(int id, const MoveList& moves) {
  if (!dynamic() || !local_turn()) return;
  PieceView* pv = host->pieces.value(id);
  // An unknown id gives null, and only the local player's own pieces can be selected.
  if (!pv || pv->arm() != host->local_arm) return;
  // Leaves manual inspection too.
  camera_state = State::OVERVIEW;
  _clear_marks();
  selected_piece_id = id;
  QJsonArray marks;
  const double alpha = f(QStringLiteral("cell_highlight"), 0.65);
  for (const LegalMove& m : moves) {
    // A move without a valid destination has no cell to mark.
    if (!m.to.valid()) continue;
    marks.append(QJsonObject{{"id", m.to.text()}, {"color", QJsonArray{1.0, 0.84, 0.25, alpha}}});
  }
  if (host->board_view) {
    host->board_view->camera_highlights = marks;
    host->board_view->refresh_marks();
  }
  focus({_piece_point(pv)}, f(QStringLiteral("selected_piece_zoom"), 1.5), State::PIECE_SELECTED, QString::number(id));
}

// Follows only from a frame the player already has on this piece. From the whole board or from
// manual inspection a move does not pull the camera in.
void MatchCameraController::follow(PieceView* piece) {
  if (!piece || !dynamic()) return;
  if (camera_state == State::OVERVIEW || camera_state == State::RETURNING || camera_state == State::MANUAL_INSPECTION)
    return;
  if (!local_turn() || piece->arm() != host->local_arm || piece->piece_id() != selected_piece_id) return;
  _clear_marks();
  _stop_reset();
  focus({_piece_point(piece)}, f(QStringLiteral("selected_piece_zoom"), 1.5), State::FOLLOW_PIECE,
        QString::number(piece->piece_id()));
  // Must come after focus(), which clears the tracked piece.
  tracked = piece;
}

void MatchCameraController::event_focus(const QList<QPointF>& points, const QString& name) {
  if (!dynamic()) return;
  if (camera_state == State::OVERVIEW || camera_state == State::RETURNING || camera_state == State::MANUAL_INSPECTION)
    return;
  if (!local_turn() || selected_piece_id < 0) return;
  focus(points, f(QStringLiteral("event_zoom"), 1.55), State::EVENT_FOCUS, name);
  // In seconds; process() counts it down only while no animation is running.
  hold = f(QStringLiteral("event_hold_time"), 0.4);
}

void MatchCameraController::movement_completed() {
  if (!dynamic() || !local_turn()) return;
  // A held frame or a stored list belongs to the move that has just ended and must not delay the
  // return.
  hold = 0;
  pending_context.reset();
  tracked = nullptr;
  // The move's end takes the view back even from the player's own zoom.
  if (camera_state == State::MANUAL_INSPECTION) camera_state = State::OVERVIEW;
  overview();
}

void MatchCameraController::manual() {
  if (!dynamic()) return;
  // process() and most requests stop at this state, so the fingers alone control the zoom.
  camera_state = State::MANUAL_INSPECTION;
  tracked = nullptr;
  hold = 0;
  pending_context.reset();
  _stop_reset();
  // Reported once per controller, however many gestures follow.
  if (!_manual_logged) {
    _manual_logged = true;
    _track(QStringLiteral("manual_zoom_used"));
  }
}

void MatchCameraController::recenter() {
  if (!dynamic()) return;
  _track(QStringLiteral("camera_recenter_used"));
  // Unlike movement_completed, this also gives up the selection, so a later list does not hold on
  // to the old piece.
  selected_piece_id = -1;
  _signature.clear();
  camera_state = State::OVERVIEW;
  overview();
}

// Works out the current frame again from present positions. Tracking and the whole board keep
// their state; any other state with a selected piece still on the board goes through select_piece,
// which also ends manual inspection.
void MatchCameraController::reframe() {
  if (!dynamic() || !host) return;
  _signature.clear();
  if (camera_state == State::FOLLOW_PIECE && tracked) {
    follow(tracked);
    return;
  }
  if (camera_state == State::OVERVIEW || camera_state == State::RETURNING) {
    overview();
    return;
  }
  if (selected_piece_id >= 0 && host->pieces.contains(selected_piece_id)) {
    MoveList mine;
    for (const LegalMove& m : host->_camera_legal())
      if (m.piece == selected_piece_id) mine.push_back(m);
    select_piece(selected_piece_id, mine);
    return;
  }
  camera_state = State::OVERVIEW;
  context(host->_camera_legal());
}

// ---- Per frame ----

void MatchCameraController::process(double dt) {
  if (!host || !host->is_inside_tree() || !host->board_clip) return;
  // The player's own zoom stays as the fingers left it.
  if (camera_state == State::MANUAL_INSPECTION) return;
  const double side = host->board_clip->size().width();
  const QSizeF area = host->board_clip->size();
  const double zoom = host->_zoom;
  const QPointF off = host->_zoom_off;

  // 1. Following: the piece is pulled back only once it leaves the central zone.
  if (camera_state == State::FOLLOW_PIECE && tracked) {
    // Converts the piece's board point to its place in the visible area under the current zoom and
    // offset.
    const QPointF p = _piece_point(tracked) * zoom + off;
    const QPointF c(area.width() / 2, area.height() / 2);
    const double dz = f(QStringLiteral("dead_zone"), 0.18);
    const auto correction = [](double d, double r) { return (d < 0 ? -1.0 : 1.0) * std::max(0.0, std::abs(d) - r); };
    // The dead zone reaches to both sides of the centre: an area 400 wide with 0.18 gives 72
    // pixels. A piece 100 pixels to the right needs a correction of 28, so the target offset moves
    // 28 to the left.
    const QPointF corr(correction(p.x() - c.x(), area.width() * dz), correction(p.y() - c.y(), area.height() * dz));
    target_offset = clamp_offset(off - corr, side, target_zoom);
  }

  // 2. An event frame is held only once the animations have finished.
  if (camera_state == State::EVENT_FOCUS && !host->busy) {
    hold -= dt;
    if (hold <= 0) {
      // Taken as a copy, since the stored list is reset before context() reads it. The hold is
      // already used up, so context() does not store the list again.
      const MoveList moves = pending_context ? *pending_context : host->_camera_legal();
      pending_context.reset();
      context(moves);
    }
  }

  // 3. Smoothing, the same over a second at any frame rate.
  const bool following = camera_state == State::FOLLOW_PIECE;
  const double tau = following                          ? f(QStringLiteral("follow_smoothing"), 0.14)
                     : camera_state == State::RETURNING ? f(QStringLiteral("return_duration"), 0.45)
                                                        : f(QStringLiteral("transition_duration"), 0.35);
  const double speed = following ? 4.0 : 2.0;
  // The share of the remaining distance covered in this frame: dt 0.035 with a duration of 0.35
  // and speed 2 gives an exponent of 0.2 and a share of about 0.18. The cap on dt prevents a jump
  // after a long pause, and the floor of 0.08 avoids division by zero.
  const double w = 1.0 - std::exp(-std::min(dt, 0.05) * speed / std::max(0.08, tau));
  double nz = zoom + (target_zoom - zoom) * w;
  QPointF no = off + (target_offset - off) * w;

  // 4. Settling: snap to whole pixels, kept inside the board's area.
  if (!following && std::abs(nz - target_zoom) <= 0.003 && length(no - target_offset) <= 0.5) {
    // Easing alone only creeps closer, so a near miss is ended here. Clamping follows rounding
    // because rounding can step outside: a limit of -133.6 would become -134.
    target_offset =
        clamp_offset(QPointF(std::round(target_offset.x()), std::round(target_offset.y())), side, target_zoom);
    nz = target_zoom;
    no = target_offset;
  }

  // 5. Written only when something moved: a settled camera costs nothing.
  if (nz != zoom || no != off) {
    host->_zoom = nz;
    host->_zoom_off = no;
    // Applies the scale to the board and may clamp the offset again, which is why the arrival test
    // below reads the host's values.
    host->_apply_zoom();
    _writes += 1;
  }

  // 6. Home again.
  if (camera_state == State::RETURNING && std::abs(host->_zoom - target_zoom) <= 0.002 &&
      length(host->_zoom_off - target_offset) <= 0.2) {
    camera_state = State::OVERVIEW;
    if (pending_context) {
      // Copied out and reset first, so that context() is free to store a new list.
      const MoveList moves = *pending_context;
      pending_context.reset();
      context(moves);
    }
  }

  // 7. The developer overlay.
  _update_label();
}

void MatchCameraController::_update_label() {
  if (!debug_label || !host->board_clip) return;
  const QRectF area(host->board_clip->position(), host->board_clip->size());
  debug_label->set_position(area.topLeft() + QPointF(8, 8));
  const auto rect_text = [](const QRectF& r) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(r.x(), 0, 'f', 0)
        .arg(r.y(), 0, 'f', 0)
        .arg(r.width(), 0, 'f', 0)
        .arg(r.height(), 0, 'f', 0);
  };
  debug_label->set_text(QStringLiteral("CAMERA %1 · %2\nZOOM %3 · %4\nSAFE %5 · BOUNDS %6")
                            .arg(mode, state_name(camera_state), QString::asprintf("%.2f", host->_zoom), target_name,
                                 QStringLiteral("%1x%2").arg(area.width(), 0, 'f', 0).arg(area.height(), 0, 'f', 0),
                                 rect_text(focus_bounds)));
}

void MatchCameraController::exit_tree() {
  // The label is a child of the host, so it would not go away with this node.
  if (debug_label) {
    debug_label->queue_free();
    debug_label = nullptr;
  }
  tracked = nullptr;
  // From here process() and the requests that need a host return early.
  host = nullptr;
  rt::Node::exit_tree();
}

}  // namespace zbk
