#pragma once
// Plays one particle export deterministically: the picture at effect time t
// depends only on the export, the seed and t, never on the frame rate. The
// simulation advances in fixed steps of DT, every emitter draws from its own
// seeded generator in a fixed order (nine draws per spawn, also when no slot
// is free), and asking for an earlier time starts again from the reset state.
// Particles live in arrays sized once per emitter; spawning and dying only
// move slot numbers on a free stack, so a step allocates nothing.
//
// A handle drives it by effect time (advance_to); placed in a view with an
// effect file it also plays by itself on the frame clock.
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/node_2d.h"
#include "services/ordered_json.h"

namespace zbk {

class VfxParticleLayer;

class VfxParticleRuntime : public rt::Node2D {
  Q_OBJECT

 public:
  using Json = ordered_json::Json;

  static constexpr double DT = 1.0 / 120.0;
  static constexpr double EPS = 0.000001;
  static constexpr uint32_t MASK = 4294967295u;
  static constexpr int MAX_EMITTERS = 64;
  static constexpr int MAX_PARTICLES = 10000;
  static constexpr int MAX_BURST_COUNT = 10000;
  static constexpr int MAX_BURST_CYCLES = 128;
  static constexpr double MAX_PREWARM_S = 60.0;

  // The emitter keys and their defaults, in their documented order (47 keys);
  // the registry validates against the same table.
  static const Json& DEFAULTS();

  // mulberry32 on a 32-bit state.
  struct Rng {
    uint32_t state = 0;
    uint32_t next();
    double next_float() { return next() / 4294967296.0; }       // [0, 1)
    double signed_float() { return next_float() * 2.0 - 1.0; }  // [-1, 1)
  };
  // fmix32 of (a mod 2^32) xor (b × 0x9E3779B1 mod 2^32).
  static uint32_t hash_seed(int64_t a, int64_t b);
  // A whole number of a JSON number, through int64 (saturating), never a float-to-unsigned cast.
  static int64_t whole(double v);

  enum class Shape { POINT, CIRCLE, BOX, LINE };
  struct Burst {
    double time = 0.0;
    int count = 0;
    int cycles = 1;
    double interval = 0.0;
  };
  // One emitter's keys, read once from its completed record.
  struct Emitter {
    bool enabled = true;
    Shape shape = Shape::POINT;
    double position_x = 0, position_y = 0, shape_radius = 20, shape_width = 100, shape_height = 100;
    double line_length = 100, line_angle = 0;
    bool emit_from_edge = false;
    double emission_rate = 20;
    int max_particles = 200;
    double lifetime = 1.0, lifetime_random = 0.2, start_delay = 0, duration = 0;
    bool loop = true;
    double speed = 100, speed_random = 0.2, direction = -90, spread = 30;
    double accel_x = 0, accel_y = 0, gravity_x = 0, gravity_y = 0, drag = 0;
    double particle_size = 16, start_scale = 1, scale_random = 0;
    double start_rotation = 0, rotation_random = 0, angular_velocity = 0, angular_velocity_random = 0;
    bool align_to_velocity = false;
    bool additive = false;
    double color_start[4] = {1, 1, 1, 1};
    double color_end[4] = {1, 1, 1, 1};
    double color_random = 0;
    double size_start = 1, size_mid = 1, size_end = 1;
    double opacity_start = 1, opacity_mid = 1, opacity_end = 0;
    double rotation_over_life = 0;
    int64_t seed_offset = 0;
    std::vector<Burst> bursts;
    QString texture;
  };
  // Structure of arrays, sized to max_particles when built and never resized.
  struct EmitterState {
    std::vector<uint8_t> alive;
    std::vector<double> x, y, vx, vy, age, life, rotation, angular, scale, hue;
    std::vector<int> free_stack;  // top at the back
    int alive_count = 0;
    double accumulator = 0.0;
    Rng rng;
  };

  VfxParticleRuntime();
  ~VfxParticleRuntime() override;
  QString kind() const override { return QStringLiteral("VfxParticleRuntime"); }

  // Stand-alone settings (a handle sets them too).
  QString effect_file;
  bool autoplay = true;
  int64_t seed_override = -1;
  double speed_scale = 1.0;
  bool loop = true;
  // Where the read error goes (standard error when unset).
  std::function<void(const QString&)> log;

  // A deep copy with each emitter completed from DEFAULTS, one layer and one
  // texture per emitter (a relative path through the folder's path guard;
  // none when `load_textures` is off: the caller gives them), then reset.
  void set_effect(const Json& data, const QString& base_folder, bool load_textures = true);
  void reset();
  void advance_to(double t);
  int alive_count() const;
  double duration() const;
  double time() const { return static_cast<double>(_steps) * DT; }
  const Json& effect() const { return _effect; }
  int emitter_count() const { return static_cast<int>(_emitters.size()); }
  const Emitter& emitter(int i) const { return _emitters[static_cast<size_t>(i)]; }
  const EmitterState& state(int i) const { return _states[static_cast<size_t>(i)]; }
  // The emitter's texture (null: the geometric fallback).
  void set_emitter_texture(int i, const QImage& image);
  QImage emitter_texture(int i) const;
  VfxParticleLayer* layer(int i) const;

  // Stand-alone play.
  bool load_effect(const QString& path);
  void play();
  void stop();
  bool is_playing() const { return _playing; }
  void process(double dt) override;

  // The seed emitter i starts from.
  uint32_t emitter_seed(int i) const;

 signals:
  void finished();

 protected:
  void ready() override;

 private:
  void _step(double t0);
  void _update(Emitter& e, EmitterState& s, double dt);
  void _emit(Emitter& e, EmitterState& s, double t0, double dt);
  void _spawn(Emitter& e, EmitterState& s);
  void _redraw_layers();
  void _log(const QString& line) const;

  Json _effect = Json::object();
  std::vector<Emitter> _emitters;
  std::vector<EmitterState> _states;
  std::vector<QImage> _textures;
  std::vector<VfxParticleLayer*> _layers;
  double _duration_s = 1.0;
  int64_t _steps = 0;          // time = _steps × DT
  int64_t _prewarm_steps = 0;  // the prewarm offset, in steps
  double _clock = 0.0;
  bool _playing = false;
  bool _finished = false;
  bool _loaded = false;
};

// One emitter drawn: textured quads (or the fallback disc) in slot order,
// added when the emitter is additive.
class VfxParticleLayer : public rt::Node2D {
  Q_OBJECT

 public:
  VfxParticleLayer(const VfxParticleRuntime* runtime, int index) : _runtime(runtime), _index(index) {}
  QString kind() const override { return QStringLiteral("VfxParticleLayer"); }
  // The white disc of the geometric fallback.
  static const QImage& fallback_disc();

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  const VfxParticleRuntime* _runtime;
  int _index;
  std::vector<rt::CanvasQuad> _quads;  // kept between draws
};

}  // namespace zbk
