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
#include "services/skin_records.h"

namespace zbk {

// A resolved piece skin: the cosmetics service's record, its dictionary form
// (the fields the match screen reads) and the pictures it names, as the
// record carries them or, after `at_size`, at the level of detail of a draw.
struct PieceSkin {
  skins::PieceSkin skin;
  QJsonObject record;
  QImage tex;
  std::array<QImage, 4> colors;  // one per player colour (red, blue, green, yellow)
  QImage animation;              // 4 x 4 frames
  QImage overlay;

  QString style() const { return skin.style; }
  // The id the effect layers are made for (the style stands in).
  QString effects_id() const { return skin.id.isEmpty() ? skin.style : skin.id; }
  // "TINT", "SHEET", "RING" or "LAYERED"; any other value reads as "TINT".
  QString tint_mode() const;
  double img_scale() const;
  QPointF img_offset() const;  // board units
  double shadow_scale() const;
  QPointF shadow_offset() const;  // board units
  double animation_fps() const { return skin.animation_fps; }
  const QJsonArray& effects() const { return skin.effects; }
  // The piece image for a body colour: the nearest variant in mode SHEET, else "tex".
  QImage image_for(const QColor& color) const;
  bool is_remote() const { return skin.remote(); }

  static PieceSkin from_record(const skins::PieceSkin& record);
  // The same skin with its pictures for an image square `pixels` wide on
  // screen (the animation sheet's square is 1.5 times wider).
  PieceSkin at_size(double pixels) const;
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
