// Opening, keeping and re-opening the connection on a stepped clock.
#include <gtest/gtest.h>

#include "net/net_fixture.h"
#include "runtime/app_lifecycle.h"
#include "services/game_config.h"

namespace zbk::test {
namespace {

using S = NetworkManager;
const QString DEFAULT_URL = QString::fromLatin1(Settings::DEFAULT_SERVER_URL);
const QString FALLBACK_URL = QString::fromLatin1(Settings::FALLBACK_SERVER_URL);
const QString LOCAL = QStringLiteral("ws://127.0.0.1:9/ws");

class Connection : public NetFixture {
 protected:
  // Closes every new socket before it opens; returns the wait before each
  // next attempt, measured to the millisecond.
  QList<int64_t> waits_after_closes(int n) {
    // Every round leaves a fresh socket that is still connecting, so the next round can close it
    // in turn and the caller can go on with open_line().
    QList<int64_t> out;
    for (int i = 0; i < n; ++i) {
      line().close(1006);
      tick();
      const int before = sockets.count();
      int64_t waited = 0;
      // The bound turns a retry that doesn't come into a wrong number in the list instead of a
      // hang.
      while (sockets.count() == before && waited < 600000) {
        step(1);
        waited += 1;
      }
      out << waited;
    }
    return out;
  }
};

TEST_F(Connection, ClosesInARowBackOffDoublingUpToTheCapAndAWelcomeResetsIt) {
  start(BuildInfo::development());
  net->connect_to_server(LOCAL);
  // The fifth wait stays at 8 s where doubling would give 16.
  EXPECT_EQ(waits_after_closes(5), (QList<int64_t>{1000, 2000, 4000, 8000, 8000}));
  open_line();
  welcome();
  EXPECT_EQ(waits_after_closes(2), (QList<int64_t>{1000, 2000}));
  EXPECT_EQ(sockets.urls.count(LOCAL), sockets.urls.size());  // no fallback for other addresses
}

// The setting is in seconds, the waits in milliseconds: 3.0 cuts the third wait from 4000 to 3000,
// while the first two stay below the cap and keep their values.
TEST_F(Connection, TheBackOffCapComesFromTheConfiguration) {
  GameConfigOptions go;
  go.folder = dir.path();
  GameConfig config(go);
  config.set_pending(QJsonObject{{"network.reconnect_backoff_max", 3.0}}, "7", "test");
  ASSERT_TRUE(config.apply_safe_overrides());
  start(BuildInfo::development());
  NetworkManagerOptions o;
  o.settings = settings.get();
  o.config = &config;
  o.clock = &clock;
  o.sockets = &sockets;
  o.log = [this](const QString& l) { logs << l; };
  net = std::make_unique<NetworkManager>(o);
  net->connect_to_server(LOCAL);
  EXPECT_EQ(waits_after_closes(4), (QList<int64_t>{1000, 2000, 3000, 3000}));
}

// The first half needs no start(): the fixture's manager already acts as a release build, which
// ignores the address passed in.
TEST_F(Connection, ReleaseBuildsAlwaysUseTheDefaultAddress) {
  net->connect_to_server(LOCAL);
  EXPECT_EQ(sockets.urls, QStringList{DEFAULT_URL});
  EXPECT_EQ(net->url, DEFAULT_URL);

  start(BuildInfo::development());
  // A development build uses the argument, and without one the server_url setting. The second call
  // opens its socket at once, although the first is still connecting.
  net->connect_to_server(LOCAL);
  settings->set_value("server_url", "ws://10.0.0.2:8910/ws");
  net->connect_to_server();
  // The socket list is kept across start(), so mid(1) skips the release attempt.
  EXPECT_EQ(sockets.urls.mid(1), (QStringList{LOCAL, "ws://10.0.0.2:8910/ws"}));
}

// An early close, a connect time-out and a refusal each count as one failure, and the second in a
// row changes the address. The five attempts therefore go default, default, fallback, fallback,
// default.
TEST_F(Connection, TwoFailuresOfAnyKindSwitchToTheFallbackAndTwoMoreSwitchBack) {
  net->connect_to_server();
  // Closed before opening, then still connecting after 20 s.
  line().close(1006);
  tick();
  step(1000);
  step(20000);
  EXPECT_EQ(net->status(), S::CONNECTING);
  step(1);
  EXPECT_TRUE(logs.contains("NET connect timeout -> retry (" + DEFAULT_URL + ")"));
  tick();
  EXPECT_EQ(sockets.urls.size(), 3);
  EXPECT_EQ(sockets.urls.last(), FALLBACK_URL);
  EXPECT_TRUE(logs.contains("NET trying " + FALLBACK_URL));
  // Refused at once, twice: back to the default address.
  sockets.refuse = true;
  // This early close is the fallback's first failure; the refused attempt after it is the second.
  line().close(1006);
  tick();
  // Longer than the 8 s cap, so one step covers whichever wait applies and brings one attempt.
  step(10000);
  EXPECT_TRUE(logs.contains("NET cannot open " + FALLBACK_URL + " (error 7)"));
  sockets.refuse = false;
  step(10000);
  EXPECT_EQ(sockets.urls, (QStringList{DEFAULT_URL, DEFAULT_URL, FALLBACK_URL, FALLBACK_URL, DEFAULT_URL}));
  EXPECT_TRUE(logs.contains("NET failed " + DEFAULT_URL + " (code 1006)"));
}

// Without the reset, the first and the last close would add up to two failures and send the fourth
// attempt to the fallback. The close after opening must not count either, or it would make two
// with the last one. The steps of 1, 2 and 4 s leave room for a back-off that has not been reset,
// since that takes a welcome.
TEST_F(Connection, ASocketThatOpensClearsTheFailureCount) {
  net->connect_to_server();
  line().close(1006);
  tick();
  step(1000);
  open_line();  // opened: the count starts again
  line().close(1000);
  tick();
  step(2000);
  line().close(1006);
  tick();
  step(4000);
  EXPECT_EQ(sockets.urls, (QStringList{DEFAULT_URL, DEFAULT_URL, DEFAULT_URL, DEFAULT_URL}));
}

struct Timeout {
  const char* name;
  bool online;           // a welcome came
  QList<int64_t> steps;  // clock steps after the hello; the last one trips it
  const char* metric;    // expected metric, or "" for a log line
  const char* log;
};

class Timeouts : public NetFixture, public ::testing::WithParamInterface<Timeout> {};

TEST_P(Timeouts, TripOnlyPastTheLimitAndRetryOnTheNextFrame) {
  const Timeout& c = GetParam();
  net->connect_to_server();
  open_line();
  if (c.online) welcome();
  const int sockets_before = sockets.count();
  for (int i = 0; i < c.steps.size(); ++i) {
    if (i + 1 == c.steps.size()) {
      EXPECT_TRUE(line().alive) << c.name << ": tripped early";
    }
    step(c.steps[i]);
  }
  EXPECT_FALSE(sockets.lines[sockets_before - 1]->alive) << c.name;
  if (*c.metric) {
    EXPECT_TRUE(nb.metric_kinds().contains(c.metric)) << c.name;
  }
  if (*c.log) {
    EXPECT_TRUE(logs.contains(c.log)) << c.name;
  }
  // The status is already CONNECTING when the old socket is dropped, before a new one exists.
  EXPECT_EQ(net->status(), S::CONNECTING) << c.name;
  tick();  // no back-off wait after a time-out
  EXPECT_EQ(sockets.count(), sockets_before + 1) << c.name;
}

// In the pong row the ping ticks fall at 10001, 20002 and 30003 ms, each more than 10 s after the
// one before. At 20002 the ping is 10001 ms old, within its 20 s; at 30001 no ping tick is due; at
// 30003 it is 20002 ms old and trips. The silence row jumps 61 s in one step, so no ping was
// outstanding and the silence check is what drops the line.
INSTANTIATE_TEST_SUITE_P(All, Timeouts,
                         ::testing::Values(Timeout{"welcome", false, {20000, 1}, "welcome_timeout", ""},
                                           // The ping goes out at 10.001 s and is found overdue at the
                                           // ping tick of 30.003 s, not at the 20 s mark itself.
                                           Timeout{"pong", true, {10001, 10001, 9999, 2}, "pong_timeout", ""},
                                           // A frozen app wakes up after a minute of silence.
                                           Timeout{"silence", true, {61000}, "", "NET no data for 61 s -> reconnect"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connection, PingsEveryTenSecondsWithOneOutstandingAndAPongWithAnotherTimeIsIgnored) {
  net->connect_to_server();
  open_line();
  welcome();
  step(10000);
  EXPECT_FALSE(line().sent_types().contains("ping"));
  step(1);
  ASSERT_EQ(line().sent_types().count("ping"), 1);
  const QJsonObject ping = line().sent.last();
  EXPECT_FALSE(ping.contains("seq"));
  const qint64 t = ping.value("t").toInteger();
  EXPECT_EQ(t, clock.monotonic_ms());

  line().push(QJsonObject{{"type", "pong"}, {"t", t + 1}});
  // At this second ping tick the first ping is 10001 ms old: too young to be overdue, but enough
  // to hold back a new one.
  step(10001);
  EXPECT_EQ(net->rtt_ms, -1);
  EXPECT_EQ(line().sent_types().count("ping"), 1);  // still outstanding: no second ping
  line().push(QJsonObject{{"type", "pong"}, {"t", t}});
  // 10001 + 5 ms after the ping went out: the round trip ends when the frame is read.
  step(5);
  EXPECT_EQ(net->rtt_ms, 10006);
  EXPECT_TRUE(nb.metric_kinds().contains("rtt"));
  step(10001);
  EXPECT_EQ(line().sent_types().count("ping"), 2);
}

TEST_F(Connection, AFrameThatIsNotAnObjectIsIgnoredButCountsAsReceived) {
  go_online();
  const int n = messages.size();
  line().push_raw("{not json");
  line().push_raw("[1,2]");
  // The frames are read in this very step, so their arrival has to be noted before the silence
  // check, whether or not they parse.
  step(61000);  // would be a minute of silence without them
  EXPECT_TRUE(line().alive);
  EXPECT_EQ(messages.size(), n);
}

// The counter runs on across both connections: 1 and 2 for the requests after the first welcome, 3
// for the presence, 4 and 5 after the second welcome, 6 lost in the failed write, 7 for the last
// message. A send refused while offline takes no number and leaves the object unstamped.
TEST_F(Connection, SendStampsAnIncreasingCounterOnlyWhileOnlineAndNeverRestartsIt) {
  QJsonObject early{{"type", "presence"}};
  EXPECT_FALSE(net->send(early));
  EXPECT_FALSE(early.contains("seq"));
  go_online();
  EXPECT_FALSE(line().sent.first().contains("seq"));  // the hello
  EXPECT_EQ(line().sent_types(), (QStringList{"hello", "inventory_request", "friends_list"}));
  EXPECT_EQ(line().sent[1].value("seq").toInt(), 1);
  EXPECT_EQ(line().sent[2].value("seq").toInt(), 2);
  QJsonObject msg{{"type", "presence"}, {"state", "MENU"}};
  EXPECT_TRUE(net->send(msg));
  EXPECT_EQ(msg.value("seq").toInt(), 3);  // the caller's dictionary carries it

  line().close(1000);
  tick();
  QJsonObject offline{{"type", "presence"}};
  EXPECT_FALSE(net->send(offline));
  EXPECT_FALSE(offline.contains("seq"));
  step(1000);
  open_line();
  welcome();
  EXPECT_EQ(line().sent[1].value("seq").toInt(), 4);

  line().send_ok = false;  // a failed write still uses its number
  EXPECT_FALSE(net->send(QJsonObject{{"type", "presence"}}));
  line().send_ok = true;
  QJsonObject next{{"type", "presence"}};
  EXPECT_TRUE(net->send(next));
  EXPECT_EQ(next.value("seq").toInt(), 7);
}

TEST_F(Connection, RollAndMoveSendsRecordTheirCostWithoutTheCorrelationIdOnTheWire) {
  go_online();
  EXPECT_TRUE(net->send(QJsonObject{{"type", "roll_request"}}, "r-17"));
  net->send(QJsonObject{{"type", "presence"}}, "p-1");
  // The presence message was given an id too but records no metric, so the last entry is the
  // roll's.
  ASSERT_EQ(nb.metric_kinds().count("websocket_send"), 1);
  const QJsonObject m = nb.metrics.last().second;
  EXPECT_EQ(m.value("id").toString(), "r-17");
  EXPECT_EQ(m.value("type").toString(), "roll_request");
  EXPECT_TRUE(m.value("ok").toBool());
  EXPECT_GT(m.value("bytes").toInt(), 20);
  for (const QJsonObject& sent : line().sent) EXPECT_FALSE(QJsonDocument(sent).toJson().contains("r-17"));
}

// The status each event leads to, with and without an active match.
struct StatusRow {
  // Also selects the action: act() goes by the prefix, and the rest only tells the rows apart.
  const char* name;
  bool match;
  int expected;
};

class StatusTable : public NetFixture, public ::testing::WithParamInterface<StatusRow> {
 protected:
  // A name that matches no prefix does nothing, so its row would just check the status from before
  // the event.
  void act(const std::string& name) {
    if (name.starts_with("close")) {
      line().close(1001);
      tick();
    } else if (name.starts_with("reopen")) {
      line().close(1001);
      tick();
      step(1000);
    } else if (name.starts_with("timeout")) {
      step(61000);
    } else if (name.starts_with("disconnect")) {
      net->disconnect_from_server();
    } else if (name.starts_with("debug_drop")) {
      net->debug_drop_connection(5);
    } else if (name.starts_with("retired")) {
      line().push(QJsonObject{{"type", "error"}, {"code", "client_retired"}});
      tick();
    } else if (name.starts_with("welcome_again")) {
      line().close(1001);
      tick();
      step(1000);
      open_line();
      welcome();
    }
  }
};

TEST_P(StatusTable, EventLeadsToStatus) {
  const StatusRow& r = GetParam();
  go_online();
  if (r.match) {
    line().push(QJsonObject{{"type", "match_start"}, {"match_id", "M1"}});
    tick();
  }
  act(r.name);
  EXPECT_EQ(net->status(), r.expected) << r.name;
  // Signals only for real changes.
  for (int i = 1; i < statuses.size(); ++i) EXPECT_NE(statuses[i], statuses[i - 1]);
}

// With a match, the whole way from the loss to the next welcome shows as RECONNECTING. Without one
// it is OFFLINE during the back-off and CONNECTING once an attempt starts. The debug drop shows
// RECONNECTING even with no match, while a disconnect and a retired client end OFFLINE in spite of
// one.
INSTANTIATE_TEST_SUITE_P(All, StatusTable,
                         ::testing::Values(StatusRow{"close_no_match", false, S::OFFLINE},
                                           StatusRow{"close_match", true, S::RECONNECTING},
                                           StatusRow{"reopen_no_match", false, S::CONNECTING},
                                           StatusRow{"reopen_match", true, S::RECONNECTING},
                                           StatusRow{"timeout_no_match", false, S::CONNECTING},
                                           StatusRow{"timeout_match", true, S::RECONNECTING},
                                           StatusRow{"disconnect_match", true, S::OFFLINE},
                                           StatusRow{"debug_drop_no_match", false, S::RECONNECTING},
                                           StatusRow{"retired_match", true, S::OFFLINE},
                                           StatusRow{"welcome_again_match", true, S::ONLINE}),
                         [](const auto& info) { return std::string(info.param.name); });

// The line is down for 1000 ms of back-off plus 1500 ms between opening and welcome: 2500 ms,
// reported as 2 whole seconds. Counting up to the opening alone would give 1.
TEST_F(Connection, ReconnectingIntoAMatchTracksTheDowntime) {
  go_online();
  line().push(QJsonObject{{"type", "match_start"}, {"match_id", "M1"}});
  tick();
  line().close(1001);
  tick();
  step(1000);
  open_line();
  step(1500);
  welcome();
  ASSERT_GE(nb.events.size(), 2);
  EXPECT_EQ(nb.events[0].first, "disconnect");
  EXPECT_TRUE(nb.events[0].second.value("match").toBool());
  EXPECT_EQ(nb.events[1].first, "reconnect");
  EXPECT_EQ(nb.events[1].second.value("down_s").toInt(), 2);
}

TEST_F(Connection, NoConnectionWantedMeansOffline) {
  start(BuildInfo::development());
  // An empty address leaves a development build nothing to connect to, so the wish itself is
  // dropped and no retry follows.
  settings->set_value("server_url", "");
  net->connect_to_server();
  EXPECT_EQ(net->status(), S::OFFLINE);
  EXPECT_FALSE(net->want_connection);
  EXPECT_EQ(sockets.count(), 0);
  step(60000);
  EXPECT_EQ(sockets.count(), 0);
}

TEST_F(Connection, DebugDropHoldsAttemptsBack) {
  go_online();
  net->debug_drop_connection(5.0);
  EXPECT_FALSE(line().alive);
  const int n = sockets.count();
  // The hold ends at exactly 5000 ms, unlike the time-outs, which need one millisecond more than
  // their limit.
  step(4999);
  EXPECT_EQ(sockets.count(), n);
  step(1);
  EXPECT_EQ(sockets.count(), n + 1);
}

TEST_F(Connection, ResumingReconnectsAtOnceOrPingsAtOnce) {
  go_online();
  line().close(1001);
  tick();
  step(1000);
  line().close(1001);
  tick();  // now waiting 2 s
  net->app_resumed();
  EXPECT_TRUE(logs.contains("NET resumed -> reconnect"));
  const int n = sockets.count();
  tick();
  EXPECT_EQ(sockets.count(), n + 1);

  open_line();
  welcome();
  // Well below the 10 s ping interval, so the ping counted below can come only from the resume.
  step(3000);
  net->app_resumed();
  tick();
  EXPECT_EQ(line().sent_types().count("ping"), 1);
}

TEST_F(Connection, TheAppReturningToTheForegroundResumesTheConnection) {
  // Declared before the manager that gets a pointer to it, so it is destroyed after it.
  rt::AppLifecycle life;
  NetworkManagerOptions o;
  o.settings = settings.get();
  o.clock = &clock;
  o.sockets = &sockets;
  o.log = [this](const QString& l) { logs << l; };
  o.lifecycle = &life;
  NetworkManager own(o);
  own.connect_to_server();
  line().close(1001);
  // This manager is not the fixture's net, so it gets its frame by hand.
  own.tick(clock.monotonic_ms());           // the socket is gone, a retry waits
  life.set_state(Qt::ApplicationInactive);  // a desktop window losing focus: still here
  EXPECT_FALSE(logs.contains("NET resumed -> reconnect"));
  life.set_state(Qt::ApplicationSuspended);
  life.set_state(Qt::ApplicationActive);
  EXPECT_EQ(logs.count("NET resumed -> reconnect"), 1);
}

TEST_F(Connection, AFailedHelloRetriesOnTheNextFrame) {
  net->connect_to_server();
  // Set before open_line(), because the hello goes out as the socket opens.
  line().send_ok = false;
  open_line();
  EXPECT_FALSE(line().alive);
  EXPECT_EQ(net->status(), S::CONNECTING);
  tick();
  EXPECT_EQ(sockets.count(), 2);
}

}  // namespace
}  // namespace zbk::test
