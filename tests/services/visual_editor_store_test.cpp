// The override store: loading steps and the resolution of an element's or a
// part's properties.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "design_fixture.h"
#include "runtime/label.h"
#include "runtime/v_box_container.h"

using namespace zbk;
using namespace zbk::testing;

namespace {

// QJsonObject compares without regard to the order of its keys, so expected entries can list their
// properties in any order.
QJsonObject o(std::initializer_list<QPair<QString, QJsonValue>> props) {
  QJsonObject out;
  for (const auto& [k, v] : props) out.insert(k, v);
  return out;
}

class StoreTest : public ::testing::Test {
 protected:
  // A missing key gives an empty object here, the same as an entry with no properties. Tests for
  // absence therefore use contains().
  QJsonObject entry(const QString& key) const { return ve.styles().value(key); }
  // Declared before ve, which is built from its config.
  DesignConfig cfg;
  VisualEditor ve{cfg.config.get()};
};

}  // namespace

TEST_F(StoreTest, ScreenAndCollectionAliases) {
  // QJsonObject keeps its keys sorted, so the order of these lines has no effect on which entry
  // wins.
  cfg.set(QJsonObject{
      {"menu/ProfileScreen:0/Label:1", o({{"x", 5}})},
      {"menu/@group/ProfileScreen/VBoxContainer", o({{"y", 6}})},
      {"menu/WeeklyRankingScreen:0:box#0", o({{"x", 7}})},
      {"menu/AcquisitionScreen:0/Label:0", o({{"x", 8}})},
      {"menu/MainMenu:0", o({{"x", 9}})},
      {"dice/CustomizeScreen:0/Panel:0", o({{"x", 1}})},
      {"piece/CustomizeScreen:0/Panel:0", o({{"x", 2}})},
      {"frame/@group/CustomizeScreen", o({{"x", 3}})},
      {"board/CustomizeScreen:0/Panel:1", o({{"x", 4}})},
      {"collections/CustomizeScreen:0/Panel:1", o({{"x", 40}})},
  });
  // Only the stage at the front is replaced. The rest of the key, whether an element path, a group
  // or a part suffix, and the properties are carried over unchanged.
  EXPECT_EQ(entry("profile/ProfileScreen:0/Label:1"), o({{"x", 5}}));
  EXPECT_EQ(entry("profile/@group/ProfileScreen/VBoxContainer"), o({{"y", 6}}));
  EXPECT_EQ(entry("weekly_ranking/WeeklyRankingScreen:0:box#0"), o({{"x", 7}}));
  // The rule names particular screens: an acquisition entry under "menu" gets no alias, and its
  // key stays as stored.
  EXPECT_FALSE(ve.styles().contains("acquisition/AcquisitionScreen:0/Label:0"));
  EXPECT_TRUE(ve.styles().contains("menu/AcquisitionScreen:0/Label:0"));
  EXPECT_EQ(entry("collections/CustomizeScreen:0/Panel:0"), o({{"x", 1}}));  // "dice" comes first
  EXPECT_EQ(entry("collections/@group/CustomizeScreen"), o({{"x", 3}}));
  EXPECT_EQ(entry("collections/CustomizeScreen:0/Panel:1"), o({{"x", 40}}));  // an existing key stays
}

// Keys starting with "v2:" form a second layer, which is stored without that prefix. With the
// uniform look on, the first layer is dropped apart from background keys.
TEST_F(StoreTest, UniformLookKeepsBackgroundsAndTheSecondLayer) {
  const QJsonObject map{
      {"menu/MainMenu:0", o({{"x", 9}, {"background", "#ff0000"}})},
      {"menu/background", o({{"background", "#112233"}})},
      {"v2:menu/MainMenu:0/Label:0", o({{"text_color", "#00ff00"}})},
      {"v2:menu/MainMenu:0", o({{"y", 4}})},
  };
  cfg.set(map, true);
  EXPECT_TRUE(ve.uniform());
  // Both x and the red background are gone: what survives the uniform look is the key
  // "menu/background", not a background property inside another entry.
  EXPECT_EQ(entry("menu/MainMenu:0"), o({{"y", 4}}));
  EXPECT_EQ(entry("menu/background"), o({{"background", "#112233"}}));
  EXPECT_EQ(entry("menu/MainMenu:0/Label:0"), o({{"text_color", "#00ff00"}}));
  // Without the uniform look the second layer changes only what it names.
  cfg.set(map, false);
  // The layers are merged property by property: y comes from the second and the other two stay
  // from the first.
  EXPECT_EQ(entry("menu/MainMenu:0"), o({{"x", 9}, {"background", "#ff0000"}, {"y", 4}}));
}

