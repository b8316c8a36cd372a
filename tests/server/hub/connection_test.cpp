// The hub's transport side over loopback: accept limit, rotating poll, frame
// checks and close codes, deadlines on a stepped clock, outbound limit.
#include <gtest/gtest.h>

#include <functional>

#include "server/compose/game_server.h"
#include "server/match_fixture.h"
#include "server/profile_edits.h"
#include "server/raw_ws_client.h"
#include "server/server_harness.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Counts the incidents of one kind. With no file yet, bytes stays empty and the count is 0; the
// empty piece after the last newline fails to parse and is skipped in the same way.
int incidents_of(const QString& dir, const QString& kind) {
  QByteArray bytes;
  read_file(dir + "/fairplay/incidents.jsonl", &bytes);
  int n = 0;
  for (const QByteArray& line : bytes.split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o) && o.value("kind").toString() == kind) ++n;
  }
  return n;
}

// Gives a valid ping of exactly the asked size. The head is 20 bytes and the tail 2, so 65536
// needs 65514 letters of padding. Sizes under 22 cannot be made.
QByteArray ping_of_size(int total_bytes) {
  const QByteArray head = R"({"type":"ping","t":")";
  const QByteArray tail = R"("})";
  return head + QByteArray(total_bytes - head.size() - tail.size(), 'a') + tail;
}

// A running total since the start. Tests take it before and after a step and compare the
// difference, which leaves out whatever the connecting itself counted.
qint64 events(const ServerHarness& h) {
  return h.server->operations().value("events_total");
}

}  // namespace

TEST(ServerConnections, AcceptLimitCountsVirtualConnectionsAndRefusesAtTcpLevel) {
  ServerHarness h;
  h.config({{"max_connections", 3}});
  ASSERT_EQ(h.start(), server::StartResult::OK);
  // The virtual connection has no socket but takes one of the three places, which leaves room for
  // two real clients.
  h.server->open_virtual_connection("Pbot");
  auto a = h.connect();
  auto b = h.connect();
  ASSERT_TRUE(a->open());
  ASSERT_TRUE(b->open());
  auto refused = h.connect();
  // The refused client does not reach the open state, so it gets no WebSocket close code. It
  // leaves no trace in the connection list or in the peak either.
  EXPECT_FALSE(refused->open());
  EXPECT_TRUE(refused->closed);
  EXPECT_EQ(h.server->conns().size(), 3u);
  EXPECT_EQ(h.server->operations().value("peak_connections"), 3);
}

TEST(ServerConnections, PollReadsEightFramesPerConnectionAndFiveHundredTwelvePerFrame) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  {
    auto c = h.connect();
    for (int i = 0; i < 10; ++i) c->send(QJsonObject{{"type", "ping"}});
    // Lets the sockets deliver without running a frame. All ten pings are then waiting when the
    // first step begins, which makes the split of 8 and 2 exact.
    pump_events(20);
    const qint64 before = events(h);
    h.step();
    EXPECT_EQ(events(h) - before, 8);
    h.step();
    EXPECT_EQ(events(h) - before, 10);
  }
  h.step();
  std::vector<std::unique_ptr<WsClient>> many;
  // With 8 messages from each connection, 512 is used up after 64 of them. Using 66 gives 528
  // waiting messages, so the limit for the whole frame is what stops the first step, and 16 are
  // left for the second.
  for (int i = 0; i < 66; ++i) many.push_back(h.connect());
  for (auto& c : many)
    for (int i = 0; i < 8; ++i) c->send(QJsonObject{{"type", "ping"}});
  pump_events(60);
  const qint64 before = events(h);
  h.step();
  EXPECT_EQ(events(h) - before, 512);
  h.step();
  EXPECT_EQ(events(h) - before, 66 * 8);
}

