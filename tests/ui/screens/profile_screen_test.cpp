// The profile screen over a scripted connection: the nickname rule, the avatar
// grid, the account box's two views, the status colours, the badges, the
// competitive box and its request, and the logout road.
#include "ui/screens/profile/profile_screen.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include "runtime/button.h"
#include "runtime/grid_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/app_update.h"
#include "services/cosmetics_manager.h"
#include "services/web_backend.h"
#include "support/fake_backend.h"
#include "support/fake_remote_content.h"
#include "kit/dialogs.h"
#include "kit/ui_kit.h"
#include "ui/screens/profile/competitive_ui.h"
#include "ui/screens/profile/profile_avatar_buttons.h"
#include "ui/shell/main_menu.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

// The id is padded to two digits, so 3 gives "av03" and sorting by id agrees with sorting by
// number up to 99. The name is not padded: "Avatar 3".
QJsonObject avatar(int i) {
  return {{"id", QStringLiteral("av%1").arg(i, 2, 10, QChar('0'))},
          {"category", "AVATAR"},
          {"name", QJsonObject{{"pt", QStringLiteral("Avatar %1").arg(i)}}}};
}

// The texts of the visible labels and buttons under `root`, in tree order.
QStringList texts_under(rt::Node* root) {
  QStringList out;
  if (!root) return out;
  // A hidden control cuts off its whole subtree, not just its own text. Controls queued for
  // deletion are skipped as well, because after a rebuild the old ones can still hang in the tree
  // until the event loop frees them.
  if (auto* c = qobject_cast<rt::Control*>(root); c && (!c->is_visible() || c->is_queued_for_deletion())) return out;
  if (auto* l = qobject_cast<rt::Label*>(root)) out << l->text();
  if (auto* b = qobject_cast<rt::Button*>(root)) out << b->text().trimmed();
  for (rt::Node* c : root->children()) out << texts_under(c);
  return out;
}

// Puts a fake catalogue, the scripted connection and a cosmetics manager in the global slots, then
// opens the profile screen over them. Tests feed server messages or emit signals and compare what
// the screen shows, what the settings hold and what was sent.
class ProfileScreenTest : public OnlineFixture {
 protected:
  // The base set-up comes first because the cosmetics manager takes the raw settings and net
  // pointers it is given here.
  void SetUp() override {
    OnlineFixture::SetUp();
    RemoteContent::set_instance(&catalogue);
    NetworkManager::set_instance(net.get());
    CosmeticsManagerOptions co;
    co.settings = settings.get();
    co.network = net.get();
    co.content = nullptr;
    cosmetics = std::make_unique<CosmeticsManager>(co);
    CosmeticsManager::set_instance(cosmetics.get());
  }
  // The global slots stay filled during the base teardown. The cosmetics slot is then emptied
  // before its object is freed, so it never points at a destroyed manager.
  void TearDown() override {
    OnlineFixture::TearDown();
    CosmeticsManager::set_instance(nullptr);
    cosmetics.reset();
    NetworkManager::set_instance(nullptr);
    RemoteContent::set_instance(nullptr);
  }
  // The profile is delivered only when this very call goes online. If the connection is already up
  // the argument is ignored, and such tests send the profile themselves first. Passing false
  // merely skips going online; it does not disconnect. The result is null when another kind of
  // screen is on top.
  ProfileScreen* open(bool online = true, const QJsonObject& profile = {}) {
    if (!app) start_app();
    if (online && !net->is_online()) {
      go_online();
      // Sent before the screen opens, so its first build already finds the profile.
      if (!profile.isEmpty()) server({{"type", "profile"}, {"profile", profile}});
    }
    app->open_screen("profile");
    frame();
    screen = qobject_cast<ProfileScreen*>(app->top_screen());
    return screen;
  }
  // Going home first makes the next open build a fresh screen, which reads the current profile and
  // settings. The stored pointer has to be taken again, since the old screen is destroyed on the
  // way.
  void reopen() {
    app->home();
    frame();
    app->open_screen("profile");
    frame();
    screen = qobject_cast<ProfileScreen*>(app->top_screen());
  }
  // Replaces the field's text as a typed edit would.
  void type(const QString& text) {
    // With everything selected the insertion replaces the text in one edit. Clearing first would
    // be a second edit and could disturb the tests that count requests.
    screen->nickname_field()->select_all();
    screen->nickname_field()->insert_text_at_caret(text);
  }
  template <class T>
  QList<T*> grid_of() const {
    QList<T*> out;
    for (rt::Node* c : screen->avatar_grid()->children()) {
      // Buttons awaiting deletion are left out, so a count taken straight after a rebuild sees
      // only the new ones.
      if (auto* b = qobject_cast<T*>(c); b && !b->is_queued_for_deletion()) out << b;
    }
    return out;
  }
  // Counts cells of either kind, photos and published avatars together, so it also catches a cell
  // that grid_of was not asked for.
  int grid_count() const {
    int n = 0;
    for (rt::Node* c : screen->avatar_grid()->children()) n += !c->is_queued_for_deletion();
    return n;
  }
  // The transparent fallback equals none of the colours the tests expect, so a label without a
  // colour of its own fails the comparison.
  QColor status_color() const {
    return screen->status_label()->theme_color(QStringLiteral("font_color"), Qt::transparent);
  }

