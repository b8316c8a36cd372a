#include "server/compose/game_server.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "protocol/close_codes.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/compose/admin_inbox.h"
#include "server/compose/server_lobby_hooks.h"
#include "server/compose/server_match_hooks.h"
#include "server/hub/server_cosmetics.h"
#include "server/lobby/match_table_starter.h"
#include "server/lobby/matchmaking.h"
#include "server/lobby/private_rooms.h"
#include "server/lobby/table_social.h"
#include "server/match/match_host.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/bots/server_fleet.h"
#include "server/meta/clubs/server_clubs.h"
#include "server/meta/competitive/competitive_requests.h"
#include "server/meta/invites/server_room_invites.h"
#include "server/meta/live/server_live.h"
#include "server/meta/liveops/liveops_index.h"
#include "server/meta/liveops/liveops_lifecycle.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/liveops/shop_requests.h"
#include "server/meta/tournaments/server_tournaments.h"
#include "server/meta/tournaments/tournament_watch_hooks.h"
#include "server/meta/weekly/server_weekly.h"

namespace zbk::server {

namespace close_code = protocol::close_code;
namespace field = protocol::field;
namespace msg = protocol::msg;

const QStringList DEFAULT_PROXY_RANGES = {QStringLiteral("127.0.0.1/32"), QStringLiteral("::1/128"),
                                          QStringLiteral("10.0.0.0/8"), QStringLiteral("192.168.0.0/16"),
                                          QStringLiteral("172.16.0.0/12")};

namespace {
const QStringList OPERATION_KEYS = {QStringLiteral("events_total"), QStringLiteral("errors_total"),
                                    QStringLiteral("disconnects_total"), QStringLiteral("reconnects_total"),
                                    QStringLiteral("peak_connections")};

// Bounded before the conversion to milliseconds: an absurd setting must not overflow it.
double handshake_timeout_s(const ServerConfig& config) {
  const double s = config.real(QStringLiteral("handshake_timeout_seconds"), 15.0);
  return std::isfinite(s) ? std::clamp(s, 0.0, 86400.0) : 15.0;
}
}  // namespace

GameServer::GameServer(Clock* clock, QObject* parent)
    : QObject(parent), _clock(clock ? clock : SystemClock::instance()) {
  for (const QString& k : OPERATION_KEYS) _operations.insert(k, 0);
}

GameServer::~GameServer() {
  stop();
}

Conn* GameServer::conn(int id) const {
  const auto it = _conn_by_id.find(id);
  return it == _conn_by_id.end() ? nullptr : it->second;
}

void GameServer::_add_conn(std::unique_ptr<Conn> c) {
  const int id = c->id;
  _conn_by_id[id] = c.get();
  _conns.emplace(id, std::move(c));
  _poll_ids_stale = true;
}

std::unique_ptr<Conn> GameServer::_take_conn(std::map<int, std::unique_ptr<Conn>>::iterator it) {
  std::unique_ptr<Conn> c = std::move(it->second);
  _conn_by_id.erase(it->first);
  _conns.erase(it);
  _poll_ids_stale = true;
  return c;
}

StartResult GameServer::start(int port, const QString& data_dir) {
  _stopped = false;
  ServerStore::Options store_options;
  store_options.deferred = true;  // the frame never waits on the disk
  store_options.clean_temporaries = true;
  store_options.fault_hook = _fault_hook;
  _competitive.reset();
  _store = std::make_unique<ServerStore>(data_dir, _clock, store_options);
  // The journals are recovered by now: the competitive state it reads is the committed one.
  if (_store->load_error().isEmpty()) _competitive = std::make_unique<CompetitiveSystem>(_store.get());
  if (!_store->load_error().isEmpty()) {
    _competitive.reset();  // nothing runs on a load that failed
    _log(QStringLiteral("storage_corrupt_start_refused"));
    return StartResult::CORRUPT_FILE;
  }
  if (!_competitive->recover_cancelled_matches()) return StartResult::CANNOT_WRITE;
  if (const int stale = _store->stale_temporaries_removed(); stale > 0)
    _log(QStringLiteral("ficheiros temporários antigos removidos: %1").arg(stale));
  if (!_clubs) {
    // The clubs count their members' weekly earnings on the admin clock.
    _weekly = std::make_unique<ServerWeekly>(this);
    _clubs = std::make_unique<ServerClubs>(_store->dir(), _clock);
    _clubs->weekly_of = [this](const QJsonObject& p) { return _weekly->earnings_now(p); };
    _clubs->set_hub(this);
  }
  _clubs->watch(
      &_store->feed(), [this] { return _weekly->week_of(admin_now()); },
      [](const QJsonObject& p) {
        const auto [week, earned] = ServerWeekly::record_of(p);
        return ServerClubs::Earned{week, earned};
      });
  if (!_clubs->load_ok()) {
    _log(QStringLiteral("storage_corrupt_start_refused"));
    _log(QStringLiteral("clubs_load_failed ") + _clubs->load_error());
    return StartResult::CORRUPT_FILE;
  }
  _config.load_file(_store->dir() + QStringLiteral("/server_config.json"));
  _fair = std::make_unique<FairPlayManager>(_store.get(), _competitive.get());
  _admin = std::make_unique<AdminSync>(_clock);
  _admin->setup(_args, AdminSync::Targets{&_config, &_store->economy(), &_content, _store.get(),
                                          [this](const QString& line) { _log(line); }});
  if (_launch)
    _launch->reopen(_admin.get());
  else
    _launch = std::make_unique<ServerLaunch>(this, _admin.get());
  _liveops = std::make_unique<ServerLiveOps>(_store.get(), _admin.get(), this);
  if (!_season_grant)
    _season_grant = [this](QJsonObject& p, const QString& item_id, const QString& source) {
      _liveops->season_grant(p, item_id, source);
    };
  if (!_matches) {
    _matches = std::make_unique<MatchHost>(this, _board);
    add_module(_matches.get());
  }
  _cosmetics = std::make_unique<ServerCosmetics>(&_content, &_config, _admin.get());
  if (!_lobby) _lobby = std::make_unique<ServerLobbyHooks>(this);
  if (!_matchmaking) {
    _table_starter = std::make_unique<MatchTableStarter>(this, _matches.get());
    _matchmaking = std::make_unique<Matchmaking>(this, _lobby.get(), _table_starter.get());
    _rooms = std::make_unique<PrivateRooms>(this, _lobby.get(), _table_starter.get(), _matchmaking.get());
    add_module(_matchmaking.get());
    add_module(_rooms.get());
    TableSocial::Wiring wiring;
    wiring.matches = _matches.get();
    wiring.rooms = _rooms.get();
    wiring.queues = _matchmaking.get();
    _social = std::make_unique<TableSocial>(this, wiring);
    _invites = std::make_unique<ServerRoomInvites>(this, _rooms.get(), _lobby.get());
    add_module(_social.get());
    add_module(_invites.get());
  }
  if (!_intake) {
    _intake = std::make_unique<AnalyticsIntake>(this);
    add_module(_intake.get());
  }
  _social->set_content(_cosmetics.get(), _admin.get(), &_content);

  if (!_competitive_requests) {
    _competitive_requests = std::make_unique<CompetitiveRequests>(this);
    add_module(_competitive_requests.get());
  }
  if (!_shop) {
    _shop = std::make_unique<ShopRequests>(this, _liveops.get());
    add_module(_shop.get());
  }
  _shop->set_liveops(_liveops.get());
  _shop->set_club_post([this](const QString& player_id, const QString& text, const QString& kind) {
    club_post(player_id, text, kind);
    send_club_outbox();
  });

  _wire_launch();

  if (!_fleet) _start_bots();
  // Filed now, at the start, rather than by the first deletion, sweep or bot a queue waits for.
  _keys(_friend_keys, friend_keys).count(QString());
  _keys(_guest_keys, guest_keys).count(QString());
  _ai_fill->file_profiles();
  if (std::find(_modules.begin(), _modules.end(), _clubs.get()) == _modules.end()) {
    add_module(_clubs.get());
    add_module(_weekly.get());
  }
  if (!_tournaments) {
    // Ticked after the matches, whose results it reads.
    ServerTournaments::Wiring wiring;
    wiring.matches = _matches.get();
    wiring.social = _social.get();
    wiring.push_inventory = [this](const QString& player_id) { push_inventory(player_id); };
    _tournaments = std::make_unique<ServerTournaments>(this, wiring);
    _social->set_hooks(std::make_unique<TournamentWatchHooks>(_tournaments.get()));
    add_module(_tournaments.get());
    _tournaments->load_all();
  }
  _tournaments->set_liveops(_liveops.get());
  if (!_live) _live = std::make_unique<ServerLive>(this);
  if (!_inbox) _inbox = std::make_unique<AdminInbox>(this);

  // Filed before anyone is served: filing walks every profile and club member, which the first
  // board or club list asked for would otherwise do within one frame.
  _weekly->file_boards(admin_now());
  _clubs->file_totals([this](const QString& id) { return _store->find(id); });
  // The events' rankings likewise: the frames build them 0.5 ms at a time, and a ranking asked
  // before they were done built the rest in its own frame (0.6 s at 50,000 profiles).
  if (_liveops) _liveops->closing().index().refresh();

  if (port > 0) _config.set(QStringLiteral("port"), port);
  const int listen_port = _config.integer(QStringLiteral("port"), 8910);
  TransportLimits limits;
  limits.handshake_timeout_ms = static_cast<int>(handshake_timeout_s(_config) * 1000.0);
  _listener = _listener_factory ? _listener_factory(limits) : make_websocket_listener(limits);
  QString err;
  if (listen_port < 0 || listen_port > 65535 || !_listener->listen(static_cast<quint16>(listen_port), &err)) {
    if (err.isEmpty()) err = QStringLiteral("porta inválida");
    _log(QStringLiteral("ERRO: não foi possível escutar na porta %1 (%2)").arg(listen_port).arg(err));
    _listener.reset();
    return StartResult::LISTEN_FAILED;
  }
  _last_frame_ms = _clock->monotonic_ms();
  // A server restarted more often than hourly would otherwise never pay; a paid week is not paid again.
  _weekly->run_payout();
  write_health();
  // Start-up stays synchronous: the first health file, and the week paid at start with what its
  // confirmations queued, are on disk before anyone is served.
  _store->wait_quiet();
  _log(QStringLiteral("Servidor Zembrik a escutar em ws://0.0.0.0:%1  (dados: %2)")
           .arg(_listener->port())
           .arg(QDir(_store->dir()).absolutePath()));
  return StartResult::OK;
}

void GameServer::stop() {
  if (_stopped) return;
  _stopped = true;
  for (auto& [id, c] : _conns) {
    (void)id;
    if (c->ws) c->ws->close(close_code::NORMAL.code, close_code::NORMAL.reason);
  }
  if (_listener) _listener->close();
  if (_ai_fill) _ai_fill->stop();
  if (_store) {
    _store->save_now();
    _store->wait_quiet();
  }
}

// ---------------------------------------------------------------- frame step

void GameServer::frame() {
  QElapsedTimer frame_timer;
  frame_timer.start();
  _frame();
  _frame_ms.push_back(static_cast<double>(frame_timer.nsecsElapsed()) / 1e6);
  while (_frame_ms.size() > LATENCY_SAMPLES) _frame_ms.pop_front();
}

void GameServer::_frame() {
  const int64_t now = _clock->monotonic_ms();
  const double delta = _last_frame_ms < 0 ? 0.0 : static_cast<double>(now - _last_frame_ms) / 1000.0;
  _last_frame_ms = now;
  _frame_start_ms = now;
  // What the writer confirmed since the last frame: durable commits may now be announced.
  if (_store) _store->pickup(now + ANNOUNCE_BUDGET_MS);

  _version_timer += delta;
  if (_version_timer >= 30.0) {
    _version_timer = 0.0;
    std::vector<int> ids;
    for (const auto& [id, c] : _conns) ids.push_back(id);
    for (int id : ids)
      if (Conn* c = conn(id)) _version_warn(*c);
  }
  if (_admin) _admin->frame(delta);
  _accept();
  _poll();
  // A frame that read everything waiting with time to spare announces more of what the writer
  // confirmed, up to the reading's own limit: a crowd's welcomes leave as fast as frames allow.
  if (_store && _clock->monotonic_ms() < _frame_start_ms + READ_BUDGET_MS)
    _store->pickup(_frame_start_ms + READ_BUDGET_MS);
  for (ServerModule* m : _modules) m->tick(delta);
  if (_store) _store->tick(delta);
#if defined(__GLIBC__)
  if (_trim_pending) {
    if (_store) _store->repack_step(REPACK_PER_FRAME);
    if (!_store || _store->repack_done()) {
      _trim_pending = false;
      std::vector<QByteArray> forms;
      if (_store) forms = _store->take_saved_forms();
      QThreadPool::globalInstance()->start([forms = std::move(forms)]() mutable {
        forms.clear();
        ::malloc_trim(0);
      });
    }
  }
#endif

  // The indexes beside the store take a few of the profiles changed since the last frame.
  for (ProfileKeys* keys : {_friend_keys.get(), _guest_keys.get()})
    if (keys) keys->keep_up(ProfileKeys::KEEP_UP_PER_FRAME);
  if (_competitive) _competitive->keep_up();

  _housekeeping_timer += delta;
  _hourly_timer += delta;
  if (_hourly_timer > 3600.0) {
    _hourly_timer = 0.0;
    _hourly();
  }
  if (_housekeeping_timer > 2.0) {
    _housekeeping_timer = 0.0;
    _housekeeping();
  }
  // Everything this frame queued goes to the writer together.
  if (_store) _store->publish();
}

void GameServer::_accept() {
  if (!_listener || !_listener->is_listening()) return;
  const int max_conns = _config.integer(QStringLiteral("max_connections"), 2000);
  while (_listener->has_pending()) {
    if (static_cast<int>(_conns.size()) >= max_conns) {
      _listener->refuse_next();
      continue;
    }
    std::unique_ptr<Peer> peer = _listener->accept_next();
    if (!peer) break;
    auto c = std::make_unique<Conn>();
    c->id = _next_conn_id++;
    c->origin = peer->peer_address();
    c->ws = std::move(peer);
    c->last_rx_ms = c->accepted_ms = _clock->monotonic_ms();
    _log(QStringLiteral("connection_opened"));
    _add_conn(std::move(c));
    const qint64 n = static_cast<qint64>(_conns.size());
    if (_operations.value(QStringLiteral("peak_connections")) < n)
      _operations.insert(QStringLiteral("peak_connections"), n);
  }
}

void GameServer::_poll() {
  if (_poll_ids_stale) {
    _poll_ids.clear();
    _poll_ids.reserve(_conns.size());
    for (const auto& [id, c] : _conns) _poll_ids.push_back(id);
    _poll_ids_stale = false;
  }
  const std::vector<int> ids = _poll_ids;  // handlers may open and close connections
  const size_t n = ids.size();
  if (n == 0) return;
  int budget = FRAMES_PER_STEP;
  const int64_t handshake_ms = static_cast<int64_t>(handshake_timeout_s(_config) * 1000.0);
  const int64_t deadline = _frame_start_ms + READ_BUDGET_MS;
  size_t offset = 0;
  for (; offset < n; ++offset) {
    const int id = ids[(_cursor + offset) % n];
    Conn* c = conn(id);
    if (!c || c->is_virtual) continue;  // removed meanwhile, or a bot
    const int64_t now = _clock->monotonic_ms();
    // Out of time: the next frame starts at this connection.
    if (offset > 0 && now >= deadline) break;
    const PeerState state = c->ws->state();
    if (state == PeerState::OPEN) {
      if (!c->opened) {
        c->origin = _forwarded_origin(*c);
        c->opened = true;
      }
      _read_frames(*c, &budget);
      c = conn(id);
      if (!c) continue;
      if (c->pings && c->close_requested_ms < 0 && now - c->last_rx_ms > IDLE_MS) _close(*c, close_code::IDLE);
    }
    // A deleted account's connection is left its answer first.
    if (c->player_id.isEmpty() && !c->answer_unconfirmed && c->close_requested_ms < 0 &&
        now - c->accepted_ms > handshake_ms)
      _close(*c, close_code::AUTHENTICATION_TIMEOUT);
    // A peer that never answers our close is dropped, so its record cannot linger.
    if (c->close_requested_ms >= 0 && state != PeerState::CLOSED && now - c->close_requested_ms > CLOSE_GRACE_MS)
      c->ws->abort();
    if (state == PeerState::CLOSED) _on_closed(id);
  }
  _cursor = (_cursor + (offset < n ? offset : CURSOR_STEP)) % n;
}

void GameServer::_read_frames(Conn& c, int* budget) {
  const int id = c.id;
  int read = 0;
  while (true) {
    Conn* cur = conn(id);
    // A login waiting for its commit holds the connection's later messages back, in order.
    if (!cur || cur->close_requested_ms >= 0 || cur->login_unconfirmed || cur->answer_unconfirmed) return;
    if (cur->ws->overflowed()) {
      _close(*cur, close_code::NORMAL);
      return;
    }
    if (!cur->ws->has_frame() || read >= FRAMES_PER_CONN || *budget <= 0) return;
    const QByteArray frame = cur->ws->take_frame();
    ++read;
    --*budget;
    cur->last_rx_ms = _clock->monotonic_ms();
    if (frame.size() > MAX_FRAME_BYTES) {
      _close(*cur, close_code::MESSAGE_TOO_LARGE);
      return;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().contains(field::TYPE)) {
      if (!cur->player_id.isEmpty()) _fair->incident(cur->player_id, QStringLiteral("illegal_message"));
      _close(*cur, close_code::INVALID_MESSAGE);
      return;
    }
    _handle(*cur, doc.object());
  }
}

void GameServer::_handle(Conn& c, const QJsonObject& msg) {
  QElapsedTimer t;
  t.start();
  _operations[QStringLiteral("events_total")] += 1;
  _dispatch(c, msg);
  _latencies.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  while (_latencies.size() > LATENCY_SAMPLES) _latencies.pop_front();
}

void GameServer::_close(Conn& c, const protocol::CloseCode& how) {
  if (c.close_requested_ms >= 0) return;
  c.close_requested_ms = _clock->monotonic_ms();
  if (c.ws) c.ws->close(how.code, how.reason);
}

QString GameServer::_forwarded_origin(const Conn& c) const {
  return forwarded_origin(c.origin, c.ws->request_query(),
                          _config.list(QStringLiteral("forwarded_origin_peers"), DEFAULT_PROXY_RANGES));
}

QString forwarded_origin(const QString& peer, const QString& query, const QStringList& trusted_ranges) {
  const QHostAddress addr(normalise_address(peer));
  bool trusted = false;
  for (const QString& range : trusted_ranges) {
    const auto subnet = QHostAddress::parseSubnet(range);
    if (!subnet.first.isNull() && addr.isInSubnet(subnet)) {
      trusted = true;
      break;
    }
  }
  if (!trusted) return peer;
  for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    if (!piece.startsWith(QStringLiteral("zbk_ip="))) continue;
    const QString value = QUrl::fromPercentEncoding(piece.mid(7).toUtf8());
    const QHostAddress fwd(value);
    if (!fwd.isNull()) return normalise_address(fwd.toString());
  }
  return peer;
}

