/*
 * Keeps one WebSocket to the game server going and turns its frames into account state, stored
 * settings and a message signal. A tick polls the socket and takes the step its state calls for:
 * open, say hello, read frames, check the time-outs or deal with a close. A failure drops the
 * socket and sets a retry time, and a later tick opens the next attempt. Handlers and listeners
 * may drop or replace the socket while a tick still runs, so the frame loop, the close handling
 * and the welcome compare _generation before they go on. Only a welcome makes the status ONLINE.
 */
#include "net/network_manager.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "core/countries.h"
#include "core/json_util.h"
#include "protocol/close_codes.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "runtime/app_lifecycle.h"
#include "services/app_version.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk {

namespace close_code = protocol::close_code;
namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {

// Not owned, and null until set_instance() is called; the constructor does not register itself.
NetworkManager* g_instance = nullptr;

QString key(const char* k) {
  return QString::fromLatin1(k);
}

// Keeps the current time stamp of tick() for everything its handlers do.
class TickScope {
 public:
  // The old flag and time are saved before the body overwrites them, so a tick started from inside
  // another tick can hand both back.
  TickScope(bool& flag, int64_t& now, int64_t value) : _flag(flag), _was(flag), _now(now), _prev(now) {
    _flag = true;
    _now = value;
  }
  ~TickScope() {
    _flag = _was;
    // Only an enclosing tick needs its time back; outside a tick _now() reads the clock and
    // ignores this value.
    if (_was) _now = _prev;
  }

 private:
  bool& _flag;
  bool _was;
  int64_t& _now;
  int64_t _prev;
};

}  // namespace

NetworkManager::NetworkManager(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _clock = _options.clock ? _options.clock : SystemClock::instance();
  if (_options.sockets) {
    // A factory passed in stays the caller's and must outlive this manager; only the default one
    // below is owned.
    _factory = _options.sockets;
  } else {
    _own_factory = std::make_unique<WebSocketFactory>();
    _factory = _own_factory.get();
  }
  // The zbk:: is needed: inside the class, plain app_version() would find the member function
  // instead of the free one.
  _app_version = _options.app_version.isEmpty() ? zbk::app_version() : _options.app_version;
  rt::AppLifecycle* life = _options.lifecycle ? _options.lifecycle : &rt::AppLifecycle::instance();
  connect(life, &rt::AppLifecycle::came_to_foreground, this, &NetworkManager::app_resumed);
  if (Settings* s = _options.settings) {
    // The stored identity goes into the first hello, so a returning player keeps the account. Both
    // are empty on a first start.
    player_id = json::to_string(s->get_value(key("player_id")));
    token = json::to_string(s->get_value(key("token")));
  }
}

NetworkManager::~NetworkManager() {
  // Destroying an older manager must not unregister the one that has replaced it.
  if (g_instance == this) g_instance = nullptr;
}

NetworkManager* NetworkManager::instance() {
  return g_instance;
}
void NetworkManager::set_instance(NetworkManager* manager) {
  g_instance = manager;
}

int64_t NetworkManager::_now() const {
  // Within a tick every handler sees the same time, so intervals measured there do not shift while
  // frames are being processed.
  return _in_tick ? _tick_now_ms : _clock->monotonic_ms();
}

void NetworkManager::_log(const QString& line) const {
  if (_options.log) {
    _options.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  }
}

void NetworkManager::_metric(const QString& kind, const QJsonObject& values) {
  if (_options.services.metrics) _options.services.metrics->record(kind, values);
}

double NetworkManager::_backoff_max() const {
  if (!_options.config) return DEFAULT_BACKOFF_MAX;
  return _options.config->f(key("network.reconnect_backoff_max"), DEFAULT_BACKOFF_MAX);
}

bool NetworkManager::version_retired() const {
  // The retirement is tied to one version string, so a build with another version may connect
  // again with the same settings.
  if (!_options.settings) return false;
  return json::to_string(_options.settings->get_value(key("retired_version"))) == _app_version;
}

