/*
 * Runs the banner carousel, the list behind it and the dialogs an event opens, over a catalogue,
 * clock and connection that the tests control. BannerFixture owns the services as plain members
 * and hands them out as raw pointers through services(), so the list functions and the strip read
 * the same content, settings and configuration. Tests write content first, then either ask
 * LiveOpsUI for the list or build the strip with make_carousel and drive it with frames, press,
 * move and release. Taps come back as titles in pressed; tracked events and opened screens collect
 * in the fakes' lists.
 */
#include "ui/screens/liveops/banner_carousel.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "core/clock.h"
#include "kit/dialogs.h"
#include "kit/menu_gestures.h"
#include "kit/reward_claim.h"
#include "kit/screen.h"
#include "kit/touch_scroll.h"
#include "runtime/base_button.h"
#include "runtime/box_container.h"
#include "runtime/button.h"
#include "runtime/input_event.h"
#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "services/app_shell.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/player_connection.h"
#include "services/settings.h"
#include "support/fake_remote_content.h"
#include "support/test_connection.h"
#include "ui/screens/liveops/campaign_panel.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_ui.h"

namespace zbk::test {
namespace {

// The server time at which each test starts. Windows are written as offsets from it, so NOW + 10
// opens or closes after exactly 10000 ms of advance_ms.
constexpr double NOW = 1700000000.0;
constexpr double FRAME = 1.0 / 60.0;

struct Tracker : EventTracker {
  void track(const QString& event, const QJsonObject& props) override { seen.append({event, props}); }
  QList<QPair<QString, QJsonObject>> seen;
};

// A connection whose state the test sets.
struct Connection : PlayerConnection {
  bool is_online() const override { return online; }
  // Drops the message; the result tells the sender only whether the fake counts as online.
  bool send(const QJsonObject&, const QString& = QString()) override { return online; }
  void listen(QObject*, std::function<void(const QJsonObject&)>) override {}
  Status status() const override { return online ? ONLINE : OFFLINE; }
  // The callback is dropped as well, so flipping online announces nothing. A dialog shows the new
  // state only when it is built afterwards.
  void listen_status(QObject*, std::function<void(int)>) override {}
  void connect_to_server(const QString&) override {}
  void logout_account() override {}
  QString account_id() const override { return QStringLiteral("P0123"); }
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
  // Starts offline, which the first dialog of the simple event test relies on for its offline
  // line.
  bool online = false;
};

struct Shell : AppShell {
  void home() override {}
  void toast(const QString&) override {}
  // Records the request and reports success without building a screen, so a test can compare the
  // key and the fields it was given.
  bool open_screen(const QString& key, const QJsonObject& fields) override {
    opened.append({key, fields});
    return true;
  }
  QList<QPair<QString, QJsonObject>> opened;
};

// A catalogue the test writes (banner items, events, progress, inbox), the
// server clock on a manual clock, a connection that names the player and a
// tree stepped frame by frame.
class BannerFixture : public ::testing::Test {
 protected:
  // The order matters: GameConfig is given the settings pointer, so the settings must be loaded
  // first. A failed assertion here keeps the test body from running, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = loaded_settings(dir.path(), &clock);
    GameConfigOptions go;
    go.folder = dir.path();
    go.clock = &clock;
    go.settings = settings.get();
    config = std::make_unique<GameConfig>(go);
    tree.set_viewport_size(QSizeF(720, 1280));
    ui::RewardClaimServices rs;
    rs.settings = settings.get();
    rs.content = &content;
    // RewardClaim keeps its state in statics shared by every test in the process, so it is emptied
    // before this fixture's services go in.
    ui::RewardClaim::reset();
    ui::RewardClaim::install(rs);
  }
  // Runs before the members are destroyed. Installing an empty set takes the pointers to settings
  // and content out of the statics before those objects go.
  void TearDown() override {
    ui::RewardClaim::reset();
    ui::RewardClaim::install({});
  }

