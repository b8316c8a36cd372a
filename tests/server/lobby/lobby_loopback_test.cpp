// Queues and private tables end to end: real clients on loopback, the real
// match host with the stand-in engine, and a stepped clock.
#include <gtest/gtest.h>

#include "server/lobby/matchmaking.h"
#include "server/lobby/private_rooms.h"
#include "server/match_fixture.h"
#include "server/profile_edits.h"

namespace zbk::test {
namespace {

// The type goes in last, so it replaces a "type" that extra might carry. The work is done on a
// copy, which leaves the caller's object unchanged.
QJsonObject msg(const char* type, const QJsonObject& extra = {}) {
  QJsonObject m = extra;
  m.insert("type", type);
  return m;
}

// Runs two queues on one server: four seats at the default stake, then two seats at 500 with a
// third player waiting. The second half breaks a running countdown and follows who is told and who
// pays.
TEST(LobbyLoopback, AFullQueueCountsDownIntoAMatchAndALeaveCancelsTheCountdown) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 4; ++i) f.join(QStringLiteral("q4-%1").arg(i));
  for (int i = 0; i < 4; ++i) {
    f.send(i, msg("queue_join", {{"players", 4}}));
    // Each client has its own socket, so arrival order between them is not fixed by the send
    // order. Settling after each join makes the queue order equal the seat index.
    f.settle_sockets();
  }
  for (int i = 0; i < 4; ++i) {
    const QJsonObject cd = f.wait(i, "match_countdown");
    EXPECT_EQ(cd.value("seconds").toInt(), 3);
    EXPECT_EQ(cd.value("needed").toInt(), 4);
  }
  // Nothing has stepped the clock since the countdown began, so no match may exist yet, however
  // much socket traffic was pumped.
  EXPECT_EQ(f.seats[0].ws->count("match_start"), 0);
  f.h.step(3000);
  QString match_id;
  for (int i = 0; i < 4; ++i) {
    const QJsonObject start = f.wait(i, "match_start");
    ASSERT_FALSE(start.isEmpty()) << i;
    EXPECT_EQ(start.value("mode").toString(), "online");
    EXPECT_EQ(start.value("entry").toInteger(), 100);
    // Seat 0 supplies the reference id, so the comparison below means something only from seat 1
    // on: it shows that the four share one match.
    if (i == 0) match_id = start.value("match_id").toString();
    EXPECT_EQ(start.value("match_id").toString(), match_id);
  }
  // A drained queue must lose its map entry, not stay behind as an empty list.
  EXPECT_TRUE(f.h.server->matchmaking().queues.empty());

  // Three more in a 2-seat queue: the first two count down, one leaves, the next pair starts.
  for (int i = 4; i < 7; ++i) {
    f.join(QStringLiteral("q2-%1").arg(i));
    f.send(i, msg("queue_join", {{"players", 2}, {"stake", 500}}));
    f.settle_sockets();
  }
  ASSERT_FALSE(f.wait(5, "match_countdown").isEmpty());
  // Seat 6 is third in a two-seat queue, so it lies outside the group of seats 4 and 5 and gets no
  // countdown of its own yet.
  EXPECT_EQ(f.seats[6].ws->count("match_countdown"), 0);
  f.send(4, msg("queue_leave"));
  EXPECT_TRUE(f.wait(4, "queue_left").value("cancelled").toBool());
  for (int i : {5, 6}) {
    // Seat 6 was not in the broken group but gets the cancel too, since it goes to those still
    // waiting in the queue.
    EXPECT_FALSE(f.wait(i, "match_countdown_cancel").isEmpty()) << i;
    EXPECT_FALSE(f.wait(i, "match_countdown").isEmpty()) << "the next group counts down at once";
  }
  f.h.step(3000);
  for (int i : {5, 6}) {
    const QJsonObject start = f.wait(i, "match_start");
    ASSERT_FALSE(start.isEmpty()) << i;
    EXPECT_EQ(start.value("entry").toInteger(), 500);
  }
  EXPECT_EQ(f.seats[4].ws->count("match_start"), 0);
  // The stake is taken when the match starts: 1000 coins less 500 leaves 500.
  EXPECT_EQ(f.coins(5), 1000 - 500);
}

