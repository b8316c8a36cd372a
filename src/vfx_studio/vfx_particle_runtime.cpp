/*
 * Parses an exported particle effect and simulates it in fixed steps of DT, with one drawing layer
 * per emitter. set_effect() turns the JSON into emitters, particle state, textures and layers,
 * then calls reset(), which seeds the random generators and runs any prewarm. From there
 * advance_to() moves the state to a requested effect time, and going backwards means a reset and a
 * replay, so the result follows from the seed and the step count rather than the frame rate. Time
 * comes either from a caller or from process(), which keeps its own clock after play(). The layers
 * read the runtime's emitters and state by index when they draw and do not change them.
 */
#include "vfx_studio/vfx_particle_runtime.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "vfx_studio/vfx.h"

namespace zbk {

namespace {

using Json = VfxParticleRuntime::Json;

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;

// JSON text cannot spell NaN or infinity, but a Json built in code can hold them; rejecting them
// here keeps them out of all the arithmetic that reads through num().
bool is_num(const Json& v) {
  return v.is_number() && std::isfinite(v.get<double>());
}

// A missing key, a value of another type and a non-finite number all give the fallback, so callers
// need no error path.
double num(const Json& o, const char* key, double fallback) {
  const auto it = o.find(key);
  return it != o.end() && is_num(*it) ? it->get<double>() : fallback;
}

bool flag(const Json& o, const char* key, bool fallback) {
  const auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

QString text(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// An export colour as four components: 3 or 4 numbers (alpha 1 when missing),
// an HTML colour text, else white.
Json colour_of(const Json& v) {
  Json out = Json::array({1.0, 1.0, 1.0, 1.0});
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    for (size_t i = 0; i < v.size(); ++i) {
      // One bad component discards the whole colour instead of mixing given and default channels.
      if (!is_num(v[i])) return Json::array({1.0, 1.0, 1.0, 1.0});
      out[i] = v[i].get<double>();
    }
  } else if (v.is_string()) {
    const QColor c = QColor::fromString(QString::fromStdString(v.get<std::string>()));
    if (c.isValid()) out = Json::array({c.redF(), c.greenF(), c.blueF(), c.alphaF()});
  }
  return out;
}

// Leaves `out` as it was unless the entry is an array of exactly four. set_effect() passes colours
// through colour_of() first, so three-number and text colours arrive here already expanded.
void read_colour(const Json& o, const char* key, double out[4]) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_array() || it->size() != 4) return;
  for (size_t i = 0; i < 4; ++i) out[i] = is_num((*it)[i]) ? (*it)[i].get<double>() : 1.0;
}

// Three-point curve: start at 0, mid at 0.5, end at 1.
double curve(double a, double b, double c, double f) {
  // With a=1, b=2, c=0 and f=0.75 the second half applies: 2 + (0 - 2) * 0.5 = 1. At f=0.5 that
  // same half gives exactly b, so the two halves meet without a jump.
  return f < 0.5 ? a + (b - a) * (f / 0.5) : b + (c - b) * ((f - 0.5) / 0.5);
}

// Expects an object already merged over DEFAULTS(), so the fallbacks here matter for values of the
// wrong type. They repeat the numbers in that table; change both together.
VfxParticleRuntime::Emitter read_emitter(const Json& o) {
  VfxParticleRuntime::Emitter e;
  e.enabled = flag(o, "enabled", true);
  const QString shape = text(o, "shape");
  e.shape = shape == QLatin1String("circle") ? VfxParticleRuntime::Shape::CIRCLE
            : shape == QLatin1String("box")  ? VfxParticleRuntime::Shape::BOX
            : shape == QLatin1String("line") ? VfxParticleRuntime::Shape::LINE
                                             : VfxParticleRuntime::Shape::POINT;
  e.position_x = num(o, "position_x", 0);
  e.position_y = num(o, "position_y", 0);
  e.shape_radius = num(o, "shape_radius", 20);
  e.shape_width = num(o, "shape_width", 100);
  e.shape_height = num(o, "shape_height", 100);
  e.line_length = num(o, "line_length", 100);
  e.line_angle = num(o, "line_angle", 0);
  e.emit_from_edge = flag(o, "emit_from_edge", false);
  e.emission_rate = num(o, "emission_rate", 20);
  // Clamped as a 64-bit number before the narrowing to int, so a huge value becomes MAX_PARTICLES
  // instead of wrapping. The lower bound of 1 gives an emitter at least one slot.
  e.max_particles = static_cast<int>(std::clamp<int64_t>(VfxParticleRuntime::whole(num(o, "max_particles", 200)), 1,
                                                         VfxParticleRuntime::MAX_PARTICLES));
  e.lifetime = std::max(0.01, num(o, "lifetime", 1.0));
  e.lifetime_random = num(o, "lifetime_random", 0.2);
  e.start_delay = num(o, "start_delay", 0);
  e.duration = num(o, "duration", 0);
  e.loop = flag(o, "loop", true);
  e.speed = num(o, "speed", 100);
  e.speed_random = num(o, "speed_random", 0.2);
  e.direction = num(o, "direction", -90);
  e.spread = num(o, "spread", 30);
  e.accel_x = num(o, "accel_x", 0);
  e.accel_y = num(o, "accel_y", 0);
  e.gravity_x = num(o, "gravity_x", 0);
  e.gravity_y = num(o, "gravity_y", 0);
  e.drag = num(o, "drag", 0);
  e.particle_size = num(o, "particle_size", 16);
  e.start_scale = num(o, "start_scale", 1);
  e.scale_random = num(o, "scale_random", 0);
  e.start_rotation = num(o, "start_rotation", 0);
  e.rotation_random = num(o, "rotation_random", 0);
  e.angular_velocity = num(o, "angular_velocity", 0);
  e.angular_velocity_random = num(o, "angular_velocity_random", 0);
  e.align_to_velocity = flag(o, "align_to_velocity", false);
  e.additive = text(o, "blend") == QLatin1String("additive");
  read_colour(o, "color_start", e.color_start);
  read_colour(o, "color_end", e.color_end);
  e.color_random = num(o, "color_random", 0);
  e.size_start = num(o, "size_start", 1);
  e.size_mid = num(o, "size_mid", 1);
  e.size_end = num(o, "size_end", 1);
  e.opacity_start = num(o, "opacity_start", 1);
  e.opacity_mid = num(o, "opacity_mid", 1);
  e.opacity_end = num(o, "opacity_end", 0);
  e.rotation_over_life = num(o, "rotation_over_life", 0);
  e.seed_offset = VfxParticleRuntime::whole(num(o, "seed_offset", 0));
  const auto bursts = o.find("bursts");
  if (bursts != o.end() && bursts->is_array()) {
    for (const Json& b : *bursts) {
      if (!b.is_object()) continue;
      VfxParticleRuntime::Burst burst;
      // A negative time is moved to the start of the emitter's cycle. The bounds on count and
      // cycles limit the nested loops that _emit() runs for a burst.
      burst.time = std::max(0.0, num(b, "time", 0));
      burst.count = static_cast<int>(
          std::clamp<int64_t>(VfxParticleRuntime::whole(num(b, "count", 0)), 0, VfxParticleRuntime::MAX_BURST_COUNT));
      burst.cycles = static_cast<int>(
          std::clamp<int64_t>(VfxParticleRuntime::whole(num(b, "cycles", 1)), 1, VfxParticleRuntime::MAX_BURST_CYCLES));
      burst.interval = std::max(0.0, num(b, "interval", 0));
      e.bursts.push_back(burst);
    }
  }
  e.texture = text(o, "texture");
  return e;
}

}  // namespace

