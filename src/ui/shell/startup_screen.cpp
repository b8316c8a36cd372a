/*
 * Polls art and sounds once a frame, turns them into a progress figure and decides when the launch
 * screen may close. process() calls _step(), which runs on two clocks: _art_wait counts real time
 * and drives the time limits, while elapsed is capped per frame, waits for the art and drives the
 * branding, bar and tips. The painting code reads the state left here, mainly loading, art_ready,
 * progress and elapsed. server_ready() can run an extra _step() between frames, and finish() is
 * the one exit.
 */
#include "ui/shell/startup_screen.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "kit/asset_warmup.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/remote_content.h"

namespace zbk {

// These eight names and the five in STAGES make up the 13 of JOB_COUNT. Change a list without the
// constant and progress no longer ends at exactly 1.0.
const QStringList StartupScreen::AUDIO_JOBS = {QStringLiteral("dice_throw"),     QStringLiteral("dice_final_land"),
                                               QStringLiteral("piece_select"),   QStringLiteral("piece_spawn"),
                                               QStringLiteral("piece_land"),     QStringLiteral("step_01"),
                                               QStringLiteral("capture_impact"), QStringLiteral("release_unlock")};

const QStringList StartupScreen::STAGES = {QStringLiteral("branding"), QStringLiteral("loading"),
                                           QStringLiteral("board"), QStringLiteral("equipped"),
                                           QStringLiteral("social")};

const QStringList StartupScreen::TIPS = {
    QStringLiteral("Tira um 6 para colocar uma peça no tabuleiro."),
    QStringLiteral("Quando só há uma jogada possível, tens de a fazer."),
    QStringLiteral("Também podes capturar as peças do teu parceiro."),
    QStringLiteral("Na casa de partida, a peça que lá chegou primeiro é a primeira a ser capturada."),
    QStringLiteral("Podes trocar de dados e de peças durante a partida."),
    QStringLiteral("Entra num clube para jogares com os teus amigos."),
    QStringLiteral("Convida amigos para uma mesa privada através de uma aplicação de mensagens."),
    QStringLiteral("Liga a tua conta Google ou Facebook para não perderes o teu progresso."),
};

namespace {

QString translated(const QString& text) {
  const I18n* i18n = I18n::instance();
  return i18n ? i18n->t(text) : text;
}

}  // namespace

StartupScreen::StartupScreen(Options options) : _options(std::move(options)) {
  set_name(QStringLiteral("StartupScreen"));
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::STOP);
  set_z_as_relative(false);
  set_z_index(DEPTH);
  set_process(true);
  tips = TIPS;
  // The tips are translated once, here, so the painting code draws them as they are and a later
  // language change does not reach them.
  for (QString& t : tips) t = translated(t);
  if (_options.shuffle) {
    _options.shuffle(tips);
  } else {
    std::shuffle(tips.begin(), tips.end(), *QRandomGenerator::global());
  }
  if (const GameConfig* c = _config()) {
    brand_seconds = c->f(QStringLiteral("ui.startup.brand_seconds"), 1.2);
    loading_seconds = c->f(QStringLiteral("ui.startup.loading_seconds"), 1.8);
  }
}

GameConfig* StartupScreen::_config() const {
  return _options.config ? _options.config : GameConfig::instance();
}

bool StartupScreen::_in_preview() const {
  return !preview_stage.isEmpty();
}

void StartupScreen::enter_tree() {
  rt::Control::enter_tree();
  if (const rt::SceneTree* t = tree()) {
    set_position(QPointF(0, 0));
    set_size(t->viewport_size());
  }
}

bool StartupScreen::should_resume(const QJsonObject& data, double now) {
  if (data.value(QStringLiteral("resume_match_id")).toString().isEmpty()) return false;
  // The bound is strict: a match noted 599 s ago resumes, one noted 600 s ago does not. A missing
  // time reads as 0, which is far too old for any present-day clock.
  return now - data.value(QStringLiteral("resume_match_at")).toDouble(0) < RESUME_WINDOW_S;
}

// ---------------------------------------------------------------- the frame

bool StartupScreen::_stage_ready(const QString& stage) const {
  const QSizeF dimensions = size();
  if (_options.stage_ready) return _options.stage_ready(stage, dimensions);
  if (stage == QLatin1String("branding") || stage == QLatin1String("loading"))
    return ui::AssetWarmup::branding(stage, dimensions);
  if (stage == QLatin1String("board")) return ui::AssetWarmup::board();
  if (stage == QLatin1String("equipped")) return ui::AssetWarmup::equipped();
  // Any stage name not matched above lands here, so a new entry in STAGES needs its own branch.
  return ui::AssetWarmup::social();
}

bool StartupScreen::_sound_ready(const QString& name) const {
  if (_options.sound_ready) return _options.sound_ready(name);
  AudioManager* audio = _options.audio ? _options.audio : AudioManager::instance();
  // With no audio manager this stays false, and the sound is then released only by sound_failed or
  // the SOUND_WAIT_S limit in _step().
  return audio && audio->stream(name) != nullptr;
}

