// The animation of every rule event, the centre banner, the board shake, the
// timing keys and the pausable wait. Durations of the "animation." keys are
// divided by the animation multiplier unless noted; heights and shake
// amplitudes are not.
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "core/board_definition.h"
#include "core/haptic_system.h"
#include "game/screen/game_screen.h"
#include "game/screen/match_camera_controller.h"
#include "game/screen/player_card.h"
#include "game/sources/local_match_source.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "game/view/fx.h"
#include "game/view/piece_view.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"

namespace zbk {

using ui::UIKit;

namespace {

// These colours are built during static initialisation, so no other global's constructor should
// rely on them.
const QColor SOFT_RED = rt::parse_color("#ff8a80");
const QColor WARM_GOLD = rt::parse_color("#ffcf5a");
const QColor MINT = rt::parse_color("#7CFFB2");
const QColor CYAN = rt::parse_color("#22d3ee");
const QColor PRISON_RED = rt::parse_color("#ff6b6b");

// Moves each channel the given share of the way to full and keeps the alpha: a red of 0.4 with
// amount 0.5 becomes 0.4 + 0.6 * 0.5 = 0.7.
QColor lightened(const QColor& c, double amount) {
  return QColor::fromRgbF(static_cast<float>(c.redF() + (1 - c.redF()) * amount),
                          static_cast<float>(c.greenF() + (1 - c.greenF()) * amount),
                          static_cast<float>(c.blueF() + (1 - c.blueF()) * amount), c.alphaF());
}

// The squash of a landing fades out over `seconds` (frame time, not divided).
void settle_squash(PieceView* pv, double from, double seconds) {
  // Set directly as well as through the tween, so the piece is already squashed in the frame it
  // lands.
  pv->set_squash(from);
  rt::TweenRef tw = pv->create_tween();
  if (!tw) return;
  tw->tween_method<double>([pv](const double& s) { pv->set_squash(s); }, from, 0.0, seconds, pv);
}

}  // namespace

// ---- Shared pieces ----

double GameScreen::_c(const QString& key) const {
  // Without a config each key reads 0, so amplitudes and heights vanish and waits shrink to the
  // floor in _wait.
  const GameConfig* cfg = config();
  return cfg ? cfg->f(key, 0.0) : 0.0;
}

double GameScreen::_multiplier() const {
  const Settings* s = settings();
  return std::max(0.05, s ? s->anim_multiplier() : 1.0);
}

// Takes the time as it is, so callers divide by _multiplier() themselves. Zero and negative times
// become 0.01 s; a caller that wants no pause at all has to skip the call, as _anim_roll_result
// does.
rt::Task<> GameScreen::_wait(double t) {
  co_await rt::seconds(std::max(0.01, t));
}

void GameScreen::_music(const QString& music_state) {
  if (AudioManager* a = audio()) a->set_music_state(music_state);
}

void GameScreen::_ambience(bool on) {
  if (AudioManager* a = audio()) a->set_ambience(on);
}

// Board effects go to the effect layer, or to the board itself when there is none.
rt::Node* GameScreen::_fx_parent() const {
  return board_view->fx_layer ? static_cast<rt::Node*>(board_view->fx_layer) : board_view;
}

// Takes a point in board coordinates; _float_screen_text is the counterpart for points on the
// overlay.
void GameScreen::_float_board_text(QPointF board_pos, const QString& text, const QColor& col, int size) {
  Fx::float_text(_fx_parent(), board_pos, text, col, size);
}

void GameScreen::_float_screen_text(QPointF screen_pos, const QString& text, const QColor& col, int size) {
  // Kept whole on the screen: a tray at the edge would cut a long text.
  const double half = rt::Canvas::string_size(UIKit::title_font(), text, size).width() / 2 + 8;
  // `half` is half the text width plus a margin of 8. A 300 wide text gives 158, so on a 400 wide
  // screen x is held between 158 and 242. The test also keeps the bounds of std::clamp in order,
  // which it requires; a text wider than the screen keeps its point.
  const double w = this->size().width();
  if (w > 2 * half) screen_pos.setX(std::clamp(screen_pos.x(), half, w - half));
  Fx::float_text(overlay, screen_pos, text, col, size);
}

// A dy of exactly 0 selects the centre of the tray; another value is a distance below its top
// edge. To get the top edge itself a caller passes a tiny non-zero dy, as _anim_bonus does with
// 0.001.
QPointF GameScreen::_tray_point(double dy) const {
  const QRectF r = tray->rect();
  return dy == 0.0 ? r.center() : QPointF(r.center().x(), r.top() + dy);
}

// The sign test matters when both values are negative: an event without an arm must not count as
// the local player's.
bool GameScreen::_is_mine(const RulesEvent& e) const {
  return e.arm >= 0 && e.arm == local_arm;
}

// In a team match the partner's arm counts too. Without a state only the local arm itself matches.
bool GameScreen::_is_local_side(int arm) const {
  return arm == local_arm || (state && state->is_team_match() && state->same_team(arm, local_arm));
}

QString GameScreen::_name_of(const GameState& s, int arm) const {
  const PlayerData* p = s.player_by_arm(arm);
  return p ? p->name : QString();
}

// The slot follows from the piece's owner and index, not from the arm of the event. An unknown id
// yields the point (0, 0).
QPointF GameScreen::_piece_base(const GameState& s, int piece_id) const {
  const PieceData* p = s.piece(piece_id);
  if (!p) return QPointF();
  return board_view->outside_slot(p->owner, p->index, s.config->pieces_per_player);
}

// The seat depends on both the piece's index among the captor's prisoners and their total, so
// seats shift when the total changes. A piece not in the list gets seat 0.
QPointF GameScreen::_prison_seat(const GameState& s, int captor, int piece_id) const {
  const ConstPieceList held = s.prisoners_held_by(captor);
  int k = 0;
  for (int i = 0; i < held.size(); ++i)
    if (held[i]->id == piece_id) k = i;
  return board_view->prison_slot(captor, k, held.size());
}

QJsonObject GameScreen::_piece_skin(PieceView* pv) {
  return pv->_skin().record;
}

void GameScreen::_confetti() {
  const std::vector<QColor> colors{UIKit::GOLD, UIKit::RED, UIKit::BLUE, UIKit::GREEN, QColor(Qt::white)};
  std::shared_ptr<ViewRandom> rng = Fx::random();
  const QSizeF sz = size();
  for (int i = 0; i < 3; ++i) {
    // The points stay in the upper middle: on a 400 x 800 screen x falls in 80..320 and y in
    // 200..400.
    const QPointF at(sz.width() * rng->uniform(0.2, 0.8), sz.height() * rng->uniform(0.25, 0.5));
    Fx::burst(overlay, at, colors, 30, 420, 9, i != 1);
  }
}

// ---- Banner ----

int GameScreen::_banner_font_size(const QString& text) const {
  // Tries sizes from 32 down to 13 and returns the first whose text needs at most two lines and
  // fits the height; 12 is the fallback and is not measured. The lower bound of 1 keeps the line
  // width positive before the banner has a size. A height of 8 or less lets no text with a line
  // fit, so the result is then 12.
  const double width = std::max(1.0, banner->size().width() - 16);
  const double height = banner->size().height() - 8;
  const QFont base = banner->theme_font();
  for (int s = 32; s >= 13; --s) {
    QTextLayout layout(text, rt::Canvas::sized(base, s));
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // as the label wraps
    layout.setTextOption(opt);
    layout.beginLayout();
    double h = 0;
    int lines = 0;
    // Each line must get its width before the next is created, because that width decides where
    // the following line starts. An invalid line marks the end of the text.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      h += line.height();
      lines += 1;
    }
    layout.endLayout();
    if (lines <= 2 && h <= height) return s;
  }
  return 12;
}