  // Builds a fresh bundle of raw pointers on each call. They all point at fixture members, so the
  // bundle may be copied freely but must not be used after the fixture ends.
  LiveOpsServices services() {
    LiveOpsServices s;
    s.content = &content;
    s.settings = settings.get();
    s.config = config.get();
    s.connection = &net;
    s.analytics = &tracker;
    return s;
  }
  // Replaces the earlier override set instead of adding to it. The flag cases depend on this:
  // after the case that turns banners off, the next one lists "b" again without setting that flag
  // back.
  void set_config(const QJsonObject& values) { config->apply_override_set(values, "t", "t", "t"); }

  // The title defaults to the id, so titles() reads like a list of ids. The name gets the prefix
  // "n_" so that a fallback from title to name shows in the result. A title given as null counts
  // as present and is kept.
  static QJsonObject banner(const QString& id, QJsonObject params = {}) {
    if (!params.contains("title")) params.insert("title", id);
    return {{"id", id}, {"category", "BANNER"}, {"name", "n_" + id}, {"params", params}};
  }
  // Running by default: started an hour ago, ends in a day. The extra fields go in last and
  // insert() overwrites, so a test can move start_at or replace any other default.
  static QJsonObject event(const QString& id, const QString& kind = "EVENT", QJsonObject extra = {}) {
    QJsonObject e{{"id", id}, {"kind", kind}, {"name", id}, {"start_at", NOW - 3600}, {"end_at", NOW + 86400}};
    for (auto it = extra.begin(); it != extra.end(); ++it) e.insert(it.key(), it.value());
    return e;
  }
  // Asks for the list anew each time, so a change to the clock, the configuration or the content
  // shows in the next call without any signal.
  QStringList titles() {
    QStringList out;
    for (const BannerEntry& e : LiveOpsUI::carousel_entries(services())) out << e.title;
    return out;
  }

  // Adds banners titled b0, b1 and so on before the strip is built, because the strip takes its
  // first entries then. The tree owns the strip and carousel is only a borrowed pointer. The strip
  // starts at y 100 with the height it chose itself, and step(0) settles it without letting time
  // pass.
  BannerCarousel* make_carousel(int banners) {
    for (int i = 0; i < banners; ++i) content.add(banner(QString("b%1").arg(i)));
    auto c = std::make_unique<BannerCarousel>(services());
    c->set_position(QPointF(0, 100));
    c->set_size(QSizeF(720, c->size().height()));
    carousel = tree.root()->add_child(std::move(c));
    QObject::connect(carousel, &BannerCarousel::entry_pressed, [this](const BannerEntry& e) { pressed << e.title; });
    tree.step(0);
    return carousel;
  }
  // Rounds to whole frames, since 5.9 / FRAME may land just under 354 and a plain cast would lose
  // one. The tree moves 1/60 s per frame but the server clock only 16 ms, so frames(3) is 180
  // frames: 3 s of tree time and 2.88 s of server time. Keep that gap in mind when placing a
  // window's edge.
  void frames(double seconds) {
    const int n = static_cast<int>(std::lround(seconds / FRAME));
    for (int i = 0; i < n; ++i) {
      clock.advance_ms(16);
      tree.step(FRAME);
    }
  }
  // Each input is followed by one frame, so a slide has already decayed a little when a test reads
  // it. The server clock stands still here.
  void push(const rt::InputEvent& e) {
    tree.push_input(e);
    tree.step(FRAME);
  }
  // The pointer stays at y 200, which is 100 pixels below the top of the strip.
  void press(double x) { push(rt::InputEvent::mouse_button(QPointF(x, 200), true)); }
  // The second point is left at zero, so a drag has only the positions to go by.
  void move(double x) { push(rt::InputEvent::mouse_motion(QPointF(x, 200), QPointF(), Qt::LeftButton)); }
  void release(double x) { push(rt::InputEvent::mouse_button(QPointF(x, 200), false)); }
  // Passes through the midpoint, so the strip sees a drag in progress and not a single jump.
  // swipe(600, 200) moves to 400, then 200, and releases there.
  void swipe(double from, double to) {
    press(from);
    move((from + to) / 2);
    move(to);
    release(to);
  }

