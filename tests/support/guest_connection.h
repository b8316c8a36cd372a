// A guest's connection over its own store that keeps every message it
// receives, for tests that play against the real server beside the client.
#pragma once

#include <QJsonObject>
#include <QList>
#include <memory>

#include "support/test_connection.h"

namespace zbk::test {

struct GuestConnection {
  explicit GuestConnection(const QString& folder)
      : settings(loaded_settings(folder, nullptr)),
        net(std::make_unique<NetworkManager>(quiet_connection(settings.get(), nullptr))) {
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
  }
  int count(const QString& type) const {
    int n = 0;
    for (const QJsonObject& m : inbox) n += m.value("type").toString() == type;
    return n;
  }
  QJsonObject last(const QString& type) const {
    for (auto it = inbox.crbegin(); it != inbox.crend(); ++it)
      if (it->value("type").toString() == type) return *it;
    return {};
  }

  std::unique_ptr<Settings> settings;
  std::unique_ptr<NetworkManager> net;
  QList<QJsonObject> inbox;
};

}  // namespace zbk::test
