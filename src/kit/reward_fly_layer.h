#pragma once
// The coins and gems of a claim flying from where it was pressed into the
// balance fields: a layer over the whole app (absolute depth 4090) that takes
// no input. Each bit carries a share of the amount (the shares add up
// exactly) along a bent path; a landing adds its share to the held balance
// and pops a ring at the field. `done` comes once nothing flies and every
// ring has faded (at the end of the frame when nothing flew at all).
#include <QPointF>
#include <QString>
#include <vector>

#include "runtime/control.h"

namespace zbk::ui {

class RewardFlyLayer final : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double FLIGHT_S = 0.62;
  static constexpr double BIT_GAP_S = 0.07;
  static constexpr double GEM_DELAY_S = 0.18;
  static constexpr double RING_FADE = 3.0;

  struct Bit {
    bool gem = false;
    qint64 amount = 0;
    QPointF start, control, end;  // this layer's coordinates
    double delay = 0;
    bool landed = false;
  };

  RewardFlyLayer();
  QString kind() const override { return QStringLiteral("RewardFlyLayer"); }

  // Bits for an amount at the effects scale k: none for nothing, else
  // round(12 k) in 5..14 for coins, round(9 k) in 4..10 for gems.
  static int coin_bits(qint64 coins, double k);
  static int gem_bits(qint64 gems, double k);
  // `n` shares of `total`: total / n each, the last one the rest.
  static std::vector<qint64> shares(qint64 total, int n);

  // Where the flight starts (app root coordinates).
  QPointF origin;
  // Starts the flight; the points are in app root coordinates.
  void launch(qint64 coins, qint64 gems, QPointF coin_point, QPointF gem_point);

  const std::vector<Bit>& bits() const { return _bits; }
  double ring(bool gem) const { return gem ? _gem_ring : _coin_ring; }
  int flying() const;
  QPointF to_local(QPointF global) const;
  // Where a bit is drawn at its progress p (0..1, eased inside).
  static QPointF point_at(const Bit& bit, double p);

  void process(double dt) override;

 signals:
  void done();

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  void _finish();
  std::vector<Bit> _bits;
  QPointF _coin_point, _gem_point;
  double _t = 0;
  double _coin_ring = 0, _gem_ring = 0;
  bool _launched = false;
  bool _finished = false;
};

}  // namespace zbk::ui
