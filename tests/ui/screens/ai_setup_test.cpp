/*
 * Drives the match setup screen through the real app shell, from the choice between its two faces
 * to the local match that it starts. Tests of stored choices write the settings before the screen
 * opens, since it reads them as it is built. They then press buttons by caption, step so that the
 * page catches up, and read the screen's fields, the settings or the match source. The
 * AISetupRules tests need no app, as they check static functions for names and seats.
 */
#include <QJsonArray>

#include "game/screen/game_screen.h"
#include "runtime/line_edit.h"
#include "ui/screens/ai_setup/ai_setup_screen.h"
#include "ui/screens/ai_setup/image_mode_button.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

using AISetup = ShellFixture;

// Gives null when another kind of screen is on top, so tests assert it after a move between
// screens.
AISetupScreen* setup_of(App* app) {
  return qobject_cast<AISetupScreen*>(app->top_screen());
}

// Gives null both when the top screen is no game and when its match comes from another kind of
// source.
LocalMatchSource* local_of(App* app) {
  auto* screen = qobject_cast<GameScreen*>(app->top_screen());
  return screen ? qobject_cast<LocalMatchSource*>(screen->source) : nullptr;
}

// The placeholders of the name fields on screen, in tree order.
void collect_placeholders(rt::Node* n, QStringList& out) {
  // Rows that are hidden or waiting for deletion after a change of player count do not count as on
  // screen.
  if (auto* e = qobject_cast<rt::LineEdit*>(n); e && e->is_visible_in_tree() && !e->is_queued_for_deletion()) {
    out << e->placeholder();
  }
  for (rt::Node* c : n->children()) collect_placeholders(c, out);
}
QStringList placeholders(rt::Node* root) {
  QStringList out;
  collect_placeholders(root, out);
  return out;
}

