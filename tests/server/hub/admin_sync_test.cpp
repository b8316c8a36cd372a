// The back-end link against the loopback stand-in, on the hub's stepped clock:
// what an accepted bootstrap changes and what a key it stops sending returns
// to, replies refused whole, failures that keep the values, the cache at the
// next start, the back end's clock, the post rhythm and the version gate.
#include "server/hub/admin_sync.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/atomic_file.h"
#include "server/hub/catalog_core.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/server_harness.h"
#include "support/fake_backend.h"

namespace zbk::test {
namespace {

// Runs a hub's back-end link against a local fake and checks what a reply leaves behind: config
// values, items, version policy, clock offset, error text and cache file. The fixture gives the
// hub and the fake one stepped clock, so pulls, posts and time-outs come when a test advances it.
// A test sets the reply first, then calls start() or next_pull(), which wait until the pull has
// finished and taken effect; setting it later would test the previous reply. The key is given to
// the fake and written to the hub's key file, so requests are accepted unless a test changes one
// side.
constexpr char KEY[] = "srv-key-7f3a";

QJsonObject bootstrap(const QJsonObject& values, const QJsonObject& extra = {}) {
  QJsonObject o{
      {"config", QJsonObject{{"version", "cfg-12"}, {"rules_version", "rules-3"}, {"values", values}}},
      {"items", QJsonArray{QJsonObject{{"id", "piece_gold"}, {"category", "PIECE_SKIN"}, {"obtain", "FREE"}}}},
      {"catalog_source", "admin-7"},
      {"version_policy", QJsonObject{{"retire", QJsonObject{{"0.4.27", 1000.0}}}}},
      {"testers", QJsonArray{"install-tester"}}};
  // Inserting replaces a top-level key whole and merges nothing inside it. Passing an empty
  // "items" list, for example, removes piece_gold from the reply.
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

class AdminSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(backend.listening());
    backend.set_server_key(KEY);
    key_file = h.tmp.path() + "/admin.key";
    // The key file ends in a newline while the fake knows the bare key, so the hub has to trim
    // what it reads. The header check in the first test relies on this.
    ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
  }

  void start(const QString& url = QString()) {
    // A long time-out, so only the time-out case ever reaches it.
    h.config({{"admin_timeout_seconds", 60}});
    // An empty address means the fake. The cache test passes another one to start the hub against
    // a port with no back end.
    ASSERT_EQ(h.start({"--admin-url=" + (url.isEmpty() ? backend.url() : url), "--admin-key-file=" + key_file}),
              server::StartResult::OK);
    settle();
  }
  server::AdminSync& admin() { return h.server->admin(); }
  // Steps frames until the request under way has finished and taken effect.
  void settle() {
    ASSERT_TRUE(h.run_until([&] { return !admin().pull_in_flight(); }, 2000));
    // One more frame after the request ends, so that its outcome is applied before a test reads
    // the state.
    h.step(1);
  }
  // The next 30 s pull, answered.
  void next_pull() {
    h.step(30000);
    settle();
  }
  // A missing file gives an empty array, so the isEmpty() checks in the tests also tell whether a
  // cache was written at all.
  QByteArray cache() {
    QByteArray b;
    read_file(h.data + "/admin_sync_cache.json", &b);
    return b;
  }

