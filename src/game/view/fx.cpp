/*
 * Builds short visual effects as nodes that move, draw and remove themselves. The Fx functions
 * construct a node and pass it to place(), which positions it and hands it to the parent. All
 * effects but the text derive from Shot, whose process() adds up frame time, then either frees the
 * node or moves it and asks for a redraw; draw() works out fades from the share of life used. The
 * text runs on a tween instead. Random values come from one shared generator and are drawn only in
 * constructors, so later motion depends on frame times alone.
 */
#include "game/view/fx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/view/design_pen.h"
#include "kit/ui_kit.h"
#include "runtime/color.h"
#include "services/settings.h"

namespace zbk {

namespace {

constexpr double PI = std::numbers::pi;

// Returned by reference so that set_random() and random() can replace the pointer itself. It is
// empty until one of them fills it.
std::shared_ptr<ViewRandom>& shared_rng() {
  static std::shared_ptr<ViewRandom> rng;
  return rng;
}

// Unit vector for an angle in radians. y grows downward, so an angle of PI / 2 points down the
// screen.
QPointF dir(double a) {
  return QPointF(std::cos(a), std::sin(a));
}

// A drawing node that lives `_life0` seconds of frame time, then frees itself;
// `_life` is the time it has lived.
class Shot : public rt::Node2D {
 public:
  Shot(double life, std::shared_ptr<ViewRandom> rng) : _life0(life), _rng(std::move(rng)) { set_process(true); }
  void process(double dt) override {
    _life += dt;
    // Tested before advance(), so the frame that uses up the life neither moves the effect nor
    // asks for another redraw.
    if (_life >= _life0) {
      queue_free();
      return;
    }
    advance(dt);
    queue_redraw();
  }

 protected:
  virtual void advance(double dt) = 0;
  double _life0;
  double _life = 0;
  std::shared_ptr<ViewRandom> _rng;
};

class Burst final : public Shot {
 public:
  struct Particle {
    QPointF pos, vel;
    QColor color;
    double size = 1, rotation = 0, gravity = 300;
  };
  Burst(std::shared_ptr<ViewRandom> rng, const std::vector<QColor>& colors, int n, double speed, double size, bool star)
      : Shot(Fx::BURST_LIFE, std::move(rng)), _star(star) {
    for (int k = 0; k < n; ++k) {
      Particle p;
      // Speeds spread over 0.4 to 1.0 of the given one: 260 gives 104 to 260 px per second, which
      // fills the burst instead of forming a ring.
      p.vel = dir(_rng->angle()) * speed * _rng->uniform(0.4, 1.0);
      // The test for an empty list also keeps the modulo from dividing by zero. With three
      // colours, particle 3 takes the first one again.
      p.color = colors.empty() ? QColor(Qt::white) : colors[k % colors.size()];
      p.size = size * _rng->uniform(0.6, 1.2);
      p.rotation = _rng->angle();
      _particles.push_back(p);
    }
  }
  QString kind() const override { return QStringLiteral("FxBurst"); }
  const std::vector<Particle>& particles() const { return _particles; }

 protected:
  void advance(double dt) override {
    // Damping is a power of the frame time, so it does not depend on the frame rate: one step of 1
    // s keeps 0.3 of the speed, and two steps of 0.5 s keep the same.
    const double keep = std::pow(0.3, dt);
    for (Particle& p : _particles) {
      p.vel.ry() += p.gravity * dt;
      p.vel *= keep;
      p.pos += p.vel * dt;
      p.rotation += 6 * dt;
    }
  }
  void draw(rt::Canvas& canvas) override {
    DesignPen pen(*this, canvas);
    // Share of life left, 1 down to 0. It serves as the alpha and, for discs, also shrinks the
    // radius to half.
    const double k = std::clamp(1 - _life / _life0, 0.0, 1.0);
    for (const Particle& p : _particles) {
      const QColor c = rt::with_alpha(p.color, k);
      if (_star) {
        std::vector<QPointF> pts;
        // Ten corners 36 degrees apart, with the odd ones pulled in to 0.45 of the size, make a
        // five-pointed star.
        for (int n = 0; n < 10; ++n)
          pts.push_back(p.pos + dir(p.rotation + n * PI / 5) * (n % 2 ? 0.45 * p.size : p.size));
        pen.polygon(pts, c);
      } else {
        pen.disc(p.pos, p.size * (0.5 + 0.5 * k), c);
      }
    }
  }

