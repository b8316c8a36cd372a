#pragma once
// The animated banner of a live-ops event: a rounded deep-blue box with the
// event's banner picture (drifting gold dots and a bobbing trophy while the
// picture is on its way), and on top the event's visual layers that decorate
// no mission card. Its height follows its width (4 / 9 of it).
//
// It clips, ignores input and redraws when a picture arrives. Its clock and
// view time advance only while it is visible inside its scroll area; once it
// has been in view for more than 0.6 s in all, it marks the event seen, once.
#include <QJsonObject>

#include "runtime/control.h"
#include "ui/screens/liveops/live_ops_services.h"

namespace zbk {

class EventArt : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double SEEN_AFTER_S = 0.6;
  static constexpr double RADIUS = 20;
  static constexpr int DOTS = 18;

  explicit EventArt(const QJsonObject& event = {}, const LiveOpsServices& services = {});
  QString kind() const override { return QStringLiteral("EventArt"); }

  QJsonObject event;

  // Seconds of the drawing clock and of time in view, and whether it marked the event seen.
  double clock() const { return _clock; }
  double view_time() const { return _view_time; }
  bool seen() const { return _seen; }

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  void _keep_ratio();
  void _draw_waiting(rt::Canvas& canvas, const QRectF& box);

  LiveOpsServices _services;
  double _clock = 0;
  double _view_time = 0;
  bool _seen = false;
};

}  // namespace zbk
