#pragma once
// Usage analytics in dated JSON-lines files of the data folder: batches of
// client events (whitelisted names, deduplicated by batch and event id,
// filtered for private data), the server's own rows, and tester feedback.
// Dated files past the retention window are deleted once a UTC day.
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <functional>

#include "server/hub/server_module.h"

namespace zbk::server {

class Hub;

class AnalyticsIntake : public ServerModule {
 public:
  static constexpr int MAX_EVENTS = 100;
  static constexpr int MAX_EVENT_CHARS = 4096;
  static constexpr double MAX_AHEAD_S = 300.0;
  static constexpr double MAX_BEHIND_S = 15552000.0;  // 180 days
  static constexpr int FEEDBACK_PER_DAY = 5;
  static constexpr int FEEDBACK_CHARS = 1000;

  static const QSet<QString> EVENT_NAMES;
  static const QSet<QString> SERVER_ONLY;
  // Client events and server rows that also go to launch telemetry.
  static const QSet<QString> CLIENT_FORWARDED;
  static const QSet<QString> SERVER_FORWARDED;

  // Launch telemetry's intake: event name, player id, properties.
  using Forward = std::function<void(const QString& name, const QString& player_id, const QJsonObject& props)>;

  explicit AnalyticsIntake(Hub* hub) : _hub(hub) {}
  void set_forward(Forward forward) { _forward = std::move(forward); }

  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void hourly() override { _trim_analytics_files(); }
  // A server row (the hub's _analytics); not limited to the whitelist.
  void analytics(const QString& name, const QJsonObject& props) override;

  // Why a client event is skipped ("" when it is accepted), checked against `now` (unix s).
  static QString refusal(const QJsonObject& event, double now);
  // The first private or oversized part of a value, "" when there is none; depth 0 is `props`.
  static QString private_data(const QJsonValue& value, int depth = 0);
  // An accepted event as it may be stored: every property value (and every value the client put
  // beside the properties) that holds `token`, the connection's login secret, or is shaped like
  // a secret is dropped, and the secret is kept out of the envelope's ids.
  static QJsonObject scrubbed(const QJsonObject& event, const QString& token);
  // 24 to 64 hexadecimal characters.
  static bool is_hex_id(const QJsonValue& v);

  // Deletes dated files older than the retention window, at most once a UTC day.
  void _trim_analytics_files();

 private:
  void _on_batch(Conn& c, const QJsonObject& msg);
  void _on_feedback(Conn& c, const QJsonObject& msg);

  Hub* _hub;
  Forward _forward;
  QString _retention_day;
};

}  // namespace zbk::server
