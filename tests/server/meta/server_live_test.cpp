// Live-show tables driven by operator commands on a hub with scripted
// matches: reserving, joining, starting, status, cancelling, and the results
// file with its placement order.
#include "server/meta/live/server_live.h"

#include <gtest/gtest.h>

#include "server/hub/admin_inbox_fixture.h"
#include "server/lobby/private_rooms.h"
#include "server/match/server_match.h"

using namespace zbk;
using namespace zbk::test;

namespace {

struct LiveFixture : InboxFixture {
  QString public_id(int i) { return json::str(*store().find(seats[static_cast<size_t>(i)].player_id), "public_id"); }
  QJsonObject live(QJsonObject cmd) { return h.server->live().admin(cmd); }
  QJsonObject create(const QJsonArray& ids) {
    return live({{"action", "live_room_create"}, {"public_ids", ids}, {"live_session", "show-1"}, {"table_id", "t:1"}});
  }
  // The seat's join answer: the room, or the refusal.
  QJsonObject join_room(int i, const QString& code) {
    WsClient* c = seats[static_cast<size_t>(i)].ws.get();
    c->inbox.clear();
    send(i, {{"type", "room_join"}, {"code", code}});
    until([c] { return c->count("room_update") > 0 || c->count("error") > 0; });
    const QJsonObject e = c->take("error");
    return e.isEmpty() ? c->take("room_update") : e;
  }
};

TEST(ServerLive, IdsAreCleanedToTheAllowedCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  show-1  ", "show-1"}, {"a.b:c_d-e", "a.b:c_d-e"}, {"mesa 1", ""}, {"olá", ""}, {"", ""}, {"x/y", ""}};
  for (const Case& c : cases) EXPECT_EQ(server::ServerLive::clean_id(c.in), c.out) << c.in;
  EXPECT_EQ(server::ServerLive::clean_id(QString(50, 'a')), QString(40, 'a'));
}

TEST(ServerLive, CreateRefusals) {
  LiveFixture f;
  ASSERT_TRUE(f.ok);
  f.join("lc-a");
  f.join("lc-b");
  f.join("lc-c");
  f.join("lc-d");
  const QString a = f.public_id(0), b = f.public_id(1), c = f.public_id(2), d = f.public_id(3);
  EXPECT_EQ(f.create({a}).value("error").toString(), "invalid_public_ids");
  EXPECT_EQ(f.create({a, b, c, d, "1"}).value("error").toString(), "invalid_public_ids");
  const QJsonObject repeated = f.create({a, b, a});
  EXPECT_EQ(repeated.value("error").toString(), "invalid_public_ids");
  EXPECT_EQ(repeated.value("public_id").toString(), a);
  const QJsonObject unknown = f.create({a, "99999999"});
  EXPECT_EQ(unknown.value("error").toString(), "invalid_public_ids");
  EXPECT_EQ(unknown.value("public_id").toString(), "99999999");
  EXPECT_EQ(f.live({{"action", "live_room_create"},
                    {"public_ids", QJsonArray{a, b}},
                    {"live_session", "bad id"},
                    {"table_id", "t"}})
                .value("error")
                .toString(),
            "invalid_live_ids");

  // Seats 2 and 3 play a match: neither can be reserved.
  const QJsonObject settings{{"players", 2}, {"pieces", 1}, {"world_loop", false}, {"team", false}};
  ASSERT_NE(f.host().start_match({f.seats[2].player_id, f.seats[3].player_id}, settings, "online", 0, QString(), true),
            nullptr);
  f.settle_sockets();
  const QJsonObject busy = f.create({a, c});
  EXPECT_EQ(busy.value("error").toString(), "player_unavailable");
  EXPECT_EQ(busy.value("public_id").toString(), c);
  EXPECT_EQ(busy.value("reason").toString(), QStringLiteral("está a jogar outra partida"));

  const QJsonObject check = f.live({{"action", "live_player_check"}, {"public_ids", QJsonArray{a, c, "abc"}}});
  ASSERT_TRUE(check.value("ok").toBool());
  const QJsonArray players = check.value("players").toArray();
  EXPECT_TRUE(players[0].toObject().value("eligible").toBool());
  EXPECT_TRUE(players[0].toObject().value("online").toBool());
  EXPECT_EQ(players[1].toObject().value("reason").toString(), QStringLiteral("está a jogar outra partida"));
  EXPECT_FALSE(players[2].toObject().value("exists").toBool());
  EXPECT_EQ(players[2].toObject().value("reason").toString(), QStringLiteral("conta não encontrada"));
  QJsonArray seventeen;
  for (int i = 0; i < 17; ++i) seventeen.append(a);
  EXPECT_EQ(f.live({{"action", "live_player_check"}, {"public_ids", seventeen}}).value("error").toString(),
            "invalid_public_ids");
}

TEST(ServerLive, AReservedTableTakesOnlyItsPlayersAndStartsOnce) {
  LiveFixture f;
  ASSERT_TRUE(f.ok);
  f.join("lt-a");
  f.join("lt-b");
  f.join("lt-c");
  const QJsonObject made = f.create({f.public_id(0), f.public_id(1)});
  ASSERT_TRUE(made.value("ok").toBool()) << json::compact(made).constData();
  EXPECT_EQ(made.value("invited").toInt(), 2);
  const QString code = made.value("code").toString();
  const QJsonObject invite = f.wait(0, "friend_invite");
  EXPECT_EQ(invite.value("from").toString(), "TELINO LIVE");
  EXPECT_EQ(invite.value("code").toString(), code);
  EXPECT_EQ(f.seats[2].ws->count("friend_invite"), 0);
  // Another live table cannot reserve them too.
  const QJsonObject twice = f.create({f.public_id(2), f.public_id(0)});
  EXPECT_EQ(twice.value("reason").toString(), QStringLiteral("já está noutra mesa LIVE"));

  EXPECT_EQ(f.live({{"action", "live_room_start"}, {"code", code}}).value("error").toString(), "room_not_full");
  const QJsonObject outsider = f.join_room(2, code);
  EXPECT_EQ(outsider.value("code").toString(), "room_full");
  EXPECT_EQ(outsider.value("message").toString(), server::ServerLive::RESERVED_TEXT);
  EXPECT_FALSE(f.join_room(0, code).value("room").isUndefined());
  // An empty seat list does not close a live room, nor does a third join grow it.
  f.send(0, {{"type", "room_leave"}, {"code", code}});
  f.until([&] { return f.h.server->rooms().rooms.count(code) && f.h.server->rooms().rooms.at(code).members.empty(); });
  ASSERT_EQ(f.h.server->rooms().rooms.count(code), 1u);
  f.join_room(0, code);
  f.join_room(1, code);
  EXPECT_EQ(f.h.server->rooms().rooms.at(code).players_max, 2);

  const QJsonObject status = f.live({{"action", "live_room_status"}, {"code", code.toLower()}});
  EXPECT_FALSE(status.value("started").toBool());
  EXPECT_EQ(status.value("members").toArray().size(), 2);
  EXPECT_TRUE(status.value("members").toArray()[0].toObject().value("in_room").toBool());

  const QJsonObject started = f.live({{"action", "live_room_start"}, {"code", code}});
  ASSERT_TRUE(started.value("ok").toBool()) << json::compact(started).constData();
  EXPECT_FALSE(started.value("match_id").toString().isEmpty());
  EXPECT_EQ(started.value("watch_code").toString().size(), 8);
  EXPECT_EQ(f.live({{"action", "live_room_start"}, {"code", code}}), started);
  EXPECT_EQ(f.h.server->rooms().rooms.count(code), 0u);
  const server::ServerMatch* m = f.host().match(started.value("match_id").toString());
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->ranked);
  EXPECT_EQ(m->human_players(), (QStringList{f.seats[0].player_id, f.seats[1].player_id}));

