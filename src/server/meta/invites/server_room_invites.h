#pragma once
// Invitations into a private room by the guest's public number: the host asks,
// the guest has 60 s to answer (by joining the room or refusing), a host sends
// at most 20 an hour, a refusal holds that host off for 2 minutes, and a guest
// may block a host for good. Only the block lists are stored (in the guest's
// profile); everything else lives in memory on the hub's monotonic clock.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <deque>

#include "server/hub/hub.h"
#include "server/hub/server_module.h"

namespace zbk::server {

class LobbyHooks;
class PrivateRooms;
struct PrivateRoom;

class ServerRoomInvites : public ServerModule {
 public:
  static constexpr qint64 VALID_MS = 60000;
  static constexpr int PER_HOUR = 20;
  static constexpr qint64 DECLINE_COOLDOWN_MS = 120000;
  static constexpr int MAX_BLOCKS = 200;
  static constexpr qint64 HOUR_MS = 3600000;
  static constexpr qint64 TICK_MS = 1000;

  struct Pending {
    QString code;
    qint64 at = 0;
    QString id;
  };

  ServerRoomInvites(Hub* hub, PrivateRooms* rooms, LobbyHooks* hooks);
  void set_hooks(LobbyHooks* hooks) { _hooks = hooks; }

  // "room_invite" from the host on `c`.
  void invite(Conn& c, const QJsonObject& msg);
  // "room_invite_reply" from the guest on `c`; never answered.
  void reply(Conn& c, const QJsonObject& msg);
  // The guest entered the room: a pending invite from its host is accepted.
  void joined(const PrivateRoom& room, const QString& guest);
  // Expiry and clean-up, at most once a second.
  void tick_invites();

  // ---- ServerModule ----
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void tick(double delta) override;

  // In memory, keyed by host id + "|" + guest id.
  QHash<QString, std::deque<qint64>> sent;
  QHash<QString, Pending> pending;
  QHash<QString, qint64> declined;

 private:
  static QString _key(const QString& host, const QString& guest) { return host + QLatin1Char('|') + guest; }
  void _status(const QString& host, const QString& guest, const QString& state, const QString& code);
  qint64 _now() const;

  Hub* _hub;
  PrivateRooms* _rooms;
  LobbyHooks* _hooks;
  qint64 _last_tick_ms = -1;
  qint64 _next_id = 1;
};

}  // namespace zbk::server