TEST(ServerConnections, ReadingStopsAtTheFramesTimeBudgetAndGoesOnWhereItStopped) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  std::vector<std::unique_ptr<WsClient>> many;
  for (int i = 0; i < 66; ++i) many.push_back(h.connect());
  h.step();
  // A single message from each connection makes the count of events in a frame equal to the number
  // of connections it read.
  for (auto& c : many) c->send(QJsonObject{{"type", "ping"}});
  pump_events(60);
  // Each read of the clock takes a millisecond: a frame sees its time run out after a few
  // connections, as one does under a crowd's messages.
  h.clock.set_read_step_ms(1);
  std::vector<qint64> per_step;
  const qint64 before = events(h);
  // If each frame reads at least one connection, 66 frames are enough. The bound keeps a hub that
  // makes no progress from looping here forever.
  for (int i = 0; i < 66 && events(h) - before < 66; ++i) {
    const qint64 at = events(h);
    h.server->frame();
    per_step.push_back(events(h) - at);
  }
  // Back to a clock that stands still between steps, so the checks and the shutdown do not move
  // time by reading it.
  h.clock.set_read_step_ms(0);
  EXPECT_EQ(events(h) - before, 66) << "every message read once";
  ASSERT_GT(per_step.size(), 2u);
  for (qint64 n : per_step) {
    // Reading at least one, even with the budget spent at once, is what guarantees progress.
    // Resuming after the last connection read, and not from the start, is what lets the later ones
    // have their turn.
    EXPECT_GE(n, 1) << "each frame reads at least one connection";
    EXPECT_LT(n, 66 / 2) << "and stops when its time is up";
  }
}

TEST(ServerConnections, FrameChecksCloseWithTheirCodes) {
  struct Case {
    const char* name;
    QByteArray frame;
    int code;            // 0: handled, stays open
    const char* reason;  // null: not ours to choose
  };
  const Case cases[] = {
      {"exactly 65536 bytes", ping_of_size(65536), 0, ""},
      // Refused by the WebSocket library from the frame's header, with its own reason text.
      {"65537 bytes", ping_of_size(65537), 1009, nullptr},
      {"array", "[]", 1003, "invalid message"},
      {"object without type", R"({"seq":1})", 1003, "invalid message"},
      {"not json", "hello?", 1003, "invalid message"},
  };
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  for (const Case& c : cases) {
    // A new client for each case, as most of them end with the connection closed.
    auto client = h.connect();
    client->send_raw(c.frame);
    h.run_until([&] { return client->closed || client->count("error") > 0; });
    if (c.code == 0) {
      EXPECT_TRUE(client->open()) << c.name;
      // The largest allowed frame gets through the transport checks and is answered like any
      // message before login. That reply shows it was parsed, not just tolerated.
      EXPECT_EQ(client->take("error").value("code").toString(), "not_authenticated") << c.name;
    } else {
      EXPECT_EQ(client->close_code, c.code) << c.name;
      if (c.reason) {
        EXPECT_EQ(client->close_reason, QString::fromLatin1(c.reason)) << c.name;
      }
    }
  }
  // Only signed-in connections earn a fair-play incident for a bad frame.
  EXPECT_EQ(incidents_of(h.data, "illegal_message"), 0);
  // The same bad frame as the array case, now from a signed-in player: the close code is the same,
  // but there is a player to record the incident against.
  auto player = h.login("install-bad-frame");
  player->send_raw("[]");
  h.run_until([&] { return player->closed; });
  EXPECT_EQ(player->close_code, 1003);
  EXPECT_EQ(incidents_of(h.data, "illegal_message"), 1);
}