// Returns at once and leaves the rest to a tween, so a handler that wants the banner to be read
// must wait itself. `duration` is the raw hold time: it is divided by the multiplier here, and
// callers must not divide it beforehand.
void GameScreen::_show_banner(const QString& text, const QColor& color, double duration) {
  const double m = _multiplier();
  banner->set_text(text);
  const QSizeF sz = size();
  // Only upright and nearly square screens get a fitted size: 1000 x 960 qualifies, since 1.05 *
  // 960 = 1008, while 1920 x 1080 does not.
  if (sz.width() <= 1.05 * sz.height())
    banner->add_theme_font_size_override(QStringLiteral("font_size"), _banner_font_size(text));
  banner->add_theme_color_override(QStringLiteral("font_color"), color);
  const double bs = _banner_scale;
  banner->set_scale(QSizeF(0.6 * bs, 0.6 * bs));
  QColor mod = banner->modulate();
  mod.setAlphaF(0);
  banner->set_modulate(mod);
  banner->show();
  // A tween left over from the previous banner would go on changing the alpha and finally hide the
  // new text.
  if (_banner_tween) _banner_tween->kill();
  // The fade-in and fade-out times are not divided by the multiplier; only the hold is.
  const double in = _c(QStringLiteral("animation.flow.banner_in"));
  const double out = _c(QStringLiteral("animation.flow.banner_out"));
  const double opacity = std::clamp(_mod(QStringLiteral("BANNER"), QStringLiteral("opacity")), 0.0, 1.0);
  rt::Label* b = banner;
  const auto get_alpha = [b] { return b->modulate().alphaF(); };
  const auto set_alpha = [b](const double& a) {
    QColor c = b->modulate();
    c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
    b->set_modulate(c);
  };
  rt::TweenRef tw = banner->create_tween();
  if (!tw) return;
  tw->tween_property<QSizeF>([b] { return b->scale(); }, [b](const QSizeF& s) { b->set_scale(s); }, QSizeF(bs, bs), in,
                             b)
      .set_trans(rt::Trans::BACK)
      .set_ease(rt::Ease::OUT);
  // The fade runs beside the scaling and ends after about two thirds of it; chain() then waits for
  // both. With in 0.3, duration 1.2, out 0.25 and a multiplier of 2, the hold ends at 0.3 + 0.6 =
  // 0.9 s and the banner hides at 1.15 s.
  tw->parallel().tween_property<double>(get_alpha, set_alpha, opacity, 0.67 * in, b);
  tw->chain().tween_interval(duration / m);
  tw->tween_property<double>(get_alpha, set_alpha, 0.0, out, b);
  tw->tween_callback([b] { b->hide(); });
  _banner_tween = tw;
}

// ---- Board shake ----

void GameScreen::_shake_board(double amount) {
  // The duration is not divided by the multiplier, and its floor keeps the division in _shake_step
  // valid. A new call replaces a running shake, even a stronger one. An amount of 0 or less stops
  // the shake and puts the board back on its base.
  _shake_dur = std::max(0.001, _c(QStringLiteral("animation.flow.shake_duration")));
  _shake_t = amount > 0 ? _shake_dur : 0.0;
  _shake_amt = amount;
  if (_shake_t <= 0 && board_view) board_view->set_position(_board_base);
}

// The reach shrinks linearly with the time left: amplitude 10, duration 0.4 and 0.1 left give
// offsets within 2.5 on each axis. Each offset is added to _board_base rather than to the current
// position, so the jitter cannot accumulate, and the last step restores the base exactly.
void GameScreen::_shake_step(double dt) {
  if (_shake_t <= 0 || !board_view) return;
  _shake_t -= dt;
  if (_shake_t <= 0) {
    _shake_t = 0;
    board_view->set_position(_board_base);
    return;
  }
  std::shared_ptr<ViewRandom> rng = Fx::random();
  const double k = _shake_amt * _shake_t / _shake_dur;
  const double r1 = rng->uniform(-1, 1), r2 = rng->uniform(-1, 1);
  board_view->set_position(_board_base + QPointF(r1, r2) * k);
}

// ---- One event ----

