// Bots filling public queues on a stepped clock: when the first one comes and
// how the rest follow, leaving with the last person, the pool and its pick,
// names, dressing from the live catalogue, funding, the talk limits and the
// daily counters.
#include <gtest/gtest.h>

#include <QRegularExpression>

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

// Gives each test its own server and short ways to its parts. Tests act through a real client or
// call the bot filler directly, then look at the queues, the store and the filler's jobs.
class BotFill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(h.start(), server::StartResult::OK);
    // A fixed seed makes the random choices of bots and delays repeat from run to run.
    fleet().random().seed(62);
  }
  server::ServerFleet& fleet() { return *h.server->fleet(); }
  server::ServerAiFill& fill() { return *h.server->ai_fill(); }
  server::ServerStore& store() { return h.server->store(); }
  server::Matchmaking& mm() { return h.server->matchmaking(); }
  // Returns a copy that stays valid when the queue changes, and uses find so that asking about an
  // unknown key does not create a queue.
  QStringList queue(const QString& key) {
    const auto it = mm().queues.find(key);
    return it == mm().queues.end() ? QStringList() : it->second;
  }
  // Each queued id must have a profile, since the lookup is dereferenced without a check.
  int bots_in(const QString& key) {
    int n = 0;
    for (const QString& id : queue(key)) n += server::ServerAiFill::is_ai(*store().find(id)) ? 1 : 0;
    return n;
  }
  // A signed-in person waiting in the queue of `players` seats at the default stake (100); its queue time.
  qint64 wait_in_queue(std::unique_ptr<WsClient>& ws, int players) {
    ws = h.login("install-person");
    ws->send(QJsonObject{{"type", "queue_join"}, {"players", players}});
    WsClient* c = ws.get();
    // An error also ends the wait, so a refused join is reported at once with its text instead of
    // running out the time.
    h.run_until([c] { return c->count("queue_status") > 0 || c->count("error") > 0; });
    EXPECT_EQ(c->count("error"), 0) << json::compact(c->take("error")).constData();
    if (mm().queues.empty()) {
      ADD_FAILURE() << "not queued";
      return 0;
    }
    // The person is alone on a new server, so the first queue and its front entry are theirs. The
    // result is on the monotonic clock, the one step_to() uses.
    return mm().queue_since.value(mm().queues.begin()->second.front());
  }
  QString bot(const QString& nick, double last_used = 0) {
    // Creates a profile and marks it as a bot. With last_used at 0 the ai_last_used field is left
    // out, which stands for a bot never used.
    const QString id = store().create_profile("ai-" + nick, nick, 0, "AO").value("player_id").toString();
    QJsonObject* p = &zbk::test::edited(store(), id);
    p->insert("ai_bot", true);
    if (last_used > 0) p->insert("ai_last_used", last_used);
    return id;
  }
  int bot_count() {
    int n = 0;
    store().for_each([&](const QString&, const QJsonObject& p) { n += server::ServerAiFill::is_ai(p) ? 1 : 0; });
    return n;
  }
  // Steps to `at` on the monotonic clock.
  void step_to(qint64 at) { h.step(at - h.clock.monotonic_ms()); }

  ServerHarness h;
};

}  // namespace

TEST_F(BotFill, TheFirstBotComesAtTheWaitAndTheOthersOneByOne) {
  std::unique_ptr<WsClient> person;
  const qint64 joined = wait_in_queue(person, 4);
  const QString key = "4_4_100_ranked";
  ASSERT_EQ(queue(key).size(), 1);
  // 100 ms short of the 20 s wait there must be neither a bot nor an open job.
  step_to(joined + 19900);
  EXPECT_EQ(bots_in(key), 0);
  EXPECT_TRUE(fill().jobs().empty());
  step_to(joined + 20000);
  EXPECT_EQ(bots_in(key), 1) << "the first bot joins in the frame the job opens";
  std::vector<qint64> joins{h.clock.monotonic_ms()};
  // The 30 s limit ends the loop if bots stop coming, and the size check below then fails instead
  // of the test hanging.
  while (bots_in(key) < 3 && h.clock.monotonic_ms() < joined + 30000) {
    h.step(10);
    // At most one time is added for each step. If the last two bots came in the same step, the
    // loop would end with two entries and the size check would fail, so this also proves they come
    // singly.
    if (bots_in(key) > static_cast<int>(joins.size())) joins.push_back(h.clock.monotonic_ms());
  }
  ASSERT_EQ(joins.size(), 3u);
  for (size_t i = 1; i < joins.size(); ++i) {
    EXPECT_GE(joins[i] - joins[i - 1], 900);
    // Joins are noticed in steps of 10 ms, so the measured gaps have that resolution.
    EXPECT_LE(joins[i] - joins[i - 1], 1410);
  }
  // Each bot is online as a person would be and shown as a bot in the queue rows.
  for (const QString& id : queue(key).mid(1)) EXPECT_TRUE(fleet().online(id));
  EXPECT_TRUE(mm().table_countdowns.count(key));
}