void GameServer::_on_closed(int id) {
  auto it = _conns.find(id);
  if (it == _conns.end()) return;
  const std::unique_ptr<Conn> c = _take_conn(it);
  _operations[QStringLiteral("disconnects_total")] += 1;
  _log(QStringLiteral("connection_closed"));
  if (c->player_id.isEmpty() || _conn_of_player.value(c->player_id, -1) != id) return;
  _conn_of_player.remove(c->player_id);
  _fair->connection_closed(c->player_id);
  _player_left(c->player_id);
}

bool GameServer::_named_step(const ServerModule* m) const {
  return m == _matches.get() || m == _matchmaking.get() || m == _rooms.get();
}

// The player's current connection is gone: queue, room, watch, then the match seat. The
// modules without a step of their own (watching among them) go between room and match.
void GameServer::_player_left(const QString& player_id) {
  if (_matchmaking) _matchmaking->player_disconnected(player_id);
  if (_rooms) _rooms->player_disconnected(player_id);
  for (ServerModule* m : _modules)
    if (!_named_step(m)) m->player_disconnected(player_id);
  if (_matches) _matches->player_disconnected(player_id);
}

// After the welcome: the version warning, the room, the watch and the other modules'
// login hooks (tournaments), then the match seat.
void GameServer::_player_back(int conn_id) {
  if (Conn* c = conn(conn_id)) _version_warn(*c);
  if (Conn* c = conn(conn_id); c && _rooms) _rooms->player_logged_in(*c);
  for (ServerModule* m : _modules)
    if (Conn* c = conn(conn_id); c && !_named_step(m)) m->player_logged_in(*c);
  if (Conn* c = conn(conn_id); c && _matches) _matches->player_logged_in(*c);
}

