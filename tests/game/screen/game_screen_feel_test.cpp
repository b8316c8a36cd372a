// Whose feedback an event is, the capture celebration, the comeback line and
// the dice feedback, heard through a recording feedback service.
#include "game/screen/notice_fixture.h"

namespace zbk::test {
namespace {

// Calls the screen's feedback methods directly, without playing event batches, and reads what the
// recording service heard. Each test opens a screen with open_notice(), shows a state and, where
// needed, edits that state in place through advance().
class Feel : public NoticeFixture {
 protected:
  // `steps` shared out over the arm's pieces on the track, 75 at most each.
  static void advance(GameState& s, int arm, int steps) {
    for (PieceData* p : s.pieces_of(arm)) {
      const int take = std::min(steps, 75);
      p->state = take > 0 ? ACTIVE : OUTSIDE;
      p->progress = take;
      steps -= take;
    }
  }
  // Searches from the end, because one name can be heard several times in a test. The marker
  // returned for an event never heard keeps it from passing as one heard with an empty context.
  QJsonObject last_context(const QString& name) const {
    for (int i = static_cast<int>(feel->events.size()) - 1; i >= 0; --i)
      if (feel->events[i] == name) return feel->contexts[static_cast<size_t>(i)];
    return {{"missing", true}};
  }
};

TEST_F(Feel, InvolvementCountsTheLocalSideAndTheVictim) {
  open_notice();
  EXPECT_TRUE(screen->_involved(2)) << "no state yet";
  show(rolling({0, 1, 2, 3}));
  // Gives the state a copy of its own, so that switching team_mode below does not reach others
  // sharing the rules.
  screen->state->config = std::make_shared<RulesConfig>(*screen->state->config);
  struct Case {
    bool teams;
    int arm;
    int victim;
    bool involved;
  };
  // The local seat is arm 0, and arm -1 stands for an event without an actor. With teams, arm 2
  // counts as the local side when it acts, but not as a victim: only the loss of the local
  // player's own piece involves them.
  for (const Case& c : std::vector<Case>{{false, 0, -1, true},
                                         {false, -1, -1, true},
                                         {false, 2, -1, false},
                                         {false, 2, 0, true},
                                         {false, 1, 3, false},
                                         {true, 2, -1, true},
                                         {true, 1, -1, false},
                                         {true, 3, 2, false},
                                         {true, 3, 0, true}}) {
    // The cast only lifts the const of the pointer; the object behind it is the copy made above,
    // which was not created const.
    std::const_pointer_cast<RulesConfig>(screen->state->config)->team_mode = c.teams;
    EXPECT_EQ(screen->_involved(c.arm, c.victim), c.involved)
        << "teams " << c.teams << " arm " << c.arm << " victim " << c.victim;
  }
}

TEST_F(Feel, OthersEventsSoundQuieterWithoutVoiceOrVibration) {
  open_notice();
  show(rolling({0, 1, 2}));
  screen->_feel(QStringLiteral("PIECE_CAPTURED"), 1, {}, 2);
  const QJsonObject other = last_context(QStringLiteral("PIECE_CAPTURED"));
  EXPECT_EQ(other, (QJsonObject{{"no_voice", true}, {"no_haptic", true}, {"volume", 0.75}}));
  screen->_feel(QStringLiteral("PIECE_CAPTURED"), 1, {}, 0);
  EXPECT_EQ(last_context(QStringLiteral("PIECE_CAPTURED")), (QJsonObject{{"no_voice", true}}))
      << "the local victim: full strength, the chain speaks instead";
  screen->_feel(QStringLiteral("PIECE_LANDED"), 2, {{"volume", 0.4}, {"profile", "wood"}});
  QJsonObject quiet = last_context(QStringLiteral("PIECE_LANDED"));
  // The caller's volume is multiplied, not replaced: 0.4 x 0.75 = 0.3. take() also removes it, so
  // the remaining keys can be compared exactly.
  EXPECT_NEAR(quiet.take("volume").toDouble(), 0.3, 1e-9);
  EXPECT_EQ(quiet, (QJsonObject{{"no_voice", true}, {"no_haptic", true}, {"profile", "wood"}}));
  screen->_feel(QStringLiteral("PIECE_LANDED"), 0);
  // An own event gets nothing added, not even a volume of 1.
  EXPECT_EQ(last_context(QStringLiteral("PIECE_LANDED")), QJsonObject());
}

TEST_F(Feel, TheCaptureChainSpeaksOnlyForTheLocalSide) {
  open_notice();
  show(rolling({0, 1, 2}));
  // An opponent takes a third player's piece: no line.
  screen->_celebrate_capture({{"arm", 1}, {"count", 1}, {"combo", ""}, {"revenge", false}}, 2);
  EXPECT_TRUE(feel->celebrations.isEmpty());
  // The local player is the victim: the line is spoken.
  screen->_celebrate_capture({{"arm", 1}, {"count", 1}, {"combo", ""}, {"revenge", false}}, 0);
  EXPECT_EQ(feel->celebrations.size(), 1);
  // A second capture in a row by the local player: the combo without voice and its line.
  screen->_celebrate_capture({{"arm", 0}, {"count", 2}, {"combo", "CAPTURE_COMBO_2"}, {"revenge", false}}, 2);
  EXPECT_EQ(last_context(QStringLiteral("CAPTURE_COMBO_2")), (QJsonObject{{"no_voice", true}}));
  // The recorded lines add up over the test: none from the first capture, one from the second and
  // one from this.
  ASSERT_EQ(feel->celebrations.size(), 2);
  EXPECT_EQ(feel->celebrations.last(), CaptureChain::voice_line(2, false, QStringLiteral("REPEAT_MAX")));
}

TEST_F(Feel, TheOutcomeIsAnnouncedOncePerMatch) {
  open_notice();
  show(rolling());
  EXPECT_TRUE(screen->_announce_outcome(QStringLiteral("PLACE_SECOND")));
  // The first outcome wins, and a different one is refused as well; the return value tells the
  // caller whether it was announced.
  EXPECT_FALSE(screen->_announce_outcome(QStringLiteral("MATCH_LOST")));
  EXPECT_EQ(feel->events.filter(QRegularExpression("^(PLACE_SECOND|MATCH_LOST|MATCH_WON)$")).size(), 1);
  screen->_reset_board();
  EXPECT_TRUE(screen->_announce_outcome(QStringLiteral("MATCH_WON"))) << "a new match announces again";
}

TEST_F(Feel, TheComebackLineNeedsTheGapThenALeadOfMoreThanTwoHundredthsPastThirtyPercent) {
  // Four pieces: 340 steps of way, so every share below is exact.
  struct Step {
    int mine;
    int rival;
    bool line;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Shares are steps / 340. The line needs a clear gap first: 0.20 against 0.45 is enough, 150 /
  // 340 = 0.44 against 0.50 is not. After that the lead must exceed 0.02, which 0.5176 against
  // 0.50 misses by a little, and the own share must pass 0.30, which 0.288 does not despite a lead
  // of 0.038.
  const std::vector<Case> cases{
      {"behind then ahead", {{68, 153, false}, {187, 170, true}}},    // 0.20/0.45, then 0.55/0.50
      {"not enough ahead", {{68, 153, false}, {176, 170, false}}},    // 0.5176 against 0.50
      {"under thirty percent", {{68, 153, false}, {98, 85, false}}},  // 0.288 against 0.25
      {"never behind", {{150, 170, false}, {187, 170, false}}},       // the gap never reached
      {"said once", {{68, 153, false}, {187, 170, true}, {68, 153, false}, {200, 170, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen for each case, so that a gap or a line from the case before does not carry
    // over.
    open_notice();
    GameState s = table({0, 2});
    show(s);
    // Counting from here makes each step's result independent of what the service already holds.
    const int before = feel->count(QStringLiteral("COMEBACK"));
    int said = 0;
    for (const Step& st : c.steps) {
      advance(*screen->state, 0, st.mine);
      advance(*screen->state, 2, st.rival);
      screen->_check_comeback();
      const int now = feel->count(QStringLiteral("COMEBACK")) - before;
      EXPECT_EQ(now - said, st.line ? 1 : 0) << st.mine << " against " << st.rival;
      said = now;
    }
  }
}

TEST_F(Feel, MusicTurnsTenseWhenAnyoneIsThreeQuartersHome) {
  open_notice();
  show(rolling());
  // The three-quarter mark is inclusive: 254 / 340 stays just below it and 255 / 340 is exactly
  // 0.75. Arm 2 is a rival, so the local player's own progress is not what counts.
  advance(*screen->state, 2, 254);  // 0.747
  screen->_update_music();
  EXPECT_EQ(screen->music.last(), QStringLiteral("match"));
  advance(*screen->state, 2, 255);  // 0.75
  screen->_update_music();
  EXPECT_EQ(screen->music.last(), QStringLiteral("tension"));
}

TEST_F(Feel, DiceFeedbackByTheRoll) {
  struct Case {
    const char* name;
    std::vector<int> values;
    bool is_double;
    bool double_six;
    QString heard;
  };
  // One sound at most for each roll, the rarest first: 6 + 6 is also a double and contains a six,
  // but only DOUBLE_SIX may be heard.
  for (const Case& c : std::vector<Case>{{"6 + 6", {6, 6}, true, true, "DOUBLE_SIX"},
                                         {"3 + 3", {3, 3}, true, false, "DOUBLE"},
                                         {"6 + 2", {6, 2}, false, false, "DICE_SIX"},
                                         {"4 + 2", {4, 2}, false, false, ""}}) {
    SCOPED_TRACE(c.name);
    open_notice();
    show(rolling());
    feel->events.clear();
    feel->contexts.clear();
    RulesEvent e;
    e.type = EventType::ROLL_RESULT;
    e.arm = 0;
    e.list = c.values;
    e.is_double = c.is_double;
    e.is_double_six = c.double_six;
    screen->start(screen->_dice_feedback(e, true));
    // DOUBLE_SIX has to come between 0.1 and 0.2 s after the start. For the other rolls no time
    // passes before the final check, so they must sound within start() itself.
    if (c.double_six) {
      EXPECT_TRUE(feel->events.isEmpty()) << "the suspense comes first";
      run(0.1);
      EXPECT_TRUE(feel->events.isEmpty());
      run(0.1);
    }
    // An empty name means silence and needs an empty list; a list holding one empty string would
    // not equal it.
    const QStringList want = c.heard.isEmpty() ? QStringList() : QStringList{c.heard};
    EXPECT_EQ(feel->events, want);
  }
}

}  // namespace
}  // namespace zbk::test