  testing::FakeRemoteContent catalogue;
  std::unique_ptr<CosmeticsManager> cosmetics;
  // Not owned, and valid only while that screen exists: after app->home() it must be set again
  // through open or reopen.
  ProfileScreen* screen = nullptr;
};

// Length is judged after trimming and in code points. "   x  " shrinks to one character and is
// refused. A single emoji is refused too, although its QString size is 2, while two of them pass
// with a size of 4.
TEST_F(ProfileScreenTest, TheNicknameIsStoredAndSentOnlyFromTwoCodePointsAfterTrimming) {
  settings->set_value("nickname", "Jogador007");
  ASSERT_TRUE(open());
  EXPECT_EQ(screen->nickname_field()->text(), "Jogador007");
  EXPECT_EQ(screen->nickname_field()->max_length(), 16);
  struct Case {
    QString typed;
    QString stored;  // "" : nothing stored nor sent
  };
  const Case cases[] = {
      {"A", ""},
      {"Ab", "Ab"},
      {" Ab ", "Ab"},
      {"   x  ", ""},
      {QString::fromUtf8("😀"), ""},  // two UTF-16 units, one character
      {QString::fromUtf8("😀😀"), QString::fromUtf8("😀😀")},
      {"Nome Muito Comprido Demais", "Nome Muito Compr"},  // the field keeps 16
  };
  for (const Case& c : cases) {
    // Put back before each case, so a refused edit shows as "Antes" still being there and not as
    // the previous case's name. Requests accumulate over the cases, hence the count taken just
    // after.
    settings->set_value("nickname", "Antes");
    const int before = sent_of("profile").size();
    type(c.typed);
    const QList<QJsonObject> sent = sent_of("profile");
    if (c.stored.isEmpty()) {
      EXPECT_EQ(settings->get_value("nickname").toString(), "Antes") << c.typed.toStdString();
      EXPECT_EQ(sent.size(), before) << c.typed.toStdString();
    } else {
      EXPECT_EQ(settings->get_value("nickname").toString(), c.stored) << c.typed.toStdString();
      // Exactly one request per accepted edit. The ASSERT also keeps last() from being called on
      // an empty list.
      ASSERT_EQ(sent.size(), before + 1) << c.typed.toStdString();
      EXPECT_EQ(sent.last().value("nickname").toString(), c.stored) << c.typed.toStdString();
    }
  }
}

