// Scenes of the controls: a sheet of every control, and the window check (a
// label, a button, a text field and a dialog-like panel at absolute depth 3000).
#include "runtime/button.h"
#include "runtime/center_container.h"
#include "runtime/check_box.h"
#include "runtime/check_button.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/grid_container.h"
#include "runtime/h_box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/margin_container.h"
#include "runtime/option_button.h"
#include "runtime/panel_container.h"
#include "runtime/progress_bar.h"
#include "runtime/scroll_container.h"
#include "runtime/slider.h"
#include "runtime/text_edit.h"
#include "runtime/v_box_container.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// Builds two scenes straight from the runtime controls, with no app, service or network behind
// them. Both begin with the same full-size background, which must be added first so that what
// follows is drawn over it. One scene leaves placement to nested containers and puts the controls
// in various states; the other sets positions by hand to check focus and drawing depth. Adding a
// child hands it to its parent and gives back a plain pointer, through which it is then set up.
ColorRect* backdrop(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(QColor("#0e1428")));
  bg->set_anchors_preset(Control::Preset::FULL_RECT);
  return bg;
}

void build_controls(SceneTree& tree) {
  backdrop(tree);
  auto* margin = tree.root()->add_child(std::make_unique<MarginContainer>());
  margin->set_anchors_preset(Control::Preset::FULL_RECT);
  margin->set_margins(24, 24, 24, 24);
  // Both columns expand, so they share the width: 800 less 48 for the margins and 24 for the gap
  // leaves 728, or 364 each as long as no child needs more.
  auto* cols = margin->add_child(std::make_unique<HBoxContainer>());
  cols->set_separation(24);
  auto* left = cols->add_child(std::make_unique<VBoxContainer>());
  left->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  left->set_separation(12);
  auto* title = left->add_child(std::make_unique<Label>("Controlos"));
  title->add_theme_font_size_override("font_size", 30);
  title->add_theme_color_override("font_color", QColor("#f6c445"));
  title->add_theme_color_override("font_shadow_color", rgba(0, 0, 0, 0.45));
  // Long enough to need several lines in its column. The tags in the text show whether a label
  // treats markup as plain characters.
  auto* wrapped = left->add_child(
      std::make_unique<Label>("Um texto longo que quebra nas palavras quando não cabe na largura, <b>sem</b> marcas."));
  wrapped->set_autowrap(true);
  // The counterpart to the label above: it stays on one line and ends in an ellipsis where the
  // column is too narrow.
  auto* cut = left->add_child(std::make_unique<Label>("Este texto é cortado com reticências no fim da linha"));
  cut->set_ellipsis(true);
  auto* buttons = left->add_child(std::make_unique<HBoxContainer>());
  // Only this button expands; it takes the width that the disabled one beside it leaves.
  buttons->add_child(std::make_unique<Button>("Jogar"))->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  auto* off = buttons->add_child(std::make_unique<Button>("Desligado"));
  off->set_disabled(true);
  auto* check = left->add_child(std::make_unique<CheckBox>("Som ligado"));
  check->set_pressed(true);
  left->add_child(std::make_unique<CheckButton>("Vibração"));
  // The group is not a control in the tree, so it is given the column as its parent, which deletes
  // it along with the column.
  auto* group = new ButtonGroup;
  group->setParent(left);
  auto* seg = left->add_child(std::make_unique<HBoxContainer>());
  for (const char* t : {"Normal", "Rápida", "Muito rápida"}) {
    auto* b = seg->add_child(std::make_unique<Button>(t));
    b->set_button_group(group);
    b->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  }
  // Has to follow the loop, since the group has no buttons before it. Index 1 is "Rápida", the
  // second to join.
  group->buttons().at(1)->set_pressed(true);
  auto* slider = left->add_child(std::make_unique<Slider>());
  slider->set_value(65);
  auto* bar = left->add_child(std::make_unique<ProgressBar>());
  bar->set_value(40);
  bar->set_show_percentage(true);
  auto* option = left->add_child(std::make_unique<OptionButton>());
  for (const char* t : {"Angola", "Portugal", "Brasil"}) option->add_item(t);
  auto* field = left->add_child(std::make_unique<LineEdit>());
  field->set_placeholder("Alcunha");
  auto* chat = left->add_child(std::make_unique<TextEdit>());
  chat->set_text("Olá a todos! Boa sorte, vais precisar 😄 — esta linha quebra e o campo cresce.");
  // The field starts at one line and grows with its text up to four.
  chat->set_line_limits(1, 4);

  auto* right = cols->add_child(std::make_unique<VBoxContainer>());
  right->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  auto* panel = right->add_child(std::make_unique<PanelContainer>());
  panel->add_theme_stylebox_override("panel", flat_box(QColor("#1a2444"), 18, 12, 12));
  auto* scroll = panel->add_child(std::make_unique<ScrollContainer>());
  scroll->set_custom_minimum_size(QSizeF(0, 300));  // shorter than its list: it scrolls
  auto* list = scroll->add_child(std::make_unique<VBoxContainer>());
  // Lets the rows take the full width of the scroll area instead of only what their text needs.
  list->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  for (int i = 1; i <= 14; ++i) list->add_child(std::make_unique<Button>(QString("Linha %1").arg(i)));
  // Set once the 14 rows are in, as there is nothing to scroll over before. The offset puts the
  // list between its ends, so the picture shows it cut at the top as well as at the bottom.
  scroll->set_scroll_vertical(90);
  auto* grid = right->add_child(std::make_unique<GridContainer>());
  grid->set_columns(3);
  // Six cells in three columns give two rows. The hue goes from 0 to 300 in steps of 60; a seventh
  // cell would reach 360, outside the range fromHsv accepts.
  for (int i = 0; i < 6; ++i) {
    auto* cell = grid->add_child(std::make_unique<ColorRect>(QColor::fromHsv(i * 60, 160, 220)));
    cell->set_custom_minimum_size(QSizeF(60, 40));
    cell->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  }
  auto* center = right->add_child(std::make_unique<CenterContainer>());
  // The minimum height leaves free space above and below the label, without which centring it
  // vertically would not show.
  center->set_custom_minimum_size(QSizeF(0, 60));
  center->add_child(std::make_unique<Label>("ao centro"));
}