  ServerHarness h;
  // Declared after the harness because it is built from the harness's clock; members are
  // initialised in declaration order and destroyed in reverse, so the clock outlives it.
  FakeBackend backend{&h.clock};
  QString key_file;
};

TEST_F(AdminSyncTest, AKeyTheBackEndStopsSendingReturnsToItsBaseValue) {
  backend.serve_bootstrap(bootstrap({{"matchmaking.turn_time_seconds", 7},
                                     {"economy.starting_balance", 2500},
                                     {"collections.owned_only", true},
                                     {"launch.unknown_key_is_ignored", 1}}));
  start();
  // The reply contains a key the hub does not know, and the empty error shows that such a key does
  // not spoil the rest.
  ASSERT_EQ(admin().last_error(), "");
  EXPECT_GT(admin().last_ok_unix(), 0);
  const auto pulls = backend.requests_to(FakeBackend::SERVER_BOOTSTRAP);
  ASSERT_EQ(pulls.size(), 1u);
  EXPECT_EQ(pulls[0].method, "GET");
  EXPECT_EQ(pulls[0].header("X-Server-Key"), KEY);
  EXPECT_EQ(pulls[0].header("Accept"), "application/json");

  // The back end's dotted keys arrive under other names and in different places: the turn time and
  // the collections flag in the config, the starting balance in the store's economy.
  EXPECT_EQ(h.server->config().real("turn_time_seconds", 0), 7.0);
  EXPECT_EQ(h.server->store().economy().starting_balance, 2500);
  EXPECT_TRUE(h.server->config().boolean("collections_owned_only", false));
  EXPECT_EQ(admin().config_version(), "cfg-12");
  EXPECT_EQ(admin().rules_version(), "rules-3");
  EXPECT_EQ(admin().catalog_source(), "admin-7");
  EXPECT_TRUE(admin().items().contains("piece_gold"));
  EXPECT_TRUE(admin().is_tester(QJsonObject{{"install_id", "install-tester"}}));
  EXPECT_FALSE(cache().isEmpty());
  EXPECT_EQ(QFileInfo(h.data + "/admin_sync_cache.json").permissions() & QFileDevice::ReadOther, 0);

  // A match started now takes the synchronised turn time.
  QJsonObject wa, wb;
  auto a = h.login("turn-a", &wa);
  auto b = h.login("turn-b", &wb);
  const server::ServerMatch* m =
      h.server->matches().start_match({wa.value("player_id").toString(), wb.value("player_id").toString()},
                                      QJsonObject{{"players", 2}, {"pieces", 1}}, "online", 100);
  ASSERT_NE(m, nullptr);
  // The config holds seconds and the match milliseconds: 7 becomes 7000.
  EXPECT_EQ(m->turn_ms, 7000);

  // The empty item list must be sent explicitly, because the helper otherwise includes piece_gold
  // and the last check would fail.
  backend.serve_bootstrap(bootstrap({}, {{"items", QJsonArray{}}}));
  next_pull();
  ASSERT_EQ(admin().last_error(), "");
  EXPECT_EQ(h.server->config().real("turn_time_seconds", 0), 20.0);
  EXPECT_EQ(h.server->store().economy().starting_balance, 1000);
  // Unlike the turn time and the starting balance, which go back to 20 and 1000, this key has no
  // base value. It has to disappear, not stay behind as false.
  EXPECT_FALSE(h.server->config().contains("collections_owned_only"));
  EXPECT_TRUE(admin().items().isEmpty());
}

TEST_F(AdminSyncTest, AReplyWithSearchTimesRunningBackwardsIsRejectedWhole) {
  backend.serve_bootstrap(bootstrap({{"matchmaking.turn_time_seconds", 7}}));
  start();
  const QByteArray cached = cache();
  ASSERT_FALSE(cached.isEmpty());

  // Only the search times are at fault, with the initial 80 above the maximum 30. The turn time of
  // 9, the item, the policy and the clock would be acceptable alone, so each would show if the
  // reply were applied in part.
  QJsonObject bad = bootstrap({{"matchmaking.turn_time_seconds", 9},
                               {"matchmaking.initial_search_seconds", 80},
                               {"matchmaking.maximum_search_seconds", 30}},
                              {{"items", QJsonArray{QJsonObject{{"id", "dice_new"}}}},
                               {"version_policy", QJsonObject{{"retire", QJsonObject{{"9.9.9", 1.0}}}}},
                               {"server_time", h.clock.unix_time() + 5000}});
  backend.serve_bootstrap(bad);
  next_pull();
  EXPECT_TRUE(admin().last_error().startsWith("config do Admin rejeitada: ")) << admin().last_error().toStdString();
  EXPECT_TRUE(h.logs.contains(admin().last_error()));
  EXPECT_EQ(h.server->config().real("turn_time_seconds", 0), 7.0);
  EXPECT_TRUE(admin().items().contains("piece_gold"));
  EXPECT_FALSE(admin().items().contains("dice_new"));
  // If the new policy had been taken, 1.0.0 would fall under 9.9.9 and give 1.0. The policy still
  // in force ends at 0.4.27, so the answer is -1, meaning no retirement.
  EXPECT_EQ(admin().retire_at("1.0.0"), -1) << "the policy of the rejected reply is not taken";
  // The rejected reply's clock is 5000 s ahead, so a tolerance of one second is enough to show
  // that it was ignored.
  EXPECT_NEAR(admin().now(), h.clock.unix_time(), 1.0);
  EXPECT_EQ(cache(), cached);
}

TEST_F(AdminSyncTest, FailuresSetTheErrorAndKeepTheValues) {
  backend.serve_bootstrap(bootstrap({{"matchmaking.turn_time_seconds", 7}}));
  start();
  const QByteArray cached = cache();
  // Rows that carry a JSON object use a valid bootstrap without values. Applying it by mistake
  // would return the turn time to 20, so the unchanged 7 shows that the status was checked before
  // the body.
  struct Case {
    const char* name;
    FakeBackend::Reply reply;
    QString expected;  // the error's text, or its end for transport failures
    QString wrong_key;
  } cases[] = {
      {"wrong key", FakeBackend::Reply::json(bootstrap({})), "/403)", "other-key"},
      {"status 500", FakeBackend::Reply::json(bootstrap({}), 500), "/500)", ""},
      {"not JSON", FakeBackend::Reply::text("<html>oops</html>"), "resposta inválida", ""},
      {"a JSON array", FakeBackend::Reply::text("[1, 2]"), "resposta inválida", ""},
  };
  for (const Case& c : cases) {
    // The wrong key is set on the fake, not on the hub, so the hub keeps sending its usual key and
    // is refused with 403.
    backend.set_server_key(c.wrong_key.isEmpty() ? QByteArray(KEY) : c.wrong_key.toUtf8());
    backend.script(FakeBackend::SERVER_BOOTSTRAP, c.reply);
    next_pull();
    EXPECT_TRUE(admin().last_error().endsWith(c.expected)) << c.name << ": " << admin().last_error().toStdString();
    // A leading slash marks the rows that fail by HTTP status. Their message also has a fixed
    // start; the parse failures have their own text.
    if (c.expected.startsWith('/')) {
      EXPECT_TRUE(admin().last_error().startsWith("Admin indisponível (")) << c.name;
    }
    EXPECT_EQ(h.server->config().real("turn_time_seconds", 0), 7.0) << c.name;
    EXPECT_TRUE(admin().items().contains("piece_gold")) << c.name;
    EXPECT_EQ(cache(), cached) << c.name;
  }

  // Nothing until the time-out: the pull is given up on the hub's clock, not real time.
  backend.set_server_key(KEY);
  FakeBackend::Reply stall = FakeBackend::Reply::json(bootstrap({}));
  stall.stall = true;
  backend.script(FakeBackend::SERVER_BOOTSTRAP, stall);
  h.step(30000);
  // The sixth request: one from the start, four from the table and now the stalled one. Waiting
  // for it makes sure the time-out is measured on a request that has really arrived.
  ASSERT_TRUE(h.run_until([&] { return backend.count(FakeBackend::SERVER_BOOTSTRAP) == 6; }, 2000));
  h.step(59000);
  // After 59 s the pull is still waiting, and the next second reaches the 60 s limit set in
  // start().
  EXPECT_TRUE(admin().pull_in_flight());
  h.step(1000);
  h.step(1);
  EXPECT_FALSE(admin().pull_in_flight());
  EXPECT_TRUE(admin().last_error().startsWith("Admin indisponível (")) << admin().last_error().toStdString();
  EXPECT_EQ(h.server->config().real("turn_time_seconds", 0), 7.0);

  // A good reply clears the error.
  backend.serve_bootstrap(bootstrap({}));
  next_pull();
  EXPECT_EQ(admin().last_error(), "");
  // This reply carries no turn time, so success shows twice: the error is cleared and the value
  // falls from 7 to the default 20.
  EXPECT_EQ(h.server->config().real("turn_time_seconds", 0), 20.0);
}

TEST_F(AdminSyncTest, TheCacheServesTheNextStartWhileTheBackEndIsDown) {
  backend.serve_bootstrap(bootstrap({{"matchmaking.turn_time_seconds", 7}}));
  start();
  const QByteArray cached = cache();
  ASSERT_FALSE(cached.isEmpty());
  // The first server must be gone before the next start, which opens the same data directory and
  // finds the cache there.
  h.server.reset();

  const QString down = QStringLiteral("http://127.0.0.1:%1").arg(ServerHarness::free_port());
  // start() also waits for the pull to the dead port to fail, so the checks below see cached
  // values that have survived a failure, not merely values loaded before it.
  start(down);
  EXPECT_EQ(h.server->config().real("turn_time_seconds", 0), 7.0);
  EXPECT_TRUE(admin().items().contains("piece_gold"));
  // The policy names 0.4.27, yet 0.4.20 gets its date too: a retirement also covers older
  // versions.
  EXPECT_EQ(admin().retire_at("0.4.20"), 1000.0);
  EXPECT_TRUE(admin().last_error().startsWith("Admin indisponível (")) << admin().last_error().toStdString();
  EXPECT_EQ(cache(), cached) << "applying the cache never writes it back";
}

TEST_F(AdminSyncTest, NowFollowsTheBackEndClock) {
  const double local = h.clock.unix_time();
  // The back end's clock is one day behind, far beyond the 2 s tolerance, so a hub that used its
  // local clock would fail clearly.
  backend.serve_bootstrap(bootstrap({}, {{"server_time", local - 86400.0}}));
  start();
  EXPECT_NEAR(admin().now(), local - 86400.0, 2.0);
  EXPECT_NEAR(h.server->admin_now(), admin().now(), 0.001);
  h.step(10000);
  // The back end's time is kept as an offset and not as a fixed moment, so ten seconds on the
  // local clock move it by ten as well.
  EXPECT_NEAR(admin().now(), local - 86400.0 + 10.0, 2.0);
  // A reply without a clock keeps the offset.
  backend.serve_bootstrap(bootstrap({}));
  next_pull();
  // The offset is compared here, not the time, because the pull has advanced the clock by another
  // 30 s.
  EXPECT_NEAR(admin().server_time_offset(), -86400.0, 2.0);
}

TEST_F(AdminSyncTest, PostsLeaveAtMostEveryFifteenSecondsWithOneInFlight) {
  backend.serve_bootstrap(bootstrap({}));
  FakeBackend::Reply held;
  held.stall = true;
  // Scripted before the start so that the first post to leave is held open, whenever that happens.
  backend.script(FakeBackend::SERVER_LAUNCH, held);
  start();
  // The hub posts the launch programme's snapshot; without a snapshot nothing is posted.
  admin().set_launch_snapshot(nullptr);
  // Longer than the 15 s rhythm, so a post would have left by now if one were sent without a
  // snapshot.
  h.step(20000);
  EXPECT_EQ(backend.count(FakeBackend::SERVER_LAUNCH), 0);

  int snapshots = 0;
  // The counter goes into the body, so the text of the first post shows that it was made from the
  // first snapshot taken.
  admin().set_launch_snapshot([&] {
    ++snapshots;
    return QJsonObject{{"players_online", snapshots}};
  });
  h.step(1);
  ASSERT_TRUE(h.run_until([&] { return backend.count(FakeBackend::SERVER_LAUNCH) == 1; }));
  const auto first = backend.requests_to(FakeBackend::SERVER_LAUNCH).front();
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.header("X-Server-Key"), KEY);
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_EQ(first.body, "{\"players_online\":1}");

