// The widget factories: roles and metadata, the uniform sizes, which colours
// take which styles under which look, the segmented control in both forms,
// the link bar, the toggle's shared images, the theme rows and where the tap
// feedback plays.
#include "kit/ui_kit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit_fixture.h"
#include "runtime/color.h"
#include "runtime/style_box_empty.h"
#include "runtime/style_box_texture.h"
#include "kit/premium.h"

namespace zbk::ui {
namespace {

using rt::InputEvent;
using rt::SIDE_BOTTOM;
using rt::SIDE_LEFT;
using rt::SIDE_TOP;

// A screen 800 wide under the kit's theme holding widgets at its top, laid out.
struct Stage {
  // The tree owns the screen and the widgets hung under it, so the raw pointers handed out here
  // are valid only while the Stage lives.
  rt::SceneTree tree;
  rt::Control* screen;
  Stage() {
    tree.set_viewport_size(QSizeF(800, 600));
    screen = tree.root()->add_child(std::make_unique<rt::Control>());
    screen->set_theme(UIKit::theme());
  }
  template <class T>
  T* put(std::unique_ptr<T> w, double width = 760) {
    // add_child takes ownership and hands back the raw pointer. The minimum height is read after
    // that, once the widget hangs under the themed screen. Each widget lands on the same spot, so
    // a later one put on the same stage overlaps an earlier one.
    T* raw = screen->add_child(std::move(w));
    raw->set_position(QPointF(20, 20));
    raw->set_size(QSizeF(width, raw->combined_minimum_size().height()));
    // One step lays the widget out, so that the global rectangle tap() aims at is current.
    tree.step(1.0 / 60);
    return raw;
  }
  // Sends a press and a release at the widget's centre through the tree rather than calling the
  // widget, so whatever the tree finds at that point receives the tap. Lay the widget out first,
  // or the centre is stale.
  void tap(rt::Control* c) {
    const QPointF at = c->global_rect().center();
    tree.dispatch_input(InputEvent::mouse_button(at, true));
    tree.dispatch_input(InputEvent::mouse_button(at, false));
    tree.step(1.0 / 60);
  }
};

// A missing box reads as "none", so a failed comparison prints a word instead of dereferencing
// null. It also keeps "no box at all" apart from a real StyleBoxEmpty.
const char* box_kind(const rt::StyleBoxRef& b) {
  return b ? b->kind() : "none";
}

TEST(UIKit, CloseGlyphsMakeCloseButtons) {
  struct Case {
    const char* text;
    bool close;
  };
  // Surrounding blanks are ignored, either case of the letter counts, and so do the two cross
  // glyphs. The whole remaining text must be one glyph: "XX" and "X X" stay ordinary buttons, as
  // does an empty text.
  const Case cases[] = {{"X", true},   {"  X  ", true},   {"x", true},    {"×", true}, {" ✕", true},
                        {"XX", false}, {"Fechar", false}, {"X X", false}, {"", false}};
  testing::Look look;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto b = UIKit::button(QString::fromUtf8(c.text));
    EXPECT_EQ(b->get_meta("design_role").toString(), c.close ? "close_button" : "buttons");
    // An unset meta and one holding an empty string both read as "" here, so ordinary buttons may
    // have either.
    EXPECT_EQ(b->get_meta("design_element").toString(), c.close ? "close_button" : "");
  }
}

TEST(UIKit, UniformLookKeepsTextedButtonsToThreeSizes) {
  struct Case {
    const char* name;
    bool uniform;
    const char* text;
    const char* icon;
    // The height and font size asked of the factory; the two want_ fields are what the finished
    // button must report.
    int height, font_size;
    int want_height, want_font;
  };
  // The height alone picks the size: from 88 up gives 84 with font 30, from 60 to 87 gives 68 with
  // font 24, and below 60 gives 54 with font 20. The requested font has no say: 88 with font 40
  // comes out at 30, and 59 with font 30 comes out at 20.
  const Case cases[] = {
      {"default 92 is large", true, "JOGAR", "", 92, 32, 84, 30},
      {"88 is large", true, "OK", "", 88, 40, 84, 30},
      {"87 is medium", true, "OK", "", 87, 30, 68, 24},
      {"80 is medium", true, "OK", "", 80, 30, 68, 24},
      {"60 is medium", true, "OK", "", 60, 18, 68, 24},
      {"59 is small", true, "OK", "", 59, 30, 54, 20},
      {"icon-only keeps its size", true, "", "back", 68, 24, 68, 24},
      {"blank text counts as none", true, "   ", "back", 100, 40, 100, 40},
      {"outside the uniform look", false, "OK", "", 80, 30, 80, 30},
  };
  testing::Look look("luxury");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The look is set before the button is made because the factory settles size and font while
    // building. Only the last row turns the uniform flag off, and its 80 and 30 come through
    // untouched.
    look.set("luxury", c.uniform);
    auto b = UIKit::button(c.text, UIKit::GOLD, c.height, c.font_size, c.icon);
    EXPECT_EQ(b->custom_minimum_size(), QSizeF(0, c.want_height));
    EXPECT_EQ(b->theme_font_size(), c.want_font);
  }
}