// Names are trimmed, cut to 14 code points and made unique in order. A suffix has to fit within
// the 14: the second Maximilianinho is cut to 12 and gains " 2". An empty name takes its position,
// and that default can clash too, so after a typed "Jogador 2" the empty second one becomes
// "Jogador 2 2".
TEST(AISetupRules, CleanNames) {
  const QString fourteen = QStringLiteral("Maximilianinho");  // 14 code points
  struct Case {
    const char* name;
    QStringList typed;
    QStringList cleaned;
  };
  const Case cases[] = {
      {"equal after trimming", {"Ana", " Ana ", "Ana"}, {"Ana", "Ana 2", "Ana 3"}},
      {"empty ones numbered by position", {"", " ", ""}, {"Jogador 1", "Jogador 2", "Jogador 3"}},
      {"a full-length name taken twice", {fourteen, fourteen}, {fourteen, "Maximilianin 2"}},
      {"cut to fourteen code points", {"Águas-Mornas-do-Sul"}, {"Águas-Mornas-d"}},
      {"code points, not UTF-16 units", {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"}, {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀"}},
      {"a numbered name already taken moves on", {"Ana", "Ana 2", "Ana"}, {"Ana", "Ana 2", "Ana 3"}},
      {"an empty one that meets a typed Jogador", {"Jogador 2", ""}, {"Jogador 2", "Jogador 2 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(AISetupScreen::clean_names(c.typed), c.cleaned) << c.name;
}

TEST(AISetupRules, FriendArms) {
  // Two players take arms 0 and 2, skipping 1. The value 22 stands for two teams of two, so it
  // fills all four arms.
  EXPECT_EQ(AISetupScreen::friend_arms(2), std::vector<int>({0, 2}));
  EXPECT_EQ(AISetupScreen::friend_arms(3), std::vector<int>({0, 1, 2}));
  EXPECT_EQ(AISetupScreen::friend_arms(4), std::vector<int>({0, 1, 2, 3}));
  EXPECT_EQ(AISetupScreen::friend_arms(22), std::vector<int>({0, 1, 2, 3}));
}

TEST_F(AISetup, TheChoiceOpensEachFaceByItsPicture) {
  start_app();
  app->open_screen("ai");
  step(2);
  ASSERT_TRUE(press("Modo Treino"));
  ASSERT_TRUE(setup_of(app));
  EXPECT_EQ(setup_of(app)->setup_kind, "ai");
  app->back();
  step();
  ASSERT_TRUE(press("Mesa de Amigos"));
  EXPECT_EQ(setup_of(app)->setup_kind, "friends");
  // A depth of 3 shows that going back removed the computer face; otherwise the friends face would
  // make it 4.
  EXPECT_EQ(app->stack().size(), 3u);
}

TEST_F(AISetup, TeamsInTheComputerFaceStore22AndStartATeamMatch) {
  start_app();
  app->open_screen("ai", {{"kind", "ai"}});
  step(2);
  ASSERT_TRUE(press("2 × 2 equipas"));
  ASSERT_TRUE(press("3 peças"));
  ASSERT_TRUE(press("JOGAR"));
  // The settings and the analytics event keep the choice as 22, while the match itself gets 4
  // players and the team flag.
  EXPECT_EQ(settings->get_value("last_ai_players").toInt(), 22);
  EXPECT_EQ(settings->get_value("last_pieces").toInt(), 3);
  LocalMatchSource* src = local_of(app);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->player_count, 4);
  EXPECT_TRUE(src->config.team_mode);
  EXPECT_EQ(src->config.pieces_per_player, 3);
  ASSERT_FALSE(analytics.props_of.empty());
  // Other events may follow this one, so it is looked up by name. The assertion stops a missing
  // event from being used as index -1.
  const qsizetype at = analytics.names.lastIndexOf("mode_selected");
  ASSERT_GE(at, 0);
  EXPECT_EQ(analytics.props_of[at].value("players").toInt(), 22);
  // One save: the file on disk already holds the choice.
  Settings reread([this] {
    SettingsOptions o;
    o.folder = dir.path();
    o.build = BuildInfo::release();
    return o;
  }());
  reread.load_settings();
  EXPECT_EQ(reread.get_value("last_ai_players").toInt(), 22);
}

TEST_F(AISetup, TheComputerFaceStartsFromTheStoredChoices) {
  settings->set_value("last_ai_players", 4);
  settings->set_value("ai_difficulty", 2);
  settings->set_value("last_world_loop", false);
  start_app();
  app->open_screen("ai", {{"kind", "ai"}});
  step(2);
  AISetupScreen* s = setup_of(app);
  EXPECT_EQ(s->players, 4);
  EXPECT_EQ(s->difficulty, 2);
  EXPECT_FALSE(s->world_loop);
}

TEST_F(AISetup, ARebuiltScreenKeepsItsChoicesInsteadOfTheStoredOnes) {
  start_app();
  app->open_screen("ai", {{"kind", "ai"}});
  step(2);
  ASSERT_TRUE(press("4 jogadores"));
  ASSERT_TRUE(press("Difícil"));
  // The rebuild may delete the old screen during the steps, and a QPointer then turns null instead
  // of dangling.
  QPointer<AISetupScreen> before = setup_of(app);
  app->refresh_content_screen();
  step(2);
  AISetupScreen* after = setup_of(app);
  ASSERT_TRUE(after);
  EXPECT_NE(after, before.data());
  EXPECT_TRUE(after->preserve_setup);
  EXPECT_EQ(after->setup_kind, "ai");
  EXPECT_EQ(after->players, 4);
  EXPECT_EQ(after->difficulty, 2);
  // The default of 2 covers a key that was never written; a stored 4 would fail here.
  EXPECT_EQ(settings->get_value("last_ai_players").toInt(2), 2) << "nothing was stored by the rebuild";
}

TEST_F(AISetup, FriendsFaceRowsFollowTheCountAndKeepHiddenNames) {
  // The spaces check that the nickname is trimmed before it fills the first name.
  settings->set_value("nickname", "  Rita ");
  settings->set_value("last_friend_players", 4);
  start_app();
  app->open_screen("ai", {{"kind", "friends"}});
  step(2);
  AISetupScreen* s = setup_of(app);
  EXPECT_EQ(s->names[0], "Rita");
  EXPECT_EQ(placeholders(s), QStringList({"Jogador 1", "Jogador 2", "Jogador 3", "Jogador 4"}));
  // Names 1 and 3 are set while four rows show. Going down to 2 hides the last row without
  // clearing its name, so Dino is back when the count returns to 4.
  s->names[1] = "Beto";
  s->names[3] = "Dino";
  ASSERT_TRUE(press("2"));
  step();
  EXPECT_EQ(placeholders(s), QStringList({"Jogador 1", "Jogador 2"}));
  ASSERT_TRUE(press("4"));
  step();
  EXPECT_EQ(s->names[1], "Beto");
  EXPECT_EQ(s->names[3], "Dino");
  ASSERT_TRUE(press("2 × 2 equipas"));
  step();
  EXPECT_TRUE(find_control_by_text(s, "Jogador 4"));
  ASSERT_TRUE(press("JOGAR"));
  LocalMatchSource* src = local_of(app);
  ASSERT_TRUE(src);
  EXPECT_TRUE(src->hotseat);
  EXPECT_TRUE(src->config.team_mode);
  EXPECT_EQ(src->hotseat_names, QStringList({"Rita", "Beto", "Jogador 3", "Dino"}));
  EXPECT_EQ(settings->get_value("last_friend_players").toInt(), 22);
  // The blank third name is stored as empty, though the match received "Jogador 3", so the default
  // does not come back later as a typed name.
  EXPECT_EQ(settings->get_value("last_friend_names").toArray(), QJsonArray({"Rita", "Beto", "", "Dino"}));
}

TEST_F(AISetup, PictureButtonBreathesAndPopsOnPress) {
  start_app();
  auto* b = app->add_child(std::make_unique<ImageModeButton>(QImage(200, 100, QImage::Format_ARGB32)));
  b->set_size(QSizeF(400, 400));
  step();
  const QRectF rest = b->picture_rect();
  // The picture is twice as wide as it is tall, so in a square button its width is the side that
  // sets the fit. Both values are read with no step between, so they belong to the same moment of
  // the breathing.
  EXPECT_NEAR(rest.width() / 400.0, ImageModeButton::breath(b->_t), 1e-9);
  emit b->pressed();
  step(4);  // 0.066 s: past the shrink
  EXPECT_NEAR(b->press_scale, ImageModeButton::PRESS_SCALE, 0.02);
  // Thirty more steps let the pop finish. The scale must then be back at 1.0, with no remainder.
  step(30);
  EXPECT_DOUBLE_EQ(b->press_scale, 1.0);
  EXPECT_FALSE(b->popping());
}

}  // namespace
}  // namespace zbk::test
