/*
 * Plays one effect as a node. configure() starts a new life: it resets the state, applies the
 * spawn options, builds a particle runtime if the asset needs one and, by default, calls play().
 * process() feeds elapsed milliseconds to advance(), which drives the runtime or walks the
 * playback list, where _enter_frame() fires the markers of each frame entered. _generation rises
 * with each configure and play, so code that has just run a listener can tell whether the handle
 * was restarted meanwhile. destroy() ends the life and gives the handle back to the registry.
 */
#include "vfx_studio/vfx_handle.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "services/audio_mixer.h"
#include "services/settings.h"
#include "vfx_studio/vfx_particle_runtime.h"

namespace zbk {

namespace {

using Json = ordered_json::Json;

// Counts every constructed handle whoever owns it. It is private to this file, which is why
// Vfx::live_handles is defined here.
int g_live = 0;

double num(const Json& o, const char* key, double fallback) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number() && std::isfinite(it->get<double>()) ? it->get<double>() : fallback;
}

// Counts a handle's own step, so a recycle inside it frees the handle afterwards.
struct Busy {
  // Steps nest: process() calling advance() brings the count to 2, and it is 0 again only when
  // both have returned.
  explicit Busy(int& n) : _n(n) { ++_n; }
  ~Busy() { --_n; }
  int& _n;
};

}  // namespace

int Vfx::live_handles() {
  return g_live;
}

VfxHandle::VfxHandle() {
  ++g_live;
  set_name(QStringLiteral("VfxHandle"));
}

VfxHandle::~VfxHandle() {
  --g_live;
  _stop_sounds();
  // Freed with its parent while still in use: the registry forgets it.
  if (!_released && _manager) _manager->_forget(this);
}

bool VfxHandle::auto_destroy() const {
  // On by default: a missing value, or one that is not a boolean, counts as true.
  return _options.values.value(QStringLiteral("auto_destroy")).toBool(true);
}

bool VfxHandle::_sfx_on() const {
  Settings* s = _manager ? _manager->settings() : Settings::instance();
  // Sound is on when there is no settings store, and when the switch was never set.
  return !s || s->get_value(QStringLiteral("sfx"), true).toBool();
}

void VfxHandle::configure(Vfx* registry, std::shared_ptr<const VfxAsset> asset, QPointF position,
                          const VfxSpawnOptions& options) {
  // Listeners of an earlier life go first.
  disconnect(this, &VfxHandle::vfx_event, nullptr, nullptr);
  disconnect(this, &VfxHandle::finished, nullptr, nullptr);
  // Has to come before _manager changes, because the mixer that owns the voices is reached through
  // it.
  _stop_sounds();
  _manager = registry;
  _definition = std::move(asset);
  _options = options;
  _released = false;
  _complete = false;
  _paused = false;
  _playing = false;
  _elapsed_ms = 0.0;
  _frame_time = 0.0;
  _empty_ms = 0.0;
  _playback.clear();
  _cursor = 0;
  // Voids a deferred destroy still queued by an earlier life, which compares this number before
  // acting.
  ++_generation;
  _configured = true;
  // Needs _definition in place, since the default for sampling comes from the asset.
  _apply_options(position);
  show();
  set_process(true);
  if (_runtime) {
    // remove_child returns the ownership, so the old runtime is freed right here.
    if (std::unique_ptr<rt::Node> gone = remove_child(_runtime)) gone.reset();
    _runtime = nullptr;
  }
  if (_definition && _definition->is_particles()) {
    auto runtime = std::make_unique<VfxParticleRuntime>();
    runtime->loop = false;
    const double seed = _options.values.value(QStringLiteral("seed")).toDouble(-1);
    // A missing, non-numeric or negative "seed" option gives -1 in place of a seed.
    runtime->seed_override = seed >= 0 ? VfxParticleRuntime::whole(seed) : -1;
    // Textures come from the registry's cache, through its path guard.
    runtime->set_effect(_definition->data, _definition->base, false);
    const Json& emitters = runtime->effect()["emitters"];
    for (int i = 0; i < runtime->emitter_count(); ++i) {
      const Json& e = emitters[static_cast<size_t>(i)];
      const QString file = e.contains("texture") && e["texture"].is_string()
                               ? QString::fromStdString(e["texture"].get<std::string>())
                               : QString();
      // Emitters whose image could not be loaded lost their "texture" key at registration, so they
      // are passed over here.
      if (registry && !file.isEmpty())
        runtime->set_emitter_texture(i, registry->texture(Vfx::relative_file(_definition->base, file)));
    }
    _runtime = add_child(std::move(runtime));
  }
  // Connected before play(), so the callback already hears the markers of the first frame.
  if (_options.on_event) connect(this, &VfxHandle::vfx_event, this, _options.on_event);
  if (_options.on_finished) connect(this, &VfxHandle::finished, this, _options.on_finished);
  // Without autoplay a baked effect draws nothing until play() is called, because its playback
  // list is still empty.
  if (_options.values.value(QStringLiteral("autoplay")).toBool(true))
    play(_options.values.value(QStringLiteral("animation")).toString());
  queue_redraw();
}