// Drops positions that equal known old defaults, for the four-player stage only. The values must
// match as a whole set for that element; other properties in the entry stay, and an entry left
// empty is removed.
TEST_F(StoreTest, OldMatchScreenDefaultsGo) {
  const QString m = "training4/GameScreen:0/";
  cfg.set(QJsonObject{
      {m + "PlayerCard:0", o({{"x", 38}, {"y", 124}, {"hidden", true}})},
      {m + "PlayerCard:1", o({{"x", -16}})},
      {m + "PlayerCard:2", o({{"x", -3}, {"y", 37}})},
      {m + "PlayerCard:3", o({{"x", 35.0000001}, {"y", 36}})},
      {m + "DiceTray:0", o({{"x", -18}, {"y", 60}})},
      {m + "CheckBox:0", o({{"x", -15}, {"y", -99}, {"scale", 2}})},
      {m + "Control:board_group", o({{"x", -33.7000122}, {"scale", 1.1}})},
      {"training2/GameScreen:0/PlayerCard:2", o({{"x", -3}, {"y", 37}})},
  });
  // x 38 and y 124 are this card's full set, so both go and only "hidden" is left.
  EXPECT_EQ(entry(m + "PlayerCard:0"), o({{"hidden", true}}));
  EXPECT_EQ(entry(m + "PlayerCard:1"), o({{"x", -16}}));  // a partial set stays
  EXPECT_FALSE(ve.styles().contains(m + "PlayerCard:2"));
  EXPECT_FALSE(ve.styles().contains(m + "PlayerCard:3"));  // equal within 0.00001
  // This pair does not match as a default for the tray and stays whole.
  EXPECT_EQ(entry(m + "DiceTray:0"), o({{"x", -18}, {"y", 60}}));
  EXPECT_EQ(entry(m + "CheckBox:0"), o({{"scale", 2}}));
  EXPECT_FALSE(ve.styles().contains(m + "Control:board_group"));
  // The same numbers are dropped for this card in "training4" but kept in "training2", where they
  // can only be a chosen position.
  EXPECT_TRUE(ve.styles().contains("training2/GameScreen:0/PlayerCard:2"));

  // The board group matches with y 40 as well as without any y above. With y 41 the set no longer
  // matches, and then x and scale stay too, so all three properties remain.
  cfg.set(QJsonObject{{m + "Control:board_group", o({{"x", -33.70001220703102}, {"y", 40}, {"scale", 1.1}})}});
  EXPECT_FALSE(ve.styles().contains(m + "Control:board_group"));
  cfg.set(QJsonObject{{m + "Control:board_group", o({{"x", -33.70001220703102}, {"y", 41}, {"scale", 1.1}})}});
  EXPECT_EQ(entry(m + "Control:board_group").size(), 3);
}

TEST_F(StoreTest, AnythingButAnObjectGivesAnEmptyStore) {
  // Fills the store first, so the empty result below shows that a bad value replaces the old
  // design instead of leaving it in force.
  cfg.set(QJsonObject{{"menu/MainMenu:0", o({{"x", 1}})}});
  EXPECT_EQ(ve.styles().size(), 1);
  // An array, a string that does not parse, and a string that parses to JSON text but not to an
  // object.
  for (const QJsonValue& bad : {QJsonValue(QJsonArray{1, 2}), QJsonValue("not json"), QJsonValue("\"text\"")}) {
    cfg.set(bad);
    EXPECT_TRUE(ve.styles().isEmpty());
  }
}

