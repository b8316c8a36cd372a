// A private table on the real screen against the real server process: the
// screen's network source against a second connection whose seat the server
// plays, to the results with the server's coins line, then a rematch voted
// by both that the same screen shows.
#include <gtest/gtest.h>

#include "game/screen/live_screen_fixture.h"
#include "game/sources/net_match_source.h"
#include "kit/icon_button.h"
#include "net/network_manager.h"
#include "runtime/label.h"
#include "support/guest_connection.h"
#include "support/server_process.h"

namespace zbk::test {
namespace {

using RematchLive = LiveScreenFixture;

TEST_F(RematchLive, APrivateTablePlaysToItsResultsAndTheRematchComesToTheSameScreen) {
  // Without the variable the test is reported as skipped, not failed, so machines that have no
  // server build can still run the suite.
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ServerProcess server;
  ASSERT_TRUE(bring_up(server));

  // The table: created by one, joined by the other, started by its host.
  me->net->send(QJsonObject{{"type", "room_create"}, {"players", 2}, {"pieces", 3}, {"entry", 0}});
  ASSERT_TRUE(run_until([&] { return me->count("room_update") > 0; }, 20000));
  // The server picks the room code, so the guest can only join after the host's first room_update
  // has delivered it.
  const QString code = me->last("room_update").value("room").toObject().value("code").toString();
  ASSERT_FALSE(code.isEmpty());
  other->net->send(QJsonObject{{"type", "room_join"}, {"code", code}});
  ASSERT_TRUE(run_until([&] { return other->count("room_update") > 0; }, 20000));
  me->net->send(QJsonObject{{"type", "room_start"}, {"code", code}});
  // Both sides must have their match_start: the screen's source begins from one, and the hand-over
  // reads the match id from the other.
  ASSERT_TRUE(run_until([&] { return me->count("match_start") && other->count("match_start"); }, 30000))
      << me->last("error").value("code").toString().toStdString();
  // The request names one match, so it has to be sent again for the rematch. The last match_start
  // is looked up on each call, which gives the newer id the second time.
  const auto hand_over = [&] {
    const QJsonObject start = other->last("match_start");
    other->net->send(QJsonObject{{"type", "auto_mode"}, {"match_id", start.value("match_id")}, {"on", true}});
  };
  hand_over();

  NetMatchSourceOptions o;
  o.services.settings = me->settings.get();
  o.services.analytics = &analytics;
  o.net = me->net.get();
  auto made = std::make_unique<NetMatchSource>(o);
  // Ownership moves to the screen when it opens; this pointer stays usable for as long as the
  // screen keeps the source.
  NetMatchSource* source = made.get();
  QStringList kinds;
  // Connected before begin so that notices raised while the match starts are recorded as well.
  QObject::connect(source, &MatchSource::notice, source, [&](const QString& k, const QJsonObject&) { kinds << k; });
  source->begin(me->last("match_start"));
  // A copy, because the source takes on another id when the rematch starts, and the vote must name
  // the match that ended.
  const QString first_id = source->match_id;
  net = me->net.get();
  ProbeScreen* s = open(std::move(made));
  s->autoplay = true;
  int results = 0;
  QObject::connect(s, &GameScreen::results_opened, s, [&results] { results += 1; });

  // The panel and the server's result may come in either order, so the wait needs both. A panel
  // opened twice would never satisfy it.
  ASSERT_TRUE(run_until([&] { return results == 1 && kinds.contains("match_result"); }, 300000))
      << kinds.join(',').toStdString();
  const QJsonObject result = me->last("match_result");
  ASSERT_TRUE(result.contains("coins_delta"));
  const int delta = result.value("coins_delta").toInt();
  // Only zero and gains need the plus put in front, since a loss brings its own sign: 150 reads
  // +150 and -50 reads -50.
  const QString coins = QStringLiteral("Moedas virtuais: %1%2  (saldo %3)")
                            .arg(delta >= 0 ? "+" : "")
                            .arg(delta)
                            .arg(result.value("balance").toInt());
  rt::Label* rewards = GameScreen::_rewards_label(s->results_panel);
  ASSERT_TRUE(rewards);
  // Only the beginning is compared, because the label may carry further lines below the coins.
  EXPECT_TRUE(rewards->text().startsWith(coins)) << rewards->text().toStdString();
  // The dice decide who wins, so either title is accepted.
  EXPECT_EQ(s->results_title == QStringLiteral("VITÓRIA!") || s->results_title == QStringLiteral("FIM DA PARTIDA"),
            true);

  // Both vote: the screen's button, the other connection's request.
  auto* again = qobject_cast<ui::IconButton*>(s->results_panel->find_child(QStringLiteral("rematch"), true));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text().trimmed(), QStringLiteral("REVANCHE"));
  again->pressed();
  EXPECT_TRUE(again->disabled());
  // Counted before the vote. The first match has already left a match_start behind, so only a
  // higher count proves that a new one came.
  const int starts = other->count("match_start");
  other->net->send(QJsonObject{{"type", "rematch_request"}, {"match_id", first_id}});
  ASSERT_TRUE(run_until([&] { return kinds.contains("new_match") && other->count("match_start") > starts; }, 30000))
      << kinds.join(',').toStdString();
  hand_over();
  EXPECT_FALSE(s->results_panel);
  EXPECT_NE(source->match_id, first_id);
  // The finished match also leaves a state behind, so having one is not enough; its phase must
  // show that play has started again.
  ASSERT_TRUE(run_until([&] { return s->state.has_value() && s->state->phase != MATCH_OVER; }, 30000));
  EXPECT_EQ(s->cards.size(), 2) << "the new match is built in the same screen";
}

}  // namespace
}  // namespace zbk::test