  const QJsonObject after = f.live({{"action", "live_room_status"}, {"code", code}});
  EXPECT_TRUE(after.value("started").toBool());
  EXPECT_EQ(after.value("match_id"), started.value("match_id"));
  EXPECT_EQ(f.live({{"action", "live_room_cancel"}, {"code", code}}).value("error").toString(), "already_started");
  const QJsonObject gone = f.live({{"action", "live_room_cancel"}, {"code", "ZZZZZ"}});
  EXPECT_TRUE(gone.value("ok").toBool());
  EXPECT_TRUE(gone.value("closed").toBool());
  EXPECT_TRUE(f.live({{"action", "live_room_status"}, {"code", "ZZZZZ"}}).value("closed").toBool());
}

TEST(ServerLive, CancellingClosesTheRoomForItsMembers) {
  LiveFixture f;
  ASSERT_TRUE(f.ok);
  f.join("lx-a");
  f.join("lx-b");
  const QString code = f.create({f.public_id(0), f.public_id(1)}).value("code").toString();
  f.join_room(0, code);
  const QJsonObject r = f.live({{"action", "live_room_cancel"}, {"code", code}});
  EXPECT_TRUE(r.value("closed").toBool());
  EXPECT_EQ(f.wait(0, "room_closed").value("code").toString(), code);
  EXPECT_EQ(f.h.server->rooms().rooms.count(code), 0u);
  EXPECT_TRUE(f.h.logs.contains(QStringLiteral("mesa LIVE %1 cancelada").arg(code)));
}

