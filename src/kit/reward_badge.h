#pragma once
// The claimable-rewards badge of a button: behind the host's content, a
// glowing gold pill with drifting twinkles and a red bubble with the number of
// inbox entries that pass `filter` (all when none), counted at creation and on
// every inventory change. While the count is above 0 the host's text is the
// dark reward ink; at 0 it takes back the colour kept in its "badge_ink" tag.
// It draws nothing at 0 and animates only while counting and visible.
#include <QJsonObject>
#include <functional>

#include "runtime/control.h"

namespace zbk {
class RemoteContent;
}

namespace zbk::ui {

class RewardBadge final : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double PULSE_S = 1.4;
  using Filter = std::function<bool(const QJsonObject& entry)>;

  // `content` null: the claims' catalogue.
  explicit RewardBadge(Filter filter = {}, RemoteContent* content = nullptr);
  QString kind() const override { return QStringLiteral("RewardBadge"); }

  Filter filter;
  int count() const { return _count; }
  double time() const { return _t; }
  // Counts again and recolours the host.
  void refresh();
  void process(double dt) override;

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  void _apply_ink();
  RemoteContent* _content;
  int _count = 0;
  double _t = 0;
};

}  // namespace zbk::ui
