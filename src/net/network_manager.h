#pragma once
// The client's one connection to the game server: a WebSocket of JSON text
// frames that it opens and keeps (time-outs, pings, back-off, a fallback
// host), the hello that identifies the player, the sequence number on every
// later message, the adoption of what the server says about the player, and
// one signal that hands every received message to the rest of the client.
//
// Socket events are only recorded; all the work happens in tick(), which the
// frame loop calls once per frame with the monotonic time.
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "net/client_socket.h"
#include "net/connection_services.h"
#include "protocol/messages.h"
#include "services/build_info.h"
#include "services/player_connection.h"

namespace zbk {

class Clock;
class GameConfig;
class Settings;
namespace rt {
class AppLifecycle;
}

struct NetworkManagerOptions {
  Settings* settings = nullptr;        // required
  const GameConfig* config = nullptr;  // the back-off cap; 8 s when absent
  const Clock* clock = nullptr;        // system clock when null
  SocketFactory* sockets = nullptr;    // Qt WebSockets when null
  ConnectionServices services;
  QString app_version;                      // empty: this build's version
  std::function<void(const QString&)> log;  // the client log; standard error when null
  // The device zone's offset from UTC in minutes; null: the system zone's.
  std::function<int()> utc_offset_minutes;
  // Whose return to the foreground calls app_resumed(); null: the process-wide one.
  rt::AppLifecycle* lifecycle = nullptr;
};

class NetworkManager : public QObject, public PlayerConnection {
  Q_OBJECT

 public:
  static constexpr int PROTOCOL_VERSION = protocol::VERSION;
  static constexpr int64_t CONNECT_TIMEOUT_MS = 20000;
  static constexpr int64_t PING_EVERY_MS = 10000;
  static constexpr int64_t DEAD_AFTER_MS = 60000;
  static constexpr double DEFAULT_BACKOFF_MAX = 8.0;
  static constexpr const char* ACCOUNT_DELETED_TOAST = "A tua conta foi apagada. Entraste como visitante novo.";

  using Options = NetworkManagerOptions;

  explicit NetworkManager(Options options, QObject* parent = nullptr);
  ~NetworkManager() override;

  // Public state (read by screens and services; written by this service).
  QString url;  // the address asked for
  bool want_connection = false;
  QString player_id;
  QString token;
  QString social_ticket;  // set by account linking before connect_to_server
  QSet<QString> friend_ids;
  QJsonObject profile;
  QString active_match_id;
  int rtt_ms = -1;
  AppShell* app = nullptr;  // set by the shell at start

  Status status() const override { return _status; }
  void listen_status(QObject* context, std::function<void(int)> fn) override;
  bool is_online() const override { return _status == ONLINE; }
  bool version_retired() const;
  QString app_version() const override { return _app_version; }
  // Where the current or next attempt goes (the address or the fallback).
  QString target() const;

  void connect_to_server(const QString& address = QString()) override;
  void reconnect_to(const QString& address);
  void disconnect_from_server();
  void logout_account() override;

  // Only while ONLINE: stamps the next "seq" into msg and sends it. False when
  // offline (no number used) or when the frame could not be sent.
  bool send(QJsonObject& msg, const QString& correlation_id = QString());
  bool send(const QJsonObject& msg, const QString& correlation_id = QString()) override;
  void listen(QObject* context, std::function<void(const QJsonObject&)> fn) override;
  int ping_time_ms() const override { return rtt_ms; }
  void send_profile() override;

  // The connection as the services and screens read it.
  QString account_id() const override { return player_id; }
  QString session_token() const override { return token; }
  QString current_match_id() const override { return active_match_id; }
  QJsonObject player_profile() const override { return profile; }
  void sign_in_with_ticket(const QString& ticket) override;
  bool ticket_pending() const override { return !social_ticket.isEmpty(); }
  void drop_ticket() override { social_ticket.clear(); }
  AppShell* shell() const override { return app; }
  SocketFactory* socket_factory() const override { return _factory; }
  QString signed_in_id() const override { return player_id; }
  bool is_friend(const QString& id) const override { return friend_ids.contains(id); }
  // Closes the socket and holds new attempts back (developer overlay).
  void debug_drop_connection(double seconds);
  // The app came back to the foreground (called by the lifecycle on its own).
  void app_resumed();

  // The per-frame step: polls the socket and runs the time-outs.
  void tick(int64_t now_ms);
  void tick();

  static NetworkManager* instance();
  static void set_instance(NetworkManager* manager);

 signals:
  void status_changed(int status);
  void message(const QJsonObject& msg);

 private:
  int64_t _now() const;
  void _log(const QString& line) const;
  void _metric(const QString& kind, const QJsonObject& values = {});
  void _set_status(Status s);
  Status _waiting_status() const;
  void _drop_socket();
  void _open_attempt();
  void _schedule_retry();
  void _forced_retry();
  bool _read_frames();
  bool _send_raw(const QJsonObject& msg, const QString& correlation_id = QString());
  bool _send_hello();
  QJsonObject _profile_fields() const;
  QJsonObject _skins() const;
  void _handle(const QJsonObject& msg);
  void _on_welcome(const QJsonObject& msg);
  void _on_profile(const QJsonObject& msg);
  void _on_error(const QJsonObject& msg);
  void _adopt_common(const QJsonObject& p);
  void _adopt_stats(const QJsonObject& p);
  void _account_gone();
  double _backoff_max() const;

  Options _options;
  const Clock* _clock;
  std::unique_ptr<SocketFactory> _own_factory;
  SocketFactory* _factory;
  QString _app_version;

  Status _status = OFFLINE;
  std::unique_ptr<ClientSocket> _socket;
  uint64_t _generation = 0;  // changes whenever the socket is replaced or dropped
  double _backoff_s = 1.0;
  int64_t _retry_at_ms = 0;
  int64_t _hold_until_ms = 0;
  int64_t _seq = 0;
  bool _was_online = false;
  int64_t _opened_at_ms = 0;
  int _failures = 0;
  int _host = 0;  // 0 the given address, 1 the fallback
  int64_t _last_frame_ms = 0;
  int64_t _last_ping_tick_ms = 0;
  int64_t _hello_at_ms = 0;
  int64_t _ping_sent_ms = -1;
  bool _hello_sent = false;
  bool _invalid_session_seen = false;
  int64_t _lost_at_ms = -1;
  int _accounts_gone_pending = 0;
  bool _in_tick = false;
  int64_t _tick_now_ms = 0;
};

}  // namespace zbk