int GameServer::open_virtual_connection(const QString& player_id) {
  auto c = std::make_unique<Conn>();
  c->id = _next_conn_id++;
  c->is_virtual = true;
  c->origin = QStringLiteral("local");
  c->player_id = player_id;
  c->opened = true;
  c->last_rx_ms = c->accepted_ms = _clock->monotonic_ms();
  const int id = c->id;
  _add_conn(std::move(c));
  if (!player_id.isEmpty()) _conn_of_player.insert(player_id, id);
  return id;
}

void GameServer::_start_bots() {
  _matches->set_hooks(std::make_unique<ServerMatchHooks>(this));
  _fleet = std::make_unique<ServerFleet>(this);
  _ai_fill = std::make_unique<ServerAiFill>(this, _fleet.get(), _lobby.get());
  _fleet->set_fill(_ai_fill.get());
  _talk_step = _ai_fill->talk_step();
  // Ticks: the matches, the fleet, the filling, the table countdowns, the talk, then the rest.
  const auto after = [this](const ServerModule* anchor, std::initializer_list<ServerModule*> added) {
    const auto at = std::find(_modules.begin(), _modules.end(), anchor);
    _modules.insert(at == _modules.end() ? at : at + 1, added);
  };
  after(_matches.get(), {_fleet.get(), _ai_fill.get()});
  after(_matchmaking.get(), {_talk_step.get()});
}

