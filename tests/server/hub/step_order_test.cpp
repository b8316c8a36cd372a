// What a player had is resumed, and given up, in a fixed order whatever order
// the modules were added in: room, the other modules (watching, tournaments),
// then the match seat; a profile change while seated reaches the whole table.
#include <gtest/gtest.h>

#include "server/hub/server_module.h"
#include "server/match_fixture.h"
#include "server/profile_edits.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// A module in the slot of watching and tournaments: it sends a marker when called.
struct Probe : server::ServerModule {
  server::Hub* hub = nullptr;
  QString notify;  // who hears of a leave
  void player_logged_in(server::Conn& c) override { hub->_send(c, QJsonObject{{"type", "probe"}}); }
  void player_disconnected(const QString&) override {
    if (!notify.isEmpty()) hub->send_to(notify, QJsonObject{{"type", "probe"}});
  }
};

std::vector<QString> types_of(const WsClient& c, const QStringList& wanted) {
  std::vector<QString> out;
  for (const QJsonObject& o : c.inbox) {
    const QString t = o.value("type").toString();
    if (wanted.contains(t)) out.push_back(t);
  }
  return out;
}

}  // namespace

TEST(StepOrder, ASignInResumesRoomThenTheOtherModulesThenTheMatch) {
  Probe probe;
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.h.server->add_module(&probe);  // added last, called before the match all the same
  probe.hub = f.h.server.get();
  f.join("order-0");
  f.join("order-1");
  f.send(0, QJsonObject{{"type", "room_create"}, {"entry", 0}});
  ASSERT_FALSE(f.wait(0, "room_update").isEmpty());
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);

  auto back = f.h.connect();
  back->send(hello(f.seats[0].install, f.seats[0].player_id, f.seats[0].token));
  WsClient* b = back.get();
  ASSERT_TRUE(f.until([b] { return b->count("match_resume") > 0 || b->closed; }));
  EXPECT_EQ(types_of(*back, {"welcome", "room_update", "probe", "match_resume"}),
            (std::vector<QString>{"welcome", "room_update", "probe", "match_resume"}));
}

TEST(StepOrder, ALeaveGivesUpTheRoomThenTheOtherModulesThenTheMatchSeat) {
  Probe probe;
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.h.server->add_module(&probe);
  probe.hub = f.h.server.get();
  f.join("leave-0");
  f.join("leave-1");
  f.send(0, QJsonObject{{"type", "room_create"}, {"entry", 0}});
  const QString code = f.wait(0, "room_update").value("room").toObject().value("code").toString();
  ASSERT_FALSE(code.isEmpty());
  f.send(1, QJsonObject{{"type", "room_join"}, {"code", code}});
  ASSERT_FALSE(f.wait(1, "room_update").isEmpty());
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  probe.notify = f.seats[1].player_id;
  f.seats[1].ws->inbox.clear();

  f.seats[0].ws->ws.close();
  // The other member hears of the room first, then the probe, then the seat's reconnecting status.
  WsClient* other = f.seats[1].ws.get();
  ASSERT_TRUE(f.until([other] {
    for (const QJsonObject& o : other->inbox)
      if (o.value("type") == "events") return true;
    return false;
  }));
  const std::vector<QString> seen = types_of(*other, {"room_update", "probe", "events"});
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(std::vector<QString>(seen.begin(), seen.begin() + 3),
            (std::vector<QString>{"room_update", "probe", "events"}));
}

TEST(StepOrder, AProfileChangeWhileSeatedGoesToEverySeatAndSpectator) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 3; ++i) f.join(QStringLiteral("cos-%1").arg(i));
  Seat watcher_seat = std::move(f.seats.back());
  f.seats.pop_back();
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  m->spectators.insert(watcher_seat.player_id, true);
  const int arm = m->arm_of(f.seats[1].player_id);
  // A photo of the player's own account is a skin every build accepts.
  const QString photo = QString(64, 'c') + ".png:5";
  zbk::test::edited(f.store(), f.seats[1].player_id).insert("account_photos", QJsonObject{{"google", photo}});
  const QJsonObject skins{{"photo", photo}};

  f.send(1, QJsonObject{{"type", "profile"}, {"avatar", 7}, {"skins", skins}});
  WsClient* watcher = watcher_seat.ws.get();
  ASSERT_TRUE(f.until([&] {
    return f.seats[0].ws->count("player_cosmetics") && f.seats[1].ws->count("player_cosmetics") &&
           watcher->count("player_cosmetics");
  }));
  for (WsClient* c : {f.seats[0].ws.get(), f.seats[1].ws.get(), watcher}) {
    const QJsonObject got = c->take("player_cosmetics");
    EXPECT_EQ(got.value("match_id").toString(), m->id);
    EXPECT_EQ(got.value("arm").toInt(), arm);
    EXPECT_EQ(got.value("avatar").toInt(), 7);
    EXPECT_EQ(got.value("skins").toObject(), skins);
  }
  EXPECT_GE(f.seats[1].ws->count("profile"), 1) << "the sender still gets its profile reply";
  // The seat itself now shows them, so a resume or a later state carries them.
  EXPECT_EQ(m->seats.value(arm).avatar, 7);
  EXPECT_EQ(m->mm->state().player_by_arm(arm)->avatar, 7);
  EXPECT_EQ(m->mm->state().player_by_arm(arm)->skins, skins);
  // Outside a match nobody else hears of it.
  watcher_seat.ws->send(QJsonObject{{"type", "profile"}, {"avatar", 3}});
  f.settle_sockets();
  EXPECT_EQ(f.seats[0].ws->count("player_cosmetics"), 0);
}