TEST(UIKit, ButtonStylesFollowTheColourAndTheLook) {
  struct Case {
    const char* material;
    QColor color;
    const char* normal_kind;
    bool gloss;
  };
  // Gold and green get a texture even in the flat look and carry no gloss. Red and blue get a
  // plain flat box there, red gets a texture under the other two looks, and both are glossy
  // wherever they appear.
  const Case cases[] = {
      {"flat", UIKit::GOLD, "StyleBoxTexture", false},   {"flat", UIKit::GREEN, "StyleBoxTexture", false},
      {"flat", UIKit::RED, "StyleBoxFlat", true},        {"flat", UIKit::BLUE, "StyleBoxFlat", true},
      {"candy", UIKit::RED, "StyleBoxTexture", true},    {"luxury", UIKit::RED, "StyleBoxTexture", true},
      {"luxury", UIKit::GOLD, "StyleBoxTexture", false},
  };
  testing::Look look;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.material) + " " + rt::color_text(c.color).toStdString());
    look.set(c.material);
    auto b = UIKit::button("JOGAR", c.color);
    EXPECT_STREQ(box_kind(b->theme_stylebox("normal")), c.normal_kind);
    EXPECT_EQ(b->gloss(), c.gloss);
    // The meta keeps the colour as it was asked for, even where the button is drawn as dark glass
    // and the colour can't be read back from its style.
    EXPECT_EQ(b->get_meta("premium_color").value<QColor>(), c.color);
    if (rt::is_primary(c.color)) {
      // Primary colours get the dark glass: a square texture.
      auto glass = std::dynamic_pointer_cast<rt::StyleBoxTexture>(b->theme_stylebox("normal"));
      // A failed cast gives null, and the assertion leaves the test before the next line would
      // dereference it. The remaining cases then don't run.
      ASSERT_TRUE(glass);
      EXPECT_EQ(glass->texture.width(), glass->texture.height());
      EXPECT_EQ(b->theme_color("font_color"), UIKit::TEXT);
    }
  }
}