TEST(ServerConnections, OversizedFramesAndMessagesCloseWith1009BeforeTheirPayloadIsBuffered) {
  struct Case {
    const char* name;
    std::function<void(RawWsClient&)> send;
  };
  // In send_frame the first argument is the opcode, 0x1 for text and 0x0 for a continuation, and
  // the second says whether the message ends there. The last, when given, is the length written in
  // the header in place of the payload's real size.
  const Case cases[] = {
      // The header announces one byte too many; the payload never arrives in full.
      {"frame of 65537 bytes", [](RawWsClient& r) { r.send_frame(0x1, true, QByteArray(100, 'a'), 65537); }},
      {"frame announcing 1 GiB", [](RawWsClient& r) { r.send_frame(0x1, true, QByteArray(100, 'a'), 1 << 30); }},
      // Fragments, each within the frame limit, of one message that adds up to more.
      {"message of 80000 bytes in two fragments",
       [](RawWsClient& r) {
         // The first fragment is left unfinished, so the second belongs to the same message. Each
         // is under 65536, but together they make 80000, which a check on single frames would
         // miss.
         r.send_frame(0x1, false, QByteArray(40000, 'a'));
         r.send_frame(0x0, false, QByteArray(40000, 'a'));
       }},
  };
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  for (const Case& c : cases) {
    // The callback runs hub steps while the raw client waits for its upgrade. Client and hub share
    // this thread, so without it the handshake would have nobody to answer it.
    RawWsClient raw(h.server->listening_port(), 65536, [&] { h.step(1); });
    ASSERT_TRUE(raw.upgraded) << c.name;
    h.step(1);
    const qint64 before = events(h);
    c.send(raw);
    QByteArray got;
    int code = 0;
    QByteArray reason;
    // The received bytes pile up in got, because the close frame may arrive in pieces. If none
    // comes within 400 steps, code stays 0 and the check below fails.
    for (int i = 0; i < 400 && !RawWsClient::find_close(got, &code, &reason); ++i) {
      raw.drain(&got);
      h.step(1);
    }
    EXPECT_EQ(code, 1009) << c.name;
    EXPECT_EQ(events(h), before) << c.name << ": nothing of it was handled";
  }
}

TEST(ServerConnections, LoginDeadlineClosesEvenWhileOtherMessagesArrive) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto c = h.connect();
  // Fifteen pings, a second apart, arrive without a login. If any message pushed the deadline
  // back, the connection would outlive the extra second that follows.
  for (int i = 0; i < 15; ++i) {
    c->send(QJsonObject{{"type", "ping"}});
    h.step(1000);
  }
  // Runs a frame with the clock standing still, so the connection is checked at the time just
  // reached and not at the one before it.
  h.step(0);
  EXPECT_TRUE(c->open());
  h.clock.advance_ms(1000);
  h.run_until([&] { return c->closed; }, 50, 0);
  EXPECT_EQ(c->close_code, 4001);
  EXPECT_EQ(c->close_reason, "authentication timeout");
}

TEST(ServerConnections, APushThatDoesNotFitAPeerThatStopsReadingClosesItAsSlowAndTheMatchResumes) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("install-unread");
  f.join("install-reader");
  const QString pid = f.seats[0].player_id;
  // The seat's player comes back on a socket that stops reading.
  RawWsClient raw(f.h.server->listening_port(), 4096, [&] { f.h.step(1); });
  ASSERT_TRUE(raw.upgraded);
  raw.send_text(json::compact(hello("install-unread", pid, f.seats[0].token)));
  // The second login with the same player takes over the seat, and the old socket is closed.
  // Waiting for that makes sure the lookup below finds the raw connection.
  ASSERT_TRUE(f.until([&] { return f.seats[0].ws->closed; }));
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const int id = f.h.server->conn_of_player().value(pid);
  server::Conn* c = f.h.server->conn(id);
  ASSERT_NE(c, nullptr);
  // Pushes (not replies) never pass the hub's backlog check; the peer's own buffer bounds them.
  const QJsonObject push{{"type", "room_update"}, {"pad", QString(4000, 'x')}};
  qint64 peak = 0;
  int sent = 0;
  // A negative close_requested_ms means no close has been asked for. No frame runs in this loop,
  // so c stays valid in it; the frames further down may drop the record, and c is not used after
  // them. Two thousand pushes of about 4000 characters are some 8 MB, while around 260 already
  // fill 1 MiB.
  for (; sent < 2000 && c->close_requested_ms < 0; ++sent) {
    f.h.server->send_to(pid, push);
    // Sampled after each send, so the highest value is seen. It may not pass 1 MiB: the push that
    // would exceed it closes the connection and is not queued.
    peak = std::max(peak, c->ws->bytes_to_write());
    if (sent % 100 == 0) pump_events();
  }
  EXPECT_LT(sent, 2000) << "a push that does not fit closes the peer";
  EXPECT_LE(peak, 1048576);
  QByteArray got;
  bool alive = true;
  // The peer starts reading again. The close frame comes behind the data already queued, so that
  // must be drained before the code and reason can be found.
  for (int i = 0; i < 4000 && alive; ++i) {
    alive = raw.drain(&got);
    f.h.step(0);
  }
  int code = 0;
  QByteArray reason;
  ASSERT_TRUE(RawWsClient::find_close(got, &code, &reason)) << got.size();
  EXPECT_EQ(code, 1013);
  EXPECT_EQ(reason, "slow connection");

  auto back = f.h.connect();
  back->send(hello("install-unread", pid, f.seats[0].token));
  // The lambda captures a plain pointer, while back keeps ownership until the end of the test.
  // Stopping on closed as well saves waiting for the limit when the hub refuses the login.
  WsClient* b = back.get();
  ASSERT_TRUE(f.until([b] { return b->count("match_resume") > 0 || b->closed; }));
  // Losing the slow socket ends the connection but not the match. The pointer m is still read
  // here, which is valid only because the match goes on.
  EXPECT_EQ(back->take("match_resume").value("match_id").toString(), m->id);
}

