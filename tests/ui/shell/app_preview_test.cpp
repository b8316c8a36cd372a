// The admin page's commands on a stand-in page: what each one opens, which
// ones end a live launch screen, the pictures posted back, the sound test,
// and the demo scenes of the debug table on a stepped clock.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/sources/local_match_source.h"
#include "game/sources/net_match_source.h"
#include "runtime/frame_clock.h"
#include "services/cosmetics_manager.h"
#include "services/i18n.h"
#include "services/page_bridge.h"
#include "services/visual_editor.h"
#include "shell_fixture.h"
#include "ui/screens/customize/collections_screen.h"
#include "ui/shell/startup_screen.h"

namespace zbk::test {
namespace {

// The admin page: commands posted into the client's window from its origin,
// everything the client posts kept with the origin it named.
struct FakePage : PageBridge {
  // Commands arrive under this origin, and the screenshot test checks that the answer is addressed
  // to the same one.
  static constexpr const char* ORIGIN = "https://admin.test";
  QUrl address() const override { return QUrl(QStringLiteral("https://admin.test/play/?preview=1")); }
  // Both lists grow together, so posted[i] went to origins[i]. The text is parsed on arrival, and
  // anything that is not a JSON object would be kept as an empty one.
  void post_to_parent(const QByteArray& text, const QString& target_origin) override {
    posted.push_back(QJsonDocument::fromJson(text).object());
    origins << target_origin;
  }
  void listen(Listener r) override { receiver = std::move(r); }
  // The message is taken by value, so adding the type does not touch the caller's object. Before a
  // listener is registered, a command is dropped without a sign.
  void command(QJsonObject message) {
    message.insert("type", "zbk-cmd");
    if (receiver) receiver(QString::fromLatin1(ORIGIN), QJsonDocument(message).toJson(QJsonDocument::Compact));
  }
  Listener receiver;
  std::vector<QJsonObject> posted;
  QStringList origins;
};

// A trusted catalogue of no items; under the operator-only policy it lists no
// built-in item either, so none counts as available.
struct Catalogue : CosmeticsContent {
  // Must be set before the first question about the policy. When false, the policy is an empty
  // string.
  bool admin_only = false;
  bool catalog_trusted() const override { return true; }
  QString catalog_policy() const override {
    return admin_only ? QString::fromLatin1(CosmeticsPolicy::ADMIN_ONLY_POLICY) : QString();
  }
  QJsonObject native_controls() const override { return {}; }
  QJsonArray items_of(const QString&) const override { return {}; }
  QJsonObject get_item(const QString&) const override { return {}; }
  bool is_owned(const QString&) const override { return false; }
  bool inventory_synced() const override { return false; }
  QImage texture(const QJsonObject&, const QString&) override { return {}; }
  bool sound(const QJsonObject&, const QString&) override { return false; }
  QImage prime_bundled(const QJsonObject&, int) override { return {}; }
  QString item_name(const QJsonObject&) const override { return {}; }
};

class Preview : public ShellFixture {
 protected:
  void SetUp() override {
    PageBridge::set_instance(&page);
    ShellFixture::SetUp();
    // The configuration from the base set-up is replaced by one in preview mode. The settings and
    // the global instance hold plain pointers, so both must be given the new object once the old
    // one is gone.
    if (preview) {
      GameConfigOptions go;
      go.folder = dir.path();
      go.settings = settings.get();
      go.preview = true;
      config = std::make_unique<GameConfig>(go);
      settings->set_config(config.get());
      GameConfig::set_instance(config.get());
    }
    // The editor and the cosmetics manager keep the configuration they are given, so they can only
    // be built after the choice above. Built earlier, they would point at the replaced object.
    editor = std::make_unique<VisualEditor>(config.get());
    CosmeticsManagerOptions co;
    co.settings = settings.get();
    co.config = config.get();
    co.content = &catalogue;
    cosmetics = std::make_unique<CosmeticsManager>(co);
  }
  void TearDown() override {
    // The page stays installed while the base takes its parts down. Only then is the global
    // pointer cleared, because the page is a member of this fixture and goes with it.
    ShellFixture::TearDown();
    PageBridge::set_instance(nullptr);
  }
  App* begin() {
    AppOptions o = options();
    o.editor = editor.get();
    o.screens.cosmetics = cosmetics.get();
    // Names a file that does not exist, so the "boardart" scene runs without a picture unless a
    // test supplies its own path.
    o.board_art_path = dir.filePath("no_such_board.png");
    app = tree.root()->add_child(std::make_unique<App>(o));
    step();
    return app;
  }
  // Goes through the page and not straight to the App, so the message format and the listener are
  // tested too. Effects that need no frame can be checked right after the call.
  void cmd(const QString& name, QJsonObject rest = {}) {
    rest.insert("cmd", name);
    page.command(rest);
  }
  // Reads the text stored on each node of the toast layer, in the order of the children. Toasts of
  // earlier commands are still in the list while their nodes exist.
  QStringList toasts() const {
    QStringList out;
    for (rt::Node* c : app->toast_layer->children()) out << c->get_meta("text").toString();
    return out;
  }
  QString top_kind() const { return app->top_screen() ? app->top_screen()->kind() : QString(); }
  GameScreen* game() const { return qobject_cast<GameScreen*>(app->top_screen()); }
  // Rounds to whole frames and adds one, so a timer due at exactly `s` has passed in spite of
  // rounding. With frames of 1/60 s, 1.5 s would be 90 + 1 = 91 steps.
  void step_seconds(double s) { step(static_cast<int>(std::lround(s / FRAME)) + 1); }
  static QImage png_of(const QJsonObject& msg) {
    QImage img;
    img.loadFromData(QByteArray::fromBase64(msg.value("png").toString().toLatin1()), "PNG");
    return img;
  }

