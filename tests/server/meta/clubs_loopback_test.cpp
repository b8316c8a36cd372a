// Clubs on a real hub over loopback: the replies and pushes reach the right
// members (and only connected ones), the weekly earnings count in the club
// totals, the weekly podium lands in the winner's club feed, an account
// deletion leaves its club, and a settled big win posts its one line.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>

#include "server/compose/server_match_hooks.h"
#include "server/live_server.h"
#include "server/match_fixture.h"
#include "server/meta/clubs/server_clubs.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/server_harness.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// A connected client and the player id the server gave it at login. The client is held by pointer,
// so a Member can be returned and moved while the socket object stays where it is.
struct Member {
  std::unique_ptr<WsClient> ws;
  QString id;
};

// A started server with helpers for talking to it as several members. A fatal gtest assertion
// cannot be used in a constructor, so the outcome of the start is kept in `ok` and each test
// asserts it first.
struct ClubHub {
  ClubHub() {
    h.config({});
    ok = h.start() == server::StartResult::OK;
  }
  Member join(const QString& install) {
    QJsonObject welcome;
    Member m;
    m.ws = h.login(install, &welcome);
    m.id = welcome.value("player_id").toString();
    return m;
  }
  // Sends one club action and runs the server until a message of type `reply` has come. Chat is
  // answered with "club_chat" instead of "clubs", hence the parameter.
  QJsonObject ask(Member& m, QJsonObject fields, const QString& reply = "clubs") {
    fields.insert("type", "clubs");
    m.ws->send(fields);
    return wait(m, reply);
  }
  // Takes the message out of the client's queue, so a later count sees just what came after it. If
  // none came the result is an empty object, and the caller's checks on its fields fail.
  QJsonObject wait(Member& m, const QString& type) {
    WsClient* c = m.ws.get();
    h.run_until([c, type] { return c->count(type) > 0; });
    return c->take(type);
  }
  // A few frames for pushes that should not come.
  void settle() {
    // A count of zero proves something only after the server has had frames in which to send;
    // these ten give it that chance.
    for (int i = 0; i < 10; ++i) h.step(1);
  }

  ServerHarness h;
  bool ok = false;
};

}  // namespace