  // The first is still under way: no second post however long it takes.
  for (int i = 0; i < 4; ++i) h.step(10000);
  // Forty seconds have passed, enough for two more posts at 15 s each, but the open one holds them
  // back.
  EXPECT_EQ(backend.count(FakeBackend::SERVER_LAUNCH), 1);
  EXPECT_TRUE(admin().post_in_flight());
  // Once it is answered, the next leaves at once, and then every 15 s.
  backend.script(FakeBackend::SERVER_LAUNCH, FakeBackend::Reply::json(QJsonObject{}));
  // The new reply is scripted before the release because the overdue post leaves at once and would
  // otherwise be held like the first.
  backend.release();
  ASSERT_TRUE(h.run_until([&] { return backend.count(FakeBackend::SERVER_LAUNCH) == 2; }));
  // Four steps of 5 s cover one 15 s interval but not two, which makes three posts in all: the
  // held one, the overdue one and one more. Waiting after each step keeps an open post from
  // delaying the next.
  for (int i = 0; i < 4; ++i) {
    h.step(5000);
    h.run_until([&] { return !admin().post_in_flight(); });
  }
  const auto posts = backend.requests_to(FakeBackend::SERVER_LAUNCH);
  ASSERT_EQ(posts.size(), 3u);
  for (size_t i = 1; i < posts.size(); ++i) EXPECT_GE(posts[i].at - posts[i - 1].at, 15.0) << i;
}

