/*
 * Answers the lobby's seat and match questions from the match host's records and the stored
 * profiles; only start_match asks the host to change anything.
 */
#include "server/lobby/match_table_starter.h"

#include "core/json_util.h"
#include "protocol/errors.h"
#include "server/match/match_host.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;

QString MatchTableStarter::start_match(const QStringList& group, const QJsonObject& settings, const QString& mode,
                                       qint64 entry, bool keep_order) {
  const ServerMatch* m = _host->start_match(group, settings, mode, entry, QString(), keep_order);
  return m ? m->id : QString();
}

QString MatchTableStarter::refusal(const QStringList& group, qint64 entry) const {
  // The same checks the host makes before it seats anybody.
  for (const QString& id : group)
    if (holds_seat(id)) return err::ALREADY_IN_MATCH;
  bool valid = group.size() >= 2 && group.size() <= 4 && entry >= 0 && _host->has_engine();
  for (int i = 0; valid && i < group.size(); ++i) {
    const QJsonObject* p = _hub->store().find(group[i]);
    // indexOf gives the first occurrence, so a repeated id fails at its second place: in a, b, a
    // the last has index 2 but indexOf 0. The null test on p must precede the reads through it.
    valid = group.indexOf(group[i]) == i && p && !json::boolean(*p, QStringLiteral("banned")) &&
            json::i64(*p, QStringLiteral("coins")) >= entry;
  }
  // Group size, a negative entry, no engine, an unknown, repeated or banned player all share this
  // code with too few coins.
  return valid ? QString() : err::INSUFFICIENT_COINS;
}

bool MatchTableStarter::holds_seat(const QString& player_id) const {
  return _host->player_match().contains(player_id);
}

void MatchTableStarter::for_each_running(const MatchVisitor& visit) const {
  for (const auto& [id, m] : _host->matches()) {
    (void)id;
    // The map can still hold matches marked finished, which are not visited.
    if (!m->finished) visit(m->mode, m->settings, m->entry, m->human_players());
  }
}

}  // namespace zbk::server