TEST_F(BotFill, TheLastPersonLeavingTakesTheBotsOutAndOffline) {
  std::unique_ptr<WsClient> person;
  const qint64 joined = wait_in_queue(person, 4);
  const QString key = "4_4_100_ranked";
  // Stops at exactly 20 s so that the first bot joins there. Gaps of 900 to 1410 ms then put the
  // second bot in by 21.5 s, while the third cannot come before 21.8 s.
  step_to(joined + 20000);
  step_to(joined + 21500);
  // Copied now because the job, and the list in it, is gone once the person leaves.
  const QStringList bots = fill().jobs().at(key).bots;
  ASSERT_EQ(bots.size(), 2);
  person->send(QJsonObject{{"type", "queue_leave"}});
  WsClient* c = person.get();
  h.run_until([c] { return c->count("queue_left") > 0; });
  // One more frame after the reply, in which the filler sees a queue without people and clears it.
  h.step(17);
  EXPECT_TRUE(queue(key).isEmpty());
  EXPECT_TRUE(fill().jobs().empty());
  for (const QString& id : bots) {
    EXPECT_FALSE(fleet().online(id));
    EXPECT_EQ(h.server->connection_of(id), nullptr);
    EXPECT_FALSE(mm().queue_since.contains(id));
  }
}

TEST_F(BotFill, ANegativeEntryOpensNoJob) {
  // The launch values arrive with the bootstrap; a queue of stake -1 only exists in memory.
  mm().queues["2_4_-1_ranked"] = QStringList{"Pnobody"};
  // Sixty seconds is well past the 20 s wait, so the missing job comes from the negative stake and
  // not from too short a wait.
  mm().queue_since.insert("Pnobody", h.clock.monotonic_ms() - 60000);
  h.step(17);
  EXPECT_FALSE(fill().jobs().count("2_4_-1_ranked"));
}

TEST_F(BotFill, ThePoolGrowsToFortyThenPicksAmongTheTwelveLeastUsed) {
  // Old0 gets the stamp 1000 and Old38 gets 1038, so a lower number means a longer rest.
  for (int i = 0; i < 39; ++i) bot(QStringLiteral("Old%1").arg(i), 1000.0 + i);
  const QStringList first = fill()._free_bots(1);
  ASSERT_EQ(first.size(), 1);
  EXPECT_EQ(bot_count(), 40) << "below forty a new bot is made even with free ones";
  // The bot handed out is the newly made one, not one of the rested ones.
  EXPECT_FALSE(store().find(first.front())->value("nickname").toString().startsWith("Old"));

  // Now forty: the pick is among the twelve least recently used; never used counts as oldest.
  QSet<QString> picked;
  // The stamps are put back before every pick, so an earlier pick cannot change the order. Old17
  // returns to 1017, for instance.
  for (int round = 0; round < 60; ++round) {
    for (const QString& id : store().player_ids())
      if (server::ServerAiFill::is_ai(*store().find(id)) && id != first.front()) {
        const QString nick = store().find(id)->value("nickname").toString();
        zbk::test::edited(store(), id).insert("ai_last_used", 1000.0 + nick.mid(3).toInt());
      }
    // The newest bot gets the latest stamp, which keeps it out of the twelve and leaves Old0 to
    // Old11 as the candidates.
    zbk::test::edited(store(), first.front()).insert("ai_last_used", 5000.0);
    const QStringList one = fill()._free_bots(1);
    ASSERT_EQ(one.size(), 1);
    picked.insert(store().find(one.front())->value("nickname").toString());
  }
  EXPECT_EQ(bot_count(), 40);
  for (const QString& nick : picked) EXPECT_LT(nick.mid(3).toInt(), 12) << nick.toStdString();
  // More than four different names in sixty rounds shows that the pick varies and is not simply
  // the oldest bot.
  EXPECT_GT(picked.size(), 4);
}

