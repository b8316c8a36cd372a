#pragma once
// Match play's neighbours as this server has them: the bot fleet hears every
// broadcast (to pace its bots behind the clients' animations), the bot
// filling counts every started match, settlement feeds the weekly ranking
// and the clubs' feeds, and live ops give the inventory message and the
// serial counts a failed or lost settlement gives back.
#include "server/match/match_hooks.h"

namespace zbk::server {

class GameServer;

class ServerMatchHooks : public MatchHooks {
 public:
  explicit ServerMatchHooks(GameServer* server);

  void on_match_started(const ServerMatch& m) override;
  void note_events(const ServerMatch& m, const QJsonArray& events) override;
  void weekly_record(const QString& player_id, qint64 net, const QStringList& opponents, double now) override;
  // Posted once the settlement is durable; the members hear of it at once.
  void club_post(const QString& player_id, const QString& text, const QString& kind) override;
  QHash<QString, qint64> liveops_counters() const override;
  void give_back_liveops_counts(const QHash<QString, qint64>& before, const QHash<QString, qint64>& after) override;
  QJsonObject inventory_message(const QString& player_id) override;
  // Event progress of every human seat; each grant carries whether it waits in the claim inbox.
  QHash<QString, QJsonArray> on_match_finished(const ServerMatch& m) override;
  qint64 launch_metrics_added() const override;
  void take_back_launch_metrics(qint64 before, qint64 after) override;
  void launch_completed(const ServerMatch& m) override;
  QJsonArray badges(const QJsonObject& profile) const override;
  void live_show_finished(const ServerMatch& m, const QJsonObject& rows) override;

 private:
  GameServer* _server;
};

}  // namespace zbk::server
