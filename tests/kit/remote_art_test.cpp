// Remote art over a stand-in content cache: lookup, the art to show, sheet
// sizes and timing, never-blurrier sheets, pinned items, warm-up and the
// throttled refetch for unknown gifts.
#include "kit/remote_art.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>
#include <variant>

#include "runtime/canvas.h"
#include "runtime/control.h"
#include "services/content_sync.h"
#include "services/settings.h"
#include "support/fake_remote_content.h"
#include "kit/art_records.h"
#include "kit/asset_warmup.h"

namespace zbk {
namespace {

using testing::FakeRemoteContent;
namespace cmd = rt::cmd;

// A remote-art object whose clock and remote sync the test drives, counting refetches.
class SteppedArt : public RemoteArt {
 public:
  explicit SteppedArt(RemoteArtOptions o) : RemoteArt(std::move(o)) {}
  bool sync = true;
  int fetches = 0;

 protected:
  bool remote_sync_on() const override { return sync; }
  void fetch_missing_social() override { ++fetches; }
};

QJsonObject gift(const QString& id, const QJsonObject& params = {}, bool sheet = true, int version = 1) {
  QJsonObject assets{{"main", QJsonObject{{"id", id + "_main"}}}};
  if (sheet) assets.insert("animation", QJsonObject{{"id", id + "_sheet"}});
  return {{"id", id}, {"category", "GIFT"}, {"version", version}, {"params", params}, {"assets", assets}};
}

class RemoteArtTest : public ::testing::Test {
 protected:
  RemoteArtTest() {
    SettingsOptions so;
    so.folder = dir.path();
    settings = std::make_unique<Settings>(so);
    RemoteArtOptions o;
    o.content = &content;
    o.settings = settings.get();
    o.now_ms = [this] { return now; };
    art = std::make_unique<SteppedArt>(o);
    RemoteArt::set_instance(art.get());
    ui::AssetWarmup::clear_tables();
    node.set_size(QSizeF(100, 100));
  }
  ~RemoteArtTest() override {
    RemoteArt::set_instance(nullptr);
    ui::AssetWarmup::clear_tables();
  }