QString NetworkManager::target() const {
  return _host == 0 ? url : QString::fromLatin1(Settings::FALLBACK_SERVER_URL);
}

// ---------------------------------------------------------------- status

NetworkManager::Status NetworkManager::_waiting_status() const {
  if (!want_connection) return OFFLINE;
  // A running match makes the wait show as RECONNECTING; without one it is an ordinary CONNECTING.
  return active_match_id.isEmpty() ? CONNECTING : RECONNECTING;
}

void NetworkManager::_set_status(Status s) {
  // Setting the same status again emits nothing and leaves the time of the loss alone.
  if (s == _status) return;
  const Status before = _status;
  // Stored before the signal, so a listener that asks status() already gets the new value.
  _status = s;
  const bool match = !active_match_id.isEmpty();
  if (before == RECONNECTING && s == ONLINE && _options.services.analytics) {
    // Whole seconds, rounded down: lost at 10000 ms and back at 14500 ms gives 4. With no recorded
    // loss it is -1.
    const qint64 down = _lost_at_ms >= 0 ? (_now() - _lost_at_ms) / 1000 : -1;
    _options.services.analytics->track(key("reconnect"), QJsonObject{{key("match"), match}, {key("down_s"), down}});
  }
  if (before == ONLINE) {
    _lost_at_ms = _now();
    if (_options.services.analytics)
      _options.services.analytics->track(key("disconnect"), QJsonObject{{key("match"), match}});
  }
  emit status_changed(static_cast<int>(s));
}

// ---------------------------------------------------------------- connecting

void NetworkManager::connect_to_server(const QString& address) {
  if (version_retired()) {
    _set_status(OFFLINE);
    return;
  }
  _drop_socket();
  _backoff_s = 1.0;
  _retry_at_ms = 0;
  QString addr;
  if (_options.settings && _options.settings->build().development_enabled()) {
    // The address argument counts only in development builds; otherwise the default server address
    // is used whatever was passed.
    addr = address.isEmpty() ? _options.settings->effective_server_url() : address;
  } else {
    addr = QString::fromLatin1(Settings::DEFAULT_SERVER_URL);
  }
  if (addr.isEmpty()) {
    want_connection = false;
    _set_status(OFFLINE);
    return;
  }
  url = addr;
  // A new request starts again at the given address with no failures, even if the last attempts
  // went to the fallback.
  _host = 0;
  _failures = 0;
  want_connection = true;
  // Opens at once, without the retry and hold times that tick() waits for.
  _open_attempt();
}

void NetworkManager::reconnect_to(const QString& address) {
  _drop_socket();
  // Passing through OFFLINE lets listeners see a break even when the status was ONLINE a moment
  // ago.
  _set_status(OFFLINE);
  connect_to_server(address);
}

void NetworkManager::disconnect_from_server() {
  want_connection = false;
  _drop_socket();
  _set_status(OFFLINE);
}

void NetworkManager::logout_account() {
  disconnect_from_server();
  // The identity must be gone before the new connection says hello; an empty player_id there also
  // adds the local profile fields.
  player_id.clear();
  token.clear();
  profile = QJsonObject();
  if (_options.settings) _options.settings->forget_account();
  connect_to_server();
}

void NetworkManager::_drop_socket() {
  if (_socket) {
    _socket.reset();
    // Tells a frame loop further up the call stack that the socket it was reading no longer
    // exists.
    ++_generation;
  }
  _hello_sent = false;
  _ping_sent_ms = -1;
}

