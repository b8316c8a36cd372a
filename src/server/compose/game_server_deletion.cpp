// Account deletion: the one routine behind an operator's deletion, a player's
// own and the start-up removal of test accounts.
#include <QJsonArray>
#include <optional>
#include <vector>

#include "core/json_util.h"
#include "protocol/close_codes.h"
#include "protocol/errors.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "server/compose/game_server.h"
#include "server/lobby/matchmaking.h"
#include "server/lobby/private_rooms.h"
#include "server/match/match_host.h"

namespace zbk::server {

namespace err = protocol::err;
namespace msg = protocol::msg;

QStringList GameServer::friend_keys(const QJsonObject& p) {
  QStringList keys;
  for (const char* key : {"friends", "friend_requests"})
    for (const QJsonValue& v : p.value(QLatin1String(key)).toArray())
      if (v.isString()) keys.append(QStringLiteral("friend_of:") + v.toString());
  return keys;
}

std::optional<QJsonObject> GameServer::_delete_in_memory(const QString& player_id, QString* nickname_out,
                                                         bool* modules_ok_out) {
  const auto refused = [](const QString& code) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
  };
  // Step 1. A known player, not seated in an unfinished match.
  const QJsonObject* profile = player_id.isEmpty() ? nullptr : _store->find(player_id);
  if (!profile) return refused(err::PLAYER_NOT_FOUND);
  // A placed seat of a running match counts too: its settlement still needs the profile.
  const ServerMatch* seat = _matches ? _matches->match_of_player(player_id) : nullptr;
  if (player_seated(player_id) || (seat && !seat->finished)) return refused(QStringLiteral("player_in_match"));
  const QString nickname = profile->value(QStringLiteral("nickname")).toString();

  // Step 2. Out of its queue, its room and its match entry.
  if (_matchmaking) _matchmaking->_leave_queue(player_id);
  if (_rooms && _rooms->player_room.contains(player_id))
    _rooms->_room_remove(_rooms->player_room.value(player_id), player_id);
  if (_matches)
    if (ServerMatch* m = _matches->match_of_player(player_id)) _matches->free_player(*m, player_id);

  // Step 3. A live connection hears why, loses its player and is closed.
  if (Conn* c = connection_of(player_id)) {
    if (c->is_virtual) {
      remove_virtual_connection(c->id);
    } else {
      _error(*c, err::ACCOUNT_DELETED, QStringLiteral("Esta conta foi eliminada."));
      c->player_id.clear();
      _conn_of_player.remove(player_id);
      _close(*c, protocol::close_code::ACCOUNT_DELETED);
    }
  }

  // Step 4. Its traces elsewhere: friends and requests, the clubs, the competitive rows.
  const QStringList holders = _keys(_friend_keys, friend_keys).holders(QStringLiteral("friend_of:") + player_id);
  for (const QString& id : holders) {
    ProfileEdit p = _store->change(id);
    for (const char* key : {"friends", "friend_requests"}) {
      QJsonArray kept;
      for (const QJsonValue& v : p->value(QLatin1String(key)).toArray())
        if (v.toString() != player_id) kept.append(v);
      if (p->contains(QLatin1String(key))) p->insert(QLatin1String(key), kept);
    }
    p.commit();
  }
  bool modules_ok = true;
  for (ServerModule* m : _modules) modules_ok = m->player_deleted(player_id) && modules_ok;
  if (_competitive) _competitive->invalidate_player(player_id);

  // Step 5. The profile goes (its installation binding with it) and the deletion is recorded.
  _store->remove_profile(player_id);
  _store->mark_deleted(player_id);

  *nickname_out = nickname;
  *modules_ok_out = modules_ok;
  return std::nullopt;
}

namespace {
QJsonObject deleted(bool ok, const QString& player_id, const QString& nickname) {
  return QJsonObject{
      {QStringLiteral("ok"), ok}, {QStringLiteral("player_id"), player_id}, {QStringLiteral("nickname"), nickname}};
}
}  // namespace

