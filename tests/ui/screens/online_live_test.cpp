// The online screen against the real server process: the screen and a second
// connection join the same queue, the countdown shows, the match opens on the
// client's match screen, and a client restarted within the grace period is
// brought back into its seat; a private table's member with no table screen
// open is still brought into the match its host starts; a table made on the
// private-table screen is joined by code and started from its waiting room.
#include <QDir>
#include <QElapsedTimer>

#include "game/screen/game_screen.h"
#include "game/sources/net_match_source.h"
#include "kit/dialogs.h"
#include "net/network_manager.h"
#include "support/server_process.h"
#include "ui/screens/common/stake_picker.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/screens/online/online_screen.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

// Holds a real server process, the client under test (app, net, me) and a scripted peer whose
// received messages are kept in peer_inbox. The tests drive the client through its screens or its
// connection, the peer through raw messages, and wait with run_until.
class OnlineLive : public ShellFixture {
 protected:
  void TearDown() override {
    // The base tear-down comes first, while net still exists, because the App was given a raw
    // pointer to it. The peer is reset here because its message handler writes to peer_inbox,
    // which is declared after it and would otherwise be destroyed before it.
    ShellFixture::TearDown();
    app = nullptr;
    net.reset();
    peer.reset();
  }
  // The connection keeps raw pointers to the store and the inbox, so both must outlive it. Without
  // an inbox, incoming messages are not recorded.
  std::unique_ptr<NetworkManager> connection(Settings* store, QList<QJsonObject>* inbox = nullptr) {
    NetworkManagerOptions o;
    o.settings = store;
    o.log = [](const QString&) {};
    auto n = std::make_unique<NetworkManager>(o);
    if (inbox)
      QObject::connect(n.get(), &NetworkManager::message, n.get(), [inbox](const QJsonObject& m) { *inbox << m; });
    return n;
  }
  // A store of a development build: it connects to the address it is given.
  static std::unique_ptr<Settings> store(const QString& folder) {
    // The folder is created first; each player has a separate one, so their settings don't mix.
    QDir().mkpath(folder);
    SettingsOptions so;
    so.folder = folder;
    so.build = BuildInfo::development();
    auto s = std::make_unique<Settings>(so);
    s->load_settings();
    return s;
  }
  // Used for the first start and for the restart. The tree owns the App and app is just a pointer
  // into it, so it must be cleared when the App is freed. The connection is opened after the App
  // is in the tree, so the App exists before a reply can arrive.
  App* start_client() {
    AppOptions o = options();
    o.settings = me.get();
    o.net = net.get();
    app = tree.root()->add_child(std::make_unique<App>(o));
    net->connect_to_server(server.url());
    return app;
  }
  // Real time for the sockets, one frame per turn.
  bool run_until(const std::function<bool()>& done, int ms) {
    // Each turn handles 5 ms of socket events, ticks the connections, runs a frame and then tests
    // the condition. net may be null, as it is while the client is away during the restart. A
    // condition that is always false turns this into a plain wait of ms milliseconds.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      spin_events(5);
      if (net) net->tick();
      if (peer) peer->tick();
      for (auto& n : extra) n->tick();
      step();
      if (done()) return true;
    }
    // One last check after the deadline, so a condition that has become true by then still counts.
    return done();
  }
  // The real server on a fresh folder, a peer connection and the client, both online.
  void bring_up() {
    // ASSERT_ macros return from this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    const QString data = folders.path() + "/server";
    QDir().mkpath(data);
    ASSERT_TRUE(server.start(data));
    me = store(folders.path() + "/me");
    peer_settings = store(folders.path() + "/peer");
    peer = connection(peer_settings.get(), &peer_inbox);
    peer->connect_to_server(server.url());
    net = connection(me.get());
    start_client();
    ASSERT_TRUE(run_until([&] { return net->is_online() && peer->is_online(); }, 20000));
  }
  // The inbox is not cleared during a test, so this counts from the peer's connection on. To
  // detect a new message, compare with a count taken earlier.
  int count(const QString& type) const {
    int n = 0;
    for (const QJsonObject& m : peer_inbox) n += m.value("type").toString() == type;
    return n;
  }
  // Used in failure messages, where a toast may tell why the screen refused an action.
  QStringList toasts() const {
    QStringList out;
    for (rt::Node* c : app->toast_layer->children()) out << c->get_meta("text").toString();
    return out;
  }
  // Null while there is no client or when another screen is on top, so waiting for non-null means
  // waiting for the match to open.
  GameScreen* match_screen() const { return app ? qobject_cast<GameScreen*>(app->top_screen()) : nullptr; }

  ServerProcess server;
  QTemporaryDir folders;
  // Each store is declared before the connection that points to it. Members are destroyed in
  // reverse order, so the connections go first; the same holds for extra_settings and extra.
  std::unique_ptr<Settings> me;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<Settings> peer_settings;
  std::unique_ptr<NetworkManager> peer;
  QList<QJsonObject> peer_inbox;
  std::vector<std::unique_ptr<Settings>> extra_settings;
  std::vector<std::unique_ptr<NetworkManager>> extra;
};

