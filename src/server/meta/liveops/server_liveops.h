#pragma once
// The server's live operations: which live-ops events a player takes part in
// right now, the item shop with its collector serial numbers, the one gate
// every live-ops reward passes (paid at most once per source key, credited at
// once or held in the player's claim inbox), and the "inventory" message that
// tells a client its items, its progress in every event and its inbox.
//
// Everything it knows about events and items comes from AdminSync; the only
// state of its own is the serial counters (item id -> last serial handed
// out), kept in memory and in "serials.json" so that a restart never hands a
// serial, or a limited item, out twice.
//
// Live-ops windows, inbox times and collector sale windows run on the admin
// clock (`AdminSync::now()`); `acquired_at` and log rows on the system clock.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "server/hub/player_clock.h"
#include "server/meta/liveops/liveops_campaigns.h"
#include "server/store/profile_change.h"
#include "server/store/profile_keys.h"

namespace zbk::server {

class AdminSync;
class Hub;
class ServerStore;

// What event progress needs of a settled match, seats in seat order.
struct FinishedSeat {
  QString player_id;
  int rank = 0;
  bool abandoned = false;
  qint64 captures = 0;  // "CAPTURE" entries of the match log by this seat
};
struct FinishedMatch {
  QString id;
  QString mode = QStringLiteral("online");
  double created_unix = 0.0;
  qint64 entry = 0;
  std::vector<FinishedSeat> seats;
};

class ClosingPass;

class ServerLiveOps {
 public:
  static constexpr qint64 DEFAULT_UTC_OFFSET = zbk::server::DEFAULT_UTC_OFFSET;
  static inline const QString CLAIM_MIN_VERSION = QStringLiteral("0.4.66");
  static inline const QStringList HELD_SOURCES = {QStringLiteral("event"),       QStringLiteral("pass"),
                                                  QStringLiteral("pass_paid"),   QStringLiteral("pass_grand"),
                                                  QStringLiteral("mission"),     QStringLiteral("milestone"),
                                                  QStringLiteral("competition"), QStringLiteral("community")};
  static inline const QString SERIALS_FILE = QStringLiteral("serials.json");
  static inline const QString INVENTORY_LOG = QStringLiteral("inventory_log.jsonl");
  // The inbox expiry runs at most this often (hub monotonic time).
  static constexpr qint64 INBOX_PACE_MS = 60000;

  // Loads the serial counters. `server` may be null (tests): configuration
  // values then take their fallbacks and nothing is sent.
  ServerLiveOps(ServerStore* store, const AdminSync* admin, Hub* server = nullptr);
  ~ServerLiveOps();

  // ---- player clock and event windows ----
  static void set_utc_offset(QJsonObject& p, const QJsonValue& raw, double now);
  // [start, end] in unix seconds for this player.
  static std::pair<double, double> window_for(const QJsonObject& e, const QJsonObject& p);

  // ---- activity ----
  // The live-ops events active for the player now, in definition order.
  QJsonArray _active_for(const QJsonObject& p) const;
  bool _eligibility_ok(const QJsonValue& criteria, const QJsonObject& p) const;
  bool _segment_ok(const QJsonValue& seg, const QJsonObject& p, bool tester) const;
  static bool _version_ok(const QString& current, const QString& minimum);
  // The segment bucket hash: djb2 over the code points, 32-bit, top bit cleared.
  static quint32 segment_hash(const QString& player_id);
  bool _done_before(const QJsonObject& p, const QJsonObject& e) const;
  // Whether the stored `claimed` still holds for the current definition; a stale flag is cleared in `st`.
  static bool claimed_now(const QJsonObject& e, QJsonObject& st);

  // ---- inventory, shop and grants ----
  // The result of a purchase or a claim, heard at once for a refusal and otherwise once its save
  // is heard (at a later frame when the store defers its writes). A lost save takes back just
  // what the request changed, and answers {"ok": false, "code": "storage_unavailable"}.
  using Done = std::function<void(const QJsonObject& result)>;
  // The "inventory" message; clears stale `claimed` flags of the profile's event states.
  QJsonObject inventory_msg(QJsonObject& p);
  // The same for a live profile, keeping what it cleared; {} without the profile.
  QJsonObject inventory_for(const QString& player_id);
  // {"ok": true} or {"ok": false, "code"}.
  void buy(const QString& player_id, const QString& item_id, Done done);
  // The inventory entry the profile now holds for the item (existing or new).
  QJsonObject _grant(QJsonObject& p, const QString& item_id, const QString& source);

  // ---- rewards and the claim inbox ----
  bool reward_valid(const QJsonObject& rw, const QJsonObject* p = nullptr) const;
  QJsonArray _give(QJsonObject& p, const QString& pid, const QJsonObject& rw, const QString& source,
                   const QJsonObject& context);
  QJsonArray _credit(QJsonObject& p, const QString& pid, const QJsonObject& rw, const QString& source,
                     const QJsonObject& context);
  static bool claims_enabled(const QJsonObject& p);
  QJsonArray hold(QJsonObject& p, const QString& pid, const QJsonObject& rw, const QString& source,
                  const QJsonObject& context, const QJsonObject& extra = {});
  static QJsonArray describe(const QJsonObject& rw);
  static QJsonArray inbox_list(const QJsonObject& p);
  QJsonObject _release(QJsonObject& p, const QJsonObject& entry, const QString& how);
  // The release result, or {"ok": false, "code": "not_found" | "storage_unavailable", "id"}.
  void claim(const QString& player_id, const QString& id, Done done);
  int release_due(QJsonObject& p, bool all = false);
  // Expiry of held rewards, at most once per INBOX_PACE_MS; called from the hub's housekeeping.
  void _tick_inbox();
  // What the module looks profiles up by: "inbox" while one holds rewards, "bought:" each
  // event or bundle it bought.
  static QStringList profile_keys(const QJsonObject& p);
  // Each frame: the profiles changed since are filed again, a few at a time.
  void keep_up_keys();
  // The competitive season change's item grant.
  void season_grant(QJsonObject& p, const QString& item_id, const QString& source);
  QJsonValue _config(const QString& key, const QJsonValue& fallback) const;
  QJsonObject _definition(const QJsonObject& p, const QString& id) const;
  // The catalogue item; {} when the catalogue has none.
  QJsonObject catalog_item(const QString& id) const;

