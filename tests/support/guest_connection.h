// A guest's connection over its own store that keeps every message it
// receives, for tests that play against the real server beside the client.
#pragma once

#include <memory>

#include "support/message_inbox.h"
#include "support/test_connection.h"

namespace zbk::test {

struct GuestConnection : MessageInbox {
  explicit GuestConnection(const QString& folder)
      : settings(loaded_settings(folder, nullptr)),
        net(std::make_unique<NetworkManager>(quiet_connection(settings.get(), nullptr))) {
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
  }

  std::unique_ptr<Settings> settings;
  std::unique_ptr<NetworkManager> net;
};

}  // namespace zbk::test
