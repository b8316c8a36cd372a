// The collection card and its lookups, the perspective cube, the rolling
// preview die and the preview dialogs, over a content cache the test fills.
#include "game/screen/customize_cards.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>

#include "game/screen/perspective_die.h"
#include "game/screen/preview_die.h"
#include "game/view/piece_view.h"
#include "kit/screen.h"
#include "runtime/color_rect.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/client_metrics.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "support/fake_remote_content.h"
#include "support/test_connection.h"

namespace zbk::test {
namespace {

using SkinCard = CustomizeScreen::SkinCard;

// A screen to host previews: the nearest screen is where they open.
class HostScreen : public rt::Control, public ScreenElement {
 public:
  // Fills the viewport, so a preview hosted here can cover the 720 x 1280 picture that the pixel
  // checks sample at its centre.
  HostScreen() { set_anchors_preset(Preset::FULL_RECT); }
  Family screen_family() const override { return Family::SCREEN; }
};

// `more` is taken by value, so the caller's object stays as it was. The id and category go in last
// and replace keys of the same name in it.
QJsonObject item(const char* id, const char* category, QJsonObject more = {}) {
  more.insert("id", id);
  more.insert("category", category);
  return more;
}

// Holds a live tree and the services a card looks up through their global instances. The tests set
// state through settings and `content`, put cards on `host` with card(), and read back what the
// cards report or draw. A test that swaps an instance for one of its own has to put it back or
// clear it before its body ends, because its locals die before TearDown runs.
class CardTest : public ::testing::Test {
 protected:
  // The order matters: the cosmetics manager is handed the settings and the config, so both exist
  // first, and the instances are set before the host enters the tree and the first card can ask
  // for them.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = test_settings(dir.path(), BuildInfo::release());
    GameConfigOptions go;
    go.folder = dir.path();
    config = std::make_unique<GameConfig>(go);
    settings->set_config(config.get());
    GameConfig::set_instance(config.get());
    Settings::set_instance(settings.get());
    RemoteContent::set_instance(&content);
    content.catalog_trusted = true;  // built-in items show
    CosmeticsManagerOptions co;
    co.settings = settings.get();
    co.config = config.get();
    cosmetics = std::make_unique<CosmeticsManager>(co);
    CosmeticsManager::set_instance(cosmetics.get());
    // Tests that sample rendered pixels count on this size: (360, 640) is the middle of the
    // picture.
    tree.set_viewport_size(QSizeF(720, 1280));
    host = tree.root()->add_child(std::make_unique<HostScreen>());
    // The ids go in bare; cards name them with a "remote:" prefix, as in "remote:coins". The last
    // argument is whether the player owns the item, so "bought" is the one owned item here.
    content.add(item("coins", "PIECE_SKIN", {{"obtain", "COINS"}, {"price", 1500}}), false);
    content.add(item("gems", "PIECE_SKIN", {{"obtain", "GEMS"}, {"price", 40}}), false);
    content.add(item("money", "PIECE_SKIN", {{"obtain", "MONEY"}}), false);
    content.add(item("free", "PIECE_SKIN", {{"obtain", "FREE"}}), false);
    content.add(item("bought", "PIECE_SKIN", {{"obtain", "COINS"}, {"price", 900}}), true);
    content.add(item("ruby", "DICE_SKIN", {{"rarity", "EPIC"}}), false);
  }
  // The nodes go first, while the instances they may still reach are set. The instances are then
  // cleared because gtest destroys the fixture's members after this returns, and a pointer left
  // behind would dangle into the next test. `host` dangles once the loop is done.
  void TearDown() override {
    while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0));
    CosmeticsManager::set_instance(nullptr);
    RemoteContent::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
    Settings::set_instance(nullptr);
  }

  // Puts a card on the host and runs one frame, so it has been through the tree before the test
  // reads it. The host owns the card; the returned pointer lasts until the card is removed. No
  // position is set, so cards lie on top of each other at the origin, and the tests that render
  // rely on that by using card coordinates as picture coordinates.
  SkinCard* card(const QString& category, const QString& id, QSizeF size = QSizeF(180, 235),
                 const std::function<void(SkinCard&)>& dress = {}) {
    auto c = std::make_unique<SkinCard>();
    c->category = category;
    c->skin_id = id;
    c->title = id;
    // "remote:" is seven characters, so "remote:coins" looks up "coins". A built-in id such as
    // "wood" leaves the item unset.
    if (id.startsWith("remote:")) c->item = content.get_item(id.mid(7));
    // Runs after the lookup and before the card enters the tree, so a test can replace the item
    // found above and the card starts out with its final fields.
    if (dress) dress(*c);
    c->set_size(size);
    SkinCard* out = host->add_child(std::move(c));
    step();
    return out;
  }
  // One call is one frame of a sixtieth of a second. Tests that count redraws rely on a frame per
  // loop turn.
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree.step(1.0 / 60.0);
  }

  // Members are destroyed in reverse order: the tree goes before the services its nodes use, and
  // the folder goes last, after the settings and config that were pointed at it.
  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  testing::FakeRemoteContent content;
  std::unique_ptr<CosmeticsManager> cosmetics;
  rt::SceneTree tree;
  HostScreen* host = nullptr;
};

