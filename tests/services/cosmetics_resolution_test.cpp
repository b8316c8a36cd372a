// The cosmetics service over a catalogue whose images arrive later: reading
// the packaged built-in catalogue, automatic basic skins, which record a skin
// id shows while images load, the arrival debounce on the frame clock, frames
// and the memory budget, the player's skins, equipping and adopting.
#include <gtest/gtest.h>

#include <QFile>

#include "core/clock.h"
#include "net/network_manager.h"
#include "services/cosmetics_fixture.h"
#include "services/resource_budget.h"
#include "support/test_connection.h"

namespace zbk::testing {
namespace {

// Returns the full path, so a call can stand directly in an option or a list of cases. The QFile
// closes when the function returns, so the text is written out before a manager reads it.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

// Loading the packaged catalogue.

TEST(CosmeticsLoad, EntriesAreCleanedAsTheyAreRead) {
  QTemporaryDir dir;
  write_file(dir, "x.wav", "RIFF");
  const QString path = write_file(dir, "native.json", R"({
    "PIECE_SKIN": [
      {"id": "classic", "name": {"pt": "Minhas", "en": "Mine"}, "params": {"style": "wood"}},
      {"id": "p1", "name": {"pt": " ", "en": "English only"}, "move_sound": "x"},
      {"id": "p2", "name": "plain", "move_sound": "1x"},
      {"id": "p3", "name": "up", "move_sound": "../x"}
    ],
    "DICE_SKIN": [
      {"id": "short", "params": {"body": "#abc", "body2": "abcd", "pip": "#11223344", "edge": 12, "glow": "nope"}}
    ],
    "BOARD_SKIN": [
      {"id": "loud", "params": {"tint": 2.5, "bg_top": "red", "board": "#102030"}},
      {"id": "low", "params": {"tint": -1}}
    ],
    "PROFILE_FRAME": [{"id": "ring", "name": {"pt": "Anel"}}]
  })");
  CosmeticsManagerOptions o;
  o.native_path = path;
  o.audio_folder = dir.path();
  CosmeticsManager m(o);

  EXPECT_EQ(m.PIECE_SKINS().value("classic").name, "Minhas") << "a classic element replaces the built-in entry";
  EXPECT_EQ(m.PIECE_SKINS().value("classic").style, "wood");
  EXPECT_EQ(m.PIECE_SKINS().value("p1").name, "English only");
  EXPECT_EQ(m.PIECE_SKINS().value("p1").move_sound, dir.filePath("x.wav"));
  struct SoundCase {
    const char* id;
    const char* why;
  };
  for (const SoundCase& c : {SoundCase{"p2", "starts with a digit"}, SoundCase{"p3", "not a plain name"}})
    EXPECT_TRUE(m.PIECE_SKINS().value(c.id).move_sound.isEmpty()) << c.why;
  // The file's classic entry takes over the built-in one in place: it still comes first and is not
  // listed a second time.
  EXPECT_EQ(m.piece_ids().first(), "classic");
  EXPECT_EQ(m.piece_ids().count("classic"), 1);