  // Read once in SetUp(), so a change made inside a test body comes too late. A derived fixture
  // has to set it first.
  bool preview = true;
  FakePage page;
  Catalogue catalogue;
  std::unique_ptr<VisualEditor> editor;
  std::unique_ptr<CosmeticsManager> cosmetics;
};

// The same set-up with the configuration of the base fixture left in place, so the App runs
// outside preview mode.
class OutsidePreview : public Preview {
 protected:
  void SetUp() override {
    preview = false;
    Preview::SetUp();
  }
};

// Two tests walk this list, one for commands outside preview and one for the launch screen. A new
// command is covered by them only when it is added here.
const QStringList ALL_COMMANDS = {"match_settings", "match_exit",    "design_pause",     "design_inventory",
                                  "design_pick",    "design_select", "element_preview",  "branding",
                                  "loading",        "art_reference", "screen",           "screenshot",
                                  "menu",           "customize",     "match_collection", "training2",
                                  "training4",      "sound_lab",     "test_move",        "test_event",
                                  "equip"};

TEST_F(OutsidePreview, EveryCommandIsIgnored) {
  begin();
  const QJsonValue piece = settings->get_value("skin_piece");
  // Gives the screenshot command a picture it could send. Otherwise the empty list of posts would
  // prove nothing, as no picture also means no post.
  tree.set_last_frame(QImage(16, 16, QImage::Format_ARGB32));
  for (const QString& c : ALL_COMMANDS) {
    // Both ways in: the configuration's signal and the handler itself.
    emit config->preview_command(c, {{"cmd", c}, {"slot", "piece"}, {"id", "x"}});
    app->_on_preview_command(c, {{"cmd", c}, {"slot", "piece"}, {"id", "x"}});
    step(3);
    EXPECT_EQ(app->stack().size(), 1u) << c.toStdString();
  }
  // Some commands act late, such as the sound test with its move a second after the lab opens. The
  // extra 1.5 s would bring such an effect to light.
  step_seconds(1.5);
  EXPECT_EQ(app->stack().size(), 1u);
  EXPECT_EQ(app->startup(), nullptr);
  EXPECT_TRUE(page.posted.empty());
  EXPECT_TRUE(toasts().isEmpty());
  EXPECT_EQ(settings->get_value("skin_piece"), piece);
}

TEST_F(Preview, OnlyThePictureAndInspectorCommandsLeaveALiveLaunchScreen) {
  begin();
  for (const QString& c : ALL_COMMANDS) {
    // These two open launch screens themselves, so asking whether the earlier one survived makes
    // no sense here. They are tested after the loop.
    if (c == "branding" || c == "loading") continue;
    app->home();
    step();
    cmd("loading");
    step();
    // QPointer turns null when the screen is deleted, so the test can still ask about the launch
    // screen after a command that removed it.
    QPointer<StartupScreen> launch = app->launch_screen();
    ASSERT_TRUE(launch) << c.toStdString();
    EXPECT_TRUE(launch->loading);
    EXPECT_EQ(launch->preview_stage, "loading");
    cmd(c);
    step();
    // Kept means all three: the object still exists, it has not finished, and the App still
    // regards it as its startup screen. A screen that is only fading out does not count.
    const bool kept = launch && !launch->finished && app->startup() == launch.data();
    EXPECT_EQ(kept, App::keeps_launch_screen(c)) << c.toStdString();
    // Ends a launch screen that the command left alone, so that the next round starts from the
    // menu.
    if (app->launch_screen()) app->_finish_launch_screen();
    step_seconds(1.2);  // what a command started settles
  }
  // The loop compares the App with its own list, so a wrong list could pass. Here the seven names
  // are fixed: each true adds 1, and a single missing one gives 6.
  EXPECT_EQ(App::keeps_launch_screen("screenshot") + App::keeps_launch_screen("art_reference") +
                App::keeps_launch_screen("element_preview") + App::keeps_launch_screen("design_inventory") +
                App::keeps_launch_screen("design_pick") + App::keeps_launch_screen("design_select") +
                App::keeps_launch_screen("design_pause"),
            7);
  // "branding" replaces a launch screen with its own, which stays.
  cmd("loading");
  step();
  QPointer<StartupScreen> first = app->launch_screen();
  cmd("branding");
  step(3);
  ASSERT_TRUE(app->launch_screen());
  EXPECT_NE(app->launch_screen(), first.data());
  EXPECT_FALSE(app->launch_screen()->loading);
  EXPECT_EQ(app->launch_screen()->preview_stage, "branding");
  // Five seconds on, the branding screen is still there, so it does not end by itself as an
  // ordinary launch would.
  step_seconds(5);
  EXPECT_TRUE(app->launch_screen());
}

TEST_F(Preview, DefaultsOfTheTable) {
  begin();
  // Starts from paused, so that the command without a "paused" value can be seen to change
  // something: a missing value counts as false.
  editor->set_preview_paused(true);
  cmd("design_pause");
  EXPECT_FALSE(editor->preview_paused());
  cmd("design_pause", {{"paused", true}});
  EXPECT_TRUE(editor->preview_paused());

  cmd("screen");
  step();
  EXPECT_EQ(top_kind(), "CustomizeScreen");
  cmd("screen", {{"screen", "rules"}});
  step();
  // Still two entries, the root and one screen. The second "screen" command took the place of the
  // first one's screen and did not pile up on it.
  EXPECT_EQ(app->stack().size(), 2u);
  EXPECT_EQ(top_kind(), "RulesScreen");

  cmd("customize");
  step();
  // Looked up again after each command, since the next one may put a new screen in place of this
  // one.
  auto* collections = qobject_cast<CollectionsScreen*>(app->top_screen());
  ASSERT_TRUE(collections);
  EXPECT_EQ(collections->active_category(), "dice");
  cmd("customize", {{"category", "board"}});
  step();
  collections = qobject_cast<CollectionsScreen*>(app->top_screen());
  ASSERT_TRUE(collections);
  EXPECT_EQ(collections->active_category(), "board");
  EXPECT_EQ(app->stack().size(), 2u);

  cmd("menu");
  step();
  // "menu" clears everything above the root, whatever the commands before it had opened.
  EXPECT_EQ(app->stack().size(), 1u);
}

TEST_F(Preview, EquipTakesTheSixSlotsOnlyAndToastsTheLabelElseTheId) {
  begin();
  struct Case {
    QJsonObject data;
    QString setting;  // the settings key written, "" for none
    QString id;
    QString toast;  // "" for none
  };
  // A missing id falls back to "classic", and a missing or empty label falls back to the id. A
  // slot outside the known ones, an empty slot and no slot at all leave both toasts and settings
  // alone.
  const std::vector<Case> cases = {
      {{{"slot", "piece"}, {"id", "gold"}, {"label", "Ouro"}}, "skin_piece", "gold", "A usar: Ouro"},
      {{{"slot", "piece"}, {"id", "gold2"}}, "skin_piece", "gold2", "A usar: gold2"},
      {{{"slot", "dice"}}, "skin_dice", "classic", "A usar: classic"},
      {{{"slot", "sounds"}, {"id", "s1"}, {"label", ""}}, "skin_sounds", "s1", "A usar: s1"},
      {{{"slot", "emoji"}, {"id", "party"}}, "", "", ""},
      {{{"slot", ""}, {"id", "gold"}}, "", "", ""},
      {{{"id", "gold"}}, "", "", ""},
  };
  for (const Case& c : cases) {
    // Toasts of earlier rows may still be shown, so each row compares with the count before its
    // own command and looks only at the last text.
    const int before = static_cast<int>(toasts().size());
    cmd("equip", c.data);
    const QStringList now = toasts();
    if (c.toast.isEmpty()) {
      EXPECT_EQ(now.size(), before) << c.data.value("slot").toString().toStdString();
    } else {
      ASSERT_EQ(now.size(), before + 1);
      EXPECT_EQ(now.last(), c.toast);
      EXPECT_EQ(settings->get_value(c.setting).toString(), c.id);
    }
  }
  EXPECT_EQ(settings->get_value("skin_emoji").toString(), QString());
}

TEST_F(Preview, ScreenshotSendsTheNextFrameUnnamedAndNothingWithoutAnImage) {
  begin();
  // No frame image has been set yet. The command must then post nothing at all, not an empty
  // picture.
  cmd("screenshot");
  step(3);
  EXPECT_TRUE(page.posted.empty());

  QImage frame(72, 128, QImage::Format_ARGB32);
  frame.fill(QColor(10, 200, 30));
  // The image is set before the command, which takes it when the next frame is drawn. The size 72
  // x 128 must come back unchanged in the message and in the PNG itself.
  tree.set_last_frame(frame);
  cmd("screenshot");
  EXPECT_TRUE(page.posted.empty());  // only once the next frame is drawn
  step(2);
  ASSERT_EQ(page.posted.size(), 1u);
  const QJsonObject shot = page.posted[0];
  EXPECT_EQ(shot.value("type").toString(), "zbk-screenshot");
  EXPECT_FALSE(shot.contains("name"));
  EXPECT_EQ(shot.value("width").toInt(), 72);
  EXPECT_EQ(shot.value("height").toInt(), 128);
  const QImage png = png_of(shot);
  EXPECT_EQ(png.size(), QSize(72, 128));
  // PNG is lossless, so the exact fill colour can be expected. A swap of the colour channels on
  // the way would show, because all three values differ.
  EXPECT_EQ(png.pixelColor(5, 5), QColor(10, 200, 30));
  // Only ever to the page's own origin.
  EXPECT_EQ(page.origins, QStringList{FakePage::ORIGIN});
}

TEST_F(Preview, ReferenceArtOnItsOwnCanvasThenTheCanvasGoes) {
  begin();
  cmd("art_reference");
  // The canvas exists as soon as the command returns. The picture is posted only after frames have
  // drawn it, and then the canvas is removed.
  ASSERT_TRUE(app->art_canvas());
  step();
  step();
  ASSERT_EQ(page.posted.size(), 1u);
  const QJsonObject logo = page.posted[0];
  // With no slot given, the logo is the picture that is made. The name carries the size, which
  // must match both the message and the decoded image.
  EXPECT_EQ(logo.value("name").toString(), "logo_1024x384.png");
  EXPECT_EQ(logo.value("width").toInt(), 1024);
  EXPECT_EQ(logo.value("height").toInt(), 384);
  const QImage art = png_of(logo);
  ASSERT_EQ(art.size(), QSize(1024, 384));
  EXPECT_TRUE(art.hasAlphaChannel());
  for (QPoint corner : {QPoint(0, 0), QPoint(1023, 0), QPoint(0, 383), QPoint(1023, 383)})
    EXPECT_EQ(art.pixelColor(corner).alpha(), 0);
  // The letters are drawn: something in the middle band is opaque.
  int opaque = 0;
  // Samples every fourth pixel of the middle row (384 / 2 = 192), 256 points in all. More than ten
  // must be fully opaque, which an empty transparent picture could not reach.
  for (int x = 0; x < 1024; x += 4) opaque += art.pixelColor(x, 192).alpha() == 255 ? 1 : 0;
  EXPECT_GT(opaque, 10);
  EXPECT_FALSE(app->art_canvas());

  cmd("art_reference", {{"slot", "background"}, {"screen", "menu"}});
  step(2);
  ASSERT_EQ(page.posted.size(), 2u);
  const QJsonObject back = page.posted[1];
  EXPECT_EQ(back.value("name").toString(), "fundo_1080x1920.png");
  const QImage bg = png_of(back);
  ASSERT_EQ(bg.size(), QSize(1080, 1920));
  // Unlike the logo with its transparent corners, the background must cover its canvas, so two
  // opposite corners and the centre are checked for full opacity.
  for (QPoint p : {QPoint(0, 0), QPoint(1079, 1919), QPoint(540, 960)}) EXPECT_EQ(bg.pixelColor(p).alpha(), 255);
  EXPECT_FALSE(app->art_canvas());
  // The canvas never joined the screen stack, nor stayed among the App's children.
  EXPECT_EQ(app->stack().size(), 1u);
  // One more frame, so that a removal put off to the end of a frame has been carried out before
  // the children are listed.
  step();
  for (rt::Node* c : app->children()) EXPECT_NE(c->kind(), "RenderTarget");
}

TEST_F(Preview, SoundTestRefusedOverAServerMatchAndClampedInTheLab) {
  begin();
  // A server match source on top is enough for the refusal, even without any match data. The match
  // must stay where it is, with only a toast added.
  app->start_game(std::make_unique<NetMatchSource>());
  step();
  ASSERT_TRUE(game());
  cmd("test_move", {{"cells", 5}});
  step();
  EXPECT_TRUE(toasts().contains("Termina a partida online antes de testar os sons."));
  EXPECT_EQ(app->stack().size(), 2u);
  ASSERT_TRUE(game());
  EXPECT_FALSE(game()->is_sound_lab());

  // Otherwise the lab, and one second later the move.
  app->home();
  step();
  cmd("test_move", {{"cells", 0}});
  step(3);
  ASSERT_TRUE(game());
  ASSERT_TRUE(game()->is_sound_lab());
  std::vector<QJsonArray> staged;
  // Collects each staged move. The game screen is the context object, so the connection ends
  // together with the screen.
  QObject::connect(game(), &GameScreen::lab_staged, game(),
                   [&](const QJsonArray& e, const QJsonObject&) { staged.push_back(e); });
  // Brackets the delay of one second: with the three frames already run, 0.8 s is still too early,
  // and another 0.3 s takes it past the mark.
  step_seconds(0.8);
  EXPECT_TRUE(staged.empty());
  step_seconds(0.3);
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].first().toObject().value("path").toArray().size(), 1);  // 0 clamped to 1
  // The first move has to finish playing before the next is sent, and is_idle() confirms that it
  // has.
  step_seconds(6);
  ASSERT_TRUE(game()->is_idle());

