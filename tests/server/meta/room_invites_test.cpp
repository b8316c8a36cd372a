// Invitations by public number over loopback on a stepped clock: the checks in
// order with their texts, pending to expired, refusal cooldowns per host, the
// hourly limit, blocked hosts, and acceptance by joining.
#include <gtest/gtest.h>

#include "server/lobby/private_rooms.h"
#include "server/match_fixture.h"
#include "server/meta/invites/server_room_invites.h"
#include "server/profile_edits.h"

namespace zbk::test {
namespace {

// The type goes in last and so wins over a "type" key in extra.
QJsonObject msg(const char* type, const QJsonObject& extra = {}) {
  QJsonObject m = extra;
  m.insert("type", type);
  return m;
}

struct Player {
  std::unique_ptr<WsClient> ws;
  QString id;
  QString public_id;
};

class RoomInvitesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(h.start(), server::StartResult::OK); }

  // Logs a new player in and reads both ids from the welcome: the internal one, used for store
  // lookups and from_id, and the public number that invitations are addressed to.
  Player& join(const QString& install, const QString& nickname) {
    Player p;
    p.ws = h.connect();
    QJsonObject hi = hello(install);
    hi.insert("nickname", nickname);
    p.ws->send(hi);
    WsClient* c = p.ws.get();
    h.run_until([c] { return c->count("welcome") > 0; }, 400, 0);
    const QJsonObject w = c->take("welcome");
    p.id = w.value("player_id").toString();
    p.public_id = w.value("profile").toObject().value("public_id").toString();
    players.push_back(std::move(p));
    return players.back();
  }
  // Unlike invite, this does not clear the inbox, so an unread message of the same type from
  // earlier would be taken as the answer. Take or drop such messages before asking.
  QJsonObject ask(Player& p, const QJsonObject& m, const QString& type) {
    p.ws->send(m);
    WsClient* c = p.ws.get();
    h.run_until([c, type] { return c->count(type) > 0; }, 400, 0);
    return c->take(type);
  }
  // Sends without waiting for a particular answer and lets it all settle.
  void tell(Player& p, const QJsonObject& m) {
    p.ws->send(m);
    settle();
  }
  // A message needs several turns to reach the hub, be handled in a frame and come back, hence the
  // repeated rounds. They step by 0 ms, so settling does not eat into the time limits under test.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      MatchFixture::pump_io();
      h.step(0);
    }
  }
  // Moves the clock on and runs one frame, so the invitation tick sees the new time.
  void later(int64_t ms) {
    // The clock jumps in one go, and the frames run only after it; nothing is processed at the
    // times in between.
    h.clock.advance_ms(ms);
    settle();
  }
  QString open_room(Player& host, const QJsonObject& rules = {}) {
    return ask(host, msg("room_create", rules), "room_update").value("room").toObject().value("code").toString();
  }
  // The host's answer to a fresh invitation (what it held before is dropped).
  QJsonObject invite(Player& host, const QString& number) {
    // The hub answers with either an error or a status, and whichever came is returned. Mind that
    // "code" differs between them: in an error it is the reason, such as invite_self, and in a
    // status it is the code of the room. Outcomes such as pending or offline are in "state", which
    // callers check for success.
    host.ws->inbox.clear();
    host.ws->send(msg("room_invite", {{"public_id", number}}));
    WsClient* c = host.ws.get();
    h.run_until([c] { return c->count("room_invite_status") > 0 || c->count("error") > 0; }, 400, 0);
    const QJsonObject e = c->take("error");
    return e.isEmpty() ? c->take("room_invite_status") : e;
  }

  ServerHarness h;
  // A deque, because push_back leaves references to its existing elements valid. The tests hold on
  // to the Player& from join while more players are added, which a vector could break by
  // reallocating.
  std::deque<Player> players;
};

