#pragma once
// The requests of the shop, the reward inbox, live-ops passes and bundles and
// the rewarded videos, each in one typed form: the client encodes it with
// to_json, the server reads it once at its edge with from_json (ids cut to
// the lengths the server keeps).
#include <QJsonObject>
#include <QString>

namespace zbk::protocol {

inline constexpr qsizetype SHOP_ID_CHARS = 40;     // an item, event or bundle id
inline constexpr qsizetype REWARD_ID_CHARS = 200;  // an inbox reward id

// "inventory_request"
struct InventoryRequest {
  static InventoryRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const InventoryRequest&) const = default;
};

// "buy_item"
struct BuyItemRequest {
  QString item_id;

  static BuyItemRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const BuyItemRequest&) const = default;
};

// "claim_reward": a reward of the inbox, by its id.
struct ClaimRewardRequest {
  QString id;

  static ClaimRewardRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const ClaimRewardRequest&) const = default;
};

// "buy_pass": the pass of a live-ops event.
struct BuyPassRequest {
  QString event_id;

  static BuyPassRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const BuyPassRequest&) const = default;
};

// "buy_bundle"
struct BuyBundleRequest {
  QString bundle_id;

  static BuyBundleRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const BuyBundleRequest&) const = default;
};

// "liveops_ranking": the ranking of a live-ops event (the id as sent).
struct LiveOpsRankingRequest {
  QString event_id;

  static LiveOpsRankingRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const LiveOpsRankingRequest&) const = default;
};

// "ad_status"
struct AdStatusRequest {
  static AdStatusRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const AdStatusRequest&) const = default;
};

// "ad_start": asks for a ticket for one rewarded video.
struct AdStartRequest {
  static AdStartRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const AdStartRequest&) const = default;
};

// "ad_reward": the ticket of the video watched to its end.
struct AdRewardRequest {
  QString ticket;

  static AdRewardRequest from_json(const QJsonObject& msg);
  QJsonObject to_json() const;
  bool operator==(const AdRewardRequest&) const = default;
};

}  // namespace zbk::protocol
