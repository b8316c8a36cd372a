/*
 * Converts the requests about friends, player cards, watching, codes and the account between JSON
 * and small structs. The decoders copy texts without judging them, so an unknown country or a
 * malformed code passes through for the caller to handle. Apart from FriendActionRequest, which
 * keeps the type it was sent under, each struct stands for one fixed type that to_json writes
 * itself and from_json does not check.
 */
#include "protocol/social_requests.h"

#include "core/json_util.h"
#include "protocol/messages.h"

namespace zbk::protocol {

FriendsListRequest FriendsListRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  return {};
}

QJsonObject FriendsListRequest::to_json() const {
  return msg::make(msg::FRIENDS_LIST);
}

FriendActionRequest FriendActionRequest::from_json(const QJsonObject& msg) {
  // The type is kept because several friend messages share this form, and without it to_json could
  // not tell which one to write. It is not compared with the known types; a message without a type
  // gives "".
  return FriendActionRequest{msg.value(field::TYPE).toString(), msg.value(field::PLAYER_ID).toString()};
}

QJsonObject FriendActionRequest::to_json() const {
  return msg::make(type, {{field::PLAYER_ID, player_id}});
}

PlayerInfoRequest PlayerInfoRequest::from_json(const QJsonObject& msg) {
  return PlayerInfoRequest{msg.value(field::PLAYER_ID).toString()};
}

QJsonObject PlayerInfoRequest::to_json() const {
  return msg::make(msg::PLAYER_INFO, {{field::PLAYER_ID, player_id}});
}

WatchJoinRequest WatchJoinRequest::from_json(const QJsonObject& msg) {
  // Names a player and not a match, the opposite of WatchLeaveRequest. An id sent as a number is
  // read as "", because toString() does not convert it.
  return WatchJoinRequest{msg.value(field::PLAYER_ID).toString()};
}

QJsonObject WatchJoinRequest::to_json() const {
  return msg::make(msg::WATCH_JOIN, {{field::PLAYER_ID, player_id}});
}

ReferralStatusRequest ReferralStatusRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  return {};
}

QJsonObject ReferralStatusRequest::to_json() const {
  return msg::make(msg::REFERRAL_STATUS);
}

AcquisitionCodeRequest AcquisitionCodeRequest::from_json(const QJsonObject& msg) {
  return AcquisitionCodeRequest{json::str(msg, field::CODE)};
}

QJsonObject AcquisitionCodeRequest::to_json() const {
  return msg::make(msg::ACQUISITION_CODE, {{field::CODE, code}});
}

SocialVisitRequest SocialVisitRequest::from_json(const QJsonObject& msg) {
  return SocialVisitRequest{json::str(msg, field::NETWORK)};
}

QJsonObject SocialVisitRequest::to_json() const {
  return msg::make(msg::SOCIAL_VISIT, {{field::NETWORK, network}});
}

GiftCodeRequest GiftCodeRequest::from_json(const QJsonObject& msg) {
  return GiftCodeRequest{json::str(msg, field::CODE)};
}

QJsonObject GiftCodeRequest::to_json() const {
  return msg::make(msg::GIFT_CODE, {{field::CODE, code}});
}

CompetitiveProfileRequest CompetitiveProfileRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  return {};
}

QJsonObject CompetitiveProfileRequest::to_json() const {
  return msg::make(msg::COMPETITIVE_PROFILE);
}

ConfirmCountryRequest ConfirmCountryRequest::from_json(const QJsonObject& msg) {
  return ConfirmCountryRequest{json::str(msg, field::COUNTRY)};
}

QJsonObject ConfirmCountryRequest::to_json() const {
  return msg::make(msg::CONFIRM_COUNTRY, {{field::COUNTRY, country}});
}

TutorialDoneRequest TutorialDoneRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  return {};
}

QJsonObject TutorialDoneRequest::to_json() const {
  return msg::make(msg::TUTORIAL_DONE);
}

TesterFeedbackRequest TesterFeedbackRequest::from_json(const QJsonObject& msg) {
  // The values fill the struct by position, and all three are texts, so a changed order here or in
  // the struct would still compile and put the device in the version's place.
  return TesterFeedbackRequest{json::str(msg, field::TEXT), json::str(msg, field::APP_VERSION),
                               json::str(msg, field::DEVICE)};
}

QJsonObject TesterFeedbackRequest::to_json() const {
  return msg::make(msg::TESTER_FEEDBACK,
                   {{field::TEXT, text}, {field::APP_VERSION, app_version}, {field::DEVICE, device}});
}

AccountDeleteRequest AccountDeleteRequest::from_json(const QJsonObject& msg) {
  // Only carries the confirmation along: whether the text is the expected one is not decided here,
  // so a decoded request is not yet a confirmed one.
  return AccountDeleteRequest{json::str(msg, field::CONFIRM)};
}

QJsonObject AccountDeleteRequest::to_json() const {
  return msg::make(msg::ACCOUNT_DELETE, {{field::CONFIRM, confirm}});
}

}  // namespace zbk::protocol
