// Analytics intake through real clients on loopback and a stepped clock: the
// batch checks, deduplication, event validation with the privacy filter,
// dated files, forwarding, server rows, tester feedback and retention.
#include "server/hub/analytics_intake.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "server/server_harness.h"

namespace zbk::test {
namespace {

using server::AnalyticsIntake;

// Pads the number on the left with zeros, in lower-case hexadecimal. hex_id(77, 32) gives thirty
// zeros and "4d"; the default 24 is the shortest length the id check accepts. Distinct small
// numbers therefore give distinct well-formed ids, which the deduplication tests rely on.
QString hex_id(int n, int width = 24) {
  return QStringLiteral("%1").arg(n, width, 16, QLatin1Char('0'));
}

// Builds an event that passes the checks as it stands, so a test can spoil one thing and know what
// caused the refusal. The install_id is deliberately unlike the one used at login, which lets a
// test see whose value ends up in the stored row.
QJsonObject event(int n, double ts, const QString& name = "mode_selected", const QJsonObject& props = {}) {
  return QJsonObject{{"schema_version", 1},  {"event_id", hex_id(n)},       {"event", name}, {"ts", ts},
                     {"session_id", "sess"}, {"install_id", "inst-client"}, {"props", props}};
}

// Each test gets its own hub, one signed-in client and a list of what was forwarded. Since ws is
// declared after h, the client is destroyed before the harness it talks to.
class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.config({});
    ASSERT_EQ(h.start(), server::StartResult::OK);
    QJsonObject welcome;
    ws = h.login("analytics-1", &welcome);
    pid = welcome.value("player_id").toString();
    token = welcome.value("token").toString();
    ASSERT_FALSE(pid.isEmpty());
    // Replaces the forwarding hook with one that records its calls. It is set once the login is
    // done, so forwarded starts empty and a test can compare its exact size.
    h.server->analytics_intake().set_forward([this](const QString& name, const QString& player, const QJsonObject& p) {
      forwarded.append(QJsonObject{{"name", name}, {"player_id", player}, {"props", p}});
    });
  }
  double now() const { return h.clock.unix_time(); }
  // Sends a batch and returns the reply (an ack or an error).
  QJsonObject send_batch(const QString& batch, const QJsonArray& events) {
    // The wait below looks for a count above zero, so it relies on earlier replies having been
    // taken. A reply left behind by one batch would be mistaken for the answer to the next.
    ws->send(QJsonObject{{"type", "analytics"}, {"batch_id", batch}, {"events", events}});
    // The result of the wait is not asserted here. A reply that fails to come shows up in the
    // caller, whose checks read the missing fields, with toInt(-1) keeping an absent count apart
    // from a real zero.
    h.run_until([&] { return ws->count("analytics_ack") + ws->count("error") > 0; });
    const QJsonObject ack = ws->take("analytics_ack");
    return ack.isEmpty() ? ws->take("error") : ack;
  }
  QJsonArray lines(const QString& rel) {
    // Rows are written through the store's queue. Without draining it first, the read could miss
    // rows the hub has already accepted, and a check that a file is empty would prove nothing.
    h.server->store().drain_writer();
    return h.server->store().read_jsonl(rel);
  }
  // The name follows the UTC day of the stepped clock, not the machine's date. It is worked out at
  // the call, so a test that steps past midnight gets the new day's file.
  QString client_file() const {
    return "analytics/client_" + QDateTime::fromSecsSinceEpoch(qint64(now()), Qt::UTC).toString("yyyy-MM-dd") +
           ".jsonl";
  }
  // Returns a copy taken at the moment of the call. A test must call it again after sending
  // something to see the change.
  QJsonObject profile() { return *h.server->store().find(pid); }

  ServerHarness h;
  std::unique_ptr<WsClient> ws;
  QString pid;
  QString token;
  QJsonArray forwarded;
};

