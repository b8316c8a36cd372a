// Layout of controls: boxes, grid, margins, centre, anchors and minimum sizes.
#include <gtest/gtest.h>

#include "runtime/center_container.h"
#include "runtime/grid_container.h"
#include "runtime/h_box_container.h"
#include "runtime/label.h"
#include "runtime/margin_container.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "runtime/v_box_container.h"

namespace zbk::rt {
namespace {

// Builds small trees out of boxes with known minimum sizes, lays them out and compares the
// resulting rectangles with sums done by hand. sized makes the plain boxes and gives both axes the
// same flags, so a flag meant for one direction also acts on the other. Positions and sizes are
// read after update_layout, while combined_minimum_size answers right after a change, without a
// layout in between. Where text is measured, the checks compare heights with each other, since the
// font decides the numbers.
Control* sized(Node* parent, double w, double h, int flags_along = Control::SIZE_FILL, double ratio = 1.0) {
  auto* c = parent->add_child(std::make_unique<Control>());
  c->set_custom_minimum_size(QSizeF(w, h));
  c->set_size_flags_horizontal(flags_along);
  c->set_size_flags_vertical(flags_along);
  c->set_stretch_ratio(ratio);
  return c;
}

TEST(Layout, HorizontalBoxSharesSpaceByFlags) {
  using C = Control;
  // kids and expect run in parallel: the entry at an index in one describes the same child in the
  // other.
  struct Case {
    const char* name;
    std::vector<std::tuple<double, int, double>> kids;  // min width, flags, ratio
    double width;
    int sep;
    std::vector<std::pair<double, double>> expect;  // x, width
  };
  // Expanding children divide the whole space left by the others, not just the surplus over their
  // minimum. With minimums 40 and 100 in 300, each gets 150. In the case below the minimum, an
  // equal share of 150 is too small for 250, so that child keeps 250 and the other gets the
  // remaining 50. The centred child starts at (300 - 40) / 2 = 130.
  const Case cases[] = {
      {"none expand: packed at the start",
       {{40, C::SIZE_FILL, 1}, {60, C::SIZE_FILL, 1}},
       300,
       10,
       {{0, 40}, {50, 60}}},
      {"one expands into the rest",
       {{40, C::SIZE_FILL, 1}, {60, C::SIZE_EXPAND_FILL, 1}},
       300,
       10,
       {{0, 40}, {50, 250}}},
      {"two expand equally, whatever their minimum",
       {{40, C::SIZE_EXPAND_FILL, 1}, {100, C::SIZE_EXPAND_FILL, 1}},
       300,
       0,
       {{0, 150}, {150, 150}}},
      {"ratios", {{0, C::SIZE_EXPAND_FILL, 1}, {0, C::SIZE_EXPAND_FILL, 3}}, 400, 0, {{0, 100}, {100, 300}}},
      {"a share below the minimum keeps the minimum",
       {{250, C::SIZE_EXPAND_FILL, 1}, {0, C::SIZE_EXPAND_FILL, 1}},
       300,
       0,
       {{0, 250}, {250, 50}}},
      {"expand without fill: centred in its share",
       {{40, C::SIZE_EXPAND | C::SIZE_SHRINK_CENTER, 1}},
       300,
       0,
       {{130, 40}}},
  };
  for (const Case& c : cases) {
    // Each case has its own tree, so no child or separation carries over.
    SceneTree tree;
    auto* box = tree.root()->add_child(std::make_unique<HBoxContainer>());
    box->set_separation(c.sep);
    std::vector<Control*> kids;
    for (auto [w, f, r] : c.kids) kids.push_back(sized(box, w, 20, f, r));
    box->set_size(QSizeF(c.width, 50));
    tree.update_layout();
    for (size_t i = 0; i < kids.size(); ++i) {
      EXPECT_EQ(kids[i]->position().x(), c.expect[i].first) << c.name << " #" << i;
      EXPECT_EQ(kids[i]->size().width(), c.expect[i].second) << c.name << " #" << i;
    }
  }
}

TEST(Layout, VerticalBoxCrossAxisFillsOrShrinks) {
  SceneTree tree;
  auto* box = tree.root()->add_child(std::make_unique<VBoxContainer>());
  box->set_separation(8);
  auto* fill = sized(box, 50, 20);
  auto* centre = sized(box, 50, 20, Control::SIZE_SHRINK_CENTER);
  auto* end = sized(box, 50, 20, Control::SIZE_SHRINK_END);
  auto* hidden = sized(box, 50, 500);
  hidden->hide();  // takes no room
  box->set_size(QSizeF(200, 100));
  tree.update_layout();
  // Rows of 20 with gaps of 8 start at 0, 28 and 56. Across the box of 200, the centred one starts
  // at (200 - 50) / 2 = 75 and the last at 200 - 50 = 150.
  EXPECT_EQ(fill->rect(), QRectF(0, 0, 200, 20));
  EXPECT_EQ(centre->rect(), QRectF(75, 28, 50, 20));
  EXPECT_EQ(end->rect(), QRectF(150, 56, 50, 20));
  // 3 * 20 + 2 * 8 = 76. The hidden child adds neither its 500 nor another gap.
  EXPECT_EQ(box->combined_minimum_size(), QSizeF(50, 76));
  box->set_alignment(BoxContainer::Alignment::END);
  tree.update_layout();
  // The free 100 - 76 = 24 now goes in front of the first row.
  EXPECT_EQ(fill->position().y(), 24);
}

TEST(Layout, MinimumSizesPropagateUpAndGrowTheParent) {
  SceneTree tree;
  auto* margin = tree.root()->add_child(std::make_unique<MarginContainer>());
  // Adds 20 to the width and 10 to the height of whatever is inside.
  margin->set_margins(10, 5, 10, 5);
  auto* panel = margin->add_child(std::make_unique<PanelContainer>());
  // The style box puts 6 at the left and right and 4 at the top and bottom round the row, so the
  // panel adds 12 by 8.
  panel->add_theme_stylebox_override("panel", flat_box(Qt::black, 0, 6, 4));
  auto* row = panel->add_child(std::make_unique<HBoxContainer>());
  row->set_separation(2);
  auto* a = sized(row, 30, 10);
  sized(row, 40, 25);
  tree.update_layout();
  // Along the row the widths add up, 30 + 2 + 40. Across it the tallest child counts, which is 25.
  EXPECT_EQ(row->combined_minimum_size(), QSizeF(72, 25));
  EXPECT_EQ(margin->combined_minimum_size(), QSizeF(72 + 12 + 20, 25 + 8 + 10));
  EXPECT_EQ(margin->size(), margin->combined_minimum_size());  // anchored at its size, grown to the minimum
  // Changes only the innermost box. The new size has to climb through row, panel and margin before
  // the outermost one can grow.
  a->set_custom_minimum_size(QSizeF(100, 60));
  tree.update_layout();
  // The row is now 100 + 2 + 40 = 142 wide and 60 high, and the same padding comes on top.
  EXPECT_EQ(margin->size(), QSizeF(142 + 12 + 20, 60 + 8 + 10));
}

TEST(Layout, WrappedLabelTakesItsHeightFromItsWidth) {
  SceneTree tree;
  auto* box = tree.root()->add_child(std::make_unique<VBoxContainer>());
  auto* label = box->add_child(std::make_unique<Label>("uma duas tres quatro cinco seis sete oito nove dez"));
  label->set_autowrap(true);
  auto* below = sized(box, 10, 10);
  box->set_size(QSizeF(1000, 0));
  tree.update_layout();
  // Kept as the measure for the wrapped case, so the test holds for whatever font is in use.
  const double one_line = label->size().height();
  EXPECT_EQ(label->line_count(), 1);
  box->set_size(QSizeF(120, 0));
  tree.update_layout();
  EXPECT_GT(label->line_count(), 2);
  EXPECT_GT(label->size().height(), one_line * 2);
  // The 4 is the box's separation, which this test leaves at its default.
  EXPECT_EQ(below->position().y(), label->size().height() + 4);  // the next one moved down
  EXPECT_EQ(label->combined_minimum_size().width(), 0);          // wrapping never asks for width
}

TEST(Layout, GridCentreAndAnchors) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(400, 300));
  auto* grid = tree.root()->add_child(std::make_unique<GridContainer>());
  grid->set_columns(2);
  grid->add_theme_constant_override("h_separation", 10);
  grid->add_theme_constant_override("v_separation", 5);
  auto* g0 = sized(grid, 30, 10);
  sized(grid, 50, 20);
  auto* g2 = sized(grid, 40, 15, Control::SIZE_EXPAND_FILL);
  tree.update_layout();
  // The first column takes its widest cell, 40, and the second 50. The rows take their tallest, 20
  // and 15.
  EXPECT_EQ(grid->combined_minimum_size(), QSizeF(40 + 10 + 50, 20 + 5 + 15));
  EXPECT_EQ(g0->rect(), QRectF(0, 0, 40, 20));  // cells take the column's width and the row's height
  // The second row starts below the first and its gap: 20 + 5 = 25.
  EXPECT_EQ(g2->rect(), QRectF(0, 25, 40, 15));