// Four roles: `a` owns the club, `b` enters by request and approval, `d` joins and then
// disconnects, and `c` stays a stranger throughout. The club starts private so that the request
// path is needed.
TEST(ClubsLoopback, CreateJoinRequestApproveChatAndFeedReachTheRightMembers) {
  ClubHub f;
  ASSERT_TRUE(f.ok);
  Member a = f.join("club-a"), b = f.join("club-b"), c = f.join("club-c"), d = f.join("club-d");

  QJsonObject r = f.ask(a, {{"action", "create"}, {"name", "Os Dados"}, {"public", false}, {"query", ""}});
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("message").toString().toStdString();
  const QString code = r.value("mine").toObject().value("code").toString();
  EXPECT_EQ(r.value("rows").toArray().at(0).toObject().value("mine").toBool(), true);

  // A request tells the owner, and only the owner.
  r = f.ask(b, {{"action", "request"}, {"code", code}});
  EXPECT_EQ(r.value("notice").toString(), "Pedido enviado. Entras quando o dono do clube aceitar.");
  const QJsonObject told = f.wait(a, "club_request");
  EXPECT_EQ(told.value("code").toString(), code);
  EXPECT_EQ(told.value("from").toString(), "Tester");

  // The approval: "club_approved" to the new member, the "join" line to both.
  r = f.ask(a, {{"action", "approve"}, {"player_id", b.id}});
  ASSERT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(f.wait(b, "club_approved").value("name").toString(), "Os Dados");
  // Both receive the same entry: its pid names the player who joined, not the one who is told.
  for (Member* m : {&a, &b}) {
    const QJsonObject feed = f.wait(*m, "club_feed");
    EXPECT_EQ(feed.value("entry").toObject().value("text").toString(), "entrou no clube");
    EXPECT_EQ(feed.value("entry").toObject().value("pid").toString(), b.id);
  }

  // A third member who goes offline hears nothing, and nothing waits for it.
  f.ask(a, {{"action", "settings"}, {"public", true}});
  // Joining directly works here because the club has just been made public; `b` had to ask while
  // it was private.
  ASSERT_EQ(f.ask(d, {{"action", "join"}, {"code", code}}).value("notice").toString(), "Entraste no clube.");
  d.ws->ws.close();
  // The close must have gone through before the chat below, or `d` would still count as connected.
  f.h.run_until([&] { return d.ws->closed; });
  f.settle();

  // Chat: the sender gets the reply with "ok", the other connected member the push without it.
  r = f.ask(b, {{"action", "chat"}, {"text", "olá\nclube"}}, "club_chat");
  EXPECT_TRUE(r.value("ok").toBool());
  // The line break sent in the text comes back as a space, so a chat entry stays on one line.
  EXPECT_EQ(r.value("entry").toObject().value("text").toString(), "olá clube");
  const QJsonObject pushed = f.wait(a, "club_chat");
  // The missing "ok" is what tells a push from the reply to one's own message; the entry itself is
  // identical in both.
  EXPECT_FALSE(pushed.contains("ok"));
  EXPECT_EQ(pushed.value("entry").toObject(), r.value("entry").toObject());
  f.settle();
  // `c` is no member. The reply to `b` was already taken out of its queue, so a zero there shows
  // that the sender does not get the push as well.
  EXPECT_EQ(c.ws->count("club_chat"), 0);
  EXPECT_EQ(b.ws->count("club_chat"), 0);
  EXPECT_TRUE(f.h.server->clubs().outbox().empty());

  // A feed line from elsewhere on the server (the shop, say) reaches every connected member on the beat.
  f.h.server->club_post(b.id, "comprou um item na loja", "purchase");
  // The line is not sent at once but on the server's beat, so three seconds are run to reach it.
  for (int i = 0; i < 3; ++i) f.h.step(1000);
  for (Member* m : {&a, &b})
    EXPECT_EQ(f.wait(*m, "club_feed").value("entry").toObject().value("kind").toString(), "purchase");
  EXPECT_EQ(c.ws->count("club_feed"), 0);

  // The list as the stranger sees it: the detail in stranger's view, the row with its count.
  r = f.ask(c, {{"action", "detail"}, {"code", code.toLower()}});
  // The code is sent in lower case and still finds the club. The count is 3 because `d` remains a
  // member while offline.
  EXPECT_EQ(r.value("detail").toObject().value("count").toInt(), 3);
  EXPECT_FALSE(r.value("detail").toObject().contains("chat"));
  EXPECT_EQ(r.value("mine").toObject(), QJsonObject());
}

TEST(ClubsLoopback, WeeklyEarningsCountInTheClubAndThePodiumIsPostedToIt) {
  ClubHub f;
  ASSERT_TRUE(f.ok);
  // Fixes the first prize at 30 gems, so the exact rise checked below does not depend on the
  // default.
  f.h.server->config().set("weekly_prize_gems_1", 30);
  Member a = f.join("pod-a"), b = f.join("pod-b");
  const QString code = f.ask(a, {{"action", "create"}, {"name", "Podio"}, {"public", true}})
                           .value("mine")
                           .toObject()
                           .value("code")
                           .toString();
  f.ask(b, {{"action", "join"}, {"code", code}});
  const double now = f.h.server->admin_now();
  f.h.server->weekly().record(a.id, 700, {b.id}, now);
  f.h.server->weekly().record(b.id, 300, {a.id}, now);
  const QJsonObject r = f.ask(b, {{"action", "list"}});
  // The club's total is the sum over its members: 700 of `a` and 300 of `b` make 1000.
  EXPECT_EQ(r.value("mine").toObject().value("weekly").toInt(), 1000);
  EXPECT_EQ(r.value("mine").toObject().value("members").toArray().at(0).toObject().value("id").toString(), a.id);

  // A week later the hourly run pays last week and posts the podium line.
  const qint64 gems = f.h.server->store().find(a.id)->value("gems").toInteger();
  // Two clocks have to move. The wall clock goes seven days on, which makes the recorded week the
  // last one; the step of an hour and a second then brings the hourly run due. The wall clock goes
  // first so that the run already sees the new week.
  f.h.clock.set_unix(now + 7 * 86400);
  f.h.step(3600 * 1000 + 1000);
  const QJsonObject profile = f.wait(a, "profile");
  EXPECT_EQ(profile.value("profile").toObject().value("gems").toInteger(), gems + 30);
  for (Member* m : {&a, &b}) {
    const QJsonObject feed = f.wait(*m, "club_feed").value("entry").toObject();
    EXPECT_EQ(feed.value("kind").toString(), "podium");
    EXPECT_EQ(feed.value("pid").toString(), a.id);
    EXPECT_EQ(feed.value("text").toString(), "ficou em 1.º lugar no ranking mundial da semana");
  }
}

