// The competitive requests over loopback: a new guest's competitive block,
// the four requests and their refusals, and the queue rows' level.
#include <gtest/gtest.h>

#include "server/profile_edits.h"
#include "server/server_harness.h"

using namespace zbk;

namespace {

QJsonObject ask(test::ServerHarness& h, test::WsClient& c, const QJsonObject& request) {
  // The reply is expected under the request's own type. An "error" message or a closed socket ends
  // the wait too, and the caller then gets an empty object.
  const QString type = request.value("type").toString();
  c.send(request);
  h.run_until([&] { return c.count(type) > 0 || c.count("error") > 0 || c.closed; });
  return c.take(type);
}

}  // namespace

TEST(CompetitiveRequests, NewGuestIsInPlacementAndTheFourRequestsAnswer) {
  test::ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject welcome;
  auto c = h.login("install-c1", &welcome);
  ASSERT_FALSE(welcome.isEmpty());
  const QString pid = welcome.value("player_id").toString();
  const QJsonObject competitive = welcome.value("profile").toObject().value("competitive").toObject();
  const QJsonObject rating = competitive.value("rating").toObject();
  EXPECT_EQ(rating.value("league").toString(), "Em colocação");
  EXPECT_EQ(rating.value("placement_matches").toInt(), 1);
  EXPECT_EQ(rating.value("season").toObject().value("name").toString(), "Temporada 1");
  EXPECT_TRUE(competitive.value("guest").toBool());

  const QJsonObject profile = ask(h, *c, {{"type", "competitive_profile"}});
  EXPECT_EQ(profile.value("data").toObject().value("rating").toObject().value("league").toString(), "Em colocação");
  const QJsonObject history = ask(h, *c, {{"type", "season_history"}});
  // Both requests answer with the same block, so a change to one that leaves out the other fails
  // here.
  EXPECT_EQ(history.value("data").toObject(), profile.value("data").toObject());

  const QJsonObject board = ask(h, *c, {{"type", "leaderboard"}});
  EXPECT_TRUE(board.value("ok").toBool());
  EXPECT_EQ(board.value("scope").toString(), "global");
  EXPECT_EQ(board.value("total").toInt(), 0);  // no match played yet
  EXPECT_EQ(board.value("next_cursor").toString(), "");
  EXPECT_EQ(board.value("my").toObject().value("rating").toObject().value("league").toString(), "Em colocação");

  // Refusals are replies of the same type, without a scope.
  const QJsonObject scope = ask(h, *c, {{"type", "leaderboard"}, {"scope", "galaxy"}});
  EXPECT_FALSE(scope.value("ok").toBool());
  EXPECT_EQ(scope.value("error").toString(), "invalid_scope");
  const QJsonObject cursor = ask(h, *c, {{"type", "leaderboard"}, {"cursor", "not-a-cursor"}});
  EXPECT_EQ(cursor.value("error").toString(), "invalid_cursor");
  EXPECT_FALSE(cursor.contains("scope"));

  // A match the asker did not play, and one it did.
  EXPECT_EQ(ask(h, *c, {{"type", "competitive_result"}, {"match_id", "M-unknown"}}).value("data").toObject(),
            QJsonObject());
  // The state goes back as it was read and no profile is patched, so the commit adds only the
  // receipt of M1.
  QJsonObject state = h.server->store().competitive_state();
  const QJsonObject mine{{"match_id", "M1"}, {"rank", 1}};
  // The receipt keeps results by player id. The request for M1 must hand back the asker's row
  // alone, not the map that also holds "Pother".
  ASSERT_TRUE(h.server->store().commit_competitive(
      {}, state,
      QJsonObject{{"id", "M1"}, {"kind", "match"}, {"results", QJsonObject{{pid, mine}, {"Pother", QJsonObject{}}}}}));
  h.server->store().wait_idle();
  EXPECT_EQ(ask(h, *c, {{"type", "competitive_result"}, {"match_id", "M1"}}).value("data").toObject(), mine);
  // Leaving out match_id is answered like an unknown match, with empty data.
  EXPECT_EQ(ask(h, *c, {{"type", "competitive_result"}}).value("data").toObject(), QJsonObject());
}

