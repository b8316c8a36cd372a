// A tournament against the real server process on a free loopback port with a
// fresh data folder and real WebSocket clients: three guests create, join by
// code, start and check in to a four-seat tournament (one final table); the
// published draw is checked against its commitment and recomputed here, and
// the final is played to its end. Another final is killed in the middle and
// resumed from its journal by a server started again on the same data.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>

#include "core/game_state.h"
#include "server/live_server.h"

using namespace zbk;
using namespace zbk::test;

namespace {

QString sha256(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The shuffle as anyone holding the seed would redo it, written out again here.
QStringList shuffled(const QString& seed, QStringList ids) {
  std::sort(ids.begin(), ids.end());
  for (qsizetype i = ids.size() - 1; i >= 1; --i) {
    const quint64 h = sha256(seed + ":" + QString::number(i)).left(12).toULongLong(nullptr, 16);
    ids.swapItemsAt(i, static_cast<qsizetype>(h % static_cast<quint64>(i + 1)));
  }
  return ids;
}

QStringList strings(const QJsonArray& a) {
  QStringList out;
  for (const QJsonValue& v : a) out.append(v.toString());
  return out;
}

}  // namespace

// A server on a fresh data folder whose tournaments have four seats (one final
// table), a short countdown and one piece each, so a final is quick to play.
class TournamentProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
    ensure_folder(data, 0700);
    const QJsonObject config{{"tournament_sizes", QJsonArray{4, 16}},
                             {"tournament_checkin_seconds", 30.0},
                             {"tournament_countdown_seconds", 1.0},
                             {"tournament_pieces", 1}};
    ASSERT_TRUE(write_file_atomic(data + "/server_config.json", QJsonDocument(config).toJson()));
    ASSERT_TRUE(run.start(data, port)) << run.out.toStdString();
  }

  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  const int port = ServerHarness::free_port();
  const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);
  LiveServer run;
};

TEST_F(TournamentProcess, ThreeGuestsPlayAFinalTableToItsChampion) {
  Player a(url, "proc-tour-a"), b(url, "proc-tour-b"), c(url, "proc-tour-c");
  ASSERT_TRUE(a.sign_in() && b.sign_in() && c.sign_in());

  a.ws.send(QJsonObject{{"type", "tournament_create"}, {"name", "Final Rápida"}, {"size", 4}, {"public", false}});
  const QString id = a.wait("tournament_created").value("id").toString();
  ASSERT_FALSE(id.isEmpty()) << run.out.toStdString();
  const QJsonObject created = a.wait("tournament_update").value("tournament").toObject();
  const QString code = created.value("code").toString();
  const QString seed_hash = created.value("seed_hash").toString();
  ASSERT_EQ(code.size(), 6);
  EXPECT_FALSE(created.contains("draw"));

  for (Player* p : {&b, &c}) {
    p->ws.send(QJsonObject{{"type", "tournament_join_code"}, {"code", " " + code.toLower() + " "}});
    EXPECT_TRUE(p->wait("tournament_update").value("tournament").toObject().value("joined").toBool());
  }
  a.ws.send(QJsonObject{{"type", "tournament_start"}, {"id", id}});
  for (Player* p : {&a, &b, &c}) {
    ASSERT_FALSE(p->wait("tournament_checkin_open").isEmpty()) << run.out.toStdString();
    p->ws.send(QJsonObject{{"type", "tournament_checkin"}, {"id", id}});
  }
  const QJsonObject countdown = c.wait("tournament_countdown");
  EXPECT_EQ(countdown.value("table").toString(), "R1T1");

  // The draw is public once made: its seed matches the commitment and gives its order.
  a.ws.send(QJsonObject{{"type", "tournament_get"}, {"id", id}});
  QJsonObject view;
  ASSERT_TRUE(wait_real([&] {
    const QJsonObject u = a.take("tournament_update");
    if (!u.isEmpty()) view = u.value("tournament").toObject();
    return view.contains("draw");
  })) << run.out.toStdString();
  const QJsonObject draw = view.value("draw").toObject();
  const QString seed = draw.value("seed").toString();
  EXPECT_EQ(sha256(seed), seed_hash);
  EXPECT_EQ(draw.value("seed_hash").toString(), seed_hash);
  EXPECT_EQ(strings(draw.value("order").toArray()), shuffled(seed, {a.player_id, b.player_id, c.player_id}));

  // The final table starts after its countdown and is played to the end.
  ASSERT_TRUE(wait_real([&] {
    for (Player* p : {&a, &b, &c}) p->step();
    return !a.match_id.isEmpty() && !b.match_id.isEmpty() && !c.match_id.isEmpty();
  })) << run.out.toStdString();
  EXPECT_EQ(a.match_id, b.match_id);
  ASSERT_TRUE(play_out({&a, &b, &c})) << run.out.toStdString();
  QString winner;
  for (Player* p : {&a, &b, &c})
    if (p->result.value("rank").toInt() == 1) winner = p->player_id;
  ASSERT_FALSE(winner.isEmpty());
  const QJsonObject finished = b.wait("tournament_finished", 30000);
  ASSERT_FALSE(finished.isEmpty()) << run.out.toStdString();
  EXPECT_EQ(finished.value("id").toString(), id);
  EXPECT_EQ(finished.value("champion").toString(), winner);
  run.stop();
}

