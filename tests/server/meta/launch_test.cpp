// The launch programme on a hub with a stepped clock: attribution answers,
// which online matches count, qualification and its capped rewards, the
// ladder, metric rows a failed or lost settlement takes back (its own only),
// gift codes, social visits, presence, the error log and telemetry.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>

#include "core/atomic_file.h"
#include "server/compose/server_match_hooks.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/match_fixture.h"
#include "server/meta/launch/server_launch.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/profile_edits.h"
#include "server/server_harness.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Wraps a launch section into the document that admin().apply takes. The config values and the
// item list stay empty, so a test sees the settings it passed under "launch" and the events under
// "liveops", and the defaults for all else.
QJsonObject bootstrap(const QJsonObject& launch, const QJsonArray& liveops = {}) {
  return QJsonObject{{"config", QJsonObject{{"version", "launch-test"}, {"values", QJsonObject{}}}},
                     {"items", QJsonArray{}},
                     {"liveops", liveops},
                     {"launch", launch}};
}

// One hub per object, started by the constructor, with shortcuts to its launch programme and
// store. A constructor cannot end a test, so a failed start or a refused document is kept in ok,
// and each test has to assert ok before it touches the hub. Profiles are named by player id
// throughout, and reads go back to the store each time, so a value held by the test is a snapshot.
class Launch {
 public:
  explicit Launch(const QJsonObject& values = {}, const QJsonArray& gift_codes = {}, const QJsonArray& liveops = {}) {
    // The document is applied only to a hub that runs. With a failed start ok stays false and
    // h.server is not touched.
    ok = h.start() == server::StartResult::OK;
    if (ok) set(values, gift_codes, liveops);
  }
  // Can be called again in the middle of a test to swap the flags on a running hub; the profiles
  // stay. Each call sends a whole launch section, so gift codes and events left out of the call
  // are sent as empty lists. The one creator, cr-1 with the code CRIADOR7, is in it each time.
  void set(const QJsonObject& values, const QJsonArray& gift_codes = {}, const QJsonArray& liveops = {}) {
    const QJsonObject launch{
        {"version", 1},
        {"values", values},
        {"creators", QJsonArray{QJsonObject{{"id", "cr-1"}, {"referral_code", "CRIADOR7"}, {"campaign_id", "camp-a"}}}},
        {"gift_codes", gift_codes}};
    // A refusal sticks: once ok is false the right side is not evaluated, and a later good
    // document cannot hide an earlier bad one.
    ok = ok && h.server->admin().apply(bootstrap(launch, liveops));
  }
  server::ServerLaunch& L() { return h.server->launch(); }
  server::ServerStore& store() { return h.server->store(); }
  // A signed-in profile as the login leaves it (client version new enough for the inbox).
  QString make(const QString& install) {
    // The install id is what tells devices apart for the risk checks, so tests that want unrelated
    // players have to pass a different one each time.
    const QJsonObject made = store().create_profile(install, "Jogador", 1, "PT");
    const QString id = made.value("player_id").toString();
    // The login follows the creation because the tests then read launch fields, such as the
    // referral code, from the profile it leaves.
    L().login(zbk::test::edited(store(), id), "1.0.0");
    return id;
  }
  QJsonObject& p(const QString& id) { return zbk::test::edited(store(), id); }
  // Returns a copy of the profile's launch record, so a change to the result does not reach the
  // store; use set_rec for that. The result of find is dereferenced unchecked, so the id has to
  // exist.
  QJsonObject rec(const QString& id) { return store().find(id)->value("launch").toObject(); }
  // Reads the whole record, changes one key and puts the record back. It goes around the
  // programme's own methods, so no metric row, reward or check comes with it, which lets a test
  // build a state without its side effects.
  void set_rec(const QString& id, const QString& key, const QJsonValue& v) {
    QJsonObject d = rec(id);
    d.insert(key, v);
    p(id).insert("launch", d);
  }
  QString code_of(const QString& id) { return rec(id).value("referral_code").toString(); }
  // An online match between `ids` that started `seconds` ago.
  void finish(const QStringList& ids, double seconds, const QString& mode = "online") {
    server::ServerLaunch::Finished f;
    // A fresh id for each call (m1, m2 and so on), because the programme remembers the matches it
    // has seen by id.
    f.id = QStringLiteral("m%1").arg(++_matches);
    f.mode = mode;
    // The start is set back from the present, so `seconds` is the length the programme works out:
    // 60 is judged too short by the tests below, 100 and 120 count.
    f.created_unix = h.clock.unix_time() - seconds;
    for (const QString& id : ids) f.seats.push_back({id, false, 0});
    L().completed(f);
  }
  void advance_s(double s) { h.clock.set_unix(h.clock.unix_time() + s); }
  int metric_count(const QString& name) {
    int n = 0;
    // The comparison is a bool added to an int, so each matching row adds 1.
    for (const QJsonValue& v : L().metrics()) n += v.toObject().value("event").toString() == name;
    return n;
  }
  // Files are written by the store's writer after the call that queued them, so the store has to
  // be idle before the file is read; without the wait a test could read the state before the last
  // write.
  QByteArray file(const QString& rel) {
    h.server->store().wait_idle();
    QByteArray b;
    read_file(h.data + "/" + rel, &b);
    return b;
  }

  ServerHarness h;
  bool ok = false;

 private:
  int _matches = 0;
};

// Player referrals are off unless a document turns them on, as the refused friend's code in the
// table below shows; creator codes work without this flag.
const QJsonObject REFERRALS_ON{{"launch.player_referrals_enabled", true}};

}  // namespace

// ---------------------------------------------------------------- attribution

