// The asset store against the web back end's stand-in: queue order, refusals,
// verification, retry pacing, the transfer cap, the index and eviction.
#include <QJsonArray>

#include "services/content_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

class AssetStoreTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    ASSERT_TRUE(backend.listening());
  }
  void make_online(const BuildInfo& build = BuildInfo::development()) {
    make(build);
    settings->set_value("content_url", backend.url());
    ASSERT_EQ(config->content_url(), backend.url());
  }
  // A reference to a file the stand-in serves.
  QJsonObject serve(const QByteArray& bytes, FakeBackend::CdnMode mode = FakeBackend::CdnMode::OK, bool declare = true,
                    const QString& ext = "png") {
    const QString id = backend.add_file(bytes, mode);
    QJsonObject ref{{"id", id}, {"ext", ext}, {"url", "/cdn/" + id + "." + ext}};
    if (declare) ref.insert("bytes", bytes.size());
    return ref;
  }
  QString reason_of(const QString& id) const {
    for (const auto& [i, why] : failed)
      if (i == id) return why;
    return {};
  }
  int cdn_requests() const {
    int n = 0;
    for (const auto& r : backend.requests()) n += r.path.startsWith("/cdn/");
    return n;
  }
  QString asset_file(const QString& name) const {
    return dir.filePath(QString(RemoteContent::ASSET_FOLDER) + "/" + name);
  }

  FakeBackend backend{&clock};
};

TEST_F(AssetStoreTest, ADownloadIsVerifiedStoredAndIndexed) {
  make_online();
  const QJsonObject ref = serve("a small picture");
  const QString id = ref.value("id").toString();
  content->download_asset(ref, "PIECE_SKIN");
  ASSERT_TRUE(pump_until([&] { return ready.contains(id); }));
  EXPECT_TRUE(content->is_cached(id));
  EXPECT_TRUE(content->verified_assets.contains(id));
  EXPECT_EQ(content->downloaded_bytes, 15);
  EXPECT_FALSE(QFile::exists(asset_file(id + ".png.part")));
  QFile index(dir.filePath(RemoteContent::INDEX_FILE));
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  const QJsonObject entry = QJsonDocument::fromJson(index.readAll()).object().value(id).toObject();
  EXPECT_EQ(entry.value("ext").toString(), "png");
  EXPECT_EQ(entry.value("bytes").toInt(), 15);
  EXPECT_EQ(entry.value("category").toString(), "PIECE_SKIN");
  EXPECT_DOUBLE_EQ(entry.value("last_used").toDouble(), clock.unix_time());
}

TEST_F(AssetStoreTest, ACachedAssetIsAnnouncedOnTheNextFrameWithoutARequest) {
  make_online();
  const QJsonObject ref = serve("cached");
  const QString id = ref.value("id").toString();
  content->download_asset(ref);
  ASSERT_TRUE(pump_until([&] { return ready.contains(id); }));
  ready.clear();
  const int before = cdn_requests();

  content->download_asset(ref);
  EXPECT_TRUE(ready.isEmpty());  // not at once
  content->tick(1.0 / 60.0);
  EXPECT_EQ(ready, QStringList{id});
  frames(3);
  EXPECT_EQ(ready, QStringList{id});
  EXPECT_EQ(cdn_requests(), before);
}

TEST_F(AssetStoreTest, PriorityOnlyMovesUpAndBackgroundStagingIsLast) {
  make_online();
  // Four stalled transfers hold every slot, so the rest waits in the queue.
  for (int i = 0; i < 4; ++i)
    content->download_asset(serve("stall " + QByteArray::number(i), FakeBackend::CdnMode::STALL));
  ASSERT_EQ(content->active_downloads(), 4);
  const QJsonObject a = serve("a"), b = serve("b"), c = serve("c");
  content->download_asset(a);
  content->download_asset(b);
  content->download_asset(c, "BACKGROUND_SYNC", 100);
  content->download_asset(b, "", 80);  // forward
  content->download_asset(a, "", 50);  // equal: unchanged
  content->download_asset(b, "", 10);  // lower: unchanged
  QStringList order;
  QList<int> priorities;
  for (const auto& e : content->queue()) {
    order << e.ref.value("id").toString();
    priorities << e.priority;
  }
  EXPECT_EQ(order, (QStringList{b.value("id").toString(), a.value("id").toString(), c.value("id").toString()}));
  EXPECT_EQ(priorities, (QList<int>{80, 50, 0}));
}

