/*
 * Puts the match screen's questions to the server connection, answering false or an empty id when
 * there is no connection object, so callers need no check of their own. Answers to the two
 * requests are not return values; a player's card arrives later through the listener.
 */
#include "game/screen/player_directory.h"

#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "services/server_link.h"

namespace zbk {

bool LinkPlayerDirectory::is_online() const {
  return _link && _link->is_online();
}

QString LinkPlayerDirectory::own_player_id() const {
  return _link ? _link->signed_in_id() : QString();
}

bool LinkPlayerDirectory::is_friend(const QString& player_id) const {
  return _link && _link->is_friend(player_id);
}

bool LinkPlayerDirectory::request_player_info(const QString& player_id) {
  return _link && _link->send(protocol::PlayerInfoRequest{player_id}.to_json());
}

bool LinkPlayerDirectory::request_friend(const QString& player_id) {
  return _link && _link->send(protocol::FriendActionRequest{protocol::msg::FRIEND_REQUEST, player_id}.to_json());
}

void LinkPlayerDirectory::listen_player_info(QObject* context, std::function<void(const QJsonObject&)> fn) {
  if (!_link) return;
  _link->listen(context, [fn = std::move(fn)](const QJsonObject& msg) {
    // The type test keeps every other message away from fn.
    if (msg.value(protocol::field::TYPE).toString() == protocol::msg::PLAYER_INFO) fn(msg);
  });
}

}  // namespace zbk
