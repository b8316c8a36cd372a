// The 13 tournament requests, each with its checks in the given order.
#include "core/capabilities.h"
#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/tournament_requests.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/lobby/table_social.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/tournaments/server_tournaments.h"
#include "server/meta/tournaments/tournament_keys.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
using Handler = TypeHandler<ServerTournaments>;
using Named = void (ServerTournaments::*)(Conn&, TournamentRecord&, const QJsonObject&);
}  // namespace

// Requests that run without an existing record. These three never reach the id lookup in handle(),
// so their handlers take no TournamentRecord.
const std::vector<TypeHandler<ServerTournaments>>& ServerTournaments::_handlers() {
  // Built once, on the first call, and alive until exit: handle() works through a pointer that
  // find_handler returns from it.
  static const std::vector<Handler> table = {
      {msg::TOURNAMENT_LIST, [](ServerTournaments& s, Conn& c, const QJsonObject& m) { s._on_list(c, m); }},
      {msg::TOURNAMENT_CREATE, [](ServerTournaments& s, Conn& c, const QJsonObject& m) { s._on_create(c, m); }},
      {msg::TOURNAMENT_JOIN_CODE, [](ServerTournaments& s, Conn& c, const QJsonObject& m) { s._on_join_code(c, m); }},
  };
  return table;
}

// Decides which types belong here. The list below must name the same types as by_id in handle(): a
// type present only in this list would be claimed and then dropped without any answer.
bool ServerTournaments::handles(const QString& type) const {
  static const QStringList named = {msg::TOURNAMENT_GET,        msg::TOURNAMENT_UNSUBSCRIBE, msg::TOURNAMENT_REGISTER,
                                    msg::TOURNAMENT_UNREGISTER, msg::TOURNAMENT_EDIT,        msg::TOURNAMENT_START,
                                    msg::TOURNAMENT_CANCEL,     msg::TOURNAMENT_CHECKIN,     msg::TOURNAMENT_READY,
                                    msg::TOURNAMENT_WATCH};
  return find_handler(_handlers(), type) || named.contains(type);
}

// Dispatches in two stages: first the table of requests without an id, then the ones that name a
// tournament, whose record is looked up once here for all of them.
void ServerTournaments::handle(Conn& c, const QJsonObject& m) {
  const QString type = m.value(field::TYPE).toString();
  if (const Handler* h = find_handler(_handlers(), type)) {
    h->run(*this, c, m);
    return;
  }
  static const QHash<QString, Named> by_id = {
      {msg::TOURNAMENT_GET, &ServerTournaments::_on_get},
      {msg::TOURNAMENT_UNSUBSCRIBE, &ServerTournaments::_on_unsubscribe},
      {msg::TOURNAMENT_REGISTER, &ServerTournaments::_on_register},
      {msg::TOURNAMENT_UNREGISTER, &ServerTournaments::_on_unregister},
      {msg::TOURNAMENT_EDIT, &ServerTournaments::_on_edit},
      {msg::TOURNAMENT_START, &ServerTournaments::_on_start},
      {msg::TOURNAMENT_CANCEL, &ServerTournaments::_on_cancel},
      {msg::TOURNAMENT_CHECKIN, &ServerTournaments::_on_checkin},
      {msg::TOURNAMENT_READY, &ServerTournaments::_on_ready},
      {msg::TOURNAMENT_WATCH, &ServerTournaments::_on_watch},
  };
  // The nullptr default marks a type that is in neither table; such a message is ignored, with no
  // error sent.
  const Named run = by_id.value(type, nullptr);
  if (!run) return;
  // An unknown id is refused before anything else.
  TournamentRecord* t = find(protocol::TournamentActionRequest::from_json(m).id);
  // Past this check the handlers receive a reference, so none of them has to test for a missing
  // tournament.
  if (!t) {
    _hub->_error(c, err::TOURNAMENT_NOT_FOUND, QStringLiteral("Torneio não encontrado."));
    return;
  }
  (this->*run)(c, *t, m);
}

