// The lobby look: the navigation bar's height rule and what its entries do,
// the mode card's title fit, redraw rate, pop and frosted glass, the bubbles'
// count, and where the menu art may show.
#include "kit/lobby_style.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include "runtime/box_container.h"
#include "runtime/canvas.h"
#include "screen_fixture.h"
#include "kit/remote_art.h"
#include "services/settings.h"
#include "kit/ambient_bubbles.h"
#include "kit/frosted_glass.h"
#include "kit/lobby_backdrop.h"
#include "kit/mode_card.h"
#include "kit/nav_button.h"
#include "kit/ui_kit.h"

namespace zbk::ui {
namespace {

using testing::Look;
using testing::RecordingShell;
using testing::ScreenStage;
using testing::TestScreen;

// Builds lobby widgets on a stage, steps frames, and compares sizes, draw counts, recorded shell
// calls or rendered pixels. Look, settings and menu art are process-wide, so a test installs them
// before building the widgets that read them and keeps them alive until those widgets are done.
// Configuration overrides may come later: the code under test picks them up when it is next asked.
// Layout sizes are read only after frames have run.
TEST(LobbyStyle, NavigationRowGrowsWithTheLargestIconScaleUpTo80More) {
  Look look;
  struct Case {
    const char* name;
    double scale;
    const char* icon;
    double plain, glass;
  };
  // Each unit of the largest scale above 1 adds 26 to a base of 88, or 80 in the glass bar. Scale
  // 2 gives 88 + 26 = 114; scale 4.5 would add 3.5 * 26 = 91, which is cut to 80, giving 168. One
  // smaller icon takes nothing off.
  const Case cases[] = {
      {"every icon at 1", 1.0, "nav_home", 88, 80},
      {"one icon smaller: the largest still 1", 0.5, "nav_shop", 88, 80},
      {"one icon at 2", 2.0, "nav_prizes", 114, 106},
      {"scale 4.5: the extra stops at 80", 4.5, "nav_friends", 168, 160},
  };
  // All cases share one configuration. The largest scale runs 1, 1, 2, 4.5 and never falls, so the
  // expected heights hold whether a new set replaces the earlier ones or adds to them.
  for (const Case& c : cases) {
    look.config->apply_override_set({{QStringLiteral("design.icon_layout.") + c.icon + "_scale", c.scale}}, "t", "t",
                                    "t");
    EXPECT_DOUBLE_EQ(LobbyStyle::nav_row_height(false), c.plain) << c.name;
    EXPECT_DOUBLE_EQ(LobbyStyle::nav_row_height(true), c.glass) << c.name;
  }
}

// Flat has no nav_bar node and entries 88 high; candy has the node and entries 80 high. The
// caption passed in must match an entry's text exactly for it to be active.
TEST(LobbyStyle, BottomNavBuildsFiveEntriesAsTallAsTheRowInTheGlassBar) {
  for (const char* material : {"flat", "candy"}) {
    Look look(QString::fromLatin1(material));
    ScreenStage stage;
    auto* screen = stage.put(std::make_unique<TestScreen>(QStringLiteral("MainMenu")));
    rt::BoxContainer* outer = LobbyStyle::frame(screen);
    rt::BoxContainer* row = LobbyStyle::bottom_nav(screen, outer, QStringLiteral("Início"));
    stage.frames(2);
    const bool glass = QString::fromLatin1(material) != QLatin1String("flat");
    EXPECT_EQ(static_cast<bool>(screen->find_child(QStringLiteral("nav_bar"))), glass) << material;
    ASSERT_EQ(row->child_count(), 5) << material;
    for (rt::Node* n : row->children()) {
      auto* b = qobject_cast<NavButton*>(n);
      ASSERT_TRUE(b);
      EXPECT_DOUBLE_EQ(b->size().height(), glass ? 80 : 88) << material;
      EXPECT_EQ(b->active, b->caption == QStringLiteral("Início")) << material;
      EXPECT_EQ(b->get_meta(QStringLiteral("design_role")).toString(), QStringLiteral("navigation"));
    }
  }
}

// A shell that can make the screens of some entries.
struct NavShell : RecordingShell {
  // Registers a factory for each name. The inner lambda copies the name, because it can be called
  // after the loop variable has gone.
  explicit NavShell(const QStringList& makeable) {
    for (const QString& name : makeable) {
      register_screen(name, [name] {
        auto s = std::make_unique<rt::Control>();
        s->set_name(name);
        return s;
      });
    }
  }
};

// Compares the whole call log, so order, omissions and extras all count. Home needs no registered
// screen; the other entries leave a call only if the shell has a factory for their caption, as the
// last case shows with "Amigos" alone.
TEST(LobbyStyle, EntriesGoHomeOrNavigateAndTheSelectedOneDoesNothing) {
  Look look;
  struct Case {
    const char* name;
    QString selected;
    QStringList makeable;
    QStringList calls;  // after pressing every entry in bar order
  };
  const QStringList all = {"Loja", "Coleções", "Amigos", "Prémios"};
  const Case cases[] = {
      {"a screen outside the bar (\"Liga\")",
       "Liga",
       all,
       {"home", "navigate Loja", "navigate Coleções", "navigate Amigos", "navigate Prémios"}},
      {"nothing selected",
       "",
       all,
       {"home", "navigate Loja", "navigate Coleções", "navigate Amigos", "navigate Prémios"}},
      {"on the shop", "Loja", all, {"home", "navigate Coleções", "navigate Amigos", "navigate Prémios"}},
      {"at home", "Início", all, {"navigate Loja", "navigate Coleções", "navigate Amigos", "navigate Prémios"}},
      {"screens not made yet do nothing", "Início", {"Amigos"}, {"navigate Amigos"}},
  };
  for (const Case& c : cases) {
    ScreenStage stage;
    NavShell shell(c.makeable);
    auto* screen = stage.put(std::make_unique<TestScreen>(QStringLiteral("MainMenu")));
    screen->app = &shell;
    rt::BoxContainer* outer = LobbyStyle::frame(screen);
    rt::BoxContainer* row = LobbyStyle::bottom_nav(screen, outer, c.selected);
    stage.frames(2);
    int active = 0;
    for (rt::Node* n : row->children()) active += qobject_cast<NavButton*>(n)->active;
    // "Liga" is no caption of the bar and an empty selection matches nothing, so neither lights an
    // entry. The ?: applies to the whole || expression.
    EXPECT_EQ(active, c.selected == QLatin1String("Liga") || c.selected.isEmpty() ? 0 : 1) << c.name;
    for (rt::Node* n : row->children()) stage.press(qobject_cast<rt::Control*>(n));
    EXPECT_EQ(shell.calls, c.calls) << c.name;
  }
}

TEST(ModeCard, LongTitleShrinksToOneLine) {
  Look look;
  ScreenStage stage;
  auto* card = stage.put(std::make_unique<ModeCard>(QStringLiteral("Treino"), QStringLiteral("Offline"), 4));
  card->set_size(QSizeF(320, 380));
  stage.frames(1);
  const ModeCard::Look short_title = card->look();
  EXPECT_EQ(short_title.title_size, 30);
  card->title = QStringLiteral("Campeonato Internacional de Verão");
  const ModeCard::Look long_title = card->look();
  EXPECT_LT(long_title.title_size, 30);
  // The room for text is the card's width less halo and padding on both sides. The checks below
  // bracket the size: it fits, and one more does not, so shrinking too far fails too.
  const double room = 320 - 2 * ModeCard::HALO - 2 * long_title.padding;
  EXPECT_LE(rt::Canvas::string_size(UIKit::title_font(), card->title, long_title.title_size).width(), room);
  EXPECT_GT(rt::Canvas::string_size(UIKit::title_font(), card->title, long_title.title_size + 1).width(), room)
      << "the largest size that fits";
}

TEST(ModeCard, OptionsHideTheDiceOrTheCountAndAreDeclared) {
  Look look;
  ScreenStage stage;
  auto* card = stage.put(std::make_unique<ModeCard>(QStringLiteral("Treino"), QString(), 4));
  // The 4 given to the constructor becomes part of the key, so each mode has its own options.
  EXPECT_EQ(card->option_key(QStringLiteral("show_dice")), QStringLiteral("design.menu_mode4.show_dice"));
  EXPECT_TRUE(card->look().dice);
  EXPECT_TRUE(card->look().number);
  look.config->apply_override_set({{"design.menu_mode4.show_dice", false}}, "t", "t", "t");
  EXPECT_FALSE(card->look().dice);
  EXPECT_TRUE(card->look().number);
  look.config->apply_override_set({{"design.menu_mode4.show_icon", false}}, "t", "t", "t");
  EXPECT_FALSE(card->look().number);
  // Declared as families of their own, ahead of the role keys of the same
  // names ("design.*.title" is a colour, a card's title is text).
  struct Option {
    const char* name;
    const char* type;
  };
  const Option options[] = {{"image_scale", "float"}, {"show_icon", "bool"},     {"show_dice", "bool"},
                            {"show_number", "bool"},  {"number_color", "color"}, {"title", "string"},
                            {"subtitle", "string"}};
  // The schema is asked about mode 2 while the card is mode 4, so the options must be declared for
  // the whole family.
  for (const Option& o : options) {
    const QJsonObject field = look.config->schema().field(QStringLiteral("design.menu_mode2.") + o.name);
    EXPECT_EQ(field.value("type").toString(), QString::fromLatin1(o.type)) << o.name;
  }
  look.config->apply_override_set({{"design.menu_mode4.title", "Jogo rápido"}}, "t", "t", "t");
  EXPECT_EQ(card->look().title, QStringLiteral("Jogo rápido"));
}

// One second of 120 frames may cause 28 to 30 draws, about one in four frames. Without the lower
// bound, a card that stopped animating would pass.
TEST(ModeCard, RedrawsAtMost30TimesInASecondOf120Frames) {
  Look look;
  ScreenStage stage;
  auto* card = stage.put(std::make_unique<ModeCard>(QStringLiteral("Online"), QString(), 0));
  card->set_size(QSizeF(320, 380));
  stage.frames(4, 1.0 / 120);
  const int before = card->draw_count();
  stage.frames(120, 1.0 / 120);
  const int drawn = card->draw_count() - before;
  EXPECT_LE(drawn, 30);
  EXPECT_GE(drawn, 28) << "and still animates";
  const double start = ModeCard::clock_start(QStringLiteral("Online"));
  // The 124 steps are the 4 warm-up frames plus the 120 counted ones, with 1/60 s expected on top.
  // Limiting the redraws must not slow the animation's time.
  EXPECT_NEAR(card->clock(), start + 1.0 / 60 + 124.0 / 120, 1e-6) << "the clock advances every frame";
  card->hide();
  stage.frames(1);
  const int hidden_before = card->draw_count();
  stage.frames(60);
  EXPECT_EQ(card->draw_count(), hidden_before) << "nothing while hidden";
}

// The remainder is at most 996, so starts lie between 0 and 996 / 160 = 6.225. Titles with
// different remainders do not animate in step.
TEST(ModeCard, ClockStartsFromTheTitleHash) {
  // djb2 of "A": 5381 * 33 + 65 = 177638; mod 997 = 172.
  EXPECT_DOUBLE_EQ(ModeCard::clock_start(QStringLiteral("A")), 172 / 160.0);
  EXPECT_NE(ModeCard::clock_start(QStringLiteral("Treino")), ModeCard::clock_start(QStringLiteral("Online")));
}

TEST(ModeCard, ANewPressRestartsThePop) {
  Look look;
  ScreenStage stage;
  auto* card = stage.put(std::make_unique<ModeCard>(QStringLiteral("Treino"), QString(), 2));
  card->set_size(QSizeF(320, 380));
  stage.frames(1);
  // Taken before the pop. The card scales around its centre, (320 / 2, 380 / 2), so this point
  // stays inside it at any scale.
  const QPointF at = card->global_rect().center();
  stage.tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
  stage.frames(3);
  EXPECT_LT(card->scale().width(), 1.0);
  EXPECT_EQ(card->pivot_offset(), QPointF(160, 190));
  stage.tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
  stage.frames(8);  // well into the way back
  // The scale on the way back up is the reference: if the second press were ignored, the card
  // would be larger than this two frames later.
  const double mid = card->scale().width();
  stage.tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
  stage.frames(2);
  EXPECT_LT(card->scale().width(), mid) << "the new pop goes down again at once";
  stage.tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
  stage.frames(40);
  EXPECT_FALSE(card->popping());
  EXPECT_DOUBLE_EQ(card->scale().width(), 1.0);
}

TEST(FrostedGlass, RendersWhatLiesBehindOnlyWhenItChanged) {
  Look look;
  ScreenStage stage;
  auto* screen = stage.put(std::make_unique<TestScreen>(QStringLiteral("MainMenu")));
  rt::BoxContainer* outer = LobbyStyle::frame(screen);
  rt::BoxContainer* body = LobbyStyle::scroll_body(screen, outer);
  auto* card = body->add_child(std::make_unique<ModeCard>(QStringLiteral("Treino"), QString(), 4));
  card->set_custom_minimum_size(QSizeF(0, 380));
  stage.frames(3);
  FrostedGlass* glass = card->glass();
  const int first = glass->renders();
  EXPECT_GE(first, 1);
  EXPECT_EQ(glass->picture().width(), static_cast<int>(std::ceil(glass->size().width() * FrostedGlass::SCALE)));
  stage.frames(30);
  EXPECT_EQ(glass->renders(), first) << "nothing behind changed";
  // LobbyStyle::frame() puts the backdrop first among the screen's children, behind the card.
  // Redrawing it once must cause exactly one new rendering of the glass, even over two frames.
  auto* backdrop = qobject_cast<LobbyBackdrop*>(screen->child(0));
  ASSERT_TRUE(backdrop);
  backdrop->queue_redraw();
  stage.frames(2);
  EXPECT_EQ(glass->renders(), first + 1) << "the backdrop drew again";
  EXPECT_NEAR(glass->self_modulate().alphaF(), FrostedGlass::OPACITY, 1e-4);
}

// Installs low-quality settings for its lifetime. The destructor clears the instance before the
// members go, and settings, declared after dir, is destroyed before the folder is removed.
class LowQuality {
 public:
  LowQuality() {
    SettingsOptions o;
    o.folder = dir.path();
    settings = std::make_unique<Settings>(o);
    settings->set_value(QStringLiteral("effects_quality"), QStringLiteral("LOW"));
    Settings::set_instance(settings.get());
  }
  ~LowQuality() { Settings::set_instance(nullptr); }
  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
};

// The number of bubbles is fixed at construction: 6 for LOW, 11 for MEDIUM, 16 for HIGH. Later
// quality changes affect new objects only.
TEST(AmbientBubbles, CountFollowsTheQualityOnceAndRandomnessIsInjected) {
  LowQuality low;
  // Each call makes its own generator, so a and b draw equal sequences independently. The shared
  // pointer lets copies of the callable continue one sequence instead of restarting it.
  auto seeded = [](quint32 seed) {
    auto gen = std::make_shared<QRandomGenerator>(seed);
    return AmbientBubbles::Random([gen] { return gen->generateDouble(); });
  };
  AmbientBubbles a(seeded(5)), b(seeded(5));
  EXPECT_EQ(a.bubbles().size(), 6u);
  for (size_t i = 0; i < a.bubbles().size(); ++i) {
    EXPECT_EQ(a.bubbles()[i].x, b.bubbles()[i].x);
    EXPECT_GE(a.bubbles()[i].period, 9);
    EXPECT_LE(a.bubbles()[i].period, 16);
    EXPECT_GE(a.bubbles()[i].radius, 3);
    EXPECT_LE(a.bubbles()[i].radius, 9);
  }
  low.settings->set_value(QStringLiteral("effects_quality"), QStringLiteral("HIGH"));
  EXPECT_EQ(a.bubbles().size(), 6u) << "made bubbles keep their number";
  EXPECT_EQ(AmbientBubbles(seeded(1)).bubbles().size(), 16u);
  low.settings->set_value(QStringLiteral("effects_quality"), QStringLiteral("MEDIUM"));
  EXPECT_EQ(AmbientBubbles(seeded(1)).bubbles().size(), 11u);
}

// The marked layer is an ancestor of the column; the holder has none, so the last call returns
// null. The layer starts with a plain control at 0 and the column's wrapper at 1. The bubbles take
// 1 and push the wrapper to 2, between the two in drawing order.
TEST(AmbientBubbles, UnderModalGoesJustBehindTheDialogContent) {
  Look look;
  ScreenStage stage;
  auto* layer = stage.holder()->add_child(std::make_unique<rt::Control>());
  layer->set_meta(QStringLiteral("design_modal"), true);
  layer->add_child(std::make_unique<rt::Control>());
  auto* column = layer->add_child(std::make_unique<rt::Control>())->add_child(std::make_unique<rt::Control>());
  AmbientBubbles* bubbles = AmbientBubbles::under_modal(column);
  ASSERT_TRUE(bubbles);
  EXPECT_EQ(bubbles->parent(), layer);
  EXPECT_EQ(bubbles->index_in_parent(), 1) << "before the child that holds the column";
  EXPECT_EQ(bubbles->mouse_filter(), rt::Control::MouseFilter::IGNORE);
  EXPECT_FALSE(AmbientBubbles::under_modal(stage.holder()));
}

// Owned menu art: one red picture.
class RedArt : public RemoteArt {
 public:
  QJsonObject latest(const QString& category) const override {
    return category == QLatin1String("MENU_BACKGROUND") ? QJsonObject{{"id", "menu_1"}} : QJsonObject();
  }
  QImage main_image(const QJsonObject&, const QString&) override {
    ++asked;
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return img;
  }
  int asked = 0;
};

TEST(LobbyBackdrop, MenuArtShowsExceptOnTheShopRewardsAndClubs) {
  Look look;
  RedArt art;
  RemoteArt::set_instance(&art);
  struct Case {
    const char* screen;
    bool art;
  };
  const Case cases[] = {{"menu", true}, {"profile", true}, {"shop", false}, {"rewards", false}, {"clubs", false}};
  for (const Case& c : cases) {
    ScreenStage stage(QSizeF(200, 200));
    auto backdrop = std::make_unique<LobbyBackdrop>();
    backdrop->design_screen = QString::fromLatin1(c.screen);
    stage.put(std::move(backdrop));
    const QImage frame = stage.tree.render_image(nullptr, Qt::black);
    // Strong red with weak blue tells the picture from the plain blend, whose red stays below 80
    // in the last check.
    const QColor probe = frame.pixelColor(100, 20);
    EXPECT_EQ(probe.red() > 200 && probe.blue() < 60, c.art) << c.screen;
  }
  // Cleared before art leaves scope and before the plain backdrop is drawn. The EXPECTs above do
  // not return early, so a failed case still gets here.
  RemoteArt::set_instance(nullptr);
  ScreenStage stage(QSizeF(200, 200));
  stage.put(std::make_unique<LobbyBackdrop>());
  const QColor plain = stage.tree.render_image(nullptr, Qt::black).pixelColor(100, 20);
  EXPECT_LT(plain.red(), 80) << "nothing owned: the blend alone";
}

}  // namespace
}  // namespace zbk::ui
