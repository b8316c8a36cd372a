#pragma once
// Where match play and settlement call into the meta-game: ratings and seasons,
// live ops, the launch programme, the weekly ranking, clubs, live-show tables,
// bot fill and fair-play timing. The defaults change nothing but what the
// match itself needs to be durable: registration and settlement still go
// through the store's journalled commit.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zbk::server {

class Hub;
class MatchRatings;
class ServerStore;
struct ServerMatch;
struct Settlement;

class MatchHooks {
 public:
  // Without a hub the fair-play records and the log lines are left out. The ratings are the
  // hub's unless given; with neither, a match can be neither registered nor settled.
  explicit MatchHooks(ServerStore* store, Hub* hub = nullptr, MatchRatings* ratings = nullptr)
      : _store(store), _hub(hub), _ratings_given(ratings) {}
  virtual ~MatchHooks() = default;

  // ---- ratings and seasons ----
  // The registration's receipt id; registrations written by earlier builds used the
  // legacy form, which is still honoured.
  static QString start_receipt_id(const QString& match_id);
  static QString legacy_start_receipt_id(const QString& match_id);
  // Records the match in `active_matches` as {players, entry, ranked, season_id,
  // started_at} in one journalled commit together with the seated profiles, so a
  // restart can refund it; false when the id was registered or settled before.
  // The match takes the `ranked` and `season_id` it was registered with.
  virtual bool register_match(ServerMatch& m);
  // The settlement receipt of the match, {} when it was never settled.
  virtual QJsonObject receipt(const QString& match_id);
  // Adds ratings, XP and statistics to the open settlement `s` and has the store
  // commit it, every changed profile (the seats and `s.extra_players`) in one
  // journalled commit of kind "match"; false with `error` when it failed. A rated
  // settlement refused for a cause that would repeat on every attempt is settled
  // unrated instead.
  // The settlement is still open while these hooks run: they may change only
  // store profiles or held-back log lines, which a rollback undoes. A settle
  // that returns true must have closed the settlement with that commit.
  virtual bool settle(const ServerMatch& m, Settlement& s, QString* error);

  // ---- live ops ----
  // The collector counters, taken as a settlement opens and again once it has made its grants.
  virtual QHash<QString, qint64> liveops_counters() const { return {}; }
  // A failed or lost settlement gives back what it counted from `before` to `after`, each counter
  // only while no later grant has counted after it: a lost commit is heard frames later.
  virtual void give_back_liveops_counts(const QHash<QString, qint64>& before, const QHash<QString, qint64>& after) {
    (void)before;
    (void)after;
  }
  // Player id -> grants [{event, name, rewards, pending}] earned by this match.
  virtual QHash<QString, QJsonArray> on_match_finished(const ServerMatch& m) {
    (void)m;
    return {};
  }
  // The player's inventory message; {} when there is nothing to send.
  virtual QJsonObject inventory_message(const QString& player_id) {
    (void)player_id;
    return {};
  }

  // ---- launch programme ----
  // The launch metrics' count of added rows, taken as a settlement opens and again once it has added its rows.
  virtual qint64 launch_metrics_added() const { return 0; }
  // A failed or lost settlement takes out the rows it added from `before` to `after`; rows added
  // since stay: a lost commit is heard frames later.
  virtual void take_back_launch_metrics(qint64 before, qint64 after) {
    (void)before;
    (void)after;
  }
  virtual void launch_completed(const ServerMatch& m) { (void)m; }
  virtual QJsonArray badges(const QJsonObject& profile) const {
    (void)profile;
    return {};
  }

  // ---- weekly ranking, clubs, live-show tables ----
  virtual void weekly_record(const QString& player_id, qint64 net, const QStringList& opponents, double now) {
    (void)player_id;
    (void)net;
    (void)opponents;
    (void)now;
  }
  virtual void club_post(const QString& player_id, const QString& text, const QString& kind) {
    (void)player_id;
    (void)text;
    (void)kind;
  }
  virtual void live_show_finished(const ServerMatch& m, const QJsonObject& rows) {
    (void)m;
    (void)rows;
  }

  // ---- bots and fair play ----
  virtual void on_match_started(const ServerMatch& m) { (void)m; }
  virtual void note_events(const ServerMatch& m, const QJsonArray& events) {
    (void)m;
    (void)events;
  }
  virtual void check_speed(const QString& player_id, const QString& match_id, qint64 ms);
  virtual void register_disconnect(const QString& player_id, const QString& match_id);
  virtual void record_report(const QString& reporter, const QString& match_id, const QString& reason,
                             const QStringList& accused);

 protected:
  ServerStore* _store;
  Hub* _hub;

 private:
  MatchRatings* _ratings() const;
  MatchRatings* _ratings_given;
  QSet<QString> _settled_unrated;  // matches whose fallback was logged
};

}  // namespace zbk::server
