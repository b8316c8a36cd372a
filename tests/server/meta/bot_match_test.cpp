// A bot match over loopback on a stepped clock: a person alone in a queue is
// joined by a bot and plays it to the result; the counters see the match,
// also when the server stops at once. And the start-up removal of test
// accounts through the account deletion.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "core/rules_engine.h"
#include "server/compose/game_server.h"
#include "server/lobby/matchmaking.h"
#include "server/match/match_host.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/bots/server_fleet.h"
#include "server/profile_edits.h"
#include "server/server_harness.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// The first legal move of the state, as a request.
QJsonObject first_move(const GameState& s, const QString& match_id) {
  // One engine serves all calls, as the state to examine is passed in each time.
  static RulesEngine engine;
  const MoveList moves = engine.legal_moves(s);
  // Without a legal move the result is an empty object, which carries no message type.
  if (moves.empty()) return {};
  const LegalMove& m = moves.front();
  // Piece, dice, route, kind and target all come from the same legal move, so the request
  // describes one consistent step.
  return QJsonObject{{"type", "move_request"},
                     {"match_id", match_id},
                     {"piece_id", m.piece},
                     {"die_index", m.die},
                     {"die2", m.die2},
                     {"dice_value", 0},
                     {"route", route_name(m.route)},
                     {"kind", move_type_name(m.type)},
                     {"target", m.to.text()}};
}

// A running server with one person whose table was completed by a bot. start() must have returned
// true before match() is of use, and the client is declared after the harness so that it is
// destroyed first.
struct QueuedAlone {
  ServerHarness h;
  std::unique_ptr<WsClient> person;
  QString person_id;
  QString match_id;

  // Queues alone for "2_4_100_ranked" and steps until the bot's table has started.
  bool start() {
    if (h.start() != server::StartResult::OK) return false;
    // Seeded before the person queues, so that the bot's random choices repeat.
    h.server->fleet()->random().seed(7);
    QJsonObject welcome;
    person = h.login("install-alone", &welcome);
    person_id = welcome.value("player_id").toString();
    person->send(QJsonObject{{"type", "queue_join"}, {"players", 2}});  // the default stake, 100
    WsClient* c = person.get();
    h.run_until([c] { return c->count("queue_status") > 0; });
    // Up to 400 steps of 100 ms give 40 s of game time, enough for the 20 s wait and the start of
    // the table.
    for (int i = 0; i < 400 && c->count("match_start") == 0; ++i) h.step(100);
    // If no match started the id stays empty, and that makes start() return false.
    match_id = c->take("match_start").value("match_id").toString();
    return !match_id.isEmpty();
  }
  // Looked up again on each call and null once the host no longer has the match, so callers should
  // not keep the pointer across steps.
  server::ServerMatch* match() { return h.server->matches().match(match_id); }
  QJsonObject today() {
    return h.server->ai_fill()->stats().value(server::ServerAiFill::day_key(h.clock.unix_time())).toObject();
  }
};

}  // namespace

