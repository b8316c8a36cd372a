// A network match on the real screen against the real server process: a
// second guest in the same two-seat queue lets the server play its seat, the
// screen plays the client's, the connection is dropped mid-match and the
// match resumes where the server has it, then runs to both results.
#include <gtest/gtest.h>

#include <QFile>

#include "core/json_util.h"
#include "game/screen/live_screen_fixture.h"
#include "game/sources/net_match_source.h"
#include "net/network_manager.h"
#include "support/guest_connection.h"
#include "support/server_process.h"

namespace zbk::test {
namespace {

QStringList incident_kinds(const QString& data) {
  QStringList out;
  QFile f(data + "/fairplay/incidents.jsonl");
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o)) out << o.value("kind").toString() + ":" + o.value("player_id").toString();
  }
  return out;
}

using NetLive = LiveScreenFixture;

TEST_F(NetLive, AQueuedMatchSurvivesADroppedConnectionAndEndsOnBothSides) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ServerProcess server;
  ASSERT_TRUE(bring_up(server));
  for (GuestConnection* g : {me.get(), other.get()})
    g->net->send(QJsonObject{{"type", "queue_join"}, {"players", 2}, {"pieces", 3}});
  ASSERT_TRUE(run_until([&] { return me->count("match_start") && other->count("match_start"); }, 30000));
  const QJsonObject peer_start = other->last("match_start");
  other->net->send(QJsonObject{{"type", "auto_mode"}, {"match_id", peer_start.value("match_id")}, {"on", true}});

  NetMatchSourceOptions o;
  o.services.settings = me->settings.get();
  o.services.analytics = &analytics;
  o.net = me->net.get();
  auto made = std::make_unique<NetMatchSource>(o);
  NetMatchSource* source = made.get();
  QStringList kinds;
  QObject::connect(source, &MatchSource::notice, source, [&](const QString& k, const QJsonObject& d) {
    kinds << (k == "toast" ? "toast:" + d.value("text").toString() : k);
  });
  source->begin(me->last("match_start"));
  net = me->net.get();
  ProbeScreen* s = open(std::move(made));
  s->autoplay = true;

  // A few batches in, the line goes down for a second.
  ASSERT_TRUE(run_until([&] { return me->count("events") >= 4; }, 60000));
  me->net->debug_drop_connection(1.0);
  ASSERT_TRUE(run_until([&] { return kinds.contains("extras"); }, 30000)) << kinds.join(',').toStdString();
  const int at = kinds.indexOf("resync");
  ASSERT_GE(at, 0);
  EXPECT_EQ(kinds.mid(at, 3), (QStringList{"resync", "toast:Reconectado", "extras"}));

  ASSERT_TRUE(run_until([&] { return kinds.contains("match_result") && other->count("match_result"); }, 300000))
      << kinds.join(',').toStdString();
  const QJsonObject result = me->last("match_result");
  EXPECT_EQ(me->settings->get_value("coins").toInteger(), result.value("balance").toInteger());
  EXPECT_EQ(source->state.phase, MATCH_OVER);
  for (const QString& incident : incident_kinds(data))
    EXPECT_FALSE(incident.startsWith("state_mismatch:")) << incident.toStdString();
}

}  // namespace
}  // namespace zbk::test
