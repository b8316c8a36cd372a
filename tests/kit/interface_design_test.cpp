// The design image registry with its cache file, the end-of-frame restyle of
// widgets by their design roles, and screen backgrounds.
#include "services/interface_design.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>

#include "runtime/canvas.h"
#include "runtime/check_button.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "runtime/style_box_flat.h"
#include "runtime/v_box_container.h"
#include "services/design_assets.h"
#include "services/design_fixture.h"
#include "services/game_config.h"
#include "services/visual_editor.h"
#include "kit/mode_card.h"
#include "kit/premium.h"
#include "kit/role_styles.h"
#include "kit/tab_strip.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"

using namespace zbk;
using zbk::testing::FakeScreen;

namespace {

// Builds an id as long as a SHA-256 digest in hex, so different characters stand for different
// assets.
QString hex(char c) {
  return QString(64, QLatin1Char(c));
}

// The id serves as checksum and as part of the url too. The host is in the reserved invalid
// domain, which does not resolve, so no test can fetch anything.
QJsonObject ref(const QString& id) {
  return QJsonObject{{"id", id}, {"url", "https://cdn.invalid/" + id + ".png"}, {"sha256", id}, {"size", 10}};
}

// Counts what the registry asks of the asset store; packaged images come
// from the stand-in the app uses until the content service lands.
class CountingAssets : public DesignAssets {
 public:
  void register_bundled_asset(const QString& id, const QString& path) override {
    packaged.register_bundled_asset(id, path);
  }
  QImage get_or_fetch(const QJsonObject& reference, const QString& category, QSizeF size) override {
    // The category is noted before the call is passed on, so requests that find no image are
    // recorded as well.
    categories << category;
    return packaged.get_or_fetch(reference, category, size);
  }
  // Notes the id and returns an empty texture, as the tests look at which thumbnails are asked for
  // and not at their pixels.
  rt::Texture prime_thumbnail(const QJsonObject& reference) override {
    primed << reference.value("id").toString();
    return {};
  }
  QStringList equipped_ids() const override { return equipped.keys(); }
  QJsonObject get_item(const QString& id) const override { return equipped.value(id); }
  // Lets a test announce an asset as if it had just arrived.
  void ready(const QString& id) { announce_ready(id); }