TEST_F(ProfileScreenTest, TheGridShowsThePhotosThenTheFirstTwelveOwnedAvatars) {
  // The limit of twelve applies after ownership is checked. Without number 3 the owned ids run
  // av00, av01, av02, av04 and so on, and the twelfth is av12. Cutting to twelve first would end
  // at av11 with eleven cells.
  for (int i = 0; i < 16; ++i) catalogue.add(avatar(i), i != 3);  // 15 owned, one in the middle not
  catalogue.add({{"id", "dice1"}, {"category", "DICE_SKIN"}});
  const QJsonObject photos{{"google", QString(64, 'a') + ".png:100"}, {"email", QString(64, 'b') + ".jpg:200"}};
  ASSERT_TRUE(open(true, {{"account_photos", photos}}));
  const QList<AccountPhotoButton*> accounts = grid_of<AccountPhotoButton>();
  const QList<PublishedAvatarButton*> avatars = grid_of<PublishedAvatarButton>();
  ASSERT_EQ(accounts.size(), 2);
  // Two photos and twelve avatars. The dice skin takes no cell.
  EXPECT_EQ(grid_count(), 14);
  ASSERT_EQ(avatars.size(), 12);
  EXPECT_EQ(screen->avatar_grid()->columns(), 6);
  EXPECT_EQ(avatars.first()->item_id(), "av00");
  EXPECT_EQ(avatars[3]->item_id(), "av04") << "the one not owned is left out";
  EXPECT_EQ(avatars.last()->item_id(), "av12");
  EXPECT_EQ(avatars.first()->tooltip_text(), "Avatar 0");
  // "google" is written first above, yet the e-mail photo leads: QJsonObject keeps its keys
  // sorted, and "email" sorts before "google".
  EXPECT_EQ(accounts.first()->tooltip_text(), "Email");
  // Photos come first in the grid's own order.
  EXPECT_TRUE(qobject_cast<AccountPhotoButton*>(screen->avatar_grid()->child(0)));
  EXPECT_TRUE(qobject_cast<AccountPhotoButton*>(screen->avatar_grid()->child(1)));
}

TEST_F(ProfileScreenTest, PressingAnAvatarOrAPhotoChoosesItAndSendsTheProfile) {
  for (int i = 0; i < 3; ++i) catalogue.add(avatar(i));
  const QString spec = QString(64, 'c') + ".png:300";
  ASSERT_TRUE(open(true, {{"account_photos", QJsonObject{{"google", spec}}}}));
  // value() gives a null pointer when the list is too short, so a missing button ends in the
  // ASSERT below and not in an out-of-range access.
  AccountPhotoButton* photo = grid_of<AccountPhotoButton>().value(0);
  PublishedAvatarButton* second = grid_of<PublishedAvatarButton>().value(1);
  ASSERT_TRUE(photo && second);

  int before = sent_of("profile").size();
  emit photo->pressed();
  EXPECT_EQ(settings->get_value("skin_photo").toString(), spec);
  EXPECT_TRUE(photo->selected());
  EXPECT_GT(sent_of("profile").size(), before);

  before = sent_of("profile").size();
  // Photo and avatar exclude each other: choosing an avatar empties skin_photo, unmarks the photo
  // button and drops the photo from the skins the cosmetics manager reports.
  emit second->pressed();
  EXPECT_EQ(settings->get_value("skin_avatar").toString(), "remote:av01");
  EXPECT_EQ(settings->get_value("skin_photo").toString(), "");
  EXPECT_TRUE(second->selected());
  EXPECT_FALSE(photo->selected());
  ASSERT_GT(sent_of("profile").size(), before);
  EXPECT_EQ(cosmetics->my_skins().value("avatar").toString(), "remote:av01");
  EXPECT_FALSE(cosmetics->my_skins().contains("photo"));

  // Back to the avatar from the photo: the button shows only with account photos.
  emit photo->pressed();
  ASSERT_TRUE(shows_text(screen, "USAR AVATAR EM VEZ DA FOTO"));
  // Gives up the photo without an avatar being pressed again. The photo was chosen once more just
  // above, so there is a value to clear.
  screen->use_avatar_instead();
  EXPECT_EQ(settings->get_value("skin_photo").toString(), "");
  EXPECT_EQ(screen->status_label()->text(), "A usar o avatar escolhido.");
}

TEST_F(ProfileScreenTest, TheGridIsRebuiltOnInventoryCatalogueAndWelcome) {
  catalogue.add(avatar(0));
  // Opened offline on purpose, so that going online later brings the welcome as a separate, third
  // trigger.
  ASSERT_TRUE(open(false));
  EXPECT_FALSE(shows_text(screen, "USAR AVATAR EM VEZ DA FOTO")) << "no account photos";
  EXPECT_EQ(grid_count(), 1);
  catalogue.add(avatar(1));
  // Adding to the catalogue does not touch the grid by itself; the signal does. No frame runs
  // before the count, so the rebuild has to happen inside the emit.
  emit catalogue.inventory_changed();
  EXPECT_EQ(grid_count(), 2);
  catalogue.add(avatar(2));
  emit catalogue.catalog_applied(2);
  EXPECT_EQ(grid_count(), 3);
  catalogue.add(avatar(3));
  go_online();
  frame();
  EXPECT_EQ(grid_count(), 4) << "the welcome rebuilt it";
}