  // With the lab on top it goes on at once, 20 cells clamped to 12.
  cmd("test_move", {{"cells", 20}});
  // No frame is run between the command and this check, so with the lab already open the move is
  // staged within the command itself. The path holds one entry for each cell, so 20 cells become
  // 12 entries.
  ASSERT_EQ(staged.size(), 2u);
  EXPECT_EQ(staged[1].first().toObject().value("path").toArray().size(), 12);
}

// --- The debug table's demo scenes --------------------------------------------

TEST_F(Preview, RouteSetsThePositionAndTheDiceBeforeItsRoll) {
  begin();
  ASSERT_TRUE(app->debug_open("route"));
  ASSERT_TRUE(game());
  // The cast fails for any other kind of source, so it also shows that the demo plays on a local
  // match, whose dice can be set.
  auto* src = qobject_cast<LocalMatchSource*>(game()->source);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->player_count, 2);
  // Long enough for the scene to place the pieces and load the dice, but before its roll. Waiting
  // longer here would find the forced dice already used up.
  step_seconds(1.5);
  const GameState* st = src->get_state();
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->piece(0) && st->piece(1));
  EXPECT_EQ(st->piece(0)->state, ACTIVE);
  EXPECT_EQ(st->piece(0)->progress, 73);
  EXPECT_EQ(st->piece(1)->state, ACTIVE);
  EXPECT_EQ(st->piece(1)->progress, 30);
  // The forced values are a queue and are taken in order, so 4 must stand before 2. They are
  // copied to a vector only to compare them with a list.
  const std::deque<int>& forced = src->mm->dice().forced();
  EXPECT_EQ(std::vector<int>(forced.begin(), forced.end()), (std::vector<int>{4, 2}));
  // The roll through the real button takes the forced dice.
  step_seconds(0.6);
  // An empty queue shows that the roll used both prepared values and left none to affect later
  // throws.
  EXPECT_TRUE(src->mm->dice().forced().empty());
}

