// Friends and player cards over loopback: requests by public number, accepting,
// declining, the request cap, and the fields of the card.
#include <gtest/gtest.h>

#include "server/hub/server_cosmetics.h"
#include "server/match_fixture.h"
#include "server/profile_edits.h"

namespace zbk::test {
namespace {

// The type goes in last, so it replaces any "type" already in the extra fields.
QJsonObject msg(const char* type, const QJsonObject& extra = {}) {
  QJsonObject m = extra;
  m.insert("type", type);
  return m;
}

// Ana and Bea on loopback; Bea's public number is 00000123, so "123" names her.
class FriendsTest : public ::testing::Test {
 protected:
  // The server starts twice. The first run only creates Bea and gives her a known public number;
  // the second reads her from disk and takes both sign-ins. Ana is a new guest, while Bea returns
  // with the id and token from the first run.
  void SetUp() override {
    ASSERT_EQ(h.start(), server::StartResult::OK);
    QString token;
    const QJsonObject bea = h.server->store().create_profile("inst-bea", "Bea", 4, "ES", &token);
    bea_id = bea.value("player_id").toString();
    zbk::test::edited(h.server->store(), bea_id).insert("public_id", "00000123");
    // The edit has to be on disk before the server is dropped, since the second start knows only
    // what was saved.
    ASSERT_TRUE(h.server->store().save_now());
    // The public numbers are indexed when the profiles are read.
    h.server.reset();
    ASSERT_EQ(h.start(), server::StartResult::OK);
    QJsonObject welcome;
    ana = h.login("inst-ana", &welcome);
    ana_id = welcome.value("player_id").toString();
    beac = h.connect();
    QJsonObject as_bea = hello("inst-bea", bea_id, token);
    as_bea.insert("nickname", "Bea");
    as_bea.insert("avatar", 4);
    as_bea.insert("country", "ES");
    beac->send(as_bea);
    h.run_until([&] { return beac->count("welcome") > 0; });
    // Getting the same id back shows that the token survived the restart and that Bea was not
    // signed in as a new guest.
    ASSERT_EQ(beac->take("welcome").value("player_id").toString(), bea_id);
  }
  // Sends one request and runs the hub until a message of the given type arrives or the bound runs
  // out. A message of that type still unread from earlier ends the wait at once, so leftovers must
  // be taken or cleared first.
  QJsonObject ask(WsClient& c, const QJsonObject& m, const QString& type) {
    c.send(m);
    h.run_until([&] { return c.count(type) > 0; }, 400, 0);
    return c.take(type);
  }
  // For checks that something did not arrive: there is no message to wait for, so a fixed number
  // of rounds gives a stray one time to show up.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      MatchFixture::pump_io();
      h.step(0);
    }
  }
  // Reads the stored profile itself, so tests can compare what was kept with what was sent. The
  // player must exist, as the result of find is used unchecked.
  QStringList ids(const QString& pid, const char* key) {
    QStringList out;
    for (const QJsonValue& v : h.server->store().find(pid)->value(key).toArray()) out.append(v.toString());
    return out;
  }

  // The harness is declared before the clients, so it is destroyed after them.
  ServerHarness h;
  std::unique_ptr<WsClient> ana, beac;
  QString ana_id, bea_id;
};

TEST_F(FriendsTest, ARequestByAShortPublicNumberIsAcceptedIntoFriendsBothWays) {
  // The sender is answered with a friends_list that is still empty, because a request alone makes
  // no friendship.
  const QJsonObject list = ask(*ana, msg("friend_request", {{"player_id", "123"}}), "friends_list");
  EXPECT_TRUE(list.value("friends").toArray().isEmpty());
  h.run_until([&] { return beac->count("friend_request_received") > 0; }, 400, 0);
  const QJsonObject notice = beac->take("friend_request_received");
  EXPECT_EQ(notice.value("from_id").toString(), ana_id);
  EXPECT_EQ(notice.value("from").toString(), "Tester");
  h.run_until([&] { return beac->count("friends_changed") > 0; }, 400, 0);
  // The notice carries nothing but its type, so a client has to ask for the list again to learn
  // what changed.
  EXPECT_EQ(beac->take("friends_changed").keys(), QStringList{"type"});
  // A pending request is stored with the player who received it, under the sender's id.
  EXPECT_EQ(ids(bea_id, "friend_requests"), QStringList{ana_id});

  // Bea's list shows the request with its row.
  const QJsonObject bea_list = ask(*beac, msg("friends_list"), "friends_list");
  const QJsonObject row = bea_list.value("requests").toArray().at(0).toObject();
  EXPECT_EQ(row.value("player_id").toString(), ana_id);
  EXPECT_TRUE(row.value("online").toBool());
  EXPECT_FALSE(row.value("playing").toBool());
  EXPECT_EQ(row.value("avatar").toInt(), 3);
  EXPECT_EQ(row.value("country").toString(), "PT");
  EXPECT_TRUE(row.contains("skins"));

  // Accepting writes both profiles and removes the request. The accepter gets the new list as the
  // reply, the other side only a friends_changed.
  const QJsonObject accepted = ask(*beac, msg("friend_accept", {{"player_id", ana_id}}), "friends_list");
  ASSERT_EQ(accepted.value("friends").toArray().size(), 1);
  EXPECT_EQ(accepted.value("friends").toArray().at(0).toObject().value("player_id").toString(), ana_id);
  EXPECT_TRUE(accepted.value("requests").toArray().isEmpty());
  h.run_until([&] { return ana->count("friends_changed") > 0; }, 400, 0);
  EXPECT_EQ(ana->count("friends_changed"), 1);
  EXPECT_EQ(ids(ana_id, "friends"), QStringList{bea_id});
  EXPECT_EQ(ids(bea_id, "friends"), QStringList{ana_id});
  EXPECT_TRUE(ids(bea_id, "friend_requests").isEmpty());

  // Already friends: only a fresh list.
  ana->inbox.clear();
  // Both inboxes are emptied so that the counts below cover the repeated request alone.
  beac->inbox.clear();
  EXPECT_FALSE(ask(*ana, msg("friend_request", {{"player_id", bea_id}}), "friends_list").isEmpty());
  settle();
  EXPECT_EQ(beac->count("friend_request_received") + beac->count("friends_changed"), 0);
}

