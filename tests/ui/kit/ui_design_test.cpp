// The kit's design-stage helpers: screen roles, stages and the shared stage.
#include "ui/kit/ui_design.h"

#include <gtest/gtest.h>

#include "runtime/control.h"
#include "services/design_keys.h"
#include "services/design_subjects.h"

using namespace zbk;
using zbk::ui::UIDesign;

namespace {

// A screen whose answers the test sets. It is a real Control too, so it can be the root of a tree
// that stage_for climbs.
class Screen : public rt::Control, public ScreenElement {
 public:
  explicit Screen(QString kind, Family family = Family::SCREEN) : _kind(std::move(kind)), _family(family) {}
  QString kind() const override { return _kind; }
  Family screen_family() const override { return _family; }
  QString active_category() const override { return category; }
  QString activity_kind() const override { return activity; }
  int match_players() const override { return players; }
  // These are public so that a test can change one answer and ask again on the same tree.
  QString category, activity;
  int players = 0;

 private:
  QString _kind;
  Family _family;
};

}  // namespace

TEST(UIDesignRoles, ScreenRoles) {
  // Most roles are the kind without "Screen", in snake case. MainMenu and AISetupScreen have names
  // of their own, and a bare "Screen" or an empty kind gives no role.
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
  Screen activity("ActivityScreen");
  // The activity screen's role follows its activity kind, and both the inbox and an empty kind
  // count as rewards.
  for (const auto& [kind, role] :
       {std::pair{"shop", "shop"}, {"free", "free"}, {"inbox", "rewards"}, {"", "rewards"}}) {
    activity.activity = kind;
    EXPECT_EQ(UIDesign::screen_role(&activity), role) << kind;
  }
  // A run of capitals stays one word until the capital that starts the next, so the result is not
  // a_i_setup.
  EXPECT_EQ(design_keys::snake_case("AISetup"), "ai_setup");
}

TEST(UIDesignRoles, StagesWalkUpTheTree) {
  Screen game("GameScreen", ScreenElement::Family::GAME_SCREEN);
  auto* hud = game.add_child(std::make_unique<rt::Control>());
  auto* dialog = hud->add_child(std::make_unique<rt::Control>());
  auto* inner = dialog->add_child(std::make_unique<rt::Control>());
  // The inner control has no stage of its own, so the answer comes from the game screen three
  // levels up. No players set gives training2, and three players give training4.
  EXPECT_EQ(UIDesign::stage_for(inner), "training2");
  game.players = 3;
  EXPECT_EQ(UIDesign::stage_for(inner), "training4");
  // The nearest mark on the way up wins. The hud sits above the dialog, so its own answer stays
  // with the game screen.
  dialog->set_meta("design_stage", "match_collection");
  EXPECT_EQ(UIDesign::stage_for(inner), "match_collection");
  EXPECT_EQ(UIDesign::stage_for(hud), "training4");

  Screen customize("CustomizeScreen");
  customize.category = "frame";
  EXPECT_EQ(UIDesign::stage_for(&customize), "frame");
  // With no screen above it, a control gets an empty stage. The startup screen below gives the
  // same to its children.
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
  // Other names come back unchanged, and "dices" shows that the match is on the whole name.
  for (const char* s : {"menu", "shop", "training4", "", "dices"}) EXPECT_EQ(UIDesign::shared_stage(s), s) << s;
}
