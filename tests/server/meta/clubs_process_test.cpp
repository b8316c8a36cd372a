// Clubs and the weekly ranking against the real server process on a free
// loopback port with a fresh data folder and real WebSocket clients: a damaged
// clubs file refuses the start untouched, and two guests make, join and chat
// in a club that survives a restart, while a staked private match puts its
// winner on the weekly board.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "server/live_server.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Starts the server binary named by ZBK_SERVER_BIN as a child process and judges it by its exit
// code, its output, the file it leaves and its replies. A Folder ties together one temporary data
// folder, one port and the matching address, so a second server started on the same Folder finds
// what the first one saved. The restart test keeps the club code and one player's id and token
// outside the first server's block, because the second run needs them to sign in again and
// compare.
struct Folder {
  QTemporaryDir dir;
  QString data;
  int port = ServerHarness::free_port();
  QString url;
  Folder() {
    data = dir.path() + "/data";
    ensure_folder(data, 0700);
    url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);
  }
};

QJsonObject clubs(const QJsonObject& fields) {
  QJsonObject m = fields;
  m.insert("type", "clubs");
  return m;
}

}  // namespace

TEST(ClubsProcess, ADamagedClubsFileRefusesTheStartAndStaysAsItWas) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  // The first sample is cut off inside an object, so it is not JSON. The second one parses, but
  // its owner P9 is not among its members, so only a check of the content can refuse it.
  for (const QByteArray& bytes : {QByteArray("{\"ABC\": {\"name\": \"x\""),
                                  QByteArray(R"({"ABCDEF012345": {"name": "x", "owner": "P9", "members": ["P1"]}})")}) {
    Folder f;
    const QString path = f.data + "/clubs.json";
    ASSERT_TRUE(write_file_atomic(path, bytes));
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(qEnvironmentVariable("ZBK_SERVER_BIN"),
               {"--server", QStringLiteral("--port=%1").arg(f.port), "--data=" + f.data});
    // The wait gives false on a timeout, so a server that accepted the file and went on running
    // fails here after 30 seconds.
    ASSERT_TRUE(proc.waitForFinished(30000));
    const QString out = QString::fromUtf8(proc.readAll());
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("storage_corrupt_start_refused")) << out.toStdString();
    EXPECT_FALSE(out.contains("a escutar em")) << out.toStdString();
    QByteArray after;
    ASSERT_TRUE(read_file(path, &after));
    EXPECT_EQ(after, bytes);
  }
}

TEST(ClubsProcess, TwoGuestsClubTogetherAcrossARestartAndAStakedWinIsOnTheWeeklyBoard) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  Folder f;
  QString code, a_id, a_token;
  {
    // The inner block ends the clients and the first server before another one is started on the
    // same port and folder.
    LiveServer run;
    ASSERT_TRUE(run.start(f.data, f.port)) << run.out.toStdString();
    Player a(f.url, "proc-club-a"), b(f.url, "proc-club-b"), c(f.url, "proc-club-c");
    ASSERT_TRUE(a.sign_in() && b.sign_in() && c.sign_in());
    a_id = a.player_id;
    a_token = a.token;

    a.ws.send(clubs({{"action", "create"}, {"name", "Os Amigos"}, {"public", true}, {"query", ""}}));
    QJsonObject r = a.wait("clubs");
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("message").toString().toStdString();
    code = r.value("mine").toObject().value("code").toString();
    ASSERT_EQ(code.size(), 12);

    b.ws.send(clubs({{"action", "join"}, {"code", code}}));
    r = b.wait("clubs");
    EXPECT_EQ(r.value("notice").toString(), "Entraste no clube.");
    EXPECT_EQ(r.value("mine").toObject().value("count").toInt(), 2);

    b.ws.send(clubs({{"action", "chat"}, {"text", "Boa noite!"}}));
    EXPECT_TRUE(b.wait("club_chat").value("ok").toBool());
    EXPECT_EQ(a.wait("club_chat").value("entry").toObject().value("text").toString(), "Boa noite!");

    // A name differing only in case is refused.
    c.ws.send(clubs({{"action", "create"}, {"name", "os AMIGOS"}}));
    EXPECT_EQ(c.wait("clubs").value("message").toString(), "Já existe um clube com esse nome.");

    // A staked private match: its winner's weekly earnings are its coins_delta.
    a.ws.send(QJsonObject{{"type", "room_create"}, {"entry", 500}, {"pieces", 3}, {"world_loop", false}});
    const QString room = a.wait("room_update").value("room").toObject().value("code").toString();
    ASSERT_EQ(room.size(), 5) << run.out.toStdString();
    b.ws.send(QJsonObject{{"type", "room_join"}, {"code", room}});
    ASSERT_FALSE(b.wait("room_update").isEmpty());
    a.ws.send(QJsonObject{{"type", "room_start"}});
    // Both clients are stepped inside the condition, so each takes in its own match start,
    // whichever comes first.
    ASSERT_TRUE(wait_real([&] {
      a.step();
      b.step();
      return !a.match_id.isEmpty() && !b.match_id.isEmpty();
    })) << run.out.toStdString();
    ASSERT_TRUE(play_out({&a, &b})) << run.out.toStdString();
    // When a is not ranked 1, b is taken as the winner without reading its rank; the check for a
    // delta above 0 backs that choice.
    Player* winner = a.result.value("rank").toInt() == 1 ? &a : &b;
    const qint64 delta = winner->result.value("coins_delta").toInteger();
    EXPECT_GT(delta, 0);
    winner->ws.send(QJsonObject{{"type", "weekly_ranking"}, {"scope", "global"}});
    const QJsonObject board = winner->wait("weekly_ranking");
    ASSERT_TRUE(board.value("ok").toBool());
    const QJsonObject top = board.value("rows").toArray().at(0).toObject();
    // The data folder began empty and this is its only match, so the winner must hold the first
    // row.
    EXPECT_EQ(top.value("player_id").toString(), winner->player_id);
    EXPECT_EQ(top.value("earnings").toInteger(), delta);
    EXPECT_EQ(board.value("mine").toObject().value("position").toInt(), 1);
    run.stop();
  }

  // The club is still there after a restart.
  LiveServer again;
  ASSERT_TRUE(again.start(f.data, f.port)) << again.out.toStdString();
  Player a(f.url, "proc-club-a");
  // Signing in with the saved id and token brings back the same player, whose membership can then
  // be compared.
  ASSERT_TRUE(a.sign_in(a_id, a_token));
  a.ws.send(clubs({{"action", "list"}}));
  const QJsonObject mine = a.wait("clubs").value("mine").toObject();
  EXPECT_EQ(mine.value("code").toString(), code);
  EXPECT_EQ(mine.value("count").toInt(), 2);
  // The line was written by b, so reading it as a shows that the chat was saved with the club.
  EXPECT_EQ(mine.value("chat").toArray().last().toObject().value("text").toString(), "Boa noite!");
  again.stop();
}
