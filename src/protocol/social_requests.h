#pragma once
// The requests of friends, player cards and the account's small steps, each
// in one typed form: the client encodes it with to_json, the server reads it
// once at its edge with from_json.
#include <QJsonObject>
#include <QString>

namespace zbk::protocol {

// "friends_list"
struct FriendsListRequest {
  static FriendsListRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const FriendsListRequest&) const = default;
};

// "friend_request", "friend_accept" or "friend_decline" (`type`, one of the
// three) about a player id or public number.
struct FriendActionRequest {
  QString type;
  QString player_id;

  static FriendActionRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const FriendActionRequest&) const = default;
};

// "player_info": a player's card, by player id or public number.
struct PlayerInfoRequest {
  QString player_id;

  static PlayerInfoRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const PlayerInfoRequest&) const = default;
};

// "watch_join": a seat among the spectators of a friend's running match.
struct WatchJoinRequest {
  QString player_id;

  static WatchJoinRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const WatchJoinRequest&) const = default;
};

// "referral_status": the sender's invite code, ladder and invitees.
struct ReferralStatusRequest {
  static ReferralStatusRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const ReferralStatusRequest&) const = default;
};

// "acquisition_code": a creator's or a friend's code, as typed (the server judges it).
struct AcquisitionCodeRequest {
  QString code;

  static AcquisitionCodeRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const AcquisitionCodeRequest&) const = default;
};

// "social_visit": a tap on the link of one of the game's social pages.
struct SocialVisitRequest {
  QString network;

  static SocialVisitRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const SocialVisitRequest&) const = default;
};

// "gift_code": a gift code as the player typed it, trimmed and upper-cased.
struct GiftCodeRequest {
  QString code;

  static GiftCodeRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const GiftCodeRequest&) const = default;
};

// "competitive_profile": the sender's ratings and season.
struct CompetitiveProfileRequest {
  static CompetitiveProfileRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const CompetitiveProfileRequest&) const = default;
};

// "confirm_country": the code as chosen (the server trims it and takes it upper case).
struct ConfirmCountryRequest {
  QString country;

  static ConfirmCountryRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const ConfirmCountryRequest&) const = default;
};

// "tutorial_done"
struct TutorialDoneRequest {
  static TutorialDoneRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const TutorialDoneRequest&) const = default;
};

// "tester_feedback": a free-text note with the version and device it came from.
struct TesterFeedbackRequest {
  QString text;
  QString app_version;
  QString device;

  static TesterFeedbackRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const TesterFeedbackRequest&) const = default;
};

// "account_delete": the confirmation word, exactly as the server requires it.
struct AccountDeleteRequest {
  QString confirm;

  static AccountDeleteRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const AccountDeleteRequest&) const = default;
};

}  // namespace zbk::protocol