TEST(CompetitiveRequests, PlacedPlayerShowsOnTheBoardAndItsLevelInQueueRows) {
  test::ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject welcome;
  auto c = h.login("install-c2", &welcome);
  const QString pid = welcome.value("player_id").toString();
  server::CompetitiveSystem* cs = h.server->competitive();
  ASSERT_NE(cs, nullptr);
  QJsonObject* p = &zbk::test::edited(h.server->store(), pid);
  // Starting from the rating the system gives keeps the fields that are not set below, such as rd
  // and volatility, at valid values.
  QJsonObject d = cs->rating(*p);
  // One match is what brings the guest onto the board: with none played, the total in the test
  // above is 0.
  d.insert("matches", 1);
  d.insert("rating", 1600.0);
  json::set_path(*p, {"competitive", "seasons", cs->state().value("active_season").toString()}, d);
  json::set_path(*p, {"progression", "total_xp"}, 1000);
  // The profile was edited behind the system's back, so it has to be told that this player's
  // standing changed before a board is asked for.
  cs->invalidate({pid});

  const QJsonObject board = ask(h, *c, {{"type", "leaderboard"}, {"scope", "country"}});
  ASSERT_EQ(board.value("rows").toArray().size(), 1);
  const QJsonObject row = board.value("rows").toArray()[0].toObject();
  EXPECT_EQ(row.value("player_id").toString(), pid);
  EXPECT_EQ(row.value("position").toInt(), 1);
  EXPECT_EQ(row.value("points").toInt(), 1600);
  // The expected level comes from the rules for the same 1000 XP, so a new level curve does not
  // break the test.
  EXPECT_EQ(row.value("level").toInt(), cs->rules().level(1000));
  // The asker's own block carries its world position even though the rows were asked for by
  // country.
  EXPECT_EQ(board.value("my").toObject().value("rating").toObject().value("positions").toObject().value("world"), 1);

  // Queue rows show the progression level.
  c->send({{"type", "queue_join"}, {"players", 4}});
  // Waiting for an error as well lets a refused join end at once, with the refusal printed by the
  // check below.
  h.run_until([&] { return c->count("queue_status") > 0 || c->count("error") > 0; });
  const QJsonObject status = c->take("queue_status");
  ASSERT_FALSE(status.isEmpty()) << json::compact(c->take("error")).toStdString();
  // Without this flag a status that left the player out would pass, as the loop would compare
  // nothing.
  bool found = false;
  for (const QJsonValue& v : status.value("players").toArray()) {
    if (v.toObject().value("player_id").toString() != pid) continue;
    found = true;
    EXPECT_EQ(v.toObject().value("level").toInt(), cs->rules().level(1000));
  }
  EXPECT_TRUE(found) << json::compact(status).toStdString();
}

TEST(CompetitiveRequests, QueueJoinsWaitWhenTheSeasonHasEnded) {
  test::ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto c = h.login("install-c3");
  const double end = json::real(h.server->competitive()->season(), "end_at");
  // The clock stands exactly on end_at, not past it, so the end itself already counts as outside
  // the season.
  h.clock.set_unix(end);
  c->send({{"type", "queue_join"}, {"players", 2}});
  h.run_until([&] { return c->count("error") > 0; });
  EXPECT_EQ(c->take("error").value("code").toString(), "season_transition");
}

TEST(CompetitiveRequests, CorruptStateRefusesTheStart) {
  test::ServerHarness h;
  // The folder must exist before start, because the damaged file is laid there first.
  ensure_folder(h.data, 0700);
  // The list of seasons is a string here: valid JSON of the wrong type.
  const QByteArray content = R"({"version":1,"seasons":"none"})";
  ASSERT_TRUE(write_file_atomic(h.data + "/competitive_state.json", content));
  EXPECT_EQ(h.start(), server::StartResult::CORRUPT_FILE);
  // The server is destroyed before the file is read, so anything written on its way down would
  // show in the comparison too.
  h.server.reset();
  QByteArray after;
  read_file(h.data + "/competitive_state.json", &after);
  EXPECT_EQ(after, content);
}
