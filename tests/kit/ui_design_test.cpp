// The kit's design helpers: screen roles, stages and the shared stage; role
// keys, role boxes, background images and the safe padding.
#include "kit/ui_design.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "runtime/control.h"
#include "runtime/label.h"
#include "services/design_fixture.h"
#include "services/design_keys.h"
#include "services/design_subjects.h"
#include "services/visual_editor.h"
#include "kit/icon_button.h"

using namespace zbk;
using zbk::ui::UIDesign;

namespace {

// The least a screen must offer for UIDesign to find its role and stage. Kind and family are fixed
// at construction; the other answers are public fields, so a test can change them between two
// lookups on the same object.
class Screen : public rt::Control, public ScreenElement {
 public:
  explicit Screen(QString kind, Family family = Family::SCREEN) : _kind(std::move(kind)), _family(family) {}
  QString kind() const override { return _kind; }
  Family screen_family() const override { return _family; }
  QString active_category() const override { return category; }
  QString activity_kind() const override { return activity; }
  int match_players() const override { return players; }
  QString category, activity;
  int players = 0;

 private:
  QString _kind;
  Family _family;
};

}  // namespace

// The role is not simply the kind in snake case without "Screen": "ClubHomeScreen" does give
// "club_home", but "MainMenu" gives "menu" and "AISetupScreen" gives "ai". These roles are part of
// the configuration keys, as in "design.menu.padding", so a changed role would stop reading the
// values stored under the old one.
TEST(UIDesignRoles, ScreenRoles) {
  const std::pair<const char*, const char*> cases[] = {
      {"MainMenu", "menu"},
      {"ProfileScreen", "profile"},
      {"FriendsScreen", "friends"},
      {"RankingScreen", "ranking"},
      {"SettingsScreen", "settings"},
      {"AISetupScreen", "ai"},
      {"OnlineScreen", "online"},
      {"AcquisitionScreen", "acquisition"},
      {"ClubsScreen", "clubs"},
      {"WeeklyRankingScreen", "weekly_ranking"},
      {"ClubHomeScreen", "club_home"},
      {"TournamentsScreen", "tournaments"},
      {"VIPLoungeScreen", "vip_lounge"},
      {"Screen", ""},
      {"", ""},
  };
  for (const auto& [kind, role] : cases) {
    Screen s(kind);
    EXPECT_EQ(UIDesign::screen_role(&s), role) << kind;
  }
  // One kind serves several roles here: the activity decides, and "inbox" maps to "rewards"
  // instead of a role of its own.
  Screen activity("ActivityScreen");
  for (const auto& [kind, role] :
       {std::pair{"shop", "shop"}, {"free", "free"}, {"inbox", "rewards"}, {"", "rewards"}}) {
    activity.activity = kind;
    EXPECT_EQ(UIDesign::screen_role(&activity), role) << kind;
  }
  // A run of capitals stays together up to the start of the next word, so the result is not
  // "a_i_setup".
  EXPECT_EQ(design_keys::snake_case("AISetup"), "ai_setup");
}

// The lookup starts at the element and goes up through its parents until something names a stage.
// From inner that is the game screen at first, then the dialog once it carries "design_stage",
// because the dialog is nearer. The hud lies above the dialog and so still gets the game's stage.
TEST(UIDesignRoles, StagesWalkUpTheTree) {
  Screen game("GameScreen", ScreenElement::Family::GAME_SCREEN);
  auto* hud = game.add_child(std::make_unique<rt::Control>());
  auto* dialog = hud->add_child(std::make_unique<rt::Control>());
  auto* inner = dialog->add_child(std::make_unique<rt::Control>());
  EXPECT_EQ(UIDesign::stage_for(inner), "training2");
  // The player count is read at each lookup: 0 gives "training2" and 3 gives "training4", with
  // nothing to refresh in between.
  game.players = 3;
  EXPECT_EQ(UIDesign::stage_for(inner), "training4");
  dialog->set_meta("design_stage", "match_collection");
  EXPECT_EQ(UIDesign::stage_for(inner), "match_collection");
  EXPECT_EQ(UIDesign::stage_for(hud), "training4");

  Screen customize("CustomizeScreen");
  customize.category = "frame";
  EXPECT_EQ(UIDesign::stage_for(&customize), "frame");
  rt::Control loose;
  EXPECT_EQ(UIDesign::stage_for(&loose), "");
  Screen startup("StartupScreen", ScreenElement::Family::STARTUP_SCREEN);
  auto* logo = startup.add_child(std::make_unique<rt::Control>());
  EXPECT_EQ(UIDesign::stage_for(logo), "");
}

