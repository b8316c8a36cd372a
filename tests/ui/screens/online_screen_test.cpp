/*
 * Plays the online search screen inside the whole App, with the server's side of the talk written
 * by the tests. A test opens the screen, pushes JSON messages in with server(), moves time on with
 * frames_for() and then reads the screen's state, the requests kept by sent_of(), the toasts and
 * the analytics counts. A search runs from start_search() until a match start, a server reply, the
 * player's cancel or the screen's own time limit ends it. Timed checks add up from start_search(),
 * so changing one wait shifts each check after it. The last tests cover the spinner's sheet
 * parser, which needs no App, and the landscape layout.
 */
#include "ui/screens/online/online_screen.h"

#include "game/sources/net_match_source.h"
#include "runtime/label.h"
#include "ui/screens/common/stake_picker.h"
#include "ui/screens/online/table_lobby.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

// `screen` is a plain pointer into the App's stack. After app->home() the tests open a screen
// again and take the pointer anew from top_screen(), because the old one no longer stands for the
// screen on top.
class OnlineScreenTest : public OnlineFixture {
 protected:
  // The App online with an online screen opened with `fields`.
  OnlineScreen* open(const QJsonObject& fields = {{"players", 2}, {"pieces", 4}}) {
    // The connection comes up before the screen opens, so the tests begin on the setup view; a
    // screen opened offline shows the offline view instead. The cast gives null when something
    // else is on top.
    start_app();
    go_online();
    app->open_screen("online", fields);
    frame();
    screen = qobject_cast<OnlineScreen*>(app->top_screen());
    return screen;
  }
  // Reads through `screen`, so open() must have succeeded first.
  QString wait_text() const { return screen->wait_label()->text(); }
  OnlineScreen* screen = nullptr;
};

// 22 is a mode code, two against two, and not a number of seats. The screen turns it into players
// = 4 with team = true, and both requests must carry that pair, since the server is sent no 22.
TEST_F(OnlineScreenTest, TwentyTwoPlayersMeansFourInTeamsOnTheWire) {
  open({{"players", 22}, {"pieces", 3}});
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->players, 4);
  EXPECT_TRUE(screen->team);
  // The screen asks for the counts by itself on opening, so a request is there before any search
  // starts.
  const QList<QJsonObject> counts = sent_of("table_counts");
  ASSERT_FALSE(counts.isEmpty());
  EXPECT_EQ(counts.last().value("players").toInt(), 4);
  EXPECT_EQ(counts.last().value("pieces").toInt(), 3);
  EXPECT_TRUE(counts.last().value("team").toBool());
  screen->start_search();
  const QList<QJsonObject> joins = sent_of("queue_join");
  ASSERT_EQ(joins.size(), 1);
  EXPECT_EQ(joins[0].value("players").toInt(), 4);
  EXPECT_TRUE(joins[0].value("team").toBool());
  EXPECT_EQ(joins[0].value("competition").toString(), "ranked");
  EXPECT_EQ(joins[0].value("camera_mode").toString(), "classic");
  EXPECT_EQ(screen->lobby()->seat_slots().size(), 4u);
}

TEST_F(OnlineScreenTest, CountsOfAnotherTableAreIgnoredAndAskedAgainEveryFiveSeconds) {
  settings->set_value("coins", 12500);
  open();
  // The label shows the count filed under the chosen stake, which is why the replies below use the
  // key "500".
  screen->picker()->select(0);  // 500
  // Each of these two replies differs from the open table in one field, players in the first and
  // pieces in the second. Both carry 9 under the right stake, so a screen that compared the stake
  // alone would show 9.
  server({{"type", "table_counts"}, {"players", 4}, {"pieces", 4}, {"counts", QJsonObject{{"500", 9}}}});
  server({{"type", "table_counts"}, {"players", 2}, {"pieces", 3}, {"counts", QJsonObject{{"500", 9}}}});
  EXPECT_EQ(screen->count_label()->text(), "Nenhum online · só jogadores IA");
  // The team flag is not compared.
  server(
      {{"type", "table_counts"}, {"players", 2}, {"pieces", 4}, {"team", true}, {"counts", QJsonObject{{"500", 3}}}});
  EXPECT_EQ(screen->count_label()->text(), "● 3 online nesta mesa");
  // Counted after the earlier requests, so that just the repeat is measured. 5.1 s passes one
  // interval of five seconds and not a second one, hence exactly one more.
  const int asked = sent_of("table_counts").size();
  frames_for(5.1);
  EXPECT_EQ(sent_of("table_counts").size(), asked + 1);
}

