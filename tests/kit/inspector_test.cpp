// The live preview's inspector and element capture on small trees with a
// stepped clock; what the admin page would receive is read back from a
// recording page bridge.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <memory>

#include "runtime/color_rect.h"
#include "runtime/control.h"
#include "runtime/image_rect.h"
#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/style_box_flat.h"
#include "services/app_shell.h"
#include "services/audio_manager.h"
#include "services/design_fixture.h"
#include "services/game_config.h"
#include "services/match_times.h"
#include "services/page_bridge.h"
#include "services/visual_editor.h"
#include "kit/element_preview.h"
#include "kit/icon_button.h"

namespace zbk::testing {
namespace {

using ui::ElementPreview;
using ui::IconButton;

// The admin page: what is posted, and to which origin.
class RecordingPage : public PageBridge {
 public:
  // The editor derives the target origin of its posts from this address, keeping scheme and host
  // and dropping path and query. Tests assign url directly to see what another address does.
  QUrl address() const override { return QUrl(url); }
  void post_to_parent(const QByteArray& text, const QString& target_origin) override {
    // Text and origin are appended together, so the same index in both lists describes one post.
    texts << text;
    origins << target_origin;
  }
  QString url = QStringLiteral("https://admin.test/play/?preview=1");
  QList<QByteArray> texts;
  QStringList origins;

  // Parses the recorded posts again on each call and keeps their order, so last() on the result is
  // the newest message of that type. A text that is not a JSON object parses to an empty object,
  // whose type is empty, and drops out.
  QList<QJsonObject> of_type(const QString& type) const {
    QList<QJsonObject> out;
    for (const QByteArray& t : texts) {
      const QJsonObject o = QJsonDocument::fromJson(t).object();
      if (o.value("type").toString() == type) out << o;
    }
    return out;
  }
};

// One object implements both interfaces because the shell hands out just a MatchSourceView
// pointer, while the pause test expects the times behind that pointer to be moved. The times are a
// plain public field, so a test can seed them and read them back.
struct FakeLocalSource : MatchSourceView, MatchTimes {
  QString mode() const override { return QStringLiteral("training"); }
  bool is_offline() const override { return true; }
  Times match_times() const override { return times; }
  void set_match_times(const Times& t) override { times = t; }
  Times times;
};

// Holds raw pointers and owns nothing: the scene tree owns the screens, and a test owns its match
// source. With no screens the top is null, otherwise it is the one pushed last.
struct Shell : AppShell {
  void home() override {}
  void toast(const QString&) override {}
  std::vector<rt::Node*> stack() const override { return screens; }
  rt::Node* top_screen() const override { return screens.empty() ? nullptr : screens.back(); }
  rt::Node* startup() const override { return start; }
  MatchSourceView* top_match_source() const override { return source; }
  std::vector<rt::Node*> screens;
  rt::Node* start = nullptr;
  MatchSourceView* source = nullptr;
};

// Owns a capture the way a shell's handler does, and notes when it is over.
class Runner : public rt::Node {
 public:
  // Turns true once the awaited capture has returned, whether it replied or gave up, so a test
  // needs the page's messages to tell the two apart.
  bool done = false;
  void run(AppShell* app, const QJsonObject& msg) {
    // The coroutine gets its data as parameters and captures nothing. Parameters are copied into
    // the coroutine frame, whereas captures would live in the lambda object, a temporary that is
    // gone after this statement while the capture still waits for frames. The message is taken by
    // value for the same reason.
    start([](Runner* self, AppShell* a, QJsonObject m) -> rt::Task<void> {
      co_await ElementPreview::capture(a, m);
      self->done = true;
    }(this, app, msg));
  }
};

class InspectorTest : public ::testing::Test {
 protected:
  // Preview mode is fixed here, before SetUp() builds the editor on the fixture's configuration; a
  // derived fixture passes false to test the ordinary app.
  explicit InspectorTest(bool preview = true) : design(preview) {}

