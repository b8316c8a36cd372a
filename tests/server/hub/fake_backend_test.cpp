// The web back end's stand-in itself: what the file store answers in each
// mode, truncation and resets, and the request record that tests read.
#include "support/fake_backend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace zbk::test {
namespace {

// Sends real HTTP requests over loopback to a FakeBackend and checks what a client sees come back.
// Each request goes through get(), which turns the Qt event loop until the reply finishes or the
// wait runs out, then flattens the reply into a Got of plain values. A test sets a file's mode or
// scripts a path first and makes the request afterwards, so one backend serves several cases in
// turn.
struct Got {
  bool finished = false;
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
};

// One request, waited for in real time (the stand-in answers on loopback at once, or never).
Got get(QNetworkAccessManager& net, const QString& url, int wait_ms = 5000) {
  QNetworkRequest req{QUrl(url)};
  req.setRawHeader("X-Probe", "1");
  QNetworkReply* reply = net.get(req);
  QElapsedTimer t;
  t.start();
  while (!reply->isFinished() && t.elapsed() < wait_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  Got g;
  // Read before abort(), which itself finishes the reply: taken afterwards, a stalled request
  // would look answered.
  g.finished = reply->isFinished();
  if (!g.finished) reply->abort();
  // With no HTTP answer the attribute is an invalid QVariant, so the status becomes 0.
  g.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  g.error = reply->error();
  if (g.finished) g.body = reply->readAll();
  reply->deleteLater();
  return g;
}

TEST(FakeBackend, FilesAnswerInTheirModes) {
  FakeBackend backend;
  ASSERT_TRUE(backend.listening());
  QNetworkAccessManager net;
  const QByteArray bytes = "PNG-bytes-of-a-test-asset";
  using Mode = FakeBackend::CdnMode;
  // The sizes follow from the 25 bytes above: one extra byte means 26, and oversize must pass
  // 65536 + 50 = 65586.
  struct Case {
    const char* name;
    Mode mode;
    int status;
    std::function<bool(const QByteArray&)> body_ok;
  } cases[] = {
      {"ok", Mode::OK, 200, [&](const QByteArray& b) { return b == bytes; }},
      {"one byte extra", Mode::ONE_BYTE_EXTRA, 200, [&](const QByteArray& b) { return b.size() == bytes.size() + 1; }},
      {"wrong bytes", Mode::WRONG_BYTES, 200,
       [&](const QByteArray& b) { return b.size() == bytes.size() && b != bytes; }},
      {"404", Mode::NOT_FOUND, 404, [](const QByteArray&) { return true; }},
      {"oversize", Mode::OVERSIZE, 200, [&](const QByteArray& b) { return b.size() > 65536 + 2 * bytes.size(); }},
  };
  const QString sha = backend.add_file(bytes);
  EXPECT_EQ(sha.size(), 64);
  for (const Case& c : cases) {
    // Replaces the mode of the same stored file, so one URL gives each answer in turn.
    backend.set_mode(sha, c.mode);
    const Got g = get(net, backend.url() + "/cdn/" + sha + ".png");
    ASSERT_TRUE(g.finished) << c.name;
    EXPECT_EQ(g.status, c.status) << c.name;
    EXPECT_TRUE(c.body_ok(g.body)) << c.name;
  }
  backend.set_mode(sha, Mode::STALL);
  // The reply never finishes, so the wait is cut to 300 ms instead of spending the default five
  // seconds.
  EXPECT_FALSE(get(net, backend.url() + "/cdn/" + sha + ".png", 300).finished);
  // A key of the right length that was not added, so the 404 comes from the lookup and not from a
  // mode.
  EXPECT_EQ(get(net, backend.url() + "/cdn/" + QString(64, 'a') + ".png").status, 404);
}

TEST(FakeBackend, ScriptsRecordsTruncatesAndResets) {
  FakeBackend backend;
  QNetworkAccessManager net;
  backend.script_sequence("/api/client/launch", {FakeBackend::Reply::text("first"), FakeBackend::Reply::text("last")});
  EXPECT_EQ(get(net, backend.url() + "/api/client/launch?b=2&a=1").body, "first");
  EXPECT_EQ(get(net, backend.url() + "/api/client/launch").body, "last");
  EXPECT_EQ(get(net, backend.url() + "/api/client/launch").body, "last") << "the last reply stays";
  const FakeBackend::Request first = backend.requests().front();
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.path, "/api/client/launch");
  // The pairs keep the order of the URL, b before a; sorting them would fail here.
  EXPECT_EQ(first.query, (QList<std::pair<QString, QString>>{{"b", "2"}, {"a", "1"}}));
  // Sent as X-Probe and looked up in lower case, as header names ignore case.
  EXPECT_EQ(first.header("x-probe"), "1");

  FakeBackend::Reply cut = FakeBackend::Reply::text("0123456789");
  // Only 4 of the 10 characters are to go out, and the client must report an error instead of
  // taking the short body as whole.
  cut.truncate_at = 4;
  backend.script("/cut", cut);
  const Got truncated = get(net, backend.url() + "/cut");
  EXPECT_NE(truncated.error, QNetworkReply::NoError);
  FakeBackend::Reply reset;
  reset.reset = true;
  backend.script("/reset", reset);
  const Got dropped = get(net, backend.url() + "/reset");
  // Needed beside the error check: a timed-out request also carries an error, from the abort() in
  // get(), but has finished false.
  EXPECT_TRUE(dropped.finished);
  EXPECT_NE(dropped.error, QNetworkReply::NoError);

  // The server paths want the key.
  backend.set_server_key("k");
  backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{}}});
  // get() sends no key, so the answer is 403 even though a bootstrap is being served.
  EXPECT_EQ(get(net, backend.url() + FakeBackend::SERVER_BOOTSTRAP).status, 403);
}

}  // namespace
}  // namespace zbk::test
