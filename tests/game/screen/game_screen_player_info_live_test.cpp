// The player information on the real screen against the real server: at a
// private table, opening the other player's information asks the server and
// shows its public id and statistics.
#include <gtest/gtest.h>

#include "game/screen/live_screen_fixture.h"
#include "game/sources/net_match_source.h"
#include "net/network_manager.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "support/guest_connection.h"
#include "support/server_process.h"

namespace zbk::test {
namespace {

using PlayerInfoLive = LiveScreenFixture;

// Searches depth first and returns the first non-empty text whose "caption" metadata matches. A
// matching label without text does not stop the search, so an empty result means either no such
// cell or an empty one.
QString value_of(rt::Node* n, const QString& caption) {
  if (!n) return {};
  if (auto* l = qobject_cast<rt::Label*>(n); l && l->get_meta(QStringLiteral("caption")).toString() == caption)
    return l->text();
  for (rt::Node* c : n->children())
    if (QString v = value_of(c, caption); !v.isEmpty()) return v;
  return {};
}

TEST_F(PlayerInfoLive, TheOtherPlayersInformationComesFromTheServer) {
  // Checked before any server object is made, so the test is skipped, not failed, where no binary
  // is set.
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ServerProcess server;
  ASSERT_TRUE(bring_up(server));

  me->net->send(QJsonObject{{"type", "room_create"}, {"players", 2}, {"pieces", 2}, {"entry", 0}});
  // Each step waits for the reply to the one before: the join needs the code from this update, and
  // the start must not overtake the join, which travels on another connection.
  ASSERT_TRUE(run_until([&] { return me->count("room_update") > 0; }, 20000));
  const QString code = me->last("room_update").value("room").toObject().value("code").toString();
  ASSERT_FALSE(code.isEmpty());
  other->net->send(QJsonObject{{"type", "room_join"}, {"code", code}});
  ASSERT_TRUE(run_until([&] { return other->count("room_update") > 0; }, 20000));
  me->net->send(QJsonObject{{"type", "room_start"}, {"code", code}});
  ASSERT_TRUE(run_until([&] { return me->count("match_start") && other->count("match_start"); }, 30000));

  NetMatchSourceOptions o;
  o.services.settings = me->settings.get();
  o.services.analytics = &analytics;
  o.net = me->net.get();
  auto made = std::make_unique<NetMatchSource>(o);
  // match_start arrived before the source existed, so the stored message is handed to it here.
  made->begin(me->last("match_start"));
  net = me->net.get();
  ProbeScreen* s = open(std::move(made));
  ASSERT_TRUE(run_until([&] { return s->state.has_value(); }, 20000));
  // The seat is looked up by player id, without assuming where the server put each guest; -1 means
  // it was not found.
  int arm = -1;
  for (const PlayerData& p : s->state->players)
    if (p.player_id == other->net->player_id) arm = p.arm;
  ASSERT_GE(arm, 0);

  // Only growth beyond this number counts as the answer to the press, whatever replies came
  // earlier.
  const int before = me->count("player_info");
  emit s->cards.value(arm)->avatar_pressed(arm);
  ASSERT_TRUE(s->_info_dlg);
  ASSERT_TRUE(run_until([&] { return me->count("player_info") > before && !s->_info_id_row.isNull(); }, 20000));
  step(2);
  const QJsonObject reply = me->last("player_info");
  ASSERT_TRUE(reply.value("found").toBool());
  const QString public_id = reply.value("public_id").toString();
  ASSERT_FALSE(public_id.isEmpty());
  auto* id = qobject_cast<rt::Label*>(s->_info_id_row->find_child(QStringLiteral("public_id"), true));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), QStringLiteral("ID ") + public_id);
  EXPECT_EQ(value_of(s->_info_rows, QStringLiteral("ID do jogador")), public_id);
  // Neither guest has finished a match, hence 0 of 0 and level 1.
  EXPECT_EQ(value_of(s->_info_rows, QStringLiteral("Jogos vencidos")), QStringLiteral("0 de 0"));
  EXPECT_EQ(value_of(s->_info_rows, QStringLiteral("Nível")), QStringLiteral("1"));
  EXPECT_TRUE(s->_collections.contains(other->net->player_id));
}

}  // namespace
}  // namespace zbk::test