TEST(UIKit, FlatButtonsStandOnALipThatShrinksWhenPressed) {
  testing::Look look("flat");
  auto b = UIKit::button("SAIR", UIKit::RED);
  auto normal = std::dynamic_pointer_cast<rt::StyleBoxFlat>(b->theme_stylebox("normal"));
  auto hover = std::dynamic_pointer_cast<rt::StyleBoxFlat>(b->theme_stylebox("hover"));
  auto pressed = std::dynamic_pointer_cast<rt::StyleBoxFlat>(b->theme_stylebox("pressed"));
  // The three states must all be flat boxes before any field is read. This holds because red is
  // not a primary colour and the look is flat.
  ASSERT_TRUE(normal && hover && pressed);
  // The lip is the bottom border alone. Pressing cuts it from 7 to 2 and removes the shadow, so
  // the button seems to sink by 5.
  EXPECT_EQ(normal->border_width[SIDE_BOTTOM], 7);
  EXPECT_EQ(normal->border_width[SIDE_TOP], 0);
  EXPECT_EQ(pressed->border_width[SIDE_BOTTOM], 2);
  EXPECT_EQ(normal->corner_radius[0], 24);
  EXPECT_EQ(normal->shadow_size, 6);
  EXPECT_EQ(hover->shadow_size, 6);
  EXPECT_EQ(pressed->shadow_size, 0);
  // Comparing QColor with == tests exact 16-bit channels, so computed shades are compared by their
  // text form here, while fixed constants are compared directly.
  EXPECT_EQ(rt::color_text(normal->border_color), rt::color_text(rt::darkened(UIKit::RED, 0.35)));
  EXPECT_EQ(rt::color_text(hover->bg_color), rt::color_text(rt::lightened(UIKit::RED, 0.07)));
  // Light fills take dark text, dark fills light text.
  EXPECT_EQ(UIKit::button("A", UIKit::BLUE)->theme_color("font_color"), UIKit::INK);
  EXPECT_EQ(UIKit::button("A", UIKit::RED)->theme_color("font_color"), UIKit::TEXT);
  // The look changes what the same colour yields: blue took dark ink in the flat look and takes a
  // warm light text in this one.
  look.set("luxury");
  EXPECT_EQ(UIKit::button("A", UIKit::BLUE)->theme_color("font_color"), QColor(0xff, 0xf4, 0xdc));
}

TEST(UIKit, SegmentedFontSizesByOptionCountInBothForms) {
  struct Case {
    const char* material;
    int options;
    int font_size;
  };
  // The font drops one step at the fourth option: 28 to 24 in the flat look, 26 to 22 in the
  // others. A fifth option shrinks it no further.
  const Case cases[] = {{"flat", 2, 28},   {"flat", 3, 28},   {"flat", 4, 24},
                        {"luxury", 3, 26}, {"luxury", 4, 22}, {"candy", 5, 22}};
  testing::Look look;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.material) + " " + std::to_string(c.options));
    look.set(c.material);
    QStringList options;
    QVariantList values;
    for (int i = 0; i < c.options; ++i) {
      options << QString("Op %1").arg(i);
      values << i;
    }
    // The current value 1 matches the second option, since the values are simply 0, 1, 2 and so
    // on. No callback is needed because nothing gets tapped.
    auto row = UIKit::segmented(options, values, 1, nullptr);
    const bool strip = dynamic_cast<TabStrip*>(row.get()) != nullptr;
    EXPECT_EQ(strip, QString(c.material) != "flat");
    // The row may hold nothing but the option buttons. The checks below rely on that, as they take
    // a child's index for the number of its option.
    ASSERT_EQ(row->child_count(), c.options);
    for (rt::Node* n : row->children()) {
      auto* b = qobject_cast<rt::Button*>(n);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->theme_font_size(), c.font_size);
      EXPECT_EQ(b->is_pressed(), b->index_in_parent() == 1);
      EXPECT_TRUE(b->clip_text());
    }
  }
}