bool StartupScreen::_sound_failed(const QString& name) const {
  return _options.sound_failed && _options.sound_failed(name);
}

bool StartupScreen::_downloads_idle() const {
  if (_options.downloads_idle) return _options.downloads_idle();
  const RemoteContent* c = _options.content ? _options.content : RemoteContent::instance();
  return !c || (c->queue().isEmpty() && c->active_downloads() == 0);
}

void StartupScreen::process(double dt) {
  _spin += 3.0 * dt;
  if (finished) return;
  _step(dt);
  queue_redraw();
}

// The order of the steps matters. Step 2 still sees the loading flag of the previous call, because
// step 7 sets it only after the clock has moved, and the finish test needs the progress and flag
// of this call.
void StartupScreen::_step(double dt) {
  // 1. Real time since shown.
  _art_wait += dt;
  // 2. The art of the stage that shows.
  art_ready = _stage_ready(loading || resume_only ? QStringLiteral("loading") : QStringLiteral("branding"));
  // 3. The five art stages.
  for (const QString& stage : STAGES) {
    if (_stage_ready(stage)) {
      _prepared.insert(stage);
    } else {
      // A stage that stops being ready, for example after a resize, is taken out again, so
      // progress can fall as well as rise.
      _prepared.erase(stage);
    }
  }
  // 4. One sound a frame; one that failed or keeps us waiting too long counts as done.
  if (_audio_done < AUDIO_JOBS.size()) {
    const QString& name = AUDIO_JOBS[_audio_done];
    // The wait is timed for each sound from its first request, with -1 meaning not asked yet.
    // Sounds go one after another, so two that never load take about 24 s and a third runs into
    // GIVE_UP_S.
    if (_audio_asked_at < 0) _audio_asked_at = _art_wait;
    if (_sound_ready(name) || _sound_failed(name) || _art_wait - _audio_asked_at >= SOUND_WAIT_S) {
      ++_audio_done;
      _audio_asked_at = -1.0;
    }
  }
  // 5.
  progress = double(_prepared.size() + _audio_done) / JOB_COUNT;
  // 6. The screen's own clock, never more than a step a frame.
  if (art_ready || _art_wait >= ART_WAIT_S) elapsed += std::min(std::max(dt, 0.0), STEP_CAP);
  // 7.
  loading = _in_preview() ? preview_stage == QLatin1String("loading") : resume_only || elapsed >= brand_seconds;
  // 8. The admin preview only redraws.
  if (_in_preview()) return;
  // 9. Nothing left that could still arrive.
  _offline_fallback =
      _art_wait >= ART_WAIT_S && progress < 1.0 && _downloads_idle() && _audio_done >= AUDIO_JOBS.size();
  // 10. Finish, or give up past GIVE_UP_S whatever is pending.
  const bool timed = resume_only || elapsed >= brand_seconds + loading_seconds;
  // The fallback lets missing art pass: if downloads are idle and all sounds are done at 12 s, the
  // screen can close then instead of at 30 s.
  const bool warm = progress >= 1.0 || _offline_fallback;
  const bool answered = !resume_only || resume_confirmed || _art_wait >= RESUME_WAIT_S;
  if ((loading && timed && warm && answered) || _art_wait >= GIVE_UP_S) finish();
}

void StartupScreen::server_ready() {
  resume_confirmed = true;
  // A zero step rechecks everything without moving either clock, so `completed` may be emitted
  // before this call returns.
  if (resume_only && !finished && !_in_preview()) _step(0.0);
}

void StartupScreen::finish() {
  if (finished) return;
  // Set before the signal, so a slot that calls finish() again returns at once.
  finished = true;
  emit completed();
  queue_free();
}

double StartupScreen::bar_fraction() const {
  if (resume_only || _in_preview()) return progress;
  // With 1.2 s and 1.8 s, elapsed 2.1 gives 0.5, and that wins over a progress of 10/13. The 0.1
  // floor prevents a division by zero when loading_seconds is set to 0.
  const double timed = std::clamp((elapsed - brand_seconds) / std::max(loading_seconds, 0.1), 0.0, 1.0);
  return std::min(progress, timed);
}

int StartupScreen::tip_index() const {
  if (tips.isEmpty()) return -1;
  // The clock includes the branding time: at 8.0 s, floor(8.0 / 3.6) picks index 2.
  return static_cast<int>(std::floor(elapsed / TIP_SECONDS)) % tips.size();
}

double StartupScreen::tip_opacity() const {
  const double phase = std::fmod(elapsed, TIP_SECONDS) / TIP_SECONDS;
  // Fades in over the first sixth of a tip's 3.6 s and out over the last: 0.3 s in, the opacity is
  // 0.5, and from 0.6 s to 3.0 s it is 1.
  return std::clamp(6.0 * std::min(phase, 1.0 - phase), 0.0, 1.0);
}

}  // namespace zbk