void NetworkManager::_open_attempt() {
  _hello_sent = false;
  _hello_at_ms = 0;
  _ping_sent_ms = -1;
  _invalid_session_seen = false;
  // Only the default address has a fallback. After two failures in a row the third attempt goes to
  // the other host, and after two more it swaps back.
  if (_failures >= 2 && url == QLatin1String(Settings::DEFAULT_SERVER_URL)) {
    _host = 1 - _host;
    _failures = 0;
    _log(QStringLiteral("NET trying %1").arg(target()));
  }
  int error = 0;
  std::unique_ptr<ClientSocket> socket = _factory->open(target(), &error);
  if (!socket) {
    // A refused open counts like a failed connection, so it too leads towards the other host.
    _failures += 1;
    _log(QStringLiteral("NET cannot open %1 (error %2)").arg(target()).arg(error));
    _schedule_retry();
    return;
  }
  _socket = std::move(socket);
  ++_generation;
  _opened_at_ms = _now();
  // RECONNECTING needs both an earlier welcome and a running match, so a first connection shows as
  // CONNECTING.
  _set_status(_was_online && !active_match_id.isEmpty() ? RECONNECTING : CONNECTING);
}

void NetworkManager::_schedule_retry() {
  if (!want_connection) {
    _set_status(OFFLINE);
    return;
  }
  _retry_at_ms = _now() + static_cast<int64_t>(std::llround(_backoff_s * 1000.0));
  // The current wait is used before it is doubled: with the default cap of 8 the waits run 1, 2,
  // 4, 8, 8 seconds.
  _backoff_s = std::min(_backoff_s * 2.0, _backoff_max());
  _set_status(active_match_id.isEmpty() ? OFFLINE : RECONNECTING);
}

void NetworkManager::_forced_retry() {
  _drop_socket();
  _backoff_s = 1.0;
  // Due now, but tick() does not loop: the new attempt opens on the next tick. Callers inside
  // tick() must return straight after this, as _socket is null.
  _retry_at_ms = _now();
  _set_status(_waiting_status());
}

void NetworkManager::debug_drop_connection(double seconds) {
  _drop_socket();
  // Negative, infinite or NaN input becomes 0, which means no hold; 2.5 holds new attempts back
  // for 2500 ms.
  const double s = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  _hold_until_ms = _now() + static_cast<int64_t>(std::llround(s * 1000.0));
  _retry_at_ms = _now();
  _set_status(RECONNECTING);
}

void NetworkManager::app_resumed() {
  if (!want_connection) return;
  if (!_socket) {
    _log(QStringLiteral("NET resumed -> reconnect"));
    _forced_retry();
    return;
  }
  // Silence while the app was in the background must not count towards DEAD_AFTER_MS, so that time
  // starts again here.
  _last_frame_ms = _now();
  // The next frame's ping tick is due at once, whatever the clock's origin.
  _last_ping_tick_ms = _now() - PING_EVERY_MS - 1;
}

// ---------------------------------------------------------------- frame step

void NetworkManager::tick() {
  // The monotonic clock is used because a change of the wall clock must not trigger or delay
  // time-outs.
  tick(_clock->monotonic_ms());
}