TEST_F(BotFill, ANameTakenEveryTimeGetsANumber) {
  // With every listed name in use, a new bot has to fall back on a name with a number.
  for (const QString& name : server::ServerAiFill::NAMES) bot(name, 1.0);
  // The first group is lazy so that both digits land in the second: Kite12 splits into Kite and
  // 12, not Kite1 and 2. The number runs from 1 to 99 without a leading zero.
  const QRegularExpression numbered("^(.+?)([1-9][0-9]?)$");
  for (int i = 0; i < 20; ++i) {
    const QString id = fill()._new_bot();
    const QString nick = store().find(id)->value("nickname").toString();
    const auto m = numbered.match(nick);
    ASSERT_TRUE(m.hasMatch()) << nick.toStdString();
    EXPECT_TRUE(server::ServerAiFill::NAMES.contains(m.captured(1))) << nick.toStdString();
    const QJsonObject* p = store().find(id);
    EXPECT_TRUE(p->value("ai_bot").toBool());
    EXPECT_TRUE(p->value("country_confirmed").toBool());
    EXPECT_TRUE(server::ServerAiFill::COUNTRIES.contains(p->value("country").toString()));
    EXPECT_TRUE(p->value("install_id").toString().startsWith("ai-"));
  }
}

TEST_F(BotFill, DressingTakesOnlyLiveItemsOfTheSlotsCategory) {
  // Until the admin link delivers items, bots wear nothing remote.
  const QString bare = bot("Bare");
  // No items have been set yet, so dressing must leave the skins empty.
  fill()._dress(bare);
  EXPECT_TRUE(store().find(bare)->value("skins").toObject().isEmpty());

  // Of the three frames just frame_live qualifies, as one is in testing and one has ended. No
  // piece skin is listed, which is what the cleared slot below relies on.
  h.server->content().set_items(QJsonArray{
      QJsonObject{{"id", "frame_live"}, {"category", "PROFILE_FRAME"}, {"status", "LIVE"}},
      QJsonObject{{"id", "frame_test"}, {"category", "PROFILE_FRAME"}, {"status", "LIVE"}, {"testing", true}},
      QJsonObject{{"id", "frame_ended"}, {"category", "PROFILE_FRAME"}, {"status", "ENDED"}},
      QJsonObject{{"id", "avatar_live"}, {"category", "AVATAR"}, {"status", "LIVE"}},
      QJsonObject{{"id", "dice_live"}, {"category", "DICE_SKIN"}, {"status", "LIVE"}},
  });
  for (int i = 0; i < 30; ++i) {
    const QString id = bot(QStringLiteral("Dressed%1").arg(i));
    // Starts each bot in two wrong items, a frame still in testing and an avatar in the piece
    // slot, so dressing must replace the first and remove the second.
    zbk::test::edited(store(), id)
        .insert("skins", QJsonObject{{"frame", "remote:frame_test"}, {"piece", "remote:avatar_live"}});
    ASSERT_TRUE(fill().needs_dress(*store().find(id)));
    fill()._dress(id);
    const QJsonObject* p = store().find(id);
    const QJsonObject skins = p->value("skins").toObject();
    EXPECT_EQ(skins.value("frame").toString(), "remote:frame_live");
    EXPECT_EQ(skins.value("avatar").toString(), "remote:avatar_live");
    EXPECT_FALSE(skins.contains("piece")) << "no live piece skin: the slot is cleared";
    // Dice may stay bare even when a live skin exists, so both results are accepted.
    const QString dice = skins.value("dice").toString();
    EXPECT_TRUE(dice.isEmpty() || dice == "remote:dice_live");
    const QJsonObject inv = p->value("inventory").toObject();
    EXPECT_EQ(inv.value("frame_live").toObject().value("source").toString(), "fleet_test");
    // The default of -1 tells a missing serial number from a stored 0.
    EXPECT_EQ(inv.value("avatar_live").toObject().value("serial_number").toInt(-1), 0);
    // Dressing must satisfy its own check, or the same bot would count as needing it again.
    EXPECT_FALSE(fill().needs_dress(*p));
  }
}