// The linked view needs both conditions: account_linked set and a non-empty array of providers. A
// plain string, an empty array or a missing key falls back to the guest view even when the account
// is linked.
TEST_F(ProfileScreenTest, TheAccountBoxShowsTheLinkedViewOnlyForALinkedAccountWithProviders) {
  struct Case {
    const char* name;
    QJsonValue providers;
    bool linked;
    bool linked_view;
  };
  const Case cases[] = {
      {"google and e-mail, linked", QJsonArray{"google", "email"}, true, true},
      {"providers while not linked", QJsonArray{"google"}, false, false},
      {"an empty list", QJsonArray{}, true, false},
      {"not an array", QJsonValue("google"), true, false},
      {"absent", QJsonValue(QJsonValue::Undefined), true, false},
  };
  start_app();
  go_online();
  for (const Case& c : cases) {
    QJsonObject profile;
    // The undefined value stands for an absent key, so the profile is sent without login_providers
    // at all.
    if (!c.providers.isUndefined()) profile.insert("login_providers", c.providers);
    server({{"type", "profile"}, {"profile", profile}});
    // Set after the profile message and before the reopening, so the new screen reads this case's
    // value.
    settings->set_value("account_linked", c.linked);
    reopen();
    ASSERT_TRUE(screen) << c.name;
    EXPECT_EQ(screen->account_linked_view(), c.linked_view) << c.name;
    const QStringList shown = texts_under(screen->account_box());
    if (c.linked_view) {
      // The whole list is compared, so order counts: each provider's caption followed by its own
      // SAIR, in the order of the array, and the note at the end.
      EXPECT_EQ(shown, (QStringList{"GOOGLE", "SAIR", "E-MAIL", "SAIR", ProfileScreen::LINKED_NOTE})) << c.name;
    } else {
      EXPECT_EQ(shown.value(0), ProfileScreen::GUEST_NOTE) << c.name;
      EXPECT_TRUE(shown.contains("CONECTAR GOOGLE")) << c.name;
      EXPECT_FALSE(shown.contains("CONECTAR FACEBOOK")) << c.name;
      EXPECT_FALSE(shown.contains("SAIR")) << c.name;
    }
  }
}

// Words outside the tables still get a reading. An unknown provider has its underscore turned into
// a space, is upper-cased and coloured gold, so "apple_id" reads "APPLE ID". An unknown badge
// takes the creator's caption, which is why that caption is expected twice.
TEST_F(ProfileScreenTest, ProvidersAndBadgesReadAsTheirTablesSay) {
  struct Provider {
    const char* word;
    const char* caption;
    QColor color;
  };
  const Provider providers[] = {{"google", "GOOGLE", Qt::white},
                                {"facebook", "FACEBOOK", QColor(0x18, 0x77, 0xf2)},
                                {"email", "E-MAIL", ui::UIKit::GOLD},
                                {"apple_id", "APPLE ID", ui::UIKit::GOLD}};
  for (const Provider& p : providers) {
    EXPECT_EQ(ProfileScreen::provider_caption(p.word), p.caption) << p.word;
    EXPECT_EQ(ProfileScreen::provider_color(p.word), p.color) << p.word;
    EXPECT_EQ(ProfileScreen::provider_icon(p.word), p.word) << p.word;
  }
  ASSERT_TRUE(open(true, {{"badges", QJsonArray{"FOUNDING_PLAYER", "CREATOR_BADGE", "SOMETHING_NEW"}}}));
  EXPECT_EQ(texts_under(screen->badge_box()), (QStringList{"JOGADOR FUNDADOR", "CRIADOR OFICIAL", "CRIADOR OFICIAL"}));
}

