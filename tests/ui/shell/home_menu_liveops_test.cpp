// The home menu's live-ops side, launch card, poll, reward chime and tutorial
// spotlight, on a stepped clock: a catalogue whose events and inbox the test
// writes, a launch service over the test's settings and a manual clock, a
// connection whose profile says whether the tutorial is pending, a silent
// sound service and a recording vibrator.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <memory>

#include "core/clock.h"
#include "core/haptic_system.h"
#include "core/vibrator.h"
#include "game/screen/game_screen.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/mode_card.h"
#include "kit/reward_badge.h"
#include "kit/reward_claim.h"
#include "kit/tab_strip.h"
#include "net/network_manager.h"
#include "runtime/image_rect.h"
#include "runtime/label.h"
#include "services/audio_manager.h"
#include "services/launch_manager.h"
#include "services/remote_content.h"
#include "ui/screens/liveops/banner_carousel.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_glow_layer.h"
#include "ui/screens/liveops/live_ops_ui.h"
#include "ui/shell/main_menu.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

// The services are built by hand on one manual clock and point at each other, so they must be made
// in the order of SetUp. A test writes events, inbox or profile straight into them, then moves
// time with seconds() or sends the launch service's signal, and reads what the menu did from the
// recorded lists.
class LiveMenu : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The configuration again, on the manual clock: events are active on its server time.
    GameConfigOptions go;
    go.folder = dir.filePath("config");
    go.settings = settings.get();
    go.clock = &clock;
    // The assignment destroys the configuration the base fixture made. Settings and the global
    // instance must be pointed at the new one straight away, before anything reads through them.
    config = std::make_unique<GameConfig>(go);
    settings->set_config(config.get());
    GameConfig::set_instance(config.get());
    RemoteContentOptions ro;
    ro.folder = dir.filePath("content");
    ro.clock = &clock;
    ro.settings = settings.get();
    ro.config = config.get();
    content = std::make_unique<RemoteContent>(ro);
    net = std::make_unique<NetworkManager>(quiet_connection(settings.get(), &clock));
    LaunchManagerOptions lo;
    lo.settings = settings.get();
    lo.config = config.get();
    lo.analytics = &analytics;
    lo.clock = &clock;
    // The app doesn't exist yet at this point. The lambda reads the member when called, so the
    // service finds the app that start_menu() makes later; the profile below is read late for the
    // same reason, and tests may change it at any time.
    lo.shell = [this]() -> AppShell* { return app; };
    lo.profile = [this] { return net->profile; };
    lo.system_locale = [] { return QStringLiteral("pt_PT"); };
    launch = std::make_unique<LaunchManager>(lo);
    LaunchManager::set_instance(launch.get());
    AudioManagerOptions ao;
    ao.settings = settings.get();
    ao.config = config.get();
    ao.output = AudioOutput::SILENT;
    audio = std::make_unique<AudioManager>(ao);
    HapticSystem::set_vibrator(&motor);
    // Haptics are switched on whatever the settings say, so a missing pulse in a test means that
    // the menu asked for none.
    HapticSystem::set_switches([] { return true; }, {});
    ui::RewardClaimServices rc;
    rc.settings = settings.get();
    rc.content = content.get();
    rc.audio = audio.get();
    rc.clock = &clock;
    ui::RewardClaim::install(rc);
  }
  // The reward claim, the haptics and the launch instance are global and hold addresses of this
  // fixture's members. They are reset here because those members die with the fixture, and the
  // next test would otherwise start with stale pointers.
  void TearDown() override {
    ShellFixture::TearDown();
    ui::RewardClaim::install({});
    HapticSystem::set_switches({}, {});
    HapticSystem::set_vibrator(nullptr);
    LaunchManager::set_instance(nullptr);
  }

  // Builds the app around the prepared services. Tests that need events or a look in place from
  // the first frame set them before this call.
  MainMenu* start_menu() {
    AppOptions o = options();
    o.net = net.get();
    o.screens.content = content.get();
    o.screens.audio = audio.get();
    app = tree.root()->add_child(std::make_unique<App>(o));
    step();
    menu = qobject_cast<MainMenu*>(app->stack().front());
    // Opening an event only notes its id here, so the screen stack stays as it was and the test
    // can tell a directly opened event from a page opened by key.
    menu->event_opener = [this](const QJsonObject& e) { opened_events << e.value("id").toString(); };
    // The menu calls this on each beat of its poll, which makes the counter a measure of how often
    // the poll runs.
    menu->warm_up = [this] { ++warm_ups; };
    // Every key the menu opens, with its fields.
    for (const char* key : {"activity", "tournament", "weekly_ranking", "clubs", "customize", "online", "ai"}) {
      // The key is copied into the lambda, which outlives this loop. Both lists grow in the same
      // call, so an index in one matches the other.
      const QString k = QString::fromLatin1(key);
      app->register_screen_key(k, [this, k](const QJsonObject& f) {
        opened << k;
        opened_fields << f;
        return std::make_unique<CountingScreen>(k);
      });
    }
    step(2);
    return menu;
  }
  // Seconds of frames, the wall, server and monotonic clocks moving with them.
  void seconds(double s) {
    const int n = static_cast<int>(std::lround(s / FRAME));
    for (int i = 0; i < n; ++i) {
      clock.advance_ms(16);
      now += 0.016;
      tree.step(FRAME);
    }
  }
  // Runs from an hour before NOW to a day after it, so the event counts as active unless a test
  // moves the clock by more than a day.
  static QJsonObject event(const QString& id, const QString& kind) {
    return QJsonObject{{"id", id}, {"kind", kind}, {"start_at", NOW - 3600}, {"end_at", NOW + 86400}};
  }
  // The default end lies a day ahead, which makes the reward belong to something still running.
  // Pass an end before NOW for the reward of an ended event.
  static QJsonObject entry(const QString& id, const QString& kind, double ends_at = NOW + 86400) {
    return QJsonObject{
        {"id", id}, {"kind", kind}, {"group", "g"}, {"ends_at", ends_at}, {"reward", QJsonObject{{"coins", 10}}}};
  }
  // A plain card has no call to action, and both "once" flags are off so that it can be offered
  // again. Fields in `extra` replace defaults of the same name, since insert overwrites an
  // existing key.
  static QJsonObject card(const QString& id, QJsonObject extra = {}) {
    QJsonObject c{{"id", id},
                  {"title", "Grande estreia"},
                  {"body", "Joga já"},
                  {"once_per_session", false},
                  {"once_per_user", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it) c.insert(it.key(), it.value());
    return c;
  }
  // The list must be in place before the signal, because the menu reads it while handling it.
  // Tests therefore check the card right after this call, without a step.
  void show_cards(const QJsonArray& cards) {
    launch->announcements = cards;
    emit launch->updated();
  }
  bool toast_shown(const QString& text) const {
    if (!app || !app->toast_layer) return false;
    for (rt::Node* c : app->toast_layer->children())
      if (c->get_meta("text").toString() == text) return true;
    return false;
  }
  QString top_key() const {
    auto* s = qobject_cast<ui::Screen*>(app->top_screen());
    return s ? s->screen_key() : QString();
  }
  // Found by its kind among the menu's children. One already queued for deletion counts as closed,
  // so the tests don't depend on the frame in which it is really freed.
  rt::Node* spotlight() const {
    for (rt::Node* c : menu->children())
      if (c->kind() == QLatin1String("TutorialSpotlight") && !c->is_queued_for_deletion()) return c;
    return nullptr;
  }

  // Declared before the services below because they keep its address: members are destroyed in
  // reverse order, so the clock outlives them.
  ManualClock clock{1000, NOW};
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<LaunchManager> launch;
  std::unique_ptr<AudioManager> audio;
  RecordingVibrator motor;
  MainMenu* menu = nullptr;
  QStringList opened;
  QList<QJsonObject> opened_fields;
  QStringList opened_events;
  int warm_ups = 0;
};

