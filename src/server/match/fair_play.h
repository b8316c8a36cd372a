#pragma once
// Weighted fair-play incidents and the check for fields only the server may
// set. Risk scores live on the profiles; every incident leaves an audit row.
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace zbk::server {

class ServerStore;

class FairPlayManager {
 public:
  static constexpr int MATCH_REVIEW_THRESHOLD = 20;
  static constexpr int MAX_MSGS_PER_SEC = 25;
  explicit FairPlayManager(ServerStore* store) : _store(store) {}

  static int weight(const QString& kind);
  void incident(const QString& player_id, const QString& kind, const QString& match_id = QString(),
                const QJsonObject& details = {});
  void queue_review(const QString& match_id, const QString& source, const QString& suspect, const QJsonObject& details);
  // True (and an incident recorded) when the message carries a forbidden field.
  bool check_balance_tamper(const QString& player_id, const QJsonObject& msg);

 private:
  ServerStore* _store;
  QHash<QString, QHash<QString, int>> _match_risk;
  QSet<QString> _queued;
};

}  // namespace zbk::server
