// The cosmetics service against the real server process on a loopback port:
// equipping sends the profile, the server keeps the built-in ids it knows, and
// the welcome of the next sign-in brings the same skins back without turning
// an automatic skin into the player's own choice.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "net/network_manager.h"
#include "services/cosmetics_manager.h"
#include "support/message_inbox.h"
#include "support/server_process.h"
#include "support/test_connection.h"

namespace zbk::test {
namespace {

class CosmeticsLive : public ::testing::Test, public MessageInbox {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
    const QString data = folders.path() + "/server";
    QDir().mkpath(data);
    ASSERT_TRUE(server.start(data));
    settings = loaded_settings(folders.path() + "/me", nullptr);
    CosmeticsManagerOptions o;
    o.settings = settings.get();
    cosmetics = std::make_unique<CosmeticsManager>(o);
  }
  void TearDown() override {
    if (cosmetics) cosmetics->set_connection(nullptr);
  }

  // A fresh connection over the same settings: a new sign-in of the same player.
  void sign_in() {
    cosmetics->set_connection(nullptr);
    net.reset();
    inbox.clear();
    NetworkManagerOptions no = quiet_connection(settings.get(), nullptr);
    no.services.cosmetics = cosmetics.get();
    net = std::make_unique<NetworkManager>(no);
    cosmetics->set_connection(net.get());
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return net->is_online() && count("welcome") > 0; }, 20000));
  }
  bool run_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      spin_events(5);
      net->tick();
      if (done()) return true;
    }
    return done();
  }
  QString setting(const QString& key) const { return settings->get_value(key).toString(); }
  bool flag(const QString& key) const { return settings->get_value(key).toBool(); }

  QTemporaryDir folders;
  ServerProcess server;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<CosmeticsManager> cosmetics;
  std::unique_ptr<NetworkManager> net;
};

TEST_F(CosmeticsLive, TheServerKeepsClassicAndPackagedIdsAndDropsAnUnknownOne) {
  sign_in();
  ASSERT_TRUE(cosmetics->dice_ids().contains("ruby"));
  cosmetics->select("dice", "ruby");
  cosmetics->select("board", "no_such_board");
  ASSERT_TRUE(run_until([&] { return count("profile") >= 2; }, 10000));
  const QJsonObject skins = last("profile").value("profile").toObject().value("skins").toObject();
  EXPECT_EQ(skins.value("piece").toString(), "classic");
  EXPECT_EQ(skins.value("dice").toString(), "ruby");
  EXPECT_FALSE(skins.contains("board")) << "an id the server does not know is dropped";
}

TEST_F(CosmeticsLive, TheWelcomeBringsTheEquippedSkinsAndKeepsTheLocalFlagsOfTheSameIds) {
  // The first hello reports "classic" for the board, and the welcome brings it back: no choice.
  sign_in();
  EXPECT_EQ(last("welcome").value("profile").toObject().value("skins").toObject().value("board").toString(), "classic");
  EXPECT_FALSE(flag("skin_choice_board")) << "a basic skin must stay replaceable";

  cosmetics->select("dice", "night");
  cosmetics->select("piece", "wood");
  ASSERT_TRUE(run_until([&] { return count("profile") >= 2; }, 10000));
  EXPECT_FALSE(flag("profile_pending"));
  // Meanwhile this device holds another piece it never chose. A returning
  // player's hello carries no skins, so the account's come back unchanged.
  settings->set_value("skin_piece", "neon");
  settings->set_value("skin_choice_piece", false);

  sign_in();
  const QJsonObject skins = last("welcome").value("profile").toObject().value("skins").toObject();
  EXPECT_EQ(skins.value("dice").toString(), "night");
  EXPECT_EQ(skins.value("piece").toString(), "wood");
  EXPECT_EQ(skins.value("board").toString(), "classic");
  EXPECT_EQ(setting("skin_board"), "classic");
  EXPECT_FALSE(flag("skin_choice_board"));
  EXPECT_EQ(setting("skin_dice"), "night");
  EXPECT_TRUE(flag("skin_choice_dice"));
  EXPECT_EQ(setting("skin_piece"), "wood");
  EXPECT_TRUE(flag("skin_choice_piece")) << "the account's own, other id";
  EXPECT_FALSE(flag("skin_base_piece"));
  EXPECT_EQ(cosmetics->my_skins().value("dice").toString(), "night");
}

}  // namespace
}  // namespace zbk::test