// Each round plants a new nickname and a new avatar that the open screen has not picked up. Only
// the finished, successful status may bring them in, along with a profile request. That case
// stands last because it changes the field, which the earlier rounds expect to read "Primeiro"
// still.
TEST_F(ProfileScreenTest, TheStatusLineTakesItsColourAndASuccessRefreshesTheScreen) {
  settings->set_value("nickname", "Primeiro");
  ASSERT_TRUE(open());
  struct Case {
    bool done;
    bool ok;
    QColor color;
    bool refreshed;
  };
  const Case cases[] = {{false, false, ui::UIKit::GOLD, false},
                        {true, false, ui::UIKit::RED, false},
                        {true, true, ui::UIKit::GREEN, true}};
  for (const Case& c : cases) {
    settings->set_value("nickname", "Segundo");
    // The index follows the catalogue's size, so every round adds a new id and a rebuilt grid must
    // have more cells than before.
    catalogue.add(avatar(static_cast<int>(catalogue.applied.size())));
    const int cells = grid_count();
    const int before = sent_of("profile").size();
    screen->on_status("texto", c.done, c.ok);
    EXPECT_EQ(screen->status_label()->text(), "texto");
    EXPECT_EQ(status_color(), c.color) << c.done << c.ok;
    EXPECT_EQ(sent_of("profile").size() > before, c.refreshed) << c.done << c.ok;
    EXPECT_EQ(grid_count() > cells, c.refreshed) << c.done << c.ok;
    EXPECT_EQ(screen->nickname_field()->text(), c.refreshed ? "Segundo" : "Primeiro") << c.done << c.ok;
  }
}

TEST_F(ProfileScreenTest, TheCompetitiveBoxAsksOnceOnlineAndTakesTheAnswer) {
  // Only a world position is given, so the country reads "Em colocação", and the past rating
  // 1480.6 is shown rounded as 1481.
  const QJsonObject mine{{"rating", QJsonObject{{"rating", 1612.4}, {"league", "Ouro"}, {"placement_completed", true}}},
                         {"progression", QJsonObject{{"level", 7}}},
                         {"history", QJsonArray{QJsonObject{{"season_name", "Temporada 1"},
                                                            {"league", "Prata"},
                                                            {"rating", 1480.6},
                                                            {"positions", QJsonObject{{"world", 31}}}}}}};
  ASSERT_TRUE(open(true, {{"competitive", mine}}));
  // The request goes out even though the profile already carries competitive data; that data only
  // fills the box until the answer comes.
  EXPECT_EQ(sent_of("competitive_profile").size(), 1);
  QStringList shown = texts_under(screen->competitive_box());
  EXPECT_EQ(shown.value(0), "Nível 7 · Ouro") << "the profile's data at once";
  EXPECT_EQ(shown.last(), "Temporada 1 · Prata · Rating 1481 · Mundo #31 · País Em colocação");

  server({{"type", "competitive_profile"},
          {"data",
           QJsonObject{{"rating", QJsonObject{{"league", "Diamante"}}}, {"progression", QJsonObject{{"level", 9}}}}}});
  frame();
  shown = texts_under(screen->competitive_box());
  EXPECT_EQ(shown.value(0), "Nível 9 · Diamante");
  // The answer replaces the profile's data as a whole. It has no history, so the old season's line
  // must go and not be merged in.
  EXPECT_FALSE(shown.contains("Temporada 1 · Prata · Rating 1481 · Mundo #31 · País Em colocação"));
  // An empty answer falls back to the profile's.
  server({{"type", "competitive_profile"}, {"data", QJsonObject{}}});
  frame();
  EXPECT_EQ(texts_under(screen->competitive_box()).value(0), "Nível 7 · Ouro");
  // Neither the two answers nor the redraws they cause may trigger another request.
  EXPECT_EQ(sent_of("competitive_profile").size(), 1) << "asked once";
}

TEST_F(ProfileScreenTest, OfflineNothingIsAskedAndThePanelHintsAtTheServer) {
  ASSERT_TRUE(open(false));
  // Compared with a list of one, so the hint must be the only visible text in the box.
  EXPECT_EQ(texts_under(screen->competitive_box()), QStringList{CompetitiveUI::OFFLINE_HINT});
  EXPECT_TRUE(shows_text(screen, ProfileScreen::COUNTRY_NOTE));
  // Without a connection there is no player id yet, and the line shows an ellipsis in its place.
  EXPECT_TRUE(shows_text(screen, "O MEU ID: …"));
}

