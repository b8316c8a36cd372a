/*
 * Builds a running server and a full client around it in one call, `bring_up()`, and then lets a
 * test move both with `run_until()`. The key, the items and the live-ops entries are handed to
 * both sides before anything connects. Each message the client receives is added to `inbox`, which
 * `received()` and `last_received()` search. `TearDown()` takes the client apart again, users
 * before the services they point to.
 */
#pragma once
// The whole client (App, catalogue, connection, cosmetics) against the real
// server process, which a back-end stand-in feeds the same items and live-ops
// entries as the client's published catalogue. Live screen tests start here.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "kit/icon_button.h"
#include "net/network_manager.h"
#include "server/linked_server.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "support/fake_backend.h"
#include "support/server_process.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {

// Nothing starts by itself: a test calls `bring_up()` with its own items. The assertions in there
// end that method alone, so a test should check for a fatal failure after the call before it goes
// on.
class LiveClientFixture : public ShellFixture {
 protected:
  void TearDown() override {
    ShellFixture::TearDown();
    app = nullptr;
    // The global instances are cleared before the objects behind them go. `cosmetics` holds a
    // pointer to `net`, and `net` one to `content`, which gives the order of the resets.
    CosmeticsManager::set_instance(nullptr);
    RemoteContent::set_instance(nullptr);
    cosmetics.reset();
    net.reset();
    content.reset();
  }

  // The server with its first pull in, then the client online with its first inventory.
  void bring_up(const QJsonArray& items, const QJsonArray& liveops) {
    // The server reads the key from this file and the backend is given the same `KEY`, so the two
    // have to match for the pull to work.
    const QString key_file = folders.filePath("admin.key");
    ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
    backend.set_server_key(KEY);
    backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "live-e2e"}, {"values", QJsonObject()}}},
                                        {"items", items},
                                        {"liveops", liveops}});
    ASSERT_TRUE(server.start(folders.filePath("server"), backend.url(), key_file)) << server.output();
    // The cache file appearing is the sign that the first pull has arrived. Connecting earlier
    // could meet a server that does not know the items yet.
    ASSERT_TRUE(run_until([&] { return QFile::exists(folders.filePath("server/admin_sync_cache.json")); }, 20000))
        << server.output();
    const QString published = folders.filePath("catalog.json");
    ASSERT_TRUE(
        write_file_atomic(published, QJsonDocument(QJsonObject{{"catalog", QJsonObject{{"version", 1},
                                                                                       {"policy", "ADMIN_ONLY_V1"},
                                                                                       {"source", "test"},
                                                                                       {"items", items},
                                                                                       {"events", liveops}}},
                                                               {"assets", QJsonObject()}})
                                         .toJson()));
    // A development build, which may speak plain ws:// to the loopback server.
    QDir().mkpath(folders.filePath("me"));
    SettingsOptions so;
    so.folder = folders.filePath("me");
    so.build = BuildInfo::development();
    me = std::make_unique<Settings>(so);
    me->load_settings();
    me->set_config(config.get());
    RemoteContentOptions ro;
    ro.folder = folders.filePath("content");
    ro.bundled_path = published;
    ro.settings = me.get();
    ro.config = config.get();
    ro.background_loading = false;
    content = std::make_unique<RemoteContent>(ro);
    RemoteContent::set_instance(content.get());
    content->start();
    // From the settings on, each options struct takes raw pointers to objects made before it, so
    // this order of creation cannot be changed freely.
    NetworkManagerOptions o;
    o.settings = me.get();
    o.log = [](const QString&) {};
    o.services.content = content.get();
    net = std::make_unique<NetworkManager>(o);
    // Connected before `connect_to_server()`, so the first messages are collected too.
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    CosmeticsManagerOptions co;
    co.settings = me.get();
    co.config = config.get();
    co.network = net.get();
    cosmetics = std::make_unique<CosmeticsManager>(co);
    CosmeticsManager::set_instance(cosmetics.get());
    AppOptions ao = options();
    ao.settings = me.get();
    ao.net = net.get();
    ao.screens.content = content.get();
    ao.screens.cosmetics = cosmetics.get();
    app = tree.root()->add_child(std::make_unique<App>(ao));
    net->connect_to_server(server.url());
    // Being online is not enough: the inventory arrives as a message of its own, and the tests
    // start from it.
    ASSERT_TRUE(run_until([&] { return net->is_online() && received("inventory") > 0; }, 20000)) << server.output();
  }

  // Sockets, the stand-in and the tree move until `done` holds, about a frame each 5 ms (so
  // toasts and tweens keep a person's pace); `also` runs once a turn.
  bool run_until(const std::function<bool()>& done, int ms, const std::function<void()>& also = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      spin_events(5);
      // `net` is still null while `bring_up()` waits for the server's first pull.
      if (net) net->tick();
      if (also) also();
      step();
      if (done()) return true;
    }
    // One last look after the time is up. With `ms` at 0 no turn runs and this is the whole
    // answer.
    return done();
  }
  int received(const QString& type) const {
    int n = 0;
    for (const QJsonObject& m : inbox) n += m.value("type").toString() == type;
    return n;
  }
  // Searches from the newest message back and gives an empty object when there is none of that
  // type.
  QJsonObject last_received(const QString& type) const {
    for (qsizetype i = inbox.size() - 1; i >= 0; --i)
      if (inbox[i].value("type").toString() == type) return inbox[i];
    return {};
  }
  // A shown button of that caption, enabled or not.
  static ui::IconButton* shown_button(rt::Node* n, const QString& text) {
    if (!n || n->is_queued_for_deletion()) return nullptr;
    // A hidden control ends the search for its whole branch, so a button inside a closed panel is
    // not found.
    if (auto* c = qobject_cast<rt::Control*>(n); c && !c->is_visible_in_tree()) return nullptr;
    // Captions may carry leading spaces, so they are trimmed before the comparison.
    if (auto* b = qobject_cast<ui::IconButton*>(n); b && b->text().trimmed() == text) return b;
    for (rt::Node* c : n->children())
      if (ui::IconButton* found = shown_button(c, text)) return found;
    return nullptr;
  }

  static constexpr char KEY[] = "live-client-key-5c1";
  FakeBackend backend;
  LinkedServer server;
  QTemporaryDir folders;
  // Declared before the services that point to it, so it is destroyed after them and needs no
  // reset in `TearDown()`.
  std::unique_ptr<Settings> me;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<CosmeticsManager> cosmetics;
  QList<QJsonObject> inbox;
};

}  // namespace zbk::test
