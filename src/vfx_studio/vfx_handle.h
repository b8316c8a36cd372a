#pragma once
// One playing effect, placed in the view by Vfx::spawn: a baked animation
// played frame by frame, or a particle runtime driven by effect time. It fires
// the export's event markers and plays its audio markers (at most 32 at once,
// on the "SFX" bus), can be paused, stopped and seeked (a seek is silent), and
// at the end notifies and, by default, goes back to the registry's pool. A
// handle for a name with no asset is a safe empty handle: it never plays and,
// left to itself, destroys itself after half a second.
//
// A generation grows with every configure and play, so a destroy deferred from
// an earlier life never hits a handle reused since.
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "runtime/node_2d.h"
#include "vfx_studio/vfx.h"

namespace zbk {

class VfxParticleRuntime;

class VfxHandle : public rt::Node2D {
  Q_OBJECT

 public:
  static constexpr int MAX_SOUNDS = 32;
  static constexpr double EMPTY_LIFE_MS = 500.0;
  static constexpr double MIN_DB = -80.0;
  static constexpr double MAX_DB = 24.0;

  VfxHandle();
  ~VfxHandle() override;
  QString kind() const override { return QStringLiteral("VfxHandle"); }

  void configure(Vfx* registry, std::shared_ptr<const VfxAsset> asset, QPointF position,
                 const VfxSpawnOptions& options);
  void play(const QString& animation = QString(), bool emit_markers = true);
  void stop();
  void pause();
  void resume();
  // Effect milliseconds at the handle's speed; markers of every frame entered.
  void advance(double ms, bool emit_markers = true);
  // Shows the effect at `ms` without markers or sound; the play state stays.
  void seek(double ms);
  void destroy();

  bool is_playing() const { return _playing && !_paused && !_released; }
  int current_frame() const;
  bool playing() const { return _playing; }
  bool paused() const { return _paused; }
  bool complete() const { return _complete; }
  bool released() const { return _released; }
  double speed() const { return _speed; }
  double elapsed_ms() const { return _elapsed_ms; }
  bool looping() const { return _looping; }
  QString animation_name() const { return _animation_name; }
  const std::vector<int>& playback() const { return _playback; }
  std::shared_ptr<const VfxAsset> definition() const { return _definition; }
  VfxParticleRuntime* runtime() const { return _runtime; }
  uint64_t generation() const { return _generation; }
  bool auto_destroy() const;
  // Marker sounds still playing, and their mixer voices, oldest first.
  int sounds_playing();
  const std::deque<uint64_t>& voices() const { return _voices; }
  // The effect's length in milliseconds: particles' "durationMs", a baked
  // animation's frame times over its playback.
  double length_ms() const;

  void process(double dt) override;

 signals:
  void vfx_event(const QString& event_name);
  void finished();

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  friend class Vfx;
  void _apply_options(QPointF position);
  void _enter_frame(bool emit_markers);
  void _finish(bool emit_markers);
  void _play_sound(const SoundRef& sound, double volume_db);
  void _stop_sounds();
  double _frame_ms(int cursor) const;
  bool _sfx_on() const;

  QPointer<Vfx> _manager;
  std::shared_ptr<const VfxAsset> _definition;
  VfxSpawnOptions _options;
  bool _playing = false;
  bool _paused = false;
  bool _complete = false;
  bool _released = false;
  double _speed = 1.0;
  double _elapsed_ms = 0.0;
  double _frame_time = 0.0;
  double _empty_ms = 0.0;
  std::vector<int> _playback;
  int _cursor = 0;
  bool _looping = false;
  bool _nearest = false;
  QString _animation_name;
  VfxParticleRuntime* _runtime = nullptr;  // a child
  std::deque<uint64_t> _voices;            // oldest first
  uint64_t _generation = 0;
  int _busy = 0;  // inside advance or the frame step: a recycle frees later
  bool _configured = false;
};

}  // namespace zbk