TEST(ServerLive, ResultsPlaceAbandonersLastAndTheNewest200AreReturned) {
  LiveFixture f;
  ASSERT_TRUE(f.ok);
  f.join("lr-a");
  f.join("lr-b");
  f.join("lr-c");
  const QString code = f.create({f.public_id(0), f.public_id(1), f.public_id(2)}).value("code").toString();
  for (int i = 0; i < 3; ++i) f.join_room(i, code);
  const QJsonObject started = f.live({{"action", "live_room_start"}, {"code", code}});
  ASSERT_TRUE(started.value("ok").toBool());
  server::ServerMatch* m = f.host().match(started.value("match_id").toString());
  ASSERT_NE(m, nullptr);
  const QString a = f.seats[0].player_id, b = f.seats[1].player_id, c = f.seats[2].player_id;
  m->capture_counts.insert(m->arm_of(b), 2);
  // a abandoned although the rules ranked it first; c has no placement.
  const QJsonObject rows{{a, QJsonObject{{"arm", m->arm_of(a)}, {"rank", 1}, {"abandoned", true}}},
                         {b, QJsonObject{{"arm", m->arm_of(b)}, {"rank", 2}, {"abandoned", false}}},
                         {c, QJsonObject{{"arm", m->arm_of(c)}, {"rank", 0}, {"abandoned", false}}}};
  f.h.server->live().on_finished(*m, rows);
  f.h.server->live().on_finished(*m, rows);  // once only
  f.store().wait_idle();
  const QJsonArray file = f.jsonl("live_results.jsonl");
  ASSERT_EQ(file.size(), 1);
  const QJsonObject row = file[0].toObject();
  EXPECT_EQ(row.value("code").toString(), code);
  EXPECT_EQ(row.value("live_session").toString(), "show-1");
  EXPECT_EQ(row.value("table_id").toString(), "t:1");
  const QJsonArray places = row.value("placements").toArray();
  ASSERT_EQ(places.size(), 3);
  EXPECT_EQ(places[0].toObject().value("public_id").toString(), f.public_id(1));
  EXPECT_EQ(places[0].toObject().value("captures").toInt(), 2);
  EXPECT_EQ(places[1].toObject().value("public_id").toString(), f.public_id(2));
  EXPECT_EQ(places[2].toObject().value("public_id").toString(), f.public_id(0));
  EXPECT_TRUE(places[2].toObject().value("abandoned").toBool());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(places[i].toObject().value("rank").toInt(), i + 1);
  EXPECT_TRUE(f.live({{"action", "live_room_status"}, {"code", code}}).value("finished").toBool());

  for (int i = 0; i < 250; ++i)
    f.store().append_jsonl("live_results.jsonl",
                           QJsonObject{{"match_id", QString::number(i)}, {"finished_at", 1000 + i}});
  f.store().wait_idle();
  const QJsonArray newest = f.live({{"action", "live_results"}}).value("results").toArray();
  ASSERT_EQ(newest.size(), 200);
  EXPECT_EQ(newest.first().toObject().value("match_id").toString(), "50");
  EXPECT_EQ(newest.last().toObject().value("match_id").toString(), "249");
  const QJsonArray since = f.live({{"action", "live_results"}, {"since", 1240}}).value("results").toArray();
  EXPECT_EQ(since.size(), 11) << "ten filler rows and the table's own, finished now";
}

}  // namespace
