// Content sync: which replies it takes, what it waits for, and how it applies.
#include "sync_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Adds reply building and waiting to the sync fixture. A reply is staged by receive() as the
// candidate, and frames then carry it to the apply, so tests check the state between those two
// steps.
class ContentSyncTest : public SyncFixture {
 protected:
  QJsonObject reply(const QString& config_version, int catalog_version = 1, QJsonObject extra = {}) {
    QJsonObject r{
        {"catalog", QJsonObject{{"version", catalog_version},
                                {"policy", "ADMIN_ONLY_V1"},
                                {"source", "s1"},
                                {"items", QJsonArray{item("p1")}}}},
    };
    // An empty version leaves the "config" block out altogether: reply("", 5) carries catalogue 5
    // and no configuration.
    if (!config_version.isEmpty())
      r.insert("config", envelope(QJsonObject{{"ui.chat.bubble_seconds", 4}}, config_version));
    // Replaces whole top-level keys, without merging: an `extra` with its own "catalog" would drop
    // the one built above.
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
  }
  // Frames until the candidate is gone (applied) or `seconds` of frames passed.
  void settle(double seconds = 2.0) {
    // The default of 2.0 allows 120 frames. Running out is not a failure here, so callers check
    // the candidate themselves, and some tests count on it still being there.
    for (int i = 0; i < static_cast<int>(seconds * 60) && !sync->candidate().isEmpty(); ++i) frame();
  }
  void apply_first(const QJsonObject& r) {
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_TRUE(sync->receive(r));
    settle();
    ASSERT_TRUE(sync->candidate().isEmpty());
  }
};

// The revision counts newly staged content, not calls: a repeat is accepted with true, yet it
// stays at 1 both while the first copy is staged and after it was applied.
TEST_F(ContentSyncTest, TheSameReplyTwiceDoesNothingTheSecondTime) {
  make_sync();
  const QJsonObject r = reply("2");
  ASSERT_TRUE(sync->receive(r));
  EXPECT_EQ(sync->revision(), 1);
  EXPECT_TRUE(sync->receive(r));  // staged already
  EXPECT_EQ(sync->revision(), 1);
  settle();
  EXPECT_EQ(applied_count, 1);
  EXPECT_EQ(config->version(), "2");
  EXPECT_TRUE(sync->receive(r));  // applied already
  EXPECT_EQ(sync->revision(), 1);
  EXPECT_TRUE(sync->candidate().isEmpty());
}

TEST_F(ContentSyncTest, ADeviceStatusChangeIsTakenInAtOnceWithoutTheVeil) {
  make_sync();
  apply_first(reply("2"));
  // Taken after the first apply, which may have raised the veil itself, so that only the device
  // change is measured.
  const int veils = shell.veils;
  QStringList statuses;
  QObject::connect(config.get(), &GameConfig::device_status_changed, [&](const QString& s) { statuses << s; });
  // Even a match screen on top does not hold back what nobody sees.
  shell.match_on_top = true;
  // Configuration and catalogue are the ones already in force; the device block is the only
  // difference, which is why visible_change() is false and one frame is enough.
  ASSERT_TRUE(sync->receive(reply("2", 1, QJsonObject{{"device", QJsonObject{{"status", "approved"}}}})));
  EXPECT_FALSE(sync->visible_change());
  frame();
  EXPECT_EQ(statuses, QStringList{"approved"});
  EXPECT_EQ(shell.veils, veils);
  EXPECT_TRUE(sync->candidate().isEmpty());
}