namespace {

QString hash_of(const QJsonObject& state) {
  const std::optional<GameState> s = GameState::from_dict(state);
  return s ? s->state_hash() : QString();
}

}  // namespace

// The server process is killed in the middle of the final and started again on the
// same data folder: the table is rebuilt from its journal, the guests signing in
// again resume it where they left it, and the tournament ends with its champion.
TEST_F(TournamentProcess, AFinalKilledMidMatchResumesAtTheSameStateAndFinishes) {
  QString id;
  QString old_match;
  std::vector<std::pair<QString, QString>> accounts;  // player id, token
  QString last_hash;
  {
    Player a(url, "kill-tour-a"), b(url, "kill-tour-b"), c(url, "kill-tour-c");
    ASSERT_TRUE(a.sign_in() && b.sign_in() && c.sign_in());
    a.ws.send(QJsonObject{{"type", "tournament_create"}, {"name", "Final"}, {"size", 4}, {"public", false}});
    id = a.wait("tournament_created").value("id").toString();
    ASSERT_FALSE(id.isEmpty()) << run.out.toStdString();
    for (Player* p : {&b, &c}) p->ws.send(QJsonObject{{"type", "tournament_register"}, {"id", id}});
    bool b_saw = false, c_saw = false;  // each reply is taken once, so each is remembered
    ASSERT_TRUE(wait_real([&] {
      b_saw = b_saw || !b.take("tournament_update").isEmpty();
      c_saw = c_saw || !c.take("tournament_update").isEmpty();
      return b_saw && c_saw;
    }));
    a.ws.send(QJsonObject{{"type", "tournament_start"}, {"id", id}});
    for (Player* p : {&a, &b, &c}) {
      ASSERT_FALSE(p->wait("tournament_checkin_open").isEmpty()) << run.out.toStdString();
      p->ws.send(QJsonObject{{"type", "tournament_checkin"}, {"id", id}});
    }
    ASSERT_TRUE(wait_real([&] {
      for (Player* p : {&a, &b, &c}) p->step();
      return !a.match_id.isEmpty() && !b.match_id.isEmpty() && !c.match_id.isEmpty();
    })) << run.out.toStdString();
    old_match = a.match_id;

    // Some turns of the final, then everyone stops and the last broadcast settles.
    QJsonObject seen;
    for (Player* p : {&a, &b, &c}) p->playing = true;
    ASSERT_TRUE(wait_real([&] {
      for (Player* p : {&a, &b, &c}) {
        p->step();
        if (!p->state.isEmpty()) seen = p->state;
      }
      return seen.value("turn_number").toInt() >= 6;
    })) << run.out.toStdString();
    for (Player* p : {&a, &b, &c}) p->playing = false;
    QJsonObject latest;
    wait_real(
        [&] {
          for (const QJsonObject& m : a.ws.inbox)
            if (m.value("type").toString() == "events") latest = m.value("state").toObject();
          a.ws.inbox.clear();
          return false;
        },
        1500);
    if (latest.isEmpty()) latest = seen;
    ASSERT_TRUE(a.result.isEmpty() && b.result.isEmpty() && c.result.isEmpty());
    last_hash = hash_of(latest);
    ASSERT_FALSE(last_hash.isEmpty());
    for (Player* p : {&a, &b, &c}) accounts.emplace_back(p->player_id, p->token);
    run.kill();
  }

  LiveServer again;
  ASSERT_TRUE(again.start(data, port)) << again.out.toStdString();
  Player a(url, "kill-tour-a"), b(url, "kill-tour-b"), c(url, "kill-tour-c");
  std::vector<Player*> players{&a, &b, &c};
  QString new_match;
  for (size_t i = 0; i < players.size(); ++i) {
    Player* p = players[i];
    ASSERT_TRUE(p->sign_in(accounts[i].first, accounts[i].second)) << again.out.toStdString();
    QJsonObject resume;
    ASSERT_TRUE(wait_real([&] {
      for (const QJsonObject& m : p->ws.inbox)
        if (m.value("type").toString() == "match_resume") resume = m;
      return !resume.isEmpty();
    })) << again.out.toStdString();
    p->ws.inbox.erase(std::remove_if(p->ws.inbox.begin(), p->ws.inbox.end(),
                                     [](const QJsonObject& m) { return m.value("type").toString() == "match_resume"; }),
                      p->ws.inbox.end());
    EXPECT_NE(resume.value("match_id").toString(), old_match);
    EXPECT_EQ(hash_of(resume.value("state").toObject()), last_hash);
    new_match = resume.value("match_id").toString();
    p->match_id = new_match;
    p->arm = resume.value("arm").toInt();
    p->state = resume.value("state").toObject();
  }
  ASSERT_TRUE(play_out(players)) << again.out.toStdString();
  QString winner;
  for (Player* p : players)
    if (p->result.value("rank").toInt() == 1) winner = p->player_id;
  const QJsonObject finished = b.wait("tournament_finished", 30000);
  ASSERT_FALSE(finished.isEmpty()) << again.out.toStdString();
  EXPECT_EQ(finished.value("champion").toString(), winner);
  again.stop();
}
