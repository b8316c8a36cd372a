#pragma once
// Cosmetic effects of piece and dice skins: data records naming one of 16
// procedural effect types, a trigger and a few parameters.
//
// The static side reads the packaged effect library once and turns a skin's
// raw effect list into clean records (`sanitize`): known types this build can
// draw, parameters the type takes with values in their ranges, a trigger the
// library knows, at most four records.
//
// The node side draws one share of a skin's records around its wearer. A
// wearer adds two nodes, one set up for the effects behind it and one for
// those in front, tells both every frame where it is (`center`), how large
// (`radius`) and whether it moves (`moving`), and calls `burst` on landing.
// Particles live in the node's coordinates and travel with the wearer; trail
// points keep global positions, so a trail stays where the wearer has been.
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "game/view/view_random.h"
#include "runtime/node_2d.h"

namespace zbk {

class SkinEffects : public rt::Node2D {
  Q_OBJECT

 public:
  static constexpr int MAX_EFFECTS = 4;
  static constexpr int MAX_PARTICLES = 160;
  static constexpr const char* LIBRARY_PATH = ":/config/effect_library.json";
  static constexpr double TRAIL_EVERY_S = 0.025;
  static constexpr double TRAIL_LIFE_S = 0.35;
  static constexpr std::array<const char*, 7> BEHIND{"GLOW", "AURA", "LIGHT_BEAM", "PULSE", "TRAIL", "SMOKE", "STREAK"};

  // Static side.
  // The library dictionary, read on first use; a missing or unreadable file
  // leaves it empty and is tried again on the next call.
  static QJsonObject library();
  // Reads the library from another file from now on (and forgets the one read).
  static void set_library_path(const QString& path);
  // The clean records of a raw effect list; anything but a list gives [].
  static QJsonArray sanitize(const QJsonValue& list);
  static bool is_behind(const QString& type);

  explicit SkinEffects(std::shared_ptr<ViewRandom> rng = nullptr);

  QString kind() const override { return QStringLiteral("SkinEffects"); }

  // Keeps the records drawn behind the wearer (or the others), draws behind
  // the parent when `behind`, and runs the per-frame update only when it kept
  // a record.
  void setup(const QJsonArray& list, bool behind);
  // The landing burst.
  void burst();

  double radius() const { return _radius; }
  void set_radius(double r) { _radius = r; }
  QPointF center() const { return _center; }
  void set_center(QPointF c) { _center = c; }
  bool moving() const { return _moving; }
  void set_moving(bool m) { _moving = m; }

  // What tests read.
  int effect_count() const { return static_cast<int>(_effects.size()); }
  int particle_count() const { return static_cast<int>(_particles.size()); }
  int trail_count() const { return static_cast<int>(_trail.size()); }
  // The bursts thrown so far (periodic and landing).
  int burst_count() const { return _bursts; }
  // Whether the record at `index` draws this frame.
  bool draws(int index) const;
  // Every coordinate of the particles and of the last drawing is finite.
  bool geometry_finite() const;

  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  enum class Type {
    GLOW,
    PARTICLES,
    TRAIL,
    PULSE,
    BURST,
    SPARKLES,
    FIRE,
    ICE,
    ELECTRICITY,
    SMOKE,
    CONFETTI,
    LIGHT_BEAM,
    AURA,
    MELT,
    FROST,
    STREAK,
    UNKNOWN
  };
  enum class Kind { DOT, STAR, FLAME, SMOKE, DRIP, FLAKE, EMBER, CONFETTI };
  struct Bolt {
    std::vector<QPointF> points;
  };
  struct Effect {
    Type type = Type::UNKNOWN;
    QString trigger;
    QColor color = Qt::white;
    QColor color2;  // invalid: the type's own default
    double size = 1, speed = 1, intensity = 1;
    int count = 12;
    double accumulator = 0;
    double periodic = 0;
    double bolt_timer = 99;
    std::vector<Bolt> bolts;
  };
  struct Particle {
    Kind kind = Kind::DOT;
    QPointF pos, vel;
    double life = 0, life0 = 1, size = 1;
    QColor color, color2;
    double gravity = 0, drag = 0, rotation = 0, spin = 0;
  };
  struct TrailPoint {
    QPointF global;
    double age = 0;
  };

  static Type type_of(const QString& name);
  bool active(const Effect& e) const;
  // Room for up to `wanted` more particles; the rest are dropped.
  int room(int wanted) const;
  void spawn(Effect& e, double dt);
  void emit_continuous(Effect& e, double rate, double dt);
  void spawn_one(Effect& e);
  void burst_of(const Effect& e, bool confetti);
  QPointF streak_direction() const;
  QPointF random_direction();

  void draw_effect(class DesignPen& pen, Effect& e);
  void draw_particle(DesignPen& pen, const Particle& p);
  void draw_bolts(rt::Canvas& canvas, Effect& e);

  std::shared_ptr<ViewRandom> _rng;
  std::vector<Effect> _effects;
  std::vector<Particle> _particles;
  std::vector<TrailPoint> _trail;
  bool _has_trail = false;
  double _trail_timer = 0;
  double _radius = 20;
  QPointF _center;
  bool _moving = false;
  double _clock = 0;
  double _last_dt = 0;
  int _bursts = 0;
  bool _finite = true;
};

}  // namespace zbk
