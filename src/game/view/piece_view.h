#pragma once
// The drawing node of one game piece: a procedural pawn in one of six styles,
// or an image skin in one of four colouring modes, over a soft contact shadow,
// with the marks of its state around its foot (playable, selected, glow) and
// a badge of its world laps. It hops along a path, flies in an arc, shakes and
// pulses; each landing of a hop is reported by `hop_landed`. It carries the
// skin's effects in two layers, behind and in front.
//
// Motions are coroutines awaiting the node's own tweens: a caller awaits them
// to pace a match's animation. Freeing the node stops its tweens, and a motion
// cut off that way never resumes its awaiter.
//
// It redraws only while something about it moves.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector3D>
#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "game/view/skin_effects.h"
#include "game/view/view_random.h"
#include "runtime/easing.h"
#include "runtime/node_2d.h"
#include "runtime/task.h"
#include "services/design_subjects.h"

namespace zbk {

// Where the images of image skins come from: the references a skin record
// names under "tex", "colors", "animation" and "overlay". None is set until
// the content service serves them; without one no image is there yet, and an
// image skin draws as the classic pawn.
class PieceImages {
 public:
  virtual ~PieceImages() = default;
  virtual QImage image(const QString& ref) const = 0;
  static PieceImages* instance();
  static void set_instance(PieceImages* images);
};

// A resolved piece skin: its record and the images it names.
struct PieceSkin {
  QJsonObject record;
  QImage tex;
  std::array<QImage, 4> colors;  // one per player colour (red, blue, green, yellow)
  QImage animation;              // 4 x 4 frames
  QImage overlay;

  QString style() const;
  // The id the effect layers are made for (the style stands in).
  QString effects_id() const;
  // "TINT", "SHEET", "RING" or "LAYERED"; any other value reads as "TINT".
  QString tint_mode() const;
  double img_scale() const;
  QPointF img_offset() const;  // board units
  double shadow_scale() const;
  QPointF shadow_offset() const;  // board units
  double animation_fps() const;
  QJsonArray effects() const;
  // The piece image for a body colour: the nearest variant in mode SHEET, else "tex".
  QImage image_for(const QColor& color) const;
  bool is_remote() const { return style() == QLatin1String("remote"); }

  static PieceSkin from_record(const QJsonObject& record, const PieceImages* images);
};

class PieceView : public rt::Node2D, public PieceElement {
  Q_OBJECT

 public:
  static constexpr int PAWN_SEG = 10;
  static constexpr int FOOT_TABLE_SIZE = 64;
  static constexpr int SHADOW_SIZE = 64;

  struct Contact {
    QPointF foot;
    double half_width = 0;
  };

  explicit PieceView(std::shared_ptr<ViewRandom> rng = nullptr);
  ~PieceView() override;

  QString kind() const override { return QStringLiteral("PieceView"); }

  // Fields set by the owner.
  int piece_id() const override { return _piece_id; }
  void set_piece_id(int id);
  int arm() const { return _arm; }
  void set_arm(int arm) { _arm = arm; }
  QColor color() const { return _color; }
  void set_color(const QColor& c);
  double radius() const override { return _radius; }
  void set_radius(double r);
  bool selectable() const { return _selectable; }
  void set_selectable(bool on);
  bool selected() const { return _selected; }
  void set_selected(bool on);
  int laps() const { return _laps; }
  void set_laps(int laps);
  bool small() const { return _small; }
  void set_small(bool on);
  bool finished() const { return _finished; }
  void set_finished(bool on);
  bool prisoner() const { return _prisoner; }
  void set_prisoner(bool on);
  double hop() const { return _hop; }
  void set_hop(double h);
  double squash() const { return _squash; }
  void set_squash(double s);
  double glow() const { return _glow; }
  void set_glow(double g);
  double sel_pop() const { return _sel_pop; }
  void set_sel_pop(double p);
  QPointF rest_pos() const { return _rest_pos; }

  // The radius drawn: 0.82 of `radius` when small.
  double drawn_radius() const { return _small ? _radius * 0.82 : _radius; }

  // Motions.
  // The new rest position: a jump without animation or under 0.5 px, else a
  // settling move of its own.
  void set_rest(QPointF p, bool animate = true);
  rt::Task<> hop_along(std::vector<QPointF> points, double step_time, double pause = 0);
  rt::Task<> fly_to(QPointF target, double duration, double height = 60);
  rt::Task<> shake(double amount = 5, double duration = 0.25);
  void pulse_select();
  void pulse_glow();

  // The rectangle, in the piece's coordinates, in which a tap selects it.
  QRectF touch_bounds();
  // The foot of a skin's image at radius r.
  // (The SHEET variant is the one nearest `color`.)
  static Contact contact_geometry(const PieceSkin& skin, double r, const QColor& color = QColor(0xe5, 0x39, 0x35));
  // The normalised foot (fx, fy, half width fz) of an image, from the shared table.
  static QVector3D image_foot(const QImage& image);
  // A bilinear 64 x 64 resize of the image's alpha (0..1, row by row).
  static std::vector<float> alpha_64(const QImage& image);
  // The shared soft shadow image.
  static const QImage& shadow_image();
  static int foot_table_count();

  // The resolved skin (read by the match screen).
  const PieceSkin& _skin();
  // The pieces' curve names, each a tween curve; any other name gives SINE.
  static rt::Trans ease_of(const QString& name);

  // The effect layers (null when the skin has none).
  SkinEffects* effects_behind() const { return _fx_behind; }
  SkinEffects* effects_front() const { return _fx_front; }

  void process(double dt) override;

 signals:
  void hop_landed(int step);

 protected:
  void draw(rt::Canvas& canvas) override;
  void enter_tree() override;

 private:
  void _on_skins_changed();
  void _update_effect_layers(const PieceSkin& skin);
  bool _animates(const PieceSkin& skin) const;
  rt::TweenRef _wait(double seconds);
  void _draw_pawn(class DesignPen& pen, const QString& style, const QColor& body_color, double r, QPointF o);
  void _draw_image_body(DesignPen& pen, const PieceSkin& skin, const QColor& body_color, double r, QPointF o);

 public:
  // A remote configuration value, or the fallback.
  static double _cfg(const char* key, double fallback);

 private:
  std::shared_ptr<ViewRandom> _rng;
  int _piece_id = 0;
  int _arm = 0;
  QColor _color = QColor(0xe5, 0x39, 0x35);
  double _radius = 12;
  bool _selectable = false;
  bool _selected = false;
  int _laps = 0;
  bool _small = false;
  bool _finished = false;
  bool _prisoner = false;
  double _hop = 0;
  double _squash = 0;
  double _glow = 0;
  double _sel_pop = 0;
  QPointF _rest_pos;

  double _t = 0;
  QString _skin_key;
  PieceSkin _resolved;
  QString _fx_for;
  bool _fx_made = false;
  QPointer<SkinEffects> _fx_behind;
  QPointer<SkinEffects> _fx_front;
  int _z_set = INT_MIN;
  bool _subscribed = false;
};

}  // namespace zbk