void NetworkManager::tick(int64_t now_ms) {
  TickScope scope(_in_tick, _tick_now_ms, now_ms);
  const int64_t now = now_ms;
  // Account resets asked for by a message run one frame later, each on its own.
  if (_accounts_gone_pending > 0) {
    const int n = _accounts_gone_pending;
    // Cleared before the loop, so resets requested while these run wait for the next tick.
    _accounts_gone_pending = 0;
    for (int i = 0; i < n; ++i) _account_gone();
  }

  if (!_socket) {
    // Both times must have passed: the back-off and the hold set by debug_drop_connection().
    if (want_connection && now >= _retry_at_ms && now >= _hold_until_ms) _open_attempt();
    return;
  }

  switch (_socket->state()) {
    case ClientSocket::State::CONNECTING:
      if (now - _opened_at_ms > CONNECT_TIMEOUT_MS) {
        _log(QStringLiteral("NET connect timeout -> retry (%1)").arg(target()));
        // The time-out adds a failure but no back-off, so two of them in a row bring the other
        // host quickly.
        _failures += 1;
        _forced_retry();
      }
      return;

    case ClientSocket::State::OPEN: {
      // Runs once per socket, on the first tick that finds it open, since dropping or opening a
      // socket clears the flag.
      if (!_hello_sent) {
        _hello_sent = true;
        _failures = 0;
        _log(QStringLiteral("NET open %1").arg(target()));
        // The silence, ping and welcome time-outs all count from the opening, not from values left
        // by an earlier socket.
        _last_frame_ms = now;
        _last_ping_tick_ms = now;
        _hello_at_ms = now;
        if (!_send_hello()) {
          _forced_retry();
          return;
        }
      }
      // False means a handler dropped or replaced the socket, so nothing below may touch it in
      // this tick.
      if (!_read_frames()) return;
      // An open socket is not enough: the server must answer the hello with a welcome within 20
      // seconds.
      if (_status != ONLINE && now - _hello_at_ms > CONNECT_TIMEOUT_MS) {
        _metric(key("welcome_timeout"));
        _forced_retry();
        return;
      }
      if (now - _last_ping_tick_ms > PING_EVERY_MS) {
        _last_ping_tick_ms = now;
        // At most one ping is outstanding. Sent at 10001 ms, it may be checked at 20002 and 30003;
        // its age is then 10001 and 20002, and only the second exceeds the 20000 limit.
        if (_ping_sent_ms >= 0) {
          if (now - _ping_sent_ms > CONNECT_TIMEOUT_MS) {
            _metric(key("pong_timeout"));
            _forced_retry();
            return;
          }
        } else {
          _ping_sent_ms = now;
          // The time stamp identifies the ping, as the pong has to bring the same number back.
          // Pings go through _send_raw() and use up no sequence number.
          _send_raw(QJsonObject{{field::TYPE, msg::PING}, {field::T, static_cast<qint64>(now)}});
        }
      }
      if (now - _last_frame_ms > DEAD_AFTER_MS) {
        _log(QStringLiteral("NET no data for %1 s -> reconnect").arg((now - _last_frame_ms) / 1000));
        _forced_retry();
      }
      return;
    }

    case ClientSocket::State::CLOSED: {
      // Frames that arrived just before the close (an error explaining it)
      // are handled first, so the reason is never lost.
      if (!_read_frames()) return;
      const uint64_t gen = _generation;
      const int code = _socket->close_code();
      // A close that gives only its reason is turned into the error message listeners expect. If
      // the error frame already came on this socket, it is not reported twice.
      if (_socket->close_reason() == close_code::INVALID_SESSION.reason && !_invalid_session_seen) {
        _handle(QJsonObject{{field::TYPE, msg::ERROR}, {field::CODE, err::INVALID_SESSION}});
      }
      // A listener may have reconnected while handling the error; going on would drop the new
      // socket.
      if (gen != _generation || !want_connection) return;
      // A close between hello and welcome with a ticket pending is taken as a refusal of the
      // ticket. _on_error() then clears it, so the next hello does not repeat it.
      if (!social_ticket.isEmpty() && _hello_sent && _status != ONLINE) {
        _handle(QJsonObject{{field::TYPE, msg::ERROR}, {field::CODE, err::SOCIAL_LOGIN_INVALID}});
        if (gen != _generation) return;
      }
      // Must come before _schedule_retry(), which changes the status that shows whether the player
      // had been welcomed.
      _metric(key("socket_closed"), QJsonObject{{key("code"), code}, {key("authenticated"), _status == ONLINE}});
      // Only a close before the hello counts against the host; once the socket had opened, the
      // host was reachable.
      if (!_hello_sent) {
        _failures += 1;
        _log(QStringLiteral("NET failed %1 (code %2)").arg(target()).arg(code));
      }
      _drop_socket();
      _schedule_retry();
      return;
    }
  }
}

