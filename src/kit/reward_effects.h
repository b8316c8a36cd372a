#pragma once
// The two one-shot effects of the reward controls, drawn in the kit so that
// reward screens need no match view: a burst of stars that fall and fade,
// and a text that rises and fades. Each frees itself at the end of its life.
#include <QColor>
#include <QPointF>
#include <QString>
#include <vector>

#include "runtime/node_2d.h"

namespace zbk::ui {

class RewardStarBurst final : public rt::Node2D {
  Q_OBJECT

 public:
  static constexpr double LIFE = 0.7;
  struct Star {
    QPointF pos, vel;
    QColor color;
    double size = 1, rotation = 0;
  };
  // `count` stars at up to `speed` px/s, taking `colors` in turn; their
  // directions and speeds come from the claim's seeded generator.
  RewardStarBurst(const std::vector<QColor>& colors, int count, double speed, double size);
  QString kind() const override { return QStringLiteral("RewardStarBurst"); }
  // Added under `parent` at `pos` (its coordinates).
  static RewardStarBurst* add(rt::Node* parent, QPointF pos, const std::vector<QColor>& colors, int count, double speed,
                              double size);
  const std::vector<Star>& stars() const { return _stars; }
  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  std::vector<Star> _stars;
  double _age = 0;
};

class RewardFloatText final : public rt::Node2D {
  Q_OBJECT

 public:
  static constexpr double LIFE = 1.1;
  RewardFloatText(const QString& text, const QColor& color, int size);
  QString kind() const override { return QStringLiteral("RewardFloatText"); }
  // Centred on `pos`, above every dialog (absolute depth of the fly layer).
  static RewardFloatText* add(rt::Node* parent, QPointF pos, const QString& text, const QColor& color, int size);
  QString text() const { return _text; }
  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  QString _text;
  QColor _color;
  int _size;
  double _age = 0;
  QPointF _start;
};

}  // namespace zbk::ui