TEST(UIDesignRoles, CollectionsShareAStage) {
  for (const char* s : {"dice", "piece", "board", "avatar", "frame"}) {
    EXPECT_EQ(UIDesign::shared_stage(s), "collections") << s;
    EXPECT_EQ(UIDesign::screen_base(s), "collections") << s;
  }
  // Only the five exact category names are shared; "dices" passes through unchanged, so the match
  // is not by prefix.
  for (const char* s : {"menu", "shop", "training4", "", "dices"}) EXPECT_EQ(UIDesign::shared_stage(s), s) << s;
}

// Role keys, read through the process-wide configuration and override store.
namespace {

// Puts a configuration and an override store of its own in the process-wide places that UIDesign's
// static functions read. Both are set for one test at a time, so tests in this fixture do not see
// each other's values.
class RoleKeysTest : public ::testing::Test {
 protected:
  RoleKeysTest() : editor(cfg.config.get()) {
    GameConfig::set_instance(cfg.config.get());
    VisualEditor::set_instance(&editor);
  }
  ~RoleKeysTest() override {
    // The destructor body runs before the members are destroyed, so the process-wide pointers are
    // cleared while the objects behind them still exist.
    VisualEditor::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
  }
  // Replaces every configured value (the rest return to their defaults).
  void set(const QJsonObject& values) { cfg.config->apply_override_set(values, "t", "t", "test"); }

  // Must stay declared before the editor: members are built in this order, and the editor's
  // constructor is given this configuration.
  zbk::testing::DesignConfig cfg;
  VisualEditor editor;
};

}  // namespace