// Checks both sides of the 90 second limit for a player who never finds opponents.
TEST(LobbyLoopback, ASearchEndsAtTheLimit) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("lonely");
  f.send(0, msg("queue_join", {{"players", 4}}));
  const QJsonObject status = f.wait(0, "queue_status");
  EXPECT_EQ(status.value("waiting").toInt(), 1);
  EXPECT_EQ(status.value("needed").toInt(), 4);
  // The limit runs from the server's own join stamp, not from the start of the test. Stepping to
  // that stamp plus 89999 cancels out whatever time passed during connecting and joining.
  const int64_t joined = f.h.server->matchmaking().queue_since.value(f.seats[0].player_id);
  f.h.step(joined + 89999 - f.h.clock.monotonic_ms());
  // A timeout sent too early would still be travelling through the socket. Pumping first gives it
  // the chance to arrive, so that a count of 0 proves something.
  for (int i = 0; i < 5; ++i) MatchFixture::pump_io();
  EXPECT_EQ(f.seats[0].ws->count("queue_timeout"), 0);
  f.h.step(10);
  EXPECT_EQ(f.wait(0, "queue_timeout").value("message").toString(),
            "A procura terminou. Podes tentar novamente, jogar contra IA ou convidar amigos.");
  // The bots that came to fill the table meanwhile leave with the last person, in the next frame.
  f.h.step(1);
  EXPECT_TRUE(f.h.server->matchmaking().queue_since.isEmpty());
}

// One table goes through its whole life: three members join, the rules change, a chat line reaches
// them, one drops out and the other two play.
TEST(LobbyLoopback, APrivateTableGrowsChatsChangesRulesAndStartsWithoutItsOfflineMember) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("host");
  f.join("guest");
  f.join("third");
  f.send(0, msg("room_create", {{"entry", 500}}));
  const QJsonObject created = f.wait(0, "room_update").value("room").toObject();
  const QString code = created.value("code").toString();
  ASSERT_EQ(code.size(), 5);
  // The code is sent in lower case with two spaces on each side, and the join must still find the
  // table, so case and outer blanks cannot matter.
  f.send(1, msg("room_join", {{"code", "  " + code.toLower() + "  "}}));
  EXPECT_EQ(f.wait(1, "room_update").value("room").toObject().value("members").toArray().size(), 2);
  f.send(2, msg("room_join", {{"code", code}}));
  QJsonObject room = f.wait(2, "room_update").value("room").toObject();
  // The create request named no player count, yet the limit stands at 3 once the third member is
  // in.
  EXPECT_EQ(room.value("players_max").toInt(), 3);
  f.settle_sockets();
  // Updates left over from the joins would satisfy the next wait with the old rules. Settling
  // first lets late ones arrive before they are dropped.
  for (int i = 0; i < 3; ++i) f.drop(i, "room_update");

  f.send(0, msg("room_rules", {{"players", 3}, {"pieces", 3}, {"world_loop", false}}));
  room = f.wait(1, "room_update").value("room").toObject();
  EXPECT_EQ(room.value("pieces").toInt(), 3);
  EXPECT_FALSE(room.value("world_loop").toBool());

  f.send(1, msg("room_chat", {{"text", "bora jogar"}}));
  for (int i = 0; i < 3; ++i) {
    const QJsonObject chat = f.wait(i, "room_chat");
    EXPECT_EQ(chat.value("code").toString(), code);
    EXPECT_EQ(chat.value("line").toObject().value("text").toString(), "bora jogar");
  }

  f.seats[2].ws->ws.close();
  WsClient* host = f.seats[0].ws.get();
  // The closed socket is noticed only after some I/O, so this is polled. It searches the whole
  // inbox because other updates may surround the right one. Members are in join order, so index 2
  // is the third player, who stays listed while offline.
  const auto third_offline = [host] {
    for (const QJsonObject& m : host->inbox) {
      const QJsonArray members = m.value("room").toObject().value("members").toArray();
      if (m.value("type").toString() == "room_update" && members.size() == 3 &&
          !members[2].toObject().value("online").toBool())
        return true;
    }
    return false;
  };
  EXPECT_TRUE(f.until(third_offline)) << "the others see the closed connection as offline";

  f.send(0, msg("room_start"));
  for (int i = 0; i < 2; ++i) {
    const QJsonObject start = f.wait(i, "match_start");
    ASSERT_FALSE(start.isEmpty()) << i;
    EXPECT_EQ(start.value("mode").toString(), "private");
    // The rules say 3 players but only two are online, so the match has two seats: the host gets
    // arm 0 and the guest arm 2.
    EXPECT_EQ(start.value("arm").toInt(), i == 0 ? 0 : 2) << "a 2-seat match sits opposite, in member order";
    EXPECT_EQ(start.value("entry").toInteger(), 500);
  }
  EXPECT_TRUE(f.h.server->rooms().rooms.empty());
  // The absent member's link to the table must go as well, or that player would still be mapped to
  // a table that no longer exists.
  EXPECT_FALSE(f.h.server->rooms().player_room.contains(f.seats[2].player_id));
  EXPECT_EQ(f.coins(0), 1000 - 500);
}

