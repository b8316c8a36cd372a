/*
 * Lays tabs side by side without gaps and paints one glass plate behind them. add_tab creates a
 * tab and records it in `tabs`; refresh derives each tab's look from its pressed state, and draw
 * paints the plate and the dividers. add_tab does not call refresh, so the looks follow a new tab
 * or a changed selection only once refresh runs.
 */
#include "kit/tab_strip.h"

#include "runtime/color.h"
#include "runtime/style_box_empty.h"
#include "services/visual_editor.h"
#include "kit/premium.h"
#include "kit/ui_kit.h"

namespace zbk::ui {

TabStrip::TabStrip() {
  set_separation(0);
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(this, &rt::Control::resized, this, [this] { queue_redraw(); });
}

IconButton* TabStrip::add_tab(const QString& text, const QString& icon, int font_size) {
  auto tab = std::make_unique<IconButton>(text);
  tab->set_icon_name(icon);
  tab->set_meta(QStringLiteral("design_role"), QStringLiteral("tabs"));
  tab->set_meta(QStringLiteral("premium_fixed"), true);
  tab->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  tab->set_size_flags_vertical(SIZE_FILL);
  tab->set_clip_text(true);
  tab->add_theme_font_override(QStringLiteral("font"), UIKit::bold_font());
  tab->add_theme_font_size_override(QStringLiteral("font_size"), font_size);
  tab->add_theme_stylebox_override(QStringLiteral("focus"), std::make_shared<rt::StyleBoxEmpty>());
  IconButton* raw = add_child(std::move(tab));
  // These are plain pointers that refresh and draw dereference, so a tab must leave the vector
  // before it is destroyed.
  tabs.push_back(raw);
  return raw;
}

void TabStrip::refresh() {
  auto active = Premium::tab_active();
  active->set_content_margin(rt::SIDE_TOP, 4);
  // The extra LIP at the bottom shifts the content of the active tab upwards.
  active->set_content_margin(rt::SIDE_BOTTOM, 4 + Premium::LIP);
  const rt::StyleBoxRef idle = Premium::empty();
  const QColor idle_text = rt::rgba(1, 0.96, 0.88, 0.82);
  for (IconButton* tab : tabs) {
    // A tab without toggle mode never counts as active, even while it is held down.
    const bool on = tab->toggle_mode() && tab->is_pressed();
    // Every state gets the same box, so hovering or pressing changes nothing until the next
    // refresh.
    for (const char* state : {"normal", "hover", "pressed", "hover_pressed", "disabled"})
      tab->add_theme_stylebox_override(QLatin1String(state), on ? rt::StyleBoxRef(active) : idle);
    for (const char* state :
         {"font_color", "font_hover_color", "font_pressed_color", "font_hover_pressed_color", "font_disabled_color"})
      tab->add_theme_color_override(QLatin1String(state), on ? QColor(Qt::white) : idle_text);
    tab->set_icon_color(DesignTokens::GOLD);
    tab->queue_redraw();
  }
  queue_redraw();
}

void TabStrip::draw(rt::Canvas& c) {
  VisualEditor* editor = VisualEditor::instance();
  if (editor) editor->begin_drawing(*this);
  const auto glass =
      Premium::glass(rt::rgba(0.07, 0.08, 0.18, 0.78), DesignTokens::RADIUS_LG, rt::rgba(1, 1, 1, 0.18), 0);
  // The plate reaches 3 units past the strip on each side without affecting the layout.
  const QRectF area = item_rect().adjusted(-3, -3, 3, 3);
  if (editor)
    editor->draw_box(*this, c, *glass, area);
  else
    c.draw_style_box(*glass, area);
  if (!dividers || tabs.size() < 2) return;
  const double h = size().height();
  // Starts at the second tab and draws at each tab's left edge, so three tabs get two lines. On a
  // strip 80 high a line runs from 20 to 60.
  for (size_t i = 1; i < tabs.size(); ++i) {
    const double x = tabs[i]->position().x();
    c.draw_line(QPointF(x, 0.25 * h), QPointF(x, 0.75 * h), rt::rgba(1, 1, 1, 0.14), 2);
  }
}

}  // namespace zbk::ui