void VfxHandle::_apply_options(QPointF position) {
  const QJsonObject& o = _options.values;
  set_position(position);
  set_rotation(o.value(QStringLiteral("rotation")).toDouble(0));
  const QJsonValue z =
      o.contains(QStringLiteral("z")) ? o.value(QStringLiteral("z")) : o.value(QStringLiteral("layer"));
  // "z" wins over "layer"; if the chosen value is not a number, the index is 10.
  set_z_index(z.isDouble() ? static_cast<int>(z.toDouble()) : 10);
  double sx = 1.0;
  double sy = 1.0;
  const QJsonValue sc = o.value(QStringLiteral("scale"));
  // Accepts one number, an array of two or an object with x and y; a component that is not a
  // number counts as 1. The flips then negate: scale 2 with flip_h gives -2 and 2.
  if (sc.isDouble()) {
    sx = sy = sc.toDouble();
  } else if (sc.isArray() && sc.toArray().size() == 2) {
    sx = sc.toArray().at(0).toDouble(1);
    sy = sc.toArray().at(1).toDouble(1);
  } else if (sc.isObject()) {
    sx = sc.toObject().value(QStringLiteral("x")).toDouble(1);
    sy = sc.toObject().value(QStringLiteral("y")).toDouble(1);
  }
  if (o.value(QStringLiteral("flip_h")).toBool(false)) sx = -sx;
  if (o.value(QStringLiteral("flip_v")).toBool(false)) sy = -sy;
  set_scale(QSizeF(sx, sy));
  // A negative speed becomes 0, which holds the effect still.
  _speed = std::max(0.0, o.value(QStringLiteral("speed")).toDouble(1.0));
  _nearest = o.value(QStringLiteral("nearest")).toBool(_definition && _definition->nearest);
}

// Restarts from the beginning. An empty name picks the first animation of the export; an unknown
// one warns and leaves the handle stopped with its previous playback list.
void VfxHandle::play(const QString& animation, bool emit_markers) {
  if (_released || !_definition) return;
  _stop_sounds();
  _complete = false;
  _paused = false;
  _elapsed_ms = 0.0;
  _frame_time = 0.0;
  _cursor = 0;
  ++_generation;
  const Json& d = _definition->data;
  if (_definition->is_particles()) {
    _animation_name = _definition->name;
    _looping = d.contains("loop") && d["loop"].is_boolean() && d["loop"].get<bool>();
    if (_runtime) _runtime->reset();
  } else {
    const Json& animations = d["animations"];
    auto it = animations.begin();
    if (!animation.isEmpty()) {
      it = animations.find(animation.toStdString());
      if (it == animations.end()) {
        if (_manager) _manager->warn(_definition->path, QStringLiteral("animação inexistente: ") + animation);
        _playing = false;
        return;
      }
    }
    _animation_name = QString::fromStdString(it.key());
    _playback.clear();
    for (const Json& entry : it.value()["playback"]) _playback.push_back(static_cast<int>(entry.get<double>()));
    const Json& mode = it.value().contains("loopMode") ? it.value()["loopMode"] : Json("once");
    _looping = !(mode.is_string() && mode.get<std::string>() == "once");
  }
  const QJsonValue forced = _options.values.value(QStringLiteral("loop"));
  // A boolean "loop" option overrides the export in both directions; other types are ignored.
  if (forced.isBool()) _looping = forced.toBool();
  _playing = true;
  // The first frame is entered here and not by advance(), so its markers fire before play()
  // returns. The state is complete by then, because a listener may stop or restart the handle.
  if (!_definition->is_particles()) _enter_frame(emit_markers);
  queue_redraw();
}