  // The images the last draw put on the canvas.
  static std::vector<cmd::Image> images(const rt::Canvas& canvas) {
    std::vector<cmd::Image> out;
    for (const rt::CanvasCommand& c : canvas.commands())
      if (const auto* i = std::get_if<cmd::Image>(&c.params)) out.push_back(*i);
    return out;
  }

  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  FakeRemoteContent content;
  std::unique_ptr<SteppedArt> art;
  qint64 now = 100000;
  rt::Control node;
};

TEST_F(RemoteArtTest, LatestFollowsTheChoiceAndFallsBackToTheLastOwnedItem) {
  content.add({{"id", "logo_a"}, {"category", "GAME_LOGO"}});
  content.add({{"id", "logo_b"}, {"category", "GAME_LOGO"}});
  content.add({{"id", "logo_c"}, {"category", "GAME_LOGO"}}, false);
  struct Case {
    const char* choice;
    const char* expected;
  };
  const Case cases[] = {
      {"", "logo_b"},         // nothing chosen: the last owned
      {"logo_a", "logo_a"},   // an owned choice
      {"logo_c", "logo_b"},   // chosen but not owned
      {"missing", "logo_b"},  // no such item
      {"basic", ""},          // the built-in art
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    settings->set_value("art_GAME_LOGO", QString::fromLatin1(c.choice));
    EXPECT_EQ(art->latest("GAME_LOGO").value("id").toString(), QString::fromLatin1(c.expected));
  }
  EXPECT_TRUE(art->latest("MENU_BACKGROUND").isEmpty());
}

TEST_F(RemoteArtTest, AnimationFrameByDurationsOrByFrameRate) {
  struct Case {
    const char* durations;
    int frames;
    qint64 elapsed;
    int expected;
  };
  const Case cases[] = {
      {"100,200", 2, 0, 0},
      {"100,200", 2, 99, 0},
      {"100,200", 2, 100, 1},
      {"100,200", 2, 299, 1},
      {"100,200", 2, 300, 0},
      {"100, 200", 2, 350, 0},
      // Three entries for two frames: 12 frames a second.
      {"100,200,300", 2, 83, 0},
      {"100,200,300", 2, 84, 1},
      {"100,200,300", 2, 167, 0},
      // 5 counts as 20 and 90000 as 60000.
      {"5,90000", 2, 19, 0},
      {"5,90000", 2, 20, 1},
      {"5,90000", 2, 60019, 1},
      {"5,90000", 2, 60020, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 @%2").arg(c.durations).arg(c.elapsed).toStdString());
    const QJsonObject params{{"animation_durations", c.durations}, {"animation_frames", c.frames}};
    EXPECT_EQ(RemoteArt::animation_frame(params, c.elapsed), c.expected);
  }
  // No durations: the default 12 per second over the default 16 frames; a given rate.
  EXPECT_EQ(RemoteArt::animation_frame({}, 1000), 12);
  EXPECT_EQ(RemoteArt::animation_frame({}, 1500), 2);
  EXPECT_EQ(RemoteArt::animation_frame({{"animation_fps", 4}, {"animation_frames", 3}}, 1000), 1);
}

TEST_F(RemoteArtTest, ScaledRectClampsScaleAndOffsetForSocialItemsOnly) {
  const QRectF r(100, 100, 40, 20);
  const QJsonObject big = gift("g", {{"image_scale", 5}});
  EXPECT_EQ(RemoteArt::scaled_rect(big, r), QRectF(60, 80, 120, 60));
  const QJsonObject left = gift("g", {{"image_offset_x", -2}});
  EXPECT_EQ(RemoteArt::scaled_rect(left, r), QRectF(60, 100, 40, 20));
  const QJsonObject text_params = gift("g", {{"image_scale", "0.1"}, {"image_offset_y", "0.5"}});
  EXPECT_EQ(RemoteArt::scaled_rect(text_params, r), QRectF(110, 115, 20, 10));
  QJsonObject board = big;
  board.insert("category", "BOARD_SKIN");
  EXPECT_EQ(RemoteArt::scaled_rect(board, r), r);
}

TEST_F(RemoteArtTest, SheetResolution) {
  EXPECT_EQ(RemoteArt::social_atlas_resolution(QSizeF(300, 200), 8, 2, false), 2400);
  EXPECT_EQ(RemoteArt::social_atlas_resolution(QSizeF(300, 200), 8, 2, true), 1024);
  EXPECT_EQ(RemoteArt::social_atlas_resolution(QSizeF(40, 40), 4, 4, false), 512);  // at least 128 a frame
  EXPECT_EQ(RemoteArt::social_atlas_resolution(QSizeF(900, 900), 16, 1, false), 4096);
}

TEST_F(RemoteArtTest, ASharpSheetStaysSharpAndAnotherGiftRestartsAtFrameZero) {
  const QJsonObject params{{"animation_columns", 2},
                           {"animation_rows", 2},
                           {"animation_frames", 4},
                           {"animation_durations", "100,100,100,100"}};
  const QJsonObject rose = gift("rose", params);
  content.answer("rose_sheet", 512);
  rt::Canvas first;
  ASSERT_TRUE(art->draw(node, first, rose, QRectF(0, 0, 100, 100)));
  ASSERT_EQ(images(first).size(), 1u);
  EXPECT_EQ(images(first)[0].image.width(), 512);
  EXPECT_EQ(images(first)[0].source, QRectF(0, 0, 256, 256));  // frame 0
  // The sheet was asked for at the on-screen size, kept under pressure, 4096 at most.
  ASSERT_FALSE(content.asks.isEmpty());
  EXPECT_EQ(content.asks.last().edge, 256);
  EXPECT_EQ(content.asks.last().maximum, 4096);
  EXPECT_TRUE(content.asks.last().keep);

  // The cache now answers with a smaller level: the node keeps the sharp one.
  content.answer("rose_sheet", 128, -1, Qt::blue);
  now += 150;
  rt::Canvas later;
  ASSERT_TRUE(art->draw(node, later, rose, QRectF(0, 0, 100, 100)));
  EXPECT_EQ(images(later)[0].image.width(), 512);
  EXPECT_EQ(images(later)[0].source, QRectF(256, 0, 256, 256));  // frame 1 of the node's clock

  // Another gift on the same node: its own sheet, from frame 0.
  const QJsonObject tulip = gift("tulip", params);
  content.answer("tulip_sheet", 128);
  rt::Canvas other;
  ASSERT_TRUE(art->draw(node, other, tulip, QRectF(0, 0, 100, 100)));
  EXPECT_EQ(images(other)[0].image.width(), 128);
  EXPECT_EQ(images(other)[0].source, QRectF(0, 0, 64, 64));

  // A second node showing the rose begins its own animation at frame 0.
  rt::Control second;
  rt::Canvas fresh;
  ASSERT_TRUE(art->draw(second, fresh, rose, QRectF(0, 0, 100, 100)));
  EXPECT_EQ(images(fresh)[0].source.topLeft(), QPointF(0, 0));
}

TEST_F(RemoteArtTest, DrawFallsBackToTheKeptFrameThenTheStillThenNothing) {
  const QJsonObject params{{"animation_columns", 2}, {"animation_rows", 1}, {"animation_frames", 2}};
  const QJsonObject rose = gift("rose", params);
  rt::Canvas none;
  EXPECT_FALSE(art->draw(node, none, rose, QRectF(0, 0, 100, 100)));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(art->draw(node, none, QJsonObject(), QRectF(0, 0, 100, 100)));

  // Only the still: drawn whole, and kept as the node's still.
  content.answer("rose_main", 200);
  rt::Canvas still;
  ASSERT_TRUE(art->draw(node, still, rose, QRectF(0, 0, 100, 100)));
  EXPECT_EQ(images(still)[0].image.width(), 200);
  EXPECT_TRUE(images(still)[0].source.isEmpty());
  const auto kept = ui::art_record<ui::SocialStill>(node, "gift_still");
  EXPECT_EQ(kept.texture.width(), 128);  // shrunk to at most 128
  EXPECT_FALSE(kept.frame_source);

  // The sheet: a frame is cut into the kept still (a still already held stays).
  rt::Control other;
  content.textures.remove("rose_main");
  content.answer("rose_sheet", 2048, 1024);
  rt::Canvas sheet;
  ASSERT_TRUE(art->draw(other, sheet, rose, QRectF(0, 0, 100, 100)));
  const auto frame = ui::art_record<ui::SocialStill>(other, "gift_still");
  // 2048 is too large to cut: a 1024 copy is asked for, then shrunk to 128.
  EXPECT_TRUE(frame.texture.is_null());
  content.answer("rose_sheet", 1024, 512);
  ASSERT_TRUE(art->draw(other, sheet, rose, QRectF(0, 0, 100, 100)));
  const auto cut = ui::art_record<ui::SocialStill>(other, "gift_still");
  EXPECT_EQ(cut.texture.size(), QSize(128, 128));
  EXPECT_TRUE(cut.frame_source);
  EXPECT_EQ(cut.animation_id, "rose_sheet");

  // The sheet goes from the cache: the frame cut from it still shows.
  content.textures.clear();
  rt::Canvas from_frame;
  ASSERT_TRUE(art->draw(other, from_frame, rose, QRectF(0, 0, 100, 100)));
  ASSERT_EQ(images(from_frame).size(), 1u);
  EXPECT_EQ(images(from_frame)[0].image.width(), 2048);  // the node's sharp sheet is still held
  other.remove_meta("visible_animation_GIFT");
  rt::Canvas thumb;
  ASSERT_TRUE(art->draw(other, thumb, rose, QRectF(0, 0, 100, 100)));
  EXPECT_EQ(images(thumb)[0].image.width(), 128);
}

TEST_F(RemoteArtTest, LookupSearchesStagedThenPendingThenAppliedAndReindexesOnlyOnANewRevision) {
  content.add(gift("rose", {}, false, 1));
  EXPECT_EQ(art->item("rose", "GIFT").value("version").toInt(), 1);
  EXPECT_TRUE(art->item("rose", "EMOJI").isEmpty());

  content.pending_catalog = QJsonObject{{"items", QJsonArray{gift("rose", {}, false, 2)}}};
  ++content.pending_catalog_revision;
  EXPECT_EQ(art->item("rose", "GIFT").value("version").toInt(), 2);

  // The same revision: the index built before answers.
  content.pending_catalog = QJsonObject{{"items", QJsonArray{gift("rose", {}, false, 3)}}};
  EXPECT_EQ(art->item("rose", "GIFT").value("version").toInt(), 2);
  ++content.pending_catalog_revision;
  EXPECT_EQ(art->item("rose", "GIFT").value("version").toInt(), 3);

  // An item this app version cannot show is passed over.
  QJsonObject future = gift("rose", {}, false, 4);
  future.insert("min_app_version", "999.0.0");
  content.pending_catalog = QJsonObject{{"items", QJsonArray{future}}};
  ++content.pending_catalog_revision;
  EXPECT_EQ(art->item("rose", "GIFT").value("version").toInt(), 1);

  RemoteArtOptions none;
  none.content = nullptr;
  RemoteContent::set_instance(nullptr);
  EXPECT_TRUE(RemoteArt(none).item("rose", "GIFT").isEmpty());
}

TEST_F(RemoteArtTest, PinnedItemFollowsVersionsAndLeavesWithAnAuthoritativeCatalogue) {
  content.add(gift("rose", {}, false, 1));
  EXPECT_EQ(ui::AssetWarmup::displayed_item(node, "rose", "GIFT").value("version").toInt(), 1);
  content.answer("rose_main", 64);
  ASSERT_TRUE(ui::AssetWarmup::gift_still_texture(node, ui::AssetWarmup::displayed_item(node, "rose", "GIFT")));

  // Withdrawn under another policy: the pinned copy keeps showing.
  content.applied.clear();
  ++content.catalog_revision;
  content.catalog_policy = "OPEN";
  EXPECT_EQ(ui::AssetWarmup::displayed_item(node, "rose", "GIFT").value("version").toInt(), 1);
  EXPECT_TRUE(node.has_meta("gift_still"));

  // Under the authoritative policy it goes at once, with its still.
  content.catalog_policy = RemoteContent::TRUSTED_POLICY;
  EXPECT_TRUE(ui::AssetWarmup::displayed_item(node, "rose", "GIFT").isEmpty());
  EXPECT_FALSE(node.has_meta("gift_still"));

  // Back with a new version; asking for another id clears the still.
  content.add(gift("rose", {}, false, 2));
  EXPECT_EQ(ui::AssetWarmup::displayed_item(node, "rose", "GIFT").value("version").toInt(), 2);
  ui::AssetWarmup::gift_still_texture(node, ui::AssetWarmup::displayed_item(node, "rose", "GIFT"));
  EXPECT_TRUE(node.has_meta("gift_still"));
  EXPECT_TRUE(ui::AssetWarmup::displayed_item(node, "tulip", "GIFT").isEmpty());
  EXPECT_FALSE(node.has_meta("gift_still"));
}

TEST_F(RemoteArtTest, PrepareAsksTheCacheAndMovesThePriorityLoadToTheFront) {
  EXPECT_TRUE(ui::AssetWarmup::prepare({}, 128));
  EXPECT_TRUE(ui::AssetWarmup::prepare(QJsonObject{{"ext", "png"}}, 128));
  EXPECT_TRUE(content.asks.isEmpty());

  content._load_queue = {QJsonObject{{"id", "a|lod256"}, {"source_id", "a"}},
                         QJsonObject{{"id", "b|lod256"}, {"source_id", "b"}}, QJsonObject{{"id", "c"}}};
  EXPECT_FALSE(ui::AssetWarmup::prepare({{"id", "c"}}, 300, true));
  ASSERT_EQ(content.asks.size(), 1);
  EXPECT_EQ(content.asks[0].purpose, "PREPARE");
  EXPECT_EQ(content.asks[0].maximum, 2048);
  EXPECT_EQ(content._load_queue[0].value("id").toString(), "c");
  EXPECT_FALSE(ui::AssetWarmup::prepare({{"id", "b"}}, 300, false));
  EXPECT_EQ(content._load_queue[0].value("id").toString(), "c");  // no priority, no move
  content.answer("b", 256);
  EXPECT_TRUE(ui::AssetWarmup::prepare({{"id", "b"}}, 300, true));
  EXPECT_EQ(content._load_queue[0].value("source_id").toString(), "b");
}

TEST_F(RemoteArtTest, SocialWarmupKeepsThumbnailsAndTheBoardKeepsItsArtWhileTheCacheReloads) {
  for (int i = 0; i < 3; ++i) content.add(gift(QStringLiteral("g%1").arg(i), {}, false));
  content.answer("g0_main", 128);
  content.answer("g1_main", 128);
  EXPECT_FALSE(ui::AssetWarmup::social());  // g2 is not there yet
  EXPECT_TRUE(ui::AssetWarmup::social(2));  // only the first two count
  EXPECT_EQ(ui::AssetWarmup::social_thumbnails().size(), 2);
  for (const auto& ask : content.asks) {
    EXPECT_EQ(ask.purpose, "SOCIAL_PREVIEW");
    EXPECT_EQ(ask.maximum, 128);
    EXPECT_TRUE(ask.keep);
  }
  // The thumbnail stays after the cache dropped the texture.
  content.textures.clear();
  rt::Canvas canvas;
  EXPECT_TRUE(ui::AssetWarmup::thumbnail(node, canvas, gift("g0", {}, false), QRectF(0, 0, 50, 50)));
  EXPECT_FALSE(ui::AssetWarmup::thumbnail(node, canvas, gift("g2", {}, false), QRectF(0, 0, 50, 50)));

  // A remote board: its art is stored and handed out while the cache reloads it.
  const QJsonObject board{{"id", "wood"},
                          {"category", "BOARD_SKIN"},
                          {"assets", QJsonObject{{"board_floor", QJsonObject{{"id", "floor"}}},
                                                 {"texture", QJsonObject{{"id", "grain"}}}}}};
  content.add(board);
  settings->set_value("skin_board", "remote:wood");
  Settings::set_instance(settings.get());
  content.answer("floor", 1024);
  EXPECT_FALSE(ui::AssetWarmup::board());
  content.answer("grain", 512);
  EXPECT_TRUE(ui::AssetWarmup::board());
  content.textures.clear();
  EXPECT_EQ(ui::AssetWarmup::board_texture(QJsonObject{{"id", "floor"}}).width(), 1024);
  EXPECT_TRUE(ui::AssetWarmup::board_texture(QJsonObject{{"id", "other"}}).is_null());
  EXPECT_EQ(content.asks.last().purpose, "BOARD_SKIN");
  Settings::set_instance(nullptr);
}

TEST_F(RemoteArtTest, UnknownGiftsAskForOneRefetchInTenSecondsAndNoneWithSyncOff) {
  EXPECT_FALSE(ui::AssetWarmup::social_ready("piano", "GIFT"));
  now += 4000;
  EXPECT_FALSE(ui::AssetWarmup::social_ready("violin", "GIFT"));
  EXPECT_EQ(art->fetches, 1);
  now += 6000;
  EXPECT_FALSE(ui::AssetWarmup::social_ready("violin", "GIFT"));
  EXPECT_EQ(art->fetches, 2);
  // Built-in ids are ready without a catalogue.
  EXPECT_TRUE(ui::AssetWarmup::social_ready("heart", "GIFT"));
  EXPECT_TRUE(ui::AssetWarmup::social_ready("laugh", "EMOJI"));

  RemoteArtOptions o;
  o.content = &content;
  SteppedArt quiet(o);
  quiet.sync = false;
  RemoteArt::set_instance(&quiet);
  EXPECT_FALSE(ui::AssetWarmup::social_ready("piano", "GIFT"));
  EXPECT_EQ(quiet.fetches, 0);
  RemoteArt::set_instance(art.get());
}

}  // namespace
}  // namespace zbk
