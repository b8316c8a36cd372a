/*
 * Checks how a scripted lesson steers a local match: positions set by hand, dice decided in
 * advance, and moves refused until the wanted one comes. Most tests go through start(), which
 * starts the match, steps one frame to let the deferred batch out and sets up a lesson. They then
 * send requests and read the outcome from `batches`, `notices` and the match state. Requests for
 * rolls and moves answer at once, which is why tests compare `batches.size()` straight after a
 * call. `require`, `hold_auto` and the forced rolls carry the lesson from one request to the next.
 */
#include "game/sources/tutorial_match_source.h"

#include <QDir>
#include <QJsonDocument>
#include <algorithm>

#include "core/board_definition.h"
#include "game/sources/source_fixture.h"

namespace zbk::test {
namespace {

using TMS = TutorialMatchSource;

class TutorialSource : public SourceFixture {
 protected:
  // A started tutorial with its start batch out and a lesson set up.
  TMS* start(const TMS::Setup& setup = {}, const std::vector<std::vector<int>>& rolls = {}) {
    TMS* s = make_source<TMS>();
    s->start_tutorial();
    step();
    // Sends a sync batch of its own, so a test begins with two batches recorded, the match start
    // and this one.
    s->setup_lesson(setup, rolls);
    return s;
  }
  GameState& state(TMS* s) { return s->mm->mutable_state(); }
  // Joins the dice of all roll results from batch `from` onwards into one list: a roll of 6 and 3
  // followed by a single 2 reads {6, 3, 2}.
  std::vector<int> rolled(size_t from = 0) const {
    std::vector<int> out;
    for (size_t i = from; i < batches.size(); ++i)
      for (const QJsonValue& v : batches[i].events) {
        const QJsonObject e = v.toObject();
        if (e.value("type").toString() != QLatin1String("ROLL_RESULT")) continue;
        for (const QJsonValue& d : e.value("values").toArray()) out.push_back(d.toInt());
      }
    return out;
  }
  std::optional<LegalMove> legal_of(TMS* s, MoveType type) {
    for (const LegalMove& m : s->mm->legal_moves())
      if (m.type == type) return m;
    return std::nullopt;
  }
  QStringList notice_kinds() const {
    QStringList out;
    for (const Notice& n : notices) out << n.kind;
    return out;
  }
};

TEST_F(TutorialSource, StartsAFourSeatMatchWithoutWorldLoopOrTimer) {
  TMS* s = make_source<TMS>();
  s->start_tutorial();
  ASSERT_TRUE(s->mm);
  const GameState& st = s->mm->state;
  ASSERT_EQ(st.players.size(), 4u);
  for (int arm = 0; arm < 4; ++arm) {
    ASSERT_TRUE(st.player_by_arm(arm));
    EXPECT_EQ(st.player_by_arm(arm)->is_bot, arm != 0);
  }
  EXPECT_EQ(st.config->pieces_per_player, 4);
  EXPECT_FALSE(st.config->world_loop_enabled);
  EXPECT_EQ(st.config->turn_time_seconds, 0.0);
  EXPECT_EQ(s->local_arm, 0);
  EXPECT_EQ(s->mode, QStringLiteral("training"));
  // The start events wait for the next deferred call.
  EXPECT_TRUE(batches.empty());
  step();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(batches[0].types().contains("MATCH_STARTED"));
}

TEST_F(TutorialSource, SetUpClearsTheBoardAndKeepsSeenEmpty) {
  TMS* s = make_source<TMS>();
  s->start_tutorial();
  step();
  // A position left over from play: moved pieces, dice and another seat's turn.
  GameState& st = state(s);
  TMS::place(st, 0, 2, "track", 30);
  TMS::place(st, 3, 1, "x");
  st.current = st.seat_of_arm(2);
  st.phase = AWAIT_MOVE;
  st.dice = {DieRecord{4, false, false, false}};
  s->seen << "MOVE";
  s->gift_sent = true;
  s->require = QJsonObject{{"type", "ENTER"}};
  const int turn = st.turn_number;
  batches.clear();
  notices.clear();

  // After the position and the rolls come the world loop switch and the turn time in seconds. {6,
  // 3} and {2} count as two forced rolls, one per coming request.
  s->setup_lesson([](GameState& g) { TMS::place(g, 0, 0, "track", 5); }, {{6, 3}, {2}}, true, 8);

  const GameState& after = s->mm->state;
  EXPECT_EQ(after.current_arm(), 0);
  EXPECT_EQ(after.phase, AWAIT_ROLL);
  EXPECT_TRUE(after.dice.empty());
  EXPECT_EQ(after.roll_size, 2);
  EXPECT_EQ(after.turn_number, turn);
  for (const PieceData& p : after.pieces) {
    if (p.id == 0) {
      EXPECT_EQ(p.state, ACTIVE);
      EXPECT_EQ(p.progress, 5);
    } else {
      EXPECT_EQ(p.state, OUTSIDE) << p.id;
      EXPECT_EQ(p.progress, 0) << p.id;
    }
  }
  // Arm 3, listed by the earlier place(), is gone, and the lesson's own place() accounts for arm
  // 0.
  EXPECT_EQ(after.entered_arms, std::vector<int>{0});
  EXPECT_TRUE(after.config->world_loop_enabled);
  EXPECT_EQ(after.config->turn_time_seconds, 8.0);
  EXPECT_TRUE(s->config.world_loop_enabled);
  EXPECT_EQ(s->config.turn_time_seconds, 8.0);
  EXPECT_TRUE(s->require.isEmpty());
  EXPECT_FALSE(s->gift_sent);
  EXPECT_EQ(s->forced_rolls().size(), 2u);
  // The one sync batch went straight out, and nothing of it counts as seen.
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].types(), QStringList{"DEBUG_SYNC"});
  EXPECT_TRUE(s->seen.isEmpty());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, QStringLiteral("auto_mode"));
  EXPECT_EQ(notices[0].data, (QJsonObject{{"arm", 0}, {"on", false}}));
}