TEST(LaunchAttribution, EachTestAnswersItsTextInOrder) {
  // One row is one refusal or success: the settings the hub starts with, a step that prepares the
  // profiles and names the code to enter, and the exact answer expected.
  struct Case {
    const char* name;
    QJsonObject values;
    // Returns the code the player `me` enters; may prepare other profiles.
    std::function<QString(Launch&, const QString& me)> prepare;
    bool ok;
    QString message;
  };
  // Where a row prepares a state, it leaves the other conditions in order, so the message can come
  // only from the test it names. The creator code with spaces and small letters shows that input
  // is trimmed and its case ignored before the lookup.
  const std::vector<Case> cases = {
      {"three characters", REFERRALS_ON, [](Launch&, const QString&) { return QString("ABC"); }, false,
       "Código inválido."},
      {"eight days after first sighting", REFERRALS_ON,
       [](Launch& t, const QString& me) {
         // Eight days is 691200 seconds before the present. The code itself is a good one, so what
         // is refused is the lateness.
         t.set_rec(me, "first_seen_at", t.h.clock.unix_time() - 8 * 86400.0);
         return QString("CRIADOR7");
       },
       false, "O prazo para indicar o código terminou."},
      {"creator code with referrals off",
       {},
       [](Launch&, const QString&) { return QString(" criador7 "); },
       true,
       "Código do criador registado."},
      {"creator programme off",
       {{"launch.creator_program_enabled", false}},
       [](Launch&, const QString&) { return QString("CRIADOR7"); },
       false,
       "Código inexistente ou programa desativado."},
      {"own code", REFERRALS_ON, [](Launch& t, const QString& me) { return t.code_of(me); }, false,
       "Não podes usar o teu próprio código."},
      {"friend's code after a counted online match", REFERRALS_ON,
       [](Launch& t, const QString& me) {
         // One counted match is enough to close the door for a friend's code, whatever the age of
         // the account.
         t.set_rec(me, "completed_matches", 1);
         return t.code_of(t.make("friend-dev"));
       },
       false, "O convite de um amigo só vale para contas novas, antes da primeira partida online."},
      {"cycle back to the player", REFERRALS_ON,
       [](Launch& t, const QString& me) {
         // The player enters a's code while a already names the player as referrer. Accepting it
         // would make each the referrer of the other.
         const QString a = t.make("a-dev");
         // Set to 0 explicitly, so that the rule about new accounts cannot answer before the
         // circle is looked at.
         t.set_rec(me, "completed_matches", 0);
         t.set_rec(a, "referrer_id", me);  // me -> ... a was referred by me
         return t.code_of(a);
       },
       false, "Convite circular inválido."},
      {"friend's code with referrals off",
       {},
       [](Launch& t, const QString&) { return t.code_of(t.make("f2")); },
       false,
       "Código inexistente ou programa desativado."},
      {"unknown code", REFERRALS_ON, [](Launch&, const QString&) { return QString("NINGUEM99"); }, false,
       "Código inexistente ou programa desativado."},
      {"second attribution", REFERRALS_ON,
       [](Launch& t, const QString& me) {
         // The origin is written directly and not through attribute, so the earlier attribution
         // adds no referral_started row and the count checked at the end of the loop stays 0.
         t.set_rec(me, "creator_id", "cr-1");
         return t.code_of(t.make("f3"));
       },
       false, "Já existe uma origem atribuída a esta conta."},
      {"friend's code", REFERRALS_ON, [](Launch& t, const QString&) { return t.code_of(t.make("f4")); }, true,
       "Convite registado. A recompensa exige partidas e dias reais."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new hub for each row, so nothing a case stores, and no metric it adds, reaches the next
    // one.
    Launch t(c.values);
    ASSERT_TRUE(t.ok);
    const QString me = t.make("me-dev");
    const QString code = c.prepare(t, me);
    // Taken after prepare, so the comparison below shows just what attribute itself changed.
    const QJsonObject before = t.rec(me);
    const QJsonObject r = t.L().attribute(t.p(me), code);
    EXPECT_EQ(r.value("ok").toBool(), c.ok);
    EXPECT_EQ(r.value("message").toString(), c.message);
    if (!c.ok) {
      EXPECT_EQ(t.rec(me), before) << "a refusal stores nothing";
    }
    // The metric goes with the stored origin: one row for an accepted code, none for a refusal.
    EXPECT_EQ(t.metric_count("referral_started"), c.ok ? 1 : 0);
  }
}

// An accepted code stores where the player came from, and the two kinds fill different fields: a
// creator gives creator_id and campaign_id, a friend gives referrer_id. Sharing an install with
// the friend is no refusal. The link is stored all the same, with a risk score of 60 and a mark
// for review.
TEST(LaunchAttribution, CreatorAndFriendRecordTheirOriginAndAFriendOnTheSameInstallRaisesRisk) {
  Launch t(REFERRALS_ON);
  ASSERT_TRUE(t.ok);
  const QString fan = t.make("fan-dev");
  ASSERT_TRUE(t.L().attribute(t.p(fan), "criador7").value("ok").toBool());
  EXPECT_EQ(t.rec(fan).value("source").toString(), "creator");
  EXPECT_EQ(t.rec(fan).value("creator_id").toString(), "cr-1");
  EXPECT_EQ(t.rec(fan).value("campaign_id").toString(), "camp-a");

  const QString host = t.make("shared-dev");
  // Made through the store and not through make, to give the second profile its own name on the
  // install that the host already uses.
  const QJsonObject made = t.store().create_profile("shared-dev", "Outro", 1, "PT");
  const QString twin = made.value("player_id").toString();
  t.L().login(t.p(twin), "1.0.0");
  ASSERT_TRUE(t.L().attribute(t.p(twin), t.code_of(host)).value("ok").toBool());
  const QJsonObject d = t.rec(twin);
  EXPECT_EQ(d.value("referrer_id").toString(), host);
  EXPECT_EQ(d.value("source").toString(), "player_referral");
  EXPECT_EQ(d.value("review_status").toString(), "REVIEW_REQUIRED");
  EXPECT_EQ(d.value("fraud_risk_score").toInt(), 60);
  EXPECT_EQ(d.value("risk_reasons").toArray(), QJsonArray{"same_device"});
}

// ---------------------------------------------------------------- matches and qualification

TEST(LaunchMatches, ShortMatchesAndRepeatedOpponentsDoNotCountAndOlderMatchesFallOut) {
  // Two rules keep a match from counting, and both leave a reason in risk_reasons. The pairs are
  // kept apart (a with b, c with b, d with e), so that the review mark of one part does not colour
  // the counts of the next.
  Launch t;
  ASSERT_TRUE(t.ok);
  const QString a = t.make("a"), b = t.make("b"), c = t.make("c");
  t.finish({a, b}, 60);
  EXPECT_EQ(t.rec(a).value("completed_matches").toInt(), 0);
  EXPECT_EQ(t.rec(a).value("risk_reasons").toArray(), QJsonArray{"short_match"});
  EXPECT_EQ(t.rec(a).value("review_status").toString(), "REVIEW_REQUIRED");
  EXPECT_EQ(t.rec(a).value("seen_matches").toObject().size(), 1) << "looked at, not counted";

  // The clock stands still here, so all five fall within the same 24 hours. Five against one
  // opponent is still allowed, and the record has no risk reason yet.
  for (int i = 0; i < 5; ++i) t.finish({c, b}, 120);
  EXPECT_EQ(t.rec(c).value("completed_matches").toInt(), 5);
  EXPECT_FALSE(t.rec(c).contains("risk_reasons"));
  t.finish({c, b}, 120);
  EXPECT_EQ(t.rec(c).value("completed_matches").toInt(), 5) << "the sixth in 24 h";
  EXPECT_EQ(t.rec(c).value("risk_reasons").toArray(), QJsonArray{"repeated_opponents"});

  // A fresh pair: five matches, a day passes, the next one counts.
  const QString d = t.make("d"), e = t.make("e");
  for (int i = 0; i < 5; ++i) t.finish({d, e}, 120);
  // One second more than 24 hours, so that the five earlier matches are out of the window and the
  // next one is judged as if it were the first.
  t.advance_s(86401);
  t.finish({d, e}, 120);
  EXPECT_EQ(t.rec(d).value("completed_matches").toInt(), 6);
  EXPECT_FALSE(t.rec(d).contains("risk_reasons"));
  // Both seats of each counted match: c and b five times, d and e six times.
  EXPECT_EQ(t.metric_count("match_completed"), 2 * 5 + 2 * 6);
}

TEST(LaunchMatches, OneLaunchDayDoesNotQualifyASecondDoes) {
  Launch t;
  ASSERT_TRUE(t.ok);
  // 12:00 UTC: the launch day runs to 23:00 UTC.
  t.h.clock.set_unix(1767268800.0);
  // Three different opponents, so that the rule on repeated ones has no part in the result.
  const QString a = t.make("qa"), b = t.make("qb"), c = t.make("qc"), d = t.make("qd");
  t.finish({a, b}, 100);
  t.finish({a, c}, 100);
  t.finish({a, d}, 100);
  // The number of matches is already enough; what is missing is a second day of activity.
  EXPECT_EQ(t.rec(a).value("completed_matches").toInt(), 3);
  EXPECT_FALSE(t.rec(a).contains("qualified_at"));
  // Twelve o'clock plus 11 hours and 1 second. The calendar day in UTC is still the same, so the
  // test would fail if days were cut at midnight UTC.
  t.advance_s(11 * 3600.0 + 1);  // 23:00:01 UTC is the next launch day
  t.finish({a, b}, 100);
  EXPECT_TRUE(t.rec(a).contains("qualified_at"));
  EXPECT_EQ(t.rec(a).value("activity_days").toArray().size(), 2);
  // Only a qualifies. By now b has also played on two launch days but has two counted matches, so
  // days alone are not enough either.
  EXPECT_EQ(t.metric_count("referral_qualified"), 1);
}

// Follows two invitees of the same referrer through qualification on one day. The first is paid in
// full. For the second, the referrer has reached the daily limit, so the referral share is
// withheld from both sides while the welcome is still paid.
TEST(LaunchMatches, WelcomeThenReferralRewardsPaidUntilTheDailyCap) {
  Launch t(REFERRALS_ON);
  ASSERT_TRUE(t.ok);
  const QString ref = t.make("ref");
  const QString o1 = t.make("o1"), o2 = t.make("o2"), o3 = t.make("o3");
  // The clock is not moved in this test, because a new day would also empty the daily cap. The
  // second launch day is written into the record instead.
  const QString yesterday = server::ServerLaunch::day(t.h.clock.unix_time() - 86400.0);
  auto coins = [&](const QString& id) { return json::i64(*t.store().find(id), "coins"); };
  // Three counted matches over two launch days.
  auto qualify = [&](const QString& inv) {
    t.finish({inv, o1}, 100);
    t.finish({inv, o2}, 100);
    QJsonArray days = t.rec(inv).value("activity_days").toArray();
    // Put in front, which keeps the days in order of time.
    days.prepend(yesterday);
    t.set_rec(inv, "activity_days", days);
    t.finish({inv, o3}, 100);
  };

  const QString inv = t.make("inv");
  ASSERT_TRUE(t.L().attribute(t.p(inv), t.code_of(ref)).value("ok").toBool());
  // Read after the attribution and before the matches, so the differences below are the rewards of
  // qualification alone.
  const qint64 inv0 = coins(inv), ref0 = coins(ref);
  qualify(inv);
  EXPECT_TRUE(t.rec(inv).contains("qualified_at"));
  EXPECT_EQ(t.rec(inv).value("reward_status").toString(), "PAID_VIRTUAL");
  EXPECT_EQ(coins(inv), inv0 + 300 + 500) << "welcome, then the invitee's share";
  EXPECT_EQ(coins(ref), ref0 + 500);
  // The ledger key is the reward's own key with "launch:" in front. Both keys carry the invitee's
  // id, so the welcome and the referral share are separate rows.
  const QJsonObject ledger = test::ledger_rows(t.store(), inv);
  EXPECT_TRUE(ledger.contains("launch:welcome:" + inv));
  EXPECT_TRUE(ledger.contains("launch:referral:" + inv));

  // Two more rewards today make three: the next qualification is capped.
  QJsonObject txs = t.rec(ref).value("reward_transactions").toObject();
  // The two rows are invented, with the keys referral:x0 and referral:x1, and dated now so they
  // fall on today's count: one real reward and two of these are three. No coins move with them.
  for (int i = 0; i < 2; ++i)
    txs.insert(QStringLiteral("referral:x%1").arg(i),
               QJsonObject{{"source", "player_referral"}, {"created_at", t.h.clock.unix_time()}, {"campaign_id", ""}});
  t.set_rec(ref, "reward_transactions", txs);
  const QString late = t.make("late");
  ASSERT_TRUE(t.L().attribute(t.p(late), t.code_of(ref)).value("ok").toBool());
  // The balances are taken again here, because the first referral has already paid the referrer
  // 500.
  const qint64 ref1 = coins(ref), late0 = coins(late);
  qualify(late);
  // The cap holds back money, not progress: the invitee is qualified just the same, and the status
  // tells why no share was paid.
  EXPECT_TRUE(t.rec(late).contains("qualified_at"));
  EXPECT_EQ(t.rec(late).value("reward_status").toString(), "CAP_REACHED");
  EXPECT_EQ(coins(ref), ref1);
  EXPECT_EQ(coins(late), late0 + 300) << "only the welcome";
}

// The ladder pays gems at the third invitee. Five are used to show that passing the next step
// gives no held reward there, and that step ten is not reached.
TEST(LaunchMatches, FiveQualifiedInviteesHoldTwentyGemsForStepThreeAndNothingForStepFive) {
  Launch t(REFERRALS_ON);
  ASSERT_TRUE(t.ok);
  const QString ref = t.make("ladder-ref");
  for (int i = 0; i < 5; ++i) {
    const QString inv = t.make(QStringLiteral("ladder-%1").arg(i));
    // Link and qualification are written by hand, so no match is played and no welcome or referral
    // reward is paid. What appears in the inbox then comes from ladder alone.
    t.set_rec(inv, "referrer_id", ref);
    t.set_rec(inv, "qualified_at", t.h.clock.unix_time());
  }
  EXPECT_EQ(t.L().qualified_invitees(ref), 5);
  t.L().ladder(t.p(ref));
  const QJsonObject inbox = t.store().find(ref)->value("reward_inbox").toObject();
  ASSERT_TRUE(inbox.contains("invite:3"));
  EXPECT_EQ(inbox.value("invite:3").toObject().value("reward").toObject().value("gems").toInt(), 20);
  EXPECT_EQ(inbox.value("invite:3").toObject().value("kind").toString(), "INVITE");
  EXPECT_EQ(inbox.value("invite:3").toObject().value("label").toObject().value("pt").toString(), "3 amigos convidados");
  EXPECT_FALSE(inbox.contains("invite:5"));
  EXPECT_FALSE(inbox.contains("invite:10"));
  // A second run over the same five invitees finds the step already held and adds neither a reward
  // nor a metric row.
  t.L().ladder(t.p(ref));
  EXPECT_EQ(t.metric_count("invite_reward"), 1) << "held once";
}

namespace {
// Hooks that refuse to settle while fail is set and otherwise behave as the real ones. The flag
// starts as true, so the first settlement of a match fails.
struct FlakyLaunchSettle : server::ServerMatchHooks {
  using ServerMatchHooks::ServerMatchHooks;
  bool fail = true;
  // The refusal returns before the real settle is reached, so nothing of that settlement is
  // committed. The caller has to pass a valid error pointer, as it is written without a check.
  bool settle(const server::ServerMatch& m, server::Settlement& s, QString* error) override {
    if (fail) {
      *error = "commit_failed";
      return false;
    }
    return ServerMatchHooks::settle(m, s, error);
  }
};
}  // namespace

// The launch figures have to go the way of the settlement. After the refused attempt the rows and
// the profile are as they were, and after the retry the match is counted once, in memory and in
// the analytics file.
TEST(LaunchMatches, AFailedSettlementRestoresMetricsAndProfiles) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("settle-0", 3000);
  f.join("settle-1", 3000);
  auto hooks = std::make_unique<FlakyLaunchSettle>(f.h.server.get());
  // The plain pointer is taken before the move, since the host owns the hooks from then on. It is
  // valid as long as the host keeps them.
  FlakyLaunchSettle* flaky = hooks.get();
  f.host().set_hooks(std::move(hooks));
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  m->created_unix -= 300;  // long enough to count
  const QString id = m->id;
  server::ServerLaunch& launch = f.h.server->launch();
  // A snapshot by value; rows added or removed later do not change it.
  const QJsonArray metrics = launch.metrics();
  const QJsonObject before = f.store().find(f.seats[0].player_id)->value("launch").toObject();

  f.play_turn(0, id);
  ASSERT_FALSE(m->finished);
  EXPECT_EQ(launch.metrics(), metrics);
  EXPECT_EQ(f.store().find(f.seats[0].player_id)->value("launch").toObject(), before);

  flaky->fail = false;
  // Moves the clock far enough for the host to try the settlement again, now with the fault gone.
  f.h.step(2100);
  ASSERT_TRUE(m->finished);
  EXPECT_EQ(f.store().find(f.seats[0].player_id)->value("launch").toObject().value("completed_matches").toInt(), 1);
  int completed = 0;
  for (const QJsonValue& v : launch.metrics()) completed += v.toObject().value("event").toString() == "match_completed";
  // One row for each of the two seats. Four would mean that the failed attempt's rows had stayed.
  EXPECT_EQ(completed, 2);
  f.h.server->store().wait_idle();
  QByteArray lines;
  read_file(f.h.data + "/analytics/launch.jsonl", &lines);
  EXPECT_EQ(lines.count("\"match_completed\""), 2) << "lines of the failed attempt were dropped";
}

