// Textures at the level of detail each draw needs: cached files made by the
// tests, a stepped clock and a real memory budget; decodes run on the worker
// pool (the frames poll until it reports them), inline in the web build.
#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>

#include "runtime/node_2d.h"
#include "services/client_metrics.h"
#include "services/content_fixture.h"
#include "services/resource_budget.h"

using namespace zbk;
using namespace zbk::test;

namespace {

QByteArray png(int w, int h, QColor c = QColor(200, 40, 40)) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(c);
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  image.save(&b, "png");
  return b.data();
}

class TextureTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    ResourceBudgetOptions bo;
    bo.build = BuildInfo::development();
    bo.clock = &clock;
    real_budget = std::make_unique<ResourceBudget>(bo);
    budget = real_budget.get();
    ClientMetricsOptions mo;
    mo.folder = dir.path();
    mo.build = BuildInfo::development();
    mo.clock = &clock;
    mo.log = [](const QString&) {};
    real_metrics = std::make_unique<ClientMetrics>(mo);
    metrics = real_metrics.get();
  }
  void TearDown() override {
    ContentFixture::TearDown();
    real_metrics.reset();
    real_budget.reset();
  }
  // A cached asset: its file and index entry, written before the service starts.
  QJsonObject cache(const QByteArray& bytes, const QString& ext = "png") {
    const QString id = sha256(bytes);
    write(QString(RemoteContent::ASSET_FOLDER) + "/" + id + "." + ext, bytes);
    index.insert(id, QJsonObject{{"ext", ext}, {"bytes", bytes.size()}, {"last_used", 1.0}});
    write(RemoteContent::INDEX_FILE, index);
    return QJsonObject{{"id", id}, {"ext", ext}};
  }
  static QString key(const QJsonObject& ref, int edge) { return RemoteContent::lod_key(ref["id"].toString(), edge); }
  // Asks for the level until it is held.
  rt::Texture sized(const QJsonObject& ref, int px, bool preserve = false) {
    rt::Texture t;
    pump_until([&] {
      t = content->get_sized(ref, px, QString(), 2048, preserve);
      return !t.is_null() && content->_load_queue.isEmpty() && content->_loading.isEmpty();
    });
    return t;
  }
  bool idle() const { return content->_load_queue.isEmpty() && content->_loading.isEmpty(); }
  QStringList queued_keys() const {
    QStringList out;
    for (const QJsonObject& e : content->_load_queue) out << e["id"].toString();
    return out;
  }
  void pressure() {
    budget->memory_warning();
    ASSERT_TRUE(budget->pressure());
  }
  QList<QJsonObject> samples(const QString& kind) const {
    QList<QJsonObject> out;
    for (const QJsonObject& s : metrics->samples())
      if (s["kind"].toString() == kind) out << s;
    return out;
  }

  std::unique_ptr<ResourceBudget> real_budget;
  std::unique_ptr<ClientMetrics> real_metrics;
  QJsonObject index;
};

TEST_F(TextureTest, KeysAndBuckets) {
  EXPECT_EQ(RemoteContent::lod_key("ab", 512), "ab|lod512");
  struct Case {
    int pixels, maximum, bucket;
  };
  for (const Case& c : {Case{0, 2048, 128}, Case{-5, 2048, 128}, Case{128, 2048, 128}, Case{129, 2048, 256},
                        Case{1000, 2048, 1024}, Case{3000, 2048, 2048}, Case{3000, 4096, 4096}, Case{9000, 4096, 4096},
                        Case{300, 256, 256}, Case{100, 100, 128}, Case{900, 600, 1024}})
    EXPECT_EQ(RemoteContent::resolution_bucket(c.pixels, c.maximum), c.bucket) << c.pixels << " / " << c.maximum;
}

