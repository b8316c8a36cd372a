/*
 * Makes the kit's shared look: text fonts, flat boxes, one root theme and ready-styled widgets,
 * which are handed out as unique_ptr for the caller to place in a tree. Fonts, check images and
 * themes are built on first use and then shared, with the packaged faces loaded before a text font
 * is looked up. box() is the base of the flat styles, and Premium supplies the material ones where
 * it is enabled or a primary colour asks for them. Builders leave "design_role" metas that
 * UIDesign::component_role() can read. Clickable widgets play the click sound, and the strips then
 * run the caller's callback.
 */
#include "kit/ui_kit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "runtime/color.h"
#include "runtime/font_registry.h"
#include "runtime/h_box_container.h"
#include "runtime/style_box_empty.h"
#include "runtime/v_box_container.h"
#include "services/audio_manager.h"
#include "services/game_config.h"
#include "kit/emoji_font.h"
#include "kit/premium.h"

namespace zbk::ui {

namespace {

using rt::darkened;
using rt::lightened;
using rt::rgba;

// Text faces of the packaged folder, loaded once before any is asked for.
void load_text_faces() {
  // The initialiser of a function static runs once, even with several threads calling, so later
  // calls pay only for a check. The value itself has no use beyond triggering that run.
  static const bool done = [] {
    EmojiFont::instance();  // the fallback family exists before the faces name it
    const QString dir = UIKit::fonts_folder();
    rt::FontRegistry& fonts = rt::FontRegistry::instance();
    for (const char* file : {"LilitaOne-Regular.ttf", "Baloo2.ttf", "Baloo2-560.ttf", "Baloo2-800.ttf"})
      fonts.load_file(dir + QLatin1Char('/') + QLatin1String(file));
    return true;
  }();
  (void)done;
}

// Loading comes first because the registry is asked by family name, and the packaged families have
// to be registered by then.
QFont face(const char* family, int weight) {
  load_text_faces();
  return rt::with_emoji_fallback(rt::FontRegistry::instance().font(QLatin1String(family), weight));
}

const QString ROLE = QStringLiteral("design_role");

// The process clock of the spinner, started when the program loads.
const QElapsedTimer g_process_clock = [] {
  QElapsedTimer t;
  t.start();
  return t;
}();

double process_seconds() {
  return g_process_clock.elapsed() / 1000.0;
}

}  // namespace

// A folder beside the executable wins over the one fixed at build time. The last path is returned
// without a check that it exists, so callers must cope with files that are not there.
QString UIKit::fonts_folder() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/fonts");
  if (QDir(beside).exists()) return beside;
#ifdef ZBK_ASSETS_BUILD_DIR
  return QStringLiteral(ZBK_ASSETS_BUILD_DIR "/fonts");
#else
  return beside;
#endif
}

QFont UIKit::title_font() {
  static const QFont f = face(TITLE_FAMILY, QFont::Normal);
  return f;
}

QFont UIKit::body_font() {
  static const QFont f = face(BODY_FAMILY, BODY_WEIGHT);
  return f;
}

QFont UIKit::bold_font() {
  static const QFont f = face(BODY_FAMILY, BOLD_WEIGHT);
  return f;
}

QFont UIKit::emoji_font() {
  // Called for its effect: the emoji family should be set up before a font names it.
  EmojiFont::instance();
  QFont f;
  f.setFamilies({QLatin1String(rt::EMOJI_FAMILY)});
  return f;
}

// `shadow` is not a blur but the width of the bottom border, and it is set after `border_w` so
// that it replaces that side. A border of 0 with a shadow of 7 gives a 7 pixel lip and leaves the
// other three sides alone.
std::shared_ptr<rt::StyleBoxFlat> UIKit::box(const QColor& bg, double radius, const QColor& border, double border_w,
                                             double shadow) {
  auto b = std::make_shared<rt::StyleBoxFlat>();
  b->bg_color = bg;
  b->set_corner_radius_all(radius);
  b->anti_aliased = true;
  b->border_color = border;
  if (border_w > 0) b->set_border_width_all(border_w);
  if (shadow > 0) b->border_width[rt::SIDE_BOTTOM] = shadow;  // the lip under the face
  // Default padding for text controls. Callers that need another, such as panel() and
  // UIDesign::box(), overwrite these margins afterwards.
  b->set_content_margin(rt::SIDE_LEFT, 18);
  b->set_content_margin(rt::SIDE_RIGHT, 18);
  b->set_content_margin(rt::SIDE_TOP, 10);
  b->set_content_margin(rt::SIDE_BOTTOM, 10);
  return b;
}