  // The page bridge and the configuration are made current before the editor is constructed, and
  // the editor gets its tree and shell before a test adds any widget. The 720 x 1280 viewport is
  // the base of the fractions used throughout: x = 360 is 0.5 and y = 640 is 0.5.
  void SetUp() override {
    PageBridge::set_instance(&page);
    GameConfig::set_instance(design.config.get());
    tree.set_viewport_size(QSizeF(720, 1280));
    editor = std::make_unique<VisualEditor>(design.config.get());
    VisualEditor::set_instance(editor.get());
    editor->attach_tree(&tree);
    editor->set_app(&shell);
    // A window host: each drawn frame becomes the last frame.
    QObject::connect(&tree, &rt::SceneTree::frame_finished, &tree,
                     [this] { tree.set_last_frame(tree.render_image(nullptr, Qt::black)); });
  }
  // The global pointers are cleared while the objects still exist, because the fixture's members
  // are destroyed after TearDown() and nothing may reach them through an instance by then.
  void TearDown() override {
    VisualEditor::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
    PageBridge::set_instance(nullptr);
  }

  // A full-screen screen element on the shell's stack.
  template <class T = FakeScreen>
  T* add_screen(ScreenElement::Family family = ScreenElement::Family::SCREEN) {
    // Every screen gets the same name whatever its family, so a test tells screens apart by
    // pointer or node key. The tree takes ownership and the shell's stack keeps a raw pointer,
    // valid while the node stays in the tree.
    auto s = std::make_unique<T>(QStringLiteral("SettingsScreen"), family);
    s->set_size(tree.viewport_size());
    T* raw = tree.root()->add_child(std::move(s));
    shell.screens.push_back(raw);
    return raw;
  }
  template <class T>
  T* put(rt::Node* parent, std::unique_ptr<T> w, const QRectF& r) {
    // The raw pointer is taken from add_child() because the unique_ptr is empty after the move;
    // from here on the parent owns the widget.
    T* raw = parent->add_child(std::move(w));
    raw->set_position(r.topLeft());
    raw->set_size(r.size());
    return raw;
  }
  rt::Label* label(rt::Node* parent, const QString& text, const QRectF& r) {
    return put(parent, std::make_unique<rt::Label>(text), r);
  }
  IconButton* button(rt::Node* parent, const QString& text, const QRectF& r, const QString& role = "buttons") {
    auto b = std::make_unique<IconButton>(text);
    // The role is set before put() adds the button to the tree, so it is already there when the
    // button joins.
    b->set_meta("design_role", role);
    return put(parent, std::move(b), r);
  }
  void frames(int n) {
    // One step is a sixtieth of a second, so 30 frames are half a second and 240 are four; the
    // tests of the sending rhythm count on this.
    for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
  }
  // Returns a pointer into the given list, or null if no record has the id. The list has to
  // outlive the result, which is why the tests keep the inventory in a local variable first.
  const InspectorElement* record(const std::vector<InspectorElement>& list, const QString& id) {
    for (const InspectorElement& r : list)
      if (r.id == id) return &r;
    return nullptr;
  }
  // Takes fractions of the viewport, not pixels, and returns the inspector message posted in
  // answer. It needs at least one such message, since last() on an empty list is not allowed, so
  // it is of use in preview mode alone.
  QJsonObject pick(double x, double y, bool cycle = false) {
    editor->pick(QJsonObject{{"x", x}, {"y", y}, {"cycle", cycle}});
    return page.of_type("zbk-inspector").last();
  }

