/*
 * Tests the live-ops button row and the event art at three levels: the static rules for state,
 * count, width and shake, the row living in a scene tree, and the art measured in rendered pixels.
 * Events, progress and inbox are written straight into the content service, and `services()`
 * passes the current services on to the rules. Time moves by hand, through the manual clock and
 * the steps of the tree. What a player has seen is stored in the settings under the player's id,
 * which links the art, the counts and the row.
 */
#include "ui/screens/liveops/live_ops_buttons.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "core/clock.h"
#include "kit/touch_scroll.h"
#include "net/network_manager.h"
#include "runtime/box_container.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/rewarded_ads.h"
#include "services/settings.h"
#include "support/fake_remote_content.h"
#include "support/fake_zbk_login.h"
#include "support/test_connection.h"
#include "ui/screens/liveops/event_art.h"

namespace zbk::test {
namespace {

// Server time in seconds at which the manual clock starts. The events are built around it, so they
// are active unless a test shifts their start or end.
constexpr double NOW = 1700000000.0;
constexpr double FRAME = 1.0 / 60.0;

// The services of a live-ops row over a catalogue the test writes: events,
// progress and inbox set directly, server time on a manual clock, a video
// service whose state the test sets, and a connection that names the player.
class LiveOpsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Each service gets raw pointers to the ones made before it, so the settings come first, then
    // the configuration, then the rest.
    settings = loaded_settings(dir.path(), &clock);
    GameConfigOptions go;
    go.folder = dir.path();
    go.clock = &clock;
    go.settings = settings.get();
    config = std::make_unique<GameConfig>(go);
    RemoteContentOptions ro;
    ro.folder = dir.filePath("content");
    ro.clock = &clock;
    ro.settings = settings.get();
    ro.config = config.get();
    content = std::make_unique<RemoteContent>(ro);
    net = std::make_unique<NetworkManager>(quiet_connection(settings.get(), &clock));
    // Set by hand, as no server is there to assign it. The key for seen events is built from this
    // id.
    net->player_id = "P0123";
    RewardedAdsOptions ao;
    ao.config = config.get();
    ao.plugin = &plugin;
    ao.clock = &clock;
    ao.log = [](const QString&) {};
    ads = std::make_unique<RewardedAds>(ao);
    tree.set_viewport_size(QSizeF(720, 1280));
  }

  LiveOpsServices services() const {
    LiveOpsServices s;
    s.content = content.get();
    s.settings = settings.get();
    s.config = config.get();
    s.ads = ads.get();
    s.connection = net.get();
    return s;
  }
  // Desktop: a video service without the phone plugin.
  void desktop_videos() {
    RewardedAdsOptions ao;
    ao.config = config.get();
    ao.clock = &clock;
    ao.log = [](const QString&) {};
    // Replaces the service and destroys the former one. Call it before making a row, since a row
    // made earlier would keep the old pointer.
    ads = std::make_unique<RewardedAds>(ao);
  }
  void videos(bool available, int remaining) {
    // Writes the state without announcing it. A row that is already shown follows at
    // `ads->changed()` or at its periodic refresh.
    ads->enabled = available;
    ads->remaining = remaining;
  }

  static QJsonObject event(const QString& id, const QString& kind, QJsonObject extra = {}) {
    QJsonObject e{{"id", id}, {"kind", kind}, {"start_at", NOW - 3600}, {"end_at", NOW + 86400}};
    // `extra` is laid over the defaults, so a test can replace the start, the end or any other key
    // as well as add new ones.
    for (auto it = extra.begin(); it != extra.end(); ++it) e.insert(it.key(), it.value());
    return e;
  }
  static QJsonObject entry(const QString& id, const QString& kind) {
    return QJsonObject{
        {"id", id}, {"kind", kind}, {"group", "g"}, {"ends_at", NOW + 100}, {"reward", QJsonObject{{"coins", 100}}}};
  }
  // Collects the services anew at each call, so a replaced video service or a changed player id
  // counts at once.
  QString state(const QString& kind) const { return LiveOpsButtons::state_of(kind, services()); }
  int count(const QString& kind) const { return LiveOpsButtons::count_of(kind, state(kind), services()); }