// Sends the refusal itself, so a caller that gets false just returns and must not send a second
// error. Creating and registering ask for it; viewing, check-in and ready do not.
bool ServerTournaments::_version_ok(Conn& c) {
  const QString least = _hub->config().text(QStringLiteral("tournament_min_client_version"), QStringLiteral("0.4.36"));
  if (Capabilities::version_at_least(c.client_version, least)) return true;
  _hub->_error(c, err::TOURNAMENT_UPDATE_REQUIRED, QStringLiteral("Atualiza o jogo para jogar torneios."));
  return false;
}

// The view is built for the receiving connection's player, so the message made here must not be
// reused for somebody else.
void ServerTournaments::_send_view(Conn& c, const TournamentRecord& t) {
  _hub->_send(c, msg::make(msg::TOURNAMENT_UPDATE, QJsonObject{{tkey::TOURNAMENT, view(t, c.player_id)}}));
}

// ---------------------------------------------------------------- list, create, join by code

void ServerTournaments::_on_list(Conn& c, const QJsonObject& m) {
  (void)m;
  // The configured sizes, for the client to offer. _on_create checks against the same _sizes() and
  // also asks the bracket whether it can be built.
  QJsonArray sizes;
  for (int s : _sizes()) sizes.append(s);
  _hub->_send(c, msg::make(msg::TOURNAMENT_LIST, QJsonObject{{tkey::TOURNAMENTS, list_for(c.player_id)},
                                                             {QStringLiteral("can_create"), can_create(c.player_id)},
                                                             {QStringLiteral("sizes"), sizes}}));
}

// Every refusal comes before the first write to _tours, so a refused request leaves no record,
// audit entry or save behind.
void ServerTournaments::_on_create(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  // Step 1. The client version.
  if (!_version_ok(c)) return;
  // Step 2. Who may create.
  if (!can_create(pid)) {
    _hub->_error(c, err::TOURNAMENT_FORBIDDEN, QStringLiteral("Só contas autorizadas podem criar torneios."));
    return;
  }
  const protocol::TournamentCreateRequest req = protocol::TournamentCreateRequest::from_json(m);
  // Step 3. A configured size that makes a bracket.
  const int size = req.size;
  // Both tests are needed: the configured list may hold a size from which no bracket can be built,
  // and a valid bracket size may not be configured.
  if (!_sizes().contains(size) || !TournamentBracket::valid_size(size)) {
    _hub->_error(c, err::TOURNAMENT_INVALID_SIZE, QStringLiteral("Tamanho inválido."));
    return;
  }
  // Step 4. One active tournament per organizer, and a limit for the server.
  int active = 0;
  // One pass collects both facts. The organizer's own tournament is tested first, so he gets that
  // message even when the server limit is reached too.
  bool own = false;
  for (const auto& [id, t] : _tours) {
    if (!t.active()) continue;
    ++active;
    own = own || t.organizer == pid;
  }
  if (own) {
    _hub->_error(c, err::TOURNAMENT_LIMIT, QStringLiteral("Já tens um torneio ativo."));
    return;
  }
  // With the default of 20, a request made while 19 are active succeeds and one made while 20 are
  // active is refused.
  if (active >= _whole(QStringLiteral("tournament_max_active"), 20)) {
    _hub->_error(c, err::TOURNAMENT_LIMIT, QStringLiteral("Há demasiados torneios ativos. Tenta mais tarde."));
    return;
  }
  // Step 5. The name, by the nickname rule.
  const QString name = ServerStore::sanitize_nick(req.name).trimmed();
  // Step 6. Seed, commitment, record.
  TournamentRecord t;
  t.id = _new_id();
  t.code = _new_code();
  t.name = name;
  t.organizer = pid;
  t.size = size;
  t.is_public = req.is_public;
  t.status = REGISTRATION;
  t.created_at = _now();
  // 32 random bytes become 64 hex characters, and the commitment is taken over that text. The seed
  // is fixed here, before anybody has registered. The audit entry below carries only the hash;
  // _draw writes the seed into the draw record later.
  t.seed = QString::fromLatin1(random_bytes(32).toHex());
  t.seed_hash = TournamentBracket::commitment(t.seed);
  // The map holds its own copy. From here on only `stored` may be changed, since a change to `t`
  // would be lost.
  TournamentRecord& stored = _tours[t.id] = t;
  _audit(stored, QStringLiteral("created"),
         QJsonObject{{tkey::ORGANIZER, pid}, {tkey::SIZE, size}, {tkey::SEED_HASH, stored.seed_hash}});
  // Step 7. The organizer plays unless he said otherwise.
  if (req.play) {
    // Skips _register_checked because its checks already hold: the version was tested in step 1,
    // and the record is new, empty and in REGISTRATION. It also leaves the saving to step 8.
    stored.registered.append(pid);
    stored.names.insert(pid, _entrant_of(pid));
    _audit(stored, QStringLiteral("registered"), QJsonObject{{field::PLAYER_ID, pid}});
  }
  // Step 8. Saved, answered, logged.
  _save(stored);
  _hub->_send(c, msg::make(msg::TOURNAMENT_CREATED, QJsonObject{{field::ID, stored.id}}));
  _send_view(c, stored);
  _hub->_log(QStringLiteral("torneio %1 criado por %2 (%3)").arg(stored.id, pid).arg(size));
}