// ---- band, links and navigation ----

TEST_F(LiveMenu, TheBandCentresTheRowAboveTheMiddleAndTheGlowSitsUnderTheContent) {
  start_menu();
  ASSERT_TRUE(menu->liveops_band && menu->liveops_row && menu->liveops_glow);
  // The band asks for the height of the row plus 110, which leaves room around the row; it may
  // grow beyond that but not shrink below it.
  EXPECT_EQ(menu->liveops_band->custom_minimum_size().height(), LiveOpsButtons::HEIGHT + 110);
  const QSizeF band = menu->liveops_band->size();
  EXPECT_GE(band.height(), LiveOpsButtons::HEIGHT + 110);
  EXPECT_EQ(menu->liveops_row->size(), QSizeF(band.width(), LiveOpsButtons::HEIGHT));
  // Centred, then raised by 12. The same sum is checked below for a height of 400, right after the
  // resize and without a step, so the row is placed by the size change itself.
  EXPECT_DOUBLE_EQ(menu->liveops_row->position().y(), (band.height() - LiveOpsButtons::HEIGHT) / 2 - 12);
  // A new size places the row again.
  menu->liveops_band->set_size(QSizeF(500, 400));
  EXPECT_EQ(menu->liveops_row->size(), QSizeF(500, LiveOpsButtons::HEIGHT));
  EXPECT_DOUBLE_EQ(menu->liveops_row->position().y(), (400 - LiveOpsButtons::HEIGHT) / 2.0 - 12);
  // Three children at least, so that something really comes after the glow at index 1 and the
  // check of its place means something.
  ASSERT_GE(menu->child_count(), 3);
  EXPECT_EQ(menu->children()[1], menu->liveops_glow.data());
  EXPECT_EQ(menu->liveops_glow->bar(), menu->liveops_row.data());
}