  QTemporaryDir dir;
  ManualClock clock{1000, NOW};
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  testing::FakeRemoteContent content;
  Connection net;
  Tracker tracker;
  // Declared after the services and so destroyed before them. Widgets still under the root go
  // while the objects behind their raw pointers exist.
  rt::SceneTree tree;
  BannerCarousel* carousel = nullptr;
  QStringList pressed;
};

// ---------------------------------------------------------------- the list

TEST_F(BannerFixture, BannerWindowsEventsAndTheCutBannersFirst) {
  content.add(banner("open"));
  content.add(banner("later", {{"start_at", NOW + 10}}));
  // The end is exclusive: a banner whose end_at equals the current time is already over.
  content.add(banner("over", {{"end_at", NOW}}));
  content.add(banner("window", {{"start_at", NOW - 10}, {"end_at", NOW + 10}}));
  content.add(banner("named", {{"title", QJsonValue()}}));
  content.events = QJsonArray{event("e1"), event("e2"), event("e3"), event("e4")};
  // Seven candidates (three banners, four events): the first five, banner items first.
  content.add(banner("more"));
  // Five is the limit while nothing is configured, and banner items take their places before
  // events, so e1 gets the last one. "named" has a null title and shows its name instead.
  EXPECT_EQ(titles(), (QStringList{"open", "window", "n_named", "more", "e1"}));
  set_config({{"events.max_banners", 10}});
  // Four banners inside their windows and four events, all under the limit of 10.
  EXPECT_EQ(titles().size(), 8);

  // A banner's window closes within a refresh; an event's end removes it.
  clock.advance_ms(10000);
  EXPECT_FALSE(titles().contains("window"));
  content.applied.clear();
  const auto entries = LiveOpsUI::carousel_entries(services());
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries.at(0).action, "OPEN_EVENT");
  EXPECT_EQ(entries.at(0).event_id, "e1");
  EXPECT_EQ(entries.at(0).kind, "EVENT");
  // Ten seconds have passed, so e1 has 23 h 59 min 50 s left; the text rounds down to whole hours.
  EXPECT_EQ(entries.at(0).subtitle, QString::fromUtf8("Termina em 23 h")) << "time left without a subtitle";
}

TEST_F(BannerFixture, BannerItemRecordsTakeTheirParams) {
  QJsonObject item = banner(
      "b", {{"title", QJsonObject{{"pt", "Olá"}}}, {"subtitle", "sub"}, {"action", "OPEN_SHOP"}, {"event_id", "x"}});
  item.insert("assets", QJsonObject{{"main", QJsonObject{{"id", "abc"}, {"ext", "png"}}}});
  content.add(item);
  content.add(QJsonObject{{"id", "plain"}, {"category", "BANNER"}, {"name", "Plain name"}});
  const auto entries = LiveOpsUI::carousel_entries(services());
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries.at(0).kind, "BANNER");
  EXPECT_EQ(entries.at(0).title, QString::fromUtf8("Olá"));
  EXPECT_EQ(entries.at(0).subtitle, "sub");
  EXPECT_EQ(entries.at(0).action, "OPEN_SHOP");
  EXPECT_EQ(entries.at(0).event_id, "x");
  EXPECT_EQ(entries.at(0).image.value("id").toString(), "abc");
  // The entry carries the whole record, so whoever handles a press can reach fields that have no
  // member of their own.
  EXPECT_EQ(entries.at(0).item, item);
  EXPECT_EQ(entries.at(1).title, "Plain name") << "the item's name without a params title";
  EXPECT_EQ(entries.at(1).action, "NONE");
  EXPECT_EQ(entries.at(1).event_id, "");
}