TEST_F(FriendsTest, DecliningAndRefusedActions) {
  ask(*ana, msg("friend_request", {{"player_id", bea_id}}), "friends_list");
  settle();
  // Drops the reply to Ana's own request; anything found in her inbox later must come from the
  // decline.
  ana->inbox.clear();
  const QJsonObject after = ask(*beac, msg("friend_decline", {{"player_id", ana_id}}), "friends_list");
  EXPECT_TRUE(after.value("requests").toArray().isEmpty());
  settle();
  EXPECT_TRUE(ana->inbox.empty()) << "the declined player hears nothing";
  EXPECT_TRUE(ids(ana_id, "friends").isEmpty());

  struct Case {
    const char* name;
    WsClient* from;
    QJsonObject m;
    QString code;
  };
  // The first case relies on the decline above having removed Ana's request. Asking oneself and
  // sending no id at all get the same code as an unknown number.
  const Case cases[] = {
      {"accept without a request", beac.get(), msg("friend_accept", {{"player_id", ana_id}}), "no_friend_request"},
      {"oneself", ana.get(), msg("friend_request", {{"player_id", ana_id}}), "player_not_found"},
      {"unknown number", ana.get(), msg("friend_request", {{"player_id", "99999999"}}), "player_not_found"},
      {"nothing", ana.get(), msg("friend_request"), "player_not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(*c.from, c.m, "error").value("code").toString(), c.code);
  }
  // The number still belongs to a profile, but a banned player is answered like an unknown one, so
  // the sender cannot tell the two apart.
  zbk::test::edited(h.server->store(), bea_id).insert("banned", true);
  EXPECT_EQ(ask(*ana, msg("friend_request", {{"player_id", "123"}}), "error").value("code").toString(),
            "player_not_found");
}

TEST_F(FriendsTest, TheHundredAndFirstRequestIsRefused) {
  QJsonArray full;
  // Fills the list with distinct ids, "P" and the index padded with zeros to 32 digits, so that
  // none repeats and none is Ana's.
  for (int i = 0; i < 100; ++i) full.append(QStringLiteral("P%1").arg(i, 32, 10, QLatin1Char('0')));
  zbk::test::edited(h.server->store(), bea_id).insert("friend_requests", full);
  EXPECT_EQ(ask(*ana, msg("friend_request", {{"player_id", "123"}}), "error").value("code").toString(),
            "too_many_requests");
  // The refused request is not stored, and no older one was pushed out to make room.
  EXPECT_EQ(ids(bea_id, "friend_requests").size(), 100);
  settle();
  EXPECT_EQ(beac->count("friend_request_received"), 0);
  // With room for one more, the request goes in as the hundredth.
  full.removeLast();
  zbk::test::edited(h.server->store(), bea_id).insert("friend_requests", full);
  EXPECT_FALSE(ask(*ana, msg("friend_request", {{"player_id", "123"}}), "friends_list").isEmpty());
  EXPECT_EQ(ids(bea_id, "friend_requests").size(), 100);
  // The size is 100 as it was before the refusal, so the last entry is what shows that Ana's
  // request was appended.
  EXPECT_EQ(ids(bea_id, "friend_requests").last(), ana_id);
}

TEST_F(FriendsTest, ThePlayerCardCarriesStatsCollectionsLevelAndTheFriendship) {
  QJsonObject* b = &zbk::test::edited(h.server->store(), bea_id);
  // toObject gives a copy, so the changed stats must be inserted back or the profile would keep
  // the old ones.
  QJsonObject stats = b->value("stats").toObject();
  stats.insert("matches", 12);
  b->insert("stats", stats);
  b->insert("coins", 777);
  // Left pending on purpose: it is what makes the card say "requested" further down.
  ask(*ana, msg("friend_request", {{"player_id", bea_id}}), "friends_list");

  const QJsonObject card = ask(*ana, msg("player_info", {{"player_id", "123"}}), "player_info");
  EXPECT_TRUE(card.value("found").toBool());
  EXPECT_EQ(card.value("player_id").toString(), bea_id);
  EXPECT_EQ(card.value("nickname").toString(), "Bea");
  EXPECT_EQ(card.value("avatar").toInt(), 4);
  EXPECT_EQ(card.value("country").toString(), "ES");
  EXPECT_EQ(card.value("public_id").toString(), "00000123");
  // Whole fives are counted: 12 / 5 gives 2, plus 1 is 3. The remaining 2 matches add nothing.
  EXPECT_EQ(card.value("level").toInt(), 3);  // 1 + 12 / 5
  EXPECT_FALSE(card.value("friend").toBool());
  EXPECT_TRUE(card.value("requested").toBool());
  const QJsonObject s = card.value("stats").toObject();
  EXPECT_EQ(s.value("coins").toInteger(), 777);
  EXPECT_EQ(s.value("matches").toInt(), 12);
  // Inside the stats, player_id holds the public number, while the same key on the card itself
  // holds the internal id.
  EXPECT_EQ(s.value("player_id").toString(), "00000123");
  // Text fields with nothing to show hold a dash. The titan field is present as null, since a
  // missing key would not pass isNull.
  EXPECT_EQ(s.value("subscription").toString(), "—");
  EXPECT_EQ(s.value("league").toString(), "—");
  EXPECT_TRUE(s.value("titan").isNull());
  EXPECT_TRUE(s.contains("earnings"));
  EXPECT_TRUE(s.contains("kills"));
  const QJsonObject col = card.value("collections").toObject();
  // QJsonObject returns its keys sorted, so this order is alphabetical and not that of the slots.
  EXPECT_EQ(col.keys(), (QStringList{"avatar", "board", "dice", "frame", "piece"}));
  EXPECT_EQ(col.value("dice").toArray().at(0).toString(), "classic");
  // Bea has been given no items, so each collection must be as long as the slot's native list.
  for (const QString& slot : server::ServerCosmetics::COLLECTION_SLOTS)
    EXPECT_EQ(col.value(slot).toArray().size(), server::ServerCosmetics::native_ids(slot).size()) << slot.toStdString();

  // Bea accepts: the card now names a friend and no request.
  ask(*beac, msg("friend_accept", {{"player_id", ana_id}}), "friends_list");
  const QJsonObject again = ask(*ana, msg("player_info", {{"player_id", bea_id}}), "player_info");
  EXPECT_TRUE(again.value("friend").toBool());
  EXPECT_FALSE(again.value("requested").toBool());

  // An unknown player is not an error here, unlike in a friend request: the normal reply comes
  // back with found false and the id that was asked for.
  const QJsonObject missing = ask(*ana, msg("player_info", {{"player_id", "P-nobody"}}), "player_info");
  EXPECT_FALSE(missing.value("found").toBool());
  EXPECT_EQ(missing.value("player_id").toString(), "P-nobody");
}

TEST_F(FriendsTest, AFriendInviteNeedsAFriendOnlineAndTheSendersRoom) {
  // Neither the friendship nor the room exists yet, and the error names the friendship, so that is
  // checked first.
  EXPECT_EQ(ask(*ana, msg("friend_invite", {{"player_id", bea_id}, {"code", "ABCDE"}}), "error").value("code"),
            "not_friends");
  // Written to Ana's profile alone. Bea's list stays empty, so the invite goes by the sender's
  // list.
  zbk::test::edited(h.server->store(), ana_id).insert("friends", QJsonArray{bea_id});
  EXPECT_EQ(ask(*ana, msg("friend_invite", {{"player_id", bea_id}, {"code", "ABCDE"}}), "error").value("code"),
            "room_not_found");
  const QString code = ask(*ana, msg("room_create"), "room_update").value("room").toObject().value("code").toString();
  // The code is sent in lower case and still matches; the invite that reaches Bea carries it as
  // the room has it.
  const QJsonObject sent =
      ask(*ana, msg("friend_invite", {{"player_id", bea_id}, {"code", code.toLower()}}), "friend_invite_sent");
  EXPECT_EQ(sent.value("player_id").toString(), bea_id);
  h.run_until([&] { return beac->count("friend_invite") > 0; }, 400, 0);
  const QJsonObject invite = beac->take("friend_invite");
  EXPECT_EQ(invite.value("from_id").toString(), ana_id);
  EXPECT_EQ(invite.value("code").toString(), code);
  beac->ws.close();
  // Closing the socket is not enough: the hub must have dropped the connection before Bea counts
  // as offline.
  h.run_until([&] { return h.server->connection_of(bea_id) == nullptr; }, 400, 0);
  // Friendship and room are both valid by now, which leaves her absence as the one reason to
  // refuse.
  const QJsonObject offline = ask(*ana, msg("friend_invite", {{"player_id", bea_id}, {"code", code}}), "error");
  EXPECT_EQ(offline.value("code").toString(), "friend_offline");
  EXPECT_EQ(offline.value("message").toString(), "O teu amigo não está ligado.");
}

}  // namespace
}  // namespace zbk::test
