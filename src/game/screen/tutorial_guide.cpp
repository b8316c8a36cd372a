// The tutorial's step engine: lessons and steps in order, the pauses between
// a finished step and the next card, and the per-frame test of whether the
// current step is done.
#include "game/screen/tutorial_guide.h"

#include "core/gift_catalog.h"
#include "game/screen/game_screen.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"

namespace zbk {

TutorialGuide::TutorialGuide(GameScreen* screen, TutorialMatchSource* source) : gs(screen), src(source) {
  set_name(QStringLiteral("tutorial_guide"));
  set_meta(QStringLiteral("design_element"), QStringLiteral("tutorial_guide"));
  set_anchors_and_offsets_preset(Preset::FULL_RECT);
  set_z_as_relative(false);
  set_z_index(Z);
  set_process(true);
}

TutorialGuide::~TutorialGuide() = default;

void TutorialGuide::enter_tree() {
  rt::Control::enter_tree();
  // Entering the tree again must not rebuild the lessons or connect the hint a second time.
  if (_started) return;
  _started = true;
  lessons = build_lessons();
  if (src) {
    connect(src, &MatchSource::notice, this, [this](const QString& kind, const QJsonObject&) {
      if (kind == QLatin1String("tutorial_hint")) shake_hint();
    });
  }
  // Deferred so that the first lesson starts after the tree entry has completed.
  call_deferred([this] { next_lesson(); });
}

bool TutorialGuide::screen_idle() const {
  return gs && gs->is_idle();
}

// Null before the first step of a lesson, when _step is -1, and after the tutorial is done. The
// pointer leads into _steps, which next_lesson replaces, so do not keep it across next_step.
const TutorialStep* TutorialGuide::current_step() const {
  if (_done || _lesson < 0 || _step < 0 || _step >= static_cast<int>(_steps.size())) return nullptr;
  return &_steps[static_cast<size_t>(_step)];
}

// ---- Lessons and steps ----

void TutorialGuide::next_lesson() {
  if (_done) return;
  // 1.
  _lesson += 1;
  if (_lesson >= static_cast<int>(lessons.size())) {
    finish();
    return;
  }
  // 2.
  const TutorialLesson& lesson = lessons[static_cast<size_t>(_lesson)];
  // Listeners get numbers counted from 1, and hear of the lesson before the source is set up for
  // it.
  emit lesson_starting(_lesson + 1);
  if (src) src->setup_lesson(lesson.setup, lesson.rolls, lesson.world_loop, lesson.turn);
  // 3.
  _steps = lesson.steps;
  _step = -1;
  const int at = _lesson;
  // By the time this runs, something else may have moved on to another lesson or already begun a
  // step; the two tests then drop the call, which would otherwise skip a step.
  call_deferred([this, at] {
    if (at == _lesson && _step == -1) next_step();
  });
}

void TutorialGuide::next_step() {
  if (_done) return;
  // 1.
  close_card();
  // 2.
  _step += 1;
  // Past the last step control goes to next_lesson, so a lesson without steps simply passes on to
  // the next one.
  if (_step >= static_cast<int>(_steps.size())) {
    next_lesson();
    return;
  }
  _steps_run += 1;
  // 3.
  const TutorialStep& step = _steps[static_cast<size_t>(_step)];
  _waiting = false;
  // Only a move step releases the automatic play; it has to be set before the interaction is
  // refreshed below.
  if (src) src->hold_auto = step.kind != QLatin1String("move");
  emit step_started(_lesson + 1, _step + 1, step.kind);
  // 4.
  if (step.kind == QLatin1String("card")) {
    // A card leaves _waiting false, so step_frame never ends it by polling.
    show_card(step.title, step.text);
  } else if (step.kind == QLatin1String("roll")) {
    // Remembers how many rolls came before: with 3 seen at the start, the step is done at the
    // fourth.
    _rolls_at = src ? static_cast<int>(src->seen.count(QStringLiteral("ROLL_RESULT"))) : 0;
    show_hint(step.text);
    _waiting = true;
  } else if (step.kind == QLatin1String("move")) {
    if (src) src->require = step.require;
    // A forced move is reconsidered under the new requirement.
    if (screen_idle()) gs->_refresh_interaction();
    show_hint(step.text);
    _waiting = true;
  } else {
    show_hint(step.text);
    _waiting = true;
  }
  // The step's hole and hint are in place from its first drawn frame.
  if (step.kind != QLatin1String("card")) update_focus(step);
}

void TutorialGuide::finish() {
  if (_done) return;
  // Set first so a nested call returns at once; the signal goes out last, when card, hint and hole
  // are already gone.
  _done = true;
  _hole = QRectF();
  _allow.clear();
  close_card();
  _clear_hint_panel();
  queue_redraw();
  emit finished();
}

// ---- Every frame ----

void TutorialGuide::process(double dt) {
  step_frame(dt);
}

void TutorialGuide::step_frame(double dt) {
  // 1-2.
  _t += dt;
  // The card follows its own size (wrapped text settles after the first layout).
  if (_card_panel) _place_card();
  const TutorialStep* step = current_step();
  if (!step) {
    queue_redraw();
    return;
  }
  // 3. A pause: nothing to see, and every touch taken unless a popup is open.
  if (_hold > 0) {
    _hold -= dt;
    _hole = QRectF();
    _allow.clear();
    queue_redraw();
    if (_hold <= 0) {
      // If the screen is still busy when the pause runs out, a further REWAIT is waited instead of
      // cutting into its animation. _hold is zeroed before next_step so the new step does not
      // start paused.
      if (screen_idle()) {
        _hold = 0;
        next_step();
      } else {
        _hold = REWAIT;
      }
    }
    return;
  }
  // 4.
  update_focus(*step);
  queue_redraw();
  // 5.
  if (!_waiting || !screen_idle()) return;
  // 6-7.
  if (!step_done(*step)) return;
  _waiting = false;
  const bool last = _step + 1 >= static_cast<int>(_steps.size());
  // The end of a lesson counts as a card, so it gets the same pause. A move followed by a card
  // waits HOLD_AFTER_MOVE, while a move followed by a roll goes on at once.
  const QString next_kind = last ? QStringLiteral("card") : _steps[static_cast<size_t>(_step + 1)].kind;
  double pause = 0;
  if (next_kind == QLatin1String("card")) {
    if (step->kind == QLatin1String("move")) pause = HOLD_AFTER_MOVE;
    if (step->kind == QLatin1String("roll")) pause = HOLD_AFTER_ROLL;
  }
  if (pause > 0) {
    _hold = pause;
    // The finished move step had released automatic play; it is held again so nothing plays itself
    // during the pause.
    if (src) src->hold_auto = true;
    hide_hint();
  } else {
    next_step();
  }
}

bool TutorialGuide::step_done(const TutorialStep& step) {
  if (step.kind == QLatin1String("roll")) {
    // Without a match no roll can ever arrive, so the step counts as done rather than blocking the
    // tutorial.
    if (!src || !src->mm) return true;
    if (src->seen.count(QStringLiteral("ROLL_RESULT")) > _rolls_at) return true;
    // Also done when the match has left the rolling phase or the turn has ended, even if no new
    // result was counted.
    return src->mm->state.phase != AWAIT_ROLL || src->turn_over();
  }
  // A step without an until condition is never done by this test.
  if (step.kind == QLatin1String("move") || step.kind == QLatin1String("wait")) return step.until && step.until(*this);
  return false;
}

// ---- Conditions and highlights ----

bool TutorialGuide::gifts_possible() {
  const GameConfig* c = GameConfig::instance();
  // A missing configuration does not forbid gifts; the catalogue then decides alone.
  if (c && !c->flag(QStringLiteral("show_gifts"))) return false;
  return !GiftCatalog::available().isEmpty();
}

bool TutorialGuide::gift_done() const {
  // Without a gift slot or a gift to pick the player could never end the step.
  return (src && src->gift_sent) || !gifts_possible();
}

QList<int> TutorialGuide::pieces_at_home() const {
  QList<int> ids;
  if (!src || !src->mm) return ids;
  for (const PieceData* p : src->mm->state.pieces_in_state(0, OUTSIDE)) ids << p->id;
  return ids;
}

QList<int> TutorialGuide::movable_pieces() const {
  QList<int> ids;
  if (!src || !src->mm || src->mm->state.phase != AWAIT_MOVE) return ids;
  // A piece that can use several dice yields several moves but is listed once, in the order first
  // met.
  for (const LegalMove& m : src->mm->legal_moves())
    if (!ids.contains(m.piece)) ids << m.piece;
  return ids;
}

}  // namespace zbk