TEST_F(ProfileScreenTest, LogoutAsksFirstThenForgetsTheAccountAndGoesToTheGate) {
  start_app();
  go_online();
  server({{"type", "profile"}, {"profile", QJsonObject{{"login_providers", QJsonArray{"google"}}}}});
  settings->set_value("account_linked", true);
  ASSERT_TRUE(open());
  ASSERT_TRUE(screen->account_linked_view());
  const QString before = net->player_id;
  // Made sure of here, since finding the id empty after the logout would otherwise prove nothing.
  ASSERT_FALSE(before.isEmpty());
  // CANCELAR only closes.
  screen->ask_logout();
  ASSERT_TRUE(screen->logout_dialog());
  EXPECT_TRUE(shows_text(screen->logout_dialog(), "SAIR DA CONTA?"));
  EXPECT_TRUE(shows_text(screen->logout_dialog(), ProfileScreen::LOGOUT_TEXT));
  // The signal is emitted directly, so no pointer position or focus is involved. The frame that
  // follows lets the dialog close before it is looked for.
  emit qobject_cast<rt::BaseButton*>(find_control_by_text(screen->logout_dialog(), "CANCELAR"))->pressed();
  frame();
  EXPECT_FALSE(screen->logout_dialog());
  EXPECT_EQ(net->player_id, before);
  EXPECT_EQ(app->top_screen(), screen);
  // SAIR forgets the account and leaves through the gate.
  screen->ask_logout();
  // From here on the test no longer uses screen: the logout replaces it with the main menu, which
  // is found through the App.
  emit qobject_cast<rt::BaseButton*>(find_control_by_text(screen->logout_dialog(), "SAIR"))->pressed();
  frame();
  EXPECT_TRUE(net->player_id.isEmpty());
  EXPECT_TRUE(net->profile.isEmpty());
  EXPECT_FALSE(settings->get_value("account_linked").toBool());
  EXPECT_TRUE(qobject_cast<MainMenu*>(app->top_screen())) << "the gate takes the player home";
}

// The account half of the update service over the back end's stand-in on
// loopback, its flows on the App's frame clock.
class ProfileEmailTest : public ProfileScreenTest {
 protected:
  // The account side gets settings of its own in backend_dir, apart from those the App uses, with
  // content_url pointing at the loopback back end. The update service is not made here, because
  // each test scripts its replies first.
  void SetUp() override {
    ProfileScreenTest::SetUp();
    ASSERT_TRUE(backend_dir.isValid());
    account_settings = loaded_settings(backend_dir.path(), &clock, BuildInfo::development());
    account_settings->set_value("content_url", backend.url());
    GameConfigOptions co;
    co.folder = backend_dir.path();
    co.clock = &clock;
    co.settings = account_settings.get();
    account_config = std::make_unique<GameConfig>(co);
  }
  // The slot is emptied first, but the service itself is freed only after the base teardown. The
  // settings, config, web client and clock it points to are members that outlive it.
  void TearDown() override {
    AppUpdate::set_instance(nullptr);
    ProfileScreenTest::TearDown();
    update.reset();
  }
  // Has to be called before open(), since the screen puts its question about e-mail while it is
  // being built.
  void make_update() {
    AppUpdateOptions o;
    o.folder = backend_dir.path();
    o.build = BuildInfo::development();
    o.settings = account_settings.get();
    o.config = account_config.get();
    o.net = net.get();
    o.clock = &clock;
    // The tree's own scheduler, so waits inside a flow advance only when frames run.
    o.scheduler = &tree.scheduler();
    o.web = &web;
    o.back_end = false;
    o.log = [](const QString&) {};
    update = std::make_unique<AppUpdate>(o);
    AppUpdate::set_instance(update.get());
  }
  // Bounded by 2000 rounds and not by time. Each round handles socket events, ticks the web client
  // and runs a frame, as a flow needs all three to move. The condition is tested before the first
  // round, so one that already holds returns at once.
  bool run_until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      web.tick();
      frame();
    }
    return done();
  }
  static constexpr const char* PROVIDERS_PATH = "/api/client/oauth/result";

  // Everything the service points to is declared above it, so it would also be destroyed before
  // those members.
  QTemporaryDir backend_dir;
  FakeBackend backend{&clock};
  WebBackend web{&clock};
  std::unique_ptr<Settings> account_settings;
  std::unique_ptr<GameConfig> account_config;
  std::unique_ptr<AppUpdate> update;
};