TEST_F(AssetStoreTest, BadNamesFailBeforeAnyRequest) {
  make_online();
  const QString id63 = QString(63, 'a');
  const QString good = QString(64, 'b');
  struct Case {
    QJsonObject ref;
    QString reason;
  } cases[] = {
      {{{"id", id63}, {"ext", "png"}, {"url", "/cdn/x.png"}}, "identificador de ficheiro invalido"},
      {{{"id", QString(64, 'A')}, {"ext", "png"}, {"url", "/cdn/x.png"}}, "identificador de ficheiro invalido"},
      {{{"id", "../x"}, {"ext", "png"}, {"url", "/cdn/x.png"}}, "identificador de ficheiro invalido"},
      {{{"id", good}, {"ext", "gif"}, {"url", "/cdn/x.gif"}}, "formato não suportado: gif"},
      {{{"id", QString(64, 'c')}, {"ext", "png"}, {"url", "relative/a.png"}}, "URL publica invalida"},
  };
  for (const Case& c : cases) {
    content->download_asset(c.ref);
    EXPECT_EQ(reason_of(c.ref.value("id").toString()), c.reason);
  }
  frames(5);
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_EQ(content->failure_count(id63), 1);
  // Each failure is reported once, with the full id.
  ASSERT_EQ(reports.sent.size(), 5);
  EXPECT_EQ(reports.sent[0].first, "asset_error");
  EXPECT_EQ(reports.sent[0].second, (QJsonObject{{"asset", id63}, {"reason", "identificador de ficheiro invalido"}}));
}

TEST(AssetRefs, ThumbnailFirstThenSlotsOneLevelDeep) {
  const QJsonObject t{{"id", "t"}}, m{{"id", "m"}}, f{{"id", "f"}}, s1{{"id", "s1"}};
  const QJsonObject item{
      {"thumbnail", t},
      {"assets", QJsonObject{{"main", m},
                             {"face_6", f},
                             {"sounds", QJsonObject{{"roll", s1}, {"deep", QJsonObject{{"x", m}}}, {"bad", "text"}}},
                             {"note", "not a reference"}}}};
  QStringList ids;
  for (const QJsonObject& r : RemoteContent::asset_refs(item)) ids << r.value("id").toString();
  EXPECT_EQ(ids, (QStringList{"t", "f", "m", "s1"}));  // sorted slots: nothing taught another order
  EXPECT_EQ(RemoteContent::preview_ref(item), t);
  QJsonObject no_thumb = item;
  no_thumb.remove("thumbnail");
  EXPECT_EQ(RemoteContent::preview_ref(no_thumb), m);
  EXPECT_EQ(RemoteContent::preview_ref(QJsonObject{{"assets", QJsonObject{{"board_art", f}, {"face", m}}}}), f);
  EXPECT_FALSE(RemoteContent::preview_ref(QJsonObject{{"assets", QJsonObject{{"other", m}}}}).has_value());
}

TEST_F(AssetStoreTest, PathsAreBuiltFromValidNamesOnly) {
  make_online();
  // Files the store must never reach through a published name.
  write("x.png", QByteArray("outside"));
  write("remote/x.png", QByteArray("outside"));
  const QString id = QString(64, 'd');
  EXPECT_TRUE(content->_path("../x", "png").isEmpty());
  EXPECT_TRUE(content->_path("../../x", "png").isEmpty());
  EXPECT_TRUE(content->_path(id, "../png").isEmpty());
  EXPECT_EQ(content->_path(id, "ogg"), asset_file(id + ".ogg"));
  content->index.insert("../x", QJsonObject{{"ext", "png"}, {"bytes", 7}});
  content->index.insert("../../x", QJsonObject{{"ext", "png"}, {"bytes", 7}});
  EXPECT_FALSE(content->is_cached("../x"));
  content->_evict("../x");
  content->_evict("../../x");
  EXPECT_TRUE(QFile::exists(dir.filePath("x.png")));
  EXPECT_TRUE(QFile::exists(dir.filePath("remote/x.png")));
}

TEST_F(AssetStoreTest, AFileOneByteLongerFailsAndLeavesNothing) {
  make_online();
  const QJsonObject ref = serve("exact bytes", FakeBackend::CdnMode::ONE_BYTE_EXTRA);
  const QString id = ref.value("id").toString();
  content->download_asset(ref);
  ASSERT_TRUE(pump_until([&] { return !failed.isEmpty(); }));
  EXPECT_EQ(reason_of(id), "hash incorreto");
  EXPECT_FALSE(QFile::exists(asset_file(id + ".png.part")));
  EXPECT_FALSE(QFile::exists(asset_file(id + ".png")));
  EXPECT_FALSE(content->is_cached(id));
  EXPECT_FALSE(content->index.contains(id));

  const QJsonObject wrong = serve("wrong bytes", FakeBackend::CdnMode::WRONG_BYTES);
  content->download_asset(wrong);
  ASSERT_TRUE(pump_until([&] { return failed.size() == 2; }));
  EXPECT_EQ(reason_of(wrong.value("id").toString()), "hash incorreto");

  const QJsonObject missing = serve("missing", FakeBackend::CdnMode::NOT_FOUND);
  content->download_asset(missing);
  ASSERT_TRUE(pump_until([&] { return failed.size() == 3; }));
  EXPECT_EQ(reason_of(missing.value("id").toString()), "download falhou (203/404)");
  EXPECT_FALSE(QFile::exists(asset_file(missing.value("id").toString() + ".png.part")));
}

