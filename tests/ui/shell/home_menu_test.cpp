/*
 * Drives the home menu of a started app and checks its cards, connection status, profile counters
 * and update notice, then the logo's size arithmetic on its own. The fixture tests start the app,
 * take the menu from the bottom of the screen stack and act on it by pressing visible texts.
 * Settings that the menu must show from the start are written before the app starts; later changes
 * need an explicit refresh or resume.
 */
#include "net/network_manager.h"
#include "runtime/label.h"
#include "kit/icon_button.h"
#include "kit/mode_card.h"
#include "kit/ui_kit.h"
#include "kit/value_field.h"
#include "ui/screens/ai_setup/ai_setup_screen.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/logo.h"
#include "ui/shell/main_menu.h"
#include "ui/shell/profile_chip.h"
#include "ui/shell/shell_fixture.h"
#include "ui/shell/status_dot.h"

namespace zbk::test {
namespace {

using HomeMenu = ShellFixture;

// Walks depth first, a node before its children and siblings in child order, so the cards come out
// in tree order. The order test depends on this.
void collect_cards(rt::Node* n, std::vector<ui::ModeCard*>& out) {
  if (auto* c = qobject_cast<ui::ModeCard*>(n)) out.push_back(c);
  for (rt::Node* k : n->children()) collect_cards(k, out);
}

// The menu is the first entry of the stack, so it is found with other screens above it too. The
// stack is empty until the app has started.
MainMenu* menu_of(App* app) {
  return qobject_cast<MainMenu*>(app->stack().front());
}

TEST_F(HomeMenu, CardsInOrderWithTheirColours) {
  start_app();
  std::vector<ui::ModeCard*> cards;
  collect_cards(menu_of(app), cards);
  ASSERT_EQ(cards.size(), 4u);
  const QStringList titles = {"2 JOGADORES", "4 JOGADORES", "MESA PRIVADA", "TREINO"};
  const QList<QColor> colours = {QColor("#eea129"), QColor("#9270cf"), QColor("#9264c0"), QColor("#598acf")};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cards[i]->title, titles[i]);
    EXPECT_EQ(cards[i]->color, colours[i]) << titles[i].toStdString();
  }
  EXPECT_EQ(cards[0]->subtitle, "Partida online");
  EXPECT_EQ(cards[2]->subtitle, "Com amigos");
  EXPECT_EQ(cards[3]->subtitle, "IA ou amigos");
  EXPECT_EQ(menu_of(app)->_four_card.data(), cards[1]);
}

TEST_F(HomeMenu, CardsOpenTheirScreensThroughTheRegistry) {
  start_app();
  QJsonObject online_fields;
  // The factory stands in for the real online screen and keeps the fields the card passed, so the
  // test can compare the whole object: one extra or missing field fails it.
  app->register_screen_key("online", [&online_fields](const QJsonObject& f) {
    online_fields = f;
    return std::make_unique<CountingScreen>("online");
  });
  step(2);
  ASSERT_TRUE(press("4 JOGADORES"));
  EXPECT_EQ(online_fields, QJsonObject({{"players", 4}, {"pieces", 4}, {"stake", 500}}));
  app->home();
  step();
  ASSERT_TRUE(press("TREINO"));
  auto* setup = qobject_cast<AISetupScreen*>(app->top_screen());
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->setup_kind, "");
  app->home();
  step();
  // Emptied here so that the "no screen" check sees only what this press logs.
  log.clear();
  ASSERT_TRUE(press("MESA PRIVADA"));
  EXPECT_TRUE(log.filter("no screen").isEmpty()) << log.join("\n").toStdString();
  EXPECT_TRUE(qobject_cast<FriendsScreen*>(app->top_screen()));
  EXPECT_EQ(app->stack().size(), 2u);
}

