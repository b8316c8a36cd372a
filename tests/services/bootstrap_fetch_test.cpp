// The bootstrap fetch, the report queue, the test device and the preview
// page, against the web back end's stand-in on a stepped clock.
#include "services/app_version.h"
#include "sync_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

class BootstrapFetchTest : public SyncFixture {
 protected:
  // A whole bootstrap reply with a config envelope of one changed value and an empty catalogue.
  // Tests vary the version to get a new config, or the source to get a new catalogue.
  QJsonObject published(const QString& version, const QString& source = "s1") {
    return QJsonObject{
        {"config", envelope(QJsonObject{{"ui.chat.bubble_seconds", 4}}, version)},
        {"catalog",
         QJsonObject{{"version", 1}, {"policy", "ADMIN_ONLY_V1"}, {"source", source}, {"items", QJsonArray{}}}},
    };
  }
};

TEST_F(BootstrapFetchTest, TheQueryHoldsItsKeysInOrderUriEncoded) {
  make_sync();
  // The space and the ampersand are there to break a query that joins its values unencoded.
  settings->set_value("country", "PT & BR");
  settings->set_value("first_open_unix", 1767225600);
  serve(QJsonObject{});
  ASSERT_TRUE(fetch());
  const FakeBackend::Request r = backend.requests_to(BOOTSTRAP).front();
  QStringList keys;
  // The query is a list of pairs, so the order on the wire can be compared here. The hash below
  // loses that order and serves only to look values up by name.
  for (const auto& [k, v] : r.query) keys << k;
  EXPECT_EQ(keys, (QStringList{"install_id", "app_version", "schema_version", "config_version", "catalog_version",
                               "caps", "platform", "country", "first_open"}));
  const QHash<QString, QString> q = [&] {
    QHash<QString, QString> h;
    for (const auto& [k, v] : r.query) h.insert(k, v);
    return h;
  }();
  EXPECT_EQ(q["install_id"], "abcd1234efgh5678");
  EXPECT_EQ(q["app_version"], zbk::app_version());
  // Nothing has been taken from the server yet, so the built-in config's name and catalogue 0 are
  // reported.
  EXPECT_EQ(q["config_version"], "default");
  EXPECT_EQ(q["catalog_version"], "0");
  EXPECT_EQ(q["country"], "PT & BR");
  EXPECT_EQ(q["first_open"], "1767225600");
  EXPECT_TRUE(q["caps"].startsWith("CONFIG_V1,LAYOUT_V1,"));
  // The raw text: encoded values, so "&" and spaces do not split the query.
  EXPECT_TRUE(config->bootstrap_query().contains("country=PT%20%26%20BR&first_open=1767225600"));
  EXPECT_EQ(r.header("Accept"), "application/json");
  // The condition is sent only once a reply has left a tag, so the first request asks for a full
  // body.
  EXPECT_TRUE(r.header("If-None-Match").isEmpty());
}

TEST_F(BootstrapFetchTest, AWeakTagGoesBackWithoutItsPrefixAnd304OffersThePending) {
  make_sync();
  // The spaces around the tag and its weak prefix are both to be stripped; the quotes belong to
  // the tag and stay.
  serve(published("2"), {{"ETag", "  W/\"v2\"  "}});
  ASSERT_TRUE(fetch());
  EXPECT_EQ(config->etag(), "\"v2\"");
  // The end of the fetch is not the end of the change: the received set is a candidate first and
  // is applied in later steps. The version is read only when no candidate is left.
  ASSERT_TRUE(run_until([&] { return sync->candidate().isEmpty(); }));
  ASSERT_EQ(config->version(), "2");
  // A set that waits (as after a match) is offered by the 304.
  backend.script(BOOTSTRAP, FakeBackend::Reply::text("", 304));
  // Storing a pending set changes nothing by itself, as the next line checks. It takes the 304,
  // which has no body to ingest, to bring version 5 in.
  config->set_pending(QJsonObject{{"ui.chat.bubble_seconds", 9}}, "5", "production");
  ASSERT_EQ(config->version(), "2");
  ASSERT_TRUE(fetch());
  EXPECT_EQ(backend.requests_to(BOOTSTRAP).back().header("If-None-Match"), "\"v2\"");
  EXPECT_EQ(config->version(), "5");
  EXPECT_EQ(config->i("ui.chat.bubble_seconds"), 9);
  EXPECT_EQ(config->last_error(), "");
}