TEST_F(Preview, DemoKeysOpenTheirScenes) {
  begin();
  struct Case {
    QString key;
    QString kind;  // the top screen's class
    int players;   // of a match, else 0
  };
  // A count of 0 marks scenes that are not matches; their player check is skipped. The count is
  // taken from the running match state, not from the key, so "team" must really have four players.
  const std::vector<Case> cases = {
      {"route", "GameScreen", 2},      {"chatpick", "GameScreen", 2},     {"team", "GameScreen", 4},
      {"team_gift", "GameScreen", 4},  {"boardart", "GameScreen", 4},     {"emojis", "GameScreen", 4},
      {"gifts", "GameScreen", 4},      {"balloon", "GameScreen", 2},      {"chatbox", "GameScreen", 2},
      {"fx_capture", "GameScreen", 2}, {"fx_finish", "GameScreen", 2},    {"pool", "GameScreen", 2},
      {"gift", "GameScreen", 2},       {"face", "GameScreen", 2},         {"autotimer", "GameScreen", 2},
      {"zoom", "GameScreen", 2},       {"auto4", "GameScreen", 4},        {"auto2", "GameScreen", 2},
      {"game2", "GameScreen", 2},      {"countries", "ProfileScreen", 0}, {"pass", "PassScreen", 0},
      {"ai", "AISetupScreen", 0},      {"rules", "RulesScreen", 0},       {"shop", "ActivityScreen", 0},
  };
  for (const Case& c : cases) {
    // Each scene starts from the root, so the top screen found later was opened by this key and
    // not left over from the row before.
    app->home();
    step();
    ASSERT_TRUE(app->debug_open(c.key)) << c.key.toStdString();
    // Several scenes open their screen or act after a delay, so the check waits 1.5 s before it
    // looks at what is on top.
    step_seconds(1.5);
    EXPECT_EQ(top_kind(), c.kind) << c.key.toStdString();
    if (c.players) {
      ASSERT_TRUE(game()) << c.key.toStdString();
      ASSERT_TRUE(game()->source->get_state());
      EXPECT_EQ(static_cast<int>(game()->source->get_state()->players.size()), c.players) << c.key.toStdString();
    }
  }
  app->home();
  step();
  log.clear();
  // An unknown key is reported by the return value and opens nothing.
  EXPECT_FALSE(app->debug_open("no_such_scene"));
  EXPECT_EQ(app->stack().size(), 1u);
}