TEST(ServerConnections, AHugeLoginDeadlineSettingIsHeldAtOneDay) {
  ServerHarness h;
  h.config({{"handshake_timeout_seconds", 1e12}});
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto c = h.connect();
  // An hour is far past the default, which ends before 16 seconds, so the huge setting was taken
  // and not replaced by the default. The further day brings the total to 25 hours, beyond the cap
  // of 24.
  h.step(3600 * 1000);
  h.step(0);
  EXPECT_TRUE(c->open());
  h.clock.advance_ms(86400 * 1000);
  h.run_until([&] { return c->closed; }, 50, 0);
  EXPECT_EQ(c->close_code, 4001);
}

TEST(ServerConnections, IdleLimitAppliesOnlyAfterAPing) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto quiet = h.login("install-quiet");
  auto pinger = h.login("install-pinger");
  // The ping starts the idle limit for this connection, and its t comes back unchanged in the
  // pong. The quiet client sends nothing after its login.
  pinger->send(QJsonObject{{"type", "ping"}, {"t", 7}});
  h.run_until([&] { return pinger->count("pong") > 0; });
  EXPECT_EQ(pinger->take("pong").value("t").toInt(), 7);
  h.step(90000);
  EXPECT_TRUE(pinger->open());
  // Still open at 90000 ms and closed one millisecond later, so the limit has to be exceeded, not
  // just reached.
  h.clock.advance_ms(1);
  h.run_until([&] { return pinger->closed; }, 50, 0);
  EXPECT_EQ(pinger->close_code, 4000);
  EXPECT_EQ(pinger->close_reason, "idle");
  h.step(400000);
  EXPECT_TRUE(quiet->open());
}

