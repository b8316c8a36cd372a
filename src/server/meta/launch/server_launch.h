#pragma once
// The launch programme: the launch record every profile keeps (activity days,
// counted online matches, origin, fraud risk), launch metrics, creator and
// friends' codes, qualification with its referral rewards and ladder, gift
// codes, social visits, presence, the public launch data, the launch error
// log and the telemetry snapshot the admin link posts.
//
// The settings are the "values" of the bootstrap's launch section, read
// through the admin link on each use, so a new reply takes effect at once;
// missing keys take the caller's default. The record is made on first use.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "server/hub/server_module.h"
#include "server/store/profile_keys.h"

namespace zbk::server {

class AdminSync;
class Hub;
class ServerLiveOps;
struct ServerMatch;

class ServerLaunch : public ServerModule {
 public:
  static constexpr int METRICS_KEEP = 10000;
  static constexpr int ERRORS_KEEP = 200;
  // The error log is rotated once it holds this much (its older part kept once, beside it).
  static constexpr qint64 ERRORS_LOG_BYTES = 8 << 20;
  static constexpr int GIFT_TRIES_PER_DAY = 10;
  static constexpr double PRESENCE_IDLE_S = 45.0;
  static inline const QList<int> LADDER = {3, 5, 10};
  static inline const QStringList SOCIAL = {QStringLiteral("tiktok"), QStringLiteral("instagram"),
                                            QStringLiteral("facebook"), QStringLiteral("youtube"),
                                            QStringLiteral("whatsapp")};
  static inline const QString METRICS_FILE = QStringLiteral("launch_metrics.json");
  static inline const QString METRICS_LOG = QStringLiteral("analytics/launch.jsonl");
  static inline const QString ERRORS_LOG = QStringLiteral("analytics/launch_errors.jsonl");
  static inline const QString MIGRATION_MARKER = QStringLiteral("launch_migration_v1.json");
  static inline const QString PROFILES_BACKUP = QStringLiteral("profiles_before_launch_v1.json");

  // What the hub lends for presence, the online count and telemetry; a missing
  // function reads as nobody and nothing.
  struct Wiring {
    ServerLiveOps* liveops = nullptr;
    std::function<bool(const QString&)> in_match;
    std::function<bool(const QString&)> queued;
    std::function<QString(const QString&)> room_of;
    // Signed-in players, one per connection, bots' virtual connections left out.
    std::function<QStringList()> signed_in;
    std::function<QJsonObject()> operations;
    std::function<int()> matches_active;
    // Queue key -> length, for the non-empty queues.
    std::function<QJsonObject()> queues;
  };

  // `admin` may be null: every setting then takes its default. Loads the
  // metrics and runs the one-time migration when the hub has a store.
  ServerLaunch(Hub* hub, const AdminSync* admin);
  // A restarted hub: a new admin link and store, read again as at construction.
  void reopen(const AdminSync* admin);
  void set_wiring(Wiring w) { _w = std::move(w); }

  // ---- settings ----
  QJsonObject values() const;
  // The setting "launch." + name as a flag, a whole number or a text.
  bool flag(const QString& name, bool def = false) const;
  qint64 number(const QString& name, qint64 def) const;
  QString text(const QString& name, const QString& def = QString()) const;

  // ---- days and time ----
  // The launch day of `t`: the calendar date of t + 3600 s, "yyyy-MM-dd" (the programme runs on UTC+1).
  static QString day(double t);
  double now() const;

  // ---- the launch record ----
  // The profile's launch record, made (and stored in the profile) when missing.
  QJsonObject data(QJsonObject& p) const;
  // A login with the hello's client version: the version, today's activity day,
  // and the player's own referral code when it has none.
  void login(QJsonObject& p, const QString& version);
  // "P" followed by 12 upper-case hex digits of 6 random bytes.
  static QString make_referral_code();
  // Bots and test accounts never count as invitees, presence or online players.
  static bool counted(const QJsonObject* p);
  // What the programme looks profiles up by: "code:" its referral code, "invitee_of:" its
  // inviter (counted profiles only), "install:" its installation, "gift:" each gift code used.
  static QStringList profile_keys(const QJsonObject& p);

  // ---- metrics ----
  void event(const QString& name, const QString& player_id, const QJsonObject& props = {});
  const QJsonArray& metrics() const { return _metrics; }
  // Rows added since the start, loaded ones included: a change takes it before and after its rows.
  qint64 metrics_added() const { return _metrics_added; }
  // Takes out the rows added from `before` to `after` that are still kept, and only those: a lost
  // commit is heard frames later, and the rows added meanwhile stay.
  void take_back_metrics(qint64 before, qint64 after);
  void crowd_left() override;