TEST_F(OnlineScreenTest, TheOfferComesAtTwelveAndWaitingKeepsItAwayTwentyMore) {
  open();
  screen->start_search();
  frames_for(8.5);
  EXPECT_EQ(wait_text(), OnlineScreen::KEEP_SEARCHING_TEXT);
  frames_for(3.4);  // 11.9 s
  EXPECT_FALSE(screen->offer()->is_visible());
  frames_for(0.2);
  EXPECT_TRUE(screen->offer()->is_visible());
  EXPECT_EQ(analytics.names.count("matchmaking_fallback_shown"), 1);
  frames_for(2.9);  // 15 s
  EXPECT_NE(find_control_by_text(app, "CONTINUAR ESPERANDO"), nullptr);
  // The waits so far add up to 15.0 s (8.5 + 3.4 + 0.2 + 2.9). Twenty more seconds block the offer
  // until 35 s, counted from this call and not from the first offer at 12 s.
  screen->keep_waiting();
  // 15.0 + 19.8 = 34.8 s, just inside the block; the 0.4 s after it reach 35.2 s, just outside.
  frames_for(19.8);
  EXPECT_FALSE(screen->offer()->is_visible()) << "still blocked before 35 s";
  frames_for(0.4);
  EXPECT_TRUE(screen->offer()->is_visible());
  EXPECT_EQ(analytics.names.count("matchmaking_fallback_shown"), 1) << "once per search";
  EXPECT_EQ(wait_text(), OnlineScreen::LONG_WAIT_TEXT) << "since 30 s";
  EXPECT_EQ(analytics.names.count("matchmaking_wait"), 3);
}

TEST_F(OnlineScreenTest, SwitchedOffFallbackNeverOffersAndNoAiButtonWithoutAi) {
  // Set before the screen opens, so the whole search runs with the offer switched off.
  config->apply_override_set({{"launch.matchmaking_fallback_enabled", false}}, "t", "t", "t");
  open();
  screen->start_search();
  // Long enough to pass both moments at which an offer could come, 12 s and 35 s, and short of the
  // 90 s at which the search ends by itself.
  frames_for(40);
  EXPECT_FALSE(screen->offer()->is_visible());
  app->home();
  frame();
  // The new set takes the place of the earlier one: the offer shows again below although this set
  // does not mention its switch. Without AI the offer still comes, less its AI button.
  config->apply_override_set({{"launch.ai_fallback_enabled", false}}, "t", "t", "t");
  app->open_screen("online");
  frame();
  screen = qobject_cast<OnlineScreen*>(app->top_screen());
  screen->start_search();
  frames_for(13);
  EXPECT_TRUE(screen->offer()->is_visible());
  EXPECT_FALSE(screen->ai_offer_button()->is_visible());
}

TEST_F(OnlineScreenTest, CountdownShowsThreeTwoOneAndItsCancelRestoresTheSearch) {
  open();
  screen->start_search();
  // The offer has to be up first, or its absence during the countdown would prove nothing.
  frames_for(13);
  ASSERT_TRUE(screen->offer()->is_visible());
  server({{"type", "match_countdown"}, {"seconds", 3}});
  frame();
  EXPECT_FALSE(screen->offer()->is_visible());
  EXPECT_TRUE(screen->countdown()->is_visible());
  QList<int> seen;
  // The loop runs well past the three seconds of the countdown, so a 0 or a restart at 3 would end
  // up in the list.
  for (int i = 0; i < 240; ++i) {
    // A number is added when it differs from the last one, which leaves the order of the changes
    // and not one entry per frame.
    if (seen.isEmpty() || seen.last() != screen->countdown()->number) seen << screen->countdown()->number;
    frame();
  }
  EXPECT_EQ(seen, (QList<int>{3, 2, 1})) << "it stays at 1 until the start";
  EXPECT_EQ(wait_text(), "Todos os jogadores ligados!");
  server({{"type", "match_countdown_cancel"}});
  EXPECT_FALSE(screen->countdown()->is_visible());
  EXPECT_EQ(wait_text(), "Um jogador saiu. A procurar jogadores...");
}