TEST(ServerConnections, ClientThatStopsReadingIsClosedAsSlow) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  RawWsClient raw(h.server->listening_port(), 4096, [&] { h.step(1); });
  ASSERT_TRUE(raw.upgraded);
  raw.send_text(json::compact(hello("install-slow")));
  h.run_until([&] { return !h.server->conn_of_player().isEmpty(); });
  ASSERT_EQ(h.server->conn_of_player().size(), 1);
  const int id = h.server->conn_of_player().begin().value();
  // Covers both stages of a close: the record may still be there with its close requested, or be
  // gone already. The record is looked up at each call because a step can remove it.
  auto closing = [&] { return !h.server->conn(id) || h.server->conn(id)->close_requested_ms >= 0; };
  // The pong repeats t, so a ping of 60000 bytes brings a reply of about that size. This is how a
  // client that does not read makes the hub's outgoing data grow: 25 of them are 1.5 MB in a
  // round.
  const QByteArray big = ping_of_size(60000);
  for (int round = 0; round < 8 && !closing(); ++round) {
    // Once the server closes it stops reading: writing on would only wait for the abort.
    for (int i = 0; i < 25 && !closing(); ++i) {
      raw.send_text(big);
      if (i % 8 == 7) h.step(1);  // the inbound buffer holds two frame steps' reading
    }
    for (int i = 0; i < 10 && !closing(); ++i) h.step(1);
    // Lets just over a second go by with the replies still unread. This way the backlog is seen as
    // lasting, not as a brief peak.
    if (!closing()) h.step(1001);
  }
  // The record goes once the close has been sent; reading now brings the close frame.
  QByteArray got;
  bool alive = true;
  for (int i = 0; i < 4000 && alive; ++i) {
    alive = raw.drain(&got);
    h.step(0);
  }
  int code = 0;
  QByteArray reason;
  ASSERT_TRUE(RawWsClient::find_close(got, &code, &reason)) << got.size();
  EXPECT_EQ(code, 1013);
  EXPECT_EQ(reason, "slow connection");
}

TEST(ServerConnections, ForwardedOriginOnlyFromTrustedPeers) {
  struct Case {
    const char* peer;
    const char* query;
    const char* want;
  };
  const Case cases[] = {
      {"172.16.0.5", "zbk_ip=203.0.113.9", "203.0.113.9"},
      {"172.31.255.1", "a=1&&zbk_ip=198.51.100.2", "198.51.100.2"},
      {"172.32.0.1", "zbk_ip=203.0.113.9", "172.32.0.1"},
      {"8.8.8.8", "zbk_ip=203.0.113.9", "8.8.8.8"},
      {"10.1.2.3", "zbk_ip=not-an-ip", "10.1.2.3"},
      {"10.1.2.3", "zbk_ip=bad&zbk_ip=203.0.113.7", "203.0.113.7"},
      {"192.168.1.1", "zbk_ip=2001%3Adb8%3A%3A1", "2001:db8::1"},
      {"::ffff:127.0.0.1", "zbk_ip=203.0.113.9", "203.0.113.9"},
      {"::1", "", "::1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(server::forwarded_origin(c.peer, c.query, server::DEFAULT_PROXY_RANGES), QString::fromLatin1(c.want))
        << c.peer << " " << c.query;
  }
  // The given list replaces the default one and is not added to it: the same peer that counted
  // above is now outside, and its query has no effect.
  EXPECT_EQ(server::forwarded_origin("172.16.0.5", "zbk_ip=203.0.113.9", {"10.0.0.0/8"}), "172.16.0.5");
}

TEST(ServerConnections, OlderConnectionClosingAfterReloginLeavesThePlayersStateAlone) {
  // Declared before the harness, so it outlives the server that holds a pointer to it. It notes
  // each player reported as disconnected.
  struct Watcher : server::ServerModule {
    QStringList gone;
    void player_disconnected(const QString& id) override { gone.append(id); }
  } watcher;
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  h.server->add_module(&watcher);
  QJsonObject welcome;
  auto first = h.login("install-two", &welcome);
  const QString pid = welcome.value("player_id").toString();
  auto second = h.connect();
  second->send(hello("install-two", pid, welcome.value("token").toString()));
  h.run_until([&] { return first->closed && second->count("welcome") > 0; });
  EXPECT_EQ(first->close_code, 1000);
  // Two frames give the hub time to clear away the first connection. If its end were taken for the
  // player's, the watcher would hold an entry by now.
  h.step();
  h.step();
  EXPECT_TRUE(watcher.gone.isEmpty());
  // The connections are ordered by id, so the last one is the newest. The player must still be
  // mapped to it after the older one is removed.
  EXPECT_EQ(h.server->conn_of_player().value(pid), h.server->conns().rbegin()->first);
  second->ws.close();
  h.run_until([&] { return !watcher.gone.isEmpty(); });
  // Closing the current connection is reported once, which also proves that the empty list above
  // was not due to a watcher that hears nothing.
  EXPECT_EQ(watcher.gone, QStringList{pid});
}

TEST(ServerHealth, PercentilesAreNearestRank) {
  EXPECT_EQ(server::GameServer::percentile({}, 50), 0.0);
  std::vector<double> s;
  // Filled from 100 down to 1, so the function has to order the samples itself. Nearest rank
  // returns a real sample: with 100 of them the 95th percentile is the 95th smallest, with one
  // sample it is that sample, and with none the result is 0.
  for (int i = 100; i >= 1; --i) s.push_back(i);
  EXPECT_EQ(server::GameServer::percentile(s, 50), 50.0);
  EXPECT_EQ(server::GameServer::percentile(s, 95), 95.0);
  EXPECT_EQ(server::GameServer::percentile(s, 99), 99.0);
  EXPECT_EQ(server::GameServer::percentile({7.5}, 99), 7.5);
}

TEST(ServerHealth, HealthFileIsRefreshedByHousekeeping) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto c = h.login("install-health");
  // The step of 2100 ms is long enough for housekeeping to write the file, which is then read from
  // disk and not asked of the server.
  h.step(2100);
  QByteArray bytes;
  ASSERT_TRUE(read_file(h.data + "/runtime_health.json", &bytes));
  QJsonObject health;
  ASSERT_TRUE(json::parse_object(bytes, &health));
  EXPECT_TRUE(health.value("ready").toBool());
  EXPECT_TRUE(health.value("alive").toBool());
  EXPECT_EQ(health.value("live").toObject().value("players_online").toInt(), 1);
  const QJsonObject ops = health.value("operations").toObject();
  EXPECT_EQ(ops.value("websockets").toInt(), 1);
  EXPECT_GE(ops.value("samples").toInt(), 1);
  // Above zero because the login was a message that had to be handled and timed.
  EXPECT_GT(ops.value("handler_p99_ms").toDouble(), 0.0);
}