bool GameServer::remove_virtual_connection(int id) {
  const auto it = _conns.find(id);
  if (it == _conns.end() || !it->second->is_virtual) return false;
  const QString player_id = it->second->player_id;
  _take_conn(it);
  if (player_id.isEmpty() || _conn_of_player.value(player_id, -1) != id) return false;
  _conn_of_player.remove(player_id);
  return true;
}

void GameServer::close_virtual_connection(int id) {
  const Conn* c = conn(id);
  if (c && c->is_virtual) _on_closed(id);
}

bool GameServer::player_seated(const QString& player_id) const {
  for (ServerModule* m : _modules)
    if (m->player_seated(player_id)) return true;
  return false;
}

// ---------------------------------------------------------------- outgoing

void GameServer::send_to(const QString& player_id, const QJsonObject& msg) {
  Conn* c = conn(_conn_of_player.value(player_id, -1));
  if (!c) return;
  if (c->is_virtual) {
    for (ServerModule* m : _modules)
      if (m->deliver_virtual(c->id, msg)) break;
    return;
  }
  if (c->ws->state() == PeerState::OPEN) _write(*c, json::compact(msg));
}

void GameServer::send_all(const QStringList& player_ids, const QJsonObject& msg) {
  const QStringList ids = player_ids;  // a bot's connection may answer at once and change the caller's list
  QByteArray text;
  for (const QString& id : ids) {
    Conn* c = conn(_conn_of_player.value(id, -1));
    if (!c) continue;
    if (c->is_virtual) {
      for (ServerModule* m : _modules)
        if (m->deliver_virtual(c->id, msg)) break;
      continue;
    }
    if (c->ws->state() != PeerState::OPEN) continue;
    if (text.isEmpty()) text = json::compact(msg);
    _write(*c, text);
  }
}

