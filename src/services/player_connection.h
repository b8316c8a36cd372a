#pragma once
// The player's game-server connection as the services, the kit and the lobby
// screens use it: who is signed in, the connection's state, account linking
// and the shell it toasts on. The connection (src/net) implements it, so
// nothing below net includes the net layer.
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

#include "services/server_link.h"

namespace zbk {

class AppShell;
class SocketFactory;

class PlayerConnection : public ServerLink {
 public:
  enum Status { OFFLINE = 0, CONNECTING = 1, ONLINE = 2, RECONNECTING = 3 };

  virtual Status status() const = 0;
  // Calls `fn` with the new status on every change, for as long as `context` lives.
  virtual void listen_status(QObject* context, std::function<void(int)> fn) = 0;
  virtual void connect_to_server(const QString& address = QString()) = 0;
  // Forgets the account on this device and signs in as a new guest.
  virtual void logout_account() = 0;

  // The signed-in player's id and session token; "" before the first welcome.
  virtual QString account_id() const = 0;
  virtual QString session_token() const = 0;
  // The match the server holds this player in; "" outside one.
  virtual QString current_match_id() const = 0;
  // The player's profile as the server last sent it.
  virtual QJsonObject player_profile() const = 0;
  // The version the hello reports.
  virtual QString app_version() const = 0;
  // Sends the name, country and skins the server shows of this player.
  virtual void send_profile() = 0;

  // Account linking: the next hello carries `ticket` and the welcome consumes
  // it; pending until then, dropped when the sign-in did not take.
  virtual void sign_in_with_ticket(const QString& ticket) = 0;
  virtual bool ticket_pending() const = 0;
  virtual void drop_ticket() = 0;

  // The shell the connection toasts on; null before the shell starts.
  virtual AppShell* shell() const = 0;
  // Where the connection's own sockets come from.
  virtual SocketFactory* socket_factory() const = 0;
};

}  // namespace zbk