// ---- Lookups ----

TEST_F(CardTest, TheStatusWellTellsHowAnItemIsHad) {
  // `well` is whether the card has a status box at all, and `text` is what stands in it. A
  // read-only collection has neither, whatever the item costs.
  struct Case {
    const char* name;
    QString id;
    bool read_only;
    bool well;
    QString text;
  };
  // A price shows for COINS only: 1500 gives "1500 MOEDAS", while the GEMS item reads "EVENTO"
  // although it has a price of 40. An item that is FREE, owned or built in reads as available.
  for (const Case& c : {Case{"coins, not owned", "remote:coins", false, true, "1500 MOEDAS"},
                        Case{"gems, not owned", "remote:gems", false, true, "EVENTO"},
                        Case{"money, not owned", "remote:money", false, true, "EVENTO"},
                        Case{"free, not owned", "remote:free", false, true, QStringLiteral("DISPONÍVEL")},
                        Case{"owned", "remote:bought", false, true, QStringLiteral("DISPONÍVEL")},
                        Case{"built-in", "wood", false, true, QStringLiteral("DISPONÍVEL")},
                        Case{"read-only, not owned", "remote:coins", true, false, ""}}) {
    SCOPED_TRACE(c.name);
    SkinCard* k = card("piece", c.id, QSizeF(180, 235), [&](SkinCard& s) { s.collection_read_only = c.read_only; });
    const SkinCard::Status st = k->status();
    EXPECT_EQ(st.well, c.well);
    EXPECT_EQ(st.text, c.text);
    EXPECT_FALSE(st.check);
    // "wood" lacks the prefix and so counts as had. The FREE item is unowned in this cache, so its
    // card is expected locked even though its well says it is available: the text and the lock are
    // decided apart.
    const bool unowned = c.id.startsWith("remote:") && !content.is_owned(c.id.mid(7));
    EXPECT_EQ(k->locked(), unowned && !c.read_only);
    EXPECT_EQ(k->layer_effect().muted_grey, k->locked()) << "the grey material follows the lock";
  }
}

// The check takes the place of the text, so a selected card's well is there but empty. With
// `owner_selected_id` set to "wood", the "classic" card is not selected even though the player's
// own setting still says "classic".
TEST_F(CardTest, TheSelectedCardShowsACheckAndTheOwnersChoiceWins) {
  settings->set_value("skin_piece", "classic");
  SkinCard* mine = card("piece", "classic");
  EXPECT_TRUE(mine->selected());
  EXPECT_TRUE(mine->status().check);
  EXPECT_TRUE(mine->status().text.isEmpty());
  // Another player's slot: theirs counts, not the player's own.
  SkinCard* theirs = card("piece", "wood", QSizeF(180, 235), [](SkinCard& s) { s.owner_selected_id = "wood"; });
  EXPECT_TRUE(theirs->selected());
  SkinCard* not_theirs = card("piece", "classic", QSizeF(180, 235), [](SkinCard& s) { s.owner_selected_id = "wood"; });
  EXPECT_FALSE(not_theirs->selected());
  // Dice cards have no well: a checkmark only.
  settings->set_value("skin_dice", "classic");
  const SkinCard::Status dice = card("dice", "classic")->status();
  EXPECT_FALSE(dice.well);
  EXPECT_TRUE(dice.check);
}