bool NetworkManager::_read_frames() {
  const uint64_t gen = _generation;
  // The list is held here, so the loop stays valid even when a handler destroys the socket it came
  // from.
  const QList<QByteArray> frames = _socket->take_frames();
  for (const QByteArray& frame : frames) {
    // Any frame proves the link is alive, even one that fails to parse and is skipped below.
    _last_frame_ms = _now();
    QJsonObject msg;
    if (!json::parse_object(frame, &msg)) continue;
    _handle(msg);
    if (gen != _generation) return false;
  }
  return true;
}

// ---------------------------------------------------------------- sending

bool NetworkManager::_send_raw(const QJsonObject& msg, const QString& correlation_id) {
  if (!_socket) return false;
  const QByteArray frame = QJsonDocument(msg).toJson(QJsonDocument::Compact);
  // Reads the clock directly: inside a tick _now() stands still and the measured time would come
  // out as 0.
  const int64_t start = _clock->monotonic_ms();
  const bool ok = _socket->send_text(frame);
  const QString type = msg.value(field::TYPE).toString();
  // Only these two requests are measured. The correlation id goes into the metric and not into the
  // frame.
  if (type == msg::ROLL_REQUEST || type == msg::MOVE_REQUEST) {
    _metric(key("websocket_send"), QJsonObject{{key("id"), correlation_id},
                                               {field::TYPE, type},
                                               {key("bytes"), static_cast<qint64>(frame.size())},
                                               {key("local_ms"), static_cast<qint64>(_clock->monotonic_ms() - start)},
                                               {key("ok"), ok}});
  }
  return ok;
}

bool NetworkManager::send(QJsonObject& msg, const QString& correlation_id) {
  if (_status != ONLINE) return false;
  // The count runs on across reconnects, and a number is used up even if the socket then fails to
  // send.
  _seq += 1;
  msg.insert(field::SEQ, static_cast<qint64>(_seq));
  return _send_raw(msg, correlation_id);
}

bool NetworkManager::send(const QJsonObject& msg, const QString& correlation_id) {
  QJsonObject copy = msg;
  // The copy must not be const, or this call would pick this same overload again and recurse
  // without end.
  return send(copy, correlation_id);
}

void NetworkManager::listen(QObject* context, std::function<void(const QJsonObject&)> fn) {
  // Qt ends the subscription when the context object is destroyed, so fn may safely use that
  // object.
  connect(this, &NetworkManager::message, context, std::move(fn));
}

void NetworkManager::listen_status(QObject* context, std::function<void(int)> fn) {
  connect(this, &NetworkManager::status_changed, context, std::move(fn));
}

void NetworkManager::sign_in_with_ticket(const QString& ticket) {
  social_ticket = ticket;
  // Connecting drops any live socket, because the ticket travels only in a hello.
  connect_to_server();
}

QJsonObject NetworkManager::_skins() const {
  return _options.services.cosmetics ? _options.services.cosmetics->my_skins() : QJsonObject();
}

QJsonObject NetworkManager::_profile_fields() const {
  const Settings* s = _options.settings;
  QJsonObject o;
  o.insert(field::NICKNAME, s ? json::to_string(s->get_value(key("nickname"))) : QString());
  o.insert(field::AVATAR, s ? json::to_int(s->get_value(key("avatar"))) : 0);
  o.insert(field::AVATAR_CHOICE, s ? json::to_bool(s->get_value(key("skin_choice_avatar"))) : false);
  o.insert(field::SKINS, _skins());
  return o;
}

void NetworkManager::send_profile() {
  Settings* s = _options.settings;
  // An edit made while not ONLINE is marked here, since send() below refuses it; the next hello
  // then carries the fields.
  if (s) s->set_value(key("profile_pending"), _status != ONLINE);
  QJsonObject msg = _profile_fields();
  msg.insert(field::TYPE, msg::PROFILE);
  msg.insert(field::COUNTRY, s ? json::to_string(s->get_value(key("country"))) : QString());
  send(msg);
}

