#pragma once
// The real server process on a loopback port with its own data folder, and
// signed-in WebSocket clients that play by the rules. The process runs on its
// own clock, so waits here are real-time polls with a bound.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QProcess>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "rules_driver.h"
#include "server_harness.h"

namespace zbk::test {

inline bool wait_real(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

struct LiveServer {
  QProcess proc;
  QString out;
  // `extra` goes on the command line after the port and the data folder.
  bool start(const QString& data, int port, const QStringList& extra = {}) {
    out.clear();
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(qEnvironmentVariable("ZBK_SERVER_BIN"),
               QStringList{"--server", QStringLiteral("--port=%1").arg(port), "--data=" + data} + extra);
    if (!proc.waitForStarted(10000)) return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && proc.state() == QProcess::Running) {
      proc.waitForReadyRead(100);
      out += QString::fromUtf8(proc.readAll());
      if (out.contains(QStringLiteral("ws://0.0.0.0:%1").arg(port))) return true;
    }
    return false;
  }
  void kill() {
    proc.kill();  // SIGKILL: no save on the way out
    proc.waitForFinished(10000);
  }
  void stop() {
    proc.terminate();
    proc.waitForFinished(20000);
  }
};

// A guest on its own socket that plays its seat by the rules.
struct Player {
  explicit Player(const QString& url, const QString& install) : ws(url), install(install) { pace.start(); }
  bool sign_in(const QString& pid = QString(), const QString& token = QString()) {
    if (!wait_real([&] { return ws.open() || ws.closed; })) return false;
    ws.send(hello(install, pid, token));
    if (!wait_real([&] { return ws.count("welcome") > 0 || ws.closed; })) return false;
    const QJsonObject w = ws.take("welcome");
    player_id = w.value("player_id").toString();
    this->token = w.value("token").toString();
    return !player_id.isEmpty();
  }
  // Reads what arrived; sends the next request when the seat is to act.
  void step() {
    for (const QJsonObject& m : ws.inbox) {
      const QString type = m.value("type").toString();
      if (type == "match_start") {
        match_id = m.value("match_id").toString();
        arm = m.value("arm").toInt();
      }
      if (m.value("match_id").toString() != match_id || match_id.isEmpty()) {
        others.push_back(m);
        continue;
      }
      if (type == "match_start" || type == "events") state = m.value("state").toObject();
      if (type == "match_result") result = m;
      if (type != "events") others.push_back(m);
    }
    ws.inbox.clear();
    if (!playing || !result.isEmpty()) return;
    // The server refuses more than 25 messages a second from one connection: the
    // seat keeps well below, leaving room for the test's own requests after it.
    while (!sent_at.empty() && pace.elapsed() - sent_at.front() >= 1000) sent_at.pop_front();
    if (sent_at.size() >= MOVES_PER_SECOND) return;
    const QJsonObject request = driver.next(state, arm, match_id);
    if (request.isEmpty()) return;
    ws.send(request);
    sent_at.push_back(pace.elapsed());
    state = QJsonObject();
  }
  QJsonObject take(const QString& type) {
    step();
    for (auto it = others.begin(); it != others.end(); ++it) {
      if (it->value("type").toString() != type) continue;
      const QJsonObject o = *it;
      others.erase(it);
      return o;
    }
    return {};
  }
  QJsonObject wait(const QString& type, int ms = 20000) {
    QJsonObject got;
    wait_real([&] { return !(got = take(type)).isEmpty(); }, ms);
    return got;
  }

  WsClient ws;
  QString install;
  QString player_id;
  QString token;
  QString match_id;
  int arm = -1;
  QJsonObject state;
  QJsonObject result;
  bool playing = false;  // whether step() plays the seat
  std::vector<QJsonObject> others;
  RulesDriver driver;
  static constexpr size_t MOVES_PER_SECOND = 15;
  QElapsedTimer pace;
  std::deque<qint64> sent_at;
};

inline bool play_out(std::vector<Player*> players, int ms = 120000) {
  for (Player* p : players) p->playing = true;
  return wait_real(
      [&] {
        bool all = true;
        for (Player* p : players) {
          p->step();
          all = all && !p->result.isEmpty();
        }
        return all;
      },
      ms);
}

inline QJsonObject read_object(const QString& path) {
  QByteArray bytes;
  QJsonObject o;
  if (read_file(path, &bytes)) json::parse_object(bytes, &o);
  return o;
}

// Sum of a profile's coin ledger rows.
inline qint64 ledger_sum(const QJsonObject& profile) {
  qint64 sum = 0;
  const QJsonObject ledger = profile.value("economy_transactions").toObject();
  for (auto it = ledger.begin(); it != ledger.end(); ++it) sum += json::i64(it.value().toObject(), "delta");
  return sum;
}

}  // namespace zbk::test