TEST(ClubsLoopback, AChangeIsAnsweredOnceTheStoreWriterHasClubsJsonOnDisk) {
  ClubHub f;
  ASSERT_TRUE(f.ok);
  Member a = f.join("disk-a"), b = f.join("disk-b");
  // Sent without `ask`, which would run the server until the reply is there and so skip past the
  // moment under test.
  a.ws->send(QJsonObject{{"type", "clubs"}, {"action", "create"}, {"name", "No Disco"}, {"public", true}});
  b.ws->send(QJsonObject{{"type", "clubs"}, {"action", "list"}});
  server::ServerClubs& clubs = f.h.server->clubs();
  // Runs frames by hand and stops at the first one after which the new club is in memory. A
  // further frame could already hand out the reply, and the checks below would come too late.
  for (int i = 0; i < 400 && clubs.membership(a.id).isEmpty(); ++i) {
    pump_events();
    f.h.clock.advance_ms(1);
    f.h.server->frame();
  }
  const QString code = clubs.membership(a.id);
  ASSERT_FALSE(code.isEmpty());
  // Waits for the writer without running a frame: the file is then on disk while both replies are
  // still held back.
  f.h.server->store().drain_writer();
  pump_events();
  EXPECT_EQ(a.ws->count("clubs"), 0) << "answered before the frame heard the writer";
  EXPECT_EQ(b.ws->count("clubs"), 0) << "a read behind the write waits for it too";
  EXPECT_TRUE(read_object(f.h.data + "/clubs.json").contains(code));
  EXPECT_EQ(QFileInfo(f.h.data + "/clubs.json").permissions() & (QFile::ReadGroup | QFile::ReadOther), 0)
      << "owner-only, as every file the writer makes";
  // Waiting runs frames again, which releases both replies. The list `b` asked for was held behind
  // the creation, so it already shows the new club as its one row.
  EXPECT_TRUE(f.wait(a, "clubs").value("ok").toBool());
  EXPECT_EQ(f.wait(b, "clubs").value("rows").toArray().size(), 1);
}

TEST(ClubsLoopback, ADeletedAccountLeavesItsClub) {
  ClubHub f;
  ASSERT_TRUE(f.ok);
  Member a = f.join("del-a"), b = f.join("del-b");
  const QString code = f.ask(a, {{"action", "create"}, {"name", "Apagar"}, {"public", true}})
                           .value("mine")
                           .toObject()
                           .value("code")
                           .toString();
  f.ask(b, {{"action", "join"}, {"code", code}});
  ASSERT_TRUE(f.h.server->delete_player(a.id).value("ok").toBool());
  EXPECT_EQ(f.h.server->clubs().membership(a.id), "");
  // The owner's departure does not end the club: `b`, the member left, becomes its owner.
  EXPECT_EQ(f.h.server->clubs().clubs().at(code).owner, b.id);
  // Read with no frame in between, so the change must be on disk by the time `delete_player`
  // returns.
  const QJsonObject file = read_object(f.h.data + "/clubs.json");
  EXPECT_EQ(file.value(code).toObject().value("members").toArray(), QJsonArray{b.id});
}

