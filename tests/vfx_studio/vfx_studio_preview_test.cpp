// The effects preview screen: the empty folder, the buttons, the timeline
// moved by hand on a stopped effect, the end of a non-looping effect, the
// status line and the admin preview's post.
#include "vfx_studio/vfx_studio_preview.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include "export_fixture.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/page_bridge.h"
#include "services/settings.h"
#include "vfx_studio/vfx.h"
#include "vfx_studio/vfx_handle.h"
#include "vfx_studio/vfx_stage.h"

namespace zbk::testing {
namespace {

// Opens the preview screen on a temporary folder of exports, presses its buttons by their text,
// advances the tree in steps of a sixtieth of a second and reads back the lists, timeline, status
// and log. Exports are written before open(), which builds the screen and must come before press()
// or any use of screen. RecordingPage is installed as the global page bridge for each test and
// keeps what the screen posts.
class RecordingPage : public PageBridge {
 public:
  // Has a path and a query on purpose: the post test expects an origin without them.
  QUrl address() const override { return QUrl(QStringLiteral("https://admin.test/play/?preview=1")); }
  void post_to_parent(const QByteArray& text, const QString& origin) override {
    texts << text;
    origins << origin;
  }
  QList<QByteArray> texts;
  QStringList origins;
};

// The buttons of the screen by their text.
rt::BaseButton* button(rt::Node* n, const QString& text) {
  // Searches depth first, a node before its children, and returns the first button whose text
  // matches exactly, or null when there is none.
  if (auto* b = qobject_cast<rt::Button*>(n); b && b->text() == text) return b;
  for (rt::Node* c : n->children())
    if (rt::BaseButton* found = button(c, text)) return found;
  return nullptr;
}

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    PageBridge::set_instance(&page);
    tree.set_viewport_size(QSizeF(720, 1280));
    VfxOptions o;
    o.log = [](const QString&) {};
    vfx = std::make_unique<Vfx>(o);
  }
  // The bridge instance is global and points at a member of this fixture, so it is cleared before
  // that member is destroyed.
  void TearDown() override { PageBridge::set_instance(nullptr); }
  // Registry, folder and config are set before the screen enters the tree, since it loads the
  // exports without a further call. The tree then owns the screen and the fixture keeps a plain
  // pointer.
  VfxStudioPreview* open(bool preview = false) {
    GameConfigOptions co;
    co.folder = data.path();
    co.preview = preview;
    config = std::make_unique<GameConfig>(co);
    auto s = std::make_unique<VfxStudioPreview>();
    s->registry = vfx.get();
    s->folder = folder.root;
    s->config = config.get();
    screen = tree.root()->add_child(std::move(s));
    tree.step(1.0 / 60);
    return screen;
  }
  void press(const QString& text) {
    rt::BaseButton* b = button(screen, text);
    // A failed ASSERT leaves only this function, so the test that called press() runs on.
    ASSERT_TRUE(b) << text.toStdString();
    emit b->pressed();
  }
  void step(double seconds) {
    // The small margin stops rounding from adding a step: 0.05 seconds is exactly three steps of
    // 1/60.
    for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) tree.step(1.0 / 60);
  }
  RecordingPage page;
  QTemporaryDir data;
  ExportFolder folder;
  rt::SceneTree tree;
  std::unique_ptr<Vfx> vfx;
  std::unique_ptr<GameConfig> config;
  VfxStudioPreview* screen = nullptr;
};

TEST_F(Preview, AnEmptyFolderSaysSoAndThePlayButtonsDoNothing) {
  open();
  EXPECT_EQ(screen->effect_list()->item_count(), 0);
  const QString empty = "Sem exports. Copie uma pasta para game/vfx_studio/ e clique RECARREGAR.";
  EXPECT_EQ(screen->status_text(), empty);
  for (const char* text : {"TOCAR", "PAUSAR", "PARAR"}) {
    press(text);
    EXPECT_FALSE(screen->current()) << text;
  }
  // The message has to outlast the regular status updates, which have no effect to describe here.
  step(0.2);
  EXPECT_EQ(screen->status_text(), empty);
  EXPECT_EQ(screen->timeline()->max_value(), 5000);
  EXPECT_TRUE(page.texts.isEmpty());
}