// Here the settlement is first accepted in memory and its commit then fails at the writer, so its
// metric rows are already in the list and must be taken out later. Rows that others added in
// between have to stay, in their order.
TEST(LaunchMatches, ALostSettlementTakesOutJustItsOwnMetricRows) {
  struct Case {
    const char* what;
    int matches;     // settled in one housekeeping beat, every commit lost at the writer
    bool meanwhile;  // a launch row from elsewhere before the loss is heard
  };
  const Case cases[] = {
      {"nothing after it", 1, false},
      {"a row meanwhile", 1, true},
      {"a second lost settlement and a row meanwhile", 2, true},
  };
  for (const Case& c : cases) {
    MatchFixture f;
    ASSERT_TRUE(f.ok);
    // Two seats for each match: match i is played by the seats 2i and 2i + 1, so the second match
    // has the seats 2 and 3.
    for (int i = 0; i < 2 * c.matches; ++i) f.join(QStringLiteral("lost-%1").arg(i), 3000);
    f.script->forced = {6, 6};
    // With one piece each and forced sixes, a single turn is enough to end a match.
    const QJsonObject settings{{"players", 2}, {"pieces", 1}, {"world_loop", false}, {"team", false}};
    std::vector<server::ServerMatch*> ms;
    for (int i = 0; i < c.matches; ++i) {
      // Started through the host and not through the fixture's start, because a case needs two
      // matches with different players at the same time.
      server::ServerMatch* m = f.host().start_match({f.seats[2 * i].player_id, f.seats[2 * i + 1].player_id}, settings,
                                                    "online", 1000, QString(), true);
      ASSERT_NE(m, nullptr) << c.what;
      m->created_unix -= 300;  // long enough to count
      ms.push_back(m);
    }
    f.settle_sockets();
    server::ServerLaunch& launch = f.h.server->launch();
    // Counts by match id, so that the rows of two matches settled in the same beat are told apart.
    // A settled match has 2, one for each seat.
    const auto rows_of = [&](const server::ServerMatch* m) {
      int n = 0;
      for (const QJsonValue& v : launch.metrics())
        n += v.toObject().value("event") == "match_completed" && v.toObject().value("match_id") == m->id;
      return n;
    };

    // Refused at once, so that the retries settle together at the next beat.
    QJsonArray expected = launch.metrics();
    // The first attempts are refused straight away, which leaves the matches waiting. In the case
    // with two matches this is what brings both settlements into one later beat.
    f.store().set_commit_fault([] { return true; });
    for (int i = 0; i < c.matches; ++i) {
      f.play_turn(2 * i, ms[i]->id);
      ASSERT_TRUE(!ms[i]->finished && ms[i]->settle_waiting) << c.what;
    }
    f.store().set_commit_fault({});
    EXPECT_EQ(launch.metrics(), expected) << c.what << ": a refused settlement takes its rows out at once";

    // A file where the journals' folder should be: the settlements are taken in memory, then lost.
    const QString journals = f.h.data + "/competitive_transactions";
    // The folder has to go first, as a file cannot take its name while it exists. With the file in
    // place the writer can create no journal in it, while the rest of the store still works.
    ASSERT_TRUE(QDir(journals).removeRecursively());
    ASSERT_TRUE(write_file_atomic(journals, "x"));
    f.h.step(2100);
    for (const server::ServerMatch* m : ms) {
      // Both flags together are the state under test: the match is over for the hub, but the disk
      // has not yet confirmed it.
      ASSERT_TRUE(m->finished && m->settle_unconfirmed) << c.what << ": the settlement waits for its commit";
      EXPECT_EQ(rows_of(m), 2) << c.what;
    }
    // This row comes after those of the settlements. Cutting the list back to its old length would
    // lose it, so it belongs to what is expected to survive.
    if (c.meanwhile) {
      launch.event("social_visit", f.seats[0].player_id, QJsonObject{{"network", "tiktok"}});
      expected.append(launch.metrics().last());
    }
    // One more step lets the hub hear the writer's failure. The match goes back to unfinished, and
    // its rows are withdrawn with it.
    f.h.step(1);
    for (const server::ServerMatch* m : ms) EXPECT_FALSE(m->finished) << c.what << ": the loss is heard";
    EXPECT_EQ(launch.metrics(), expected) << c.what << ": only the lost settlements' rows are gone";

    // The disk is back: each retry adds its rows once, after the rows kept.
    ASSERT_TRUE(QFile::remove(journals));
    ASSERT_TRUE(QDir().mkpath(journals));
    f.h.step(2100);
    // Waits for the confirmation as well as the finish, because finished alone was also true
    // before the loss.
    ASSERT_TRUE(f.until([&] {
      for (const server::ServerMatch* m : ms)
        if (!m->finished || m->settle_unconfirmed) return false;
      return true;
    })) << c.what;
    for (const server::ServerMatch* m : ms) EXPECT_EQ(rows_of(m), 2) << c.what;
    const QJsonArray after = launch.metrics();
    ASSERT_GE(after.size(), expected.size()) << c.what;
    // The kept rows must still be the first ones, unchanged. The retried rows can come only after
    // them.
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(after[i], expected[i]) << c.what << ": row " << i;
  }
}