TEST_F(HomeMenu, StatusTextAndColour) {
  struct Case {
    int status;
    const char* text;
    QColor colour;
  };
  const Case cases[] = {{NetworkManager::ONLINE, "Online", ui::UIKit::GREEN},
                        {NetworkManager::CONNECTING, "A ligar…", ui::UIKit::GOLD},
                        {NetworkManager::RECONNECTING, "A ligar…", ui::UIKit::GOLD},
                        {NetworkManager::OFFLINE, "Offline", QColor("#e5484d")}};
  for (const Case& c : cases) {
    EXPECT_EQ(MainMenu::status_text(c.status), QString::fromUtf8(c.text));
    EXPECT_EQ(MainMenu::status_color(c.status), c.colour) << c.text;
  }
  start_app();
  MainMenu* menu = menu_of(app);
  // The status comes from a callback that refresh_status() reads, so the label and dot can be
  // tested without a connection.
  menu->connection_status = [] { return NetworkManager::OFFLINE; };
  menu->refresh_status();
  EXPECT_EQ(menu->conn_label->text(), "Offline");
  EXPECT_EQ(menu->conn_dot->color, QColor("#e5484d"));
}

TEST_F(HomeMenu, ChipCountersAndLevel) {
  settings->set_value("coins", 12500);
  settings->set_value("gems", 1500000);
  start_app();
  ProfileChip* chip = menu_of(app)->profile_chip;
  // Thousands and millions are shortened with a decimal comma: 12500 gives 12,5K and 1500000 gives
  // 1,5M, while 999 below stays whole.
  EXPECT_EQ(chip->coin_field->value, "12,5K");
  EXPECT_EQ(chip->gem_field->value, "1,5M");
  struct Case {
    int competitive, training, level;
  };
  // Both kinds of match count together. Totals 0 and 4 give level 1, 5 and 9 give level 2, 10
  // gives level 3, so these cases put a step at every fifth match.
  for (const Case& c : {Case{0, 0, 1}, Case{4, 0, 1}, Case{3, 2, 2}, Case{0, 9, 2}, Case{10, 0, 3}}) {
    settings->stats().competitive.matches = c.competitive;
    settings->stats().training.matches = c.training;
    EXPECT_EQ(ProfileChip::level_of(*settings), c.level) << c.competitive << "+" << c.training;
  }
  settings->set_value("coins", 999);
  chip->refresh();
  EXPECT_EQ(chip->coin_field->value, "999");
}

TEST_F(HomeMenu, UpdateNoticeFollowsTheUpdateCheck) {
  start_app();
  MainMenu* menu = menu_of(app);
  EXPECT_FALSE(menu->update_notice->is_visible());
  update.available = true;
  menu->on_resume();
  EXPECT_TRUE(menu->update_notice->is_visible());
  EXPECT_EQ(menu->update_button->text().trimmed(), "v1.0.0 · ATUALIZAR");
  EXPECT_EQ(menu->update_button->tooltip_text(), "Nova versão 2.0.0 disponível");
  step(2);  // laid out
  ASSERT_TRUE(press("v1.0.0 · ATUALIZAR"));
  bool card = false;
  // The dialog is a direct child of the app, not a screen on the stack, and is recognised by its
  // metadata.
  for (rt::Node* n : app->children())
    if (n->get_meta("design_element").toString() == "dialog_app_update") card = true;
  EXPECT_TRUE(card);
}

TEST(Logo, TitleSizesFollowTheScaleAndTheAreaKeepsItsAspect) {
  EXPECT_EQ(Logo::zem_size(1.0), 44);
  EXPECT_EQ(Logo::brik_size(1.0), 76);
  EXPECT_EQ(Logo::zem_size(1.5), 66);
  EXPECT_EQ(Logo::brik_size(1.5), 114);
  // The area is 1024 by 384 in both cases, centred on the spare axis: (1000 - 384) / 2 = 308 down,
  // then (2000 - 1024) / 2 = 488 across.
  EXPECT_EQ(Logo::logo_area(QSizeF(1024, 1000)), QRectF(0, 308, 1024, 384));
  EXPECT_EQ(Logo::logo_area(QSizeF(2000, 384)), QRectF(488, 0, 1024, 384));
}

}  // namespace
}  // namespace zbk::test