// A post whose text is made over frames leaves once its text is whole, with that text, and the
// next is begun only when the next post is due.
TEST_F(AdminSyncTest, APostMadeOverFramesLeavesWithItsWholeText) {
  backend.serve_bootstrap(bootstrap({}));
  backend.script(FakeBackend::SERVER_LAUNCH, FakeBackend::Reply::json(QJsonObject{}));
  start();
  int calls = 0;
  admin().set_launch_post([&](QByteArray* text) {
    // The callback appends a piece per call and returns true when the text is whole. Calls 1 to 4
    // add the opening with 1, then ",1" twice, then the closing brackets, which gives
    // {"rows":[1,1,1]}.
    text->append(++calls == 1 ? "{\"rows\":[1" : calls < 4 ? ",1" : "]}");
    return calls % 4 == 0;
  });
  h.step(15000);
  ASSERT_TRUE(h.run_until([&] { return backend.count(FakeBackend::SERVER_LAUNCH) == 1; }, 4000)) << calls << " calls";
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(backend.requests_to(FakeBackend::SERVER_LAUNCH).front().body, "{\"rows\":[1,1,1]}");
  h.step(1000);
  EXPECT_EQ(calls, 4) << "nothing is made before the next post is due";
}

TEST_F(AdminSyncTest, RetiredVersionsAreRefusedAtTheHelloAndClosed) {
  backend.serve_bootstrap(bootstrap({}, {{"version_policy", QJsonObject{{"retire", QJsonObject{{"0.4.27", 1.0}}}}}}));
  start();
  // The version named in the policy is retired, while an older one counts as outdated. The codes
  // differ, but message and close reason are the same.
  struct Case {
    const char* version;
    const char* code;
  } cases[] = {{"0.4.26", "client_outdated"}, {"0.4.27", "client_retired"}};
  int n = 0;
  for (const Case& c : cases) {
    // Connects without signing in, because these clients never receive a welcome and the test has
    // to send its own hello.
    auto ws = h.connect();
    QJsonObject hello_msg = hello(QStringLiteral("retired-%1").arg(n++));
    hello_msg.insert("client_version", c.version);
    ws->send(hello_msg);
    ASSERT_TRUE(h.run_until([&] { return ws->closed; }));
    const QJsonObject e = ws->take("error");
    EXPECT_EQ(e.value("code").toString(), c.code) << c.version;
    EXPECT_EQ(e.value("message").toString(), server::ServerVersions::RETIRED_MESSAGE) << c.version;
    EXPECT_EQ(ws->close_code, 1008) << c.version;
    EXPECT_EQ(ws->close_reason, "version retired") << c.version;
  }
  // A newer client signs in, and its launch record holds the version with its first sighting.
  auto ok = h.connect();
  QJsonObject hello_msg = hello("current");
  hello_msg.insert("client_version", "0.4.28");
  ok->send(hello_msg);
  ASSERT_TRUE(h.run_until([&] { return ok->count("welcome") > 0; }));
  const QString pid = ok->take("welcome").value("player_id").toString();
  const QJsonObject launch = h.server->store().find(pid)->value("launch").toObject();
  EXPECT_EQ(launch.value("app_version").toString(), "0.4.28");
  EXPECT_TRUE(launch.value("version_seen").toObject().contains("0.4.28"));
  EXPECT_TRUE(launch.value("referral_code").toString().contains(QRegularExpression("^P[0-9A-F]{12}$")));
  EXPECT_EQ(launch.value("activity_days").toArray().size(), 1);
}

