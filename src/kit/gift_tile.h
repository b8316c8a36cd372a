#pragma once
// One tile of the gift picker: the gift's art, its name and its price in
// coins, veiled when the balance does not cover it. A press emits picked(id)
// whether or not it is affordable; the match source refuses what cannot be paid.
#include <QMetaObject>
#include <QString>
#include <cstdint>

#include "runtime/base_button.h"

namespace zbk::ui {

class GiftTile : public rt::BaseButton {
  Q_OBJECT

 public:
  static constexpr double MIN_WIDTH = 128;
  static constexpr double MIN_HEIGHT = 150;
  static constexpr double RADIUS = 20;

  GiftTile(const QString& gift_id, const QString& gift_name, int64_t cost, bool affordable = true);
  QString kind() const override { return QStringLiteral("GiftTile"); }

  QString gift_id;
  QString gift_name;
  int64_t cost = 0;
  bool affordable = true;

  // Where the art and the price line go, in the tile's own pixels.
  QPointF art_center() const { return QPointF(size().width() / 2, 0.36 * size().height()); }
  double art_radius() const { return 0.28 * std::min(size().width(), size().height()); }
  double price_baseline() const { return 0.89 * size().height(); }

 signals:
  void picked(const QString& id);

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  QMetaObject::Connection _ready;
};

}  // namespace zbk::ui