TEST_F(OnlineScreenTest, TheClientGivesUpAtNinetySeconds) {
  open();
  screen->start_search();
  frames_for(89.9);
  EXPECT_TRUE(sent_of("queue_leave").isEmpty());
  // 90.1 s in total. With no word from the server, the screen leaves the queue itself, tells the
  // player and goes back to the setup view.
  frames_for(0.2);
  EXPECT_FALSE(screen->searching);
  EXPECT_EQ(sent_of("queue_leave").size(), 1);
  EXPECT_TRUE(toasts().contains(OnlineScreen::TIMEOUT_TOAST));
  EXPECT_EQ(analytics.names.count("matchmaking_timeout"), 1);
  EXPECT_TRUE(screen->setup_view()->is_visible());
}

TEST_F(OnlineScreenTest, OnlyOnlineStartsDuringTheSearchAreTakenHere) {
  open();
  screen->start_search();
  // Another mode: the screen goes on searching (the App, not the screen, sees to it).
  server(start_msg("tournament", "t1"));
  frame();
  // Takes away what the tournament start opened. The online screen must come up again as the same
  // object with its search still running.
  app->back();
  frame();
  // This event counts the starts the screen took for itself: still 0 after the tournament start, 1
  // after the online one.
  EXPECT_EQ(analytics.names.count("matchmaking_found"), 0);
  ASSERT_EQ(app->top_screen(), screen);
  EXPECT_TRUE(screen->searching);
  server(start_msg("online", "m1"));
  frame();
  ASSERT_TRUE(match_screen());
  EXPECT_EQ(match_screen()->source->match_id, "m1");
  EXPECT_EQ(match_screen()->source->mode, "online");
  EXPECT_EQ(analytics.names.count("matchmaking_found"), 1);
  EXPECT_EQ(analytics.names.count("match_started"), 1);
}

TEST_F(OnlineScreenTest, ASearchThatEndedIsIgnoredOnceTheServerSaidSo) {
  open();
  screen->start_search();
  screen->cancel();
  // cancelled = true is the server letting the player go. It clears `leaving`, and from then on a
  // start no longer belongs to this screen's search.
  server({{"type", "queue_left"}, {"cancelled", true}});
  frame();
  EXPECT_FALSE(screen->leaving);
  QPointer<OnlineScreen> kept = screen;
  server(start_msg("online", "m1"));
  frame();
  EXPECT_EQ(analytics.names.count("matchmaking_found"), 0) << "not taken by the screen";
}

// The server seated the player just before CANCELAR reached it.
TEST_F(OnlineScreenTest, CancelInTheCountdownThenAStartStillOpensTheMatch) {
  open();
  screen->start_search();
  server({{"type", "match_countdown"}, {"seconds", 3}});
  frames_for(2.9);
  // cancel() asks to leave but does not settle it. While `leaving` is set the screen still accepts
  // a start, because the player may already have a seat.
  screen->cancel();
  EXPECT_TRUE(screen->leaving);
  server(start_msg("online", "m9"));
  // cancelled = false means the server kept the seat. It arrives after the start here, and must
  // neither close the match nor open another.
  server({{"type", "queue_left"}, {"cancelled", false}});
  frame();
  ASSERT_TRUE(match_screen());
  EXPECT_EQ(match_screen()->source->match_id, "m9");
  EXPECT_EQ(analytics.names.count("matchmaking_found"), 1);
  // One screen for the match.
  int matches = 0;
  // A start reaches both the App and the screen, so the stack is counted to show that one
  // GameScreen came of it and not two.
  for (rt::Node* n : app->stack()) matches += qobject_cast<GameScreen*>(n) ? 1 : 0;
  EXPECT_EQ(matches, 1);
}

