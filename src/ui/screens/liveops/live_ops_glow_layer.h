#pragma once
// The halos and dust behind the live and claimable buttons of a live-ops row.
// The host lays it over its whole area, beneath its content; it ignores input
// and redraws every frame while its row is visible. Halos follow each
// button's shake; the dust runs round the button's unturned frame.
#include <QPointer>

#include "runtime/control.h"

namespace zbk {

class LiveOpsButtons;

class LiveOpsGlowLayer : public rt::Control {
  Q_OBJECT

 public:
  explicit LiveOpsGlowLayer(LiveOpsButtons* bar);
  QString kind() const override { return QStringLiteral("LiveOpsGlowLayer"); }
  LiveOpsButtons* bar() const { return _bar; }

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  QPointer<LiveOpsButtons> _bar;
};

}  // namespace zbk
