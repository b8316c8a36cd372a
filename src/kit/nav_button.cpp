/*
 * A navigation bar entry is drawn as an icon above a caption, in one of two looks that
 * Premium::enabled() selects. In the plain look the theme boxes set by the constructor paint the
 * background; in the material look those boxes are empty and draw() adds a pill for the active
 * entry. layout() works out the geometry from the present size without changing the button, and
 * draw() calls it in each pass, so a resize needs no extra bookkeeping.
 */
#include "kit/nav_button.h"

#include <algorithm>

#include "runtime/color.h"
#include "runtime/style_box_empty.h"
#include "services/audio_manager.h"
#include "services/game_config.h"
#include "kit/icons.h"
#include "kit/lobby_style.h"
#include "kit/premium.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"

namespace zbk::ui {

namespace {

std::shared_ptr<rt::StyleBoxFlat> plain(const QColor& fill, const QColor& border, double width) {
  auto b = UIKit::box(fill, 16, border, width);
  return b;
}

}  // namespace

NavButton::NavButton(const QString& caption_text, const QString& icon, bool is_active, bool glass)
    : caption(caption_text), icon_name(icon), active(is_active), _glass(glass) {
  set_meta(QStringLiteral("design_role"), QStringLiteral("navigation"));
  // The part of the icon name after its first underscore becomes the element name: "x_shop" gives
  // "nav_shop", and "x_a_b" gives "nav_a_b".
  set_meta(QStringLiteral("design_element"), QStringLiteral("nav_") + icon.section(QLatin1Char('_'), 1));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_size_flags_vertical(SIZE_EXPAND_FILL);
  set_focus_mode(FocusMode::ALL);
  add_theme_constant_override(QStringLiteral("outline_size"), 0);
  if (Premium::enabled()) {
    set_meta(QStringLiteral("premium_fixed"), true);
    for (const char* s : {"normal", "hover", "pressed", "hover_pressed", "disabled", "focus"})
      add_theme_stylebox_override(QLatin1String(s), Premium::empty(0));
  } else {
    const QColor fill = active ? LobbyStyle::PURPLE_NAV : LobbyStyle::PLUM;
    const QColor border = active ? UIKit::GOLD : QColor(0x64, 0x76, 0x9d);
    for (const char* s : {"normal", "hover", "pressed", "hover_pressed", "disabled"})
      add_theme_stylebox_override(QLatin1String(s), plain(fill, border, 2));
    add_theme_stylebox_override(QStringLiteral("focus"), plain(Qt::transparent, UIKit::GOLD, 3));
  }
  connect(this, &rt::BaseButton::pressed, this, [] { AudioManager::click(); });
}

NavButton::Layout NavButton::layout() const {
  Layout out;
  const QSizeF sz = size();
  const QString shown = shown_text(caption);
  const QFont font = UIKit::bold_font();
  // The caption's size: from 18 down to 12 until it fits.
  out.font_size = MAX_FONT;
  // Leaves 10 free on either side; at the smallest size a caption that is still too wide is
  // accepted.
  while (out.font_size > MIN_FONT && rt::Canvas::string_size(font, shown, out.font_size).width() > sz.width() - 20)
    --out.font_size;
  const double caption_w = rt::Canvas::string_size(font, shown, out.font_size).width();
  // At least 78 percent of the button and 12 beyond the caption on either side, but 4 short of the
  // edges: width 100 with a caption of 60 gives max(78, 84) = 84, under the limit of 92.
  const double pill_w = std::min(std::max(0.78 * sz.width(), caption_w + 24), sz.width() - 8);
  double top = 7, bottom = sz.height() - 7;
  double lip = 0;
  if (_glass) {
    // The bar is the glass panel round the row: its padding of 4 above and below.
    const double bar_top = -4, bar_bottom = sz.height() + 4;
    // A row of 72 makes the bar 80 high and the inset 10.4, so the face runs from 6.4 to 65.6,
    // centred in the row, with the lip hanging below it.
    const double inset = std::clamp(0.13 * (bar_bottom - bar_top), 6.0, 14.0);
    lip = Premium::LIP;
    top = bar_top + inset;
    bottom = bar_bottom - inset + lip;
  }
  // Keeps the pill at least 20 high in a very low row, so its rectangle can't turn inside out.
  bottom = std::max(bottom, top + 20);
  out.pill = QRectF((sz.width() - pill_w) / 2, top, pill_w, bottom - top);
  out.face = out.pill.adjusted(0, 0, 0, -lip);
  out.baseline = out.face.bottom() - (0.32 * out.font_size + 9);
  const double caption_top = out.baseline - 0.95 * out.font_size;
  const double room_top = out.face.top() + 5;
  // What is left between the face's top and the caption. Without glass, a height of 72 and font 18
  // put the caption's top at 33.14, which leaves 33.14 - 4 - 12 = 17.14.
  const double room = std::max(8.0, caption_top - 4 - room_top);
  double scale = 1;
  if (const GameConfig* c = GameConfig::instance())
    scale = std::max(0.25, c->f(QStringLiteral("design.icon_layout.") + icon_name + QStringLiteral("_scale"), 1));
  // Dividing by the configured scale keeps an icon enlarged by it within the room: 17.14 at scale
  // 1, 8.57 at scale 2. The floor of 0.25 above rules out a division by zero.
  out.icon_size = std::min({24.0, 0.3 * out.face.height(), room / scale});
  out.icon_center = QPointF(sz.width() / 2, room_top + room / 2);
  return out;
}

void NavButton::draw(rt::Canvas& canvas) {
  // Has to come first, or the plain box would cover the icon and caption.
  rt::Button::draw(canvas);  // the plain box, or nothing under the material look
  WrappedPen pen(*this, canvas);
  const Layout l = layout();
  const bool material = Premium::enabled();
  if (active && material)
    pen.box(*Premium::candy(QColor(0x7a, 0x4b, 0xd1), DesignTokens::RADIUS_MD, rt::with_alpha(UIKit::GOLD, 0.9)),
            l.pill);
  const QColor dim_cream = rt::with_alpha(LobbyStyle::CREAM, 0.72);
  Icons::draw(*this, canvas, icon_name, l.icon_center, l.icon_size, active ? UIKit::GOLD : dim_cream);
  // The plain look tells the active entry by its box and icon colour, so its captions stay white;
  // the material look dims the inactive ones.
  const QColor ink = active || !material ? QColor(Qt::white) : dim_cream;
  pen.text(UIKit::bold_font(), QPointF(0, l.baseline), shown_text(caption), rt::HAlign::CENTER, size().width(),
           l.font_size, ink, QStringLiteral("caption"));
}

}  // namespace zbk::ui