TEST(BotMatch, APersonAloneInAQueuePlaysABotToTheResult) {
  QueuedAlone t;
  ASSERT_TRUE(t.start());
  server::ServerMatch* m = t.match();
  ASSERT_NE(m, nullptr);
  QString bot;
  // human_players() lists the bot too, so the bot is the id that is not the person's.
  for (const QString& id : m->human_players())
    if (id != t.person_id) bot = id;
  const QJsonObject* bp = t.h.server->store().find(bot);
  ASSERT_TRUE(bp && server::ServerAiFill::is_ai(*bp));
  // Trailing digits are removed first, because a bot whose name was already taken carries a
  // number.
  EXPECT_TRUE(
      server::ServerAiFill::NAMES.contains(bp->value("nickname").toString().remove(QRegularExpression("[0-9]+$"))));
  EXPECT_GE(bp->value("coins").toInteger(), 0);

  // The person plays its turns at once; the bot at a person's pace.
  const int arm = m->arm_of(t.person_id);
  // The hash of the last state answered. Without it the loop would send the same request again at
  // every step until the server moved on.
  QString answered;
  int bot_decisions = 0;
  bool bot_automatic = false;
  QString last_hash;
  // The limit is 20000 steps of 100 ms, about 33 minutes of game time, so a stuck match fails the
  // check below instead of looping for good.
  for (int i = 0; i < 20000 && t.person->count("match_result") == 0; ++i) {
    // Fetched anew on each pass, since the match can disappear between steps once it is over.
    m = t.match();
    if (!m) break;
    const GameState& s = m->mm->state();
    const QString hash = m->mm->state_hash();
    if (!m->finished && s.current_arm() == arm && hash != answered) {
      answered = hash;
      if (s.phase == AWAIT_ROLL)
        t.person->send(QJsonObject{{"type", "roll_request"}, {"match_id", t.match_id}});
      else if (s.phase == AWAIT_MOVE)
        t.person->send(first_move(s, t.match_id));
    }
    // Counts changes of state while the other arm is to play, so a bot thinking for several steps
    // is not counted more than once for the same state.
    if (!m->finished && s.current_arm() != arm && hash != last_hash) ++bot_decisions;
    // Remembered once seen, because a look at the end alone would miss automatic play that was
    // switched on and off again.
    bot_automatic = bot_automatic || m->auto_play.contains(m->arm_of(bot));
    last_hash = hash;
    t.h.step(100);
  }
  ASSERT_GT(t.person->count("match_result"), 0) << "the match never ended";
  EXPECT_EQ(t.person->count("error"), 0) << json::compact(t.person->take("error")).constData();
  EXPECT_GT(bot_decisions, 0);
  EXPECT_FALSE(bot_automatic) << "the bot plays its own turns, within the turn time";
  // The bot goes offline once it is no longer seated.
  for (int i = 0; i < 100 && t.h.server->fleet()->online(bot); ++i) t.h.step(100);
  EXPECT_FALSE(t.h.server->fleet()->online(bot));
  const QJsonObject today = t.today();
  EXPECT_EQ(today.value("ai_matches").toInt(), 1);
  EXPECT_EQ(today.value("ai_seats").toInt(), 1);
  EXPECT_EQ(today.value("humans_vs_ai").toInt(), 1);
  EXPECT_EQ(today.value("wait_count").toInt(), 1);
  // The person had waited at least 20 s before the bot came, so the sum cannot be lower.
  EXPECT_GE(today.value("wait_ms_sum").toInt(), 20000);
  EXPECT_EQ(today.value("online_matches").toInt(), 1);
}

TEST(BotMatch, AStopRightAfterABotMatchStartsStillWritesTheCounters) {
  QueuedAlone t;
  ASSERT_TRUE(t.start());
  // Stopped straight after the start of the table, with no step in which a timed write could
  // happen.
  t.h.server->stop();
  QByteArray bytes;
  ASSERT_TRUE(read_file(t.h.data + "/ai_fill_stats.json", &bytes));
  QJsonObject saved;
  ASSERT_TRUE(json::parse_object(bytes, &saved));
  EXPECT_EQ(saved.value(server::ServerAiFill::day_key(t.h.clock.unix_time())).toObject().value("ai_matches").toInt(),
            1);
}