// Fitting has two stages: the size goes down from the start to the minimum, and only when the
// minimum is still too wide are letters dropped for an ellipsis. The 35-letter title therefore
// ends at the minimum, 18 on a normal card and 12 on a compact one. The short title stays at 20
// and is put in capitals.
TEST_F(CardTest, CaptionsShrinkThenEndInAnEllipsisButTwoLettersStay) {
  const QString long_title = QStringLiteral("UM NOME DE TABULEIRO MUITO COMPRIDO");
  SkinCard* wide = card("piece", "classic", QSizeF(180, 235), [&](SkinCard& s) { s.title = "Madeira"; });
  EXPECT_EQ(wide->caption().text, QStringLiteral("MADEIRA"));
  EXPECT_EQ(wide->caption().size, 20) << "the uniform look's size";
  SkinCard* cut = card("piece", "classic", QSizeF(180, 235), [&](SkinCard& s) { s.title = long_title; });
  EXPECT_EQ(cut->caption().size, 18);
  EXPECT_TRUE(cut->caption().text.endsWith(QStringLiteral("…")));
  // The ellipsis counts as one character, so a cut caption shorter than the 35 of the title keeps
  // at most 33 of its letters.
  EXPECT_LT(cut->caption().text.size(), long_title.size());
  SkinCard* compact = card("piece", "classic", QSizeF(88, 150), [&](SkinCard& s) {
    s.title = long_title;
    s.compact_profile = true;
  });
  EXPECT_EQ(compact->caption().size, 12);
  EXPECT_TRUE(compact->caption().text.endsWith(QStringLiteral("…")));
  struct Case {
    const char* name;
    QString text;
    double room;
    int start, minimum;
    QString want;
    int size;
  };
  // In a room of 4 nothing fits even at 18. "WWW" loses one letter and stops at "WW…", and "WW"
  // stays whole without an ellipsis, so the result may be wider than the room. "AB" fits at its
  // start size and does not shrink.
  for (const Case& c : {Case{"two letters never cut", "WW", 4, 20, 18, "WW", 18},
                        Case{"three letters cut to two", "WWW", 4, 20, 18, QStringLiteral("WW…"), 18},
                        Case{"fits at once", "AB", 500, 24, 18, "AB", 24}}) {
    SCOPED_TRACE(c.name);
    const SkinCard::Caption got = SkinCard::fit_caption(c.text, c.room, c.start, c.minimum);
    EXPECT_EQ(got.text, c.want);
    EXPECT_EQ(got.size, c.size);
  }
}

// The rows pin the fallbacks. A dice id the cache or the built-in table lacks becomes "classic",
// while "remote:ruby" is kept though the player doesn't own it. A catalogue avatar is returned as
// stored, even though "cat" is not in this cache.
TEST_F(CardTest, SelectedIdOfASlot) {
  struct Case {
    const char* name;
    QJsonObject values;
    QString slot, want;
  };
  // Maps a provider to the photo it gave. `skin_photo` is compared with the values and the
  // matching key makes the id: "f-photo" gives "account:facebook". "other" matches neither, so the
  // avatar number 7 is used and comes back as the text "7".
  const QJsonObject photos{{"google", "g-photo"}, {"facebook", "f-photo"}};
  for (const Case& c : {Case{"a vanished catalogue dice", {{"skin_dice", "remote:gone"}}, "dice", "classic"},
                        Case{"a catalogue dice it has", {{"skin_dice", "remote:ruby"}}, "dice", "remote:ruby"},
                        Case{"an unknown built-in dice", {{"skin_dice", "no_such"}}, "dice", "classic"},
                        Case{"no frame", {}, "frame", ""},
                        Case{"an account photo",
                             {{"skin_avatar", ""}, {"skin_photo", "f-photo"}, {"account_photos", photos}},
                             "avatar",
                             "account:facebook"},
                        Case{"an unmatched photo",
                             {{"skin_avatar", ""}, {"skin_photo", "other"}, {"account_photos", photos}, {"avatar", 7}},
                             "avatar",
                             "7"},
                        Case{"a catalogue avatar", {{"skin_avatar", "remote:cat"}}, "avatar", "remote:cat"}}) {
    SCOPED_TRACE(c.name);
    // The settings live as long as the test, so a photo left by one row would change the next. The
    // row's own values go in after these resets and win. The avatar rows set `skin_avatar`
    // themselves, which is why it is not reset here.
    settings->set_value("skin_photo", "");
    settings->set_value("account_photos", QJsonObject());
    settings->set_value("avatar", 0);
    for (auto it = c.values.begin(); it != c.values.end(); ++it) settings->set_value(it.key(), it.value());
    EXPECT_EQ(SkinCard::selected_id(c.slot), c.want);
  }
}