  // Members are destroyed in reverse order: the editor goes first, then the shell, the tree, the
  // page and the configuration it was given pointers to. Keep the editor last when adding members.
  DesignConfig design;
  RecordingPage page;
  rt::SceneTree tree;
  Shell shell;
  std::unique_ptr<VisualEditor> editor;
};

TEST_F(InspectorTest, AnOpenDialogIsTheScopeAndOnlyItsElementsAreListed) {
  FakeScreen* screen = add_screen();
  button(screen, "Jogar", QRectF(100, 100, 300, 80));
  auto dim = std::make_unique<rt::Control>();
  dim->set_meta("design_modal", true);
  dim->set_meta("design_element", "dialog_regras");
  // An absolute depth of 3000 puts the dialog above the screen's button whatever depth its parent
  // has.
  dim->set_z_index(3000);
  dim->set_z_as_relative(false);
  rt::Control* dialog = put(screen, std::move(dim), QRectF(0, 0, 720, 1280));
  label(dialog, "Regras do jogo", QRectF(100, 500, 400, 40));
  // A closed dialog of a higher depth is no scope.
  auto gone = std::make_unique<rt::Control>();
  gone->set_meta("design_modal", true);
  gone->set_z_index(3500);
  gone->set_z_as_relative(false);
  put(screen, std::move(gone), QRectF(0, 0, 720, 1280))->hide();
  frames(1);

  EXPECT_EQ(editor->editing_root(), dialog);
  // The ids of nested elements begin with the key of their ancestor, so the prefix test below
  // shows that the screen's own button was left out.
  const QString scope = editor->node_key(dialog);
  const auto list = editor->inventory();
  ASSERT_EQ(list.size(), 2u);  // the dialog layer and its label
  for (const InspectorElement& r : list) EXPECT_TRUE(r.id.startsWith(scope)) << r.id.toStdString();

  editor->send_inventory();
  const QJsonObject msg = page.of_type("zbk-inspector").last();
  EXPECT_EQ(msg.value("scope").toString(), scope);
  EXPECT_EQ(msg.value("elements").toArray().size(), 2);
}

TEST_F(InspectorTest, PickTakesTheHigherDepthThenTheLaterPaintedAndCyclesAtOnePoint) {
  // The screen draws nothing, so the two buttons are the only hits.
  auto bare = std::make_unique<rt::Node>();
  rt::Node* screen = tree.root()->add_child(std::move(bare));
  shell.screens.push_back(screen);
  // The first button covers x 100 to 400 and y 100 to 200, the second x 200 to 500 and y 150 to
  // 250. They share x 200 to 400 and y 150 to 200, and the point (300, 175) lies in that part.
  IconButton* first = button(screen, "Primeiro", QRectF(100, 100, 300, 100));
  IconButton* second = button(screen, "Segundo", QRectF(200, 150, 300, 100));
  frames(1);
  const double x = 300.0 / 720, y = 175.0 / 1280;  // inside both

  struct Case {
    const char* name;
    int first_z, second_z;
    IconButton* expected;
  };
  for (const Case& c : {Case{"equal depth: the later painted", 0, 0, second},
                        Case{"higher depth wins over paint order", 7, 0, first}}) {
    SCOPED_TRACE(c.name);
    first->set_z_index(c.first_z);
    second->set_z_index(c.second_z);
    // No frame runs between the change of depth and the pick, so the pick has to use the current
    // depths and not those of the last drawn frame.
    EXPECT_EQ(pick(x, y).value("selected").toString(), editor->node_key(c.expected));
  }

  first->set_z_index(0);
  second->set_z_index(1);
  const QString top = editor->node_key(second), under = editor->node_key(first);
  // The same point is now picked four times: a plain pick takes the top button, a cycling one goes
  // to the button under it, the next wraps round to the top as there are two hits, and a plain
  // pick takes the top again.
  EXPECT_EQ(pick(x, y).value("selected").toString(), top);
  EXPECT_EQ(pick(x, y, true).value("selected").toString(), under);
  EXPECT_EQ(pick(x + 0.01, y, true).value("selected").toString(), top);  // within 0.025: still cycling
  EXPECT_EQ(pick(x, y, false).value("selected").toString(), top);
  // Far away, a cycle starts over; on nothing the selection clears.
  pick(x, y, true);
  // The pixel (120, 110) is inside the first button alone, as the second starts at x = 200 and y =
  // 150. The distance from the last pick is 0.25 in x, well past the cycling limit.
  EXPECT_EQ(pick(120.0 / 720, 110.0 / 1280, true).value("selected").toString(), under);
  // This is pixel (684, 1216), where neither button reaches and the bare screen gives no hit.
  EXPECT_EQ(pick(0.95, 0.95).value("selected").toString(), "");
}

TEST_F(InspectorTest, AnElementHiddenByAnOverrideIsListedHiddenAndNeverPicked) {
  FakeScreen* screen = add_screen();
  rt::Label* hidden = label(screen, "Segredo", QRectF(100, 100, 200, 40));
  // The override is stored under the label's node key, which therefore has to be read after the
  // label has its place in the tree.
  design.set(QJsonObject{{editor->node_key(hidden), QJsonObject{{"hidden", true}}}});
  frames(2);
  ASSERT_FALSE(hidden->is_visible());

  const auto list = editor->inventory();
  const InspectorElement* r = record(list, editor->node_key(hidden));
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->hidden);
  EXPECT_FALSE(r->on_screen);
  // The point (150, 120) is inside the label's rectangle. The screen beneath may still be hit, so
  // the check rules out the label's key and does not ask for an empty selection.
  EXPECT_NE(pick(150.0 / 720, 120.0 / 1280).value("selected").toString(), editor->node_key(hidden));
}

TEST_F(InspectorTest, AnIconButtonIsOneRecordWhateverItDraws) {
  FakeScreen* screen = add_screen();
  IconButton* b = button(screen, "Voltar", QRectF(100, 100, 300, 90));
  b->set_icon_name("back");
  frames(2);
  tree.render_image();  // draw passes register the button's parts
  const QString key = editor->node_key(b);
  int drawn = 0;
  // Drawn parts are registered under the button's key, a colon and a part name, so this prefix
  // counts the parts without the button itself.
  for (const auto& [id, region] : editor->regions()) drawn += id.startsWith(key + ":") ? 1 : 0;
  // Without any registered part, the single record expected below would prove nothing about parts
  // being folded into their button.
  ASSERT_GT(drawn, 0) << "the button drew no parts through the wrappers";

  const auto list = editor->inventory();
  int records = 0;
  // The prefix has no colon here, so the button and any part listed by mistake would both be
  // counted.
  for (const InspectorElement& r : list) records += r.id.startsWith(key) ? 1 : 0;
  EXPECT_EQ(records, 1);
  const InspectorElement* r = record(list, key);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, "IconButton");
  EXPECT_EQ(r->label, "Botao · Voltar");
  // An empty part means that the record stands for the whole widget and not for one of its drawn
  // pieces.
  EXPECT_EQ(r->part, "");
  EXPECT_TRUE(r->properties.contains("icon_style"));
}

