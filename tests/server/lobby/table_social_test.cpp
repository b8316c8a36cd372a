// Table chat, gifts and watching end to end: real clients on loopback, the real
// match host with the stand-in engine, two seats and one spectator, and a
// stepped clock.
#include "server/lobby/table_social.h"

#include <gtest/gtest.h>

#include "core/chat_catalog.h"
#include "server/lobby/private_rooms.h"
#include "server/match_fixture.h"
#include "server/profile_edits.h"

namespace zbk::test {
namespace {

// `extra` is copied first and the type set afterwards, so the argument of this function wins over
// a "type" in the object.
QJsonObject msg(const char* type, const QJsonObject& extra = {}) {
  QJsonObject m = extra;
  m.insert("type", type);
  return m;
}

// Two seated players (seats 0 and 1) and a spectator (seat 2, watching by the match's code).
class TableSocialTest : public ::testing::Test {
 protected:
  // The order matters: the third client joins after the match has begun, so it has no seat, and it
  // can watch only once a seated player has obtained the code. A failed ASSERT here keeps the test
  // body from running with `m` null.
  void SetUp() override {
    ASSERT_TRUE(f.ok);
    f.join("seat-a", 1000);
    f.join("seat-b", 1000);
    const QJsonObject settings{{"players", 2}, {"pieces", 1}, {"world_loop", false}, {"team", false}};
    m = f.host().start_match({f.seats[0].player_id, f.seats[1].player_id}, settings, "online", 0, QString(), true);
    ASSERT_NE(m, nullptr);
    f.settle_sockets();
    match_id = m->id;
    f.join("watcher", 1000);
    code = ask(0, msg("spectators_request", {{"match_id", match_id}}), "spectators").value("watch_code").toString();
    ASSERT_EQ(code.size(), 8);
    ASSERT_FALSE(ask(2, msg("watch_join", {{"code", code}}), "watch_start").isEmpty());
    // Joining as a spectator also sends news to the seats. It has to arrive before the inboxes are
    // emptied, or a test would take it for the result of its own action.
    settle();
    clear();
  }

  // Sends, then runs frames without moving the clock until `type` arrives at `i`.
  QJsonObject ask(int i, const QJsonObject& m, const QString& type) {
    // Takes a single message of that type and leaves the others in the inbox. One that was already
    // waiting would be returned as if it were the answer, so clear first where that can happen. If
    // nothing comes within the frames allowed, the result is empty.
    f.send(i, m);
    WsClient* c = f.seats[static_cast<size_t>(i)].ws.get();
    f.until([&] { return c->count(type) > 0; }, 300, 0);
    return c->take(type);
  }
  // Lets everything in flight arrive, at the same game time.
  void settle() {
    // A message needs several turns: from the client to the server, through a server frame, and
    // out to the other clients. Tests use this instead of `ask` when they must also show that
    // somebody received nothing.
    for (int k = 0; k < 8; ++k) {
      MatchFixture::pump_io();
      f.h.step(0);
    }
  }
  void clear() {
    for (Seat& s : f.seats) s.ws->inbox.clear();
  }
  // Moves the clock without running a frame, so the server notices the new time when the next
  // message is handled.
  void later(int64_t ms) { f.h.clock.advance_ms(ms); }
  int count(int i, const QString& type) { return f.seats[static_cast<size_t>(i)].ws->count(type); }
  QJsonObject take(int i, const QString& type) { return f.seats[static_cast<size_t>(i)].ws->take(type); }

