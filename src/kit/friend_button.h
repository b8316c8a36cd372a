#pragma once
// The add-friend button of the player pop-ups: a press sends a friend request
// to the game server (no reply is awaited), marks the button as sent and
// toasts on the shell. `apply` brings a button in line with what the server
// said of that player ("player_info").
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "kit/icon_button.h"

namespace zbk {
class PlayerConnection;
}

namespace zbk::ui {

class FriendButton {
 public:
  FriendButton() = delete;

  static constexpr double MIN_WIDTH = 84;
  static constexpr double SENT_OPACITY = 0.55;

  // The request goes through `connection` (which outlives the button); none
  // is sent while it is null.
  static std::unique_ptr<IconButton> make(const QString& player_id, PlayerConnection* connection);
  // Nothing when the button is gone; hidden for a friend; marked as sent for
  // a pending request.
  static void apply(const QPointer<IconButton>& button, const QJsonObject& info);
  // Disabled, its tooltip saying the request went, faded.
  static void mark_sent(IconButton* button);
};

}  // namespace zbk::ui
