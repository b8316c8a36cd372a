// A match screen at rest costs no painting: in its window, once its opening has
// played, frames draw nothing again; the card of the player whose turn it is
// (its ring runs) and one hopping piece re-record only their own drawing.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "core/board_definition.h"
#include "core/game_state.h"
#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/piece_view.h"
#include "runtime/window_host.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk {
namespace {

// A source that stays silent until send() passes it one whole state, carried by events_received
// between an empty first and last argument. With nothing arriving by itself, whatever the frames
// paint after the opening comes from the screen's own cards and pieces, and the tests count that
// through the window below.
class StillSource : public MatchSource {
 public:
  void send(const GameState& s) { emit events_received({}, s.to_dict(), {}); }
};

// Members are destroyed from last to first, so the host and its tree go before the settings and
// the configuration they were given, and the folder goes last.
struct MatchWindow {
  QTemporaryDir dir;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<Settings> settings;
  rt::WindowHost host;
  GameScreen* screen = nullptr;

  MatchWindow() {
    GameConfigOptions go;
    go.folder = dir.path();
    config = std::make_unique<GameConfig>(go);
    SettingsOptions so;
    so.folder = dir.path();
    settings = std::make_unique<Settings>(so);
    settings->set_config(config.get());
    GameConfig::set_instance(config.get());
    host.resize(720, 1280);
    GameScreenServices services;
    services.config = config.get();
    services.settings = settings.get();
    services.log = [](const QString&) {};
    auto made = std::make_unique<GameScreen>(services);
    auto src = std::make_unique<StillSource>();
    // setup() takes the source over, so this plain pointer is what remains for sending the state
    // later.
    StillSource* source = src.get();
    made->setup(std::move(src));
    screen = host.tree().root()->add_child(std::move(made));
    for (int i = 0; i < 5; ++i) host.frame(1.0 / 60.0);
    auto rules = std::make_shared<RulesConfig>();
    GameState s = GameState::create(rules, {0, 1, 2, 3}, {"A", "B", "C", "D"}, {false, true, true, true});
    s.phase = AWAIT_ROLL;
    s.current = 1;  // waiting for another player
    source->send(s);
    // The opening plays out.
    for (int i = 0; i < 600 && host.tree().wants_frame(); ++i) host.frame(1.0 / 60.0);
    // The loop above stops when the tree wants no frame, or after 600 frames (10 s), so a ring
    // that keeps moving cannot hold the constructor forever.
    host.frame(1.0 / 60.0);
  }
  ~MatchWindow() {
    // The screen is freed while the configuration instance is still set; the instance is cleared
    // before its object dies.
    screen->free();
    GameConfig::set_instance(nullptr);
  }

  // Every card at rest, the turn's too: nothing on the screen moves.
  void still_cards() {
    for (PlayerCard* card : screen->cards) card->active = false;
    // Lets the cards record their resting look now, so that this change is not counted against the
    // frames a test measures.
    host.frame(1.0 / 60.0);
  }
  PlayerCard* active_card() const {
    for (PlayerCard* card : screen->cards)
      if (card->active) return card;
    return nullptr;
  }

  // Visits plain nodes too, since canvas items may sit below them, and keys the counts by address
  // for comparing two moments.
  std::map<const rt::CanvasItem*, int> draws() {
    std::map<const rt::CanvasItem*, int> out;
    std::function<void(const rt::Node*)> walk = [&](const rt::Node* n) {
      if (auto* c = qobject_cast<const rt::CanvasItem*>(n)) out[c] = c->draw_count();
      for (const rt::Node* k : n->children()) walk(k);
    };
    walk(host.tree().root());
    return out;
  }
};

std::string redrawn(const std::map<const rt::CanvasItem*, int>& before,
                    const std::map<const rt::CanvasItem*, int>& after, const rt::Node* except = nullptr) {
  std::string out;
  for (const auto& [item, count] : after) {
    const auto it = before.find(item);
    // An item counts as redrawn when its count changed (5 to 6) or when it is new since `before`;
    // items that have gone are not reported.
    if (it != before.end() && it->second == count) continue;
    bool inside = false;
    // Climbs from the item to the root, so `except` excuses its whole subtree; without one the
    // climb is skipped.
    for (const rt::Node* n = item; n && except; n = n->parent()) inside = inside || n == except;
    if (!inside) out += (item->kind() + " " + item->name() + "; ").toStdString();
  }
  return out;
}

TEST(MatchFrames, WaitingForAnotherPlayerOnlyTheTurnsCardIsDrawnAgain) {
  MatchWindow w;
  PlayerCard* card = w.active_card();
  ASSERT_NE(card, nullptr);
  const auto before = w.draws();
  const int drawn = w.host.frames_drawn();
  for (int i = 0; i < 120; ++i) w.host.frame(1.0 / 60.0);
  // 120 frames are 2 s, so 30 a second allows at most 60 painted ones.
  EXPECT_LE(w.host.frames_drawn() - drawn, 60) << "the ring redraws at 30 a second";
  EXPECT_EQ(redrawn(before, w.draws(), card), "");
}

TEST(MatchFrames, AStaticMatchScreenPaintsNoFrameAfterTheFirst) {
  MatchWindow w;
  // With no pieces on the table the zero below would prove little.
  ASSERT_FALSE(w.screen->pieces.empty());
  w.still_cards();
  const auto before = w.draws();
  const int drawn = w.host.frames_drawn();
  for (int i = 0; i < 120; ++i) w.host.frame(1.0 / 60.0);
  EXPECT_EQ(w.host.frames_drawn() - drawn, 0) << "re-recorded: " << redrawn(before, w.draws());
}

TEST(MatchFrames, OneHoppingPieceReRecordsOnlyItsOwnDrawing) {
  MatchWindow w;
  w.still_cards();
  PieceView* piece = w.screen->pieces.first();
  BoardView* board = w.screen->board_view;
  std::vector<QPointF> path;
  // Six neighbouring track places ahead of the arm's start: arm 1 gives 21 to 26.
  for (int k = 1; k <= 6; ++k) path.push_back(board->cell_center(BoardDefinition::track_key(piece->arm() * 20 + k)));
  piece->start(piece->hop_along(path, 0.2, 0.0));
  const auto before = w.draws();
  const int drawn = w.host.frames_drawn();
  for (int i = 0; i < 60; ++i) w.host.frame(1.0 / 60.0);
  // Without this, a piece that never moved would pass the next check too.
  EXPECT_GT(w.host.frames_drawn() - drawn, 30) << "the hops are painted";
  EXPECT_EQ(redrawn(before, w.draws(), piece), "");
}

}  // namespace
}  // namespace zbk