  auto* full = tree.root()->add_child(std::make_unique<CenterContainer>());
  full->set_anchors_preset(Control::Preset::FULL_RECT);
  auto* mid = sized(full, 60, 40);
  auto* corner = tree.root()->add_child(std::make_unique<Control>());
  corner->set_custom_minimum_size(QSizeF(50, 20));
  corner->set_anchors_and_offsets_preset(Control::Preset::BOTTOM_RIGHT);
  tree.update_layout();
  EXPECT_EQ(full->rect(), QRectF(0, 0, 400, 300));
  // Centred in the viewport: (400 - 60) / 2 = 170 and (300 - 40) / 2 = 130.
  EXPECT_EQ(mid->rect(), QRectF(170, 130, 60, 40));
  // The preset places the control by its minimum size, so its far corner touches (400, 300).
  EXPECT_EQ(corner->rect(), QRectF(350, 280, 50, 20));
  tree.set_viewport_size(QSizeF(600, 500));  // anchors follow the viewport
  tree.update_layout();
  EXPECT_EQ(corner->rect(), QRectF(550, 480, 50, 20));
  EXPECT_EQ(mid->rect(), QRectF(270, 230, 60, 40));
}

TEST(Layout, VisualOffsetMovesTheDrawingNotTheLayout) {
  SceneTree tree;
  auto* box = tree.root()->add_child(std::make_unique<VBoxContainer>());
  auto* item = sized(box, 40, 20);
  box->set_size(QSizeF(100, 100));
  tree.update_layout();
  item->set_visual_offset(QPointF(20, 0));
  // A new width makes the box lay out its child again, which must neither absorb the offset nor
  // wipe it.
  box->set_size(QSizeF(120, 100));
  tree.update_layout();
  EXPECT_EQ(item->position(), QPointF(0, 0));
  EXPECT_EQ(item->global_rect().topLeft(), QPointF(20, 0));
  item->set_pivot_offset(QPointF(60, 10));
  item->set_scale(QSizeF(0.5, 0.5));  // shrinks about its pivot
  // The pivot is the one point that scaling leaves in place, so it moves only by the visual
  // offset: 60 + 20 = 80.
  EXPECT_EQ(item->global_transform().map(QPointF(60, 10)), QPointF(80, 10));
}