// Each request takes one list from the front and passes it to the match's dice, so a list holds
// one throw. The 6 in {6, 3} grants another throw of one die, and {2} therefore has a single
// value.
TEST_F(TutorialSource, ForcedRollsPerRequestThenRandom) {
  TMS* s = start({}, {{6, 3}, {2}});
  s->request_roll();
  EXPECT_EQ(rolled(), (std::vector<int>{6, 3}));
  EXPECT_EQ(s->forced_rolls().size(), 1u);
  // The 6 is rolled again on its own.
  ASSERT_EQ(s->mm->state.phase, AWAIT_ROLL);
  s->request_roll();
  EXPECT_EQ(rolled(), (std::vector<int>{6, 3, 2}));
  EXPECT_TRUE(s->forced_rolls().empty());
  EXPECT_TRUE(s->mm->dice().forced().empty());
  EXPECT_EQ(s->seen.count("ROLL_RESULT"), 2);
  // The list used up, a later request queues nothing.
  const size_t before = batches.size();
  s->setup_lesson({}, {});
  s->request_roll();
  EXPECT_TRUE(s->mm->dice().forced().empty());
  // Index `before` is the second lesson's sync batch, so the roll is looked for from the one after
  // it. Its values are random, but a fresh turn throws two dice.
  EXPECT_EQ(rolled(before + 1).size(), 2u);
}

TEST_F(TutorialSource, RollOutsideThePlayersTurnDoesNothing) {
  TMS* s = start({}, {{6, 3}});
  // With arm 1 to play, the request must be dropped before it takes a list; otherwise the script
  // would be one throw ahead when the player's turn comes.
  state(s).current = state(s).seat_of_arm(1);
  const size_t before = batches.size();
  s->request_roll();
  EXPECT_EQ(batches.size(), before);
  EXPECT_EQ(s->forced_rolls().size(), 1u);
}