TEST_F(TextureTest, ASmallImageIsHeldUnderTheEdgeItReallyHas) {
  const QJsonObject ref = cache(png(300, 200));
  make();
  EXPECT_TRUE(content->get_sized(ref, 1024).is_null());
  EXPECT_EQ(queued_keys(), QStringList{key(ref, 1024)});
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  EXPECT_TRUE(content->is_held(key(ref, 512)));
  EXPECT_FALSE(content->is_held(key(ref, 1024)));
  EXPECT_EQ(content->learned_size(ref["id"].toString()), QSize(300, 200));
  EXPECT_TRUE(ready.contains(key(ref, 512)));
  // Asked again, the learned size leads straight to it.
  const rt::Texture t = content->get_sized(ref, 1024);
  ASSERT_FALSE(t.is_null());
  EXPECT_EQ(t.size(), QSize(300, 200));
  EXPECT_EQ(t.mark("adaptive_ref").toJsonObject(), ref);
  EXPECT_TRUE(budget->has("remote:" + key(ref, 512)));
  EXPECT_DOUBLE_EQ(content->texture_memory_mb(), 300.0 * 200 * 4 / 1048576.0);
  const auto loads = samples("asset_load");
  ASSERT_EQ(loads.size(), 1);
  EXPECT_FALSE(loads[0]["prepared_reused"].toBool());
  EXPECT_TRUE(loads[0].contains("duration_ms"));
  EXPECT_EQ(loads[0]["queued"].toInt(), 0);
}

TEST_F(TextureTest, PressureHalvesTheLevelUnlessResolutionIsPreserved) {
  const QJsonObject ref = cache(png(2000, 1500));
  make();
  pressure();
  content->get_sized(ref, 1024);
  content->get_sized(ref, 1024, QString(), 2048, true);
  EXPECT_EQ(queued_keys(), (QStringList{key(ref, 512), key(ref, 1024)}));
  EXPECT_EQ(content->_load_queue[0]["dimension"].toInt(), 512);
  EXPECT_EQ(content->_load_queue[0]["source_id"].toString(), ref["id"].toString());
}

TEST_F(TextureTest, WhileALevelLoadsANearbyHeldLevelIsDrawn) {
  const QJsonObject a = cache(png(2000, 1500));
  const QJsonObject b = cache(png(2000, 1500, Qt::blue));
  make();
  const rt::Texture a256 = sized(a, 256);
  ASSERT_EQ(a256.size(), QSize(256, 192));
  const rt::Texture b1024 = sized(b, 1024);
  ASSERT_EQ(b1024.size(), QSize(1024, 768));
  // A smaller held level first.
  EXPECT_TRUE(content->get_sized(a, 512).same(a256));
  EXPECT_TRUE(queued_keys().contains(key(a, 512)));
  // Only a larger one held: drawn while memory allows it.
  EXPECT_TRUE(content->get_sized(b, 512).same(b1024));
  // Under pressure a larger level is not drawn in its place.
  pressure();
  const rt::Texture kept = sized(b, 1024, true);
  ASSERT_EQ(kept.size(), QSize(1024, 768));
  EXPECT_TRUE(content->get_sized(b, 512).is_null());
  EXPECT_TRUE(queued_keys().contains(key(b, 256)));
}

TEST_F(TextureTest, ForDrawFollowsTheDrawnSizeAndTheItemsMarks) {
  const QJsonObject ref = cache(png(2500, 2500));
  make();
  const rt::Texture t = sized(ref, 128);
  ASSERT_EQ(t.size(), QSize(128, 128));
  EXPECT_FALSE(budget->pressure());
  rt::Node2D item;
  item.set_scale(QSizeF(2.0, 2.0));
  struct Case {
    const char* name;
    QSizeF dims;
    QSize cells;
    bool thumbnail, full, pressure;
    int dimension;  // of the load it queues
  };
  const QList<Case> cases = {
      {"drawn size", {300, 100}, {1, 1}, false, false, false, 1024},
      {"content thumbnail", {800, 800}, {1, 1}, true, false, false, 256},
      {"thumbnail, full resolution asked", {800, 800}, {1, 1}, true, true, false, 256},
      {"sprite sheet cells", {600, 600}, {4, 4}, false, false, false, 4096},
      {"full resolution preview", {150, 150}, {1, 1}, false, true, false, 1024},
      {"pressure", {300, 100}, {1, 1}, false, false, true, 512},
      {"pressure, full resolution preview", {150, 150}, {1, 1}, false, true, true, 1024},
  };
  for (const Case& c : cases) {
    make();                                             // a fresh service: nothing queued, waiting or backing off
    if (c.pressure && !budget->pressure()) pressure();  // the pressure cases come last
    const rt::Texture held = sized(ref, 128);
    ASSERT_FALSE(held.is_null()) << c.name;
    if (c.thumbnail)
      item.set_meta("content_thumbnail", true);
    else
      item.remove_meta("content_thumbnail");
    item.set_meta("full_resolution_preview", c.full);
    const rt::Texture drawn = content->for_draw(held, item, c.dims, c.cells);
    EXPECT_TRUE(drawn.same(held)) << c.name;  // the held 128 level meanwhile
    ASSERT_EQ(content->_load_queue.size(), 1) << c.name;
    EXPECT_EQ(content->_load_queue[0]["dimension"].toInt(), c.dimension) << c.name;
  }
  // A texture the service did not make is drawn as it is.
  const rt::Texture plain(QImage(4, 4, QImage::Format_ARGB32));
  EXPECT_TRUE(content->for_draw(plain, item, {500, 500}).same(plain));
  EXPECT_EQ(RemoteContent::draw_pixels(item, {30, 10}), QSizeF(60, 20));
}

