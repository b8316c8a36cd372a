// run_admin's fair-play and moderation actions: fraud confirmation with its
// notices, team messages, warnings, and bans. A connected player hears at
// once ("fair_play_notice"); anyone else finds the notice at the next login.
#include <QJsonArray>

#include "core/json_util.h"
#include "core/text_util.h"
#include "protocol/close_codes.h"
#include "protocol/errors.h"
#include "protocol/messages.h"
#include "server/compose/admin_inbox.h"
#include "server/compose/game_server.h"
#include "server/lobby/matchmaking.h"
#include "server/lobby/private_rooms.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/competitive/competitive_system.h"

namespace zbk::server {

namespace close_code = protocol::close_code;
namespace err = protocol::err;
namespace msg = protocol::msg;

namespace {

// Answer for a command that stopped early; the callers in this file return it before anything is
// committed or sent.
QJsonObject refused(const QString& code) {
  return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
}

// Entries under this key come in two shapes: a plain string from a warning, or an object with
// title and message from a team message.
const QString K_NOTICES = QStringLiteral("notices");
const QString K_MODERATION = QStringLiteral("moderation");

// The first trim keeps leading blanks from using up the limit; the second drops a blank the cut
// leaves at the end. With max 5, "  abcd efg" becomes "abcd efg", then "abcd ", then "abcd".
QString trimmed_cut(const QJsonObject& cmd, const QString& key, int max) {
  return text::left(json::str(cmd, key).trimmed(), max).trimmed();
}

// A QJsonArray taken from the object is a copy, so it has to be inserted again after the append. A
// profile without notices starts from an empty array. The caller still has to commit the edit.
void add_notice(QJsonObject& p, const QJsonValue& notice) {
  QJsonArray notices = p.value(K_NOTICES).toArray();
  notices.append(notice);
  p.insert(K_NOTICES, notices);
}

}  // namespace

// The fair-play manager decides the case, and its result is returned unchanged, refusals included.
// What is left here is telling the connected players: restored ones get their waiting notices and
// a fresh profile, and a banned cheater is disconnected. A missing severity counts as 50.
QJsonObject AdminInbox::_confirm_fraud(const QJsonObject& cmd) {
  const QJsonObject result = _server->fair().confirm_fraud(json::str(cmd, QStringLiteral("match_id")),
                                                           json::str(cmd, QStringLiteral("cheater")),
                                                           json::integer(cmd, QStringLiteral("severity"), 50));
  if (!json::boolean(result, QStringLiteral("ok"))) return result;
  for (const QJsonValue& v : result.value(QStringLiteral("restored")).toArray()) {
    const QString pid = v.toString();
    // Restored players who are not connected are skipped, so their notices stay in the profile.
    if (!_server->connection_of(pid) || !_server->store().has_profile(pid)) continue;
    ProfileEdit p = _server->store().change(pid);
    const QJsonArray notices = p->value(K_NOTICES).toArray();
    // The list is emptied and committed before sending, from the copy taken above, so the same
    // notices do not turn up again at the next login.
    p->insert(K_NOTICES, QJsonArray());
    p.commit();
    for (const QJsonValue& n : notices)
      _server->send_to(pid, msg::make(msg::FAIR_PLAY_NOTICE, {{QStringLiteral("message"), n}}));
    _server->_send_profile(pid);
  }
  const QString cheater = json::str(cmd, QStringLiteral("cheater"));
  if (json::boolean(result, QStringLiteral("cheater_banned")))
    if (Conn* c = _server->connection_of(cheater); c && !c->is_virtual)
      _server->_close(*c, close_code::ACCOUNT_SUSPENDED);
  return result;
}

QJsonObject AdminInbox::_tester_message(const QJsonObject& cmd) {
  QString title = trimmed_cut(cmd, QStringLiteral("title"), 60);
  if (title.isEmpty()) title = DEFAULT_TITLE;
  const QString message = trimmed_cut(cmd, QStringLiteral("message"), 600);
  // Measured after trimming, so blanks cannot make up the five characters.
  if (text::length(message) < 5) return refused(QStringLiteral("empty_message"));
  const QJsonArray ids = cmd.value(QStringLiteral("player_ids")).toArray();
  // Checked before the loop: a bad list refuses the whole command and nobody receives part of it.
  if (ids.isEmpty() || ids.size() > MAX_RECIPIENTS) return refused(QStringLiteral("invalid_recipients"));
  const QJsonObject notice{{QStringLiteral("title"), title}, {QStringLiteral("message"), message}};
  int now = 0;
  int later = 0;
  QJsonArray missing;
  QStringList seen;
  for (const QJsonValue& v : ids) {
    const QString pid = v.toString();
    if (pid.isEmpty() || !_server->store().has_profile(pid)) {
      // The raw value is reported, since a non-string id would read as empty text. Unknown ids
      // skip the duplicate check below, so a repeated one is listed each time.
      missing.append(v);
      continue;
    }
    // A repeated id is one recipient.
    if (seen.contains(pid)) continue;
    seen.append(pid);
    if (_server->connection_of(pid)) {
      _server->send_to(pid, msg::make(msg::FAIR_PLAY_NOTICE, notice));
      ++now;
    } else {
      ProfileEdit p = _server->store().change(pid);
      add_notice(*p, notice);
      p.commit();
      ++later;
    }
  }
  // "ok" is true even if no id matched. For ids A, A, B, X with A connected, B away and X unknown,
  // the answer is 1 delivered now, 1 on next login, and X missing.
  return QJsonObject{{QStringLiteral("ok"), true},
                     {QStringLiteral("delivered_now"), now},
                     {QStringLiteral("on_next_login"), later},
                     {QStringLiteral("missing"), missing}};
}

// On success the empty object returned is not the answer: _after_save builds that once the outcome
// of the save is known.
QJsonObject AdminInbox::_moderation_warn(const QJsonObject& cmd) {
  QString pid;
  ProfileEdit p = _player(cmd, &pid);
  if (!p) return refused(err::PLAYER_NOT_FOUND);
  const QString message = trimmed_cut(cmd, QStringLiteral("message"), 600);
  if (text::length(message) < 5) return refused(QStringLiteral("empty_message"));
  QJsonObject moderation = p->value(K_MODERATION).toObject();
  QJsonArray warnings = moderation.value(QStringLiteral("warnings")).toArray();
  warnings.append(QJsonObject{{QStringLiteral("ts"), static_cast<qint64>(_server->clock()->unix_time())},
                              {QStringLiteral("message"), message},
                              {QStringLiteral("actor"), json::str(cmd, QStringLiteral("actor"))},
                              {QStringLiteral("reason"), json::str(cmd, QStringLiteral("reason"))}});
  moderation.insert(QStringLiteral("warnings"), warnings);
  p->insert(K_MODERATION, moderation);
  // Counted after the append, so a player with two earlier warnings gets number 3 in the title.
  const int n = static_cast<int>(warnings.size());
  const QString title = QStringLiteral("AVISO DA MODERAÇÃO (%1.º)").arg(n);
  // Read once, so the route taken and the "delivered" value in the answer agree even if the player
  // leaves before the save is reported.
  const bool delivered = _server->connection_of(pid) != nullptr;
  if (delivered)
    _server->send_to(pid, msg::make(msg::FAIR_PLAY_NOTICE,
                                    {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}}));
  else
    add_notice(*p, title + QStringLiteral("\n\n") + message);
  // One commit covers the warning record and, for an absent player, the notice.
  p.commit();
  // Captured by value, because the locals are gone when this runs.
  _after_save = [n, delivered](bool saved) {
    return QJsonObject{
        {QStringLiteral("ok"), saved}, {QStringLiteral("warnings"), n}, {QStringLiteral("delivered"), delivered}};
  };
  return {};
}

