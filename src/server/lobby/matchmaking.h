#pragma once
// Public matchmaking: one queue per table shape and stake, a short countdown
// once the first arrivals fill a table, the search limit, and the live player
// counts per stake for the lobby. Everything is in memory; nothing is stored.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "server/hub/hub.h"
#include "server/hub/server_module.h"
#include "server/lobby/lobby_hooks.h"

namespace zbk::server {

struct TableCountdown {
  qint64 go = 0;      // tick ms at which the table starts
  QStringList group;  // in queue order
};

// What a queue key says: "2_4_100_ranked", "4_3_500_team_ranked".
struct QueueShape {
  int players = 2;
  int pieces = 4;
  qint64 stake = 0;
  bool team = false;
  bool ranked = false;
  static QueueShape parse(const QString& key);
};

class Matchmaking : public ServerModule {
 public:
  static constexpr int DEFAULT_COUNTDOWN_MS = 3000;
  static constexpr int DEFAULT_SEARCH_SECONDS = 90;

  Matchmaking(Hub* hub, LobbyHooks* hooks, TableStarter* starter);
  void set_hooks(LobbyHooks* hooks) { _hooks = hooks; }
  void set_starter(TableStarter* starter) { _starter = starter; }

  static QString queue_key(int players, int pieces, qint64 entry, bool team);

  // ---- state other modules read ----
  std::map<QString, QStringList> queues;  // arrival order; the head is served first
  QHash<QString, qint64> queue_since;
  QHash<QString, QJsonObject> queue_details;
  std::map<QString, TableCountdown> table_countdowns;

  // ---- operations other modules use ----
  void _leave_queue(const QString& player_id);
  void _queue_status(const QString& key, int seats);
  void _check_table(const QString& key);
  QJsonObject _queue_props(const QString& player_id) const;
  bool queued(const QString& player_id) const {
    return queue_since.contains(player_id) || !_key_of(player_id).isEmpty();
  }

  void _tick_tables();
  void _tick_queue_limits();
  void _launch_table(const QString& key, const QStringList& group);

  // ---- ServerModule ----
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void tick(double delta) override;
  void player_disconnected(const QString& player_id) override;
  int players_queued() const override;

 private:
  static const std::vector<TypeHandler<Matchmaking>>& _handlers();
  void _on_join(Conn& c, const QJsonObject& msg);
  void _on_leave(Conn& c);
  void _on_counts(Conn& c, const QJsonObject& msg);
  QString _key_of(const QString& player_id) const;
  QJsonObject _row(const QString& player_id) const;
  bool _is_ai(const QString& player_id) const;
  bool _in_match(const QString& player_id) const;
  qint64 _now() const;

  Hub* _hub;
  LobbyHooks* _hooks;
  TableStarter* _starter;
  // The "table_counts" answer per table shape, counted at most once a frame and again after a
  // join, leave or table start here: a lobby full of players asking does not walk every queue
  // and table per request. Changes made elsewhere (bots, rooms' starts) show by the next frame.
  QHash<int, QJsonObject> _counts;
};

}  // namespace zbk::server