TEST_F(BannerFixture, FlagsAndLaunchEventsDecideWhatIsListed) {
  content.add(banner("b"));
  QJsonObject launch = event("launch", "EVENT", {{"launch_event", true}, {"start_at", NOW + 3600}});
  content.events = QJsonArray{event("ev"), event("promo", "PROMOTION"), event("soon", "EVENT", {{"start_at", NOW + 5}}),
                              launch,      event("kit", "BUNDLE"),      QJsonObject{{"id", "bare"}, {"name", "bare"}}};
  // "soon" starts in 5 s and is left out, while "launch" starts in an hour and is listed, because
  // launch_event lets an event appear ahead of its start. "bare" would be sixth and falls to the
  // limit of five.
  EXPECT_EQ(titles(), (QStringList{"b", "ev", "promo", "launch", "kit"}));
  const auto launch_entry = LiveOpsUI::carousel_entries(services()).at(3);
  EXPECT_EQ(launch_entry.subtitle, "Começa em 01:00:00") << "a launch event counts down";
  struct Case {
    QJsonObject config;
    QStringList titles;
  };
  // Each case starts from the defaults plus one override. A dropped entry frees a place, which is
  // how "bare" comes in. With show_events off only the banner and the PROMOTION remain, so the
  // BUNDLE, the launch event and the event without a kind all hang on that flag.
  const Case cases[] = {
      {{{"flags.show_banners", false}}, {"ev", "promo", "launch", "kit", "bare"}},
      {{{"flags.show_promotions", false}}, {"b", "ev", "launch", "kit", "bare"}},
      {{{"flags.show_events", false}}, {"b", "promo"}},
      {{{"launch.launch_events_enabled", false}}, {"b", "ev", "promo", "kit", "bare"}},
      {{{"events.max_banners", 2}}, {"b", "ev"}},
  };
  for (const Case& c : cases) {
    set_config(c.config);
    EXPECT_EQ(titles(), c.titles) << QJsonDocument(c.config).toJson().constData();
  }
  // An event without a kind reads as "EVENT".
  set_config({{"events.max_banners", 9}});
  EXPECT_EQ(LiveOpsUI::carousel_entries(services()).last().kind, "EVENT");
}

// ---------------------------------------------------------------- the strip

TEST_F(BannerFixture, StripCarriesItsMarksAndHidesWhileEmpty) {
  make_carousel(0);
  EXPECT_TRUE(carousel->has_meta(ui::MenuGestures::NATIVE_GESTURES));
  EXPECT_EQ(carousel->get_meta("design_role").toString(), "banner");
  EXPECT_FALSE(carousel->is_visible());
  // A hidden strip also gives up its height, so it leaves no empty band in a layout.
  EXPECT_EQ(carousel->size().height(), 0);
  EXPECT_EQ(carousel->current_title(), "");
  // A banner whose window opens does not show it by itself: the hidden strip
  // does no per-frame work, so it waits for the next catalogue change.
  content.add(banner("late", {{"start_at", NOW + 2}}));
  // 2.88 s of server time, which is past the opening at NOW + 2. The strip stays hidden even so.
  frames(3);
  EXPECT_FALSE(carousel->is_visible());
  emit content.catalog_applied(2);
  EXPECT_TRUE(carousel->is_visible());
  EXPECT_EQ(carousel->size().height(), BannerCarousel::HEIGHT);
  EXPECT_EQ(carousel->current_title(), "late");
  // An ended banner vanishes within a second.
  content.applied.clear();
  // The server clock stands at 2.88 s here. The next 66 frames bring it to 3.936 s, before the end
  // at 4.5, and another 66 bring it to 4.992 s, past it. No signal is sent: a visible strip finds
  // the change by itself.
  content.add(banner("short", {{"end_at", NOW + 4.5}}));
  frames(1.1);
  EXPECT_TRUE(carousel->is_visible());
  frames(1.1);
  EXPECT_FALSE(carousel->is_visible());
}

TEST_F(BannerFixture, OneBannerMovesAQuarterAndNeverChanges) {
  make_carousel(1);
  press(400);
  move(200);
  // With nothing to swipe to, the strip follows at a quarter of the pointer's way: 200 pixels to
  // the left give -50, and 400 give -100.
  EXPECT_DOUBLE_EQ(carousel->drag_offset(), -50.0);
  move(0);
  EXPECT_DOUBLE_EQ(carousel->drag_offset(), -100.0);
  release(0);
  EXPECT_EQ(carousel->index, 0);
  EXPECT_TRUE(pressed.isEmpty()) << "a long drag is no tap";
  frames(1);
  EXPECT_EQ(carousel->slide_offset(), 0) << "it sprang back";
  // A press that moved 13 pixels at most is still a tap.
  press(300);
  move(313);
  release(300);
  EXPECT_EQ(pressed, QStringList{"b0"});
  // ... 14 is not.
  press(300);
  move(314);
  release(300);
  EXPECT_EQ(pressed, QStringList{"b0"});
  // No rotation with one entry.
  frames(13);
  EXPECT_EQ(carousel->index, 0);
}

