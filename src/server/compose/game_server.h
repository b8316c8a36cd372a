#pragma once
// The hub of the dedicated server: one thread, one frame loop. Each frame it
// accepts connections, reads a bounded number of frames in a rotating order,
// dispatches them, and ticks its modules and the store. Modules reach it only
// through Hub; its connections, modules and companions are its own.
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/board_definition.h"
#include "core/clock.h"
#include "protocol/close_codes.h"
#include "protocol/messages.h"
#include "server/hub/admin_sync.h"
#include "server/hub/analytics_intake.h"
#include "server/hub/catalog_core.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/hub/server_module.h"
#include "server/hub/transport.h"
#include "server/lobby/lobby_hooks.h"
#include "server/match/fair_play.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/launch/server_launch.h"
#include "server/store/profile_keys.h"
#include "server/store/server_store.h"

namespace zbk::server {

class AdminInbox;
class CompetitiveRequests;
class MatchHost;
class Matchmaking;
class PrivateRooms;
class ServerAiFill;
class ServerClubs;
class ServerCosmetics;
class ServerFleet;
class ServerRoomInvites;
class ServerTournaments;
class ServerWeekly;
class ServerLiveOps;
class ServerLive;
class ShopRequests;
class TableSocial;

// Peers allowed to pass the client's address in zbk_ip (the reverse proxy's
// side); the setting "forwarded_origin_peers" replaces the list.
extern const QStringList DEFAULT_PROXY_RANGES;
// The client's address: `peer`, or for a trusted peer the first valid zbk_ip of the request query.
QString forwarded_origin(const QString& peer, const QString& query, const QStringList& trusted_ranges);

enum class StartResult { OK = 0, CORRUPT_FILE, CANNOT_WRITE, LISTEN_FAILED };

class GameServer : public QObject, public Hub {
  Q_OBJECT

 public:
  static constexpr int PROTOCOL_VERSION = protocol::VERSION;
  static constexpr int MAX_FRAME_BYTES = TransportLimits::MAX_FRAME_BYTES;
  static constexpr int FRAMES_PER_CONN = 8;
  static constexpr int FRAMES_PER_STEP = 512;
  static constexpr int CURSOR_STEP = 64;
  // A frame's own work stays within a 60-a-second frame: durable commits' announcements run until
  // this many ms into the frame, reading messages until READ_BUDGET_MS, and announcements again
  // until then if time is left; what is left waits for the next frame, in order, so a crowd
  // signing in or many tables starting at once spread over frames.
  static constexpr int64_t ANNOUNCE_BUDGET_MS = 6;
  static constexpr int64_t READ_BUDGET_MS = 10;
  static constexpr qint64 OUTBOUND_LIMIT = 786432;
  static constexpr int64_t IDLE_MS = 90000;
  static constexpr int LATENCY_SAMPLES = 1024;
  static constexpr int64_t CLOSE_GRACE_MS = 10000;
  // Profiles handed a frame to the writer to rebuild after a crowd has left: each takes it about
  // 0.1 ms, so the journals queued behind one handful wait little.
  static constexpr int REPACK_PER_FRAME = 16;

  explicit GameServer(Clock* clock = nullptr, QObject* parent = nullptr);
  ~GameServer() override;

  // Process arguments, read by the admin link options.
  void set_arguments(const QStringList& args) { _args = args; }
  // Log lines go to standard output unless turned off (tests read the signal).
  void set_log_to_stdout(bool on) { _log_stdout = on; }
  // The listener start() opens; the WebSocket listener unless replaced.
  void set_listener_factory(ListenerFactory f) { _listener_factory = std::move(f); }
  // Called at named points of the server and its store (crash tests stop the process there).
  void set_fault_hook(std::function<void(const char* point)> hook) { _fault_hook = std::move(hook); }
  StartResult start(int port = -1, const QString& data_dir = QString());
  void stop();
  // One frame step; the delta comes from the clock.
  void frame();