// Built on the first call and shared from then on; set_effect() copies it for each emitter and
// lays the raw keys over the copy. There is no "texture" entry, so an emitter without one reads an
// empty text and is drawn with the disc.
const Json& VfxParticleRuntime::DEFAULTS() {
  static const Json table = [] {
    Json d = Json::object();
    d["enabled"] = true;
    d["shape"] = "point";
    d["position_x"] = 0.0;
    d["position_y"] = 0.0;
    d["shape_radius"] = 20.0;
    d["shape_width"] = 100.0;
    d["shape_height"] = 100.0;
    d["line_length"] = 100.0;
    d["line_angle"] = 0.0;
    d["emit_from_edge"] = false;
    d["emission_rate"] = 20.0;
    d["max_particles"] = 200;
    d["lifetime"] = 1.0;
    d["lifetime_random"] = 0.2;
    d["start_delay"] = 0.0;
    d["duration"] = 0.0;
    d["loop"] = true;
    d["speed"] = 100.0;
    d["speed_random"] = 0.2;
    d["direction"] = -90.0;
    d["spread"] = 30.0;
    d["accel_x"] = 0.0;
    d["accel_y"] = 0.0;
    d["gravity_x"] = 0.0;
    d["gravity_y"] = 0.0;
    d["drag"] = 0.0;
    d["particle_size"] = 16.0;
    d["start_scale"] = 1.0;
    d["scale_random"] = 0.0;
    d["start_rotation"] = 0.0;
    d["rotation_random"] = 0.0;
    d["angular_velocity"] = 0.0;
    d["angular_velocity_random"] = 0.0;
    d["align_to_velocity"] = false;
    d["blend"] = "normal";
    d["color_start"] = Json::array({1.0, 1.0, 1.0, 1.0});
    d["color_end"] = Json::array({1.0, 1.0, 1.0, 1.0});
    d["color_random"] = 0.0;
    d["size_start"] = 1.0;
    d["size_mid"] = 1.0;
    d["size_end"] = 1.0;
    d["opacity_start"] = 1.0;
    d["opacity_mid"] = 1.0;
    d["opacity_end"] = 0.0;
    d["rotation_over_life"] = 0.0;
    d["seed_offset"] = 0;
    d["bursts"] = Json::array();
    return d;
  }();
  return table;
}