TEST_F(CardTest, TabsShowcaseAndUse) {
  struct TabCase {
    const char* name;
    QJsonArray tags;
    QString tab;
    bool showcased;
  };
  // The first tag naming a known tab decides: "tab:SOON" is passed over and "tab:ANIMATED" wins
  // over the later "tab:BASIC". "tab:HIDDEN" is not a tab itself; it takes the item out of the
  // showcase but leaves its tab as EVENT.
  for (const TabCase& c : {TabCase{"event tab", {"tab:EVENT"}, "EVENT", true},
                           TabCase{"hidden but tabbed", {"tab:HIDDEN", "tab:EVENT"}, "EVENT", false},
                           TabCase{"an unknown word", {"tab:SOON", "collection:BASIC"}, "", false},
                           TabCase{"first known tab", {"tab:SOON", "tab:ANIMATED", "tab:BASIC"}, "ANIMATED", true},
                           TabCase{"no tags", {}, "", false}}) {
    SCOPED_TRACE(c.name);
    const QJsonObject it{{"id", "x"}, {"tags", c.tags}};
    EXPECT_EQ(CustomizeScreen::item_tab(it), c.tab);
    EXPECT_EQ(CustomizeScreen::showcased(it), c.showcased);
  }
  struct UseCase {
    const char* name;
    QString slot, id;
    bool usable;
  };
  // A catalogue id needs ownership, so one still in the cache but not owned fails just as one that
  // is gone does. Ids without the prefix are judged by the slot's own table, with avatars given as
  // numbers.
  for (const UseCase& c :
       {UseCase{"owned catalogue item", "piece", "remote:bought", true},
        UseCase{"catalogue item not owned", "piece", "remote:coins", false},
        UseCase{"catalogue item gone", "piece", "remote:nothing", false},
        UseCase{"built-in classic", "dice", "classic", true}, UseCase{"built-in avatar number", "avatar", "3", true},
        UseCase{"not in the slot's table", "dice", "no_such", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CustomizeScreen::can_use_skin(c.slot, c.id), c.usable);
  }
  // A category with no slot to wear it in gives an empty string rather than a default slot.
  EXPECT_EQ(CustomizeScreen::reward_slot("MENU_BACKGROUND"), "menu");
  EXPECT_EQ(CustomizeScreen::reward_slot("SOUND_PACK"), "");
}

// ---- The card's parts ----

TEST_F(CardTest, ChildViewsFollowTheCardAndTheDesignLayerReachesIt) {
  SkinCard* dice = card("dice", "classic");
  ASSERT_TRUE(dice->die());
  EXPECT_TRUE(dice->die()->thumbnail_mode);
  EXPECT_EQ(dice->die()->front_face, 6);
  EXPECT_EQ(dice->die()->size_px, 150);
  EXPECT_EQ(dice->die()->position(), dice->image_zone().center());
  // The die's place is worked out from the card's size, so a resize has to move it. The frame
  // after it lets the card lay its children out again.
  dice->set_size(QSizeF(120, 160));
  step();
  EXPECT_EQ(dice->die()->position(), dice->image_zone().center());
  const QRectF zone = dice->image_zone();
  // The die keeps its 150 size and is scaled down to the zone's shorter side over 166, with 1 as
  // the ceiling. A side of 83 would give 0.5, and 166 or more leaves it at full size with 8 to
  // spare on each side.
  EXPECT_NEAR(dice->die()->scale().width(), std::min(1.0, std::min(zone.width(), zone.height()) / 166), 1e-9);
  SkinCard* pieces = card("piece", "classic");
  ASSERT_EQ(pieces->pieces().size(), 2u);
  // A piece card shows two pieces in the colours of sides 0 and 2. The first stands three tenths
  // of the way across the picture zone.
  EXPECT_EQ(pieces->pieces()[0]->color(), CosmeticsManager::color_of(0));
  EXPECT_EQ(pieces->pieces()[1]->color(), CosmeticsManager::color_of(2));
  EXPECT_NEAR(pieces->pieces()[0]->position().x(), pieces->image_zone().left() + 0.3 * pieces->image_zone().width(),
              1e-9);
  // Through the design layer's interface.
  SkinCardElement* element = pieces;
  EXPECT_FALSE(element->compact_profile());
  pieces->compact_profile = true;
  EXPECT_TRUE(element->compact_profile());
  EXPECT_TRUE(card("piece", "remote:coins")->pieces().empty()) << "a catalogue piece draws its picture";
}

TEST_F(CardTest, BoardCardsCarryTheEyeUnlessSmall) {
  SkinCard* board = card("board", "classic");
  ASSERT_TRUE(board->eye_button());
  EXPECT_EQ(board->eye_button()->tooltip_text(), QStringLiteral("Visualizar tabuleiro"));
  // Compact cards and profile slots are both small, and either flag alone is enough to leave the
  // button out.
  EXPECT_FALSE(card("board", "classic", QSizeF(88, 150), [](SkinCard& s) { s.compact_profile = true; })->eye_button());
  EXPECT_FALSE(card("board", "classic", QSizeF(170, 210), [](SkinCard& s) { s.profile_slot = true; })->eye_button());
  // Emitting the signal stands in for a click, so the button's place on the screen plays no part.
  // The preview is then looked for on the host, because a card's preview opens on the nearest
  // screen above it.
  emit qobject_cast<rt::BaseButton*>(board->eye_button())->pressed();
  rt::Node* preview = host->find_child("item_preview", false);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->find_child("preview_board", true));
}

