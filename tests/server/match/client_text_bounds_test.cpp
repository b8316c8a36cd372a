// What a client can make the server keep: incidents, refused hellos and reports
// stay under their bounds in memory and on disk, whatever a client sends and
// however often.
#include <gtest/gtest.h>

#include "core/text_util.h"
#include "server/match/fair_play.h"
#include "server/match_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

QList<QJsonObject> rows_of(MatchFixture& f, const QString& rel) {
  QList<QJsonObject> out;
  for (const QByteArray& line : f.file(rel).split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o)) out.append(o);
  }
  return out;
}

// 60 KB of text, and text whose every code point takes two UTF-16 units.
const QString BIG(60'000, QLatin1Char('x'));
const QString WIDE = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(200);

}  // namespace

TEST(ClientTextBounds, IncidentsNameOnlyTheSendersMatchAndCutClientText) {
  MatchFixture f({{"rematch_window_seconds", 60.0}});
  ASSERT_TRUE(f.ok);
  f.join("fpb-0");
  f.join("fpb-1");
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  m->turn_ms = 10'000'000;  // no timeouts while the rate window is stepped past
  m->reset_deadline(f.h.clock.monotonic_ms());
  const QString id = m->id;

  // Each match id through every dispatch check that records one: a forbidden field,
  // a repeated sequence number and a flood.
  struct Case {
    QString match_id;
    QString kept;
  };
  const std::vector<Case> cases = {{BIG, ""}, {WIDE, ""}, {"Mnot-mine", ""}, {id, id}};
  qint64 seq = 100;
  for (const Case& c : cases) {
    const QJsonObject tamper{{"type", "report"}, {"match_id", c.match_id}, {"seq", seq}, {"coins", 1}};
    f.send(0, tamper);
    f.send(0, tamper);
    for (int i = 0; i < server::FairPlayManager::MAX_MSGS_PER_SEC; ++i) {
      f.send(0, QJsonObject{{"type", "ping"}, {"match_id", c.match_id}});
      if (i % 6 == 5) f.settle_sockets();  // the inbound buffer holds two frame steps' reading
    }
    f.until([&] { return f.seats[0].ws->count("error") >= 1; });
    f.settle_sockets();
    f.h.step(1001);
    ++seq;
  }
  // A client-chosen type is cut in the incident's details.
  f.send(0, QJsonObject{{"type", WIDE}});
  f.until([&] { return incidents(f.h.data, "illegal_message") == 1; });

  const QList<QJsonObject> rows = rows_of(f, "fairplay/incidents.jsonl");
  for (const char* kind : {"balance_tamper", "duplicate_request", "flood"}) {
    int mine = 0;
    int none = 0;
    for (const QJsonObject& r : rows) {
      if (r.value("kind").toString() != kind) continue;
      mine += r.value("match_id").toString() == id ? 1 : 0;
      none += r.value("match_id").toString().isEmpty() ? 1 : 0;
    }
    EXPECT_EQ(mine, 1) << kind;
    EXPECT_EQ(none, 3) << kind;
  }
  for (const QByteArray& line : f.file("fairplay/incidents.jsonl").split('\n')) EXPECT_LT(line.size(), 1024);
  bool seen_type = false;
  for (const QJsonObject& r : rows) {
    if (r.value("kind").toString() != "illegal_message") continue;
    seen_type = true;
    EXPECT_EQ(r.value("details").toObject().value("type").toString(),
              text::left(WIDE, server::FairPlayManager::MAX_CLIENT_TEXT));
  }
  EXPECT_TRUE(seen_type);

  // Only the sender's own match has a tally, and it goes with the match.
  server::FairPlayManager& fair = f.h.server->fair();
  EXPECT_EQ(fair.matches_tracked(), 1);
  f.play_turn(0, id);
  ASSERT_TRUE(f.host().match(id)->finished);
  f.h.step(61000);
  EXPECT_EQ(f.host().match(id), nullptr);
  EXPECT_EQ(fair.matches_tracked(), 0);
}

TEST(ClientTextBounds, RefusedHellosLeaveOneCutRowAndOneLogLinePerConnection) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  struct Case {
    int v;
    QString install;
    QString version;
  };
  const std::vector<Case> cases = {{2, BIG, "1.0.0"}, {1, WIDE, "0.0.0" + WIDE}, {1, "short", "0.0.0" + BIG}};
  constexpr int REPEATS = 20;  // under the rate limit, so every one is handled
  std::vector<std::unique_ptr<WsClient>> conns;
  for (const Case& c : cases) {
    auto ws = h.connect();
    QJsonObject msg = hello(c.install);
    msg.insert("v", c.v);
    msg.insert("client_version", c.version);
    WsClient* raw = ws.get();
    for (int i = 0; i < REPEATS; ++i) {
      ws->send(msg);
      // Answered a few at a time: the inbound buffer holds two frame steps' reading.
      if (i % 5 == 4) h.run_until([raw, i] { return raw->count("error") > i; });
    }
    EXPECT_EQ(ws->count("error"), REPEATS);
    conns.push_back(std::move(ws));
  }
  h.step(1);
  QList<QJsonObject> rows;
  QByteArray bytes;
  read_file(h.data + "/fairplay/incidents.jsonl", &bytes);
  for (const QByteArray& line : bytes.split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o)) rows.append(o);
  }
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const QJsonObject& r = rows[static_cast<qsizetype>(i)];
    EXPECT_EQ(r.value("kind").toString(), "client_incompatible");
    EXPECT_EQ(r.value("install_id").toString(), text::left(cases[i].install, 128)) << i;
    EXPECT_EQ(r.value("client_version").toString(), text::left(cases[i].version, 128)) << i;
  }
  EXPECT_EQ(h.logs.count("authentication_attempt"), static_cast<qsizetype>(cases.size()));
}