TEST(BotMatch, TheStartUpRemovalSparesASeatedTestAccountAndDeletesTheOthers) {
  ServerHarness h;
  ensure_folder(h.data, 0700);
  // Written before the start so that the removal finds it; the test later expects it to be gone.
  write_file_atomic(h.data + "/fleet_snapshot.json", "{}");
  ASSERT_EQ(h.start(), server::StartResult::OK);
  server::ServerStore& store = h.server->store();
  // Creates an account with either mark, both or none, directly in the store and without a
  // connection.
  auto account = [&](const QString& nick, bool test, bool bot = false) {
    const QString id = store.create_profile("install-" + nick, nick, 1, "PT").value("player_id").toString();
    if (test) zbk::test::edited(store, id).insert("test_account", true);
    if (bot) zbk::test::edited(store, id).insert("ai_bot", true);
    return id;
  };
  const QString seated = account("Seated", true);
  const QString gone = account("Gone", true);
  const QString test_bot = account("TestBot", true, true);
  const QString person = account("Person", false);
  // Links to the removed account are planted in both lists, together with one to the seated
  // account that has to survive.
  zbk::test::edited(store, person).insert("friends", QJsonArray{gone});
  zbk::test::edited(store, person).insert("friend_requests", QJsonArray{gone, seated});
  ensure_folder(h.data + "/ledger", 0700);
  write_file_atomic(h.data + "/ledger/" + gone + ".jsonl", "{}\n");
  const QJsonObject settings{{"players", 2}, {"pieces", 1}, {"world_loop", false}, {"team", false}};
  // The match must exist before the first tick, because being seated is what spares this test
  // account.
  ASSERT_NE(h.server->matches().start_match({seated, person}, settings, "online", 0, QString(), true), nullptr);

  h.step(17);  // the first tick
  EXPECT_FALSE(store.has_profile(gone)) << "out of memory at once";
  // The save is finished by the writer first and noticed by the server in the next frame. Without
  // both steps the log lines and files checked below might not be there yet.
  store.drain_writer();
  h.step(1);  // the frame that hears the one save of the removal
  EXPECT_TRUE(store.has_profile(seated));
  // This account carries both marks, and being a bot keeps it from the removal.
  EXPECT_TRUE(store.has_profile(test_bot));
  EXPECT_FALSE(store.has_profile(gone));
  EXPECT_TRUE(store.was_deleted(gone));
  EXPECT_TRUE(h.logs.contains("frota de testes retirada: 1 contas de teste apagadas"));
  EXPECT_TRUE(h.logs.contains("player_deleted"));
  EXPECT_TRUE(store.installation_owner("install-Gone").isEmpty());
  EXPECT_EQ(store.find(person)->value("friends").toArray(), QJsonArray{});
  // The seated account's request is still there, so the clean-up takes out the deleted id and not
  // the whole list.
  EXPECT_EQ(store.find(person)->value("friend_requests").toArray(), QJsonArray{seated});
  EXPECT_FALSE(QFile::exists(h.data + "/ledger/" + gone + ".jsonl"));
  EXPECT_FALSE(QFile::exists(h.data + "/fleet_snapshot.json"));
  QByteArray rows;
  ASSERT_TRUE(read_file(h.data + "/deleted_accounts.jsonl", &rows));
  EXPECT_TRUE(rows.contains(gone.toUtf8()));
  EXPECT_FALSE(rows.contains(seated.toUtf8()));
}

TEST(BotMatch, TheStartUpRemovalSavesOnceForAllTestAccountsAndTellsOfThemOnceItIsHeard) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  server::ServerStore& store = h.server->store();
  QStringList gone;
  for (const char* nick : {"A", "B", "C"}) {
    gone.append(store.create_profile(QString("install-") + nick, nick, 1, "PT").value("player_id").toString());
    zbk::test::edited(store, gone.last()).insert("test_account", true);
  }
  int saves = 0;
  // The fault hook serves as a counter here: it runs on a save, and returning false lets the save
  // go through.
  store.set_save_fault([&] {
    ++saves;
    return false;
  });
  h.clock.advance_ms(17);
  h.server->frame();  // the first tick, without the pickup of the frame after it
  // The hook refers to a local variable and would also count later saves, so it is removed right
  // after the frame.
  store.set_save_fault({});
  EXPECT_EQ(saves, 1) << "one save for every account";
  for (const QString& id : gone) EXPECT_FALSE(store.has_profile(id));
  store.drain_writer();
  // The save has been written by now, but the server has not yet picked up the news, so it must
  // not report the removal.
  EXPECT_FALSE(h.logs.contains("frota de testes retirada: 3 contas de teste apagadas")) << "told before it was heard";
  h.step(1);
  EXPECT_TRUE(h.logs.contains("frota de testes retirada: 3 contas de teste apagadas"));
  EXPECT_EQ(h.logs.count("player_deleted"), 3);
  QByteArray saved;
  ASSERT_TRUE(read_file(h.data + "/profiles.json", &saved));
  // Searches the raw file for the ids, which also catches one left behind in some other field.
  for (const QString& id : gone) EXPECT_FALSE(saved.contains(id.toUtf8())) << id.toStdString();
}

