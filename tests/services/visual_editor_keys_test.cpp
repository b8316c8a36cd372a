// Element keys: kinds, identity tokens, stages, element and group keys.
#include <gtest/gtest.h>

#include "design_fixture.h"
#include "runtime/center_container.h"
#include "runtime/check_box.h"
#include "runtime/check_button.h"
#include "runtime/color_rect.h"
#include "runtime/grid_container.h"
#include "runtime/h_box_container.h"
#include "runtime/image_rect.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/margin_container.h"
#include "runtime/number_field.h"
#include "runtime/option_button.h"
#include "runtime/panel.h"
#include "runtime/panel_container.h"
#include "runtime/popup_menu.h"
#include "runtime/progress_bar.h"
#include "runtime/scroll_container.h"
#include "runtime/slider.h"
#include "runtime/text_edit.h"
#include "runtime/v_box_container.h"
#include "services/design_keys.h"

using namespace zbk;
using namespace zbk::testing;

namespace {

class KeysTest : public ::testing::Test {
 protected:
  // Must stay above ve, which is built from its config pointer.
  DesignConfig cfg;
  VisualEditor ve{cfg.config.get()};
};

template <class T, class... A>
T* add(rt::Node* parent, A&&... args) {
  // The parent owns the new node. The returned pointer is borrowed and lives only as long as the
  // parent keeps the child.
  return parent->add_child(std::make_unique<T>(std::forward<A>(args)...));
}

}  // namespace

TEST(DesignKinds, EveryRuntimeKindHasItsStoredName) {
  // These names are part of published keys: a change here breaks stored designs.
  std::vector<std::pair<std::unique_ptr<rt::Node>, const char*>> cases;
  // The entries are added one by one because a braced list would have to copy the unique_ptr in
  // each pair.
  cases.emplace_back(std::make_unique<rt::Node>(), "Node");
  cases.emplace_back(std::make_unique<rt::Node2D>(), "Node2D");
  cases.emplace_back(std::make_unique<rt::Control>(), "Control");
  cases.emplace_back(std::make_unique<rt::VBoxContainer>(), "VBoxContainer");
  cases.emplace_back(std::make_unique<rt::HBoxContainer>(), "HBoxContainer");
  cases.emplace_back(std::make_unique<rt::GridContainer>(), "GridContainer");
  cases.emplace_back(std::make_unique<rt::CenterContainer>(), "CenterContainer");
  cases.emplace_back(std::make_unique<rt::MarginContainer>(), "MarginContainer");
  cases.emplace_back(std::make_unique<rt::PanelContainer>(), "PanelContainer");
  cases.emplace_back(std::make_unique<rt::ScrollContainer>(), "ScrollContainer");
  cases.emplace_back(std::make_unique<rt::Panel>(), "Panel");
  cases.emplace_back(std::make_unique<rt::ColorRect>(), "ColorRect");
  // The stored name differs from the runtime class here, as it does for NumberField below.
  cases.emplace_back(std::make_unique<rt::ImageRect>(), "TextureRect");
  cases.emplace_back(std::make_unique<rt::Label>(), "Label");
  cases.emplace_back(std::make_unique<rt::Button>(), "Button");
  cases.emplace_back(std::make_unique<rt::CheckBox>(), "CheckBox");
  cases.emplace_back(std::make_unique<rt::CheckButton>(), "CheckButton");
  cases.emplace_back(std::make_unique<rt::OptionButton>(), "OptionButton");
  cases.emplace_back(std::make_unique<rt::PopupMenu>(), "PopupMenu");
  cases.emplace_back(std::make_unique<rt::LineEdit>(), "LineEdit");
  cases.emplace_back(std::make_unique<rt::TextEdit>(), "TextEdit");
  cases.emplace_back(std::make_unique<rt::NumberField>(), "SpinBox");
  // One runtime class gives two stored names, chosen by the constructor's flag, so its name cannot
  // be found from the class alone.
  cases.emplace_back(std::make_unique<rt::Slider>(false), "HSlider");
  cases.emplace_back(std::make_unique<rt::Slider>(true), "VSlider");
  cases.emplace_back(std::make_unique<rt::ProgressBar>(), "ProgressBar");
  for (const auto& [node, name] : cases) {
    EXPECT_EQ(VisualEditor::kind(node.get()), name) << node->kind().toStdString();
  }
  // Every table entry is a distinct stored name.
  QSet<QString> names;
  // A set drops duplicates, so two runtime kinds sharing a stored name would make it smaller than
  // the table. Elements of those two kinds could then end up with the same key.
  for (const auto& [runtime, stored] : design_keys::plain_kinds()) names.insert(stored);
  EXPECT_EQ(names.size(), design_keys::plain_kinds().size());
  // The program's own classes give their class names.
  FakePlayerCard card(1);
  // The name carries no "Fake" prefix: the test class must report the name that the stored keys
  // use.
  EXPECT_EQ(VisualEditor::kind(&card), "PlayerCard");
}

