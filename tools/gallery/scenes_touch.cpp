// Scenes of touch scrolling: a list of plain colour rows whose look tells a
// reviewer which row a scripted tap reached and how far a fling carried it.
#include "kit/touch_scroll.h"
#include "runtime/button.h"
#include "runtime/style_box_empty.h"
#include "runtime/style_box_flat.h"
#include "runtime/v_box_container.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

constexpr int ROWS = 60;
constexpr double ROW_HEIGHT = 100;

StyleBoxRef fill(const QColor& c) {
  auto box = std::make_shared<StyleBoxFlat>();
  box->bg_color = c;
  box->anti_aliased = false;  // exact row edges
  return box;
}

// Every state draws one flat fill: the row's colour while off, green while on,
// so only the toggle state shows (never hover, press or focus).
void paint_row(Button* row, const QColor& off) {
  const StyleBoxRef box = fill(row->is_pressed() ? QColor("#00ff00") : off);
  for (const char* state : {"normal", "hover", "pressed", "hover_pressed", "disabled"})
    row->add_theme_stylebox_override(state, box);
}

void build_touch_list(SceneTree& tree) {
  auto* scroll = tree.root()->add_child(std::make_unique<ui::TouchScroll>());
  scroll->set_name("list");
  scroll->set_anchors_preset(Control::Preset::FULL_RECT);
  auto* column = scroll->add_child(std::make_unique<VBoxContainer>());
  column->set_separation(0);
  column->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  for (int i = 0; i < ROWS; ++i) {
    auto* row = column->add_child(std::make_unique<Button>());
    row->set_name(QString("row%1").arg(i));
    row->set_toggle_mode(true);
    row->set_custom_minimum_size(QSizeF(0, ROW_HEIGHT));
    row->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
    row->add_theme_stylebox_override("focus", std::make_shared<StyleBoxEmpty>());
    const QColor off(4 * i, 0, 255 - 4 * i);
    paint_row(row, off);
    QObject::connect(row, &BaseButton::toggled, row, [row, off]() { paint_row(row, off); });
  }
}

}  // namespace

void register_touch_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"touch_list", "a touch list of 60 rows 100 px tall: rgb(4i, 0, 255-4i) off, #00ff00 on (use --input)",
                 QSizeF(400, 800), build_touch_list});
}

}  // namespace zbk::gallery
