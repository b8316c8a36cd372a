#pragma once
// Somewhere to record a product event: the analytics service implements it,
// and parts below the services (the connection) record through it.
#include <QJsonObject>
#include <QString>

namespace zbk {

class EventTracker {
 public:
  virtual ~EventTracker() = default;
  virtual void track(const QString& event, const QJsonObject& props) = 0;
};

}  // namespace zbk