TEST_F(Preview, ScenesAfterTheirSteps) {
  begin();
  // "chatbox": three lines in order, then the chat panel.
  ASSERT_TRUE(app->debug_open("chatbox"));
  EXPECT_EQ(settings->get_value("anim_speed").toString(), "NORMAL");
  // The scene is checked at two moments: by about 1.3 s all three lines are in the log, and 0.35 s
  // later the panel is open. Changing the delays of the scene means changing these waits too.
  step_seconds(1.3);
  ASSERT_TRUE(game());
  QStringList lines;
  for (const ChatLogEntry& e : game()->_chat_log) lines << e.text;
  EXPECT_EQ(lines, (QStringList{"Olá a todos!", QString::fromUtf8("Boa sorte, vais precisar 😄"),
                                "Vamos lá ver quem ganha esta"}));
  // The first line comes from the other player and the second from this one, so the scene shows
  // both sides of a conversation.
  EXPECT_FALSE(game()->_chat_log[0].mine);
  EXPECT_TRUE(game()->_chat_log[1].mine);
  step_seconds(0.35);
  EXPECT_TRUE(game()->_chat_panel);

  // "chatpick": the counts of the emoji picker, its first button pressed, then a second emoji.
  app->home();
  step();
  log.clear();
  ASSERT_TRUE(app->debug_open("chatpick"));
  step_seconds(1.45);
  // The exact number of log lines matters, here and below: one so far, and three after the second
  // emoji. Any other log line in between would shift the indexes.
  ASSERT_EQ(log.size(), 1);
  ASSERT_TRUE(log[0].startsWith("CHATPICK buttons="));
  // "CHATPICK buttons=" is 17 characters long, so mid(17) is what follows it. Text that is not a
  // number gives 0 and fails the check.
  EXPECT_GT(log[0].mid(17).toInt(), 0);
  // Together with the 1.45 s before, the scene has now run for about 6.3 s, enough for the second
  // emoji and the closing count.
  step_seconds(4.85);
  ASSERT_EQ(log.size(), 3);
  EXPECT_EQ(log[1], "CHATPICK second bubble=1");
  EXPECT_TRUE(log[2].startsWith("CHATPICK overlay children="));

  // "team_gift": a team match; after 1.3 s the heart on card 2.
  app->home();
  step();
  ASSERT_TRUE(app->debug_open("team_gift"));
  step_seconds(1.35);
  ASSERT_TRUE(game());
  EXPECT_TRUE(game()->state->is_team_match());
  // value() returns a null card for a missing key, so this check must come before the gift is read
  // from it.
  ASSERT_TRUE(game()->cards.value(2));
  EXPECT_EQ(game()->cards.value(2)->gift, "heart");

  // "boardart" without its picture: one line, the classic board and dice.
  app->home();
  step();
  log.clear();
  ASSERT_TRUE(app->debug_open("boardart"));
  step();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith("[App] boardart: no picture at "));
  // The default passed here makes an unset skin read as "classic", so the check holds whether the
  // scene wrote the setting or left it alone.
  EXPECT_EQ(settings->get_value("skin_board").toString(QStringLiteral("classic")), "classic");
  ASSERT_TRUE(game());
}