TEST_F(LiveMenu, TheFourLinksOpenTheirScreensAndThePrizesTabCountsTheInbox) {
  // Two waiting rewards before the menu is built, so the badge must show 2 from the start.
  content->inbox = QJsonArray{entry("r1", "EVENT"), entry("r2", "PASS")};
  start_menu();
  auto* strip = qobject_cast<ui::TabStrip*>(menu->links.data());
  ASSERT_TRUE(strip) << "the material look makes a link strip";
  ASSERT_EQ(strip->tabs.size(), 4u);
  ASSERT_TRUE(menu->rewards_badge);
  EXPECT_EQ(menu->rewards_badge->parent(), strip->tabs[3]);
  EXPECT_EQ(menu->rewards_badge->count(), 2);
  struct Case {
    const char* caption;
    const char* key;
    QJsonObject fields;
  };
  // Three links pass no fields at all. The prizes link shares its "activity" screen with the shop
  // and the free page, so the field is what picks the right page.
  const Case cases[] = {{"LIGA", "weekly_ranking", {}},
                        {"TORNEIOS", "tournament", {}},
                        {"CLUBES", "clubs", {}},
                        {"PRÉMIOS", "activity", {{"activity_kind", "rewards"}}}};
  for (const Case& c : cases) {
    opened.clear();
    opened_fields.clear();
    ASSERT_TRUE(press(QString::fromUtf8(c.caption))) << c.caption;
    ASSERT_EQ(opened, QStringList{c.key}) << c.caption;
    EXPECT_EQ(opened_fields.front(), c.fields) << c.caption;
    // Back to the menu before the next round, since the next caption has to be pressed there.
    app->home();
    step(2);
  }
}

TEST_F(LiveMenu, TheFlatLookHasFourPlumButtonsAndNoBadge) {
  // Set before the menu is built, because the links are made in one look or the other at that
  // time.
  config->apply_override_set({{"design.system.material", "flat"}}, "t", "t", "test");
  start_menu();
  ASSERT_TRUE(menu->links);
  EXPECT_FALSE(qobject_cast<ui::TabStrip*>(menu->links.data()));
  EXPECT_FALSE(menu->rewards_badge);
  QStringList captions;
  for (rt::Node* n : menu->links->children())
    if (auto* b = qobject_cast<ui::IconButton*>(n)) {
      // Trimmed because the button's text may carry blanks around the caption.
      captions << b->text().trimmed();
      EXPECT_FALSE(b->icon_name().isEmpty());
    }
  EXPECT_EQ(captions, (QStringList{"LIGA", "TORNEIOS", "CLUBES", "PRÉMIOS"}));
  ASSERT_TRUE(press("PRÉMIOS"));
  EXPECT_EQ(opened, QStringList{"activity"});
}

TEST_F(LiveMenu, HomeInTheNavigationDoesNothing) {
  start_menu();
  // Cleared after the start, so that what is left in it can only come from the press on "Início".
  log.clear();
  ASSERT_TRUE(press("Início"));
  step(2);
  EXPECT_EQ(app->stack().size(), 1u);
  EXPECT_EQ(app->top_screen(), menu);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();
}

// ---- live-ops shortcuts ----