bool NetworkManager::_send_hello() {
  const Settings* s = _options.settings;
  QJsonObject hello{{field::TYPE, msg::HELLO},     {field::V, PROTOCOL_VERSION}, {field::CLIENT_VERSION, _app_version},
                    {field::PLAYER_ID, player_id}, {field::TOKEN, token},        {field::SOCIAL_TICKET, social_ticket}};
  int bias_minutes = 60;
  if (_options.utc_offset_minutes) {
    bias_minutes = _options.utc_offset_minutes();
  } else {
    const auto local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(_clock->unix_time() * 1000.0));
    // The offset holds for the present moment, daylight saving included: one hour east gives 3600
    // s, so 60 minutes, and goes out as 3600 again.
    bias_minutes = local.offsetFromUtc() / 60;
  }
  hello.insert(field::UTC_OFFSET, bias_minutes * 60);
  if (s) {
    hello.insert(field::INSTALL_ID, json::to_string(s->get_value(key("install_id"))));
    hello.insert(field::COUNTRY, json::to_string(s->get_value(key("country"), QString())));
    hello.insert(field::COUNTRY_SOURCE, json::to_string(s->get_value(key("country_source"), key("guess"))));
  } else {
    hello.insert(field::INSTALL_ID, QString());
    hello.insert(field::COUNTRY, QString());
    hello.insert(field::COUNTRY_SOURCE, key("guess"));
  }
  const bool pending = s && json::to_bool(s->get_value(key("profile_pending")));
  // A player without an id has no account profile yet, and a pending edit has not reached the
  // server; otherwise the hello leaves these fields out.
  if (player_id.isEmpty() || pending) {
    const QJsonObject fields = _profile_fields();
    for (auto it = fields.begin(); it != fields.end(); ++it) hello.insert(it.key(), it.value());
  }
  // send() would refuse here, as the status is not ONLINE before the welcome.
  return _send_raw(hello);
}

// ---------------------------------------------------------------- receiving

void NetworkManager::_handle(const QJsonObject& msg) {
  const QString type = msg.value(field::TYPE).toString();
  Settings* s = _options.settings;
  if (type == msg::FRIENDS_LIST) {
    QSet<QString> ids;
    for (const QJsonValue& f : msg.value(field::FRIENDS).toArray()) {
      const QString id = f.toObject().value(key("player_id")).toString();
      if (!id.isEmpty()) ids.insert(id);
    }
    // The whole set is replaced, so a friend missing from the new list is no longer one.
    friend_ids = ids;
  } else if (type == msg::PONG) {
    // Only the pong for the outstanding ping counts; late or repeated ones are ignored. Sent at
    // 50000 and handled in the tick at 50080, it gives 80 ms.
    if (_ping_sent_ms >= 0 && msg.value(field::T).isDouble() && json::i64(msg, field::T, -1) == _ping_sent_ms) {
      rtt_ms = static_cast<int>(_now() - _ping_sent_ms);
      _metric(key("rtt"), QJsonObject{{key("ms"), rtt_ms}});
      _ping_sent_ms = -1;
    }
  } else if (type == msg::INVENTORY) {
    if (_options.services.content) {
      _options.services.content->set_inventory(
          msg.value(field::ITEMS).toObject(), msg.value(field::PROGRESS).toObject(), msg.value(field::INBOX).toArray());
    }
  } else if (type == msg::WELCOME) {
    _on_welcome(msg);
    return;  // the welcome emits its own messages, in order
  } else if (type == msg::PROFILE) {
    _on_profile(msg);
  } else if (type == msg::MATCH_START || type == msg::MATCH_RESUME) {
    active_match_id = msg.value(field::MATCH_ID).toString();
    if (s) {
      s->store_value(key("resume_match_id"), active_match_id);
      s->store_value(key("resume_match_at"), static_cast<qint64>(std::floor(_clock->unix_time())));
      s->save_settings();
    }
  } else if (type == msg::MATCH_CLOSED) {
    // From here on a lost connection no longer shows as RECONNECTING.
    active_match_id.clear();
    if (s) s->set_value(key("resume_match_id"), QString());
  } else if (type == msg::ERROR) {
    _on_error(msg);
  } else if (type == msg::ACCOUNT_DELETE_OK) {
    // Only counted here: the reset drops the socket and clears the account, so it waits until
    // listeners have had this message.
    _accounts_gone_pending += 1;
  }
  // Comes after the state changes above, so listeners read friends, match and profile as the
  // message left them.
  emit message(msg);
}

