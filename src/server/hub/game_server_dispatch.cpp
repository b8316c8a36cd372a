// Message dispatch of the hub: the checks every message passes in order
// (rate, sign-in, ban, sequence, forbidden fields), then its handler.
#include "core/json_util.h"
#include "server/hub/game_server.h"

namespace zbk::server {

namespace {
const QString T_HELLO = QStringLiteral("hello");
const QString T_PING = QStringLiteral("ping");
}  // namespace

void GameServer::_dispatch(Conn& c, const QJsonObject& msg) {
  const QString type = msg.value(QStringLiteral("type")).toString();
  const QString match_id = msg.value(QStringLiteral("match_id")).toString();
  const int64_t now = _clock->monotonic_ms();

  // Refused messages count too, so a client that keeps sending at the same rate stays limited
  // until it slows down.
  c.msg_times.push_back(now);
  while (!c.msg_times.empty() && now - c.msg_times.front() > 1000) c.msg_times.pop_front();
  const int in_window = static_cast<int>(c.msg_times.size());
  if (in_window > FairPlayManager::MAX_MSGS_PER_SEC) {
    // The incident is recorded when the count is exactly one over the limit, so a burst that
    // climbs further adds no more of them.
    if (!c.player_id.isEmpty() && in_window == FairPlayManager::MAX_MSGS_PER_SEC + 1)
      fair->incident(c.player_id, QStringLiteral("flood"), match_id);
    _error(c, QStringLiteral("rate_limited"), QStringLiteral("Demasiados pedidos."),
           QJsonObject{{QStringLiteral("match_id"), match_id}});
    return;
  }
  if (c.player_id.isEmpty() && type != T_HELLO) {
    _error(c, QStringLiteral("not_authenticated"));
    return;
  }
  if (!c.player_id.isEmpty()) {
    // The record is looked up for each message that gets this far, so a ban made during a session
    // takes effect on the player's next one.
    const QJsonObject* p = store->find(c.player_id);
    if (p && json::boolean(*p, QStringLiteral("banned"))) {
      _error(c, QStringLiteral("banned"));
      _close(c, 1008, QStringLiteral("account suspended"));
      return;
    }
  }
  if (msg.contains(QStringLiteral("seq")) && type != T_HELLO && type != T_PING) {
    // Numbers must rise but may skip: after 7, a 9 passes and a late 8 is dropped with an incident
    // and no answer. The start value of -1 makes 0 the lowest number accepted.
    const qint64 seq = json::i64(msg, QStringLiteral("seq"), -1);
    if (seq <= c.highest_seq) {
      fair->incident(c.player_id, QStringLiteral("duplicate_request"), match_id);
      return;
    }
    c.highest_seq = seq;
    if (c.seen_seq.size() > 4000) c.seen_seq.clear();
    c.seen_seq.insert(seq);
  }
  // This runs after the sequence check, so a message refused here has already used up its number.
  if (type != T_HELLO && type != QStringLiteral("analytics") && fair->check_balance_tamper(c.player_id, msg)) {
    _error(c, QStringLiteral("rejected"), QStringLiteral("Campo não permitido."));
    return;
  }
  if (type == T_HELLO) {
    // Never the message itself: it carries the login secret.
    _log(QStringLiteral("authentication_attempt"));
    _on_hello(c, msg);
    return;
  }
  if (type == T_PING) {
    c.pings = true;
    const QJsonValue t = msg.value(QStringLiteral("t"));
    _send(c, QJsonObject{{QStringLiteral("type"), QStringLiteral("pong")},
                         {QStringLiteral("t"), t.isUndefined() ? QJsonValue(0) : t}});
    return;
  }
  if (type == QStringLiteral("profile")) {
    _on_profile(c, msg);
    return;
  }
  // The first module that handles the type gets the message alone, so the order of _modules
  // decides when two claim the same type.
  for (ServerModule* m : _modules) {
    if (m->handles(type)) {
      m->handle(c, msg);
      return;
    }
  }
  fair->incident(c.player_id, QStringLiteral("illegal_message"), QString(),
                 QJsonObject{{QStringLiteral("type"), type}});
  _error(c, QStringLiteral("unknown_type"));
}

}  // namespace zbk::server
