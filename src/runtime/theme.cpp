/*
 * Answers theme lookups and builds the default theme that ends the search. Values are stored under
 * one string made of kind and name, and a lookup gives nullopt when there is no entry, so the
 * caller can go on to the next theme. default_theme() builds its theme on the first call and hands
 * out the same one afterwards. The packaged fonts are registered before the default font is
 * resolved, since that step asks Qt which face it really gets.
 */
#include "runtime/theme.h"

#include <QFontInfo>

#include "runtime/color.h"
#include "runtime/font_registry.h"
#include "runtime/style_box_empty.h"
#include "runtime/style_box_flat.h"

namespace zbk::rt {

// The whole key must match, such as "Label/font_color"; no other kind is tried. A fully
// transparent colour is still a found value, unlike nullopt.
std::optional<QColor> Theme::color(const QString& kind, const QString& name) const {
  auto it = _colors.find(key(kind, name));
  return it == _colors.end() ? std::nullopt : std::optional<QColor>(*it);
}

// A stored 0 is an answer of its own: "MarginContainer/margin_left" gives 0 here, not nullopt.
std::optional<int> Theme::constant(const QString& kind, const QString& name) const {
  auto it = _constants.find(key(kind, name));
  return it == _constants.end() ? std::nullopt : std::optional<int>(*it);
}

// Does not fall back to default_font_size; that is left to the caller, who can first ask other
// themes.
std::optional<int> Theme::font_size(const QString& kind, const QString& name) const {
  auto it = _font_sizes.find(key(kind, name));
  return it == _font_sizes.end() ? std::nullopt : std::optional<int>(*it);
}

// As with sizes, default_font is not consulted here.
std::optional<QFont> Theme::font(const QString& kind, const QString& name) const {
  auto it = _fonts.find(key(kind, name));
  return it == _fonts.end() ? std::nullopt : std::optional<QFont>(*it);
}

// QImage shares its pixels implicitly, so returning one by value does not copy them.
std::optional<QImage> Theme::icon(const QString& kind, const QString& name) const {
  auto it = _icons.find(key(kind, name));
  return it == _icons.end() ? std::nullopt : std::optional<QImage>(*it);
}

// Puts the emoji family second, behind a text face, whereas emoji_font() puts it first. If "Sans
// Serif" resolves to "DejaVu Sans", the list becomes "DejaVu Sans", the emoji family, "Sans
// Serif".
QFont with_emoji_fallback(const QFont& font) {
  QFont f(font);
  QStringList families = f.families();
  // A generic name ("Sans Serif") in a family list loses to the emoji face, whose
  // spaces are wide: put the face it resolves to first.
  const QString resolved = QFontInfo(f).family();
  // A face that is already listed keeps its place; only a missing one is put in front.
  if (!families.contains(resolved)) families.prepend(resolved);
  // Taken out before it is inserted, so the family is not listed twice when the font already names
  // it.
  families.removeAll(QLatin1String(EMOJI_FAMILY));
  families.insert(1, QLatin1String(EMOJI_FAMILY));  // before generic names, which would take emoji first
  f.setFamilies(families);
  return f;
}

// Makes a new box on each call, so a caller may go on changing the result without touching another
// entry. The horizontal margin goes to left and right, the vertical one to top and bottom: 12 and
// 6 leave 12 at each side and 6 above and below.
StyleBoxRef flat_box(const QColor& bg, double radius, double margin_h, double margin_v) {
  auto b = std::make_shared<StyleBoxFlat>();
  b->bg_color = bg;
  b->set_corner_radius_all(radius);
  b->set_content_margin(SIDE_LEFT, margin_h);
  b->set_content_margin(SIDE_RIGHT, margin_h);
  b->set_content_margin(SIDE_TOP, margin_v);
  b->set_content_margin(SIDE_BOTTOM, margin_v);
  return b;
}

namespace {

Theme build_default() {
  FontRegistry::instance();  // the packaged faces are known before any text is measured
  Theme t;
  // QFont() is the application's font at this moment. The theme is built once, so a later change
  // of that font does not reach it.
  t.default_font = with_emoji_fallback(QFont());
  t.default_font_size = 16;
  const QColor text(0xf5, 0xf1, 0xe6), panel(0x1a, 0x24, 0x44), light(0x25, 0x32, 0x5c), ink(0x0e, 0x14, 0x28);
  const QColor accent(0xf6, 0xc4, 0x45);
  for (const char* k : {"Label", "Button", "CheckBox", "CheckButton", "LinkButton"}) t.set_color(k, "font_color", text);
  // Alpha 0 keeps the shadow invisible. A theme that sets only the colour still finds the offsets
  // below.
  t.set_color("Label", "font_shadow_color", QColor(0, 0, 0, 0));
  t.set_constant("Label", "shadow_offset_x", 1);
  t.set_constant("Label", "shadow_offset_y", 1);
  t.set_constant("Label", "line_spacing", 2);
  t.set_color("Label", "font_outline_color", QColor(0, 0, 0));
  t.set_constant("Label", "outline_size", 0);

  t.set_stylebox("Button", "normal", flat_box(light, 6, 12, 6));
  // The button states derive from one base colour and keep the same radius and margins, so only
  // the fill differs between them.
  t.set_stylebox("Button", "hover", flat_box(lightened(light, 0.1), 6, 12, 6));
  t.set_stylebox("Button", "pressed", flat_box(darkened(light, 0.2), 6, 12, 6));
  t.set_stylebox("Button", "disabled", flat_box(with_alpha(light, 0.5), 6, 12, 6));
  // Built by hand because flat_box() sets no border. With the centre left out only the outline
  // remains, and its radius of 6 matches the button's boxes.
  auto focus = std::make_shared<StyleBoxFlat>();
  focus->draw_center = false;
  focus->set_border_width_all(2);
  focus->border_color = accent;
  focus->set_corner_radius_all(6);
  t.set_stylebox("Button", "focus", focus);
  t.set_color("Button", "font_hover_color", text);
  t.set_color("Button", "font_pressed_color", text);
  t.set_color("Button", "font_focus_color", text);
  t.set_color("Button", "font_hover_pressed_color", text);
  t.set_color("Button", "font_disabled_color", rgba(0.6, 0.6, 0.6, 0.6));
  t.set_constant("Button", "h_separation", 6);
  for (const char* k : {"CheckBox", "CheckButton"}) {
    // One box per kind serves all five states: a change made to it through one state shows in the
    // others.
    auto empty = std::make_shared<StyleBoxEmpty>();
    empty->set_content_margin_all(4);
    for (const char* s : {"normal", "hover", "pressed", "disabled", "hover_pressed"}) t.set_stylebox(k, s, empty);
    t.set_constant(k, "h_separation", 6);
  }
  t.set_color("CheckButton", "switch_on_color", accent);
  t.set_color("CheckButton", "switch_off_color", light);
  t.set_color("CheckBox", "check_color", accent);

  t.set_stylebox("Panel", "panel", flat_box(panel, 0, 0, 0));
  t.set_stylebox("PanelContainer", "panel", flat_box(panel, 0, 0, 0));
  t.set_stylebox("TooltipPanel", "panel", flat_box(panel, 6, 8, 4));
  t.set_color("TooltipLabel", "font_color", text);

  // Theme knows no inheritance between kinds: the value for "BoxContainer" is not returned for
  // "VBoxContainer", so each has its own entry.
  t.set_constant("BoxContainer", "separation", 4);
  t.set_constant("VBoxContainer", "separation", 4);
  t.set_constant("HBoxContainer", "separation", 4);
  t.set_constant("GridContainer", "h_separation", 4);
  t.set_constant("GridContainer", "v_separation", 4);
  for (const char* m : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    t.set_constant("MarginContainer", m, 0);

  // This single box is shared by the line edit, the text edit and the option button below, so its
  // border or margins change for all of them at once.
  auto field = flat_box(QColor(0xf5, 0xf1, 0xe6), 6, 8, 6);
  // The cast holds because flat_box() always makes a StyleBoxFlat; it must be changed along with
  // that function.
  std::static_pointer_cast<StyleBoxFlat>(field)->set_border_width_all(2);
  std::static_pointer_cast<StyleBoxFlat>(field)->border_color = accent;
  for (const char* k : {"LineEdit", "TextEdit"}) {
    t.set_stylebox(k, "normal", field);
    // An empty box rather than no entry: the lookup finds it and ends there.
    t.set_stylebox(k, "focus", std::make_shared<StyleBoxEmpty>());
    t.set_stylebox(k, "read_only", field);
    t.set_color(k, "font_color", ink);
    t.set_color(k, "font_placeholder_color", rgba(0.05, 0.08, 0.16, 0.45));
    t.set_color(k, "caret_color", ink);
    t.set_color(k, "selection_color", rgba(0.24, 0.55, 0.99, 0.4));
    // Same colour as the placeholder but with more alpha, 0.6 against 0.45, so locked text stands
    // out more than a hint.
    t.set_color(k, "font_uneditable_color", rgba(0.05, 0.08, 0.16, 0.6));
    t.set_constant(k, "caret_width", 2);
  }

  t.set_stylebox("OptionButton", "normal", field);
  t.set_stylebox("OptionButton", "hover", field);
  t.set_stylebox("OptionButton", "pressed", field);
  t.set_stylebox("OptionButton", "disabled", field);
  t.set_color("OptionButton", "font_color", ink);
  t.set_color("OptionButton", "font_hover_color", ink);
  t.set_color("OptionButton", "font_pressed_color", ink);
  t.set_stylebox("PopupMenu", "panel", flat_box(QColor(0xf5, 0xf1, 0xe6), 6, 4, 4));
  t.set_stylebox("PopupMenu", "hover", flat_box(accent, 4, 8, 4));
  t.set_color("PopupMenu", "font_color", ink);
  t.set_color("PopupMenu", "font_hover_color", ink);
  t.set_constant("PopupMenu", "v_separation", 4);

  // The margins are swapped between the two sliders: 3 above and below for the horizontal one, 3
  // left and right for the vertical one.
  t.set_stylebox("HSlider", "slider", flat_box(light, 3, 0, 3));
  t.set_stylebox("VSlider", "slider", flat_box(light, 3, 3, 0));
  t.set_color("HSlider", "grabber_color", accent);
  t.set_color("VSlider", "grabber_color", accent);
  t.set_constant("HSlider", "grabber_size", 20);
  t.set_constant("VSlider", "grabber_size", 20);
  t.set_stylebox("ProgressBar", "background", flat_box(light, 4, 0, 0));
  t.set_stylebox("ProgressBar", "fill", flat_box(accent, 4, 0, 0));
  t.set_color("ProgressBar", "font_color", text);

  // Translucent white tints whatever lies beneath; the grabber's alpha is five times that of its
  // track.
  t.set_stylebox("ScrollContainer", "scroll", flat_box(rgba(1, 1, 1, 0.05), 3, 0, 0));
  t.set_stylebox("ScrollContainer", "grabber", flat_box(rgba(1, 1, 1, 0.25), 3, 0, 0));
  t.set_constant("ScrollContainer", "scrollbar_width", 6);
  return t;
}

}  // namespace

// The local static is initialised once, even if several threads make the first call together, and
// the reference stays valid until the program's statics are destroyed.
const Theme& default_theme() {
  static const Theme t = build_default();
  return t;
}

}  // namespace zbk::rt