// Redraws are counted per card, so the waiting card's spinner does not disturb the count of the
// still one.
TEST_F(CardTest, SpinnersRedrawOnlyWhileLoadingAndSkinChangesRedraw) {
  SkinCard* waiting = card("piece", "remote:coins");
  EXPECT_TRUE(waiting->has_meta("content_thumbnail"));
  EXPECT_TRUE(waiting->loading()) << "no picture in the cache yet";
  // Three frames must give at least two more draws. The bound is loose by one, so the test does
  // not depend on whether the last frame's redraw has been painted yet.
  const int drawn = waiting->draw_count();
  step(3);
  EXPECT_GE(waiting->draw_count(), drawn + 2) << "each frame while it loads";
  SkinCard* still = card("board", "classic");
  EXPECT_FALSE(still->loading());
  const int before = still->draw_count();
  step(3);
  // Exact on purpose: an idle card that redrew even once in three frames would be doing needless
  // work. The skin change below must then add just one draw.
  EXPECT_EQ(still->draw_count(), before);
  emit cosmetics->skins_changed();
  step();
  EXPECT_EQ(still->draw_count(), before + 1);
}

TEST_F(CardTest, ALockedCardIsGreyAllOverAndItsCornersStayClear) {
  SkinCard* locked = card("dice", "remote:ruby");
  ASSERT_TRUE(locked->locked());
  EXPECT_TRUE(locked->die()->has_meta("player_skin")) << "the item's own skin, without ownership";
  // The clear background is what tells the card from what lies around it: a pixel the card does
  // not paint keeps an alpha of 0.
  const QImage img = tree.render_image(nullptr, Qt::transparent);
  int inked = 0;
  for (int y = 0; y < 235; ++y)
    for (int x = 0; x < 180; ++x) {
      const QColor c = img.pixelColor(x, y);
      // Skips the soft edges and the cut corners, where a pixel is only partly the card's.
      if (c.alpha() < 250) continue;
      ++inked;
      // Grey means the three channels lie close together. (120, 124, 118) has a spread of 6 and
      // passes; pure green has 255 and fails. The first bad pixel ends the test, with its place in
      // the message.
      ASSERT_LE(std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}), 8)
          << x << "," << y;
    }
  // Keeps the loop from passing on an empty picture: at least 36,001 of the card's 42,300 pixels
  // have to be opaque.
  EXPECT_GT(inked, 180 * 200);
  EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << "the rounded corner";
  // Read-only or disabled cards are never grey.
  EXPECT_FALSE(card("dice", "remote:ruby", QSizeF(180, 235), [](SkinCard& s) { s.collection_read_only = true; })
                   ->layer_effect()
                   .enabled());
  // Disabled and unowned at once: disabling wins, so the card is not locked and should not turn
  // grey.
  SkinCard* disabled = card("dice", "remote:ruby", QSizeF(180, 235), [](SkinCard& s) { s.set_disabled(true); });
  EXPECT_FALSE(disabled->locked());
}

// A catalogue published with one piece whose picture is a flat green square.
QString publish_green_piece(const QTemporaryDir& dir) {
  // One flat colour, so a scaled copy is still pure green at its centre and the test can ask for
  // an exact match.
  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(QColor(0, 255, 0));
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  img.save(&b, "png");
  // The id is the SHA-256 of the encoded PNG, not of the pixels, so it is taken from the same
  // buffer that is written to disk. The same string names the file, the item's thumbnail and the
  // entry in the asset table, and these have to agree for the picture to be found.
  const QString id = QString::fromLatin1(QCryptographicHash::hash(b.data(), QCryptographicHash::Sha256).toHex());
  QFile png(dir.filePath(id + ".png"));
  EXPECT_TRUE(png.open(QIODevice::WriteOnly));
  png.write(b.data());
  png.close();
  const QJsonObject ref{{"id", id}, {"ext", "png"}, {"bytes", static_cast<double>(b.data().size())}};
  // The item refers to its picture by id only; `assets` turns that id into a path on disk. The
  // path is absolute only if the folder's is, as it is built from it.
  const QJsonObject published{
      {"catalog",
       QJsonObject{
           {"version", 1},
           {"policy", "ADMIN_ONLY_V1"},
           {"source", "test"},
           {"items", QJsonArray{QJsonObject{
                         {"id", "green"}, {"category", "PIECE_SKIN"}, {"thumbnail", ref}, {"obtain", "FREE"}}}}}},
      {"assets", QJsonObject{{id, QJsonObject{{"path", png.fileName()}, {"source_size", QJsonArray{64, 64}}}}}}};
  const QString path = dir.filePath("catalog.json");
  // The file is closed, and so flushed, when `f` goes out of scope on return. The caller can open
  // the path straight away.
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(published).toJson());
  return path;
}