  // ---- Hub ----
  void send_to(const QString& player_id, const QJsonObject& msg) override;
  void _send(Conn& c, const QJsonObject& msg) override;
  void send_all(const QStringList& player_ids, const QJsonObject& msg) override;
  void send_text_to(const QString& player_id, const QByteArray& text,
                    const std::function<QJsonObject()>& as_object) override;
  void _error(Conn& c, const QString& code, const QString& message = QString(), const QJsonObject& extra = {}) override;
  void _send_profile(const QString& player_id) override;
  Conn* connection_of(const QString& player_id) const override { return conn(_conn_of_player.value(player_id, -1)); }
  void _close(Conn& c, const protocol::CloseCode& how) override;
  bool player_seated(const QString& player_id) const override;
  FairPlayManager& fair() override { return *_fair; }
  void _log(const QString& text) override;
  void _analytics(const QString& name, const QJsonObject& props) override;
  void count_reconnect() override { _operations[QStringLiteral("reconnects_total")] += 1; }
  ServerStore& store() override { return *_store; }
  CompetitiveSystem* competitive() override { return _competitive.get(); }
  MatchRatings* ratings() override { return _competitive.get(); }
  const ServerConfig& config() const override { return _config; }
  Clock* clock() const override { return _clock; }
  double admin_now() const override { return _admin ? _admin->now() : _clock->unix_time(); }
  std::pair<QString, QString> admin_versions() const override;
  void club_post(const QString& player_id, const QString& text, const QString& kind) override;
  void send_club_outbox() override;
  QJsonObject _public_profile(const QJsonObject& profile) const override;
  void _ensure_public_metrics(const QString& player_id) override;
  void _update_skins(QJsonObject& profile, const QJsonObject& msg) override;
  void push_inventory(const QString& player_id);

  // ---- health ----
  int sweep_inactive_guests(qint64 now);
  // What a deletion and the guest sweep look profiles up by: "friend_of:" each id a profile lists
  // as a friend or a request; "seen_day:" the day (unix time / 86400) of a guest's last visit,
  // for the guests the sweep may expire.
  static QStringList friend_keys(const QJsonObject& p);
  static QStringList guest_keys(const QJsonObject& p);
  QJsonObject live_snapshot() const;
  QJsonObject operational_snapshot() const;
  void write_health();
  static double percentile(std::vector<double> sorted_samples, int p);

  // ---- modules and connections ----
  void add_module(ServerModule* m) { _modules.push_back(m); }
  // A bot's connection without socket; returns its id.
  int open_virtual_connection(const QString& player_id);
  // Removes a virtual connection as a closed socket would be: the modules hear of the leave.
  void close_virtual_connection(int id);
  // Removes a virtual connection quietly; true when it was its player's current one (now unbound).
  bool remove_virtual_connection(int id);
  // A message a bot sends, handled as one read from a socket.
  void receive_virtual(Conn& c, const QJsonObject& msg) { _handle(c, msg); }
  // The account deletion routine: {ok, player_id, nickname}, or {ok false, error}. This form
  // waits for the save (start-up, tools); the serving path takes delete_player_then.
  QJsonObject delete_player(const QString& player_id);
  // The same, `done` hearing the answer once the save is heard (a refusal at once).
  void delete_player_then(const QString& player_id, std::function<void(const QJsonObject&)> done);
  // Several at once, with one save for all of them: `done` hears their answers in the same order
  // once it is heard (at once when every one was refused).
  void delete_players_then(const QStringList& player_ids, std::function<void(const QJsonArray&)> done);
  Conn* conn(int id) const;

