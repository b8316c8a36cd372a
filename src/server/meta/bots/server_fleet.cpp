#include "server/meta/bots/server_fleet.h"

#include <QSet>
#include <algorithm>
#include <tuple>

#include "core/json_util.h"
#include "core/player_skins.h"
#include "protocol/keys.h"
#include "server/compose/game_server.h"
#include "server/lobby/matchmaking.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/inventory_grant.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;

namespace {
const QString REMOTE = QStringLiteral("remote:");
}  // namespace

ServerFleet::ServerFleet(GameServer* server) : _server(server), _engine(server->board()) {}

// ---------------------------------------------------------------- profiles

bool ServerFleet::is_test(const QJsonObject& p) {
  return json::boolean(p, QStringLiteral("test_account"));
}

bool ServerFleet::hidden(const QJsonObject& p) {
  return is_test(p) || json::boolean(p, QStringLiteral("ai_bot"));
}

QStringList ServerFleet::accounts() const {
  QStringList out;
  _server->store().for_each([&](const QString& id, const QJsonObject& p) {
    if (is_test(p) && !p.contains(QStringLiteral("expired"))) out.append(id);
  });
  return out;
}

void ServerFleet::_set_skins(QJsonObject& p, const QJsonObject& skins) {
  const QJsonObject clean = PlayerSkins::clean(skins);
  if (!p.value(QStringLiteral("inventory")).isObject()) p.insert(QStringLiteral("inventory"), QJsonObject());
  const double now = _server->clock()->unix_time();
  for (auto it = clean.begin(); it != clean.end(); ++it) {
    const QString v = it.value().toString();
    if (!v.startsWith(REMOTE)) continue;
    if (ServerLiveOps* liveops = _server->liveops())
      liveops->_grant(p, v.mid(REMOTE.size()), QStringLiteral("fleet_test"));
    else
      grant_inventory_item(p, v.mid(REMOTE.size()), QStringLiteral("fleet_test"), now);
  }
  p.insert(QStringLiteral("skins"), clean);
}

// ---------------------------------------------------------------- virtual connections

void ServerFleet::_go_online(const QString& player_id) {
  if (_virtual.contains(player_id) || _server->connection_of(player_id)) return;
  const int id = _server->open_virtual_connection(player_id);
  if (Conn* c = _server->conn(id))
    c->client_version =
        _server->config().text(QStringLiteral("tournament_min_client_version"), QStringLiteral("0.4.36"));
  _virtual.insert(player_id, id);
}

void ServerFleet::_go_offline(const QString& player_id) {
  const auto it = _virtual.find(player_id);
  if (it == _virtual.end()) return;
  const int id = it.value();
  _virtual.erase(it);
  if (_server->remove_virtual_connection(id)) _server->matchmaking()._leave_queue(player_id);
}

bool ServerFleet::deliver_virtual(int conn_id, const QJsonObject& msg) {
  const Conn* c = _server->conn(conn_id);
  if (!c || !c->is_virtual || _virtual.value(c->player_id, -1) != conn_id) return false;
  const QJsonObject* p = _server->store().find(c->player_id);
  // Bots react; what reaches another virtual connection is dropped.
  if (p && ServerAiFill::is_ai(*p) && _fill) _fill->deliver(c->player_id, msg);
  return true;
}

// ---------------------------------------------------------------- pacing

int ServerFleet::move_anim_ms(const QJsonArray& events) {
  const QString home_end = QStringLiteral("_%1").arg(HOME_LENGTH);
  int sum = 0;
  for (const QJsonValue& v : events) {
    const QJsonObject e = v.toObject();
    if (e.value(field::TYPE).toString() != QLatin1String("MOVE")) continue;
    const qsizetype cells = e.value(QStringLiteral("path")).toArray().size();
    if (cells == 0)
      sum += ANIM_ENTER_MS;
    else
      sum += static_cast<int>(cells) * (cells > ANIM_LONG_CELLS ? ANIM_LONG_CELL_MS : ANIM_CELL_MS);
    const QString to = e.value(QStringLiteral("to")).toString();
    if (!e.value(QStringLiteral("captures")).toArray().isEmpty() ||
        (to.startsWith(QLatin1Char('H')) && to.endsWith(home_end)))
      sum += ANIM_SPECIAL_MS;
  }
  return sum;
}