TEST_F(RoomInvitesTest, TheChecksRunInOrderWithTheirTexts) {
  Player& host = join("host", "Hugo");
  Player& guest = join("guest", "Gil");
  Player& member = join("member", "Mia");
  Player& other = join("other", "Ola");
  // The host has no room yet, and that is reported before anything about the guest is looked at.
  EXPECT_EQ(invite(host, guest.public_id).value("message").toString(), "Abre primeiro uma mesa privada.");
  const QString code = open_room(host);
  ask(member, msg("room_join", {{"code", code}}), "room_update");
  EXPECT_EQ(invite(member, guest.public_id).value("code").toString(), "not_host");

  // Test accounts and computer players are never targets, nor are the banned.
  zbk::test::edited(h.server->store(), other.id).insert("test_account", true);
  // The flags are set straight in the store and cleared one by one, so each refusal has a single
  // cause. The answer is the same as for an unknown number, which does not tell the host that such
  // an account exists.
  const QJsonObject hidden = invite(host, other.public_id);
  EXPECT_EQ(hidden.value("code").toString(), "invite_not_found");
  zbk::test::edited(h.server->store(), other.id).insert("test_account", false);
  zbk::test::edited(h.server->store(), other.id).insert("ai_bot", true);
  EXPECT_EQ(invite(host, other.public_id).value("code").toString(), "invite_not_found");
  zbk::test::edited(h.server->store(), other.id).insert("ai_bot", false);
  zbk::test::edited(h.server->store(), other.id).insert("banned", true);
  EXPECT_EQ(invite(host, other.public_id).value("code").toString(), "invite_not_found");

  struct Case {
    QString number;
    QString code;
    QString text;
  };
  // The error text repeats the number as it was typed, whether it has a letter in it or one digit
  // too many. The last two rows use numbers that do exist and are refused for who they belong to.
  const Case cases[] = {
      {"12a", "invite_not_found", "Não existe nenhum jogador com o ID 12a."},
      {"123456789", "invite_not_found", "Não existe nenhum jogador com o ID 123456789."},
      {"", "invite_not_found", "Não existe nenhum jogador com o ID ."},
      {host.public_id, "invite_self", "Esse ID é o teu."},
      {member.public_id, "invite_already_in", "Mia já está na mesa."},
  };
  for (const Case& c : cases) {
    const QJsonObject e = invite(host, c.number);
    EXPECT_EQ(e.value("type").toString(), "error") << c.number.toStdString();
    EXPECT_EQ(e.value("code").toString(), c.code) << c.number.toStdString();
    EXPECT_EQ(e.value("message").toString(), c.text) << c.number.toStdString();
  }

  // A full two-seat room without teams still takes invitations (it grows on a join).
  const QJsonObject pending = invite(host, " " + guest.public_id + " ");
  // The number was sent with a space on each side; the guest is found all the same, and the status
  // carries the number without them.
  EXPECT_EQ(pending.value("state").toString(), "pending");
  EXPECT_EQ(pending.value("nickname").toString(), "Gil");
  EXPECT_EQ(pending.value("public_id").toString(), guest.public_id);
  EXPECT_EQ(pending.value("code").toString(), code);
  h.run_until([&] { return guest.ws->count("friend_invite") > 0; }, 400, 0);
  const QJsonObject card = guest.ws->take("friend_invite");
  EXPECT_EQ(card.value("from_id").toString(), host.id);
  EXPECT_EQ(card.value("from").toString(), "Hugo");
  EXPECT_EQ(card.value("code").toString(), code);
  EXPECT_TRUE(card.value("by_id").toBool());
  EXPECT_EQ(card.value("from_public_id").toString(), host.public_id);
  EXPECT_EQ(card.value("expires_in").toInt(), 60);

  // One open invitation per host and guest: the first is still unanswered, so the second is
  // refused and does not renew it.
  const QJsonObject again = invite(host, guest.public_id);
  EXPECT_EQ(again.value("code").toString(), "invite_pending");
  EXPECT_EQ(again.value("message").toString(), "Gil ainda tem o teu convite à espera de resposta.");

  // A team room of four with four members is full.
  Player& lone = join("lone", "Leo");
  const QString team = open_room(lone, {{"players", 4}, {"team", true}});
  for (Player* p : {&guest, &member, &other}) {
    // Only the third of them is still banned, from the checks above, and could not be counted on
    // to join otherwise. With the room's owner the three make four.
    zbk::test::edited(h.server->store(), p->id).insert("banned", false);
    ask(*p, msg("room_join", {{"code", team}}), "room_update");
  }
  EXPECT_EQ(h.server->rooms().rooms.at(team).members.size(), 4u);
  // The invited player is not a member of this room, so the refusal comes from the lack of seats
  // and not from invite_already_in.
  const QJsonObject full = invite(lone, host.public_id);
  EXPECT_EQ(full.value("code").toString(), "room_full");
  EXPECT_EQ(full.value("message").toString(), "A mesa está cheia.");
}

TEST_F(RoomInvitesTest, AnOfflineGuestIsAnsweredAtOnceWithoutCounting) {
  Player& host = join("host", "Hugo");
  Player& guest = join("guest", "Gil");
  open_room(host);
  guest.ws->ws.close();
  // Closing the socket is not seen by the hub at once. Until it has dropped the connection the
  // guest still counts as online, and the first invitation could come back as pending.
  h.run_until([&] { return h.server->connection_of(guest.id) == nullptr; }, 400, 0);
  // More than the hourly limit, spread out so the message rate stays ordinary.
  for (int i = 0; i < 21; ++i) {
    later(100);
    EXPECT_EQ(invite(host, guest.public_id).value("state").toString(), "offline") << i;
  }
  // Neither map gained an entry, which is why the 21st attempt was still answered "offline" and
  // not invite_limit.
  EXPECT_TRUE(h.server->invites().pending.isEmpty());
  EXPECT_TRUE(h.server->invites().sent.value(host.id).empty());
}