  const skins::DiceSkin& d = m.DICE_SKINS().value("short");
  struct ColourCase {
    const char* what;
    QColor got, want;
  };
  // Short notations double each digit, so #abc gives aa, bb, cc and abcd adds alpha dd. With eight
  // digits the alpha comes last: #11223344 has alpha 0x44, whereas QColor reading the same string
  // would take the leading 11 as alpha. A value that is no hex colour leaves the classic skin's
  // colour for that field.
  const ColourCase colours[] = {
      {"#abc", d.body, QColor(0xaa, 0xbb, 0xcc, 0xff)},
      {"abcd is RGBA", d.body2, QColor(0xaa, 0xbb, 0xcc, 0xdd)},
      {"#11223344 is RGBA", d.pip, QColor(0x11, 0x22, 0x33, 0x44)},
      {"a number: classic", d.edge, QColor(0x9a, 0x9a, 0x92)},
      {"a bad word: classic", d.glow, QColor(255, 255, 255, 0)},
      {"a colour word: classic", m.BOARD_SKINS().value("loud").bg_top, QColor(0x17, 0x21, 0x3d)},
      {"#102030", m.BOARD_SKINS().value("loud").board, QColor(0x10, 0x20, 0x30)},
  };
  for (const ColourCase& c : colours) EXPECT_EQ(c.got, c.want) << c.what;
  // Tint is clamped to 0 to 0.6, so 2.5 comes down to 0.6 and -1 comes up to 0.
  EXPECT_DOUBLE_EQ(m.BOARD_SKINS().value("loud").tint, 0.6);
  EXPECT_DOUBLE_EQ(m.BOARD_SKINS().value("low").tint, 0.0);
  EXPECT_EQ(m.board_ids(), (QStringList{"classic", "loud", "low"}));
  EXPECT_EQ(m.NATIVE_FRAMES(), QStringList{"ring"});
  EXPECT_EQ(m.native_frames().value("ring").value("name").toString(), "Anel");
}

TEST(CosmeticsLoad, AMissingOrMalformedFileLeavesTheClassicEntries) {
  QTemporaryDir dir;
  // Three ways to have no usable catalogue: no file, JSON cut off in the middle, and valid JSON
  // whose root is an array instead of an object.
  for (const QString& path : {dir.filePath("absent.json"), write_file(dir, "bad.json", "{\"PIECE_SKIN\": ["),
                              write_file(dir, "list.json", "[1, 2]")}) {
    CosmeticsManagerOptions o;
    o.native_path = path;
    CosmeticsManager m(o);
    EXPECT_EQ(m.dice_ids(), QStringList{"classic"}) << path.toStdString();
    EXPECT_EQ(m.board_ids(), QStringList{"classic"});
    EXPECT_TRUE(m.NATIVE_FRAMES().isEmpty());
    EXPECT_EQ(m.BOARD_SKINS().value("classic").bg_top, QColor(0x17, 0x21, 0x3d));
    EXPECT_EQ(m.DICE_SKINS().value("classic").name, QString::fromUtf8("Clássicos"));
  }
}

TEST(CosmeticsLoad, ThePackagedCatalogueListsClassicAndItsOwnSkins) {
  CosmeticsManager m;
  for (const QStringList* ids : {&m.piece_ids(), &m.dice_ids(), &m.board_ids()}) {
    // A fatal check, because first() below must not be called on an empty list.
    ASSERT_GE(ids->size(), 3);
    EXPECT_EQ(ids->first(), "classic");
    for (const QString& id : *ids)
      EXPECT_TRUE(QRegularExpression("^[a-z0-9_]+$").match(id).hasMatch()) << id.toStdString();
  }
  ASSERT_FALSE(m.NATIVE_FRAMES().isEmpty());
  for (const QString& id : m.NATIVE_FRAMES()) {
    const QImage frame = m.native_frame(id);
    EXPECT_EQ(frame.size(), QSize(512, 512)) << id.toStdString();
    EXPECT_EQ(qAlpha(frame.pixel(256, 256)), 0) << "the middle shows the avatar";
    EXPECT_GT(qAlpha(frame.pixel(256, 30)), 0) << "the ring";
  }
}

// Automatic basic skins.

TEST(CosmeticsBasics, OnlySlotsThePlayerNeverChoseTakeTheBasicSkin) {
  CosmeticsBench b;
  for (const char* slot : {"PIECE_SKIN", "DICE_SKIN", "BOARD_SKIN", "AVATAR", "PROFILE_FRAME"}) {
    const QString id = QString("basic_") + slot;
    b.content.add(catalogue_item(id, slot, {}, {{"tags", QJsonArray{"collection:BASIC"}}}));
    b.content.owned << id;
  }
  // Set before make(), because building the manager already tries to apply the basic skins.
  b.content.trusted = false;
  struct Row {
    const char* key;
    QJsonValue value;
  };
  // The starting states cover the reasons to keep or replace a skin: the piece slot has its choice
  // flag set, the dice hold another skin without the automatic flag, the board skin carries the
  // automatic flag, and a non-zero avatar means a built-in picture is in use. The frame has no row
  // and so counts as never chosen.
  const Row before[] = {{"skin_choice_piece", true},  {"skin_piece", "classic"}, {"skin_dice", "remote:mine"},
                        {"skin_board", "remote:old"}, {"skin_base_board", true}, {"avatar", 5}};
  for (const Row& r : before) b.settings->set_value(r.key, r.value);
  CosmeticsManager& m = b.make();
  EXPECT_EQ(b.settings->get_value("skin_board").toString(), "remote:old") << "nothing while the catalogue is untrusted";

  b.content.trusted = true;
  int saves = 0;
  QObject::connect(b.settings.get(), &Settings::changed, [&saves] { ++saves; });
  m.apply_basics();
  EXPECT_EQ(saves, 1) << "one save for all the slots";
  struct Expect {
    const char* what;
    const char* key;
    const char* value;
  };
  const Expect after[] = {
      {"a chosen slot", "skin_piece", "classic"},
      {"a skin got another way", "skin_dice", "remote:mine"},
      {"an automatic skin follows the new basic", "skin_board", "remote:basic_BOARD_SKIN"},
      {"a built-in avatar in use", "skin_avatar", ""},
      {"a frame", "skin_frame", "remote:basic_PROFILE_FRAME"},
  };
  for (const Expect& e : after) EXPECT_EQ(b.settings->get_value(e.key).toString(), e.value) << e.what;
  // The skin_base_ flag marks a skin as automatic; it is what lets a later pass replace it, as
  // happened to the board above.
  EXPECT_TRUE(b.settings->get_value("skin_base_frame").toBool());
  EXPECT_FALSE(b.settings->get_value("skin_base_dice").toBool());

  m.apply_basics();
  EXPECT_EQ(saves, 1) << "no save when nothing changed";
  b.settings->set_value("avatar", 0);
  m.apply_basics();
  EXPECT_EQ(b.settings->get_value("skin_avatar").toString(), "remote:basic_AVATAR");
}

// Resolution and settling.

struct BoardCatalogue : CosmeticsBench {
  // The basic board is owned and its only image is bundled, so it is complete from the start and
  // can stand in for others.
  explicit BoardCatalogue(bool with_basic) {
    if (with_basic) {
      content.add(catalogue_item("basic", "BOARD_SKIN", {{"board_floor", "basic_floor"}},
                                 {{"tags", QJsonArray{"collection:BASIC"}}}));
      content.owned << "basic";
      content.bundled.insert("basic_floor", pixel_image(Qt::blue));
    }
    // Both images are needed but only b1_cell is loaded below, so b1 stays incomplete until
    // b1_floor arrives. The parameters are out of range: tint 9 is clamped to 0.6 and
    // texture_opacity -3 to 0.
    content.add(catalogue_item("b1", "BOARD_SKIN", {{"board_floor", "b1_floor"}, {"board_cell", "b1_cell"}},
                               {{"params", QJsonObject{{"tint", 9}, {"texture_opacity", -3}}}}));
    content.add(catalogue_item("b2", "BOARD_SKIN", {{"board_floor", "b2_floor"}}));
    content.owned << "b1"
                  << "b2";
    content.loaded.insert("b1_cell", pixel_image());
  }
};

TEST(CosmeticsSettling, AnIncompleteSkinShowsTheBestCompleteOneKnown) {
  {
    SCOPED_TRACE("the basic substitute, primed from the packaged set");
    BoardCatalogue b(true);
    CosmeticsManager& m = b.make();
    const skins::BoardSkin& shown = m.board_record("remote:b1");
    EXPECT_EQ(shown.id, "basic");
    EXPECT_FALSE(shown.floor.image.isNull());

    int changed = 0;
    QObject::connect(&m, &CosmeticsManager::skins_changed, [&changed] { ++changed; });
    // The arrival only starts a delay. After 0.2 seconds it has not run out, after 0.3 in all it
    // has, and until then lookups keep returning the cached substitute even though b1_floor is
    // there.
    b.deliver("b1_floor");
    b.step(0.2);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(m.board_record("remote:b1").id, "basic") << "kept until the next invalidation";
    b.step(0.1);
    EXPECT_EQ(changed, 1);
    // Looked up again rather than read through shown, since a record is cached only until the next
    // invalidation.
    const skins::BoardSkin& complete = m.board_record("remote:b1");
    EXPECT_EQ(complete.id, "b1");
    EXPECT_DOUBLE_EQ(complete.tint, 0.6);
    EXPECT_DOUBLE_EQ(complete.texture_opacity, 0.0);

    SCOPED_TRACE("then the same id's last complete build");
    // Without its floor b1 is incomplete again, but its earlier complete build is remembered and
    // preferred to the basic skin. Editing the loaded set announces nothing, hence the explicit
    // _invalidate().
    b.content.loaded.remove("b1_floor");
    m._invalidate();
    EXPECT_EQ(m.board_record("remote:b1").id, "b1");
    EXPECT_FALSE(m.board_record("remote:b1").floor.image.isNull());
  }
  {
    SCOPED_TRACE("no basic: the slot's last complete own skin");
    BoardCatalogue b(false);
    CosmeticsManager& m = b.make();
    b.content.loaded.insert("b2_floor", pixel_image());
    // Order matters: this lookup finds b2 complete and makes it the slot's last complete own skin,
    // which the b1 lookups then borrow, also when asked for another player's copy.
    EXPECT_EQ(m.board_record("remote:b2").id, "b2");
    EXPECT_EQ(m.board_record("remote:b1").id, "b2");
    EXPECT_EQ(m.board_record("remote:b1", false).id, "b2");
  }
  {
    SCOPED_TRACE("nothing complete known: the incomplete record");
    BoardCatalogue b(false);
    CosmeticsManager& m = b.make();
    const skins::BoardSkin& shown = m.board_record("remote:b1");
    EXPECT_EQ(shown.id, "b1");
    EXPECT_TRUE(shown.floor.image.isNull());
    EXPECT_FALSE(shown.cell_tex.image.isNull());
    EXPECT_TRUE(b.content.requested.contains("b1_floor")) << "the lookup starts the download";
  }
}

TEST(CosmeticsSettling, TheFirstCataloguePieceWithMissingImagesIsShownAsItIs) {
  CosmeticsBench b;
  b.content.add(catalogue_item("p1", "PIECE_SKIN", {{"main", "p1_main"}, {"animation", "p1_anim"}},
                               {{"params", QJsonObject{{"image_scale", 9}, {"shadow_offset_x", -5}}}}));
  b.content.owned << "p1";
  CosmeticsManager& m = b.make();
  // With no complete skin to stand in, the catalogue piece is returned without its main image
  // instead of giving way to classic. Its image_scale 9 is clamped to 4 and its shadow_offset_x -5
  // to -2.
  const skins::PieceSkin& p = m.piece_record("remote:p1");
  EXPECT_EQ(p.style, "remote");
  EXPECT_TRUE(p.tex.image.isNull());
  EXPECT_DOUBLE_EQ(p.img_scale, 4.0);
  EXPECT_DOUBLE_EQ(p.shadow_offset.x(), -2.0);
  b.content.loaded.insert("p1_main", pixel_image());
  m._invalidate();
  EXPECT_FALSE(m.piece_record("remote:p1").tex.image.isNull()) << "the sheet is not essential";
}

TEST(CosmeticsSettling, ABurstOfArrivalsCostsOneInvalidationEvenWhilePaused) {
  BoardCatalogue b(false);
  CosmeticsManager& m = b.make();
  int changed = 0;
  QObject::connect(&m, &CosmeticsManager::skins_changed, [&changed] { ++changed; });
  b.scheduler.set_paused(true);
  // Ten arrivals 0.02 seconds apart take 0.2 seconds, and the step of 0.1 after the loop ends 0.3
  // from the first but only 0.12 from the last. A single arrival is still waiting after 0.2, so
  // the delay must count from the first one; restarting it each time would leave the change
  // pending here.
  for (int i = 0; i < 10; ++i) {
    b.deliver(QString("asset_%1").arg(i));
    b.step(0.02, 0.02);
  }
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(m.invalidation_pending());
  b.step(0.1);
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(m.invalidation_pending());
  b.step(1.0);
  EXPECT_EQ(changed, 1);
}

TEST(CosmeticsSettling, ChangesOfCatalogueInventoryOrConfigurationInvalidateAtOnce) {
  BoardCatalogue b(false);
  CosmeticsManager& m = b.make();
  int changed = 0;
  QObject::connect(&m, &CosmeticsManager::skins_changed, [&changed] { ++changed; });
  // Leaves a delayed invalidation waiting, which the direct call must cancel; otherwise the step
  // below would signal a second time.
  b.deliver("x");
  m._invalidate();
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(m.invalidation_pending()) << "the pending one is folded in";
  b.step(0.5);
  EXPECT_EQ(changed, 1);
}

TEST(CosmeticsSettling, AnEquippedCatalogueIdWaitsForTheFirstInventory) {
  CosmeticsBench b;
  b.content.add(catalogue_item("d1", "DICE_SKIN", {}, {{"params", QJsonObject{{"body", "#010203"}}}}));
  b.content.synced = false;
  b.settings->set_value("skin_dice", "remote:d1");
  CosmeticsManager& m = b.make();
  // Ownership is unknown before the first inventory, so this must not reset the setting: that
  // would lose a skin the player may own. The dice only draw as classic for now.
  m._invalidate();
  EXPECT_EQ(b.settings->get_value("skin_dice").toString(), "remote:d1");
  EXPECT_EQ(m.dice_skin().value("name").toString(), QString::fromUtf8("Clássicos")) << "shown as the fallback";
  b.content.synced = true;
  // The inventory is now known and does not list d1, so the stored id itself is rewritten, not
  // only the skin drawn.
  m._invalidate();
  EXPECT_EQ(b.settings->get_value("skin_dice").toString(), "classic");
}

TEST(CosmeticsSettling, OwnAndOtherCopiesAreCachedApart) {
  CosmeticsBench b;
  b.content.add(catalogue_item("d1", "DICE_SKIN", {{"face", "d1_face"}}));
  b.content.loaded.insert("d1_face", pixel_image());
  CosmeticsManager& m = b.make();
  EXPECT_EQ(m.dice_record("remote:d1", false).id, "d1") << "another player's skin needs no ownership";
  // The second argument is true for the player's own skin, which has to be owned. The same id
  // therefore has two answers, and the next line checks that this one did not overwrite the other
  // in the cache.
  EXPECT_EQ(m.dice_record("remote:d1", true).id, "classic");
  EXPECT_EQ(m.dice_record("remote:d1", false).id, "d1");
  b.content.owned << "d1";
  m._invalidate();
  // Addresses are compared, not contents: with d1 owned both lookups can show it, and only the
  // pointers tell the two cache entries apart.
  const skins::DiceSkin* own = &m.dice_record("remote:d1");
  const skins::DiceSkin* other = &m.dice_record("remote:d1", false);
  EXPECT_NE(own, other);
  EXPECT_EQ(own, &m.dice_record("remote:d1")) << "cached until the next invalidation";
  EXPECT_EQ(&m.dice_record("classic"), &m.DICE_SKINS().find("classic").value()) << "built-in records as stored";
}

// Frames.

TEST(CosmeticsFrames, CanvasScaleReadsTheMainAssetWidth) {
  CosmeticsBench b;
  // The scale is the main image's width over 512, never below 1: 1024 gives 2.0, while 256 would
  // give 0.5 and is held at 1.0. f2 states no width and takes 1.0.
  b.content.add(QJsonObject{{"id", "f1"},
                            {"category", "PROFILE_FRAME"},
                            {"assets", QJsonObject{{"main", QJsonObject{{"id", "f1m"}, {"w", 1024}}}}}});
  b.content.add(catalogue_item("f2", "PROFILE_FRAME", {{"main", "f2m"}}));
  b.content.add(QJsonObject{{"id", "f3"},
                            {"category", "PROFILE_FRAME"},
                            {"assets", QJsonObject{{"main", QJsonObject{{"id", "f3m"}, {"w", 256}}}}}});
  CosmeticsManager& m = b.make();
  EXPECT_DOUBLE_EQ(m.frame_canvas_scale("remote:f1"), 2.0);
  EXPECT_DOUBLE_EQ(m.frame_canvas_scale("remote:f2"), 1.0);
  EXPECT_DOUBLE_EQ(m.frame_canvas_scale("remote:f3"), 1.0);
  EXPECT_DOUBLE_EQ(m.frame_canvas_scale("silver"), 1.0);
}

TEST(CosmeticsFrames, AFrameTheBudgetRefusesIsNotShown) {
  QTemporaryDir dir;
  const QString native = write_file(dir, "native.json", R"({"PROFILE_FRAME": [{"id": "ring"}, {"id": "gone"}]})");
  QImage ring(64, 64, QImage::Format_ARGB32);
  ring.fill(Qt::yellow);
  ring.save(dir.filePath("ring.png"));
  ManualClock clock;  // never moves: every record stays recent
  ResourceBudgetOptions bo;
  bo.clock = &clock;
  ResourceBudget budget(bo);
  CosmeticsManagerOptions o;
  o.native_path = native;
  o.frames_folder = dir.path();
  o.budget = &budget;
  auto hog = std::make_shared<int>(0);
  {
    CosmeticsManager m(o);
    EXPECT_TRUE(m.native_frame("gone").isNull()) << "no packaged picture";
    // The hog takes the whole limit and, being just used, may not be evicted, so the ring finds no
    // room.
    budget.track("hog", hog, budget.limit_bytes(), [&hog] { hog.reset(); });  // used just now: kept
    EXPECT_TRUE(m.native_frame("ring").isNull());
    EXPECT_TRUE(m.frame_texture_of("ring").isNull());
  }
  // Letting go of the hog is enough to free its share. A new manager then loads the ring under the
  // same options, which shows that the refusal came from the budget and not from the picture.
  hog.reset();
  CosmeticsManager m(o);
  EXPECT_EQ(m.native_frame("ring").size(), QSize(64, 64));
  EXPECT_TRUE(budget.has("frame:" + dir.filePath("ring.png")));
}

// The player's skins, equipping and adopting.

TEST(CosmeticsEquip, MySkinsRedirectBuiltInIdsAndLeaveNoEmptyDice) {
  CosmeticsBench b;
  b.content.add(catalogue_item("np", "PIECE_SKIN", {}, {{"replaces_native", "wood"}}));
  b.content.owned << "np";
  CosmeticsManager& m = b.make();
  const QString photo = QString(64, 'b') + ".jpg:2048";
  b.settings->set_value("skin_dice", "");
  b.settings->set_value("skin_piece", "wood");
  b.settings->set_value("skin_avatar", "remote:cat");
  b.settings->set_value("skin_photo", photo);
  b.settings->set_value("skin_sounds", "remote:pack");
  // The id wood turns into remote:np because the owned np replaces it, an empty dice id becomes
  // classic, the photo hides the avatar, and the sound pack is left out.
  EXPECT_EQ(m.my_skins(),
            (QJsonObject{{"piece", "remote:np"}, {"dice", "classic"}, {"board", "classic"}, {"photo", photo}}));
}

TEST(CosmeticsEquip, SelectMarksTheChoiceAndSendsTheProfileForPlayerSlots) {
  CosmeticsBench b;
  auto net = std::make_unique<NetworkManager>(test::quiet_connection(b.settings.get(), nullptr));
  CosmeticsManagerOptions o;
  o.network = net.get();
  CosmeticsManager& m = b.make(o);
  int changed = 0;
  QObject::connect(&m, &CosmeticsManager::skins_changed, [&changed] { ++changed; });

  m.select("sounds", "remote:pack");
  EXPECT_EQ(b.settings->get_value("skin_sounds").toString(), "remote:pack");
  EXPECT_TRUE(b.settings->get_value("skin_choice_sounds").toBool());
  EXPECT_FALSE(b.settings->get_value("profile_pending").toBool()) << "a sound pack is no profile change";
  EXPECT_EQ(changed, 1);

  b.settings->set_value("skin_avatar", "remote:cat");
  const QString photo = QString(64, 'c') + ".png:99";
  // Photo and avatar exclude each other and share the avatar's choice flag: choosing a photo
  // clears skin_avatar, and choosing an avatar below clears skin_photo.
  m.select("photo", photo);
  EXPECT_EQ(b.settings->get_value("skin_avatar").toString(), "");
  EXPECT_TRUE(b.settings->get_value("skin_choice_avatar").toBool());
  EXPECT_EQ(b.settings->get_value("skin_photo").toString(), photo);
  EXPECT_TRUE(b.settings->get_value("profile_pending").toBool()) << "offline: the next sign-in carries it";

  m.select("avatar", "remote:dog");
  EXPECT_EQ(b.settings->get_value("skin_photo").toString(), "");
  EXPECT_FALSE(b.settings->get_value("skin_base_avatar").toBool());
}

TEST(CosmeticsEquip, AdoptingTheAccountsSkinsKeepsLocalFlagsForTheSameId) {
  CosmeticsBench b;
  b.content.add(catalogue_item("bb", "BOARD_SKIN", {}, {{"tags", QJsonArray{"collection:BASIC"}}}));
  b.content.owned << "bb";
  CosmeticsManager& m = b.make();
  // Building the manager has already put the basic board in place with its automatic flag; the
  // adoption below starts from that state.
  ASSERT_EQ(b.settings->get_value("skin_board").toString(), "remote:bb");
  ASSERT_TRUE(b.settings->get_value("skin_base_board").toBool());
  b.settings->set_value("skin_frame", "silver");
  b.settings->set_value("skin_choice_frame", true);

  m.adopt_account_skins(
      {{"piece", "classic"}, {"dice", "wood"}, {"board", "remote:bb"}, {"frame", ""}, {"avatar", "remote:cat"}});
  struct Expect {
    const char* slot;
    const char* id;
    bool choice, base;
  };
  // The board id equals the stored one, so its flags survive and it can still follow a later basic
  // skin. New ids other than classic, such as wood, are marked as chosen; classic is not. An empty
  // frame clears the id but leaves its flag true.
  const Expect rows[] = {{"board", "remote:bb", false, true},  // the basic skin the hello reported
                         {"piece", "classic", false, false},
                         {"dice", "wood", true, false},
                         {"avatar", "remote:cat", true, false},
                         {"frame", "", true, false}};  // cleared; the old choice stays
  for (const Expect& e : rows) {
    EXPECT_EQ(b.settings->get_value(QString("skin_") + e.slot).toString(), e.id) << e.slot;
    EXPECT_EQ(b.settings->get_value(QString("skin_choice_") + e.slot).toBool(), e.choice) << e.slot;
    EXPECT_EQ(b.settings->get_value(QString("skin_base_") + e.slot).toBool(), e.base) << e.slot;
  }
  // A frame may be empty, but a board has to be drawn with something, so the stored id stays.
  m.adopt_account_skins({{"board", ""}});
  EXPECT_EQ(b.settings->get_value("skin_board").toString(), "remote:bb") << "an empty board is ignored";
}

TEST(CosmeticsEquip, ArmColoursWrap) {
  struct Case {
    int arm;
    QColor color;
  };
  // A negative arm counts back from the end, so -1 gives the last colour; the C++ remainder of -1
  // alone would be negative and index outside the palette.
  for (const Case& c : {Case{6, QColor("#2e9d4a")}, Case{-1, QColor("#f9c80e")}, Case{0, QColor("#e53935")}})
    EXPECT_EQ(CosmeticsManager::color_of(c.arm), c.color) << c.arm;
}

}  // namespace
}  // namespace zbk::testing
