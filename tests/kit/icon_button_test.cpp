// The icon button and the value field on a stepped clock: the icon's room in
// the text, where the icon goes, fitting the font to the shown text (also
// after a language change), the pulse, the gloss line, and the counter's fit.
#include "kit/icon_button.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "kit_fixture.h"
#include "runtime/canvas.h"
#include "services/i18n.h"
#include "kit/ui_kit.h"
#include "kit/value_field.h"

namespace zbk::ui {
namespace {

constexpr double FRAME = 1.0 / 60;

// A screen under the kit's theme, as the shell sets it up.
struct Stage {
  rt::SceneTree tree;
  rt::Control* screen;
  Stage() {
    tree.set_viewport_size(QSizeF(800, 600));
    screen = tree.root()->add_child(std::make_unique<rt::Control>());
    screen->set_theme(UIKit::theme());
  }
  template <class T>
  T* put(std::unique_ptr<T> w, QSizeF size) {
    T* raw = screen->add_child(std::move(w));
    raw->set_position(QPointF(10, 10));
    raw->set_size(size);
    tree.step(FRAME);
    tree.step(FRAME);
    return raw;
  }
};

double width_of(const QString& text, int size) {
  return rt::Canvas::string_size(UIKit::bold_font(), text, size).width();
}

int lines_at_y(const rt::Canvas& canvas, double y) {
  int n = 0;
  for (const auto& c : canvas.commands()) {
    if (const auto* p = std::get_if<rt::cmd::Polyline>(&c.params))
      if (p->points.size() == 2 && p->points[0].y() == y && p->points[1].y() == y) ++n;
  }
  return n;
}

TEST(IconButton, AnIconMakesRoomWithSixSpacesUnlessTheTextBeginsWithOne) {
  struct Case {
    const char* text;
    const char* icon;
    const char* shown;
  };
  const Case cases[] = {
      {"CHAT", "chat", "      CHAT"}, {" CHAT", "chat", " CHAT"}, {"CHAT", "", "CHAT"}, {"", "back", "      "}};
  testing::Look look("flat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Stage stage;
    auto b = std::make_unique<IconButton>(c.text);
    b->set_icon_name(c.icon);
    auto* raw = stage.put(std::move(b), QSizeF(300, 80));
    EXPECT_EQ(raw->text(), c.shown);
    // Entering the tree again adds nothing more.
    auto owned = stage.screen->remove_child(raw);
    stage.screen->add_child(std::move(owned));
    EXPECT_EQ(raw->text(), c.shown);
  }
}

TEST(IconButton, IconOnlyButtonsCentreTheIconInTheContentBox) {
  testing::Look look("candy");
  Stage stage;
  auto* b = stage.put(UIKit::button("", UIKit::RED, 68, 24, "back"), QSizeF(90, 68));
  ASSERT_EQ(b->size(), QSizeF(90, 68));
  EXPECT_DOUBLE_EQ(b->icon_center_x(), 45);
  // Candy content margins: 6 at the top, 14 at the bottom (the lip).
  EXPECT_DOUBLE_EQ(b->icon_center_y(UIKit::bold_font(), 24), 6 + (68 - 6 - 14) / 2.0);
  EXPECT_DOUBLE_EQ(b->icon_size(), 0.7 * (68 - 16));
  // A texted button lines the icon up with the capitals, left of the text.
  auto* t = stage.put(UIKit::button("CHAT", UIKit::RED, 68, 24, "chat"), QSizeF(300, 68));
  const double centre = 6 + (68 - 6 - 14) / 2.0;
  const QFontMetricsF fm(rt::Canvas::sized(UIKit::bold_font(), 24));
  const double baseline = centre - (fm.ascent() + fm.descent()) / 2 + fm.ascent();
  EXPECT_NEAR(t->icon_center_y(UIKit::bold_font(), 24), baseline - fm.ascent() * IconButton::CAP_MIDDLE, 1e-9);
  EXPECT_NEAR(t->icon_center_x(), (300 - width_of("CHAT", 24)) / 2 - 0.55 * t->icon_size(), 1e-9);
  // Never closer to the edge than the padding allows.
  auto* narrow = stage.put(UIKit::button("CHAT", UIKit::RED, 68, 24, "chat"), QSizeF(60, 68));
  EXPECT_DOUBLE_EQ(narrow->icon_center_x(), 8 + narrow->icon_size() / 2);
  EXPECT_DOUBLE_EQ(stage.put(UIKit::button("", UIKit::RED, 200, 24, "back"), QSizeF(200, 200))->icon_size(), 46);
}

TEST(IconButton, TheIconIsDrawnInItsSquare) {
  testing::Look look("flat");
  // The same button with and without its icon: the pictures differ only inside the icon's square.
  QImage pictures[2];
  QRectF square;
  for (int with_icon = 0; with_icon < 2; ++with_icon) {
    Stage stage;
    auto* b = stage.put(UIKit::button("", UIKit::RED, 92, 32, with_icon ? "home" : ""), QSizeF(120, 92));
    b->set_icon_color(Qt::white);
    stage.tree.step(FRAME);
    pictures[with_icon] = stage.tree.render_image(nullptr, Qt::black);
    if (with_icon) {
      const double s = b->icon_size();
      const QPointF c = b->global_rect().topLeft() + QPointF(b->icon_center_x(), b->icon_center_y(std::nullopt, 0));
      square = QRectF(c.x() - s / 2, c.y() - s / 2, s, s).adjusted(-2, -2, 2, 2);
    }
  }
  int inside = 0, outside = 0;
  for (int y = 0; y < pictures[0].height(); ++y) {
    for (int x = 0; x < pictures[0].width(); ++x) {
      if (pictures[0].pixel(x, y) == pictures[1].pixel(x, y)) continue;
      (square.contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside)++;
    }
  }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
}

TEST(IconButton, LongTextsShrinkToFourteenAndAreCut) {
  testing::Look look("flat");
  Stage stage;
  const QString long_text = "UM TEXTO MUITO LONGO PARA ESTE BOTÃO";
  auto* b = stage.put(UIKit::button(long_text, UIKit::RED, 92, 32), QSizeF(200, 84));
  EXPECT_EQ(b->base_font_size(), 30);
  EXPECT_EQ(b->theme_font_size(), IconButton::MIN_FIT_FONT_SIZE);
  EXPECT_TRUE(b->clip_text());
  // A text that fits keeps the base size, and a fit never grows past it.
  auto* fits = stage.put(UIKit::button("OK", UIKit::RED, 92, 32), QSizeF(400, 84));
  EXPECT_EQ(fits->theme_font_size(), 30);
  // The fitted size is the largest whose text fits the room left.
  auto* mid =
      stage.put(UIKit::button("PRÉMIOS", UIKit::RED, 92, 32), QSizeF(36 + 20 + width_of("PRÉMIOS", 22) + 0.5, 84));
  EXPECT_EQ(mid->theme_font_size(), 22);
  // With an icon and no leading space the icon's 36 pixels come off too.
  auto* icon = stage.put(UIKit::button("PRÉMIOS", UIKit::RED, 92, 32, "trophy"), mid->size());
  EXPECT_LT(icon->theme_font_size(), 22);
}

TEST(IconButton, ALanguageChangeFitsTheNewText) {
  testing::Look look("flat");
  QTemporaryDir dir;
  for (const char* name : {"en.json", "fr.json"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"SAIR": "LEAVE THE TABLE"})");
  }
  I18nOptions o;
  o.en_path = dir.filePath("en.json");
  o.fr_path = dir.filePath("fr.json");
  I18n i18n(o);
  I18n::set_instance(&i18n);
  Stage stage;
  i18n.attach_tree(&stage.tree);
  // Room for the English text at 20; the Portuguese fits at the base size.
  const double room = 36 + 20 + width_of("LEAVE THE TABLE", 20) + 0.5;
  auto* b = stage.put(UIKit::button("SAIR", UIKit::RED, 92, 32), QSizeF(room, 84));
  EXPECT_EQ(b->theme_font_size(), 30);
  i18n.apply_language("en");
  EXPECT_EQ(b->theme_font_size(), 20);
  i18n.apply_language("pt");
  EXPECT_EQ(b->theme_font_size(), 30) << "back to the base size, never above it";
  I18n::set_instance(nullptr);
}

TEST(IconButton, PulseBreathesWhileEnabledAndHoldsWhileDisabled) {
  testing::Look look("flat");
  Stage stage;
  auto* b = stage.put(UIKit::button("JOGAR"), QSizeF(300, 84));
  EXPECT_EQ(b->pivot_offset(), QPointF(150, b->size().height() / 2)) << "scaling stays centred";
  b->set_pulse(true);
  for (int i = 0; i < 6; ++i) stage.tree.step(FRAME);
  const double phase = b->pulse_phase();
  EXPECT_NEAR(phase, 0.1, 1e-9);
  EXPECT_NEAR(b->scale().width(), 1 + 0.045 * std::sin(6 * phase), 1e-9);
  EXPECT_EQ(b->scale().width(), b->scale().height());
  b->set_disabled(true);
  const QSizeF held = b->scale();
  for (int i = 0; i < 30; ++i) stage.tree.step(FRAME);
  EXPECT_EQ(b->scale(), held);
  EXPECT_EQ(b->pulse_phase(), phase);
  b->set_pulse(false);
  EXPECT_EQ(b->scale(), QSizeF(1, 1));
  // The pivot follows the centre on a resize.
  b->set_size(QSizeF(200, 84));
  EXPECT_EQ(b->pivot_offset(), QPointF(100, b->size().height() / 2));
}

TEST(IconButton, GlossLineOnlyOnTheFlatLook) {
  struct Case {
    const char* material;
    int lines;
  };
  for (const Case& c : {Case{"flat", 1}, Case{"candy", 0}, Case{"luxury", 0}}) {
    SCOPED_TRACE(c.material);
    testing::Look look(c.material);
    Stage stage;
    auto* b = stage.put(UIKit::button("SAIR", UIKit::RED), QSizeF(300, 84));
    ASSERT_TRUE(b->gloss());
    stage.tree.update_drawings();
    EXPECT_EQ(lines_at_y(b->recorded(), 3), c.lines);
  }
  // Never on a disabled or a pressed button.
  testing::Look look("flat");
  Stage stage;
  auto* off = stage.put(UIKit::button("SAIR", UIKit::RED), QSizeF(300, 84));
  off->set_disabled(true);
  auto* down = stage.put(UIKit::button("SAIR", UIKit::RED), QSizeF(300, 84));
  down->set_toggle_mode(true);
  down->set_pressed(true);
  stage.tree.update_drawings();
  EXPECT_EQ(lines_at_y(off->recorded(), 3), 0);
  EXPECT_EQ(lines_at_y(down->recorded(), 3), 0);
}

TEST(ValueField, ShrinksToSixAndKeepsTheIcon26PixelsLeftOfTheText) {
  struct Case {
    const char* value;
    double width;
  };
  const Case cases[] = {
      {"0", 160}, {"12 500", 160}, {"1 234 567 890 123", 160}, {"999 999 999 999 999 999", 60}, {"1", 300}};
  Stage stage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto f = std::make_unique<ValueField>();
    f->value = c.value;
    f->max_width = std::min(160.0, c.width);
    auto* field = stage.put(std::move(f), QSizeF(c.width, 56));
    const ValueField::Fit fit = field->fit();
    EXPECT_GE(fit.font_size, ValueField::MIN_FONT_SIZE);
    EXPECT_LE(fit.font_size, ValueField::FONT_SIZE);
    EXPECT_LE(fit.text_width, fit.available);
    const double text_left = c.width - 4 - fit.text_width;
    EXPECT_DOUBLE_EQ(text_left - fit.icon_center.x(), 26);
    EXPECT_DOUBLE_EQ(fit.icon_center.y(), 28);
    field->queue_free();
  }
  auto f = std::make_unique<ValueField>();
  f->value = "999 999 999 999 999 999 999 999";
  f->max_width = 60;
  auto* tight = stage.put(std::move(f), QSizeF(60, 56));
  EXPECT_EQ(tight->fit().font_size, 6) << "never below 6";
  EXPECT_DOUBLE_EQ(tight->fit().available, 12);
  EXPECT_EQ(tight->get_meta("design_element").toString(), "coin_counter");
  EXPECT_EQ(tight->get_meta("design_role").toString(), "value_field");
  EXPECT_EQ(tight->custom_minimum_size(), QSizeF(60, 56));
  EXPECT_EQ(tight->mouse_filter(), rt::Control::MouseFilter::IGNORE);
}

}  // namespace
}  // namespace zbk::ui