TEST(ServerGuests, HourlySweepExpiresIdleGuestsThatAreNotOnline) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject w;
  auto online = h.login("install-online", &w);
  const QString online_id = w.value("player_id").toString();
  const QString idle_id =
      h.server->store().create_profile("install-idle", "Idle", 1, "PT").value("player_id").toString();
  const QString fresh_id =
      h.server->store().create_profile("install-fresh", "Fresh", 1, "PT").value("player_id").toString();
  // Moves past the hour without running a frame. The profiles can then be aged before the sweep
  // runs in the step(0) below; the other way round, it would see them all as fresh.
  h.clock.advance_ms(3600 * 1000 + 1);
  const qint64 now = static_cast<qint64>(h.clock.unix_time());
  // One second over three days expires, exactly three days does not. The online guest is ten days
  // old by its profile, but its open connection protects it.
  zbk::test::edited(h.server->store(), idle_id).insert("last_seen", now - 3 * 86400 - 1);
  zbk::test::edited(h.server->store(), fresh_id).insert("last_seen", now - 3 * 86400);
  zbk::test::edited(h.server->store(), online_id).insert("last_seen", now - 10 * 86400);
  h.step(0);
  EXPECT_TRUE(h.server->store().find(idle_id)->contains("expired"));
  EXPECT_FALSE(h.server->store().find(fresh_id)->contains("expired"));
  EXPECT_FALSE(h.server->store().find(online_id)->contains("expired"));
  EXPECT_TRUE(h.logs.contains("guests_expired 1"));
}