TEST_F(AdminSyncTest, TheLaunchSectionFeedsTheLobbyAndAnOtherVersionIsDropped) {
  backend.serve_bootstrap(
      bootstrap({}, {{"launch", QJsonObject{{"version", 1},
                                            {"values", QJsonObject{{"launch.maintenance_mode", true},
                                                                   {"launch.maintenance_message", "Volta já."},
                                                                   {"matchmaking.maximum_search_seconds", 45}}}}}}));
  start();
  EXPECT_TRUE(h.server->launch().flag("maintenance_mode"));
  // A matchmaking key inside the launch section is not taken as a launch value, so the fallback of
  // 20 comes back and not the 45 that was sent.
  EXPECT_EQ(h.server->launch().number("ai_fill_wait_seconds", 20), 20);
  auto ws = h.login("maint");
  // Maintenance lets a player sign in, as the login above shows, and refuses the move to the queue
  // with the operator's message.
  ws->send(QJsonObject{{"type", "queue_join"}, {"players", 2}});
  ASSERT_TRUE(h.run_until([&] { return ws->count("error") > 0; }));
  const QJsonObject e = ws->take("error");
  EXPECT_EQ(e.value("code").toString(), "maintenance");
  EXPECT_EQ(e.value("message").toString(), "Volta já.");

  // The unsupported version still asks for maintenance. The flag turning false therefore shows
  // that the section was dropped whole, not that a new value was applied.
  backend.serve_bootstrap(bootstrap(
      {}, {{"launch", QJsonObject{{"version", 2}, {"values", QJsonObject{{"launch.maintenance_mode", true}}}}}}));
  next_pull();
  EXPECT_TRUE(admin().launch().isEmpty());
  EXPECT_FALSE(h.server->launch().flag("maintenance_mode"));
}