void VfxHandle::stop() {
  _playing = false;
  _paused = false;
  _stop_sounds();
}

void VfxHandle::pause() {
  _paused = true;
  if (AudioMixer* m = _manager ? _manager->mixer() : nullptr) {
    // The mixer has no pause: a voice held at the slowest rate and silent stays where it is.
    for (uint64_t v : _voices) {
      m->set_voice_gain(v, 0.0);
      m->set_voice_rate(v, 1e-9);
    }
  }
}

void VfxHandle::resume() {
  _paused = false;
  if (AudioMixer* m = _manager ? _manager->mixer() : nullptr) {
    for (uint64_t v : _voices) {
      m->set_voice_rate(v, 1.0);
      m->set_voice_gain(v, 1.0);
    }
  }
}

// Gives the frame number under the cursor, not the cursor: playback [4, 5, 6] at cursor 1 gives 5.
// It is -1 before any animation was chosen.
int VfxHandle::current_frame() const {
  if (_playback.empty()) return -1;
  return _playback[static_cast<size_t>(std::clamp(_cursor, 0, static_cast<int>(_playback.size()) - 1))];
}

// Only for baked assets, with a cursor inside the playback list.
double VfxHandle::_frame_ms(int cursor) const {
  const int frame = _playback[static_cast<size_t>(cursor)];
  return _definition->data["frames"][static_cast<size_t>(frame)]["durationMs"].get<double>();
}

// Measured at speed 1. Repeated frames count each time: playback [0, 1, 0] with durations 100 and
// 50 gives 250.
double VfxHandle::length_ms() const {
  if (!_definition) return 0.0;
  if (_definition->is_particles()) return num(_definition->data, "durationMs", 1000.0);
  double total = 0.0;
  for (int i = 0; i < static_cast<int>(_playback.size()); ++i) total += _frame_ms(i);
  return total;
}

void VfxHandle::advance(double ms, bool emit_markers) {
  // Written as !(ms > 0) so that a NaN is turned away together with zero and negative steps.
  if (!_playing || _paused || _released || !_definition || !(ms > 0)) return;
  Busy busy(_busy);
  const double delta = ms * _speed;
  _elapsed_ms += delta;
  if (_definition->is_particles()) {
    const double length = num(_definition->data, "durationMs", 1000.0);
    // With a length of 1000 and 2300 elapsed, a loop continues at 300 while a single run is held
    // at 1000.
    const double t = _looping ? std::fmod(_elapsed_ms, length) : std::min(_elapsed_ms, length);
    if (_runtime) _runtime->advance_to(t / 1000.0);
    if (!_looping && _elapsed_ms >= length) _finish(emit_markers);
    return;
  }
  if (_playback.empty()) return;
  _frame_time += delta;
  const uint64_t gen = _generation;
  const size_t frames = _playback.size();
  size_t walked = 0;
  // With 100 ms frames and 250 ms banked, two frames are passed and 50 ms stay for the next call.
  // Each frame passed is entered, so a slow step does not lose its markers.
  while (_playing && _frame_time >= _frame_ms(_cursor)) {
    _frame_time -= _frame_ms(_cursor);
    if (_cursor + 1 < static_cast<int>(frames)) {
      ++_cursor;
    } else if (_looping) {
      _cursor = 0;
    } else {
      // The cursor stays on the last entry, so the last frame remains on screen until the handle
      // is destroyed.
      _finish(emit_markers);
      break;
    }
    _enter_frame(emit_markers);
    // A listener may have destroyed or restarted the handle; the cursor and the playback list then
    // belong to another run.
    if (_released || _generation != gen) return;
    // After one whole cycle in this call the rest of the time is taken modulo
    // the cycle: frames of a near-zero duration would otherwise pass by the
    // million. The skipped cycles fire no markers.
    if (++walked == frames) {
      const double cycle = length_ms();
      // A 60 ms cycle with 1000 ms left goes on with 40, which is less than one more cycle.
      if (cycle > 0) _frame_time = std::fmod(_frame_time, cycle);
    }
  }
  queue_redraw();
}