  // ---- what the hub holds, for the process, operators and tests ----
  ServerConfig& config() { return _config; }
  const std::shared_ptr<BoardDefinition>& board() const { return _board; }
  MatchHost& matches() { return *_matches; }
  Matchmaking& matchmaking() { return *_matchmaking; }
  PrivateRooms& rooms() { return *_rooms; }
  AdminSync& admin() { return *_admin; }
  ServerLaunch& launch() { return *_launch; }
  AnalyticsIntake& analytics_intake() { return *_intake; }
  TableSocial& social() { return *_social; }
  ServerRoomInvites& invites() { return *_invites; }
  ServerClubs& clubs() { return *_clubs; }
  ServerWeekly& weekly() { return *_weekly; }
  // The tournaments; null before start.
  ServerTournaments* tournaments() const { return _tournaments.get(); }
  // The bots; null before start.
  ServerFleet* fleet() const { return _fleet.get(); }
  ServerAiFill* ai_fill() const { return _ai_fill.get(); }
  // Live ops and the shop requests; null before start.
  ServerLiveOps* liveops() const { return _liveops.get(); }
  ShopRequests* shop() const { return _shop.get(); }
  const ServerCosmetics& cosmetics() const { return *_cosmetics; }
  // The operator's command files and the live-show tables they drive.
  AdminInbox& inbox() { return *_inbox; }
  ServerLive& live() { return *_live; }
  CatalogCore& content() { return _content; }
  // The season grant of end-of-season rewards; without one the item goes straight into the inventory.
  void set_season_grant(CompetitiveSystem::Grant grant) { _season_grant = std::move(grant); }
  const CompetitiveSystem::Grant& season_grant() const { return _season_grant; }
  // Connection id -> record; ids grow, so id order is insertion order.
  const std::map<int, std::unique_ptr<Conn>>& conns() const { return _conns; }
  const QHash<QString, int>& conn_of_player() const { return _conn_of_player; }
  const QHash<QString, qint64>& operations() const { return _operations; }
  quint16 listening_port() const { return _listener ? _listener->port() : 0; }
  bool listening() const { return _listener && _listener->is_listening(); }
  QString data_dir() const { return _store ? _store->dir() : QString(); }

 signals:
  void log_line(const QString& text);

 private:
  void _frame();
  void _accept();
  void _poll();
  void _add_conn(std::unique_ptr<Conn> c);
  // Steps 1 to 5 of a deletion; a refusal, or nullopt with the player gone from memory.
  std::optional<QJsonObject> _delete_in_memory(const QString& player_id, QString* nickname, bool* modules_ok);
  std::unique_ptr<Conn> _take_conn(std::map<int, std::unique_ptr<Conn>>::iterator it);
  void _read_frames(Conn& c, int* budget);
  void _handle(Conn& c, const QJsonObject& msg);
  void _dispatch(Conn& c, const QJsonObject& msg);
  void _on_closed(int id);
  // The steps that follow a player's leave and return, each in its fixed order.
  void _player_left(const QString& player_id);
  void _player_back(int conn_id);
  // A module the steps above, housekeeping or the hourly run call by name.
  bool _named_step(const ServerModule* m) const;
  // Hands one text frame to the socket; a frame that does not fit closes it as slow.
  void _write(Conn& c, const QByteArray& text);
  QString _forwarded_origin(const Conn& c) const;
  void _housekeeping();
  void _hourly();
  // The bot fleet and queue filling, ticked after the matches and around the table countdowns.
  void _start_bots();
  // The launch programme's view of presence, queues and counters, its requests and its telemetry.
  void _wire_launch();

  // login and profile
  void _on_hello(Conn& c, const QJsonObject& msg);
  void _on_profile(Conn& c, const QJsonObject& msg);
  // A player deleting its own account; the connection stays, without a player.
  void _on_account_delete(Conn& c, const QJsonObject& msg);
  QStringList _native_ids(const QString& slot) const;
  bool _owns_art(const QJsonObject& profile, const QString& item_id, const QString& category) const;
  void _version_warn(Conn& c);
  static bool _version_ok(const QString& v, const QString& min_v);
  // The match an incident from `c` is recorded under: `match_id` when `c` sits in or watches it, else "".
  QString _incident_match(const Conn& c, const QString& match_id) const;
  // A refused hello's row, once per connection, with the client's text cut.
  void _fair_incident_row(Conn& c, const QString& kind, const QJsonObject& msg, const QString& version);
  bool _social_seen(const QString& jti, qint64 exp, double now);