// Piece 0 a prisoner of arm 1, piece 1 at home: a 6 may free it or enter.
TEST_F(TutorialSource, RequirementRefusesAnUnwantedMoveUntilTheWantedOne) {
  TMS* s = start([](GameState& g) { TMS::place(g, 0, 0, "prison", 0, 1); }, {{6, 4}, {1}});
  // The 6 earns the second throw, so two requests are needed before a move can be chosen. The dice
  // are then 6, 4 and 1, and the 6 is what makes both the release and the entry legal.
  s->request_roll();
  s->request_roll();
  ASSERT_EQ(s->mm->state.phase, AWAIT_MOVE);
  const std::optional<LegalMove> release = legal_of(s, MoveType::RELEASE);
  const std::optional<LegalMove> enter = legal_of(s, MoveType::ENTER);
  ASSERT_TRUE(release && enter);
  s->require = QJsonObject{{"type", "ENTER"}};
  const size_t before = batches.size();
  notices.clear();

  s->request_move(release->spec());
  EXPECT_EQ(batches.size(), before);
  EXPECT_EQ(notice_kinds(), (QStringList{"error", "tutorial_hint"}));
  EXPECT_EQ(notices[0].data, (QJsonObject{{"code", "tutorial_wrong_move"}}));
  EXPECT_EQ(s->require, (QJsonObject{{"type", "ENTER"}}));
  EXPECT_EQ(s->mm->state.piece(0)->state, PRISONER);

  s->request_move(enter->spec());
  ASSERT_EQ(batches.size(), before + 1);
  EXPECT_TRUE(s->seen.contains("PIECE_ENTERED"));
  EXPECT_TRUE(s->require.isEmpty());
  // The rest of the turn takes any move, a release included.
  const std::optional<LegalMove> any = legal_of(s, MoveType::MOVE);
  ASSERT_TRUE(any);
  notices.clear();
  s->request_move(any->spec());
  EXPECT_EQ(batches.size(), before + 2);
  EXPECT_FALSE(notice_kinds().contains("tutorial_hint"));
}

TEST_F(TutorialSource, AMoveThatIsNotLegalKeepsTheRequirementAndFailsAsIllegal) {
  TMS* s = start({}, {{6, 3}, {2}});
  s->request_roll();
  s->request_roll();
  s->require = QJsonObject{{"type", "ENTER"}};
  notices.clear();
  // Piece 9 belongs to arm 2, so no legal move matches. Legality is judged before the requirement,
  // which is why a single error comes, with another code and no hint.
  MoveSpec bogus;
  bogus.piece = 9;
  bogus.die = 0;
  s->request_move(bogus);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, QStringLiteral("error"));
  EXPECT_NE(notices[0].data.value("code").toString(), QStringLiteral("tutorial_wrong_move"));
  EXPECT_FALSE(s->require.isEmpty());
}

