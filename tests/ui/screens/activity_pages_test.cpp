/*
 * Checks the activity screen's free and rewards pages without a server, by replacing what the
 * screen talks to with objects that record or replay. A test sets the configuration, catalogue and
 * video state, then calls open(), which builds a wired screen and steps the tree so that it draws.
 * Taps are emitted button signals, and their effects are read from the sent messages, the toasts,
 * the opened screens and the addresses. Replies come in through deliver(). RewardClaim and the URL
 * opener are shared by the whole process, so TearDown has to reset both.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/scene_tree.h"
#include "services/app_shell.h"
#include "services/game_config.h"
#include "services/player_connection.h"
#include "services/rewarded_ads.h"
#include "services/settings.h"
#include "services/url_opener.h"
#include "support/fake_remote_content.h"
#include "support/fake_zbk_login.h"
#include "support/test_connection.h"
#include "ui/screens/activity/activity_screen.h"
#include "ui/screens/activity/reward_cards.h"

namespace zbk::test {
namespace {

// The catalogue's own reading of which events run uses the device clock, so
// the test's server clock starts at the device's time.
const double NOW = static_cast<double>(QDateTime::currentSecsSinceEpoch());
// The time one step of the tree advances, one frame at 60 a second.
constexpr double FRAME = 1.0 / 60.0;

// Records what the screen asks of the shell. A plain toast adds no colour, so the two lists match
// index by index only while every toast comes through toast_in.
struct Shell : AppShell {
  void home() override {}
  void toast(const QString& text) override { toasts << text; }
  void toast_in(const QString& text, const QColor& color) override {
    toasts << text;
    colors << color;
  }
  bool open_screen(const QString& key, const QJsonObject&) override {
    opened << key;
    return true;
  }
  QStringList toasts;
  QList<QColor> colors;
  QStringList opened;
};

// A connection the test switches on and off. The methods the pages do not need here return fixed
// or empty answers.
struct Connection : PlayerConnection {
  bool is_online() const override { return online; }
  bool send(const QJsonObject& m, const QString& = QString()) override {
    // The message is recorded even when offline. An unchanged list therefore proves that the
    // screen did not try to send, not merely that sending failed.
    sent << m;
    return online;
  }
  void listen(QObject* context, std::function<void(const QJsonObject&)> fn) override {
    // The context is held in a QPointer, which turns null when the object is destroyed, so
    // deliver() can pass over its listener.
    listeners.push_back({context, std::move(fn)});
  }
  void deliver(const QJsonObject& m) {
    // The loop runs over a copy, because a listener may register another one while it handles a
    // message, and growing the vector would invalidate the iteration.
    const auto now = listeners;
    for (const auto& [ctx, fn] : now)
      if (ctx) fn(m);
  }
  Status status() const override { return online ? ONLINE : OFFLINE; }
  void listen_status(QObject*, std::function<void(int)>) override {}
  void connect_to_server(const QString&) override {}
  void logout_account() override {}
  QString account_id() const override { return QStringLiteral("P1"); }
  QString session_token() const override { return {}; }
  QString current_match_id() const override { return {}; }
  QJsonObject player_profile() const override { return {}; }
  QString app_version() const override { return QStringLiteral("1.0"); }
  void send_profile() override {}
  void sign_in_with_ticket(const QString&) override {}
  bool ticket_pending() const override { return false; }
  void drop_ticket() override {}
  AppShell* shell() const override { return nullptr; }
  SocketFactory* socket_factory() const override { return nullptr; }
  bool online = true;
  QList<QJsonObject> sent;
  std::vector<std::pair<QPointer<QObject>, std::function<void(const QJsonObject&)>>> listeners;
};

struct Opener : UrlOpener {
  bool open_url(const QUrl& url) override {
    urls << url.toString();
    return true;
  }
  QStringList urls;
};

// The activity screen's free and rewards pages over a catalogue the test
// writes, a video service whose state the test sets (the phone plugin
// scripted, or none as on the desktop), a connection and a recording shell.
class PagesTest : public ::testing::Test {
 protected:
  // Built in order of need: the configuration points to the settings, and the video service points
  // to the configuration. RewardClaim is cleared before it gets this test's services, so no entry
  // from an earlier test stays.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = loaded_settings(dir.path(), &clock);
    GameConfigOptions go;
    go.folder = dir.path();
    go.clock = &clock;
    go.settings = settings.get();
    config = std::make_unique<GameConfig>(go);
    phone_videos();
    tree.set_viewport_size(QSizeF(720, 1280));
    ui::RewardClaimServices rs;
    rs.settings = settings.get();
    rs.content = &content;
    rs.clock = &clock;
    ui::RewardClaim::reset();
    ui::RewardClaim::install(rs);
    previous_opener = UrlOpener::instance();
    UrlOpener::set_instance(&opener);
  }
  void TearDown() override {
    // queue_free only marks the screen, and the step that follows carries out the deletion while
    // the services it points to still exist. A test that has taken the screen out of the tree
    // itself sets the pointer to null.
    if (screen) screen->queue_free();
    tree.step(FRAME);
    UrlOpener::set_instance(previous_opener);
    ui::RewardClaim::reset();
    ui::RewardClaim::install({});
  }
  // Builds a new video service with the scripted plugin. open() gives the screen a plain pointer
  // to it, so call this before opening the page that is to use it.
  void phone_videos() {
    RewardedAdsOptions ao;
    ao.config = config.get();
    ao.plugin = &plugin;
    ao.clock = &clock;
    ao.log = [](const QString&) {};
    ads = std::make_unique<RewardedAds>(ao);
  }
  // The same service without a plugin, which is how the desktop looks to the page.
  void desktop_videos() {
    RewardedAdsOptions ao;
    ao.config = config.get();
    ao.clock = &clock;
    ao.log = [](const QString&) {};
    ads = std::make_unique<RewardedAds>(ao);
  }
  // A new set replaces the one before. The social cases rely on this: the TikTok address of one
  // row must be gone in the next.
  void set_config(const QJsonObject& values) { config->apply_override_set(values, "t", "t", "t"); }

  // Removes the screen before it and opens a new one, so a search of the tree finds a single page.
  // The tree owns the result, and the pointer holds until the next open() or TearDown.
  ActivityScreen* open(const QString& kind, const QString& filter = QString()) {
    if (screen) {
      screen->queue_free();
      tree.step(FRAME);
    }
    auto s = std::make_unique<ActivityScreen>();
    // Every service is set before add_child, so the screen has them from the moment it enters the
    // tree.
    s->set_activity_kind(kind);
    s->liveops_kind = filter;
    s->services.connection = &net;
    s->services.content = &content;
    s->services.settings = settings.get();
    s->ads = ads.get();
    s->liveops.config = config.get();
    s->liveops.content = &content;
    s->liveops.settings = settings.get();
    s->liveops.connection = &net;
    s->app = &shell;
    screen = tree.root()->add_child(std::move(s));
    tree.step(FRAME);
    tree.step(FRAME);
    return screen;
  }
  void redraw() {
    // Calls the drawing directly on the same screen, which lets a test show that drawing again
    // does not repeat side effects.
    screen->_draw_content();
    tree.step(FRAME);
  }

  // Collects in tree order and leaves out whatever the player cannot see: a hidden control or a
  // node waiting for deletion takes its whole subtree with it.
  template <class T>
  static void collect(rt::Node* n, QList<T*>& out) {
    if (!n || n->is_queued_for_deletion()) return;
    if (auto* c = qobject_cast<rt::Control*>(n); c && !c->is_visible_in_tree()) return;
    if (auto* t = qobject_cast<T*>(n)) out << t;
    for (rt::Node* c : n->children()) collect(c, out);
  }
  // Starts from the root and not from the screen, so dialogs placed elsewhere in the tree are
  // found too.
  template <class T>
  QList<T*> all() const {
    QList<T*> out;
    collect(tree.root(), out);
    return out;
  }
  QStringList labels() const {
    QStringList out;
    for (rt::Label* l : all<rt::Label>()) out << l->text();
    return out;
  }
  QStringList buttons() const {
    QStringList out;
    for (ui::IconButton* b : all<ui::IconButton>()) out << b->text().trimmed();
    return out;
  }
  // Returns the first visible match or null. Tests that press the result straight away count on
  // the button being there.
  ui::IconButton* button(const QString& text) const {
    for (ui::IconButton* b : all<ui::IconButton>())
      if (b->text().trimmed() == text) return b;
    return nullptr;
  }
  // The states come in tree order, so index 0 is the day's first video.
  QStringList tile_states() const {
    QStringList out;
    for (VideoTile* t : all<VideoTile>()) out << t->state;
    return out;
  }
  // An inbox entry worth 10 coins. Its kind and ends_at decide where the page shows it, and group
  // ties it to an event.
  static QJsonObject entry(const QString& id, const QString& kind, double ends_at, const QString& group = "g") {
    return {{"id", id}, {"kind", kind}, {"group", group}, {"ends_at", ends_at}, {"reward", QJsonObject{{"coins", 10}}}};
  }
  // An event that is running by default: it began an hour ago and ends in a day. Keys in extra
  // replace the defaults, so a start_at of NOW + 600 makes it an upcoming one.
  static QJsonObject event(const QString& id, const QString& kind, QJsonObject extra = {}) {
    QJsonObject e{{"id", id}, {"kind", kind}, {"name", id}, {"start_at", NOW - 3600}, {"end_at", NOW + 86400}};
    for (auto it = extra.begin(); it != extra.end(); ++it) e.insert(it.key(), it.value());
    return e;
  }

  QTemporaryDir dir;
  ManualClock clock{1000, NOW};
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  testing::FakeRemoteContent content;
  testing::FakeZbkLogin plugin{false};
  std::unique_ptr<RewardedAds> ads;
  Connection net;
  Shell shell;
  Opener opener;
  UrlOpener* previous_opener = nullptr;
  // Declared after the services, so it is destroyed before them, and nodes still in the tree do
  // not outlive what they point to.
  rt::SceneTree tree;
  ActivityScreen* screen = nullptr;
};

// ---------------------------------------------------------------- free page

TEST(FreePageRules, WatchedCountAndTileStates) {
  struct Case {
    int cap, remaining, daily_cap, watched;
  };
  const Case cases[] = {
      {10, 0, 0, 0},    // before the first status nothing counts as watched
      {10, 7, 10, 3},   // three done, the fourth next
      {10, 0, 10, 10},  // all watched
      {10, 12, 10, 0},  // more left than prizes: held at 0
      {3, -2, 3, 3},    // held at the cap
  };
  // The rows agree with the daily cap minus what remains, held between 0 and the number of prizes.
  // For example, 10 - 7 gives 3, 10 - 12 is raised to 0, and 3 - (-2) = 5 is lowered to 3.
  for (const Case& c : cases)
    EXPECT_EQ(ActivityScreen::watched_count(c.cap, c.remaining, c.daily_cap), c.watched) << c.remaining;
  // The first argument is an index from 0 and the second the number watched. With three watched,
  // indexes 0 to 2 are done and index 3 is next.
  EXPECT_EQ(ActivityScreen::tile_state(2, 3), "done");
  EXPECT_EQ(ActivityScreen::tile_state(3, 3), "next");
  EXPECT_EQ(ActivityScreen::tile_state(4, 3), "later");
}

TEST_F(PagesTest, BeforeTheFirstStatusOnlyTheFirstTileIsNextAndTheButtonWaits) {
  open("free");
  const QStringList states = tile_states();
  ASSERT_EQ(states.size(), 10) << "the configured daily cap before the server's";
  EXPECT_EQ(states.first(), "next");
  // One tile is next and the other nine are later, which accounts for all ten.
  EXPECT_EQ(states.count("later"), 9);
  ASSERT_NE(button("VER VÍDEO"), nullptr);
  EXPECT_TRUE(button("VER VÍDEO")->disabled());
  EXPECT_TRUE(labels().contains(QString::fromUtf8("PRÉMIOS DE HOJE  ·  0 de 10")));
}

TEST_F(PagesTest, VideoStatusDecidesTilesHeroLineAndButton) {
  struct Case {
    const char* what;
    bool desktop;
    bool enabled;
    int remaining;
    int daily_cap;
    int done;
    const char* status;
    bool hero_done;
  };
  // The last two rows keep five tiles done although no video can play: progress comes from the
  // counts, and only the status line tells why the videos are missing.
  const Case cases[] = {
      {"three watched", false, true, 7, 10, 3, ActivityScreen::WATCH_HINT, false},
      {"all watched", false, true, 0, 10, 10, ActivityScreen::ALL_WATCHED, true},
      {"videos off", false, false, 5, 10, 5, ActivityScreen::VIDEOS_DOWN, false},
      {"desktop", true, true, 5, 10, 5, ActivityScreen::NO_PLUGIN, false},
  };
  for (const Case& c : cases) {
    if (c.desktop)
      desktop_videos();
    else
      phone_videos();
    // The service's fields are set by hand in place of a server status, and before open(), since
    // the page reads them when it draws.
    ads->enabled = c.enabled;
    ads->sdk = "ok";
    ads->remaining = c.remaining;
    ads->daily_cap = c.daily_cap;
    open("free");
    const QStringList states = tile_states();
    EXPECT_EQ(states.count("done"), c.done) << c.what;
    // With all ten watched there is no next tile, and index 10 would lie past the end of the list.
    if (c.done < 10) {
      EXPECT_EQ(states.at(c.done), "next") << c.what;
    }
    EXPECT_TRUE(labels().contains(QString::fromUtf8(c.status))) << c.what;
    ASSERT_EQ(all<VideoHero>().size(), 1);
    EXPECT_EQ(all<VideoHero>().first()->done_all, c.hero_done) << c.what;
    // The number is one more than the videos done, so with all ten watched it is 11 while done_all
    // is set.
    EXPECT_EQ(all<VideoHero>().first()->number, c.done + 1) << c.what;
    ASSERT_NE(button("VER VÍDEO"), nullptr) << c.what;
    // The expectation is taken from the service itself, so the test checks that the button agrees
    // with it and not a second copy of its rule.
    EXPECT_EQ(button("VER VÍDEO")->disabled(), !ads->has_videos_left()) << c.what;
  }
}

TEST_F(PagesTest, SocialLinksFollowTheirAddressesAndTheVisitCoins) {
  struct Case {
    const char* what;
    QJsonObject config;
    QStringList links;
    bool heading;
    bool hint;
  };
  // Rows without visit_coins still expect a hint of 100 coins, so 100 is the configured default.
  // In the third row QJsonObject sorts WhatsApp before YouTube, so the expected order has to come
  // from the page.
  const Case cases[] = {
      {"none set", {}, {}, false, false},
      {"blank addresses give no button",
       {{"launch.social.tiktok_url", "https://t.example/z"}, {"launch.social.instagram_url", "   "}},
       {"TIKTOK"},
       true,
       true},
      {"all in their order",
       {{"launch.social.whatsapp_url", "https://w.example"},
        {"launch.social.youtube_url", "https://y.example"},
        {"launch.social.facebook_url", "https://f.example"}},
       {"FACEBOOK", "YOUTUBE", "CANAL DE WHATSAPP"},
       true,
       true},
      {"no coins, no hint",
       {{"launch.social.youtube_url", "https://y.example"}, {"launch.social.visit_coins", 0}},
       {"YOUTUBE"},
       true,
       false},
  };
  const QStringList all_captions{"TIKTOK", "INSTAGRAM", "FACEBOOK", "YOUTUBE", "CANAL DE WHATSAPP"};
  for (const Case& c : cases) {
    set_config(c.config);
    open("free");
    QStringList shown;
    // Other buttons, such as the video and gift code ones, are dropped here, leaving the links in
    // the order they are drawn.
    for (const QString& b : buttons())
      if (all_captions.contains(b)) shown << b;
    EXPECT_EQ(shown, c.links) << c.what;
    EXPECT_EQ(labels().contains("AS NOSSAS REDES"), c.heading) << c.what;
    bool hint = false;
    for (const QString& l : labels()) hint = hint || l.startsWith("Visita as nossas páginas: +100 moedas");
    EXPECT_EQ(hint, c.hint) << c.what;
    EXPECT_NE(button(QString::fromUtf8("TENS UM CÓDIGO DE PRESENTE?")), nullptr) << c.what;
  }
  // The invitation shortcut shows only with referrals on.
  EXPECT_EQ(button(QString::fromUtf8(ActivityScreen::INVITE)), nullptr);
  set_config({{"launch.player_referrals_enabled", true}});
  open("free");
  ASSERT_NE(button(QString::fromUtf8(ActivityScreen::INVITE)), nullptr);
  emit button(QString::fromUtf8(ActivityScreen::INVITE))->pressed();
  EXPECT_EQ(shell.opened, QStringList{"invite"});
}

TEST_F(PagesTest, ASocialTapOpensThePageAndReportsTheVisitOnlyOnline) {
  set_config({{"launch.social.tiktok_url", "https://t.example/z"}});
  open("free");
  emit button("TIKTOK")->pressed();
  EXPECT_EQ(opener.urls, QStringList{"https://t.example/z"});
  ASSERT_EQ(net.sent.size(), 1);
  EXPECT_EQ(net.sent.at(0), (QJsonObject{{"type", "social_visit"}, {"network", "tiktok"}}));
  // The same screen stays open while the connection goes offline, so the state has to be read at
  // the tap and not when the page was drawn.
  net.online = false;
  emit button("TIKTOK")->pressed();
  EXPECT_EQ(opener.urls.size(), 2) << "offline the page still opens";
  EXPECT_EQ(net.sent.size(), 1) << "and nothing is sent";
}

TEST_F(PagesTest, GiftCodeIsTrimmedUpperCasedAndNeverSentEmpty) {
  open("free");
  // Opens the dialog, types and presses the redeem button. The early return protects first(),
  // which must not be called on an empty list.
  const auto redeem = [this](const QString& typed) {
    emit button(QString::fromUtf8("TENS UM CÓDIGO DE PRESENTE?"))->pressed();
    tree.step(FRAME);
    const QList<rt::LineEdit*> fields = all<rt::LineEdit>();
    EXPECT_EQ(fields.size(), 1);
    if (fields.isEmpty()) return;
    EXPECT_EQ(fields.first()->placeholder(), QString::fromUtf8("Código"));
    fields.first()->set_text(typed);
    emit button("RESGATAR")->pressed();
    tree.step(FRAME);
  };
  redeem(" abc12 ");
  ASSERT_EQ(net.sent.size(), 1);
  EXPECT_EQ(net.sent.at(0), (QJsonObject{{"type", "gift_code"}, {"code", "ABC12"}}));
  EXPECT_TRUE(all<rt::LineEdit>().isEmpty()) << "the dialog closed";
  redeem("   ");
  // The count is still the 1 of the first code, because three blanks trim to nothing.
  EXPECT_EQ(net.sent.size(), 1) << "an empty field sends nothing";
  EXPECT_EQ(all<rt::LineEdit>().size(), 1) << "and the dialog stays";
  // The dialog left open by the blank entry has to go, or its field would make the offline check
  // below fail.
  ui::Dialogs::close(screen->offer_dialog());
  tree.step(FRAME);
  // Offline: a red toast and no dialog.
  net.online = false;
  emit button(QString::fromUtf8("TENS UM CÓDIGO DE PRESENTE?"))->pressed();
  tree.step(FRAME);
  EXPECT_TRUE(all<rt::LineEdit>().isEmpty());
  EXPECT_EQ(shell.toasts.last(), QString::fromUtf8(ActivityScreen::GIFT_OFFLINE));
  EXPECT_EQ(shell.colors.last(), ui::UIKit::RED);
}

TEST_F(PagesTest, RepliesAreTakenOnceDrawnAndNotAfterTheScreenLeaves) {
  // The shop page never takes them.
  open("shop");
  net.deliver({{"type", "gift_code_result"}, {"ok", true}, {"message", "Código aceite!"}});
  EXPECT_TRUE(shell.toasts.isEmpty());
  open("free");
  // With the draws of open(), the page has now been drawn at least three times. A listener added
  // at every draw would show each toast that often.
  redraw();
  redraw();
  net.deliver({{"type", "gift_code_result"}, {"ok", true}, {"message", "Código aceite!"}});
  net.deliver({{"type", "gift_code_result"}, {"ok", false}, {"message", "Já usaste este código."}});
  net.deliver({{"type", "social_result"}, {"ok", true}, {"coins", 100}});
  // Zero coins means a visit already paid, and it brings no toast, so four replies leave three
  // toasts.
  net.deliver({{"type", "social_result"}, {"ok", true}, {"coins", 0}});
  EXPECT_EQ(shell.toasts, (QStringList{QString::fromUtf8("Código aceite!"), QString::fromUtf8("Já usaste este código."),
                                       "Obrigado pela visita! +100 moedas"}))
      << "one toast each, however often the page was drawn";
  EXPECT_EQ(shell.colors, (QList<QColor>{ui::UIKit::GREEN, ui::UIKit::RED, ui::UIKit::GREEN}));
  // Covered, it keeps taking them; out of the tree, no longer.
  screen->on_leave();
  net.deliver({{"type", "social_result"}, {"coins", 100}});
  EXPECT_EQ(shell.toasts.size(), 4);
  // The returned pointer keeps the screen alive, so the silence that follows comes from being out
  // of the tree and not from deletion.
  auto owned = screen->parent()->remove_child(screen);
  net.deliver({{"type", "social_result"}, {"coins", 100}});
  EXPECT_EQ(shell.toasts.size(), 4);
  EXPECT_FALSE(screen->takes_free_replies());
  // The local owner deletes the screen at the end of the test, so TearDown must not find a pointer
  // to it.
  screen = nullptr;
}

// ---------------------------------------------------------------- rewards page

TEST_F(PagesTest, TournamentEntriesShowOnTopAndNeverInLastWeek) {
  // Two entries belong to last week without a filter, e1 and p1, since f1 still has 100 seconds to
  // run. The tournament and season entries become the two cards on top, even though t1 has already
  // ended.
  content.inbox =
      QJsonArray{entry("t1", "TOURNAMENT", NOW - 10), entry("s1", "SEASON", NOW + 100), entry("e1", "EVENT", NOW - 10),
                 entry("p1", "PROMOTION", NOW - 5), entry("f1", "EVENT", NOW + 100)};
  struct Case {
    QString filter;
    const char* last_week;
    int cards;
  };
  const Case cases[] = {
      {"", "SEMANA PASSADA · 2 por recolher", 2},
      {"PROMOTION", "SEMANA PASSADA · 1 por recolher", 0},
      {"EVENT", "SEMANA PASSADA · 1 por recolher", 0},
  };
  for (const Case& c : cases) {
    open("rewards", c.filter);
    EXPECT_NE(button(QString::fromUtf8(c.last_week)), nullptr)
        << c.filter.toStdString() << buttons().join("|").toStdString();
    int cards = 0;
    for (rt::Control* n : all<rt::Control>()) cards += n->name() == "RewardCard";
    EXPECT_EQ(cards, c.cards) << "tournament and season cards, unfiltered only";
  }
  EXPECT_FALSE(ActivityScreen::last_week_entry(entry("t", "TOURNAMENT", NOW - 10), NOW, ""));
  EXPECT_FALSE(ActivityScreen::last_week_entry(entry("t", "SEASON", NOW - 10), NOW, ""));
  // The limit counts as over: an entry that ends exactly now belongs to last week, and one that
  // ends a second later does not.
  EXPECT_TRUE(ActivityScreen::last_week_entry(entry("t", "EVENT", NOW), NOW, ""));
  EXPECT_FALSE(ActivityScreen::last_week_entry(entry("t", "EVENT", NOW + 1), NOW, ""));
  EXPECT_FALSE(ActivityScreen::last_week_entry(entry("t", "EVENT", NOW - 1), NOW, "PROMOTION"));
}

TEST_F(PagesTest, EventsPassesAndUpcomingInTheirSections) {
  // One event for each place on the page. Names equal ids, so the captions of the upcoming and
  // finished events show which one they stand for.
  content.events = QJsonArray{
      event("pass", "PASS", {{"pass", QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 10}}}}}}}),
      event("missions", "EVENT", {{"event_type", "MISSIONS"}}),
      event("simple", "EVENT",
            {{"condition", QJsonObject{{"type", "WATCH_ADS"}, {"target", 3}}},
             {"reward", QJsonObject{{"coins", 1500}, {"gems", 2}}}}),
      event("kit", "BUNDLE"),
      event("soon", "EVENT", {{"start_at", NOW + 600}}),
      event("past", "EVENT", {{"event_type", "MISSIONS"}, {"start_at", NOW - 9000}, {"end_at", NOW - 60}}),
  };
  content.progress = QJsonObject{{"simple", QJsonObject{{"value", 5}}}};
  // Both entries carry the missions event's id as their group, which gives that event the (2) on
  // its collect button.
  content.inbox = QJsonArray{entry("m1", "EVENT", NOW + 100, "missions"), entry("m2", "EVENT", NOW + 100, "missions")};
  // Without the plugin, the event that asks for watched videos cannot be advanced here, and the
  // page is expected to say so with ANDROID_ONLY.
  desktop_videos();
  open("rewards");
  ASSERT_EQ(all<PassCard>().size(), 1);
  const QStringList b = buttons();
  EXPECT_TRUE(b.contains(QString::fromUtf8("RECOLHER PRÉMIOS (2)")));
  EXPECT_TRUE(b.contains(QString::fromUtf8("VER MISSÕES")));
  EXPECT_TRUE(b.contains("VER EVENTO"));
  EXPECT_TRUE(b.contains("EM BREVE ? soon"));
  EXPECT_TRUE(b.contains("VER RESULTADOS ? past"));
  EXPECT_FALSE(b.contains("EM BREVE ? kit"));
  EXPECT_TRUE(b.contains("VER OS MEUS ITENS"));
  const QStringList l = labels();
  EXPECT_TRUE(l.contains("3 / 3")) << "the value held at the target";
  // The reward of 1500 is shortened to thousands with a decimal comma, while small amounts such as
  // the 2 gems are written out.
  EXPECT_TRUE(l.contains("+1,5K moedas"));
  EXPECT_TRUE(l.contains("+2 gemas"));
  EXPECT_TRUE(l.contains(QString::fromUtf8(ActivityScreen::ANDROID_ONLY)));
  EXPECT_FALSE(l.contains(QString::fromUtf8(ActivityScreen::NO_EVENTS)));
  // Filtered by a kind with nothing running.
  open("rewards", "PROMOTION");
  EXPECT_TRUE(labels().contains(QString::fromUtf8(ActivityScreen::NO_EVENTS)));
  EXPECT_TRUE(all<PassCard>().isEmpty());
}

TEST(PassCardRules, ProgressToTheNextTierAndAFullBarAtTheLast) {
  const QJsonObject pass{{"pass", QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 100}}, QJsonObject{{"at", 250}},
                                                                   QJsonObject{{"at", 500}}}}}}};
  struct Case {
    qint64 value, next, target;
  };
  // next is the first tier above the value, and target is the last tier. A value of 100 has
  // reached the first tier, so next is 250. From 500 on there is no higher tier, and next stays at
  // 500.
  const Case cases[] = {{0, 100, 500}, {100, 250, 500}, {499, 500, 500}, {500, 500, 500}, {900, 500, 500}};
  for (const Case& c : cases) {
    const PassCard::Progress p = PassCard::progress_of(pass, QJsonObject{{"value", c.value}});
    EXPECT_EQ(p.next, c.next) << c.value;
    EXPECT_EQ(p.target, c.target) << c.value;
  }
  // Without tiers both numbers are 1 and not 0, so a share worked out from them has a valid
  // divisor.
  const PassCard::Progress bare = PassCard::progress_of(QJsonObject{}, QJsonObject{});
  EXPECT_EQ(bare.target, 1);
  EXPECT_EQ(bare.next, 1);
}

}  // namespace
}  // namespace zbk::test
