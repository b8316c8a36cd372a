/*
 * Restyles widgets from the design settings according to the role stored in their metadata.
 * `install` hands `apply` to the design service as its styler, and `apply` sends each widget to
 * the first styling routine that fits its type and role. Buttons of the general path, labels,
 * panels and mode widgets first have their built look recorded on the widget itself. Later passes
 * start from that record and not from the last result, so sizes do not compound and a disabled
 * role can give the old look back. Skin cards are handled last, with or without a role.
 */
#include "kit/role_styles.h"

#include <cmath>

#include "runtime/button.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/panel.h"
#include "runtime/panel_container.h"
#include "runtime/style_box_flat.h"
#include "runtime/style_box_texture.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "kit/design_tokens.h"
#include "kit/icon_button.h"
#include "kit/premium.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"

namespace zbk::ui {

namespace {

const QString ORIGINAL = QStringLiteral("design_original");
const QString CARD_HEIGHT = QStringLiteral("design_card_height");
const QStringList BUTTON_STATES = {"normal", "hover", "pressed", "disabled"};
const QStringList BUTTON_INKS = {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color"};

bool uniform_look() {
  const GameConfig* config = GameConfig::instance();
  // Without a config, or without the key, the uniform look is on.
  return config ? config->b(QStringLiteral("design.system.uniform"), true) : true;
}

// The "buttons" role, for example, reads "design.buttons.border_style".
QString text_property(const QString& role) {
  return QStringLiteral("design.") + role + QStringLiteral(".border_style");
}

// Remembered once: the look the builder gave the widget.
std::shared_ptr<DesignOriginal> remember(rt::Control& w, const QStringList& boxes, const QStringList& inks) {
  // The first call wins: later calls return the same record whatever names they pass. It must
  // therefore run before any override is written, or a styled look would be stored as the built
  // one.
  auto held = w.get_meta(ORIGINAL).value<std::shared_ptr<DesignOriginal>>();
  if (held) return held;
  auto o = std::make_shared<DesignOriginal>();
  o->min_size = w.custom_minimum_size();
  o->font_size = w.theme_font_size();
  // Tells a size the builder set from one that merely came from the theme, so that restoring can
  // remove the override instead of freezing the theme's value.
  o->own_font_size = w.has_theme_font_size_override(QStringLiteral("font_size"));
  for (const QString& name : boxes) {
    // A null entry means the widget had no box of its own; `restore_box` then removes the
    // override. The clone keeps later edits of the live box out of the record.
    o->boxes.insert(name, w.has_theme_stylebox_override(name) ? w.theme_stylebox(name)->clone() : nullptr);
  }
  for (const QString& name : inks) {
    o->font_colors.insert(name, w.theme_color(name));
    o->own_font_colors.insert(name, w.has_theme_color_override(name));
  }
  if (const auto* icon = qobject_cast<const IconButton*>(&w)) o->icon_color = icon->icon_color();
  w.set_meta(ORIGINAL, QVariant::fromValue(o));
  return o;
}

void put_box(rt::Control& w, const QString& name, const rt::StyleBoxRef& box) {
  if (box) {
    // A null box is a request to fall back to the theme, not to draw nothing.
    w.add_theme_stylebox_override(name, box);
  } else {
    w.remove_theme_override(name);
  }
}

// The remembered box of a state (a copy, so later edits never reach the record).
void restore_box(rt::Control& w, const DesignOriginal& o, const QString& name) {
  const rt::StyleBoxRef box = o.boxes.value(name);
  put_box(w, name, box ? box->clone() : nullptr);
}

void restore_ink(rt::Control& w, const DesignOriginal& o, const QString& name, const QColor& ink) {
  // When the wanted colour equals one that came from the theme, the override is dropped and the
  // widget goes on following the theme. A colour the builder set is written back as an override.
  if (ink == o.font_colors.value(name) && !o.own_font_colors.value(name)) {
    w.remove_theme_override(name);
  } else {
    w.add_theme_color_override(name, ink);
  }
}

std::shared_ptr<rt::StyleBoxFlat> shaded(const std::shared_ptr<rt::StyleBoxFlat>& box, double lighten, double darken) {
  // Works on a copy, because the same base box serves the normal state. Both amounts start from
  // the source colour, so if both were above 0 the darkened one would stand.
  auto out = std::make_shared<rt::StyleBoxFlat>(*box);
  if (lighten > 0) out->bg_color = rt::lightened(box->bg_color, lighten);
  if (darken > 0) out->bg_color = rt::darkened(box->bg_color, darken);
  return out;
}

// a. Text fields.
void style_text_field(rt::LineEdit& field) {
  // The field look uses fixed values and neither reads the role nor keeps a record; a repeated
  // pass simply writes the same overrides again.
  const QColor bg = rt::parse_color(QStringLiteral("#292d45"));
  field.add_theme_color_override(QStringLiteral("font_color"), Qt::white);
  field.add_theme_color_override(QStringLiteral("font_placeholder_color"), rt::parse_color(QStringLiteral("#b5bad0")));
  field.add_theme_color_override(QStringLiteral("caret_color"), Qt::white);
  field.add_theme_color_override(QStringLiteral("font_selected_color"), Qt::white);
  field.add_theme_color_override(QStringLiteral("selection_color"), rt::with_alpha(UIKit::GOLD, 0.45));
  field.add_theme_stylebox_override(QStringLiteral("normal"), UIKit::box(bg, 16, rt::with_alpha(Qt::white, 0.18), 2));
  field.add_theme_stylebox_override(QStringLiteral("focus"), UIKit::box(bg, 16, UIKit::GOLD, 3));
  field.add_theme_stylebox_override(QStringLiteral("read_only"), UIKit::box(rt::darkened(bg, 0.12), 16));
}

// c. A kit button under the material look, rebuilt from its tone.
void style_material_button(IconButton* icon, rt::Button& button, const QString& role, QColor tone) {
  const bool on = UIDesign::enabled(role);
  // Only a dark tone other than the kit's green and red takes the role's background. A tone of
  // luminance 0.3 is replaced, while one of 0.6 keeps its colour.
  if (on && rt::luminance(tone) < 0.5 && tone != UIKit::GREEN && tone != UIKit::RED) {
    tone = UIDesign::color(role, QStringLiteral("background"), tone);
  }
  const GameConfig* config = GameConfig::instance();
  const QString border_style =
      config ? config->s(text_property(role), QStringLiteral("simple")) : QStringLiteral("simple");
  // A disabled role or a border style of "none" gives a transparent rim; the style is "simple"
  // when nothing is configured.
  const QColor rim = on && border_style != QLatin1String("none")
                         ? rt::with_alpha(UIDesign::color(role, QStringLiteral("border"), Qt::white), 0.9)
                         : QColor(Qt::transparent);
  const auto styles = Premium::button_styles(tone, DesignTokens::RADIUS_LG, rim);
  for (auto it = styles.begin(); it != styles.end(); ++it) button.add_theme_stylebox_override(it.key(), it.value());
  // Uses the tone as it stands after the replacement above: beyond a luminance of 0.55 the dark
  // ink is proposed, otherwise the role's text colour. `Premium::ink` gets that proposal along
  // with the tone.
  const QColor ink = Premium::ink(
      tone, rt::luminance(tone) > 0.55 ? UIKit::INK : UIDesign::color(role, QStringLiteral("text"), UIKit::TEXT));
  for (const QString& name : BUTTON_INKS) button.add_theme_color_override(name, ink);
  if (icon) icon->set_icon_color(ink);
}

// d. Buttons of the four button roles.
void style_button(IconButton* icon, rt::Button& button, const QString& role) {
  // Must come before the first override below, so the record holds the builder's look.
  const auto o = remember(button, BUTTON_STATES, BUTTON_INKS);
  // The width stays as built; the height comes from the role, with the built height as fallback.
  button.set_custom_minimum_size(
      QSizeF(o->min_size.width(), UIDesign::number(role, QStringLiteral("height"), o->min_size.height())));
  const int font = static_cast<int>(std::round(UIDesign::number(role, QStringLiteral("font_size"), o->font_size)));
  // An unchanged size that came from the theme needs no override, and one left by an earlier pass
  // is removed.
  if (font == o->font_size && !o->own_font_size) {
    button.remove_theme_override(QStringLiteral("font_size"));
  } else {
    button.add_theme_font_size_override(QStringLiteral("font_size"), font);
  }
  const bool on = UIDesign::enabled(role);
  // Stays invalid when the face has no flat fill, which turns off the contrast check further down.
  QColor normal_fill;
  if (on) {
    // The other three states are shaded from this one box: hover 8 percent lighter, pressed 8
    // percent darker, disabled 35 percent darker.
    const auto base = UIDesign::box(role, UIKit::PANEL);
    normal_fill = base->bg_color;
    const std::pair<const char*, std::shared_ptr<rt::StyleBoxFlat>> states[] = {
        {"normal", base},
        {"hover", shaded(base, 0.08, 0)},
        {"pressed", shaded(base, 0, 0.08)},
        {"disabled", shaded(base, 0, 0.35)},
    };
    for (const auto& [name, box] : states) button.add_theme_stylebox_override(QLatin1String(name), box);
  } else {
    // A role that was switched off after an earlier pass gets its built boxes back here.
    for (const QString& name : BUTTON_STATES) restore_box(button, *o, name);
    if (const auto* flat = dynamic_cast<const rt::StyleBoxFlat*>(button.theme_stylebox("normal").get())) {
      normal_fill = flat->bg_color;
    }
  }
  // The uniform look gives text on a flat face room at its sides.
  if (uniform_look() && !button.text().trimmed().isEmpty()) {
    // Runs after the boxes have been rewritten or restored, so it sees fresh margins on each pass.
    // Textured faces are skipped, as are boxes with at least 18 on both sides.
    for (const QString& name : BUTTON_STATES) {
      const rt::StyleBoxRef box = button.theme_stylebox(name);
      const auto* flat = dynamic_cast<const rt::StyleBoxFlat*>(box.get());
      if (!flat || (flat->content_margin(rt::SIDE_LEFT) >= 18 && flat->content_margin(rt::SIDE_RIGHT) >= 18)) {
        continue;
      }
      // The box may be shared with other states or come from the theme, so a copy is widened.
      // Margins of 10 and 24 become 18 and 24.
      auto wider = std::make_shared<rt::StyleBoxFlat>(*flat);
      wider->set_content_margin(rt::SIDE_LEFT, std::max(18.0, flat->content_margin(rt::SIDE_LEFT)));
      wider->set_content_margin(rt::SIDE_RIGHT, std::max(18.0, flat->content_margin(rt::SIDE_RIGHT)));
      button.add_theme_stylebox_override(name, wider);
    }
  }
  // Light text on a light face would vanish: it turns to ink.
  const bool light_face = normal_fill.isValid() && rt::luminance(normal_fill) > 0.65;
  for (const QString& name : BUTTON_INKS) {
    // The recorded colour is the fallback, not the current one, so an ink swapped in by an earlier
    // pass does not stick.
    QColor ink = UIDesign::color(role, QStringLiteral("text"), o->font_colors.value(name));
    // Both sides must be light: white text on a face of luminance 0.8 turns to ink, while text of
    // luminance 0.5 stays.
    if (light_face && rt::luminance(ink) > 0.65) ink = UIKit::INK;
    restore_ink(button, *o, name, ink);
  }
  if (icon) icon->set_icon_color(UIDesign::color(role, QStringLiteral("text"), o->font_colors.value("font_color")));
}

// e. Text labels.
void style_label(rt::Label& label, const QString& role, bool title) {
  const auto o = remember(label, {}, {QStringLiteral("font_color")});
  // Titles and plain text share one role but read different colour properties of it.
  const QColor ink = UIDesign::color(role, title ? QStringLiteral("title") : QStringLiteral("color"),
                                     o->font_colors.value("font_color"));
  restore_ink(label, *o, QStringLiteral("font_color"), ink);
  // Scaled from the recorded size: 20 at a scale of 1.25 gives 25 on every pass, not 25 and then
  // 31.
  const int size = static_cast<int>(std::round(o->font_size * UIDesign::number(role, QStringLiteral("scale"), 1)));
  if (size == o->font_size && !o->own_font_size) {
    label.remove_theme_override(QStringLiteral("font_size"));
  } else {
    label.add_theme_font_size_override(QStringLiteral("font_size"), size);
  }
}

// f. Panels.
void style_panel(rt::Control& panel, const QString& role) {
  const QString name = QStringLiteral("panel");
  const auto o = remember(panel, {name}, {});
  // Asks the recorded box, because the current one may already have been replaced by an earlier
  // pass.
  const bool image_based = dynamic_cast<const rt::StyleBoxTexture*>(o->boxes.value(name).get()) != nullptr;
  const bool on = UIDesign::enabled(role);
  // Under the material look a panel built on an image keeps its picture, whatever the role says.
  if (Premium::enabled() && image_based) return;
  if (Premium::enabled() && on) {
    panel.add_theme_stylebox_override(
        name, Premium::glass(UIDesign::color(role, QStringLiteral("background"), UIKit::PANEL),
                             static_cast<int>(std::round(UIDesign::number(role, QStringLiteral("radius"), 24))),
                             UIDesign::color(role, QStringLiteral("border"), rt::with_alpha(Qt::white, 0.35)),
                             UIDesign::number(role, QStringLiteral("padding"), 18)));
  } else if (on) {
    panel.add_theme_stylebox_override(name, UIDesign::box(role, UIKit::PANEL));
  } else {
    // With the role off, the built box returns, or the override goes if there was none.
    restore_box(panel, *o, name);
  }
}

// 4. Skin cards take their collection's card height.
void style_skin_card(rt::Control& widget) {
  auto* card = dynamic_cast<SkinCardElement*>(&widget);
  // Widgets that are not skin cards leave here, as do cards with the compact profile, which keep
  // their own height.
  if (!card || card->compact_profile()) return;
  // Stored once, before the height is changed below. Reading the current height on each pass would
  // make an earlier design's value the fallback.
  if (!widget.has_meta(CARD_HEIGHT)) widget.set_meta(CARD_HEIGHT, widget.custom_minimum_size().height());
  const double remembered = widget.get_meta(CARD_HEIGHT).toDouble();
  const QString role = UIDesign::component_role(&widget, QStringLiteral("cards"));
  widget.set_custom_minimum_size(
      QSizeF(widget.custom_minimum_size().width(), UIDesign::number(role, QStringLiteral("height"), remembered)));
  card->_place();
}

}  // namespace

std::shared_ptr<const DesignOriginal> RoleStyles::original(const rt::Control& widget) {
  // Null for a widget that never went through `remember`, such as a text field or a button styled
  // only by the material path.
  return widget.get_meta(ORIGINAL).value<std::shared_ptr<DesignOriginal>>();
}

void RoleStyles::install(InterfaceDesign& design) {
  // The lambda captures nothing, so the styler depends on no object's lifetime.
  design.set_styler([](rt::Control& widget) { apply(widget); });
}

void RoleStyles::apply(rt::Control& widget) {
  const QString given = widget.get_meta(QStringLiteral("design_role")).toString();
  if (!given.isEmpty()) {
    const bool title = given == QLatin1String("title");
    // A "title" widget is looked up under the "text" role; the flag then selects the title colour.
    const QString role = UIDesign::component_role(&widget, title ? QStringLiteral("text") : given);
    auto* button = qobject_cast<rt::Button*>(&widget);
    auto* icon = qobject_cast<IconButton*>(&widget);
    const bool button_role = given == QLatin1String("buttons") || given == QLatin1String("tabs") ||
                             given == QLatin1String("filters") || given == QLatin1String("navigation");
    // The order of the branches matters. Text fields go first whatever their role, and fixed
    // buttons are caught by an empty branch so that no later one restyles them.
    if (auto* field = qobject_cast<rt::LineEdit*>(&widget)) {
      style_text_field(*field);  // a
    } else if (button && widget.get_meta(QStringLiteral("premium_fixed")).toBool() && Premium::enabled()) {
      // b. Left as built.
    } else if (button && (given == QLatin1String("buttons") || given == QLatin1String("filters")) &&
               widget.has_meta(QStringLiteral("premium_color")) && Premium::enabled()) {
      // Reached only by "buttons" and "filters" that carry a tone; "tabs" and "navigation" take
      // the general path even under the material look.
      style_material_button(icon, *button, role, widget.get_meta(QStringLiteral("premium_color")).value<QColor>());
    } else if (button && button_role) {
      style_button(icon, *button, role);  // d
    } else if (auto* label = qobject_cast<rt::Label*>(&widget); label && (given == QLatin1String("text") || title)) {
      style_label(*label, role, title);  // e
    } else if (qobject_cast<rt::Panel*>(&widget) || qobject_cast<rt::PanelContainer*>(&widget)) {
      // Panels match by type alone, so one with the "modes" role is styled here and does not reach
      // the height rule below.
      style_panel(widget, role);  // f
    } else if (given == QLatin1String("modes")) {
      // Only the height changes for this role; the empty lists record sizes without boxes or
      // colours.
      const auto o = remember(widget, {}, {});  // g
      widget.set_custom_minimum_size(QSizeF(widget.custom_minimum_size().width(),
                                            UIDesign::number(role, QStringLiteral("height"), o->min_size.height())));
    }
  }
  // Outside the role check, so a skin card without a role of its own still gets its height.
  style_skin_card(widget);
}

}  // namespace zbk::ui
