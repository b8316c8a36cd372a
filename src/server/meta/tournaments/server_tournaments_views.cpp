// What clients see of a tournament, built field by field for each viewer (the
// seed only inside the draw, once drawn), the pushes and the login catch-up.
#include <algorithm>

#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/tournaments/server_tournaments.h"
#include "server/meta/tournaments/tournament_keys.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;
namespace msg = protocol::msg;

// The nickname kept in the tournament's own names wins; the organizer's stored profile is asked
// only when that is empty, and if no profile is found the name stays empty. Only "joined" depends
// on the viewer, and it is false for an organizer who has not registered.
QJsonObject ServerTournaments::summary(const TournamentRecord& t, const QString& viewer) const {
  QString organizer_name = json::str(t.names.value(t.organizer).toObject(), field::NICKNAME);
  if (organizer_name.isEmpty())
    if (const QJsonObject* p = _hub->store().find(t.organizer))
      organizer_name = json::str(*p, QStringLiteral("nickname"));
  return QJsonObject{{field::ID, t.id},
                     {field::CODE, t.code},
                     {field::NAME, t.name},
                     {tkey::ORGANIZER, t.organizer},
                     {QStringLiteral("organizer_name"), organizer_name},
                     {tkey::SIZE, t.size},
                     {tkey::PUBLIC, t.is_public},
                     {tkey::STATUS, t.status},
                     {QStringLiteral("registered"), static_cast<int>(t.registered.size())},
                     {QStringLiteral("joined"), t.registered.contains(viewer)},
                     {QStringLiteral("created_at"), t.created_at}};
}

// Starts from the summary() row and adds to it. Before the draw the keys "draw", "my_table",
// "still_in" and the rest time are absent, not empty, so a reader must test for them.
QJsonObject ServerTournaments::view(const TournamentRecord& t, const QString& viewer) const {
  QJsonObject v = summary(t, viewer);
  v.insert(tkey::SEED_HASH, t.seed_hash);
  const bool drawn = !t.bracket.empty();
  if (drawn) v.insert(QStringLiteral("draw"), t.draw);
  v.insert(field::PLAYERS, _entrants(t, t.registered));
  v.insert(QStringLiteral("checked_in"), QJsonArray::fromStringList(t.checked_in));
  v.insert(QStringLiteral("checkin_in_ms"), _in_ms(t.checkin_deadline));
  v.insert(QStringLiteral("podium"), t.podium);
  QJsonArray rounds;
  for (const auto& round : t.bracket.rounds) {
    QJsonArray tables;
    for (const BracketTable& table : round) {
      // A bracket table may have no entry in t.tables yet; it is then shown with the defaults of a
      // fresh state.
      const auto it = t.tables.find(table.id);
      const TournamentTableState s = it == t.tables.end() ? TournamentTableState() : it->second;
      // Null without a match id or a match host, which is why the spectators fall back to 0 below.
      const ServerMatch* m = s.match_id.isEmpty() || !_w.matches ? nullptr : _w.matches->match(s.match_id);
      tables.append(QJsonObject{{field::ID, table.id},
                                {QStringLiteral("round"), table.round},
                                {QStringLiteral("index"), table.index},
                                {field::PLAYERS, _entrants(t, table.players)},
                                {tkey::STATUS, s.status},
                                {field::MATCH_ID, s.match_id},
                                {tkey::RESULT, table.result ? table.result->to_dict() : QJsonObject()},
                                {field::SPECTATORS, m ? static_cast<int>(m->spectators.size()) : 0},
                                {tkey::START_IN_MS, _in_ms(s.start_at)},
                                {tkey::CONFIRM_IN_MS, _in_ms(s.confirm_deadline)},
                                {field::READY, QJsonArray::fromStringList(s.ready)}});
    }
    rounds.append(tables);
  }
  v.insert(QStringLiteral("rounds"), rounds);
  if (drawn) {
    // Null when the viewer has no table; the key is still sent, with an empty id.
    const BracketTable* mine = TournamentBracket::table_of(t.bracket, viewer);
    v.insert(QStringLiteral("my_table"), mine ? mine->id : QString());
    v.insert(QStringLiteral("still_in"), still_in(t, viewer));
    v.insert(tkey::REST_IN_MS, _in_ms(t.rest_until.value(viewer, 0.0)));
  }
  v.insert(QStringLiteral("is_organizer"), t.organizer == viewer);
  v.insert(QStringLiteral("checked"), t.checked_in.contains(viewer));
  return v;
}

QJsonArray ServerTournaments::list_for(const QString& viewer) const {
  std::vector<const TournamentRecord*> shown;
  // Active tournaments are listed when public or the viewer's own, finished ones only when his
  // own. A private active one thus appears to its organizer and its registered players alone.
  for (const auto& [id, t] : _tours) {
    const bool own = t.organizer == viewer || t.registered.contains(viewer);
    if ((t.active() && (t.is_public || own)) || (t.status == FINISHED && own)) shown.push_back(&t);
  }
  // Newest first; equal creation times keep the order of _tours. The pointers lead into _tours, so
  // it must not change before the summaries are made.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const TournamentRecord* a, const TournamentRecord* b) { return a->created_at > b->created_at; });
  QJsonArray out;
  for (const TournamentRecord* t : shown) out.append(summary(*t, viewer));
  return out;
}

void ServerTournaments::_push_marked() {
  // The marks are taken out first: one set during the sends waits for the next call and does not
  // disturb this loop.
  const QSet<QString> marked = std::exchange(_marked, {});
  for (const QString& id : marked) {
    const TournamentRecord* t = find(id);
    if (!t) continue;
    QStringList to = t->registered;
    // An organizer may also play and a player may also subscribe; the checks before appending keep
    // each to one update.
    if (!to.contains(t->organizer)) to.append(t->organizer);
    QSet<QString>& subs = _subscribers[id];
    // erase() already returns the next entry, so only the kept branch steps on; stepping after an
    // erase too would skip a subscriber or run past the end.
    for (auto it = subs.begin(); it != subs.end();) {
      // A subscriber who is gone asks again when he wants the tournament back.
      if (!_hub->connection_of(*it)) {
        it = subs.erase(it);
        continue;
      }
      if (!to.contains(*it)) to.append(*it);
      ++it;
    }
    // Built anew for each receiver because of personal keys such as "my_table". Players offline
    // now are passed over and catch up through player_logged_in() while the tournament is active.
    for (const QString& pid : to) {
      Conn* c = _hub->connection_of(pid);
      if (c) _hub->_send(*c, msg::make(msg::TOURNAMENT_UPDATE, QJsonObject{{tkey::TOURNAMENT, view(*t, pid)}}));
    }
  }
}

void ServerTournaments::player_logged_in(Conn& c) {
  const QString pid = c.player_id;
  std::vector<const TournamentRecord*> own;
  for (const auto& [id, t] : _tours)
    if (t.active() && (t.organizer == pid || t.registered.contains(pid))) own.push_back(&t);
  // Sending starts only after the walk over _tours has ended.
  for (const TournamentRecord* t : own) {
    _send_view(c, *t);
    const BracketTable* table = TournamentBracket::table_of(t->bracket, pid);
    if (!table || table->result) continue;
    const auto s = t->tables.find(table->id);
    // Repeats the call to the table only while it is unanswered: if A is in the ready list and B
    // is not, A gets just the view at login and B gets both messages.
    if (s != t->tables.end() && s->second.status == QLatin1String("READY_CHECK") && !s->second.ready.contains(pid))
      _send_your_table(*t, *table, pid);
  }
}

}  // namespace zbk::server
