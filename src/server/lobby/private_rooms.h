#pragma once
// Private tables: a host opens a room under a short code, friends join by it,
// chat, the host sets the rules and starts the match. Rooms live in memory and
// expire after two hours without activity.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/economy_rules_config.h"
#include "core/invite_code.h"
#include "server/hub/hub.h"
#include "server/hub/server_module.h"
#include "server/lobby/lobby_hooks.h"

namespace zbk::server {

class Matchmaking;

struct RoomMember {
  QString player_id;
  QString nickname;
  int avatar = 0;
  QJsonObject skins;
  QJsonArray badges;
  int arm = 0;
  bool online = false;

  QJsonObject to_dict() const;
  static RoomMember from_dict(const QJsonObject& d);
};

struct RoomChatLine {
  QString from_id;
  QString name;
  QString text;
  qint64 ts = 0;  // unix seconds

  QJsonObject to_dict() const;
  static RoomChatLine from_dict(const QJsonObject& d);
};

struct PrivateRoom {
  QString code;
  QString host;
  int players_max = 2;
  int pieces = 4;
  bool world_loop = true;
  qint64 entry = 0;
  bool team = false;
  std::vector<RoomMember> members;
  qint64 created_ms = 0;
  qint64 active_ms = 0;
  std::vector<RoomChatLine> chat;  // absent from the dictionary until the first line
  // Live-show tables are rooms with fields of their own.
  bool live_show = false;
  QJsonObject live_fields;

  int member_index(const QString& player_id) const;
  // Members take the seats of `players_max` in member order.
  void reseat();
  QJsonObject to_dict() const;
  static PrivateRoom from_dict(const QJsonObject& d);
};

class PrivateRooms : public ServerModule {
 public:
  // The alphabet clients look for in links and pasted texts.
  static constexpr const char* CODE_CHARS = InviteCode::CODE_CHARS;
  static constexpr int CODE_LENGTH = 5;
  static constexpr int ROOM_CHAT_KEEP = 30;
  static constexpr qint64 ROOM_TTL_MS = 7200000;

  PrivateRooms(Hub* hub, LobbyHooks* hooks, TableStarter* starter, Matchmaking* queues);
  void set_hooks(LobbyHooks* hooks) { _hooks = hooks; }
  void set_starter(TableStarter* starter) { _starter = starter; }

  // One random byte a call; the operating system's source unless a test replaces it.
  std::function<quint8()> random_byte;
  static std::vector<int> _arms_for(int seats);

  std::map<QString, PrivateRoom> rooms;
  QHash<QString, QString> player_room;
  // Time of each player's last chat line of any kind, shared with table chat.
  QHash<QString, qint64> last_chat_ms;

  QString _new_code();
  void _room_remove(const QString& code, const QString& player_id);
  // Every member is told the room closed, and the room is deleted.
  void _close_room(const QString& code);
  void _broadcast(PrivateRoom& room);
  void _tick_rooms();

  // ---- ServerModule ----
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void tick(double delta) override;
  void housekeeping() override;
  void player_disconnected(const QString& player_id) override;
  void player_logged_in(Conn& c) override;
  int private_rooms() const override { return static_cast<int>(rooms.size()); }

 private:
  static const std::vector<TypeHandler<PrivateRooms>>& _handlers();
  void _on_create(Conn& c, const QJsonObject& msg);
  void _on_join(Conn& c, const QJsonObject& msg);
  void _on_leave(Conn& c, const QJsonObject& msg);
  void _on_rules(Conn& c, const QJsonObject& msg);
  void _on_chat(Conn& c, const QJsonObject& msg);
  void _on_start(Conn& c, const QJsonObject& msg);
  void _on_resume(Conn& c);
  void _add_member(PrivateRoom& room, const QString& player_id);
  PrivateRoom* _room(const QString& code);
  // The room of that code; null, with "room_not_found" sent, when there is none.
  PrivateRoom* _found_room(Conn& c, const QString& code);
  // The same for a room the sender hosts ("not_host" otherwise).
  PrivateRoom* _hosted_room(Conn& c, const QString& code);
  bool _online(const QString& player_id) const;
  qint64 _now() const;

  Hub* _hub;
  LobbyHooks* _hooks;
  TableStarter* _starter;
  Matchmaking* _queues;
  EconomyRulesConfig _economy;
};

}  // namespace zbk::server