TEST_F(ContentSyncTest, AVisibleChangeWaitsForEverySafeMomentThenAppliesBehindTheVeil) {
  make_sync();
  // One condition that must hold an update back: set(true) brings it about, set(false) ends it.
  struct Blocker {
    const char* what;
    std::function<void(bool)> set;
  };
  // Lives outside the lambda because the call that ends the block must hide the very dialog that
  // the earlier call opened.
  rt::Control* dialog = nullptr;
  const QList<Blocker> blockers{
      {"match screen", [&](bool on) { shell.match_on_top = on; }},
      {"match counter", [&](bool on) { config->set_in_match(on); }},
      {"text focus", [&](bool on) { shell.typing = on; }},
      {"modal dialog",
       [&](bool on) {
         if (on) {
           dialog = shell.open_modal();
         } else {
           dialog->hide();  // a hidden dialog's veil no longer counts
         }
       }},
      {"online search", [&](bool on) { shell.searching = on; }},
      {"sign-in gate", [&](bool on) { shell.gate = on; }},
      {"start-up screen", [&](bool on) { shell.startup_showing = on; }},
      {"empty stack", [&](bool on) { shell.stack_size = on ? 0 : 1; }},
  };
  // Rises with each round for both configuration and catalogue, so no reply is taken for a repeat.
  // The eight blockers use versions 2 to 9.
  int version = 2;
  for (const Blocker& b : blockers) {
    b.set(true);
    ASSERT_TRUE(sync->receive(reply(QString::number(version), version))) << b.what;
    EXPECT_TRUE(sync->visible_change()) << b.what;
    // Meant to run out: 180 frames pass and the candidate must still be staged.
    settle(3.0);
    EXPECT_FALSE(sync->candidate().isEmpty()) << b.what << " should hold the update";
    EXPECT_FALSE(shell.veil) << b.what;
    const int veils = shell.veils;
    b.set(false);
    // The first free frame only raises the veil. The content follows on the next one, so the
    // player never sees the screen being rebuilt.
    frame();
    EXPECT_TRUE(shell.veil) << b.what;
    EXPECT_TRUE(sync->applying()) << b.what;
    EXPECT_EQ(shell.veils, veils + 1) << b.what;
    frame();  // the veil has been drawn: the content is taken in, the screen rebuilt
    EXPECT_EQ(config->version(), QString::number(version)) << b.what;
    // With the two frames above this makes 57, or 0.95 s at 60 frames a second, just short of the
    // veil's second.
    for (int i = 0; i < 55; ++i) frame();
    EXPECT_TRUE(shell.veil) << b.what << ": the veil stays about a second";
    settle();
    EXPECT_FALSE(shell.veil) << b.what;
    EXPECT_FALSE(sync->applying()) << b.what;
    EXPECT_TRUE(sync->candidate().isEmpty()) << b.what;
    version += 1;
  }
  // One apply and one screen refresh per round; a higher number would mean that an update was
  // applied twice.
  EXPECT_EQ(applied_count, blockers.size());
  EXPECT_EQ(shell.refreshes, blockers.size());
  ASSERT_FALSE(metrics.samples.isEmpty());
  EXPECT_EQ(metrics.samples.last().first, "content_sync_applied");
  EXPECT_TRUE(metrics.samples.last().second.contains("local_ms"));
  EXPECT_TRUE(metrics.samples.last().second.contains("transferred_bytes"));
}

TEST_F(ContentSyncTest, AMatchOpenedUnderTheVeilPutsTheUpdateBack) {
  make_sync();
  ASSERT_TRUE(sync->receive(reply("2")));
  frame();
  ASSERT_TRUE(shell.veil);
  // Set between the frame that raises the veil and the one that would take the content in. The
  // veil must drop, with the old configuration in force and the candidate kept for a later try.
  config->set_in_match(true);
  frame();
  EXPECT_FALSE(shell.veil);
  EXPECT_FALSE(sync->applying());
  EXPECT_EQ(config->version(), "default");
  EXPECT_FALSE(sync->candidate().isEmpty());
}

TEST_F(ContentSyncTest, AReleaseBuildRefusesANonAuthoritativeReplyConfigIncluded) {
  make_sync(BuildInfo::release());
  QJsonObject r = reply("2");
  QJsonObject catalog = r["catalog"].toObject();
  // Only the policy is changed; the configuration block stays as built. It must still not get
  // through, because the reply is refused as a whole and nothing is staged, hence revision 0.
  catalog["policy"] = "LEGACY";
  r["catalog"] = catalog;
  EXPECT_FALSE(sync->receive(r));
  EXPECT_EQ(config->last_error(), "API sem publicacao administrativa autoritativa; atualizacao do servidor necessaria");
  settle();
  EXPECT_EQ(config->version(), "default");
  EXPECT_EQ(sync->revision(), 0);
}

TEST_F(ContentSyncTest, DevelopmentKeepsItsCatalogueAgainstAnEmptyOlderOne) {
  make_sync();
  // Sets up the catalogue to be preserved: version 5 with one item. The next reply has version 3
  // and no items, so it is both empty and older.
  apply_first(reply("", 5));
  ASSERT_FALSE(content->items.isEmpty());
  const QJsonObject empty{{"catalog", QJsonObject{{"version", 3}, {"source", "s1"}, {"items", QJsonArray{}}}}};
  EXPECT_FALSE(sync->receive(empty));
  EXPECT_EQ(config->last_error(), "Catalogo remoto vazio e anterior ao existente; conteudos preservados");
  // A bad configuration refuses the whole reply and is reported.
  QJsonObject bad = reply("7", 6);
  QJsonObject cfg = bad["config"].toObject();
  cfg["hash"] = "00";
  bad["config"] = cfg;
  EXPECT_FALSE(sync->receive(bad));
  EXPECT_EQ(config->last_error(), "config rejeitada: hash incorreto");
  ASSERT_FALSE(config->queued_reports().isEmpty());
  EXPECT_EQ(config->queued_reports().last().kind, "config_invalid");
}