TEST_F(TextureTest, ABudgetRefusalBacksOffAndAsksForHalfTheSize) {
  const QJsonObject ref = cache(png(2000, 1500));
  make();
  ASSERT_FALSE(sized(ref, 128).is_null());  // the source size is learned
  // Memory the budget cannot release.
  auto filler = std::make_shared<int>(0);
  budget->track("filler", filler, budget->limit_bytes() - 128 * 1024, nullptr);
  content->get_sized(ref, 1024);
  ASSERT_EQ(queued_keys(), QStringList{key(ref, 1024)});
  frames(1);
  EXPECT_EQ(content->backoff_until(key(ref, 1024)), clock.monotonic_ms() + 3000);
  EXPECT_EQ(queued_keys(), QStringList{key(ref, 512)});
  // The halves follow, each refused, down to 128, which is held already.
  frames(3);
  EXPECT_GT(content->backoff_until(key(ref, 512)), clock.monotonic_ms());
  EXPECT_GT(content->backoff_until(key(ref, 256)), clock.monotonic_ms());
  EXPECT_TRUE(idle());
  // Not queued again while backing off; queued once it has passed.
  content->get_sized(ref, 1024);
  EXPECT_TRUE(content->_load_queue.isEmpty());
  clock.advance_ms(3000);
  content->get_sized(ref, 1024);
  EXPECT_EQ(queued_keys(), QStringList{key(ref, 1024)});
}

TEST_F(TextureTest, ADecodeFailureBacksOffForFiveSeconds) {
  const QJsonObject ref = cache("not a picture at all");
  make();
  content->get_sized(ref, 256);
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed[0], (std::pair<QString, QString>{key(ref, 256), "decode_decode"}));
  EXPECT_EQ(content->backoff_until(key(ref, 256)), clock.monotonic_ms() + 5000);
  EXPECT_TRUE(content->is_cached(ref["id"].toString()));  // only "hash" evicts
  clock.advance_ms(4999);
  content->get_sized(ref, 256);
  EXPECT_TRUE(content->_load_queue.isEmpty());
  clock.advance_ms(1);
  content->get_sized(ref, 256);
  EXPECT_EQ(content->_load_queue.size(), 1);
}

TEST_F(TextureTest, OneLoadStartsPerFrameAndTheQueueStopsAt48) {
  const QJsonObject ref = cache(png(64, 64));
  make();
  for (int i = 0; i < 60; ++i) {
    QJsonObject e{
        {"id", ref["id"].toString() + "|lodtest" + QString::number(i)}, {"source_id", ref["id"]}, {"dimension", 0}};
    content->load_asset(e);
    content->load_asset(e);  // a waiting key is not queued twice
  }
  EXPECT_EQ(content->_load_queue.size(), RemoteContent::LOAD_QUEUE_LIMIT);
  qsizetype before = content->_load_queue.size();
  int steps = 0;
  while (!idle() && steps < 100000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    content->tick(1.0 / 60.0);
    ASSERT_GE(content->_load_queue.size(), before - 1);
    before = content->_load_queue.size();
    steps += 1;
  }
  EXPECT_TRUE(idle());
  EXPECT_EQ(samples("asset_load").size(), 48);
}