  MatchFixture f;
  // Belongs to the match host; the test merely looks into it while the match is running.
  server::ServerMatch* m = nullptr;
  QString match_id;
  QString code;
};

TEST_F(TableSocialTest, ChatReachesTheRecipientsItsKindAndChannelName) {
  // Takes whatever phrase the catalogue lists first, so the test depends on no particular id. With
  // an empty list the value is -1 and the next line stops the test.
  const qint64 phrase = ChatCatalog::phrase_ids().value(0, -1);
  ASSERT_GE(phrase, 0);
  struct Case {
    const char* name;
    int from;
    QJsonObject chat;
    QList<int> reached;  // who gets "chat"
    QString channel;     // the channel it goes out on
    QString kind;
    QString error;  // "chat_error" code instead
  };
  // Free text from a seat on "all" stays with the seats, while emoji and phrases reach the
  // spectator on either channel and go out as "all". An unknown channel counts as "all". A
  // spectator's text is moved to "spectators" whatever channel it names, and a spectator may not
  // send emoji.
  const Case cases[] = {
      {"text to all", 0, {{"kind", "text"}, {"id", "olá"}, {"channel", "all"}}, {0, 1}, "all", "text", ""},
      {"text to spectators",
       0,
       {{"kind", "text"}, {"id", "olá"}, {"channel", "spectators"}},
       {0, 1, 2},
       "spectators",
       "text",
       ""},
      {"emoji to spectators",
       0,
       {{"kind", "emoji"}, {"id", "party"}, {"channel", "spectators"}},
       {0, 1, 2},
       "all",
       "emoji",
       ""},
      {"phrase to all", 0, {{"kind", "phrase"}, {"id", phrase}, {"channel", "all"}}, {0, 1, 2}, "all", "text", ""},
      {"unknown channel", 1, {{"kind", "text"}, {"id", "hey"}, {"channel", "nope"}}, {0, 1}, "all", "text", ""},
      {"team in a two-seat match", 0, {{"kind", "text"}, {"id", "psst"}, {"channel", "team"}}, {}, "", "", "no_team"},
      {"spectator emoji", 2, {{"kind", "emoji"}, {"id", "party"}}, {}, "", "", "invalid_message"},
      {"spectator text",
       2,
       {{"kind", "text"}, {"id", "força!"}, {"channel", "all"}},
       {0, 1, 2},
       "spectators",
       "text",
       ""},
      {"unknown emoji", 0, {{"kind", "emoji"}, {"id", "dragon"}}, {}, "", "", "content_unavailable"},
      {"empty text", 0, {{"kind", "text"}, {"id", "   "}}, {}, "", "", "invalid_message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly the interval between two lines, so no case is refused because of the one before it,
    // even when the same client speaks again.
    later(400);
    QJsonObject out = c.chat;
    out.insert("type", "chat");
    out.insert("match_id", match_id);
    f.send(c.from, out);
    settle();
    if (!c.error.isEmpty()) {
      const QJsonObject e = take(c.from, "chat_error");
      EXPECT_EQ(e.value("code").toString(), c.error);
      EXPECT_EQ(e.value("match_id").toString(), match_id);
    }
    // All three clients are checked in every case. For a refused line `reached` is empty, so the
    // loop also proves that nobody saw it.
    for (int i = 0; i < 3; ++i) {
      const QJsonObject line = take(i, "chat");
      EXPECT_EQ(!line.isEmpty(), c.reached.contains(i)) << "client " << i;
      if (line.isEmpty()) continue;
      EXPECT_EQ(line.value("channel").toString(), c.channel);
      EXPECT_EQ(line.value("kind").toString(), c.kind);
      EXPECT_EQ(line.value("from_id").toString(), f.seats[static_cast<size_t>(c.from)].player_id);
      // A spectator has no seat, and its lines carry -1 instead of an arm.
      EXPECT_EQ(line.value("arm").toInt(),
                c.from == 2 ? -1 : m->arm_of(f.seats[static_cast<size_t>(c.from)].player_id));
      EXPECT_EQ(line.value("name").toString(), "Tester");
      if (c.chat.value("kind") == "phrase") {
        EXPECT_TRUE(line.value("preset").toBool());
        EXPECT_EQ(line.value("phrase_id").toInteger(), phrase);
        // A phrase is sent as an id but arrives as text of kind "text". The "preset" flag and
        // `phrase_id` are what tell it from something a player typed.
        EXPECT_EQ(line.value("id").toString(), ChatCatalog::phrase(phrase, "pt"));
      } else {
        EXPECT_FALSE(line.contains("preset"));
      }
    }
    clear();
  }
  // Every accepted line is in the match log, the spectator's with its sender.
  const QByteArray log = m->mm->log_jsonl();
  // Six of the ten cases are accepted: five from the seats and one from the spectator. The four
  // refused ones leave no entry.
  EXPECT_EQ(log.count("\"type\":\"CHAT\""), 6);
  EXPECT_TRUE(log.contains("\"spectator\":\"" + f.seats[2].player_id.toUtf8() + "\""));
}

// The cleaning has to happen before the text branches off to the clients and to the log; cleaning
// just the relayed copy would leave the original words in the stored match.
TEST_F(TableSocialTest, FreeTextIsCleanedBeforeItIsRelayedAndLogged) {
  const QString raw = "  que merda  ";
  f.send(0, msg("chat", {{"match_id", match_id}, {"kind", "text"}, {"id", raw}, {"channel", "all"}}));
  settle();
  const QString relayed = take(1, "chat").value("id").toString();
  EXPECT_EQ(relayed, ChatCatalog::clean_text(raw));
  EXPECT_FALSE(relayed.contains("merda"));
  // Searches the whole log and not just the chat entry, so the raw text cannot hide in another
  // field.
  EXPECT_FALSE(m->mm->log_jsonl().contains("merda"));
}

TEST_F(TableSocialTest, ARoomChatLineAndTableChatShareOneInterval) {
  // The spectator is outside any seat, so it may open a room and speak there.
  ASSERT_FALSE(ask(2, msg("room_create"), "room_update").isEmpty());
  // This line starts the interval that the table chat below runs into.
  ASSERT_FALSE(ask(2, msg("room_chat", {{"text", "alguém?"}}), "room_chat").isEmpty());
  later(399);
  EXPECT_EQ(ask(2, msg("chat", {{"match_id", match_id}, {"kind", "text"}, {"id", "oi"}}), "chat_error")
                .value("code")
                .toString(),
            "too_fast");
  // Now 400 ms have passed since the room line, and the text goes through. The refused attempt one
  // millisecond earlier did not start the interval again.
  later(1);
  EXPECT_EQ(ask(2, msg("chat", {{"match_id", match_id}, {"kind", "text"}, {"id", "oi"}}), "chat").value("id"), "oi");
  // And a table line holds the next room line back the same way.
  later(399);
  // The room answers with a plain "error" where the table uses "chat_error", though the interval
  // behind both is the same.
  EXPECT_EQ(ask(2, msg("room_chat", {{"text", "já"}}), "error").value("code").toString(), "too_fast");
}

// One gift leaves its mark in several places that must agree: the sender's copy, the stored
// balance, the ledger, the match's own record and the match log.
TEST_F(TableSocialTest, AGiftCostsFiftyWithOneLedgerRowAndOnlyTheSenderSeesItsBalance) {
  // Asked from the match and not written as 1, because arms are not numbered by the order of
  // joining: two players do not sit on neighbouring arms.
  const int to_arm = m->arm_of(f.seats[1].player_id);
  f.send(0, msg("gift", {{"match_id", match_id}, {"gift", "rose"}, {"to_arm", to_arm}}));
  settle();
  const QJsonObject own = take(0, "gift");
  // 1000 coins less the price of 50.
  EXPECT_EQ(own.value("balance").toInteger(), 950);
  EXPECT_EQ(own.value("to").toInt(), to_arm);
  EXPECT_EQ(own.value("from").toInt(), m->arm_of(f.seats[0].player_id));
  EXPECT_EQ(own.value("gift").toString(), "rose");
  // The other seat and the spectator see the gift, but the sender's balance is nobody else's
  // business.
  for (int i : {1, 2}) {
    const QJsonObject copy = take(i, "gift");
    ASSERT_FALSE(copy.isEmpty()) << i;
    EXPECT_FALSE(copy.contains("balance")) << i;
  }
  EXPECT_EQ(f.coins(0), 950);
  const QJsonObject ledger = f.ledger(0);
  int rows = 0;
  for (auto it = ledger.begin(); it != ledger.end(); ++it) {
    // The ledger may hold rows of other kinds, so only those with the gift prefix are counted.
    if (!it.key().startsWith("gift:")) continue;
    ++rows;
    // Five characters for "gift:" and 32 for the identifier that keeps the rows of separate gifts
    // apart.
    EXPECT_EQ(it.key().size(), 5 + 32);
    const QJsonObject row = it.value().toObject();
    EXPECT_EQ(row.value("delta").toInteger(), -50);
    EXPECT_EQ(row.value("reason").toString(), "gift");
    EXPECT_EQ(row.value("match_id").toString(), match_id);
    EXPECT_EQ(row.value("item_id").toString(), "rose");
  }
  EXPECT_EQ(rows, 1);
  // The match remembers the gift under the receiver's arm, written as a decimal string because it
  // is a JSON key.
  EXPECT_EQ(m->gifts.value(QString::number(to_arm)).toString(), "rose");
  EXPECT_TRUE(m->mm->log_jsonl().contains("\"type\":\"GIFT\""));
}

TEST_F(TableSocialTest, RefusedGiftsLeaveCoinsAndLedgerAsTheyWere) {
  const int to_arm = m->arm_of(f.seats[1].player_id);
  // One gift that succeeds, so that the interval is running when the first refused case is sent.
  f.send(0, msg("gift", {{"match_id", match_id}, {"gift", "heart"}, {"to_arm", to_arm}}));
  settle();
  ASSERT_FALSE(take(0, "gift").isEmpty());
  clear();
  // Balance and ledger are recorded after the paid gift; every refusal from here on has to leave
  // them like this.
  const qint64 coins = f.coins(0);
  const QJsonObject ledger = f.ledger(0);
  struct Case {
    const char* name;
    int64_t wait_ms;
    QJsonObject gift;
    QString code;
  };
  // The waits add up from the accepted gift: 399 ms, then 799 ms, and the third is sent at that
  // same instant. It is still judged by its gift and not answered with `too_fast`, although
  // another request came just before.
  const Case cases[] = {
      {"second gift 399 ms later", 399, {{"gift", "heart"}, {"to_arm", to_arm}}, "too_fast"},
      {"a seat not in the match", 400, {{"gift", "heart"}, {"to_arm", 1}}, "invalid_target"},
      {"no such gift", 0, {{"gift", "unicorn"}, {"to_arm", to_arm}}, "content_unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    later(c.wait_ms);
    QJsonObject out = c.gift;
    out.insert("type", "gift");
    out.insert("match_id", match_id);
    EXPECT_EQ(ask(0, out, "gift_error").value("code").toString(), c.code);
    EXPECT_EQ(count(1, "gift"), 0);
  }
  // One coin less than the price. The balance is changed directly in the stored profile, without a
  // ledger row, so the ledger comparison below still holds.
  zbk::test::edited(f.store(), f.seats[0].player_id).insert("coins", 49);
  EXPECT_EQ(ask(0, msg("gift", {{"match_id", match_id}, {"gift", "heart"}, {"to_arm", to_arm}}), "gift_error")
                .value("code")
                .toString(),
            "insufficient_coins");
  EXPECT_EQ(f.coins(0), 49);
  // Puts back the balance from before the edit.
  zbk::test::edited(f.store(), f.seats[0].player_id).insert("coins", coins);
  // Compares the complete ledger, so an extra row or a changed one would both show.
  EXPECT_EQ(f.ledger(0), ledger);
  // A spectator throws nothing.
  EXPECT_EQ(ask(2, msg("gift", {{"match_id", match_id}, {"gift", "heart"}, {"to_arm", to_arm}}), "error")
                .value("code")
                .toString(),
            "no_such_match");
}

TEST_F(TableSocialTest, OnceASourceIsKnownOnlyAMessageNamingAnotherIsRefused) {
  // From here on the server knows which catalogue it works with and can compare it with the one a
  // message names.
  f.h.server->content().catalog_source = "cdn-1";
  const int to_arm = m->arm_of(f.seats[1].player_id);
  struct Case {
    const char* name;
    QJsonValue source;
    bool refused;
  };
  const Case cases[] = {
      {"another source", "cdn-2", true}, {"the same source", "cdn-1", false}, {"none named", {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One wait serves both messages. Chat and gift then go out at the same instant and both are
    // accepted, so a chat line does not hold back a gift.
    later(400);
    QJsonObject chat{{"match_id", match_id}, {"kind", "text"}, {"id", "olá"}};
    QJsonObject gift{{"match_id", match_id}, {"gift", "rose"}, {"to_arm", to_arm}};
    if (!c.source.isUndefined()) {
      chat.insert("content_source", c.source);
      gift.insert("content_source", c.source);
    }
    // The case decides which answer is waited for. If the server decided the other way, that
    // answer would never come and the empty result would fail the checks below.
    const QJsonObject said = ask(0, msg("chat", chat), c.refused ? "chat_error" : "chat");
    const QJsonObject thrown = ask(0, msg("gift", gift), c.refused ? "gift_error" : "gift");
    if (c.refused) {
      EXPECT_EQ(said.value("code").toString(), "catalog_mismatch");
      EXPECT_EQ(thrown.value("code").toString(), "catalog_mismatch");
    } else {
      EXPECT_FALSE(said.isEmpty());
      EXPECT_FALSE(thrown.isEmpty());
    }
  }
  // Two of the three gifts were accepted, 1000 - 2 * 50 = 900, so the one refused for its source
  // cost nothing.
  EXPECT_EQ(f.coins(0), 900);
}

TEST_F(TableSocialTest, WatchingByFriendshipNeedsItBothWays) {
  f.join("friend", 1000);
  const QString a = f.seats[0].player_id, fr = f.seats[3].player_id;
  // One direction only: the friend lists the player, but the player does not list the friend.
  // Otherwise anybody could watch by adding a player to their own list.
  zbk::test::edited(f.store(), fr).insert("friends", QJsonArray{a});
  const QJsonObject refused = ask(3, msg("watch_join", {{"player_id", a}}), "error");
  EXPECT_EQ(refused.value("code").toString(), "watch_forbidden");
  EXPECT_EQ(refused.value("message").toString(), "Usa um convite ou adiciona um participante como amigo.");
  // With the second direction in place the same request succeeds, with no new login in between.
  zbk::test::edited(f.store(), a).insert("friends", QJsonArray{fr});
  const QJsonObject start = ask(3, msg("watch_join", {{"player_id", a}}), "watch_start");
  EXPECT_EQ(start.value("match_id").toString(), match_id);
  EXPECT_TRUE(start.value("spectating").toBool());
  EXPECT_TRUE(start.contains("state"));
  EXPECT_TRUE(start.contains("prizes"));
  settle();
  // The seats are sent the new list without asking for it. It has two entries, the spectator from
  // the set-up and this friend.
  const QJsonObject list = take(0, "spectators");
  EXPECT_EQ(list.value("spectators").toArray().size(), 2);
  EXPECT_EQ(list.value("watch_code").toString(), code);
}

TEST_F(TableSocialTest, WatchCodesMatchInAnyCaseAndUnknownOnesAreUnavailable) {
  f.join("other", 1000);
  // As with room codes, spaces around the code and lower-case letters make no difference.
  const QJsonObject start = ask(3, msg("watch_join", {{"code", "  " + code.toLower() + " "}}), "watch_start");
  EXPECT_EQ(start.value("match_id").toString(), match_id);
  // As long as a real code, so it is refused for belonging to no match and not for its length.
  const QJsonObject none = ask(3, msg("watch_join", {{"code", "00000000"}}), "error");
  EXPECT_EQ(none.value("code").toString(), "watch_unavailable");
  EXPECT_EQ(none.value("message").toString(), "Partida indisponível para assistir.");
  // A seat cannot watch.
  EXPECT_EQ(ask(0, msg("watch_join", {{"code", code}}), "error").value("code").toString(), "already_in_match");
}

TEST_F(TableSocialTest, SwitchingSpectatorsOffEndsEveryWatch) {
  f.join("second-watcher", 1000);
  ASSERT_FALSE(ask(3, msg("watch_join", {{"code", code}}), "watch_start").isEmpty());
  // A spectator of this very match may not change its settings, and gets a different answer from
  // somebody who has nothing to do with the match.
  EXPECT_EQ(
      ask(2, msg("spectators_toggle", {{"match_id", match_id}, {"allowed", false}}), "error").value("code").toString(),
      "spectator_read_only");
  // The second watcher's arrival sent new lists to the seats. They must be gone, or the list read
  // further down could be the one from before the switch.
  settle();
  clear();
  // Sent from the second seat: either player may switch spectators off, not just the first one.
  f.send(1, msg("spectators_toggle", {{"match_id", match_id}, {"allowed", false}}));
  settle();
  for (int i : {2, 3}) {
    const QJsonObject ended = take(i, "watch_ended");
    EXPECT_EQ(ended.value("reason").toString(), "disabled") << i;
    EXPECT_EQ(ended.value("match_id").toString(), match_id);
  }
  // Who watches is kept twice, in the match by player and in the host from player to match. Both
  // must be emptied, or a former spectator would still be treated as watching.
  EXPECT_TRUE(m->spectators.isEmpty());
  EXPECT_TRUE(f.host().watching.isEmpty());
  const QJsonObject list = take(0, "spectators");
  EXPECT_FALSE(list.value("allowed").toBool());
  EXPECT_TRUE(list.value("spectators").toArray().isEmpty());
  // The code itself has not changed; it is the switch that now closes the match to it.
  EXPECT_EQ(ask(3, msg("watch_join", {{"code", code}}), "error").value("code").toString(), "watch_unavailable");
  // A former spectator no longer reads the table.
  EXPECT_EQ(ask(2, msg("spectators_request", {{"match_id", match_id}}), "error").value("code").toString(),
            "no_such_match");
}

TEST_F(TableSocialTest, AWatcherWhoSignsInAgainIsSentBackWithAResume) {
  Seat& w = f.seats[2];
  // Closes the connection from the client's side, so the test then has to wait until the server
  // has noticed.
  w.ws->ws.close();
  f.until([&] { return f.host().watching.isEmpty(); }, 300, 0);
  EXPECT_TRUE(m->spectators.isEmpty()) << "a closed connection leaves the table";
  w.ws = std::make_unique<WsClient>(f.h.url());
  f.until([&] { return w.ws->open(); }, 300, 0);
  // The same install, player id and token as before, which is how the server knows that this new
  // connection belongs to the player who was watching.
  w.ws->send(hello(w.install, w.player_id, w.token));
  f.until([&] { return w.ws->count("watch_resume") > 0; }, 300, 0);
  const QJsonObject resume = w.ws->take("watch_resume");
  EXPECT_EQ(resume.value("match_id").toString(), match_id);
  // The player is back in both records without having sent a `watch_join`: the sign-in alone
  // restores the watch, although the closed connection had ended it.
  EXPECT_EQ(f.host().watching.value(w.player_id), match_id);
  EXPECT_TRUE(m->spectators.contains(w.player_id));
}

// A back-end link that is on but never answered leaves the server without the client's catalogue.
TEST(TableSocialContent, ChatAndGiftsWaitForAnAnswerOfTheBackEnd) {
  // Uses a harness of its own, because the server has to be started with the options that switch
  // the back-end link on.
  ServerHarness h;
  ASSERT_EQ(h.start({"--admin-url=http://127.0.0.1:9/", "--admin-key=k"}), server::StartResult::OK);
  ASSERT_TRUE(h.server->admin().enabled());
  // Has to be set before the match starts, as that is when the engine is made. The lambda owns the
  // shared script, so it lives as long as the factory, and the engines made here all use the same
  // one.
  h.server->matches().set_engine_factory(
      [s = std::make_shared<EngineScript>()](int64_t seed) { return std::make_unique<ScriptedEngine>(s, seed); });
  QJsonObject wa, wb;
  auto a = h.login("content-a", &wa);
  auto b = h.login("content-b", &wb);
  const QString pa = wa.value("player_id").toString(), pb = wb.value("player_id").toString();
  const QJsonObject settings{{"players", 2}, {"pieces", 1}, {"world_loop", false}, {"team", false}};
  server::ServerMatch* m = h.server->matches().start_match({pa, pb}, settings, "online", 0, QString(), true);
  ASSERT_NE(m, nullptr);
  // Read before anything is sent, as the yardstick for the check at the end.
  const qint64 coins = json::i64(*h.server->store().find(pa), "coins");
  // Sends one message as the first player and returns the code of the answer, or an empty string
  // if none arrives within 400 frames. The clock stands still meanwhile, so no timeout can be what
  // produces the answer.
  const auto refusal = [&](const char* type, const QJsonObject& extra, const char* answer) {
    QJsonObject out = extra;
    out.insert("type", type);
    out.insert("match_id", m->id);
    a->send(out);
    h.run_until([&] { return a->count(answer) > 0; }, 400, 0);
    return a->take(answer).value("code").toString();
  };
  // The source is the one that counts as a mismatch once the server knows its own. Here it knows
  // none, so the answer is `catalog_unavailable`: there is nothing yet to compare with.
  const QJsonObject chat{{"kind", "text"}, {"id", "olá"}, {"content_source", "cdn-2"}};
  const QJsonObject gift{{"gift", "rose"}, {"to_arm", m->arm_of(pb)}, {"content_source", "cdn-2"}};
  EXPECT_EQ(refusal("chat", chat, "chat_error"), "catalog_unavailable");
  EXPECT_EQ(refusal("gift", gift, "gift_error"), "catalog_unavailable");

  // The gift was refused before it was paid for.
  EXPECT_EQ(json::i64(*h.server->store().find(pa), "coins"), coins);
}

}  // namespace
}  // namespace zbk::test
