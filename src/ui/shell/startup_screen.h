#pragma once
// The launch screen: it covers the app while the branding art, the board, the
// equipped items, the social pictures and the first sounds warm up, with a
// short branding stage, then a loading stage with a progress bar and rotating
// tips. In resume-only mode it goes straight to loading and waits for the
// server to confirm or deny the held match. It emits `completed` once and
// removes itself.
//
// Its clock runs only once the art is ready (or 12 s passed) and at most
// 0.05 s a frame, so a stall never skips the branding. It never waits for
// ever: a sound counts as done once it failed or was asked for 12 s ago, and
// at 30 s the screen finishes whatever is still pending.
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>

#include "runtime/control.h"

namespace zbk {

class AudioManager;
class GameConfig;
class RemoteContent;

struct StartupScreenOptions {
  GameConfig* config = nullptr;            // the timing values; the process-wide one when null
  AudioManager* audio = nullptr;           // the packaged sounds; the process-wide pool when null
  const RemoteContent* content = nullptr;  // the downloads; the process-wide cache when null
  // Whether an art stage ("branding", "loading", "board", "equipped",
  // "social") is ready at this size; the warm-up functions when null.
  std::function<bool(const QString& stage, QSizeF size)> stage_ready;
  // Whether a packaged sound is loaded; the sound pool's stream when null.
  std::function<bool(const QString& name)> sound_ready;
  // Whether a sound's load has failed for good; never when null.
  std::function<bool(const QString& name)> sound_failed;
  // Whether the content cache has no queued and no running download; its own when null.
  std::function<bool()> downloads_idle;
  // The tips' order; a fresh shuffle when null.
  std::function<void(QStringList&)> shuffle;
};

class StartupScreen : public rt::Control {
  Q_OBJECT

 public:
  using Options = StartupScreenOptions;

  static constexpr int DEPTH = 3500;
  static constexpr double STEP_CAP = 0.05;
  static constexpr double ART_WAIT_S = 12.0;
  static constexpr double RESUME_WAIT_S = 22.0;
  // A sound asked for this long ago counts as done, loaded or not.
  static constexpr double SOUND_WAIT_S = 12.0;
  // Past this the screen finishes whatever is still pending.
  static constexpr double GIVE_UP_S = 30.0;
  static constexpr double RESUME_WINDOW_S = 600.0;
  static constexpr double TIP_SECONDS = 3.6;
  static constexpr int JOB_COUNT = 13;
  static const QStringList AUDIO_JOBS;
  static const QStringList STAGES;
  static const QStringList TIPS;

  explicit StartupScreen(Options options = {});
  QString kind() const override { return QStringLiteral("StartupScreen"); }

  // True when a held match (setting "resume_match_id") was noted less than
  // 600 s before `now` (unix seconds).
  static bool should_resume(const QJsonObject& data, double now);
  // The server answered the resume question.
  void server_ready();
  // Once only: `completed`, then the screen removes itself.
  void finish();

  double elapsed = 0.0;
  bool resume_only = false;
  QStringList tips;
  bool finished = false;
  QString preview_stage;
  bool loading = false;
  double brand_seconds = 1.2;
  double loading_seconds = 1.8;
  double _art_wait = 0.0;
  bool art_ready = false;
  double progress = 0.0;
  bool resume_confirmed = false;
  std::set<QString> _prepared;
  bool _offline_fallback = false;
  int _audio_done = 0;
  double _audio_asked_at = -1.0;  // _art_wait when the current sound was first asked for

  // The bar's fraction: never ahead of the minimum loading time.
  double bar_fraction() const;
  // The tip shown now and its opacity.
  int tip_index() const;
  double tip_opacity() const;

  void process(double dt) override;

 signals:
  void completed();

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  void _step(double dt);
  bool _stage_ready(const QString& stage) const;
  bool _sound_ready(const QString& name) const;
  bool _sound_failed(const QString& name) const;
  bool _downloads_idle() const;
  GameConfig* _config() const;
  bool _in_preview() const;

  double _safe_padding() const;
  QString _role() const;
  void _draw_logo(rt::Canvas& canvas, const QString& role, bool custom);
  void _draw_loading(rt::Canvas& canvas, const QString& role, bool custom);
  void _centred_text(rt::Canvas& canvas, const QString& text, double y, int size, const QColor& ink, bool bold = false);

  Options _options;
  double _spin = 0.0;
};

}  // namespace zbk