TEST(UIKit, SegmentedPicksInBothForms) {
  for (const char* material : {"flat", "luxury"}) {
    SCOPED_TRACE(material);
    // The look is in place before the stage and the row are built, because the factory chooses
    // between the strip and the plain row at that moment. Being declared first, it also outlives
    // the stage.
    testing::Look look(material);
    testing::Taps taps;
    Stage stage;
    QVariantList picked;
    auto* row = stage.put(UIKit::segmented({"Auto", "Baixa", "Média", "Alta"}, {"AUTO", "LOW", "MEDIUM", "HIGH"},
                                           "NONE", [&](const QVariant& v) { picked << v; }));
    auto button = [&](int i) { return qobject_cast<rt::Button*>(row->child(i)); };
    // A current value that matches nothing starts with nothing chosen.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(button(i)->is_pressed());
    stage.tap(button(2));
    stage.tap(button(0));
    // Pressing the chosen one again reports it again and keeps it chosen.
    stage.tap(button(0));
    // The callback receives the option's value, not its label: tapping the third button, labelled
    // "Média", reports "MEDIUM".
    EXPECT_EQ(picked, QVariantList({"MEDIUM", "AUTO", "AUTO"}));
    // Three taps give three sounds. Releasing the third button when the first is chosen adds none,
    // nor does building the row.
    EXPECT_EQ(taps.count, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(button(i)->is_pressed(), i == 0) << i;
    // One test body serves both forms; the cast tells which one the factory returned, and the
    // strip shows its choice by style boxes where the plain row uses tints.
    if (auto* strip = dynamic_cast<TabStrip*>(row)) {
      // The strip restyled: the chosen tab wears the active glass, the others nothing.
      EXPECT_STREQ(box_kind(strip->tabs[0]->theme_stylebox("normal")), "StyleBoxTexture");
      EXPECT_STREQ(box_kind(strip->tabs[2]->theme_stylebox("normal")), "StyleBoxEmpty");
      EXPECT_EQ(strip->tabs[0]->theme_color("font_color"), QColor(Qt::white));
    } else {
      // The uniform look tints the segments that are not chosen.
      EXPECT_EQ(button(0)->modulate(), QColor(Qt::white));
      EXPECT_EQ(rt::color_text(button(2)->modulate()), rt::color_text(rt::rgba(0.7, 0.65, 0.75)));
      EXPECT_EQ(button(1)->get_meta("design_role").toString(), "tabs");
      EXPECT_EQ(button(0)->theme_color("font_pressed_color"), UIKit::INK);
    }
  }
}

TEST(UIKit, LinkBarTabsAreNeverActive) {
  testing::Look look("luxury");
  testing::Taps taps;
  Stage stage;
  QStringList opened;
  auto* bar = stage.put(UIKit::link_bar(
      {{"LIGA", "menu_league", [&] { opened << "liga"; }}, {"CLUBES", "menu_clubs", [&] { opened << "clubes"; }}}));
  EXPECT_TRUE(bar->dividers);
  EXPECT_EQ(bar->custom_minimum_size().height(), 68);
  // Tapping the same link twice must open it twice. A link has no chosen state that could swallow
  // the second tap.
  stage.tap(bar->tabs[1]);
  stage.tap(bar->tabs[1]);
  EXPECT_EQ(opened, QStringList({"clubes", "clubes"}));
  EXPECT_EQ(taps.count, 2);
  for (IconButton* tab : bar->tabs) {
    EXPECT_FALSE(tab->toggle_mode());
    EXPECT_FALSE(tab->is_pressed());
    // Each state needs an empty box of its own. The kit's theme gives Button a texture for
    // "normal", so a tab without this override would fall back to the gold button style.
    for (const char* state : {"normal", "hover", "pressed", "hover_pressed", "disabled"})
      EXPECT_STREQ(box_kind(tab->theme_stylebox(state)), "StyleBoxEmpty") << state;
    EXPECT_EQ(tab->icon_color(), UIKit::GOLD);
    EXPECT_EQ(tab->get_meta("premium_fixed").toBool(), true);
    EXPECT_EQ(tab->get_meta("design_role").toString(), "tabs");
  }
  EXPECT_EQ(bar->tabs[0]->icon_name(), "menu_league");
}

TEST(UIKit, TabStripActiveStyleStandsOnTheLip) {
  testing::Look look("luxury");
  // The strip is built on its own, outside a tree, and owns the tabs it returns, so both pointers
  // die with it.
  TabStrip strip;
  IconButton* a = strip.add_tab("A", QString(), 24);
  IconButton* b = strip.add_tab("B", QString(), 24);
  a->set_toggle_mode(true);
  b->set_toggle_mode(true);
  // This changes the state without emitting the signal, so nothing restyles the tabs by itself and
  // refresh() has to be called before the styles are read.
  a->set_pressed_no_signal(true);
  strip.refresh();
  const rt::StyleBoxRef active = a->theme_stylebox("normal");
  // The margins are uneven on purpose: 4 above and 12 below move the middle of the content up by
  // (12 - 4) / 2 = 4, clear of the lip.
  EXPECT_EQ(active->content_margin(SIDE_TOP), 4);
  EXPECT_EQ(active->content_margin(SIDE_BOTTOM), 12);
  EXPECT_EQ(active->content_margin(SIDE_LEFT), 10);
  EXPECT_EQ(b->theme_stylebox("normal")->content_margin(SIDE_LEFT), 8);
  EXPECT_EQ(rt::color_text(b->theme_color("font_hover_color")), rt::color_text(rt::rgba(1, 0.96, 0.88, 0.82)));
  EXPECT_EQ(a->theme_font_size(), 24);
  // value(0) gives an empty string when the font names no family, so the check fails cleanly where
  // indexing would be out of range.
  EXPECT_EQ(a->theme_font("font").families().value(0), QString(UIKit::BODY_FAMILY));
}

TEST(UIKit, TapFeedbackPlaysWhereItShould) {
  testing::Look look("flat");
  // One counter runs through the three blocks, so the expected numbers are running totals: 1 after
  // the button, 3 after the toggle, and still 3 at the end.
  testing::Taps taps;
  {
    Stage stage;
    auto* b = stage.put(UIKit::button("JOGAR"));
    stage.tap(b);
    EXPECT_EQ(taps.count, 1) << "a button press";
  }
  {
    Stage stage;
    auto* t = stage.put(UIKit::toggle("Som", false));
    stage.tap(t);
    EXPECT_TRUE(t->is_pressed());
    t->set_pressed(false);  // a change made by code plays too
    // The tap adds one and the change by code another, on top of the button's one.
    EXPECT_EQ(taps.count, 3);
  }
  {
    Stage stage;
    auto* strip = stage.put(std::make_unique<TabStrip>());
    IconButton* tab = strip->add_tab("A", QString(), 22);
    // The tab joined after put() had measured and laid out an empty strip, so another step is
    // needed to give it a place before it is tapped.
    stage.tree.step(1.0 / 60);
    stage.tap(tab);
    auto* l = stage.put(UIKit::label("texto"));
    stage.tap(l);
    auto* p = stage.put(UIKit::panel());
    stage.tap(p);
    EXPECT_EQ(taps.count, 3) << "a bare tab, a label and a panel play nothing";
  }
}

TEST(UIKit, FactoriesMarkTheirWidgets) {
  testing::Look look("flat");
  auto label = UIKit::label("a");
  EXPECT_EQ(label->get_meta("design_role").toString(), "text");
  EXPECT_EQ(label->theme_font_size(), 26);
  EXPECT_EQ(label->theme_color("font_color"), UIKit::TEXT);
  EXPECT_EQ(label->horizontal_alignment(), rt::HAlign::CENTER);
  auto title = UIKit::title("b");
  EXPECT_EQ(title->get_meta("design_role").toString(), "title");
  EXPECT_EQ(title->theme_font_size(), 48);
  EXPECT_EQ(title->theme_font("font").families().value(0), QString(UIKit::TITLE_FAMILY));
  EXPECT_EQ(title->theme_constant("shadow_offset_y"), 4);
  // The alpha is read back from QColor's 16-bit channel, which can't hold 0.45 exactly, hence the
  // tolerance.
  EXPECT_NEAR(title->theme_color("font_shadow_color").alphaF(), 0.45, 0.01);
  auto panel = UIKit::panel(UIKit::PANEL, 24, 30);
  EXPECT_EQ(panel->get_meta("design_role").toString(), "panels");
  auto flat = std::dynamic_pointer_cast<rt::StyleBoxFlat>(panel->theme_stylebox("panel"));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->border_width[SIDE_TOP], 2);
  EXPECT_EQ(flat->shadow_size, 12);
  EXPECT_EQ(flat->content_margin(SIDE_LEFT), 30);
  EXPECT_EQ(flat->content_margin(SIDE_BOTTOM), 30);
  // The same panel arguments now yield a texture instead of a flat box, yet the content margin
  // must remain 30, so that a change of look doesn't shift what the panel holds.
  look.set("candy");
  auto glass =
      std::dynamic_pointer_cast<rt::StyleBoxTexture>(UIKit::panel(UIKit::PANEL, 24, 30)->theme_stylebox("panel"));
  ASSERT_TRUE(glass);
  EXPECT_EQ(glass->content_margin(SIDE_TOP), 30);
  auto toggle = UIKit::toggle("Som", true);
  EXPECT_TRUE(toggle->get_meta("stable_toggle").toBool());
  EXPECT_TRUE(toggle->is_pressed());
  EXPECT_EQ(toggle->custom_minimum_size().height(), 72);
  // The toggle takes no keyboard focus, and so never shows a focus state.
  EXPECT_EQ(toggle->focus_mode(), rt::Control::FocusMode::NONE);
  auto spacer = UIKit::spacer(40);
  EXPECT_EQ(spacer->custom_minimum_size().height(), 40);
  EXPECT_EQ(spacer->size_flags_vertical(), rt::Control::SIZE_EXPAND_FILL);
  // The second argument decides whether the spacer also claims spare height; with false it keeps
  // to its minimum size.
  EXPECT_EQ(UIKit::spacer(0, false)->size_flags_vertical(), rt::Control::SIZE_FILL);
  EXPECT_EQ(UIKit::vbox()->separation(), 16);
  EXPECT_EQ(UIKit::hbox(5)->separation(), 5);
}