TEST_F(AssetStoreTest, AnOversizedBodyIsCutOff) {
  make_online();
  const QJsonObject ref = serve(QByteArray(1000, 'z'), FakeBackend::CdnMode::OVERSIZE);
  content->download_asset(ref);
  ASSERT_TRUE(pump_until([&] { return !failed.isEmpty(); }));
  EXPECT_TRUE(reason_of(ref.value("id").toString()).startsWith("download falhou ("));
  EXPECT_FALSE(QFile::exists(asset_file(ref.value("id").toString() + ".png.part")));
}

TEST_F(AssetStoreTest, RetriesWaitLongerAfterEachFailure) {
  make_online();
  const QJsonObject ref = serve("never there", FakeBackend::CdnMode::NOT_FOUND);
  const QString id = ref.value("id").toString();
  const auto fail_once = [&] {
    const qsizetype n = failed.size();
    content->download_asset(ref);
    return pump_until([&] { return failed.size() > n; });
  };
  ASSERT_TRUE(fail_once());
  EXPECT_DOUBLE_EQ(content->retry_delay(id), 5.0);
  clock.advance_ms(5000);
  ASSERT_TRUE(fail_once());
  clock.advance_ms(10000);
  ASSERT_TRUE(fail_once());
  EXPECT_EQ(content->failure_count(id), 3);
  EXPECT_DOUBLE_EQ(content->retry_delay(id), 20.0);

  const int before = cdn_requests();
  clock.advance_ms(19999);
  content->download_asset(ref);
  frames(5);
  EXPECT_EQ(cdn_requests(), before);
  EXPECT_EQ(content->queue().size(), 0);
  clock.advance_ms(1);
  ASSERT_TRUE(fail_once());
  EXPECT_EQ(cdn_requests(), before + 1);

  // retry_failed lets it go at once; the count stays.
  content->retry_failed();
  ASSERT_TRUE(fail_once());
  EXPECT_EQ(content->failure_count(id), 5);
  EXPECT_DOUBLE_EQ(content->retry_delay(id), 60.0);
}

TEST_F(AssetStoreTest, NoMoreThanFourTransfersAtOnce) {
  make_online();
  QStringList ids;
  for (int i = 0; i < 12; ++i) {
    const QJsonObject ref = serve(QByteArray(20000 + i, static_cast<char>('a' + i)));
    ids << ref.value("id").toString();
    content->download_asset(ref);
    EXPECT_LE(content->active_downloads() + content->pending_verifications(), RemoteContent::MAX_PARALLEL);
  }
  ASSERT_TRUE(pump_until([&] {
    EXPECT_LE(content->active_downloads() + content->pending_verifications(), RemoteContent::MAX_PARALLEL);
    return ready.size() == ids.size();
  }));
  EXPECT_LE(backend.peak_connections(), 4);
}

TEST_F(AssetStoreTest, AnAssetWithoutADeclaredSizeDownloadsAndCountsItsRealSize) {
  make_online();
  const QByteArray big(200 * 1024, 'q');
  const QJsonObject ref = serve(big, FakeBackend::CdnMode::OK, false);
  const QString id = ref.value("id").toString();
  content->download_asset(ref);
  ASSERT_TRUE(pump_until([&] { return ready.contains(id) || !failed.isEmpty(); }));
  ASSERT_TRUE(ready.contains(id)) << reason_of(id).toStdString();
  EXPECT_EQ(content->index.value(id).toObject().value("bytes").toInteger(), big.size());
  EXPECT_EQ(content->downloaded_bytes, big.size());
  EXPECT_EQ(content->cache_size_bytes(), big.size());
}

TEST_F(AssetStoreTest, AStaleFinalFileIsReplaced) {
  make_online();
  const QByteArray good("the verified picture");
  const QJsonObject ref = serve(good);
  const QString id = ref.value("id").toString();
  write(QString(RemoteContent::ASSET_FOLDER) + "/" + id + ".png", QByteArray("stale leftovers"));
  content->download_asset(ref);
  ASSERT_TRUE(pump_until([&] { return ready.contains(id); }));
  QFile f(asset_file(id + ".png"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), good);
}

