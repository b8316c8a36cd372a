#pragma once
// Somewhere to keep a timing sample: client metrics implement it, and parts
// below the services (the connection) record through it.
#include <QJsonObject>
#include <QString>

namespace zbk {

class MetricRecorder {
 public:
  virtual ~MetricRecorder() = default;
  virtual void record(const QString& kind, const QJsonObject& values) = 0;
};

}  // namespace zbk