TEST_F(OnlineLive, AQueuedMatchOpensThroughTheScreenAndSurvivesARestart) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  // The peer and the client both stake coins in the queue below, so a fresh account must start
  // with some.
  ASSERT_GE(me->get_value("coins").toInteger(), 500) << "a new player can stake";

  app->open_screen("online", {{"players", 2}, {"pieces", 4}});
  run_until([] { return false; }, 200);
  auto* screen = qobject_cast<OnlineScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  // The first connection asks for the country over the screen: the button is pressed behind it.
  ASSERT_FALSE(screen->play_button()->disabled());
  emit screen->play_button()->pressed();
  // Checked straight after the press, without running a frame: the handler sets searching itself
  // instead of waiting for the server.
  ASSERT_TRUE(screen->searching) << toasts().join(" | ").toStdString();
  // The peer must ask for the same kind of match as the screen: two players, four pieces and the
  // stake the screen chose. It reads that stake from the screen rather than assuming a level.
  peer->send(QJsonObject{{"type", "queue_join"},
                         {"players", 2},
                         {"team", false},
                         {"pieces", 4},
                         {"competition", "ranked"},
                         {"stake", static_cast<qint64>(screen->stake)}});
  bool counted = false;
  ASSERT_TRUE(run_until(
      [&] {
        // Remembers a countdown seen on any turn, since the wait ends only when the match screen
        // is on top. It is sampled before that test, so the final turn counts too.
        counted = counted || (screen && screen->countdown_end > 0);
        return match_screen() != nullptr;
      },
      30000));
  EXPECT_TRUE(counted) << "the countdown showed before the start";
  auto* src = qobject_cast<NetMatchSource*>(match_screen()->source);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->mode, "online");
  // Copied out because the screen and its source are gone after the restart, when the id is
  // compared.
  const QString id = src->match_id;
  ASSERT_FALSE(id.isEmpty());
  // The peer's copy of the start may still be on its way when the client's arrives.
  EXPECT_TRUE(run_until([&] { return count("match_start") >= 1; }, 10000));

  // The client goes away and comes back within the grace period.
  app->queue_free();
  // The frame carries out the queued deletion. It has to come before net.reset(), because the App
  // still refers to that connection.
  step();
  app = nullptr;
  net.reset();
  // The server and the peer keep running for 300 ms with no client connected.
  run_until([] { return false; }, 300);
  // A new connection on the same store: the saved settings are what the restarted client shares
  // with the one that left.
  net = connection(me.get());
  start_client();
  // Nothing is pressed after the restart, so the match screen can open only because the server
  // brings the client back.
  ASSERT_TRUE(run_until([&] { return match_screen() != nullptr; }, 20000));
  auto* again = qobject_cast<NetMatchSource*>(match_screen()->source);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->match_id, id);
}

TEST_F(OnlineLive, TheCountLineShowsAPlayerWhoJoinedTheSameQueue) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  app->open_screen("online", {{"players", 2}, {"pieces", 4}});
  run_until([] { return false; }, 200);
  auto* screen = qobject_cast<OnlineScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  // The peer is already connected at this point, yet the line shows nobody: it counts players in
  // this queue, not connections.
  ASSERT_TRUE(run_until([&] { return screen->count_label()->text() == "Nenhum online · só jogadores IA"; }, 2000));
  peer->send(QJsonObject{{"type", "queue_join"},
                         {"players", 2},
                         {"team", false},
                         {"pieces", 4},
                         {"competition", "ranked"},
                         {"stake", static_cast<qint64>(screen->stake)}});
  // Waits for the server's answer to the join first, so that the 7 s below cover just the screen's
  // next question, with 2 s to spare.
  ASSERT_TRUE(run_until([&] { return count("queue_status") >= 1; }, 5000));
  // The set-up view asks again within 5 s of its last question.
  EXPECT_TRUE(run_until([&] { return screen->count_label()->text() == "● 1 online nesta mesa"; }, 7000))
      << screen->count_label()->text().toStdString();
}

TEST_F(OnlineLive, APrivateTableMemberWithoutTheTableScreenIsBroughtIntoTheStartedMatch) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());

  // The host opens a table; the client joins it by code and leaves no table screen behind.
  peer->send(QJsonObject{{"type", "room_create"}, {"entry", 0}, {"pieces", 3}, {"world_loop", false}});
  // Filled from the room updates sent to the host; with several in the inbox the last one wins.
  QString code;
  ASSERT_TRUE(run_until(
      [&] {
        for (const QJsonObject& m : peer_inbox)
          if (m.value("type").toString() == "room_update") code = m.value("room").toObject().value("code").toString();
        return !code.isEmpty();
      },
      20000));
  // Sent directly on the connection, bypassing the friends screen, so the client is a member with
  // no table on display.
  net->send(QJsonObject{{"type", "room_join"}, {"code", code}});
  // Creating the table has already produced an update, so the join is recognised by the count
  // growing beyond this value, not by an update merely being there.
  const int updates = count("room_update");
  ASSERT_TRUE(run_until([&] { return count("room_update") > updates; }, 20000)) << "the host saw the join";
  // Makes sure that the match screen awaited below is opened by the host's start and not by the
  // join.
  ASSERT_EQ(match_screen(), nullptr);
  peer->send(QJsonObject{{"type", "room_start"}});
  ASSERT_TRUE(run_until([&] { return match_screen() != nullptr; }, 30000));
  auto* src = qobject_cast<NetMatchSource*>(match_screen()->source);
  ASSERT_TRUE(src);
  EXPECT_FALSE(src->match_id.isEmpty());
  EXPECT_TRUE(run_until([&] { return count("match_start") >= 1; }, 10000));
}

