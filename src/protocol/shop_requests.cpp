/*
 * Converts the shop, reward and video requests between JSON and small structs, one from_json and
 * one to_json for each. Limits on ids apply only on the way in: to_json writes an id at full
 * length and from_json cuts it. No decoder checks the type, so the struct must be picked by type
 * first.
 */
#include "protocol/shop_requests.h"

#include "core/json_util.h"
#include "core/text_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"

namespace zbk::protocol {

InventoryRequest InventoryRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  // There is nothing to read, so every message gives the same value, and any two of these requests
  // compare equal.
  return {};
}

QJsonObject InventoryRequest::to_json() const {
  return msg::make(msg::INVENTORY_REQUEST);
}

BuyItemRequest BuyItemRequest::from_json(const QJsonObject& msg) {
  // A 45-character id is cut to 40 and not refused, so an id longer than SHOP_ID_CHARS does not
  // survive a round trip.
  return BuyItemRequest{text::left(json::str(msg, field::ITEM_ID), SHOP_ID_CHARS)};
}

QJsonObject BuyItemRequest::to_json() const {
  return msg::make(msg::BUY_ITEM, {{field::ITEM_ID, item_id}});
}

ClaimRewardRequest ClaimRewardRequest::from_json(const QJsonObject& msg) {
  return ClaimRewardRequest{text::left(json::str(msg, field::ID), REWARD_ID_CHARS)};
}

QJsonObject ClaimRewardRequest::to_json() const {
  return msg::make(msg::CLAIM_REWARD, {{field::ID, id}});
}

BuyPassRequest BuyPassRequest::from_json(const QJsonObject& msg) {
  return BuyPassRequest{text::left(json::str(msg, field::EVENT_ID), SHOP_ID_CHARS)};
}

QJsonObject BuyPassRequest::to_json() const {
  return msg::make(msg::BUY_PASS, {{field::EVENT_ID, event_id}});
}

BuyBundleRequest BuyBundleRequest::from_json(const QJsonObject& msg) {
  return BuyBundleRequest{text::left(json::str(msg, field::BUNDLE_ID), SHOP_ID_CHARS)};
}

QJsonObject BuyBundleRequest::to_json() const {
  return msg::make(msg::BUY_BUNDLE, {{field::BUNDLE_ID, bundle_id}});
}

LiveOpsRankingRequest LiveOpsRankingRequest::from_json(const QJsonObject& msg) {
  // Not cut, unlike the event id of BuyPassRequest, so a long id can differ between the two
  // requests.
  return LiveOpsRankingRequest{json::str(msg, field::EVENT_ID)};
}

QJsonObject LiveOpsRankingRequest::to_json() const {
  return msg::make(msg::LIVEOPS_RANKING, {{field::EVENT_ID, event_id}});
}

AdStatusRequest AdStatusRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  return {};
}

QJsonObject AdStatusRequest::to_json() const {
  return msg::make(msg::AD_STATUS);
}

AdStartRequest AdStartRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  return {};
}

QJsonObject AdStartRequest::to_json() const {
  return msg::make(msg::AD_START);
}

AdRewardRequest AdRewardRequest::from_json(const QJsonObject& msg) {
  return AdRewardRequest{json::str(msg, field::TICKET)};
}

QJsonObject AdRewardRequest::to_json() const {
  return msg::make(msg::AD_REWARD, {{field::TICKET, ticket}});
}

}  // namespace zbk::protocol