TEST(UIKit, BoxTakesBorderOrLip) {
  auto plain = UIKit::box(UIKit::PANEL);
  EXPECT_EQ(plain->corner_radius[2], 18);
  EXPECT_EQ(plain->content_margin(SIDE_LEFT), 18);
  EXPECT_EQ(plain->content_margin(SIDE_TOP), 10);
  EXPECT_EQ(plain->border_width[SIDE_BOTTOM], 0);
  auto bordered = UIKit::box(UIKit::PANEL, 16, UIKit::GOLD, 3);
  for (double w : bordered->border_width) EXPECT_EQ(w, 3);
  EXPECT_EQ(bordered->content_margin(SIDE_TOP), 10) << "margins stay put whatever the border";
  // With a border of 0 and a lip of 5, the fourth argument colours the lip, which is drawn as the
  // bottom border alone.
  auto lipped = UIKit::box(UIKit::GOLD, 18, UIKit::GOLD_DARK, 0, 5);
  EXPECT_EQ(lipped->border_width[SIDE_BOTTOM], 5);
  EXPECT_EQ(lipped->border_width[SIDE_TOP], 0);
  EXPECT_EQ(lipped->border_color, UIKit::GOLD_DARK);
  // Every call makes a new box.
  EXPECT_NE(UIKit::box(UIKit::PANEL).get(), UIKit::box(UIKit::PANEL).get());
}