QJsonObject AdminInbox::_ban(const QJsonObject& cmd, bool banned) {
  QString pid;
  ProfileEdit p = _player(cmd, &pid);
  if (!p) return refused(err::PLAYER_NOT_FOUND);
  ServerStore& store = _server->store();
  if (CompetitiveSystem* cs = _server->competitive()) cs->invalidate();
  const QString action = banned ? QStringLiteral("ban") : QStringLiteral("unban");
  QJsonObject moderation = p->value(K_MODERATION).toObject();
  // The action prefixes the key, so a ban writes ban_at and ban_reason while an unban writes
  // unban_at and unban_reason. Each leaves the other's marks in place; repeating the same action
  // overwrites its own.
  moderation.insert(action + QStringLiteral("_at"), static_cast<qint64>(_server->clock()->unix_time()));
  moderation.insert(action + QStringLiteral("_reason"), text::left(json::str(cmd, QStringLiteral("reason")), 300));
  p->insert(K_MODERATION, moderation);
  p->insert(QStringLiteral("banned"), banned);
  // The competitive state is passed back as read; only the profile changes in this commit. The
  // random id, prefixed "ban-" for unbans too, tells one command from another.
  QJsonObject state = store.competitive_state();
  const bool committed = store.commit_competitive(
      QJsonObject{{pid, *p}}, state,
      QJsonObject{{QStringLiteral("id"), QStringLiteral("ban-") + ServerStore::random_token(16)},
                  {QStringLiteral("kind"), QStringLiteral("moderation")}});
  // A refused commit leaves the account as it was, as the answer says.
  if (!committed) return QJsonObject{{QStringLiteral("ok"), false}};
  p.commit();
  // Comes after the commit, so a refused ban does not throw the player out of anything.
  if (banned) _suspend(pid);
  return QJsonObject{{QStringLiteral("ok"), committed}};
}

// Clears the queue, room and match seat first and closes the connection last. The close is only a
// request: the usual disconnect steps run later, when _poll sees the peer closed.
void AdminInbox::_suspend(const QString& player_id) {
  _server->matchmaking()._leave_queue(player_id);
  PrivateRooms& rooms = _server->rooms();
  if (rooms.player_room.contains(player_id)) rooms._room_remove(rooms.player_room.value(player_id), player_id);
  MatchHost& host = _server->matches();
  if (ServerMatch* m = host.match_of_player(player_id); m && !m->finished) {
    const int arm = m->arm_of(player_id);
    const PlayerData* pd = m->mm->state().player_by_arm(arm);
    // A player who already has a rank or has abandoned is passed over, so no second abandonment is
    // reported.
    if (pd && pd->rank == 0 && !pd->abandoned) {
      _server->_analytics(QStringLiteral("match_abandoned"),
                          QJsonObject{{QStringLiteral("match_id"), m->id},
                                      {QStringLiteral("player_id"), player_id},
                                      {QStringLiteral("reason"), QStringLiteral("account_suspended")}});
      host._broadcast_events(*m, m->mm->abandon(arm, QStringLiteral("account_suspended")));
      if (ServerMatch* still = host.match(m->id)) host.free_player(*still, player_id);
    }
  }
  // _poll skips virtual connections, so a close requested on one would never be completed.
  if (Conn* c = _server->connection_of(player_id); c && !c->is_virtual)
    _server->_close(*c, close_code::ACCOUNT_SUSPENDED);
}

}  // namespace zbk::server