TEST_F(StoreTest, ResolutionPrecedence) {
  FakeScreen menu("MainMenu");
  auto* col = menu.add_child(std::make_unique<rt::VBoxContainer>());
  auto* button = col->add_child(std::make_unique<rt::Button>());
  // The shared role puts both buttons under one group key, so a group entry reaches each of them.
  button->set_meta("design_role", "buttons");
  auto* other = col->add_child(std::make_unique<rt::Button>());
  other->set_meta("design_role", "buttons");
  auto* icon = col->add_child(std::make_unique<FakeIconButton>());
  const QString own = "menu/MainMenu:0/VBoxContainer:0/Button:0";
  const QString group = "menu/@group/MainMenu/VBoxContainer/role:buttons";
  const QString icon_key = "menu/MainMenu:0/VBoxContainer:0/IconButton:0";
  // For the button's text part, x is 7 from its own entry over the group's 3, the colour is the
  // group's blue over its own white, and font size 30 stays because the group sets none. Its box
  // takes red and radius 9 from the element's group but not x 50, and the entry for "box#2" does
  // not touch "box#0". The icon's part loses its own x 8, and the element's hidden beats its
  // false.
  cfg.set(QJsonObject{
      {group, o({{"background", "#ff0000"}, {"x", 50}, {"radius", 9}})},
      {own, o({{"background", "#00ff00"}})},
      {group + ":text:1#0", o({{"x", 3}, {"text_color", "#0000ff"}})},
      {own + ":text:1#0", o({{"x", 7}, {"text_color", "#ffffff"}, {"font_size", 30}})},
      {group + ":box#2", o({{"width", 10}})},
      {own + ":box#0", o({{"background", "#123456"}, {"width", 90}})},
      {icon_key, o({{"hidden", true}, {"text_color", "#abcdef"}, {"x", 5}})},
      {icon_key + ":text:1#0", o({{"x", 8}, {"hidden", false}, {"font_size", 20}})},
  });
  // The element: its own entry beats its group's.
  EXPECT_EQ(ve.values(button), o({{"background", "#00ff00"}, {"x", 50}, {"radius", 9}}));
  // This button has no entry of its own, so the group's background shows through.
  EXPECT_EQ(ve.values(other), o({{"background", "#ff0000"}, {"x", 50}, {"radius", 9}}));
  // A part: own geometry wins, the group's paint wins.
  EXPECT_EQ(ve.values(button, "text:1#0"), o({{"x", 7}, {"text_color", "#0000ff"}, {"font_size", 30}}));
  // A button's box parts take the element group's paint, not its geometry.
  EXPECT_EQ(ve.values(button, "box#0"), o({{"background", "#ff0000"}, {"width", 90}, {"radius", 9}}));
  // A compound element's part moves and hides with it and takes its paint.
  EXPECT_EQ(ve.values(icon, "text:1#0"), o({{"font_size", 20}, {"text_color", "#abcdef"}, {"hidden", true}}));
  // The button has values, but a part that is not a box inherits none of them; without an entry
  // for the part or its group the result is empty.
  EXPECT_TRUE(ve.values(button, "nothing#0").isEmpty());
  // Colours and numbers read with their fallbacks and bounds.
  const QJsonObject v = ve.values(button);
  EXPECT_EQ(VisualEditor::colour(v, "background", Qt::black), QColor(0, 255, 0));
  // Text that is not a colour gives the fallback, not an invalid colour. In the next check the
  // last two digits are the alpha: hex 80 is 128.
  EXPECT_EQ(VisualEditor::colour(o({{"background", "zz"}}), "background", Qt::black), QColor(Qt::black));
  EXPECT_EQ(VisualEditor::colour(o({{"background", "#11223380"}}), "background", Qt::black), QColor(17, 34, 51, 128));
  // The stored 50 is cut to the upper bound of 10. The missing y returns its fallback of 77 as
  // given, since the bounds apply to stored values only.
  EXPECT_EQ(VisualEditor::number(v, "x", 0, -10, 10), 10);
  EXPECT_EQ(VisualEditor::number(v, "y", 77, -10, 10), 77);
}

TEST_F(StoreTest, QuietElementsAndReloadsForgetCachedValues) {
  FakeScreen menu("MainMenu");
  auto* quiet = menu.add_child(std::make_unique<Sketch>());
  auto* loud = menu.add_child(std::make_unique<Sketch>());
  // "Sketch:1" is the second sketch, so only loud is named by the store.
  cfg.set(QJsonObject{{"menu/MainMenu:0/Sketch:1:box#0", o({{"x", 4}})}});
  ve.begin_drawing(*quiet);
  ve.begin_drawing(*loud);
  // No entry names a part of this element, so no number could change what it draws and each
  // request gets "#0".
  EXPECT_EQ(ve.part_id(*quiet, "box"), "box#0");
  EXPECT_EQ(ve.part_id(*quiet, "box"), "box#0");  // a quiet element counts nothing
  EXPECT_EQ(ve.part_id(*loud, "box"), "box#0");
  EXPECT_EQ(ve.part_id(*loud, "box"), "box#1");
  // This read must come before the reload: it gives the editor a chance to cache x 4, so the check
  // for 6 below would catch a stale value.
  EXPECT_EQ(ve.values(loud, "box#0"), o({{"x", 4}}));
  cfg.set(QJsonObject{{"menu/MainMenu:0/Sketch:1:box#0", o({{"x", 6}})}});
  EXPECT_EQ(ve.values(loud, "box#0"), o({{"x", 6}}));
  cfg.set(QJsonObject{});
  // Removing every entry must clear the cached values too, not just changed ones.
  EXPECT_TRUE(ve.values(loud, "box#0").isEmpty());
}