TEST_F(KeysTest, HomeScreenExample) {
  // The screen lives on the stack and owns its children, so keys can be built without a scene
  // tree.
  FakeScreen menu("MainMenu");
  auto* col = add<rt::VBoxContainer>(&menu);
  add<rt::Label>(col, "um");
  auto* second = add<rt::Label>(col, "dois");
  // The role changes the group key only: its last step becomes "role:text" in place of the kind,
  // while the element key keeps "Label:1".
  second->set_meta("design_role", "text");
  auto* third = add<rt::Label>(col, "três");
  // An element key is the stage followed by one token per node from the screen down, each a kind
  // and a number. A group key drops the screen's and containers' numbers, so like elements can
  // share one entry.
  EXPECT_EQ(ve.node_key(&menu), "menu/MainMenu:0");
  EXPECT_EQ(ve.node_key(second), "menu/MainMenu:0/VBoxContainer:0/Label:1");
  EXPECT_EQ(ve.group_key(second), "menu/@group/MainMenu/VBoxContainer/role:text");
  EXPECT_EQ(ve.group_key(third), "menu/@group/MainMenu/VBoxContainer/Label:2");  // a text label keeps its index
  // A part is added to an element key with a colon, whereas group_key takes the part as an
  // argument because it may shorten or drop it.
  EXPECT_EQ(ve.node_key(&menu) + ":box#0", "menu/MainMenu:0:box#0");
  EXPECT_EQ(ve.group_key(&menu, "box#0"), "menu/@group/MainMenu:box#0");
  // Building the key has also stored the token on the node. Later calls read it back, which keeps
  // keys steady when siblings change.
  EXPECT_EQ(second->get_meta("visual_identity").toString(), "Label:1");
}

// Decides which parts share the entry of their element's group. A rule changed here moves
// overrides to other keys, and designs already stored under the old ones stop matching.
TEST_F(KeysTest, GroupKeySuffixesAndTheirExceptions) {
  FakeScreen game("GameScreen", ScreenElement::Family::GAME_SCREEN);
  // The number of players picks the stage, here "training4".
  game.players = 4;
  auto* board = add<rt::Control>(&game);
  // A design_element name takes the place of the number in the token and, unlike a number, also
  // stays in the group key.
  board->set_meta("design_element", "board_group");
  auto* piece = add<FakePieceView>(board, 3);
  auto* icon = add<FakeIconButton>(&game);
  auto* button = add<rt::Button>(&game);
  auto* dialog = add<rt::Control>(&game);
  dialog->set_meta("design_element", "dialog_rules");
  // The numbered "outside_base" parts fall together under one key, while "cell:T5" stays apart.
  // IconButton drops the part altogether. A plain button drops "box#1" but keeps "box#2" and its
  // icon as groups of their own.
  const std::tuple<rt::Node*, QString, QString> cases[] = {
      {board, "outside_base:0", "training4/@group/GameScreen/Control:board_group:outside_base"},
      {board, "outside_base:3", "training4/@group/GameScreen/Control:board_group:outside_base"},
      {board, "cell:T5", "training4/@group/GameScreen/Control:board_group:cell:T5"},
      {piece, "", "training4/@group/GameScreen/Control:board_group/PieceView"},
      {icon, "icon:coin", "training4/@group/GameScreen/IconButton"},
      {icon, "box#0", "training4/@group/GameScreen/IconButton"},
      {button, "box#1", "training4/@group/GameScreen/Button"},
      {button, "box#2", "training4/@group/GameScreen/Button:box#2"},
      {button, "icon:coin", "training4/@group/GameScreen/Button:icon:coin"},
      {dialog, "", "training4/@group/GameScreen/Control:dialog_rules"},
  };
  for (const auto& [node, part, want] : cases) {
    EXPECT_EQ(ve.group_key(node, part), want) << part.toStdString();
  }
  // The piece is the board's only child, yet its token is 3: the number comes from the view
  // itself, not from its place among its siblings. The group key above leaves it out.
  EXPECT_EQ(ve.node_key(piece), "training4/GameScreen:0/Control:board_group/PieceView:3");
}