TEST_F(BotFill, FundingOnlyBelowTheEntry) {
  struct Case {
    qint64 coins, entry, after;
    bool row;
  };
  // 50 coins are short of a stake of 100, so the balance becomes 400 with a row of +350. Exactly
  // 100 is enough and adds nothing, as does 900 against 500.
  for (const Case& c : {Case{50, 100, 400, true}, Case{100, 100, 100, false}, Case{900, 500, 900, false}}) {
    const QString id = bot(QStringLiteral("Fund%1_%2").arg(c.coins).arg(c.entry));
    zbk::test::edited(store(), id).insert("coins", c.coins);
    fill()._fund(id, c.entry);
    const QJsonObject* p = store().find(id);
    EXPECT_EQ(p->value("coins").toInteger(), c.after);
    QString fund_id;
    const QJsonObject ledger = p->value("economy_transactions").toObject();
    for (auto it = ledger.begin(); it != ledger.end(); ++it)
      if (it.key().startsWith("ai_fund:")) fund_id = it.key();
    // The balance and the ledger must agree: a row exists exactly when coins were added.
    EXPECT_EQ(!fund_id.isEmpty(), c.row);
    if (c.row) {
      EXPECT_TRUE(QRegularExpression("^ai_fund:[0-9a-f]{16}$").match(fund_id).hasMatch());
      EXPECT_EQ(ledger.value(fund_id).toObject().value("reason").toString(), "ai_bot_fund");
      EXPECT_EQ(ledger.value(fund_id).toObject().value("delta").toInteger(), c.after - c.coins);
    }
  }
}

TEST_F(BotFill, ABotSaysAtMostFourLinesEighteenSecondsApartAndNeverCloseToAnotherAtTheTable) {
  // Lines a second apart: only the first gets through the gap, a final one too.
  fill()._say("M1", "Pa", "thanks", 3000);
  // This line would be due 27 s after the first and is still refused, so the 18 s gap runs between
  // the calls and not between the due times.
  fill()._say("M1", "Pa", "thanks", 30000);
  ASSERT_EQ(fill().pending().size(), 1u);
  // The clock moves without a frame, so waiting lines stay in the list and can be counted. The
  // first line, due at 3000, is now 2000 ms away.
  h.clock.advance_ms(1000);
  fill()._say("M1", "Pa", "won", 30000, true);
  EXPECT_EQ(fill().pending().size(), 2u) << "a final line ignores the gap";
  // Another bot at the same table, within 2.5 s of a pending line either side: refused.
  fill()._say("M1", "Pb", "thanks", 3000 - 1000 + 2499);
  // With the first line due at 3000, this one would fall at 501 and the one before it at 5499,
  // both 2499 ms away.
  fill()._say("M1", "Pb", "thanks", 3000 - 1000 - 2499);
  EXPECT_EQ(fill().pending().size(), 2u);
  // Due at 5500, exactly 2500 ms after the first line, which is just far enough. The two refused
  // tries did not start a gap for Pb, or this one would fail as well.
  fill()._say("M1", "Pb", "thanks", 3000 - 1000 + 2500);
  // Due at 3000 like the first line of M1, yet accepted, because spacing between bots applies
  // within one table.
  fill()._say("M2", "Pc", "thanks", 2000);
  EXPECT_EQ(fill().pending().size(), 4u) << "2.5 s away, or at another table, is fine";
  // Four lines in a match at most, even 18 s apart.
  for (int i = 0; i < 6; ++i) {
    // Exactly 18 s passes the gap, so it is the limit of four that stops the last two of the six
    // tries.
    h.clock.advance_ms(18000);
    fill()._say("M3", "Pd", "thanks", 0);
  }
  int in_m3 = 0;
  for (const auto& l : fill().pending()) in_m3 += l.match_id == "M3" ? 1 : 0;
  EXPECT_EQ(in_m3, 4);
}