void NetworkManager::_on_error(const QJsonObject& msg) {
  const QString code = msg.value(field::CODE).toString();
  if (code == err::CLIENT_OUTDATED) {
    _log(QStringLiteral("NET warning: the server asks for a newer client"));
  } else if (code == err::CLIENT_RETIRED) {
    // Stored before disconnecting; from now on connect_to_server() stays OFFLINE for this version.
    if (_options.settings) _options.settings->set_value(key("retired_version"), _app_version);
    disconnect_from_server();
  } else if (code == err::ACCOUNT_DELETED) {
    _accounts_gone_pending += 1;
  } else if (code == err::INVALID_SESSION) {
    _invalid_session_seen = true;
  } else if ((code == err::SOCIAL_LOGIN_INVALID || code == err::SOCIAL_LOGIN_UNAVAILABLE) && !social_ticket.isEmpty()) {
    _log(QStringLiteral("NET social login refused (%1)").arg(code));
    _metric(key("social_ticket_refused"), QJsonObject{{key("code"), code}});
    // With the ticket gone, a close that follows this error does not report the refusal a second
    // time.
    social_ticket.clear();
  }
}

// The account values both a welcome and a profile update bring.
void NetworkManager::_adopt_common(const QJsonObject& p) {
  Settings* s = _options.settings;
  if (!s) return;
  s->store_value(key("account_photos"), p.value(key("account_photos")).toObject());
  const QString country = p.value(key("country")).toString();
  // An unknown or missing country leaves the stored one in place.
  if (Countries::has(country)) s->store_value(key("country"), country);
  if (_options.services.translation) {
    _options.services.translation->apply_country(json::to_string(s->get_value(key("country"), key("AO")), key("AO")));
  }
}

void NetworkManager::_adopt_stats(const QJsonObject& p) {
  Settings* s = _options.settings;
  // A profile without stats keeps the stored ones instead of resetting them to zero.
  if (!s || !p.contains(key("stats"))) return;
  const QJsonObject stats = p.value(key("stats")).toObject();
  s->stats().competitive.load_dict(stats);
  s->store_value(key("competitive_points"), static_cast<qint64>(json::i64(stats, key("points"), 0)));
}