TEST_F(OnlineLive, ATableMadeOnTheScreenIsJoinedByCodeAndStartedForBoth) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  app->open_screen("friends");
  run_until([] { return false; }, 200);
  auto* screen = qobject_cast<FriendsScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  // No stake: the wheel's first level.
  screen->picker()->select(0);
  // Gives the picker time to settle before entry is read from the screen.
  run_until([] { return false; }, 300);
  ASSERT_EQ(screen->entry, 0);
  emit qobject_cast<rt::BaseButton*>(find_control_by_text(screen, "CRIAR MESA"))->pressed();
  ASSERT_TRUE(run_until([&] { return screen->in_table(); }, 20000)) << toasts().join(" | ").toStdString();
  EXPECT_EQ(screen->room.value("entry").toInteger(), 0);
  EXPECT_TRUE(screen->is_host());
  const QString code = screen->code();
  EXPECT_EQ(code.size(), 5);
  peer->send(QJsonObject{{"type", "room_join"}, {"code", code}});
  // Two members are the host and the peer. Only then is the start button expected to be enabled.
  ASSERT_TRUE(run_until([&] { return screen->room.value("members").toArray().size() == 2; }, 20000));
  // The leading spaces are part of the button's text, so the comparison needs them.
  EXPECT_EQ(screen->start_button()->text(), "      INICIAR PARTIDA");
  EXPECT_FALSE(screen->start_button()->disabled());
  emit screen->start_button()->pressed();
  // The two sides get their start message over separate connections in no fixed order, so both are
  // awaited before the ids are compared.
  ASSERT_TRUE(run_until([&] { return match_screen() != nullptr && count("match_start") > 0; }, 30000));
  auto* src = qobject_cast<NetMatchSource*>(match_screen()->source);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->mode, "private");
  QString peer_match;
  for (const QJsonObject& m : peer_inbox) {
    if (m.value("type").toString() == "match_start") {
      EXPECT_EQ(m.value("mode").toString(), "private");
      peer_match = m.value("match_id").toString();
    }
  }
  EXPECT_EQ(src->match_id, peer_match) << "the client's match screen shows the match the friend plays";
  // The friends screen must drop its table once the match begins, or it would still show a waiting
  // room afterwards.
  EXPECT_FALSE(screen->in_table());
}

TEST_F(OnlineLive, ATeamTableWithThreeConnectedAsksBeforeStarting) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  // The store goes into its list before the connection takes its address. Growing the list later
  // moves the unique_ptr, not the Settings it points to, so the address stays valid.
  extra_settings.push_back(store(folders.path() + "/third"));
  extra.push_back(connection(extra_settings.back().get()));
  extra.back()->connect_to_server(server.url());
  ASSERT_TRUE(run_until([&] { return extra.back()->is_online(); }, 20000));
  // The value 22 selects the team table, as the check on the room's team flag below confirms.
  app->open_screen("friends", {{"players", 22}});
  run_until([] { return false; }, 200);
  auto* screen = qobject_cast<FriendsScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  screen->picker()->select(0);
  emit qobject_cast<rt::BaseButton*>(find_control_by_text(screen, "CRIAR MESA"))->pressed();
  ASSERT_TRUE(run_until([&] { return screen->in_table(); }, 20000)) << toasts().join(" | ").toStdString();
  EXPECT_TRUE(screen->room.value("team").toBool());
  peer->send(QJsonObject{{"type", "room_join"}, {"code", screen->code()}});
  extra.back()->send(QJsonObject{{"type", "room_join"}, {"code", screen->code()}});
  // The three are the host, the peer and the extra connection, one short of a full table of two
  // pairs.
  ASSERT_TRUE(run_until([&] { return FriendsScreen::ready_count(screen->room) == 3; }, 20000));
  EXPECT_EQ(screen->start_button()->text(), "      INICIAR COM 3");
  ASSERT_FALSE(screen->start_button()->disabled());
  emit screen->start_button()->pressed();
  // With three ready, pressing start opens a question at once instead of asking the server to
  // begin.
  ASSERT_TRUE(screen->three_dialog());
  EXPECT_NE(find_control_by_text(screen->three_dialog(), "COMEÇAR COM 3"), nullptr);
  // A match_start sent too early needs time to reach the peer; without this wait the zero count
  // would pass before such a message could arrive.
  run_until([] { return false; }, 300);
  EXPECT_EQ(count("match_start"), 0) << "nothing starts before the answer";
}

}  // namespace
}  // namespace zbk::test
