// Queues, table countdowns, the search limit and the lobby counts, on a
// stepped clock with players on virtual connections.
#include "server/lobby_fixture.h"
#include "server/profile_edits.h"

namespace zbk::test {
namespace {

// Type and seat count are written after the extra fields and win over them. Other options, such as
// stake or pieces, are left out unless a test passes them, which exercises the defaults.
QJsonObject join(int players = 2, const QJsonObject& extra = {}) {
  QJsonObject m = extra;
  m.insert("type", "queue_join");
  m.insert("players", players);
  return m;
}

const QJsonObject LEAVE{{"type", "queue_leave"}};

using MatchmakingTest = LobbyTest;

// The key doubles as the queue's identity, so building it, parsing it and normalising a request
// must agree. Two players meet only if their requests lead to the same string.
TEST_F(MatchmakingTest, QueueKeysNameShapeStakeAndTeam) {
  // The parts are seats, pieces and stake, then "team" only when set, then "ranked".
  EXPECT_EQ(server::Matchmaking::queue_key(2, 4, 100, false), "2_4_100_ranked");
  EXPECT_EQ(server::Matchmaking::queue_key(4, 3, 500, true), "4_3_500_team_ranked");
  const server::QueueShape s = server::QueueShape::parse("4_3_500_team_ranked");
  EXPECT_EQ(s.players, 4);
  EXPECT_EQ(s.pieces, 3);
  EXPECT_EQ(s.stake, 500);
  EXPECT_TRUE(s.team);
  EXPECT_TRUE(s.ranked);

  // What a request is normalised to.
  struct Case {
    QJsonObject request;
    QString key;
  };
  // Missing fields become 4 pieces and a stake of 100. Five pieces fall back to 4, and a stake
  // sent as 2500.0 is accepted as the whole number 2500.
  const Case cases[] = {
      {join(2), "2_4_100_ranked"},
      {join(2, {{"team", true}}), "2_4_100_ranked"},  // a team needs four seats
      {join(4, {{"team", true}, {"pieces", 3}}), "4_3_100_team_ranked"},
      {join(4, {{"pieces", 5}, {"stake", 1000}}), "4_4_1000_ranked"},
      {join(2, {{"stake", 2500.0}}), "2_4_2500_ranked"},
  };
  const QString p = player("Ana");
  for (const Case& c : cases) {
    queue(p, c.request);
    // The same player sends each request, so a size of 1 also shows that moving on removed the
    // previous queue once it was empty.
    ASSERT_EQ(mm().queues.size(), 1u) << c.key.toStdString();
    EXPECT_EQ(mm().queues.begin()->first, c.key);
    EXPECT_EQ(mm().queue_details.value(p).value("queue_type").toString(), c.key);
  }
}

// Several rows break two rules at once, and the code that comes back tells which check runs first.
// Reordering the checks changes what the client is shown.
TEST_F(MatchmakingTest, JoinRefusalsComeInOrderWithTheirTexts) {
  struct Case {
    const char* name;
    // Runs after the reset and after the player exists, because some arrangements need the
    // player's id.
    std::function<void(const QString&)> arrange;
    QJsonObject request;
    QString code;
    QString message;
  };
  // Three seats alone give invalid_players, but together with maintenance or a tournament those
  // answers win. A closed season likewise hides the bad stake of 7. The purse of 99 is one coin
  // short of the default entry of 100.
  const Case cases[] = {
      {"maintenance, default text", [this](const QString&) { hooks.values.insert("launch.maintenance_mode", true); },
       join(2), "maintenance", "Servidor em manutenção."},
      {"maintenance, own text",
       [this](const QString&) {
         hooks.values.insert("launch.maintenance_mode", true);
         hooks.values.insert("launch.maintenance_message", "Volta às 10h.");
       },
       join(3), "maintenance", "Volta às 10h."},
      {"seated before tournament",
       [this](const QString& p) {
         recorder.seated.insert(p);
         hooks.tournament.insert(p);
       },
       join(2), "already_in_match", ""},
      {"placed in a running match", [this](const QString& p) { starter.holding.insert(p); }, join(2),
       "already_in_match", ""},
      {"tournament", [this](const QString& p) { hooks.tournament.insert(p); }, join(3), "in_tournament",
       "Estás num torneio: espera pela tua mesa."},
      {"three seats", [](const QString&) {}, join(3), "invalid_players", ""},
      {"season before stake", [this](const QString&) { hooks.season = false; }, join(2, {{"stake", 7}}),
       "season_transition", "Temporada em transicao. Tenta novamente em instantes."},
      {"stake off the ladder", [](const QString&) {}, join(2, {{"stake", 123}}), "invalid_entry", "Aposta inválida."},
      {"stake as text", [](const QString&) {}, join(2, {{"stake", "abc"}}), "invalid_entry", "Aposta inválida."},
      {"poor for the default entry",
       [this](const QString& p) { zbk::test::edited(h.server->store(), p).insert("coins", 99); }, join(2),
       "insufficient_coins", "Moedas insuficientes."},
      {"poor for the stake", [](const QString&) {}, join(4, {{"stake", 5000000}}), "insufficient_coins",
       "Moedas insuficientes."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hooks.values = {};
    hooks.season = true;
    hooks.tournament.clear();
    recorder.seated.clear();
    starter.holding.clear();
    // A new player for each row keeps an emptied purse or an earlier error message out of the next
    // one.
    const QString p = player(QStringLiteral("P%1").arg(n++));
    c.arrange(p);
    queue(p, c.request);
    const QJsonObject err = last(p, "error");
    EXPECT_EQ(err.value("code").toString(), c.code);
    EXPECT_EQ(err.value("message").toString(), c.message);
    // A refusal must leave no trace in the queue, or the player would be matched after being told
    // no.
    EXPECT_FALSE(mm().queued(p));
  }
}

// A player can be in one queue at a time. A second join is a move, not an error and not a second
// entry.
TEST_F(MatchmakingTest, JoiningAgainMovesThePlayerAndTheOldQueueHearsOfIt) {
  const QString a = player("Ana"), b = player("Bia");
  queue(a, join(4));
  queue(b, join(4));
  // Drops the messages of the first joins, so the statuses read below can only come from the move.
  clear({a, b});
  queue(a, join(4, {{"pieces", 3}}));
  EXPECT_EQ(mm().queues.at("4_4_100_ranked"), QStringList{b});
  EXPECT_EQ(mm().queues.at("4_3_100_ranked"), QStringList{a});
  // Bia did nothing, but her queue shrank from 2 to 1, so she must be sent the new figure.
  const QJsonObject old = last(b, "queue_status");
  EXPECT_EQ(old.value("waiting").toInt(), 1);
  EXPECT_EQ(old.value("needed").toInt(), 4);
  const QJsonObject fresh = last(a, "queue_status");
  EXPECT_EQ(fresh.value("waiting").toInt(), 1);
  EXPECT_EQ(mm().queue_details.value(a).value("piece_count").toInt(), 3);
}

// Separates the two numbers in a status: waiting counts the ids in the queue, while the player
// rows stop at the number of seats.
TEST_F(MatchmakingTest, StatusRowsDescribeTheFirstSeatsOnly) {
  const QString a = player("Ana"), bot = player("Robo", 100000, true), c = player("Cris");
  zbk::test::edited(h.server->store(), a).insert("skins", QJsonObject{{"frame", "gold"}, {"piece", "star"}});
  queue(a, join(2, {{"camera_mode", "top"}}));
  queue(bot, join(2));
  clear({a, bot});
  // Written straight into the list, so this id has no entry in queue_details, and the status code
  // has to cope with that.
  mm().queues["2_4_100_ranked"].append(c);  // a third id, as bot filling may add
  // The direct append notifies nobody, so the status has to be sent by hand.
  mm()._queue_status("2_4_100_ranked", 2);
  const QJsonObject st = last(c, "queue_status");
  EXPECT_EQ(st.value("waiting").toInt(), 3);
  EXPECT_EQ(st.value("needed").toInt(), 2);
  const QJsonArray rows = st.value("players").toArray();
  ASSERT_EQ(rows.size(), 2);
  const QJsonObject row = rows[0].toObject();
  EXPECT_EQ(row.value("player_id").toString(), a);
  EXPECT_EQ(row.value("name").toString(), "Ana");
  EXPECT_EQ(row.value("country").toString(), "PT");
  EXPECT_EQ(row.value("avatar").toInt(), 2);
  // Only the frame, avatar and photo are passed on. The piece skin is left out, and the two
  // entries the profile lacks become empty strings.
  EXPECT_EQ(row.value("skins").toObject(), (QJsonObject{{"frame", "gold"}, {"avatar", ""}, {"photo", ""}}));
  EXPECT_EQ(row.value("level").toInt(), 1);
  EXPECT_FALSE(row.value("bot").toBool());
  EXPECT_TRUE(rows[1].toObject().value("bot").toBool());
  EXPECT_EQ(mm().queue_details.value(a).value("camera_mode").toString(), "top");
}

// Five players want four seats. The joins are 100 ms apart, so the launch time and the reported
// waits can be checked to the millisecond.
TEST_F(MatchmakingTest, CountdownTakesTheFirstArrivalsAndLaunchesOnTime) {
  QStringList ids;
  for (const char* n : {"A", "B", "C", "D", "E"}) ids.append(player(n));
  h.clock.advance_ms(10);
  for (const QString& id : ids) {
    queue(id, join(4, {{"stake", 500}}));
    h.clock.advance_ms(100);
  }
  const QString key = "4_4_500_ranked";
  ASSERT_EQ(mm().table_countdowns.count(key), 1u);
  // The group is fixed from the first four arrivals. The fifth stays in the same queue but has no
  // part in this launch.
  EXPECT_EQ(mm().table_countdowns.at(key).group, ids.mid(0, 4));
  for (int i = 0; i < 4; ++i) {
    const auto cds = of_type(ids[i], "match_countdown");
    ASSERT_EQ(cds.size(), 1u);
    EXPECT_EQ(cds[0].value("seconds").toInt(), 3);
    EXPECT_EQ(cds[0].value("waiting").toInt(), 4);
    EXPECT_EQ(cds[0].value("needed").toInt(), 4);
  }
  // The fifth player learns from the status flag that a table is counting down, and must not get
  // the countdown message meant for those who will play.
  const auto fifth = take_all(ids[4]);
  ASSERT_FALSE(fifth.empty());
  EXPECT_EQ(fifth.back().value("type").toString(), "queue_status");
  EXPECT_TRUE(fifth.back().value("countdown").toBool());
  for (const QJsonObject& m : fifth) EXPECT_NE(m.value("type").toString(), "match_countdown");

  // The countdown started with the fourth join, 200 ms ago.
  advance(2799);
  EXPECT_TRUE(starter.calls.empty());
  // Counting from the first join at 0, the fourth came at 300 and the countdown ends at 3300. The
  // loop left the clock at 500, so 2799 reaches 3299 and this last millisecond launches the table.
  advance(1);
  ASSERT_EQ(starter.calls.size(), 1u);
  const StartCall& call = starter.calls[0];
  EXPECT_EQ(call.group, ids.mid(0, 4));
  EXPECT_EQ(call.mode, "online");
  EXPECT_EQ(call.entry, 500);
  EXPECT_FALSE(call.keep_order);
  EXPECT_EQ(
      call.settings,
      (QJsonObject{
          {"players", 4}, {"pieces", 4}, {"world_loop", false}, {"team", false}, {"ranked", true}, {"ai_fill", 0}}));
  // The launch takes out just its group, and the queue lives on with whoever came later.
  EXPECT_EQ(mm().queues.at(key), QStringList{ids[4]});
  for (int i = 0; i < 4; ++i) {
    // The launched players must vanish from both maps along with the queue. queue_since is what
    // the search limit is measured from.
    EXPECT_FALSE(mm().queue_since.contains(ids[i]));
    EXPECT_FALSE(mm().queue_details.contains(ids[i]));
  }
  const QJsonObject after = last(ids[4], "queue_status");
  EXPECT_EQ(after.value("waiting").toInt(), 1);
  EXPECT_FALSE(after.value("countdown").toBool());
  ASSERT_EQ(hooks.tables.size(), 1);
  EXPECT_EQ(hooks.tables[0].toObject().value("match_id").toString(), "M1");
  // The first player joined 300 ms before the countdown and then waited its 3000 ms, which makes
  // 3300.
  EXPECT_EQ(hooks.tables[0].toObject().value("waits").toObject().value(ids[0]).toInteger(), 3300);
  EXPECT_EQ(hooks.named("matchmaking_found").size(), 4);
}

// After a launch the queue must look at itself again, since no new join may come to trigger the
// next table.
TEST_F(MatchmakingTest, TheNextFullTableCountsDownRightAfterALaunch) {
  QStringList ids;
  for (const char* n : {"A", "B", "C", "D", "E"}) ids.append(player(n));
  for (const QString& id : ids) queue(id, join(2));
  clear(ids);
  advance(3000);
  ASSERT_EQ(starter.calls.size(), 1u);
  ASSERT_EQ(mm().table_countdowns.count("2_4_100_ranked"), 1u);
  // A and B have left, so positions 2 and 3 of the original order, C and D, form the next group
  // within the same advance.
  EXPECT_EQ(mm().table_countdowns.at("2_4_100_ranked").group, ids.mid(2, 2));
  EXPECT_EQ(of_type(ids[2], "match_countdown").size(), 1u);
  advance(3000);
  ASSERT_EQ(starter.calls.size(), 2u);
  EXPECT_EQ(starter.calls[1].group, ids.mid(2, 2));
  EXPECT_EQ(mm().queues.at("2_4_100_ranked"), QStringList{ids[4]});

  // Without a countdown the whole queue is seated at once.
  h.server->config().set("table_countdown_ms", 0);
  // The queue now reads E, A, B, C. The ids are appended directly, so nothing launches until the
  // check below is called.
  mm().queues["2_4_100_ranked"].append({ids[0], ids[1], ids[2]});
  mm()._check_table("2_4_100_ranked");
  // One call to _check_table seats both pairs, taking the recorded starts from 2 to 4. It has to
  // loop until fewer players than seats remain.
  EXPECT_EQ(starter.calls.size(), 4u);
  EXPECT_TRUE(mm().queues.empty());
}

// The client is told whole seconds while the setting is in milliseconds. Rounding up keeps a short
// countdown from being announced as 0.
TEST_F(MatchmakingTest, CountdownSecondsRoundUpAndZeroStartsAtOnce) {
  struct Case {
    int wait_ms;
    int seconds;  // -1: no countdown at all
  };
  // 2500 ms is announced as 3 seconds and 1 ms as 1, while an exact 4000 stays 4. Zero and
  // negative values both mean no countdown.
  const Case cases[] = {{2500, 3}, {1, 1}, {4000, 4}, {0, -1}, {-5, -1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait_ms);
    h.server->config().set("table_countdown_ms", c.wait_ms);
    starter.calls.clear();
    // The counter rises only in the second name, so the pair shares one number: A0 with B0, then
    // A1 with B1.
    const QString a = player(QStringLiteral("A%1").arg(n)), b = player(QStringLiteral("B%1").arg(n++));
    queue(a, join(2));
    queue(b, join(2));
    const auto cds = of_type(a, "match_countdown");
    if (c.seconds < 0) {
      EXPECT_TRUE(cds.empty());
      EXPECT_EQ(starter.calls.size(), 1u);
      EXPECT_TRUE(mm().queues.empty());
    } else {
      ASSERT_EQ(cds.size(), 1u);
      EXPECT_EQ(cds[0].value("seconds").toInt(), c.seconds);
      EXPECT_TRUE(starter.calls.empty());
      // The rows share one queue key, so a countdown still running would disturb the next row. It
      // is erased before the two leave, so that their leaving finds nothing to cancel.
      mm().table_countdowns.clear();
      mm()._leave_queue(a);
      mm()._leave_queue(b);
    }
  }
}

// With three players for two seats, a leave still leaves a full table, so cancelling and starting
// over happen back to back.
TEST_F(MatchmakingTest, ALeaveDuringTheCountdownCancelsItAndTheNextGroupStartsAtOnce) {
  const QString a = player("A"), b = player("B"), c = player("C");
  queue(a, join(2));
  queue(b, join(2));
  queue(c, join(2));
  clear({a, b, c});
  queue(a, LEAVE);
  EXPECT_TRUE(last(a, "queue_left").value("cancelled").toBool());
  EXPECT_EQ(hooks.named("matchmaking_cancelled").size(), 1);
  // Lets a frame pass, so that the queue is looked at again after the leave.
  advance(17);
  for (const QString& p : {b, c}) {
    const auto msgs = take_all(p);
    std::vector<QString> types;
    for (const QJsonObject& m : msgs) types.push_back(m.value("type").toString());
    // C was never in the cancelled group but is told as well, because its picture of the queue had
    // a countdown running.
    EXPECT_NE(std::find(types.begin(), types.end(), "match_countdown_cancel"), types.end());
    // The order matters to a client: the status that shows the new countdown must come last, or
    // the cancel would wipe it from the screen.
    EXPECT_EQ(types.back(), "queue_status");
    EXPECT_TRUE(msgs.back().value("countdown").toBool()) << "the new group's countdown runs";
  }
  ASSERT_EQ(mm().table_countdowns.count("2_4_100_ranked"), 1u);
  EXPECT_EQ(mm().table_countdowns.at("2_4_100_ranked").group, (QStringList{b, c}));
  advance(3000);
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].group, (QStringList{b, c}));
}

// A player with a seat is past searching, so the leave is answered with cancelled set to false and
// neither the queue entry nor the event log changes.
TEST_F(MatchmakingTest, LeavingWhileSeatedChangesNothing) {
  const QString a = player("A");
  queue(a, join(4));
  recorder.seated.insert(a);
  queue(a, LEAVE);
  EXPECT_FALSE(last(a, "queue_left").value("cancelled").toBool());
  EXPECT_TRUE(mm().queued(a));
  EXPECT_EQ(hooks.named("matchmaking_cancelled").size(), 0);
}

TEST_F(MatchmakingTest, LeavingWhileMappedToAnUnfinishedMatchChangesNothingAsJoiningWouldRefuse) {
  // Placed at a table that still plays: not seated by the rules, but the seat is held.
  const QString a = player("A");
  queue(a, join(4));
  // This is the starter's record of held seats, separate from the recorder's seated set used in
  // the previous test. A join is refused on either one, and a leave has to consult both as well.
  starter.holding.insert(a);
  queue(a, LEAVE);
  EXPECT_FALSE(last(a, "queue_left").value("cancelled").toBool());
  EXPECT_TRUE(mm().queued(a));
  EXPECT_EQ(hooks.named("matchmaking_cancelled").size(), 0);
}

// The queue gets no message when a member sits down elsewhere, so it has to check its group again
// while the countdown runs.
TEST_F(MatchmakingTest, AMemberSeatedElsewhereDuringTheCountdownStopsSearching) {
  const QString a = player("A"), b = player("B"), c = player("C");
  queue(a, join(2));
  queue(b, join(2));
  queue(c, join(2));
  recorder.seated.insert(a);  // e.g. its private table started meanwhile
  advance(17);
  EXPECT_FALSE(mm().queued(a));
  // A is dropped and C moves up, so the launch below never asks for a player who already has a
  // seat.
  EXPECT_EQ(mm().table_countdowns.at("2_4_100_ranked").group, (QStringList{b, c}));
  advance(3000);
  ASSERT_EQ(starter.calls.size(), 1u);
  EXPECT_EQ(starter.calls[0].group, (QStringList{b, c}));
}

// The group leaves the queue whatever the starter answers. If it stayed, the same refused table
// could be formed again and again.
TEST_F(MatchmakingTest, ARefusedStartStillEmptiesTheGroupFromTheQueue) {
  starter.fail_start = true;
  const QString a = player("A"), bot = player("Robo", 100000, true);
  queue(a, join(2));
  queue(bot, join(2));
  advance(3000);
  ASSERT_EQ(starter.calls.size(), 1u);
  // ai_fill is the number of bots in the group, here one of two.
  EXPECT_EQ(starter.calls[0].settings.value("ai_fill").toInt(), 1);
  EXPECT_TRUE(mm().queues.empty());
  ASSERT_EQ(hooks.tables.size(), 1);
  const QJsonObject t = hooks.tables[0].toObject();
  // The table is reported even though no match came of it, and the empty id marks that.
  EXPECT_EQ(t.value("match_id").toString(), "");
  EXPECT_EQ(t.value("bots").toArray(), QJsonArray{bot});
  EXPECT_EQ(hooks.named("matchmaking_found").size(), 1) << "bots are not reported as found";
}

// Each entry has its own clock. The bot joins 30 seconds after the human, which keeps the two
// deadlines apart.
TEST_F(MatchmakingTest, SearchEndsAtTheLimitForBotsToo) {
  const QString a = player("A"), bot = player("Robo", 100000, true);
  queue(a, join(4));
  advance(30000);
  queue(bot, join(4));
  clear({a, bot});
  // The human has waited 30000 ms already, so this makes 89999. One more millisecond reaches
  // 90000, and at exactly the limit the search is over.
  advance(59999);
  EXPECT_TRUE(mm().queued(a));
  advance(1);
  EXPECT_FALSE(mm().queued(a));
  EXPECT_EQ(last(a, "queue_timeout").value("message").toString(),
            "A procura terminou. Podes tentar novamente, jogar contra IA ou convidar amigos.");
  const QJsonArray timeouts = hooks.named("matchmaking_timeout");
  // Just one event at this point, since the bot has waited only 60000 ms.
  ASSERT_EQ(timeouts.size(), 1);
  EXPECT_EQ(timeouts[0].toObject().value("wait_time_ms").toInteger(), 90000);
  EXPECT_EQ(timeouts[0].toObject().value("queue_type").toString(), "4_4_100_ranked");
  // The bot joined at 30000, and the clock now reaches 120000, so it too has waited 90000 ms.
  advance(30000);
  EXPECT_FALSE(mm().queued(bot));

  // The limit is a launch value in seconds.
  hooks.values.insert("matchmaking.maximum_search_seconds", 5);
  queue(a, join(2));
  // With the value set to 5 the limit is 5000 ms: 4999 keeps the search alive and the next
  // millisecond ends it. The new value applies without a restart.
  advance(4999);
  EXPECT_TRUE(mm().queued(a));
  advance(1);
  EXPECT_FALSE(mm().queued(a));
}

// A closed connection counts as a leave: those still waiting get a new status, and the event
// carries the reason "disconnect" to tell it from a leave by choice.
TEST_F(MatchmakingTest, AClosingConnectionLeavesTheQueue) {
  const QString a = player("A"), b = player("B");
  queue(a, join(4));
  queue(b, join(4));
  clear({b});
  drop(a);
  EXPECT_FALSE(mm().queued(a));
  EXPECT_EQ(last(b, "queue_status").value("waiting").toInt(), 1);
  const QJsonArray cancelled = hooks.named("matchmaking_cancelled");
  ASSERT_EQ(cancelled.size(), 1);
  EXPECT_EQ(cancelled[0].toObject().value("reason").toString(), "disconnect");
}

// The counts show how many people play or wait at each stake, for one shape of table. Bots are
// left out whether they wait or sit.
TEST_F(MatchmakingTest, TableCountsAddQueuedAndSeatedHumansPerStake) {
  const QString a = player("A"), b = player("B"), c = player("C"), bot = player("Robo", 100000, true);
  queue(a, join(4, {{"stake", 500}}));
  queue(bot, join(4, {{"stake", 500}}));
  queue(b, join(4, {{"stake", 1000}, {"team", true}}));
  queue(c, join(2, {{"stake", 500}}));
  // The tables differ from each other in one property at a time, such as team, mode or pieces, so
  // that a filter that is too loose shows up as a number too high.
  starter.running = {
      {"online", QJsonObject{{"players", 4}, {"pieces", 4}, {"team", false}}, 500, {"X1", "X2", bot}},
      {"online", QJsonObject{{"players", 4}, {"pieces", 4}, {"team", false}}, 2500, {"X3", "X4", "X5", "X6"}},
      {"online", QJsonObject{{"players", 4}, {"pieces", 4}, {"team", true}}, 2500, {"X7"}},
      {"private", QJsonObject{{"players", 4}, {"pieces", 4}, {"team", false}}, 2500, {"X8"}},
      {"online", QJsonObject{{"players", 4}, {"pieces", 3}, {"team", false}}, 500, {"X9"}},
  };
  struct Case {
    QJsonObject request;
    QJsonObject counts;
    int players;
    bool team;
  };
  // For plain four-seat tables, A in the queue plus X1 and X2 make 3 at 500, and X3 to X6 make 4
  // at 2500. X7 is in a team match, X8 at a private table and X9 plays with 3 pieces. The request
  // for 3 seats is normalised to 2 without teams and finds C alone.
  const Case cases[] = {
      {QJsonObject{{"players", 4}}, QJsonObject{{"500", 3}, {"2500", 4}}, 4, false},
      {QJsonObject{{"players", 4}, {"team", true}}, QJsonObject{{"1000", 1}, {"2500", 1}}, 4, true},
      {QJsonObject{{"players", 3}, {"team", true}}, QJsonObject{{"500", 1}}, 2, false},
      {QJsonObject{{"players", 4}, {"pieces", 3}}, QJsonObject{{"500", 1}}, 4, false},
  };
  for (const Case& k : cases) {
    QJsonObject req = k.request;
    req.insert("type", "table_counts");
    // The fixture's queue call carries other message types than joins. Asking for counts does not
    // take A out of its own queue, or the 500 figure would drop.
    queue(a, req);
    const QJsonObject r = last(a, "table_counts");
    EXPECT_EQ(r.value("counts").toObject(), k.counts) << json::compact(req).toStdString();
    EXPECT_EQ(r.value("players").toInt(), k.players);
    EXPECT_EQ(r.value("team").toBool(), k.team);
  }
}

// Queue changes must show up immediately, while running tables may lag by up to a frame. A cache
// of the counts has to respect both.
TEST_F(MatchmakingTest, TableCountsFollowJoinsAtOnceAndTablesElsewhereByTheNextFrame) {
  const QString a = player("A"), b = player("B");
  const QJsonObject ask{{"type", "table_counts"}, {"players", 2}};
  // Sends a new request on each call and reads the latest answer. The asking player never joins a
  // queue, so it adds nothing to the figures.
  auto counts = [&] {
    queue(a, ask);
    return last(a, "table_counts").value("counts").toObject();
  };
  // A stake with nobody at it is missing from the object instead of being listed as 0.
  EXPECT_EQ(counts(), QJsonObject());
  queue(b, join(2, {{"stake", 500}}));  // same frame: the join shows in the next answer
  EXPECT_EQ(counts(), (QJsonObject{{"500", 1}}));
  queue(b, LEAVE);
  EXPECT_EQ(counts(), QJsonObject());
  // A table that started elsewhere is counted once a frame has passed.
  starter.running = {{"online", QJsonObject{{"players", 2}, {"pieces", 4}}, 100, {"X1", "X2"}}};
  // The running list was changed without telling the queue code, so a frame has to pass before the
  // answer can be relied on.
  advance(17);
  EXPECT_EQ(counts(), (QJsonObject{{"100", 2}}));
  starter.running.clear();
  // The same holds when a table ends: its two players disappear from the counts after the next
  // frame.
  advance(17);
  EXPECT_EQ(counts(), QJsonObject());
}

}  // namespace
}  // namespace zbk::test