  LiveOpsButtons* make_row(double width = 700) {
    auto row = std::make_unique<LiveOpsButtons>(services());
    row->set_size(QSizeF(width, LiveOpsButtons::HEIGHT));
    LiveOpsButtons* r = tree.root()->add_child(std::move(row));
    // A step of zero seconds settles the tree without moving any animation or timer.
    tree.step(0);
    return r;
  }
  void frames(double seconds) {
    const int n = static_cast<int>(std::lround(seconds / FRAME));
    for (int i = 0; i < n; ++i) {
      // The two clocks differ slightly: the tree gets 1/60 s per frame, the manual clock 16 ms.
      // `frames(3)` is 180 frames, which is 3 s for the tree but 2.88 s of server time.
      clock.advance_ms(16);
      tree.step(FRAME);
    }
  }

  QTemporaryDir dir;
  ManualClock clock{1000, NOW};
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<NetworkManager> net;
  testing::FakeZbkLogin plugin{false};
  std::unique_ptr<RewardedAds> ads;
  // Declared last, so it is destroyed first, while the services its nodes point to still exist.
  rt::SceneTree tree;
};

TEST_F(LiveOpsFixture, WaitingRewardsMakeClaimWithTheirCountWhateverTheProgress) {
  content->events = QJsonArray{event("e1", "EVENT"), event("e2", "EVENT")};
  content->progress = QJsonObject{{"e1", QJsonObject{{"claimed", true}}}, {"e2", QJsonObject{{"claimed", true}}}};
  EXPECT_EQ(state("EVENT"), "done");
  // Both events are claimed, which alone gives "done", but a waiting reward comes before the
  // progress. The PASS entry is not counted for EVENT, hence 2 and not 3.
  content->inbox = QJsonArray{entry("r1", "EVENT"), entry("r2", "EVENT"), entry("r3", "PASS")};
  EXPECT_EQ(state("EVENT"), "claim");
  EXPECT_EQ(count("EVENT"), 2) << "the waiting entries, not the unseen events";
  // Also with no active event at all, and for the free shortcut.
  EXPECT_EQ(state("PASS"), "claim");
  EXPECT_EQ(count("PASS"), 1);
  content->inbox.append(entry("r4", "FREE"));
  videos(true, 3);
  EXPECT_EQ(state("FREE"), "claim");
}

TEST_F(LiveOpsFixture, EventAndKitRulesDecideLiveOrDone) {
  struct Case {
    const char* what;
    QString kind;
    QJsonObject extra;
    QJsonObject progress;
    const char* state;
  };
  // A kit is judged by `bought` against its limit and everything else by `claimed`. Without a
  // `bundle` object the limit is one purchase, while an explicit limit of 0 means no limit, so 5
  // bought still runs. With limit 3, two bought is "live" and three is "done".
  const Case cases[] = {
      {"an unclaimed event runs", "EVENT", {}, {}, "live"},
      {"a claimed event is done", "PROMOTION", {}, {{"claimed", true}}, "done"},
      {"a kit without limit bought once is done", "BUNDLE", {}, {{"bought", 1}}, "done"},
      {"a kit without limit not yet bought runs", "BUNDLE", {}, {{"bought", 0}}, "live"},
      {"a kit with limit 0 never runs out", "BUNDLE", {{"bundle", QJsonObject{{"limit", 0}}}}, {{"bought", 5}}, "live"},
      {"a kit below its limit runs", "BUNDLE", {{"bundle", QJsonObject{{"limit", 3}}}}, {{"bought", 2}}, "live"},
      {"a kit at its limit is done", "BUNDLE", {{"bundle", QJsonObject{{"limit", 3}}}}, {{"bought", 3}}, "done"},
      {"a claimed kit is still bought by count", "BUNDLE", {}, {{"claimed", true}}, "live"},
      {"a pass not claimed runs", "PASS", {}, {{"claimed", false}}, "live"},
  };
  for (const Case& c : cases) {
    content->events = QJsonArray{event("x", c.kind, c.extra)};
    content->progress = QJsonObject{{"x", c.progress}};
    EXPECT_EQ(state(c.kind), c.state) << c.what;
  }
  // One open event among closed ones is enough.
  content->events = QJsonArray{event("x", "EVENT"), event("y", "EVENT")};
  // "y" has no progress record at all, which counts as not claimed.
  content->progress = QJsonObject{{"x", QJsonObject{{"claimed", true}}}};
  EXPECT_EQ(state("EVENT"), "live");
}