QImage UIKit::disc_icon(int n, const QColor& color) {
  QImage img(n, n, QImage::Format_RGBA8888);
  img.fill(Qt::transparent);
  const double c = n / 2.0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Distance runs from the pixel's centre, and the last pixel before the rim fades out. With n
      // = 26 the centre is 13: pixel (0, 13) lies about 12.51 away and gets alpha 0.49, while
      // corner (0, 0) lies 17.68 away and clamps to 0.
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      img.setPixelColor(x, y, rt::with_alpha(color, std::clamp(n / 2.0 - d, 0.0, 1.0)));
    }
  }
  return img;
}

const QImage& UIKit::check_image(bool ticked) {
  auto render = [](bool tick) {
    QImage img(44, 44, QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    // The 2 pixel inset leaves room for the outline: a 3 pixel pen reaches 1.5 outside the path,
    // so it ends at 0.5 and is not cut by the image edge.
    square.addRoundedRect(QRectF(2, 2, 40, 40), 7, 7);
    p.fillPath(square, QColor(0x30, 0x13, 0x37));
    p.strokePath(square, QPen(QColor(0xdc, 0xc0, 0xe2), 3));
    if (tick) {
      QPen pen(QColor(0x64, 0xed, 0x45), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      const QPointF pts[] = {{10, 22}, {18, 30}, {34, 13}};
      p.drawPolyline(pts, 3);
    }
    // Ends painting before the image is returned, so no active painter is still attached to it
    // when it is handed over.
    p.end();
    return img;
  };
  // Rasterised once and shared by every toggle.
  static const QImage on = render(true), off = render(false);
  // Both images are static, so the returned reference stays valid after the call.
  return ticked ? on : off;
}

// Holds only the two switch icons. The toggles share this one object, so changing it through one
// toggle would change the others too.
rt::ThemeRef UIKit::_toggle_theme() {
  static const rt::ThemeRef t = [] {
    auto theme = std::make_shared<rt::Theme>();
    theme->set_icon("CheckButton", "switch_on", check_image(true));
    theme->set_icon("CheckButton", "switch_off", check_image(false));
    return theme;
  }();
  return t;
}

rt::ThemeRef UIKit::theme() {
  // Built on the first call; later calls return the same object. Values read while building, such
  // as the button styles, are not read again by this function afterwards.
  static const rt::ThemeRef root = [] {
    auto t = std::make_shared<rt::Theme>();
    t->default_font = body_font();
    t->default_font_size = 26;
    t->set_color("Label", "font_color", TEXT);

    // Buttons: the material styles of gold whatever the look.
    for (const char* c : {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color"})
      t->set_color("Button", c, TEXT);
    t->set_color("Button", "font_disabled_color", rgba(0.3, 0.3, 0.35));
    t->set_font("Button", "font", bold_font());
    t->set_font_size("Button", "font_size", 28);
    const auto gold = Premium::button_styles(GOLD);
    for (auto it = gold.begin(); it != gold.end(); ++it) t->set_stylebox("Button", it.key(), it.value());
    // Set after the loop so that it replaces a focus style the material set may bring.
    t->set_stylebox("Button", "focus", std::make_shared<rt::StyleBoxEmpty>());

    t->set_stylebox("Panel", "panel", box(PANEL, 24));
    t->set_stylebox("PanelContainer", "panel", box(PANEL, 24));

    t->set_color("LineEdit", "font_color", INK);
    t->set_stylebox("LineEdit", "normal", box(QColor(0xf5, 0xf1, 0xe6), 16, GOLD, 3));
    t->set_stylebox("LineEdit", "focus", box(QColor(0xff, 0xff, 0xff), 16, GOLD, 4));
    t->set_font_size("LineEdit", "font_size", 30);

    t->set_color("CheckButton", "font_color", TEXT);
    t->set_font_size("CheckButton", "font_size", 26);

    t->set_color("OptionButton", "font_color", INK);
    t->set_stylebox("OptionButton", "normal", box(QColor(0xf5, 0xf1, 0xe6), 16, GOLD, 3));
    t->set_stylebox("OptionButton", "hover", box(QColor(0xff, 0xff, 0xff), 16, GOLD, 3));
    t->set_stylebox("OptionButton", "pressed", box(QColor(0xff, 0xff, 0xff), 16, GOLD, 3));
    t->set_stylebox("OptionButton", "focus", std::make_shared<rt::StyleBoxEmpty>());

    t->set_font_size("PopupMenu", "font_size", 30);
    t->set_constant("PopupMenu", "v_separation", 14);
    t->set_stylebox("PopupMenu", "panel", box(QColor(0xf5, 0xf1, 0xe6), 12));
    t->set_color("PopupMenu", "font_color", INK);
    t->set_color("PopupMenu", "font_hover_color", INK);
    t->set_stylebox("PopupMenu", "hover", box(GOLD, 8));

    t->set_stylebox("HSlider", "slider", box(PANEL_LIGHT, 6));
    t->set_icon("HSlider", "grabber", disc_icon(26, GOLD));
    // Two pixels wider and lighter than the normal grabber, so the highlighted knob grows slightly
    // as well as brightening.
    t->set_icon("HSlider", "grabber_highlight", disc_icon(28, lightened(GOLD, 0.2)));

    t->set_stylebox("TooltipPanel", "panel", box(PANEL, 8));

    t->set_stylebox("ScrollContainer", "scroll", box(rgba(1, 1, 1, 0.05), 6));
    t->set_stylebox("ScrollContainer", "grabber", box(rgba(1, 1, 1, 0.25), 6));
    return t;
  }();
  return root;
}

std::unique_ptr<rt::Label> UIKit::label(const QString& text, int size, const QColor& color,
                                        const std::optional<QFont>& font, rt::HAlign align) {
  auto l = std::make_unique<rt::Label>(text);
  l->set_meta(ROLE, QStringLiteral("text"));
  l->add_theme_font_size_override(QStringLiteral("font_size"), size);
  l->add_theme_color_override(QStringLiteral("font_color"), color);
  // Without a font no override is added, which leaves the choice to the theme.
  if (font) l->add_theme_font_override(QStringLiteral("font"), *font);
  l->set_horizontal_alignment(align);
  l->set_vertical_alignment(rt::Label::VAlign::CENTER);
  return l;
}

std::unique_ptr<rt::Label> UIKit::title(const QString& text, int size, const QColor& color) {
  auto l = label(text, size, color, title_font());
  // label() has already written "text" here, so this must come after it. component_role() looks
  // for "title" to pick the titles role.
  l->set_meta(ROLE, QStringLiteral("title"));
  l->add_theme_color_override(QStringLiteral("font_shadow_color"), rgba(0, 0, 0, 0.45));
  l->add_theme_constant_override(QStringLiteral("shadow_offset_x"), 0);
  l->add_theme_constant_override(QStringLiteral("shadow_offset_y"), 4);
  return l;
}

// Matches the whole trimmed text, so " x " is a close glyph but a word containing an x is not.
bool UIKit::is_close_text(const QString& text) {
  const QString t = text.trimmed();
  return t == QStringLiteral("×") || t == QStringLiteral("✕") || t == QLatin1String("x") || t == QLatin1String("X");
}

std::unique_ptr<IconButton> UIKit::button(const QString& text, const QColor& color, int height, int font_size,
                                          const QString& icon) {
  // 1. Role: a close glyph makes a close button.
  auto b = std::make_unique<IconButton>();
  if (is_close_text(text)) {
    b->set_meta(ROLE, QStringLiteral("close_button"));
    // This name lets component_role() look for a "<stage>_close_button" role when the look is not
    // uniform.
    b->set_meta(QStringLiteral("design_element"), QStringLiteral("close_button"));
  } else {
    b->set_meta(ROLE, QStringLiteral("buttons"));
  }
  // 2. Text and icon.
  b->set_text(text);
  b->set_icon_name(icon);
  // 3. The uniform look keeps texted buttons to three sizes.
  GameConfig* cfg = GameConfig::instance();
  const bool uniform = cfg ? cfg->b(QStringLiteral("design.system.uniform"), true) : true;
  // The caller's font size is replaced along with the height: 88 and above becomes 84 with size
  // 30, 72 becomes 68 with 24, and 59 becomes 54 with 20. A close glyph counts as text here, while
  // a button with only an icon keeps what was asked for.
  if (uniform && !text.trimmed().isEmpty()) {
    if (height >= 88) {
      height = 84;
      font_size = 30;
    } else if (height >= 60) {
      height = 68;
      font_size = 24;
    } else {
      height = 54;
      font_size = 20;
    }
  }
  // 4. Height and font size.
  b->set_custom_minimum_size(QSizeF(0, height));
  b->add_theme_font_size_override(QStringLiteral("font_size"), font_size);
  // 5. Foreground: light on primary colours, else what the fill wants.
  const bool primary = rt::is_primary(color);
  // A fill with luminance above 0.5 offers dark ink as the second choice and a darker fill offers
  // light text; Premium::ink() receives that choice with the fill.
  const QColor fg = primary ? TEXT : Premium::ink(color, rt::luminance(color) > 0.5 ? INK : TEXT);
  b->set_icon_color(fg);
  for (const char* c : {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color"})
    b->add_theme_color_override(QLatin1String(c), fg);
  // 6. Flat styles: a face on a darker lip that shrinks while pressed.
  const QColor dark = darkened(color, 0.35);
  // The border width of 0 leaves only the lip, 7 pixels at rest and 2 while pressed, and the
  // pressed box gets no elevation. The darker tone is taken once and used for all three lips.
  auto normal = box(color, DesignTokens::RADIUS_LG, dark, 0, 7);
  DesignTokens::elevate(*normal, 1);
  auto hover = box(lightened(color, 0.07), DesignTokens::RADIUS_LG, dark, 0, 7);
  DesignTokens::elevate(*hover, 1);
  auto pressed = box(darkened(color, 0.06), DesignTokens::RADIUS_LG, dark, 0, 2);
  b->add_theme_stylebox_override(QStringLiteral("normal"), normal);
  b->add_theme_stylebox_override(QStringLiteral("hover"), hover);
  b->add_theme_stylebox_override(QStringLiteral("pressed"), pressed);
  // 7. The override layer rebuilds the material styles from this tone.
  b->set_meta(QStringLiteral("premium_color"), color);
  // 8. The material look, and primary colours always, take the material styles.
  if (Premium::enabled() || primary) {
    // Runs after the flat styles so that the material ones win for each state name in the map.
    // Moving it above them would bring the flat faces back.
    const auto styles = Premium::button_styles(color);
    for (auto it = styles.begin(); it != styles.end(); ++it) b->add_theme_stylebox_override(it.key(), it.value());
  }
  // 9. Gloss on the colours that are not primary.
  b->set_gloss(!primary);
  // 10. Tap feedback.
  QObject::connect(b.get(), &rt::BaseButton::pressed, [] { AudioManager::click(); });
  return b;
}

std::unique_ptr<rt::PanelContainer> UIKit::panel(const QColor& color, int radius, int pad) {
  auto p = std::make_unique<rt::PanelContainer>();
  p->set_meta(ROLE, QStringLiteral("panels"));
  // The glass style receives radius, rim and padding in one call, so none of the flat steps below
  // apply to it.
  if (Premium::enabled()) {
    p->add_theme_stylebox_override(QStringLiteral("panel"), Premium::glass(color, radius, rgba(1, 1, 1, 0.16), pad));
    return p;
  }
  auto flat = box(color, radius);
  flat->border_color = DesignTokens::PANEL_EDGE;
  // box() was given no border width, so this draws a light edge along the top side only.
  flat->border_width[rt::SIDE_TOP] = 2;
  DesignTokens::elevate(*flat, 2);
  // Replaces the 18 and 10 margins from box() with the caller's padding on every side.
  for (rt::Side s : {rt::SIDE_LEFT, rt::SIDE_TOP, rt::SIDE_RIGHT, rt::SIDE_BOTTOM}) flat->set_content_margin(s, pad);
  p->add_theme_stylebox_override(QStringLiteral("panel"), flat);
  return p;
}

std::unique_ptr<rt::BoxContainer> UIKit::vbox(int sep) {
  auto b = std::make_unique<rt::VBoxContainer>();
  b->set_separation(sep);
  return b;
}

std::unique_ptr<rt::BoxContainer> UIKit::hbox(int sep) {
  auto b = std::make_unique<rt::HBoxContainer>();
  b->set_separation(sep);
  return b;
}

std::unique_ptr<rt::Control> UIKit::spacer(double h, bool expand) {
  auto s = std::make_unique<rt::Control>();
  s->set_custom_minimum_size(QSizeF(0, h));
  // The spacer is only there for layout, so it must not catch mouse input meant for what lies
  // around or beneath it.
  s->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  if (expand) s->set_size_flags_vertical(rt::Control::SIZE_EXPAND_FILL);
  return s;
}

std::unique_ptr<rt::CheckButton> UIKit::toggle(const QString& text, bool on) {
  auto t = std::make_unique<rt::CheckButton>(text);
  t->set_meta(QStringLiteral("stable_toggle"), true);
  t->set_pressed_no_signal(on);
  t->set_alignment(rt::HAlign::LEFT);
  t->set_focus_mode(rt::Control::FocusMode::NONE);
  // One face serves every state, so hovering or pressing does not change the row; the check image
  // alone shows whether it is on.
  const auto face = box(QColor(0x30, 0x2d, 0x49), 14);
  for (const char* s : {"normal", "hover", "pressed", "hover_pressed", "disabled", "focus"})
    t->add_theme_stylebox_override(QLatin1String(s), face);
  for (const char* c : {"font_color", "font_hover_color", "font_pressed_color", "font_hover_pressed_color"})
    t->add_theme_color_override(QLatin1String(c), Qt::white);
  t->add_theme_font_size_override(QStringLiteral("font_size"), 28);
  t->set_custom_minimum_size(QSizeF(0, 72));
  // The shared check images, in place of the runtime's switch.
  t->set_theme(_toggle_theme());
  QObject::connect(t.get(), &rt::BaseButton::toggled, [] { AudioManager::click(); });
  return t;
}

std::unique_ptr<rt::BoxContainer> UIKit::segmented(const QStringList& options, const QVariantList& values,
                                                   const QVariant& current,
                                                   std::function<void(const QVariant&)> on_pick, int height) {
  // An option without a value, or a value without an option, is dropped: three options with two
  // values give two segments. Empty lists give an empty strip.
  const int n = static_cast<int>(std::min(options.size(), values.size()));
  // Every segment's handler shares this one callback, which lives as long as some handler holds
  // it. It may be empty, so the handlers test it before calling.
  auto pick = std::make_shared<std::function<void(const QVariant&)>>(std::move(on_pick));
  if (Premium::enabled()) {
    auto strip = std::make_unique<TabStrip>();
    // The material strip is capped at 68 pixels, while the flat row below uses the height as
    // given.
    strip->set_custom_minimum_size(QSizeF(0, std::min(height, 68)));
    TabStrip* raw = strip.get();
    for (int i = 0; i < n; ++i) {
      IconButton* tab = strip->add_tab(options[i], QString(), n <= 3 ? 26 : 22);
      tab->set_toggle_mode(true);
      // The start state is a comparison of values, so no segment is pressed when none equals
      // `current`, and several are when values repeat. The first click leaves just one.
      tab->set_pressed_no_signal(values[i] == current);
      const QVariant value = values[i];
      // The raw strip pointer stays good when the unique_ptr is moved to the caller, because the
      // strip itself does not move. With the tab as context object, the connection ends when the
      // tab is destroyed.
      QObject::connect(tab, &rt::BaseButton::pressed, tab, [raw, tab, value, pick] {
        AudioManager::click();
        // The pressed tab is the only pressed one, also when it already was.
        for (IconButton* other : raw->tabs) other->set_pressed_no_signal(other == tab);
        raw->refresh();
        // Runs last, so the callback finds the pressed states and the strip already up to date.
        if (*pick) (*pick)(value);
      });
    }
    strip->refresh();
    return strip;
  }
  GameConfig* cfg = GameConfig::instance();
  const bool uniform = cfg ? cfg->b(QStringLiteral("design.system.uniform"), true) : true;
  auto row = std::make_unique<rt::HBoxContainer>();
  row->set_separation(10);
  // Shared rather than copied: a handler made early in the loop still sees the buttons appended
  // after it, which it needs in order to release them.
  auto buttons = std::make_shared<std::vector<rt::Button*>>();
  const QColor selected_tint(Qt::white), other_tint = rgba(0.7, 0.65, 0.75);
  const auto normal = box(PANEL_LIGHT, 18, rgba(1, 1, 1, 0.08), 2);
  const auto hover = box(lightened(PANEL_LIGHT, 0.05), 18, rgba(1, 1, 1, 0.15), 2);
  const auto chosen = box(GOLD, 18, GOLD_DARK, 0, 5);
  for (int i = 0; i < n; ++i) {
    auto seg = std::make_unique<rt::Button>(options[i]);
    seg->set_toggle_mode(true);
    seg->set_pressed_no_signal(values[i] == current);
    seg->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    seg->set_custom_minimum_size(QSizeF(0, height));
    seg->add_theme_font_size_override(QStringLiteral("font_size"), n <= 3 ? 28 : 24);
    seg->set_clip_text(true);
    seg->add_theme_stylebox_override(QStringLiteral("normal"), normal);
    seg->add_theme_stylebox_override(QStringLiteral("hover"), hover);
    seg->add_theme_stylebox_override(QStringLiteral("pressed"), chosen);
    seg->add_theme_stylebox_override(QStringLiteral("hover_pressed"), chosen);
    seg->add_theme_color_override(QStringLiteral("font_color"), TEXT);
    seg->add_theme_color_override(QStringLiteral("font_hover_color"), TEXT);
    seg->add_theme_color_override(QStringLiteral("font_pressed_color"), INK);
    seg->add_theme_color_override(QStringLiteral("font_hover_pressed_color"), INK);
    if (uniform) {
      seg->set_meta(ROLE, QStringLiteral("tabs"));
      // Reads the pressed state, so it has to follow set_pressed_no_signal() above. Later changes
      // of tint are made by the click handler.
      seg->set_modulate(seg->is_pressed() ? selected_tint : other_tint);
    }
    // The row takes ownership here and `seg` is empty afterwards, so everything below uses the
    // returned pointer.
    rt::Button* raw = row->add_child(std::move(seg));
    buttons->push_back(raw);
    const QVariant value = values[i];
    QObject::connect(raw, &rt::BaseButton::pressed, raw,
                     [raw, buttons, value, pick, uniform, selected_tint, other_tint] {
                       AudioManager::click();
                       for (rt::Button* other : *buttons) {
                         // The clicked segment is set as well as the others, because a second
                         // click on a toggle button would otherwise release it and leave nothing
                         // chosen.
                         other->set_pressed_no_signal(other == raw);
                         if (uniform) other->set_modulate(other == raw ? selected_tint : other_tint);
                       }
                       if (*pick) (*pick)(value);
                     });
  }
  return row;
}

std::unique_ptr<TabStrip> UIKit::link_bar(const std::vector<LinkEntry>& entries, int height) {
  auto strip = std::make_unique<TabStrip>();
  strip->dividers = true;
  strip->set_custom_minimum_size(QSizeF(0, height));
  for (const LinkEntry& e : entries) {
    IconButton* tab = strip->add_tab(e.caption, e.icon, 22);
    // Copied for the handler, so the caller's entries need not outlive this call. An entry without
    // an action still clicks.
    const std::function<void()> action = e.action;
    QObject::connect(tab, &rt::BaseButton::pressed, tab, [action] {
      AudioManager::click();
      if (action) action();
    });
  }
  strip->refresh();
  return strip;
}

void UIKit::draw_loading(rt::Canvas& canvas, QPointF center, double r) {
  const double t = process_seconds();
  // The ring is 16 percent of the radius but never under 3 pixels: r = 50 gives 8, and r = 10
  // would give 1.6 and is raised to 3.
  const double w = std::max(3.0, 0.16 * r);
  // Point counts: 40 and 32 segments.
  canvas.draw_arc(center, r, 0, 2 * M_PI, 41, rgba(1, 1, 1, 0.12), w, true);
  // The bright arc spans 216 degrees and turns 5 radians a second, a full turn in about 1.26
  // seconds. The angle comes from the clock at drawing time, so it moves only if the caller keeps
  // redrawing.
  canvas.draw_arc(center, r, 5 * t, 5 * t + 1.2 * M_PI, 33, GOLD, w, true);
}

}  // namespace zbk::ui