TEST_F(BootstrapFetchTest, ACorruptBodyForgetsItsTagAndIsReported) {
  make_sync();
  serve(published("2"), {{"ETag", "\"v2\""}});
  ASSERT_TRUE(fetch());
  ASSERT_EQ(config->etag(), "\"v2\"");
  // Cut-off JSON under status 200 and with a new tag, so only the parse can tell that it is bad.
  FakeBackend::Reply bad = FakeBackend::Reply::text("[1, 2", 200);
  bad.headers = {{"ETag", "\"v3\""}};
  backend.script(BOOTSTRAP, bad);
  ASSERT_TRUE(fetch());
  EXPECT_EQ(config->last_error(), "resposta corrompida");
  // Neither tag is kept. If "v3" were, the server could answer the next request with a 304 for a
  // body that was never taken in.
  EXPECT_EQ(config->etag(), "");
  ASSERT_EQ(config->queued_reports().size(), 1);
  EXPECT_EQ(config->queued_reports()[0].kind, "config_invalid");
  EXPECT_EQ(config->queued_reports()[0].detail, (QJsonObject{{"reason", "corrupt_response"}}));
  // The next request asks for a full reply and carries the report.
  serve(published("3"));
  ASSERT_TRUE(fetch());
  EXPECT_TRUE(backend.requests_to(BOOTSTRAP).back().header("If-None-Match").isEmpty());
  // The report travels in a post of its own, started by the next fetch, so it may arrive after the
  // bootstrap reply.
  ASSERT_TRUE(run_until([&] { return backend.count("/api/client/report") == 1; }));
  const QJsonObject posted = QJsonDocument::fromJson(backend.requests_to("/api/client/report")[0].body).object();
  EXPECT_EQ(posted["install_id"], "abcd1234efgh5678");
  EXPECT_EQ(posted["reports"].toArray()[0].toObject()["kind"], "config_invalid");
  EXPECT_EQ(posted["reports"].toArray()[0].toObject()["app_version"], zbk::app_version());
}

TEST_F(BootstrapFetchTest, ReplyBranchesLeaveTheValuesAndSayWhy) {
  make_sync();
  struct Case {
    FakeBackend::Reply reply;
    QString error;
  };
  // The connection drops with no HTTP status, so the message carries a transport number in place
  // of one.
  FakeBackend::Reply reset;
  reset.reset = true;
  const QList<Case> cases{
      {FakeBackend::Reply::text("no", 500), "HTTP 500"},
      {FakeBackend::Reply::text("gone", 404), "HTTP 404"},
      {reset, "sem ligação ao Admin (2)"},
  };
  // The cases share one config: a failed fetch must not keep the next from starting, and the error
  // has to be replaced each time.
  for (const Case& c : cases) {
    backend.script(BOOTSTRAP, c.reply);
    ASSERT_TRUE(fetch());
    EXPECT_EQ(config->last_error(), c.error);
    EXPECT_EQ(config->version(), "default");
  }
}