rt::Task<> GameScreen::_animate(RulesEvent e, const GameState& final_state) {
  // Steps before every event: the capture chain, then m and the owner.
  const QJsonObject chain = _capture_chain.consume(e);
  // The chain has been fed before the handler lookup, so it sees events that animate nothing as
  // well. The celebration is not awaited and overlaps the event's own animation.
  if (!chain.isEmpty()) _celebrate_capture(chain, e.owner);
  // The dynamic camera frames the events that matter.
  static const EventType FRAMED[] = {EventType::PRISON, EventType::WORLD_LOOP, EventType::HOME_ENTRY, EventType::FINISH,
                                     EventType::CAPTURE};
  // Framing comes before the handler, so the camera gets the piece's position from before the
  // handler moves it. For a capture after a slam that is still where the piece was shattered.
  if (_dynamic_camera() && std::find(std::begin(FRAMED), std::end(FRAMED), e.type) != std::end(FRAMED)) {
    if (PieceView* framed = pieces.value(e.piece))
      match_camera->event_focus({_piece_board_pos(framed)}, RulesEvent::type_name(e.type));
  }
  // One small handler per type; a type without one ("PIECE_ENTERED", "DEBUG_SYNC") animates nothing.
  static const std::array<EventAnimation, EVENT_TYPE_COUNT> HANDLERS = [] {
    // The braces set each entry to null, which is how a type without a handler is recognised
    // below. The table is built once, on the first event, and is indexed by the enum value; a new
    // animated type needs its own line here.
    std::array<EventAnimation, EVENT_TYPE_COUNT> h{};
    const auto set = [&h](EventType t, EventAnimation a) { h[static_cast<size_t>(t)] = a; };
    set(EventType::MATCH_STARTED, &GameScreen::_anim_match_started);
    set(EventType::TURN_STARTED, &GameScreen::_anim_turn_started);
    set(EventType::ROLL_RESULT, &GameScreen::_anim_roll_result);
    set(EventType::NO_MOVES, &GameScreen::_anim_no_moves);
    set(EventType::DOUBLE_ENTRY, &GameScreen::_anim_double_entry);
    set(EventType::START_PASSED, &GameScreen::_anim_start_passed);
    set(EventType::MOVE, &GameScreen::_anim_move);
    set(EventType::CAPTURE, &GameScreen::_anim_capture);
    set(EventType::PRISON, &GameScreen::_anim_prison);
    set(EventType::RELEASE, &GameScreen::_anim_release);
    set(EventType::BLOCK_CREATED, &GameScreen::_anim_block);
    set(EventType::BLOCK_CROSSED, &GameScreen::_anim_block);
    set(EventType::WORLD_LOOP, &GameScreen::_anim_world_loop);
    set(EventType::HOME_ENTRY, &GameScreen::_anim_home_entry);
    set(EventType::FINISH, &GameScreen::_anim_finish);
    set(EventType::STEP_BONUS, &GameScreen::_anim_step_bonus);
    set(EventType::BONUS, &GameScreen::_anim_bonus);
    set(EventType::PLAYER_DONE, &GameScreen::_anim_player_done);
    set(EventType::TEAM_WIN, &GameScreen::_anim_team_win);
    set(EventType::PLACEMENT, &GameScreen::_anim_placement);
    set(EventType::TURN_SKIPPED, &GameScreen::_anim_turn_skipped);
    set(EventType::PLAYER_ABANDONED, &GameScreen::_anim_player_abandoned);
    set(EventType::PLAYER_STATUS, &GameScreen::_anim_player_status);
    set(EventType::MATCH_END, &GameScreen::_anim_match_end);
    return h;
  }();
  // Handlers take the event by reference across their suspensions. That holds because `e` is a
  // by-value parameter kept in this coroutine's frame, which lives until the awaited handler ends.
  // `final_state` is only a reference, so the caller must keep it alive until the whole animation
  // is done.
  if (const EventAnimation handler = HANDLERS[static_cast<size_t>(e.type)]) co_await (this->*handler)(e, final_state);
}

rt::Task<> GameScreen::_anim_match_started(const RulesEvent&, const GameState&) {
  _show_banner(QStringLiteral("A PARTIDA COMEÇOU!"), UIKit::GOLD, _c(QStringLiteral("animation.flow.banner_start")));
  _fire(QStringLiteral("MATCH_START"));
  _music(QStringLiteral("match"));
  _ambience(true);
  _comeback = QJsonObject{{"behind", false}, {"said", false}};
  // The first test covers a callback that was never set, as calling an empty std::function throws.
  if (_services.live_event_running && _services.live_event_running()) {
    create_timer(1.4 / _multiplier())->on_timeout([this] {
      // The screen may have left the tree by the time the timer fires.
      if (is_inside_tree()) _fire(QStringLiteral("SPECIAL_EVENT"));
    });
  }
  // This keyword is what makes the function a coroutine; the handlers that await nothing need it
  // to return a finished task.
  co_return;
}

rt::Task<> GameScreen::_anim_turn_started(const RulesEvent& e, const GameState&) {
  _set_active(e.arm);
  if (_is_mine(e)) {
    _show_banner(QStringLiteral("SUA VEZ!"), UIKit::GOLD, _c(QStringLiteral("animation.flow.banner_turn")));
    _fire(QStringLiteral("YOUR_TURN"));
    // Vibrates only when the local player has to act: not for a spectator and not while the source
    // plays this arm automatically.
    if (!is_spectating() && !(source && source->is_auto(local_arm))) HapticSystem::play(QStringLiteral("YOUR_TURN"));
  }
  _update_music();
  // _pool_vals mirrors the values shown as dice, so both are emptied together. Clearing only one
  // would make the next roll pass values that are no longer on display.
  _pool_vals.clear();
  _clear_all_dice();
  co_return;
}