TEST_F(TutorialSource, WantedReadsEachRequirementKey) {
  // wanted() is static and needs no match, so the moves are built by hand. Each differs from
  // `plain` in what its cases ask about; `twelve` has value 12 and uses two dice, 0 and 1.
  LegalMove plain;
  plain.type = MoveType::MOVE;
  plain.value = 4;
  LegalMove capture = plain;
  capture.captures.add(5);
  LegalMove twelve = plain;
  twelve.value = 12;
  twelve.die = 0;
  twelve.die2 = 1;
  LegalMove finish = plain;
  finish.finishes = true;
  LegalMove enter = plain;
  enter.type = MoveType::ENTER;
  struct Case {
    QJsonObject req;
    const LegalMove* move;
    bool wanted;
  };
  // A missing key asks nothing, so the empty requirement takes the plain move. A key set to false
  // is a demand too: "captures" false refuses the move that captures piece 5 and takes the plain
  // one.
  const Case cases[] = {
      {{}, &plain, true},
      {{{"type", "ENTER"}}, &enter, true},
      {{{"type", "ENTER"}}, &plain, false},
      {{{"type", "RELEASE"}}, &enter, false},
      {{{"value", 4}}, &plain, true},
      {{{"value", 3}}, &plain, false},
      {{{"captures", true}}, &capture, true},
      {{{"captures", true}}, &plain, false},
      {{{"captures", false}}, &capture, false},
      {{{"captures", false}}, &plain, true},
      {{{"twelve", true}}, &twelve, true},
      {{{"twelve", true}}, &plain, false},
      {{{"twelve", false}}, &twelve, false},
      {{{"finishes", true}}, &finish, true},
      {{{"finishes", true}}, &plain, false},
      {{{"finishes", false}}, &finish, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TMS::wanted(c.req, *c.move), c.wanted) << QJsonDocument(c.req).toJson().constData();
}

// The same move is asked about four times without being played, so only `hold_auto` and `require`
// can change the answer.
TEST_F(TutorialSource, AcceptsMoveOnlyWhenNotHeldAndWanted) {
  TMS* s = start({}, {{6, 3}, {2}});
  s->request_roll();
  s->request_roll();
  const std::optional<LegalMove> enter = legal_of(s, MoveType::ENTER);
  ASSERT_TRUE(enter);
  // A roll step or card holds every move, even one the next step wants.
  s->hold_auto = true;
  s->require = QJsonObject{{"type", "ENTER"}};
  EXPECT_FALSE(s->accepts_move(*enter));
  s->hold_auto = false;
  EXPECT_TRUE(s->accepts_move(*enter));
  s->require = QJsonObject{{"type", "RELEASE"}};
  EXPECT_FALSE(s->accepts_move(*enter));
  s->require = QJsonObject();
  EXPECT_TRUE(s->accepts_move(*enter));
}

TEST_F(TutorialSource, PlaceTable) {
  struct Case {
    const char* where;
    int value;
    int captor;
    int state, progress, home_index, want_captor;
    bool entered;
  };
  // Each place uses only the arguments it needs: "x" reaches progress 85 although its value is 0,
  // "prison" takes the captor, and "base" ignores both the 9 and the captor 2. "base" is also the
  // one row that doesn't list the arm as entered.
  const Case cases[] = {
      {"track", 17, -1, ACTIVE, 17, 0, -1, true},
      {"home", 6, -1, HOME_PATH, BoardDefinition::ENTRY_PROGRESS + 6, 6, -1, true},
      {"x", 0, -1, FINISHED, 85, 10, -1, true},
      {"prison", 0, 3, PRISONER, 0, 0, 3, true},
      {"base", 9, 2, OUTSIDE, 0, 0, -1, false},
  };
  TMS* s = start();
  for (const Case& c : cases) {
    GameState& st = state(s);
    // Cleared for each row, so an arm listed by the row before can't pass for this row's effect.
    st.entered_arms.clear();
    TMS::place(st, 1, 2, QString::fromLatin1(c.where), c.value, c.captor);
    const PieceData* p = st.piece(1 * 4 + 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->state, c.state) << c.where;
    EXPECT_EQ(p->progress, c.progress) << c.where;
    EXPECT_EQ(p->home_index, c.home_index) << c.where;
    EXPECT_EQ(p->captor, c.want_captor) << c.where;
    EXPECT_EQ(st.entered_arms == std::vector<int>{1}, c.entered) << c.where;
  }
  // Placed twice, the arm is listed once.
  GameState& st = state(s);
  TMS::place(st, 1, 0, "track", 3);
  EXPECT_EQ(std::count(st.entered_arms.begin(), st.entered_arms.end(), 1), 1);
}

TEST_F(TutorialSource, ProgressAtWrapsIntoTheTrack) {
  // Progress is the distance from the arm's own start, which lies 20 cells further per arm on a
  // ring of 80. Arm 1 on cell 9: 9 - 20 = -11, plus 80 gives 69. Arm 3 on its start, 60, has 0,
  // and one cell before it, 59, has 79.
  const int cases[][3] = {{1, 9, 69}, {2, 15, 55}, {1, 0, 60}, {0, 0, 0}, {0, 79, 79}, {3, 60, 0}, {3, 59, 79}};
  for (const auto& c : cases) EXPECT_EQ(TMS::progress_at(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST_F(TutorialSource, GiftsAreFreeRepeatableAndChecked) {
  settings->set_value("coins", 120);
  TMS* s = start();
  notices.clear();
  s->send_gift(2, "heart");
  s->send_gift(2, "rose");
  const std::vector<Notice> gifts = notices_of("gift");
  ASSERT_EQ(gifts.size(), 2u);
  for (const Notice& n : gifts) EXPECT_EQ(n.data.value("balance").toInteger(), 120);
  EXPECT_EQ(gifts[1].data, (QJsonObject{{"from", 0}, {"to", 2}, {"gift", "rose"}, {"balance", 120}}));
  EXPECT_EQ(settings->get_value("coins", 0).toInteger(), 120);
  EXPECT_EQ(s->gifts.value(2), QStringLiteral("rose"));
  EXPECT_TRUE(s->gift_sent);
  EXPECT_TRUE(analytics.find("gift_sent") == nullptr);

  notices.clear();
  // First an unknown gift, then an arm without a seat; both give the same code and no gift notice.
  s->send_gift(2, "no_such_gift");
  s->send_gift(7, "heart");
  ASSERT_EQ(notices.size(), 2u);
  for (const Notice& n : notices) {
    EXPECT_EQ(n.kind, QStringLiteral("gift_error"));
    EXPECT_EQ(n.data, (QJsonObject{{"code", "invalid_gift"}}));
  }
  // A new lesson forgets the gift.
  s->setup_lesson({});
  EXPECT_FALSE(s->gift_sent);
}

TEST_F(TutorialSource, ComputerPlayersNeverActAndNothingIsSaved) {
  idle_after_batch = true;
  TMS* s = start({}, {{4, 2}});
  state(s).entered_arms = {0};
  TMS::place(state(s), 0, 0, "track", 10);
  s->request_roll();
  step();
  // Plays the first legal move until the player's turn is spent. The frame after each move lets
  // the fixture send its idle call, and the assertion guards front() against an empty list.
  while (s->mm->state.current_arm() == 0 && s->mm->state.phase == AWAIT_MOVE) {
    const MoveList& moves = s->mm->legal_moves();
    ASSERT_FALSE(moves.empty());
    s->request_move(moves.front().spec());
    step();
  }
  ASSERT_TRUE(s->turn_over());
  const size_t before = batches.size();
  s->notify_idle();
  run_seconds(30);
  EXPECT_EQ(batches.size(), before);
  EXPECT_FALSE(s->bot_pending());
  // No checkpoint, also on the application's pause, and no match log.
  emit lifecycle.went_to_background();
  run_seconds(3);
  EXPECT_TRUE(checkpoint.saves.empty());
  EXPECT_FALSE(QDir(dir.filePath("matches")).exists());
  // No rule-event analytics either.
  EXPECT_TRUE(analytics.find("roll") == nullptr);
  EXPECT_TRUE(analytics.find("piece_moved") == nullptr);
}

TEST_F(TutorialSource, TheTurnTimeHandsThePlayerToAutomaticPlay) {
  idle_after_batch = true;
  TMS* s = make_source<TMS>();
  s->start_tutorial();
  step();
  s->setup_lesson([](GameState& g) { TMS::place(g, 0, 0, "track", 10); }, {}, false, 8);
  s->notify_idle();
  // Ends half a second short of the 8 s limit; the next second reaches 8.5 s, past both the limit
  // and the automatic roll.
  run_seconds(7.5);
  EXPECT_FALSE(s->is_auto(0));
  run_seconds(1.0);
  EXPECT_TRUE(s->is_auto(0));
  // Automatic play rolls even while the screen is held from playing by itself.
  EXPECT_TRUE(s->hold_auto);
  EXPECT_TRUE(s->seen.contains("ROLL_RESULT"));
}

}  // namespace
}  // namespace zbk::test