TEST(UIKit, ToggleImagesAreDrawnOnceAndShared) {
  auto a = UIKit::toggle("a", true), b = UIKit::toggle("b", false);
  // Copies of a QImage share their cacheKey, while an image drawn afresh gets a new one. Equal
  // keys therefore prove sharing, which equal pixels would not.
  EXPECT_EQ(a->theme_icon("switch_on")->cacheKey(), b->theme_icon("switch_on")->cacheKey());
  EXPECT_EQ(a->theme_icon("switch_on")->cacheKey(), UIKit::check_image(true).cacheKey());
  EXPECT_EQ(a->theme_icon("switch_off")->cacheKey(), UIKit::check_image(false).cacheKey());
  const QImage on = UIKit::check_image(true), off = UIKit::check_image(false);
  EXPECT_EQ(on.size(), QSize(44, 44));
  // The tick is green where the empty box is dark.
  const QColor tick = on.pixelColor(18, 30), empty = off.pixelColor(18, 30);
  EXPECT_GT(tick.green(), 200);
  EXPECT_LT(empty.green(), 60);
  EXPECT_EQ(on.pixelColor(0, 0).alpha(), 0);
}

TEST(UIKit, DiscIconHasAnAntiAliasedRim) {
  const QImage disc = UIKit::disc_icon(26, UIKit::GOLD);
  ASSERT_EQ(disc.size(), QSize(26, 26));
  struct Probe {
    int x, y;
    double alpha;
  };
  // alpha = clamp(13 - distance from the pixel centre to the image centre).
  const Probe probes[] = {{13, 13, 1.0}, {0, 0, 0.0}, {0, 12, 0.5}, {25, 13, 0.5}, {1, 12, 1.0}, {3, 3, 0.0}};
  // Pixel centres lie at +0.5. For (0, 12) the offsets are 12.5 and 0.5, the distance is about
  // 12.51 and the alpha 0.49. For (1, 12) it is 13 - 11.51 = 1.49, clamped to 1. For (3, 3) the
  // distance is about 13.44, beyond the rim, so 0.
  for (const Probe& p : probes) EXPECT_NEAR(disc.pixelColor(p.x, p.y).alphaF(), p.alpha, 0.01) << p.x << "," << p.y;
  // rgb() leaves the real alpha out, so this checks the colour alone; the probes above cover the
  // opacity.
  EXPECT_EQ(disc.pixelColor(13, 13).rgb(), UIKit::GOLD.rgb());
}