rt::Task<> GameScreen::_anim_roll_result(const RulesEvent& e, const GameState&) {
  const bool mine = _is_mine(e);
  // The old values are copied first and the new ones appended only after the roll, so the tray or
  // card can tell them apart. With a pool of {5} and a roll of {6}, roll gets {6} and {5}, and the
  // pool then becomes {5, 6}. The pool grows even if the arm has no card.
  const std::vector<int> existing = _pool_vals;
  const std::vector<int>& values = e.list;
  if (mine) {
    tray->accent = CosmeticsManager::color_of(std::max(0, e.arm));
    co_await tray->roll(values, existing);
  } else if (PlayerCard* card = cards.value(e.arm)) {
    co_await card->roll_dice(values, existing);
  }
  const double hold = _c(QStringLiteral("animation.dice.reveal_hold"));
  // Tested before the call because _wait would turn a hold of 0 into 0.01 s.
  if (hold > 0) co_await _wait(hold / _multiplier());
  _pool_vals.insert(_pool_vals.end(), values.begin(), values.end());
  co_await _dice_feedback(e, mine);
}

rt::Task<> GameScreen::_anim_no_moves(const RulesEvent& e, const GameState&) {
  _float_screen_text(_tray_point(), QStringLiteral("SEM JOGADAS"), SOFT_RED, 34);
  _feel(QStringLiteral("NO_MOVES"), e.arm);
  co_await _wait(_c(QStringLiteral("animation.flow.no_moves_pause")) / _multiplier());
}

rt::Task<> GameScreen::_anim_double_entry(const RulesEvent& e, const GameState&) {
  const QPointF at = board_view->cell_center(BoardDefinition::track_key(BoardDefinition::start_global(e.arm)));
  _float_board_text(at, QStringLiteral("ENTRADA DUPLA!"), UIKit::GOLD, 32);
  co_return;
}

rt::Task<> GameScreen::_anim_start_passed(const RulesEvent& e, const GameState&) {
  // The text stands at the start cell of e.owner, not of e.arm. A negative owner falls back to arm
  // 0.
  const QPointF at =
      board_view->cell_center(BoardDefinition::track_key(BoardDefinition::start_global(std::max(0, e.owner))));
  _float_board_text(at, QStringLiteral("FICHA PASSADA: 1 PEÇA POR 6"), WARM_GOLD, 24);
  co_await _wait(0.35 / _multiplier());
}

rt::Task<> GameScreen::_anim_move(const RulesEvent& e, const GameState& final_state) {
  PlayerCard* card = cards.value(e.arm);
  // Another player's spent dice are marked on that player's card before the piece moves. For the
  // local arm nothing is marked here.
  if (!_is_mine(e) && card) card->use_die(e.die, e.die2);
  co_await _animate_move(e, final_state);
}

rt::Task<> GameScreen::_anim_capture(const RulesEvent& e, const GameState& final_state) {
  PieceView* pv = pieces.value(e.piece);
  if (!pv) co_return;
  const double u = board_view->unit;
  // A piece is in _destroyed when _capture_slam shattered and hid it during the move. Its capture
  // event then only brings it back at its base; the burst, shake and flight below are for captures
  // without a slam. The id is removed so that the piece's next capture is judged afresh.
  if (_destroyed.contains(e.piece)) {
    // Popped up at its base after a slam shattered it: nothing awaited.
    _destroyed.remove(e.piece);
    const QPointF base = _piece_base(final_state, e.piece);
    pv->set_position(base);
    pv->set_rest(base, false);
    pv->set_scale(QSizeF(0.1, 0.1));
    // Shown only after position, rest and scale are set, so it does not flash at full size on the
    // cell where it was crushed.
    pv->show();
    const double pop = _c(QStringLiteral("animation.piece.respawn_pop"));
    rt::TweenRef tw = pv->create_tween();
    if (tw) {
      const auto get = [pv] { return pv->scale(); };
      const auto set = [pv](const QSizeF& s) { pv->set_scale(s); };
      // Grows to 1.15 and settles to 1 in half that time, so a pop of 0.2 takes 0.3 s in all. This
      // time is not divided by the multiplier, and the handler returns while the tween still runs.
      tw->tween_property<QSizeF>(get, set, QSizeF(1.15, 1.15), pop, pv)
          .set_trans(rt::Trans::BACK)
          .set_ease(rt::Ease::OUT);
      tw->tween_property<QSizeF>(get, set, QSizeF(1, 1), pop / 2, pv);
    }
    _fire(QStringLiteral("PIECE_SPAWN"), {{"volume", 0.4}, {"no_haptic", true}});
    co_return;
  }
  // Taken before the shake and the flight, so all the effects mark the place of the capture.
  const QPointF at = pv->position();
  Fx::burst(_fx_parent(), at, {pv->color(), QColor(Qt::white), UIKit::GOLD}, 22, 280, 0.2 * u);
  Fx::ring(_fx_parent(), at, QColor(Qt::white), 2.2 * u);
  _feel(QStringLiteral("PIECE_CAPTURED"), e.arm, {}, pv->arm());
  _shake_board(_c(QStringLiteral("animation.flow.shake_capture")));
  _float_board_text(at, QStringLiteral("CAPTURADA!"), WARM_GOLD, 30);
  co_await pv->shake(0.18 * u, _c(QStringLiteral("animation.piece.capture_shake")));
  // Height keys count in board units, so the arc scales with the board: a height of 2 with a unit
  // of 40 rises 80. The flight begins once the shake has ended; the shake's duration is not
  // divided by the multiplier.
  co_await pv->fly_to(_piece_base(final_state, e.piece),
                      _c(QStringLiteral("animation.piece.capture_duration")) / _multiplier(),
                      _c(QStringLiteral("animation.piece.capture_height")) * u);
}