int64_t ServerFleet::pace_ms(const std::vector<int64_t>& r, BotRandom& rng) {
  if (r.size() < 2) return r.empty() ? 0 : r[0];
  if (r.size() >= 3 && rng.chance(0.25)) return rng.range(r[1], r[2]);
  return rng.range(r[0], r[1]);
}

int ServerFleet::m_moves(const GameState& s) {
  QSet<QString> distinct;
  for (const LegalMove& m : _engine.legal_moves(s)) {
    const int piece = m.type == MoveType::MOVE ? m.piece : -1;
    distinct.insert(QStringLiteral("%1:%2:%3").arg(static_cast<int>(m.type)).arg(m.value).arg(piece));
  }
  return static_cast<int>(distinct.size());
}

// A range setting as the configuration holds it now; anything but two or more numbers keeps the default.
std::vector<int64_t> ServerFleet::_range(const QString& key, std::vector<int64_t> def) const {
  const QJsonValue v = _server->config().value(key);
  if (!v.isArray()) return def;
  std::vector<int64_t> out;
  for (const QJsonValue& x : v.toArray()) {
    if (!x.isDouble()) return def;
    out.push_back(json::to_i64(x, 0));
  }
  return out.size() >= 2 ? out : def;
}

int64_t ServerFleet::think_ms(const QString& match_id, const GameState& s) {
  const ServerConfig& config = _server->config();
  if (config.contains(QStringLiteral("fleet_delay_max_ms")))
    return _rng.range(json::to_i64(config.value(QStringLiteral("fleet_delay_min_ms")), 0),
                      json::to_i64(config.value(QStringLiteral("fleet_delay_max_ms")), 0));
  if (s.phase == AWAIT_ROLL) return pace_ms(_range(QStringLiteral("fleet_roll_ms"), {700, 1300, 2400}), _rng);
  const bool later = std::any_of(s.dice.cbegin(), s.dice.cend(), [](const DieRecord& d) { return d.used; });
  if (later) {
    if (_ai_of(match_id).next_is_run(s)) return pace_ms(_range(QStringLiteral("fleet_run_ms"), {400, 900, 2700}), _rng);
    return pace_ms(_range(QStringLiteral("fleet_next_ms"), {1700, 3200, 6000}), _rng);
  }
  if (m_moves(s) <= 1) return pace_ms(_range(QStringLiteral("fleet_forced_ms"), {850, 1300}), _rng);
  return pace_ms(_range(QStringLiteral("fleet_think_ms"), {2200, 4700, 7500}), _rng);
}

int64_t ServerFleet::decision_due(const QString& match_id, const GameState& s) {
  const int64_t now = _server->clock()->monotonic_ms();
  const int64_t due = now + think_ms(match_id, s);
  if (_server->config().contains(QStringLiteral("fleet_delay_max_ms"))) return due;
  return std::max(due, _anim_until.value(match_id, 0) + _rng.range(100, 350));
}

void ServerFleet::note_events(const ServerMatch& m, const QJsonArray& events) {
  const int sum = move_anim_ms(events);
  if (sum <= 0) return;
  // Animations queue behind each other on the clients, so they add up.
  const int64_t now = _server->clock()->monotonic_ms();
  _anim_until.insert(m.id, std::max(_anim_until.value(m.id, now), now) + sum);
}

AIManager& ServerFleet::_ai_of(const QString& match_id) {
  auto it = _ai.find(match_id);
  if (it == _ai.end()) it = _ai.emplace(match_id, AIManager::online_player(nullptr, _rng.next())).first;
  return *it->second;
}

// ---------------------------------------------------------------- turns