TEST_F(LiveOpsFixture, OnlyEventsActiveOnTheServerClockCount) {
  QJsonObject later = event("later", "EVENT");
  later.insert("start_at", NOW + 60);
  QJsonObject over = event("over", "EVENT");
  // The end is exclusive: an event that ends exactly at the current second is already over.
  over.insert("end_at", NOW);
  QJsonObject endless = event("endless", "PASS");
  endless.remove("end_at");
  content->events = QJsonArray{later, over, endless};
  EXPECT_EQ(state("EVENT"), "none");
  EXPECT_EQ(count("EVENT"), 0);
  EXPECT_EQ(state("PASS"), "live") << "no end means it runs";
  EXPECT_EQ(state("PROMOTION"), "none");
  // 61 seconds take the server time past the start at `NOW + 60`, with no change to the events
  // themselves.
  clock.advance_ms(61000);
  EXPECT_EQ(state("EVENT"), "live");
  EXPECT_EQ(count("EVENT"), 1);
}

TEST_F(LiveOpsFixture, FreeFollowsTheVideosUnlessAFreeEventRuns) {
  videos(true, 2);
  EXPECT_EQ(state("FREE"), "live");
  EXPECT_EQ(count("FREE"), 0);
  videos(true, 0);
  EXPECT_EQ(state("FREE"), "done");
  // The service says 5 videos remain, but with videos switched off this gives "none" and not
  // "live".
  videos(false, 5);
  EXPECT_EQ(state("FREE"), "none") << "remaining means nothing while videos are off";
  // Without the phone plugin (the desktop) there are no videos at all.
  desktop_videos();
  videos(true, 5);
  EXPECT_FALSE(ads->available());
  EXPECT_EQ(state("FREE"), "none");
  // An active free event goes on to the event rules.
  content->events = QJsonArray{event("f", "FREE")};
  EXPECT_EQ(state("FREE"), "live");
  EXPECT_EQ(count("FREE"), 1);
  content->progress = QJsonObject{{"f", QJsonObject{{"claimed", true}}}};
  EXPECT_EQ(state("FREE"), "done");
}

TEST_F(LiveOpsFixture, SeenKeysNameOneEventStateAndLivePerPlayer) {
  // The same event with whole numbers and with reals must give one key, or it would turn unseen
  // when the numbers arrive in the other form. Missing numbers count as 0, as in "bare:0:0".
  const QJsonObject whole{{"id", "spring"}, {"start_at", 1700000000}, {"revision", 3}};
  const QJsonObject real{{"id", "spring"}, {"start_at", 1700000000.0}, {"revision", 3.0}};
  EXPECT_EQ(LiveOpsButtons::seen_key(whole), "spring:1700000000:3");
  EXPECT_EQ(LiveOpsButtons::seen_key(real), "spring:1700000000:3");
  EXPECT_EQ(LiveOpsButtons::seen_key(QJsonObject{{"id", "bare"}}), "bare:0:0");
  EXPECT_EQ(LiveOpsButtons::seen_setting(services()), "liveops_seen_P0123");

  // mark_seen keeps what was there, adds the key and stores it through the settings.
  settings->set_value("liveops_seen_P0123", QJsonObject{{"old:1:0", true}});
  int changed = 0;
  QObject::connect(settings.get(), &Settings::changed, [&changed] { ++changed; });
  LiveOpsButtons::mark_seen(whole, services());
  EXPECT_GE(changed, 1);
  const QJsonObject map = settings->get_value("liveops_seen_P0123").toObject();
  EXPECT_EQ(map, (QJsonObject{{"old:1:0", true}, {"spring:1700000000:3", true}}));
  EXPECT_TRUE(LiveOpsButtons::is_seen(real, services()));
  // It survives a restart of the store.
  auto reloaded = loaded_settings(dir.path(), &clock);
  EXPECT_EQ(reloaded->get_value("liveops_seen_P0123").toObject(), map);

  // Another account on the device starts with nothing seen.
  net->player_id = "P9999";
  EXPECT_FALSE(LiveOpsButtons::is_seen(whole, services()));
}