 private:
  bool _star;
  std::vector<Particle> _particles;
};

class Ring final : public Shot {
 public:
  // The generator may be null here because a ring draws no random values.
  Ring(const QColor& col, double max_radius) : Shot(Fx::RING_LIFE, nullptr), _col(col), _max(max_radius) {}
  QString kind() const override { return QStringLiteral("FxRing"); }

 protected:
  // Nothing is stored between frames, since draw() derives the ring from its age; the base class
  // still requires the method.
  void advance(double) override {}
  void draw(rt::Canvas& canvas) override {
    DesignPen pen(*this, canvas);
    // Share of life used. With a maximum radius of 60, half way through gives radius 35, alpha 0.5
    // and line width 3.5.
    const double k = std::clamp(_life / _life0, 0.0, 1.0);
    // The given alpha is replaced: a ring always starts fully opaque.
    canvas.draw_arc(QPointF(), 10 + (_max - 10) * k, 0, 2 * PI, 41, rt::with_alpha(_col, 1 - k), 5 * (1 - k) + 1, true);
  }

 private:
  QColor _col;
  double _max;
};

class Shards final : public Shot {
 public:
  // Shards and dust share this type and one list; `dust` selects the motion and the way of
  // drawing.
  struct Piece {
    QPointF pos, vel;
    double rotation = 0, spin = 0, size = 1;
    QColor color;
    bool dust = false;
  };
  Shards(std::shared_ptr<ViewRandom> rng, const QColor& col, double unit) : Shot(Fx::SHARDS_LIFE, std::move(rng)) {
    for (int k = 0; k < 14; ++k) {
      Piece p;
      // The added upward speed of 3 units per second makes the shards leap before gravity takes
      // over.
      p.vel = dir(_rng->angle()) * unit * _rng->uniform(5, 11) + QPointF(0, -3 * unit);
      p.rotation = _rng->angle();
      p.spin = _rng->uniform(-14, 14);
      p.size = unit * _rng->uniform(0.12, 0.28);
      // Shards 0, 4, 8 and 12 are dark; the others are lightened by a random amount up to 0.3.
      p.color = k % 4 == 0 ? rt::darkened(col, 0.4) : rt::mixed(col, Qt::white, _rng->uniform(0, 0.3));
      _pieces.push_back(p);
    }
    for (int k = 0; k < 8; ++k) {
      Piece p;
      p.vel = dir(_rng->angle()) * unit * _rng->uniform(1.5, 3.5);
      p.size = unit * _rng->uniform(0.25, 0.45);
      p.color = rt::rgba(0.85, 0.8, 0.7);
      p.dust = true;
      _pieces.push_back(p);
    }
  }
  QString kind() const override { return QStringLiteral("FxShards"); }

 protected:
  void advance(double dt) override {
    const double shard_keep = std::pow(0.5, dt), dust_keep = std::pow(0.15, dt);
    for (Piece& p : _pieces) {
      // Gravity is in px and does not scale with `unit`, so small effects fall faster in
      // proportion to their size. Dust just drifts.
      if (!p.dust) p.vel.ry() += 900 * dt;
      p.vel *= p.dust ? dust_keep : shard_keep;
      p.pos += p.vel * dt;
      p.rotation += p.spin * dt;
    }
  }
  void draw(rt::Canvas& canvas) override {
    DesignPen pen(*this, canvas);
    const double k = std::clamp(1 - _life / _life0, 0.0, 1.0);
    // Dust goes first, in its own pass, so that it stays behind the shards. Its radius grows
    // toward twice its size as it fades.
    for (const Piece& p : _pieces) {
      if (p.dust) pen.disc(p.pos, p.size * (2 - k), rt::with_alpha(p.color, 0.45 * k));
    }
    for (const Piece& p : _pieces) {
      if (p.dust) continue;
      // One corner reaches 1.6 times as far as the other two, giving a pointed splinter. Alpha
      // stays at 1 until `k` falls below 0.625, so shards hold their colour before fading.
      pen.polygon({p.pos + dir(p.rotation) * 1.6 * p.size, p.pos + dir(p.rotation + 2 * PI / 3) * p.size,
                   p.pos + dir(p.rotation + 4 * PI / 3) * p.size},
                  rt::with_alpha(p.color, std::min(1.0, 1.6 * k)));
    }
  }