TEST(UIKit, SpinnerIsAFaintRingUnderATurningGoldArc) {
  struct Case {
    double r, width;
  };
  // The stroke is not simply proportional to the radius: 6.4 is 0.16 of 40, but the same share of
  // 10 would be 1.6, and 3 is expected.
  for (const Case& c : {Case{40, 6.4}, Case{10, 3}}) {
    SCOPED_TRACE(c.r);
    rt::Canvas canvas;
    const QPointF centre(50, 50);
    UIKit::draw_loading(canvas, centre, c.r);
    // Both commands must exist before they are indexed. Their order matters as well: the ring
    // comes first so that the arc is painted over it.
    ASSERT_EQ(canvas.op_count(), 2);
    const auto& ring = std::get<rt::cmd::Polyline>(canvas.commands()[0].params);
    const auto& arc = std::get<rt::cmd::Polyline>(canvas.commands()[1].params);
    EXPECT_EQ(ring.points.size(), 41u) << "40 segments";
    EXPECT_EQ(arc.points.size(), 33u) << "32 segments";
    EXPECT_NEAR(ring.color.alphaF(), 0.12, 0.01);
    EXPECT_EQ(arc.color, UIKit::GOLD);
    EXPECT_DOUBLE_EQ(ring.width, c.width);
    EXPECT_DOUBLE_EQ(arc.width, c.width);
    // The arc spans 1.2 pi: its ends sit 0.2 pi past the opposite point.
    const QPointF a = arc.points.front() - centre, b = arc.points.back() - centre;
    // The arc turns, so its start angle is not fixed and only the difference between its ends is
    // tested. remainder() folds that difference into the range from -pi to pi, which makes 1.2 pi
    // come out as 1.2 pi - 2 pi = -0.8 pi.
    const double turned = std::remainder(std::atan2(b.y(), b.x()) - std::atan2(a.y(), a.x()), 2 * M_PI);
    EXPECT_NEAR(turned, -0.8 * M_PI, 1e-6);
    EXPECT_NEAR(std::hypot(a.x(), a.y()), c.r, 1e-9);
  }
}