QJsonObject GameServer::delete_player(const QString& player_id) {
  QString nickname;
  bool modules_ok = true;
  if (const std::optional<QJsonObject> refusal = _delete_in_memory(player_id, &nickname, &modules_ok)) return *refusal;
  // Step 6. Saved at once; the archived ledger goes once nothing queued can write it again.
  const bool saved = _store->save_now();
  _store->remove_ledger_archive(player_id);
  _log(QStringLiteral("player_deleted"));
  return deleted(saved && modules_ok, player_id, nickname);
}

void GameServer::delete_player_then(const QString& player_id, std::function<void(const QJsonObject&)> done) {
  delete_players_then({player_id},
                      [done = std::move(done)](const QJsonArray& results) { done(results.at(0).toObject()); });
}

void GameServer::delete_players_then(const QStringList& player_ids, std::function<void(const QJsonArray&)> done) {
  struct Gone {
    qsizetype at = 0;
    QString player_id;
    QString nickname;
    bool modules_ok = true;
  };
  QJsonArray results;
  std::vector<Gone> gone;
  for (const QString& id : player_ids) {
    Gone g;
    g.at = results.size();
    g.player_id = id;
    if (const std::optional<QJsonObject> refusal = _delete_in_memory(id, &g.nickname, &g.modules_ok)) {
      results.append(*refusal);
      continue;
    }
    results.append(QJsonValue());
    gone.push_back(std::move(g));
  }
  if (gone.empty()) {
    done(results);
    return;
  }
  // Step 6. Saved through the writer, answered once it is heard; the archived ledgers go after
  // the save in the writer's order, so nothing queued can write them again.
  _store->save_then([this, gone, results, done = std::move(done)](bool saved) mutable {
    for (const Gone& g : gone) {
      _log(QStringLiteral("player_deleted"));
      results[g.at] = deleted(saved && g.modules_ok, g.player_id, g.nickname);
    }
    done(results);
  });
  for (const Gone& g : gone) _store->remove_ledger_archive(g.player_id);
}

void GameServer::_on_account_delete(Conn& c, const QJsonObject& request) {
  const QString pid = c.player_id;
  // Step 1. A signed-in profile.
  if (pid.isEmpty() || !_store->has_profile(pid)) {
    _error(c, err::NOT_LOGGED_IN, QStringLiteral("Sessão inválida."));
    return;
  }
  // Step 2. The word typed exactly, upper case.
  if (protocol::AccountDeleteRequest::from_json(request).confirm != QLatin1String("APAGAR")) {
    _error(c, QStringLiteral("confirm_required"), QStringLiteral("Escreve APAGAR para confirmar."));
    return;
  }
  // Step 3. Not while a match needs the seat.
  const ServerMatch* seat = _matches ? _matches->match_of_player(pid) : nullptr;
  if (player_seated(pid) || (seat && !seat->finished)) {
    _error(c, QStringLiteral("in_match"), QStringLiteral("Termina a partida antes de apagar a conta."));
    return;
  }
  // Step 4. Unbound first, so the routine does not close this connection; the handshake
  // deadline closes it later, as any connection without a player.
  c.player_id.clear();
  _conn_of_player.remove(pid);
  // Step 5. Answered once the save is heard; until then the connection's later messages wait.
  c.answer_unconfirmed = true;
  delete_player_then(pid, [this, conn_id = c.id](const QJsonObject& result) {
    const bool ok = result.value(QStringLiteral("ok")).toBool();
    // Looked up again: the connection may have closed meanwhile.
    if (Conn* cc = conn(conn_id)) {
      cc->answer_unconfirmed = false;
      _send(*cc, msg::make(msg::ACCOUNT_DELETE_OK, QJsonObject{{QStringLiteral("ok"), ok}}));
    }
    _analytics(QStringLiteral("account_deleted_by_player"), QJsonObject{{QStringLiteral("ok"), ok}});
  });
}

}  // namespace zbk::server
