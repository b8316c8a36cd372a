// Spectators of a match: the list the table sees, switching watching on and
// off, joining by a friend, a code or a resume, and leaving.
#include <QJsonArray>

#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/match_requests.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/lobby/matchmaking.h"
#include "server/lobby/private_rooms.h"
#include "server/lobby/table_social.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

// The code is made on first need and then kept in the match, so later calls return the same one.
// Hex gives two characters per byte, and the upper case fits what _on_watch_join() makes of typed
// input.
QString TableSocial::watch_code(ServerMatch& m) {
  if (m.watch_code.isEmpty()) m.watch_code = QString::fromLatin1(random_bytes(WATCH_CODE_BYTES).toHex()).toUpper();
  return m.watch_code;
}

// Players and spectators get the same message, watch code included. Building it goes through
// watch_code(), so a match without a code gets one here; until it has one, a join by code cannot
// find it.
void TableSocial::send_spectators(ServerMatch& m) {
  QJsonArray list;
  for (auto it = m.spectators.constBegin(); it != m.spectators.constEnd(); ++it) list.append(it.value());
  const QJsonObject out = msg::make(msg::SPECTATORS, QJsonObject{{field::MATCH_ID, m.id},
                                                                 {field::SPECTATORS, list},
                                                                 {field::ALLOWED, m.spectators_allowed},
                                                                 {field::WATCH_CODE, watch_code(m)}});
  QStringList to = m.human_players();
  to.append(m.spectators.keys());
  _hub->send_all(to, out);
}

void TableSocial::watch_leave(const QString& player_id) {
  // The id is copied out before stop_watching() ends the watch, because it is needed afterwards to
  // find the table. A player who watches nothing changes nothing, and when the match is already
  // gone there is no list to send.
  const QString match_id = _w.matches->watching.value(player_id);
  if (match_id.isEmpty()) return;
  _w.matches->stop_watching(player_id);
  if (ServerMatch* m = _w.matches->match(match_id)) send_spectators(*m);
}

// Gives the match to someone who is at it: a seat (arm_of() not negative) or a current spectator.
// When it returns null the error has already been sent, so callers just return.
ServerMatch* TableSocial::_table_of(Conn& c, const QString& match_id) {
  ServerMatch* m = _w.matches->match(match_id);
  if (!m || (m->arm_of(c.player_id) < 0 && _w.matches->watching.value(c.player_id) != m->id)) {
    _hub->_error(c, err::NO_SUCH_MATCH);
    return nullptr;
  }
  return m;
}

void TableSocial::_on_spectators_request(Conn& c, const QJsonObject& msg) {
  if (ServerMatch* m = _table_of(c, protocol::SpectatorsRequest::from_json(msg).match.id)) send_spectators(*m);
}

void TableSocial::_on_spectators_toggle(Conn& c, const QJsonObject& msg) {
  const protocol::SpectatorsToggleRequest req = protocol::SpectatorsToggleRequest::from_json(msg);
  ServerMatch* m = _table_of(c, req.match.id);
  if (!m) return;
  // _table_of() lets spectators through as well, so they are turned away here.
  if (m->arm_of(c.player_id) < 0) {
    _hub->_error(c, err::SPECTATOR_READ_ONLY);
    return;
  }
  if (_hooks->tournament_match(*m)) {
    _hub->_error(c, err::TOURNAMENT_SPECTATORS_FIXED);
    return;
  }
  m->spectators_allowed = req.allowed;
  if (!m->spectators_allowed) {
    const QJsonObject ended =
        msg::make(msg::WATCH_ENDED, QJsonObject{{field::MATCH_ID, m->id}, {field::REASON, QStringLiteral("disabled")}});
    // keys() makes a separate list, so entries can leave the map while the loop runs.
    const QStringList watchers = m->spectators.keys();
    for (const QString& id : watchers) {
      _hub->send_to(id, ended);
      _w.matches->stop_watching(id);
      m->spectators.remove(id);
    }
  }
  // Sent after the loop, so the players see an empty list once watching is off. Switching it on
  // again does not bring former watchers back; they have to join anew.
  send_spectators(*m);
}

