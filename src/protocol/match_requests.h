#pragma once
// The match requests, each in one typed form: the client encodes it with
// to_json, the server reads it once at its edge with from_json. Fields are
// read as the server has always read them: integers from numbers
// (truncated), bools or numeric texts, texts only from strings, and the
// defaults below for anything absent or of another type.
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

  // The match `id` as a sender names it (and the server reads it back).
  static MatchRef named(const QString& id) { return MatchRef{id, QJsonValue(id)}; }
  static MatchRef from_json(const QJsonObject& msg);
  // "match_id" for a refusal: the value sent, "" when there was none.
  QJsonValue echo() const { return sent.isUndefined() ? QJsonValue(QString()) : sent; }
  bool operator==(const MatchRef&) const = default;
};

// "roll_request"
struct RollRequest {
  MatchRef match;
  std::optional<QString> state_hash;  // the hash of the sender's state, when it sent one

  static RollRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RollRequest&) const = default;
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
  QJsonObject to_json() const;
  // The request the match screen makes of a move it chose; `state_hash` is
  // the sender's state (the server refuses a request made on another).
  static MoveRequest of(const MatchRef& match, const MoveSpec& spec, std::optional<QString> state_hash);
  bool operator==(const MoveRequest&) const = default;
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
  QJsonObject to_json() const;
  bool operator==(const AutoModeRequest&) const = default;
};

// "leave_match"
struct LeaveMatchRequest {
  MatchRef match;

  static LeaveMatchRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const LeaveMatchRequest&) const = default;
};

// "report"
struct ReportRequest {
  MatchRef match;
  QString reason;       // "other" when absent
  int target_arm = -1;  // -1: every other seat
  bool leave = false;   // leave the match after the report

  static ReportRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const ReportRequest&) const = default;
};

// "rematch_request"
struct RematchRequest {
  MatchRef match;

  static RematchRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const RematchRequest&) const = default;
};

// "load_match_start" (developer load runs)
struct LoadMatchStartRequest {
  QStringList players;
  int pieces = 4;
  qint64 entry = 0;  // never below 0

  static LoadMatchStartRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const LoadMatchStartRequest&) const = default;
};

// "chat": a line at a match's table; kind "emoji", "phrase" or "text", id
// the emoji, the phrase number or the text.
struct ChatRequest {
  MatchRef match;
  QString kind;
  QJsonValue id;
  QString channel = QStringLiteral("all");  // "all" when absent or not a text
  QString content_source;                   // the catalogue the sender uses; "" for any
  QString language = QStringLiteral("pt");  // of a phrase; "pt" when absent

  static ChatRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const ChatRequest&) const = default;
};

// "gift": a gift stuck on another seat's card.
struct GiftRequest {
  MatchRef match;
  int to_arm = -1;  // only a whole number names a seat
  QString gift;
  QString content_source;

  static GiftRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const GiftRequest&) const = default;
};

// "spectators_request": the watchers of a match.
struct SpectatorsRequest {
  MatchRef match;

  static SpectatorsRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const SpectatorsRequest&) const = default;
};

// "spectators_toggle"
struct SpectatorsToggleRequest {
  MatchRef match;
  bool allowed = true;

  static SpectatorsToggleRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const SpectatorsToggleRequest&) const = default;
};

// "watch_leave": the match the sender stops watching (the server ends
// whatever it watches).
struct WatchLeaveRequest {
  MatchRef match;

  static WatchLeaveRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const WatchLeaveRequest&) const = default;
};

}  // namespace zbk::protocol