TEST_F(LiveOpsFixture, UnseenCountsDropAsEventsAreSeenAndRiseOnARevision) {
  QJsonObject a = event("a", "PROMOTION", {{"revision", 1}});
  const QJsonObject b = event("b", "PROMOTION");
  content->events = QJsonArray{a, b};
  LiveOpsButtons::mark_seen(a, services());
  // Seeing an event lowers the count but leaves the state alone: it is still "live" until it is
  // claimed or over.
  EXPECT_EQ(state("PROMOTION"), "live");
  EXPECT_EQ(count("PROMOTION"), 1);
  LiveOpsButtons::mark_seen(b, services());
  EXPECT_EQ(count("PROMOTION"), 0);
  // A revised event is new again; so is a rerun with a new start.
  a.insert("revision", 2);
  QJsonObject rerun = b;
  rerun.insert("start_at", NOW - 60);
  content->events = QJsonArray{a, rerun};
  EXPECT_EQ(count("PROMOTION"), 2);
  // The map is the player's own.
  LiveOpsButtons::mark_seen(a, services());
  LiveOpsButtons::mark_seen(rerun, services());
  EXPECT_EQ(count("PROMOTION"), 0);
  net->player_id = "P0456";
  EXPECT_EQ(count("PROMOTION"), 2);
}

TEST_F(LiveOpsFixture, RowWidthFitsButtonsAndGaps) {
  struct Case {
    double row;
    double width;
    int gap;
  };
  // The five buttons share what four gaps of 14 leave, rounded down and held between 60 and 129.6,
  // and the gaps then take the rest. For 700 that is (700 - 56) / 5 = 128.8, so 128, and (700 -
  // 640) / 4 = 15. At 300 the minimum wins: 5 × 60 + 4 × 14 = 356, wider than the row.
  const Case cases[] = {
      {700, 128, 15}, {300, 60, 14}, {1200, 129.6, 138}, {701, 129, 14}, {648, 118, 14}, {760, 129.6, 28}, {0, 60, 14},
  };
  for (const Case& c : cases) {
    const LiveOpsButtons::Fit f = LiveOpsButtons::fit(c.row);
    EXPECT_DOUBLE_EQ(f.width, c.width) << c.row;
    EXPECT_EQ(f.gap, c.gap) << c.row;
  }
  // The row places its buttons by the fit, in kind order, at the row's full height.
  LiveOpsButtons* row = make_row(1200);
  const QList<LiveOpsButtons::Btn*> order = row->ordered();
  ASSERT_EQ(order.size(), 5);
  const QStringList kinds{"EVENT", "PROMOTION", "BUNDLE", "PASS", "FREE"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(order[i]->button_kind, kinds[i]);
    EXPECT_EQ(row->buttons.value(kinds[i]), order[i]);
    EXPECT_DOUBLE_EQ(order[i]->size().width(), 129.6);
    EXPECT_DOUBLE_EQ(order[i]->size().height(), LiveOpsButtons::HEIGHT);
    EXPECT_DOUBLE_EQ(order[i]->position().x(), i * (129.6 + 138));
  }
  // Resizing places the buttons again at once, without a step of the tree. The last one starts at
  // 4 × 143 = 572 and ends at 700, the edge of the row.
  row->set_size(QSizeF(700, LiveOpsButtons::HEIGHT));
  EXPECT_DOUBLE_EQ(order[4]->position().x(), 4 * (128 + 15));
  EXPECT_DOUBLE_EQ(order[4]->size().width(), 128);
}

