// The sound lab on the match screen: the demonstration position, the piece
// walk and the staged events, each ending with the views back on the
// unchanged state, and a screen that offers nothing to roll or tap.
#include <gtest/gtest.h>

#include "core/board_definition.h"
#include "game/screen/screen_fixture.h"
#include "game/sources/sound_lab_source.h"
#include "game/view/view_random.h"
#include "runtime/label.h"

namespace zbk::test {
namespace {

struct Stage {
  QJsonArray events;
  QJsonObject state;
  QStringList types() const {
    QStringList out;
    for (const QJsonValue& v : events) out << v.toObject().value("type").toString();
    return out;
  }
  QJsonObject first() const { return events.first().toObject(); }
};

QStringList texts(const QJsonArray& a) {
  QStringList out;
  for (const QJsonValue& v : a) out << v.toString();
  return out;
}

class SoundLabScreenTest : public ScreenFixture {
 protected:
  void open_lab() {
    MatchSourceServices ms;
    ms.settings = settings.get();
    ms.config = config.get();
    auto src = std::make_unique<SoundLabSource>(ms);
    lab = src.get();
    src->start();
    open(std::move(src));
    step(3);
    ASSERT_TRUE(screen->state);
    screen->lab_random = std::make_shared<ViewRandom>(11);
    demo = lab->get_state()->to_dict();
    for (PieceView* pv : screen->pieces) rests.insert(pv->piece_id(), pv->rest_pos());
    QObject::connect(screen, &GameScreen::lab_staged, screen, [this](const QJsonArray& e, const QJsonObject& s) {
      stages.push_back({e, s});
    });
    QObject::connect(screen, &GameScreen::lab_idle, screen, [this] { idles += 1; });
  }

  // Steps until the preview under way has ended; false after 30 s.
  bool finish() {
    const int want = idles + 1;
    for (int i = 0; i < 600 && idles < want; ++i) step();
    return idles >= want;
  }

  // The views show the demonstration position again.
  void expect_restored() {
    EXPECT_FALSE(screen->busy);
    EXPECT_EQ(screen->state->to_dict(), demo);
    EXPECT_EQ(lab->get_state()->to_dict(), demo);
    EXPECT_TRUE(screen->_destroyed.isEmpty());
    run(1.0);
    for (PieceView* pv : screen->pieces) {
      EXPECT_TRUE(pv->is_visible()) << pv->piece_id();
      EXPECT_EQ(pv->scale(), QSizeF(1, 1)) << pv->piece_id();
      EXPECT_LT(QLineF(pv->rest_pos(), rests.value(pv->piece_id())).length(), 0.5) << pv->piece_id();
      EXPECT_LT(QLineF(pv->position(), pv->rest_pos()).length(), 0.5) << pv->piece_id();
    }
  }

  QPointF cell(const QString& key) const { return screen->board_view->cell_center(key); }