TEST_F(BootstrapFetchTest, TheSameVersionChannelAndSourceAreNotValidatedAgain) {
  make_sync();
  // Ingested directly, without a request, so only the decision to validate is under test.
  EXPECT_TRUE(config->ingest_bootstrap(published("2")));
  ASSERT_EQ(config->version(), "2");
  // The same version with a body that would fail validation: not looked at.
  QJsonObject same = published("2");
  QJsonObject cfg = same["config"].toObject();
  // The probe: any validation of this envelope would fail on its hash, so a true result and an
  // empty queue show that it was skipped.
  cfg["hash"] = "0000";
  same["config"] = cfg;
  // Matches the source inside published(), which leaves version, channel and source all unchanged.
  content->catalog_source = "s1";
  EXPECT_TRUE(config->ingest_bootstrap(same));
  EXPECT_TRUE(config->queued_reports().isEmpty());
  // A new catalogue source makes the same envelope checked again.
  EXPECT_FALSE(config->ingest_bootstrap(QJsonObject{{"config", cfg}, {"catalog", QJsonObject{{"source", "s2"}}}}));
  EXPECT_EQ(config->last_error(), "config 2 rejeitada: hash incorreto");
  ASSERT_EQ(config->queued_reports().size(), 1);
  EXPECT_EQ(config->queued_reports()[0].detail["version"], "2");
}

TEST_F(BootstrapFetchTest, IngestTakesTimeDeviceAndMinimumVersion) {
  make_sync();
  QStringList statuses, required;
  QObject::connect(config.get(), &GameConfig::device_status_changed, [&](const QString& s) { statuses << s; });
  QObject::connect(config.get(), &GameConfig::update_required, [&](const QString& v) { required << v; });
  QJsonObject cfg = envelope(QJsonObject{{"ui.chat.bubble_seconds", 4}}, "2");
  cfg["minimum_supported_app_version"] = "1.10.0";
  EXPECT_TRUE(config->ingest_bootstrap(QJsonObject{
      {"server_time", clock.unix_time() + 30}, {"device", QJsonObject{{"status", "approved"}}}, {"config", cfg}}));
  // The offset is server time less local time, so a server 30 s ahead gives +30.
  EXPECT_NEAR(config->server_time_offset(), 30.0, 0.01);
  EXPECT_EQ(statuses, QStringList{"approved"});
  EXPECT_EQ(required, QStringList{"1.10.0"});  // this build is older than 1.10.0
  EXPECT_EQ(config->version(), "2");
  EXPECT_TRUE(QFile::exists(config->cache_path()));
  // The same status again says nothing.
  config->ingest_bootstrap(QJsonObject{{"device", QJsonObject{{"status", "approved"}}}});
  EXPECT_EQ(statuses, QStringList{"approved"});
}

TEST_F(BootstrapFetchTest, TheQueueKeepsTheLastFiftyAndEmptiesOnceThePostStarted) {
  make_sync();
  // Numbers 0 to 50 go into a queue of 50. The oldest falls out, which leaves 1 at the front and
  // 50 at the back.
  for (int i = 0; i < 51; ++i) config->report("asset_error", QJsonObject{{"n", i}});
  ASSERT_EQ(config->queued_reports().size(), 50);
  EXPECT_EQ(config->queued_reports().front().detail["n"], 1);
  EXPECT_EQ(config->queued_reports().back().detail["n"], 50);
  serve(QJsonObject{});
  // Called directly and not through the waiting helper, so the queue can be looked at while the
  // post is still under way.
  config->fetch_remote_config();
  EXPECT_TRUE(config->queued_reports().isEmpty());  // started, not yet answered
  ASSERT_TRUE(wait_for([&] { return backend.count("/api/client/report") == 1 && !config->fetching(); }));
  const FakeBackend::Request r = backend.requests_to("/api/client/report")[0];
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(QJsonDocument::fromJson(r.body).object()["reports"].toArray().size(), 50);
}