void GameServer::_write(Conn& c, const QByteArray& text) {
  // A dropped push would leave the client playing on a state the server no longer shares:
  // it is closed instead, and its reconnect resumes the match.
  if (!c.ws->send_text(text)) _close(c, close_code::SLOW_CONNECTION);
}

void GameServer::_send(Conn& c, const QJsonObject& msg) {
  if (c.is_virtual) {
    for (ServerModule* m : _modules)
      if (m->deliver_virtual(c.id, msg)) break;
    return;
  }
  if (c.ws->state() != PeerState::OPEN) return;
  if (c.ws->bytes_to_write() > OUTBOUND_LIMIT) {
    _close(c, close_code::SLOW_CONNECTION);
    return;
  }
  _write(c, json::compact(msg));
}

void GameServer::send_text_to(const QString& player_id, const QByteArray& text,
                              const std::function<QJsonObject()>& as_object) {
  Conn* c = connection_of(player_id);
  if (!c) return;
  if (c->is_virtual || c->ws->bytes_to_write() > OUTBOUND_LIMIT) {
    _send(*c, as_object());  // bots, and the slow-connection close
    return;
  }
  if (c->ws->state() == PeerState::OPEN) _write(*c, text);
}

void GameServer::_error(Conn& c, const QString& code, const QString& message, const QJsonObject& extra) {
  _operations[QStringLiteral("errors_total")] += 1;
  for (ServerModule* m : _modules) m->error_sent(c, code);
  QJsonObject out = extra;
  out.insert(field::TYPE, msg::ERROR);
  out.insert(field::CODE, code);
  out.insert(field::MESSAGE, message);
  _send(c, out);
}