// An event pays the winner's profit times the multiplier less one, since the match itself has
// already paid the profit once. The test covers the limit on the multiplier, the modes, and a seat
// that was abandoned.
TEST(LaunchMatches, LaunchEventsPayTheirShareOfTheProfitInTheirModes) {
  const double t0 = 1767225600.0;
  auto ev = [&](const QString& id, double mult, const QJsonArray& modes) {
    QJsonObject e{{"id", id},
                  {"start_at", t0 - 3600},
                  {"end_at", t0 + 86400},
                  {"launch_event", true},
                  {"reward_multiplier", mult},
                  {"condition", QJsonObject{{"target", 3}}}};
    // The key is left out when the list is empty. Such an event still pays in the private match
    // below.
    if (!modes.isEmpty()) e.insert("allowed_modes", modes);
    return e;
  };
  Launch t({}, {}, QJsonArray{ev("double", 2.5, {}), ev("huge", 9, QJsonArray{"online"})});
  ASSERT_TRUE(t.ok);
  const QString a = t.make("ev-a"), b = t.make("ev-b");
  // Both events have to be active on the hub's clock. Without this check, the missing rewards
  // below could be put down to an event that has not begun.
  ASSERT_EQ(t.h.server->liveops()->_active_for(*t.store().find(a)).size(), 2);
  auto finish = [&](const QString& id, const QString& mode) {
    // A stake of 1000 and a payout of 1800 give a a profit of 800; b is marked as having
    // abandoned. The match is 120 seconds old, so it is long enough to count.
    server::ServerLaunch::Finished f{id, mode, t.h.clock.unix_time() - 120, 1000, {{a, false, 1800}, {b, true, 0}}};
    t.L().completed(f);
  };
  auto amount = [&](const QString& who, const QString& key) {
    const QJsonObject txs = t.rec(who).value("reward_transactions").toObject();
    // The value -1 stands for no such row, which keeps it apart from a row with an amount of 0.
    return txs.contains(key) ? txs.value(key).toObject().value("amount").toInteger() : -1;
  };
  finish("room-1", "private");
  EXPECT_EQ(amount(a, "event:double:room-1"), 1200) << "800 profit x 1.5";
  EXPECT_EQ(amount(a, "event:huge:room-1"), -1) << "not in its modes";
  EXPECT_EQ(amount(b, "event:double:room-1"), -1) << "abandoned";
  finish("q-1", "online");
  // Unlimited, the multiplier of 9 would give 800 x 8 = 6400. Held at 5 it gives 800 x 4 = 3200.
  EXPECT_EQ(amount(a, "event:huge:q-1"), 3200) << "multiplier held at 5";
  finish("solo-1", "ai");
  // No event pays for a match in the "ai" mode, including the one that names no modes. The search
  // is over all keys that contain the match id.
  EXPECT_TRUE(t.rec(a).value("reward_transactions").toObject().keys().filter("solo-1").isEmpty());
}

