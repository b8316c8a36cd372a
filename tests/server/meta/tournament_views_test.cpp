/*
 * Checks what players see of tournaments and how long records live: the list, pushed updates,
 * messages at login, clean-up of ended tournaments and loading of record files at start. Requests
 * go through the fixture's sockets, and replies wait in a queue per seat, so older messages are
 * dropped before new ones are counted. Some states are reached by setting a record's status in
 * memory or by writing its file by hand, without playing up to them. Such shortcuts have to keep
 * the related fields consistent, for example status_at with a finished status.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "tournament_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {
QJsonObject by_id(const QString& type, const QString& id) {
  return QJsonObject{{"type", type}, {"id", id}};
}
// Keeps the order of the rows, which the list checks compare as well as the content.
QStringList ids_of(const QJsonArray& rows) {
  QStringList out;
  for (const QJsonValue& v : rows) out.append(v.toObject().value("id").toString());
  return out;
}
}  // namespace

TEST(TournamentViews, ListShowsPublicAndOwnTournamentsNewestFirst) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  f.players(4);
  const QString open_one = f.create(0, 16, QJsonObject{{"public", true}});
  // A second between creations gives each tournament its own time, so newest first has only one
  // right answer.
  f.later(1);
  const QString private_one = f.create(1, 16, QJsonObject{{"public", false}});
  f.later(1);
  const QString newest = f.create(2, 16, QJsonObject{{"public", true}});
  const auto list = [&](int i) {
    return ids_of(f.ask(i, QJsonObject{{"type", "tournament_list"}}, "tournament_list").value("tournaments").toArray());
  };
  EXPECT_EQ(list(3), (QStringList{newest, open_one}));
  // The creator sees his private tournament at its place by age, between the two public ones.
  EXPECT_EQ(list(1), (QStringList{newest, private_one, open_one}));
  // A finished tournament stays in its own players' lists only.
  f.rec(open_one).status = "FINISHED";
  EXPECT_EQ(list(3), QStringList{newest});
  // Player 0 still sees it because creating the tournament also registered him.
  EXPECT_EQ(list(0), (QStringList{newest, open_one}));
  const QJsonObject reply = f.ask(3, QJsonObject{{"type", "tournament_list"}}, "tournament_list");
  EXPECT_EQ(reply.value("sizes").toArray(), (QJsonArray{4, 16}));
  EXPECT_TRUE(reply.value("can_create").toBool());
  const QJsonObject row = reply.value("tournaments").toArray()[0].toObject();
  EXPECT_EQ(row.value("organizer_name").toString(), "Tester");
  EXPECT_EQ(row.value("registered").toInt(), 1);
  EXPECT_FALSE(row.value("joined").toBool());
  // The draw order is computed from the seed and the player ids, so a row for a tournament still
  // open must not carry the seed.
  EXPECT_FALSE(row.contains("seed"));
  EXPECT_FALSE(row.contains("seed_hash"));
}

TEST(TournamentViews, OnePushPerTickAndOfflineSubscribersAreDropped) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  f.players(5);
  const QString id = f.create(0);
  // Asking for a tournament subscribes seat 4 to its updates without registering him.
  f.ask(4, by_id("tournament_get", id), "tournament_update");
  f.settle_sockets();
  f.drop(0, "tournament_update");
  f.drop(4, "tournament_update");
  // Three registrations read in one frame: one push each to the organizer and the subscriber.
  for (int i = 1; i <= 3; ++i) f.send(i, by_id("tournament_register", id));
  // The messages are pumped across first and a single frame follows, so the server handles the
  // three together. Frames in between could spread them over several pushes.
  MatchFixture::pump_io();
  MatchFixture::pump_io();
  f.h.step(1);
  f.settle_sockets();
  EXPECT_EQ(f.rec(id).registered.size(), 4);
  EXPECT_EQ(f.ws(0).count("tournament_update"), 1);
  EXPECT_EQ(f.ws(4).count("tournament_update"), 1);
  // The single push shows the state after the last registration: the organizer plus three. take()
  // also removes it from the queue, so the count at the end starts from zero.
  const QJsonObject last = f.ws(0).take("tournament_update").value("tournament").toObject();
  EXPECT_EQ(last.value("players").toArray().size(), 4);
  EXPECT_TRUE(last.value("is_organizer").toBool());

  // Offline at a push: the subscription is gone, even after coming back.
  f.seats[4].ws.reset();
  f.settle_sockets();
  // This change is the push that finds seat 4 offline and ends his subscription.
  f.send(1, by_id("tournament_unregister", id));
  f.settle_sockets();
  f.relogin(4);
  f.settle_sockets();
  // Removes anything the login itself sent, leaving only what the next change might push.
  f.drop(4, "tournament_update");
  f.send(2, by_id("tournament_unregister", id));
  f.settle_sockets();
  EXPECT_EQ(f.ws(4).count("tournament_update"), 0);
  // One update for each of the two unregistrations; the organizer stayed connected and received
  // both.
  EXPECT_EQ(f.ws(0).count("tournament_update"), 2);
}

TEST(TournamentViews, LoginSendsTheViewAndAnOpenReadyCheck) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  // Eight in a 16 bracket: first-round walkovers, then ready checks for the second round.
  const QString id = f.drawn(8);
  // Ten seconds end the first-round countdown, and 61 more pass the 60 s rest before the ready
  // check.
  f.later(10);
  f.later(61);
  server::TournamentRecord& t = f.rec(id);
  ASSERT_EQ(f.table_status(id, "R2T1"), "READY_CHECK");
  const QString pid = TournamentBracket::find(t.bracket, "R2T1")->players[0];
  const int i = f.index_of(pid);
  const QJsonObject view = f.tours().view(t, pid);
  EXPECT_EQ(view.value("my_table").toString(), "R2T1");
  EXPECT_TRUE(view.value("still_in").toBool());
  // Sixteen seats make four tables, then two, then the final: three rounds.
  EXPECT_EQ(view.value("rounds").toArray().size(), 3);
  // Rounds and tables count from zero here, so [1][0] is R2T1.
  const QJsonObject table = view.value("rounds").toArray()[1].toArray()[0].toObject();
  EXPECT_EQ(table.value("status").toString(), "READY_CHECK");
  // Whole milliseconds left; the quick frames after the opening took a few.
  EXPECT_GT(table.value("confirm_in_ms").toInteger(), 19900);
  EXPECT_LE(table.value("confirm_in_ms").toInteger(), 20000);
  EXPECT_EQ(table.value("players").toArray().size(), 4);
  // No request follows the login: both messages below have to come unasked.
  f.relogin(i);
  EXPECT_EQ(f.wait(i, "tournament_update").value("tournament").toObject().value("id").toString(), id);
  EXPECT_EQ(f.wait(i, "tournament_your_table").value("table").toString(), "R2T1");
}

TEST(TournamentViews, CleanUpAfterACancelAndAfterTheFinish) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  f.players(2);
  const QString cancelled = f.create(0);
  f.send(0, by_id("tournament_cancel", cancelled));
  f.settle_sockets();
  const QString dir = f.h.data + "/tournaments/";
  ASSERT_TRUE(QFile::exists(dir + cancelled + ".json"));
  // Together with the next step this brackets how long a cancelled record is kept: still there
  // after 59 s, gone after 120 s along with its file and log.
  f.later(59);
  EXPECT_NE(f.tours().find(cancelled), nullptr);
  f.later(61);
  EXPECT_EQ(f.tours().find(cancelled), nullptr);
  EXPECT_FALSE(QFile::exists(dir + cancelled + ".json"));
  EXPECT_FALSE(QFile::exists(dir + cancelled + ".log.jsonl"));
  EXPECT_TRUE(f.h.logs.contains("torneio " + cancelled + " apagado (CANCELLED)"));

  const QString done = f.create(1);
  f.rec(done).status = "FINISHED";
  // The status was set directly, so its time has to be set too; the age for the clean-up counts
  // from it.
  f.rec(done).status_at = f.h.clock.unix_time();
  // Stands in for the journals of played matches, which have to go with the record.
  QDir().mkpath(dir + done);
  write_file_atomic(dir + done + "/R1T1.jsonl", "{}\n");
  // 100 s short of three days (259200 s), so the record is still kept; the next 100 s complete
  // them.
  f.later(259100);
  EXPECT_NE(f.tours().find(done), nullptr);
  f.later(100);
  EXPECT_EQ(f.tours().find(done), nullptr);
  EXPECT_FALSE(QDir(dir + done).exists());
}

TEST(TournamentViews, LoadingSkipsForeignFilesAndRecoversActiveRecords) {
  TournamentFixture first;
  ASSERT_TRUE(first.ok);
  first.players(2);
  const QString checking = first.create(0);
  first.send(1, by_id("tournament_register", checking));
  first.settle_sockets();
  first.h.server->stop();
  const QString dir = first.h.data + "/tournaments/";
  // A running one whose only table was playing, and files that are not records.
  QByteArray bytes;
  ASSERT_TRUE(read_file(dir + checking + ".json", &bytes));
  // Starts from a record the server saved itself, so the hand-made ones have the other fields in
  // place and differ only in what is set below.
  QJsonObject running = QJsonDocument::fromJson(bytes).object();
  running.insert("id", "T0000000000AB");
  running.insert("status", "RUNNING");
  running.insert("size", 4.0);
  running.insert("bracket", TournamentBracket::build(4, {first.pid(0), first.pid(1)}).to_dict());
  running.insert("tables", QJsonObject{{"R1T1", QJsonObject{{"status", "PLAYING"}, {"match_id", "Mgone"}}}});
  ASSERT_TRUE(write_file_atomic(dir + "T0000000000AB.json", QJsonDocument(running).toJson()));
  // Three ways to be refused: an id that contains a path and differs from its file name, an id
  // with lower-case digits, and text that is not JSON.
  running.insert("id", "../escape");
  ASSERT_TRUE(write_file_atomic(dir + "escape.json", QJsonDocument(running).toJson()));
  running.insert("id", "T0000000000ab");
  ASSERT_TRUE(write_file_atomic(dir + "T0000000000ab.json", QJsonDocument(running).toJson()));
  ASSERT_TRUE(write_file_atomic(dir + "broken.json", "{not json"));

  first.h.server.reset();
  ASSERT_EQ(first.h.start(), server::StartResult::OK);
  // Fetched after the restart, because the records of the first server went with it.
  server::ServerTournaments& tours = *first.h.server->tournaments();
  // A bad file costs one log line and nothing more: the start above still returned OK and the good
  // records load.
  for (const QString name : {"escape.json", "T0000000000ab.json", "broken.json"})
    EXPECT_TRUE(first.h.logs.contains("tournament_file_invalid " + name)) << name.toStdString();
  EXPECT_EQ(tours.find("../escape"), nullptr);
  ASSERT_NE(tours.find(checking), nullptr);
  EXPECT_EQ(tours.find(checking)->registered.size(), 2);
  server::TournamentRecord* r = tours.find("T0000000000AB");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->size, 4);
  EXPECT_EQ(r->bracket.rounds.size(), 1u);
  // No journal to replay: the playing table starts again after confirm + countdown.
  EXPECT_EQ(r->tables["R1T1"].status, "INTERRUPTED");
  // 20 s to confirm plus 10 s of countdown. The exact comparison holds only while the clock has
  // not moved since the start.
  EXPECT_DOUBLE_EQ(r->tables["R1T1"].start_at, first.h.clock.unix_time() + 30.0);
  // The old id is cleared, so the table does not point at a match that no longer exists.
  EXPECT_EQ(r->tables["R1T1"].match_id, "");
}
