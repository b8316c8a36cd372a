// The developer debug panel over a real local match (presets, forced dice,
// the world-loop switch), over any other source (only the disconnection and
// the common controls), and its common controls.
#include "game/screen/debug_panel.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "core/board_definition.h"
#include "game/screen/screen_fixture.h"
#include "game/sources/local_match_source.h"
#include "kit/icon_button.h"
#include "net/network_manager.h"
#include "runtime/input_event.h"
#include "runtime/label.h"
#include "runtime/number_field.h"
#include "services/analytics_manager.h"

namespace zbk::test {
namespace {

// Walks depth first, a parent before its children, and appends to `out` without clearing it. The
// result is in tree order, which the exact list of button texts relies on. `n` must not be null,
// so the panel has to be open.
template <class T>
void collect(rt::Node* n, std::vector<T*>& out) {
  if (auto* t = qobject_cast<T*>(n)) out.push_back(t);
  for (rt::Node* c : n->children()) collect(c, out);
}

// Opens a real match with its panel showing, presses buttons by their caption and then reads the
// match state directly, so a test covers the panel's wiring down to the rules' own data.
class DebugPanelTest : public ScreenFixture {
 protected:
  // A local match of `players` seen from `local`, its panel open.
  LocalMatchSource* open_local(int players, int local) {
    // A fixed seed makes the match repeat from run to run. The source keeps a bare pointer to this
    // generator and a second call replaces it, so close_screen() has to come before another
    // open_local().
    random = std::make_unique<QRandomGenerator>(5);
    LocalMatchSourceOptions o;
    o.services.settings = settings.get();
    o.services.config = config.get();
    o.random = random.get();
    o.data_folder = dir.path();
    o.debug = true;
    auto src = std::make_unique<LocalMatchSource>(o);
    src->local_arm = local;
    // Two players sit opposite each other: local 0 plays against 2, and local 3 against 1. Other
    // values also get {1, 3}, so a two-player match can't be seen from side 2.
    if (players == 2) src->arms_override = local == 0 ? std::vector<int>{0, 2} : std::vector<int>{1, 3};
    RulesConfig rules;
    rules.turn_time_seconds = 0;
    src->start(rules, players, Difficulty::EASY);
    // Taken before the source is moved away. It is good only while the screen is open.
    LocalMatchSource* s = src.get();
    // Each event waits a second: nothing moves on while the panel is used.
    open(std::move(src), true);
    screen->_toggle_debug();
    return s;
  }
  void close_screen() {
    if (screen) tree.root()->remove_child(screen);
    screen = nullptr;
  }

  // Null while the panel is closed, since the cast passes a null pointer through.
  DebugPanel* panel() const { return qobject_cast<DebugPanel*>(screen->debug_panel.data()); }
  // Matches the whole caption and returns the first hit in tree order, or null when there is none.
  ui::IconButton* button(const QString& text) const {
    std::vector<ui::IconButton*> all;
    collect(panel(), all);
    for (ui::IconButton* b : all)
      if (b->text() == text) return b;
    return nullptr;
  }
  QStringList button_texts() const {
    std::vector<ui::IconButton*> all;
    collect(panel(), all);
    QStringList out;
    for (ui::IconButton* b : all) out << b->text();
    return out;
  }
  QStringList label_texts() const {
    std::vector<rt::Label*> all;
    collect(panel(), all);
    QStringList out;
    for (rt::Label* l : all) out << l->text();
    return out;
  }
  // The floating texts on the overlay, the toasts among them.
  QStringList floated() const {
    // Texts are found by their "text" metadata, with labels left out. They come in tree order, so
    // the latest toasts are at the end, where the tests look for them.
    QStringList out;
    std::function<void(rt::Node*)> walk = [&](rt::Node* n) {
      const QVariant t = n->get_meta("text");
      if (t.isValid() && !qobject_cast<rt::Label*>(n)) out << t.toString();
      for (rt::Node* c : n->children()) walk(c);
    };
    walk(screen->overlay);
    return out;
  }
  // A failed assertion here leaves only this helper, not the test that called it. The press is the
  // signal itself, so layout and hit testing play no part.
  void press(const QString& text) {
    ui::IconButton* b = button(text);
    ASSERT_TRUE(b) << text.toStdString();
    b->pressed();
  }