rt::Task<> GameScreen::_anim_prison(const RulesEvent& e, const GameState& final_state) {
  PieceView* pv = pieces.value(e.piece);
  if (!pv) co_return;
  const double u = board_view->unit;
  const int arm = e.arm;
  const QPointF at = pv->position();
  _feel(QStringLiteral("PIECE_PRISONED"), arm, {}, pv->arm());
  Fx::ring(_fx_parent(), at, UIKit::RED, 2.5 * u);
  Fx::ring(_fx_parent(), at, QColor::fromRgbF(0.75f, 0.8f, 0.9f), 1.4 * u);
  _float_board_text(at, QStringLiteral("PRESA!"), PRISON_RED, 34);
  _shake_board(_c(QStringLiteral("animation.flow.shake_prison")));
  // The earlier prisoners make room for the new one.
  const ConstPieceList held = final_state.prisoners_held_by(arm);
  // Seats come from `final_state`, which normally lists the new prisoner already. With held ids
  // {3, 8} and piece 8 arriving, piece 3 moves to seat 0 of 2 and piece 8 flies to seat 1 of 2. If
  // the piece is not in that list, k stays 0.
  int k = 0;
  for (int i = 0; i < held.size(); ++i) {
    if (held[i]->id == e.piece) {
      k = i;
      continue;
    }
    if (PieceView* other = pieces.value(held[i]->id))
      other->set_rest(board_view->prison_slot(arm, i, held.size()), true);
  }
  QMap<int, int> counts;
  counts.insert(arm, held.size());
  // Set before the flight, so the board already knows the new total when the piece arrives.
  board_view->set_prison_counts(counts);
  co_await pv->fly_to(board_view->prison_slot(arm, k, held.size()),
                      _c(QStringLiteral("animation.piece.prison_duration")) / _multiplier(),
                      _c(QStringLiteral("animation.piece.prison_height")) * u);
}

rt::Task<> GameScreen::_anim_release(const RulesEvent& e, const GameState&) {
  // Only the text and the sparks belong to this event; the flight to the base is the RELEASE
  // branch of _animate_move.
  if (PieceView* pv = pieces.value(e.piece)) {
    const QPointF at = pv->position();
    _float_board_text(at, QStringLiteral("LIBERTADA!"), MINT, 32);
    Fx::burst(_fx_parent(), at, {MINT, QColor(Qt::white), pv->color()}, 16, 220, 0.16 * board_view->unit, true);
  }
  co_return;
}

rt::Task<> GameScreen::_anim_block(const RulesEvent& e, const GameState&) {
  const bool created = e.type == EventType::BLOCK_CREATED;
  const double u = board_view->unit;
  const QPointF at = board_view->cell_center(e.at.text());
  // The event's type name doubles as the feedback key, so renaming a type changes which feedback
  // is looked up.
  _feel(RulesEvent::type_name(e.type), e.arm);
  Fx::ring(_fx_parent(), at, created ? CosmeticsManager::color_of(std::max(0, e.arm)) : UIKit::GOLD,
           (created ? 1.8 : 2.0) * u);
  _float_board_text(at, created ? QStringLiteral("BLOQUEIO!") : QStringLiteral("ATRAVESSOU!"),
                    created ? QColor(Qt::white) : UIKit::GOLD, 30);
  co_return;
}

rt::Task<> GameScreen::_anim_world_loop(const RulesEvent& e, const GameState&) {
  const double u = board_view->unit;
  _feel(QStringLiteral("WORLD_LOOP"), e.arm);
  _show_banner(QStringLiteral("GIRAR O MUNDO!"), CYAN, _c(QStringLiteral("animation.flow.banner_world_loop")));
  if (PieceView* pv = pieces.value(e.piece)) {
    Fx::ring(_fx_parent(), pv->position(), CYAN, 3.0 * u);
    // The lap count comes from the event rather than from `final_state`, which may already be
    // further on.
    pv->set_laps(e.laps);
  }
  // A second ring around the middle of the board, sized by the board instead of the unit: 360 for
  // a board 800 wide. It appears even if the piece has no view.
  Fx::ring(_fx_parent(), board_view->board_rect().center(), QColor::fromRgbF(0.13f, 0.83f, 0.93f, 0.5f),
           0.45 * board_view->board_rect().width());
  co_return;
}

rt::Task<> GameScreen::_anim_home_entry(const RulesEvent& e, const GameState&) {
  if (PieceView* pv = pieces.value(e.piece)) {
    _float_board_text(pv->position(), QStringLiteral("ENTROU!"), QColor(Qt::white), 26);
    _feel(QStringLiteral("FINAL_PATH_ENTERED"), e.arm);
    Fx::burst(_fx_parent(), pv->position(), {lightened(pv->color(), 0.5), QColor(Qt::white)}, 10, 140,
              0.12 * board_view->unit, true);
  }
  co_return;
}

rt::Task<> GameScreen::_anim_finish(const RulesEvent& e, const GameState&) {
  // The leap onto the last cell and its explosion are played by _finish_jump during the move; this
  // adds only the glow and the text.
  if (PieceView* pv = pieces.value(e.piece)) {
    pv->pulse_glow();
    _float_board_text(pv->position(), QStringLiteral("CONCLUÍDA!"), UIKit::GOLD, 32);
  }
  co_return;
}

rt::Task<> GameScreen::_anim_step_bonus(const RulesEvent& e, const GameState&) {
  const int steps = e.steps;
  _feel(QStringLiteral("STEP_BONUS"), e.arm);
  const QString text = e.kind == QLatin1String("CAPTURE") ? QStringLiteral("+%1 CASAS — CAPTUROU!").arg(steps)
                                                          : QStringLiteral("+%1 CASAS — PEÇA EM CASA!").arg(steps);
  _float_screen_text(_tray_point(10), text, UIKit::GOLD, 30);
  // The bonus joins the pool as one more value to play. With {5, 3} and 20 steps a card shows {5,
  // 3, 20} with the flags {false, false, true}. The push also guarantees that bonus.back() exists.
  _pool_vals.push_back(steps);
  if (_is_mine(e)) {
    tray->add_bonus_chip(steps, e.die);
  } else if (PlayerCard* card = cards.value(e.arm)) {
    std::vector<bool> bonus(_pool_vals.size(), false);
    bonus.back() = true;
    card->show_dice(_pool_vals, std::vector<bool>(_pool_vals.size(), false), bonus);
  }
  co_return;
}