TEST(BotMatch, TheDeletionRoutineRefusesAndClosesALiveConnection) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject welcome;
  auto live = h.login("install-live", &welcome);
  // Read before the second login, which overwrites the same welcome object.
  const QString id = welcome.value("player_id").toString();
  auto other = h.login("install-other", &welcome);
  const QString other_id = welcome.value("player_id").toString();
  const QString seated =
      h.server->store().create_profile("install-s", "Sentado", 1, "PT").value("player_id").toString();
  const QJsonObject settings{{"players", 2}, {"pieces", 1}, {"world_loop", false}, {"team", false}};
  // Puts the seated account into a running match, which is the reason for its refusal below.
  ASSERT_NE(h.server->matches().start_match({seated, other_id}, settings, "online", 0, QString(), true), nullptr);

  struct Case {
    QString player_id;
    QString error;
  };
  // Covers an empty id, an unknown id and a seated player. The refusals come back as a result with
  // an error code.
  for (const Case& c :
       {Case{"", "player_not_found"}, Case{"Pmissing", "player_not_found"}, Case{seated, "player_in_match"}}) {
    const QJsonObject r = h.server->delete_player(c.player_id);
    EXPECT_FALSE(r.value("ok").toBool());
    EXPECT_EQ(r.value("error").toString(), c.error) << c.player_id.toStdString();
  }
  const QJsonObject r = h.server->delete_player(id);
  EXPECT_EQ(r, (QJsonObject{{"ok", true}, {"player_id", id}, {"nickname", "Tester"}}));
  WsClient* c = live.get();
  // Waits for the close and reads the error afterwards, so the explanation must have reached the
  // client before the connection ended.
  h.run_until([c] { return c->closed; });
  const QJsonObject error = live->take("error");
  EXPECT_EQ(error.value("code").toString(), "account_deleted");
  EXPECT_EQ(error.value("message").toString(), "Esta conta foi eliminada.");
  // 1008 is the WebSocket close code for a policy violation.
  EXPECT_EQ(live->close_code, 1008);
  EXPECT_EQ(live->close_reason, "account deleted");
  EXPECT_EQ(h.server->connection_of(id), nullptr);
}

TEST(BotMatch, BotsAndTestAccountsAreNobodysFriends) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject welcome;
  auto me = h.login("install-me", &welcome);
  server::ServerStore& store = h.server->store();
  // Each mark is tried on an account of its own, so either one must be enough to hide it.
  for (const char* flag : {"ai_bot", "test_account"}) {
    const QString id =
        store.create_profile(QStringLiteral("install-%1").arg(flag), "Oculto", 1, "AO").value("player_id").toString();
    zbk::test::edited(store, id).insert(flag, true);
    me->send(QJsonObject{{"type", "friend_request"}, {"player_id", id}});
    WsClient* c = me.get();
    h.run_until([c] { return c->count("error") > 0; });
    // The answer is the one for an unknown player, so it does not reveal that the account exists.
    // Taking the message also clears it, so the next round waits for a new error.
    EXPECT_EQ(me->take("error").value("code").toString(), "player_not_found") << flag;
    // The refusal must leave no trace in the hidden account either.
    EXPECT_TRUE(store.find(id)->value("friend_requests").toArray().isEmpty()) << flag;
  }
}