TEST_F(LiveOpsFixture, RowRefreshesWhenShownOnSignalsAndEveryFiveSeconds) {
  videos(true, 0);
  LiveOpsButtons* row = make_row();
  EXPECT_EQ(row->buttons["FREE"]->state(), "done") << "shown: refreshed at once";
  EXPECT_EQ(row->buttons["EVENT"]->state(), "none");
  // A new inventory is announced.
  content->inbox = QJsonArray{entry("r1", "EVENT"), entry("r2", "EVENT")};
  emit content->inventory_changed();
  EXPECT_EQ(row->buttons["EVENT"]->state(), "claim");
  EXPECT_EQ(row->buttons["EVENT"]->count(), 2);
  // Seeing an event writes the settings, which the row follows.
  content->events = QJsonArray{event("p", "PROMOTION")};
  emit content->catalog_applied(2);
  EXPECT_EQ(row->buttons["PROMOTION"]->count(), 1);
  // This event is built anew, but its id, start and revision are the same, so it has the same key
  // as the one in the catalogue.
  LiveOpsButtons::mark_seen(event("p", "PROMOTION"), services());
  EXPECT_EQ(row->buttons["PROMOTION"]->count(), 0);
  // The video service's change.
  videos(true, 4);
  emit ads->changed();
  EXPECT_EQ(row->buttons["FREE"]->state(), "live");
  // An event starting is announced by nothing: the periodic refresh finds it.
  QJsonObject soon = event("s", "PASS");
  // The event is active after 2 s, yet the row still shows "none" at 3 s because its refresh is
  // not due. At 5.1 s the refresh has run, and the server time is then past the start as well.
  soon.insert("start_at", NOW + 2);
  content->events.append(soon);
  frames(3);
  EXPECT_EQ(row->buttons["PASS"]->state(), "none") << "not before the five seconds are up";
  frames(2.1);
  EXPECT_EQ(row->buttons["PASS"]->state(), "live");
}

TEST_F(LiveOpsFixture, ATapOpensItsKind) {
  LiveOpsButtons* row = make_row();
  QStringList opened;
  QObject::connect(row, &LiveOpsButtons::opened, [&](const QString& k) { opened << k; });
  for (const char* kind : {"BUNDLE", "FREE"}) {
    LiveOpsButtons::Btn* b = row->buttons.value(kind);
    // The input goes straight to the button, so the point is in the button's own coordinates and
    // no hit test is involved. No kit is running here, and the tap opens BUNDLE all the same.
    const QPointF mid(b->size().width() / 2, 60);
    rt::InputEvent down = rt::InputEvent::mouse_button(mid, true);
    b->gui_input(down);
    rt::InputEvent up = rt::InputEvent::mouse_button(mid, false);
    b->gui_input(up);
  }
  EXPECT_EQ(opened, (QStringList{"BUNDLE", "FREE"}));
}

