#pragma once
// Event closing and recovery, run from the live-ops timer. One pass recovers
// rewards players earned but were never given (an item missing from the
// catalogue then, a changed definition, an interrupted step), pays community
// milestones by the common total, and closes ended competitive and community
// events with prizes by final position. The result of an ended event is
// frozen in the competitive state, so its ranking and prizes never move
// afterwards.
//
// All work is done on copies and becomes real through one journalled commit;
// players hear of it only once that commit is durable.
#include <QJsonObject>

namespace zbk::server {

class ServerLiveOps;

class LiveOpsLifecycle {
 public:
  // The state holds a reward that was earned and not given (judged on its definition copy).
  static bool needs_recovery(const QJsonObject& st);
  // One closing pass; nothing while a settlement is open or the store failed to load.
  static void tick(ServerLiveOps& owner);
  // The event has ended on the admin clock, or by its lifecycle.
  static bool ended(const QJsonObject& e, double now);
};

}  // namespace zbk::server