TEST(AnalyticsEvents, EachRuleSkipsTheEventAndTheEnvelopeAloneIsClean) {
  const double now = 1767225600.0;
  // Starts from the clean event and overwrites or adds a single top-level field, so a refused case
  // can be blamed on that field alone.
  auto with = [&](const char* key, const QJsonValue& v) {
    QJsonObject e = event(1, now);
    e.insert(key, v);
    return e;
  };
  auto props = [&](const QJsonObject& p) { return event(1, now, "mode_selected", p); };
  // The loop wraps the innermost object five times, making six nested objects. The "too deep" case
  // puts them under a key of props, which makes seven levels counting props itself.
  QJsonObject deep{{"a", 1}};
  for (int i = 0; i < 5; ++i) deep = QJsonObject{{"n", deep}};
  QJsonObject many;
  // Keys k0 to k40 make 41, and the list below holds 51 small numbers. Both stay far under the
  // length limits, so the count is what refuses them.
  for (int i = 0; i < 41; ++i) many.insert(QStringLiteral("k%1").arg(i), i);
  QJsonArray long_list;
  for (int i = 0; i < 51; ++i) long_list.append(i);
  QJsonObject no_props = event(1, now);
  no_props.remove("props");
  // The cases sit in pairs on both sides of a limit: 300 and 301 seconds ahead, 15552000 seconds
  // (180 × 86400) and one more back, 500 and 501 characters. The 300 four-byte characters take 600
  // UTF-16 units yet pass, so length is counted in code points. In the case over 4096, the nine
  // strings are 450 long, under the string limit, and total 4050; quotes, keys, colons, commas and
  // braces bring the compact JSON to 4114, so it is the serialised size that counts.
  struct Case {
    const char* name;
    QJsonObject e;
    // Private keys are matched without regard to case and inside nested lists and objects. The
    // match is not a plain prefix test: "nickname" is refused while "nickname_len" passes. At the
    // top level "email" and "message" are refused, but an unknown field such as "screen" does not
    // spoil the event.
    bool accepted;
  } cases[] = {
      {"clean", event(1, now), true},
      {"no props", no_props, true},
      {"64 hex id", with("event_id", QString(64, 'a')), true},
      {"23 hex id", with("event_id", QString(23, 'a')), false},
      {"not hex", with("event_id", QString(24, 'g')), false},
      {"schema 2", with("schema_version", 2), false},
      {"schema as text", with("schema_version", "1"), false},
      {"unknown name", with("event", "coins_granted"), false},
      {"server-only name", with("event", "account_created"), false},
      {"ts 300 s ahead", with("ts", now + 300), true},
      {"ts 301 s ahead", with("ts", now + 301), false},
      {"ts 180 days back", with("ts", now - 15552000), true},
      {"ts further back", with("ts", now - 15552001), false},
      {"ts 0", with("ts", 0), false},
      {"long session id", with("session_id", QString(65, 's')), false},
      {"long install id", with("install_id", QString(129, 'i')), false},
      {"props a list", with("props", QJsonArray{}), false},
      {"user_email in props", props({{"user_email", "a@b"}}), false},
      {"Phone_Number in props", props({{"Phone_Number", "1"}}), false},
      {"nickname in props", props({{"nickname", "x"}}), false},
      {"nickname_len is fine", props({{"nickname_len", 4}}), true},
      {"private key nested", props({{"a", QJsonArray{QJsonObject{{"auth_token", 1}}}}}), false},
      {"500 characters", props({{"s", QString(500, 'x')}}), true},
      {"501 characters", props({{"s", QString(501, 'x')}}), false},
      {"300 code points in 600 units", props({{"s", QString::fromUtf8("\xF0\x9F\x8E\xB2").repeated(300)}}), true},
      {"too deep", props({{"n", deep}}), false},
      {"41 keys", props(many), false},
      {"51 elements", props({{"l", long_list}}), false},
      {"over 4096 characters",
       props({{"a", QString(450, 'a')},
              {"b", QString(450, 'b')},
              {"c", QString(450, 'c')},
              {"d", QString(450, 'd')},
              {"e", QString(450, 'e')},
              {"f", QString(450, 'f')},
              {"g", QString(450, 'g')},
              {"h", QString(450, 'h')},
              {"i", QString(450, 'i')}}),
       false},
      {"top-level email", with("email", "a@b.c"), false},
      {"top-level message", with("message", "hi"), false},
      {"top-level extra field", with("screen", "home"), true},
  };
  // An empty refusal means the event is accepted. On a mismatch the reason is printed, which tells
  // a wrong rule from a missing one.
  for (const Case& c : cases)
    EXPECT_EQ(AnalyticsIntake::refusal(c.e, now).isEmpty(), c.accepted)
        << c.name << ": " << AnalyticsIntake::refusal(c.e, now).toStdString();
}