TEST_F(BootstrapFetchTest, TheCadenceFollowsTheConfiguredIntervalAndErrors) {
  make_sync();
  serve(QJsonObject{});
  config->start_sync();
  ASSERT_TRUE(wait_for([&] { return backend.count(BOOTSTRAP) == 1 && !config->fetching(); }));
  // 15 s by default: nothing at 14 s, a fetch by 15 s.
  for (int i = 0; i < 14 * 4; ++i) frame(0.25);
  EXPECT_EQ(backend.count(BOOTSTRAP), 1);
  for (int i = 0; i < 5; ++i) frame(0.25);
  ASSERT_TRUE(wait_for([&] { return backend.count(BOOTSTRAP) == 2 && !config->fetching(); }));
  // The menu asks again only after 10 s since the last fetch.
  config->on_menu();
  EXPECT_EQ(backend.count(BOOTSTRAP), 2);
  // Moves the clock without running a frame, so the regular fetch cannot start and the third
  // request is the menu's alone.
  clock.advance_ms(11000);
  config->on_menu();
  ASSERT_TRUE(wait_for([&] { return backend.count(BOOTSTRAP) == 3 && !config->fetching(); }));
  // Back in the foreground: a fetch on the next frame.
  config->came_to_foreground();
  EXPECT_EQ(backend.count(BOOTSTRAP), 3);
  frame();
  EXPECT_TRUE(config->fetching());
}

TEST_F(BootstrapFetchTest, TheTestDeviceReplyAndItsFailure) {
  make_sync();
  backend.script("/api/client/test-device", FakeBackend::Reply::json(QJsonObject{{"status", "approved"}}));
  bool done = false, ok = false;
  QString text;
  config->request_test_device("Bancada", [&](bool o, const QString& t) {
    done = true;
    ok = o;
    text = t;
  });
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "approved");
  EXPECT_EQ(config->device_status(), "approved");
  const QJsonObject body = QJsonDocument::fromJson(backend.requests_to("/api/client/test-device")[0].body).object();
  EXPECT_EQ(body["name"], "Bancada");
  EXPECT_EQ(body["install_id"], "abcd1234efgh5678");
  EXPECT_EQ(body["app_version"], zbk::app_version());

  backend.script("/api/client/test-device", FakeBackend::Reply::text("no", 403));
  // Without this reset the wait below would return at once on the first answer's flag.
  done = false;
  config->request_test_device("Bancada", [&](bool o, const QString& t) {
    done = true;
    ok = o;
    text = t;
  });
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, "Falhou (201/403)");  // the transport's own number, then the status

  // The awaitable form.
  backend.script("/api/client/test-device", FakeBackend::Reply::json(QJsonObject{}));
  QString awaited;
  // The config and the result go in as parameters because a coroutine copies those into its frame.
  // Captures would stay in the lambda object, a temporary that is gone after this statement while
  // the coroutine is still waiting.
  auto task = [](GameConfig* c, QString* out) -> QCoro::Task<void> {
    *out = co_await c->request_test_device_await("Bancada");
  }(config.get(), &awaited);
  ASSERT_TRUE(run_until([&] { return !awaited.isEmpty(); }));
  // A reply that names no status counts as pending.
  EXPECT_EQ(awaited, "pending");
  // The first eight characters of the install id, in capitals and split in the middle:
  // abcd1234efgh5678 becomes ABCD-1234.
  EXPECT_EQ(config->short_device_code(), "ABCD-1234");
  settings->set_value("content_url", "");
  settings->set_value("server_url", "");
  // Here the callback runs inside the call itself: text is read right after it, with no step in
  // between. Callers must be ready for an answer before the function returns.
  config->request_test_device("x", [&](bool o, const QString& t) {
    ok = o;
    text = t;
  });
  EXPECT_EQ(text, "Sem servidor configurado");
}

// ---- the preview page ----

