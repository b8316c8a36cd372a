#pragma once
// The weekly ranking of net stake winnings: coins won above the stake in staked
// matches of the current week, boards of that week in four scopes, and a gem
// payout to the three best of the week just ended. Nothing lives here: each
// profile keeps its week (`weekly`, `weekly_last`) and the paid weeks are in
// "weekly_payouts.json" (read once; the writer may not have written the latest
// yet, so memory answers after that). Weeks run Monday to Sunday in the ranking's local time
// (UTC plus the setting "weekly_utc_offset" in hours); every time is the admin
// clock.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "server/hub/server_module.h"

namespace zbk::server {

class Hub;
class ServerStore;
class WeeklyIndex;
class PrizeIndex;

class ServerWeekly : public ServerModule {
 public:
  static constexpr int LIMIT = 100;
  static inline const QString PAYOUTS_FILE = QStringLiteral("weekly_payouts.json");

  explicit ServerWeekly(Hub* hub);
  ~ServerWeekly() override;

  // ---- weeks ----
  // The day number of the week's Monday in local time.
  static int week_of(double unix, double offset_hours);
  static qint64 week_end_unix(double unix, double offset_hours);
  int week_of(double unix) const { return week_of(unix, offset()); }
  qint64 week_end_unix(double unix) const { return week_end_unix(unix, offset()); }
  double offset() const;

  // ---- earnings ----
  // Adds a match's net gain; only a gain against at least one opponent counts.
  void record(QJsonObject& p, qint64 gain, const QStringList& opponents, double now);
  // The same for a stored profile (settlement's hook); marks the store dirty.
  void record(const QString& player_id, qint64 gain, const QStringList& opponents, double now);
  static qint64 earnings(const QJsonObject& p, int week);
  // The week of the profile's `weekly` record (0 without one) and its earnings there: earnings(p, w)
  // is the second in that week and 0 in any other.
  static std::pair<int, qint64> record_of(const QJsonObject& p);
  // The player's earnings in the week of the admin clock (the clubs' weekly totals).
  qint64 earnings_now(const QJsonObject& p) const;

  // ---- boards and payout ----
  // {ok, scope, rows, mine, total, week_end, prizes, league, country, last_week}, or {ok false, error}.
  // Read from the index kept beside the store.
  QJsonObject board(const QString& viewer_id, const QString& scope, double now);
  // The same board from a walk over every profile: what the index must answer.
  QJsonObject board_scan(const QString& viewer_id, const QString& scope, double now);
  // Files the boards and the prizes' earners, so that the first request and the first payout read
  // them (the start does this: filing walks every profile; a later week, or changed rules, walks
  // none in one frame).
  void file_boards(double now);
  // Earners still to be placed in their league after the season or the thresholds moved.
  qsizetype leagues_behind() const;
  // How many times the boards were filed from every profile.
  int board_walks() const;
  // Pays the week before `now`'s unless it is paid or being recorded. `paid` hears the winners
  // [{player_id, position, gems}] once the profiles and then the paid week are on disk; it is not
  // called when nothing is due or a write failed (a rerun then records the week, paying nobody twice).
  // The places are read from the earners kept in order; after a burst of changes too large for one
  // frame they are taken in over the next frames first, and the payout follows.
  void pay_last_week(double now, std::function<void(const QJsonArray& winners)> paid = {});
  // Whether a payout waits for the earners to be taken in.
  bool payout_due() const { return _due.has_value(); }
  // A profile's weeks among the prizes' earners as keys: "earned:" and the week, for this week's and last week's
  // earnings above zero of a profile neither banned nor expired.
  static QStringList payout_keys(const QJsonObject& p);
  // The earnings of `week` a payout counts for a profile: its `weekly` when that is of the week,
  // else its `weekly_last` when that is; 0 otherwise.
  static qint64 paid_earnings(const QJsonObject& p, int week);
  // The first `n` earners of a week in the payout's order [{player_id, earnings}]: read from the
  // kept order, and from a walk over every profile (what the kept order must answer).
  QJsonArray podium(int week, int n);
  QJsonArray podium_scan(int week, int n) const;

  // The payout of the hour: each winner gets a fresh profile and a "podium" line in its club's
  // feed, and the clubs' pushes go out. Also run once at start.
  void run_payout();

  // The store's save, queued; `done` hears whether it reached the disk. Tests make it fail.
  std::function<void(std::function<void(bool)> done)> save;

  // ---- ServerModule ----
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void hourly() override { run_payout(); }
  // The prizes' earners and the boards kept up with the store, a few changed profiles a frame;
  // the boards' leagues placed again, a slice a frame, after the season or the thresholds moved.
  void tick(double) override;
  // A frame's share, and what a request takes in before it reads (a burst of changes, or the
  // leagues placed again, is left to the frames).
  static constexpr int KEEP_UP_PER_FRAME = 256;
  static constexpr int READ_MOST = 512;
  // Earners placed in their league again, a frame's and a request's share (a few µs each).
  static constexpr int PLACE_PER_FRAME = 192;
  static constexpr int PLACE_MOST = 64;

 private:
  // The week change: a profile's figures of an older week move to `weekly_last`.
  void _data(QJsonObject& p, int week) const;
  QJsonArray _prizes() const;
  QString _league(QJsonObject& p) const;
  // The same without touching the profile, given the active season and a fresh record's rating.
  // `names` keeps the league of each rating met so far.
  QString _league_of(const QJsonObject& p, const QString& season, double fresh_rating,
                     QHash<double, QString>* names) const;

  // The paid weeks, as weekly_payouts.json holds them once the writer is done.
  const QJsonObject& _payouts();
  // The payout's last step, once the profiles are on disk.
  void _record_week(const QString& key, const QJsonObject& entry, const QJsonArray& winners,
                    const std::function<void(const QJsonArray&)>& paid);

  // The board's opening steps, shared by both ways of answering: the viewer's week and league.
  struct Ask {
    int week = 0;
    QString league;
    QString country;
    QString season;
    double fresh_rating = 0.0;
  };
  bool _ask(const QString& viewer_id, const QString& scope, double now, Ask* ask);
  // The season and the rating a fresh record gets, as the boards place leagues by.
  void _ask_basis(Ask* ask) const;
  // The index brought up to date for the leagues of `ask`, taking in at most `most` of what changed.
  WeeklyIndex& _kept(const Ask& ask, int most, int placing);
  QJsonObject _reply(const QString& scope, const Ask& ask, const QJsonArray& rows, const QJsonObject& mine,
                     qint64 total, double now, const QJsonObject& viewer);

  Hub* _hub;
  // The earners of each week in the prizes' order.
  std::unique_ptr<PrizeIndex> _earners;
  PrizeIndex& _prize_order();
  struct Due {
    double now = 0.0;
    std::function<void(const QJsonArray&)> paid;
  };
  std::optional<Due> _due;
  std::unique_ptr<WeeklyIndex> _index;
  ServerStore* _indexed = nullptr;  // the store the index reads
  int _walks_before = 0;            // those of indexes of stores gone
  QString _names_basis;
  QHash<double, QString> _league_names;  // rating -> league name under _names_basis
  QJsonObject _paid_weeks;
  QString _paid_weeks_dir;   // the data folder they were read from ("": not read)
  QSet<QString> _recording;  // weeks whose payout awaits the writer
  // The unix span [begin, end) of the week last asked for.
  struct WeekCache {
    double begin = 0.0;
    double end = 0.0;
    double offset = 0.0;
    int week = 0;
  };
  mutable WeekCache _week_cache;
};

}  // namespace zbk::server