rt::Task<> GameScreen::_anim_bonus(const RulesEvent& e, const GameState&) {
  _feel(QStringLiteral("REROLL"), e.arm);
  QString text;
  const bool accumulate = e.kind == QLatin1String("REROLL_ACCUMULATE");
  if (accumulate) {
    text = QStringLiteral("REPETE! GIRA %1")
               .arg(e.dice == 2 ? QStringLiteral("OS DOIS DADOS") : QStringLiteral("MAIS UM DADO"));
  } else if (e.kind == QLatin1String("DOUBLE_ROLL_BONUS")) {
    text = QStringLiteral("DUPLO! LANÇA DE NOVO");
  } else {
    text = QStringLiteral("SAIU 6! RELANÇA O DADO");
  }
  _float_screen_text(_tray_point(0.001), text, UIKit::GOLD, 30);
  // An accumulating reroll adds to the values on display, so they stay. The other kinds start
  // over, and the pool and the dice are cleared together.
  if (!accumulate) {
    _pool_vals.clear();
    _clear_all_dice();
  }
  co_return;
}

rt::Task<> GameScreen::_anim_player_done(const RulesEvent& e, const GameState& final_state) {
  const int arm = e.arm;
  PlayerCard* card = cards.value(arm);
  // Fills in the rank only when the card has none yet. It is the position in the finishing order
  // plus one: with placements {2, 0, 3}, arm 3 gets rank 3. An arm missing from the list leaves
  // the rank unchanged.
  if (card && card->rank <= 0) {
    const auto it = std::find(final_state.placements.begin(), final_state.placements.end(), arm);
    if (it != final_state.placements.end()) card->rank = static_cast<int>(it - final_state.placements.begin()) + 1;
    card->queue_redraw();
  }
  // `hold` stays undivided because _show_banner divides it, whereas `pause` goes to _wait and is
  // divided here.
  const double hold = _c(QStringLiteral("animation.flow.banner_placement"));
  const double pause = _c(QStringLiteral("animation.flow.placement_pause")) / _multiplier();
  _show_banner(QStringLiteral("%1 TERMINOU!").arg(_name_of(final_state, arm)), UIKit::GOLD, hold);
  if (final_state.helps_partner(arm) && final_state.phase != MATCH_OVER) {
    // Without this pause the second banner would replace the first at once, since _show_banner
    // kills the running tween.
    co_await _wait(pause);
    _show_banner(QStringLiteral("AGORA JOGA COM AS PEÇAS DO PARCEIRO"), UIKit::GOLD, hold);
  }
  co_await _wait(pause);
}

rt::Task<> GameScreen::_anim_team_win(const RulesEvent& e, const GameState&) {
  // One member of the winning team is enough, because _is_local_side also accepts the partner. An
  // empty list counts as a loss.
  const bool won = !e.list.empty() && _is_local_side(e.list.front());
  const double hold = _c(QStringLiteral("animation.flow.banner_placement"));
  if (won) {
    _show_banner(QStringLiteral("A TUA EQUIPA GANHOU!"), UIKit::GOLD, hold);
  } else {
    _show_banner(QStringLiteral("A OUTRA EQUIPA GANHOU"), SOFT_RED, hold);
  }
  _music(QStringLiteral("victory"));
  _announce_outcome(won ? QStringLiteral("MATCH_WON") : QStringLiteral("MATCH_LOST"));
  if (won) _confetti();
  co_await _wait(_c(QStringLiteral("animation.flow.placement_pause")) / _multiplier());
}

rt::Task<> GameScreen::_anim_placement(const RulesEvent& e, const GameState& final_state) {
  const int rank = e.rank;
  // In a team match a single placement only updates the card; banner, music and outcome come with
  // _anim_team_win.
  if (final_state.is_team_match()) {
    if (PlayerCard* card = cards.value(e.arm)) {
      card->rank = rank;
      card->queue_redraw();
    }
    co_return;
  }
  const bool mine = _is_mine(e);
  _show_banner(QStringLiteral("%1º LUGAR: %2").arg(rank).arg(_name_of(final_state, e.arm)), UIKit::GOLD,
               _c(QStringLiteral("animation.flow.banner_placement")));
  // For the local player rank 1 is a win, rank 2 has its own announcement and later ranks count as
  // lost. The confetti below falls for any own placement.
  if (mine && rank == 1) {
    _music(QStringLiteral("victory"));
    _announce_outcome(QStringLiteral("MATCH_WON"));
  } else if (mine) {
    _announce_outcome(rank == 2 ? QStringLiteral("PLACE_SECOND") : QStringLiteral("MATCH_LOST"));
  }
  if (mine) _confetti();
  co_await _wait(_c(QStringLiteral("animation.flow.placement_pause")) / _multiplier());
}

rt::Task<> GameScreen::_anim_turn_skipped(const RulesEvent& e, const GameState&) {
  const QString text =
      e.reason == QLatin1String("timeout") ? QStringLiteral("TEMPO ESGOTADO") : QStringLiteral("TURNO PASSADO");
  _float_screen_text(status_label->rect().center(), text, SOFT_RED, 30);
  co_return;
}

rt::Task<> GameScreen::_anim_player_abandoned(const RulesEvent& e, const GameState& final_state) {
  _show_banner(QStringLiteral("%1 ABANDONOU").arg(_name_of(final_state, e.arm)), SOFT_RED,
               _c(QStringLiteral("animation.flow.banner_abandon")));
  co_return;
}

rt::Task<> GameScreen::_anim_player_status(const RulesEvent& e, const GameState&) {
  if (PlayerCard* card = cards.value(e.arm)) {
    card->connection = e.connection;
    card->queue_redraw();
  }
  co_return;
}