void ServerTournaments::_on_join_code(Conn& c, const QJsonObject& m) {
  // Typed codes are forgiven spaces at the ends and lower case: " ab12 " is looked up as "AB12".
  // The comparison after that is exact.
  const QString code = protocol::TournamentJoinCodeRequest::from_json(m).code.trimmed().toUpper();
  TournamentRecord* found = nullptr;
  // An empty code matches nothing and cancelled tournaments are passed over. Running and finished
  // ones still match, so the code also opens their view.
  for (auto& [id, t] : _tours)
    if (!code.isEmpty() && t.code == code && t.status != CANCELLED) found = &t;
  if (!found) {
    _hub->_error(c, err::TOURNAMENT_CODE_INVALID, QStringLiteral("Não há nenhum torneio com esse código."));
    return;
  }
  _subscribers[found->id].insert(c.player_id);
  // Joining by code registers only while registration is open; in any other state it just shows
  // the tournament. When _register fails it has already sent the error, so no view follows.
  if (found->status == REGISTRATION && !found->registered.contains(c.player_id) && !_register(c, *found)) return;
  _send_view(c, *found);
}

// ---------------------------------------------------------------- by id

void ServerTournaments::_on_get(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  (void)m;
  _subscribers[t.id].insert(c.player_id);
  _send_view(c, t);
}

void ServerTournaments::_on_unsubscribe(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  (void)m;
  // Ends only the subscription; the registration stays. It sends no answer, and a player who was
  // not subscribed causes no error.
  _subscribers[t.id].remove(c.player_id);
}

// The join-by-code way in. _on_register tests the version itself before its repeat check and then
// calls _register_checked directly, so the version is tested once on either path.
bool ServerTournaments::_register(Conn& c, TournamentRecord& t) {
  if (!_version_ok(c)) return false;
  return _register_checked(c, t);
}

// True means the player is in the tournament, whether he was added now or earlier; false means an
// error has already been sent. It sends no view on success.
bool ServerTournaments::_register_checked(Conn& c, TournamentRecord& t) {
  const QString pid = c.player_id;
  if (t.status != REGISTRATION) {
    _hub->_error(c, err::TOURNAMENT_CLOSED, QStringLiteral("As inscrições estão fechadas."));
    return false;
  }
  if (t.registered.contains(pid)) return true;
  // Tested after the repeat check, so a registered player is not told that his own tournament is
  // full. With size 16 the sixteenth entry is accepted and the seventeenth refused.
  if (t.registered.size() >= t.size) {
    _hub->_error(c, err::TOURNAMENT_FULL, QStringLiteral("Torneio cheio."));
    return false;
  }
  t.registered.append(pid);
  // Display data is stored by player id at registration; _entrants reads it from here for table
  // and podium messages, without going to the profile.
  t.names.insert(pid, _entrant_of(pid));
  _audit(t, QStringLiteral("registered"), QJsonObject{{field::PLAYER_ID, pid}});
  _save(t);
  return true;
}