// Shows where a token can come from: the view's own number, a design_element name, a token already
// set on the node, or else a count of earlier siblings of the same kind.
TEST_F(KeysTest, IdentityTokens) {
  FakeScreen game("GameScreen", ScreenElement::Family::GAME_SCREEN);
  auto* cards = add<rt::HBoxContainer>(&game);
  auto* card = add<FakePlayerCard>(cards, 2);
  auto* named = add<rt::Button>(cards);
  named->set_meta("design_element", "close_button");
  auto* preset = add<rt::Button>(cards);
  // A token that is already present is used as it stands, even with a word in place of a number.
  preset->set_meta("visual_identity", "Button:left");
  auto* plain = add<rt::Button>(cards);
  EXPECT_EQ(ve.identity(&game), "GameScreen:0");
  EXPECT_EQ(ve.node_key(card), "training2/GameScreen:0/HBoxContainer:0/PlayerCard:2");
  // The card's token was stored by the call above, but the stage is worked out on each call, so
  // only the start of the key changes.
  game.players = 4;  // keys follow the stage; tokens are kept
  EXPECT_EQ(ve.node_key(card), "training4/GameScreen:0/HBoxContainer:0/PlayerCard:2");
  EXPECT_EQ(ve.identity(named), "Button:close_button");
  EXPECT_EQ(ve.identity(preset), "Button:left");
  EXPECT_EQ(ve.identity(plain), "Button:2");  // earlier buttons count, whatever their token
}

// Overrides are stored by key, so a sibling leaving the row must not shift an element onto its
// neighbour's entry.
TEST_F(KeysTest, DiscriminatorsStayWhenAnEarlierSiblingGoes) {
  rt::SceneTree tree;
  auto* menu = tree.root()->add_child(std::make_unique<FakeScreen>("MainMenu"));
  auto* row = add<rt::HBoxContainer>(menu);
  auto* first = add<rt::Button>(row);
  auto* second = add<rt::Button>(row);
  // This call matters beyond its check: it stores "Button:1" while the first button is still
  // there. Asked for the first time after the deletion, the second button would count no earlier
  // one and get 0.
  EXPECT_EQ(ve.node_key(second), "menu/MainMenu:0/HBoxContainer:0/Button:1");
  first->queue_free();
  // queue_free only marks the node; the step removes it, which is why this test needs a real tree.
  tree.step(0);
  EXPECT_EQ(row->child_count(), 1);
  EXPECT_EQ(ve.node_key(second), "menu/MainMenu:0/HBoxContainer:0/Button:1");
  // One being deleted is not counted for a newcomer.
  auto* third = add<rt::Button>(row);
  second->queue_free();
  // No step has run since queue_free, so the second button is still in the row and only marked.
  // Counting it would give 1.
  EXPECT_EQ(ve.identity(third), "Button:0");
}

TEST_F(KeysTest, StagesAndKeysWithoutAScreen) {
  rt::SceneTree tree;
  auto* loose = tree.root()->add_child(std::make_unique<rt::VBoxContainer>());
  auto* inner = add<rt::Label>(loose);
  // Without a screen the walk goes up to the outermost node below the root. The slash stays, so
  // the key begins with it.
  EXPECT_EQ(ve.node_key(inner), "/VBoxContainer:0/Label:0");  // empty stage
  // The stage is read from an ancestor and is not stored with the tokens, so the same label gets a
  // new key at once.
  loose->set_meta("design_stage", "match_collection");
  EXPECT_EQ(ve.node_key(inner), "match_collection/VBoxContainer:0/Label:0");

  FakeScreen customize("CustomizeScreen");
  customize.category = "dice";
  auto* slot = add<rt::Panel>(&customize);
  // The stage follows the open category, but the key uses "collections" for this screen, so one
  // override serves its panel in each category.
  EXPECT_EQ(ve.stage(slot), "dice");
  EXPECT_EQ(ve.node_key(slot), "collections/CustomizeScreen:0/Panel:0");

  FakeScreen startup("StartupScreen", ScreenElement::Family::STARTUP_SCREEN);
  EXPECT_EQ(ve.node_key(&startup), "branding/StartupScreen:0");
  // The same screen object changes its stage as it goes from branding to loading, so its keys must
  // not be kept across the switch.
  startup.loading = true;
  EXPECT_EQ(ve.stage(&startup), "loading");

  FakeScreen card_host("ProfileScreen");
  auto* banner = add<rt::Control>(&card_host);
  // Being compound depends on the role or the class, not on having children: the same empty
  // control changes its answer once it has the banner role, and an icon button without a parent is
  // compound already.
  EXPECT_FALSE(ve.compound(banner));
  banner->set_meta("design_role", "banner");
  EXPECT_TRUE(ve.compound(banner));
  FakeIconButton icon;
  EXPECT_TRUE(ve.compound(&icon));
}