TEST_F(BotFill, SilencedBotsSayNothing) {
  h.server->config().set("ai_fill_chat", false);
  // Even a final line is refused, although it may skip the gap when chat is on.
  fill()._say("M1", "Pa", "thanks", 3000, true);
  EXPECT_TRUE(fill().pending().empty());
}

TEST_F(BotFill, TheStatsFileKeepsAtMostOneHundredTwentyDays) {
  const double first_day = h.clock.unix_time();
  for (int day = 0; day < 125; ++day) {
    h.clock.set_unix(first_day + day * 86400.0);
    fill().on_table_started("2_4_100_ranked", {"Pperson", "Pbot"}, {"Pbot"}, QJsonObject{{"Pperson", 20000}},
                            QStringLiteral("M%1").arg(day));
  }
  // Of 125 days the first five are dropped: day 4 is the last one gone and day 5 the oldest one
  // kept.
  EXPECT_EQ(fill().stats().size(), 120);
  EXPECT_FALSE(fill().stats().contains(server::ServerAiFill::day_key(first_day + 4 * 86400.0)));
  EXPECT_TRUE(fill().stats().contains(server::ServerAiFill::day_key(first_day + 5 * 86400.0)));
  // Each day had a single match, so today's row shows the counts of one call with nothing carried
  // over from the day before.
  const QJsonObject today = fill().stats().value(server::ServerAiFill::day_key(h.clock.unix_time())).toObject();
  EXPECT_EQ(today,
            (QJsonObject{
                {"ai_matches", 1}, {"ai_seats", 1}, {"humans_vs_ai", 1}, {"wait_ms_sum", 20000}, {"wait_count", 1}}));
  // Written at least 10 s after the last write, atomically.
  h.step(17);
  QByteArray bytes;
  // Right after the first frame the file must not exist yet, as the counters are held back before
  // being written.
  EXPECT_FALSE(read_file(h.data + "/ai_fill_stats.json", &bytes));
  h.step(10500);
  ASSERT_TRUE(read_file(h.data + "/ai_fill_stats.json", &bytes));
  QJsonObject saved;
  ASSERT_TRUE(json::parse_object(bytes, &saved));
  EXPECT_EQ(saved.size(), 120);
}

TEST_F(BotFill, CountsNotYetWrittenAreOnDiskOnceTheServerStops) {
  fill().on_table_started("2_4_100_ranked", {"Pperson", "Pbot"}, {"Pbot"}, QJsonObject{{"Pperson", 20000}}, "M1");
  // No frame runs between the count and the stop, so the write has to come from stopping and not
  // from the timer.
  h.server->stop();
  QByteArray bytes;
  QJsonObject saved;
  ASSERT_TRUE(read_file(h.data + "/ai_fill_stats.json", &bytes));
  ASSERT_TRUE(json::parse_object(bytes, &saved));
  EXPECT_EQ(saved, fill().stats());
}

TEST(BotFillStats, TheDayIsTheUtcPlusOneDateAndAnUnreadableFileIsIgnored) {
  // 23:30 UTC is already the next day.
  EXPECT_EQ(server::ServerAiFill::day_key(1767223800.0), "2026-01-01");
  // 22:30 UTC is 23:30 one hour ahead, which is still the same day.
  EXPECT_EQ(server::ServerAiFill::day_key(1767220200.0), "2025-12-31");
  ServerHarness h;
  // The folder and the broken file must be there before the start, because that is when the
  // counters are read.
  ensure_folder(h.data, 0700);
  write_file_atomic(h.data + "/ai_fill_stats.json", "{not json");
  ASSERT_EQ(h.start(), server::StartResult::OK);
  EXPECT_TRUE(h.server->ai_fill()->stats().isEmpty());
}
