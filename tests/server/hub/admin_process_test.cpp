// The real server process linked to a loopback back end: the synchronised turn
// time and version retirement reach real clients, a rejected reply changes
// nothing, the cache serves a restart while the back end is away, a later
// reply restores the defaults, and an analytics batch keeps its one valid event.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "core/atomic_file.h"
#include "server/linked_server.h"
#include "server/server_harness.h"
#include "support/fake_backend.h"

namespace zbk::test {
namespace {

constexpr char KEY[] = "process-key-91c2";

QJsonObject bootstrap(const QJsonObject& values, const QJsonObject& policy) {
  return QJsonObject{{"config", QJsonObject{{"version", "e2e"}, {"values", values}}},
                     {"items", QJsonArray{}},
                     {"version_policy", policy}};
}

class AdminProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "ZBK_SERVER_BIN is not set";
    data = dir.path() + "/data";
    key_file = dir.path() + "/admin.key";
    ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
  }
  QByteArray cache() const {
    QByteArray b;
    read_file(data + "/admin_sync_cache.json", &b);
    return b;
  }
  // A hello with that client version: the welcome, or the error it got.
  QJsonObject sign_in(LinkedServer& run, const QString& install, const QString& version,
                      std::unique_ptr<WsClient>* keep = nullptr) {
    auto ws = std::make_unique<WsClient>(run.url());
    if (!pump_until([&] { return ws->open() || ws->closed; })) return {};
    QJsonObject h = hello(install);
    h.insert("client_version", version);
    ws->send(h);
    pump_until([&] { return ws->count("welcome") + ws->count("error") > 0; });
    QJsonObject reply = ws->take("welcome");
    if (reply.isEmpty()) {
      reply = ws->take("error");
      pump_until([&] { return ws->closed; }, 5000);
      reply.insert("closed_with", ws->close_code);
      reply.insert("closed_why", ws->close_reason);
    }
    if (keep) *keep = std::move(ws);
    return reply;
  }
  // The turn time of a match two fresh players start through the 2-seat queue.
  int turn_ms(LinkedServer& run, const QString& tag) {
    std::unique_ptr<WsClient> a, b;
    sign_in(run, tag + "-a", "1.0.0", &a);
    sign_in(run, tag + "-b", "1.0.0", &b);
    if (!a || !b) return -1;
    for (WsClient* c : {a.get(), b.get()}) c->send(QJsonObject{{"type", "queue_join"}, {"players", 2}, {"stake", 500}});
    if (!pump_until([&] { return a->count("match_start") > 0; })) return -1;
    return a->take("match_start").value("turn_ms").toInt();
  }

  QTemporaryDir dir;
  QString data;
  QString key_file;
};

TEST_F(AdminProcess, TheBackEndSetsRetiresRestoresAndTheCacheServesARestart) {
  const QJsonObject retiring{{"retire", QJsonObject{{"0.4.30", 1.0}}}};
  QString url;
  {
    FakeBackend backend;
    backend.set_server_key(KEY);
    backend.serve_bootstrap(bootstrap({{"matchmaking.turn_time_seconds", 7}}, retiring));
    url = backend.url();
    LinkedServer run;
    ASSERT_TRUE(run.start(data, url, key_file)) << run.output();
    ASSERT_TRUE(pump_until([&] { return !cache().isEmpty(); }));

    const QJsonObject refused = sign_in(run, "old-install", "0.4.30");
    EXPECT_EQ(refused.value("code").toString(), "client_retired");
    EXPECT_EQ(refused.value("closed_with").toInt(), 1008);
    EXPECT_EQ(refused.value("closed_why").toString(), "version retired");
    EXPECT_EQ(sign_in(run, "new-install", "0.4.31").value("type").toString(), "welcome");
    EXPECT_EQ(turn_ms(run, "first"), 7000);

    // One batch of four events: only the valid one reaches the day's client file.
    std::unique_ptr<WsClient> ws;
    ASSERT_EQ(sign_in(run, "analytics-install", "1.0.0", &ws).value("type").toString(), "welcome");
    // Whole seconds, and the server reads its clock later: the event too far ahead is well past the
    // limit, or a fraction of a second would bring it within.
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    auto event = [&](int n, const char* name, double ts, const QJsonObject& props) {
      return QJsonObject{{"schema_version", 1},
                         {"event_id", QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'))},
                         {"event", name},
                         {"ts", ts},
                         {"props", props}};
    };
    ws->send(QJsonObject{
        {"type", "analytics"},
        {"batch_id", QString(24, 'b')},
        {"events",
         QJsonArray{event(1, "mode_selected", now, {{"mode", "online"}}), event(2, "match_completed", now, {}),
                    event(3, "menu_opened", now, {{"user_email", "a@b.c"}}), event(4, "menu_opened", now + 400, {})}}});
    ASSERT_TRUE(pump_until([&] { return ws->count("analytics_ack") > 0; }));
    EXPECT_EQ(ws->take("analytics_ack").value("accepted").toInt(), 1);
    const QString file =
        data + "/analytics/client_" + QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd") + ".jsonl";
    QByteArray rows;
    ASSERT_TRUE(pump_until([&] { return read_file(file, &rows) && rows.count('\n') >= 1; }));
    run.stop();
    read_file(file, &rows);
    EXPECT_EQ(rows.count('\n'), 1);
    EXPECT_TRUE(rows.contains("\"mode_selected\""));

    // A reply whose search times run backwards changes nothing and leaves the cache as it was.
    const QByteArray cached = cache();
    backend.serve_bootstrap(bootstrap({{"matchmaking.turn_time_seconds", 9},
                                       {"matchmaking.initial_search_seconds", 80},
                                       {"matchmaking.maximum_search_seconds", 30}},
                                      QJsonObject{}));
    LinkedServer again;
    ASSERT_TRUE(again.start(data, url, key_file));
    ASSERT_TRUE(again.wait_line("config do Admin rejeitada: "));
    EXPECT_EQ(sign_in(again, "old-install-2", "0.4.30").value("code").toString(), "client_retired");
    EXPECT_EQ(cache(), cached);
  }

  // The back end is away: the cache serves the restart.
  {
    LinkedServer run;
    ASSERT_TRUE(run.start(data, url, key_file));
    EXPECT_EQ(sign_in(run, "old-install-3", "0.4.30").value("code").toString(), "client_retired");
    EXPECT_EQ(turn_ms(run, "cached"), 7000);
  }

  // A later reply without the values restores the defaults.
  {
    FakeBackend backend;
    backend.set_server_key(KEY);
    backend.serve_bootstrap(bootstrap({}, QJsonObject{}));
    const QByteArray before = cache();
    LinkedServer run;
    ASSERT_TRUE(run.start(data, backend.url(), key_file));
    ASSERT_TRUE(pump_until([&] { return cache() != before; }));
    EXPECT_EQ(sign_in(run, "old-install-4", "0.4.30").value("type").toString(), "welcome");
    EXPECT_EQ(turn_ms(run, "restored"), 20000);
  }
}

}  // namespace
}  // namespace zbk::test
