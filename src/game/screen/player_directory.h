#pragma once
// What the match screen asks of the server about the people at its table:
// their cards and the player's own friendships. The screen never speaks the
// wire itself; LinkPlayerDirectory does it over the client's connection, and
// tests hand in the connection they script.
#include <QJsonObject>
#include <QString>
#include <functional>

class QObject;

namespace zbk {

class ServerLink;

class PlayerDirectory {
 public:
  virtual ~PlayerDirectory() = default;
  virtual bool is_online() const = 0;
  // The signed-in player's id; "" when there is none.
  virtual QString own_player_id() const = 0;
  virtual bool is_friend(const QString& player_id) const = 0;
  // The card comes later as a "player_info" reply to the listener; false when nothing was sent.
  virtual bool request_player_info(const QString& player_id) = 0;
  virtual bool request_friend(const QString& player_id) = 0;
  // Calls `fn` with every "player_info" reply for as long as `context` lives.
  virtual void listen_player_info(QObject* context, std::function<void(const QJsonObject&)> fn) = 0;
};

// The directory over the game-server connection.
class LinkPlayerDirectory : public PlayerDirectory {
 public:
  explicit LinkPlayerDirectory(ServerLink* link) : _link(link) {}
  bool is_online() const override;
  QString own_player_id() const override;
  bool is_friend(const QString& player_id) const override;
  bool request_player_info(const QString& player_id) override;
  bool request_friend(const QString& player_id) override;
  void listen_player_info(QObject* context, std::function<void(const QJsonObject&)> fn) override;

 private:
  ServerLink* _link;
};

}  // namespace zbk