void ServerTournaments::_on_register(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  (void)m;
  if (!_version_ok(c)) return;
  // A repeat changes nothing and only gets the view; a new entry's view comes with the push.
  if (t.status == REGISTRATION && t.registered.contains(c.player_id)) {
    _send_view(c, t);
    return;
  }
  _register_checked(c, t);
}

void ServerTournaments::_on_unregister(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  (void)m;
  const QString pid = c.player_id;
  // Leaving is possible only during registration. From check-in on the list of registered players
  // stays fixed, which _on_checkin relies on when it compares the two counts.
  if (t.status != REGISTRATION || !t.registered.contains(pid)) {
    _hub->_error(c, err::TOURNAMENT_CLOSED, QString());
    return;
  }
  t.registered.removeAll(pid);
  t.names.remove(pid);
  _audit(t, QStringLiteral("unregistered"), QJsonObject{{field::PLAYER_ID, pid}});
  _save(t);
}

void ServerTournaments::_on_edit(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  if (t.organizer != c.player_id || t.status != REGISTRATION) {
    _hub->_error(c, err::TOURNAMENT_LOCKED, QStringLiteral("Depois do início o torneio já não pode ser alterado."));
    return;
  }
  // A partial edit: a missing or blank name keeps the current one.
  if (m.contains(field::NAME)) {
    const QString raw = json::to_string(m.value(field::NAME));
    if (!raw.trimmed().isEmpty()) t.name = ServerStore::sanitize_nick(raw).trimmed();
  }
  // Only a real JSON boolean counts; the text "true" or the number 1 leaves the visibility as it
  // was.
  if (m.value(tkey::PUBLIC).isBool()) t.is_public = m.value(tkey::PUBLIC).toBool();
  _audit(t, QStringLiteral("edited"), QJsonObject{{field::NAME, t.name}, {tkey::PUBLIC, t.is_public}});
  _save(t);
}

void ServerTournaments::_on_start(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  (void)m;
  if (t.organizer != c.player_id) {
    _hub->_error(c, err::NOT_ORGANIZER, QString());
    return;
  }
  if (t.status != REGISTRATION) {
    _hub->_error(c, err::TOURNAMENT_LOCKED, QString());
    return;
  }
  // Half the size, but at least two: size 16 needs 8, and size 2 needs max(2, 1) = 2. This counts
  // registrations only; _draw tests again how many actually checked in.
  const int needed = std::max(2, t.size / 2);
  if (t.registered.size() < needed) {
    _hub->_error(c, err::TOURNAMENT_NOT_ENOUGH, QStringLiteral("São precisos pelo menos %1 inscritos.").arg(needed));
    return;
  }
  const double seconds = _real(QStringLiteral("tournament_checkin_seconds"), 60.0);
  // The deadline and the emptied list are in place before the status changes, so whatever
  // _set_status does with the record already sees them.
  t.checkin_deadline = _now() + seconds;
  t.checked_in.clear();
  _set_status(t, CHECK_IN, QStringLiteral("organizer"));
  // Clients get a remaining time, not the server's clock value: 60.0 seconds is sent as 60000, and
  // a negative setting as 0.
  const qint64 deadline_ms = static_cast<qint64>(std::max(0.0, std::floor(seconds * 1000.0)));
  _hub->send_all(t.registered,
                 msg::make(msg::TOURNAMENT_CHECKIN_OPEN,
                           QJsonObject{{field::ID, t.id}, {field::NAME, t.name}, {tkey::DEADLINE_IN_MS, deadline_ms}}));
}