// The referrer has four invitees, and matches with three different ones of them earn the reward.
// Short matches and an invitee under review add nothing, so the count moves from 1 to 3 only with
// the last match.
TEST(LaunchMatches, PlayingWithThreeInviteesHoldsThePlayWithReward) {
  Launch t(REFERRALS_ON);
  ASSERT_TRUE(t.ok);
  const QString ref = t.make("pw-ref");
  QStringList inv;
  for (int i = 0; i < 4; ++i) {
    inv.append(t.make(QStringLiteral("pw-%1").arg(i)));
    t.set_rec(inv.last(), "referrer_id", ref);
  }
  t.set_rec(inv[3], "review_status", "REVIEW_REQUIRED");
  t.finish({ref, inv[0]}, 120);
  t.finish({ref, inv[1]}, 60, "private");  // too short; private, so nobody is put under review
  t.finish({ref, inv[3]}, 120);            // under review
  EXPECT_EQ(t.rec(ref).value("played_with_invitees").toObject().keys(), QStringList{inv[0]});
  // One match with three seats adds two invitees at once. That inv[1] counts here shows that the
  // short private match did it no harm.
  t.finish({ref, inv[1], inv[2]}, 120);
  EXPECT_EQ(t.rec(ref).value("played_with_invitees").toObject().size(), 3);
  const QJsonObject held = t.store().find(ref)->value("reward_inbox").toObject().value("invite_play:3").toObject();
  EXPECT_EQ(held.value("reward").toObject().value("coins").toInt(), 1000);
  EXPECT_EQ(held.value("label").toObject().value("pt").toString(), "Jogaste com 3 amigos convidados");
  EXPECT_EQ(held.value("name").toObject().value("pt").toString(), "Convidar amigos");
  const QJsonObject status = t.L().referral_status(t.p(ref));
  EXPECT_EQ(status.value("play_with").toObject().value("state").toString(), "ready");
  EXPECT_EQ(status.value("play_with").toObject().value("count").toInt(), 3);
  // The status lists every linked friend, also the one under review, although that one is not
  // counted for the reward.
  EXPECT_EQ(status.value("friends").toArray().size(), 4);
  QStringList states;
  for (const QJsonValue& f : status.value("friends").toArray()) states.append(f.toObject().value("state").toString());
  // Sorted so that the test does not depend on the order in which the friends are listed.
  states.sort();
  EXPECT_EQ(states, (QStringList{"playing", "playing", "playing", "review"}));
}

// ---------------------------------------------------------------- gift codes and social visits

TEST(LaunchGiftCodes, TriesPerDayUsesAndExpiry) {
  // The end of a code is in milliseconds, while the hub's clock counts seconds. An end of 0, as on
  // the first code, or none at all means that the code does not expire.
  const double now_ms = 1767225600.0 * 1000.0;
  const QJsonArray codes{
      QJsonObject{{"id", "g1"}, {"code", "BEMVINDO"}, {"coins", 300}, {"gems", 0}, {"max_uses", 1}, {"end_at", 0}},
      QJsonObject{{"id", "g2"}, {"code", "VELHO"}, {"coins", 50}, {"end_at", now_ms - 1}},
      QJsonObject{{"id", "g3"}, {"code", "LIVRE"}, {"coins", 10}}};
  Launch t({}, codes);
  ASSERT_TRUE(t.ok);
  const QString a = t.make("gift-a"), b = t.make("gift-b");
  auto try_code = [&](const QString& id, const QString& code) {
    return t.L().gift_code(t.p(id), code).value("message").toString();
  };
  // Spaces are dropped, inside the word too, and case is ignored before the code is looked up.
  EXPECT_EQ(try_code(a, " bem vindo "), "Código aceite! O prémio está à tua espera para RECOLHER.");
  const QJsonObject held = t.store().find(a)->value("reward_inbox").toObject().value("gift:g1").toObject();
  EXPECT_EQ(held.value("kind").toString(), "GIFT_CODE");
  EXPECT_EQ(held.value("reward").toObject().value("coins").toInt(), 300);
  EXPECT_EQ(held.value("name").toObject().value("pt").toString(), "Código de presente");
  EXPECT_EQ(held.value("label").toObject().value("en").toString(), "BEMVINDO");
  EXPECT_EQ(try_code(a, "BEMVINDO"), "Já usaste este código.");
  EXPECT_EQ(try_code(b, "BEMVINDO"), "Este código já esgotou.");
  EXPECT_EQ(try_code(b, "VELHO"), "Código inválido ou expirado.") << "expired";
  // The failure counted is the expired code. Had the used-up one been counted as well, n would be
  // 2.
  EXPECT_EQ(t.rec(b).value("gift_fails").toObject().value("n").toInt(), 1) << "used-up codes are no failures";

  // Nine more after the expired code make ten failures, which uses up the day's tries.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(try_code(b, QStringLiteral("NADA%1").arg(i)), "Código inválido ou expirado.");
  EXPECT_EQ(try_code(b, "LIVRE"), "Demasiadas tentativas hoje. Tenta amanhã.") << "refused before the lookup";
  EXPECT_FALSE(t.rec(b).value("gift_codes").toObject().contains("g3"));

  // A success leaves the count where it was.
  for (int i = 0; i < 9; ++i) try_code(a, QStringLiteral("NADA%1").arg(i));
  EXPECT_EQ(try_code(a, "LIVRE"), "Código aceite! O prémio está à tua espera para RECOLHER.");
  EXPECT_EQ(try_code(a, "NADA"), "Código inválido ou expirado.");
  EXPECT_EQ(try_code(a, "NADA"), "Demasiadas tentativas hoje. Tenta amanhã.");
  t.advance_s(86400);
  EXPECT_EQ(try_code(a, "NADA"), "Código inválido ou expirado.") << "a new launch day";
  // The two codes that a redeemed, g1 and g3. Refusals write no row.
  EXPECT_EQ(t.metric_count("gift_code_redeemed"), 2);
}