TEST_F(LiveMenu, ShortcutsFollowWhatRunsAndWhatWaits) {
  start_menu();
  // Two running events: the rewards page filtered to their kind.
  content->events = QJsonArray{event("e1", "EVENT"), event("e2", "EVENT")};
  menu->_open_liveops("EVENT");
  ASSERT_EQ(opened, QStringList{"activity"});
  EXPECT_EQ(opened_fields.back(), QJsonObject({{"activity_kind", "rewards"}, {"liveops_kind", "EVENT"}}));
  app->home();
  // One running and nothing left from ended ones: straight to it.
  content->events = QJsonArray{event("e1", "EVENT")};
  opened.clear();
  menu->_open_liveops("EVENT");
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(opened_events, QStringList{"e1"});
  // One running, but an ended event's rewards still wait: the rewards page.
  content->inbox = QJsonArray{entry("old", "EVENT", NOW - 10)};
  menu->_open_liveops("EVENT");
  EXPECT_EQ(opened, QStringList{"activity"});
  // Still the one entry from before: the second press opened the page and not the event.
  EXPECT_EQ(opened_events, QStringList{"e1"});
  app->home();
  // Nothing running and nothing waiting: a toast.
  content->inbox = QJsonArray();
  opened.clear();
  menu->_open_liveops("PROMOTION");
  step();
  EXPECT_TRUE(toast_shown("Sem promoções de momento."));
  EXPECT_TRUE(opened.isEmpty());
  // Kits open the shop; the free page its own.
  content->events = QJsonArray{event("k1", "BUNDLE")};
  menu->_open_liveops("BUNDLE");
  EXPECT_EQ(opened_fields.back(), QJsonObject({{"activity_kind", "shop"}}));
  app->home();
  menu->_open_liveops("FREE");
  EXPECT_EQ(opened_fields.back(), QJsonObject({{"activity_kind", "free"}}));
  app->home();
  step();
  // Nothing running but last week's pass rewards wait: the claim list of that kind.
  content->events = QJsonArray();
  // The reward of another kind is there so that the inbox is not simply all passes when the
  // shortcut asks for PASS.
  content->inbox = QJsonArray{entry("p1", "PASS"), entry("x1", "EVENT")};
  menu->_open_liveops("PASS");
  step();
  rt::Node* list = nullptr;
  // The loop has no break, so the last modal child is the one kept, which is the one added latest.
  for (rt::Node* c : app->children())
    if (c->get_meta("design_modal").toBool()) list = c;
  ASSERT_TRUE(list);
  // The element name comes from the dialog's title, in lower case with an underscore for the
  // blank, so it identifies the dialog without reading its labels.
  EXPECT_EQ(list->get_meta("design_element").toString(), "dialog_semana_passada") << "titled SEMANA PASSADA";
  EXPECT_EQ(MainMenu::nothing_text("EVENT"), "Sem eventos de momento.");
  EXPECT_EQ(MainMenu::nothing_text("BUNDLE"), "Sem kits nem ofertas de momento.");
  EXPECT_EQ(MainMenu::nothing_text("PASS"), "Sem passe ativo de momento.");
}

// ---- banners ----

BannerEntry banner(const QString& kind, const QString& title, const QString& subtitle = QString(),
                   const QString& action = QStringLiteral("NONE")) {
  // With the default action "NONE" the words of the banner decide. No event or event_id is set;
  // tests add them where the lookup matters.
  BannerEntry e;
  e.kind = kind;
  e.title = title;
  e.subtitle = subtitle;
  e.action = action;
  return e;
}

