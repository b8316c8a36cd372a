#pragma once
// The match requests the server accepts, each read once at the server's edge
// into a typed value. Fields are read as the server has always read them:
// integers from numbers (truncated), bools or numeric texts, texts only from
// strings, and the defaults below for anything absent or of another type.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/legal_move.h"

namespace zbk::protocol {

// The match a request names, and the "match_id" value exactly as it came
// (a refusal echoes it back).
struct MatchRef {
  QString id;
  QJsonValue sent;

  static MatchRef from_json(const QJsonObject& msg);
  // "match_id" for a refusal: the value sent, "" when there was none.
  QJsonValue echo() const { return sent.isUndefined() ? QJsonValue(QString()) : sent; }
};

// "roll_request"
struct RollRequest {
  MatchRef match;
  std::optional<QString> state_hash;  // the hash of the sender's state, when it sent one

  static RollRequest from_json(const QJsonObject& msg);
};

// "move_request"
struct MoveRequest {
  MatchRef match;
  std::optional<QString> state_hash;
  int piece_id = -1;
  int die_index = -1;
  int die2 = -1;       // the second die of a two-dice move; -1 for none
  int dice_value = 0;  // the value the sender claims for its dice; 0 claims nothing
  QString route;       // as sent; "" for any
  QString kind;        // as sent; "" for any
  QString target;      // the destination the sender expects; "" for none

  static MoveRequest from_json(const QJsonObject& msg);
  // The move it names; none when its route or kind names nothing.
  std::optional<MoveSpec> spec() const;
  // {"piece", "die", "route", "die2"}, and "type" when a kind was sent: the
  // request as fair-play records keep it.
  QJsonObject spec_record() const;
};

// "auto_mode"
struct AutoModeRequest {
  MatchRef match;
  bool on = false;

  static AutoModeRequest from_json(const QJsonObject& msg);
};

// "leave_match"
struct LeaveMatchRequest {
  MatchRef match;

  static LeaveMatchRequest from_json(const QJsonObject& msg);
};

// "report"
struct ReportRequest {
  MatchRef match;
  QString reason;       // "other" when absent
  int target_arm = -1;  // -1: every other seat
  bool leave = false;   // leave the match after the report

  static ReportRequest from_json(const QJsonObject& msg);
};

// "rematch_request"
struct RematchRequest {
  MatchRef match;

  static RematchRequest from_json(const QJsonObject& msg);
};

// "load_match_start" (developer load runs)
struct LoadMatchStartRequest {
  QStringList players;
  int pieces = 4;
  qint64 entry = 0;  // never below 0

  static LoadMatchStartRequest from_json(const QJsonObject& msg);
};

}  // namespace zbk::protocol