TEST_F(AssetStoreTest, TheIndexKeepsOnlyEntriesWithTheirFiles) {
  const QString here = sha256("here"), gone = sha256("gone");
  write(QString(RemoteContent::ASSET_FOLDER) + "/" + here + ".png", QByteArray("here"));
  write("x.png", QByteArray("outside"));
  write(RemoteContent::INDEX_FILE, QJsonObject{{here, QJsonObject{{"ext", "png"}, {"bytes", 4}}},
                                               {gone, QJsonObject{{"ext", "png"}, {"bytes", 4}}},
                                               {"../../x", QJsonObject{{"ext", "png"}, {"bytes", 7}}}});
  make();
  EXPECT_EQ(content->index.keys(), QStringList{here});
  EXPECT_TRUE(content->is_cached(here));
  EXPECT_FALSE(content->is_cached(gone));
}

TEST_F(AssetStoreTest, EvictionFreesTheOldestButSparesWhatIsInUse) {
  // 26 files declared at 10 MiB each (260 MiB), small on disk.
  const qint64 mib10 = 10LL * 1024 * 1024;
  QJsonObject index;
  QStringList ids;
  for (int i = 0; i < 26; ++i) {
    const QByteArray bytes = "file " + QByteArray::number(i);
    const QString id = sha256(bytes);
    ids << id;
    write(QString(RemoteContent::ASSET_FOLDER) + "/" + id + ".png", bytes);
    index.insert(id, QJsonObject{{"ext", "png"}, {"bytes", mib10}, {"last_used", 1000.0 + i}});
  }
  write(RemoteContent::INDEX_FILE, index);
  // The oldest belongs to the equipped piece, the next is staged by content sync.
  const QJsonObject equipped{{"id", "p"},
                             {"category", "PIECE_SKIN"},
                             {"assets", QJsonObject{{"main", QJsonObject{{"id", ids[0]}, {"ext", "png"}}}}}};
  write(RemoteContent::CATALOG_FILE,
        QJsonObject{{"policy", "ADMIN_ONLY_V1"}, {"version", 1}, {"items", QJsonArray{equipped}}});
  make(BuildInfo::development(), false);
  settings->set_value("skin_piece", "remote:p");
  content->sync_protected.insert(ids[1]);
  content->start();  // the start's full apply runs the clean-up: 260 MiB over 250

  EXPECT_LE(content->cache_size_bytes(), 250 * 1024 * 1024);
  EXPECT_EQ(content->cache_size_bytes(), 25 * mib10);
  EXPECT_TRUE(content->is_cached(ids[0]));
  EXPECT_TRUE(content->is_cached(ids[1]));
  EXPECT_FALSE(content->is_cached(ids[2]));
  EXPECT_FALSE(QFile::exists(asset_file(ids[2] + ".png")));
  EXPECT_TRUE(content->is_cached(ids[3]));
  EXPECT_EQ(content->cleanup_cache(), 0);  // at the limit: nothing more

  // A design image in force is spared too; the configured limit is read.
  config->apply_override_set({{"design.images.menu_bg", ids[3]}, {"content.max_cache_mb", 230.0}}, "v2", "production",
                             "remote");
  EXPECT_EQ(content->cleanup_cache(), 2);
  EXPECT_TRUE(content->is_cached(ids[3]));
  EXPECT_FALSE(content->is_cached(ids[4]));
  EXPECT_FALSE(content->is_cached(ids[5]));
  QFile written(dir.filePath(RemoteContent::INDEX_FILE));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).object().size(), 23);
}

TEST_F(AssetStoreTest, EquippedItemsArePrecachedFirst) {
  make_online();
  const QJsonObject main = serve("piece main"), thumb = serve("piece thumb");
  const QJsonObject piece{
      {"id", "p"}, {"category", "PIECE_SKIN"}, {"thumbnail", thumb}, {"assets", QJsonObject{{"main", main}}}};
  settings->set_value("skin_piece", "remote:p");
  content->fetch_catalog(bootstrap({piece, item("other")}));
  ASSERT_TRUE(pump_until([&] { return ready.size() == 2; }));
  EXPECT_EQ(QSet<QString>(ready.begin(), ready.end()),
            (QSet<QString>{main.value("id").toString(), thumb.value("id").toString()}));
  EXPECT_EQ(content->index.value(main.value("id").toString()).toObject().value("category").toString(), "PIECE_SKIN");
}

}  // namespace
