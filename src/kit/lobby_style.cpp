/*
 * Builds the common layout of the menu screens: a backdrop, margins with an outer column, a
 * header, a fitted body and the bottom navigation. frame() comes first, because the column it
 * returns is what the header, body and navigation are added to. Each builder hands its nodes over
 * to the tree and returns plain pointers that the tree owns. A press on a navigation button ends
 * in navigate_to(), which asks the app shell for the next screen.
 */
#include "kit/lobby_style.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "runtime/color.h"
#include "runtime/margin_container.h"
#include "runtime/panel_container.h"
#include "services/app_shell.h"
#include "services/game_config.h"
#include "services/safe_area.h"
#include "kit/fit_box.h"
#include "kit/lobby_backdrop.h"
#include "kit/nav_button.h"
#include "kit/premium.h"
#include "kit/safe_layout.h"
#include "kit/screen.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"

namespace zbk::ui {

namespace {

const GameConfig* config() {
  return GameConfig::instance();
}

// The role UIDesign gives the screen wins, and the screen's own `design_role` serves only when
// that is empty.
QString role_of(Screen* screen) {
  const QString role = UIDesign::screen_role(screen);
  return role.isEmpty() ? screen->design_role : role;
}

}  // namespace

// The order is shared with NAV_ICONS(), entry by entry, and the first must stay the home entry
// because navigate_to() tests for it. The captions are also the names passed to make_screen(), so
// changing one changes what is asked for.
const QStringList& LobbyStyle::NAV_CAPTIONS() {
  static const QStringList captions = {QStringLiteral("Início"), QStringLiteral("Loja"), QStringLiteral("Coleções"),
                                       QStringLiteral("Amigos"), QStringLiteral("Prémios")};
  return captions;
}

const QStringList& LobbyStyle::NAV_ICONS() {
  static const QStringList icons = {QStringLiteral("nav_home"), QStringLiteral("nav_shop"),
                                    QStringLiteral("nav_collections"), QStringLiteral("nav_friends"),
                                    QStringLiteral("nav_prizes")};
  return icons;
}

rt::BoxContainer* LobbyStyle::frame(Screen* screen) {
  const QString role = role_of(screen);
  // 1. The backdrop of the screen's role.
  auto backdrop = std::make_unique<LobbyBackdrop>();
  backdrop->design_screen = role;
  // Added before the margins, so that it lies behind the content.
  screen->add_child(std::move(backdrop));
  // 2. The margins, which the design frame then governs.
  auto margin = std::make_unique<rt::MarginContainer>();
  margin->set_anchors_preset(rt::Control::Preset::FULL_RECT);
  margin->set_margins(24, 24, 24, 24);
  // 3. The outer column.
  const int gap = static_cast<int>(std::lround(UIDesign::screen_number(role, QStringLiteral("gap"), 16)));
  auto outer = UIKit::vbox(gap);
  // The plain pointer is taken before ownership moves to the screen, since `margin` is empty
  // afterwards and the design frame still needs it.
  rt::MarginContainer* m = margin.get();
  rt::BoxContainer* o = margin->add_child(std::move(outer));
  screen->add_child(std::move(margin));
  screen->configure_design_frame(role, m, o, 920, 24, 16);
  return o;
}

rt::BoxContainer* LobbyStyle::scroll_body(Screen* screen, rt::BoxContainer* outer) {
  auto fit = std::make_unique<FitBox>();
  auto column = UIKit::vbox(20);
  column->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  rt::BoxContainer* body = fit->add_child(std::move(column));
  outer->add_child(std::move(fit));
  // The body is set before the design frame is applied again, so that the frame can take the new
  // column into account.
  screen->body = body;
  screen->apply_design_frame();
  return body;
}

void LobbyStyle::header(Screen* screen, rt::BoxContainer* outer, const QString& title) {
  screen->header_title = SafeLayout::header(screen, outer, title, true);
}

double LobbyStyle::nav_row_height(bool glass) {
  double scale = 1;
  if (const GameConfig* c = config()) {
    // The largest icon scale sets the height for the whole row, so the buttons stay equally tall.
    // Scales below 1 do not shrink it.
    for (const QString& icon : NAV_ICONS())
      scale = std::max(scale, c->f(QStringLiteral("design.icon_layout.") + icon + QStringLiteral("_scale"), 1));
  }
  // A scale of 1.5 adds 13 pixels, and a scale of 5 would add 104 but is held at 80.
  const double extra = std::clamp((scale - 1) * 26, 0.0, 80.0);
  return SafeLayout::NAV_H + extra - (glass ? 8 : 0);
}

void LobbyStyle::navigate_to(Screen* screen, const QString& caption, const QString& selected) {
  // Pressing the current entry does nothing. The null test also covers a screen that was destroyed
  // before the press arrived.
  if (caption == selected || !screen || !screen->app) return;
  if (caption == NAV_CAPTIONS().first()) {
    screen->app->home();
    return;
  }
  // An entry whose screen the shell cannot make yet does nothing.
  if (std::unique_ptr<rt::Node> next = screen->app->make_screen(caption)) screen->app->navigate(std::move(next));
}

rt::BoxContainer* LobbyStyle::bottom_nav(Screen* screen, rt::BoxContainer* outer, const QString& selected) {
  // 1. The holder keeps phones' rounded corners clear.
  auto holder = std::make_unique<rt::MarginContainer>();
  holder->set_name(QStringLiteral("bottom_nav"));
  const double side = SafeArea::instance().mobile()
                          ? (config() ? config()->f(QStringLiteral("design.safe.corner_padding"), 14) : 14)
                          : 0;
  holder->set_margins(side, 0, side, 0);
  // 2. The row; 3. in a glass bar under the material look.
  const bool glass = Premium::enabled();
  const double height = nav_row_height(glass);
  auto row_owned = UIKit::hbox(glass ? 0 : 8);
  // Kept because the row moves into the bar or the holder below, while the buttons are added to it
  // afterwards and it is the return value.
  rt::BoxContainer* row = row_owned.get();
  row->set_name(QStringLiteral("nav_row"));
  row->set_custom_minimum_size(QSizeF(0, height));
  if (glass) {
    auto bar = std::make_unique<rt::PanelContainer>();
    bar->set_name(QStringLiteral("nav_bar"));
    bar->add_theme_stylebox_override(
        QStringLiteral("panel"),
        Premium::glass(rt::rgba(0.07, 0.08, 0.18, 0.86), DesignTokens::RADIUS_XL, rt::rgba(1, 1, 1, 0.2), 4));
    bar->add_child(std::move(row_owned));
    holder->add_child(std::move(bar));
  } else {
    holder->add_child(std::move(row_owned));
  }
  // 4. One button per entry, sharing the width.
  QPointer<Screen> owner(screen);
  for (int i = 0; i < NAV_CAPTIONS().size(); ++i) {
    const QString caption = NAV_CAPTIONS().at(i);
    auto b = std::make_unique<NavButton>(caption, NAV_ICONS().at(i), caption == selected, glass);
    b->set_name(QStringLiteral("nav_") + QString::number(i));
    b->set_custom_minimum_size(QSizeF(0, height));
    // 5. What a press does.
    QObject::connect(b.get(), &rt::BaseButton::pressed, b.get(),
                     [owner, caption, selected]() { navigate_to(owner, caption, selected); });
    row->add_child(std::move(b));
  }
  outer->add_child(std::move(holder));
  return row;
}

std::unique_ptr<IconButton> LobbyStyle::pill(const QString& text, const QColor& color, int height, int font_size) {
  auto b = UIKit::button(text, color, height, font_size);
  // The title font is used only when the uniform look is switched off in the configuration.
  // Without a configuration the button keeps its own font.
  if (config() && !config()->b(QStringLiteral("design.system.uniform"), true))
    b->add_theme_font_override(QStringLiteral("font"), UIKit::title_font());
  return b;
}

void LobbyStyle::checkmark(rt::CanvasItem& element, rt::Canvas& canvas, QPointF center, double radius) {
  WrappedPen pen(element, canvas, false);
  const std::vector<QPointF> points = {center + QPointF(-0.75, -0.05) * radius, center + QPointF(-0.2, 0.5) * radius,
                                       center + QPointF(0.85, -0.6) * radius};
  // The same path is stroked twice, the wide dark line first so that the narrow light one leaves a
  // rim. At radius 20 the strokes are 7.2 and 4.6 wide, which leaves 1.3 pixels of dark on each
  // side.
  pen.polyline(QStringLiteral("checkmark"), points, QColor(0x21, 0x50, 0x20), 0.36 * radius);
  pen.polyline(QStringLiteral("checkmark_light"), points, QColor(0x87, 0xe4, 0x31), 0.23 * radius);
}

}  // namespace zbk::ui
