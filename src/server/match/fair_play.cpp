#include "server/match/fair_play.h"

#include <QJsonArray>

#include "core/json_util.h"
#include "core/text_util.h"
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

namespace {

// Client text is cut so no message can make a row (or a tally key) large: strings
// to their bound, nested records to a few levels and entries.
QJsonValue cut_value(const QJsonValue& v, int depth) {
  constexpr int MAX_ENTRIES = 16;
  const auto cut = [](const QString& s) { return text::left(s, FairPlayManager::MAX_CLIENT_TEXT); };
  if (v.isString()) return cut(v.toString());
  if (v.isObject()) {
    if (depth <= 0) return QJsonValue();
    QJsonObject out;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end() && out.size() < MAX_ENTRIES; ++it)
      out.insert(cut(it.key()), cut_value(it.value(), depth - 1));
    return out;
  }
  if (v.isArray()) {
    if (depth <= 0) return QJsonValue();
    QJsonArray out;
    const QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size() && out.size() < MAX_ENTRIES; ++i) out.append(cut_value(a[i], depth - 1));
    return out;
  }
  return v;
}

QJsonObject cut_details(const QJsonObject& details) {
  return cut_value(details, 3).toObject();
}

}  // namespace

void FairPlayManager::incident(const QString& player_id, const QString& kind, const QString& given_match_id,
                               const QJsonObject& given_details) {
  const QString match_id = text::left(given_match_id, MAX_CLIENT_TEXT);
  const QJsonObject details = cut_details(given_details);
  const int w = weight(kind);
  if (QJsonObject* p = _store->edit(player_id)) {
    p->insert(QStringLiteral("risk_score"), static_cast<qint64>(json::i64(*p, QStringLiteral("risk_score")) + w));
    _store->mark_dirty();
  }
  Rows& rows = _rows[player_id];
  if (rows.written >= MAX_ROWS_PER_CONNECTION) {
    ++rows.dropped;
  } else {
    ++rows.written;
    _store->append_jsonl(QStringLiteral("fairplay/incidents.jsonl"),
                         QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                     {QStringLiteral("player_id"), player_id},
                                     {QStringLiteral("kind"), kind},
                                     {QStringLiteral("weight"), w},
                                     {QStringLiteral("match_id"), match_id},
                                     {QStringLiteral("details"), details}});
  }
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

void FairPlayManager::connection_closed(const QString& player_id) {
  const auto it = _rows.find(player_id);
  if (it == _rows.end()) return;
  if (it->dropped > 0)
    _store->append_jsonl(QStringLiteral("fairplay/incidents.jsonl"),
                         QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                     {QStringLiteral("player_id"), player_id},
                                     {QStringLiteral("kind"), QStringLiteral("incidents_not_written")},
                                     {QStringLiteral("count"), it->dropped}});
  _rows.erase(it);
}

void FairPlayManager::forget_match(const QString& match_id) {
  _match_risk.remove(match_id);
  _queued.remove(match_id);
}

bool FairPlayManager::check_balance_tamper(const QString& player_id, const QJsonObject& msg, const QString& match_id) {
  static const char* forbidden[] = {"coins",         "balance", "points",     "risk_score", "reward", "dice_result",
                                    "client_result", "rating",  "new_rating", "mmr",        "xp",     "xp_gained",
                                    "level",         "league",  "position",   "result",     "victory"};
  for (const char* key : forbidden) {
    const QString k = QLatin1String(key);
    if (!msg.contains(k)) continue;
    const bool dice = k == QStringLiteral("dice_result") || k == QStringLiteral("client_result");
    incident(player_id, dice ? QStringLiteral("dice_mismatch") : QStringLiteral("balance_tamper"), match_id,
             QJsonObject{{QStringLiteral("field"), k}});
    return true;
  }
  return false;
}

}  // namespace zbk::server