TEST_F(BannerFixture, SwipesStepBothWaysWithWrapAndTheThreshold) {
  make_carousel(3);
  // Left on the first shows the second; right on the first shows the last.
  swipe(600, 200);
  EXPECT_EQ(carousel->index, 1);
  EXPECT_GT(carousel->slide_offset(), 0) << "the new banner comes in from the right";
  swipe(200, 600);
  EXPECT_EQ(carousel->index, 0);
  swipe(200, 600);
  EXPECT_EQ(carousel->index, 2);
  // Left on the last shows the first.
  swipe(600, 200);
  EXPECT_EQ(carousel->index, 0);
  // The threshold is max(36, 12 % of 720 = 86.4).
  swipe(400, 314);
  EXPECT_EQ(carousel->index, 0);
  swipe(400, 313);
  EXPECT_EQ(carousel->index, 1);
  EXPECT_TRUE(pressed.isEmpty());
  // The slide decays and snaps to 0.
  frames(1.5);
  // Compared exactly: a decay alone would only come near 0, so the strip has to set the last
  // remainder to 0.
  EXPECT_EQ(carousel->slide_offset(), 0);
}

TEST_F(BannerFixture, NarrowStripsSwipePastThirtySixPixels) {
  make_carousel(2);
  carousel->set_size(QSizeF(200, 200));  // 12 % is 24: the floor of 36 holds
  // The swipe must go beyond the floor: exactly 36 pixels change nothing, 37 make the step. Both
  // ends lie inside the 200 pixel wide strip.
  swipe(150, 114);
  EXPECT_EQ(carousel->index, 0);
  swipe(150, 113);
  EXPECT_EQ(carousel->index, 1);
}

TEST_F(BannerFixture, RotatesEveryPeriodOnlyWithTwoOrMoreAndNeverWhilePressed) {
  make_carousel(2);
  // 354 frames bring no step and 12 more do, so the period ends between 5.9 and 6.1 s of tree
  // time. The margins keep the test clear of the exact frame.
  frames(5.9);
  EXPECT_EQ(carousel->index, 0);
  frames(0.2);
  EXPECT_EQ(carousel->index, 1);
  EXPECT_GT(carousel->slide_offset(), 0) << "an automatic step slides in from the right";
  frames(6.05);
  EXPECT_EQ(carousel->index, 0);
  // Held down, nothing rotates; the release restarts the clock.
  press(300);
  // Longer than a whole period. If the time held counted, the banner would change at once on
  // release; instead a full period follows.
  frames(10);
  EXPECT_EQ(carousel->index, 0);
  release(300);
  EXPECT_EQ(pressed, QStringList{"b0"});
  frames(5.9);
  EXPECT_EQ(carousel->index, 0);
  frames(0.2);
  EXPECT_EQ(carousel->index, 1);
  // The period follows the configuration.
  set_config({{"events.banner_rotate_seconds", 2}});
  // Only about a tenth of a second has passed since the last step, so this is nearly the whole of
  // the new period. The step wraps from 1 to 0.
  frames(2.1);
  EXPECT_EQ(carousel->index, 0);
}

TEST_F(BannerFixture, PressesMovesAndReleasesReachNothingBehind) {
  // A button behind the strip, where the strip is.
  auto behind = std::make_unique<rt::BaseButton>();
  behind->set_position(QPointF(0, 100));
  behind->set_size(QSizeF(720, 200));
  auto* b = tree.root()->add_child(std::move(behind));
  int clicks = 0;
  QObject::connect(b, &rt::BaseButton::pressed, [&clicks] { ++clicks; });
  // Added after the button and so in front of it. Input that the strip let through would land on
  // the button and count as a click.
  make_carousel(2);
  press(300);
  release(300);
  swipe(600, 200);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(pressed, QStringList{"b0"});
}