// Replays from the start without markers, at speed 1, so ms is effect time whatever the handle's
// speed. auto_destroy is off meanwhile, because reaching the end would queue a destroy.
void VfxHandle::seek(double ms) {
  if (!_definition || _released) return;
  const bool was_playing = _playing;
  const bool was_paused = _paused;
  const QJsonValue destroy_option = _options.values.value(QStringLiteral("auto_destroy"));
  _options.values.insert(QStringLiteral("auto_destroy"), false);
  const double speed = _speed;
  play(_definition->is_particles() ? QString() : _animation_name, false);
  _speed = 1.0;
  advance(std::max(0.0, ms), false);
  _speed = speed;
  // An option that was never given is removed again, not stored as a value.
  if (destroy_option.isUndefined()) {
    _options.values.remove(QStringLiteral("auto_destroy"));
  } else {
    _options.values.insert(QStringLiteral("auto_destroy"), destroy_option);
  }
  // play() and advance() changed both flags; restoring them means that seeking in a stopped or
  // paused effect moves only the picture.
  _playing = was_playing;
  _paused = was_paused;
  queue_redraw();
}

void VfxHandle::_enter_frame(bool emit_markers) {
  queue_redraw();
  if (!emit_markers || !_definition) return;
  const int f = current_frame();
  const Json& d = _definition->data;
  const uint64_t gen = _generation;
  if (d.contains("events")) {
    for (const Json& m : d["events"]) {
      if (static_cast<int>(m["frame"].get<double>()) != f) continue;
      const QString name = m.contains("name") && m["name"].is_string()
                               ? QString::fromStdString(m["name"].get<std::string>())
                               : QString();
      emit vfx_event(name);
      // The listener may have released or replayed the handle; after a release, d and m could
      // refer to data no longer held.
      if (_released || _generation != gen) return;
      // Repeats the event on the registry with the asset's id, for listeners that follow all
      // effects.
      if (_manager) emit _manager->vfx_event(_definition->id, name, this);
      if (_released || _generation != gen) return;
    }
  }
  if (d.contains("audio")) {
    const Json& audio = d["audio"];
    for (size_t j = 0; j < audio.size(); ++j) {
      if (static_cast<int>(audio[j]["frame"].get<double>()) != f) continue;
      const SoundRef& s = j < _definition->sounds.size() ? _definition->sounds[j] : SoundRef();
      if (!s || !_sfx_on()) continue;
      _play_sound(s, num(audio[j], "volumeDb", 0.0));
    }
  }
}

int VfxHandle::sounds_playing() {
  AudioMixer* m = _manager ? _manager->mixer() : nullptr;
  if (!m) {
    _voices.clear();
    return 0;
  }
  // Ended voices are pruned here, so asking for the count also keeps the list short.
  std::erase_if(_voices, [m](uint64_t v) { return !m->is_playing(v); });
  return static_cast<int>(_voices.size());
}

