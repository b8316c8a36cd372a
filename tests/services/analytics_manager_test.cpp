/*
 * Drives the analytics manager through starts, play, pauses, connections and restarts, and checks
 * what it leaves in memory, on disk and on the wire. A tracked event goes to the recent list, the
 * outbox and a daily file; the outbox is sent in batches of up to 100 records and shrinks when the
 * server acknowledges the pending one. Time moves only when a test steps the manual clock, so the
 * periods and limits are exact. Calling start() again in a test is a restart over the same folder,
 * which is how the tests see what was persisted.
 */
#include "services/analytics_manager.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "runtime/app_lifecycle.h"
#include "services/analytics_fixture.h"

namespace zbk::test {
namespace {

using Analytics = AnalyticsFixture;

// The set has as many members as the list, so no name occurs twice. Checking the first and last
// names also pins the ends of the list's order; adding an event means updating the count here.
TEST_F(Analytics, TheCatalogueHoldsEightyEightNamesElevenOfThemTheServers) {
  const QStringList& known = AnalyticsManager::known_events();
  EXPECT_EQ(known.size(), 88);
  EXPECT_EQ(QSet<QString>(known.begin(), known.end()).size(), 88);
  EXPECT_EQ(AnalyticsManager::server_only_events().size(), 11);
  for (const QString& name : AnalyticsManager::server_only_events()) EXPECT_TRUE(known.contains(name));
  EXPECT_EQ(known.first(), "app_first_open");
  EXPECT_EQ(known.last(), "tutorial_finished");
}

TEST_F(Analytics, ServerOnlyAndUnknownNamesAreRefusedWithTheWarning) {
  start();
  // Taken after start(), whose opening events are already in the outbox, so the later comparison
  // sees just the refused names.
  const int before = analytics->outbox().size();
  for (const char* name : {"match_completed", "match_abandoned", "rewarded_ad_completed", "no_such_event", ""}) {
    warnings.clear();
    analytics->track(name, QJsonObject{{"x", 1}});
    // Comparing the whole list demands exactly one warning per call. The empty name is refused
    // like any other unknown one, with nothing after the final space.
    EXPECT_EQ(warnings, QStringList{QString("Analytics: unknown or server-only event ") + name}) << name;
    EXPECT_EQ(analytics->count(name), 0) << name;
  }
  EXPECT_EQ(analytics->outbox().size(), before);
  // The daily file is written on a flush, so the check on disk means something only after one.
  flush();
  for (const QJsonObject& r : daily_records()) EXPECT_NE(r.value("event"), "match_completed");
}

TEST_F(Analytics, ARecordDescribesItself) {
  clock.set_unix(1767225600.75);  // 2026-01-01T00:00:00Z
  start();
  analytics->track("roll", QJsonObject{{"value", 6}});
  // The third argument overrides the clock: 1767225000 is 600 seconds before the time set above,
  // which gives 23:50:00 on the previous day.
  analytics->track("capture", {}, 1767225000.0);  // an earlier moment
  const QJsonObject r = last_of("roll");
  EXPECT_EQ(r.value("schema_version").toInt(), 1);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{24}$").match(r.value("event_id").toString()).hasMatch());
  // The fraction is cut off, not rounded: 1767225600.75 is stored as 1767225600.
  EXPECT_EQ(r.value("ts").toInteger(), 1767225600);
  EXPECT_EQ(r.value("ts_utc").toString(), "2026-01-01T00:00:00Z");
  EXPECT_EQ(r.value("install_id").toString(), settings->get_value("install_id").toString());
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(r.value("session_id").toString()).hasMatch());
  // The record must carry the manager's current session, not merely an id of the right shape.
  EXPECT_EQ(r.value("session_id").toString(), analytics->session_id());
  EXPECT_EQ(r.value("platform").toString(), "Linux");
  EXPECT_EQ(r.value("app_version").toString(), "1.2.3");
  EXPECT_EQ(r.value("props").toObject(), (QJsonObject{{"value", 6}}));
  EXPECT_EQ(last_of("capture").value("ts_utc").toString(), "2025-12-31T23:50:00Z");
  EXPECT_NE(last_of("capture").value("event_id"), r.value("event_id"));
}

TEST_F(Analytics, TheStartRecordsTheOpeningAndTheFirstOpenOnlyOnce) {
  start();
  EXPECT_EQ(recent_events(), (QStringList{"app_open", "app_first_open", "session_start"}));
  EXPECT_EQ(last_of("app_open").value("props").toObject(), (QJsonObject{{"platform", "Linux"}, {"version", "1.2.3"}}));
  const QJsonObject first = last_of("app_first_open");
  EXPECT_EQ(first.value("props").toObject(), (QJsonObject{{"source", "local_install_timestamp"}, {"backfill", true}}));
  // The event is dated with the stored first-open time, so the record and the setting cannot
  // disagree.
  EXPECT_EQ(first.value("ts").toInteger(), settings->get_value("first_open_unix").toInteger());
  EXPECT_EQ(last_of("session_start").value("props").toObject(), (QJsonObject{{"days_since_install", 0}}));
  // This flag is what has to survive in the settings: the second start below reads it from the
  // same folder and leaves app_first_open out.
  EXPECT_TRUE(settings->get_value("analytics_first_open_sent").toBool());

  clock.advance_ms(3 * 86400 * 1000LL);
  start();
  // The list belongs to the new manager, so it holds this start's events alone.
  EXPECT_EQ(recent_events(), (QStringList{"app_open", "session_start"}));
  EXPECT_EQ(last_of("session_start").value("props").toObject(), (QJsonObject{{"days_since_install", 3}}));
  EXPECT_EQ(analytics->days_since_install(), 3);
}

// The argument switches everything off, including the folder on disk. The 200 frames make 10
// seconds, past the flush period, so a write would have had its chance.
TEST_F(Analytics, WithServerAmongTheArgumentsNothingIsRecorded) {
  start({"zembrik", "--server", "--port=1"});
  EXPECT_FALSE(analytics->enabled());
  analytics->track("roll");
  frames(200);
  analytics->on_close();
  EXPECT_TRUE(analytics->recent().isEmpty());
  EXPECT_TRUE(analytics->outbox().isEmpty());
  EXPECT_FALSE(QDir(dir.filePath("analytics")).exists());
  // Such a run must not use up the first open of the install.
  EXPECT_FALSE(settings->get_value("analytics_first_open_sent").toBool());
}

TEST_F(Analytics, OfflineTheOutboxStopsAtTwoThousandAndTheDailyFileTakesAll) {
  start();
  const int opening = analytics->outbox().size();  // app_open, app_first_open, session_start
  // Starting at the number of opening events makes n equal to each record's zero-based position.
  // With 3 opening events, n runs from 3 to 2000 and the total is 2001 records, one more than the
  // outbox takes.
  for (int i = opening; i < 2001; ++i) analytics->track("piece_moved", QJsonObject{{"n", i}});
  EXPECT_EQ(analytics->outbox().size(), 2000);
  EXPECT_EQ(analytics->recent().size(), AnalyticsManager::RECENT_LIMIT);
  // The record the full outbox turned away is still in the recent list.
  EXPECT_EQ(analytics->recent().last().value("props").toObject().value("n").toInt(), 2000);
  flush();
  EXPECT_EQ(daily_records().size(), 2001);
  EXPECT_TRUE(sent_batches().isEmpty());
  analytics->on_close();
  const QJsonArray kept = outbox_file().value("events").toArray();
  ASSERT_EQ(kept.size(), 2000);
  // The oldest stay: the last one kept is the 2000th record.
  EXPECT_EQ(kept.last().toObject().value("props").toObject().value("n").toInt(), 1999);
  // The outbox was already full, so these two reach the daily file but not the saved outbox, which
  // stayed at 2000 above.
  EXPECT_EQ(daily_records().size(), 2003);  // and the close's "session_paused" and "session_end"
}

// Resending under the same id lets a receiver recognise a repeat, so the id and its events must
// stay together until acknowledged, even across a restart.
TEST_F(Analytics, ABatchSentButNotAcknowledgedGoesAgainWithTheSameIdAfterARestart) {
  start();
  for (int i = 0; i < 150; ++i) analytics->track("roll", QJsonObject{{"n", i}});
  go_online();
  flush();
  ASSERT_EQ(sent_batches().size(), 1);
  const QJsonObject first = sent_batches().first();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{24}$").match(first.value("batch_id").toString()).hasMatch());
  EXPECT_TRUE(first.contains("seq"));
  // More than 100 records are waiting, so the batch is cut at its limit and the rest stay behind.
  ASSERT_EQ(first.value("events").toArray().size(), 100);
  flush();  // no acknowledgement: the very same batch again
  ASSERT_EQ(sent_batches().size(), 2);
  // The id and the events are compared one by one instead of the whole message, because the
  // message also carries a seq.
  EXPECT_EQ(sent_batches().at(1).value("batch_id"), first.value("batch_id"));
  EXPECT_EQ(sent_batches().at(1).value("events"), first.value("events"));

  analytics->on_close();
  // Forgets the first run's sockets, so sent_batches() below sees just what the restarted client
  // sends.
  sockets.lines.clear();
  start();
  // The id is back before there is any connection, so it was read from the saved outbox.
  EXPECT_EQ(analytics->pending_batch(), first.value("batch_id").toString());
  go_online();
  flush();
  ASSERT_FALSE(sent_batches().isEmpty());
  EXPECT_EQ(sent_batches().first().value("batch_id"), first.value("batch_id"));
  EXPECT_EQ(sent_batches().first().value("events"), first.value("events"));
}

TEST_F(Analytics, OnlyTheAcknowledgementOfThePendingBatchEmptiesIt) {
  start();
  for (int i = 0; i < 120; ++i) analytics->track("roll");
  go_online();
  flush();
  const QString id = analytics->pending_batch();
  ASSERT_FALSE(id.isEmpty());
  // Both values are taken after the batch has gone out, so any later change comes from an
  // acknowledgement.
  const int before = analytics->outbox().size();
  const int writes = outbox_writes;

  // A well-formed id that is not the pending one must change nothing: not the batch, the outbox or
  // the file.
  line().push(QJsonObject{{"type", "analytics_ack"}, {"batch_id", "ffffffffffffffffffffffff"}, {"accepted", 100}});
  frames(1);
  EXPECT_EQ(analytics->pending_batch(), id);
  EXPECT_EQ(analytics->outbox().size(), before);
  EXPECT_EQ(outbox_writes, writes);

  // The accepted count is lower than the batch on purpose. All 100 records sent leave the outbox,
  // not 97, so rejected ones are not sent again.
  line().push(QJsonObject{{"type", "analytics_ack"}, {"batch_id", id}, {"accepted", 97}});
  frames(1);
  EXPECT_EQ(analytics->pending_batch(), "");
  EXPECT_EQ(analytics->outbox().size(), before - 100);
  EXPECT_EQ(outbox_writes, writes + 1);  // written at once
  EXPECT_EQ(outbox_file().value("events").toArray().size(), before - 100);
  EXPECT_EQ(outbox_file().value("pending_batch").toString(), "");

  flush();  // the rest goes as a new batch
  EXPECT_NE(sent_batches().last().value("batch_id").toString(), id);
  EXPECT_EQ(sent_batches().last().value("events").toArray().size(), before - 100);
}

TEST_F(Analytics, TheConnectionsDisconnectAndReconnectLandInAnalytics) {
  start();
  go_online();
  // Must be set before the line drops, since the match in progress is the reason to reconnect.
  net->active_match_id = "M17672256001234";  // a match in progress: the connection reconnects
  line().close(1006);
  frames(1);
  EXPECT_EQ(analytics->count("disconnect"), 1);
  frames(40);  // past the first back-off
  // line() gives the newest socket, so this opens the one made by the reconnection and not the one
  // closed above.
  line().open();
  frames(1);
  // The reconnection is complete once the server has welcomed the client again, so the count is
  // checked after this message.
  line().push(QJsonObject{{"type", "welcome"},
                          {"player_id", "P0123456789abcdef0123456789abcdef"},
                          {"token", "fedcba9876543210fedcba9876543210"},
                          {"profile", QJsonObject()}});
  frames(1);
  EXPECT_EQ(analytics->count("reconnect"), 1);
}

// One absence in whole seconds, and whether coming back from it must open a new session.
struct AwayCase {
  int away_s;
  bool new_session;
};

TEST_F(Analytics, AwayBelowHalfAnHourResumesAndFromHalfAnHourStartsANewSession) {
  // 1799 and 1800 seconds sit on either side of the limit, so half an hour exactly already counts
  // as a new session. Each round restarts the app, so the counts begin afresh.
  for (const AwayCase c : {AwayCase{1799, false}, AwayCase{1800, true}, AwayCase{5, false}}) {
    start();
    const QString session = analytics->session_id();
    analytics->on_pause();
    clock.advance_ms(c.away_s * 1000LL);
    analytics->on_resume();
    if (c.new_session) {
      EXPECT_EQ(recent_events().last(), "session_start") << c.away_s;
      EXPECT_NE(analytics->session_id(), session);
      // The session's clock restarts at the return, so time away is not part of the new session's
      // length.
      EXPECT_EQ(analytics->session_start_ms(), clock.monotonic_ms());
      EXPECT_EQ(last_of("session_start").value("props").toObject().value("after_away_s").toInt(), c.away_s);
    } else {
      EXPECT_EQ(recent_events().last(), "session_resumed") << c.away_s;
      EXPECT_EQ(analytics->session_id(), session);
      EXPECT_EQ(last_of("session_resumed").value("props").toObject(), (QJsonObject{{"away_s", c.away_s}}));
    }
    analytics->on_resume();  // already in the foreground: nothing more
    // The start gives one session_start and the first return adds one event of either kind, so the
    // sum is 2 in every case. A second return that recorded something would make it 3.
    EXPECT_EQ(analytics->count("session_resumed") + analytics->count("session_start"), 2);
  }
}

TEST_F(Analytics, PauseRecordsThePausedForegroundAndTheSessionEndAndWritesAtOnce) {
  start();
  OtherSource online("online");
  // The source on the shell's stack is where in_match gets its value from.
  shell.stack.push_back(&online);
  frames(200);  // 10 s in the foreground
  // Moves the clock without a frame. Foreground time grows by frames and stays at 10, while the
  // session's duration follows the clock: 12.5 seconds, recorded as 12.
  clock.advance_ms(2500);
  const int writes = outbox_writes;
  analytics->on_pause();
  EXPECT_EQ(recent_events().mid(recent_events().size() - 2), (QStringList{"session_paused", "session_end"}));
  EXPECT_EQ(last_of("session_paused").value("props").toObject(), (QJsonObject{{"fg_s", 10}, {"in_match", "online"}}));
  EXPECT_EQ(last_of("session_end").value("props").toObject(), (QJsonObject{{"duration_s", 12}}));
  // The two events share one write, made after both are recorded, since a paused app may not run
  // again.
  EXPECT_EQ(outbox_writes, writes + 1);
  EXPECT_EQ(daily_records().last().value("event"), "session_end");
  EXPECT_FALSE(analytics->in_foreground());

  // Closing from the background: the session ends again, nothing is paused twice.
  analytics->on_close();
  EXPECT_EQ(analytics->count("session_paused"), 1);
  // One end came from the pause and one from the close.
  EXPECT_EQ(analytics->count("session_end"), 2);
}

// Same rules as above, but driven by application states instead of direct calls to the hooks.
TEST_F(Analytics, TheLifecycleDrivesTheHooks) {
  start();
  rt::AppLifecycle life;
  life.set_state(Qt::ApplicationActive);
  analytics->follow(&life);
  life.set_state(Qt::ApplicationInactive);  // a desktop window without focus runs on
  EXPECT_EQ(analytics->count("session_paused"), 0);
  life.set_state(Qt::ApplicationSuspended);
  // Moving from one background state to another is not a second pause.
  life.set_state(Qt::ApplicationHidden);  // still in the background
  EXPECT_EQ(analytics->count("session_paused"), 1);
  clock.advance_ms(60000);
  life.set_state(Qt::ApplicationActive);
  // A minute away is below half an hour, so the same session resumes.
  EXPECT_EQ(analytics->count("session_resumed"), 1);
  life.request_close();
  life.request_close();  // once
  // The pause ended the session once and the first close request once more; the repeated request
  // adds nothing.
  EXPECT_EQ(analytics->count("session_end"), 2);
}

TEST_F(Analytics, AFrameCountsAtMostHalfASecondTowardsTheHeartbeat) {
  start();
  // Each 3-second frame is counted as 0.5, so 119 frames give 59.5 and the next one reaches 60
  // exactly. The cap keeps a long stall from passing as play.
  frames(119, 3.0);  // 59.5 s of foreground time, not 357 s
  EXPECT_EQ(analytics->count("session_heartbeat"), 0);
  frames(1, 3.0);
  EXPECT_EQ(analytics->count("session_heartbeat"), 1);
  EXPECT_EQ(last_of("session_heartbeat").value("props").toObject(), (QJsonObject{{"fg_s", 60}, {"in_match", ""}}));

  OfflineSource training;
  shell.stack.push_back(&training);
  // 1200 frames of 0.05 make 60 seconds, but 0.05 has no exact binary form and the sum could fall
  // just short; the extra frame carries it over.
  frames(1201);  // a minute of ordinary frames
  EXPECT_EQ(analytics->count("session_heartbeat"), 2);
  EXPECT_EQ(last_of("session_heartbeat").value("props").toObject().value("in_match"), "training");
}

// Counts writes of the outbox file through the outbox_written signal. The daily file is a separate
// matter and does not show here.
TEST_F(Analytics, TheOutboxIsWrittenOncePerMinuteOfPlayAndAtOnceOnAckAndClose) {
  start();
  for (int second = 0; second < 185; ++second) {  // a record every second: the outbox always changed
    analytics->track("piece_moved");
    frames(20);
  }
  EXPECT_EQ(outbox_writes, 3);  // at 60, 120 and 180 s
  go_online();
  flush();
  // About 190 seconds of play have passed, short of the next write at 240, so sending a batch does
  // not write the file by itself.
  EXPECT_EQ(outbox_writes, 3);
  // The acknowledgement has no accepted count; the matching id is enough to empty the batch.
  line().push(QJsonObject{{"type", "analytics_ack"}, {"batch_id", analytics->pending_batch()}});
  frames(1);
  EXPECT_EQ(outbox_writes, 4);
  analytics->on_close();
  EXPECT_EQ(outbox_writes, 5);
}

TEST_F(Analytics, AnOlderOutboxIsReadAndUpgraded) {
  QDir().mkpath(dir.filePath("analytics"));
  // The older file is a bare array, not an object with a pending batch. The first record has a bad
  // id, bad props and missing fields, the second is sound but lacks ts_utc and a schema version,
  // and the third is no record.
  const QJsonArray old{QJsonObject{{"schema_version", 0}, {"event_id", "xyz"}, {"event", "roll"}, {"props", "bad"}},
                       QJsonObject{{"event_id", "ABCDEF0123456789abcdef0123456789"},
                                   {"event", "capture"},
                                   {"ts", 1767000000},
                                   {"install_id", "old"},
                                   {"session_id", "s"},
                                   {"platform", "Web"},
                                   {"app_version", "0.9.0"},
                                   {"props", QJsonObject{{"k", 1}}}},
                       "not a record"};
  QFile f(dir.filePath("analytics/outbox.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(old).toJson());
  f.close();

  start();
  const QJsonObject a = analytics->outbox().at(0).toObject();
  EXPECT_EQ(a.value("schema_version").toInt(), 1);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{24}$").match(a.value("event_id").toString()).hasMatch());
  // A missing time becomes the moment of loading. The clock stands still during start(), so the
  // values are equal.
  EXPECT_EQ(a.value("ts").toInteger(), static_cast<qint64>(clock.unix_time()));
  EXPECT_EQ(a.value("install_id").toString(), settings->get_value("install_id").toString());
  EXPECT_EQ(a.value("session_id").toString(), analytics->session_id());
  EXPECT_EQ(a.value("platform").toString(), "Linux");
  EXPECT_EQ(a.value("props").toObject(), QJsonObject());
  const QJsonObject b = analytics->outbox().at(1).toObject();
  // It has 32 digits and some capitals, unlike the 24 lowercase ones of a new id, so the test for
  // a valid id is wider than the form used to make one.
  EXPECT_EQ(b.value("event_id").toString(), "ABCDEF0123456789abcdef0123456789");  // a valid id stays
  // Derived from the record's own ts of 1767000000, not from the time of loading.
  EXPECT_EQ(b.value("ts_utc").toString(), "2025-12-29T09:20:00Z");
  EXPECT_EQ(b.value("install_id").toString(), "old");
  EXPECT_EQ(b.value("platform").toString(), "Web");
  // Index 2 also shows the order: records read from disk stay ahead of those of the current start.
  EXPECT_EQ(analytics->outbox().at(2).toObject().value("event"), "app_open");  // the non-record is gone

  analytics->on_close();
  const QJsonObject file = outbox_file();
  // Saving turns the bare array into the current object form, with an empty id and a size of 0
  // while nothing is pending.
  EXPECT_TRUE(file.value("events").isArray());
  EXPECT_EQ(file.value("pending_batch").toString(), "");
  EXPECT_EQ(file.value("batch_size").toInt(), 0);
}

TEST_F(Analytics, APendingBatchLargerThanTheRecordsReadShrinksToThem) {
  QDir().mkpath(dir.filePath("analytics"));
  QJsonArray events;
  // Three sound records with different ids: 24 times "a", "b" and "c".
  for (int i = 0; i < 3; ++i)
    events.append(QJsonObject{{"schema_version", 1}, {"event_id", QString(24, QChar('a' + i))}, {"event", "roll"}});
  QFile f(dir.filePath("analytics/outbox.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      QJsonDocument(QJsonObject{{"events", events}, {"pending_batch", "0123456789abcdef01234567"}, {"batch_size", 100}})
          .toJson());
  f.close();
  start();
  EXPECT_EQ(analytics->pending_batch(), "0123456789abcdef01234567");
  // The stored size of 100 is cut to the 3 records present, and the id is kept. Without the cut,
  // the events recorded by this start would be counted into the old batch.
  EXPECT_EQ(analytics->pending_batch_size(), 3);
  go_online();
  flush();
  ASSERT_FALSE(sent_batches().isEmpty());
  // The opening events are in the outbox by now, yet the batch goes out with just its 3 original
  // records.
  EXPECT_EQ(sent_batches().first().value("events").toArray().size(), 3);
}

}  // namespace
}  // namespace zbk::test
