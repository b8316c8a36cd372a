// The App's answers to the platform on a stepped clock: the restart after a
// long absence and what holds it back, the back key, the close request, and
// invite codes from launch arguments, phone links and the clipboard.
#include "runtime/app_lifecycle.h"

#include <QJsonArray>

#include "game/sources/net_match_source.h"
#include "runtime/input_event.h"
#include "support/fake_clipboard.h"
#include "support/fake_zbk_login.h"
#include "kit/dialogs.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

class AppLifecycleTest : public OnlineFixture {
 protected:
  // The base set-up runs first because the clock moved here belongs to it. Each test therefore
  // starts at a monotonic reading at least 5000 ms later than the base left it.
  void SetUp() override {
    OnlineFixture::SetUp();
    clock.advance_ms(5000);  // a monotonic clock well past zero
  }
  // The fixture's flags are read here, when the App is built, so a test must set with_clipboard
  // and command_args before start_app(). The App gets plain pointers to life, clock and board,
  // which the fixture owns.
  AppOptions options() {
    AppOptions o = OnlineFixture::options();
    o.lifecycle = &life;
    o.clock = &clock;
    // A restart is only counted. The App object stays in the tree, so a test can go on asking it
    // questions after the restart was requested.
    o.restart = [this] { ++restarts; };
    o.clipboard = with_clipboard ? &board : nullptr;
    o.command_args = command_args;
    return o;
  }
  // The tree owns the App, and `app` is only a raw pointer to it. One frame has run by the time
  // this returns.
  App* start_app() {
    app = tree.root()->add_child(std::make_unique<App>(options()));
    frame();
    return app;
  }
  // In the background for `ms` of the monotonic clock, then back, and the frame after.
  void away_for(int64_t ms) {
    // The order matters: the clock moves between the two state changes, so the whole of `ms` falls
    // inside the absence. From a reading of 5000, away_for(60000) leaves at 5000 and returns at
    // 65000.
    life.set_state(Qt::ApplicationSuspended);
    clock.advance_ms(ms);
    life.set_state(Qt::ApplicationActive);
    frame();
  }
  // Escape stands for the back key. Press and release are both sent before the frame, so one call
  // is one complete key stroke.
  void back_key() {
    tree.dispatch_input(rt::InputEvent::key_event(Qt::Key_Escape, true));
    tree.dispatch_input(rt::InputEvent::key_event(Qt::Key_Escape, false));
    frame();
  }
  // Gives null when the top screen is of another class, so the tests also use it to ask whether
  // the private-table screen is open.
  FriendsScreen* friends() const { return qobject_cast<FriendsScreen*>(app->top_screen()); }

  rt::AppLifecycle life;
  testing::FakeClipboard board;
  bool with_clipboard = false;
  QStringList command_args;
  int restarts = 0;
};

TEST_F(AppLifecycleTest, RestartAfterSixtySecondsAwayUnlessAServerMatchIsLive) {
  struct Case {
    const char* what;
    int64_t away_ms;
    bool restart;
  };
  // The limit is tested from both sides: 59000 ms stays, 60000 ms restarts. Online, private and
  // tournament matches hold the restart back even at 60000, while a finished online match,
  // training and any other mode do not.
  const Case cases[] = {
      {"menu", 59000, false},     {"menu", 60000, true},        {"online", 59000, false},     {"online", 60000, false},
      {"private", 60000, false},  {"tournament", 60000, false}, {"online_over", 60000, true}, {"training", 60000, true},
      {"training", 59000, false}, {"other_mode", 60000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.away_ms));
    restarts = 0;
    start_app();
    // Every row is online, the menu rows too, so the menu restart at 60000 shows that a connection
    // without a match does not hold it back.
    go_online();
    const QString what = QString::fromUtf8(c.what);
    if (what == "training") {
      app->start_training(2, 4, true, 1, false);
    } else if (what != "menu") {
      // Two rows name a situation and not a mode: "online_over" is started as "online" and then
      // marked as over, and "other_mode" becomes "watch". The others use their own name as the
      // mode.
      const QString mode = what == "online_over" ? "online" : what == "other_mode" ? "watch" : what;
      QJsonObject msg = start_msg(mode, "M-" + what);
      if (what == "online_over") {
        // QJsonObject values come out as copies, so the changed state has to be inserted back into
        // the message or the phase would be lost.
        QJsonObject st = msg.value("state").toObject();
        st.insert("phase", static_cast<int>(MATCH_OVER));
        msg.insert("state", st);
      }
      app->start_net_match(msg);
    }
    frame();
    away_for(c.away_ms);
    EXPECT_EQ(restarts, c.restart ? 1 : 0);
    EXPECT_EQ(app->restarting(), c.restart);
    EXPECT_EQ(analytics.names.count("app_restart_after_away"), c.restart ? 1 : 0);
    if (c.restart) {
      // A restart under way ignores later returns.
      away_for(120000);
      EXPECT_EQ(restarts, 1);
    }
    // The recorder outlives the App of each row. Without the clear, the next row would still count
    // the restart event of this one.
    analytics.names.clear();
    // The frame lets the queued removal happen before the next row adds its App, as both would be
    // attached to the same lifecycle object.
    app->queue_free();
    frame();
    app = nullptr;
  }
}