void VfxHandle::_play_sound(const SoundRef& sound, double volume_db) {
  AudioMixer* m = _manager ? _manager->mixer() : nullptr;
  if (!m) return;
  // The count has just pruned ended voices, so the front is the oldest one still playing, and it
  // makes room for the new sound.
  if (sounds_playing() >= MAX_SOUNDS) {
    m->stop(_voices.front());
    _voices.pop_front();
  }
  const QString bus = m->has_bus(QStringLiteral("SFX")) ? QStringLiteral("SFX") : QStringLiteral("Master");
  const double gain = AudioMixer::db_to_linear(std::clamp(volume_db, MIN_DB, MAX_DB));
  if (const uint64_t v = m->play(sound, bus, 1.0, gain)) _voices.push_back(v);
}

void VfxHandle::_stop_sounds() {
  AudioMixer* m = _manager ? _manager->mixer() : nullptr;
  if (m) {
    for (uint64_t v : _voices) m->stop(v);
  }
  _voices.clear();
}

void VfxHandle::_finish(bool emit_markers) {
  if (_complete) return;
  _complete = true;
  _playing = false;
  // Read before the signal: a listener that replays the effect raises the number, and the deferred
  // check then no longer matches.
  const uint64_t gen = _generation;
  if (emit_markers) emit finished();
  if (auto_destroy() && !_released) {
    // Only this life: a configure or play since (a listener replaying it) keeps the handle.
    call_deferred([this, gen] {
      if (_generation == gen && !_released) destroy();
    });
  }
}

void VfxHandle::destroy() {
  if (_released) return;
  // Set first, so a nested destroy() returns at once and listeners' callers see the release.
  _released = true;
  _playing = false;
  _paused = false;
  hide();
  set_process(false);
  _stop_sounds();
  if (_runtime) {
    if (std::unique_ptr<rt::Node> gone = remove_child(_runtime)) gone.reset();
    _runtime = nullptr;
  }
  _definition.reset();
  _playback.clear();
  // Drops the callbacks and whatever they captured, so a pooled handle keeps nothing of its caller
  // alive.
  _options = VfxSpawnOptions();
  disconnect(this, &VfxHandle::vfx_event, nullptr, nullptr);
  disconnect(this, &VfxHandle::finished, nullptr, nullptr);
  if (_manager) {
    _manager->recycle(this);  // may free this handle: nothing after
  } else if (parent()) {
    queue_free();
  } else {
    deleteLater();
  }
}

void VfxHandle::process(double dt) {
  if (_released || !_configured) return;
  // Keeps a destroy() in this step from freeing the handle while process() is still running.
  Busy busy(_busy);
  const double ms = dt * 1000.0;
  if (!_definition) {
    // An empty handle lives for EMPTY_LIFE_MS, long enough for its marker to be seen.
    _empty_ms += ms;
    if (_empty_ms >= EMPTY_LIFE_MS && auto_destroy()) destroy();
    return;
  }
  advance(ms);
}

void VfxHandle::draw(rt::Canvas& canvas) {
  if (_released) return;
  if (!_definition) {
    if (!_manager || !_manager->development()) return;
    // The marker of a missing effect.
    const QColor magenta(255, 0, 255);
    canvas.draw_rect(QRectF(-16, -16, 32, 32), magenta, false, 2.0);
    canvas.draw_line(QPointF(-16, -16), QPointF(16, 16), magenta, 2.0);
    return;
  }
  // Particles are left to the runtime, which is a child node of its own.
  if (_definition->is_particles() || _playback.empty()) return;
  const int f = current_frame();
  if (f < 0 || f >= static_cast<int>(_definition->rects.size())) return;
  const QRectF src = _definition->rects[static_cast<size_t>(f)];
  const Json& pivot = _definition->data["pivot"];
  // Puts the pivot on the handle's origin, so rotation, scale and flips turn around it.
  const QPointF at(-pivot["x"].get<double>(), -pivot["y"].get<double>());
  canvas.set_image_filter(_nearest ? rt::ImageFilter::NEAREST : rt::ImageFilter::SMOOTH);
  canvas.draw_texture_rect_region(_definition->textures[static_cast<size_t>(f)], QRectF(at, src.size()), src);
  canvas.set_image_filter(rt::ImageFilter::SMOOTH);
}

}  // namespace zbk
