#pragma once
// The requests of the tournaments, each in one typed form: the client encodes
// it with to_json, the server reads it with from_json. The server checks the
// values itself (a size it does not offer, a name it cleans and cuts): these
// carry them as read.
#include <QJsonObject>
#include <QString>

namespace zbk::protocol {

// "tournament_list": the tournaments the sender may see.
struct TournamentListRequest {
  static TournamentListRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const TournamentListRequest&) const = default;
};

// "tournament_create"; a size that is not a whole number reads as -1 (never offered).
struct TournamentCreateRequest {
  QString name;
  int size = 16;
  bool is_public = false;
  bool play = true;

  static TournamentCreateRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const TournamentCreateRequest&) const = default;
};

// "tournament_join_code": the code as typed (the server trims it and takes it upper case).
struct TournamentJoinCodeRequest {
  QString code;

  static TournamentJoinCodeRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const TournamentJoinCodeRequest&) const = default;
};

// The requests about one tournament by its id (`type` one of them):
// "tournament_get", "tournament_unsubscribe", "tournament_register",
// "tournament_unregister", "tournament_start", "tournament_cancel",
// "tournament_checkin" and "tournament_ready".
struct TournamentActionRequest {
  QString type;
  QString id;

  static TournamentActionRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const TournamentActionRequest&) const = default;
};

// "tournament_watch": a table of the tournament, as a spectator.
struct TournamentWatchRequest {
  QString id;
  QString table;

  static TournamentWatchRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const TournamentWatchRequest&) const = default;
};

}  // namespace zbk::protocol