TEST_F(LiveOpsFixture, ALiveButtonShakesOnItsPhaseAndStopsAtOnceWhenItsStateChanges) {
  // The shake itself: quiet before its phase, four swings in 0.62 s, then rest.
  const double phase = 2 * LiveOpsButton::PHASE_STEP_S;
  EXPECT_EQ(LiveOpsButton::shake_at(phase - 0.01, phase).rotation, 0);
  const LiveOpsButton::Shake mid = LiveOpsButton::shake_at(phase + 0.31, phase);
  EXPECT_NEAR(mid.scale, 1.07, 1e-9) << "fullest at mid-shake";
  // One swing lasts 0.62 / 4 s, so 0.62 / 16 s before the middle is a quarter swing away, where
  // the turn is at a peak. What remains is 9 degrees times the rise and fall of the whole shake,
  // about 8.83 degrees.
  const LiveOpsButton::Shake swing = LiveOpsButton::shake_at(phase + 0.31 - 0.62 / 16, phase);
  EXPECT_NEAR(std::abs(swing.rotation), 9 * M_PI / 180 * std::sin(M_PI * (0.31 - 0.62 / 16) / 0.62), 1e-9);
  EXPECT_EQ(LiveOpsButton::shake_at(phase + 1.0, phase).scale, 1) << "at rest";
  // A cycle lasts 3.62 s: 0.62 s of shaking and 3 s of rest.
  EXPECT_NEAR(LiveOpsButton::shake_at(phase + 3.62 + 0.31, phase).scale, 1.07, 1e-9) << "the next cycle";

  content->events = QJsonArray{event("b", "BUNDLE")};
  LiveOpsButtons* row = make_row();
  LiveOpsButtons::Btn* kit = row->buttons["BUNDLE"];
  LiveOpsButtons::Btn* pass = row->buttons["PASS"];
  ASSERT_EQ(kit->state(), "live");
  ASSERT_EQ(pass->state(), "none");
  EXPECT_EQ(kit->phase, phase);
  // Step into the middle of its first shake: the button turns and grows about its centre.
  frames(40 * FRAME);
  // The expected turn and size are computed from the button's own time, so the check covers how
  // the shake is applied. The pivot of 64 is half the width of 128 that a row of 700 gives.
  const LiveOpsButton::Shake expected = LiveOpsButton::shake_at(kit->anim_time(), kit->phase);
  EXPECT_NEAR(kit->anim_time(), 40 * FRAME, 1e-9);
  EXPECT_GT(kit->scale().width(), 1.05);
  EXPECT_DOUBLE_EQ(kit->scale().width(), expected.scale);
  EXPECT_DOUBLE_EQ(kit->rotation(), expected.rotation);
  EXPECT_EQ(kit->pivot_offset(), QPointF(64, 60));
  EXPECT_EQ(pass->anim_time(), 0) << "a button with nothing on keeps its clock still";
  EXPECT_EQ(pass->rotation(), 0);
  // Bought: done at the next refresh, and the shake stops there and then.
  content->progress = QJsonObject{{"b", QJsonObject{{"bought", 1}}}};
  // No frame runs between this signal and the checks, so the refresh itself has to put turn and
  // size back.
  emit content->inventory_changed();
  EXPECT_EQ(kit->state(), "done");
  EXPECT_EQ(kit->rotation(), 0);
  EXPECT_EQ(kit->scale(), QSizeF(1, 1));
  const double stopped = kit->anim_time();
  frames(0.5);
  EXPECT_EQ(kit->anim_time(), stopped);
  EXPECT_EQ(kit->scale(), QSizeF(1, 1));
  // A hidden row does not animate either.
  content->progress = QJsonObject{};
  emit content->inventory_changed();
  row->set_visible(false);
  const double hidden_at = kit->anim_time();
  frames(0.5);
  EXPECT_EQ(kit->anim_time(), hidden_at);
}

// An event's art in a scrolling list 300 high: out of view below the fold
// until the list scrolls.
class EventArtFixture : public LiveOpsFixture {
 protected:
  void SetUp() override {
    LiveOpsFixture::SetUp();
    auto scroll = std::make_unique<ui::TouchScroll>();
    scroll->set_size(QSizeF(450, 300));
    auto column = std::make_unique<rt::BoxContainer>(true);
    column->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    auto filler = std::make_unique<rt::Control>();
    // The filler pushes the art down to about 600. The list shows 0 to 300 at first, and scrolled
    // to 500 it shows 500 to 800, with the art inside.
    filler->set_custom_minimum_size(QSizeF(450, 600));
    column->add_child(std::move(filler));
    art = column->add_child(std::make_unique<EventArt>(spring, services()));
    art->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    scroll->add_child(std::move(column));
    list = tree.root()->add_child(std::move(scroll));
    tree.step(0);
  }
  bool marked() const { return LiveOpsButtons::is_seen(spring, services()); }

  // The art and `marked()` use this same record, so both work with one key.
  const QJsonObject spring = event("spring", "EVENT", {{"revision", 2}});
  ui::TouchScroll* list = nullptr;
  EventArt* art = nullptr;
};

TEST_F(EventArtFixture, KeepsFourNinthsOfItsWidth) {
  EXPECT_NEAR(art->size().width(), 450, 0.5);
  EXPECT_NEAR(art->size().height(), 200, 1.0);
  // Alone, outside any container, it takes the height itself.
  auto lone = std::make_unique<EventArt>(spring, services());
  // The height of 50 is given up for 360 × 4 / 9 = 160 as soon as the art is in the tree.
  lone->set_size(QSizeF(360, 50));
  EventArt* alone = tree.root()->add_child(std::move(lone));
  EXPECT_NEAR(alone->size().height(), 160, 1.0);
  EXPECT_TRUE(alone->clip_children());
  EXPECT_EQ(alone->mouse_filter(), rt::Control::MouseFilter::IGNORE);
}