TEST(AdminSyncOptions, APlainAddressIsRefusedAndTheKeyIsNeverWritten) {
  ServerHarness h;
  h.config({});
  const QString secret = "s3cr3t-k3y-from-argv";
  // The hub still starts: a refused address only turns the link off. Plain HTTP to the local fake
  // is accepted in the other tests.
  ASSERT_EQ(h.start({"--admin-url=http://192.0.2.10:8080/", "--admin-key=" + secret}), server::StartResult::OK);
  EXPECT_FALSE(h.server->admin().enabled());
  EXPECT_EQ(h.server->admin().url(), "");
  EXPECT_EQ(h.server->admin().key(), secret) << "social tickets are still checked with it";
  int refusals = 0, warnings = 0;
  for (const QString& l : h.logs) {
    EXPECT_FALSE(l.contains(secret)) << l.toStdString();
    refusals += l.contains("admin_url recusado");
    warnings += l.contains("--admin-key-file=");
  }
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(warnings, 1);
  // Goes past the 30 s pull period and then forces a save, so that whatever the hub would write is
  // on disk before the files are searched for the key.
  h.step(31000);
  h.server->store().save_now();
  for (const QFileInfo& f : QDir(h.data).entryInfoList(QDir::Files)) {
    QByteArray bytes;
    read_file(f.filePath(), &bytes);
    EXPECT_FALSE(bytes.contains(secret.toUtf8())) << f.fileName().toStdString();
  }
}

}  // namespace
}  // namespace zbk::test