void TableSocial::_on_watch_join(Conn& c, const QJsonObject& msg) {
  const QString pid = c.player_id;
  // Step 1. A seat is not a spectator.
  if (_w.matches->player_seated(pid)) {
    _hub->_error(c, err::ALREADY_IN_MATCH);
    return;
  }
  // Step 2. The match: by id, by a player's seat, or by its watch code.
  ServerMatch* m = _w.matches->match(msg.value(field::MATCH_ID).toString());
  // A later way replaces an earlier one: a player id overrides the match id, and a code field
  // overrides both. A blank or unknown code leaves m null, so step 3 refuses even when a valid
  // match id came along.
  if (msg.contains(field::PLAYER_ID))
    m = _w.matches->match_of_player(_hub->store().resolve_player(msg.value(field::PLAYER_ID).toString()));
  // Input such as " ab12 " is looked up as "AB12".
  const QString code = msg.value(field::CODE).toString().trimmed().toUpper();
  if (msg.contains(field::CODE)) {
    m = nullptr;
    for (const auto& [id, candidate] : _w.matches->matches())
      if (!code.isEmpty() && candidate->watch_code == code) m = candidate.get();
  }
  // Step 3. Only a running match that allows spectators.
  if (!m || m->finished || m->mm->state().phase == MATCH_OVER || !m->spectators_allowed) {
    _hub->_error(c, err::WATCH_UNAVAILABLE, QStringLiteral("Partida indisponível para assistir."));
    return;
  }
  // Step 4. By the code, as a mutual friend of a seat, back in after a resume, or by tournament rules.
  const bool resume = json::boolean(msg, field::RESUME);
  // One ground is enough. The test for an empty code matters when the match has no code yet:
  // without it, a join that sends no code would equal the empty watch_code and be let in.
  bool allowed = !code.isEmpty() && code == m->watch_code;
  for (const QString& seat : m->human_players()) allowed = allowed || _friends_with(seat, pid);
  allowed =
      allowed || (resume && (_w.matches->watching.value(pid) == m->id || _watched_before_close.value(pid) == m->id));
  allowed = allowed || _hooks->can_watch(*m, pid);
  if (!allowed) {
    _hub->_error(c, err::WATCH_FORBIDDEN, QStringLiteral("Usa um convite ou adiciona um participante como amigo."));
    return;
  }
  // Step 5. Out of any other watch, every queue and the room; in as a spectator.
  _watched_before_close.remove(pid);
  // Joining the same match again skips the leave; the inserts below then replace the entry and the
  // client gets a fresh snapshot. Leaving a different match sends that table its new list.
  if (_w.matches->watching.value(pid) != m->id) watch_leave(pid);
  if (_w.queues) _w.queues->_leave_queue(pid);
  if (_w.rooms && _w.rooms->player_room.contains(pid)) _w.rooms->_room_remove(_w.rooms->player_room.value(pid), pid);
  // The profile may be missing; the entry then carries empty texts and avatar 0 instead of
  // failing.
  const QJsonObject* p = _hub->store().find(pid);
  _w.matches->watching.insert(pid, m->id);
  m->spectators.insert(pid,
                       QJsonObject{{field::PLAYER_ID, pid},
                                   {field::NICKNAME, p ? p->value(QStringLiteral("nickname")).toString() : QString()},
                                   {field::AVATAR, p ? json::integer(*p, QStringLiteral("avatar")) : 0},
                                   {field::COUNTRY, p ? p->value(QStringLiteral("country")).toString() : QString()}});
  const GameState& state = m->mm->state();
  const qint64 now = _now();
  // The snapshot goes out before send_spectators(), so the newcomer has the match state before the
  // list. Start and resume differ in message type, not in content. ARM is taken from the first
  // player in the state, or is 0 when there are none.
  _hub->_send(c, msg::make(resume ? msg::WATCH_RESUME : msg::WATCH_START,
                           QJsonObject{{field::MATCH_ID, m->id},
                                       {field::ARM, state.players.empty() ? 0 : state.players.front().arm},
                                       {field::MODE, m->mode},
                                       {field::SPECTATING, true},
                                       {field::STATE, state.to_dict()},
                                       {field::AUTO, m->auto_dict()},
                                       {field::GIFTS, m->gifts},
                                       {field::DEADLINE_IN_MS, m->deadline_in(now)},
                                       {field::TURN_MS, m->turn_ms},
                                       {field::ENTRY, m->entry},
                                       {field::PRIZES, _w.matches->prize_table(*m)}}));
  send_spectators(*m);
}

// ---------------------------------------------------------------- connections

void TableSocial::player_disconnected(const QString& player_id) {
  const QString match_id = _w.matches->watching.value(player_id);
  if (match_id.isEmpty()) return;
  // watch_leave() ends the watch itself, so the match is remembered here for player_logged_in() to
  // resume.
  _watched_before_close.insert(player_id, match_id);
  watch_leave(player_id);
}

void TableSocial::player_logged_in(Conn& c) {
  QString match_id = _w.matches->watching.value(c.player_id);
  if (match_id.isEmpty()) match_id = _watched_before_close.value(c.player_id);
  // Cleared up front, so the early returns below leave no entry behind.
  _watched_before_close.remove(c.player_id);
  if (match_id.isEmpty()) return;
  ServerMatch* m = _w.matches->match(match_id);
  if (!m || m->finished || !m->spectators_allowed) {
    _w.matches->stop_watching(c.player_id);
    return;
  }
  // Back in through the ordinary join, so every rule of watching still holds.
  _watched_before_close.insert(c.player_id, match_id);
  // The join accepts a resume when the watch is still live or when the remembered entry names this
  // match, which is why the entry was put back just before. A successful join removes it; the
  // remove after the call covers a refused one.
  _on_watch_join(c, QJsonObject{{field::TYPE, msg::WATCH_JOIN}, {field::MATCH_ID, match_id}, {field::RESUME, true}});
  _watched_before_close.remove(c.player_id);
}

void TableSocial::housekeeping() {
  // A watcher who never comes back must not be remembered past the match.
  for (auto it = _watched_before_close.begin(); it != _watched_before_close.end();) {
    const ServerMatch* m = _w.matches->match(it.value());
    // erase() returns the next valid iterator, so the loop steps forward by hand only when the
    // entry stays.
    it = !m || m->finished ? _watched_before_close.erase(it) : std::next(it);
  }
}

}  // namespace zbk::server
