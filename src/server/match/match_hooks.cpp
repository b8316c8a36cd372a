#include "server/match/match_hooks.h"

#include <QJsonArray>

#include "protocol/keys.h"
#include "server/match/server_match.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;

namespace {
const QString K_ACTIVE = QStringLiteral("active_matches");
}  // namespace

QString MatchHooks::start_receipt_id(const QString& match_id) {
  return QStringLiteral("start-") + match_id;
}

QString MatchHooks::legacy_start_receipt_id(const QString& match_id) {
  return QStringLiteral("start:") + match_id;
}

bool MatchHooks::register_match(const ServerMatch& m) {
  QJsonObject state = _store->competitive_state();
  // A match id met before, settled, cancelled or registered (also under the older receipt
  // name), must not take entries again.
  if (state.value(QStringLiteral("economic_outcomes")).toObject().contains(m.id) ||
      !_store->competitive_receipt(legacy_start_receipt_id(m.id)).isEmpty())
    return false;
  QJsonObject patches;
  QJsonArray players;
  for (const QString& id : m.human_players()) {
    if (const QJsonObject* p = _store->find(id)) patches.insert(id, *p);
    players.append(id);
  }
  QJsonObject active = state.value(K_ACTIVE).toObject();
  active.insert(m.id,
                QJsonObject{{QStringLiteral("players"), players},
                            {QStringLiteral("entry"), m.entry},
                            {QStringLiteral("ranked"), m.ranked},
                            {QStringLiteral("season_id"), state.value(QStringLiteral("active_season")).toString()},
                            {QStringLiteral("started_at"), m.created_unix}});
  state.insert(K_ACTIVE, active);
  return _store->commit_competitive(patches, state,
                                    QJsonObject{{QStringLiteral("id"), start_receipt_id(m.id)},
                                                {QStringLiteral("kind"), QStringLiteral("start")},
                                                {field::MATCH_ID, m.id}});
}

QJsonObject MatchHooks::receipt(const QString& match_id) {
  return _store->competitive_receipt(match_id);
}

bool MatchHooks::settle(const ServerMatch& m, const QJsonArray& entries, bool ranked, const QString& season_id,
                        const QStringList& extra_patches, QString* error) {
  QJsonObject patches;
  QStringList ids = m.human_players();
  ids.append(extra_patches);
  for (const QString& id : ids)
    if (const QJsonObject* p = _store->find(id)) patches.insert(id, *p);
  QJsonObject state = _store->competitive_state();
  QJsonObject active = state.value(K_ACTIVE).toObject();
  active.remove(m.id);
  state.insert(K_ACTIVE, active);
  const bool ok = _store->commit_competitive(patches, state,
                                             QJsonObject{{QStringLiteral("id"), m.id},
                                                         {QStringLiteral("kind"), QStringLiteral("match")},
                                                         {QStringLiteral("entries"), entries},
                                                         {QStringLiteral("ranked"), ranked},
                                                         {QStringLiteral("season_id"), season_id}});
  if (!ok && error) *error = QStringLiteral("commit_failed");
  return ok;
}

}  // namespace zbk::server