void ServerTournaments::_on_cancel(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  (void)m;
  // Unlike editing, cancelling is still allowed during check-in. After the draw the status is
  // RUNNING and this refuses.
  if (t.organizer != c.player_id || (t.status != REGISTRATION && t.status != CHECK_IN)) {
    _hub->_error(c, err::TOURNAMENT_LOCKED, QStringLiteral("Depois do início o torneio já não pode ser cancelado."));
    return;
  }
  _set_status(t, CANCELLED, QStringLiteral("organizer"));
}

void ServerTournaments::_on_checkin(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  (void)m;
  const QString pid = c.player_id;
  if (t.status != CHECK_IN || !t.registered.contains(pid)) {
    _hub->_error(c, err::TOURNAMENT_CHECKIN_CLOSED, QStringLiteral("A confirmação de presença não está aberta."));
    return;
  }
  if (t.checked_in.contains(pid)) return;
  t.checked_in.append(pid);
  _audit(t, QStringLiteral("checked_in"), QJsonObject{{field::PLAYER_ID, pid}});
  _save(t);
  // The last check-in draws at once without waiting for the deadline. _draw leaves CHECK_IN by
  // either cancelling or running, so a later check-in is refused above.
  if (t.checked_in.size() >= t.registered.size()) _draw(t);
}

void ServerTournaments::_on_ready(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  (void)m;
  const QString pid = c.player_id;
  const BracketTable* table = TournamentBracket::table_of(t.bracket, pid);
  if (t.status != RUNNING || !table || table->result) {
    _hub->_error(c, err::TOURNAMENT_NO_TABLE, QStringLiteral("Ainda não tens mesa para confirmar."));
    return;
  }
  const QString tid = table->id;
  TournamentTableState& s = t.tables[tid];
  // A player seated at his table's running match asks to go back to it (the
  // match screen was left): he gets the match, as at sign-in, not only the record.
  if (s.status == QLatin1String("PLAYING") && _w.matches) {
    // All three conditions matter: the player may have no match, may sit in a match other than
    // this table's, or his match may already be over. Then he falls through and gets the view.
    const ServerMatch* m = _w.matches->match_of_player(pid);
    if (m && m->id == s.match_id && !m->finished) {
      _w.matches->send_resume(c, *m);
      return;
    }
  }
  // Too early or too late is not an error: a press while resting or in the countdown is not
  // counted, and the view shows the player the real state.
  if (s.status != QLatin1String("READY_CHECK")) {
    _send_view(c, t);
    return;
  }
  if (_w.social) _w.social->watch_leave(pid);
  if (!s.ready.contains(pid)) s.ready.append(pid);
  _audit(t, QStringLiteral("ready"), QJsonObject{{field::PLAYER_ID, pid}, {tkey::TABLE, tid}});
  _save(t);
  // When everybody has confirmed, the check closes now; otherwise _tick_tables closes it at
  // confirm_deadline and the missing players are out.
  bool all = true;
  for (const QString& id : table->players) all = all && s.ready.contains(id);
  if (all) _close_ready_check(t, tid);
}

void ServerTournaments::_on_watch(Conn& c, TournamentRecord& t, const QJsonObject& m) {
  // The table id comes from the client, so it is searched with find() and not with [], which would
  // create a state. The match id is empty before the first start and after an interruption, but
  // stays set once the table has finished.
  const auto s = t.tables.find(protocol::TournamentWatchRequest::from_json(m).table);
  if (s == t.tables.end() || s->second.match_id.isEmpty() || !_w.social) {
    _hub->_error(c, err::WATCH_UNAVAILABLE, QStringLiteral("Esta mesa ainda não está a jogar."));
    return;
  }
  // The ordinary spectating admits the viewer by its own rules, the tournament's among them.
  _w.social->handle(c, msg::make(msg::WATCH_JOIN, QJsonObject{{field::MATCH_ID, s->second.match_id}}));
}

}  // namespace zbk::server
