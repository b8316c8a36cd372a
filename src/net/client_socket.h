#pragma once
// The Qt WebSockets sockets of the connection; the socket interfaces belong
// to the services, which open sockets of their own (the connection test).
#include <QString>
#include <functional>
#include <memory>

#include "services/client_socket.h"

namespace zbk {

// Qt WebSockets, with 1 MiB receive and send limits and no keep-alive pings
// of its own (the connection pings by itself).
class WebSocketFactory final : public SocketFactory {
 public:
  static constexpr int BUFFER_BYTES = 1048576;
  std::unique_ptr<ClientSocket> open(const QString& url, int* error) override;
  // Told when a socket it opened has something for its poller.
  std::function<void()> activity;
};

}  // namespace zbk