TEST(Layout, ThemeLookupWalksUpToTheParentsTheme) {
  SceneTree tree;
  auto theme = std::make_shared<Theme>();
  theme->set_color("Label", "font_color", Qt::red);
  theme->set_constant("BoxContainer", "separation", 30);
  theme->default_font_size = 40;
  auto* root = tree.root()->add_child(std::make_unique<MarginContainer>());
  // The theme sits two levels above the label, so the lookup has to climb past the box, which has
  // none.
  root->set_theme(theme);
  auto* box = root->add_child(std::make_unique<VBoxContainer>());
  auto* label = box->add_child(std::make_unique<Label>("x"));
  EXPECT_EQ(label->theme_color("font_color"), QColor(Qt::red));
  EXPECT_EQ(box->separation(), 30);  // found under the more general kind
  EXPECT_EQ(label->theme_font_size(), 40);
  // A value set on the control itself beats the theme, and removing it uncovers the theme's value
  // again.
  label->add_theme_color_override("font_color", Qt::green);
  EXPECT_EQ(label->theme_color("font_color"), QColor(Qt::green));
  label->remove_theme_override("font_color");
  EXPECT_EQ(label->theme_color("font_color"), QColor(Qt::red));
  // Not under the themed container, so its lookup finds nothing on the way up and ends at the
  // default theme.
  auto* loose = tree.root()->add_child(std::make_unique<Label>("y"));
  EXPECT_EQ(loose->theme_font_size(), default_theme().default_font_size.value());
}

}  // namespace
}  // namespace zbk::rt

namespace zbk::rt {
namespace {

// Minimum sizes are kept between layouts; every change that alters one must
// reach the parents that are measured from it.
TEST(Layout, KeptMinimumSizesFollowEveryChange) {
  SceneTree tree;
  auto* outer = tree.root()->add_child(std::make_unique<VBoxContainer>());
  outer->set_separation(0);
  auto* grid = outer->add_child(std::make_unique<GridContainer>());
  grid->set_columns(2);
  grid->add_theme_constant_override("h_separation", 0);
  grid->add_theme_constant_override("v_separation", 0);
  sized(grid, 100, 10);
  sized(grid, 10, 10);
  auto* big2 = sized(grid, 100, 30);
  sized(grid, 10, 10);
  auto* label = outer->add_child(std::make_unique<Label>("abc"));
  tree.update_layout();
  const double label_h = label->combined_minimum_size().height();
  // Each column is as wide as its widest cell, 100 + 10, and the rows are 10 and 30 high. The
  // label adds its height below.
  EXPECT_EQ(outer->combined_minimum_size(), QSizeF(110, 40 + label_h));
  grid->move_child(big2, 1);  // both big cells now share the first row
  // The first row now holds 100 + 100 with a height of 30, and the second is 10 high. Reordering
  // alone changes the sum, though no child changed its size.
  EXPECT_EQ(grid->combined_minimum_size(), QSizeF(200, 40));
  big2->hide();
  // Three cells remain and the later ones move up, which gives two rows of 10.
  EXPECT_EQ(outer->combined_minimum_size(), QSizeF(110, 20 + label_h));
  grid->hide();
  EXPECT_EQ(outer->combined_minimum_size().height(), label_h);
  label->add_theme_font_size_override("font_size", 48);
  EXPECT_GT(outer->combined_minimum_size().height(), label_h * 2);
  auto theme = std::make_shared<Theme>();
  theme->default_font_size = 8;
  outer->set_theme(theme);
  // Until the override goes it hides the new theme's size, so both changes are needed before the
  // label can shrink.
  label->remove_theme_override("font_size");
  EXPECT_LT(outer->combined_minimum_size().height(), label_h);  // the new theme's smaller face
}

}  // namespace
}  // namespace zbk::rt