TEST_F(EventArtFixture, MarksSeenOnceAfterSixTenthsInViewOverSeveralSpells) {
  ASSERT_FALSE(ui::TouchScroll::visible_in_scroll(art));
  frames(2);
  EXPECT_FALSE(marked()) << "scrolled out of view";
  EXPECT_EQ(art->view_time(), 0);
  EXPECT_EQ(art->clock(), 0) << "nor does its animation run";
  // First spell in view: 0.4 s.
  list->set_scroll_vertical(500);
  tree.step(0);
  ASSERT_TRUE(ui::TouchScroll::visible_in_scroll(art));
  // 24 frames make 0.4 s, too short to count as seen. The second spell adds 0.25 s, which would
  // not be enough alone either, but the total of 0.65 s passes 0.6.
  frames(0.4);
  EXPECT_FALSE(marked());
  list->set_scroll_vertical(0);
  tree.step(0);
  frames(1);
  EXPECT_FALSE(marked());
  // A second out of view neither adds to the time nor sets it back.
  EXPECT_NEAR(art->view_time(), 0.4, 0.02);
  // Second spell: the total passes 0.6 s.
  list->set_scroll_vertical(500);
  tree.step(0);
  int writes = 0;
  QObject::connect(settings.get(), &Settings::changed, [&writes] { ++writes; });
  frames(0.25);
  EXPECT_TRUE(marked());
  EXPECT_TRUE(art->seen());
  // The number of writes is fixed here. Staying in view for two more seconds must not store the
  // mark again.
  const int after = writes;
  EXPECT_GE(after, 1);
  frames(2);
  EXPECT_EQ(writes, after) << "marked once";
}

}  // namespace
}  // namespace zbk::test