rt::Task<> GameScreen::_anim_match_end(const RulesEvent&, const GameState& final_state) {
  // The cast yields null for any other kind of source, so only local matches are tracked.
  if (qobject_cast<LocalMatchSource*>(source) && _services.analytics) {
    _services.analytics->track(QStringLiteral("ai_match_completed"),
                               {{"mode", "training"}, {protocol::field::MATCH_ID, source->match_id}});
  }
  const PlayerData* me = final_state.player_by_arm(local_arm);
  // Ranks 1 and 2 were announced by _anim_placement and team results by _anim_team_win. This
  // catches a local player who reaches the end without an announcement, for instance one still
  // unplaced, and the flag prevents a second one.
  if (me && me->rank != 1 && me->rank != 2 && !final_state.is_team_match() && !_outcome_announced) {
    _music(QStringLiteral("victory"));
    _announce_outcome(QStringLiteral("MATCH_LOST"));
  }
  // The results open only after this pause, as the last step of the match's animation.
  co_await _wait(_c(QStringLiteral("animation.flow.match_end_pause")) / _multiplier());
  _show_results(final_state);
}

// ---- Moves ----

rt::Task<> GameScreen::_animate_move(RulesEvent e, const GameState& final_state) {
  const int piece_id = e.piece;
  PieceView* pv = pieces.value(piece_id);
  if (!pv) co_return;
  const double m = _multiplier();
  const double u = board_view->unit;
  const int arm = e.arm;
  const QString to = e.to.text();
  if (match_camera) match_camera->follow(pv);
  pv->set_selected(false);
  const QJsonObject skin = _piece_skin(pv);
  const QString audio_profile = skin.value(QStringLiteral("audio_profile")).toString();
  const QString haptic_profile = skin.value(QStringLiteral("haptic_profile")).toString();
  const QJsonObject profiles{{"profile", audio_profile}, {"haptic_profile", haptic_profile}};

  // Entering is a single flight to the start cell, with no hops and no captures handled here;
  // e.path is not read.
  if (e.move_kind == MoveType::ENTER) {
    _feel(QStringLiteral("PIECE_SPAWN"), arm, profiles);
    const QPointF cell = board_view->cell_center(to);
    co_await pv->fly_to(cell, _c(QStringLiteral("animation.piece.enter_duration")) / m,
                        _c(QStringLiteral("animation.piece.enter_height")) * u);
    _feel(QStringLiteral("PIECE_LANDED"), arm, profiles);
    settle_squash(pv, 1.0, 0.2);
    Fx::ring(_fx_parent(), cell, pv->color(), 1.5 * u);
    co_return;
  }
  if (e.move_kind == MoveType::RELEASE) {
    _feel(QStringLiteral("PIECE_RELEASED"), arm);
    co_await pv->fly_to(_piece_base(final_state, piece_id), _c(QStringLiteral("animation.piece.release_duration")) / m,
                        _c(QStringLiteral("animation.piece.release_height")) * u);
    co_return;
  }

  // A walk.
  std::vector<QPointF> points;
  for (const CellKey& k : e.path) points.push_back(board_view->cell_center(k.text()));
  const GameConfig* cfg = config();
  const int long_cells = cfg ? cfg->i(QStringLiteral("animation.piece.long_move_cells"), 6) : 6;
  // Only walks above the limit change pace: with a limit of 6, six cells keep the normal hop and
  // seven use the factor. A step of 0.2 and a factor of 0.6 give hops of 0.12 s at multiplier 1.
  const bool long_walk = static_cast<int>(points.size()) > long_cells;
  double hop = _c(QStringLiteral("animation.piece.step_duration")) / m;
  if (long_walk) hop *= _c(QStringLiteral("animation.piece.long_move_factor"));
  const std::vector<int>& captures = e.list;
  const bool finishes = to.startsWith(QLatin1Char('H')) && to.endsWith(QLatin1String("_10"));
  // The last cell of a finishing or capturing move is leapt onto, not walked. A capture five cells
  // away takes four hops and a slam; one cell away `walked` is empty, last_walked is -1 and only
  // the leap remains. The check for points protects pop_back, which is undefined on an empty
  // vector.
  const bool special = (finishes || !captures.empty()) && !points.empty();
  std::vector<QPointF> walked = points;
  if (special) walked.pop_back();
  const int last_walked = static_cast<int>(walked.size()) - 1;
  // Moves of the other side sound at three quarters of the volume; the partner's pieces count as
  // the local side.
  const double volume = !state || _is_local_side(pv->arm()) ? 1.0 : 0.75;

  // Each landing: the last of a plain walk lands, the others step.
  const QMetaObject::Connection hook = connect(pv, &PieceView::hop_landed, this, [=, this](int i) {
    // On a plain walk of four cells, hops 0 to 2 step and hop 3 lands. Before a leap each hop is a
    // step, because the leap brings its own landing feedback.
    if (!special && i == last_walked) {
      _feel(QStringLiteral("PIECE_LANDED"), arm, profiles);
    } else if (GameFeel* f = feel()) {
      f->step(i, {{"profile", audio_profile}, {"volume", volume}, {"haptic_profile", haptic_profile}});
    }
  });
  _feel(QStringLiteral("PIECE_MOVE_START"), arm, profiles);
  const QString move_sound = skin.value(QStringLiteral("move_sound")).toString();
  if (!move_sound.isEmpty()) {
    if (AudioManager* a = audio()) {
      // The skin's sound plays on top of the move-start feedback. A step volume of 0.5 for an
      // opposing piece gives 0.5 * 1.4 * 0.75 = 0.525; without a config it is 0.
      const double step_volume = cfg ? cfg->f(QStringLiteral("audio.step_volume"), 0.0) : 0.0;
      if (SoundRef sound = a->stream(move_sound)) {
        a->play_stream(sound, Fx::random()->uniform(0.95, 1.05), step_volume * 1.4 * volume, QStringLiteral("Pieces"));
      }
    }
  }
  if (!walked.empty()) {
    co_await pv->hop_along(walked, hop, _c(QStringLiteral("animation.piece.step_pause")) / m);
  }
  // The connection belongs to this walk only. Left in place, it would fire again on the piece's
  // next move and double its steps.
  disconnect(hook);
  // Finishing takes precedence: a move that reaches the last cell uses the finish leap even if its
  // capture list is not empty.
  if (finishes && !points.empty()) {
    co_await _finish_jump(pv, points.back());
  } else if (special) {
    co_await _capture_slam(pv, points.back(), captures);
  }
}

