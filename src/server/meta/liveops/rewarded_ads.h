#pragma once
// The rewarded-video rules that need no connection: the ad day, the profile's
// ad record, the per-video prize table and the cooldown still to run. The
// prize is paid on the client's word within the ticket window (there is no
// confirmation from an advert network); the daily cap bounds what that costs.
#include <QJsonObject>
#include <QString>

namespace zbk::server {

class RewardedAds {
 public:
  static constexpr double MIN_TICKET_AGE = 4.0;
  static constexpr double MAX_TICKET_AGE = 900.0;
  static constexpr int TICKET_BYTES = 12;

  // The ad day on the admin clock: the day turns at midnight of UTC plus `offset_hours`.
  static qint64 ad_day(double admin_now, double offset_hours);
  // The profile's `ads` record made an object and brought to `day`; true when it changed.
  static bool ensure(QJsonObject& p, qint64 day);
  // Prize {coins, gems, item_id} of the n-th video of the day (1-based) from the table text;
  // {} when the table gives nothing for it.
  static QJsonObject table_prize(const QString& table, qint64 n);
  // Whole seconds of cooldown still to run, rounded up, never below 0.
  static qint64 wait_seconds(double now, double last, double cooldown);
};

}  // namespace zbk::server