TEST(ServerProfiles, MissingPublicMetricsAreCountedFromTheMatchIndex) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  server::ServerStore& s = h.server->store();
  const QString pid = s.create_profile("inst", "Ana", 1, "PT").value("player_id").toString();
  // A profile from before the figures were kept: new ones start with them at zero.
  QJsonObject stats = s.find(pid)->value("stats").toObject();
  // Removing the fields matters, because a zero is a present value and would be kept. Matches is
  // set to 4 while three rows follow in the index.
  for (const char* k : {"team_wins", "wins_2p", "kills", "metrics_partial"}) stats.remove(k);
  zbk::test::edited(s, pid).remove("total_earnings");
  stats.insert("matches", 4);
  stats.insert("wins_4p", 9);  // present values are kept
  zbk::test::edited(s, pid).insert("stats", stats);
  // Writes one finished match to the index. The player sits on arm 2 in each, which decides below
  // whose captures are counted.
  auto row = [&](const char* id, int rank, int players, bool team, int delta, int entry) {
    s.append_jsonl(
        "matches/index.jsonl",
        QJsonObject{{"match_id", id},
                    {"entry", entry},
                    {"settings", QJsonObject{{"players", players}, {"team", team}}},
                    {"results", QJsonObject{{pid, QJsonObject{{"arm", 2}, {"rank", rank}, {"coins_delta", delta}}},
                                            {"Pother", QJsonObject{{"arm", 0}, {"rank", 2}}}}}});
  };
  row("M1", 1, 2, false, 100, 100);
  row("M2", 1, 4, true, 50, 100);
  row("M3", 2, 2, false, -100, 100);
  s.append_jsonl("matches/M1.jsonl", {{"type", "CAPTURE"}, {"data", QJsonObject{{"arm", 2}}}});
  s.append_jsonl("matches/M1.jsonl", {{"type", "CAPTURE"}, {"data", QJsonObject{{"arm", 0}}}});
  s.append_jsonl("matches/M2.jsonl", {{"type", "CAPTURE"}, {"data", QJsonObject{{"arm", 2}}}});
  // A win is a row with rank 1, so M1 gives wins_2p and M2, a team game, gives team_wins. The
  // index would make wins_4p 1, but the present 9 stays. Two captures belong to arm 2, one in M1
  // and one in M2; the one by arm 0 is the other player's.
  h.server->_ensure_public_metrics(pid);
  const QJsonObject got = s.find(pid)->value("stats").toObject();
  EXPECT_EQ(got.value("wins_2p").toInt(), 1);
  EXPECT_EQ(got.value("wins_4p").toInt(), 9);
  EXPECT_EQ(got.value("team_wins").toInt(), 1);
  EXPECT_EQ(got.value("kills").toInt(), 2);
  // The index holds three of the four matches the profile counts, and M3 has no event log, so the
  // figures are marked as incomplete.
  EXPECT_TRUE(got.value("metrics_partial").toBool());
  // Earnings add the entry back to the change in coins: 100 + 100 for M1, 50 + 100 for M2, and
  // -100 + 100 = 0 for the lost M3.
  EXPECT_EQ(json::i64(*s.find(pid), "total_earnings"), 200 + 150);
}

TEST(ServerConnections, FloodBeyondTheInboundQueueIsClosedNormally) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto c = h.connect();
  for (int i = 0; i < 400; ++i) c->send(QJsonObject{{"type", "ping"}});
  pump_events(100);  // the socket fills the queue; no frame step has read it yet
  h.run_until([&] { return c->closed; }, 50);
  EXPECT_TRUE(c->closed);
  EXPECT_EQ(c->close_code, 1000);
  // Messages past the queue's 256 places are not handled. The connection is closed with the
  // ordinary code 1000, unlike the slow reader's 1013.
  EXPECT_LE(events(h), 256);
}

TEST(ServerRulesCore, TheHubBuildsTheSharedBoardWithoutAnyGuiLibrary) {
  // The hub is built but not started, so the board must be ready from construction. Track cells
  // run from 0 to 79, which leaves T80 without a cell, and HOME_LEN is itself a valid home
  // position, not one past the end.
  server::GameServer hub;
  EXPECT_NE(hub.board()->cell(BoardDefinition::track_key(79)), nullptr);
  EXPECT_NE(hub.board()->cell(BoardDefinition::home_key(3, BoardDefinition::HOME_LEN)), nullptr);
  EXPECT_EQ(hub.board()->cell("T80"), nullptr);
}