TEST_F(InspectorTest, RecordsThatShowNothingAreDropped) {
  FakeScreen* screen = add_screen();
  rt::Label* faint = label(screen, "Quase", QRectF(10, 10, 200, 40));
  // An alpha of 0.01 is not zero, so this covers the threshold below which an element counts as
  // showing nothing.
  faint->set_modulate(QColor::fromRgbF(1, 1, 1, 0.01));
  // Fully transparent, but also hidden by an override: the override wins and the label stays in
  // the list.
  rt::Label* faint_hidden = label(screen, "Escondido", QRectF(10, 60, 200, 40));
  faint_hidden->set_modulate(QColor::fromRgbF(1, 1, 1, 0.0));
  rt::Label* blank = label(screen, "   ", QRectF(10, 110, 200, 40));
  // This label's faintness comes from an opacity override further down and not from its tint, so
  // it takes another way to the same result.
  rt::Label* see_through = label(screen, "Transparente", QRectF(10, 160, 200, 40));
  auto clear = std::make_unique<rt::ImageRect>();
  QImage empty(8, 8, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it must be filled before it can count as fully
  // transparent.
  empty.fill(Qt::transparent);
  clear->set_image(empty);
  rt::ImageRect* image = put(screen, std::move(clear), QRectF(10, 210, 100, 100));
  rt::Label* kept = label(screen, "Visível", QRectF(10, 320, 200, 40));
  design.set(QJsonObject{{editor->node_key(faint_hidden), QJsonObject{{"hidden", true}}},
                         {editor->node_key(see_through), QJsonObject{{"opacity", 0.01}}}});
  frames(2);

  const auto list = editor->inventory();
  struct Case {
    const char* name;
    rt::Node* node;
    bool listed;
  };
  for (const Case& c : {Case{"tint alpha 0.01", faint, false}, Case{"tint alpha 0 but hidden", faint_hidden, true},
                        Case{"blank text", blank, false}, Case{"own opacity 0.01", see_through, false},
                        Case{"fully transparent image", image, false}, Case{"plain label", kept, true}}) {
    // Checks presence alone, so a failure names the case and the loop goes on with the others.
    EXPECT_EQ(record(list, editor->node_key(c.node)) != nullptr, c.listed) << c.name;
  }
}

TEST_F(InspectorTest, AClippedRecordIsNotOnScreenAndKeepsItsUnclippedRectangle) {
  FakeScreen* screen = add_screen();
  auto box = std::make_unique<rt::Control>();
  box->set_clip_children(true);
  rt::Control* clip = put(screen, std::move(box), QRectF(0, 0, 100, 100));
  // In fractions of the viewport this is 360 / 720 = 0.5, 640 / 1280 = 0.5, 144 / 720 = 0.2 and 64
  // / 1280 = 0.05. It lies wholly outside the 100 x 100 clipping box.
  rt::Label* outside = label(clip, "Fora", QRectF(360, 640, 144, 64));
  // Starts at x = 50 in a box 100 wide, so 50 of its 100 pixels remain visible.
  rt::Label* half = label(clip, "Meio", QRectF(50, 0, 100, 64));
  frames(1);

  const auto list = editor->inventory();
  const InspectorElement* out = record(list, editor->node_key(outside));
  ASSERT_NE(out, nullptr);
  // A record clipped away entirely keeps its full rectangle, while a partly visible one, as
  // checked below, reports the visible piece and gives the full size in logical_rect.
  EXPECT_FALSE(out->on_screen);
  EXPECT_DOUBLE_EQ(out->rect.x(), 0.5);
  EXPECT_DOUBLE_EQ(out->rect.y(), 0.5);
  EXPECT_DOUBLE_EQ(out->rect.width(), 0.2);
  EXPECT_DOUBLE_EQ(out->rect.height(), 0.05);
  const InspectorElement* in = record(list, editor->node_key(half));
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(in->on_screen);
  EXPECT_DOUBLE_EQ(in->rect.width(), 50.0 / 720);  // cut by the clipping box
  EXPECT_DOUBLE_EQ(in->logical_rect.width(), 100);
}

TEST_F(InspectorTest, ResumingAfterAPauseLeavesALocalMatchsTimesWhereTheyWere) {
  add_screen(ScreenElement::Family::GAME_SCREEN);
  FakeLocalSource source;
  shell.source = &source;
  AudioManagerOptions ao;
  ao.output = AudioOutput::SILENT;
  ao.config = design.config.get();
  AudioManager audio(ao);
  editor->set_audio(&audio);
  frames(1);
  const int64_t now = tree.clock().now_ms();
  // The turn ends in five seconds, no bot move is planned, as zero means unset, and the match
  // began one second ago.
  source.times = {now + 5000, 0, now - 1000};

  editor->set_preview_paused(true);
  EXPECT_TRUE(tree.paused());
  EXPECT_TRUE(audio.master_muted());
  EXPECT_TRUE(page.of_type("zbk-inspector").last().value("paused").toBool());
  // The clock runs on during the pause: 30 steps of one second add 30000 ms. Resuming has to move
  // the match times by that amount, or the turn would be long over.
  for (int i = 0; i < 30; ++i) tree.step(1.0);
  editor->set_preview_paused(false);

  EXPECT_FALSE(tree.paused());
  EXPECT_FALSE(audio.master_muted());
  const int64_t after = tree.clock().now_ms();
  EXPECT_EQ(after - now, 30000);
  // The deadline was now + 5000 and is moved by 30000, and after is now + 30000, so 5000 ms
  // remain.
  EXPECT_EQ(source.times.deadline_ms - after, 5000);  // the turn has as long left as before
  EXPECT_EQ(source.times.bot_turn_ms, 0);             // none set: untouched
  // The start moves along too, so the pause does not count towards the length of the match.
  EXPECT_EQ(after - source.times.started_ms, 1000);

  // A bus muted before the pause stays muted after it.
  audio.set_master_muted(true);
  editor->set_preview_paused(true);
  editor->set_preview_paused(false);
  EXPECT_TRUE(audio.master_muted());
}

TEST_F(InspectorTest, TheInventoryIsSentEveryHalfSecondWhenDirtyAndEveryFourSecondsOtherwise) {
  add_screen();
  frames(1);
  // Counts the recorded posts afresh on each call, so the numbers below are running totals.
  const auto sent = [this] { return page.of_type("zbk-inspector").size(); };
  // The first tick sends the inventory dirtied by the building of the screen.
  frames(30);
  ASSERT_EQ(sent(), 1);
  // Clean: nothing until it is four seconds old.
  frames(60 * 4 - 2);
  EXPECT_EQ(sent(), 1);
  frames(2);
  EXPECT_EQ(sent(), 2);
  // A widget joining marks it dirty; it goes at the next tick, not before.
  frames(10);
  label(shell.screens.back(), "Novo", QRectF(0, 0, 100, 30));
  frames(10);
  EXPECT_EQ(sent(), 2);
  frames(10);
  EXPECT_EQ(sent(), 3);
  // Pointer input dirties it too, also while paused (which sends at once).
  editor->set_preview_paused(true);
  EXPECT_EQ(sent(), 4);
  // The press alone marks the inventory dirty. It goes out once within the next 30 frames,
  // although the tree is paused.
  tree.push_input(rt::InputEvent::mouse_button(QPointF(5, 5), true, Qt::LeftButton));
  frames(30);
  EXPECT_EQ(sent(), 5);
}

TEST_F(InspectorTest, PostsGoToThePagesOwnOriginOnly) {
  add_screen();
  editor->send_inventory();
  ASSERT_EQ(page.origins.size(), 1);
  EXPECT_EQ(page.origins.first(), "https://admin.test");
  // Fields in the page's order, not sorted.
  EXPECT_TRUE(page.texts.first().startsWith(R"({"type":"zbk-inspector","screen":)"));
  // A file address has no web origin, so the message is dropped rather than sent to any target,
  // and the count of texts stays at one.
  page.url = QStringLiteral("file:///play/index.html");  // no origin to post to
  editor->send_inventory();
  EXPECT_EQ(page.texts.size(), 1);
}

TEST_F(InspectorTest, TheEffectiveDepthIsTheRuntimes) {
  FakeScreen* screen = add_screen();
  auto a = std::make_unique<rt::Control>();
  a->set_z_index(4);
  rt::Control* outer = put(screen, std::move(a), QRectF(0, 0, 10, 10));
  auto b = std::make_unique<rt::Control>();
  b->set_z_index(-2);
  rt::Control* mid = put(outer, std::move(b), QRectF(0, 0, 10, 10));
  auto c = std::make_unique<rt::Control>();
  c->set_z_index(100);
  c->set_z_as_relative(false);
  rt::Control* absolute = put(mid, std::move(c), QRectF(0, 0, 10, 10));
  auto d = std::make_unique<rt::Control>();
  d->set_z_index(3);
  rt::Control* inner = put(absolute, std::move(d), QRectF(0, 0, 10, 10));
  // The element type is spelled out because the list mixes pointers to different classes, from
  // which no common type would be deduced.
  for (rt::CanvasItem* n : std::initializer_list<rt::CanvasItem*>{screen, outer, mid, absolute, inner}) {
    EXPECT_EQ(VisualEditor::paint_z(n), n->effective_z());
  }
  // Fixed numbers back up the comparison with the runtime. The absolute node starts again at 100
  // and its child adds 3, giving 103; mid is 4 - 2 = 2.
  EXPECT_EQ(VisualEditor::paint_z(inner), 103);
  EXPECT_EQ(VisualEditor::paint_z(mid), 2);
}

TEST_F(InspectorTest, SelectingScrollsTheElementIntoView) {
  FakeScreen* screen = add_screen();
  auto scroll = std::make_unique<rt::ScrollContainer>();
  rt::ScrollContainer* list = put(screen, std::move(scroll), QRectF(0, 0, 720, 400));
  auto column = std::make_unique<rt::Control>();
  // Content 2000 high in a box of 400 leaves 1600 to scroll, enough to reach a label at 1500.
  column->set_custom_minimum_size(QSizeF(720, 2000));
  rt::Control* content = list->add_child(std::move(column));
  rt::Label* far = label(content, "Lá em baixo", QRectF(0, 1500, 300, 40));
  frames(2);
  editor->inventory();
  editor->select_element(editor->node_key(far));
  EXPECT_EQ(editor->selected(), editor->node_key(far));
  // The label ends at 1540, so a box 400 high has to scroll by at least 1140 to show all of it.
  EXPECT_GT(list->scroll_vertical(), 1000);
  // An id that names nothing stays selected as given.
  editor->select_element("nada/Label:9");
  EXPECT_EQ(page.of_type("zbk-inspector").last().value("selected").toString(), "nada/Label:9");
}

TEST_F(InspectorTest, BaselinesAreTheValuesWithoutOverrides) {
  FakeScreen* screen = add_screen();
  rt::Label* title = label(screen, "Original", QRectF(10, 10, 300, 40));
  // Colours, sizes and the box are set on the widgets before any design override applies; these
  // are the values that the baseline has to give back.
  title->add_theme_color_override("font_color", QColor(255, 128, 0, 255));
  title->add_theme_font_size_override("font_size", 22);
  IconButton* b = button(screen, "Ok", QRectF(10, 100, 200, 80));
  auto box = std::make_shared<rt::StyleBoxFlat>();
  box->bg_color = QColor(0x12, 0x34, 0x56, 0x80);
  box->set_corner_radius_all(9);
  box->set_border_width_all(2);
  box->border_color = Qt::white;
  box->set_content_margin_all(14);
  b->add_theme_stylebox_override("normal", box);
  b->set_icon_color(QColor(0, 255, 0));
  design.set(QJsonObject{{editor->node_key(title), QJsonObject{{"text", "Outro"}, {"font_size", 40}}}});
  frames(2);
  // Makes sure that the override is in force, so that the original text below cannot simply be the
  // label's current one.
  ASSERT_EQ(title->text(), "Outro");

  const QJsonObject t = editor->baseline(title);
  EXPECT_EQ(t.value("text").toString(), "Original");
  EXPECT_EQ(t.value("font_size").toInt(), 22);
  // Colours are written with alpha last, so 255, 128, 0, 255 becomes ff8000ff. Qt's own
  // eight-digit form puts alpha first.
  EXPECT_EQ(t.value("text_color").toString(), "#ff8000ff");
  EXPECT_EQ(t.value("width").toDouble(), 300);
  const QJsonObject k = editor->baseline(b);
  EXPECT_EQ(k.value("background").toString(), "#12345680");
  EXPECT_EQ(k.value("radius").toDouble(), 9);
  EXPECT_EQ(k.value("border_width").toDouble(), 2);
  EXPECT_EQ(k.value("border_color").toString(), "#ffffffff");
  EXPECT_EQ(k.value("padding").toDouble(), 14);
  EXPECT_EQ(k.value("text_color").toString(), "#00ff00ff");  // an icon button's ink is its icon's
}

// Element capture.

class CaptureTest : public InspectorTest {
 protected:
  Runner* runner() {
    // Created on first use and then kept, so a test can run several captures on one node. The tree
    // owns it.
    if (!_runner) _runner = tree.root()->add_child(std::make_unique<Runner>());
    return _runner;
  }
  QImage png(const QJsonObject& msg) {
    const QByteArray bytes = QByteArray::fromBase64(msg.value("png").toString().toLatin1());
    QBuffer buffer;
    // The data has to be set before the buffer is opened, as QBuffer refuses it afterwards. A
    // missing or broken image gives a null QImage, whose size fails the comparisons.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
  }

 private:
  Runner* _runner = nullptr;
};

TEST_F(CaptureTest, IconsCaptureTheFirstIconOnlyButtonAndAnswerAnErrorWithoutOne) {
  FakeScreen* screen = add_screen();
  button(screen, "Jogar", QRectF(100, 100, 300, 90));
  IconButton* back = button(screen, "", QRectF(20, 300, 80, 80));
  back->set_icon_name("back");
  IconButton* second = button(screen, "", QRectF(200, 300, 80, 80));
  second->set_icon_name("gear");
  frames(2);
  // The first button has a text and is passed over; of the two without one, the earlier child is
  // taken.
  EXPECT_EQ(ElementPreview::find(screen, "buttons", "icons"), back);
  EXPECT_EQ(ElementPreview::find(screen, "buttons", "plain"), screen->child(0));

  runner()->run(&shell, {{"cmd", "element_preview"}, {"request", "r1"}, {"part", "buttons"}, {"element", "icons"}});
  // One frame more than the capture waits, so that its reply has been posted when the checks run.
  frames(ElementPreview::FRAMES + 1);
  ASSERT_TRUE(runner()->done);
  const QList<QJsonObject> replies = page.of_type("zbk-element-preview");
  ASSERT_EQ(replies.size(), 1);
  const QJsonObject reply = replies.first();
  EXPECT_EQ(reply.value("request").toString(), "r1");
  EXPECT_EQ(reply.value("part").toString(), "buttons");
  EXPECT_EQ(reply.value("element").toString(), "icons");
  EXPECT_EQ(reply.value("width").toInt(), 96);  // 80 and 8 each side
  EXPECT_EQ(reply.value("height").toInt(), 96);
  EXPECT_EQ(png(reply).size(), QSize(96, 96));

  back->hide();
  second->hide();
  // The flag is still true from the first capture and has to be cleared, or the check after the
  // second would pass by itself.
  runner()->done = false;
  runner()->run(&shell, {{"request", "r2"}, {"part", "buttons"}, {"element", "icons"}});
  // No frame runs before this check: with both icon buttons hidden there is no target, and the
  // capture answers and ends without waiting.
  EXPECT_TRUE(runner()->done);
  const QJsonObject error = page.of_type("zbk-element-preview").last();
  EXPECT_EQ(error.value("request").toString(), "r2");
  EXPECT_EQ(error.value("error").toString(), ElementPreview::NO_ELEMENT);
  EXPECT_FALSE(error.contains("png"));
}

TEST_F(CaptureTest, ATargetFreedBeforeTheThirdFrameGetsNoReply) {
  FakeScreen* screen = add_screen();
  IconButton* back = button(screen, "", QRectF(20, 300, 80, 80));
  back->set_icon_name("back");
  frames(1);
  runner()->run(&shell, {{"request", "r"}, {"part", "buttons"}, {"element", "icons"}});
  frames(2);
  // The capture is two frames into its wait when its target goes. It has to notice that when it
  // resumes and end quietly; done shows that the task was not left hanging.
  back->queue_free();
  frames(4);
  EXPECT_TRUE(runner()->done);
  EXPECT_TRUE(page.of_type("zbk-element-preview").isEmpty());
}

TEST_F(CaptureTest, ABannerDownloadIsCentredOnATransparentCanvas) {
  FakeScreen* screen = add_screen();
  auto banner = std::make_unique<rt::ColorRect>();
  banner->set_color(Qt::red);
  banner->set_meta("design_role", "banner");
  put(screen, std::move(banner), QRectF(100, 400, 300, 100));
  frames(1);
  // With download set the page gets two messages: the image under a file name, and the usual
  // preview reply, which gives the size of the canvas and not that of the crop.
  runner()->run(&shell, {{"request", "b"}, {"part", "banner"}, {"element", ""}, {"download", true}});
  frames(ElementPreview::FRAMES + 1);

  const QList<QJsonObject> shots = page.of_type("zbk-screenshot");
  ASSERT_EQ(shots.size(), 1);
  EXPECT_EQ(shots.first().value("name").toString(), "banner_1080x360.png");
  const QImage canvas = png(shots.first());
  ASSERT_EQ(canvas.size(), QSize(1080, 360));
  // The 316 x 116 crop grows by 360 / 116 to 981 x 360: 49 or 50 clear pixels each side.
  EXPECT_EQ(qAlpha(canvas.pixel(20, 180)), 0);
  EXPECT_EQ(qAlpha(canvas.pixel(1060, 180)), 0);
  const QColor middle = canvas.pixelColor(540, 180);
  EXPECT_EQ(middle.alpha(), 255);
  EXPECT_GT(middle.red(), 240);
  EXPECT_LT(middle.green(), 15);
  const QJsonObject reply = page.of_type("zbk-element-preview").last();
  EXPECT_EQ(reply.value("width").toInt(), 1080);
  EXPECT_EQ(reply.value("height").toInt(), 360);
}

// Outside the live preview nothing of the inspector runs.
class OutsidePreviewTest : public InspectorTest {
 protected:
  OutsidePreviewTest() : InspectorTest(false) {}
};

TEST_F(OutsidePreviewTest, NothingIsSentPickedOrPaused) {
  add_screen();
  frames(60 * 10);
  // Calls the editor directly, because the fixture's pick() reads the answer and there is none
  // outside the preview.
  editor->pick(QJsonObject{{"x", 0.5}, {"y", 0.5}});
  editor->set_preview_paused(true);
  EXPECT_TRUE(page.texts.isEmpty());
  EXPECT_EQ(editor->selected(), "");
  EXPECT_FALSE(tree.paused());
}

}  // namespace
}  // namespace zbk::testing