TEST_F(LiveMenu, BannerActionsByKindThenByTheFirstListedWord) {
  struct Case {
    BannerEntry entry;
    const char* action;
  };
  // Order in the word list decides, not order in the text: "Liga" with "e um torneio" still opens
  // the tournaments. An empty action counts as none. A BUNDLE ignores its action altogether, and
  // OPEN_EVENT means something else on a PASS than on an EVENT.
  const Case cases[] = {
      {banner("BANNER", "O PASSE chegou"), "OPEN_PASS"},
      {banner("BANNER", "Torneio da liga"), "OPEN_TOURNAMENTS"},
      {banner("BANNER", "Liga", "e um torneio"), "OPEN_TOURNAMENTS"},
      {banner("BANNER", "Boas festas"), "NONE"},
      {banner("BANNER", "Boas festas", "", ""), "NONE"},
      {banner("BANNER", "Nova Coleção"), "OPEN_CUSTOMIZE"},
      {banner("BANNER", "Os Prémios"), "OPEN_REWARDS"},
      {banner("BANNER", "Passport day"), "NONE"},  // "pass " needs the blank after it
      {banner("BANNER", "Compass"), "OPEN_PASS"},  // the blank that joins the subtitle counts
      {banner("BANNER", "Kit", "", "OPEN_AI"), "OPEN_AI"},
      {banner("BUNDLE", "Torneio", "", "OPEN_AI"), "OPEN_KITS"},
      {banner("PASS", "", "", "OPEN_EVENT"), "OPEN_PASS_EVENT"},
      {banner("EVENT", "", "", "OPEN_EVENT"), "OPEN_EVENT"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MainMenu::banner_action(c.entry), QString::fromLatin1(c.action)) << c.entry.title.toStdString();
}

TEST_F(LiveMenu, PressedBannersOpenWhatTheirActionSays) {
  start_menu();
  // "PASSE" in capitals: the pass shortcut, which has nothing to show.
  menu->_on_banner(banner("BANNER", "O PASSE chegou"));
  step();
  EXPECT_TRUE(toast_shown("Sem passe ativo de momento."));
  // "torneio" before "liga".
  menu->_on_banner(banner("BANNER", "Torneio da liga"));
  EXPECT_EQ(opened, QStringList{"tournament"});
  app->home();
  // No listed word: nothing.
  opened.clear();
  menu->_on_banner(banner("BANNER", "Boas festas"));
  step();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(app->top_screen(), menu);
  // A kit opens the kits shortcut whatever its action: the shop while one runs.
  content->events = QJsonArray{event("k1", "BUNDLE"), event("e1", "EVENT")};
  menu->_on_banner(banner("BUNDLE", "Kit", "", "OPEN_AI"));
  EXPECT_EQ(opened, QStringList{"activity"});
  EXPECT_EQ(opened_fields.back(), QJsonObject({{"activity_kind", "shop"}}));
  app->home();
  // An event by its id; one that is gone falls back to the events shortcut (here: the one running).
  BannerEntry by_id = banner("EVENT", "Semana", "", "OPEN_EVENT");
  by_id.event_id = "e1";
  menu->_on_banner(by_id);
  // No event has this id, so the shortcut takes over. It finds one running event and an empty
  // inbox and opens e1, which is why the list holds e1 twice.
  by_id.event_id = "gone";
  menu->_on_banner(by_id);
  EXPECT_EQ(opened_events, (QStringList{"e1", "e1"}));
  // The entry's own event comes first.
  by_id.event = event("own", "EVENT");
  menu->_on_banner(by_id);
  EXPECT_EQ(opened_events.back(), "own");
  opened.clear();
  menu->_on_banner(banner("BANNER", "", "", "OPEN_LEAGUE"));
  app->home();
  menu->_on_banner(banner("BANNER", "", "", "OPEN_CUSTOMIZE"));
  app->home();
  menu->_on_banner(banner("BANNER", "", "", "OPEN_REWARDS"));
  EXPECT_EQ(opened, (QStringList{"weekly_ranking", "customize", "activity"}));
  EXPECT_EQ(opened_fields.back(), QJsonObject({{"activity_kind", "rewards"}}));
}

TEST_F(LiveMenu, TheBannerStripFollowsTheBandAndItsPressesReachTheMenu) {
  // Written before the start because the strip makes its entries from what runs, and the tap below
  // needs one to hit.
  content->events = QJsonArray{event("e1", "EVENT")};
  start_menu();
  ASSERT_TRUE(menu->banners);
  EXPECT_EQ(menu->banners->gap_anchor.data(), menu->liveops_row.data());
  EXPECT_DOUBLE_EQ(menu->banners->stretch_ratio(), 0.9);
  rt::Node* column = menu->liveops_band->parent();
  EXPECT_EQ(menu->banners->parent(), column);
  // The order in the column is band, banners, links. Indices are compared with each other and not
  // with fixed numbers, so other children may be added above them.
  EXPECT_EQ(menu->banners->index_in_parent(), menu->liveops_band->index_in_parent() + 1);
  EXPECT_EQ(menu->links->index_in_parent(), menu->banners->index_in_parent() + 1);
  // A tap on the strip names its entry; the menu opens that event.
  seconds(1.2);
  ASSERT_FALSE(menu->banners->entries.isEmpty());
  EXPECT_TRUE(menu->banners->is_visible());
  const QPointF at = menu->banners->global_rect().center();
  // Press and release at the same point make a tap. It goes through the tree's input and not
  // through _on_banner, so the connection between strip and menu is tested as well.
  tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
  tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
  step();
  EXPECT_EQ(opened_events, QStringList{"e1"});
}

// ---- launch card ----

TEST_F(LiveMenu, TheLaunchCardShowsItsTextsAndOnlyTheButtonsItHas) {
  start_menu();
  // The secondary action has a target but no caption, and the primary has neither, so just the
  // dismiss button is left.
  show_cards({card("c1", {{"subtitle", "Só esta semana"}, {"secondary_cta", "AI"}})});
  EXPECT_EQ(menu->launch_message->text(), "Grande estreia\nSó esta semana\nJoga já");
  EXPECT_FALSE(menu->launch_action->is_visible()) << "no cta: no primary button";
  EXPECT_FALSE(menu->launch_secondary_action->is_visible()) << "a secondary action without a text";
  EXPECT_TRUE(menu->launch_dismiss->is_visible());
  EXPECT_TRUE(menu->launch_image->is_visible());
  EXPECT_EQ(menu->_launch_entry.value("id").toString(), "c1");
  // The next card (the first was dismissed) has both buttons and cannot be dismissed.
  seconds(0.1);
  ASSERT_TRUE(press("FECHAR ANÚNCIO"));
  EXPECT_TRUE(menu->_launch_entry.isEmpty());
  EXPECT_FALSE(menu->launch_image->is_visible());
  EXPECT_TRUE(menu->launch_message->text().isEmpty());
  // The dismissal is stored in the settings under the card's id, which is what keeps c1 from
  // coming back when it is listed again below.
  EXPECT_TRUE(settings->get_value("launch_announcement_dismissed").toObject().contains("c1"));
  clock.advance_ms(301000);  // past the gap between two cards of a session
  show_cards({card("c1"), card("c2", {{"title", "Torneio"},
                                      {"cta", "ONLINE"},
                                      {"secondary_cta", "AI"},
                                      {"secondary_button", "TREINAR"},
                                      {"dismissible", false}})});
  EXPECT_EQ(menu->_launch_entry.value("id").toString(), "c2");
  EXPECT_TRUE(menu->launch_action->is_visible());
  // The card gives no caption for its main button, so the menu's own word stands in. The secondary
  // button has no such default, as c1 showed.
  EXPECT_EQ(menu->launch_action->text().trimmed(), "PARTICIPAR");
  EXPECT_TRUE(menu->launch_secondary_action->is_visible());
  EXPECT_FALSE(menu->launch_dismiss->is_visible());
  step(2);
  ASSERT_TRUE(press("TREINAR"));
  EXPECT_EQ(opened, QStringList{"ai"});
  EXPECT_EQ(analytics.names.count("promo_card_clicked"), 1);
  app->home();
  step(2);
  ASSERT_TRUE(press("PARTICIPAR"));
  EXPECT_EQ(opened, (QStringList{"ai", "online"}));
}

TEST_F(LiveMenu, TheSameCardCountsOneImpression) {
  start_menu();
  show_cards({card("c1", {{"cta", "ONLINE"}})});
  EXPECT_EQ(analytics.names.count("promo_card_impression"), 1);
  // The service offers it again later in the session; the menu shows it without counting.
  clock.advance_ms(301000);
  // Makes sure the service really does offer the card a second time; otherwise the unchanged count
  // below would prove nothing.
  ASSERT_FALSE(launch->announcement().isEmpty());
  emit launch->updated();
  menu->on_resume();
  EXPECT_EQ(analytics.names.count("promo_card_impression"), 1);
  EXPECT_EQ(menu->_launch_entry.value("id").toString(), "c1");
}

TEST_F(LiveMenu, ACardStaysUntilItsEndOrUntilItLeavesTheList) {
  start_menu();
  // No end: it stays while listed, though the service offers nothing more this session.
  show_cards({card("c0", {{"end_at", 0}})});
  ASSERT_EQ(menu->_launch_entry.value("id").toString(), "c0");
  // The signal comes again at once, inside the gap between cards. The menu must not take the lack
  // of a new offer as a reason to drop the card it shows.
  emit launch->updated();
  EXPECT_EQ(menu->_launch_entry.value("id").toString(), "c0");
  // Gone from the list: cleared.
  show_cards({});
  EXPECT_TRUE(menu->_launch_entry.isEmpty());
  // An end a minute ahead: kept until it has passed.
  clock.advance_ms(301000);
  // Both clocks jump by the same 301 s: the service measures the gap on one, and the card's end
  // just below is reckoned from the other.
  now += 301;
  // Cards give their end in milliseconds, while `now` is in seconds.
  show_cards({card("c1", {{"end_at", static_cast<qint64>(now + 60) * 1000}})});
  ASSERT_EQ(menu->_launch_entry.value("id").toString(), "c1");
  emit launch->updated();
  EXPECT_EQ(menu->_launch_entry.value("id").toString(), "c1");
  clock.advance_ms(61000);
  now += 61;
  // 61 s have passed against an end 60 s ahead. Moving the clocks alone runs no code in the menu,
  // so the signal is what makes it look at the end again.
  emit launch->updated();
  EXPECT_TRUE(menu->_launch_entry.isEmpty());
  EXPECT_FALSE(menu->launch_dismiss->is_visible());
}

TEST_F(LiveMenu, CardActionsOpenTheirScreensAndRefuseABadRoomCode) {
  content->events = QJsonArray{event("e9", "EVENT")};
  start_menu();
  // The code is a character short and contains a quotation mark. The friends screen still opens,
  // and the toast tells the player why no room was joined.
  show_cards({card("c1", {{"cta", "ROOM"}, {"room_code", "AB\"C"}})});
  step(2);
  ASSERT_TRUE(press("PARTICIPAR"));
  step();
  EXPECT_EQ(top_key(), "friends");
  EXPECT_TRUE(toast_shown("O código tem 5 caracteres"));
  app->home();
  step();
  // An event card opens its event; one whose event is gone does nothing.
  clock.advance_ms(301000);
  show_cards({card("c2", {{"cta", "EVENT"}, {"event_id", "e9"}})});
  step(2);
  ASSERT_TRUE(press("PARTICIPAR"));
  EXPECT_EQ(opened_events, QStringList{"e9"});
  // Changed in the shown entry itself, so the button stays where it was and the press meets an
  // event id that no longer matches any event.
  menu->_launch_entry.insert("event_id", "gone");
  ASSERT_TRUE(press("PARTICIPAR"));
  EXPECT_EQ(opened_events, QStringList{"e9"});
  EXPECT_EQ(app->top_screen(), menu);
}

TEST_F(LiveMenu, TheLaunchPictureIsTheGradientUntilItsArtIsThere) {
  const QImage fallback = MainMenu::launch_fallback();
  EXPECT_EQ(fallback.size(), QSize(640, 180));
  // Three steps of tolerance for each colour channel, because the pixels at the edges lie slightly
  // inside the gradient and needn't equal its end colours.
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  };
  EXPECT_TRUE(near(fallback.pixelColor(0, 90), QColor("#211b3b")));
  EXPECT_TRUE(near(fallback.pixelColor(639, 90), QColor("#543d6f")));
  start_menu();
  show_cards({card("c1", {{"image", QJsonObject{{"id", QString(64, 'a')}, {"ext", "png"}}}})});
  ASSERT_TRUE(menu->launch_image->is_visible());
  EXPECT_EQ(menu->launch_image->image().size(), QSize(640, 180)) << "not loaded: the gradient";
}