TEST_F(AppLifecycleTest, FocusComingBackNeverRestartsAndAResumeWithoutPauseCountsAsNoTime) {
  start_app();
  // Inactive is only a loss of focus, not a suspension. Even 600000 ms of it, ten times the limit,
  // must not count as time away.
  life.set_state(Qt::ApplicationInactive);
  clock.advance_ms(600000);
  life.set_state(Qt::ApplicationActive);
  frame();
  EXPECT_EQ(restarts, 0);
  // Calls the resume handler with no suspension before it. There is no start time to measure from,
  // so the long stretch on the clock must not be taken for an absence.
  app->on_resumed();
  frame();
  EXPECT_EQ(restarts, 0);
}

TEST_F(AppLifecycleTest, AServerMatchRecordsWhenItWasLastSeen) {
  start_app();
  go_online();
  // Only the id of the active match is set and no match screen is opened, so the id is enough for
  // the time to be recorded.
  net->active_match_id = "M7";
  // The stored time is in whole seconds with the fraction cut off: 10.6 gives 10, where rounding
  // would give 11. It is written on leaving, before any frame runs, and again on the return.
  now = NOW + 10.6;
  life.set_state(Qt::ApplicationSuspended);
  EXPECT_EQ(settings->get_value("resume_match_at").toInteger(), static_cast<qint64>(NOW) + 10);
  now = NOW + 40;
  life.set_state(Qt::ApplicationActive);
  frame();
  EXPECT_EQ(settings->get_value("resume_match_at").toInteger(), static_cast<qint64>(NOW) + 40);
}

TEST_F(AppLifecycleTest, TheBackKeyTogglesTheQuitQuestionAndNeverLeavesTheTutorial) {
  start_app();
  back_key();
  ASSERT_TRUE(app->quit_dialog());
  EXPECT_TRUE(shows_text(app, "Sair do jogo?"));
  back_key();
  EXPECT_FALSE(shows_text(app, "Sair do jogo?"));
  // A screen above the root is popped.
  app->open_screen("online");
  frame();
  back_key();
  // One entry on the stack is the root screen alone, so the key removed the opened screen and
  // asked no quit question.
  EXPECT_EQ(app->stack().size(), 1u);
  // The guide is finished first.
  QJsonObject msg = start_msg("tutorial", "T1");
  app->start_net_match(msg);
  frame();
  back_key();
  // The tutorial match is still on top after the key, and the toast tells the player why. Because
  // the key is refused here, home() has to leave the match before the quit question can be reached
  // again.
  EXPECT_TRUE(match_screen());
  EXPECT_TRUE(toasts().contains("Termina o guia das regras para começares a jogar."));
  app->home();
  frame();
  back_key();
  ASSERT_TRUE(app->quit_dialog());
  ASSERT_TRUE(press("SAIR"));
  EXPECT_EQ(quits, 1);
}

TEST_F(AppLifecycleTest, TheCloseRequestRecordsOneSessionEnd) {
  start_app();
  // The session length is cut to whole seconds: 75.9 after the start is recorded as 75.
  now = NOW + 75.9;
  life.request_close();
  EXPECT_EQ(analytics.names.count("session_end"), 1);
  EXPECT_EQ(quits, 1);
  // Names and properties are parallel lists, so the index of the event's name also finds its
  // properties.
  const auto at = analytics.names.indexOf("session_end");
  EXPECT_EQ(analytics.props_of[at].value("duration_s").toInteger(), 75);
}