TEST_F(AnalyticsTest, ABadBatchIsRefusedWholeAndNothingIsStored) {
  QJsonArray too_many;
  // The 101 events are valid and have different ids, so nothing but their number can cause the
  // refusal. The cases with a bad batch id likewise carry a good event.
  for (int i = 0; i < 101; ++i) too_many.append(event(i, now()));
  struct Case {
    const char* name;
    QJsonValue batch;
    QJsonValue events;
  } cases[] = {{"101 events", hex_id(1), too_many},
               {"no events", hex_id(2), QJsonArray{}},
               {"events not a list", hex_id(3), QJsonObject{}},
               {"short batch id", "abc", QJsonArray{event(1, now())}},
               {"batch id a number", 7, QJsonArray{event(1, now())}}};
  for (const Case& c : cases) {
    ws->send(QJsonObject{{"type", "analytics"}, {"batch_id", c.batch}, {"events", c.events}});
    ASSERT_TRUE(h.run_until([&] { return ws->count("error") > 0; })) << c.name;
    // Taking the error also clears it, so the next case waits for its own reply.
    EXPECT_EQ(ws->take("error").value("code").toString(), "invalid_analytics") << c.name;
  }
  EXPECT_TRUE(lines(client_file()).isEmpty());
  // A refused batch must not be remembered either. An id recorded here would make a corrected
  // resend look like a duplicate, to be acknowledged without being stored.
  EXPECT_TRUE(profile().value("analytics_batches").toObject().isEmpty());
}

TEST_F(AnalyticsTest, ABatchWritesItsValidEventsOnceWithTheServerFields) {
  // Of the six entries two survive. The second has a name reserved for the server, the third a
  // private key, the fourth is not an object, and the last repeats the id of the first under
  // another name. Skipping one entry does not stop those after it, as event 4 shows.
  const QJsonArray events{event(1, now() - 5, "ai_match_started", {{"wait_time_ms", 1234.6}}),
                          event(2, now(), "account_created"),
                          event(3, now(), "mode_selected", {{"user_email", "x@y"}}),
                          QJsonValue("not an event"),
                          event(4, now(), "matchmaking_fallback_shown"),
                          event(1, now(), "mode_selected")};
  const QString batch = hex_id(77, 32);
  const QJsonObject ack = send_batch(batch, events);
  EXPECT_EQ(ack.value("type").toString(), "analytics_ack");
  EXPECT_EQ(ack.value("batch_id").toString(), batch);
  EXPECT_EQ(ack.value("accepted").toInt(-1), 2) << "the repeated event id inside the batch counts once";

  const QJsonArray rows = lines(client_file());
  ASSERT_EQ(rows.size(), 2);
  const QJsonObject row = rows[0].toObject();
  EXPECT_EQ(row.value("event").toString(), "ai_match_started");
  EXPECT_EQ(row.value("player_id").toString(), pid);
  EXPECT_EQ(row.value("install_id").toString(), "analytics-1") << "the profile's installation, not the client's";
  // The client sent no country; the server adds it, along with player_id and the times, when it
  // writes the row.
  EXPECT_EQ(row.value("country").toString(), "PT");
  EXPECT_EQ(row.value("session_id").toString(), "sess");
  EXPECT_EQ(row.value("ts_utc").toString(),
            QDateTime::fromSecsSinceEpoch(qint64(now() - 5), Qt::UTC).toString("yyyy-MM-ddTHH:mm:ss") + "Z");
  EXPECT_TRUE(row.value("received_at_utc").toString().endsWith("Z"));

  // Both forwarded names reach launch telemetry, with a whole wait time.
  ASSERT_EQ(forwarded.size(), 2);
  // The fraction is cut off, not rounded: 1234.6 becomes 1234, not 1235. The second event has no
  // wait time and is forwarded with 0, so the receiver finds the field in both.
  EXPECT_EQ(forwarded[0].toObject().value("props").toObject().value("wait_time_ms"), QJsonValue(1234));
  EXPECT_EQ(forwarded[1].toObject().value("props").toObject().value("wait_time_ms"), QJsonValue(0));
  EXPECT_EQ(forwarded[1].toObject().value("player_id").toString(), pid);

  // The same batch again is acknowledged without a count and writes nothing.
  const QJsonObject again = send_batch(batch, events);
  EXPECT_EQ(again.value("type").toString(), "analytics_ack");
  EXPECT_FALSE(again.contains("accepted"));
  EXPECT_EQ(lines(client_file()).size(), 2);
  // A new batch repeating an accepted event id skips it.
  EXPECT_EQ(send_batch(hex_id(78, 32), QJsonArray{event(4, now())}).value("accepted").toInt(-1), 0);
}