TEST_F(OnlineScreenTest, AnAlternativeWaitsForTheServersWord) {
  open();
  screen->start_search();
  // The choice travels inside queue_leave and waits there. Starting the training at once could put
  // the player in two matches if the server had just seated them.
  screen->choose_alternative("ai");
  ASSERT_EQ(sent_of("queue_leave").size(), 1);
  EXPECT_EQ(sent_of("queue_leave")[0].value("alternative").toString(), "ai");
  EXPECT_FALSE(match_screen());
  // Being seated: no training; the online start follows.
  server({{"type", "queue_left"}, {"cancelled", false}});
  frame();
  EXPECT_FALSE(match_screen());
  server(start_msg("online", "m2"));
  frame();
  ASSERT_TRUE(match_screen());
  EXPECT_EQ(match_screen()->source->mode, "online");
  // Another search: this time the server lets go and the training starts.
  app->home();
  frame();
  app->open_screen("online");
  frame();
  screen = qobject_cast<OnlineScreen*>(app->top_screen());
  screen->start_search();
  screen->choose_alternative("ai");
  // The same request as before with the other answer: true frees the player, and the stored choice
  // "ai" now opens the training.
  server({{"type", "queue_left"}, {"cancelled", true}});
  frame();
  ASSERT_TRUE(match_screen());
  EXPECT_EQ(match_screen()->source->mode, "training");
}

TEST_F(OnlineScreenTest, ServerRepliesEndTheSearchWithTheirText) {
  struct Case {
    QJsonObject reply;
    QString toast;
  };
  // The text is picked in steps: a message that is not empty, else the code, else "Erro". The
  // first case has an empty message and so falls to its code. A queue_timeout has a text of its
  // own.
  const Case cases[] = {
      {{{"type", "error"}, {"code", "queue_full"}, {"message", ""}}, "queue_full"},
      {{{"type", "error"}, {"message", "Mesa cheia"}}, "Mesa cheia"},
      {{{"type", "error"}}, "Erro"},
      {{{"type", "queue_timeout"}}, "A procura terminou."},
  };
  open();
  for (const Case& c : cases) {
    // The reply before ended the search, so each case needs a new one.
    screen->start_search();
    server(c.reply);
    frame();
    EXPECT_FALSE(screen->searching) << c.toast.toStdString();
    EXPECT_TRUE(toasts().contains(c.toast)) << c.toast.toStdString();
  }
  // Outside a search an error is left alone.
  const int before = toasts().size();
  server({{"type", "error"}, {"message", "outra coisa"}});
  EXPECT_EQ(toasts().size(), before);
}

TEST_F(OnlineScreenTest, SeatsFollowTheQueueAndNameWhoLeft) {
  open({{"players", 4}, {"pieces", 4}});
  screen->start_search();
  const QJsonObject me{{"player_id", PID}, {"name", "Eu"}};
  const QJsonObject ana{{"player_id", "A"}, {"name", "Ana"}};
  const QJsonObject bot{{"player_id", "B"}, {"name", "Robô"}, {"bot", true}};
  // The own player comes second in this list and is still shown first. The other seats follow in
  // the order sent, and the fourth stays empty.
  server({{"type", "queue_status"}, {"waiting", 3}, {"players", QJsonArray{ana, me, bot}}});
  frame();
  TableLobby* lobby = screen->lobby();
  ASSERT_EQ(lobby->seats().size(), 3u);
  EXPECT_EQ(lobby->seats()[0].value("player_id").toString(), PID) << "own seat first";
  EXPECT_EQ(lobby->seat_slots()[0]->name_text(), "Eu  (tu)");
  EXPECT_TRUE(lobby->seat_slots()[3]->empty());
  EXPECT_EQ(wait_text(), "À procura de jogadores...\n3/4 na mesa");
  const int rebuilds = lobby->rebuilds();
  // This order matches the rows already on screen, so nothing is rebuilt. The waiting number is
  // capped at the size of the table: 9 becomes 4/4.
  server({{"type", "queue_status"}, {"waiting", 9}, {"players", QJsonArray{me, ana, bot}}});
  EXPECT_EQ(lobby->rebuilds(), rebuilds) << "same order, same rows";
  EXPECT_EQ(wait_text(), "À procura de jogadores...\n4/4 na mesa");
  // Ana and the own player are both missing here. Ana is named as gone, while the own seat is put
  // back because the player is still searching.
  server({{"type", "queue_status"}, {"players", QJsonArray{bot}}});
  EXPECT_TRUE(toasts().contains("Ana saiu da mesa"));
  EXPECT_EQ(lobby->seats()[0].value("name").toString(), "Eu") << "kept when the list lacks it";
}

