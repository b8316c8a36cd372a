// The HTTP layer against the web back end's stand-in: what a request carries,
// the whole-request time-out on the injected clock, and the body limit.
#include "services/web_backend.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "core/clock.h"
#include "support/fake_backend.h"

using namespace zbk;
using zbk::test::FakeBackend;

namespace {

// No application loop is running, so network events arrive only while this pumps them. Its limit
// of 10 seconds is real time, apart from the manual clock, and it returns false then so that a
// test fails instead of hanging.
bool pump_until(const std::function<bool()>& done, WebBackend* web = nullptr) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Request time-outs are noticed in tick(), not by the event loop, so waiting without web never
    // ends a request by time-out.
    if (web) web->tick();
  }
  return true;
}

// A coroutine's arguments live in its frame; a capturing lambda's would not.
QCoro::Task<> fetch_into(WebBackend* web, QString url, std::optional<WebReply>* out) {
  *out = co_await web->get_json(url);
}

class WebBackendTest : public ::testing::Test {
 protected:
  ManualClock clock;
  FakeBackend backend{&clock};
  WebBackend web{&clock};
};

TEST_F(WebBackendTest, JsonRequestsCarryTheirHeadersAndBody) {
  backend.script("/api/client/test-device", FakeBackend::Reply::json({{"status", "pending"}}));
  std::optional<WebReply> got;
  // The callback writes to a local by reference, so the wait below has to succeed before the test
  // leaves this scope.
  ASSERT_TRUE(web.post(backend.url() + WebBackend::TEST_DEVICE_PATH, {{"install_id", "abc"}}, 10000,
                       [&](const WebReply& r) { got = r; }));
  ASSERT_TRUE(pump_until([&] { return got.has_value(); }));
  EXPECT_TRUE(got->ok());
  QJsonObject body;
  ASSERT_TRUE(got->object(&body));
  EXPECT_EQ(body.value("status").toString(), "pending");
  EXPECT_EQ(got->header("content-type"), "application/json");
  const auto sent = backend.requests_to("/api/client/test-device");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object().value("install_id").toString(), "abc");

  // The awaitable form, with its query in order and a status that is not 200.
  backend.script("/api/client/app", FakeBackend::Reply::json({{"available", false}}, 503));
  std::optional<WebReply> awaited;
  auto task = fetch_into(&web, backend.url() + "/api/client/app?v=1.2.0&b=2", &awaited);
  ASSERT_TRUE(pump_until([&] { return awaited.has_value(); }));
  // A 503 is a finished request with a status and a body, so the reply arrives as usual and only
  // ok() is false.
  EXPECT_EQ(awaited->status, 503);
  EXPECT_FALSE(awaited->ok());
  const auto asked = backend.requests_to("/api/client/app");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].header("Accept"), "application/json");
  // The query is compared as a list of pairs, which also fixes the order of the parameters.
  EXPECT_EQ(asked[0].query, (QList<std::pair<QString, QString>>{{"v", "1.2.0"}, {"b", "2"}}));
}

TEST_F(WebBackendTest, AStalledRequestEndsAtItsOwnTimeOut) {
  FakeBackend::Reply stall = FakeBackend::Reply::json({});
  stall.stall = true;
  backend.script("/api/client/launch", stall);
  std::optional<WebReply> got;
  ASSERT_TRUE(web.get(backend.url() + WebBackend::LAUNCH_PATH, {}, 10000, [&](const WebReply& r) { got = r; }));
  ASSERT_TRUE(pump_until([&] { return backend.count("/api/client/launch") == 1; }));
  // At 9999 ms the request must still be open; one more millisecond reaches 10000 exactly and ends
  // it, so the limit itself already counts as late.
  clock.advance_ms(9999);
  web.tick();
  EXPECT_FALSE(got.has_value());
  clock.advance_ms(1);
  web.tick();
  // No events are pumped after the tick, so the callback must have run inside tick() itself.
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->timed_out);
  EXPECT_NE(got->error, 0);
  EXPECT_EQ(web.active(), 0);
}

// The limit is inclusive: 4000 bytes pass a limit of 4000, while 9000 fail one of 8000. A limit of
// -1 means none, and a written of -1 leaves the exact file size unchecked.
TEST_F(WebBackendTest, DownloadsStopAtTheBodyLimit) {
  QTemporaryDir dir;
  const QByteArray bytes(4000, 'k');
  const QString ok = backend.add_file(bytes);
  const QString over = backend.add_file(QByteArray(100, 'o'), FakeBackend::CdnMode::OVERSIZE);
  backend.script("/big", FakeBackend::Reply::text(QByteArray(9000, 'l')));
  // No Content-Length: only the bytes received can tell.
  FakeBackend::Reply unannounced = FakeBackend::Reply::text(QByteArray(300000, 'u'));
  unannounced.no_length = true;
  backend.script("/unannounced", unannounced);
  struct Run {
    QString url;
    qint64 limit;
    bool too_large;
    qint64 written;
  } runs[] = {
      {backend.url() + "/cdn/" + ok + ".png", 4000, false, 4000},
      {backend.url() + "/cdn/" + over + ".png", 65536, true, -1},
      {backend.url() + "/big", 8000, true, -1},
      {backend.url() + "/big", -1, false, 9000},
      {backend.url() + "/unannounced", 100000, true, -1},
      {backend.url() + "/unannounced", -1, false, 300000},
  };
  for (const Run& r : runs) {
    // Each run reuses the same path, so the exact sizes also show that a download replaces what an
    // earlier one left there.
    const QString path = dir.filePath("f.part");
    std::optional<WebReply> got;
    ASSERT_TRUE(web.download(r.url, path, 30000, r.limit, [&](const WebReply& w) { got = w; }));
    ASSERT_TRUE(pump_until([&] { return got.has_value(); }));
    EXPECT_EQ(got->too_large, r.too_large) << r.url.toStdString();
    EXPECT_EQ(got->ok(), !r.too_large);
    if (r.written >= 0) {
      EXPECT_EQ(QFile(path).size(), r.written);
    }
    if (r.too_large) {
      // A stopped download may leave a partial file, but never more than the limit. A file that is
      // not there has size 0 and passes as well.
      EXPECT_LE(QFile(path).size(), r.limit);
    }
  }
}

// A request that cannot start is reported by the null return alone, at once; the callback is null
// here and could not be told. The cases are an empty address, a scheme that is not HTTP and a
// target file whose folder does not exist.
TEST_F(WebBackendTest, UnstartableRequestsSayNull) {
  EXPECT_EQ(web.get("", {}, 1000, nullptr), nullptr);
  EXPECT_EQ(web.get("ftp://127.0.0.1/x", {}, 1000, nullptr), nullptr);
  EXPECT_EQ(web.download(backend.url() + "/x", "/nonexistent-folder/x.part", 1000, -1, nullptr), nullptr);
}

}  // namespace
