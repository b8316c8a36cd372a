#pragma once
// The drawn pieces of the season pass screen: a band of art or text, the
// shaking activate button, one tier of the ladder and the grand prize card.
//
// The cards hold only what the screen's last refresh gave them (value,
// claimed and paid flags, pending inbox entries); a tap on a side that has a
// pending entry claims it through RewardClaim, any other tap within the tap
// slop opens the preview of the item under it.
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include "runtime/control.h"

namespace zbk {
class RemoteContent;
}

namespace zbk {

class PassScreen;

// A band of art, or without it a pill with a gold text.
class ArtBox : public rt::Control {
  Q_OBJECT

 public:
  ArtBox(const QJsonObject& ref = {}, const QString& fallback = {}, const QColor& pill = Qt::transparent);
  QString kind() const override { return QStringLiteral("ArtBox"); }

  QJsonObject ref;
  QString fallback;
  QColor pill;
  RemoteContent* content = nullptr;  // the process-wide one when null

  // The art's image once loaded; null before.
  QImage image() const;

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;
};

// The button that buys the paid side: it wobbles four times every few
// seconds, and a release inside it emits `pressed` unless it is disabled.
class ActivateButton : public ArtBox {
  Q_OBJECT

 public:
  static constexpr double WOBBLE_DEGREES = 9.0;
  static constexpr int SWINGS = 4;

  ActivateButton(const QJsonObject& ref = {}, const QString& fallback = QStringLiteral("ATIVAR"));
  QString kind() const override { return QStringLiteral("ActivateButton"); }

  bool disabled = false;
  double clock = 0;
  bool held = false;
  // The wobble in degrees at a clock time, 0 while disabled.
  static double wobble_at(double clock, bool disabled);
  double wobble() const { return wobble_at(clock, disabled); }

 signals:
  void pressed();

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;
  void gui_input(rt::InputEvent& event) override;
};

// One tier: the free reward on the left, the paid one on the right, the
// progress value that reaches it on the centre line.
class TierCard : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double HEIGHT = 170;
  static constexpr double TAP_SLOP = 14;
  static constexpr double CENTRE_W = 84;

  enum class Marker { NONE, PENDING, GOT, LOCK };

  TierCard(const QJsonObject& tier, int index, PassScreen* screen = nullptr);
  QString kind() const override { return QStringLiteral("TierCard"); }

  QJsonObject tier;
  int index = 0;
  qint64 value = 0;
  bool claimed = false;
  bool paid_claimed = false;
  bool paid = false;
  bool next = false;
  QJsonObject pending[2];  // free, paid; {} when none
  QPointer<PassScreen> screen;
  QJsonArray hits;  // {"rect", "item"} of the last draw
  double clock = 0;
  double burst_left = 0;

  // The side boxes (0 free, 1 paid) for the current width.
  QRectF side_box(int side) const;
  // What marks a side, first that applies: pending, got, locked, nothing.
  Marker marker(int side) const;
  bool reached() const;
  void burst() { burst_left = 1.0; }
  // A release at `point` after a press at `from`: claims or previews.
  bool tap(QPointF from, QPointF point);

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;
  void gui_input(rt::InputEvent& event) override;

 private:
  QPointF _press_at;
  bool _pressed = false;
};

// The grand prize at the top of the ladder.
class GrandCard : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double HEIGHT = 236;

  explicit GrandCard(const QJsonObject& event = {}, PassScreen* screen = nullptr);
  QString kind() const override { return QStringLiteral("GrandCard"); }

  QJsonObject event;
  qint64 value = 0;
  bool claimed = false;  // the last tier's free side is claimed
  bool paid = false;
  bool got = false;  // the grand prize was granted
  QJsonObject pending;
  QPointer<PassScreen> screen;
  QJsonArray hits;
  double clock = 0;
  double burst_left = 0;

  QJsonArray tiers() const;
  bool own_reward() const;
  // The status lines in the order drawn.
  QStringList status_lines() const;
  void burst() { burst_left = 1.0; }
  bool tap(QPointF from, QPointF point);

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;
  void gui_input(rt::InputEvent& event) override;

 private:
  QPointF _press_at;
  bool _pressed = false;
};

}  // namespace zbk
