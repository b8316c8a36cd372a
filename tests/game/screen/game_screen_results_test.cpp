// How a match ends on the screen: the results' order, title and rewards
// line, the exit decision, the finish offer, the performance report, the
// report's send, the turn timers and the hot-seat hand-over.
#include <QSysInfo>

#include "game/screen/notice_fixture.h"
#include "game/screen/result_row.h"
#include "game/sources/local_match_source.h"
#include "runtime/label.h"
#include "services/server_link.h"

namespace zbk::test {
namespace {

// Stands in for the server connection. While offline, send refuses and records nothing, so sent
// holds accepted messages only. The callback given to listen is dropped, which means nothing ever
// arrives through this link.
struct FakeLink : ServerLink {
  bool online = true;
  int ping = -1;
  std::vector<QJsonObject> sent;
  bool is_online() const override { return online; }
  bool send(const QJsonObject& msg, const QString&) override {
    if (!online) return false;
    sent.push_back(msg);
    return true;
  }
  void listen(QObject*, std::function<void(const QJsonObject&)>) override {}
  int ping_time_ms() const override { return ping; }
};

class Results : public NoticeFixture {
 protected:
  // Marks the first count pieces of the arm, in the order pieces_of gives them. Zero changes
  // nothing, and a count above the number of pieces simply finishes them all. The pointers lead
  // into s, so the caller's state is what changes.
  static void finish(GameState& s, int arm, int count) {
    for (PieceData* p : s.pieces_of(arm)) {
      if (count-- <= 0) break;
      p->state = FINISHED;
    }
  }
  // Starts from the arm's first piece, as finish does. Using both on one arm would therefore turn
  // finished pieces back into home-path ones; four_over applies them to different arms.
  static void home(GameState& s, int arm, int count, int idx) {
    for (PieceData* p : s.pieces_of(arm)) {
      if (count-- <= 0) break;
      p->state = HOME_PATH;
      p->home_index = idx;
    }
  }
  // A four-player match over with arms 1 and 3 placed.
  static GameState four_over() {
    GameState s = table({0, 1, 2, 3});
    finish(s, 1, 4);
    finish(s, 3, 4);
    // Placement order, ranks and winner are written by hand and have to agree: arm 1 is first in
    // the list, has rank 1 and is the winner.
    s.placements = {1, 3};
    s.player_by_arm(1)->rank = 1;
    s.player_by_arm(3)->rank = 2;
    s.winner_arm = 1;
    // Arms 2 and 0 stay unplaced, and their scores are chosen to differ clearly: three pieces at
    // home index 1 are worth 101 each, more than the 200 of a single finished piece.
    home(s, 2, 3, 1);  // 303
    finish(s, 0, 1);   // 200
    s.phase = MATCH_OVER;
    return s;
  }
  // A missing label gives a text that no case expects, so the comparison fails with something
  // readable instead of reading through a null pointer.
  QString rewards() const {
    rt::Label* l = GameScreen::_rewards_label(screen->results_panel);
    return l ? l->text() : QStringLiteral("<none>");
  }
  // Searches the whole panel below its root. Null means either that no panel is open or that it
  // has no such node, so a check for absence should go with another check that the panel is there.
  rt::Node* named(const char* name) const {
    return screen->results_panel ? screen->results_panel->find_child(QLatin1String(name), true) : nullptr;
  }
};

// Arms 1 and 3 lead by placement. Arm 2 then comes before arm 0 with 303 against 200, although arm
// 0 is the one with a finished piece: the score decides, not the number of pieces brought home.
TEST_F(Results, PlacedPlayersComeFirstThenTheRestByProgress) {
  open_notice();
  const GameState s = four_over();
  EXPECT_EQ(GameScreen::_progress_score(s, 2), 303);
  EXPECT_EQ(GameScreen::_progress_score(s, 0), 200);
  screen->_show_results(s);
  QList<int> arms;
  QStringList names;
  for (const QJsonValue& r : screen->results_rows) {
    arms << r.toObject().value("arm").toInt();
    names << r.toObject().value("player_name").toString();
  }
  EXPECT_EQ(arms, (QList<int>{1, 3, 2, 0}));
  EXPECT_EQ(names, (QStringList{"P1", "P3", "P2", "P0 (tu)"}));
  EXPECT_EQ(screen->results_title, QStringLiteral("FIM DA PARTIDA"));
  EXPECT_EQ(rewards(), QStringLiteral("MODO TREINO — esta partida não conta para o ranking nem dá recompensas."));
  auto* rematch = qobject_cast<rt::Button*>(named("rematch"));
  ASSERT_TRUE(rematch);
  // The label starts with spaces, which are trimmed here so that only the wording is compared.
  EXPECT_EQ(rematch->text().trimmed(), QStringLiteral("JOGAR NOVAMENTE"));
  EXPECT_TRUE(named("main_menu"));
  // The rows draw the finished-pieces dots of the match's size.
  int rows = 0;
  // The rows share a parent with the rewards label, so the walk goes over its siblings and the
  // cast passes over whatever is not a row.
  for (rt::Node* n : GameScreen::_rewards_label(screen->results_panel)->parent()->children())
    if (auto* row = qobject_cast<ResultRow*>(n)) {
      rows += 1;
      EXPECT_EQ(row->total, 4);
      EXPECT_GE(row->custom_minimum_size().height(), 74);
    }
  EXPECT_EQ(rows, 4);
}

// Each case sends one result and checks the whole text. Tournament and private tables leave coins
// and points out even when the data has them, and data marked as training leaves the waiting text
// in place. The sound goes with a gain or a prize to collect: +150 plays it, -50 does not.
TEST_F(Results, TheRewardsLineFollowsTheResultDataAndPlaysTheRewardSoundOnce) {
  struct Case {
    const char* name;
    const char* mode;
    QJsonObject data;
    QStringList pending;
    QString text;
    int reward_sounds;
  };
  const std::vector<Case> cases{
      {"coins", "online", {{"coins_delta", 150}, {"balance", 1500}}, {}, "Moedas virtuais: +150  (saldo 1500)", 1},
      {"loss and points",
       "online",
       {{"coins_delta", -50}, {"balance", 950}, {"points_delta", -8}},
       {},
       "Moedas virtuais: -50  (saldo 950)\nPontos de ranking: -8",
       0},
      {"tournament",
       "tournament",
       {{"coins_delta", 150}, {"balance", 1500}, {"points_delta", 3}},
       {"Baú"},
       "Mesa de torneio: avançam o 1.º e o 2.º. Não conta para o ranking nem usa moedas.\n"
       "🎁 1 prémio por recolher: Baú — toca em RECOLHER no menu.",
       1},
      {"private", "private", {{"points_delta", 3}}, {}, "Mesa privada: não conta para o ranking.", 0},
      {"pending plural",
       "online",
       {{"gems_delta", 2}},
       {"A", "B"},
       "🎁 2 prémios por recolher: A, B — toca em RECOLHER no menu.",
       1},
      {"training", "online", {{"training", true}, {"coins_delta", 10}}, {}, "A calcular recompensas...", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_notice(true);
    scripted->mode = QLatin1String(c.mode);
    // The feel recorder carries its count over from one case to the next, so only the difference
    // belongs to this case.
    const int before = feel->count(QStringLiteral("REWARD"));
    // Prizes are noted before the results open, which checks that they are kept until there is a
    // panel to show them.
    for (const QString& p : c.pending) screen->note_pending_reward(p);
    screen->_show_results(four_over());
    EXPECT_EQ(rewards(), QStringLiteral("A calcular recompensas...")) << "until the data comes";
    notice("match_result", c.data);
    EXPECT_EQ(rewards(), c.text);
    // Written again when a reward is noted: the sound stays at one.
    screen->note_pending_reward(QStringLiteral("Z"));
    EXPECT_EQ(feel->count(QStringLiteral("REWARD")) - before, c.reward_sounds);
  }
}

// The network may deliver the result before the last animation is over. The data has to be kept
// then, or the panel would go on showing its waiting text with nothing left to replace it.
TEST_F(Results, ResultDataThatCameFirstIsUsedAtOnce) {
  open_notice(true);
  scripted->mode = QStringLiteral("online");
  notice("match_result", {{"coins_delta", 150}, {"balance", 1500}});
  screen->_show_results(four_over());
  EXPECT_EQ(rewards(), QStringLiteral("Moedas virtuais: +150  (saldo 1500)"));
  EXPECT_EQ(qobject_cast<rt::Button*>(named("rematch"))->text(), QStringLiteral("      REVANCHE"));
}

TEST_F(Results, ASpectatorSeesTheEndWithoutRematchAndLeavesTheTableOnTheWayOut) {
  open_notice(true, true);
  scripted->mode = QStringLiteral("online");
  GameState s = four_over();
  // Arm 0 is the seat that is marked as the player's own in a normal match. Making it the winner
  // shows that a spectator gets the neutral title even so.
  s.winner_arm = 0;
  screen->_show_results(s);
  EXPECT_EQ(screen->results_title, QStringLiteral("FIM DA PARTIDA"));
  EXPECT_EQ(rewards(), QStringLiteral("Assististe a esta partida. Sem aposta nem alterações às tuas estatísticas."));
  EXPECT_FALSE(named("rematch"));
  for (const QJsonValue& r : screen->results_rows)
    EXPECT_FALSE(r.toObject().value("player_name").toString().contains("(tu)"));
  int exits = 0;
  QObject::connect(screen, &GameScreen::exit_requested, screen, [&] {
    // Checked inside the handler because the order matters: whoever reacts to exit_requested may
    // take the screen down, so the source must have been told to leave by then.
    EXPECT_EQ(scripted->leave_calls, 1) << "the end of watching goes first";
    exits += 1;
  });
  qobject_cast<rt::Button*>(named("main_menu"))->pressed();
  EXPECT_EQ(exits, 1);
}

TEST_F(Results, AHotSeatWinnerIsNamedInTheTitle) {
  LocalMatchSourceOptions o;
  o.services.settings = settings.get();
  o.services.config = config.get();
  auto src = std::make_unique<LocalMatchSource>(o);
  // Set before setup hands the source to the screen, which is why this test builds the screen
  // itself instead of calling open_notice.
  src->hotseat = true;
  auto made = std::make_unique<NoticeScreen>(services());
  made->setup(std::move(src));
  screen = tree.root()->add_child(std::move(made));
  step();
  GameState s = four_over();
  s.player_by_arm(1)->name = QStringLiteral("Azul");
  screen->_show_results(s);
  // The title puts the name in capitals: Azul becomes AZUL. With several people on one device no
  // row is marked as the player's own.
  EXPECT_EQ(screen->results_title, QStringLiteral("VENCEU AZUL!"));
  for (const QJsonValue& r : screen->results_rows)
    EXPECT_FALSE(r.toObject().value("player_name").toString().contains("(tu)"));
  EXPECT_EQ(rewards(), QStringLiteral("JOGO COM AMIGOS — no mesmo telemóvel, sem internet. Não conta para o ranking "
                                      "nem dá recompensas."));
}

TEST_F(Results, TheTrainingRematchResetsTheBoardAndAsksTheSource) {
  open_notice();
  show(rolling());
  // The three flags are raised by hand, as if a whole match had gone by. Left standing, they would
  // silence the next match's outcome, reward sound and finish offer.
  screen->_outcome_announced = true;
  screen->_reward_sound_shown = true;
  screen->_finish_offer_shown = true;
  screen->_show_results(four_over());
  qobject_cast<rt::Button*>(named("rematch"))->pressed();
  EXPECT_EQ(scripted->rematch_calls, 1);
  EXPECT_FALSE(screen->results_panel);
  EXPECT_FALSE(screen->state);
  EXPECT_TRUE(screen->cards.isEmpty());
  EXPECT_FALSE(screen->_outcome_announced);
  EXPECT_FALSE(screen->_reward_sound_shown);
  EXPECT_FALSE(screen->_finish_offer_shown);
}

// Unlike training, an online rematch depends on the others. The press only sends the vote; panel
// and board stay until a new match comes, and the disabled button keeps the vote from being sent
// twice.
TEST_F(Results, TheOnlineRematchWaitsWithItsButtonDisabled) {
  open_notice(true);
  scripted->mode = QStringLiteral("online");
  show(rolling());
  screen->_show_results(four_over());
  auto* b = qobject_cast<rt::Button*>(named("rematch"));
  b->pressed();
  EXPECT_EQ(scripted->rematch_calls, 1);
  EXPECT_TRUE(b->disabled());
  EXPECT_EQ(b->text().trimmed(), QStringLiteral("À ESPERA DOS OUTROS..."));
  EXPECT_TRUE(screen->results_panel);
  EXPECT_TRUE(screen->state) << "the board waits for the new match";
}

TEST_F(Results, NoRematchInATournamentOrWithTheFlagOff) {
  open_notice(true);
  scripted->mode = QStringLiteral("tournament");
  screen->_show_results(four_over());
  EXPECT_FALSE(named("rematch"));
  // Back to a mode that normally offers the rematch, so that the flag alone can be what hides the
  // button.
  scripted->mode = QStringLiteral("online");
  config->apply_override_set(QJsonObject{{"flags.enable_rematch", false}}, QStringLiteral("v2"), QStringLiteral("live"),
                             QStringLiteral("remote"));
  screen->_show_results(four_over());
  EXPECT_FALSE(named("rematch"));
}

// Leaving at once and asking first are told apart by the counts before any button is pressed. The
// source is told to leave only when there is something to leave: a spectator or a placed player
// does so, while a missing state or a finished match just exits.
TEST_F(Results, TheExitDecision) {
  struct Case {
    const char* name;
    bool spectating;
    int state;  // 0 none, 1 playing, 2 placed, 3 over
    const char* mode;
    int leaves;
    int exits;
    const char* line;  // the confirmation's line, "" when it exits at once
  };
  const std::vector<Case> cases{
      {"spectator", true, 1, "online", 1, 1, ""},
      {"placed", false, 2, "online", 1, 1, ""},
      {"no state", false, 0, "online", 0, 1, ""},
      {"over", false, 3, "online", 0, 1, ""},
      {"training", false, 1, "training", 0, 0, "A partida em modo treino será perdida."},
      {"tournament", false, 1, "tournament", 0, 0, "Sair conta como ABANDONO e ficas eliminado do torneio."},
      {"online", false, 1, "online", 0, 0, "Sair conta como ABANDONO e perdes a entrada."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_notice(true, c.spectating);
    scripted->mode = QLatin1String(c.mode);
    GameState s = table({0, 1, 2});
    // A rank while the phase is still running means that this player is done and the others play
    // on, so no warning about abandoning is due.
    if (c.state == 2) s.player_by_arm(0)->rank = 1;
    if (c.state == 3) s.phase = MATCH_OVER;
    if (c.state > 0) show(s);
    int exits = 0;
    QObject::connect(screen, &GameScreen::exit_requested, screen, [&exits] { exits += 1; });
    screen->_confirm_exit();
    EXPECT_EQ(scripted->leave_calls, c.leaves);
    EXPECT_EQ(exits, c.exits);
    // An empty line marks the cases that exit at once. For the others both counts are still 0 here
    // and rise to 1 only when the confirmation is pressed.
    if (*c.line) {
      EXPECT_TRUE(has_label(screen->overlay, QString::fromUtf8(c.line)));
      EXPECT_EQ(screen->popup_count(), 1);
      auto* out = qobject_cast<rt::Button*>(screen->overlay->find_child(QStringLiteral("exit_leave"), true));
      ASSERT_TRUE(out);
      out->pressed();
      EXPECT_EQ(scripted->leave_calls, 1);
      EXPECT_EQ(exits, 1);
    }
  }
}

TEST_F(Results, TheFinishOfferComesOnlyForAPlacedPlayerOfThreeOrMoreWithoutTeams) {
  struct Case {
    const char* name;
    std::vector<int> arms;
    bool teams;
    bool over;
    // The places offered, in order. The 1 in the first case is the rank given to arm 0 below.
    std::vector<int> offers;
  };
  const std::vector<Case> cases{
      {"three players", {0, 1, 2}, false, false, {1}},
      {"two players", {0, 2}, false, false, {}},
      {"teams", {0, 1, 2, 3}, true, false, {}},
      {"over", {0, 1, 2}, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_notice();
    GameState s = table(c.arms, 4, c.teams);
    s.player_by_arm(0)->rank = 1;
    s.placements = {0};
    if (c.over) s.phase = MATCH_OVER;
    show(s);
    // The same state is shown twice on purpose: the player is still placed the second time, yet
    // the list must hold a single offer.
    show(s);
    EXPECT_EQ(screen->finish_offers, c.offers);
  }
}

TEST_F(Results, TheFinishOfferOpensAfterOnePointEightSecondsUnlessTheMatchEnded) {
  for (bool ends : {false, true}) {
    SCOPED_TRACE(ends);
    open_notice();
    GameState s = table({0, 1, 2});
    s.player_by_arm(0)->rank = 2;
    show(s);
    // The qualified name runs GameScreen's own version, whatever the test screen overrides, so the
    // real delay and popup are exercised.
    screen->GameScreen::_open_finish_offer(2);
    run(1.7);
    EXPECT_FALSE(has_label(screen->overlay, QStringLiteral("TERMINASTE EM 2.º LUGAR!")));
    // The phase changes during the wait, at 1.7 seconds. The offer must therefore look at the
    // state when the delay runs out, at 1.8, and not only when it was requested.
    if (ends) screen->state->phase = MATCH_OVER;
    run(0.2);
    EXPECT_EQ(has_label(screen->overlay, QStringLiteral("TERMINASTE EM 2.º LUGAR!")), !ends);
    if (!ends) {
      int exits = 0;
      QObject::connect(screen, &GameScreen::exit_requested, screen, [&exits] { exits += 1; });
      qobject_cast<rt::Button*>(screen->overlay->find_child(QStringLiteral("finish_leave"), true))->pressed();
      EXPECT_EQ(scripted->leave_calls, 1);
      EXPECT_EQ(exits, 1);
    }
  }
}

TEST_F(Results, ThePerformanceReportGoesOnceAndNeverUnder120Frames) {
  FakeLink link;
  net = &link;
  open_notice(true);
  scripted->mode = QStringLiteral("online");
  show(rolling());
  const auto frames = [this] { return screen->_perf.value("frames").toInt(); };
  // Opening and showing already use up some frames. The ping steps below only work if frame 60 has
  // not been reached yet.
  ASSERT_LT(frames(), 60);
  link.ping = 80;
  while (frames() < 60) step();
  // The change falls between the two samples. One of each averages (80 + 120) / 2 = 100, while a
  // second sample of 120 would give about 107.
  link.ping = 120;
  while (frames() < 119) step();
  // The refused attempt must not count as the one report allowed: one frame later the same call
  // has to succeed, and the call after that must add nothing.
  screen->_report_perf();
  EXPECT_EQ(static_cast<int>(analytics.names().count("match_perf")), 0) << "119 frames are too few";
  step();
  screen->_report_perf();
  screen->_report_perf();
  ASSERT_EQ(static_cast<int>(analytics.names().count("match_perf")), 1);
  const QJsonObject p = analytics.find("match_perf")->props;
  EXPECT_EQ(p.value("rtt_ms").toInt(), 100) << "80 and 120, each taken once";
  EXPECT_EQ(p.value("rtt_max_ms").toInt(), 120);
  EXPECT_EQ(p.value("online").toBool(), true);
  EXPECT_EQ(p.value("mode").toString(), QStringLiteral("online"));
  // 120 frames in 6 seconds give the 20 per second checked next, so one step stands for 0.05
  // seconds. A different step length would change both numbers.
  EXPECT_EQ(p.value("seconds").toInt(), 6);
  EXPECT_DOUBLE_EQ(p.value("fps_avg").toDouble(), 20.0);
  EXPECT_EQ(p.value("renderer").toString(), QStringLiteral("raster"));
  EXPECT_EQ(p.value("device").toString(), QSysInfo::kernelType() + " " + QSysInfo::currentCpuArchitecture());
  EXPECT_EQ(p.value("platform").toString(), QSysInfo::productType());
  EXPECT_EQ(p.value("friends").toBool(), false);
  // Ten of the twelve keys are checked by value above. The count catches a key added or lost, so
  // it has to be changed along with the report.
  EXPECT_EQ(p.keys().size(), 12);
  // Counting stops; a later match in the screen sends nothing.
  screen->_show_results(four_over());
  EXPECT_EQ(static_cast<int>(analytics.names().count("match_perf")), 1);
  // The link lives only as long as this test body, so the fixture must not keep pointing at it.
  net = nullptr;
}

// The frame count is brought exactly to each side of the limit, 119 and 120. Taking the screen out
// of the tree is then enough to send the report, without results having been shown.
TEST_F(Results, LeavingTheScreenSendsTheReportOnlyAfter120Frames) {
  for (int wanted : {119, 120}) {
    SCOPED_TRACE(wanted);
    // The recorder is shared by both rounds, and a report left from one would be counted in the
    // other.
    analytics.records.clear();
    open_notice();
    show(rolling());
    while (screen->_perf.value("frames").toInt() < wanted) step();
    std::unique_ptr<rt::Node> gone = tree.root()->remove_child(screen);
    EXPECT_EQ(static_cast<int>(analytics.names().count("match_perf")), wanted >= 120 ? 1 : 0);
  }
}

// Thanks appear only if the message was accepted and the player stays. Being offline shows the
// connection notice but does not hold back somebody who wants to leave, and the analytics event is
// recorded in all four cases.
TEST_F(Results, TheReportThanksOnlyWhenItWasSentAndLeavesEitherWay) {
  struct Case {
    const char* name;
    bool online;
    bool leave;
    bool thanks;
    bool no_link;
    int leaves;
  };
  for (const Case& c : std::vector<Case>{{"sent", true, false, true, false, 0},
                                         {"sent, leaving", true, true, false, false, 1},
                                         {"offline", false, false, false, true, 0},
                                         {"offline, leaving", false, true, false, true, 1}}) {
    SCOPED_TRACE(c.name);
    FakeLink link;
    link.online = c.online;
    net = &link;
    open_notice(true);
    show(rolling());
    int exits = 0;
    QObject::connect(screen, &GameScreen::exit_requested, screen, [&exits] { exits += 1; });
    screen->_send_report(QStringLiteral("cheating"), c.leave, 2);
    EXPECT_EQ(has_label(screen->overlay, QStringLiteral("Denúncia enviada. Obrigado.")), c.thanks);
    EXPECT_EQ(has_label(screen->overlay, QStringLiteral("Sem ligação ao servidor")), c.no_link);
    EXPECT_EQ(scripted->leave_calls, c.leaves);
    EXPECT_EQ(exits, c.leaves);
    EXPECT_EQ(static_cast<int>(analytics.names().count("report")), 1);
    // Offline nothing was recorded, and back() on an empty vector is undefined, so the message is
    // read only when the link accepted it.
    if (c.online) {
      ASSERT_EQ(link.sent.back().value("type").toString(), QStringLiteral("report"));
      EXPECT_EQ(link.sent.back().value("target_arm").toInt(), 2);
      EXPECT_EQ(link.sent.back().value("leave").toBool(), c.leave);
    }
    analytics.records.clear();
    net = nullptr;
  }
}

TEST_F(Results, TurnTimersShowOnlyForTheSeatToPlayWithoutAutomaticPlay) {
  open_notice();
  scripted->deadline_frac = 0.5;
  show(rolling());
  // The card draws the fraction of time left for the seat to play, and -1 stands for no timer at
  // all, which is different from a timer that has run down to 0.
  EXPECT_EQ(screen->cards.value(0)->timer_frac, 0.5);
  EXPECT_EQ(screen->cards.value(2)->timer_frac, -1.0);
  scripted->auto_arms = {0};
  // One frame is enough for the timer to go; automatic play is looked up from the source without a
  // new state being shown.
  step();
  EXPECT_EQ(screen->cards.value(0)->timer_frac, -1.0);
  // Cleared again so that the finished phase is the only reason left for hiding the timer.
  scripted->auto_arms = {};
  GameState over = rolling();
  over.phase = MATCH_OVER;
  show(over);
  EXPECT_EQ(screen->cards.value(0)->timer_frac, -1.0);
}

// Two values are kept apart here: local_arm follows the person holding the device, while _seat()
// says which arm sits at the bottom and stays with the owner, arm 0, through every hand-over.
TEST_F(Results, TheHandOverKeepsTheOwnersSeatAtTheBottom) {
  open_notice();
  show(rolling({0, 1, 2}));
  const int layouts = screen->layouts;
  screen->set_view_arm(0);
  EXPECT_EQ(screen->seat_arm, -1) << "the seat already shown changes nothing";
  EXPECT_EQ(screen->layouts, layouts);
  // An arm without a card is ignored, so a wrong number cannot leave the screen looking from an
  // empty seat.
  screen->set_view_arm(3);  // no card
  EXPECT_EQ(screen->local_arm, 0);
  screen->set_view_arm(1);
  EXPECT_EQ(screen->local_arm, 1);
  EXPECT_EQ(screen->_seat(), 0);
  // The board is laid out again on a real change of seat, in contrast to the call above that named
  // the seat already shown.
  EXPECT_GT(screen->layouts, layouts);
  screen->set_view_arm(2);
  EXPECT_EQ(screen->local_arm, 2);
  EXPECT_EQ(screen->_seat(), 0) << "the owner stays at the bottom";
  screen->set_view_arm(0);
  EXPECT_EQ(screen->_seat(), 0);
}

}  // namespace
}  // namespace zbk::test