TEST_F(AnalyticsTest, TheEventIdsKeepTheNewestSixHundred) {
  // Seven batches of a hundred use the ids 0 to 699, a hundred more than are kept. The full count
  // accepted for each batch shows that a full list drops old ids instead of refusing new events.
  for (int b = 0; b < 7; ++b) {
    QJsonArray events;
    for (int i = 0; i < 100; ++i) events.append(event(b * 100 + i, now()));
    EXPECT_EQ(send_batch(hex_id(1000 + b), events).value("accepted").toInt(), 100) << b;
    // A minute between batches gives them different times, so there is no doubt which hundred is
    // the oldest.
    h.step(60000);
  }
  const QJsonObject ids = profile().value("analytics_event_ids").toObject();
  EXPECT_EQ(ids.size(), 600);
  // Ids 99 and 100 lie on either side of the cut: the whole first batch is gone and the second is
  // complete.
  EXPECT_FALSE(ids.contains(hex_id(99)));
  EXPECT_TRUE(ids.contains(hex_id(100)));
  EXPECT_TRUE(ids.contains(hex_id(699)));
  // Batch ids are kept apart from event ids and do not shrink with them; all seven are still
  // there.
  EXPECT_EQ(profile().value("analytics_batches").toObject().size(), 7);
}

TEST_F(AnalyticsTest, ServerRowsCarryTheProfileAndForwardTheirNames) {
  // The call passes just a player id and a match id. The player id becomes a field of the row and
  // picks the profile that supplies country and app_version, while match_id ends up in props.
  h.server->_analytics("match_started", QJsonObject{{"player_id", pid}, {"match_id", "M1"}});
  h.server->_analytics("auto_mode", QJsonObject{{"on", true}});
  const QString file =
      "analytics/server_" + QDateTime::fromSecsSinceEpoch(qint64(now()), Qt::UTC).toString("yyyy-MM-dd") + ".jsonl";
  QJsonArray rows;
  for (const QJsonValue& r : lines(file))  // the sign-in's account_created row comes first
    if (r.toObject().value("event") != "account_created") rows.append(r);
  ASSERT_EQ(rows.size(), 2);
  const QJsonObject first = rows[0].toObject();
  EXPECT_EQ(first.value("schema_version").toInt(), 1);
  EXPECT_TRUE(AnalyticsIntake::is_hex_id(first.value("event_id")));
  EXPECT_EQ(first.value("event_id").toString().size(), 24);
  EXPECT_EQ(first.value("event").toString(), "match_started");
  EXPECT_EQ(first.value("player_id").toString(), pid);
  EXPECT_EQ(first.value("country").toString(), "PT");
  EXPECT_EQ(first.value("app_version").toString(), "1.0.0");
  EXPECT_EQ(first.value("props").toObject().value("match_id").toString(), "M1");
  // A server event about no player gets a row without the field, not one with an empty id.
  EXPECT_FALSE(rows[1].toObject().contains("player_id"));
  ASSERT_EQ(forwarded.size(), 1) << "auto_mode is not a forwarded name";
  EXPECT_EQ(forwarded[0].toObject().value("name").toString(), "match_started");
}