void GameServer::_log(const QString& text) {
  const auto when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(_clock->unix_time() * 1000.0), Qt::UTC);
  // Key order is part of the line's form, so the object is written by hand.
  const QByteArray message = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  QByteArray line = "{\"timestamp\":\"" + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
                    "\",\"level\":\"info\",\"service\":\"game\",\"event\":\"server_log\",\"message\":" +
                    message.mid(1, message.size() - 2) + "}\n";
  if (_log_stdout) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
  }
  emit log_line(text);
}

void GameServer::_analytics(const QString& name, const QJsonObject& props) {
  for (ServerModule* m : _modules) m->analytics(name, props);
}

std::pair<QString, QString> GameServer::admin_versions() const {
  if (_admin) return {_admin->config_version(), _admin->rules_version()};
  return {QStringLiteral("default"), ConfigSchema().rules_version()};
}

QJsonObject GameServer::_public_profile(const QJsonObject& p) const {
  QJsonObject out = _store->public_profile(p);
  if (_launch) out.insert(QStringLiteral("badges"), _launch->public_data(p).value(QStringLiteral("badges")));
  return out;
}

void GameServer::_wire_launch() {
  ServerLaunch::Wiring w;
  w.liveops = _liveops.get();
  w.in_match = [this](const QString& id) { return _matches->player_match().contains(id); };
  w.queued = [this](const QString& id) { return _matchmaking->queued(id); };
  w.room_of = [this](const QString& id) { return _rooms->player_room.value(id); };
  w.signed_in = [this] {
    QStringList ids;
    for (const auto& [id, c] : _conns) {
      (void)id;
      if (!c->player_id.isEmpty() && !c->is_virtual && ServerLaunch::counted(_store->find(c->player_id)))
        ids.append(c->player_id);
    }
    return ids;
  };
  w.operations = [this] { return operational_snapshot(); };
  w.matches_active = [this] {
    int n = 0;
    for (const ServerModule* m : _modules) n += m->matches_active();
    return n;
  };
  w.queues = [this] {
    QJsonObject out;
    for (const auto& [key, ids] : _matchmaking->queues)
      if (!ids.isEmpty()) out.insert(key, static_cast<qint64>(ids.size()));
    return out;
  };
  _launch->set_wiring(std::move(w));
  if (std::find(_modules.begin(), _modules.end(), _launch.get()) == _modules.end()) add_module(_launch.get());
  _intake->set_forward([this](const QString& name, const QString& player_id, const QJsonObject& props) {
    _launch->event(name, player_id, props);
  });
  _admin->set_launch_post(
      [this](QByteArray* text) { return _launch->snapshot_step(text, ServerLaunch::POST_STEP_NS); });
}

void GameServer::_send_profile(const QString& player_id) {
  const QJsonObject* p = _store->find(player_id);
  if (!p) return;
  send_to(player_id, QJsonObject{{field::TYPE, msg::PROFILE}, {field::PROFILE, _public_profile(*p)}});
}

void GameServer::_ensure_public_metrics(const QString& player_id) {
  _store->fill_public_metrics({player_id});
}

void GameServer::club_post(const QString& player_id, const QString& text, const QString& kind) {
  if (!_clubs || !_store) return;
  // Looked up through the hub: a line held behind a club write runs after this returns.
  _clubs->post(
      player_id, text, [this](const QString& id) { return _store ? _store->find(id) : nullptr; }, kind);
}

