// Every request type of the table sent with malformed bodies to a hub on a
// stepped clock: the server stays up and the connection keeps being served.
// Then the edge the table holds to: stakes and entries that are not whole
// numbers are refused with "invalid_request", and each request that names
// nothing to act on is answered, never dropped in silence.
#include <gtest/gtest.h>

#include "server/lobby/matchmaking.h"
#include "server/lobby/private_rooms.h"
#include "server/server_harness.h"

namespace zbk::test {
namespace {

// A type is fuzzed only when it is named here, so a new request needs its own entry. Order counts:
// all types go over one connection, and whatever an earlier request changed is still in force for
// the later ones, such as those after "account_delete".
const char* const TYPES[] = {"hello",
                             "ping",
                             "profile",
                             "queue_join",
                             "queue_leave",
                             "table_counts",
                             "room_create",
                             "room_join",
                             "room_leave",
                             "room_start",
                             "room_chat",
                             "room_rules",
                             "room_resume",
                             "room_invite",
                             "room_invite_reply",
                             "roll_request",
                             "move_request",
                             "auto_mode",
                             "leave_match",
                             "report",
                             "rematch_request",
                             "chat",
                             "gift",
                             "player_info",
                             "friend_invite",
                             "friends_list",
                             "friend_request",
                             "friend_accept",
                             "friend_decline",
                             "watch_join",
                             "watch_leave",
                             "spectators_request",
                             "spectators_toggle",
                             "acquisition_code",
                             "presence",
                             "social_visit",
                             "gift_code",
                             "referral_status",
                             "launch_info",
                             "buy_item",
                             "buy_bundle",
                             "buy_pass",
                             "claim_reward",
                             "tutorial_done",
                             "confirm_country",
                             "ad_status",
                             "ad_start",
                             "ad_reward",
                             "analytics",
                             "tester_feedback",
                             "account_delete",
                             "leaderboard",
                             "competitive_profile",
                             "season_history",
                             "competitive_result",
                             "inventory_request",
                             "liveops_ranking",
                             "weekly_ranking",
                             "clubs",
                             "tournament_list",
                             "tournament_create",
                             "tournament_get",
                             "tournament_unsubscribe",
                             "tournament_register",
                             "tournament_unregister",
                             "tournament_edit",
                             "tournament_start",
                             "tournament_cancel",
                             "tournament_checkin",
                             "tournament_ready",
                             "tournament_watch",
                             "tournament_join_code"};

// Each test gets a new fixture, hence its own hub and its own signed-in player; no room, queue or
// closed connection carries over from one test to the next.
class RequestFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    h.config({});
    // A fatal failure in SetUp() makes gtest skip the test body, so the tests can use ws without
    // checking it for null.
    ASSERT_EQ(h.start(), server::StartResult::OK);
    ws = h.login("fuzz-1");
    ASSERT_TRUE(ws && ws->open());
  }
  // Sends `m` and steps up to two seconds of game time for any reply; returns the first.
  QJsonObject ask(const QJsonObject& m) {
    // Emptied before sending, so that a message left from an earlier request is not taken for this
    // answer. The first message to arrive counts, whatever its type.
    ws->inbox.clear();
    ws->send(m);
    // 40 steps of 50 ms make the two seconds. The loop ends early on a message or on a closed
    // connection, and a closed one then looks the same as silence unless a message came first.
    for (int i = 0; i < 40 && ws->inbox.empty() && !ws->closed; ++i) h.step(50);
    // Silence gives an empty object, whose "type" reads as "". A test that expects "error"
    // therefore fails on it, while the presence check relies on isEmpty().
    return ws->inbox.empty() ? QJsonObject() : ws->inbox.front();
  }
  ServerHarness h;
  // Declared after the harness and so destroyed before it: the client goes while the hub still
  // exists.
  std::unique_ptr<WsClient> ws;
};

