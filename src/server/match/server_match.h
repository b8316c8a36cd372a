#pragma once
// The server's record of one running or recently finished match.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "server/match/match_engine.h"

namespace zbk::server {

struct SeatInfo {
  QString player_id;
  QString nickname;
  int avatar = 0;
  QString country;
};

struct QueuedMessage {
  QString player_id;
  QJsonObject message;
};

// A club feed line of a settlement, posted only once the settlement is durable.
struct HeldClubPost {
  QString player_id;
  QString text;
  QString kind;
};

struct ServerMatch {
  QString id;
  QString mode = QStringLiteral("online");
  bool ranked = true;
  QString season_id;
  std::unique_ptr<MatchEngine> mm;
  QMap<int, SeatInfo> seats;  // arm -> seat, in arm order
  QHash<QString, int> by_player;
  qint64 entry = 0;
  QJsonObject settings;
  qint64 turn_ms = 30000;
  qint64 grace_ms = 120000;
  qint64 deadline_ms = 0;
  QMap<int, qint64> disconnected_since;
  qint64 last_broadcast_ms = 0;
  QMap<QString, bool> rematch_votes;
  std::vector<QueuedMessage> pending_settlement;
  std::vector<HeldClubPost> pending_club_posts;
  bool finished = false;
  bool announced = false;  // the seats were sent "match_start" (the registration is on disk)
  qint64 finished_ms = 0;
  QString rematch_of;
  double created_unix = 0.0;
  QMap<int, bool> auto_play;  // "auto" in messages
  qint64 auto_due_ms = 0;
  QMap<int, int> auto_off_turn;     // arm -> the turn whose deadline its last switch-off renewed
  QMap<int, int> auto_switch_turn;  // arm -> the turn of its player's last switch
  QJsonObject gifts;
  QHash<QString, qint64> gift_last;
  QString config_version = QStringLiteral("default");
  QString rules_version;
  QJsonObject spectators;
  // Reports already recorded, as reporter + "\n" + accused player.
  QSet<QString> reports;
  bool spectators_allowed = true;
  QString watch_code;
  QMap<int, int> capture_counts;
  QByteArray config_text;  // compact text of the rule switches, made at the first broadcast

  // Settlement retries: the state of the last failed attempt, logged once per change.
  QString settle_failure;
  bool settle_waiting = false;  // the next attempt waits for the housekeeping beat
  // Settled in memory, its commit not yet on disk: results and rematches wait for it.
  bool settle_unconfirmed = false;

  int arm_of(const QString& player_id) const { return by_player.value(player_id, -1); }
  QString player_of(int arm) const {
    const auto it = seats.constFind(arm);  // no copy of the seat: the fleet asks every match each frame
    return it == seats.cend() ? QString() : it->player_id;
  }
  void reset_deadline(qint64 now) { deadline_ms = now + turn_ms; }
  qint64 deadline_in(qint64 now) const { return deadline_ms > now ? deadline_ms - now : 0; }
  // Every seat, bots included, in arm order.
  QStringList human_players() const {
    QStringList out;
    for (auto it = seats.cbegin(); it != seats.cend(); ++it) out.append(it.value().player_id);
    return out;
  }
  QJsonObject auto_dict() const {
    QJsonObject o;
    for (auto it = auto_play.cbegin(); it != auto_play.cend(); ++it) o.insert(QString::number(it.key()), true);
    return o;
  }

  // Arms used by each seat count: two seats sit opposite.
  static std::vector<int> arms_for(int seat_count) {
    if (seat_count == 2) return {0, 2};
    if (seat_count == 3) return {0, 1, 2};
    return {0, 1, 2, 3};
  }
};

}  // namespace zbk::server