  // ---- attribution and risk ----
  // {"ok", "message"}; nothing is stored on a refusal.
  QJsonObject attribute(QJsonObject& p, const QString& code);
  static void risk(QJsonObject& d, int points, const QString& reason);

  // ---- matches and qualification ----
  // One seat of a settled match as the programme sees it.
  struct Seat {
    QString player_id;
    bool abandoned = false;
    qint64 payout = 0;  // from the stake table
  };
  struct Finished {
    QString id;
    QString mode;
    double created_unix = 0.0;
    qint64 entry = 0;
    std::vector<Seat> seats;
  };
  // Called by settlement inside its transaction.
  void completed(const ServerMatch& m);
  void completed(const Finished& f);
  void qualify(QJsonObject& p);
  QList<QJsonObject> invitees_of(const QString& player_id) const;
  int qualified_invitees(const QString& player_id) const;
  QJsonObject ladder_reward(int at) const;
  bool _hold_invite(QJsonObject& p, const QString& key, const QJsonObject& rw, const QJsonObject& label,
                    const QJsonObject& name = {}, const QString& kind = QStringLiteral("INVITE"));
  void ladder(QJsonObject& p);
  void play_with_invitees(const Finished& f);
  // Pays coins once per key; false for a negative amount or a key already paid.
  bool reward(QJsonObject& p, const QString& key, qint64 amount, const QString& source);

  // ---- requests ----
  QJsonObject social_visit(QJsonObject& p, const QString& network);
  QJsonObject gift_code(QJsonObject& p, const QString& code);
  QJsonObject referral_status(QJsonObject& p);
  void presence(const QString& player_id, const QString& state);
  QString presence_state(const QString& player_id) const;
  QJsonObject public_data(const QJsonObject& p) const;

  // ---- error log and telemetry ----
  void error(const QString& player_id, const QString& code, int conn_id = -1);
  static QString error_kind(const QString& code);
  const std::deque<QJsonObject>& errors() const { return _errors; }
  QJsonObject snapshot();
  // The same snapshot as the compact text the admin link posts, made a slice of profiles at a time:
  // each call adds rows for about `budget_ns` and says whether the text is whole (the next call
  // starts another). Profiles that do not change meanwhile give exactly json::compact(snapshot()).
  bool snapshot_step(QByteArray* text, qint64 budget_ns);
  static constexpr qint64 POST_STEP_NS = 1'000'000;

  // ---- ServerModule ----
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void error_sent(const Conn& c, const QString& code) override;
  void player_disconnected(const QString& player_id) override { _presence.remove(player_id); }
  // Sends the inventories that waited for a settlement to close.
  void tick(double delta) override;

 private:
  void _open();
  void _load_metrics();
  void _migrate();
  QString _pid(const QJsonObject& p) const;
  void _save(QJsonObject& d, QJsonObject& p) const;
  // The profiles by profile_keys, kept beside the hub's current store.
  ProfileKeys& _profiles() const;
  // A profile's row of the snapshot ({} without a launch record), and everything else in it.
  QJsonObject _snapshot_row(const QString& id, const QJsonObject& q) const;
  QJsonObject _snapshot_rest();

  Hub* _hub;
  const AdminSync* _admin;
  Wiring _w;
  mutable std::unique_ptr<ProfileKeys> _keys;
  // The snapshot text under way: the profiles it walks, the next of them, what closes the text.
  QStringList _post_ids;
  qsizetype _post_at = -1;
  bool _post_first = true;
  QByteArray _post_tail;
  QJsonArray _metrics;
  // The number each kept row was added under, in the order of `_metrics`.
  std::deque<qint64> _metrics_numbers;
  // Never goes back, not even at a reopen: a take-back heard after it finds none of the new rows.
  qint64 _metrics_added = 0;
  // Rebuilt rows come back only to the metrics they were taken from (a reopen makes a new one).
  std::shared_ptr<int> _metrics_token = std::make_shared<int>(0);
  struct Presence {
    QString state;
    double at = 0.0;
  };
  QHash<QString, Presence> _presence;
  std::deque<QJsonObject> _errors;
  // Per connection: when its last line of the error log was written, and how many of its errors
  // were left out since (they are counted in its next line).
  struct ErrorLines {
    qint64 last_ms = 0;
    qint64 folded = 0;
  };
  QHash<int, ErrorLines> _error_lines;
  // Players whose reward was held inside an open settlement: a failed one would undo what they were told.
  QSet<QString> _inventory_pending;
  // A code request asked for the profiles to be saved before its answer.
  bool _save_asked = false;
  // Player id -> launch requests held while that player's save is in flight: they would read, or
  // be answered ahead of, what the disk does not hold yet.
  QHash<QString, std::vector<std::function<void()>>> _saving;
};

}  // namespace zbk::server
