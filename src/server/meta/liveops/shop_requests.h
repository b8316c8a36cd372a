#pragma once
// The player requests that spend or earn outside a match and the live-ops
// pushes of the hub: the inventory on request, a shop purchase, an event pass
// or bundle, a claim from the reward inbox, the one-time country
// confirmation, the tutorial reward, the ranking of an event and the
// rewarded-video flow; and, from the housekeeping beat, the live-ops timer.
//
// Each success answers first, then sends the inventory and then the profile.
// A request that saves is answered once the store's writer confirms it, and the
// player's requests taken meanwhile wait behind it, in order. A request whose
// save fails takes back just what it changed and answers "storage_unavailable".
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <vector>

#include "server/hub/server_module.h"
#include "server/meta/liveops/server_liveops.h"

namespace zbk::server {

class Hub;

class ShopRequests : public ServerModule {
 public:
  // A line of the player's club feed; clubs fill it in (and flush their outbox there).
  using ClubPost = std::function<void(const QString& player_id, const QString& text, const QString& kind)>;

  ShopRequests(Hub* hub, ServerLiveOps* liveops) : _hub(hub), _liveops(liveops) {}

  void set_club_post(ClubPost post) { _club_post = std::move(post); }
  // A restarted hub hands over its new live-ops module.
  void set_liveops(ServerLiveOps* liveops) { _liveops = liveops; }

  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void tick(double delta) override;
  void housekeeping() override;

  // The tutorial state brought up to date at login; true when it changed.
  static bool update_tutorial(QJsonObject& p);

 private:
  void _on_inventory_request(Conn& c, const QJsonObject& msg);
  void _on_buy_item(Conn& c, const QJsonObject& msg);
  void _on_claim_reward(Conn& c, const QJsonObject& msg);
  void _on_confirm_country(Conn& c, const QJsonObject& msg);
  void _on_tutorial_done(Conn& c, const QJsonObject& msg);
  void _on_buy_pass(Conn& c, const QJsonObject& msg);
  void _on_buy_bundle(Conn& c, const QJsonObject& msg);
  void _on_liveops_ranking(Conn& c, const QJsonObject& msg);
  void _on_ad_status(Conn& c, const QJsonObject& msg);
  void _on_ad_start(Conn& c, const QJsonObject& msg);
  void _on_ad_reward(Conn& c, const QJsonObject& msg);
  // The ad status record of the profile (its `ads` brought to the current ad day).
  QJsonObject _ad_status(QJsonObject& p, const QString& type);
  qint64 _ad_day() const;
  void _send_inventory(const QString& player_id);
  // A request of a player whose previous one awaits its save runs once that one is answered, so
  // it neither builds on a change that may yet be taken back nor is answered ahead of it.
  bool _hold_while_saving(Conn& c, const QJsonObject& msg);
  // Asks live ops, which hands its result to `done` at once (a refusal) or once the save is
  // heard; `answer` then tells the player, `asked` being null when its connection is gone.
  void _answer_when_saved(Conn& c, const std::function<void(ServerLiveOps::Done done)>& ask,
                          std::function<void(Conn* asked, const QJsonObject& result)> answer);
  // The player's save is heard: the requests held meanwhile run, in order.
  void _release(const QString& player_id);

  static const std::vector<TypeHandler<ShopRequests>>& _table();

  Hub* _hub;
  ServerLiveOps* _liveops;
  ClubPost _club_post;
  // Player id -> requests held while a save of that player's is in flight.
  QHash<QString, std::vector<std::function<void()>>> _saving;
};

}  // namespace zbk::server
