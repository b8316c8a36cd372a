#pragma once
// The requests of the public queues and the private rooms, each in one typed
// form: the client encodes it with to_json, the server reads it once at its
// edge with from_json. What the server checks and clamps (seat counts, piece
// counts, stakes) stays the server's: these carry the values as read. A field
// a sender may leave out is optional, so absence stays absence on the wire.
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zbk::protocol {

// "queue_join"; "skins" (and "avatar_choice") are read with the profile's.
struct QueueJoinRequest {
  int players = 2;
  int pieces = 4;
  std::optional<bool> team;  // false when absent
  std::optional<QString> competition;
  std::optional<qint64> stake;  // the table's default when absent or null
  std::optional<QString> camera_mode;
  std::optional<QJsonObject> skins;

  static QueueJoinRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const QueueJoinRequest&) const = default;
};

// "queue_leave"; "alternative" names what the player does instead ("ai", "invite").
struct QueueLeaveRequest {
  std::optional<QString> alternative;

  static QueueLeaveRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const QueueLeaveRequest&) const = default;
};

// "table_counts": how many wait at each stake of a table shape.
struct TableCountsRequest {
  int players = 2;
  int pieces = 4;
  bool team = false;

  static TableCountsRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const TableCountsRequest&) const = default;
};

// "room_create"; "skins" are read with the profile's.
struct RoomCreateRequest {
  int players = 2;
  bool team = false;
  int pieces = 4;
  bool world_loop = true;
  qint64 entry = 0;
  QJsonObject skins;

  static RoomCreateRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RoomCreateRequest&) const = default;
};

// "room_join": the code as typed (the server trims it and takes it upper case).
struct RoomJoinRequest {
  QString code;
  QJsonObject skins;

  static RoomJoinRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RoomJoinRequest&) const = default;
};

// "room_rules": what the host changes; each field left out (or of no usable
// type) keeps the room's own.
struct RoomRulesRequest {
  std::optional<int> players;
  std::optional<bool> team;
  std::optional<int> pieces;
  std::optional<bool> world_loop;

  static RoomRulesRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RoomRulesRequest&) const = default;
};

// "room_start" and "room_leave": the room named, or the sender's own when absent.
struct RoomStartRequest {
  std::optional<QString> code;

  static RoomStartRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RoomStartRequest&) const = default;
};

struct RoomLeaveRequest {
  std::optional<QString> code;

  static RoomLeaveRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RoomLeaveRequest&) const = default;
};

// "room_resume": the sender's room after a reconnection.
struct RoomResumeRequest {
  static RoomResumeRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RoomResumeRequest&) const = default;
};

// "room_invite_reply": a guest's answer to a host's invitation; a block
// holds whether or not the invitation still waits.
struct RoomInviteReplyRequest {
  QString code;
  QString from_id;
  bool accept = false;
  bool block = false;

  static RoomInviteReplyRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RoomInviteReplyRequest&) const = default;
};

}  // namespace zbk::protocol