TEST_F(Preview, BoardArtRegistersItsTwoTestSkins) {
  // Under this policy the catalogue offers no built-in item. The two test skins must be accepted
  // all the same, which is what the checks below show.
  catalogue.admin_only = true;
  begin();
  QImage art(256, 256, QImage::Format_ARGB32);
  art.fill(QColor(200, 40, 40));
  AppOptions o = options();
  // The App from begin() has the path of the missing picture. It is removed, and a frame is run,
  // before another App with the real path takes its place.
  app->queue_free();
  step();
  const QString path = dir.filePath("board_template.png");
  ASSERT_TRUE(art.save(path, "PNG"));
  o.screens.cosmetics = cosmetics.get();
  o.board_art_path = path;
  app = tree.root()->add_child(std::make_unique<App>(o));
  step();
  ASSERT_TRUE(app->debug_open("boardart"));
  step();
  EXPECT_EQ(settings->get_value("skin_board").toString(), "test_art");
  EXPECT_EQ(settings->get_value("skin_dice").toString(), "test_faces");
  // What the match draws: the equipped records, shown before any catalogue arrives.
  const skins::BoardSkin& board = cosmetics->board_record();
  EXPECT_EQ(board.id, "test_art");
  EXPECT_EQ(board.name, "Arte");
  // The pixel has the fill colour of the saved file, so the board draws the picture from disk and
  // not a built-in one.
  EXPECT_EQ(board.art.image.pixelColor(3, 3), QColor(200, 40, 40));
  const skins::DiceSkin& dice = cosmetics->dice_record();
  EXPECT_EQ(dice.id, "test_faces");
  EXPECT_EQ(dice.faces[0].image.size(), QSize(64, 64));
  // Compared through rgb() because QColor's equality also looks at the colour model: a colour made
  // from HSV differs from an RGB pixel even when both look the same.
  EXPECT_EQ(dice.faces[3].image.pixelColor(1, 1).rgb(), QColor::fromHsvF(0.5, 0.7, 0.95).rgb());
  ASSERT_TRUE(game());
  EXPECT_EQ(static_cast<int>(game()->state->players.size()), 4);
}

TEST_F(Preview, AutoplayRunsTheAppSixTimesFasterUntilTheMatchLeaves) {
  begin();
  ASSERT_TRUE(app->debug_open("auto4"));
  ASSERT_TRUE(game());
  EXPECT_TRUE(game()->autoplay);
  // The speed belongs to the clock of the whole tree, not to the match. It has to be put back when
  // the match leaves, or the menu would also run six times too fast.
  EXPECT_DOUBLE_EQ(tree.clock().time_scale(), 6.0);
  app->home();
  step(2);
  EXPECT_DOUBLE_EQ(tree.clock().time_scale(), 1.0);
}

TEST_F(Preview, LandscapeWidensTheViewBeforeItsMatch) {
  begin();
  ASSERT_TRUE(app->debug_open("landscape"));
  step();
  // The view is widened first, with no match yet on top. The match follows after a short wait, so
  // it is laid out in the wide view from its start.
  EXPECT_EQ(tree.viewport_size(), QSizeF(1600, 900));
  EXPECT_FALSE(game());
  step_seconds(0.35);
  ASSERT_TRUE(game());
  EXPECT_EQ(static_cast<int>(game()->state->players.size()), 4);
}

}  // namespace
}  // namespace zbk::test