// The mulberry32 generator. It relies on unsigned 32-bit wrap-around, and the same starting state
// yields the same sequence, which is what makes a replay after reset() match.
uint32_t VfxParticleRuntime::Rng::next() {
  state += 0x6D2B79F5u;
  uint32_t t = state;
  t = (t ^ (t >> 15)) * (t | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return t ^ (t >> 14);
}

// Mixes two numbers into one 32-bit seed so that neighbouring inputs give unrelated sequences.
// Negative inputs are well defined, because the conversion to unsigned wraps. Changing any
// constant changes the look of every effect.
uint32_t VfxParticleRuntime::hash_seed(int64_t a, int64_t b) {
  const uint32_t ua = static_cast<uint32_t>(static_cast<uint64_t>(a) & MASK);
  const uint32_t ub = static_cast<uint32_t>(static_cast<uint64_t>(b) & MASK);
  uint32_t h = ua ^ (ub * 0x9E3779B1u);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// Drops the fraction towards zero, so 2.7 gives 2 and -2.7 gives -2; NaN and infinities give 0.
int64_t VfxParticleRuntime::whole(double v) {
  if (!std::isfinite(v)) return 0;
  // Saturate before converting: a cast of an out-of-range real is undefined.
  constexpr double LIMIT = 9.0e18;
  // LIMIT lies below the int64 maximum of about 9.22e18, which leaves room for the small additions
  // made in emitter_seed().
  return static_cast<int64_t>(std::trunc(std::clamp(v, -LIMIT, LIMIT)));
}

VfxParticleRuntime::VfxParticleRuntime() = default;
VfxParticleRuntime::~VfxParticleRuntime() = default;

void VfxParticleRuntime::_log(const QString& line) const {
  if (log) {
    log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  }
}

// Replaces the whole effect. _emitters, _states, _textures and _layers are parallel lists sharing
// one index, so they are emptied together and must be refilled in the same order.
void VfxParticleRuntime::set_effect(const Json& data, const QString& base_folder, bool load_textures) {
  _effect = data.is_object() ? data : Json::object();
  _emitters.clear();
  _states.clear();
  _textures.clear();
  for (VfxParticleLayer* l : _layers) {
    // remove_child() hands back ownership, and the reset deletes the layer at once. The raw
    // pointers in _layers dangle from here until the clear below.
    if (std::unique_ptr<rt::Node> gone = remove_child(l)) gone.reset();
  }
  _layers.clear();
  Json completed = Json::array();
  const auto list = _effect.find("emitters");
  if (list != _effect.end() && list->is_array()) {
    for (const Json& raw : *list) {
      // Raw keys win over the defaults, and keys this code does not know stay in the stored
      // effect. An entry that is not an object still yields an emitter made of defaults, so later
      // emitters keep their index and with it their seed.
      Json e = DEFAULTS();
      if (raw.is_object()) {
        for (auto it = raw.begin(); it != raw.end(); ++it) e[it.key()] = it.value();
      }
      e["color_start"] = colour_of(e["color_start"]);
      e["color_end"] = colour_of(e["color_end"]);
      e["max_particles"] = std::clamp<int64_t>(whole(num(e, "max_particles", 200)), 1, MAX_PARTICLES);
      e["lifetime"] = std::max(0.01, num(e, "lifetime", 1.0));
      completed.push_back(e);
      // Emitters beyond MAX_EMITTERS stay in the completed JSON but get no state, texture or
      // layer.
      if (static_cast<int>(_emitters.size()) >= MAX_EMITTERS) continue;
      _emitters.push_back(read_emitter(e));
    }
  }
  _effect["emitters"] = completed;
  _duration_s = num(_effect, "durationMs", 1000.0) / 1000.0;
  // A zero or negative length becomes one second, since it serves as the default emitter cycle and
  // as the divisor when process() wraps the clock.
  if (!(_duration_s > 0)) _duration_s = 1.0;
  for (size_t i = 0; i < _emitters.size(); ++i) {
    const Emitter& e = _emitters[i];
    auto layer = std::make_unique<VfxParticleLayer>(this, static_cast<int>(i));
    _layers.push_back(add_child(std::move(layer)));
    QImage img;
    if (load_textures && !e.texture.isEmpty()) {
      // An empty path or an image that fails to load leaves a null image, which the layer replaces
      // with the disc.
      const QString path = QDir::isAbsolutePath(e.texture) ? e.texture : Vfx::relative_file(base_folder, e.texture);
      if (!path.isEmpty()) img = QImage(path);
    }
    _textures.push_back(img);
  }
  _loaded = true;
  // Must come after _emitters is filled: it sizes the particle arrays from max_particles and may
  // already simulate the prewarm.
  reset();
}

// A null image brings back the disc. Checking the index against _textures also covers _layers,
// because set_effect() adds to both once per emitter.
void VfxParticleRuntime::set_emitter_texture(int i, const QImage& image) {
  if (i < 0 || i >= static_cast<int>(_textures.size())) return;
  _textures[static_cast<size_t>(i)] = image;
  _layers[static_cast<size_t>(i)]->queue_redraw();
}

QImage VfxParticleRuntime::emitter_texture(int i) const {
  return i >= 0 && i < static_cast<int>(_textures.size()) ? _textures[static_cast<size_t>(i)] : QImage();
}

VfxParticleLayer* VfxParticleRuntime::layer(int i) const {
  return i >= 0 && i < static_cast<int>(_layers.size()) ? _layers[static_cast<size_t>(i)] : nullptr;
}

// A seed_override of zero or more replaces the effect's own seed. The emitter index is spread by
// 7919 so that small offsets do not collide: emitter 2 with offset 5 hashes 2 * 7919 + 5 + 1 =
// 15844. The final 1 keeps emitter 0 of a zero-seeded effect away from hash_seed(0, 0), which is
// 0.
uint32_t VfxParticleRuntime::emitter_seed(int i) const {
  const int64_t effect_seed = seed_override >= 0 ? seed_override : whole(num(_effect, "seed", 0));
  const int64_t offset = i < static_cast<int>(_emitters.size()) ? _emitters[static_cast<size_t>(i)].seed_offset : 0;
  return hash_seed(effect_seed, static_cast<int64_t>(i) * 7919 + offset + 1);
}

// Returns to the effect's first moment, prewarm included, with the same seeds as before, so the
// same particles appear again.
void VfxParticleRuntime::reset() {
  _states.resize(_emitters.size());
  for (size_t i = 0; i < _emitters.size(); ++i) {
    EmitterState& s = _states[i];
    const size_t n = static_cast<size_t>(_emitters[i].max_particles);
    // Sized once per build; assign() keeps the capacity, so a reset reuses it.
    s.alive.assign(n, 0);
    for (std::vector<double>* v :
         {&s.x, &s.y, &s.vx, &s.vy, &s.age, &s.life, &s.rotation, &s.angular, &s.scale, &s.hue})
      v->assign(n, 0.0);
    s.free_stack.resize(n);
    // Slot 0 on top, taken first.
    for (size_t k = 0; k < n; ++k) s.free_stack[k] = static_cast<int>(n - 1 - k);
    s.alive_count = 0;
    s.accumulator = 0.0;
    s.rng.state = emitter_seed(static_cast<int>(i));
  }
  _prewarm_steps = 0;
  _steps = 0;
  const double prewarm = std::clamp(num(_effect, "prewarm", 0.0), 0.0, MAX_PREWARM_S);
  if (prewarm > 0) {
    const int64_t steps = std::llround(prewarm / DT);
    // The prewarm runs from time 0 and its step count is kept, so advance_to() continues emitter
    // time where it ended. Start delays and bursts that fall inside the prewarm are therefore
    // already spent when play begins.
    for (int64_t k = 0; k < steps; ++k) _step(static_cast<double>(k) * DT);
    _prewarm_steps = steps;
  }
  _redraw_layers();
}

// Runs the whole steps that fit up to t; a remainder shorter than a step waits for a later call.
// An earlier t resets and replays from the start, so a backward seek costs as much as simulating
// up to that point. EPS keeps rounding from causing a needless reset or a missing step.
void VfxParticleRuntime::advance_to(double t) {
  if (t + EPS < time()) reset();
  bool moved = false;
  while (time() + DT <= t + EPS) {
    // Step time is computed from the integer count, not summed, so rounding errors do not build up
    // over a long effect.
    _step(static_cast<double>(_prewarm_steps + _steps) * DT);
    ++_steps;
    moved = true;
  }
  if (moved) _redraw_layers();
}

int VfxParticleRuntime::alive_count() const {
  int n = 0;
  for (const EmitterState& s : _states) n += s.alive_count;
  return n;
}

double VfxParticleRuntime::duration() const {
  return _duration_s;
}

void VfxParticleRuntime::_redraw_layers() {
  for (VfxParticleLayer* l : _layers) l->queue_redraw();
}

void VfxParticleRuntime::_step(double t0) {
  for (size_t i = 0; i < _emitters.size(); ++i) {
    Emitter& e = _emitters[i];
    // A disabled emitter draws no random numbers and, as each emitter has its own generator,
    // leaves the others' sequences alone.
    if (!e.enabled) continue;
    // Update first: a particle born in this step is not moved in it.
    _update(e, _states[i], DT);
    _emit(e, _states[i], t0, DT);
  }
}

void VfxParticleRuntime::_update(Emitter& e, EmitterState& s, double dt) {
  if (s.alive_count == 0) return;
  const double ax = e.accel_x + e.gravity_x;
  const double ay = e.accel_y + e.gravity_y;
  // Held at zero because a drag * dt above 1 would turn the velocity around. With drag 2 and a
  // step of 0.01 the factor is 0.98.
  const double damping = std::max(0.0, 1.0 - e.drag * dt);
  const size_t n = s.alive.size();
  for (size_t k = 0; k < n; ++k) {
    if (!s.alive[k]) continue;
    s.age[k] += dt;
    // Expiry is tested before moving, and the freed slot goes on top of the stack, so _emit() can
    // reuse it in the same step.
    if (s.age[k] >= s.life[k]) {
      s.alive[k] = 0;
      s.free_stack.push_back(static_cast<int>(k));
      --s.alive_count;
      continue;
    }
    // Velocity is updated before position, so the new velocity already moves the particle in this
    // step. Swapping the two would shift every path.
    s.vx[k] = (s.vx[k] + ax * dt) * damping;
    s.vy[k] = (s.vy[k] + ay * dt) * damping;
    s.x[k] += s.vx[k] * dt;
    s.y[k] += s.vy[k] * dt;
    s.rotation[k] += s.angular[k] * dt;
  }
}

void VfxParticleRuntime::_emit(Emitter& e, EmitterState& s, double t0, double dt) {
  // 1. The emitter's cycle and its local window.
  const double cycle = std::max(e.duration > 0 ? e.duration : _duration_s, DT);
  const double te0 = t0 - e.start_delay;
  const double te1 = te0 + dt;
  // 2. Not started, or its one cycle is over.
  if (te1 <= EPS) return;
  if (!e.loop && te0 >= cycle - EPS) return;
  // 3. The rate, for the part of the step the emitter is active.
  if (e.emission_rate > 0) {
    // With a step of 0.01 that begins 0.004 before the start delay ends, te1 is 0.006 and emission
    // counts for that part alone. The next line likewise cuts off what lies past the end of a
    // single cycle.
    double active = te0 < 0 ? te1 : dt;
    if (!e.loop && te1 > cycle) active -= te1 - cycle;
    if (active > 0) {
      s.accumulator += e.emission_rate * active;
      // The tolerance keeps 0.25 × 4 from falling a rounding short of one.
      const double n = std::floor(s.accumulator + EPS * EPS);
      // The fraction carries over to later steps: 0.4 particles per step adds up to 0.4, 0.8, 1.2,
      // so the third step spawns one and keeps 0.2.
      s.accumulator -= n;
      for (int64_t k = 0; k < static_cast<int64_t>(n); ++k) _spawn(e, s);
    }
  }
  // 4. Bursts, with the window moved into the current cycle when looping.
  if (e.bursts.empty()) return;
  double c0 = te0;
  double c1 = te1;
  if (e.loop) {
    // The max keeps a step that straddles the start delay in cycle 0; a negative te0 would
    // otherwise give index -1 and shift the window a cycle too far.
    const double index = std::floor(std::max(te0, 0.0) / cycle);
    c0 = te0 - index * cycle;
    c1 = te1 - index * cycle;
  }
  for (const Burst& b : e.bursts) {
    for (int k = 0; k < b.cycles; ++k) {
      const double fire = b.time + k * b.interval;
      // In a looping emitter, repeats that would land beyond the cycle are dropped rather than
      // carried into the next one.
      if (e.loop && fire >= cycle) continue;
      // Both ends are shifted by EPS and the window is half open, so a burst on a step boundary
      // fires once. A burst at 0.02 misses the window 0.01 to 0.02 and fires in 0.02 to 0.03.
      const bool inside = fire >= c0 - EPS && fire < c1 - EPS;
      // Catches bursts at the start of the next cycle when the step crosses over. With a cycle of
      // 1 and a window of 0.995 to 1.005, a burst at 0 is tested as 1.0 and fires.
      const bool wrapped = e.loop && c1 > cycle && fire + cycle >= c0 - EPS && fire + cycle < c1 - EPS;
      if (!inside && !wrapped) continue;
      for (int p = 0; p < b.count; ++p) _spawn(e, s);
    }
  }
}

// The order of the draws is part of the result: adding, removing or swapping one changes the
// emitter's later particles for a given seed.
void VfxParticleRuntime::_spawn(Emitter& e, EmitterState& s) {
  // Nine draws, always, so the sequence never depends on the free slots.
  const double r1 = s.rng.next_float();
  const double r2 = s.rng.next_float();
  const double r_direction = s.rng.signed_float();
  const double r_speed = s.rng.signed_float();
  const double r_life = s.rng.next_float();
  const double r_scale = s.rng.signed_float();
  const double r_rotation = s.rng.signed_float();
  const double r_angular = s.rng.signed_float();
  const double r_hue = s.rng.signed_float();
  // When all max_particles slots are in use the new particle is dropped; no older one is replaced.
  if (s.free_stack.empty()) return;
  const size_t k = static_cast<size_t>(s.free_stack.back());
  s.free_stack.pop_back();
  // The shape point.
  double px = e.position_x;
  double py = e.position_y;
  switch (e.shape) {
    case Shape::CIRCLE: {
      const double a = r1 * 2.0 * PI;
      // The square root spreads points evenly over the area. A draw of 0.25 gives half the radius,
      // and that inner circle holds a quarter of the area; without the root, points would crowd
      // the centre.
      const double r = e.emit_from_edge ? e.shape_radius : e.shape_radius * std::sqrt(r2);
      px += std::cos(a) * r;
      py += std::sin(a) * r;
      break;
    }
    case Shape::BOX: {
      const double w = e.shape_width;
      const double h = e.shape_height;
      if (!e.emit_from_edge) {
        px += (r1 - 0.5) * w;
        py += (r2 - 0.5) * h;
        break;
      }
      // Clockwise from the top-left corner.
      const double x0 = px - w / 2.0;
      const double y0 = py - h / 2.0;
      // One draw is stretched over the perimeter, so longer sides get more particles. For w=100,
      // h=50 and r1=0.6, d is 180: past the top and right sides (150), so the point lies on the
      // bottom edge at x0 + 100 - 30 = x0 + 70.
      const double d = r1 * 2.0 * (w + h);
      if (d < w) {
        px = x0 + d;
        py = y0;
      } else if (d < w + h) {
        px = x0 + w;
        py = y0 + (d - w);
      } else if (d < 2 * w + h) {
        px = x0 + w - (d - w - h);
        py = y0 + h;
      } else {
        px = x0;
        py = y0 + h - (d - 2 * w - h);
      }
      break;
    }
    case Shape::LINE: {
      const double a = e.line_angle * DEG;
      // The line is centred on the emitter's position: r1=0.5 gives the centre. Both coordinates
      // must use the same draw, or points would leave the line.
      px += std::cos(a) * (r1 - 0.5) * e.line_length;
      py += std::sin(a) * (r1 - 0.5) * e.line_length;
      break;
    }
    case Shape::POINT:
      break;
  }
  // The spread is the full width of the cone. Direction -90 with spread 30 covers -105 to -75
  // degrees for draws from -1 to 1; y grows downwards, so that points up.
  const double angle = (e.direction + r_direction * e.spread / 2.0) * DEG;
  // The max stops a speed_random above 1 from producing a negative speed, which would fire the
  // particle backwards.
  const double speed = e.speed * std::max(0.0, 1.0 + r_speed * e.speed_random);
  s.alive[k] = 1;
  s.x[k] = px;
  s.y[k] = py;
  s.vx[k] = std::cos(angle) * speed;
  s.vy[k] = std::sin(angle) * speed;
  s.age[k] = 0.0;
  // Randomness shortens the lifetime: lifetime 1.0, lifetime_random 0.2 and a draw of 0.5 give 0.9
  // seconds. The floor keeps the age / life division in the layer's draw() away from zero.
  s.life[k] = std::max(0.01, e.lifetime * (1.0 - r_life * e.lifetime_random));
  s.scale[k] = std::max(0.0, e.start_scale * (1.0 + r_scale * e.scale_random));
  s.rotation[k] = (e.start_rotation + r_rotation * e.rotation_random) * DEG;
  s.angular[k] = (e.angular_velocity + r_angular * e.angular_velocity_random) * DEG;
  // Stored as a fraction of a full hue turn; 0 tells the layer to skip the colour conversion.
  s.hue[k] = r_hue * e.color_random;
  ++s.alive_count;
}

// --- Stand-alone play --------------------------------------------------------

bool VfxParticleRuntime::load_effect(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    _log(QStringLiteral("VFX particle runtime: could not read %1").arg(path));
    return false;
  }
  // The false argument turns parse exceptions off, so malformed text comes back as a discarded
  // value, tested below. On either failure the effect loaded before stays in place.
  Json data = Json::parse(f.readAll().toStdString(), nullptr, false);
  if (data.is_discarded() || !data.is_object()) {
    _log(QStringLiteral("VFX particle runtime: could not read %1").arg(path));
    return false;
  }
  // Relative texture paths are resolved against the folder of the effect file.
  set_effect(data, QFileInfo(path).absolutePath());
  return true;
}

// Starts over from time zero even when already playing; it does not resume after stop().
void VfxParticleRuntime::play() {
  _clock = 0.0;
  _finished = false;
  _playing = true;
  set_process(true);
  reset();
}

void VfxParticleRuntime::stop() {
  // The particles keep their last state and stay visible, since nothing is reset here.
  _playing = false;
}

void VfxParticleRuntime::ready() {
  // An effect already given through set_effect() takes precedence, and in that case autoplay is
  // not applied either. Paths starting with ":" are Qt resources and must not be joined to the
  // working directory.
  if (_loaded || effect_file.isEmpty()) return;
  const QString path = QDir::isAbsolutePath(effect_file) || effect_file.startsWith(QLatin1Char(':'))
                           ? effect_file
                           : QDir::current().filePath(effect_file);
  if (load_effect(path) && autoplay) play();
}

void VfxParticleRuntime::process(double dt) {
  if (!_playing || !_loaded) return;
  _clock += dt * speed_scale;
  double t = _clock;
  const bool wraps = loop && flag(_effect, "loop", true);
  // Only the time passed on is wrapped, while _clock keeps growing. When the remainder drops back,
  // advance_to() sees an earlier time and resets, so particles do not carry over the seam and each
  // loop repeats the same sequence.
  if (wraps && _duration_s > 0) t = std::fmod(t, _duration_s);
  advance_to(std::max(0.0, t));
  // Past the effect's length the simulation goes on until no particle is alive, so trails can fade
  // before finished() is sent.
  if (!loop && _clock >= _duration_s && alive_count() == 0 && !_finished) {
    _finished = true;
    _playing = false;
    // The flags are set before the signal, so a directly connected slot that calls play() does not
    // have its restart undone.
    emit finished();
  }
}

// --- Drawing -----------------------------------------------------------------

const QImage& VfxParticleLayer::fallback_disc() {
  // Drawn once and shared by the layers. It is white so that the tint gives the particle colour
  // unchanged.
  static const QImage disc = [] {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0.5, 0.5, 63, 63));
    return img;
  }();
  return disc;
}

