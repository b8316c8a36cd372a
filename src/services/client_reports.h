#pragma once
// Small problem reports for the web back end ("asset_error", "config_invalid"):
// queued by whoever notices and posted with the next bootstrap fetch. The
// remote configuration implements it; services that report take a pointer,
// which may be null (the report is then only logged by its sender).
#include <QJsonObject>
#include <QString>

namespace zbk {

class ClientReports {
 public:
  virtual ~ClientReports() = default;
  virtual void report(const QString& kind, const QJsonObject& detail) = 0;
};

}  // namespace zbk