// Goes over the wire because the order of the answers is the point. The redemption changes the
// profile in memory first, its answer waits for the save, and whatever the same client sends after
// it is answered later.
TEST(LaunchGiftCodes, ARedeemedCodeIsAnsweredOnceItsSaveIsOnDiskAndARepeatMeanwhileAfterIt) {
  Launch t({}, {QJsonObject{{"id", "g1"}, {"code", "BEMVINDO"}, {"coins", 300}}});
  ASSERT_TRUE(t.ok);
  QJsonObject welcome;
  auto c = t.h.login("gift-wire", &welcome);
  const QString pid = welcome.value("player_id").toString();
  // Drops what the login sent, so the inbox holds only what follows the requests below.
  c->inbox.clear();
  // Sent together: the second is read while the first one's save is still queued.
  c->send(QJsonObject{{"type", "gift_code"}, {"code", "BEMVINDO"}});
  c->send(QJsonObject{{"type", "gift_code"}, {"code", "BEMVINDO"}});
  c->send(QJsonObject{{"type", "referral_status"}});
  const auto redeemed = [&] { return t.rec(pid).value("gift_codes").toObject().contains("g1"); };
  // Frames are run one at a time and stop as soon as the code is redeemed in memory. Running
  // further could let the hub hear the writer and answer, and the state in between could not be
  // checked.
  for (int i = 0; i < 400 && !redeemed(); ++i) {
    pump_events();
    t.h.clock.advance_ms(1);
    t.h.server->frame();
  }
  ASSERT_TRUE(redeemed());
  // Lets the save reach the disk without running another frame. The answer is given by a frame, so
  // at this point the file is already written and the client still has nothing.
  t.h.server->store().drain_writer();
  pump_events();
  EXPECT_EQ(c->count("gift_code_result"), 0) << "answered before the frame heard the writer";
  QByteArray saved;
  QJsonObject all;
  ASSERT_TRUE(read_file(t.h.data + "/profiles.json", &saved) && json::parse_object(saved, &all));
  EXPECT_TRUE(all.value(pid).toObject().value("launch").toObject().value("gift_codes").toObject().contains("g1"));

  t.h.run_until([&] { return c->count("referral_status") > 0; });
  QStringList types, messages;
  for (const QJsonObject& m : c->inbox) {
    if (m.value("type").toString() == "inventory") continue;  // the held reward's push, as before
    types.append(m.value("type").toString());
    if (types.last() == "gift_code_result") messages.append(m.value("message").toString());
  }
  // The status request could have been answered at once, but it must not overtake the two answers
  // before it.
  EXPECT_EQ(types, QStringList({"gift_code_result", "gift_code_result", "referral_status"}));
  EXPECT_EQ(messages,
            QStringList({"Código aceite! O prémio está à tua espera para RECOLHER.", "Já usaste este código."}));
  EXPECT_EQ(t.metric_count("gift_code_redeemed"), 1);
}

// A network pays on the first visit and only if an address is set for it. A repeat is still
// answered with ok but gives 0 coins, whereas a network with an empty or no address is refused.
TEST(LaunchSocial, EachNetworkWithItsAddressPaysOnce) {
  Launch t({{"launch.social.tiktok_url", "https://example.test/t"}, {"launch.social.youtube_url", ""}});
  ASSERT_TRUE(t.ok);
  const QString a = t.make("social-a");
  const qint64 c0 = json::i64(*t.store().find(a), "coins");
  const QJsonObject first = t.L().social_visit(t.p(a), "tiktok");
  EXPECT_TRUE(first.value("ok").toBool());
  EXPECT_EQ(first.value("coins").toInt(), 100);
  const QJsonObject second = t.L().social_visit(t.p(a), "tiktok");
  EXPECT_TRUE(second.value("ok").toBool());
  EXPECT_EQ(second.value("coins").toInt(), 0);
  for (const char* refused : {"youtube", "myspace"}) {
    const QJsonObject r = t.L().social_visit(t.p(a), refused);
    EXPECT_FALSE(r.value("ok").toBool()) << refused;
    EXPECT_EQ(r.value("coins").toInt(), 0);
  }
  // The sum of all four visits is a single payment of 100, and the single metric row shows that
  // the repeat is not counted as a visit either.
  EXPECT_EQ(json::i64(*t.store().find(a), "coins"), c0 + 100);
  EXPECT_EQ(t.metric_count("social_visit"), 1);
}

// The key decides, not the amount. A reward of 0 uses up its key, so the later 10 coins under k0
// are refused, and a negative amount is refused without leaving a row.
TEST(LaunchReward, OncePerKeyAndZeroIsStillRecorded) {
  Launch t;
  ASSERT_TRUE(t.ok);
  const QString a = t.make("reward-a");
  EXPECT_TRUE(t.L().reward(t.p(a), "k0", 0, "test"));
  EXPECT_FALSE(t.L().reward(t.p(a), "k0", 10, "test"));
  EXPECT_FALSE(t.L().reward(t.p(a), "neg", -1, "test"));
  const QJsonObject txs = t.rec(a).value("reward_transactions").toObject();
  EXPECT_EQ(txs.keys(), QStringList{"k0"});
  EXPECT_EQ(txs.value("k0").toObject().value("transaction_id").toString(), "k0:" + a);
  EXPECT_EQ(txs.value("k0").toObject().value("status").toString(), "COMPLETED");
  // Even an amount of 0 gets its row in the profile's ledger, so the launch record and the ledger
  // hold the same keys.
  EXPECT_TRUE(test::ledger_rows(t.store(), a).contains("launch:k0"));
}

// ---------------------------------------------------------------- presence, public data and the error log

TEST(LaunchPresence, ClientStatesAndIdle) {
  Launch t;
  ASSERT_TRUE(t.ok);
  t.L().presence("p1", "IN_MATCH");
  EXPECT_EQ(t.L().presence_state("p1"), "MENU") << "a client cannot claim a match";
  t.L().presence("p1", "AI_MATCH");
  EXPECT_EQ(t.L().presence_state("p1"), "AI_MATCH");
  t.L().presence("p2", "MENU");
  // After 46 seconds without a sign from the client, the state it last gave is no longer believed.
  t.advance_s(46);
  EXPECT_EQ(t.L().presence_state("p2"), "IDLE");
}

TEST(LaunchPublicData, BadgesFollowTheProgrammeFlags) {
  Launch t;
  ASSERT_TRUE(t.ok);
  const QString a = t.make("badges");
  // Both badges are stored on the profile throughout. What changes is only which of them are
  // shown, by the flags at the time of asking.
  t.set_rec(a, "badges", QJsonArray{"FOUNDING_PLAYER", "CREATOR_BADGE"});
  EXPECT_EQ(t.L().public_data(*t.store().find(a)).value("badges").toArray(), QJsonArray{"CREATOR_BADGE"});
  // Turns both flags round: the founder programme is off and the creator programme on without
  // settings, as the first answer shows.
  t.set({{"launch.founder_program_enabled", true}, {"launch.creator_program_enabled", false}});
  EXPECT_EQ(t.L().public_data(*t.store().find(a)).value("badges").toArray(), QJsonArray{"FOUNDING_PLAYER"});
  const QJsonObject pd = t.L().public_data(*t.store().find(a));
  EXPECT_EQ(pd.value("source").toString(), "unknown");
  EXPECT_EQ(pd.value("country").toString(), "PT");
  EXPECT_EQ(pd.value("referral_code").toString(), t.code_of(a));
}

TEST(LaunchErrors, KindsAndAFloodWritesOneRateLimitedLine) {
  for (const auto& [code, kind] : std::vector<std::pair<QString, QString>>{{"maintenance", "matchmaking_failures"},
                                                                           {"queue_full", "matchmaking_failures"},
                                                                           {"room_not_found", "room_failures"},
                                                                           {"already_in_match", "server_errors"}})
    EXPECT_EQ(server::ServerLaunch::error_kind(code), kind) << code.toStdString();

  Launch t;
  ASSERT_TRUE(t.ok);
  auto ws = t.h.login("flooder");
  for (int i = 0; i < 100; ++i) ws->send(QJsonObject{{"type", "presence"}, {"state", "MENU"}});
  // Sixty refusals are enough for the comparison. How many of the hundred messages pass before the
  // limit is not fixed here.
  t.h.run_until([&] { return ws->count("error") >= 60; }, 400);
  EXPECT_GE(ws->count("error"), 60);
  int written = 0;
  for (const QByteArray& line : t.file("analytics/launch_errors.jsonl").split('\n'))
    written += line.contains("\"rate_limited\"");
  // The file gets one line for the whole flood, while the list in memory below has an entry for
  // each error the client was sent. This keeps a noisy client from filling the disk.
  EXPECT_EQ(written, 1);
  int kept = 0;
  for (const QJsonObject& e : t.L().errors()) kept += e.value("code").toString() == "rate_limited";
  EXPECT_EQ(kept, ws->count("error"));
  EXPECT_EQ(t.L().errors().back().value("kind").toString(), "server_errors");
  EXPECT_EQ(t.L().errors().back().value("app_version").toString(), "1.0.0");
}

