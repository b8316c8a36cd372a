#pragma once
// The real screen against the real server process: two guests of their own
// data folders, real time for the sockets and the server, one screen frame
// per turn of the loop.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "game/screen/screen_fixture.h"
#include "net/network_manager.h"
#include "support/guest_connection.h"
#include "support/server_process.h"

namespace zbk::test {

class LiveScreenFixture : public ScreenFixture {
 protected:
  bool run_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      spin_events(5);
      for (GuestConnection* g : {me.get(), other.get()}) g->net->tick();
      step();
      if (done()) return true;
    }
    return done();
  }

  // Starts the server on a data folder of its own and brings both guests online.
  bool bring_up(ServerProcess& server) {
    data = folders.path() + "/server";
    QDir().mkpath(data);
    if (!server.start(data)) return false;
    me = std::make_unique<GuestConnection>(folders.path() + "/me");
    other = std::make_unique<GuestConnection>(folders.path() + "/other");
    for (GuestConnection* g : {me.get(), other.get()}) g->net->connect_to_server(server.url());
    return run_until([&] { return me->net->is_online() && other->net->is_online(); }, 20000);
  }

  QTemporaryDir folders;
  QString data;
  std::unique_ptr<GuestConnection> me, other;
};

}  // namespace zbk::test