TEST_F(RoomInvitesTest, AOneDigitNumberIsLeftPaddedWithSevenZeros) {
  QString token;
  const QString seven =
      h.server->store().create_profile("seven", "Sete", 1, "PT", &token).value("player_id").toString();
  // The number is overwritten in the store, then saved, so that the restarted hub reads it from
  // disk. An edit in memory alone would leave the lookup by number without it.
  zbk::test::edited(h.server->store(), seven).insert("public_id", "00000007");
  ASSERT_TRUE(h.server->store().save_now());
  // Public numbers are indexed when the profiles are read.
  h.server.reset();
  ASSERT_EQ(h.start(), server::StartResult::OK);
  Player& host = join("host", "Hugo");
  auto guest = h.connect();
  // Id and token together log in to the stored profile; with the install name alone the guest
  // might not be the player who holds 00000007.
  QJsonObject hi = hello("seven", seven, token);
  hi.insert("nickname", "Sete");
  guest->send(hi);
  h.run_until([&] { return guest->count("welcome") > 0; }, 400, 0);
  open_room(host);
  // "7" is filled up with zeros to eight digits before the lookup, and the status shows the full
  // number.
  const QJsonObject status = invite(host, "7");
  EXPECT_EQ(status.value("state").toString(), "pending");
  EXPECT_EQ(status.value("public_id").toString(), "00000007");
  EXPECT_EQ(status.value("nickname").toString(), "Sete");
}

TEST_F(RoomInvitesTest, PendingExpiresAtSixtySecondsAndADeclineHoldsOnlyThatHostOff) {
  Player& host = join("host", "Hugo");
  Player& host2 = join("host2", "Rui");
  Player& guest = join("guest", "Gil");
  const QString code = open_room(host);
  open_room(host2);
  ASSERT_EQ(invite(host, guest.public_id).value("state").toString(), "pending");
  later(59000);
  // The pending status was already taken by invite, so 0 means that nothing new has come after 59
  // s. One second later, at exactly 60, the invitation expires.
  EXPECT_EQ(host.ws->count("room_invite_status"), 0);
  later(1000);
  const QJsonObject expired = host.ws->take("room_invite_status");
  EXPECT_EQ(expired.value("state").toString(), "expired");
  EXPECT_EQ(expired.value("code").toString(), code);

  // Possible right after the expiry: an unanswered invitation sets no cooldown, only a refusal
  // does.
  ASSERT_EQ(invite(host, guest.public_id).value("state").toString(), "pending");
  tell(guest, msg("room_invite_reply", {{"code", code}, {"from_id", host.id}, {"accept", false}}));
  EXPECT_EQ(host.ws->take("room_invite_status").value("state").toString(), "declined");
  EXPECT_TRUE(guest.ws->inbox.empty() || guest.ws->count("error") == 0) << "the guest gets no answer";
  const QJsonObject cooldown = invite(host, guest.public_id);
  EXPECT_EQ(cooldown.value("code").toString(), "invite_cooldown");
  EXPECT_EQ(cooldown.value("message").toString(), "Gil recusou há pouco. Espera 2 minutos para convidar outra vez.");
  EXPECT_EQ(invite(host2, guest.public_id).value("state").toString(), "pending") << "another host may";
  // 119 s after the refusal the host is still held off, and at 120 s no longer. The attempt in
  // between is refused without starting the two minutes again, or the last one would fail.
  later(119000);
  EXPECT_EQ(invite(host, guest.public_id).value("code").toString(), "invite_cooldown");
  later(1000);
  EXPECT_EQ(invite(host, guest.public_id).value("state").toString(), "pending");
}

TEST_F(RoomInvitesTest, TheTwentyFirstCountedInviteWithinAnHourIsRefused) {
  Player& host = join("host", "Hugo");
  open_room(host);
  std::vector<Player*> guests;
  // Each invitation needs its own guest, because a second one to the same guest would stop at
  // invite_pending before the limit was reached. The stored pointers rely on the deque keeping its
  // elements in place.
  for (int i = 0; i < 21; ++i) guests.push_back(&join(QStringLiteral("g%1").arg(i), QStringLiteral("G%1").arg(i)));
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(invite(host, guests[size_t(i)]->public_id).value("state").toString(), "pending") << i;
  const QJsonObject limit = invite(host, guests[20]->public_id);
  EXPECT_EQ(limit.value("code").toString(), "invite_limit");
  EXPECT_EQ(limit.value("message").toString(), "Chegaste ao limite de 20 convites por hora.");
  // A full hour after the twenty were sent they no longer count, and the same guest can be
  // invited.
  later(3600000);
  EXPECT_EQ(invite(host, guests[20]->public_id).value("state").toString(), "pending");
}