TEST_F(CardTest, ACataloguePictureIsDrawnAndReportedOnceWhenItFirstShows) {
  // Declared before the content that reads from it, so the folder is deleted after that content is
  // gone.
  QTemporaryDir published;
  RemoteContentOptions ro;
  ro.folder = published.filePath("data");
  ro.bundled_path = publish_green_piece(published);
  ro.settings = settings.get();
  ro.config = config.get();
  // Keeps loading off the background, so the picture can be expected after a fixed number of
  // frames instead of a wait.
  ro.background_loading = false;
  RemoteContent served(ro);
  served.start();
  RemoteContent::set_instance(&served);
  ClientMetricsOptions mo;
  mo.folder = dir.path();
  mo.build = BuildInfo::development();
  mo.log = [](const QString&) {};
  ClientMetrics metrics(mo);
  ClientMetrics::set_instance(&metrics);
  QList<QJsonObject> ready;
  // Connected before the card is made, since card() already runs a frame and the report could come
  // in it. Other kinds of sample are left out of the count.
  QObject::connect(&metrics, &ClientMetrics::recorded, [&](const QJsonObject& sample) {
    if (sample.value("kind").toString() == "catalog_preview_ready") ready << sample;
  });
  // card() looks the item up in the fixture's fake content, which has no "green", so the real one
  // is put in by hand.
  SkinCard* shown =
      card("piece", "remote:green", QSizeF(180, 235), [&](SkinCard& c) { c.item = served.get_item("green"); });
  step(4);
  EXPECT_FALSE(shown->loading());
  EXPECT_FALSE(shown->locked()) << "a free item is the player's";
  const QImage img = tree.render_image(nullptr, Qt::black);
  EXPECT_EQ(img.pixelColor(shown->image_zone().center().toPoint()), QColor(0, 255, 0));
  // A second paint of a picture that is already showing. The count below must stay at one, because
  // the report belongs to the first showing and not to each draw.
  shown->queue_redraw();
  step(2);
  ASSERT_EQ(ready.size(), 1);
  EXPECT_EQ(ready[0].value("category").toString(), "piece");
  EXPECT_GE(ready[0].value("local_ms").toDouble(), 0);
  // The card is taken down while `served` is still the instance. Both instances are then reset,
  // since `served` and `metrics` are locals that end with this body and TearDown still has nodes
  // to remove.
  host->remove_child(shown);
  ClientMetrics::set_instance(nullptr);
  RemoteContent::set_instance(&content);
}

// ---- The cube and the preview die ----

TEST(PerspectiveCube, FacesAreNumberedFromTheFrontAndShadedWithinBounds) {
  // With no turn, each face lies flat on one axis at -1 or 1, whatever the size of 100, so it can
  // be found by its corners. Front is 2.
  const auto faces = PerspectiveDie::cube(0, 0, 0, 2, 100);
  ASSERT_EQ(faces.size(), 6u);
  // The number on the face whose corners all have `axis` at `at`.
  const auto number_at = [&](int axis, float at) {
    for (const PerspectiveDie::Face& f : faces) {
      bool all = true;
      for (const QVector3D& c : f.corners) all = all && std::abs(c[axis] - at) < 1e-5f;
      if (all) return f.number;
    }
    // No die face has the number 0, so a missing face fails the comparison instead of passing by
    // chance.
    return 0;
  };
  // Opposite faces add up to 7: 1 and 6 on y, 3 and 4 on x, 5 and 2 on z. The front is the one at
  // z = 1.
  EXPECT_EQ(number_at(1, -1), 1);
  EXPECT_EQ(number_at(0, -1), 3);
  EXPECT_EQ(number_at(0, 1), 4);
  EXPECT_EQ(number_at(1, 1), 6);
  EXPECT_EQ(number_at(2, -1), 5);
  EXPECT_EQ(number_at(2, 1), 2);
  for (int front = 1; front <= 6; ++front) {
    const auto n = PerspectiveDie::face_numbers(front);
    EXPECT_EQ(n[6] + n[1], 7);
    EXPECT_EQ(n[2] + n[5] == 7 || n[3] + n[4] == 7 || n[2] + n[3] == 7, true);
  }
  // Turned at rest: three faces face the viewer, farthest drawn first.
  const auto rest = PerspectiveDie::cube(PerspectiveDie::REST_AX, PerspectiveDie::REST_AY, 0, 6, 150);
  int facing = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    facing += rest[i].facing ? 1 : 0;
    EXPECT_GE(rest[i].shade, 0.45);
    EXPECT_LE(rest[i].shade, 1.0);
    // Faces are painted in list order, so the nearer ones have to come later to cover the farther
    // ones. Equal depths are allowed.
    if (i > 0) {
      EXPECT_LE(rest[i - 1].mean_z, rest[i].mean_z);
    }
  }
  EXPECT_EQ(facing, 3);
  // Runs the first angle through about two full turns (4π is roughly 12.57), with the others at
  // 1.5 and 0.5 times its pace, so the shade bounds are tried at many uneven poses and not just at
  // rest.
  for (double a = 0; a < 12.6; a += 0.7)
    for (const PerspectiveDie::Face& f : PerspectiveDie::cube(a, 1.5 * a, 0.5 * a, 3, 112)) {
      EXPECT_GE(f.shade, 0.45);
      EXPECT_LE(f.shade, 1.0);
    }
  // On a square of side 4, a quarter across is x = 1 and three quarters down is y = 3. Swapping
  // the two weights would give (3, 1).
  EXPECT_EQ(PerspectiveDie::bilinear({QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 4)}, 0.25, 0.75),
            QPointF(1, 3));
}