void VfxParticleLayer::draw(rt::Canvas& canvas) {
  if (_index >= _runtime->emitter_count()) return;
  const VfxParticleRuntime::Emitter& e = _runtime->emitter(_index);
  const VfxParticleRuntime::EmitterState& s = _runtime->state(_index);
  if (!e.enabled || s.alive_count == 0) return;
  const QImage own = _runtime->emitter_texture(_index);
  // `tex` may refer to the local `own`, so `own` has to live until the quads are drawn.
  const QImage& tex = own.isNull() ? fallback_disc() : own;
  // Without a texture the disc's extent is particle_size × scale × size curve.
  const double longer = std::max(1, std::max(tex.width(), tex.height()));
  // The longer side of the texture is scaled to particle_size and the proportions stay: a 64 by 32
  // image at size 16 has base 0.25 and covers 16 by 8.
  const double base = e.particle_size / longer;
  _quads.clear();
  for (size_t k = 0; k < s.alive.size(); ++k) {
    if (!s.alive[k]) continue;
    const double f = std::clamp(s.age[k] / s.life[k], 0.0, 1.0);
    const double size = base * s.scale[k] * curve(e.size_start, e.size_mid, e.size_end, f);
    // The scale cannot be negative, but the size curve can; such a particle is skipped, not
    // mirrored.
    if (size <= 0) continue;
    const double opacity = curve(e.opacity_start, e.opacity_mid, e.opacity_end, f);
    if (opacity <= 0.001) continue;
    double rgba[4];
    for (int c = 0; c < 4; ++c) rgba[c] = e.color_start[c] + (e.color_end[c] - e.color_start[c]) * f;
    QColor color = QColor::fromRgbF(static_cast<float>(std::clamp(rgba[0], 0.0, 1.0)),
                                    static_cast<float>(std::clamp(rgba[1], 0.0, 1.0)),
                                    static_cast<float>(std::clamp(rgba[2], 0.0, 1.0)));
    if (s.hue[k] != 0.0) {
      float h = 0, sat = 0, v = 0;
      color.getHsvF(&h, &sat, &v);
      if (h < 0) h = 0;  // achromatic: no hue to turn
      // fmod keeps the sign of its input, hence the correction below: hue 0.1 turned by -0.3 gives
      // -0.2, which becomes 0.8.
      double turned = std::fmod(h + s.hue[k], 1.0);
      if (turned < 0) turned += 1.0;
      color = QColor::fromHsvF(static_cast<float>(turned), sat, v);
    }
    // Set after the hue turn because fromHsvF() returns an opaque colour. The colour's own alpha
    // and the opacity curve are multiplied, so either can fade the particle out.
    color.setAlphaF(static_cast<float>(std::clamp(rgba[3] * opacity, 0.0, 1.0)));
    // The rotation was converted to radians in _spawn(), while rotation_over_life is still in
    // degrees.
    double angle = s.rotation[k] + e.rotation_over_life * (PI / 180.0) * f;
    if (e.align_to_velocity) angle += std::atan2(s.vy[k], s.vx[k]);
    const double w = tex.width() * size;
    const double h = tex.height() * size;
    _quads.push_back(rt::CanvasQuad{QRectF(s.x[k] - w / 2.0, s.y[k] - h / 2.0, w, h), QRectF(), color, angle});
  }
  if (_quads.empty()) return;
  // The layer's particles share one texture and one blend mode, so they go out in a single call,
  // in slot order rather than by age.
  canvas.draw_quads(tex, _quads, e.additive ? rt::BlendMode::ADD : rt::BlendMode::MIX);
}

}  // namespace zbk
