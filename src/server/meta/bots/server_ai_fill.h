#pragma once
// Fills public queues with bots once people have waited too long: a pool of
// bot profiles, picked among the least recently used, dressed from the live
// catalogue and funded for the stake; quick-chat lines at the table within
// strict limits; and daily counters of bot-filled matches in
// ai_fill_stats.json. The bots play through the fleet's virtual connections.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "server/hub/server_module.h"
#include "server/store/profile_keys.h"

namespace zbk::server {

class GameServer;
class LobbyHooks;
class ServerFleet;
class BotRandom;
struct ServerMatch;

class ServerAiFill : public ServerModule {
 public:
  static const QStringList NAMES;
  static const QStringList COUNTRIES;  // drawn uniformly, so weighted by repetition
  static const QHash<QString, QList<qint64>> PHRASES;
  static constexpr int MAX_LINES_PER_MATCH = 4;
  static constexpr qint64 MIN_GAP_MS = 18000;
  static constexpr qint64 TABLE_GAP_MS = 2500;  // between pending lines of one table
  static constexpr int POOL_TARGET = 40;
  static constexpr int PICK_FROM = 12;
  static constexpr qint64 JOIN_GAP_MIN_MS = 900;
  static constexpr qint64 JOIN_GAP_MAX_MS = 1400;
  static constexpr int STATS_DAYS = 120;
  static constexpr double STATS_SAVE_S = 10.0;

  struct Job {
    qint64 next = 0;   // monotonic ms at which the next bot may join
    QStringList bots;  // the bots this job put in the queue
  };
  struct Line {
    qint64 due = 0;
    QString match_id;
    QString bot;
    qint64 phrase = 0;
  };
  struct Talk {
    int n = 0;
    qint64 last = -100000;
  };

  ServerAiFill(GameServer* server, ServerFleet* fleet, LobbyHooks* launch);

  static bool is_ai(const QJsonObject& p);
  // What the pool looks profiles up by: "ai" for a bot of the pool (not expired), "ai_nick:"
  // and its nickname for every bot.
  static QStringList profile_keys(const QJsonObject& p);

  // ---- frame ----
  void tick(double delta) override;
  void tick_talk();
  // A module whose tick is tick_talk, for its own place in the frame.
  std::unique_ptr<ServerModule> talk_step();
  // A clean stop writes counters the 10 s spacing has held back.
  void stop();

  // ---- hooks ----
  void on_table_started(const QString& key, const QStringList& group, const QStringList& bots, const QJsonObject& waits,
                        const QString& match_id);
  void on_match_started(const ServerMatch& m);
  void deliver(const QString& bot_id, const QJsonObject& msg);

  // ---- pool and dressing ----
  // Files the store's bots by profile_keys (at a start, so the first pick does not).
  void file_profiles() { _profiles().count(QString()); }
  QStringList _free_bots(int n);
  QString _new_bot();
  bool needs_dress(const QJsonObject& p) const;
  void _dress(const QString& bot_id);
  void _fund(const QString& bot_id, qint64 entry);
  // The item id is "remote:" + a live, non-testing catalogue item of the category.
  bool live(const QString& value, const QString& category) const;

  // ---- talk ----
  void _say(const QString& match_id, const QString& bot_id, const QString& moment, qint64 delay_ms,
            bool final_line = false);

  // ---- what tests and operators read ----
  const std::map<QString, Job>& jobs() const { return _jobs; }
  const std::vector<Line>& pending() const { return _pending; }
  const QJsonObject& stats() const { return _stats; }
  static QString day_key(double unix_time);

 private:
  void _step(const QString& key);
  void _abort(const QString& key);
  void _count(const QJsonObject& add);
  void _save_stats();
  bool _chance(double p);
  bool _seated(const QString& id) const;
  bool _in_job(const QString& id) const;
  // The profiles by profile_keys, kept beside the server's current store.
  ProfileKeys& _profiles();

  GameServer* _server;
  ServerFleet* _fleet;
  LobbyHooks* _launch;
  BotRandom& _rng;
  std::map<QString, Job> _jobs;
  std::vector<Line> _pending;
  QHash<QString, QHash<QString, Talk>> _talk;
  QJsonObject _stats;
  bool _stats_dirty = false;
  double _save_t = 0.0;
  std::unique_ptr<ProfileKeys> _keys;
};

}  // namespace zbk::server