rt::Task<> GameScreen::_capture_slam(PieceView* pv, QPointF target, std::vector<int> victims) {
  const double m = _multiplier();
  const double u = board_view->unit;
  // The camera frames the mover, the landing and the victims, before and after the leap.
  const auto frame_capture = [this, pv, target, victims] {
    // This test also guards the use of match_camera below. Positions are read anew on each call,
    // so the second framing sees the mover where it landed.
    if (!_dynamic_camera()) return;
    QList<QPointF> points{_piece_board_pos(pv), target};
    for (const int id : victims)
      if (PieceView* vv = pieces.value(id)) points << _piece_board_pos(vv);
    match_camera->event_focus(points, QStringLiteral("captura"));
  };
  frame_capture();
  _feel(QStringLiteral("PIECE_CAPTURE_LEAP"), pv->arm());
  co_await pv->fly_to(target, _c(QStringLiteral("animation.piece.slam_duration")) / m,
                      _c(QStringLiteral("animation.piece.slam_height")) * u);
  frame_capture();
  // Keeps the arm of the last victim that has a view, or -1 if none has. The feedback is sent once
  // per slam, not once per victim.
  int victim_arm = -1;
  for (const int id : victims)
    if (PieceView* vv = pieces.value(id)) victim_arm = vv->arm();
  _feel(QStringLiteral("PIECE_CAPTURED"), pv->arm(), {}, victim_arm);
  auto* local = qobject_cast<LocalMatchSource*>(source);
  // The extra vibration is for a local player whose own piece was crushed. On a shared device or
  // for a spectator the victim is not necessarily the person holding it.
  if (victim_arm == local_arm && !(local && local->hotseat) && !is_spectating())
    HapticSystem::play(QStringLiteral("CRUSHED"));
  settle_squash(pv, 1.6, 0.22);
  _shake_board(_c(QStringLiteral("animation.flow.shake_slam")));
  for (const int id : victims) {
    PieceView* vv = pieces.value(id);
    if (!vv) continue;
    // Tells _anim_capture that this piece is already gone, so its event pops it up at the base
    // instead of playing a second capture. The view is only hidden, not deleted, because that
    // handler needs it again.
    _destroyed.insert(vv->piece_id());
    Fx::shatter(_fx_parent(), vv->position(), vv->color(), u);
    vv->hide();
  }
  QColor white(Qt::white);
  white.setAlphaF(0.9f);
  Fx::ring(_fx_parent(), target, white, 2.4 * u);
  _float_board_text(target, QStringLiteral("ESMAGADA!"), WARM_GOLD, 32);
  co_await _wait(_c(QStringLiteral("animation.piece.slam_pause")) / m);
}

rt::Task<> GameScreen::_finish_jump(PieceView* pv, QPointF target) {
  const double m = _multiplier();
  const double u = board_view->unit;
  // The dynamic camera frames the finish; the classic one zooms onto it while the piece leaps.
  const bool dynamic = _dynamic_camera();
  if (dynamic) match_camera->event_focus({_piece_board_pos(pv), target}, QStringLiteral("finalização"));
  const double zoom = _c(QStringLiteral("animation.piece.finish_zoom"));
  // A zoom key of 0 or less turns the effect off, and the dynamic camera excludes it because it
  // does its own framing.
  const bool zooming = zoom > 0 && !dynamic;
  BoardView* bv = board_view;
  const auto get_scale = [bv] { return bv->scale(); };
  const auto set_scale = [bv](const QSizeF& s) { bv->set_scale(s); };
  if (zooming) {
    // Any earlier zoom is reset first, as this tween writes the same board scale. With the pivot
    // on the target, the finishing cell keeps its place while the board grows around it.
    reset_zoom(false);
    bv->set_pivot_offset(target);
    rt::TweenRef in = bv->create_tween();
    if (in) {
      in->tween_property<QSizeF>(get_scale, set_scale, QSizeF(zoom, zoom),
                                 _c(QStringLiteral("animation.piece.finish_zoom_in")) / m, bv)
          .set_trans(rt::Trans::QUAD)
          .set_ease(rt::Ease::OUT);
    }
  }
  // The zoom-in was not awaited, so it runs beside this leap; the landing effects start only when
  // the flight has ended.
  co_await pv->fly_to(target, _c(QStringLiteral("animation.piece.finish_duration")) / m,
                      _c(QStringLiteral("animation.piece.finish_height")) * u);
  _feel(QStringLiteral("PIECE_FINISHED"), pv->arm());
  settle_squash(pv, 1.4, 0.25);
  Fx::explosion(_fx_parent(), target, u);
  // The shake moves the board's position while the zoom changes its scale, so the two can overlap.
  _shake_board(_c(QStringLiteral("animation.flow.shake_finish")));
  co_await _wait(_c(QStringLiteral("animation.piece.finish_pause")) / m);
  if (zooming) {
    rt::TweenRef out = bv->create_tween();
    if (out) {
      out->tween_property<QSizeF>(get_scale, set_scale, QSizeF(1, 1),
                                  _c(QStringLiteral("animation.piece.finish_zoom_out")) / m, bv)
          .set_trans(rt::Trans::QUAD)
          .set_ease(rt::Ease::IN_OUT);
      // Waited for so that the pivot is cleared only at scale 1; moving it while the board is
      // enlarged would make the board jump.
      co_await rt::finished(out);
    }
    // Set outright so that the board ends at exactly scale 1 even if no tween could be created.
    bv->set_scale(QSizeF(1, 1));
    bv->set_pivot_offset(QPointF());
  }
}

}  // namespace zbk