void ServerFleet::tick(double delta) {
  (void)delta;
  if (!_cleanup_done) _remove_test_accounts();
  // Only the tables a step can concern: a bot of ours on turn, or a finished match to forget.
  // Asked of every match each frame, so without copying ids or looking them up.
  std::vector<QString> ids;
  for (const auto& [id, m] : _server->matches().matches()) {
    const GameState& s = m->mm->state();
    if (m->finished || s.phase == MATCH_OVER || _virtual.contains(m->player_of(s.current_arm()))) ids.push_back(id);
  }
  for (const QString& id : ids) {
    ServerMatch* m = _server->matches().match(id);
    if (m) _turn(*m);
  }
  // Matches gone from the host take their entries with them; entries are only made for matches
  // the host holds, so they are looked at again only once one has gone.
  if (_server->matches().removals() == _removals_seen) return;
  _removals_seen = _server->matches().removals();
  for (const QString& id : _due.keys())
    if (!_server->matches().match(id)) _forget(id);
  for (const QString& id : _anim_until.keys())
    if (!_server->matches().match(id)) _forget(id);
}

void ServerFleet::_forget(const QString& match_id) {
  _ai.erase(match_id);
  _due.remove(match_id);
  _due_key.remove(match_id);
  _anim_until.remove(match_id);
}

void ServerFleet::_turn(ServerMatch& m) {
  const GameState& s = m.mm->state();
  // Step 1. A finished match forgets its pacing.
  if (m.finished || s.phase == MATCH_OVER) {
    _forget(m.id);
    return;
  }
  // Step 2. Only a roll or a move is waited for, at a table that has heard of its start.
  if (!m.announced || (s.phase != AWAIT_ROLL && s.phase != AWAIT_MOVE)) return;
  // Step 3. A bot of ours on turn, not in automatic play (the host's autoplay acts then).
  const int arm = s.current_arm();
  if (!_virtual.contains(m.player_of(arm)) || m.auto_play.contains(arm)) return;
  // Step 4. A new decision draws its time, never before the clients' animations end.
  const QString key = QStringLiteral("%1:%2:%3").arg(m.id, m.mm->state_hash()).arg(s.phase);
  const int64_t now = _server->clock()->monotonic_ms();
  if (_due_key.value(m.id) != key) {
    _due_key.insert(m.id, key);
    _due.insert(m.id, decision_due(m.id, s));
    return;  // acts at the next frame at the earliest
  }
  // Step 5. Due: act; a failed action is tried again on the next frame.
  if (now >= _due.value(m.id)) _act(m);
}

bool ServerFleet::_act(ServerMatch& m) {
  const GameState& s = m.mm->state();
  const int arm = s.current_arm();
  EngineReply r;
  if (s.phase == AWAIT_ROLL) {
    r = m.mm->request_roll(arm);
  } else {
    const std::optional<LegalMove> move = _ai_of(m.id).choose_move(s);
    if (!move) return false;
    r = m.mm->request_move(arm, move->spec());
  }
  if (!r.ok) return false;
  _server->matches()._broadcast_events(m, r);
  return true;
}

// ---------------------------------------------------------------- test accounts

void ServerFleet::_remove_test_accounts() {
  _cleanup_done = true;
  QStringList doomed;
  for (const QString& id : accounts()) {
    const QJsonObject* p = _server->store().find(id);
    if (!p || json::boolean(*p, QStringLiteral("ai_bot")) || _server->player_seated(id)) continue;
    _go_offline(id);
    doomed.append(id);
  }
  // All in memory now, and one save for them through the writer: the frame does not wait on it.
  _server->delete_players_then(doomed, [server = _server](const QJsonArray& results) {
    const auto deleted = std::count_if(results.begin(), results.end(), [](const QJsonValue& r) {
      return r.toObject().value(QStringLiteral("ok")).toBool();
    });
    if (deleted > 0) server->_log(QStringLiteral("frota de testes retirada: %1 contas de teste apagadas").arg(deleted));
  });
  // The record of a retired test fleet; nothing writes it any more.
  _server->store().remove_paths({_server->data_dir() + QStringLiteral("/fleet_snapshot.json")});
}

}  // namespace zbk::server