  SoundLabSource* lab = nullptr;
  QJsonObject demo;
  QHash<int, QPointF> rests;
  std::vector<Stage> stages;
  int idles = 0;
};

TEST_F(SoundLabScreenTest, LabScreenOffersNothingAndLeavesLabModeOff) {
  open_lab();
  EXPECT_TRUE(screen->is_sound_lab());
  EXPECT_EQ(screen->mode_badge->text(), "TESTE DE SOM");
  EXPECT_TRUE(feel->lab());
  EXPECT_TRUE(screen->music.contains("off"));
  ASSERT_FALSE(screen->ambience.empty());
  EXPECT_FALSE(screen->ambience.back());
  // The current arm is the local one, yet nothing may be rolled or tapped.
  EXPECT_EQ(screen->state->current_arm(), screen->local_arm);
  EXPECT_FALSE(screen->_is_my_turn());
  EXPECT_FALSE(screen->tray->roll_ready);
  for (PieceView* pv : screen->pieces) EXPECT_FALSE(pv->selectable()) << pv->piece_id();
  run(10.0);  // well over the frames a performance report needs
  tree.root()->remove_child(screen);
  screen = nullptr;
  EXPECT_FALSE(feel->lab());
  EXPECT_EQ(analytics.find("match_perf"), nullptr);
}

TEST_F(SoundLabScreenTest, WalkGoesTwelveCellsAndComesBack) {
  open_lab();
  PieceView* walker = screen->pieces.value(0);
  QPointF at_restore;
  QObject::connect(screen, &GameScreen::views_synced, screen, [&] {
    if (screen->busy) at_restore = walker->position();
  });
  ASSERT_TRUE(screen->preview_move(12));
  EXPECT_TRUE(screen->busy);
  ASSERT_EQ(stages.size(), 1u);
  const QJsonObject move = stages[0].first();
  EXPECT_EQ(move.value("kind").toString(), "MOVE");
  EXPECT_EQ(move.value("arm").toInt(), 0);
  EXPECT_EQ(move.value("piece").toInt(), 0);
  EXPECT_EQ(texts(move.value("path").toArray()),
            QStringList({"T7", "T8", "T9", "T10", "T11", "T12", "T13", "T14", "T15", "T16", "T17", "T18"}));
  EXPECT_EQ(stages[0].state, demo);
  ASSERT_TRUE(finish());
  // The piece stood on T18 when the views were synced back.
  EXPECT_LT(QLineF(at_restore, cell("T18")).length(), 1.0);
  EXPECT_GT(feel->count("PIECE_LANDED"), 0);
  expect_restored();
}

TEST_F(SoundLabScreenTest, CaptureLandsOnTheOpponentAndRestores) {
  open_lab();
  PieceView* victim = screen->pieces.value(8);
  bool hidden = false;
  screen->after_event = [&](const QString& type) {
    if (type == "MOVE") hidden = !victim->is_visible();
  };
  ASSERT_TRUE(screen->preview_event("PIECE_CAPTURED"));
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0].types(), QStringList({"MOVE", "CAPTURE"}));
  const QJsonObject move = stages[0].first();
  EXPECT_EQ(texts(move.value("path").toArray()), QStringList({"T7", "T8", "T9"}));
  EXPECT_EQ(move.value("captures").toArray(), QJsonArray({8}));
  const QJsonObject capture = stages[0].events.at(1).toObject();
  EXPECT_EQ(capture.value("piece").toInt(), 8);
  EXPECT_EQ(capture.value("owner").toInt(), SoundLabSource::OPPONENT);
  // The final state given has the victim back at its base; the shown one never changes.
  std::optional<GameState> final_state = GameState::from_dict(stages[0].state);
  ASSERT_TRUE(final_state);
  EXPECT_EQ(final_state->piece(8)->state, OUTSIDE);
  EXPECT_EQ(screen->state->to_dict(), demo);
  ASSERT_TRUE(finish());
  EXPECT_TRUE(hidden);
  EXPECT_EQ(screen->played, QStringList({"MOVE", "CAPTURE"}));
  EXPECT_GT(feel->count("PIECE_CAPTURED"), 0);
  expect_restored();
}

TEST_F(SoundLabScreenTest, PreviewWhilePlayingIsIgnored) {
  open_lab();
  ASSERT_TRUE(screen->preview_move(12));
  step(5);
  EXPECT_FALSE(screen->preview_event("PIECE_CAPTURED"));
  EXPECT_FALSE(screen->preview_move(3));
  ASSERT_TRUE(finish());
  EXPECT_EQ(stages.size(), 1u);
  EXPECT_EQ(idles, 1);
  // Once at rest, the next one plays.
  EXPECT_TRUE(screen->preview_event("WORLD_LOOP"));
  ASSERT_TRUE(finish());
  EXPECT_EQ(stages.size(), 2u);
}

TEST_F(SoundLabScreenTest, UnstagedNameOnlySounds) {
  open_lab();
  ASSERT_TRUE(screen->preview_event("STEP_BONUS"));
  EXPECT_EQ(feel->events, QStringList({"STEP_BONUS"}));
  EXPECT_TRUE(feel->contexts.back().isEmpty());
  ASSERT_TRUE(finish());
  EXPECT_TRUE(stages.empty());
  EXPECT_TRUE(screen->played.isEmpty());
  EXPECT_EQ(feel->events, QStringList({"STEP_BONUS"}));
  expect_restored();
}

