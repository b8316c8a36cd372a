#pragma once
// Knock-out tournaments on the server: creation, registration and check-in,
// the draw from a seed committed at creation, the tables of each round run
// through a small state machine (countdown, match, result, rest, ready check),
// and the podium rewards, paid once each through a journalled commit.
//
// Each tournament is one record, saved whole as "tournaments/<id>.json" with an
// append-only audit log beside it. Every time here is the wall clock in unix
// seconds. The module is ticked after the matches; views of changed records are
// pushed at the end of its tick, at most once per tournament.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/tournament_bracket.h"
#include "server/hub/server_module.h"

namespace zbk::server {

class Hub;
class MatchEngine;
class MatchHost;
class ServerLiveOps;
class TableSocial;
struct ServerMatch;

// The state of one bracket table as the tournament runs it.
struct TournamentTableState {
  QString status;  // WAITING, RESTING, READY_CHECK, COUNTDOWN, PLAYING, INTERRUPTED, FINISHED
  double start_at = 0.0;
  QStringList ready;
  // Who is expected at the match. Absent means "the table's players"; empty means nobody.
  std::optional<QStringList> present;
  double confirm_deadline = 0.0;
  QString match_id;
  double started_at = 0.0;
  double finished_at = 0.0;

  QJsonObject to_dict() const;
  static TournamentTableState from_dict(const QJsonObject& o);
};

struct TournamentRecord {
  QString id;
  QString code;
  QString name;
  QString organizer;
  int size = 16;
  bool is_public = false;
  QString status;
  std::optional<double> status_at;
  double created_at = 0.0;
  QString seed;
  QString seed_hash;
  QStringList registered;
  QJsonObject names;       // player id -> entrant {nickname, avatar, country, skins}
  QStringList checked_in;  // stored as player id -> true
  double checkin_deadline = 0.0;
  QJsonObject draw;
  Bracket bracket;
  std::map<QString, TournamentTableState> tables;
  QHash<QString, double> rest_until;
  QJsonObject rewards_done;  // player id -> receipt id, or "skipped"
  QJsonObject podium;

  bool active() const;
  QJsonObject to_dict() const;
  static TournamentRecord from_dict(const QJsonObject& o);
};

class ServerTournaments : public ServerModule {
 public:
  static inline const QString FOLDER = QStringLiteral("tournaments");
  static inline const QString REGISTRATION = QStringLiteral("REGISTRATION");
  static inline const QString CHECK_IN = QStringLiteral("CHECK_IN");
  static inline const QString RUNNING = QStringLiteral("RUNNING");
  static inline const QString FINISHED = QStringLiteral("FINISHED");
  static inline const QString CANCELLED = QStringLiteral("CANCELLED");
  static inline const QString CODE_CHARS = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  static constexpr double RETRY_START_SECONDS = 5.0;
  static constexpr double CLEANUP_EVERY_SECONDS = 60.0;
  static constexpr double CANCELLED_KEEP_SECONDS = 60.0;
  static constexpr double FINISHED_KEEP_SECONDS = 259200.0;

  struct Wiring {
    MatchHost* matches = nullptr;
    TableSocial* social = nullptr;
    ServerLiveOps* liveops = nullptr;
    // The inventory message of a player, sent after an item reward.
    std::function<void(const QString& player_id)> push_inventory;
  };

  ServerTournaments(Hub* hub, const Wiring& wiring);
  void set_liveops(ServerLiveOps* liveops) { _w.liveops = liveops; }

  // `n` random bytes for ids, codes and seeds; the system's cryptographic source unless a test replaces it.
  std::function<QByteArray(int n)> random_bytes;

  // ---- records ----
  // Reads every record of the folder and recovers the active ones; once, before the server listens.
  void load_all();
  const std::map<QString, TournamentRecord>& tournaments() const { return _tours; }
  TournamentRecord* find(const QString& id);
  bool can_create(const QString& player_id) const;

  // Replays a table's journal into a set-up match: forced dice follow the rolls, and are
  // refused again whatever the outcome. False when a roll or move is refused.
  static bool replay_into(MatchEngine& mm, const QList<QJsonObject>& log);

  // ---- what the lobby and watching ask ----
  // Checked in to a tournament in check-in, or still in a running one.
  bool busy(const QString& player_id) const;
  bool can_watch(const QString& player_id, const ServerMatch& m) const;
  bool still_in(const TournamentRecord& t, const QString& player_id) const;