namespace {

// The server's own hooks whose settlement fails the first `failures` times.
struct FlakyServerHooks : server::ServerMatchHooks {
  using ServerMatchHooks::ServerMatchHooks;
  int failures = 2;
  int attempts = 0;
  // Fails before the real settlement is reached. With `failures` at 2, attempts 1 and 2 report
  // "commit_failed" and attempt 3 goes through to the server's own hooks.
  bool settle(const server::ServerMatch& m, server::Settlement& s, QString* error) override {
    if (++attempts <= failures) {
      *error = "commit_failed";
      return false;
    }
    return ServerMatchHooks::settle(m, s, error);
  }
};

}  // namespace

TEST(ClubsSettlement, ABigWinRetriedTwiceIsPostedOnceAfterItsCommit) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("win-0", 200000);
  f.join("win-1", 200000);
  // The counterpart of `ClubHub::ask` for this fixture, which addresses its clients by seat
  // number.
  auto ask = [&f](int i, QJsonObject m) {
    m.insert("type", "clubs");
    f.send(i, m);
    return f.wait(i, "clubs");
  };
  const QString code = ask(0, {{"action", "create"}, {"name", "Ganhar"}, {"public", true}})
                           .value("mine")
                           .toObject()
                           .value("code")
                           .toString();
  ASSERT_TRUE(ask(1, {{"action", "join"}, {"code", code}}).value("ok").toBool());
  auto hooks = std::make_unique<FlakyServerHooks>(f.h.server.get());
  // The host takes ownership of the hooks, so a plain pointer is kept to read the attempts; it is
  // valid as long as the host holds them.
  FlakyServerHooks* flaky = hooks.get();
  f.host().set_hooks(std::move(hooks));
  // Forced before the start so that the first turn, played by seat 0, already wins the match.
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(50000, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(f.wait(i, "profile").isEmpty());
  // Clears the feed pushes left from the join above, so that the counts at the end cover the win
  // alone.
  for (int i = 0; i < 2; ++i) f.drop(i, "club_feed");

  f.play_turn(0, id);
  EXPECT_EQ(flaky->attempts, 1);
  // Each step of 2100 ms lets one retry come due, taking the attempts from 1 to 2 and then to 3.
  f.h.step(2100);
  EXPECT_EQ(flaky->attempts, 2);
  EXPECT_TRUE(f.h.server->clubs().clubs().at(code).feed.isEmpty()) << "nothing is posted before the commit";
  f.h.step(2100);
  EXPECT_EQ(flaky->attempts, 3);
  EXPECT_EQ(f.wait(0, "match_result").value("coins_delta").toInt(), 50000);
  // More time than the retries needed, so that a second settlement or a repeated post would have
  // shown up by the checks below.
  for (int i = 0; i < 5; ++i) f.h.step(2100);

  const QJsonArray feed = f.h.server->clubs().clubs().at(code).feed;
  ASSERT_EQ(feed.size(), 1);
  EXPECT_EQ(feed.at(0).toObject().value("kind").toString(), "win");
  EXPECT_EQ(feed.at(0).toObject().value("text").toString().left(6), "ganhou");
  for (int i = 0; i < 2; ++i) {
    // Waits for the first push and then demands that it is the only one, for the loser as well as
    // the winner, since both are in the club.
    f.until([&] { return f.seats[static_cast<size_t>(i)].ws->count("club_feed") > 0; });
    EXPECT_EQ(f.seats[static_cast<size_t>(i)].ws->count("club_feed"), 1) << i;
  }
  EXPECT_EQ(read_object(f.h.data + "/clubs.json").value(code).toObject().value("feed").toArray().size(), 1);
  // The weekly earnings were rolled back with each failed attempt, so they count once.
  const QJsonObject* winner = f.store().find(f.seats[0].player_id);
  // One win is worth 50000 here; had a failed attempt left its earnings behind, the sum would be
  // 100000 or more.
  EXPECT_EQ(server::ServerWeekly::earnings(*winner, f.h.server->weekly().week_of(f.h.server->admin_now())), 50000);
}