  // ---- event progress ----
  // Player id -> grants [{event, name, rewards}]; runs inside the open settlement, after the payouts.
  QHash<QString, QJsonArray> on_match_finished(const FinishedMatch& m);
  // A simple event or a pass advanced by `add`; the grant, or {} when nothing was given.
  QJsonObject _progress(QJsonObject& p, const QString& pid, const QJsonObject& e, QJsonObject& st, qint64 add,
                        const QJsonObject& context);
  QJsonObject _pass_progress(QJsonObject& p, const QString& pid, const QJsonObject& e, QJsonObject& st, qint64 add,
                             const QJsonObject& context);
  // The campaign's points also feed the pass it names.
  void _pass_bonus(QJsonObject& p, const QJsonObject& e, qint64 points, const QJsonObject& context);
  // The increment of a simple condition for one match (facts as for campaigns).
  static qint64 simple_increment(const QJsonObject& e, const QJsonObject& facts);
  // The player-local day number, as text.
  static QString local_day(const QJsonObject& p, double now);
  // The reward gate and its validity test as campaigns see them.
  LiveOpsCampaigns::Owner campaign_owner();

  // ---- purchases, rewarded videos, the timer and the ranking view ----
  // {"ok": true, "rewards"} or {"ok": false, "code"}, heard once the commit is durable; a commit
  // the disk refused is undone by the store.
  void buy_bundle(const QString& player_id, const QString& bundle_id, Done done);
  // {"ok": true} or {"ok": false, "code"}.
  void buy_pass(const QString& player_id, const QString& event_id, Done done);
  // Grants of the "WATCH_ADS" events one paid video advances.
  QJsonArray on_ad_watched(QJsonObject& p, const QString& pid);
  // Starts event closing every TICK_PACE_MS (hub monotonic time) and takes its first step, then
  // the inbox expiry.
  void tick();
  // Each frame: the next step of a closing under way, or the index kept up with the store.
  void frame();
  ClosingPass& closing() { return *_closing; }
  // The share of a frame a closing step may take before it commits what it did (a commit of at
  // most ClosingPass::MAX_PATCHES profiles comes on top). A quarter of the 2 ms a frame may give
  // it: the last unit, the commit and the keys come on top, and now and then one allocation or
  // page fault costs a millisecond of its own.
  static constexpr qint64 STEP_BUDGET_NS = 500'000;
  QJsonObject campaign_ranking(const QString& event_id, const QJsonObject& viewer = {});
  static constexpr qint64 TICK_PACE_MS = 15000;

  // ---- what the lifecycle uses ----
  ServerStore* store() const { return _store; }
  const AdminSync* admin() const { return _admin; }
  Hub* server() const { return _server; }
  double now() const { return _now(); }

  // ---- serial counters ----
  const QHash<QString, qint64>& serials() const { return _serials; }
  // The counters as serials.json holds them.
  QJsonObject serial_snapshot() const;
  // Item id -> the counter before and after, for each counter a change moved.
  using Counted = QHash<QString, std::pair<qint64, qint64>>;
  static Counted counted_between(const QHash<QString, qint64>& before, const QHash<QString, qint64>& after);
  // What moved since `counters`, taken once the change has made its grants.
  Counted counted_since(const QHash<QString, qint64>& counters) const { return counted_between(counters, _serials); }
  // Takes back the counts of a lost change, each only while no later grant has counted after it:
  // a serial may go unused, never be handed out twice. A whole snapshot put back would undo the
  // grants made while the change waited for the disk.
  void give_back_counts(const Counted& counted);

 private:
  // A change made in memory that waits for the disk: what it did, to take just that back, and
  // its result once the disk has answered.
  struct Unsaved {
    QString player_id;
    ProfileChange change;
    // The counters this change's grants moved.
    Counted counted;
    std::function<QJsonObject(bool saved)> result;
  };
  // What the player's profile and the counters went through since `before` and `counters`.
  Unsaved _unsaved_since(const QString& player_id, const QJsonObject& before,
                         const QHash<QString, qint64>& counters) const;
  // `done` hears `refusal` at once when nothing changed (no result); otherwise the change is saved
  // through the store's writer, and a lost save takes it back before `done` hears.
  void _save_then(const QJsonObject& refusal, Unsaved unsaved, Done done);
  // The requests' changes in memory: a refusal, or {} with `unsaved` filled in for the disk.
  QJsonObject _buy(const QString& player_id, const QString& item_id, Unsaved* unsaved);
  QJsonObject _claim(const QString& player_id, const QString& id, Unsaved* unsaved);
  QJsonObject _buy_pass(const QString& player_id, const QString& event_id, Unsaved* unsaved);
  QJsonObject _buy_bundle(const QString& player_id, const QString& bundle_id, Unsaved* unsaved);
  void _load_serials();
  void _write_serials();
  double _now() const;
  double _system_now() const;

  ServerStore* _store;
  const AdminSync* _admin;
  Hub* _server;
  QHash<QString, qint64> _serials;
  qint64 _last_inbox_ms = -1;
  qint64 _last_tick_ms = -1;
  std::unique_ptr<ClosingPass> _closing;
  ProfileKeys _keys;
};

}  // namespace zbk::server