TEST_F(BannerFixture, TopExtensionEvensTheGaps) {
  content.add(banner("b"));
  // A column with no separation, so the distances around the strip come only from the heights set
  // here: 100 for the anchor, 90 for the gap, then the strip, then 30.
  auto col_owned = std::make_unique<rt::BoxContainer>(true);
  rt::BoxContainer* col = col_owned.get();
  col->add_theme_constant_override("separation", 0);
  col->set_size(QSizeF(720, 1280));
  tree.root()->add_child(std::move(col_owned));
  auto top = std::make_unique<rt::Control>();
  top->set_custom_minimum_size(QSizeF(0, 100));
  rt::Control* anchor = col->add_child(std::move(top));
  rt::Control* gap = col->add_child(std::make_unique<rt::Control>());
  gap->set_custom_minimum_size(QSizeF(0, 90));
  carousel = col->add_child(std::make_unique<BannerCarousel>(services()));
  col->add_child(std::make_unique<rt::Control>())->set_custom_minimum_size(QSizeF(0, 30));
  // A changed height has to be laid out before the strip can measure it, hence two steps here and
  // after the later change, but one when only the anchor is set.
  tree.step(FRAME);
  tree.step(FRAME);
  // Without an anchor nothing grows.
  EXPECT_EQ(carousel->top_extension, 0);
  carousel->gap_anchor = anchor;
  tree.step(FRAME);
  // 90 pixels above it, none below (the next element sits right under it).
  EXPECT_DOUBLE_EQ(carousel->top_extension, 90.0);
  // The extension takes input above the strip, where local y is negative: -80 lies within the 90
  // pixels, -95 beyond them.
  EXPECT_TRUE(carousel->has_point(QPointF(10, -80)));
  EXPECT_FALSE(carousel->has_point(QPointF(10, -95)));
  // Clamped to 128.
  gap->set_custom_minimum_size(QSizeF(0, 400));
  tree.step(FRAME);
  tree.step(FRAME);
  EXPECT_DOUBLE_EQ(carousel->top_extension, BannerCarousel::MAX_EXTENSION);
}

// ---------------------------------------------------------------- opening an event

TEST_F(BannerFixture, PassOpensThePassScreenNotTheDialog) {
  Shell shell;
  auto screen_owned = std::make_unique<ui::Screen>();
  ui::Screen* screen = tree.root()->add_child(std::move(screen_owned));
  screen->app = &shell;
  const QJsonObject pass = event("p", "PASS");
  // A pass goes to the shell's own screen, so there is no dialog to return and the result is null.
  // The event is marked seen and tracked all the same.
  EXPECT_EQ(LiveOpsUI::open_event(screen, pass, services()), nullptr);
  ASSERT_EQ(shell.opened.size(), 1);
  EXPECT_EQ(shell.opened.at(0).first, "pass");
  EXPECT_EQ(shell.opened.at(0).second.value("event").toObject(), pass);
  EXPECT_TRUE(LiveOpsButtons::is_seen(pass, services()));
  ASSERT_EQ(tracker.seen.size(), 1);
  EXPECT_EQ(tracker.seen.at(0).first, "event_viewed");
  EXPECT_EQ(tracker.seen.at(0).second, (QJsonObject{{"event_id", "p"}}));
  // Any other kind opens the dialog over the screen.
  rt::Control* dim = LiveOpsUI::open_event(screen, event("e"), services());
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->parent(), screen);
  EXPECT_EQ(shell.opened.size(), 1);
}

// Walks the tree in order and gathers the reward_id marks, which stand on the claim buttons. The
// result follows the order of the children.
QStringList claim_ids(rt::Node* n) {
  QStringList out;
  if (n->has_meta("reward_id")) out << n->get_meta("reward_id").toString();
  for (rt::Node* c : n->children()) out << claim_ids(c);
  return out;
}