void build_window_check(SceneTree& tree) {
  backdrop(tree);
  auto* box = tree.root()->add_child(std::make_unique<VBoxContainer>());
  box->set_position(QPointF(30, 30));
  // Only the width is fixed; with a height of 0 the box grows to what its children need.
  box->set_size(QSizeF(340, 0));
  box->set_separation(16);
  auto* label = box->add_child(std::make_unique<Label>("Olá, Zembrik!"));
  label->add_theme_font_size_override("font_size", 28);
  box->add_child(std::make_unique<Button>("Jogar agora"));
  auto* field = box->add_child(std::make_unique<LineEdit>());
  field->set_name("field");
  field->set_placeholder("Escreve aqui");
  // Called once the field is in the tree, so that the picture shows it focused.
  field->grab_focus();
  // A dialog-like panel on the dialog layer: over everything that comes later.
  auto* dialog = box->add_child(std::make_unique<PanelContainer>());
  dialog->set_name("dialog");
  // Makes the depth count on its own instead of being added to that of the parents, so the panel
  // stays at 3000 wherever it is placed.
  dialog->set_z_as_relative(false);
  dialog->set_z_index(3000);
  dialog->add_theme_stylebox_override("panel", flat_box(QColor("#e5484d"), 16, 16, 12));
  dialog->add_child(std::make_unique<Label>("Diálogo z 3000"));
  auto* cover = tree.root()->add_child(
      std::make_unique<ColorRect>(rgba(0.24, 0.55, 0.99, 1)));  // later in the tree, drawn under it
  // Spans 200 to 400 across, while the box reaches from 30 to 370, so the two overlap. Without the
  // panel's depth this later sibling would be drawn over it.
  cover->set_position(QPointF(200, 150));
  cover->set_size(QSizeF(200, 200));
}

}  // namespace

// The second scene's size of 420 by 380 leaves room for the covering rectangle, whose far corner
// lies at 400 by 350.
void register_control_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"controls", "every control of the kit's base", QSizeF(800, 720), build_controls});
  out.push_back(
      {"window_check", "label, button, text field and a panel at depth 3000", QSizeF(420, 380), build_window_check});
}

}  // namespace zbk::gallery
