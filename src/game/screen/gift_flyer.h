#pragma once
// The gift in flight from the sender's avatar to the recipient's gift slot: the
// gift turning about its vertical axis (the back of the turn darkened), squashed
// and stretched, in a soft glow, with a trail of its last positions.
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <deque>

#include "runtime/node_2d.h"

namespace zbk {

class GiftFlyer : public rt::Node2D {
  Q_OBJECT

 public:
  static constexpr int DEPTH = 2800;
  static constexpr int TRAIL_MAX = 12;

  GiftFlyer();
  QString kind() const override { return QStringLiteral("GiftFlyer"); }

  QString gift_id;
  double radius = 40.0;
  double flip = 0.0;  // radians about the vertical axis; the width follows its cosine
  QSizeF stretch = QSizeF(1, 1);
  bool trail_on = false;

  // Screen positions, newest first.
  const std::deque<QPointF>& trail() const { return _trail; }

  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  std::deque<QPointF> _trail;
};

}  // namespace zbk