TEST_F(ProfileEmailTest, TheGuestViewAsksOnceWhetherEmailIsOfferedAndThenShowsIt) {
  backend.script(PROVIDERS_PATH,
                 FakeBackend::Reply::json({{"providers", QJsonObject{{"google", true}, {"email", true}}}}));
  make_update();
  ASSERT_TRUE(open());
  // Marks that the question was put, not that it was answered: it is already true while the button
  // is still missing.
  EXPECT_TRUE(screen->email_checked());
  EXPECT_FALSE(shows_text(screen->account_box(), "CONECTAR E-MAIL")) << "not known yet";
  ASSERT_TRUE(run_until([&] { return shows_text(screen->account_box(), "CONECTAR E-MAIL"); }));
  EXPECT_EQ(backend.count(PROVIDERS_PATH), 1);
  // Later rebuilds, a new welcome among them, ask nothing more.
  screen->rebuild_account();
  server(welcome_msg());
  // Gives a wrongly repeated request time to show up before the count is read again.
  frames_for(0.5);
  EXPECT_EQ(backend.count(PROVIDERS_PATH), 1);
  EXPECT_TRUE(shows_text(screen->account_box(), "CONECTAR E-MAIL"));
}

// A 503 counts as having asked. The mark stays set, so rebuilding the box does not retry and the
// guest view simply goes without e-mail, while Google is still offered.
TEST_F(ProfileEmailTest, ANoAnswerLeavesTheEmailButtonOutAndIsNotAskedAgain) {
  backend.script(PROVIDERS_PATH, FakeBackend::Reply::json({}, 503));
  make_update();
  ASSERT_TRUE(open());
  ASSERT_TRUE(run_until([&] { return backend.count(PROVIDERS_PATH) == 1 && update->email_login_enabled() == false; }));
  frames_for(0.5);
  screen->rebuild_account();
  frames_for(0.5);
  EXPECT_EQ(backend.count(PROVIDERS_PATH), 1);
  EXPECT_FALSE(shows_text(screen->account_box(), "CONECTAR E-MAIL"));
  EXPECT_TRUE(shows_text(screen->account_box(), "CONECTAR GOOGLE"));
}

TEST_F(ProfileEmailTest, AGoogleSignInReportsIntoTheStatusLineAndNowhereOnceTheScreenIsGone) {
  backend.script(PROVIDERS_PATH, FakeBackend::Reply::json({{"providers", QJsonObject{{"google", true}}}}));
  backend.script(WebBackend::OAUTH_LOGIN_PATH, FakeBackend::Reply::json({}, 503));
  make_update();
  ASSERT_TRUE(open());
  // Waits for the provider question to reach the back end before the login is pressed.
  ASSERT_TRUE(run_until([&] { return backend.count(PROVIDERS_PATH) == 1; }));
  // A refusal of the back end ends the flow: its text in red, nothing else.
  const int profiles = sent_of("profile").size();
  emit qobject_cast<rt::BaseButton*>(find_control_by_text(screen->account_box(), "CONECTAR GOOGLE"))->pressed();
  // run_until tests its condition first, so this relies on the press marking the service busy
  // before it returns; otherwise the wait would end before the flow had begun.
  ASSERT_TRUE(run_until([&] { return !update->login_busy(); }));
  EXPECT_EQ(screen->status_label()->text(), "Login ainda nao configurado ou servidor indisponivel.");
  EXPECT_EQ(status_color(), ui::UIKit::RED);
  // A successful status sends the profile again, so an unchanged count shows that the refusal took
  // no such path.
  EXPECT_EQ(sent_of("profile").size(), profiles);
  EXPECT_FALSE(screen->account_linked_view());

  // A flow still waiting when the screen goes reports to no one.
  FakeBackend::Reply stalled = FakeBackend::Reply::json({}, 503);
  // A stalled reply is held until release(), which keeps the flow open while the screen is closed.
  stalled.stall = true;
  backend.script(WebBackend::OAUTH_LOGIN_PATH, stalled);
  emit qobject_cast<rt::BaseButton*>(find_control_by_text(screen->account_box(), "CONECTAR GOOGLE"))->pressed();
  // The first login made one request, so a count of two means this one has arrived and the flow is
  // really waiting.
  ASSERT_TRUE(run_until([&] { return backend.count(WebBackend::OAUTH_LOGIN_PATH) == 2; }));
  // The QPointer turns null when the screen is destroyed, whereas the raw pointer would dangle.
  // The assertion below needs it to prove the screen is gone before the reply is let through.
  QPointer<ProfileScreen> gone = screen;
  app->home();
  frame();
  ASSERT_TRUE(gone.isNull());
  backend.release();
  // The held 503 now ends the flow with no screen left. It must finish without reaching for the
  // destroyed status label.
  EXPECT_TRUE(run_until([&] { return !update->login_busy(); }));
}

}  // namespace
}  // namespace zbk::test