TEST_F(AnalyticsTest, FeedbackIsCheckedAndLimitedToFiveADay) {
  // The version and device are longer than what is stored, 30 and 80 characters against 20 and 60.
  // They are cut to size and do not cause a refusal, unlike a bad text.
  auto send = [&](const QJsonValue& text) {
    ws->send(QJsonObject{
        {"type", "tester_feedback"}, {"text", text}, {"app_version", QString(30, '9')}, {"device", QString(80, 'd')}});
    h.run_until([&] { return ws->count("tester_feedback_ok") + ws->count("error") > 0; });
    const QJsonObject ok = ws->take("tester_feedback_ok");
    return ok.isEmpty() ? ws->take("error").value("code").toString() : QStringLiteral("ok");
  };
  // Six characters are sent but two remain without the surrounding spaces, so the minimum applies
  // to the trimmed text. Neither this refusal nor the next uses up one of the five daily entries,
  // since five more are accepted below.
  EXPECT_EQ(send("  ab  "), "invalid_feedback");
  EXPECT_EQ(send(5), "invalid_feedback");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(send(QStringLiteral("nota %1 ").arg(i) + QString(1200, 'x')), "ok") << i;
  EXPECT_EQ(send("the sixth"), "feedback_limit");

  // This day is in local time, where the client and server files use UTC. The two dates can differ
  // near midnight.
  const QString day = QDateTime::fromSecsSinceEpoch(qint64(now())).toString("yyyy-MM-dd");
  const QJsonArray rows = lines("analytics/feedback_" + day + ".jsonl");
  ASSERT_EQ(rows.size(), 5);
  const QJsonObject row = rows[0].toObject();
  EXPECT_EQ(row.value("player_id").toString(), pid);
  // The first text has 7 characters of "nota 0 " and 1200 more, 1207 in all, and is stored as
  // 1000.
  EXPECT_EQ(row.value("text").toString().size(), 1000);
  EXPECT_EQ(row.value("app_version").toString().size(), 20);
  EXPECT_EQ(row.value("device").toString().size(), 60);

  // A new local day opens the counter again.
  h.step(86400 * 1000);
  // The connection outlives the jump of a whole day because the idle limit starts with a ping, and
  // this client has sent none.
  EXPECT_EQ(send("next day"), "ok");
}

TEST_F(AnalyticsTest, RetentionDeletesOnlyOldDatedFilesOnceADay) {
  const QString dir = h.data + "/analytics/";
  auto day = [&](double days_ago) {
    return QDateTime::fromSecsSinceEpoch(qint64(now() - days_ago * 86400), Qt::UTC).toString("yyyy-MM-dd");
  };
  // One file of each dated kind, all past 180 days. The kept list has a client file of 179 days,
  // undated names, a dated name with an extra suffix and a file with another prefix, so both the
  // pattern and the age must match before anything is removed.
  const QStringList old{"client_" + day(181) + ".jsonl", "server_" + day(400) + ".jsonl",
                        "feedback_" + day(200) + ".jsonl"};
  const QStringList kept{"client_" + day(179) + ".jsonl", "launch.jsonl", "launch_errors.jsonl",
                         "client_" + day(181) + ".jsonl.bak", "notes_2020-01-01.txt"};
  for (const QString& f : old + kept) ASSERT_TRUE(write_file_atomic(dir + f, "{}\n"));
  // Called directly rather than waiting for housekeeping. The test depends on no trim having run
  // earlier in this UTC day, as a second one does nothing.
  h.server->analytics_intake()._trim_analytics_files();
  h.server->store().wait_idle();  // the removals go through the store's writer
  for (const QString& f : old) EXPECT_FALSE(QFile::exists(dir + f)) << f.toStdString();
  for (const QString& f : kept) EXPECT_TRUE(QFile::exists(dir + f)) << f.toStdString();
  // The same UTC day does not run again.
  ASSERT_TRUE(write_file_atomic(dir + old[0], "{}\n"));
  h.server->analytics_intake()._trim_analytics_files();
  // Without this wait the file could still exist merely because its removal was queued, and the
  // check would pass for the wrong reason.
  h.server->store().wait_idle();
  EXPECT_TRUE(QFile::exists(dir + old[0]));
}