TEST_F(OnlineScreenTest, TheStakeIsTheRememberedOneOrTheSmallestForAnAutomaticSearch) {
  settings->set_value("coins", 50000);
  settings->set_value("last_stake", 2500);
  open();
  EXPECT_EQ(screen->stake, 2500);
  EXPECT_EQ(screen->picker()->value, 2500);
  // Choosing a level stores it right away, before any search. Level 4 is 10000.
  screen->picker()->select(4);
  EXPECT_EQ(settings->get_value("last_stake").toInteger(), 10000);
  app->home();
  frame();
  // An automatic search passes over the remembered 10000 and joins with 500, so that nobody stakes
  // a large sum without having chosen it on this screen.
  app->open_screen("online", {{"players", 4}, {"pieces", 4}, {"auto_search", true}});
  frame();
  frame();
  screen = qobject_cast<OnlineScreen*>(app->top_screen());
  ASSERT_TRUE(screen->searching);
  EXPECT_EQ(sent_of("queue_join").last().value("stake").toInteger(), 500);
  // A remembered stake above the balance falls to what the balance covers.
  screen->cancel();
  app->home();
  frame();
  // Both values are written before opening, when the screen picks its stake. With 3000 coins the
  // remembered 25000 is out of reach, and the choice falls to 2500 rather than down to 500.
  settings->set_value("coins", 3000);
  settings->set_value("last_stake", 25000);
  app->open_screen("online");
  frame();
  screen = qobject_cast<OnlineScreen*>(app->top_screen());
  EXPECT_EQ(screen->stake, 2500);
}

TEST_F(OnlineScreenTest, ABalanceArrivingAfterTheScreenEnablesPlay) {
  settings->set_value("coins", 0);
  settings->set_value("last_stake", 1000);
  open();
  // With no coins there is no level to choose, so the picker is empty and play is disabled. The
  // remembered 1000 has to survive this state.
  EXPECT_TRUE(screen->picker()->levels.empty());
  EXPECT_TRUE(screen->play_button()->disabled());
  EXPECT_TRUE(shows_text(screen, StakePicker::need_coins_text()) || screen->picker()->value == -1);
  // The first "welcome" brings the balance.
  settings->set_value("coins", 50000);
  // The signal makes the open screen build its levels again from the new balance; the player does
  // not have to reopen it.
  emit settings->changed();
  frame();
  EXPECT_EQ(screen->picker()->levels.size(), 7u);
  EXPECT_FALSE(screen->play_button()->disabled());
  EXPECT_EQ(screen->stake, 1000) << "the remembered stake, not the middle level";
  EXPECT_EQ(screen->picker()->value, 1000);
}

TEST_F(OnlineScreenTest, OfflineShowsItsOwnViewAndLeavingWhileSearchingTakesTheSeatBack) {
  start_app();
  app->open_screen("online");
  frame();
  screen = qobject_cast<OnlineScreen*>(app->top_screen());
  EXPECT_TRUE(screen->offline_view()->is_visible());
  EXPECT_FALSE(screen->setup_view()->is_visible());
  screen->start_search();
  EXPECT_FALSE(screen->searching) << "no request offline";
  // Going online with the screen already open swaps the offline view for the setup view.
  go_online();
  frame();
  EXPECT_TRUE(screen->setup_view()->is_visible());
  screen->start_search();
  // Leaving by the back button must free the place in the queue just as CANCELAR does, and with a
  // single request.
  app->back();
  frame();
  EXPECT_EQ(sent_of("queue_leave").size(), 1);
}

