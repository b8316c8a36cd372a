#pragma once
// The picture of one reward part: the coin in gold, the diamond in gem cyan,
// or a catalogue item's preview. An item whose preview is not ready asks for
// its thumbnail on every draw (the content store drops repeated asks) and
// shows the palette in violet meanwhile; it redraws when an asset arrives.
#include <QColor>
#include <QString>

#include "runtime/control.h"

namespace zbk {
class RemoteContent;
}

namespace zbk::ui {

class RewardIcon : public rt::Control {
  Q_OBJECT

 public:
  enum class Kind { COIN, GEM, ITEM };

  // `content` null: the process-wide catalogue.
  RewardIcon(Kind kind, double side, const QString& item_id = QString(), RemoteContent* content = nullptr);
  QString kind() const override { return QStringLiteral("RewardIcon"); }

  Kind icon_kind() const { return _kind; }
  QString item_id() const { return _item_id; }
  // The diamond of gems in one colour and its shades, side `s` centred on `c`.
  static void draw_gem(rt::Canvas& canvas, QPointF c, double s, const QColor& color);
  // Whether the last draw showed the item's own preview.
  bool drew_preview() const { return _drew_preview; }

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  Kind _kind;
  QString _item_id;
  RemoteContent* _content;
  bool _drew_preview = false;
};

}  // namespace zbk::ui