TEST(LaunchErrors, EachConnectionWritesALineASecondWithTheRestFoldedAndTheLogRotatesBySize) {
  Launch t;
  ASSERT_TRUE(t.ok);
  auto a = t.h.login("errors-a");
  auto b = t.h.login("errors-b");
  // Parsed afresh from the file at each call, after the writer has emptied its queue. The empty
  // piece after the last line break does not parse and is left out.
  auto lines = [&] {
    QList<QJsonObject> out;
    t.h.server->store().drain_writer();
    for (const QByteArray& line : t.file("analytics/launch_errors.jsonl").split('\n')) {
      QJsonObject o;
      if (json::parse_object(line, &o)) out.append(o);
    }
    return out;
  };
  const QJsonObject bad{{"type", "queue_join"}, {"players", 3}};  // "invalid_players"
  for (int i = 0; i < 10; ++i) a->send(bad);
  b->send(bad);
  t.h.run_until([&] { return a->count("error") >= 10 && b->count("error") >= 1; });
  QList<QJsonObject> written = lines();
  // Eleven errors give two lines: the first from a and the first from b. The limit belongs to the
  // connection, so the flood from a does not swallow the error of b.
  ASSERT_EQ(written.size(), 2) << "one line a second for each connection";
  EXPECT_FALSE(written[0].contains("folded"));
  // A second later the connection may write again, and the next line carries what was left out
  // since the last one: ten errors less the one written is 9.
  t.h.step(1000);
  a->send(bad);
  t.h.run_until([&] { return a->count("error") >= 11; });
  written = lines();
  ASSERT_EQ(written.size(), 3);
  EXPECT_EQ(written[2].value("code").toString(), "invalid_players");
  EXPECT_EQ(written[2].value("folded").toInteger(), 9) << "the nine left out are counted in the next line";
  // Ten and one from the first connection and one from the second.
  EXPECT_EQ(t.L().errors().size(), 12u) << "the in-memory list still sees each";

  // Grown to its limit, the log moves aside before the next line.
  const QString path = t.h.data + "/analytics/launch_errors.jsonl";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  // Fills the log past its limit from outside, which is quicker than causing that many errors. The
  // closing line break keeps the filler apart from whatever follows.
  f.write(QByteArray(server::ServerLaunch::ERRORS_LOG_BYTES, 'x') + "\n");
  f.close();
  t.h.step(1000);
  a->send(bad);
  t.h.run_until([&] { return a->count("error") >= 12; });
  // The new file begins with the line that found the old one full; the three earlier lines went
  // with the filler into the file ending in ".1".
  EXPECT_EQ(lines().size(), 1);
  EXPECT_GE(QFileInfo(path + ".1").size(), server::ServerLaunch::ERRORS_LOG_BYTES);
}

// ---------------------------------------------------------------- metrics

namespace {
// The numbers of the "probe" rows the metrics keep, in their order.
QList<int> probe_numbers(const server::ServerLaunch& L) {
  QList<int> out;
  for (const QJsonValue& v : L.metrics())
    if (v.toObject().value("event") == "probe") out.append(v.toObject().value("n").toInt());
  return out;
}
}  // namespace

// A block of rows is named by the running count of rows added, read before and after it. The start
// belongs to the block and the end does not. The count goes on when old rows are trimmed, so it
// keeps pointing at the right rows whatever their place in the list.
TEST(LaunchMetrics, TakingBackABlockLeavesTheOtherRowsInOrderLoadedOnesAndTheTrimmedTailIncluded) {
  QTemporaryDir dir;
  ASSERT_TRUE(
      write_file_atomic(dir.path() + "/launch_metrics.json", R"([{"event":"probe","n":-2},{"event":"probe","n":-1}])"));
  ServerHarness h(dir.path());
  ASSERT_EQ(h.start(), server::StartResult::OK);
  server::ServerLaunch& L = h.server->launch();
  const auto row = [&](int n) { L.event("probe", "", QJsonObject{{"n", n}}); };
  const auto probes = [&] { return probe_numbers(L); };
  ASSERT_EQ(probes(), (QList<int>{-2, -1}));

  row(0);
  // Read after row 0 and before row 1, so the block from a to b is exactly the rows 1 and 2. Row 3
  // comes after it and has to stay.
  const qint64 a = L.metrics_added();
  row(1);
  row(2);
  const qint64 b = L.metrics_added();
  row(3);
  L.take_back_metrics(a, b);
  EXPECT_EQ(probes(), (QList<int>{-2, -1, 0, 3}));
  // The numbers are not given out again, so a second call finds nothing under them. Removing by
  // position would now take row 3.
  L.take_back_metrics(a, b);
  EXPECT_EQ(probes(), (QList<int>{-2, -1, 0, 3})) << "taken back once";

  // Rows added after a block push its first row out of the kept window: the rest goes, nothing else.
  const qint64 c = L.metrics_added();
  row(4);
  row(5);
  const qint64 d = L.metrics_added();
  // One filler less than the window holds, so row 5 is the only older row left and row 4 has just
  // been pushed out.
  for (int i = 0; i < server::ServerLaunch::METRICS_KEEP - 1; ++i) L.event("filler", "");
  ASSERT_EQ(L.metrics().first().toObject().value("n").toInt(), 5);
  L.take_back_metrics(c, d);
  EXPECT_TRUE(probes().isEmpty());
  // Only row 5 is removed. Taking away two rows, the size of the block, would cost a filler.
  EXPECT_EQ(L.metrics().size(), server::ServerLaunch::METRICS_KEEP - 1);
  for (const QJsonValue& v : L.metrics()) ASSERT_EQ(v.toObject().value("event"), "filler");
}

// After a crowd the kept rows are rebuilt apart on the store's writer: the copy replaces them only
// while they are as they were when it was taken, and the store's pass waits for it.
TEST(LaunchMetrics, RowsRebuiltAfterACrowdComeBackOnlyWhereNothingChangedMeanwhile) {
  QTemporaryDir dir;
  ServerHarness h(dir.path());
  ASSERT_EQ(h.start(), server::StartResult::OK);
  server::ServerLaunch& L = h.server->launch();
  server::ServerStore& store = h.server->store();
  const auto row = [&](int n) { L.event("probe", "", QJsonObject{{"n", n}}); };
  const auto probes = [&] { return probe_numbers(L); };
  // The copy is made by the writer and taken over by the hub, so both steps are needed: first let
  // the writer finish, then collect its result.
  const auto back = [&] {
    store.drain_writer();
    store.pickup();
  };
  for (int n = 0; n < 3; ++n) row(n);

  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    QList<int> expected;
  };
  // The count after the rows 0, 1 and 2. It is therefore the number that the next row, 3, will be
  // given.
  const qint64 first = L.metrics_added();
  // The cases run on one hub and build on each other: the third takes back the row 3 that the
  // second added, so their order matters.
  const std::vector<Case> cases = {
      {"nothing", [] {}, {0, 1, 2}},
      {"a row added", [&] { row(3); }, {0, 1, 2, 3}},
      {"a row taken back", [&] { L.take_back_metrics(first, first + 1); }, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    store.start_repack();
    L.crowd_left();
    // Checked before anything else happens: the store's pass may not end while the copy is still
    // out.
    EXPECT_FALSE(store.repack_done()) << c.what;
    c.meanwhile();
    back();
    EXPECT_TRUE(store.repack_done()) << c.what;
    EXPECT_EQ(probes(), c.expected) << c.what;
  }
  // Three before first is the number of row 0, so this takes back that one row. It works only if
  // the rebuilt list has kept the numbers.
  L.take_back_metrics(first - 3, first - 2);
  EXPECT_EQ(probes(), (QList<int>{1, 2})) << "the rebuilt rows are taken back by the numbers they were added under";
}