TEST_F(RoomInvitesTest, ABlockedHostSeesPendingThenExpiredWhateverTheGuestIsDoing) {
  Player& host = join("host", "Hugo");
  Player& guest = join("guest", "Gil");
  open_room(host);
  // A block needs no open invitation: from_id is enough, and the reply carries neither a room code
  // nor an accept.
  tell(guest, msg("room_invite_reply", {{"from_id", host.id}, {"block", true}}));
  EXPECT_EQ(h.server->store().find(guest.id)->value("invite_blocks").toArray(), QJsonArray{host.id});
  // The host is told the same as for any guest who does not answer, and after 60 s hears
  // "expired". Only the missing card on the guest's side shows the block, so both sides are
  // checked.
  EXPECT_EQ(invite(host, guest.public_id).value("state").toString(), "pending");
  settle();
  EXPECT_EQ(guest.ws->count("friend_invite"), 0);
  later(60000);
  EXPECT_EQ(host.ws->take("room_invite_status").value("state").toString(), "expired");

  // Offline, the blocked host still hears "pending", not "offline".
  guest.ws->ws.close();
  h.run_until([&] { return h.server->connection_of(guest.id) == nullptr; }, 400, 0);
  // The block has to be looked at before the connection. In the other order a blocked host would
  // hear "offline" here and could tell the two cases apart.
  EXPECT_EQ(invite(host, guest.public_id).value("state").toString(), "pending");
  later(60000);
  EXPECT_EQ(host.ws->take("room_invite_status").value("state").toString(), "expired");
}

TEST_F(RoomInvitesTest, BlockListsKeepTheLastTwoHundredHosts) {
  Player& guest = join("guest", "Gil");
  Player& host = join("host", "Hugo");
  QJsonArray blocks;
  // The list is filled to its limit with P0 to P199. Adding the host makes 201, so the oldest, P0,
  // falls out and P1 becomes the first.
  for (int i = 0; i < 200; ++i) blocks.append(QStringLiteral("P%1").arg(i));
  zbk::test::edited(h.server->store(), guest.id).insert("invite_blocks", blocks);
  tell(guest, msg("room_invite_reply", {{"from_id", host.id}, {"block", true}}));
  const QJsonArray kept = h.server->store().find(guest.id)->value("invite_blocks").toArray();
  EXPECT_EQ(kept.size(), 200);
  EXPECT_EQ(kept.first().toString(), "P1");
  EXPECT_EQ(kept.last().toString(), host.id);
  // Blocking oneself is ignored: the last entry is still the host.
  tell(guest, msg("room_invite_reply", {{"from_id", guest.id}, {"block", true}}));
  EXPECT_EQ(h.server->store().find(guest.id)->value("invite_blocks").toArray().last().toString(), host.id);
}

TEST_F(RoomInvitesTest, JoiningByTheCodeAcceptsAndRefreshesTheRoom) {
  Player& host = join("host", "Hugo");
  Player& guest = join("guest", "Gil");
  const QString code = open_room(host);
  // Puts 5 s between opening the room and inviting, so the check on active_ms shows that the
  // invitation itself refreshed the room and not its creation.
  later(5000);
  ASSERT_EQ(invite(host, guest.public_id).value("state").toString(), "pending");
  EXPECT_EQ(h.server->rooms().rooms.at(code).active_ms, h.clock.monotonic_ms());
  // Accepting only announces the intent. The host hears "accepted", and the pending entry goes
  // away, once the guest has joined the room.
  tell(guest, msg("room_invite_reply", {{"code", code}, {"from_id", host.id}, {"accept", true}}));
  EXPECT_EQ(host.ws->count("room_invite_status"), 0) << "an acceptance waits for the join";
  // Sent in lower case on purpose: the code matches whatever its case, and the host's status still
  // shows it as it was given out.
  ask(guest, msg("room_join", {{"code", code.toLower()}}), "room_update");
  h.run_until([&] { return host.ws->count("room_invite_status") > 0; }, 400, 0);
  const QJsonObject accepted = host.ws->take("room_invite_status");
  EXPECT_EQ(accepted.value("state").toString(), "accepted");
  EXPECT_EQ(accepted.value("code").toString(), code);
  EXPECT_TRUE(h.server->invites().pending.isEmpty());
}

}  // namespace
}  // namespace zbk::test
