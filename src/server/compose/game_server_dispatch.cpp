// Message dispatch of the hub: the checks every message passes in order
// (rate, sign-in, ban, sequence, forbidden fields), then its handler.
#include "core/json_util.h"
#include "protocol/close_codes.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/compose/game_server.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"

namespace zbk::server {

namespace close_code = protocol::close_code;
namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

// Gives the id back only if the match exists and the sender is one of its human players or is
// watching that same match; otherwise the result is empty, and the incident is recorded without a
// match.
QString GameServer::_incident_match(const Conn& c, const QString& match_id) const {
  if (match_id.isEmpty() || c.player_id.isEmpty()) return QString();
  const ServerMatch* m = _matches->match(match_id);
  if (!m) return QString();
  if (m->human_players().contains(c.player_id) || _matches->watching.value(c.player_id) == match_id) return match_id;
  return QString();
}

// Each check that fails ends the call, so a handler runs at most once and only after all of them.
// Past the sign-in check, only a hello can arrive with an empty player_id.
void GameServer::_dispatch(Conn& c, const QJsonObject& msg) {
  const QString type = msg.value(field::TYPE).toString();
  // Incidents name a match only when the sender sits in it or watches it: a client-chosen
  // id would otherwise be kept by fair play and written to its file.
  const QString match_id = _incident_match(c, msg.value(field::MATCH_ID).toString());
  const int64_t now = _clock->monotonic_ms();

  // Counted before it is judged, so refused messages fill the one-second window too: a client that
  // keeps flooding stays refused until it slows down.
  c.msg_times.push_back(now);
  while (!c.msg_times.empty() && now - c.msg_times.front() > 1000) c.msg_times.pop_front();
  const int in_window = static_cast<int>(c.msg_times.size());
  if (in_window > FairPlayManager::MAX_MSGS_PER_SEC) {
    // Recorded only as the count lands one above the limit, not for every further message of the
    // same burst.
    if (!c.player_id.isEmpty() && in_window == FairPlayManager::MAX_MSGS_PER_SEC + 1)
      _fair->incident(c.player_id, QStringLiteral("flood"), match_id);
    _error(c, err::RATE_LIMITED, QStringLiteral("Demasiados pedidos."), QJsonObject{{field::MATCH_ID, match_id}});
    return;
  }
  if (c.player_id.isEmpty() && type != msg::HELLO) {
    _error(c, err::NOT_AUTHENTICATED);
    return;
  }
  if (!c.player_id.isEmpty()) {
    // Read from the store for each message, so a ban set during a live connection takes effect at
    // its next message.
    const QJsonObject* p = _store->find(c.player_id);
    if (p && json::boolean(*p, QStringLiteral("banned"))) {
      _error(c, err::BANNED);
      _close(c, close_code::ACCOUNT_SUSPENDED);
      return;
    }
  }
  if (msg.contains(field::SEQ) && type != msg::HELLO && type != msg::PING) {
    const qint64 seq = json::i64(msg, field::SEQ, -1);
    // Gaps are fine, going back is not: after 7, a 9 passes, then 8 or 9 is dropped without a
    // reply.
    if (seq <= c.highest_seq) {
      _fair->incident(c.player_id, QStringLiteral("duplicate_request"), match_id);
      return;
    }
    c.highest_seq = seq;
    if (c.seen_seq.size() > 4000) c.seen_seq.clear();
    c.seen_seq.insert(seq);
  }
  // The sequence number is already spent here, so a rejected message sent again under the same
  // number counts as a duplicate.
  if (type != msg::HELLO && type != msg::ANALYTICS && _fair->check_balance_tamper(c.player_id, msg, match_id)) {
    _error(c, err::REJECTED, QStringLiteral("Campo não permitido."));
    return;
  }
  if (type == msg::HELLO) {
    // Never the message itself: it carries the login secret.
    if (!c.hello_logged) _log(QStringLiteral("authentication_attempt"));
    c.hello_logged = true;
    _on_hello(c, msg);
    return;
  }
  if (type == msg::PING) {
    c.pings = true;
    const QJsonValue t = msg.value(field::T);
    _send(c, QJsonObject{{field::TYPE, msg::PONG}, {field::T, t.isUndefined() ? QJsonValue(0) : t}});
    return;
  }
  if (type == msg::PROFILE) {
    _on_profile(c, msg);
    return;
  }
  if (type == msg::ACCOUNT_DELETE) {
    _on_account_delete(c, msg);
    return;
  }
  // The first module that claims the type takes the message; later ones are not asked.
  for (ServerModule* m : _modules) {
    if (m->handles(type)) {
      m->handle(c, msg);
      return;
    }
  }
  _fair->incident(c.player_id, QStringLiteral("illegal_message"), QString(), QJsonObject{{field::TYPE, type}});
  _error(c, err::UNKNOWN_TYPE);
}

}  // namespace zbk::server
