/*
 * Answers the four questions of rewarded videos from the values passed in: which day it is,
 * whether the profile's record belongs to it, what the n-th video gives and how long to wait.
 * Nothing is kept between calls, and the profile handed to ensure is the one thing changed, in
 * place.
 */
#include "server/meta/liveops/rewarded_ads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"

namespace zbk::server {

qint64 RewardedAds::ad_day(double admin_now, double offset_hours) {
  return static_cast<qint64>(std::floor((admin_now + offset_hours * 3600.0) / 86400.0));
}

bool RewardedAds::ensure(QJsonObject& p, qint64 day) {
  const QJsonValue v = p.value(QStringLiteral("ads"));
  QJsonObject ads = v.isObject() ? v.toObject() : QJsonObject();
  bool changed = !v.isObject();
  // A record without a day is reset whatever `day` is. Other fields in it survive the turn of the
  // day.
  if (!ads.contains(QStringLiteral("day")) || json::i64(ads, QStringLiteral("day")) != day) {
    ads.insert(QStringLiteral("day"), day);
    ads.insert(QStringLiteral("count"), 0);
    changed = true;
  }
  if (changed) p.insert(QStringLiteral("ads"), ads);
  return changed;
}

QJsonObject RewardedAds::table_prize(const QString& table, qint64 n) {
  if (n < 1 || table.trimmed().isEmpty()) return {};
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(table.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
  const QJsonArray rows = doc.array();
  if (n > rows.size() || !rows[n - 1].isObject()) return {};
  const QJsonObject row = rows[n - 1].toObject();
  return QJsonObject{{QStringLiteral("coins"), std::max<qint64>(0, json::i64(row, QStringLiteral("coins")))},
                     {QStringLiteral("gems"), std::max<qint64>(0, json::i64(row, QStringLiteral("gems")))},
                     {QStringLiteral("item_id"), json::str(row, QStringLiteral("item_id"))}};
}

// With a cooldown of 30 and 10.5 seconds gone, 19.5 are left and 20 is returned.
qint64 RewardedAds::wait_seconds(double now, double last, double cooldown) {
  const double left = cooldown - (now - last);
  return left <= 0 ? 0 : static_cast<qint64>(std::ceil(left));
}

}  // namespace zbk::server