void NetworkManager::_on_welcome(const QJsonObject& msg) {
  Settings* s = _options.settings;
  player_id = msg.value(field::PLAYER_ID).toString();
  // A new visitor gets its id and token here; later hellos send them to return to the same
  // account.
  token = msg.value(field::TOKEN).toString();
  profile = msg.value(field::PROFILE).toObject();
  // Refers to the member, so a listener that logs out during the status signal below empties p as
  // well.
  const QJsonObject& p = profile;
  if (s) {
    const QJsonValue providers = p.value(key("login_providers"));
    s->store_value(key("account_linked"), providers.isArray() && !providers.toArray().isEmpty());
    if (!social_ticket.isEmpty()) {
      // The ticket has done its work; later hellos identify the player by id and token.
      social_ticket.clear();
      s->store_value(key("country"),
                     p.contains(key("country")) ? p.value(key("country")) : s->get_value(key("country")));
    }
    s->store_value(key("profile_pending"), false);
    s->store_value(key("skin_choice_avatar"), json::to_bool(p.value(key("avatar_choice")), false));
    if (p.contains(key("nickname"))) s->store_value(key("nickname"), p.value(key("nickname")));
    if (p.contains(key("avatar"))) s->store_value(key("avatar"), p.value(key("avatar")));
  } else if (!social_ticket.isEmpty()) {
    social_ticket.clear();
  }
  if (_options.services.cosmetics) _options.services.cosmetics->adopt_account_skins(p.value(key("skins")).toObject());
  _adopt_common(p);
  if (s) {
    s->store_value(key("player_id"), player_id);
    s->store_value(key("token"), token);
    if (p.contains(key("coins"))) s->store_value(key("coins"), static_cast<qint64>(json::i64(p, key("coins"))));
    if (p.contains(key("gems"))) s->store_value(key("gems"), static_cast<qint64>(json::i64(p, key("gems"))));
    _adopt_stats(p);
    s->save_settings();
    // Listeners learn of the adopted account apart from the save itself.
    emit s->changed();
  }
  // The back-off is reset on the welcome and not on opening, so a server that accepts and then
  // closes still meets growing waits.
  _backoff_s = 1.0;
  _was_online = true;
  const uint64_t gen = _generation;
  _set_status(ONLINE);
  // A status listener may have disconnected or reconnected; the requests and messages below belong
  // to the old socket only.
  if (gen != _generation) return;
  // Must follow the change to ONLINE, as send() refuses before it.
  send(protocol::InventoryRequest{}.to_json());
  send(QJsonObject{{field::TYPE, msg::FRIENDS_LIST}});
  // Notices come as objects or as bare values; both become separate messages, sent straight to
  // listeners without passing through _handle().
  for (const QJsonValue& n : msg.value(field::NOTICES).toArray()) {
    if (n.isObject()) {
      const QJsonObject o = n.toObject();
      emit message(QJsonObject{
          {field::TYPE, msg::FAIR_PLAY_NOTICE},
          {key("title"), o.contains(key("title")) ? o.value(key("title")) : QJsonValue(key("FAIR PLAY PROTECTION"))},
          {field::MESSAGE, o.value(field::MESSAGE)}});
    } else {
      emit message(QJsonObject{{field::TYPE, msg::FAIR_PLAY_NOTICE}, {field::MESSAGE, n}});
    }
  }
  // Asks only when the server says outright that the country is unconfirmed; a missing field
  // counts as confirmed.
  if (p.contains(key("country_confirmed")) && !json::to_bool(p.value(key("country_confirmed")), true)) {
    emit message(QJsonObject{{field::TYPE, msg::COUNTRY_REQUIRED}, {field::COUNTRY, p.value(key("country"))}});
  }
  emit message(msg);
}

void NetworkManager::_on_profile(const QJsonObject& msg) {
  Settings* s = _options.settings;
  profile = msg.value(field::PROFILE).toObject();
  const QJsonObject& p = profile;
  _adopt_common(p);
  // Without settings only the profile in memory changes. Unlike a welcome, this update leaves the
  // id, token and status alone.
  if (!s) return;
  if (p.contains(key("coins"))) s->store_value(key("coins"), static_cast<qint64>(json::i64(p, key("coins"))));
  if (p.contains(key("gems"))) s->store_value(key("gems"), static_cast<qint64>(json::i64(p, key("gems"))));
  if (_options.services.reward_reveal) _options.services.reward_reveal->keep_shown_balance();
  _adopt_stats(p);
  s->save_settings();
}

void NetworkManager::_account_gone() {
  // Two reports in one tick give two calls: the first logs out and empties both values, the second
  // stops here, so the toast shows once.
  if (player_id.isEmpty() && token.isEmpty()) return;
  logout_account();
  if (app) {
    app->home();
    app->toast(QString::fromUtf8(ACCOUNT_DELETED_TOAST));
  }
}

}  // namespace zbk
