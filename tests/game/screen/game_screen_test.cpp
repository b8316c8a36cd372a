// The match screen's set-up: the HUD's drawing order, the board cover, the
// spectator request and the preview's live configuration.
#include "game/screen/screen_fixture.h"
#include "kit/icon_button.h"
#include "runtime/box_container.h"
#include "runtime/check_box.h"
#include "runtime/label.h"
#include "services/server_link.h"

namespace zbk::test {
namespace {

// Stands in for the server connection and keeps what the screen sends. An offline link returns
// false and records nothing, so the size of `sent` counts accepted messages only. `listen` drops
// its callback, so no reply ever comes back through it.
struct FakeLink : ServerLink {
  bool is_online() const override { return online; }
  bool send(const QJsonObject& msg, const QString&) override {
    if (!online) return false;
    sent.push_back(msg);
    return true;
  }
  void listen(QObject*, std::function<void(const QJsonObject&)>) override {}
  bool online = true;
  std::vector<QJsonObject> sent;
};

using Screen = ScreenFixture;

TEST_F(Screen, TheHudIsBuiltInDrawingOrderAndTheOverlayStaysAboveTheCards) {
  ScriptedSource* src = open_scripted();
  const std::vector<rt::Node*> hud{screen->top_bar,    screen->board_clip, screen->status_label,
                                   screen->choice_bar, screen->tray,       screen->auto_check,
                                   screen->roll_btn,   screen->banner,     screen->overlay};
  // Starting from index 0, each HUD node must have a strictly higher index than the one before it.
  // Gaps are allowed, so other children may sit between them.
  int last = 0;  // the background is first
  EXPECT_EQ(screen->child(1)->kind(), QStringLiteral("GradientBg"));
  EXPECT_TRUE(static_cast<rt::CanvasItem*>(screen->child(1))->picture_cache());
  for (rt::Node* n : hud) {
    ASSERT_NE(n, nullptr);
    EXPECT_GT(n->index_in_parent(), last) << n->kind().toStdString();
    last = n->index_in_parent();
  }
  EXPECT_EQ(screen->mode_badge->parent(), static_cast<rt::Node*>(screen->top_bar));
  EXPECT_EQ(screen->board_view->parent(), static_cast<rt::Node*>(screen->board_clip));
  EXPECT_TRUE(screen->board_view->picture_cache());  // copied at every frame, not resampled
  EXPECT_FALSE(screen->status_label->is_visible());
  EXPECT_FALSE(screen->auto_check->is_visible());
  EXPECT_FALSE(screen->banner->is_visible());
  // The cards are made only when a batch brings a table: three arms give three cards and twelve
  // pieces. The overlay is checked again afterwards because nodes added this late must still go in
  // below it.
  src->batch({}, table({0, 1, 2}));
  step();
  ASSERT_EQ(screen->cards.size(), 3);
  EXPECT_EQ(screen->overlay->index_in_parent(), screen->child_count() - 1);
  for (PlayerCard* c : screen->cards) EXPECT_LT(c->index_in_parent(), screen->overlay->index_in_parent());
  EXPECT_EQ(screen->pieces.size(), 12);
  EXPECT_TRUE(screen->cards[0]->vertical);
  EXPECT_TRUE(screen->cards[0]->is_me);
  EXPECT_FALSE(screen->cards[1]->is_me);
  EXPECT_TRUE(log.join("\n").contains("ZBK_EVT match training players=3 ZBK_MEM ram=-1"));
}

TEST_F(Screen, TheSpectatorListIsAskedForOnceAtANetworkTableOnly) {
  FakeLink link;
  net = &link;
  struct Case {
    const char* name;
    bool network;
    bool online;
    size_t sent;
  };
  for (const Case& c :
       {Case{"network", true, true, 1}, Case{"local", false, true, 0}, Case{"network, offline", true, false, 0}}) {
    SCOPED_TRACE(c.name);
    // The link is shared by the three cases, so its record is emptied and its state set before the
    // next screen opens.
    link.sent.clear();
    link.online = c.online;
    auto src = std::make_unique<ScriptedSource>();
    src->network = c.network;
    src->match_id = QStringLiteral("M42");
    // Ownership of the source moves into the screen, so a plain pointer is kept to drive it
    // afterwards.
    ScriptedSource* s = src.get();
    open(std::move(src));
    s->batch({}, table());
    // A full second leaves room for a repeated request, which would make the count 2 in the
    // network case.
    run(1.0);
    ASSERT_EQ(link.sent.size(), c.sent);
    if (c.sent) {
      EXPECT_EQ(link.sent[0], (QJsonObject{{"type", "spectators_request"}, {"match_id", "M42"}}));
    }
    // `remove_child` hands back ownership, and dropping the result destroys the screen. Each case
    // therefore ends before the next one opens, and no screen outlives the local link.
    tree.root()->remove_child(screen);
  }
}

TEST_F(Screen, TheBoardCoverStaysUntilTheBoardImagesAreReady) {
  bool ready = false;
  // The lambda is called on the spot to build the fixture's services with one hook replaced. The
  // hook reads `ready` by reference, so the test can change the answer while the screen is
  // running.
  auto made = std::make_unique<ProbeScreen>([&] {
    GameScreenServices s = services();
    s.board_ready = [&ready] { return ready; };
    return s;
  }());
  made->setup(std::make_unique<ScriptedSource>());
  screen = tree.root()->add_child(std::move(made));
  run(0.5);
  ASSERT_NE(screen->board_loading, nullptr);
  EXPECT_EQ(screen->board_loading->parent(), static_cast<rt::Node*>(screen->board_clip));
  EXPECT_EQ(screen->board_loading->effective_z(), 3900);
  ready = true;
  // The first step after the images are ready clears the pointer. The child count is checked one
  // step later, when the cover node itself must have left the clip as well.
  step();
  EXPECT_EQ(screen->board_loading, nullptr);
  step();
  EXPECT_EQ(screen->board_clip->child_count(), 1);  // only the board
}

class PreviewScreen : public ScreenFixture {
 protected:
  // Set in the constructor, so the flag is already on when the test body asks for the services.
  PreviewScreen() { preview = true; }
};

TEST_F(PreviewScreen, NoCoverAndARollButtonShownAtOnceByALiveChange) {
  auto made = std::make_unique<ProbeScreen>([&] {
    GameScreenServices s = services();
    // The images never become ready here, so the missing cover can only come from the preview
    // mode.
    s.board_ready = [] { return false; };
    return s;
  }());
  made->setup(std::make_unique<ScriptedSource>());
  screen = tree.root()->add_child(std::move(made));
  // Wide, where the tray shares its row with the roll button.
  tree.set_viewport_size(QSizeF(1920, 1080));
  screen->set_size(QSizeF(1920, 1080));
  step();
  EXPECT_EQ(screen->board_loading, nullptr);
  EXPECT_FALSE(screen->roll_btn->is_visible());
  // Width and layout count are taken before the change. No step follows the override, so the
  // button, exactly one new layout and the narrower tray must all be there when the call returns.
  const double tray_w = screen->tray->size().width();
  const int layouts = screen->layouts;
  config->apply_override_set({{"ui.roll_button.show", true}}, "v2", "t", "preview");
  EXPECT_TRUE(screen->roll_btn->is_visible());
  EXPECT_EQ(screen->layouts, layouts + 1);
  EXPECT_LT(screen->tray->size().width(), tray_w);  // room made for the button
  // An empty set takes the override away again, and the button must hide just as promptly.
  config->apply_override_set({}, "v3", "t", "preview");
  EXPECT_FALSE(screen->roll_btn->is_visible());
}

TEST_F(Screen, OutsideThePreviewALiveChangeLeavesTheRollButtonAlone) {
  open_scripted();
  EXPECT_FALSE(screen->roll_btn->is_visible());
  // The same key and value as in the preview test; here the button must stay hidden.
  config->apply_override_set({{"ui.roll_button.show", true}}, "v2", "t", "remote");
  EXPECT_FALSE(screen->roll_btn->is_visible());
}

TEST_F(Screen, TickingAutomaticPlayAsksTheSource) {
  struct AutoSource : ScriptedSource {
    // Records each request in order, so a missing, doubled or swapped call shows in the
    // comparison.
    void set_auto(bool on) override { asked.push_back(on); }
    std::vector<bool> asked;
  };
  auto src = std::make_unique<AutoSource>();
  AutoSource* s = src.get();
  open(std::move(src));
  screen->auto_check->set_pressed(true);
  screen->auto_check->set_pressed(false);
  EXPECT_EQ(s->asked, (std::vector<bool>{true, false}));
  // A notice shows the box without asking again.
  emit s->notice(QStringLiteral("auto_mode"), {{"arm", 0}, {"on", true}});
  EXPECT_TRUE(screen->auto_check->is_pressed());
  EXPECT_TRUE(screen->auto_check->is_visible());
  EXPECT_EQ(s->asked.size(), 2u);
}

}  // namespace
}  // namespace zbk::test