TEST_F(CardTest, APreviewDieRollsOnceForNineTenthsOfASecondAndLandsOnItsTarget) {
  AudioManagerOptions ao;
  ao.output = AudioOutput::SILENT;
  AudioManager audio(ao);
  AudioManager::set_instance(&audio);
  // Counts the voices now playing the hit sound. A sound that failed to load counts as none, so
  // the check for one hit at the end would fail rather than pass on a null match.
  const auto hits = [&] {
    int n = 0;
    const SoundRef hit = audio.stream("dice_hit");
    for (int i = 0; i < AudioManager::VOICES; ++i)
      if (hit && audio.voice(i)->playing() && audio.voice(i)->sound() == hit) ++n;
    return n;
  };
  auto* die = host->add_child(std::make_unique<PreviewDie>());
  die->value = 3;
  die->target = 3;
  int landed = 0;
  QObject::connect(die, &PreviewDie::landed, [&] { ++landed; });
  die->start();
  EXPECT_TRUE(die->rolling);
  // Coarse steps keep the sums easy: 8 make 0.4 s, 9 more make 0.85 s, and the 18th reaches the
  // 0.9 s at which the roll ends.
  const double dt = 0.05;
  for (int i = 0; i < 8; ++i) tree.step(dt);  // 0.4 s
  const double mid = die->elapsed();
  EXPECT_GT(die->angle, 0);
  die->start();  // a press while it rolls
  EXPECT_DOUBLE_EQ(die->elapsed(), mid) << "not started again";
  for (int i = 0; i < 9; ++i) tree.step(dt);  // 0.85 s
  EXPECT_TRUE(die->rolling);
  EXPECT_EQ(hits(), 0);
  tree.step(dt);  // 0.9 s
  EXPECT_FALSE(die->rolling);
  EXPECT_EQ(die->value, 3);
  EXPECT_DOUBLE_EQ(die->angle, 0);
  EXPECT_EQ(landed, 1);
  // One frame past the landing: the signal must not fire again, and a single voice carries the hit
  // sound, which was silent at 0.85 s.
  tree.step(dt);
  EXPECT_EQ(landed, 1);
  EXPECT_EQ(hits(), 1);
  // `audio` is a local and TearDown does not clear this instance, so it is cleared here before the
  // object goes.
  AudioManager::set_instance(nullptr);
}

// ---- Preview dialogs ----

TEST_F(CardTest, PreviewsOpenAboveDialogsOnTheNearestScreen) {
  auto panel = std::make_unique<rt::ColorRect>(QColor(Qt::red));
  panel->set_anchors_preset(rt::Control::Preset::FULL_RECT);
  // Makes 3000 the panel's own depth, not an offset from its parent's, so the dialog's 3900 is
  // compared with a known number.
  panel->set_z_as_relative(false);
  panel->set_z_index(3000);
  host->add_child(std::move(panel));
  SkinCard* inside = card("dice", "classic");
  bool used = false;
  rt::Control* dlg = CustomizeScreen::preview_dice(inside, "classic", "Clássico", [&] { used = true; });
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->parent(), host) << "hosted by the screen, not the card";
  EXPECT_EQ(dlg->effective_z(), 3900);
  step(2);
  const QImage img = tree.render_image(nullptr, Qt::black);
  // The bare panel would give a red of 255 here. Less than 200 shows that the dialog was painted
  // after it.
  const QColor centre = img.pixelColor(360, 640);
  EXPECT_LT(centre.red(), 200) << "the red panel is under the dialog";
  // Six dice, each on its face; "USAR" acts and closes.
  for (int n = 1; n <= 6; ++n) {
    auto* face = dlg->find_child(QStringLiteral("face_%1").arg(n), true);
    ASSERT_TRUE(face);
    auto* die = dynamic_cast<PreviewDie*>(face->child(0));
    ASSERT_TRUE(die);
    EXPECT_EQ(die->value, n);
    EXPECT_EQ(die->target, n);
    EXPECT_EQ(die->front_face, n);
  }
  // Pressing a face rolls the die inside it and leaves the dialog open.
  emit qobject_cast<rt::BaseButton*>(dlg->find_child("face_2", true))->pressed();
  EXPECT_TRUE(dynamic_cast<PreviewDie*>(dlg->find_child("face_2", true)->child(0))->rolling);
  emit qobject_cast<rt::BaseButton*>(dlg->find_child("use_button", true))->pressed();
  EXPECT_TRUE(used);
  // The dialog is only queued for deletion, so `dlg` can still be read here; it would not be after
  // a further frame.
  EXPECT_TRUE(dlg->is_queued_for_deletion());
  // Without a callback there is nothing for "USAR" to do, so the button is left out.
  EXPECT_FALSE(CustomizeScreen::preview_dice(inside, "classic", "Clássico")->find_child("use_button", true));
}

