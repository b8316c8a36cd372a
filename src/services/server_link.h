#pragma once
// The game-server connection as the client services use it. The connection
// (src/net) implements it, so the services never include the net layer.
#include <QJsonObject>
#include <QString>
#include <functional>

class QObject;

namespace zbk {

class ServerLink {
 public:
  virtual ~ServerLink() = default;
  // Signed in on the current connection.
  virtual bool is_online() const = 0;
  // Stamps the next sequence number and sends; false (nothing sent) unless online.
  virtual bool send(const QJsonObject& msg, const QString& correlation_id = QString()) = 0;
  // Calls `fn` with every message from the server, after the connection's own
  // handling, for as long as `context` lives.
  virtual void listen(QObject* context, std::function<void(const QJsonObject&)> fn) = 0;
  // Milliseconds from the last ping to its pong; -1 until the first pong.
  virtual int ping_time_ms() const { return -1; }
  // The signed-in player's id, "" before the first sign-in.
  virtual QString signed_in_id() const { return {}; }
  // Whether the server's last friend list holds `player_id`.
  virtual bool is_friend(const QString& player_id) const {
    (void)player_id;
    return false;
  }
};

}  // namespace zbk