  PackagedDesignAssets packaged;
  QStringList categories, primed;
  QHash<QString, QJsonObject> equipped;
};

// A configuration, the override layer and the registry in one temporary data
// folder, with a packaged design file the test writes.
class DesignTest : public ::testing::Test {
 protected:
  // The packaged file has to be on disk before the configuration is told its path. The registry is
  // not started here, so that each test can first prepare the cache, the assets or the settings.
  DesignTest() {
    QFile f(dir.filePath("bundled_design.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(bundled).toJson());
    f.close();
    start_config();
  }
  // Clears the global pointers before the members they point to are destroyed.
  ~DesignTest() override {
    VisualEditor::set_instance(nullptr);
    InterfaceDesign::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
  }
  // The editor is deleted first because it points to the configuration replaced here. The registry
  // was built on the old one too, so call start() afterwards. The data folder stays the same, so
  // files written earlier are found again.
  void start_config(bool preview = false) {
    VisualEditor::set_instance(nullptr);
    editor.reset();
    GameConfigOptions o;
    o.folder = dir.path();
    o.design_path = dir.filePath("bundled_design.json");
    o.preview = preview;
    config = std::make_unique<GameConfig>(o);
    GameConfig::set_instance(config.get());
  }
  // A new start of the registry (and of the override layer over it).
  InterfaceDesign& start(InterfaceDesignOptions options = {}) {
    // The old editor goes before the registry it refers to. Repeated calls imitate a restart of
    // the app: what the registry held in memory is lost and the files in the folder remain.
    VisualEditor::set_instance(nullptr);
    editor.reset();
    InterfaceDesign::set_instance(nullptr);
    // The new registry is built before the assignment deletes the old one, so it can know earlier
    // assets from the files alone.
    design = std::make_unique<InterfaceDesign>(config.get(), &assets, std::move(options));
    ui::RoleStyles::install(*design);
    editor = std::make_unique<VisualEditor>(config.get(), nullptr, design.get());
    // Editor and registry refer to each other: the editor takes the registry in its constructor,
    // so the registry can learn of the editor only now.
    design->set_editor(editor.get());
    InterfaceDesign::set_instance(design.get());
    VisualEditor::set_instance(editor.get());
    editor->attach_tree(&tree);
    design->attach_tree(&tree);
    return *design;
  }
  // A packaged design file with a green image of `size` as asset a, and b as a remote asset.
  bool package_green_art(QSize size) {
    // Call this before start(), so that the new registry sees the rewritten file. It returns false
    // if the image or the file cannot be written, and the tests stop there instead of failing
    // later on a missing picture.
    QImage png(size, QImage::Format_RGBA8888);
    png.fill(Qt::green);
    if (!png.save(dir.filePath("art.png"))) return false;
    bundled = QJsonObject{{"assets", QJsonObject{{hex('a'), ref(hex('a'))}, {hex('b'), ref(hex('b'))}}},
                          {"textures", QJsonObject{{hex('a'), dir.filePath("art.png")}}}};
    QFile b(dir.filePath("bundled_design.json"));
    return b.open(QIODevice::WriteOnly) && b.write(QJsonDocument(bundled).toJson()) > 0;
  }
  // Each call replaces the whole set of overrides, so a key left out goes back to its default.
  // Several tests rely on this to switch a setting off again.
  void set(const QJsonObject& values) { config->apply_override_set(values, "t", "t", "test"); }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
  }
  QJsonObject cache_file() const {
    QFile f(dir.filePath(InterfaceDesign::CACHE));
    // A missing cache file reads as an empty object, so tests can ask for an entry without
    // checking first that the file exists.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }

  // Destruction runs from the bottom up: the tree and its widgets go first, while the editor and
  // the registry still exist, then the assets and the configuration, and the folder last.
  QTemporaryDir dir;
  QJsonObject bundled{{"assets", QJsonObject{{hex('a'), ref(hex('a'))}}}, {"textures", QJsonObject{{hex('a'), ""}}}};
  std::unique_ptr<GameConfig> config;
  CountingAssets assets;
  std::unique_ptr<InterfaceDesign> design;
  std::unique_ptr<VisualEditor> editor;
  rt::SceneTree tree;
};

}  // namespace

// Registry.

TEST_F(DesignTest, AnIngestedAssetIsUsedAtTheNextStartBeforeAnyBootstrap) {
  start();
  EXPECT_TRUE(design->assets().contains(hex('a')));  // packaged
  design->ingest_assets(QJsonObject{{hex('b'), ref(hex('b'))}});
  // The file is complete as soon as ingest_assets() returns, with no frame needed in between.
  EXPECT_TRUE(cache_file().contains(hex('b')));

  start();
  EXPECT_TRUE(design->assets().contains(hex('b')));
  // The whole reference has to survive the way through the file, not just its id.
  EXPECT_EQ(design->assets().value(hex('b')), ref(hex('b')));
}

TEST_F(DesignTest, IngestTakesOnlyEntriesNamedByTheirOwnId) {
  int writes = 0;
  InterfaceDesignOptions counting;
  // Counts the call and returns true through the comma operator, so the registry takes the write
  // as done though nothing reaches the disk.
  counting.write_file = [&](const QString&, const QByteArray&) { return ++writes, true; };
  start(counting);
  struct Case {
    const char* what;
    QJsonValue published;
    bool written;
  };
  // The cases run in order on one registry, and the last depends on the one before it: the same
  // entry is written when new and not written again.
  const Case cases[] = {
      {"not an object", QJsonArray{ref(hex('b'))}, false},
      {"id differs from its key", QJsonObject{{hex('b'), ref(hex('c'))}}, false},
      {"not a reference", QJsonObject{{hex('b'), "x"}}, false},
      {"the same as the registry's", QJsonObject{{hex('a'), ref(hex('a'))}}, false},
      {"new", QJsonObject{{hex('b'), ref(hex('b'))}}, true},
      {"again the same", QJsonObject{{hex('b'), ref(hex('b'))}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = writes;
    design->ingest_assets(c.published);
    EXPECT_EQ(writes - before, c.written ? 1 : 0);
  }
  // The reference to c was offered under the key of b, so it must not have entered under its own
  // id either.
  EXPECT_FALSE(design->assets().contains(hex('c')));
}

TEST_F(DesignTest, AFailedWriteKeepsTheEarlierFileAndTheNewEntryInMemory) {
  start();
  design->ingest_assets(QJsonObject{{hex('b'), ref(hex('b'))}});
  // Read now, so that the file can be compared byte for byte after the failed write.
  const QByteArray before = [&] {
    QFile f(dir.filePath(InterfaceDesign::CACHE));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // A write that dies half way: the real write goes through a temporary file,
  // so only that is torn.
  InterfaceDesignOptions torn;
  torn.write_file = [&](const QString& path, const QByteArray& data) {
    // Leaves half of the data in a file beside the cache and reports failure, so the cache file
    // itself is not touched.
    QFile part(path + ".tmp-crash");
    part.open(QIODevice::WriteOnly);
    part.write(data.left(data.size() / 2));
    return false;
  };
  start(torn);
  design->ingest_assets(QJsonObject{{hex('c'), ref(hex('c'))}});
  EXPECT_TRUE(design->assets().contains(hex('c')));  // in force until the process ends

  // Starts with the default writer and reads the cache again: b comes from the first write, and c
  // is gone because it lived in memory alone.
  start();
  EXPECT_TRUE(design->assets().contains(hex('b')));
  EXPECT_FALSE(design->assets().contains(hex('c')));
  QFile f(dir.filePath(InterfaceDesign::CACHE));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

TEST_F(DesignTest, TheCacheGivesReferencesNeverPackagedPaths) {
  // QFile creates no folders, so the cache's folder is made first; here the file is written by
  // hand before any registry has run.
  QDir(dir.path()).mkpath("remote");
  QFile f(dir.filePath(InterfaceDesign::CACHE));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // One proper reference, one entry that is a plain string and one table of local paths. Of these
  // only the reference may be taken over; local paths come from the packaged file.
  f.write(QJsonDocument(QJsonObject{{hex('d'), ref(hex('d'))},
                                    {hex('e'), "/etc/passwd"},
                                    {"textures", QJsonObject{{hex('d'), "/etc/passwd"}}}})
              .toJson());
  f.close();
  start();
  EXPECT_TRUE(design->assets().contains(hex('d')));
  EXPECT_FALSE(design->assets().contains(hex('e')));
  EXPECT_FALSE(design->textures().contains(hex('d')));

  // The live preview neither reads nor writes the cache.
  start_config(true);
  start();
  // The cache with d is still on disk from above, so its absence shows that the preview did not
  // read the file.
  EXPECT_FALSE(design->assets().contains(hex('d')));
  design->ingest_assets(QJsonObject{{hex('f'), ref(hex('f'))}});
  EXPECT_FALSE(cache_file().contains(hex('f')));
}

TEST_F(DesignTest, StartUpThumbnailsAreThoseOfTheFirstScreensAndTheBoard) {
  QDir(dir.path()).mkpath("remote");
  // Of the equipped items the board's floor is expected to be primed, but neither its cells nor
  // the dice.
  assets.equipped.insert(
      "board_1", QJsonObject{{"category", "BOARD_SKIN"},
                             {"assets", QJsonObject{{"board_floor", ref(hex('7'))}, {"board_cell", ref(hex('8'))}}}});
  assets.equipped.insert("dice_1",
                         QJsonObject{{"category", "DICE_SKIN"}, {"assets", QJsonObject{{"face", ref(hex('9'))}}}});
  // The background's image is named in an element override, a second source of start-up images
  // beside the plain image settings.
  const QJsonObject store{{"loading/background", QJsonObject{{"image", hex('a')}}}};
  QFile f(dir.filePath(InterfaceDesign::CACHE));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(QJsonObject{{hex('b'), ref(hex('b'))}, {hex('c'), ref(hex('c'))}}).toJson());
  f.close();
  set({{"design.images.logo", hex('b')},
       {"design.images.menu_logo", hex('c')},
       {"design.elements.overrides", QString::fromUtf8(QJsonDocument(store).toJson())}});
  start();
  // Sorted because the equipped items come from a QHash, whose order is not defined. Expected are
  // the floor, the loading background and the logo; the menu logo c is left out.
  assets.primed.sort();
  EXPECT_EQ(assets.primed, QStringList({hex('7'), hex('a'), hex('b')}));
}

TEST_F(DesignTest, DesignImagesArePackagedOrNotYetAvailable) {
  ASSERT_TRUE(package_green_art(QSize(40, 20)));
  start();
  EXPECT_EQ(design->design_image(hex('a')).size(), QSize(40, 20));
  // A remote asset without a local copy gives a null image, the same answer as an unknown id, so
  // callers need a single fallback.
  EXPECT_TRUE(design->design_image(hex('b')).isNull());  // remote: not yet here
  EXPECT_TRUE(design->design_image(hex('c')).isNull());  // no entry
  EXPECT_TRUE(assets.categories.contains("UI_IMAGE"));

  // Drawn as an image part, fitted or covering; false makes the caller draw its own.
  auto* item = tree.root()->add_child(std::make_unique<rt::Control>());
  QImage out(100, 100, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::black);
  QPainter p(&out);
  rt::Canvas canvas(&p);
  set({{"design.images.menu_logo", hex('a')}, {"design.images.loading_logo", hex('b')}});
  EXPECT_TRUE(ui::UIDesign::draw_image(*item, canvas, "menu_logo", QRectF(0, 0, 100, 100)));
  EXPECT_FALSE(ui::UIDesign::draw_image(*item, canvas, "loading_logo", QRectF(0, 0, 100, 100)));
  // No image is configured for this part, while the one before has an image that is not here yet;
  // both answer false.
  EXPECT_FALSE(ui::UIDesign::draw_image(*item, canvas, "company_logo", QRectF(0, 0, 100, 100)));
  // Painting has to end before the pixels are read.
  p.end();
  // The 40 x 20 image grows by 2.5 to 100 x 50 and covers y 25 to 75: the middle is green, and y =
  // 10 is still the black of the canvas.
  EXPECT_EQ(out.pixelColor(50, 50), QColor(Qt::green));
  EXPECT_EQ(out.pixelColor(50, 10), QColor(Qt::black));  // fitted: 100 x 50, centred
}

TEST_F(DesignTest, AModeCardShowsItsConfiguredArtInPlaceOfDiceAndCount) {
  ASSERT_TRUE(package_green_art(QSize(40, 40)));
  start();
  auto* card = tree.root()->add_child(std::make_unique<ui::ModeCard>(QStringLiteral("Treino"), QString(), 4));
  card->set_size(QSizeF(320, 380));
  frames();
  // The card starts with drawn dice, so the checks below show a change and not its first state.
  ASSERT_TRUE(card->look().dice);

  // An image still on its way keeps the drawn art.
  set({{"design.images.menu_mode4_art", hex('b')}});
  EXPECT_FALSE(card->look().art_image);
  EXPECT_TRUE(card->look().dice);
  EXPECT_TRUE(card->look().number);

  set({{"design.images.menu_mode4_art", hex('a')}});
  // The look is worked out from the current settings: it has changed here although no frame has
  // run since set().
  const ui::ModeCard::Look look = card->look();
  EXPECT_TRUE(look.art_image);
  EXPECT_FALSE(look.dice);
  EXPECT_FALSE(look.number);
  frames();
  const QImage out = tree.render_image(card, Qt::black);
  // The art square sits in the upper part of the card, centred.
  EXPECT_EQ(out.pixelColor(160, 152), QColor(Qt::green));
}

TEST_F(DesignTest, AReadyAssetRedrawsEveryVisibleElement) {
  start();
  auto* shown = tree.root()->add_child(std::make_unique<rt::Control>());
  auto* hidden = tree.root()->add_child(std::make_unique<rt::Control>());
  // The frames before and after hide() use up the redraws that joining and hiding cause, so a
  // pending redraw further down can come from ready() alone.
  frames();
  hidden->hide();
  frames();
  ASSERT_FALSE(shown->redraw_pending());
  ASSERT_FALSE(hidden->redraw_pending());
  assets.ready(hex('a'));
  EXPECT_TRUE(shown->redraw_pending());
  EXPECT_FALSE(hidden->redraw_pending());
}

// Restyling.

TEST_F(DesignTest, WidgetsJoiningInOneFrameAreStyledOnceAtItsEnd) {
  start();
  frames();
  QHash<const rt::Node*, int> styled;
  // Replaces the styler that start() installed, so the test counts visits and changes no widget.
  design->set_styler([&](rt::Control& w) { styled[&w] += 1; });
  const int before = design->restyle_count();
  auto* column = tree.root()->add_child(std::make_unique<rt::VBoxContainer>());
  for (int i = 0; i < 50; ++i) column->add_child(std::make_unique<rt::Label>());
  EXPECT_TRUE(styled.isEmpty());  // not while the screen is being built
  frames(1);
  EXPECT_EQ(design->restyle_count() - before, 1);
  // The 50 labels and their column make 51 widgets, all handled in a single pass.
  EXPECT_EQ(styled.size(), 51);
  for (int n : styled) EXPECT_EQ(n, 1);
  frames(2);
  // Frames in which nothing joins or changes start no further pass.
  EXPECT_EQ(design->restyle_count() - before, 1);
}

TEST_F(DesignTest, MenuButtonsTakeTheirScopedKeysOnlyOutsideTheUniformLook) {
  start();
  set({{"design.system.material", "flat"}});  // built with the flat look: flat faces
  auto* menu = tree.root()->add_child(std::make_unique<FakeScreen>("MainMenu"));
  ui::IconButton* play = menu->add_child(ui::UIKit::button("Jogar", QColor(0x30, 0x60, 0xc0)));
  struct Case {
    const char* what;
    QJsonObject values;
    QColor face;
  };
  const QJsonObject keys{{"design.menu_buttons.enabled", true},
                         {"design.menu_buttons.background", "#112233ff"},
                         {"design.buttons.background", "#445566ff"},
                         {"design.system.material", "flat"}};
  // Copies the common keys and adds to them; insert() replaces a value that is already there, so a
  // case can also override a common key.
  const auto with = [&](std::initializer_list<QPair<QString, QJsonValue>> more) {
    QJsonObject v = keys;
    for (const auto& [k, x] : more) v.insert(k, x);
    return v;
  };
  const Case cases[] = {
      {"uniform off: the home screen's buttons", with({{"design.system.uniform", false}}), QColor(0x11, 0x22, 0x33)},
      {"uniform on, buttons on", with({{"design.system.uniform", true}, {"design.buttons.enabled", true}}),
       QColor(0x44, 0x55, 0x66)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(c.values);
    frames();
    const auto* face = dynamic_cast<const rt::StyleBoxFlat*>(play->theme_stylebox("normal").get());
    // The cast gives null if the material did not produce a flat box, and the test stops before
    // reading its colour.
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->bg_color, c.face);
    // The hover face is derived from the configured one, 8 percent lighter, so it follows the
    // setting without a key of its own.
    EXPECT_EQ(dynamic_cast<const rt::StyleBoxFlat*>(play->theme_stylebox("hover").get())->bg_color,
              rt::lightened(c.face, 0.08));
  }
  // Uniform on, "buttons" off: the builder's own face again.
  const auto original = ui::RoleStyles::original(*play);
  ASSERT_TRUE(original);
  set(with({{"design.system.uniform", true}}));
  frames();
  const auto* built = dynamic_cast<const rt::StyleBoxFlat*>(original->boxes.value("normal").get());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(dynamic_cast<const rt::StyleBoxFlat*>(play->theme_stylebox("normal").get())->bg_color, built->bg_color);
}

TEST_F(DesignTest, LightTextOnALightFaceTurnsToInk) {
  start();
  auto* menu = tree.root()->add_child(std::make_unique<FakeScreen>("MainMenu"));
  ui::IconButton* play = menu->add_child(ui::UIKit::button("Jogar", QColor(0x30, 0x60, 0xc0)));
  // Each row holds the face, the configured text colour and the ink expected. Just the first row
  // lacks contrast, so there alone the configured colour gives way.
  const std::tuple<const char*, const char*, QColor> cases[] = {
      {"#f0f0f0ff", "#ffffffff", ui::UIKit::INK},            // light on light
      {"#202020ff", "#ffffffff", QColor(Qt::white)},         // light on dark
      {"#f0f0f0ff", "#303030ff", QColor(0x30, 0x30, 0x30)},  // dark on light
  };
  for (const auto& [fill, text, ink] : cases) {
    SCOPED_TRACE(std::string(fill) + " " + text);
    set({{"design.system.uniform", false},
         {"design.buttons.enabled", true},
         {"design.buttons.background", fill},
         {"design.buttons.text", text}});
    frames();
    EXPECT_EQ(play->theme_color("font_color"), ink);
    EXPECT_EQ(play->theme_color("font_hover_color"), ink);
  }
}

TEST_F(DesignTest, TogglesAndFixedTabsKeepTheirLook) {
  start();
  auto* menu = tree.root()->add_child(std::make_unique<FakeScreen>("MainMenu"));
  rt::CheckButton* toggle = menu->add_child(ui::UIKit::toggle("Som", true));
  toggle->set_meta("design_role", "buttons");
  auto* strip = menu->add_child(std::make_unique<ui::TabStrip>());
  ui::IconButton* tab = strip->add_tab("Loja", "", 24);
  tab->set_meta("design_role", "buttons");
  // Any first styling has to be over before the faces are noted, or it would look like a change
  // made by the settings below.
  frames();
  const rt::StyleBoxRef toggle_face = toggle->theme_stylebox("normal");
  const rt::StyleBoxRef tab_face = tab->theme_stylebox("normal");
  const QColor tab_ink = tab->theme_color("font_color");
  set({{"design.system.uniform", true},
       {"design.system.material", "luxury"},
       {"design.buttons.enabled", true},
       {"design.buttons.background", "#ff0000ff"},
       {"design.buttons.text", "#00ff00ff"}});
  frames();
  // If the luxury look were not in force, unchanged faces would prove nothing.
  ASSERT_TRUE(ui::Premium::enabled());
  // Compares the box objects themselves, so even a new box with the same look would fail.
  EXPECT_EQ(toggle->theme_stylebox("normal"), toggle_face);
  EXPECT_EQ(tab->theme_stylebox("normal"), tab_face);
  EXPECT_EQ(tab->theme_color("font_color"), tab_ink);
  // No record of an original look exists, which shows that restyling did not take hold of the
  // toggle at all.
  EXPECT_FALSE(ui::RoleStyles::original(*toggle));
}

namespace {

// Counts the calls of _place(), since a card given a new height has to arrange its contents again.
class FakeSkinCard : public rt::Control, public SkinCardElement {
 public:
  bool compact_profile() const override { return compact; }
  void _place() override { ++placed; }
  bool compact = false;
  int placed = 0;
};

}  // namespace

TEST_F(DesignTest, ACollectionCardWithoutItsOwnLookTakesTheDiceCards) {
  start();
  auto* customize = tree.root()->add_child(std::make_unique<FakeScreen>("CustomizeScreen"));
  // The category makes this a collection screen and not the dice one, so the collection keys come
  // first and the dice keys are the fallback.
  customize->category = "piece";
  auto* card = customize->add_child(std::make_unique<FakeSkinCard>());
  card->set_custom_minimum_size(QSizeF(200, 180));
  auto* compact = customize->add_child(std::make_unique<FakeSkinCard>());
  compact->compact = true;
  compact->set_custom_minimum_size(QSizeF(200, 100));
  set({{"design.system.uniform", false},
       {"design.collections_cards.enabled", false},
       {"design.collections_cards.height", 400},
       {"design.dice_cards.enabled", true},
       {"design.dice_cards.height", 260}});
  frames();
  // The 400 of the collection cards is ignored because their section is disabled; the enabled dice
  // section supplies 260.
  EXPECT_EQ(card->custom_minimum_size().height(), 260);
  EXPECT_GT(card->placed, 0);
  // A compact card keeps its own height of 100 under the same settings.
  EXPECT_EQ(compact->custom_minimum_size().height(), 100);
  set({{"design.system.uniform", false}});
  frames();
  EXPECT_EQ(card->custom_minimum_size().height(), 180);  // its own height again
}

// Screen backgrounds.

namespace {

// Paints on black, so pixels that the editor leaves alone read as black. Whether it took over the
// background comes back through drew, which tells a background left empty on purpose from one left
// to the screen.
QImage paint_background(VisualEditor& editor, rt::CanvasItem& widget, const QString& stage, bool* drew) {
  QImage out(300, 600, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::black);
  QPainter p(&out);
  rt::Canvas canvas(&p);
  *drew = editor.draw_background(widget, canvas, stage);
  p.end();
  return out;
}

}  // namespace

TEST_F(DesignTest, ScreenBackgrounds) {
  start();
  auto* screen = tree.root()->add_child(std::make_unique<rt::Control>());
  screen->set_size(QSizeF(300, 600));
  // The overrides setting holds its JSON as text, so the object is serialised first.
  const auto store = [](const QJsonObject& s) { return QString::fromUtf8(QJsonDocument(s).toJson()); };
  struct Case {
    const char* what;
    QJsonObject values;
    const char* stage;
    bool drew;
    QColor top, bottom;  // invalid: left as it was (black)
  };
  const QColor dark = rt::parse_color("#10182c");
  const QColor none;
  // The cases share one editor, yet do not affect each other, as set() drops the values of the
  // case before.
  const Case cases[] = {
      {"no entry, no image: the screen's own", {}, "menu", false, none, none},
      {"a stage image: dark until it arrives", {{"design.images.menu_bg", hex('b')}}, "menu", true, dark, dark},
      {"the global image behind a collection", {{"design.images.global_bg", hex('b')}}, "frame", true, dark, dark},
      {"hidden start-up background: nothing",
       {{"design.images.global_bg", hex('b')},
        {"design.elements.overrides", store({{"branding/background", QJsonObject{{"hidden", true}}}})}},
       "branding",
       true,
       none,
       none},
      {"only a padding: the screen's own",
       {{"design.elements.overrides", store({{"menu/background", QJsonObject{{"padding", 40}}}})}},
       "menu",
       false,
       none,
       none},
      {"a gradient",
       {{"design.elements.overrides",
         store({{"menu/background", QJsonObject{{"background", "#ff0000ff"}, {"text_color", "#0000ffff"}}}})}},
       "menu",
       true,
       Qt::red,
       Qt::blue},
      {"one colour, half faded",
       {{"design.elements.overrides",
         store({{"menu/background", QJsonObject{{"background", "#ffffffff"}, {"opacity", 0.5}}}})}},
       "menu",
       true,
       QColor(128, 128, 128),
       QColor(128, 128, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(c.values);
    bool drew = false;
    const QImage img = paint_background(*editor, *screen, c.stage, &drew);
    // True with black pixels is a result of its own: a hidden background counts as handled, so the
    // screen must not paint its own in its place.
    EXPECT_EQ(drew, c.drew);
    // Allows three steps per channel for rounding and because the rows read are not quite the ends
    // of the gradient: at row 1 of 600, red is about 254.6. White at half opacity over black is
    // 127.5, given as 128.
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
             std::abs(a.blue() - b.blue()) <= 3;
    };
    const QColor top = c.top.isValid() ? c.top : QColor(Qt::black);
    const QColor bottom = c.bottom.isValid() ? c.bottom : QColor(Qt::black);
    EXPECT_TRUE(near(img.pixelColor(150, 1), top)) << img.pixelColor(150, 1).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(150, 598), bottom)) << img.pixelColor(150, 598).name().toStdString();
  }
}