TEST_F(TextureTest, APreviewJumpsTheQueueAndTheWarmupCanMoveASourceForward) {
  const QJsonObject a = cache(png(100, 100));
  const QJsonObject b = cache(png(600, 400, Qt::green));
  const QJsonObject c = cache(png(50, 50, Qt::black));
  make();
  content->get_sized(a, 512);
  content->get_sized(b, 512);
  content->get_sized(c, 512);
  EXPECT_TRUE(content->move_to_front(c["id"].toString()));
  EXPECT_EQ(queued_keys().first(), key(c, 512));
  EXPECT_FALSE(content->move_to_front(sha256("nothing")));
  content->load_preview(b);
  EXPECT_EQ(queued_keys().first(), key(b, 256));
  EXPECT_TRUE(content->_load_queue.first()["preview"].toBool());
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  // The preview left its prepared copy; a fresh service primes it at once.
  EXPECT_TRUE(content->is_held(key(b, 256)));
  make();
  const rt::Texture primed = content->prime_thumbnail(b);
  ASSERT_FALSE(primed.is_null());
  EXPECT_EQ(primed.size(), QSize(256, 171));
  EXPECT_TRUE(content->is_held(key(b, 256)));
  EXPECT_TRUE(content->prime_thumbnail(a).is_null());  // no 256 decode of it ran
}

TEST_F(TextureTest, ThePreparedCopyServesTheNextStartsThumbnail) {
  const QJsonObject ref = cache(png(900, 600));
  make();
  ASSERT_EQ(sized(ref, 256).size(), QSize(256, 171));
  make();
  ASSERT_EQ(sized(ref, 256).size(), QSize(256, 171));
  const auto loads = samples("asset_load");
  ASSERT_EQ(loads.size(), 2);
  EXPECT_FALSE(loads[0]["prepared_reused"].toBool());
  EXPECT_TRUE(loads[1]["prepared_reused"].toBool());
  EXPECT_EQ(content->learned_size(ref["id"].toString()), QSize(900, 600));
}