// Outside the uniform look the stage is put in front of the role, "menu" and "buttons" making
// "menu_buttons", and that scoped role is used only when its own "enabled" key is true. Otherwise
// the unscoped role is returned, whether or not that one is enabled. In the uniform look the stage
// is left out.
TEST_F(RoleKeysTest, ComponentRolesAreScopedToTheStageOnlyOutsideTheUniformLook) {
  zbk::testing::FakeScreen menu("MainMenu");
  auto* play = menu.add_child(std::make_unique<ui::IconButton>("Jogar"));
  play->set_meta("design_role", "buttons");
  auto* named = menu.add_child(std::make_unique<ui::IconButton>("Loja"));
  // An element name takes the role's place in the scoped key, giving "menu_shop". When that is not
  // enabled the answer is plain "buttons", even if "menu_buttons" is enabled.
  named->set_meta("design_element", "shop");
  // An icon without a text counts as "icon_buttons" outside the uniform look, and that role is
  // scoped to the stage in its turn.
  auto* bare = menu.add_child(std::make_unique<ui::IconButton>(""));
  bare->set_icon_name("gear");
  auto* heading = menu.add_child(std::make_unique<rt::Label>());
  heading->set_meta("design_role", "title");
  rt::Control loose;

  struct Case {
    const char* what;
    QJsonObject values;
    const rt::Node* widget;
    const char* base;
    const char* role;
  };
  // The two sets differ only in the uniform flag, so a different result for the same widget comes
  // from the look and not from the enabled role.
  const QJsonObject scoped{{"design.system.uniform", false}, {"design.menu_buttons.enabled", true}};
  const QJsonObject uniform{{"design.system.uniform", true}, {"design.menu_buttons.enabled", true}};
  const Case cases[] = {
      {"scoped role enabled", scoped, play, "buttons", "menu_buttons"},
      {"uniform look: unscoped", uniform, play, "buttons", "buttons"},
      {"scoped role off", {{"design.system.uniform", false}}, play, "buttons", "buttons"},
      {"element name scopes",
       {{"design.system.uniform", false}, {"design.menu_shop.enabled", true}},
       named,
       "buttons",
       "menu_shop"},
      {"element name, not enabled", scoped, named, "buttons", "buttons"},
      {"bare icon", {{"design.system.uniform", false}}, bare, "buttons", "icon_buttons"},
      {"bare icon, scoped",
       {{"design.system.uniform", false}, {"design.menu_icon_buttons.enabled", true}},
       bare,
       "buttons",
       "menu_icon_buttons"},
      {"bare icon, uniform", uniform, bare, "buttons", "buttons"},
      {"title outside the uniform look", {{"design.system.uniform", false}}, heading, "text", "titles"},
      {"title, uniform, titles off", uniform, heading, "text", "text"},
      {"title, uniform, titles on",
       {{"design.system.uniform", true}, {"design.titles.enabled", true}},
       heading,
       "text",
       "titles"},
      {"no stage", scoped, &loose, "buttons", "buttons"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(c.values);
    EXPECT_EQ(ui::UIDesign::component_role(c.widget, c.base), c.role);
  }

  // The scoped role's keys are the ones read.
  set({{"design.system.uniform", false},
       {"design.menu_buttons.enabled", true},
       {"design.menu_buttons.background", "#112233ff"},
       {"design.buttons.enabled", true},
       {"design.buttons.background", "#445566ff"}});
  const QString role = ui::UIDesign::component_role(play, "buttons");
  // Three different colours tell the outcomes apart: #112233 is the scoped role, #445566 would
  // mean the unscoped one was read, and red that neither was.
  EXPECT_EQ(ui::UIDesign::color(role, "background", Qt::red), QColor(0x11, 0x22, 0x33));
  set({{"design.system.uniform", true},
       {"design.menu_buttons.enabled", true},
       {"design.menu_buttons.background", "#112233ff"},
       {"design.buttons.background", "#445566ff"}});
  // The uniform look reads "buttons", and only while that role is enabled.
  EXPECT_EQ(ui::UIDesign::color(ui::UIDesign::component_role(play, "buttons"), "background", Qt::red), QColor(Qt::red));
}

// "piece" shares the "collections" stage, so its own look is "collections_cards". If that is off,
// "dice_cards" is tried before plain "cards"; with both on, the collections' own look wins.
TEST_F(RoleKeysTest, CollectionCardsWithoutTheirOwnLookUseTheDiceCards) {
  zbk::testing::FakeScreen customize("CustomizeScreen");
  customize.category = "piece";
  auto* card = customize.add_child(std::make_unique<rt::Control>());
  const std::tuple<bool, bool, const char*> cases[] = {
      {false, true, "dice_cards"},
      {true, true, "collections_cards"},
      {true, false, "collections_cards"},
      {false, false, "cards"},
  };
  for (const auto& [collections, dice, role] : cases) {
    set({{"design.system.uniform", false},
         {"design.collections_cards.enabled", collections},
         {"design.dice_cards.enabled", dice}});
    EXPECT_EQ(ui::UIDesign::component_role(card, "cards"), role) << collections << dice;
  }
}

// A component role's values count only while its "enabled" key is true; a missing key means off. A
// configured height of 200 therefore reads as the fallback 150 at first, and as 200 once the role
// is enabled.
TEST_F(RoleKeysTest, RoleValuesNeedTheRoleScreenValuesDoNot) {
  set({{"design.cards.height", 200},
       {"design.cards.text", "#ff0000ff"},
       {"design.collections.gap", 30},
       {"design.collections.background_top", "#00ff00ff"},
       {"design.menu.enabled", false},
       {"design.menu.background_top", "#0000ffff"},
       {"design.menu.gap", 12}});
  EXPECT_FALSE(ui::UIDesign::enabled("cards"));
  EXPECT_EQ(ui::UIDesign::number("cards", "height", 150), 150);
  EXPECT_EQ(ui::UIDesign::color("cards", "text", Qt::white), QColor(Qt::white));

  set({{"design.cards.enabled", true}, {"design.cards.height", 200}, {"design.cards.text", "#ff000080"}});
  EXPECT_EQ(ui::UIDesign::number("cards", "height", 150), 200);
  EXPECT_EQ(ui::UIDesign::number("cards", "font_size", 22), 22);                       // absent
  // The text holds alpha last: 80 in hex is 128. Qt's own eight-digit form has alpha first, so
  // handing this text to QColor unchanged would give another colour.
  EXPECT_EQ(ui::UIDesign::color("cards", "text", Qt::white), QColor(255, 0, 0, 128));  // RGBA text
  EXPECT_EQ(ui::UIDesign::color("cards", "title", Qt::white), QColor(Qt::white));

  // Screen stages: a collection category reads the shared stage; numbers
  // ignore "enabled", colours default to enabled and obey false.
  set({{"design.collections.gap", 30},
       {"design.collections.background_top", "#00ff00ff"},
       {"design.menu.enabled", false},
       {"design.menu.background_top", "#0000ffff"},
       {"design.menu.gap", 12}});
  EXPECT_EQ(ui::UIDesign::screen_number("dice", "gap", 16), 30);
  // No "design.collections.enabled" key is set here, which for a screen colour means on, the
  // opposite of a component role.
  EXPECT_EQ(ui::UIDesign::screen_color("frame", "background_top", Qt::black), QColor(0, 255, 0));
  EXPECT_EQ(ui::UIDesign::screen_number("menu", "gap", 16), 12);
  // The same disabled stage that still gave its gap of 12 does not give its colour, so the
  // fallback black comes back.
  EXPECT_EQ(ui::UIDesign::screen_color("menu", "background_top", Qt::black), QColor(Qt::black));
  EXPECT_EQ(ui::UIDesign::screen_number("profile", "gap", 16), 16);
}

TEST_F(RoleKeysTest, RoleBoxes) {
  // Off: the fill fallback and radius 24, whatever the keys say, no border.
  set({{"design.panels.background", "#ff0000ff"}, {"design.panels.radius", 40}});
  auto off = ui::UIDesign::box("panels", QColor(10, 20, 30));
  EXPECT_EQ(off->bg_color, QColor(10, 20, 30));
  EXPECT_EQ(off->corner_radius[0], 24);
  EXPECT_EQ(off->border_width[rt::SIDE_LEFT], 0);
  EXPECT_EQ(off->shadow_size, 0);

  struct Case {
    const char* what;
    QJsonObject values;
    double border;
    QColor shadow_colour;
    QPointF offset;
  };
  const Case cases[] = {
      {"simple, defaults", {}, 3, Qt::black, QPointF(0, 3.2)},
      {"neon: the glow is the rim's colour, centred",
       {{"design.panels.border_style", "neon"}},
       3,
       QColor(0, 255, 255),
       QPointF(0, 0)},
      {"none: no rim",
       {{"design.panels.border_style", "none"}, {"design.panels.border_width", 6}},
       0,
       Qt::black,
       QPointF(0, 3.2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The keys common to the three cases are added to a copy. None of them is a border style or
    // width, so they cannot overwrite what a case sets.
    QJsonObject values = c.values;
    values.insert("design.panels.enabled", true);
    values.insert("design.panels.background", "#102030ff");
    values.insert("design.panels.radius", 30.4);
    // Opaque cyan with alpha last, which is why the neon row expects (0, 255, 255) for its shadow
    // as well.
    values.insert("design.panels.border", "#00ffffff");
    set(values);
    auto b = ui::UIDesign::box("panels", Qt::red);
    EXPECT_EQ(b->bg_color, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(b->corner_radius[rt::CORNER_TOP_LEFT], 30);  // made whole
    EXPECT_EQ(b->border_color, QColor(0, 255, 255));
    // For "none" the style beats the configured width of 6 and the sides come out 0, although the
    // border colour checked above is still filled in.
    for (int side = 0; side < 4; ++side) EXPECT_EQ(b->border_width[side], c.border);
    EXPECT_EQ(b->shadow_color, c.shadow_colour);
    EXPECT_EQ(b->shadow_size, 8);
    EXPECT_EQ(b->shadow_offset, c.offset);
    EXPECT_EQ(b->content_margin(rt::SIDE_TOP), 18);
    EXPECT_EQ(b->content_margin(rt::SIDE_LEFT), 18);
  }
}

// A collection stage tries the shared collections image, then the dice image, then the global one:
// "piece" gives a when the collections image is set and b when only the other two are. "menu"
// skips the dice step and goes straight from its own image to the global one, so the same b and c
// give c.
TEST_F(RoleKeysTest, BackgroundImagesFallBackToTheDiceThenTheGlobalImage) {
  const QString a(64, 'a'), b(64, 'b'), c(64, 'c');
  struct Case {
    const char* stage;
    QString collections, dice, global;
    QString id;
  };
  const Case cases[] = {
      {"piece", a, b, c, a},           {"piece", "", b, c, b}, {"board", "", "", c, c},
      {"collections", "", "", "", ""}, {"menu", "", b, c, c},  {"dice", "", b, "", b},
  };
  for (const Case& k : cases) {
    set({{"design.images.collections_bg", k.collections},
         {"design.images.dice_bg", k.dice},
         {"design.images.global_bg", k.global}});
    EXPECT_EQ(ui::UIDesign::background_id(k.stage), k.id) << k.stage << " " << k.collections.size() << k.dice.size();
  }
  set({{"design.images.menu_bg", a}, {"design.images.global_bg", c}});
  EXPECT_EQ(ui::UIDesign::background_id("menu"), a);
  EXPECT_EQ(ui::UIDesign::logo_slot("branding"), "logo");
  EXPECT_EQ(ui::UIDesign::logo_slot("loading"), "loading_logo");
  EXPECT_EQ(ui::UIDesign::logo_slot("menu"), "menu_logo");
}

// The padding is looked up in the element entry "<stage>/background" first, then in the stage's
// own key, then in the caller's fallback. The result is kept within 0 to 160, the fallback
// included: 300 becomes 160 and -5 becomes 0. "avatar" finds its 50 under
// "collections/background", through the shared stage.
TEST_F(RoleKeysTest, SafePaddingPrefersTheScreenBackgroundEntry) {
  // The element overrides are one configuration value holding JSON as text, so the nested object
  // has to be written out before it goes into the set.
  const auto overrides = [](const QJsonObject& store) {
    return QString::fromUtf8(QJsonDocument(store).toJson(QJsonDocument::Compact));
  };
  struct Case {
    const char* what;
    QJsonObject values;
    const char* stage;
    double fallback;
    double padding;
  };
  const Case cases[] = {
      {"nothing set: the fallback", {}, "menu", 28, 28},
      {"the stage key", {{"design.menu.padding", 40}}, "menu", 28, 40},
      {"the entry wins",
       {{"design.menu.padding", 40},
        {"design.elements.overrides", overrides({{"menu/background", QJsonObject{{"padding", 12}}}})}},
       "menu",
       28,
       12},
      {"the entry of the shared stage",
       {{"design.elements.overrides", overrides({{"collections/background", QJsonObject{{"padding", 50}}}})}},
       "avatar",
       0,
       50},
      {"an entry without padding",
       {{"design.menu.padding", 40},
        {"design.elements.overrides", overrides({{"menu/background", QJsonObject{{"hidden", true}}}})}},
       "menu",
       28,
       40},
      {"at most 160", {{"design.menu.padding", 300}}, "menu", 28, 160},
      {"at least 0", {}, "menu", -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(c.values);
    EXPECT_EQ(ui::UIDesign::safe_padding(c.stage, c.fallback), c.padding);
  }
}
