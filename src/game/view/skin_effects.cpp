/*
 * Checks raw skin effect records against a JSON library and then runs the ones kept as a small
 * particle simulation around a wearer. `sanitize` output is meant to go to `setup`, which keeps
 * one side's share. From then on `process` advances the clock, lets active records spawn, ages the
 * particles and records trail points. Landings arrive separately through `burst`. The records
 * share one particle list capped at `MAX_PARTICLES`, so a busy record leaves less room for the
 * others. The library path and its cache are shared by the whole process, not held per node.
 */
#include "game/view/skin_effects.h"

#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/capabilities.h"
#include "core/json_util.h"
#include "runtime/color.h"
#include "kit/touch_scroll.h"

namespace zbk {

namespace {

// Returned by reference so that `set_library_path` can assign through it. The static local is
// built on first call, which avoids any dependence on initialisation order between files.
QString& library_path() {
  static QString path = QString::fromLatin1(SkinEffects::LIBRARY_PATH);
  return path;
}

// An empty object doubles as the mark for "not read yet", so no separate flag exists. A library
// file that holds just {} is therefore read again on each call.
QJsonObject& library_cache() {
  static QJsonObject cache;
  return cache;
}

// A parameter value as a finite number, or none.
bool finite_number(const QJsonValue& v, double* out) {
  // Text is let through as well as numbers, so a number written as a string can still count. NaN
  // is passed as the conversion's default so that a failed conversion is caught by the finite
  // check below.
  if (!v.isDouble() && !v.isString()) return false;
  const double d = json::to_double(v, std::nan(""));
  // `out` stays untouched on failure, which lets `clean_param` try two sources in a row with the
  // same variable.
  if (!std::isfinite(d)) return false;
  *out = d;
  return true;
}

// Takes the given value if usable, then the fallback, then a last resort: white for a colour, the
// lower bound for a number. A type other than "color" or "int", or none, is handled as a real
// number.
QJsonValue clean_param(const QJsonObject& spec, const QJsonValue& given, const QJsonValue& fallback) {
  const QString kind = spec.value(QStringLiteral("type")).toString();
  if (kind == QLatin1String("color")) {
    bool ok = false;
    QColor c = given.isString() ? rt::parse_color(given.toString(), QColor(), &ok) : QColor();
    if (!ok) c = rt::parse_color(fallback.toString(), Qt::white, &ok);
    return rt::color_text(c);
  }
  // Without bounds in the spec the range is plus or minus 1e9, which still fits the int cast
  // below.
  double lo = json::to_double(spec.value(QStringLiteral("min")), -1e9);
  double hi = json::to_double(spec.value(QStringLiteral("max")), 1e9);
  // `std::clamp` has undefined behaviour when its lower bound exceeds the upper, so reversed
  // bounds are put in order first.
  if (hi < lo) std::swap(lo, hi);
  double v = 0;
  // The short circuit matters: the fallback is read only when the given value fails, and `lo`
  // applies only when both do.
  if (!finite_number(given, &v) && !finite_number(fallback, &v)) v = lo;
  if (kind == QLatin1String("int")) {
    // The bounds are cut to whole numbers like the value, so the result is whole too. With bounds
    // 1 to 4.9, a value of 9.7 becomes 9 and is then held to 4.
    const double ilo = std::trunc(lo), ihi = std::trunc(hi);
    return static_cast<int>(std::clamp(std::trunc(v), ilo, ihi));
  }
  return std::clamp(v, lo, hi);
}

}  // namespace

QJsonObject SkinEffects::library() {
  QJsonObject& cache = library_cache();
  if (!cache.isEmpty()) return cache;
  QFile f(library_path());
  if (!f.open(QIODevice::ReadOnly)) return cache;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  // Broken JSON or a top-level array leaves the cache empty, so the callers see no effects and a
  // later call reads the file again.
  if (doc.isObject()) cache = doc.object();
  return cache;
}

void SkinEffects::set_library_path(const QString& path) {
  library_path() = path;
  // Must go with the path change: `library` returns a filled cache before it looks at the path.
  library_cache() = QJsonObject();
}

QJsonArray SkinEffects::sanitize(const QJsonValue& list) {
  QJsonArray out;
  if (!list.isArray()) return out;
  const QJsonObject lib = library();
  const QJsonArray entries = lib.value(QStringLiteral("effects")).toArray();
  const QJsonObject specs = lib.value(QStringLiteral("params")).toObject();
  const QJsonObject triggers = lib.value(QStringLiteral("triggers")).toObject();
  for (const QJsonValue& raw : list.toArray()) {
    // The cap counts accepted records, not input ones. A list of six whose first two are rejected
    // still yields four, in input order.
    if (out.size() >= MAX_EFFECTS) break;
    // 1. Only dictionaries.
    if (!raw.isObject()) continue;
    const QJsonObject element = raw.toObject();
    // 2. The type's library entry, and the capability to draw it.
    const QString type = json::to_string(element.value(QStringLiteral("type")));
    QJsonObject entry;
    // The first entry with a matching type wins, so a duplicate further down the library has no
    // effect.
    for (const QJsonValue& e : entries) {
      if (e.toObject().value(QStringLiteral("type")).toString() == type) {
        entry = e.toObject();
        break;
      }
    }
    // An empty entry means the type was not found. That test comes first, so the capability is
    // looked up only for a known type.
    if (entry.isEmpty() || !Capabilities::has(entry.value(QStringLiteral("capability")).toString())) continue;
    // 3. The parameters the type lists, each in its range; others dropped.
    const QJsonObject given = element.value(QStringLiteral("params")).toObject();
    const QJsonObject defaults = entry.value(QStringLiteral("defaults")).toObject();
    QJsonObject params;
    // Walks the names the library lists rather than those in the record. This drops unknown
    // parameters and also guarantees that the listed ones are present in the result.
    for (const QJsonValue& n : entry.value(QStringLiteral("params")).toArray()) {
      const QString name = n.toString();
      const QJsonObject spec = specs.value(name).toObject();
      // The type's own default takes precedence over the one in the shared parameter spec.
      const QJsonValue fallback =
          defaults.contains(name) ? defaults.value(name) : spec.value(QStringLiteral("default"));
      // A missing parameter passes the fallback as the given value, so defaults are brought into
      // range as well.
      params.insert(name, clean_param(spec, given.contains(name) ? given.value(name) : fallback, fallback));
    }
    // 4. A trigger the library knows, else the type's own.
    const QString fallback_trigger = entry.value(QStringLiteral("default_trigger")).toString();
    QString trigger = json::to_string(element.value(QStringLiteral("trigger")), fallback_trigger);
    if (!triggers.contains(trigger)) trigger = fallback_trigger;
    // 5. The clean record.
    out.append(QJsonObject{{"type", type}, {"trigger", trigger}, {"params", params}});
  }
  return out;
}

bool SkinEffects::is_behind(const QString& type) {
  return std::any_of(BEHIND.begin(), BEHIND.end(), [&](const char* b) { return type == QLatin1String(b); });
}

// The position in `NAMES` is cast straight to `Type`, so the names must stay in the order of the
// enum. "TRAIL" at index 2, for instance, becomes `Type::TRAIL`.
SkinEffects::Type SkinEffects::type_of(const QString& name) {
  static const char* NAMES[] = {"GLOW", "PARTICLES", "TRAIL",       "PULSE", "BURST",    "SPARKLES",
                                "FIRE", "ICE",       "ELECTRICITY", "SMOKE", "CONFETTI", "LIGHT_BEAM",
                                "AURA", "MELT",      "FROST",       "STREAK"};
  for (int i = 0; i < 16; ++i) {
    if (name == QLatin1String(NAMES[i])) return static_cast<Type>(i);
  }
  return Type::UNKNOWN;
}

SkinEffects::SkinEffects(std::shared_ptr<ViewRandom> rng) : _rng(ViewRandom::or_new(std::move(rng))) {}

void SkinEffects::setup(const QJsonArray& list, bool behind) {
  _effects.clear();
  _has_trail = false;
  for (const QJsonValue& v : list) {
    const QJsonObject rec = v.toObject();
    const QString name = rec.value(QStringLiteral("type")).toString();
    // Two nodes given the same list with opposite `behind` split it between them, so no record is
    // drawn twice.
    if (is_behind(name) != behind) continue;
    Effect e;
    e.type = type_of(name);
    if (e.type == Type::UNKNOWN) continue;
    e.trigger = rec.value(QStringLiteral("trigger")).toString();
    const QJsonObject p = rec.value(QStringLiteral("params")).toObject();
    e.color = rt::parse_color(p.value(QStringLiteral("color")).toString(), Qt::white);
    // Left invalid when absent. The spawning and drawing code tests `isValid` and picks a default
    // that differs by type, white for ICE but the main colour for AURA.
    if (p.contains(QStringLiteral("color2"))) e.color2 = rt::parse_color(p.value(QStringLiteral("color2")).toString());
    e.size = json::real(p, QStringLiteral("size"), 1);
    e.speed = json::real(p, QStringLiteral("speed"), 1);
    e.intensity = json::real(p, QStringLiteral("intensity"), 1);
    e.count = json::integer(p, QStringLiteral("count"), e.type == Type::ELECTRICITY ? 3 : 12);
    // These are the two types drawn from `_trail`; without one of them `process` records no
    // points.
    if (e.type == Type::TRAIL || e.type == Type::STREAK) _has_trail = true;
    _effects.push_back(e);
    // The cap is applied here too, because the list need not have come from `sanitize`.
    if (static_cast<int>(_effects.size()) >= MAX_EFFECTS) break;
  }
  set_show_behind_parent(behind);
  set_process(!_effects.empty());
  queue_redraw();
}

// LAND records are never active between landings and act only through `burst`. A trigger not named
// here, such as ALWAYS or an empty one, counts as always on.
bool SkinEffects::active(const Effect& e) const {
  if (e.trigger == QLatin1String("MOVING")) return _moving;
  if (e.trigger == QLatin1String("IDLE")) return !_moving;
  if (e.trigger == QLatin1String("LAND")) return false;
  return true;
}

bool SkinEffects::draws(int index) const {
  if (index < 0 || index >= effect_count()) return false;
  const Effect& e = _effects[index];
  // TRAIL ignores its trigger so that its last points can fade out after the wearer stops. The
  // condition repeats the one in `draw` and must change together with it.
  return e.type == Type::TRAIL || active(e);
}

// A LAND record throws a burst whatever its type, so even a GLOW with that trigger sends out dots.
// BURST and CONFETTI also throw on landing unless they are tied to MOVING or IDLE.
void SkinEffects::burst() {
  for (const Effect& e : _effects) {
    const bool landing = e.trigger == QLatin1String("LAND");
    const bool periodic_type = e.type == Type::BURST || e.type == Type::CONFETTI;
    if (landing) {
      burst_of(e, e.type == Type::CONFETTI);
    } else if (periodic_type && e.trigger != QLatin1String("MOVING") && e.trigger != QLatin1String("IDLE")) {
      burst_of(e, e.type == Type::CONFETTI);
    }
  }
  queue_redraw();
}

// With 155 particles alive and 12 wanted, this gives 5. The inner `max` turns a negative wish into
// 0, which also keeps the bounds of `clamp` in order.
int SkinEffects::room(int wanted) const {
  return std::clamp(MAX_PARTICLES - particle_count(), 0, std::max(0, wanted));
}

QPointF SkinEffects::random_direction() {
  const double a = _rng->angle();
  return QPointF(std::cos(a), std::sin(a));
}

void SkinEffects::burst_of(const Effect& e, bool confetti) {
  // Counted even when the particle cap leaves no room for a single particle.
  ++_bursts;
  const int n = room(e.count);
  const double f = e.speed * e.size;
  const double r = _radius;
  for (int i = 0; i < n; ++i) {
    Particle p;
    if (confetti) {
      p.kind = Kind::CONFETTI;
      p.pos = _center;
      // Confetti takes a random hue per piece and ignores the record's colours.
      p.color = QColor::fromHsvF(_rng->uniform(0, 1), 0.8, 1.0);
      // The y axis points down, so the negative y range throws the pieces upward. `process` then
      // pulls them back.
      p.vel = QPointF(_rng->uniform(-150, 150), _rng->uniform(-320, -140)) * f;
      // `life0` keeps the starting value, because the drawing fades by the ratio of `life` to
      // `life0`.
      p.life = p.life0 = 1.2;
      p.size = 0.22 * r * e.size;
      p.rotation = _rng->angle();
      p.spin = _rng->uniform(-10, 10);
    } else {
      const QPointF d = random_direction();
      p.kind = Kind::DOT;
      // Dots start at 0.6 of the radius and fly along the same direction, so the burst opens
      // outward from the wearer.
      p.pos = _center + d * 0.6 * r;
      const QColor c2 = e.color2.isValid() ? e.color2 : QColor(Qt::white);
      p.color = rt::mixed(e.color, c2, _rng->uniform(0, 1));
      p.vel = d * _rng->uniform(80, 160) * f;
      p.drag = 2.5;
      p.life = p.life0 = 0.55;
      p.size = 0.16 * r * e.size;
    }
    _particles.push_back(p);
  }
}

void SkinEffects::emit_continuous(Effect& e, double rate, double dt) {
  // Fractions carry over between frames, which makes the rate independent of the frame rate.
  // SPARKLES with count 12 and speed 1 runs at 14.4 per second; at 60 frames per second that adds
  // 0.24 a frame, so one appears on the fifth frame and 0.2 stays.
  e.accumulator += rate * dt;
  const double whole = std::floor(e.accumulator);
  if (whole < 1) return;
  // Counted down whole: spawns beyond the cap are dropped without a loop.
  e.accumulator -= whole;
  // Limited before the cast, since converting a double too large for int is undefined.
  const int n = room(static_cast<int>(std::min(whole, static_cast<double>(MAX_PARTICLES))));
  for (int i = 0; i < n; ++i) spawn_one(e);
}

QPointF SkinEffects::streak_direction() const {
  // From the newest point toward the nearest earlier one that differs from it.
  if (_trail.size() < 2) return QPointF();
  // Trail points are global while particles live in node coordinates, so the direction has to be
  // converted before use.
  const QTransform to_node = global_transform().inverted();
  const QPointF newest = to_node.map(_trail.back().global);
  for (int i = static_cast<int>(_trail.size()) - 2; i >= 0; --i) {
    const QPointF d = to_node.map(_trail[i].global) - newest;
    const double len = std::hypot(d.x(), d.y());
    // Skips points that coincide with the newest and avoids dividing by almost zero. A wearer that
    // went from (0,0) to (10,0) in node coordinates gives (-1,0), pointing back along its path.
    if (len >= 1e-4) return d / len;
  }
  // With no usable direction the zero vector makes embers start around the centre with random
  // motion only.
  return QPointF();
}

// Adds a particle without checking the cap, so callers must ask `room` first, as `emit_continuous`
// does. Types with no case here return before the append.
void SkinEffects::spawn_one(Effect& e) {
  const double r = _radius, s = e.size, v = e.speed;
  const QPointF c = _center;
  const QColor col = e.color;
  const QColor col2 = e.color2.isValid() ? e.color2 : col;
  Particle p;
  switch (e.type) {
    case Type::PARTICLES: {
      const QPointF d = random_direction();
      p.kind = Kind::DOT;
      p.pos = c + d * r * s * _rng->uniform(0.8, 1.4);
      // The start direction turned by a right angle, so particles drift along the tangent instead
      // of away from the wearer.
      p.vel = QPointF(-d.y(), d.x()) * 22 * v;
      p.life = p.life0 = 1.6;
      p.size = 0.1 * r * s;
      p.color = rt::mixed(col, col2, _rng->uniform(0, 1));
      break;
    }
    case Type::SPARKLES:
      p.kind = Kind::STAR;
      p.pos = c + random_direction() * r * s * _rng->uniform(0.6, 1.5);
      // No velocity is set, so a sparkle stays where it appeared relative to the wearer.
      p.life = p.life0 = 0.8;
      p.size = 0.22 * r * s;
      p.color = col;
      break;
    case Type::FIRE:
      p.kind = Kind::FLAME;
      p.pos = c + QPointF(_rng->uniform(-0.6, 0.6) * r * s, 0.3 * r);
      p.vel = QPointF(_rng->uniform(-12, 12), -_rng->uniform(45, 85) * v * s);
      p.life = p.life0 = 0.7;
      p.size = 0.32 * r * s;
      p.color = col;
      p.color2 = col2;
      break;
    case Type::SMOKE:
      p.kind = Kind::SMOKE;
      p.pos = c + QPointF(_rng->uniform(-0.4, 0.4) * r, -0.4 * r);
      p.vel = QPointF(_rng->uniform(-8, 8), -28 * v);
      p.life = p.life0 = 1.6;
      p.size = 0.3 * r * s;
      p.color = col;
      break;
    case Type::MELT:
      p.kind = Kind::DRIP;
      p.pos = c + QPointF(_rng->uniform(-0.7, 0.7) * r, 0.75 * r);
      p.vel = QPointF(0, _rng->uniform(10, 30) * v);
      p.gravity = 260 * v;
      p.life = p.life0 = 1.1;
      p.size = r * _rng->uniform(0.1, 0.17) * s;
      p.color = col;
      p.color2 = col2;
      break;
    case Type::FROST:
      p.kind = Kind::FLAKE;
      p.pos = c + random_direction() * r * _rng->uniform(0.9, 1.5) * s;
      p.vel = QPointF(_rng->uniform(-10, 10), _rng->uniform(6, 18) * v);
      p.life = p.life0 = 1.8;
      p.size = r * _rng->uniform(0.08, 0.14) * s;
      // Flakes use the second colour or white, not the `col2` above, which would fall back to the
      // main colour.
      p.color = e.color2.isValid() ? e.color2 : QColor(Qt::white);
      p.rotation = _rng->angle();
      p.spin = _rng->uniform(-2, 2);
      break;
    case Type::STREAK: {
      const QPointF b = streak_direction();
      p.kind = Kind::EMBER;
      // The offset along `b` places embers on the trailing side of the wearer, with scatter of up
      // to 0.4 of the radius per axis.
      p.pos = c + b * 0.8 * r + QPointF(_rng->uniform(-1, 1), _rng->uniform(-1, 1)) * 0.4 * r;
      p.vel = (b * _rng->uniform(60, 160) + QPointF(_rng->uniform(-40, 40), _rng->uniform(-60, 10))) * v;
      p.drag = 3;
      p.life = p.life0 = 0.45;
      p.size = 0.13 * r * s;
      p.color = col;
      p.color2 = col2;
      break;
    }
    default:
      return;
  }
  _particles.push_back(p);
}

void SkinEffects::spawn(Effect& e, double dt) {
  const double n = e.count, v = e.speed;
  switch (e.type) {
    case Type::PARTICLES:
      emit_continuous(e, 0.8 * n * v, dt);
      break;
    case Type::SPARKLES:
      emit_continuous(e, 1.2 * n * v, dt);
      break;
    case Type::FIRE:
      emit_continuous(e, 3.0 * n * v, dt);
      break;
    case Type::SMOKE:
      emit_continuous(e, 1.0 * n * v, dt);
      break;
    case Type::MELT:
      emit_continuous(e, 0.6 * n * v, dt);
      break;
    case Type::FROST:
      emit_continuous(e, 0.5 * n * v, dt);
      break;
    case Type::STREAK:
      // A zero rate while still adds nothing but keeps the fraction gathered so far.
      emit_continuous(e, _moving ? 4.0 * n * v : 0.0, dt);
      break;
    case Type::BURST:
    case Type::CONFETTI:
      if (e.trigger == QLatin1String("ALWAYS") || e.trigger == QLatin1String("MOVING") ||
          e.trigger == QLatin1String("IDLE")) {
        e.periodic += dt;
        // At speed 1 a burst follows about every 1.4 s. The lower limit on speed prevents a
        // division by zero.
        if (e.periodic > 1.4 / std::max(0.001, v)) {
          e.periodic = 0;
          burst_of(e, e.type == Type::CONFETTI);
        }
      }
      break;
    default:
      break;
  }
}

void SkinEffects::process(double dt) {
  // 1. A preview scrolled out of its list costs nothing.
  if (auto* wearer = qobject_cast<rt::CanvasItem*>(parent())) {
    // Returns before the clock moves, so a hidden preview freezes as a whole and resumes where it
    // stopped. A parent that is not a `CanvasItem` skips this test.
    if (wearer->has_meta(QStringLiteral("skin_preview")) && !ui::TouchScroll::visible_in_scroll(wearer)) return;
  }
  // 2-3. The clock, and the active records' spawns.
  _clock += dt;
  // Kept for `draw_bolts`, since `draw` is not given the time step.
  _last_dt = dt;
  for (Effect& e : _effects) {
    if (active(e)) spawn(e, dt);
  }
  // 4. Particles age and move.
  for (Particle& p : _particles) {
    p.life -= dt;
    p.vel += QPointF(0, p.gravity * dt);
    // This form of drag only shrinks the velocity and cannot reverse it, however long the frame:
    // drag 3 with a step of 1 s gives a factor of 1/4.
    p.vel *= 1.0 / (1.0 + p.drag * dt);
    p.pos += p.vel * dt;
    p.rotation += p.spin * dt;
    // Confetti's fall is a constant here rather than its `gravity` field. Coming after the move,
    // it takes effect from the next frame.
    if (p.kind == Kind::CONFETTI) p.vel += QPointF(0, 520 * dt);
  }
  // `erase_if` preserves the order of the rest, which the drawing relies on to paint by birth.
  std::erase_if(_particles, [](const Particle& p) { return p.life <= 0; });
  // 5. The trail: a point at most every 0.025 s while moving, each living 0.35 s.
  if (_has_trail) {
    // The timer also runs while the wearer stands still, so the first moving frame after a pause
    // usually drops a point at once.
    _trail_timer += dt;
    if (_moving && _trail_timer > TRAIL_EVERY_S) {
      _trail_timer = 0;
      _trail.push_back(TrailPoint{global_transform().map(_center), 0.0});
    }
    for (TrailPoint& t : _trail) t.age += dt;
    std::erase_if(_trail, [](const TrailPoint& t) { return t.age >= TRAIL_LIFE_S; });
  }
  // 6. Drawn anew every frame.
  queue_redraw();
}

bool SkinEffects::geometry_finite() const {
  const auto ok = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
  for (const Particle& p : _particles) {
    if (!ok(p.pos) || !ok(p.vel)) return false;
  }
  // `_finite` is the result of the last `draw`, so it says nothing new until the node has been
  // drawn again.
  return _finite;
}

}  // namespace zbk