// Each staged name, one after the other on the same screen: what is handed to
// the animations, the banner shown, and the views back on the demonstration.
TEST_F(SoundLabScreenTest, EveryStagingEndsOnTheDemonstration) {
  struct Case {
    const char* ev;
    QStringList stage;  // empty: nothing staged
    const char* kind = "";
    const char* banner = "";
  };
  const std::vector<Case> cases{
      {"PIECE_PRISONED", {"PRISON"}},         {"PIECE_RELEASED", {"MOVE"}, "RELEASE"},
      {"PIECE_SPAWN", {"MOVE"}, "ENTER"},     {"WORLD_LOOP", {"WORLD_LOOP"}},
      {"FINAL_PATH_ENTERED", {"HOME_ENTRY"}}, {"PIECE_FINISHED", {"MOVE", "FINISH"}, "MOVE"},
      {"DICE_ROLL", {"ROLL_RESULT"}},         {"YOUR_TURN", {}, "", "SUA VEZ!"},
      {"MATCH_WON", {}, "", "1º LUGAR!"},     {"MATCH_LOST", {}, "", "FIM DA PARTIDA"},
  };
  open_lab();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ev);
    const size_t before = stages.size();
    feel->events.clear();
    ASSERT_TRUE(screen->preview_event(c.ev));
    if (c.stage.isEmpty()) {
      EXPECT_EQ(stages.size(), before);
      EXPECT_EQ(screen->banner->text(), c.banner);
      EXPECT_EQ(feel->count(c.ev), 1);
    }
    ASSERT_TRUE(finish());
    if (!c.stage.isEmpty()) {
      ASSERT_EQ(stages.size(), before + 1);
      EXPECT_EQ(stages.back().types(), c.stage);
      if (*c.kind) {
        EXPECT_EQ(stages.back().first().value("kind").toString(), c.kind);
      }
    }
    expect_restored();
  }
  // The prison staging's final state holds the opponent in our prison.
  std::optional<GameState> jailed = GameState::from_dict(stages[0].state);
  ASSERT_TRUE(jailed);
  EXPECT_EQ(jailed->piece(8)->state, PRISONER);
  EXPECT_EQ(jailed->piece(8)->captor, 0);
  // The finish walks the last three home cells.
  EXPECT_EQ(texts(stages[5].first().value("path").toArray()), QStringList({"H0_8", "H0_9", "H0_10"}));
}

// The dice rows: [a, b] with a != b and neither a six, [6, a], [a, a], [6, 6].
TEST_F(SoundLabScreenTest, DiceValuesFollowTheirRow) {
  open_lab();
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    screen->lab_random = std::make_shared<ViewRandom>(seed);
    for (const char* ev : {"DICE_ROLL", "DICE_SIX", "DOUBLE", "DOUBLE_SIX"}) {
      SCOPED_TRACE(ev);
      ASSERT_TRUE(screen->preview_event(ev));
      ASSERT_FALSE(stages.empty());
      const QJsonObject roll = stages.back().first();
      const QJsonArray v = roll.value("values").toArray();
      ASSERT_EQ(v.size(), 2);
      const int a = v.at(0).toInt(), b = v.at(1).toInt();
      const QString name = ev;
      if (name == "DICE_ROLL") {
        EXPECT_TRUE(a >= 1 && a <= 5 && b >= 1 && b <= 5 && a != b) << a << "," << b;
      } else if (name == "DICE_SIX") {
        EXPECT_EQ(a, 6);
        EXPECT_TRUE(b >= 1 && b <= 5) << b;
      } else if (name == "DOUBLE") {
        EXPECT_TRUE(a == b && a >= 1 && a <= 5) << a << "," << b;
      } else {
        EXPECT_EQ(a, 6);
        EXPECT_EQ(b, 6);
      }
      EXPECT_EQ(roll.value("double").toBool(), a == b);
      EXPECT_EQ(roll.value("double_six").toBool(), a == 6 && b == 6);
      ASSERT_TRUE(finish());
      EXPECT_TRUE(screen->tray->pool_values().empty()) << "dice left on the table";
    }
  }
}

}  // namespace
}  // namespace zbk::test