void GameServer::send_club_outbox() {
  if (_clubs) _clubs->send_outbox();
}

void GameServer::push_inventory(const QString& player_id) {
  if (_store && _liveops && _store->has_profile(player_id)) send_to(player_id, _liveops->inventory_for(player_id));
}

// ---------------------------------------------------------------- housekeeping

// In order: the modules without a step of their own (live ops, admin inbox, clubs), the
// competitive tick and its snapshot, the matches' settlement messages, the health file.
void GameServer::_housekeeping() {
  for (ServerModule* m : _modules)
    if (!_named_step(m)) m->housekeeping();
  if (_rooms) _rooms->housekeeping();
  // Operator commands; what they post to club feeds goes out in the same step.
  if (_inbox && _inbox->poll() > 0) send_club_outbox();
#if defined(__GLIBC__)
  // After a crowd has left, the freed heap goes back to the system; off the frame, it can take a while.
  // Finished matches outlive their players' connections by the rematch window, so their going is
  // a second occasion, and the last of them leaving a third. The profiles the crowd changed are
  // rebuilt first, a few a frame, so that fewer of its pages stay pinned by their pieces.
  const size_t held = _matches ? _matches->matches().size() : 0;
  _trim_peak = std::max(_trim_peak, _conns.size());
  _trim_match_peak = std::max(_trim_match_peak, held);
  const bool emptied = (_trim_peak > 0 || _trim_match_peak > 0) && _conns.empty() && held == 0;
  if (_trim_peak >= _conns.size() + 200 || _trim_match_peak >= held + 50 || emptied) {
    _trim_peak = _conns.size();
    _trim_match_peak = held;
    if (_store) _store->start_repack();
    for (ServerModule* m : _modules) m->crowd_left();
    // The leaderboard rows the crowd's settlements made one by one are made again, a slice a
    // frame, once nobody is left.
    if (emptied && _competitive) _competitive->invalidate_all();
    _trim_pending = true;
  }
#endif
  if (_store && _competitive) {
    _competitive->tick(_content.items(), _season_grant);
    _store->write_json(_store->dir() + QStringLiteral("/competitive_snapshot.json"), _competitive->admin_snapshot());
  }
  if (_matchmaking) _matchmaking->housekeeping();
  if (_matches) _matches->housekeeping();
  write_health();
}

void GameServer::_hourly() {
  sweep_inactive_guests(static_cast<qint64>(_clock->unix_time()));
  for (ServerModule* m : _modules) m->hourly();
}

ProfileKeys& GameServer::_keys(std::unique_ptr<ProfileKeys>& keys, const ProfileKeys::KeysOf& keys_of) {
  if (!keys || !keys->serves(_store.get())) keys = std::make_unique<ProfileKeys>(_store.get(), keys_of);
  return *keys;
}

namespace {
constexpr qint64 DAY_S = 86400;
qint64 day_of(qint64 unix) {
  return unix / DAY_S - (unix % DAY_S < 0 ? 1 : 0);
}
}  // namespace

QStringList GameServer::guest_keys(const QJsonObject& p) {
  const qint64 never = std::numeric_limits<qint64>::max();
  const qint64 last = json::i64(p, QStringLiteral("last_seen"), never);
  // A second after its last visit, with no days allowed, only a guest the sweep may expire is due.
  if (last == never || !ServerStore::guest_inactive(p, last + 1, 0)) return {};
  return {QStringLiteral("seen_day:%1").arg(day_of(last))};
}

int GameServer::sweep_inactive_guests(qint64 now) {
  if (!_store) return 0;
  const int ttl = _config.integer(QStringLiteral("guest_ttl_days"), 3);
  // Only the days before the limit can hold a guest away for longer; each is tested as before.
  ProfileKeys& guests = _keys(_guest_keys, guest_keys);
  const qint64 last_day = day_of(now - static_cast<qint64>(ttl) * DAY_S);
  std::vector<std::pair<quint64, QString>> due;
  for (const QString& key : guests.keys()) {
    if (key.mid(9).toLongLong() > last_day) continue;
    for (const QString& id : guests.holders(key)) due.emplace_back(_store->insertion_serial(id), id);
  }
  std::sort(due.begin(), due.end());
  QStringList expire;
  for (const auto& [serial, id] : due) {
    const QJsonObject* p = _store->find(id);
    if (p && ServerStore::guest_inactive(*p, now, ttl) && !_conn_of_player.contains(id) && !player_seated(id))
      expire.append(id);
  }
  for (const QString& id : expire) _store->expire_guest(id, now);
  if (!expire.isEmpty()) _log(QStringLiteral("guests_expired %1").arg(expire.size()));
  return static_cast<int>(expire.size());
}