// ---- the poll, the chime and the spotlight ----

TEST_F(LiveMenu, ThePollRunsEveryHalfSecondOnlyWhileTheMenuShows) {
  start_menu();
  const int before = warm_ups;
  seconds(2.0);
  // Two seconds at half a second a beat give 4. One more or less is allowed, since the count may
  // begin anywhere between two beats.
  EXPECT_NEAR(warm_ups - before, 4, 1);
  app->open_screen("clubs");
  step();
  const int hidden = warm_ups;
  // The reward arrives while the menu is hidden, so there is a real reason to chime and the
  // silence below comes from the stopped poll.
  content->inbox = QJsonArray{entry("r1", "EVENT")};
  seconds(2.0);
  EXPECT_EQ(warm_ups, hidden);
  EXPECT_TRUE(motor.pulses.empty()) << "no chime from a hidden menu";
  app->home();
  seconds(1.0);
  EXPECT_GT(warm_ups, hidden);
}

TEST_F(LiveMenu, TheChimeWaitsForTheGateAndTheLaunchScreenAndSoundsOncePerWindow) {
  start_menu();
  content->inbox = QJsonArray{entry("r1", "EVENT")};
  // A launch screen is up.
  app->startup_screen = app->add_child(std::make_unique<rt::Control>());
  seconds(1.0);
  EXPECT_TRUE(motor.pulses.empty());
  app->startup_screen->queue_free();
  step();
  seconds(1.0);
  ASSERT_EQ(motor.pulses.size(), 1u);
  // The chime closes its own window by setting this to 0, so the polls of the next two seconds
  // find nothing open although the reward still waits.
  EXPECT_EQ(app->reward_chime_until, 0);
  seconds(2.0);
  EXPECT_EQ(motor.pulses.size(), 1u) << "once per window";
  // Back from a match, rewards still unclaimed: once more (the match buzzes on its own).
  app->start_training(2, 4, true, 1);
  step();
  auto* screen = qobject_cast<GameScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  // The match can cause pulses of its own, so the count is taken after it has started and the
  // later checks are made relative to it.
  const size_t after_match = motor.pulses.size();
  // Leaving a match opens a new window and checks the inbox at once. A single step is enough,
  // without waiting for a poll beat.
  emit screen->exit_requested();
  step();
  EXPECT_EQ(motor.pulses.size(), after_match + 1) << "on the way back";
  EXPECT_EQ(app->reward_chime_until, 0);
  seconds(2.0);
  EXPECT_EQ(motor.pulses.size(), after_match + 1);
  // A window that passed with an empty inbox stays silent.
  content->inbox = QJsonArray();
  // Twelve seconds of window against thirteen of frames, with the inbox empty throughout. The
  // reward that comes afterwards is too late, even though the poll goes on running.
  app->reward_chime_until = now + 12;
  seconds(13.0);
  content->inbox = QJsonArray{entry("r2", "EVENT")};
  seconds(1.0);
  EXPECT_EQ(motor.pulses.size(), after_match + 1);
}