class PreviewPageTest : public ::testing::Test {
 protected:
  // The page is installed before the config is built, because the config decides on preview at
  // construction and hooks its receiver into the page.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    PageBridge::set_instance(&page);
    GameConfigOptions o;
    o.folder = dir.path();
    o.clock = &clock;
    o.preview = GameConfig::page_is_preview(&page);
    config = std::make_unique<GameConfig>(o);
  }
  void TearDown() override {
    // The config goes first, while the page it listens to is still the installed one.
    config.reset();
    PageBridge::set_instance(nullptr);
  }
  // Plays the part of a browser message. The assertion ends only this helper, not the test that
  // called it.
  void send(const QString& origin, const QJsonObject& msg) {
    ASSERT_TRUE(page.receiver);
    page.receiver(origin, QJsonDocument(msg).toJson(QJsonDocument::Compact));
  }

  QTemporaryDir dir;
  ManualClock clock{1000, 1767225600.0};
  TestPage page;
  std::unique_ptr<GameConfig> config;
};

TEST_F(PreviewPageTest, OnlyThePagesOwnOriginIsHeardAndValuesApplyDuringAMatch) {
  ASSERT_TRUE(config->is_preview());
  const QJsonObject good{{"type", "zbk-preview"}, {"values", QJsonObject{{"ui.chat.bubble_seconds", 6}}}};
  send("https://elsewhere.test", good);
  // A foreign origin gets no answer at all, not even an error.
  EXPECT_TRUE(page.posted.isEmpty());
  EXPECT_EQ(config->version(), "default");

  send("https://admin.test",
       QJsonObject{{"type", "zbk-preview"}, {"values", QJsonObject{{"ui.chat.bubble_seconds", "slow"}}}});
  // From its own origin a bad value is answered: "slow" is no number, and the error goes back to
  // the sender's origin, not to everyone.
  ASSERT_EQ(page.posted.size(), 1);
  EXPECT_EQ(page.posted[0].first["type"], "zbk-error");
  EXPECT_EQ(page.posted[0].second, "https://admin.test");
  EXPECT_TRUE(config->last_error().startsWith("preview: "));

  // During a match a fetched set would wait; preview values must show at once, and the version of
  // the set is not what is checked.
  config->set_in_match(true);
  send("https://admin.test", good);
  ASSERT_EQ(page.posted.size(), 2);
  EXPECT_EQ(page.posted[1].first, (QJsonObject{{"type", "zbk-applied"}, {"count", 1}}));
  EXPECT_EQ(config->i("ui.chat.bubble_seconds"), 6);
  EXPECT_EQ(config->source(), "preview");

  QStringList cmds;
  QObject::connect(config.get(), &GameConfig::preview_command,
                   [&](const QString& cmd, const QJsonObject& m) { cmds << cmd + ":" + m["id"].toString(); });
  send("https://admin.test", QJsonObject{{"type", "zbk-cmd"}, {"cmd", "design_select"}, {"id", "x"}});
  page.receiver("https://admin.test", "not json");
  // One entry: the command came through with its message, and the text that is not JSON was
  // dropped without a signal.
  EXPECT_EQ(cmds, QStringList{"design_select:x"});

  // Ready is all the preview says at start; it never fetches.
  config->start_sync();
  EXPECT_EQ(page.posted.last().first, (QJsonObject{{"type", "zbk-ready"}}));
  EXPECT_FALSE(config->sync_enabled());
}

TEST_F(PreviewPageTest, OnlyAPlayPageAskingForThePreviewQualifies) {
  struct Case {
    const char* url;
    bool preview;
  };
  // Both parts are needed, a path under /play/ and preview=1 anywhere in the query. The third case
  // lacks the first and the fourth the second.
  for (const Case& c :
       {Case{"https://a.test/play/?preview=1", true}, Case{"https://a.test/play/x?lang=en&preview=1", true},
        Case{"https://a.test/admin/?preview=1", false}, Case{"https://a.test/play/", false}}) {
    TestPage p;
    p.url = QUrl(QString::fromLatin1(c.url));
    EXPECT_EQ(GameConfig::page_is_preview(&p), c.preview) << c.url;
  }
  EXPECT_FALSE(GameConfig::page_is_preview(nullptr));  // desktop: no page at all
}

}  // namespace