// Covers the two ways a table closes without a match: its host leaves, or nobody uses it for
// ROOM_TTL_MS.
TEST(LobbyLoopback, TheHostLeavingAndTwoQuietHoursCloseATable) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("a");
  f.join("b");
  f.join("c");
  f.send(0, msg("room_create"));
  const QString first = f.wait(0, "room_update").value("room").toObject().value("code").toString();
  f.send(1, msg("room_join", {{"code", first}}));
  f.send(2, msg("room_join", {{"code", first}}));
  // Waiting for this update makes sure the third player is a member before the host leaves.
  // Otherwise the leave could overtake the join on another socket.
  f.wait(2, "room_update");
  f.send(0, msg("room_leave"));
  for (int i : {1, 2}) EXPECT_EQ(f.wait(i, "room_closed").value("code").toString(), first);

  f.settle_sockets();
  // An old update about the first table would otherwise be read below as the second table's code.
  for (int i = 0; i < 3; ++i) f.drop(i, "room_update");
  f.send(1, msg("room_create"));
  const QString second = f.wait(1, "room_update").value("room").toObject().value("code").toString();
  f.send(2, msg("room_join", {{"code", second}}));
  f.wait(2, "room_update");
  const int64_t active = f.h.server->rooms().rooms.at(second).active_ms;
  // This lands exactly on active_ms plus the limit. The table survives an age equal to the limit
  // and goes one millisecond later.
  f.h.step(active + server::PrivateRooms::ROOM_TTL_MS - f.h.clock.monotonic_ms());
  EXPECT_EQ(f.h.server->rooms().rooms.count(second), 1u) << "exactly two hours is not yet too old";
  f.h.step(1);
  EXPECT_EQ(f.h.server->rooms().rooms.count(second), 0u);
  for (int i : {1, 2}) EXPECT_EQ(f.wait(i, "room_closed").value("code").toString(), second);
  f.send(2, msg("room_resume"));
  EXPECT_FALSE(f.wait(2, "room_none").isEmpty());
}

// A start can fail after the table was filled correctly. Two causes are tried in turn, and each
// time the table must remain and the host must stay out of a match.
TEST(LobbyLoopback, ATableTheMatchHostWouldRefuseStaysOpen) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("host");
  f.join("guest");
  f.join("other");
  f.send(0, msg("room_create", {{"entry", 500}}));
  const QString code = f.wait(0, "room_update").value("room").toObject().value("code").toString();
  f.send(1, msg("room_join", {{"code", code}}));
  f.wait(1, "room_update");
  f.settle_sockets();

  // The guest spent its coins after joining.
  zbk::test::edited(f.store(), f.seats[1].player_id).insert("coins", 100);
  // The entry is 500 and the guest now holds 100. The balance is checked again at the start, and
  // both members are told, not just the one who is short.
  f.send(0, msg("room_start"));
  for (int i = 0; i < 2; ++i) {
    const QJsonObject err = f.wait(i, "error");
    EXPECT_EQ(err.value("code").toString(), "insufficient_coins") << i;
    EXPECT_EQ(err.value("message").toString(), "Partida não iniciada. Verifica o saldo atual.");
  }
  ASSERT_EQ(f.h.server->rooms().rooms.count(code), 1u);
  EXPECT_EQ(f.coins(0), 1000) << "nobody was charged";

  // Seated in a running match: it cannot be started into a second one.
  zbk::test::edited(f.store(), f.seats[1].player_id).insert("coins", 1000);
  // The guest's coins are back at 1000, so the balance cannot explain the next refusal. The match
  // is started directly on the host with the guest and an outsider, bypassing the table.
  ASSERT_NE(f.host().start_match({f.seats[1].player_id, f.seats[2].player_id}, QJsonObject{{"players", 2}}, "online", 0,
                                 QString(), true),
            nullptr);
  f.settle_sockets();
  f.send(0, msg("room_start"));
  EXPECT_EQ(f.wait(0, "error").value("code").toString(), "already_in_match");
  EXPECT_EQ(f.h.server->rooms().rooms.count(code), 1u);
  EXPECT_EQ(f.host().match_of_player(f.seats[0].player_id), nullptr);
}

}  // namespace
}  // namespace zbk::test