TEST_F(CardTest, TheAvatarPreviewDrawsAFullSizePortrait) {
  rt::Control* dlg = CustomizeScreen::preview_avatar(host, "4", "Avatar 5");
  ASSERT_TRUE(dlg);
  step(2);
  auto* portrait = dynamic_cast<SkinCard*>(dlg->find_child("preview_portrait", true));
  ASSERT_TRUE(portrait);
  // 76 x 1.56 is 118.56; twice that plus 8 of margin is 245.12, rounded up to 246. Half of 246
  // less the margin of 4 gives the 119 checked below.
  EXPECT_EQ(portrait->size(), QSizeF(246, 246)) << "76 x 1.56 each side and 4 of margin";
  EXPECT_TRUE(portrait->portrait_only);
  EXPECT_TRUE(portrait->disabled());
  EXPECT_TRUE(portrait->get_meta("full_resolution_preview").toBool());
  EXPECT_FALSE(portrait->has_meta("content_thumbnail"));
  EXPECT_NEAR(portrait->portrait_half(), 119, 1e-9);
  // The last argument replaces the 76: 2 x 90 x 1.56 + 8 is 288.8, so the portrait is 289 wide.
  rt::Control* larger = CustomizeScreen::preview_avatar(host, "4", "Avatar 5", {}, QString(), 90);
  step(2);
  EXPECT_EQ(dynamic_cast<SkinCard*>(larger->find_child("preview_portrait", true))->size().width(),
            std::ceil(2 * 90 * 1.56 + 8));
}

TEST_F(CardTest, ARewardPreviewIgnoresEmptyItemsAndVanishedParents) {
  const int before = host->child_count();
  CustomizeScreen::preview_reward_item(host, QJsonObject());
  // A QPointer turns null when its object is destroyed, which is how a caller whose parent went
  // away in the meantime reaches the preview with null.
  QPointer<rt::Node> gone;
  {
    auto* temporary = host->add_child(std::make_unique<rt::Control>());
    gone = temporary;
    host->remove_child(temporary);
  }
  ASSERT_TRUE(gone.isNull());
  CustomizeScreen::preview_reward_item(gone, item("ruby", "DICE_SKIN", {{"name", QJsonObject{{"pt", "Rubi"}}}}));
  // Covers both calls above: neither the empty item nor the null parent may add a child to the
  // host.
  EXPECT_EQ(host->child_count(), before);
  // A dice reward: its preview, without "USAR".
  CustomizeScreen::preview_reward_item(host, item("ruby", "DICE_SKIN", {{"name", QJsonObject{{"pt", "Rubi"}}}}));
  rt::Node* dice = host->find_child("item_preview", false);
  ASSERT_TRUE(dice);
  EXPECT_TRUE(dice->find_child("face_6", true));
  EXPECT_FALSE(dice->find_child("use_button", true));
  // A gift: a card and "FECHAR".
  CustomizeScreen::preview_reward_item(host, item("rose", "GIFT", {{"name", QJsonObject{{"pt", "Rosa"}}}}));
  rt::Node* gift = host->find_child("reward_preview", false);
  ASSERT_TRUE(gift);
  auto* shown = dynamic_cast<SkinCard*>(gift->find_child("reward_card", true));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->category, "gift");
  EXPECT_EQ(shown->skin_id, "remote:rose");
  EXPECT_EQ(shown->title, "Rosa");
  EXPECT_TRUE(gift->find_child("close_preview", true));
}

}  // namespace
}  // namespace zbk::test
