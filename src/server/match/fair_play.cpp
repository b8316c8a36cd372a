#include "server/match/fair_play.h"

#include "core/json_util.h"
#include "protocol/keys.h"
#include "server/store/server_store.h"

namespace zbk::server {

int FairPlayManager::weight(const QString& kind) {
  static const QHash<QString, int> weights{
      {QStringLiteral("impossible_move"), 5},  {QStringLiteral("dice_mismatch"), 15},
      {QStringLiteral("wrong_turn"), 2},       {QStringLiteral("duplicate_request"), 1},
      {QStringLiteral("state_mismatch"), 3},   {QStringLiteral("client_incompatible"), 0},
      {QStringLiteral("impossible_speed"), 4}, {QStringLiteral("balance_tamper"), 25},
      {QStringLiteral("illegal_message"), 2},  {QStringLiteral("flood"), 5},
      {QStringLiteral("disconnect_abuse"), 5},
  };
  return weights.value(kind, 1);
}

void FairPlayManager::incident(const QString& player_id, const QString& kind, const QString& match_id,
                               const QJsonObject& details) {
  const int w = weight(kind);
  if (QJsonObject* p = _store->edit(player_id)) {
    p->insert(QStringLiteral("risk_score"), static_cast<qint64>(json::i64(*p, QStringLiteral("risk_score")) + w));
    _store->mark_dirty();
  }
  _store->append_jsonl(QStringLiteral("fairplay/incidents.jsonl"),
                       QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                   {QStringLiteral("player_id"), player_id},
                                   {QStringLiteral("kind"), kind},
                                   {QStringLiteral("weight"), w},
                                   {QStringLiteral("match_id"), match_id},
                                   {QStringLiteral("details"), details}});
  if (match_id.isEmpty()) return;
  int& risk = _match_risk[match_id][player_id];
  risk += w;
  if (risk >= MATCH_REVIEW_THRESHOLD && !_queued.contains(match_id)) {
    _queued.insert(match_id);
    queue_review(match_id, QStringLiteral("auto_detection"), player_id,
                 QJsonObject{{QStringLiteral("match_risk"), risk}});
  }
}

void FairPlayManager::queue_review(const QString& match_id, const QString& source, const QString& suspect,
                                   const QJsonObject& details) {
  _store->append_jsonl(QStringLiteral("fairplay/review_queue.jsonl"),
                       QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                   {QStringLiteral("match_id"), match_id},
                                   {QStringLiteral("source"), source},
                                   {QStringLiteral("suspect"), suspect},
                                   {QStringLiteral("details"), details}});
}

bool FairPlayManager::check_balance_tamper(const QString& player_id, const QJsonObject& msg) {
  static const char* forbidden[] = {"coins",         "balance", "points",     "risk_score", "reward", "dice_result",
                                    "client_result", "rating",  "new_rating", "mmr",        "xp",     "xp_gained",
                                    "level",         "league",  "position",   "result",     "victory"};
  for (const char* key : forbidden) {
    const QString k = QLatin1String(key);
    if (!msg.contains(k)) continue;
    const bool dice = k == QStringLiteral("dice_result") || k == QStringLiteral("client_result");
    incident(player_id, dice ? QStringLiteral("dice_mismatch") : QStringLiteral("balance_tamper"),
             msg.value(protocol::field::MATCH_ID).toString(), QJsonObject{{QStringLiteral("field"), k}});
    return true;
  }
  return false;
}

}  // namespace zbk::server
