/*
 * Exercises LaunchManager over the fixture's network line and hand-moved clock: which card it
 * offers and when, how it polls, how it replaces its cached list and how it handles an invite
 * code. make() builds a manager over the fixture's settings, so a second call stands for a restart
 * in which cached cards, impression counts and invite flags survive. Tests steer the manager
 * through fixture fields that its option callbacks read, then check the sent messages, tracked
 * events and settings. Asking for the announcement only picks a card; impression counts rise when
 * show() records it. Launch information arrives as a pushed message and feeds the country,
 * audience and eligibility rules.
 */
#include "services/launch_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QUrl>

#include "net/net_fixture.h"
#include "services/page_bridge.h"
#include "services/web_backend.h"
#include "support/fake_backend.h"
#include "support/fake_zbk_login.h"
#include "support/server_process.h"

namespace zbk::test {
namespace {

// A shell whose top screen is the home menu unless a test says otherwise.
struct MenuShell : AppShell {
  void home() override {}
  void toast(const QString& text) override { toasts << text; }
  bool top_is_home_menu() const override { return on_menu; }
  // Makes the presence state AI_MATCH instead of MENU in the poll test.
  bool top_plays_local_source() const override { return local_match; }
  bool on_menu = true;
  bool local_match = false;
  QStringList toasts;
};

// Keeps tracked events in the order they arrive, so a test can compare the whole sequence and
// would notice an unexpected extra event.
struct Events : EventTracker {
  void track(const QString& event, const QJsonObject& props) override { list.append({event, props}); }
  QStringList names() const {
    QStringList out;
    for (const auto& e : list) out << e.first;
    return out;
  }
  QList<QPair<QString, QJsonObject>> list;
};

// Fills in title and body only when the key is missing, so a case can pass an empty title and keep
// it. The id is always overwritten by the argument.
QJsonObject card(const QString& id, QJsonObject extra = {}) {
  extra.insert("id", id);
  if (!extra.contains("title")) extra.insert("title", "Novidade");
  if (!extra.contains("body")) extra.insert("body", "Joga já");
  return extra;
}

class LaunchTest : public NetFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first, because make() uses its settings, network manager and clock.
    NetFixture::SetUp();
    make();
  }

  // A new manager over the same settings (cards come from the cache).
  void make(const QJsonArray& cards = {}, BuildInfo build = BuildInfo::release()) {
    // The old manager goes before the cache is written, so two managers never share the settings
    // during a restart.
    launch.reset();
    // An empty list leaves the cache alone; that is what lets a plain make() act as a restart with
    // the earlier cards.
    if (!cards.isEmpty()) settings->set_value("launch_announcements_cache", cards);
    LaunchManagerOptions o;
    o.build = build;
    o.settings = settings.get();
    o.link = net.get();
    o.analytics = &events;
    // The callbacks read the fixture's fields at each call, so a test changes session, profile,
    // locale or base address by assignment, without a new manager.
    o.session_id = [this] { return session; };
    o.shell = [this]() -> AppShell* { return &shell; };
    o.profile = [this] { return profile; };
    o.system_locale = [this] { return locale; };
    o.base_url = [this] { return base; };
    o.web = web.get();
    // Page and plugin are copied as pointers here, unlike the callbacks above: a test has to set
    // them before it calls make().
    o.page = page;
    o.plugin = plugin;
    o.clock = &clock;
    launch = std::make_unique<LaunchManager>(o);
    // The manager is the context object, so the connection ends with it and a later make() doesn't
    // leave a call into a destroyed manager.
    QObject::connect(net.get(), &NetworkManager::status_changed, launch.get(),
                     [this](int s) { launch->connection_status(s); });
  }

