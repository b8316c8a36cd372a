// The friend button against a game server stand-in on a loopback port: the
// request on the wire with the connection's sequence number, the button marked
// as sent and the toast; and what a "player_info" reply does to a button.
#include "kit/friend_button.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "net/network_manager.h"
#include "screen_fixture.h"
#include "services/settings.h"
#include "support/server_process.h"
#include "support/test_connection.h"
#include "support/ws_stand_in.h"

namespace zbk::ui {
namespace {

using testing::Look;
using testing::RecordingShell;
using testing::ScreenStage;
using testing::WsStandIn;

class FriendButtonOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    settings = test::loaded_settings(dir.path(), &clock);
    net = std::make_unique<NetworkManager>(test::quiet_connection(settings.get(), &clock));
    net->app = &shell;
    net->connect_to_server(server.url());
    ASSERT_TRUE(pump_until([this] { return net->is_online(); }));
  }
  // Frames on a still clock until cond holds; false after 10 s of real time
  // (the sockets' traffic is the only thing waited for).
  bool pump_until(const std::function<bool()>& cond) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > 10000) return false;
      test::spin_events(2);
      net->tick(clock.monotonic_ms());
    }
    return true;
  }

  Look look;
  WsStandIn server;
  QTemporaryDir dir;
  ManualClock clock;
  RecordingShell shell;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<NetworkManager> net;
  ScreenStage stage;
};

TEST_F(FriendButtonOnline, APressSendsTheRequestWithTheNextSeqAndMarksTheButtonAsSent) {
  auto owned = FriendButton::make(QStringLiteral("48213377"), net.get());
  EXPECT_EQ(owned->icon_name(), QStringLiteral("user_plus"));
  EXPECT_EQ(owned->text(), QString());
  EXPECT_EQ(owned->tooltip_text(), QStringLiteral("Adicionar como amigo"));
  EXPECT_GE(owned->custom_minimum_size().width(), 84);
  EXPECT_DOUBLE_EQ(owned->custom_minimum_size().height(), 64);
  IconButton* button = stage.put(std::move(owned));

  stage.press(button);
  ASSERT_TRUE(pump_until([this] { return !server.of_type("friend_request").isEmpty(); }));
  const QList<QJsonObject> sent = server.of_type("friend_request");
  // The highest number the connection gave before it (frames arrive in order).
  qint64 highest = 0;
  for (const QJsonObject& m : server.received) {
    if (m.value("type") == QLatin1String("friend_request")) break;
    highest = std::max<qint64>(highest, m.value("seq").toInteger());
  }
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].value("type").toString(), "friend_request");
  EXPECT_EQ(sent[0].value("player_id").toString(), "48213377");
  EXPECT_EQ(sent[0].value("seq").toInteger(), highest + 1);

  EXPECT_TRUE(button->disabled());
  EXPECT_EQ(button->tooltip_text(), QStringLiteral("Pedido de amizade enviado"));
  EXPECT_NEAR(button->modulate().alphaF(), 0.55, 0.005);
  EXPECT_EQ(shell.calls, QStringList{"toast Pedido de amizade enviado"});

  // Disabled: a second press sends nothing more. A ping sent after it
  // arrives after anything the press would have sent.
  stage.press(button);
  const qsizetype pings = server.of_type("ping").size();
  clock.advance_ms(NetworkManager::PING_EVERY_MS + 1);
  ASSERT_TRUE(pump_until([&] { return server.of_type("ping").size() > pings; }));
  EXPECT_EQ(server.of_type("friend_request").size(), 1);
}

TEST(FriendButtonApply, FollowsThePlayerInfoReply) {
  Look look;
  struct Case {
    const char* name;
    QJsonObject info;
    bool visible;
    bool sent;
  };
  const Case cases[] = {
      {"neither", {{"type", "player_info"}}, true, false},
      {"requested", {{"friend", false}, {"requested", true}}, true, true},
      {"friend", {{"friend", true}}, false, false},
      {"friend and requested: hidden", {{"friend", true}, {"requested", true}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenStage stage;
    IconButton* b = stage.put(FriendButton::make("P1", nullptr));
    FriendButton::apply(QPointer<IconButton>(b), c.info);
    EXPECT_EQ(b->is_visible(), c.visible);
    EXPECT_EQ(b->disabled(), c.sent);
    EXPECT_EQ(b->tooltip_text(),
              c.sent ? QStringLiteral("Pedido de amizade enviado") : QStringLiteral("Adicionar como amigo"));
  }
}

TEST(FriendButtonApply, DoesNothingForAFreedButton) {
  Look look;
  QPointer<IconButton> gone;
  {
    auto b = FriendButton::make("P1", nullptr);
    gone = b.get();
  }
  ASSERT_TRUE(gone.isNull());
  FriendButton::apply(gone, QJsonObject{{"friend", true}});
  FriendButton::apply(gone, QJsonObject{{"requested", true}});
}

}  // namespace
}  // namespace zbk::ui