  Clock* _clock;
  QStringList _args;
  ServerConfig _config;
  // One board model shared by every match (the rules reconfigure it before each query).
  const std::shared_ptr<BoardDefinition> _board = std::make_shared<BoardDefinition>();
  std::unique_ptr<ServerStore> _store;
  // Beside the current store: "friend_of:" each id a profile lists as a friend or a request, for
  // a deletion's traces; "seen_day:" the day of a sweepable guest's last visit, for the sweep.
  std::unique_ptr<ProfileKeys> _friend_keys;
  std::unique_ptr<ProfileKeys> _guest_keys;
  ProfileKeys& _keys(std::unique_ptr<ProfileKeys>& keys, const ProfileKeys::KeysOf& keys_of);
  // Built on the store once it has loaded, and gone before it.
  std::unique_ptr<CompetitiveSystem> _competitive;
  std::unique_ptr<FairPlayManager> _fair;
  std::unique_ptr<AdminSync> _admin;
  std::unique_ptr<ServerLaunch> _launch;
  std::unique_ptr<AnalyticsIntake> _intake;
  CatalogCore _content;
  CompetitiveSystem::Grant _season_grant;
  std::map<int, std::unique_ptr<Conn>> _conns;
  // The frame looks every connection up several times: by id in constant time, and the
  // walk's id list made anew only when a connection comes or goes.
  std::unordered_map<int, Conn*> _conn_by_id;
  std::vector<int> _poll_ids;
  bool _poll_ids_stale = true;
  QHash<QString, int> _conn_of_player;
  QHash<QString, qint64> _operations;
  // Matches, queues and private rooms, and what the lobby needs of later modules.
  std::unique_ptr<MatchHost> _matches;
  std::unique_ptr<LobbyHooks> _lobby;
  std::unique_ptr<TableStarter> _table_starter;
  std::unique_ptr<Matchmaking> _matchmaking;
  std::unique_ptr<PrivateRooms> _rooms;
  std::unique_ptr<ServerCosmetics> _cosmetics;
  std::unique_ptr<TableSocial> _social;
  std::unique_ptr<ServerRoomInvites> _invites;
  std::unique_ptr<CompetitiveRequests> _competitive_requests;
  std::unique_ptr<ServerWeekly> _weekly;
  std::unique_ptr<ServerClubs> _clubs;
  std::unique_ptr<ServerTournaments> _tournaments;
  std::unique_ptr<ServerLiveOps> _liveops;
  std::unique_ptr<ShopRequests> _shop;
  std::unique_ptr<ServerFleet> _fleet;
  std::unique_ptr<ServerAiFill> _ai_fill;
  std::unique_ptr<ServerModule> _talk_step;
  std::unique_ptr<AdminInbox> _inbox;
  std::unique_ptr<ServerLive> _live;
  ListenerFactory _listener_factory;
  std::function<void(const char*)> _fault_hook;
  std::unique_ptr<Listener> _listener;
  std::vector<ServerModule*> _modules;
  int _next_conn_id = 1;
  size_t _cursor = 0;
  int64_t _last_frame_ms = -1;
  int64_t _frame_start_ms = 0;
  double _version_timer = 0.0;
  double _housekeeping_timer = 0.0;
  double _hourly_timer = 0.0;
  size_t _trim_peak = 0;        // most connections since memory was last given back
  size_t _trim_match_peak = 0;  // most match records held since then
  bool _trim_pending = false;   // memory goes back once the profiles a crowd changed are rebuilt
  std::deque<double> _latencies;
  std::deque<double> _frame_ms;
  struct GuestWindow {
    int64_t start_ms = 0;
    int count = 0;
  };
  QHash<QString, GuestWindow> _guest_attempts;
  QHash<QString, qint64> _social_used;
  bool _stopped = false;
  bool _log_stdout = true;
};

}  // namespace zbk::server
