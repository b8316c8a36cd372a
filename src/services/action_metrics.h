#pragma once
// Timing samples and the stages of a latency-tracked player action, as the
// match sources record them: client metrics implement it, fakes stand in.
#include <QString>

#include "services/metric_recorder.h"

namespace zbk {

class ActionMetrics : public MetricRecorder {
 public:
  // A stage of a running action; nothing for an empty id or one that names
  // no running action.
  virtual void mark(const QString& id, const QString& stage) = 0;
  // A latency-tracked action starts: its id, or "" where nothing tracks.
  virtual QString begin_action(const QString& mode, const QString& kind) {
    Q_UNUSED(mode);
    Q_UNUSED(kind);
    return QString();
  }
  // The action's feedback is on its way.
  virtual void feedback(const QString& id) { Q_UNUSED(id); }
};

}  // namespace zbk