TEST_F(AnalyticsTest, TheConnectionsOwnTokenNeverReachesTheDataFolder) {
  // The length matters below: a run of 32 hexadecimal characters is treated as a secret even when
  // it is not this token, while the short "c0ffee" stays.
  ASSERT_EQ(token.size(), 32);
  const double t = now();
  // Puts the token outside props, once as a whole field and once inside a longer string under an
  // extra key, so the filter has to cover the event's own fields too.
  QJsonObject beside = event(4, t);
  beside.insert("session_id", token);
  beside.insert("extra", QJsonObject{{"copy", "x" + token + "y"}});
  const QJsonArray events{
      event(1, t, "mode_selected", {{"ref", token}, {"mode", "classic"}}),
      event(2, t, "matchmaking_fallback_shown",
            {{"list", QJsonArray{"a", "pre-" + token}}, {"deep", QJsonObject{{"x", token.toUpper()}}}}),
      event(3, t, "mode_selected", {{"other", QString(32, 'c')}, {"short", "c0ffee"}}),
      beside,
  };
  const QJsonObject ack = send_batch(hex_id(99), events);
  EXPECT_EQ(ack.value("accepted").toInt(), 4) << "an event is accepted without the values it may not keep";
  const QJsonArray rows = lines(client_file());
  ASSERT_EQ(rows.size(), 4);
  // The key goes together with its value, and the harmless neighbour stays. In a list the element
  // is removed, so two entries become one, and an object left with nothing stays as an empty
  // object.
  EXPECT_EQ(rows[0].toObject().value("props").toObject(), (QJsonObject{{"mode", "classic"}}));
  EXPECT_EQ(rows[1].toObject().value("props").toObject(),
            (QJsonObject{{"list", QJsonArray{"a"}}, {"deep", QJsonObject()}}))
      << "at any depth, in any case";
  EXPECT_EQ(rows[2].toObject().value("props").toObject(), (QJsonObject{{"short", "c0ffee"}}))
      << "a value shaped like a secret goes under any key";
  EXPECT_FALSE(rows[3].toObject().contains("session_id"));
  ASSERT_EQ(forwarded.size(), 1);
  // The forwarded copy must be filtered as well, since it leaves by another path than the stored
  // row. Event 2 is the one with a forwarded name.
  EXPECT_FALSE(QJsonDocument(forwarded[0].toObject()).toJson().contains(token.toUtf8()));

  // Nothing anywhere in the data folder, once everything is written.
  ws.reset();
  h.server->stop();
  // Walks the subfolders and hidden files too, so the check covers the stored profile and logs and
  // not just the analytics rows.
  QDirIterator it(h.data, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    it.next();
    QByteArray bytes;
    read_file(it.filePath(), &bytes);
    ++files;
    // Both sides are lowered, so the upper-case copy sent in event 2 would be found as well.
    EXPECT_FALSE(bytes.toLower().contains(token.toLower().toUtf8())) << it.filePath().toStdString();
  }
  // Guards against a walk that finds nothing, for which the loop above would pass without having
  // looked at a single file.
  EXPECT_GT(files, 3);
}

}  // namespace
}  // namespace zbk::test