 private:
  std::vector<Piece> _pieces;
};

class Explosion final : public Shot {
 public:
  struct Spark {
    QPointF pos, vel;
    QColor color;
  };
  struct Puff {
    QPointF pos, vel;
    double size = 1;
  };
  Explosion(std::shared_ptr<ViewRandom> rng, double unit) : Shot(Fx::EXPLOSION_LIFE, std::move(rng)), _u(unit) {
    static const QColor SPARKS[] = {QColor(0xff, 0xf3, 0xb0), QColor(0xff, 0xb6, 0x27), QColor(0xff, 0x6b, 0x1a)};
    for (int k = 0; k < 22; ++k)
      _sparks.push_back({QPointF(), dir(_rng->angle()) * unit * _rng->uniform(6, 14), SPARKS[k % 3]});
    for (int k = 0; k < 7; ++k) {
      // One direction serves both start and velocity, so a puff begins 0.3 units out and keeps
      // moving away from the centre, with an added rise.
      const QPointF d = dir(_rng->angle());
      _puffs.push_back({d * 0.3 * unit, d * unit * _rng->uniform(0.8, 1.8) + QPointF(0, -1.2 * unit),
                        unit * _rng->uniform(0.5, 0.9)});
    }
  }
  QString kind() const override { return QStringLiteral("FxExplosion"); }

 protected:
  void advance(double dt) override {
    // Strong drag on the sparks: after the full 0.55 s they keep about 19% of their speed. Smoke
    // is not damped.
    const double keep = std::pow(0.05, dt);
    for (Spark& s : _sparks) {
      s.vel *= keep;
      s.pos += s.vel * dt;
    }
    for (Puff& p : _puffs) p.pos += p.vel * dt;
  }
  void draw(rt::Canvas& canvas) override {
    DesignPen pen(*this, canvas);
    const double u = _u;
    // Painting order below is stacking order, with later parts on top. The flash starts at alpha
    // 0.25 * 3.2 = 0.8 and reaches 0 at a quarter of the life.
    const double t = std::clamp(_life / _life0, 0.0, 1.0), k = 1 - t;
    // 1. The flash, only in the first quarter.
    if (t < 0.25) pen.disc(QPointF(), u * (1.5 + 10 * t), rt::rgba(1, 1, 0.9, (0.25 - t) * 3.2));
    // 2. The fireball.
    const double f = u * (0.6 + 1.6 * std::min(1.0, 3 * t));
    // `f` grows from 0.6 to 2.2 units in the first third of the life and then holds while the
    // three nested discs fade.
    pen.disc(QPointF(), f, rt::rgba(1, 0.45, 0.1, 0.75 * k));
    pen.disc(QPointF(), 0.65 * f, rt::rgba(1, 0.8, 0.25, 0.85 * k));
    pen.disc(QPointF(), 0.3 * f, rt::rgba(1, 1, 0.85, k));
    // 3. The shock ring.
    canvas.draw_arc(QPointF(), u * (0.8 + 3.4 * t), 0, 2 * PI, 37, rt::with_alpha(Qt::white, 0.8 * k),
                    std::max(1.5, 0.18 * u * k), true);
    // 4. Smoke, fading in.
    for (const Puff& p : _puffs)
      pen.disc(p.pos, p.size * (1 + t), rt::rgba(0.25, 0.22, 0.22, 0.45 * k * std::min(1.0, 4 * t)));
    // 5. Sparks, as streaks behind their travel.
    for (const Spark& s : _sparks) {
      const double speed = std::hypot(s.vel.x(), s.vel.y());
      // A spark at rest has no direction, and the division below would fail.
      if (speed < 1e-6) continue;
      // Dividing by the speed makes the streak's length depend only on `u` and `k`: half a unit at
      // first, shrinking to nothing.
      canvas.draw_line(s.pos, s.pos - s.vel / speed * 0.5 * u * k, rt::with_alpha(s.color, k), std::max(1.5, 0.12 * u),
                       true);
    }
  }

 private:
  double _u;
  std::vector<Spark> _sparks;
  std::vector<Puff> _puffs;
};

class FloatText final : public rt::Node2D {
 public:
  FloatText(const QString& text, const QColor& col, int size) : _text(text), _col(col), _size(size) {}
  QString kind() const override { return QStringLiteral("FxText"); }
  double width() const { return rt::Canvas::string_size(ui::UIKit::title_font(), _text, _size).width(); }