  // Asks without recording, so repeated calls use up no impression. The result is an empty string
  // when no card is offered.
  QString shown() { return launch->announcement().value("id").toString(); }
  // What the home menu does: shows the card and records it.
  QString show() {
    const QJsonObject c = launch->announcement();
    // With no card on offer nothing is recorded, and show() returns an empty string.
    if (!c.isEmpty()) launch->record_impression(c);
    return c.value("id").toString();
  }
  // The record needs a server_time close to now() if the test depends on audience or eligibility.
  void online_with_info(const QJsonObject& launch_record) {
    go_online();
    line().push(QJsonObject{{"type", "launch_info"}, {"online", 12}, {"launch", launch_record}});
    tick();
  }
  double now() const { return clock.unix_time(); }
  void pump() {
    // Several rounds, because handling one event can post another.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  MenuShell shell;
  Events events;
  QString session = "s1";
  QJsonObject profile;
  QString locale = "pt_PT";
  const PageBridge* page = nullptr;
  ZbkLogin* plugin = nullptr;
  QString base;
  // Declared before launch and so destroyed after it: the manager holds a plain pointer to this
  // backend.
  std::unique_ptr<WebBackend> web = std::make_unique<WebBackend>(&clock);
  std::unique_ptr<LaunchManager> launch;
};

TEST_F(LaunchTest, DefaultCardIsShownOncePerInstall) {
  make({card("a")});
  EXPECT_EQ(show(), "a");
  EXPECT_EQ(shown(), "");
  session = "s2";
  // Two days and a new session rule out the daily and session limits, leaving the once-per-install
  // default as the reason for no card.
  clock.advance_ms(48 * 3600 * 1000LL);
  EXPECT_EQ(shown(), "");
  // Also after a restart: the count is in the settings.
  make();
  session = "s3";
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(events.names(), QStringList{"promo_card_impression"});
  EXPECT_EQ(events.list[0].second, (QJsonObject{{"card_id", "a"}, {"campaign_id", ""}}));
}

TEST_F(LaunchTest, RepeatingCardFollowsSessionDayAndCap) {
  make({card("a", {{"once_per_user", false}, {"frequency_hours", 24}, {"max_per_player", 3}})});
  EXPECT_EQ(show(), "a");
  session = "s2";  // a new session, but less than a day later
  clock.advance_ms(23 * 3600 * 1000LL);
  EXPECT_EQ(shown(), "");
  // 23 h + 1 h makes exactly the 24 of frequency_hours, so the limit itself already allows the
  // card.
  clock.advance_ms(3600 * 1000LL);
  EXPECT_EQ(show(), "a");
  // The day has passed but the session is still s2, where the card was already shown: once per
  // session is the default even with once_per_user off.
  clock.advance_ms(25 * 3600 * 1000LL);  // a day later, same session
  EXPECT_EQ(shown(), "");
  session = "s3";
  EXPECT_EQ(show(), "a");
  session = "s4";
  // New session and 25 hours on, so only max_per_player can hold the card back.
  clock.advance_ms(25 * 3600 * 1000LL);
  EXPECT_EQ(shown(), "") << "three impressions in all";
  const QJsonObject seen = settings->get_value("launch_announcement_seen").toObject().value("a").toObject();
  EXPECT_EQ(seen.value("count").toInt(), 3);
}

TEST_F(LaunchTest, TwoCardsPerSessionAtLeastFiveMinutesApart) {
  make({card("a"), card("b"), card("c")});
  EXPECT_EQ(show(), "a");
  // 299 s is one second short of the five minutes; the next step reaches exactly 300 s and b
  // comes.
  clock.advance_ms(299 * 1000);
  EXPECT_EQ(shown(), "");
  clock.advance_ms(1000);
  EXPECT_EQ(show(), "b");
  clock.advance_ms(3600 * 1000);
  EXPECT_EQ(shown(), "") << "a third card never comes in one session";
  // The new session resets the count of two. Cards a and b were each shown once and stay hidden
  // for this install, so c is next.
  session = "s2";
  EXPECT_EQ(shown(), "c");
}

TEST_F(LaunchTest, OlderBareCountsAndCaps) {
  // A bare number is an older "seen" entry: that count, last shown at 0.
  settings->set_value("launch_announcement_seen", QJsonObject{{"a", 2}, {"b", 1}});
  // Card a has count 2 against caps of 5 and 2, so the smaller one blocks it. Card b has count 1
  // of 3, and a last showing at time 0 is far more than its one hour ago.
  make({card("a", {{"once_per_user", false}, {"max_impressions", 5}, {"max_per_player", 2}}),
        card("b", {{"once_per_user", false}, {"max_impressions", 3}, {"frequency_hours", 1}})});
  EXPECT_EQ(show(), "b") << "a has met the smaller of its caps";
  // Recording an impression turns the bare number into the object form: 1 becomes count 2, with
  // the time in whole seconds.
  EXPECT_EQ(settings->get_value("launch_announcement_seen").toObject().value("b"),
            (QJsonObject{{"count", 2}, {"last", static_cast<qint64>(now())}}));
}

TEST_F(LaunchTest, WhereAndWhenRules) {
  struct Case {
    const char* name;
    QJsonObject fields;
    QString locale;
    bool shown;
  };
  // Cut to a whole second, because the rules compare in seconds: an end_at of ms + 999 falls in
  // the current second and counts as ended, while ms + 1000 is the next second and still runs. A
  // start_at equal to ms has begun.
  const qint64 ms = static_cast<qint64>(now()) * 1000;
  const QList<Case> cases = {
      {"target PT in AO, countries ALL", {{"target", "PT"}, {"countries", "ALL"}}, "pt_PT", false},
      {"target AO", {{"target", "AO"}}, "pt_PT", true},
      {"countries list", {{"countries", "br, ao"}}, "pt_PT", true},
      {"countries list without AO", {{"countries", "BR,PT"}}, "pt_PT", false},
      {"languages with a blank, EN locale", {{"languages", "pt, en"}}, "EN_us", true},
      {"languages without fr", {{"languages", "pt, en"}}, "fr_FR", false},
      {"languages all in any case", {{"languages", " all "}}, "fr_FR", true},
      {"not started", {{"start_at", ms + 1000}}, "pt_PT", false},
      {"started", {{"start_at", ms}}, "pt_PT", true},
      {"ended this second", {{"end_at", ms + 999}}, "pt_PT", false},
      {"ends later", {{"end_at", ms + 1000}}, "pt_PT", true},
      {"no title", {{"title", ""}}, "pt_PT", false},
      {"unknown audience", {{"audience", "VIP"}}, "pt_PT", false},
  };
  // Country AO is what target and countries are matched against. In the first case countries lets
  // everyone in, yet target PT still refuses.
  online_with_info({{"country", "AO"}, {"server_time", static_cast<qint64>(now())}, {"tutorial", "done"}});
  for (const Case& c : cases) {
    locale = c.locale;
    // Set directly, past the cache. No case records an impression, so reusing the id x carries no
    // count from one case to the next.
    launch->announcements = QJsonArray{card("x", c.fields)};
    EXPECT_EQ(!launch->announcement().isEmpty(), c.shown) << c.name;
  }
  launch->announcements = QJsonArray{card("", {})};
  EXPECT_TRUE(launch->announcement().isEmpty()) << "a card without an id";
}

TEST_F(LaunchTest, AudienceAndEligibilityNeedFreshContext) {
  struct Case {
    const char* name;
    QJsonObject fields;
    bool fresh_shown;
  };
  const QList<Case> cases = {
      {"returning", {{"audience", "returning_players"}}, true},
      {"new", {{"audience", "NEW"}}, false},
      {"qualified", {{"audience", "QUALIFIED"}}, true},
      {"min matches", {{"eligibility", R"({"min_matches": 3, "max_matches": 3})"}}, true},
      {"too few matches", {{"eligibility", R"({"min_matches": 4})"}}, false},
      {"source and country", {{"eligibility", R"({"source": "invite", "country": "AO", "qualified": true})"}}, true},
      {"default source", {{"eligibility", R"({"source": "unknown"})"}}, false},
      {"not json", {{"eligibility", "min_matches=1"}}, false},
      {"json list", {{"eligibility", "[1]"}}, false},
      {"blank eligibility", {{"eligibility", "  "}}, true},
  };
  // Three matches meet both min_matches 3 and max_matches 3, so the bounds are inclusive;
  // min_matches 4 fails. A finished tutorial makes the player returning rather than new.
  const QJsonObject record{
      {"country", "AO"}, {"tutorial", "done"}, {"matches", 3}, {"qualified", true}, {"source", "invite"}};
  const auto run = [&](const char* when, bool fresh) {
    for (const Case& c : cases) {
      launch->announcements = QJsonArray{card("x", c.fields)};
      // Without fresh information only a card that asks nothing about the player may appear: no
      // audience, and an eligibility that is absent or just spaces. Every other case must be
      // hidden, even those that match the record.
      const bool blank = c.fields.value("eligibility").toString().trimmed().isEmpty() && !c.fields.contains("audience");
      EXPECT_EQ(!launch->announcement().isEmpty(), fresh ? c.fresh_shown : blank) << when << ": " << c.name;
    }
  };
  // Offline, before any launch information.
  run("offline", false);
  QJsonObject r = record;
  // A server time 120 s ahead of the clock still counts as fresh; 121 s behind, further down, is
  // stale. The record is otherwise the same, so age alone changes the outcome.
  r.insert("server_time", static_cast<qint64>(now()) + 120);
  online_with_info(r);
  run("fresh", true);
  r.insert("server_time", static_cast<qint64>(now()) - 121);
  line().push(QJsonObject{{"type", "launch_info"}, {"online", 12}, {"launch", r}});
  tick();
  run("stale", false);
}

TEST_F(LaunchTest, NoCardDuringTutorialOrOffTheMenu) {
  make({card("a", {{"audience", "NEW"}})});
  online_with_info({{"tutorial", "pending"}, {"server_time", static_cast<qint64>(now())}});
  EXPECT_EQ(shown(), "a");
  // The local profile blocks all cards, while the pending tutorial in the launch record only made
  // the player new, which is why the NEW card appeared a moment ago.
  profile = QJsonObject{{"tutorial", "pending"}};
  EXPECT_EQ(shown(), "") << "whatever its audience";
  profile = {};
  shell.on_menu = false;
  EXPECT_EQ(shown(), "");
}

TEST_F(LaunchTest, DismissalHidesForADay) {
  // Both repeat limits are off, so the dismissal alone can hide the card. It returns after exactly
  // 86400 s.
  make({card("a", {{"once_per_user", false}, {"once_per_session", false}, {"campaign_id", "c9"}})});
  launch->record_dismissal(launch->announcement());
  EXPECT_EQ(shown(), "");
  clock.advance_ms(86400 * 1000LL);
  EXPECT_EQ(shown(), "a");
  launch->record_click(card("a", {{"campaign_id", "c9"}}));
  // No impression event appears, since announcement() was called without recording one.
  EXPECT_EQ(events.names(), (QStringList{"promo_card_dismissed", "promo_card_clicked"}));
  EXPECT_EQ(events.list[1].second, (QJsonObject{{"card_id", "a"}, {"campaign_id", "c9"}}));
}

TEST_F(LaunchTest, PollSendsPresenceAndLaunchInfo) {
  go_online();
  // Drops whatever going online sent, so the list holds only the poll's messages.
  line().sent.clear();
  launch->tick(0.99);
  tick();
  EXPECT_TRUE(line().sent.isEmpty());
  launch->tick(0.02);  // the first poll comes 1 s after start
  tick();
  ASSERT_EQ(line().sent_types(), (QStringList{"presence", "launch_info"}));
  EXPECT_EQ(line().sent[0].value("state").toString(), "MENU");
  shell.local_match = true;
  // 14.9 s after the first poll nothing new is sent; the further 0.2 s crosses the 15 s interval.
  launch->tick(14.9);
  EXPECT_EQ(line().sent.size(), 2);
  launch->tick(0.2);
  EXPECT_EQ(line().sent[2].value("state").toString(), "AI_MATCH");

  line().push(QJsonObject{{"type", "launch_info"}, {"online", 7}, {"launch", QJsonObject{{"country", "AO"}}}});
  tick();
  EXPECT_EQ(launch->online, 7);
  EXPECT_EQ(launch->info.value("country").toString(), "AO");
  line().close(1006);
  tick();
  // The player count goes back to -1, meaning unknown, when the line closes, whereas the launch
  // record is kept.
  EXPECT_EQ(launch->online, -1);
  EXPECT_EQ(launch->info.value("country").toString(), "AO") << "info stays";
}

TEST_F(LaunchTest, ListReplacesTheCacheOnlyWhenGood) {
  FakeBackend backend(&clock);
  ASSERT_TRUE(backend.listening());
  base = backend.url();
  make({card("old")});
  const QString path = WebBackend::LAUNCH_PATH;
  const auto poll_and_wait = [&](int requests) {
    // A full interval in one step makes a poll due. The wait then needs both the request at the
    // backend and no active web request, so the reply has been handled before anything is checked;
    // the loop is bounded so a missing request fails the test instead of hanging it.
    launch->tick(LaunchManager::POLL_S);
    for (int i = 0; i < 2000 && (backend.count(path) < requests || web->active() > 0); ++i) spin_events(2);
  };
  // A server error, a list of the wrong type and JSON that is cut off: each must leave the old
  // card in place.
  const QList<FakeBackend::Reply> refused = {FakeBackend::Reply::text("no", 500),
                                             FakeBackend::Reply::json({{"announcements", "x"}}),
                                             FakeBackend::Reply::text("[1, 2", 200)};
  int n = 0;
  for (const FakeBackend::Reply& r : refused) {
    backend.script(path, r);
    poll_and_wait(++n);
    EXPECT_EQ(launch->announcements, (QJsonArray{card("old")})) << n;
  }
  int updated = 0;
  // Connected after the refused replies, so the count covers the good reply alone.
  QObject::connect(launch.get(), &LaunchManager::updated, [&] { updated += 1; });
  backend.script(path, FakeBackend::Reply::json({{"announcements", QJsonArray{card("new")}}}));
  poll_and_wait(++n);
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(launch->announcements, (QJsonArray{card("new")}));
  EXPECT_EQ(settings->get_value("launch_announcements_cache"), QJsonArray{card("new")});
  // One request at a time: a poll while one is in flight asks nothing more.
  FakeBackend::Reply stalled = FakeBackend::Reply::json({});
  // The held reply keeps request n + 1 in flight while the next poll falls due. The spins after
  // that poll give a second request time to arrive, and the count must still be n + 1.
  stalled.stall = true;
  backend.script(path, stalled);
  launch->tick(LaunchManager::POLL_S);
  for (int i = 0; i < 2000 && backend.count(path) <= n; ++i) spin_events(2);
  launch->tick(LaunchManager::POLL_S);
  spin_events(50);
  EXPECT_EQ(backend.count(path), n + 1);
  backend.release();
}

TEST(ParseInvite, Table) {
  // A code is upper-cased, needs at least four characters and is cut at 20, so the alphabet ends
  // at T. The name ref must start a parameter, which excludes xref, and a letter outside ASCII is
  // refused. When the first ref is unusable, a later one is taken.
  const QList<std::pair<QString, QString>> cases = {
      {"utm_source=x&ref=ab12cd", "AB12CD"},
      {"ref=ab1", ""},
      {"xref=abcd", ""},
      {"?ref=abcd", "ABCD"},
      {"a=1#ref=Zz99", "ZZ99"},
      {"ref=abc-def&ref=good1", "GOOD1"},
      {"ref=abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRST"},
      {"ref=ãbcde", ""},
      {"", ""},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(LaunchManager::parse_invite(text), code) << text.toStdString();
}

TEST_F(LaunchTest, InstallReferrerIsHandledOncePerInstall) {
  testing::FakeZbkLogin phone(false);
  plugin = &phone;
  // Scripted before make(), because the manager asks for the referrer while it is being built. The
  // value is percent-encoded: %3D is = and %26 is &, giving utm_source=x&ref=ab12cd.
  phone.script("install_referrer", {{"install_referrer", {"utm_source%3Dx%26ref%3Dab12cd"}}});
  make();
  EXPECT_EQ(phone.count("install_referrer"), 1);
  // Lets the reply be delivered before the code is checked.
  pump();
  EXPECT_EQ(launch->invite_code, "AB12CD");
  go_online();
  EXPECT_TRUE(line().sent_types().contains("acquisition_code"));
  for (const QJsonObject& m : line().sent)
    if (m.value("type") == "acquisition_code") {
      EXPECT_EQ(m.value("code").toString(), "AB12CD");
    }
  EXPECT_TRUE(events.names().contains("invite_opened"));
  EXPECT_TRUE(settings->get_value("invite_code_done").toBool());
  // Never asked again.
  make();
  EXPECT_EQ(phone.count("install_referrer"), 1);
}

TEST_F(LaunchTest, ShortReferrerMarksTheInstallHandled) {
  testing::FakeZbkLogin phone(false);
  plugin = &phone;
  phone.script("install_referrer", {{"install_referrer", {"ref%3Dab1"}}});
  make();
  pump();
  EXPECT_EQ(launch->invite_code, "");
  // AB1 is too short to be a code, but the referrer still counts as handled, even before the
  // player is online.
  EXPECT_TRUE(settings->get_value("invite_code_done").toBool());
  go_online();
  EXPECT_FALSE(line().sent_types().contains("acquisition_code"));
}

struct Page : PageBridge {
  QUrl address() const override { return url; }
  QUrl url;
};

TEST_F(LaunchTest, WebPageCodeWaitsUntilOnline) {
  Page p;
  p.url = QUrl("https://play.example.test/?lang=pt#ref=web42");
  page = &p;
  // This local hides the fixture's WebBackend member of the same name; make() still uses the
  // member.
  BuildInfo web = BuildInfo::release();
  web.web = true;
  make({}, web);
  EXPECT_EQ(launch->invite_code, "WEB42");
  // A restart before going online keeps the code.
  p.url = QUrl("https://play.example.test/");
  make({}, web);
  EXPECT_EQ(launch->invite_code, "WEB42");
  go_online();
  EXPECT_TRUE(line().sent_types().contains("acquisition_code"));
  // Going online sends the code and clears the pending entry, so a later start has nothing left to
  // send.
  EXPECT_EQ(settings->get_value("invite_code_pending").toString(), "");
}

TEST_F(LaunchTest, ServerProcessDoesNothing) {
  LaunchManagerOptions o;
  // The --server argument is what switches the manager off; the other options would let it work.
  o.arguments = {"zembrik", "--server"};
  o.settings = settings.get();
  o.link = net.get();
  o.shell = [this]() -> AppShell* { return &shell; };
  o.clock = &clock;
  // With a card in the cache, an empty announcement shows that the server process offers none, not
  // that there was none to offer.
  settings->set_value("launch_announcements_cache", QJsonArray{card("a")});
  LaunchManager idle(o);
  go_online();
  line().sent.clear();
  // Well past the first poll at 1 s, so an active manager would have sent presence and
  // launch_info.
  idle.tick(20);
  EXPECT_TRUE(line().sent.isEmpty());
  EXPECT_TRUE(idle.announcement().isEmpty());
}

}  // namespace
}  // namespace zbk::test