  // ---- views ----
  QJsonObject summary(const TournamentRecord& t, const QString& viewer) const;
  QJsonObject view(const TournamentRecord& t, const QString& viewer) const;
  QJsonArray list_for(const QString& viewer) const;

  // ---- ServerModule ----
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void tick(double delta) override;
  void housekeeping() override;
  void player_logged_in(Conn& c) override;

 private:
  static const std::vector<TypeHandler<ServerTournaments>>& _handlers();

  // ---- requests ----
  void _on_list(Conn& c, const QJsonObject& msg);
  void _on_create(Conn& c, const QJsonObject& msg);
  void _on_join_code(Conn& c, const QJsonObject& msg);
  void _on_get(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_unsubscribe(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_register(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_unregister(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_edit(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_start(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_cancel(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_checkin(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_ready(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  void _on_watch(Conn& c, TournamentRecord& t, const QJsonObject& msg);
  bool _version_ok(Conn& c);
  // Registers the player; false when refused (the refusal has been sent).
  bool _register(Conn& c, TournamentRecord& t);
  // The same once the client version passed.
  bool _register_checked(Conn& c, TournamentRecord& t);
  void _send_view(Conn& c, const TournamentRecord& t);

  // ---- the draw and the tables ----
  void _draw(TournamentRecord& t);
  void _tick_tables(TournamentRecord& t);
  void _close_ready_check(TournamentRecord& t, const QString& table_id);
  // Starts the table's match or records its walkover; false when no match could be started.
  void _start_table(TournamentRecord& t, const QString& table_id, bool from_tick);
  void _bind_match(TournamentRecord& t, const QString& table_id, ServerMatch& m);
  void _restart_table(TournamentRecord& t, const QString& table_id);
  TableResult _match_result(const TournamentRecord& t, const BracketTable& table, const ServerMatch& m) const;
  // True when the result was stored (not refused, not a repeat).
  bool _record_result(TournamentRecord& t, const QString& table_id, const TableResult& result);
  QStringList _expected(const TournamentRecord& t, const BracketTable& table) const;
  QJsonArray _entrants(const TournamentRecord& t, const QStringList& ids) const;
  void _send_your_table(const TournamentRecord& t, const BracketTable& table, const QString& to) const;
  void _send_countdown(const TournamentRecord& t, const QString& table_id, const QStringList& to, bool restart) const;
  void _eliminate(const TournamentRecord& t, const QString& player_id, const QString& table_id,
                  const QString& reason) const;

  // ---- rewards ----
  // Pays the podium places still unpaid; true when the record changed.
  bool _pay_rewards(TournamentRecord& t);
  bool _rewards_pending(const TournamentRecord& t) const;

  // ---- records, audit and clean-up ----
  void _set_status(TournamentRecord& t, const QString& status, const QString& reason);
  void _save(TournamentRecord& t);
  void _audit(const TournamentRecord& t, const QString& event, const QJsonObject& fields = {});
  void _recover(TournamentRecord& t);
  void _restore_table(TournamentRecord& t, const QString& table_id);
  // True when the old match was settled before the restart and its result is now recorded.
  bool _result_from_receipt(TournamentRecord& t, const QString& table_id);

  // ---- table journals ----
  QString _journal_path(const QString& tournament_id, const QString& table_id) const;
  void _start_journal(const TournamentRecord& t, const QString& table_id, const QString& match_id);
  void _write_journal(const TournamentRecord& t, const QString& table_id, const ServerMatch& m);
  void _forget_journal(const QString& match_id);
  void _cleanup();
  void _delete(const QString& id);
  void _push_marked();
  QString _new_id();
  QString _new_code();
  QJsonObject _entrant_of(const QString& player_id) const;

  // ---- configuration, read on use ----
  double _real(const QString& key, double def) const;
  qint64 _whole(const QString& key, qint64 def) const;
  QList<int> _sizes() const;
  double _now() const;
  qint64 _in_ms(double at) const;
  QString _dir() const;

  Hub* _hub;
  Wiring _w;
  std::map<QString, TournamentRecord> _tours;
  QHash<QString, QSet<QString>> _subscribers;
  QHash<QString, std::pair<QString, QString>> _by_match;  // match id -> (tournament id, table id)
  QSet<QString> _marked;                                  // views to push at the end of the tick
  QHash<QString, int> _journal_pos;                       // match id -> log entries already journalled
  QHash<QString, int> _journal_busy;                      // match id -> log entries its queued batch ends at
  double _last_cleanup = -1.0;
};

}  // namespace zbk::server