 protected:
  // The tween starts here because it reads position(), which place() sets before adding the node.
  // `_started` prevents a second rise if the node enters a tree again.
  void enter_tree() override {
    rt::Node2D::enter_tree();
    if (_started) return;
    _started = true;
    // Rises 60 px over 1 s and, from 0.6 s, fades over 0.5 s; freed when both end.
    auto tw = create_tween();
    tw->set_parallel(true);
    tw->tween_property<QPointF>([this] { return position(); }, [this](const QPointF& p) { set_position(p); },
                                position() - QPointF(0, 60), 1.0, this)
        .set_trans(rt::Trans::QUAD)
        .set_ease(rt::Ease::OUT);
    // The fade ends at 0.6 + 0.5 = 1.1 s, after the rise, so it decides when the node is freed.
    tw->tween_method<double>([this](const double& a) { set_modulate(rt::with_alpha(modulate(), a)); }, 1.0, 0.0, 0.5,
                             this)
        .set_delay(0.6);
    tw->on_finished([this] { queue_free(); });
  }
  void draw(rt::Canvas& canvas) override {
    if (_text.isEmpty()) return;
    const QFont font = ui::UIKit::title_font();
    // Text is drawn from its baseline; adding the ascent puts its top at the node's origin. The
    // outline is painted first so that the fill covers its inner half.
    const QPointF base(0, rt::Canvas::ascent(font, _size));
    canvas.draw_string_outline(font, base, _text, rt::HAlign::LEFT, -1, _size, 8, rt::rgba(0, 0, 0, 0.85));
    canvas.draw_string(font, base, _text, rt::HAlign::LEFT, -1, _size, _col);
  }

 private:
  QString _text;
  QColor _col;
  int _size;
  bool _started = false;
};

// With a null parent the node is destroyed on return and the caller gets null. Otherwise the
// parent owns it and the result is a plain pointer that dies with the node.
template <class T>
T* place(rt::Node* parent, std::unique_ptr<T> node, QPointF pos, int z) {
  node->set_position(pos);
  node->set_z_index(z);
  return parent ? parent->add_child(std::move(node)) : nullptr;
}

}  // namespace

// Effects already running keep the generator they were given. Passing null makes the next random()
// create an unseeded one.
void Fx::set_random(std::shared_ptr<ViewRandom> rng) {
  shared_rng() = std::move(rng);
}

std::shared_ptr<ViewRandom> Fx::random() {
  if (!shared_rng()) shared_rng() = ViewRandom::unseeded();
  return shared_rng();
}

int Fx::burst_count(int count) {
  const Settings* settings = Settings::instance();
  const double scale = settings ? settings->effects_scale() : 1.0;
  // The product is cut, not rounded: 18 at a scale of 0.3 is 5.4, so 5. At 0.1 it is 1, which the
  // floor raises to 4.
  return std::max(4, static_cast<int>(count * scale));
}

rt::Node2D* Fx::burst(rt::Node* parent, QPointF pos, const std::vector<QColor>& colors, int count, double speed,
                      double size, bool star) {
  return place(parent, std::make_unique<Burst>(random(), colors, burst_count(count), speed, size, star), pos, DEPTH);
}

rt::Node2D* Fx::ring(rt::Node* parent, QPointF pos, const QColor& col, double max_radius) {
  return place(parent, std::make_unique<Ring>(col, max_radius), pos, DEPTH);
}

rt::Node2D* Fx::shatter(rt::Node* parent, QPointF pos, const QColor& col, double unit) {
  return place(parent, std::make_unique<Shards>(random(), col, unit), pos, DEPTH);
}

rt::Node2D* Fx::explosion(rt::Node* parent, QPointF pos, double unit) {
  return place(parent, std::make_unique<Explosion>(random(), unit), pos, EXPLOSION_DEPTH);
}

rt::Node2D* Fx::float_text(rt::Node* parent, QPointF pos, const QString& text, const QColor& col, int size) {
  auto node = std::make_unique<FloatText>(text, col, size);
  // Makes TEXT_DEPTH count on its own instead of being added to the parent's depth.
  node->set_z_as_relative(false);
  node->set_meta(QStringLiteral("text"), text);  // what tools and tests read
  node->set_meta(QStringLiteral("color"), col);
  // Centred on `pos`, its top 30 px above it.
  const QPointF top_left = pos - QPointF(node->width() / 2, 30);
  return place(parent, std::move(node), top_left, TEXT_DEPTH);
}

}  // namespace zbk