TEST_F(RequestFuzz, EveryTypeWithMalformedBodiesLeavesTheServerServing) {
  // The first body lacks every field, the second puts wrong types in common fields, and the third
  // adds nested values, a string of 5000 characters, a number far beyond any integer type (1e300)
  // and a negative count.
  const QJsonObject bodies[] = {
      {},
      {{"match_id", QJsonArray{1}}, {"code", 5}, {"player_id", QJsonValue::Null}, {"stake", "x"}, {"entry", -1.5}},
      {{"match_id", QJsonObject{{"a", 1}}},
       {"id", QString(5000, 'z')},
       {"state", 7},
       {"ticket", QJsonArray()},
       {"from_id", true},
       {"events", "many"},
       {"batch_id", 3},
       {"players", 1e300},
       {"pieces", -4}},
  };
  for (const char* type : TYPES) {
    for (const QJsonObject& b : bodies) {
      QJsonObject m = b;
      // Set on a copy, so each body is reused unchanged for the next type.
      m.insert("type", type);
      // Replies are not looked at: a refusal and silence both pass here, and only a lost
      // connection fails. With 72 types and 3 bodies, the 216 requests spread over 10.8 s of
      // stepped time.
      ws->send(m);
      h.step(50);
    }
    // Checked after each type, so a failure names a type close to the cause, and the remaining
    // ones are not sent into a closed socket.
    ASSERT_FALSE(ws->closed) << type << ": closed with " << ws->close_code << " " << ws->close_reason.toStdString();
  }
  // An open socket alone would not prove that requests are still handled; a "pong" does.
  EXPECT_EQ(ask(QJsonObject{{"type", "ping"}}).value("type").toString(), "pong");
  EXPECT_TRUE(h.server->listening());
}

TEST_F(RequestFuzz, StakesAndEntriesThatAreNotWholeNumbersAreRefused) {
  struct Case {
    const char* what;
    QJsonObject request;
  };
  // The other fields are well formed, so the refusal has to come from the amount. Each pair of
  // fraction, null and array is sent both as a room's entry and as a queue's stake, since these
  // are separate requests.
  const Case cases[] = {
      {"room entry 500.5", {{"type", "room_create"}, {"players", 2}, {"entry", 500.5}}},
      {"room entry null", {{"type", "room_create"}, {"players", 2}, {"entry", QJsonValue::Null}}},
      {"room entry [500]", {{"type", "room_create"}, {"players", 2}, {"entry", QJsonArray{500}}}},
      {"queue stake 500.5", {{"type", "queue_join"}, {"players", 2}, {"stake", 500.5}}},
      {"queue stake null", {{"type", "queue_join"}, {"players", 2}, {"stake", QJsonValue::Null}}},
      {"queue stake [500]", {{"type", "queue_join"}, {"players", 2}, {"stake", QJsonArray{500}}}},
  };
  for (const Case& c : cases) {
    const QJsonObject reply = ask(c.request);
    EXPECT_EQ(reply.value("type").toString(), "error") << c.what;
    EXPECT_EQ(reply.value("code").toString(), "invalid_request") << c.what;
  }
  // The error reply alone could hide a side effect: 500.5 cut to 500 might still have opened a
  // room before the refusal.
  EXPECT_TRUE(h.server->rooms().rooms.empty()) << "no room was made of a rounded entry";
  EXPECT_TRUE(h.server->matchmaking().queues.empty()) << "nor a queue joined";
  // A whole number is still a stake, as a number or its text.
  EXPECT_NE(ask(QJsonObject{{"type", "room_create"}, {"players", 2}, {"entry", 0}}).value("code").toString(),
            "invalid_request");
}

TEST_F(RequestFuzz, EveryEmptyRequestIsAnswered) {
  // These carry a type and nothing else, from a player who has just signed in and has joined no
  // room or match, so there is nothing the hub could fall back on.
  for (const char* type : {"watch_leave", "room_leave", "room_invite_reply", "presence", "leave_match"}) {
    const QJsonObject reply = ask(QJsonObject{{"type", type}});
    EXPECT_EQ(reply.value("type").toString(), "error") << type << " had no answer within 2 s";
    EXPECT_EQ(reply.value("code").toString(), "invalid_request") << type;
  }
  // A presence with its state is stored as ever, without an answer.
  EXPECT_TRUE(ask(QJsonObject{{"type", "presence"}, {"state", "MENU"}}).isEmpty());
}

}  // namespace
}  // namespace zbk::test