TEST_F(Preview, TheListShowsEveryEffectAndTheWarningsAndPlaysTheFirst) {
  folder.write_png("sheet.png", 48, 16);
  Json j = ExportFolder::sheet("coin");
  // A second animation shows that the animation list is filled from the export.
  j["animations"]["second"] = {{"playback", Json::array({2, 1, 0})}};
  folder.write("a.json", j);
  folder.write("b.json", ExportFolder::particles("dots"));
  Json bad = ExportFolder::particles("bad");
  bad["formatVersion"] = 3;
  const QString refused = folder.write("c.json", bad);
  open();
  ASSERT_EQ(screen->effect_list()->item_count(), 2);
  EXPECT_EQ(screen->effect_list()->item_text(0), "coin · baked");
  EXPECT_EQ(screen->effect_list()->item_text(1), "dots · particles");
  ASSERT_EQ(screen->animation_list()->item_count(), 2);
  EXPECT_EQ(screen->animation_list()->item_text(1), "second");
  const QString warning = "VFX Studio: " + refused + ": formatVersion 3 não suportada (aceite: 1)";
  EXPECT_EQ(screen->log_text(), warning + "\n");
  ASSERT_TRUE(screen->current());
  EXPECT_EQ(screen->current()->parent(), screen->stage());
  EXPECT_EQ(screen->current()->position(), screen->stage()->centre());
  EXPECT_EQ(screen->timeline()->max_value(), 300);
  // Short enough to stay in frame 0, as the three frames share 300 ms.
  step(0.05);
  EXPECT_TRUE(screen->status_text().startsWith("Frame: 0 · ")) << screen->status_text().toStdString();
  EXPECT_TRUE(screen->status_text().endsWith(" ms · pivot: centro · áudio ativo: 0 · a tocar"));
  press("PAUSAR");
  step(0.05);
  EXPECT_TRUE(screen->status_text().endsWith("· pausa/parado"));
  // The particle effect's own status and its single animation entry.
  screen->select_effect(1);
  EXPECT_EQ(screen->animation_list()->item_text(0), "Partículas em tempo real");
  step(0.05);
  EXPECT_TRUE(screen->status_text().startsWith("Partículas vivas: ")) << screen->status_text().toStdString();
  EXPECT_EQ(screen->timeline()->max_value(), 1000);
  // Selecting another effect must let go of the previous handle, otherwise two would be active.
  EXPECT_EQ(vfx->active_count(), 1);
}

// Five frames of 500 ms put 1200 ms in frame 2. The jump passes the events of frames 1 and 2, and
// neither may be logged.
TEST_F(Preview, DraggingTheTimelineOfAStoppedEffectShowsThatFrameSilently) {
  folder.write_png("sheet.png", 160, 16);
  Json j = ExportFolder::sheet("five", 5, 500);
  j["events"] = Json::array({{{"frame", 1}, {"name", "um"}}, {{"frame", 2}, {"name", "dois"}}});
  folder.write("five.json", j);
  open();
  press("PARAR");
  const QString log = screen->log_text();
  screen->timeline()->set_value(1200);
  EXPECT_EQ(screen->current()->current_frame(), 2);
  EXPECT_FALSE(screen->current()->is_playing());
  // Further steps must neither move the stopped effect nor pull the timeline back.
  step(0.2);
  EXPECT_EQ(screen->log_text(), log);
  EXPECT_EQ(screen->current()->current_frame(), 2);
  EXPECT_DOUBLE_EQ(screen->timeline()->value(), 1200);
  // Playing again logs the events of the frames it enters, with their frame.
  press("TOCAR");
  // TOCAR starts from the beginning and not from 1200 ms: in 1.2 seconds playback enters frame 1
  // at 500 ms and frame 2 at 1000 ms, but not frame 3 at 1500 ms.
  step(1.2);
  EXPECT_TRUE(screen->log_text().endsWith("Evento: um · frame 1\nEvento: dois · frame 2"))
      << screen->log_text().toStdString();
}