// ---------------------------------------------------------------- telemetry

TEST(LaunchTelemetry, SnapshotBodyAndMetricsFile) {
  Launch t;
  ASSERT_TRUE(t.ok);
  auto ws = t.h.login("tele");
  // The condition is never true, so this simply runs the hub up to its limit, letting it take in
  // the login before the snapshot.
  t.h.run_until([] { return false; }, 5);
  t.L().event("custom", "");
  const QJsonObject body = t.L().snapshot();
  EXPECT_EQ(body.value("version").toInt(), 1);
  for (const char* key :
       {"operations", "players", "presence", "in_match", "matches_active", "queues", "metrics", "errors"})
    EXPECT_TRUE(body.contains(key)) << key;
  ASSERT_EQ(body.value("presence").toArray().size(), 1);
  EXPECT_EQ(body.value("presence").toArray()[0].toObject().value("state").toString(), "MENU");
  const QJsonDocument file = QJsonDocument::fromJson(t.file("launch_metrics.json"));
  ASSERT_TRUE(file.isArray());
  // Taking the snapshot is also what queues the metrics file. It has to hold every row kept in
  // memory, with the newest at the end.
  ASSERT_EQ(file.array().size(), t.L().metrics().size());
  EXPECT_EQ(file.array().last().toObject().value("event").toString(), "custom");
  t.L().event("another", "");
  t.L().snapshot();
  const QJsonArray again = QJsonDocument::fromJson(t.file("launch_metrics.json")).array();
  ASSERT_EQ(again.size(), t.L().metrics().size()) << "rewritten whole at each snapshot";
  EXPECT_EQ(again.last().toObject().value("event").toString(), "another");
}

// The admin link's text, made a slice of profiles a call, is the whole snapshot's compact text
// (but for the live operations figures), however small the slices; a profile gone meanwhile is
// left out as the snapshot leaves it out.
TEST(LaunchTelemetry, ThePostTextMadeInSlicesIsTheSnapshotsCompactText) {
  Launch t;
  ASSERT_TRUE(t.ok);
  auto ws = t.h.login("tele");
  t.h.run_until([] { return false; }, 5);
  QStringList ids;
  // Sixty profiles with mixed contents: every third names the first as referrer, and every seventh
  // has no launch record at all, the first among them. Both ways of making the text must treat
  // these alike.
  for (int i = 0; i < 60; ++i) {
    ids.append(t.make(QStringLiteral("inst-%1").arg(i)));
    if (i % 3 == 0) t.set_rec(ids.last(), "referrer_id", ids.first());
    if (i % 7 == 0) {
      server::ProfileEdit e = t.store().change(ids.last());
      e->remove("launch");
      e.commit();
    }
  }
  // One metric and one error, so that neither list is empty in the compared text.
  t.L().event("custom", ids.first());
  t.L().error(ids.first(), "queue_full");
  struct Case {
    const char* what;
    qint64 budget_ns;
    bool remove_one;
  };
  // A budget of 0 still makes progress by one row a call. The case that removes a profile has to
  // come last, since the profile is missing from then on.
  const Case cases[] = {{"a row a call", 0, false},
                        {"a few rows a call", 20000, false},
                        {"all at once", 1000000000, false},
                        {"a profile removed after the first call", 0, true}};
  for (const Case& c : cases) {
    QByteArray text;
    // Starts at 1 for the call made before the loop.
    int calls = 1;
    bool whole = t.L().snapshot_step(&text, c.budget_ns);
    if (c.remove_one) t.store().remove_profile(ids[40]);
    // The limit of 1000 calls turns a text that never gets whole into a failed test and not an
    // endless one.
    for (; !whole && calls < 1000; ++calls) whole = t.L().snapshot_step(&text, c.budget_ns);
    ASSERT_TRUE(whole) << c.what;
    // The writer's queue in the operations figures moves with every metrics file written.
    QJsonObject made, all = t.L().snapshot();
    ASSERT_TRUE(json::parse_object(text, &made)) << c.what;
    // Parsing and writing it again must give the same bytes, so the joined slices have no stray
    // comma, space or key out of order.
    EXPECT_EQ(text.toStdString(), json::compact(made).toStdString()) << c.what;
    made.remove("operations");
    all.remove("operations");
    EXPECT_EQ(json::compact(made).toStdString(), json::compact(all).toStdString()) << c.what;
    if (c.budget_ns == 0) {
      // Shows that the work was really divided: with about sixty profiles and one row a call,
      // fewer calls would mean that a call did more than its share.
      EXPECT_GT(calls, 50) << c.what;
    }
  }
}

// ---------------------------------------------------------------- the one-time migration

TEST(LaunchMigration, FirstStartCopiesTheProfilesOwnerOnlyThenNeverAgain) {
  QTemporaryDir dir;
  QByteArray profiles;
  {
    // The hub lives in its own block, so it is gone before the files in the folder are changed and
    // the next one starts on the same folder.
    ServerHarness h(dir.path());
    ASSERT_EQ(h.start(), server::StartResult::OK);
    h.server->store().create_profile("mig-1", "Antes", 1, "PT");
    h.server->stop();
    // Read after the stop, when the file has its final contents; the later copy is compared with
    // these bytes.
    ASSERT_TRUE(read_file(dir.path() + "/profiles.json", &profiles));
  }
  // A data folder from before the programme: profiles, no marker.
  QFile::remove(dir.path() + "/launch_migration_v1.json");
  // Both the marker and any copy are removed, so what the next start leaves must have been made by
  // that start.
  QFile::remove(dir.path() + "/profiles_before_launch_v1.json");
  {
    ServerHarness h(dir.path());
    ASSERT_EQ(h.start(), server::StartResult::OK);
    QByteArray copy;
    ASSERT_TRUE(read_file(dir.path() + "/profiles_before_launch_v1.json", &copy));
    EXPECT_EQ(copy, profiles) << "a byte copy";
    const QFileDevice::Permissions mode = QFile::permissions(dir.path() + "/profiles_before_launch_v1.json");
    EXPECT_TRUE(mode & QFileDevice::ReadOwner);
    EXPECT_FALSE(mode &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther))
        << "owner-only";
    QByteArray marker;
    ASSERT_TRUE(read_file(dir.path() + "/launch_migration_v1.json", &marker));
    EXPECT_EQ(QJsonDocument::fromJson(marker).object().value("version").toInt(), 1);
    // Makes the profiles differ from the copy. Without this, a second copy on the next start would
    // have the same bytes and the last check could not tell.
    h.server->store().create_profile("mig-2", "Depois", 1, "PT");
    h.server->stop();
  }
  {
    ServerHarness h(dir.path());
    ASSERT_EQ(h.start(), server::StartResult::OK);
    QByteArray copy;
    ASSERT_TRUE(read_file(dir.path() + "/profiles_before_launch_v1.json", &copy));
    EXPECT_EQ(copy, profiles) << "the marker keeps the first copy";
  }
}