// Works without the fixture, on the few options the App needs here. The close request must still
// quit once, but the App leaves the session end to the other recorder, so that it is not counted
// twice.
TEST(AppCloseRecord, NotRecordedByTheAppWhenTheAnalyticsServiceFollowsTheClose) {
  RecordingAnalytics analytics;
  rt::AppLifecycle life;
  AppOptions o;
  o.analytics = &analytics;
  o.lifecycle = &life;
  o.headless = true;
  o.close_recorded_elsewhere = true;
  int quits = 0;
  o.quit = [&quits] { ++quits; };
  o.log = [](const QString&) {};
  rt::SceneTree tree;
  tree.root()->add_child(std::make_unique<App>(o));
  tree.step(1.0 / 60);
  life.request_close();
  EXPECT_EQ(analytics.names.count("session_end"), 0);
  EXPECT_EQ(quits, 1);
}

TEST_F(AppLifecycleTest, LaunchArgumentsJoinOpenTheCreatorScreenOrYieldNothing) {
  struct Case {
    QStringList command;
    QStringList user;
    const char* joined;   // "" : no table joined
    const char* creator;  // "" : no creator screen
  };
  // Codes may follow a space and come out in capitals: "MESA: ab12c" gives AB12C. The six
  // characters of AB12CD yield nothing. A creator code wins over a table code beside it, a link in
  // the command arguments wins over the user arguments, and an unrelated flag there lets the user
  // arguments through.
  const Case cases[] = {
      {{}, {"MESA: ab12c"}, "AB12C", ""},
      {{}, {"--join=AB12CD"}, "", ""},
      {{}, {"criador=neo7", "MESA:ab12c"}, "", "NEO7"},
      {{"https://jogo.example/mesa/zz9k2"}, {"MESA:ab12c"}, "ZZ9K2", ""},
      {{"--verbose"}, {"--join=kp4q2"}, "KP4Q2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.join(" ").toStdString());
    command_args = c.command;
    user_args = c.user;
    QString creator;
    // The App is built but not yet in the tree, so the screen factory can be replaced before the
    // first frame acts on the arguments. The factory writes to `creator`, which lives until the
    // end of the row, after the App is gone.
    auto owned = std::make_unique<App>(options());
    owned->register_screen_key("acquisition", [&creator](const QJsonObject& f) {
      creator = f.value("initial_code").toString();
      return std::make_unique<CountingScreen>("acquisition");
    });
    app = tree.root()->add_child(std::move(owned));
    frame();
    frame();
    EXPECT_EQ(creator, QString::fromUtf8(c.creator));
    FriendsScreen* f = friends();
    if (QString(c.joined).isEmpty()) {
      EXPECT_FALSE(f);
    } else {
      ASSERT_TRUE(f);
      // No row goes online, so no join can be sent and the code stays in the screen.
      EXPECT_EQ(f->_pending_join, QString::fromUtf8(c.joined)) << "offline: kept for the welcome";
    }
    app->queue_free();
    frame();
    app = nullptr;
  }
}

TEST_F(AppLifecycleTest, AnInviteWaitsForTheEntryAndAMatchOnTopDropsIt) {
  start_app();
  go_online();
  // A sign-in gate or launch screen makes the entry busy: nothing until it flushes.
  auto busy = std::make_unique<rt::Control>();
  // The raw pointer is taken before the move on the next line, which leaves `busy` empty. From
  // then on the App owns the control, and its presence alone makes the entry busy.
  app->startup_screen = busy.get();
  app->add_child(std::move(busy));
  app->_queue_invite("AB3K9", true);
  app->_queue_invite("CD4M7", true);  // the newer replaces the older
  frame();
  EXPECT_FALSE(friends());
  app->startup_screen->queue_free();
  frame();
  // Called by hand because no real launch screen is there to end the entry. This is the step that
  // lets the waiting invite through.
  app->_after_entry();
  frame();
  ASSERT_TRUE(friends());
  // Exactly one join proves that the replaced code AB3K9 was not sent first.
  ASSERT_EQ(sent_of("room_join").size(), 1);
  EXPECT_EQ(sent_of("room_join")[0].value("code").toString(), "CD4M7");
  // The private-table screen on top is reused.
  app->_queue_invite("EF5N8", true);
  frame();
  // Root and private-table screen make two. The second join went out without another screen being
  // pushed.
  EXPECT_EQ(app->stack().size(), 2u);
  EXPECT_EQ(sent_of("room_join").size(), 2);
  // Over a match the code is dropped.
  app->start_net_match(start_msg("online", "M1"));
  frame();
  app->_queue_invite("GH6P9", true);
  frame();
  // The code is gone, not kept for when the match ends: nothing is pending and the join count is
  // still 2.
  EXPECT_TRUE(app->pending_invite().isEmpty());
  EXPECT_EQ(sent_of("room_join").size(), 2);
}

TEST_F(AppLifecycleTest, PhoneLinksAreTakenOnceAndTheLaunchDataOnlyWhenNew) {
  testing::FakeZbkLogin plugin;
  testing::FakeAndroidSystem system;
  start_app();
  go_online();
  plugin.link = "zembrik://mesa/ab3k9";
  app->_check_android_link();
  frame();
  ASSERT_TRUE(friends());
  EXPECT_EQ(sent_of("room_join").size(), 1);
  app->home();
  frame();
  // The plugin handed it over: the launch data that repeats it is not used again.
  system.data = "zembrik://mesa/ab3k9";
  app->_check_android_link();
  // Both ways of looking at the launch data are tried, the direct check and the return of focus.
  // Neither may open the table a second time.
  app->on_focus_in();
  frame();
  frame();
  EXPECT_FALSE(friends());
  // A different link in the launch data is taken even though the earlier one was skipped, so the
  // comparison is with the text and the source is not ignored as a whole.
  system.data = "zembrik://mesa/qq7pp";
  app->_check_android_link();
  frame();
  ASSERT_TRUE(friends());
  EXPECT_EQ(sent_of("room_join").last().value("code").toString(), "QQ7PP");
}

TEST_F(AppLifecycleTest, TheSameClipboardTextIsOfferedOnce) {
  with_clipboard = true;
  start_app();
  go_online();
  board.text = "vem jogar: https://jogo.example/mesa/ab3k9";
  // Focus is lost and regained without suspending and without moving the clock, so no restart can
  // interfere with the offers.
  const auto come_back = [this] {
    life.set_state(Qt::ApplicationInactive);
    life.set_state(Qt::ApplicationActive);
    frame();
    frame();
  };
  come_back();
  ASSERT_TRUE(app->join_offer());
  EXPECT_TRUE(shows_text(app, "Entrar na mesa AB3K9?"));
  ASSERT_TRUE(press("Agora não"));
  come_back();
  EXPECT_FALSE(shows_text(app, "Entrar na mesa AB3K9?")) << "the same text is offered once";
  // Only the latest text seen counts as already offered. Once "outra coisa" has been looked at,
  // the first text is new again.
  board.text = "outra coisa";
  come_back();
  board.text = "vem jogar: https://jogo.example/mesa/ab3k9";
  come_back();
  EXPECT_TRUE(shows_text(app, "Entrar na mesa AB3K9?")) << "copied again after another text";
  ASSERT_TRUE(press("ENTRAR NA MESA"));
  frame();
  ASSERT_TRUE(friends());
  EXPECT_EQ(sent_of("room_join").last().value("code").toString(), "AB3K9");
  // The private-table screen is open: nothing is offered; a long text is skipped.
  board.text = "MESA:CD4M7";
  come_back();
  EXPECT_FALSE(shows_text(app, "Entrar na mesa CD4M7?"));
  app->home();
  frame();
  // The text is 411 characters long and starts with a code in a valid form. With home() called
  // first, no open screen holds the offer back, so its length is what does.
  board.text = "MESA:EF5N8 " + QString(400, 'x');
  come_back();
  EXPECT_FALSE(shows_text(app, "Entrar na mesa EF5N8?"));
  EXPECT_FALSE(log.join("\n").contains("EF5N8")) << "clipboard text is never logged";
}

}  // namespace
}  // namespace zbk::test