TEST_F(ContentSyncTest, ACorruptCachedAssetIsEvictedReportedAndFetchedBeforeTheApply) {
  make_sync();
  const QByteArray bytes = QByteArray("banner-bytes-") + QByteArray(200, 'b');
  const QJsonObject ref = asset(bytes);
  const QString id = ref["id"].toString();
  // The file is on disk and indexed, but its bytes are wrong.
  write(QString("remote/assets/%1.png").arg(id), QByteArray(bytes.size(), 'x'));
  content->index.insert(id, QJsonObject{{"ext", "png"}, {"bytes", bytes.size()}});
  ASSERT_TRUE(content->is_cached(id));

  ASSERT_TRUE(sync->receive(reply("2", 1, QJsonObject{{"design_assets", QJsonObject{{"menu.background", ref}}}})));
  EXPECT_TRUE(sync->required().contains(id));
  EXPECT_TRUE(content->sync_protected.contains(id));
  EXPECT_EQ(backend.count("/cdn/" + id + ".png"), 0);  // on disk: no download yet
  ASSERT_TRUE(run_until([&] { return backend.count("/cdn/" + id + ".png") == 1; }));
  bool reported = false;
  // Searches the whole queue, since the position of this report among others is not part of what
  // is tested.
  for (const auto& r : config->queued_reports())
    reported |= r.kind == "asset_error" && r.detail == QJsonObject{{"asset", id}, {"reason", "cached_corrupt"}};
  EXPECT_TRUE(reported);
  EXPECT_EQ(config->version(), "default");  // nothing before the file is good
  ASSERT_TRUE(run_until([&] { return sync->candidate().isEmpty(); }));
  EXPECT_TRUE(content->verified_assets.contains(id));
  EXPECT_EQ(config->version(), "2");
  // Protection lasts as long as the update needs the file and is lifted once it has been applied.
  EXPECT_TRUE(content->sync_protected.isEmpty());
}

TEST_F(ContentSyncTest, ACandidateArrivingUnderTheVeilStaysStagedAndAppliesNext) {
  make_sync();
  ASSERT_TRUE(sync->receive(reply("2")));
  // Two frames: one raises the veil, the next takes version 2 in. The veil is still up, so the
  // reply for version 3 arrives in the middle of an apply and must not be cleared away when that
  // apply ends.
  frame();
  frame();
  ASSERT_TRUE(sync->applying());
  ASSERT_EQ(config->version(), "2");
  ASSERT_TRUE(sync->receive(reply("3", 2)));
  EXPECT_EQ(sync->revision(), 2);
  for (int i = 0; i < 62; ++i) frame();
  // The first apply ended; the newer candidate is still there and goes next.
  EXPECT_GE(applied_count, 1);
  settle(3.0);
  EXPECT_EQ(applied_count, 2);
  EXPECT_EQ(config->version(), "3");
  EXPECT_EQ(content->catalog_version, 2);
  EXPECT_TRUE(sync->candidate().isEmpty());
}

TEST_F(ContentSyncTest, BecomingOnlineFetchesOnceSyncing) {
  make_sync();
  serve(QJsonObject{});
  sync->connection_status(2);  // syncing has not started: no request
  frame();
  EXPECT_EQ(backend.count(BOOTSTRAP), 0);
  // Leaves the online state again, because a repeated 2 is no change, as the end of the test
  // shows. Without this the later 2 would not trigger a fetch.
  sync->connection_status(0);
  config->start_sync();
  // start_sync() makes the first request by itself. Waiting until it has finished keeps it apart
  // from the one that coming online must cause.
  ASSERT_TRUE(wait_for([&] { return backend.count(BOOTSTRAP) == 1 && !config->fetching(); }));
  sync->connection_status(2);
  ASSERT_TRUE(wait_for([&] { return backend.count(BOOTSTRAP) == 2 && !config->fetching(); }));
  sync->connection_status(2);  // still online: nothing new
  EXPECT_FALSE(config->fetching());
  EXPECT_EQ(backend.count(BOOTSTRAP), 2);
}

// From an empty data folder to configuration, catalogue and art in force.
TEST_F(ContentSyncTest, EndToEndFromAnEmptyFolder) {
  make_sync();
  const QByteArray art = QByteArray("piece-art-") + QByteArray(300, 'p');
  const QJsonObject ref = asset(art);
  // Equips the piece before any content exists. Its art therefore has to be on disk and verified
  // by the time the first apply is counted.
  settings->set_value("skin_piece", "remote:p1");
  const QJsonObject equipped = item("p1", "PIECE_SKIN", QJsonObject{{"assets", QJsonObject{{"image", ref}}}});
  serve(
      QJsonObject{
          {"config", envelope(QJsonObject{{"ui.chat.bubble_seconds", 5}}, "9")},
          {"catalog",
           QJsonObject{{"version", 4}, {"policy", "ADMIN_ONLY_V1"}, {"source", "s1"}, {"items", QJsonArray{equipped}}}},
      },
      {{"ETag", "\"e9\""}});
  config->start_sync();
  ASSERT_TRUE(run_until([&] { return applied_count == 1; }));
  EXPECT_EQ(config->version(), "9");
  EXPECT_EQ(config->i("ui.chat.bubble_seconds"), 5);
  EXPECT_EQ(content->catalog_version, 4);
  EXPECT_TRUE(content->items.contains("p1"));
  EXPECT_TRUE(content->is_cached(ref["id"].toString()));
  EXPECT_TRUE(content->verified_assets.contains(ref["id"].toString()));
  // Configuration, catalogue and art arrive behind a single veil, not one for each.
  EXPECT_EQ(shell.veils, 1);
  EXPECT_EQ(config->etag(), "\"e9\"");
  EXPECT_EQ(config->last_error(), "");
}

}  // namespace
