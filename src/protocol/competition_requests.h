#pragma once
// The requests of the rankings and the clubs, each in one typed form: the
// client encodes it with to_json, the server reads it once at its edge with
// from_json. A field a sender may leave out is optional, so absence stays
// absence on the wire; what the server checks (names, criteria ranges) stays
// the server's.
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zbk::protocol {

// "weekly_ranking": the board of one scope ("global", "country", "friends", "league").
struct WeeklyRankingRequest {
  QString scope;

  static WeeklyRankingRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const WeeklyRankingRequest&) const = default;
};

// "leaderboard": one page of a scope's competitive board, from an opaque cursor ("" the first page).
struct LeaderboardRequest {
  QString scope;
  QString cursor;

  static LeaderboardRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const LeaderboardRequest&) const = default;
};

// A club's entry minimums; 0 is none.
struct ClubCriteriaFields {
  qint64 coins = 0;
  qint64 level = 0;
  qint64 matches = 0;
  qint64 wins = 0;

  QJsonObject to_json() const;
  static ClubCriteriaFields from_json(const QJsonObject& o);
  bool operator==(const ClubCriteriaFields&) const = default;
};

// "clubs": every club action in one message type. The clubs screen's
// requests carry "query" (the filter as typed); the club home's carry none.
struct ClubsRequest {
  QString action;                              // "list" when absent
  std::optional<QString> query;                // the clubs screen's filter
  std::optional<QString> code;                 // "detail", "request", "cancel_request"
  std::optional<QString> name;                 // "create", as typed
  std::optional<bool> confirm_switch;          // "request" while in another club
  std::optional<QString> player_id;            // "approve", "reject", "kick"
  std::optional<bool> is_public;               // "settings"
  std::optional<ClubCriteriaFields> criteria;  // "settings"
  std::optional<QString> text;                 // "chat", trimmed

  static ClubsRequest of(const QString& action) {
    ClubsRequest r;
    r.action = action;
    return r;
  }
  static ClubsRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const ClubsRequest&) const = default;
};

}  // namespace zbk::protocol