TEST_F(Preview, ANonLoopingEffectEndsOnceAndALoopingTimelineWraps) {
  folder.write_png("sheet.png", 48, 16);
  folder.write("once.json", ExportFolder::sheet("once", 3, 100));
  Json loop = ExportFolder::sheet("round", 3, 100);
  loop["animations"]["main"]["loopMode"] = "loop";
  folder.write("round.json", loop);
  open();
  // Runs far past the 300 ms of the effect, so an end reported on every later step would show in
  // the count.
  step(1.0);
  EXPECT_EQ(screen->log_text().count("Terminado"), 1);
  EXPECT_DOUBLE_EQ(screen->timeline()->value(), 300);
  // The finished handle stays with the screen, so the effect can still be inspected.
  EXPECT_TRUE(screen->current() && !screen->current()->released());
  screen->select_effect(1);
  step(0.45);
  // 450 ms is one and a half rounds of 300 ms, so the timeline must have gone back. The log no
  // longer holds the earlier end line, as selecting an effect starts it afresh.
  EXPECT_LT(screen->timeline()->value(), 300);
  EXPECT_FALSE(screen->log_text().contains("Terminado"));
}

TEST_F(Preview, TheLogKeepsItsLast2000CharactersPastAHundredLines) {
  folder.write_png("sheet.png", 48, 16);
  // One looping frame of 10 ms is shorter than a step of about 16.7 ms, so each step enters it
  // again and two seconds log more than a hundred events.
  Json j = ExportFolder::sheet("chatty", 1, 10);
  j["animations"]["main"]["loopMode"] = "loop";
  j["events"] = Json::array({{{"frame", 0}, {"name", "e"}}});
  folder.write("chatty.json", j);
  open();
  step(2.0);
  // An event line with its line break takes 20 characters, so 2000 characters hold about a hundred
  // lines. The extra 40 leaves room for lines added after a cut.
  EXPECT_LE(screen->log_text().size(), 2000 + 40);
  EXPECT_LE(screen->log_text().count('\n'), 101);
  EXPECT_TRUE(screen->log_text().endsWith("Evento: e · frame 0"));
}

TEST_F(Preview, ThePostGoesOnlyToTheAdminPreview) {
  folder.write("dots.json", ExportFolder::particles("dots"));
  open(false);
  press("RECARREGAR");
  EXPECT_TRUE(page.texts.isEmpty());
  // The old screen is freed first, because open() replaces the config it points to.
  tree.root()->remove_child(screen).reset();
  open(true);
  // Loading on opening posts once by itself; each reload then posts again.
  ASSERT_EQ(page.texts.size(), 1);
  EXPECT_EQ(page.origins.first(), "https://admin.test");
  const QJsonObject msg = QJsonDocument::fromJson(page.texts.first()).object();
  EXPECT_EQ(msg.value("type").toString(), "zbk-vfx-preview");
  // The admin page receives the same list that the registry gives.
  EXPECT_EQ(msg.value("assets").toArray(), vfx->list());
  press("RECARREGAR");
  EXPECT_EQ(page.texts.size(), 2);
}

TEST_F(Preview, TheBackdropTogglesAndTheMarkerFollowsTheCentre) {
  open();
  VfxStage* stage = screen->stage();
  EXPECT_FALSE(stage->light());
  press("ALTERNAR FUNDO CLARO / ESCURO");
  EXPECT_TRUE(stage->light());
  // The marker must follow a later change of size: half of 300 by 400 is 150, 200.
  stage->set_size(QSizeF(300, 400));
  EXPECT_EQ(stage->pivot_marker()->position(), QPointF(150, 200));
  EXPECT_EQ(stage->mouse_filter(), rt::Control::MouseFilter::IGNORE);
  EXPECT_GE(stage->size().height(), 360);
}

}  // namespace
}  // namespace zbk::testing