TEST(UIKit, ThemeInstallsEveryRow) {
  testing::Look look("flat");
  // The theme is shared by the whole process, so an earlier test may have built it under another
  // look. The rows checked here must therefore not depend on the look set above.
  const rt::ThemeRef t = UIKit::theme();
  EXPECT_EQ(t.get(), UIKit::theme().get()) << "built once";
  EXPECT_EQ(t->default_font_size, 26);
  EXPECT_EQ(t->default_font->families().value(0), QString(UIKit::BODY_FAMILY));
  struct SizeRow {
    const char* kind;
    int size;
  };
  for (const SizeRow& r :
       {SizeRow{"Button", 28}, SizeRow{"LineEdit", 30}, SizeRow{"CheckButton", 26}, SizeRow{"PopupMenu", 30}})
    EXPECT_EQ(t->font_size(r.kind, "font_size"), r.size) << r.kind;
  struct ColorRow {
    const char* kind;
    const char* name;
    QColor color;
  };
  for (const ColorRow& r :
       {ColorRow{"Label", "font_color", UIKit::TEXT}, ColorRow{"Button", "font_focus_color", UIKit::TEXT},
        ColorRow{"LineEdit", "font_color", UIKit::INK}, ColorRow{"OptionButton", "font_color", UIKit::INK},
        ColorRow{"PopupMenu", "font_hover_color", UIKit::INK}, ColorRow{"CheckButton", "font_color", UIKit::TEXT}})
    EXPECT_EQ(t->color(r.kind, r.name), r.color) << r.kind << " " << r.name;
  EXPECT_EQ(rt::color_text(*t->color("Button", "font_disabled_color")), rt::color_text(rt::rgba(0.3, 0.3, 0.35)));
  EXPECT_EQ(t->font("Button", "font")->families().value(0), QString(UIKit::BODY_FAMILY));
  EXPECT_EQ(t->constant("PopupMenu", "v_separation"), 14);
  // The gold material styles whatever the look; no focus frame.
  EXPECT_STREQ(box_kind(t->stylebox("Button", "normal")), "StyleBoxTexture");
  EXPECT_STREQ(box_kind(t->stylebox("Button", "disabled")), "StyleBoxTexture");
  EXPECT_STREQ(box_kind(t->stylebox("Button", "focus")), "StyleBoxEmpty");
  EXPECT_STREQ(box_kind(t->stylebox("OptionButton", "focus")), "StyleBoxEmpty");
  // Unlike the buttons, a text field does show its focus, by a border 4 wide.
  auto field = std::dynamic_pointer_cast<rt::StyleBoxFlat>(t->stylebox("LineEdit", "focus"));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->border_width[SIDE_LEFT], 4);
  EXPECT_EQ(field->corner_radius[0], 16);
  for (const char* kind : {"Panel", "PanelContainer", "TooltipPanel", "PopupMenu"})
    EXPECT_STREQ(box_kind(t->stylebox(kind, "panel")), "StyleBoxFlat") << kind;
  for (const char* name : {"scroll", "grabber"})
    EXPECT_STREQ(box_kind(t->stylebox("ScrollContainer", name)), "StyleBoxFlat") << name;
  EXPECT_EQ(t->icon("HSlider", "grabber")->size(), QSize(26, 26));
  // The highlighted grabber is 2 px larger, so it grows by 1 px on each side when centred on the
  // same point.
  EXPECT_EQ(t->icon("HSlider", "grabber_highlight")->size(), QSize(28, 28));
}

}  // namespace
}  // namespace zbk::ui
