#pragma once
// One die of a match: a six-sided die seen from above (drawn from the dice
// skin's colours or from its face images), the "RUN" die that carries a label
// instead of pips, or a round bonus-steps chip. It holds no match logic: its
// owners write the fields, request a redraw, and it draws them.
//
// The position is the centre of the die at rest; everything is measured in
// fractions of `size_px`. The skin's effects run in two child nodes, one
// behind and one in front of the die.
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "game/view/skin_effects.h"
#include "game/view/view_random.h"
#include "runtime/node_2d.h"
#include "services/skin_records.h"

namespace zbk {

class DieView : public rt::Node2D {
  Q_OBJECT

 public:
  // Pip offsets from the face centre per face, in quarters of the side.
  static const std::array<std::vector<QPointF>, 7> PIPS;

  explicit DieView(std::shared_ptr<ViewRandom> rng = nullptr);
  ~DieView() override;

  QString kind() const override { return QStringLiteral("DieView"); }

  int value = 1;
  QString display_label;
  int quantity = 1;
  double size_px = 74;
  double angle = 0;
  double height = 0;
  double roll_phase = 0;
  bool used = false;
  bool selected = false;
  bool usable = false;
  int die_index = 0;
  QString bonus_prefix = QStringLiteral("+");
  bool is_bonus = false;
  bool rolling = false;

  // The dice skin this die shows now (another player's, a previewed one, or
  // the equipped one).
  const skins::DiceSkin& skin() const;
  // The landing burst of the skin's effects.
  void reveal_burst();
  // The tap test, `local_p` relative to the die's position.
  bool contains(QPointF local_p) const;

  // What tests read.
  SkinEffects* effects_behind() const { return _fx_behind; }
  SkinEffects* effects_front() const { return _fx_front; }
  double clock() const { return _clock; }
  // The look the next draw takes.
  enum class Look { CHIP, IMAGE_FACE, DRAWN };
  Look look() const;

  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;
  void enter_tree() override;

 private:
  void _upkeep_effects(const skins::DiceSkin& skin);
  void _draw_chip(class DesignPen& pen);
  void _draw_image_face(DesignPen& pen, const skins::DiceSkin& skin, const QImage& face);
  void _draw_drawn(DesignPen& pen, const skins::DiceSkin& skin);
  void _draw_animation(DesignPen& pen, const skins::DiceSkin& skin);
  void _draw_ring(DesignPen& pen, QPointF c);
  void _draw_badge(DesignPen& pen);
  // The picture of this value's face at the size drawn; null for the drawn die.
  QImage _face_image(const skins::DiceSkin& skin) const;

  std::shared_ptr<ViewRandom> _rng;
  double _clock = 0;
  QString _fx_key;
  bool _fx_made = false;
  QPointer<SkinEffects> _fx_behind;
  QPointer<SkinEffects> _fx_front;
  bool _subscribed = false;
};

}  // namespace zbk