TEST(OnlineSpinner, SheetParametersAreClampedAndDurationsNeedOnePerFrame) {
  using Spinner = OnlineScreen::Spinner;
  // Columns are cut from 40 to 16 and rows raised from 0 to 1. With no frame count given it is
  // columns times rows, 16 x 1 = 16.
  Spinner::Sheet s = Spinner::parse_sheet(R"({"animation_columns": 40, "animation_rows": 0})");
  EXPECT_EQ(s.columns, 16);
  EXPECT_EQ(s.rows, 1);
  EXPECT_EQ(s.frames, 16);
  // Valid JSON that is not an object falls back to a single still frame.
  EXPECT_EQ(Spinner::parse_sheet("[1,2]").frames, 1);
  // Three of the four cells are used, and three durations match them. The 5 is raised to 20 ms,
  // the shortest allowed.
  s = Spinner::parse_sheet(R"({"animation_columns": 2, "animation_rows": 2, "animation_frames": 3,
                              "animation_durations": "100, 5, 1000"})");
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.durations_ms, (std::vector<int>{100, 20, 1000}));
  // The frames end at 0.10, 0.12 and 1.12 s. So 0.11 falls in frame 1, 0.5 in frame 2, and 1.13
  // wraps round to 0.01, in frame 0 again.
  EXPECT_EQ(s.frame_at(0.05), 0);
  EXPECT_EQ(s.frame_at(0.11), 1);
  EXPECT_EQ(s.frame_at(0.5), 2);
  EXPECT_EQ(s.frame_at(1.13), 0) << "cyclic";
  // Durations that do not match the frames: ten a second.
  s = Spinner::parse_sheet(R"({"animation_columns": 4, "animation_durations": "100,100"})");
  // Two durations for four frames are dropped whole. At 0.1 s a frame, 0.25 s lies in frame 2.
  EXPECT_EQ(s.frame_at(0.25), 2);
}

}  // namespace
}  // namespace zbk::test

namespace zbk::test {
namespace {

// On a landscape screen the seats go beside the offer, so every button of the
// wait is on screen without scrolling; turned back upright the wait reads as before.
TEST_F(OnlineScreenTest, ALandscapeWaitKeepsEveryButtonOnScreen) {
  tree.set_viewport_size(QSizeF(1280, 720));
  open({{"players", 4}, {"pieces", 4}});
  ASSERT_TRUE(screen);
  screen->start_search();
  // Past the 12 s mark, so the offer's buttons compete with the four seats for the height of 720.
  frames_for(12.5);
  ASSERT_TRUE(screen->offer()->is_visible());
  const QRectF view(QPointF(0, 0), QSizeF(1280, 720));
  for (const char* text : {"CONTINUAR ESPERANDO", "JOGAR AGORA CONTRA IA", "CONVIDAR AMIGOS", "CANCELAR"}) {
    rt::Control* b = find_control_by_text(app, QString::fromUtf8(text));
    ASSERT_TRUE(b) << text;
    // The whole rectangle must lie inside the view; a button cut off at the edge fails.
    EXPECT_TRUE(view.contains(b->global_rect())) << text;
  }
  // The turn happens in the middle of the search. One frame must be enough to lay the wait out
  // again without reopening the screen.
  tree.set_viewport_size(QSizeF(720, 1280));
  frame();
  rt::Control* cancel = find_control_by_text(app, "CANCELAR");
  ASSERT_TRUE(cancel);
  EXPECT_GT(cancel->global_rect().top(), screen->lobby()->global_rect().bottom()) << "below the seats again";
}

}  // namespace
}  // namespace zbk::test