  std::unique_ptr<QRandomGenerator> random;
};

// Where each preset puts the pieces it touches (the others stay at home), for
// the local side 0 and 3 in two- and four-player matches.
TEST_F(DebugPanelTest, PresetsPlacePiecesOnTheRightCells) {
  // Pieces are numbered four to a side, so side 3 owns 12 to 15. The starts are 20 track cells
  // apart: T0, T20, T40 and T60. "T17" is thus three cells before side 1's start, and "T77" is
  // three before T0, counted back over the end of an 80-cell track. Near the end means 72 cells
  // from one's own start: T72 for side 0, and 60 + 72 - 80 = T52 for side 3.
  struct Case {
    int players;
    int local;
    const char* button;
    std::vector<std::pair<int, const char*>> placed;  // piece id, place
  };
  const std::vector<Case> cases{
      // The side after ours, or the first opponent when that side is empty.
      {4, 0, "Bloqueio à frente", {{4, "T20"}, {5, "T20"}, {0, "T17"}}},
      {2, 0, "Bloqueio à frente", {{8, "T40"}, {9, "T40"}, {0, "T37"}}},
      {4, 3, "Bloqueio à frente", {{0, "T0"}, {1, "T0"}, {12, "T77"}}},
      {2, 3, "Bloqueio à frente", {{4, "T20"}, {5, "T20"}, {12, "T17"}}},
      // The first opponent on our start cell, whichever arm is lower.
      {4, 0, "Prisão no meu START", {{0, "T0"}, {4, "T0"}}},
      {2, 0, "Prisão no meu START", {{0, "T0"}, {8, "T0"}}},
      {4, 3, "Prisão no meu START", {{12, "T60"}, {0, "T60"}}},
      {2, 3, "Prisão no meu START", {{12, "T60"}, {4, "T60"}}},
      {4, 0, "Prender peça minha", {{0, "PRISON1"}}},
      {2, 3, "Prender peça minha", {{12, "PRISON1"}}},
      {4, 3, "Prender adversária", {{0, "PRISON3"}}},
      {2, 0, "Prender adversária", {{8, "PRISON0"}}},
      {4, 0, "Meu bloqueio", {{0, "T0"}, {1, "T0"}}},
      {2, 3, "Meu bloqueio", {{12, "T60"}, {13, "T60"}}},
      {4, 0, "Peça perto do fim", {{0, "T72"}}},
      {2, 3, "Peça perto do fim", {{12, "T52"}}},
      {4, 3, "Quase a ganhar", {{12, "H3_10"}, {13, "H3_10"}, {14, "H3_10"}, {15, "H3_8"}}},
      {2, 0, "Quase a ganhar", {{0, "H0_10"}, {1, "H0_10"}, {2, "H0_10"}, {3, "H0_8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.players << " players, local " << c.local << ", " << c.button);
    LocalMatchSource* src = open_local(c.players, c.local);
    ASSERT_TRUE(panel());
    press(c.button);
    // A reference into the running match, so it shows what the press changed. It dies with the
    // screen at the end of the turn.
    const GameState& s = src->mm->state;
    for (const PieceData& p : s.pieces) {
      EXPECT_GE(p.progress, 0) << p.id;
      EXPECT_LT(p.progress, BoardDefinition::TRACK_LEN) << p.id;
      // Pieces the row does not name are expected at home, so a preset that moves one too many
      // fails as well.
      QString want = BoardDefinition::outside_key(p.owner);
      for (const auto& [id, place] : c.placed)
        if (id == p.id) want = place;
      EXPECT_EQ(s.location_key(p), want) << "piece " << p.id;
    }
    // The screen was handed the changed state to sync to.
    ASSERT_FALSE(screen->queue.empty());
    // The newest entry must equal the state as it is now; one queued before the pieces were moved
    // would differ.
    EXPECT_EQ(screen->queue.back().second, s.to_dict());
    close_screen();
  }
}

TEST_F(DebugPanelTest, AlmostWonLeavesThreeFinishedAndOneOnHomeIndexEight) {
  LocalMatchSource* src = open_local(4, 0);
  press("Quase a ganhar");
  int finished = 0;
  for (const PieceData* p : src->mm->state.pieces_of(0)) {
    if (p->state == FINISHED) {
      finished += 1;
      EXPECT_EQ(p->home_index, 10);
    } else {
      // The piece with index 3 is the one held back, two cells short of the end at 10.
      EXPECT_EQ(p->state, HOME_PATH);
      EXPECT_EQ(p->home_index, 8);
      EXPECT_EQ(p->index, 3);
    }
  }
  EXPECT_EQ(finished, 3);
}

TEST_F(DebugPanelTest, PlacedPieceTakesProgressAndLaps) {
  LocalMatchSource* src = open_local(2, 3);
  ASSERT_TRUE(panel()->piece_id);
  // The fields open on the player's own first piece: side 3 x 4 pieces is 12.
  EXPECT_EQ(panel()->piece_id->value(), 12);
  EXPECT_EQ(panel()->progress->value(), 10);
  // More than a lap: 95 is 80 + 15. The progress is kept whole and the lap is counted beside it,
  // so both are checked.
  panel()->progress->set_value(95);
  press("Colocar");
  const PieceData* p = src->mm->state.piece(12);
  EXPECT_EQ(p->state, ACTIVE);
  EXPECT_EQ(p->progress, 95);
  EXPECT_EQ(p->world_laps, 1);
  // An id with no piece changes nothing.
  const QJsonObject before = src->mm->state.to_dict();
  // Sides 1 and 3 are playing, so piece 0 belongs to nobody here.
  panel()->piece_id->set_value(0);
  press("Colocar");
  EXPECT_EQ(src->mm->state.to_dict(), before);
}

TEST_F(DebugPanelTest, ForcedDiceGiveTheNextRoll) {
  LocalMatchSource* src = open_local(4, 0);
  const int arm = src->mm->state.current_arm();
  // A roll is only taken in this phase, so a match that opened elsewhere stops the test here and
  // not at the dice.
  ASSERT_EQ(src->mm->state.phase, AWAIT_ROLL);
  press("6+4");
  MatchManager::Result first = src->mm->roll(arm);
  ASSERT_TRUE(first.ok) << first.error.toStdString();
  EXPECT_EQ(first.values, std::vector<int>({6, 4}));

  // A fresh match, because the first one has already used up its roll.
  close_screen();
  LocalMatchSource* again = open_local(4, 0);
  panel()->dice_a->set_value(2);
  panel()->dice_b->set_value(5);
  press("Forçar");
  MatchManager::Result second = again->mm->roll(again->mm->state.current_arm());
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.values, std::vector<int>({2, 5}));
}

TEST_F(DebugPanelTest, WorldLoopSwitchFlipsTheRule) {
  LocalMatchSource* src = open_local(2, 0);
  // Read first, so the test holds whichever way the rule is set by default.
  const bool was = src->mm->state.config->world_loop_enabled;
  press("Girar o Mundo ON/OFF");
  EXPECT_EQ(src->mm->state.config->world_loop_enabled, !was);
  press("Girar o Mundo ON/OFF");
  EXPECT_EQ(src->mm->state.config->world_loop_enabled, was);
  const QStringList toasts = floated();
  // Guards the mid() below, whose start would be negative with fewer than two toasts.
  ASSERT_GE(toasts.size(), 2);
  EXPECT_EQ(toasts.mid(toasts.size() - 2), was ? QStringList({"Girar o Mundo: OFF", "Girar o Mundo: ON"})
                                               : QStringList({"Girar o Mundo: ON", "Girar o Mundo: OFF"}));
}

TEST_F(DebugPanelTest, AnimationSpeedCyclesWithAFixedCaption) {
  settings->set_value("anim_speed", "NORMAL");
  open_local(2, 0);
  ASSERT_TRUE(button("Animações: NORMAL"));
  QStringList seen;
  // The caption is made when the panel opens and does not follow the setting, so the same text
  // finds the button on all three turns.
  for (int i = 0; i < 3; ++i) {
    press("Animações: NORMAL");
    seen << settings->get_value("anim_speed").toString();
  }
  EXPECT_EQ(seen, QStringList({"FAST", "VERY_FAST", "NORMAL"}));
  EXPECT_TRUE(button("Animações: NORMAL"));
  const QStringList toasts = floated();
  ASSERT_GE(toasts.size(), 3);
  EXPECT_EQ(toasts.mid(toasts.size() - 3),
            QStringList({"Velocidade: FAST", "Velocidade: VERY_FAST", "Velocidade: NORMAL"}));
}

TEST_F(DebugPanelTest, NextSpeed) {
  // An empty setting counts as NORMAL and goes on to FAST, while an unknown word such as "SLOW"
  // falls back to NORMAL.
  EXPECT_EQ(DebugPanel::next_speed(""), "FAST");
  EXPECT_EQ(DebugPanel::next_speed("NORMAL"), "FAST");
  EXPECT_EQ(DebugPanel::next_speed("FAST"), "VERY_FAST");
  EXPECT_EQ(DebugPanel::next_speed("VERY_FAST"), "NORMAL");
  EXPECT_EQ(DebugPanel::next_speed("SLOW"), "NORMAL");
}

TEST_F(DebugPanelTest, OtherSourcesShowOnlyTheDisconnectionAndCommonControls) {
  settings->set_value("anim_speed", "FAST");
  open_scripted();
  scripted->batch({}, table());
  step(2);
  screen->_toggle_debug();
  ASSERT_TRUE(panel());
  // Compared as a whole list, so a control meant for local matches that slipped in here would fail
  // the test.
  EXPECT_EQ(button_texts(), QStringList({"Simular desconexão (5 s)", "Animações: FAST", "Board debug view", "Fechar"}));
  EXPECT_TRUE(label_texts().contains("Partida online: dados e posições só no servidor."));
  std::vector<rt::NumberField*> fields;
  collect(panel(), fields);
  EXPECT_TRUE(fields.empty());
  // The button asks the source to drop its connection for five seconds.
  press("Simular desconexão (5 s)");
  EXPECT_EQ(scripted->connection_drops, std::vector<double>{5.0});
}

TEST_F(DebugPanelTest, BoardDebugViewAndClose) {
  open_local(2, 0);
  press("Board debug view");
  EXPECT_TRUE(screen->board_debug);
  EXPECT_TRUE(screen->board_view->debug_view());
  // The view is switched on in three places: the screen's flag, the board itself and the stored
  // setting.
  EXPECT_TRUE(settings->get_value("board_debug").toBool());
  press("Fechar");
  EXPECT_FALSE(screen->debug_panel);
}

TEST_F(DebugPanelTest, LaidOutUnderTheTopBar) {
  open_local(2, 0);
  // Sizes are set during a frame, so they can't be read before one has run.
  step();
  const QRectF r(panel()->position(), panel()->size());
  EXPECT_EQ(r.left(), 10);
  EXPECT_EQ(r.top(), 90);
  EXPECT_EQ(r.width(), 700);
  std::vector<rt::NumberField*> fields;
  collect(panel(), fields);
  // Two dice, the piece id and its progress.
  ASSERT_EQ(fields.size(), 4u);
  for (rt::NumberField* f : fields) {
    EXPECT_GE(f->size().width(), 110);
    EXPECT_GE(f->size().height(), 50);
  }
  for (const char* text : {"Passar turno", "Fechar"}) {
    ui::IconButton* b = button(text);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size().height(), 56) << text;
  }
}

TEST_F(DebugPanelTest, AnalyticsTextEveryThirtiethFrame) {
  AnalyticsOptions ao;
  ao.folder = dir.path() + "/analytics";
  ao.settings = settings.get();
  ao.arguments = [] { return QStringList(); };
  AnalyticsManager am(ao);
  AnalyticsManager::set_instance(&am);
  // Thirteen entries for a text that holds twelve lines, so the one with n = 0 has to drop out.
  for (int i = 0; i < 13; ++i) am.track("roll", {{"n", i}});
  open_local(2, 0);
  rt::Label* text = panel()->analytics_text;
  ASSERT_TRUE(text);
  EXPECT_TRUE(label_texts().contains("Ficheiros: " + am.log_dir_absolute()));
  // The panel's own frames: the first refresh is on its 30th.
  step(29);
  EXPECT_TRUE(text->text().isEmpty());
  step();
  QStringList lines = text->text().split('\n');
  ASSERT_EQ(lines.size(), 12);
  EXPECT_EQ(lines.first(), "roll {\"n\":1}");
  EXPECT_EQ(lines.last(), "roll {\"n\":12}");
  am.track("capture", {{"detail", QString(100, 'x')}});
  // The new entry must wait for the next thirtieth frame: after 29 the old text still stands.
  step(29);
  EXPECT_EQ(text->text().split('\n').last(), "roll {\"n\":12}");
  step();
  lines = text->text().split('\n');
  // The data is cut at 70 characters, not counting the name: the 11 of {"detail":" and then 59 of
  // the hundred x.
  EXPECT_EQ(lines.last(), "capture " + QString("{\"detail\":\"" + QString(100, 'x')).left(70));
  EXPECT_EQ(lines.first(), "roll {\"n\":2}");
  // The panel goes before the analytics it reads from, which is a local. `text` must not be used
  // after this.
  close_screen();
  AnalyticsManager::set_instance(nullptr);
}

TEST_F(DebugPanelTest, F9TogglesOnlyWhereAllowed) {
  open_local(2, 0);
  // open_local() has left the panel open, so this closes it and the key presses start from a
  // closed panel.
  screen->_toggle_debug();
  ASSERT_FALSE(screen->debug_panel);
  // With the flag off the key does nothing; with it on, one press opens the panel and the next one
  // closes it.
  screen->debug_key = false;
  tree.push_input(rt::InputEvent::key_event(Qt::Key_F9, true));
  step();
  EXPECT_FALSE(screen->debug_panel);
  screen->debug_key = true;
  tree.push_input(rt::InputEvent::key_event(Qt::Key_F9, true));
  step();
  EXPECT_TRUE(screen->debug_panel);
  tree.push_input(rt::InputEvent::key_event(Qt::Key_F9, true));
  step();
  EXPECT_FALSE(screen->debug_panel);
}

}  // namespace
}  // namespace zbk::test