TEST_F(LiveMenu, TheSpotlightOffersTheTutorialOverTheFourPlayerCard) {
  start_menu();
  // A modal dialog up: no spotlight.
  net->profile.insert("tutorial", "pending");
  rt::Control* dialog = ui::Dialogs::info(app, "Aviso", "Uma caixa aberta.");
  seconds(1.0);
  EXPECT_FALSE(spotlight());
  // No offer may be counted while the dialog holds the spotlight back, or the figure would include
  // offers that no player saw.
  EXPECT_EQ(analytics.names.count("tutorial_offered"), 0);
  dialog->queue_free();
  step();
  seconds(1.0);
  ASSERT_TRUE(spotlight());
  EXPECT_EQ(analytics.names.count("tutorial_offered"), 1);
  seconds(2.0);
  EXPECT_EQ(analytics.names.count("tutorial_offered"), 1) << "one at a time";
  // The tutorial done elsewhere: it closes.
  net->profile.insert("tutorial", "done");
  // The poll works in both directions: it opens the spotlight while the tutorial is pending and
  // takes it down once the profile says otherwise.
  seconds(1.0);
  EXPECT_FALSE(spotlight());
  // Pending again: only the card takes the press, which starts the tutorial.
  net->profile.insert("tutorial", "pending");
  seconds(1.0);
  ASSERT_TRUE(spotlight());
  ASSERT_TRUE(press("TREINO"));
  EXPECT_EQ(app->top_screen(), menu) << "the dim holds the other cards";
  ASSERT_TRUE(press("4 JOGADORES"));
  step();
  EXPECT_FALSE(spotlight());
  EXPECT_TRUE(qobject_cast<GameScreen*>(app->top_screen()));
  const int started = static_cast<int>(analytics.names.indexOf("tutorial_started"));
  ASSERT_GE(started, 0);
  // The last offer must come before the start. The spotlight was shown twice, so comparing with
  // the first offer alone would let a late second one through.
  EXPECT_GT(started, static_cast<int>(analytics.names.lastIndexOf("tutorial_offered")));
  // Names and properties are recorded in step, so the index of the name finds its fields. `replay`
  // is false because this tutorial was still pending.
  EXPECT_EQ(analytics.props_of[static_cast<size_t>(started)].value("replay"), false);
}

}  // namespace
}  // namespace zbk::test