TEST(ClientTextBounds, ReportsKeepOneShortEntryPerReporterAndAccusedSeat) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 3; ++i) f.join(QStringLiteral("rpb-%1").arg(i));
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  const auto report_entries = [&] {
    QList<QJsonObject> out;
    for (const QByteArray& line : m->mm->log_jsonl().split('\n')) {
      QJsonObject o;
      if (line.contains("\"REPORT\"") && json::parse_object(line, &o)) out.append(o.value("data").toObject());
    }
    return out;
  };
  struct Case {
    int seat;
    int target_arm;
    QString reason;
    int repeats;
    int new_entries;  // entries this case adds to the match log
    int accused;      // seats its entry accuses
  };
  const std::vector<Case> cases = {
      {0, 1, BIG, 10, 1, 1},   // repeated against one seat: one entry
      {0, -1, WIDE, 5, 1, 1},  // every other seat: only the one not yet accused
      {0, 2, "cheat", 3, 0, 0},
      {1, 0, BIG, 3, 1, 1},  // another reporter accuses afresh
  };
  qsizetype before = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    for (int r = 0; r < c.repeats; ++r) {
      f.send(c.seat,
             QJsonObject{{"type", "report"}, {"match_id", id}, {"reason", c.reason}, {"target_arm", c.target_arm}});
      EXPECT_EQ(f.wait(c.seat, "report_ack").value("match_id").toString(), id) << i;
    }
    const QList<QJsonObject> entries = report_entries();
    ASSERT_EQ(entries.size(), before + c.new_entries) << i;
    if (c.new_entries > 0) {
      EXPECT_EQ(entries.last().value("reason").toString(), text::left(c.reason, 32)) << i;
      EXPECT_EQ(entries.last().value("details").toObject().value("accused").toArray().size(), c.accused) << i;
    }
    before = entries.size();
  }
  EXPECT_LT(m->mm->log_jsonl().size(), 16 * 1024);
}

TEST(ClientTextBounds, OneConnectionWritesABoundedNumberOfIncidentRowsThenASummary) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject welcome;
  auto ws = h.login("rows-0", &welcome);
  const QString pid = welcome.value("player_id").toString();
  constexpr int SENT = 50;
  const int cap = server::FairPlayManager::MAX_ROWS_PER_CONNECTION;
  for (int i = 0; i < SENT; ++i) {
    ws->send(QJsonObject{{"type", QStringLiteral("probe-%1").arg(i)}});
    if (i % 10 == 9) {
      WsClient* raw = ws.get();
      h.run_until([raw, i] { return raw->count("error") > i; });
      h.step(1001);  // stays under the rate limit
    }
  }
  EXPECT_EQ(ws->count("error"), SENT);
  const auto rows = [&] {
    QList<QJsonObject> out;
    QByteArray bytes;
    read_file(h.data + "/fairplay/incidents.jsonl", &bytes);
    for (const QByteArray& line : bytes.split('\n')) {
      QJsonObject o;
      if (json::parse_object(line, &o)) out.append(o);
    }
    return out;
  };
  EXPECT_EQ(rows().size(), cap);
  // Every incident still weighs on the risk score.
  EXPECT_EQ(json::i64(*h.server->store().find(pid), "risk_score"),
            SENT * server::FairPlayManager::weight("illegal_message"));
  ws.reset();
  h.run_until([&] { return rows().size() > cap; });
  const QList<QJsonObject> all = rows();
  ASSERT_EQ(all.size(), cap + 1);
  EXPECT_EQ(all.last().value("kind").toString(), "incidents_not_written");
  EXPECT_EQ(all.last().value("player_id").toString(), pid);
  EXPECT_EQ(all.last().value("count").toInt(), SENT - cap);
}

TEST(ClientTextBounds, AutomaticPlaySwitchesAddOneEntryRowAndBroadcastPerSeatAndTurn) {
  struct Analytics : server::ServerModule {
    int auto_rows = 0;
    void analytics(const QString& name, const QJsonObject&) override { auto_rows += name == "auto_mode" ? 1 : 0; }
  } analytics;
  MatchFixture f({{"auto_roll_delay_ms", 600000}});  // the automatic seat does not end the turn meanwhile
  ASSERT_TRUE(f.ok);
  f.h.server->add_module(&analytics);
  f.join("apb-0");
  f.join("apb-1");
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const int turn = m->mm->state().turn_number;
  const auto log_entries = [&] { return static_cast<int>(m->mm->log_jsonl().count("\"AUTO_MODE\"")); };
  f.drop(0, "auto_mode");
  // The seat on turn and the other seat each switch back and forth within one turn.
  for (int i = 0; i < 40; ++i) {
    f.send(i % 2, QJsonObject{{"type", "auto_mode"}, {"match_id", m->id}, {"on", (i / 2) % 2 == 0}});
    if (i % 10 == 9) {
      f.settle_sockets();
      f.h.step(1001);  // stays under the rate limit
    }
  }
  f.settle_sockets();
  ASSERT_EQ(m->mm->state().turn_number, turn);
  EXPECT_EQ(log_entries(), 2);
  EXPECT_EQ(analytics.auto_rows, 2);
  EXPECT_EQ(f.seats[0].ws->count("auto_mode"), 2);
  EXPECT_TRUE(m->auto_play.contains(0));
  EXPECT_TRUE(m->auto_play.contains(2));
}