double GameServer::percentile(std::vector<double> s, int p) {
  if (s.empty()) return 0.0;
  std::sort(s.begin(), s.end());
  const size_t n = s.size();
  size_t rank = static_cast<size_t>(std::ceil(static_cast<double>(n) * p / 100.0));
  rank = std::clamp<size_t>(rank, 1, n);
  return s[rank - 1];
}

QJsonObject GameServer::operational_snapshot() const {
  QJsonObject o;
  for (const QString& k : OPERATION_KEYS) o.insert(k, _operations.value(k));
  o.insert(QStringLiteral("websockets"), static_cast<qint64>(_conns.size()));
  o.insert(QStringLiteral("samples"), static_cast<qint64>(_latencies.size()));
  const std::vector<double> samples(_latencies.begin(), _latencies.end());
  for (int p : {50, 95, 99}) o.insert(QStringLiteral("handler_p%1_ms").arg(p), percentile(samples, p));
  // Whole frame steps, for load runs.
  const std::vector<double> frames(_frame_ms.begin(), _frame_ms.end());
  o.insert(QStringLiteral("frame_samples"), static_cast<qint64>(frames.size()));
  for (int p : {50, 99}) o.insert(QStringLiteral("frame_p%1_ms").arg(p), percentile(frames, p));
  o.insert(QStringLiteral("frame_max_ms"), frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()));
  // The storage writer: a slow disk shows here before players feel it.
  if (_store) {
    const StoreWriter::Stats w = _store->writer_stats();
    o.insert(QStringLiteral("writer_queue_depth"), w.queue_depth);
    o.insert(QStringLiteral("writer_oldest_ms"), w.oldest_age_ms);
    o.insert(QStringLiteral("writer_last_write_ms"), w.last_write_ms);
    o.insert(QStringLiteral("writer_batches"), static_cast<qint64>(w.batches));
    o.insert(QStringLiteral("writer_journal_groups"), static_cast<qint64>(w.journal_groups));
    o.insert(QStringLiteral("writer_largest_group"), static_cast<qint64>(w.largest_group));
    static const char* const kinds[StoreWriter::KINDS] = {"file",    "journal", "profiles", "append",
                                                          "changes", "remove",  "work"};
    for (int k = 0; k < StoreWriter::KINDS; ++k) {
      const QString at = QStringLiteral("writer_%1_").arg(QLatin1String(kinds[k]));
      o.insert(at + QStringLiteral("items"), static_cast<qint64>(w.kinds[k].items));
      o.insert(at + QStringLiteral("bytes"), static_cast<qint64>(w.kinds[k].bytes));
      o.insert(at + QStringLiteral("ms"), w.kinds[k].ms);
    }
  }
  return o;
}

QJsonObject GameServer::live_snapshot() const {
  // Each player's profile is asked once, whether online, seated or both: with 2,000 players
  // the profile lookups were most of the health step.
  QHash<QString, bool> verdicts;
  verdicts.reserve(static_cast<qsizetype>(_conns.size()));
  const auto counted = [this, &verdicts](const QString& id) {
    auto it = verdicts.constFind(id);
    if (it == verdicts.cend()) {
      const QJsonObject* p = _store ? _store->find(id) : nullptr;
      it = verdicts.insert(id, !(p && (json::boolean(*p, QStringLiteral("test_account")) ||
                                       json::boolean(*p, QStringLiteral("ai_bot")))));
    }
    return it.value();
  };
  qint64 online = 0;
  for (const auto& [id, c] : _conns) {
    (void)id;
    if (!c->player_id.isEmpty() && !verdicts.contains(c->player_id) && counted(c->player_id)) ++online;
  }
  QSet<QString> seated;
  int matches = 0, queued = 0, rooms = 0;
  for (ServerModule* m : _modules) {
    m->players_in_matches(&seated);
    matches += m->matches_active();
    queued += m->players_queued();
    rooms += m->private_rooms();
  }
  int in_matches = 0;
  for (const QString& id : seated)
    if (id.startsWith(QLatin1Char('P')) && counted(id)) ++in_matches;
  return QJsonObject{{QStringLiteral("players_online"), online},
                     {QStringLiteral("matches_active"), matches},
                     {QStringLiteral("players_in_matches"), in_matches},
                     {QStringLiteral("players_queued"), queued},
                     {QStringLiteral("private_rooms"), rooms},
                     {QStringLiteral("max_connections"), _config.integer(QStringLiteral("max_connections"), 2000)}};
}

void GameServer::write_health() {
  if (!_store) return;
  const bool ready = listening() && _store->last_save_ok() && _store->load_error().isEmpty();
  const QJsonObject health{{QStringLiteral("timestamp"), _clock->unix_time()},
                           {QStringLiteral("alive"), true},
                           {QStringLiteral("ready"), ready},
                           {QStringLiteral("operations"), operational_snapshot()},
                           {QStringLiteral("live"), live_snapshot()}};
  _store->write_bytes(_store->dir() + QStringLiteral("/runtime_health.json"), json::compact(health), false);
}

}  // namespace zbk::server
