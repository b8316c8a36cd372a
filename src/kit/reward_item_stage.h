#pragma once
// The drawn stage of the item box: a breathing gold halo, turning rays and a
// deep violet card that springs open (0.55 s, back-out), holding the item's
// preview (the palette in the item colour until it is ready). `acquired`
// lights the win glow with a star burst and a gold ring. It takes no input
// and redraws every frame and whenever an asset arrives.
#include <QString>

#include "runtime/control.h"

namespace zbk {
class RemoteContent;
}

namespace zbk::ui {

class RewardItemStage final : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double OPEN_S = 0.55;
  static constexpr double GLOW_FADE = 0.6;

  explicit RewardItemStage(const QString& item, RemoteContent* content = nullptr);
  QString kind() const override { return QStringLiteral("RewardItemStage"); }

  QString item;
  void open();
  void acquired();
  double opening() const;
  double glow() const { return _glow; }
  bool drew_preview() const { return _drew_preview; }
  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  RemoteContent* _content;
  double _t = 0;
  double _open_t = -1;  // seconds since `open`; -1 before it
  double _glow = 0;
  double _ring = 0;
  bool _drew_preview = false;
};

}  // namespace zbk::ui