TEST_F(TextureTest, SoundsAreHeldAndRegisteredAsAudio) {
  QFile f(QStringLiteral(ZBK_BINARY_DIR "/test_fixtures/tone.ogg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject ref = cache(f.readAll(), "ogg");
  make();
  EXPECT_FALSE(content->get_or_fetch(ref, "SOUND_PACK"));
  ContentResource r;
  ASSERT_TRUE(pump_until([&] { return bool(r = content->get_or_fetch(ref, "SOUND_PACK")); }));
  ASSERT_TRUE(r.sound);
  EXPECT_TRUE(budget->has("audio:" + ref["id"].toString()));
}

TEST_F(TextureTest, TrimsKeepWhatWasJustUsed) {
  const QJsonObject a = cache(png(1000, 1000));
  const QJsonObject b = cache(png(1000, 1000, Qt::blue));
  make();
  ASSERT_FALSE(sized(a, 1024).is_null());
  clock.advance_ms(2500);
  ASSERT_FALSE(sized(b, 1024).is_null());
  const double each = 1000.0 * 1000 * 4 / 1048576.0;
  content->trim_textures(each * 1.5);
  EXPECT_FALSE(content->is_held(key(a, 1024)));
  EXPECT_TRUE(content->is_held(key(b, 1024)));  // used in the last 2 s
  content->memory_warning();
  EXPECT_TRUE(content->is_held(key(b, 1024)));
  clock.advance_ms(2000);
  content->memory_warning();
  EXPECT_DOUBLE_EQ(content->texture_memory_mb(), 0.0);
}

TEST_F(TextureTest, TheBudgetCanReleaseAHeldTexture) {
  const QJsonObject ref = cache(png(500, 500));
  make();
  ASSERT_FALSE(sized(ref, 512).is_null());
  clock.advance_ms(3000);
  budget->trim(0, true);
  EXPECT_FALSE(content->is_held(key(ref, 512)));
}

class TextureStoreTest : public TextureTest {
 protected:
  QJsonObject serve(const QByteArray& bytes) {
    const QString id = backend.add_file(bytes, FakeBackend::CdnMode::OK);
    return QJsonObject{{"id", id}, {"ext", "png"}, {"url", "/cdn/" + id + ".png"}, {"bytes", bytes.size()}};
  }
  FakeBackend backend{&clock};
};

TEST_F(TextureStoreTest, ACorruptedCachedFileIsEvictedAndDownloadedAgain) {
  const QByteArray bytes = png(120, 80);
  const QJsonObject ref = serve(bytes);
  make();
  settings->set_value("content_url", backend.url());
  // Downloaded, decoded, then damaged on disk.
  ASSERT_TRUE(pump_until([&] { return !content->get_sized(ref, 256).is_null(); }));
  const QString path = content->_path(ref["id"].toString(), "png");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("damaged");
  f.close();
  make();
  settings->set_value("content_url", backend.url());
  content->get_sized(ref, 256);
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  EXPECT_EQ(failed.last().second, "decode_hash");
  EXPECT_FALSE(content->index.contains(ref["id"].toString()));
  // Once the back-off has passed, the next request downloads it again and decodes the good file.
  clock.advance_ms(RemoteContent::FAILURE_BACKOFF_MS);
  rt::Texture t;
  ASSERT_TRUE(pump_until([&] { return !(t = content->get_sized(ref, 256)).is_null(); }));
  EXPECT_EQ(t.size(), QSize(120, 80));
}

TEST_F(TextureStoreTest, AThumbnailNotYetDownloadedStartsItsDownloadAtPreviewPriority) {
  const QJsonObject ref = serve(png(300, 200));
  make();
  settings->set_value("content_url", backend.url());
  EXPECT_TRUE(content->prime_thumbnail(ref).is_null());
  EXPECT_EQ(content->active_downloads() + content->queue().size(), 1);
  // Downloaded and decoded once at 256: the next start primes it at once.
  ASSERT_TRUE(pump_until([&] { return !content->get_sized(ref, 256).is_null(); }));
  make();
  EXPECT_EQ(content->prime_thumbnail(ref).size(), QSize(256, 171));
}

TEST_F(TextureTest, WithoutBackgroundLoadingEveryLoadRunsAtOnce) {
  background_loading = false;
  const QJsonObject good = cache(png(3000, 1000));
  const QJsonObject bad = cache("damaged");
  make();
  EXPECT_FALSE(content->background_loading());
  const rt::Texture t = content->get_sized(good, 256);
  ASSERT_FALSE(t.is_null());
  EXPECT_EQ(t.size(), QSize(2048, 683));  // the full decode, at most 2048 px
  EXPECT_TRUE(content->is_held(good["id"].toString()));
  EXPECT_TRUE(budget->has("remote:" + good["id"].toString()));
  EXPECT_TRUE(content->_load_queue.isEmpty());
  // A file whose bytes are not an image.
  EXPECT_FALSE(content->get_or_fetch(bad));
  EXPECT_EQ(failed.last().second, QString::fromUtf8("não foi possível descodificar"));
  EXPECT_FALSE(content->index.contains(bad["id"].toString()));
  // A file altered after it was named.
  const QJsonObject altered = cache(png(10, 10));
  make();
  write(QString(RemoteContent::ASSET_FOLDER) + "/" + altered["id"].toString() + ".png", png(11, 11));
  EXPECT_FALSE(content->get_or_fetch(altered));
  EXPECT_EQ(failed.last().second, "ficheiro em cache corrompido");
}

TEST_F(TextureTest, TheWebBuildDecodesInlineAtMostEvery120Ms) {
  BuildInfo web = BuildInfo::development();
  web.web = true;
  const QJsonObject a = cache(png(3000, 300));
  const QJsonObject b = cache(png(40, 40));
  make(web);
  content->load_asset(a);
  content->load_asset(b);
  frames(1);  // decoded within the frame, at no more than 1024 px
  ASSERT_TRUE(content->is_held(a["id"].toString()) || content->is_held(key(a, 1024)));
  EXPECT_EQ(content->_load_queue.size(), 1);
  frames(3);
  EXPECT_EQ(content->_load_queue.size(), 1);
  clock.advance_ms(119);
  frames(1);
  EXPECT_EQ(content->_load_queue.size(), 1);
  clock.advance_ms(1);
  frames(1);
  EXPECT_TRUE(idle());
  EXPECT_TRUE(content->is_held(b["id"].toString()));
}

TEST_F(TextureTest, TheDesignLayerLoadsThroughTheTexturePath) {
  const QJsonObject ref = cache(png(800, 400));
  make();
  DesignAssets* design = content.get();
  EXPECT_TRUE(design->get_or_fetch(ref, "UI_IMAGE", QSizeF(200, 100)).isNull());
  QImage image;
  ASSERT_TRUE(pump_until([&] { return !(image = design->get_or_fetch(ref, "UI_IMAGE", QSizeF(200, 100))).isNull(); }));
  EXPECT_EQ(image.size(), QSize(256, 128));
}

}  // namespace
