/*
 * Counts match facts into a mission's condition tree and judges whether the tree is fulfilled.
 * advance walks down to the leaves and updates the counter stored under each leaf's path; done
 * walks the same paths and compares the counters with the leaves' targets. Groups store nothing
 * and are judged afresh from their children, so the counters object is the whole state the two
 * walks share.
 */
#include "server/meta/liveops/liveops_conditions.h"

#include <QJsonArray>
#include <algorithm>

#include "core/json_util.h"

namespace zbk::server {

namespace {
const QString K_VALUE = QStringLiteral("value");

// The second child's first child under "root" is "root/1/0". The key is the place in the tree, so
// reordering children hands their counters to other leaves.
QString child_path(const QString& path, qsizetype i) {
  return path + QLatin1Char('/') + QString::number(i);
}

bool is_group(const QString& type) {
  return type == QStringLiteral("AND") || type == QStringLiteral("OR");
}
}  // namespace

void LiveOpsConditions::advance(const QJsonObject& c, QJsonObject& counters, const QJsonObject& facts,
                                const QString& path) {
  const QString type = json::str(c, QStringLiteral("type"));
  if (is_group(type)) {
    const QJsonArray children = c.value(QStringLiteral("conditions")).toArray();
    for (qsizetype i = 0; i < children.size(); ++i)
      advance(children[i].toObject(), counters, facts, child_path(path, i));
    return;
  }
  QJsonObject counter = counters.value(path).toObject();
  qint64 value = json::i64(counter, K_VALUE);
  const bool completed = !json::boolean(facts, QStringLiteral("abandoned"));
  const qint64 stake = json::i64(facts, QStringLiteral("stake"));
  const bool stake_ok = stake >= json::i64(c, QStringLiteral("min_stake"));
  const bool won = json::i64(facts, QStringLiteral("rank")) == 1;
  // Additions are bounded before they are made: a counter never wraps.
  const auto add = [&value](qint64 n) {
    // The room left is compared instead of the sum: at 999999990, adding 25 finds 10 left and
    // stops at 1000000000. Zero and negative amounts are passed over, so a negative profit does
    // not lower EARN_COINS.
    value = n <= 0 ? value : (n >= COUNTER_CAP - value ? COUNTER_CAP : value + n);
  };
  if (type == QStringLiteral("PLAY_MATCHES") || type == QStringLiteral("FINISH_MATCHES")) {
    if (completed) add(1);
  } else if (type == QStringLiteral("WIN_MATCHES")) {
    if (completed && won) add(1);
  } else if (type == QStringLiteral("CAPTURES")) {
    if (completed) add(json::i64(facts, QStringLiteral("captures")));
  } else if (type == QStringLiteral("PLAY_STAKE_MATCHES")) {
    if (completed && stake_ok && stake > 0) add(1);
  } else if (type == QStringLiteral("WIN_STAKE_MATCHES")) {
    if (completed && stake_ok && stake > 0 && won) add(1);
  } else if (type == QStringLiteral("EARN_COINS")) {
    if (completed) add(json::i64(facts, QStringLiteral("profit")));
  } else if (type == QStringLiteral("PLACE_MATCHES")) {
    if (completed && json::i64(facts, QStringLiteral("rank")) == json::i64(c, QStringLiteral("position"), 1)) add(1);
  } else if (type == QStringLiteral("PLAY_DAYS")) {
    if (completed) {
      QJsonObject days = counter.value(QStringLiteral("days")).toObject();
      // Days are keys, so a second match on the same day leaves the size, and with it the value,
      // as it was.
      days.insert(json::str(facts, QStringLiteral("day")), true);
      counter.insert(QStringLiteral("days"), days);
      value = days.size();
    }
  } else if (type == QStringLiteral("EVENT_POINTS")) {
    // Taken over, not added, and without asking for a completed match, so this value can also
    // fall.
    value = json::i64(facts, QStringLiteral("points"));
  } else if (type == QStringLiteral("MISSION_COMPLETED")) {
    value = json::i64(facts.value(QStringLiteral("completed")).toObject(), json::str(c, QStringLiteral("mission_id")));
  }
  // Bounds the branches above that assign the value without going through add.
  counter.insert(K_VALUE, std::clamp<qint64>(value, 0, COUNTER_CAP));
  counters.insert(path, counter);
}

bool LiveOpsConditions::done(const QJsonObject& c, const QJsonObject& counters, const QString& path) {
  const QString type = json::str(c, QStringLiteral("type"));
  if (is_group(type)) {
    const QJsonArray children = c.value(QStringLiteral("conditions")).toArray();
    if (children.isEmpty()) return false;
    const bool all = type == QStringLiteral("AND");
    for (qsizetype i = 0; i < children.size(); ++i) {
      const bool d = done(children[i].toObject(), counters, child_path(path, i));
      if (all && !d) return false;
      if (!all && d) return true;
    }
    // No child decided early: under AND all were done, under OR none was.
    return all;
  }
  return json::i64(counters.value(path).toObject(), K_VALUE) >= json::i64(c, QStringLiteral("target"), 1);
}

}  // namespace zbk::server