// Takes labels and button captions alike, whether visible or not, so a text that must be absent
// may not even exist hidden.
QStringList texts_under(rt::Node* n) {
  QStringList out;
  if (auto* l = qobject_cast<rt::Label*>(n)) out << l->text();
  if (auto* b = qobject_cast<rt::Button*>(n)) out << b->text();
  for (rt::Node* c : n->children()) out << texts_under(c);
  return out;
}

TEST_F(BannerFixture, SimpleEventDialogShowsProgressRewardClaimsAndOfflineLine) {
  const QJsonObject simple = event("s", "EVENT",
                                   {{"condition", QJsonObject{{"type", "PLAY_MATCHES"}, {"target", 5}}},
                                    {"reward", QJsonObject{{"coins", 500}}},
                                    {"description", "Joga e ganha"}});
  // Progress is keyed by event id, and an inbox entry belongs to an event through its group. r2
  // names another group and must not get a button.
  content.progress = QJsonObject{{"s", QJsonObject{{"value", 3}}}};
  content.inbox = QJsonArray{QJsonObject{{"id", "r1"}, {"group", "s"}, {"reward", QJsonObject{{"coins", 500}}}},
                             QJsonObject{{"id", "r2"}, {"group", "other"}}};
  rt::Control* dim = LiveOpsUI::open_event(tree.root(), simple, services());
  tree.step(FRAME);
  const QStringList texts = texts_under(dim);
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Jogar 5 partidas online  —  3/5"))) << texts.join("|").toStdString();
  EXPECT_TRUE(texts.contains("RECOMPENSA"));
  EXPECT_TRUE(texts.contains("Joga e ganha"));
  EXPECT_TRUE(texts.contains("OK"));
  EXPECT_EQ(claim_ids(dim), QStringList{"r1"}) << "one claim button per entry of the event's group";
  EXPECT_TRUE(texts.contains(QString::fromUtf8(LiveOpsUI::OFFLINE_LINE))) << "the test connection is offline";
  // Closed before the next opens. The later checks read only the dialog that open_event returned,
  // so they do not depend on what else is under the root.
  ui::Dialogs::close(dim);

  // Claimed: the tick; online: no offline line.
  content.progress = QJsonObject{{"s", QJsonObject{{"value", 5}, {"claimed", true}}}};
  net.online = true;
  const QStringList claimed = texts_under(LiveOpsUI::open_event(tree.root(), simple, services()));
  EXPECT_TRUE(claimed.contains(QString::fromUtf8("Jogar 5 partidas online  —  5/5  ✓")));
  EXPECT_FALSE(claimed.contains(QString::fromUtf8(LiveOpsUI::OFFLINE_LINE)));
  // Without a progress record the condition stands alone.
  content.progress = QJsonObject();
  const QStringList bare = texts_under(LiveOpsUI::open_event(tree.root(), simple, services()));
  EXPECT_TRUE(bare.contains(QString::fromUtf8("Jogar 5 partidas online")));
}

TEST_F(BannerFixture, MissionEventDialogHoldsTheCampaignPanelInAScroll) {
  // The event_type decides which body the dialog gets: MISSIONS brings the campaign panel in place
  // of the condition and reward shown for a simple event.
  const QJsonObject missions = event("m", "EVENT", {{"event_type", "MISSIONS"}});
  rt::Control* dim = LiveOpsUI::open_event(tree.root(), missions, services());
  tree.step(FRAME);
  // A std::function and not auto, because the lambda calls itself and needs a name to capture. It
  // returns the first panel in depth-first order, or null.
  std::function<CampaignPanel*(rt::Node*)> find = [&find](rt::Node* n) -> CampaignPanel* {
    if (auto* p = qobject_cast<CampaignPanel*>(n)) return p;
    for (rt::Node* c : n->children())
      if (CampaignPanel* p = find(c)) return p;
    return nullptr;
  };
  CampaignPanel* panel = find(dim);
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(qobject_cast<ui::TouchScroll*>(panel->parent()), nullptr);
  EXPECT_FALSE(texts_under(dim).contains("RECOMPENSA"));
}

}  // namespace
}  // namespace zbk::test