namespace zbk::test {
namespace {

// The art alone on a black tree, 450 x 200, over a catalogue whose pictures
// the test hands out: a 100 x 50 cyan layer picture and no banner.
class EventArtLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.set_viewport_size(QSizeF(450, 200));
    // Ids answered here have a picture. "missing", used further down, is never answered and so has
    // none.
    content.answer("cyan", 100, 50, QColor(0x00, 0xff, 0xff));
    content.answer("lime", 64, 64, QColor(0x00, 0xff, 0x00));
  }
  static QJsonObject layer(const QString& image, const QString& animation, QJsonObject extra = {}) {
    QJsonObject l{
        {"image", QJsonObject{{"id", image}, {"ext", "png"}}}, {"x", 0.25}, {"y", 0.5}, {"animation", animation}};
    for (auto it = extra.begin(); it != extra.end(); ++it) l.insert(it.key(), it.value());
    return l;
  }
  // The bounding box of `c` after `frames` frames of the art of `e`.
  QRect drawn(const QJsonObject& e, int frames, QColor c = QColor(0x00, 0xff, 0xff)) {
    LiveOpsServices s;
    s.content = &content;
    s.settings = nullptr;
    auto art = std::make_unique<EventArt>(e, s);
    art->set_size(QSizeF(450, 200));
    EventArt* a = tree.root()->add_child(std::move(art));
    for (int i = 0; i < frames; ++i) tree.step(FRAME);
    // Settles the last frame before rendering without adding time, so the art's clock stands at
    // exactly `frames` × `FRAME`.
    tree.step(0);
    const QImage img = tree.render_image(nullptr, Qt::black);
    // The art is removed before the next call draws, or its picture would end up in the next
    // bounding box.
    a->queue_free();
    tree.step(0);
    // Stays empty when no pixel matches, which is what the `isEmpty()` checks rely on.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor p = img.pixelColor(x, y);
        // The three channel differences together must stay below 40. Edge pixels blended strongly
        // with the black ground drop out, so the measured boxes can be slightly small.
        if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 40)
          box |= QRect(x, y, 1, 1);
      }
    return box;
  }
  static QJsonObject with(const QJsonArray& layers, QJsonObject extra = {}) {
    QJsonObject e{{"id", "art"}, {"visuals", QJsonObject{{"layers", layers}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) e.insert(it.key(), it.value());
    return e;
  }

  testing::FakeRemoteContent content;
  rt::SceneTree tree;
};

TEST_F(EventArtLayers, LayersSitScaleAndMoveByTheLayerRule) {
  // Still: centred at (0.25, 0.5), the longer side 0.35 of the smaller side (70 px).
  const QRect still = drawn(with({layer("cyan", "NONE")}), 30);
  EXPECT_NEAR(QRectF(still).center().x(), 112.5, 1.5);
  EXPECT_NEAR(QRectF(still).center().y(), 100, 1.5);
  EXPECT_NEAR(still.width(), 70, 1.5);
  EXPECT_NEAR(still.height(), 35, 1.5);
  // 30 frames are half a second on the art's clock.
  const double t = 30 * FRAME;
  const QRect floating = drawn(with({layer("cyan", "FLOAT")}), 30);
  // At half a second this is 10 × sin(1), about 8.4, so the centre sits near 108.4.
  EXPECT_NEAR(QRectF(floating).center().y(), 100 + 10 * std::sin(2 * t), 1.5) << "down by 10 sin 2t";
  EXPECT_NEAR(floating.width(), 70, 1.5);
  const QRect pulsing = drawn(with({layer("cyan", "PULSE")}), 30);
  EXPECT_NEAR(pulsing.width(), 70 * (1 + 0.07 * std::sin(3 * t)), 1.5);
  EXPECT_NEAR(QRectF(pulsing).center().x(), 112.5, 1.5);
  const QRect turning = drawn(with({layer("cyan", "ROTATE")}), 30);
  const double a = 0.4 * t;
  // The height of the upright box around a turned 70 x 35 rectangle. At 0.2 radians it is about
  // 13.9 + 34.3 = 48.2.
  EXPECT_NEAR(turning.height(), 70 * std::sin(a) + 35 * std::cos(a), 2.0) << "turned by 0.4 t";
  // A custom place and scale; a picture not yet there is left out.
  const QRect placed = drawn(with({layer("cyan", "NONE", {{"x", 0.8}, {"y", 0.2}, {"scale", 0.5}})}), 1);
  EXPECT_NEAR(QRectF(placed).center().x(), 360, 1.5);
  EXPECT_NEAR(QRectF(placed).center().y(), 40, 1.5);
  EXPECT_NEAR(placed.width(), 100, 1.5);
  EXPECT_TRUE(drawn(with({layer("missing", "NONE")}), 1).isEmpty());
}

TEST_F(EventArtLayers, TheArtLeavesOutTheLayersOfMissionCards) {
  // A campaign: the lime layer decorates mission "m1"'s card, the cyan one names no mission.
  const QJsonArray missions{QJsonObject{{"id", "m1"}}, QJsonObject{{"id", "m2"}}};
  // "m1" is in the list of missions and "gone" is not, so a place that matches no mission leaves
  // the layer with the art.
  const QJsonObject campaign =
      with({layer("lime", "NONE", {{"place", "m1"}}), layer("cyan", "NONE", {{"place", "gone"}})},
           {{"event_type", "CAMPAIGN"}, {"missions", missions}});
  EXPECT_TRUE(drawn(campaign, 1, QColor(0x00, 0xff, 0x00)).isEmpty());
  EXPECT_FALSE(drawn(campaign, 1).isEmpty());
  // The same layers on a simple event are all the art's.
  QJsonObject simple = campaign;
  // Nothing but the type changes, so the places and missions are still there and are ignored.
  simple.insert("event_type", "SIMPLE");
  // Both layers share one centre and cyan is listed second. The lime square is 70 high and the
  // cyan picture 35, so lime shows above and below it.
  EXPECT_FALSE(drawn(simple, 1, QColor(0x00, 0xff, 0x00)).isEmpty());
}

}  // namespace
}  // namespace zbk::test
