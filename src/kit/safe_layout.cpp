/*
 * Turns the device's safe rectangle into margins in UI units and builds two widget trees, the list
 * panel and the header row. Both builders own each widget through a unique_ptr, keep a raw pointer
 * to the one part the caller needs, and then move everything into the parent. The returned
 * pointers are therefore borrowed and hold only while the parent's tree keeps those widgets.
 */
#include "kit/safe_layout.h"

#include <QPointer>
#include <algorithm>

#include "runtime/color.h"
#include "runtime/scene_tree.h"
#include "services/app_shell.h"
#include "services/game_config.h"
#include "services/safe_area.h"
#include "kit/lobby_style.h"
#include "kit/premium.h"
#include "kit/screen.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"

namespace zbk::ui {

namespace {

// The fallback serves twice: as the result while there is no GameConfig, and as the default handed
// to its lookup.
double config_number(const char* key, double fallback) {
  const GameConfig* c = GameConfig::instance();
  return c ? c->f(QString::fromLatin1(key), fallback) : fallback;
}

}  // namespace

SafeLayout::Insets SafeLayout::insets(const rt::Node* ref) {
  Insets out;
  const SafeArea& area = SafeArea::instance();
  if (!ref || !ref->is_inside_tree() || !area.mobile()) return out;
  const QSize window = area.window_size();
  if (window.width() <= 0 || window.height() <= 0) return out;
  // One factor, taken from the heights, scales all four sides. A viewport 1600 high on a window
  // 800 high gives k = 2, so a safe area starting 30 below the window's top yields a top inset of
  // 60.
  const double k = ref->tree()->viewport_size().height() / window.height();
  const QRect safe = area.safe_rect();
  out.top = std::max(0, safe.top()) * k;
  // Measured from the far edge: a window 800 high with a safe area at y 30 and height 750 leaves
  // 20, times k. The clamp turns a safe area reaching past the window into 0 instead of a negative
  // margin.
  out.bottom = std::max(0, window.height() - (safe.y() + safe.height())) * k;
  out.left = std::max(0, safe.left()) * k;
  out.right = std::max(0, window.width() - (safe.x() + safe.width())) * k;
  out.corner = config_number("design.safe.corner_padding", 14);
  // Compared after scaling, so the configured minimum is in UI units and does not grow with k.
  out.top = std::max(out.top, config_number("design.safe.min_top", 10));
  return out;
}

rt::BoxContainer* SafeLayout::list_box(rt::Node* parent, int min_height, int separation) {
  auto panel = std::make_unique<rt::PanelContainer>();
  panel->set_meta(QStringLiteral("design_role"), QStringLiteral("panels"));
  panel->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  panel->set_size_flags_vertical(rt::Control::SIZE_EXPAND_FILL);
  panel->set_custom_minimum_size(QSizeF(0, min_height));
  if (Premium::enabled()) {
    panel->add_theme_stylebox_override(
        QStringLiteral("panel"),
        Premium::glass(rt::rgba(0.06, 0.07, 0.16, 0.7), DesignTokens::RADIUS_LG, rt::rgba(1, 1, 1, 0.12), 10));
  } else {
    auto flat = UIKit::box(rt::rgba(0, 0, 0, 0.22), DesignTokens::RADIUS_LG, rt::rgba(1, 1, 1, 0.06), 1);
    flat->set_content_margin_all(10);
    panel->add_theme_stylebox_override(QStringLiteral("panel"), flat);
  }
  auto scroll = std::make_unique<TouchScroll>();
  // DISABLED survives the bar hiding in TouchScroll, which changes only the other modes, so the
  // list never moves sideways.
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(rt::Control::SIZE_EXPAND_FILL);
  auto column = UIKit::vbox(separation);
  column->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // Taken before the move below, after which `column` is null.
  rt::BoxContainer* out = column.get();
  scroll->add_child(std::move(column));
  panel->add_child(std::move(scroll));
  parent->add_child(std::move(panel));
  return out;
}

// Both corner slots have the same fixed size and the title expands between them, so the title's
// box stays centred in the row with or without a back button.
rt::Label* SafeLayout::header(Screen* screen, rt::Node* outer, const QString& title_text, bool show_back) {
  auto row = UIKit::hbox(12);
  row->set_custom_minimum_size(QSizeF(0, HEADER_H));
  auto left = std::make_unique<rt::Control>();
  left->set_name(QStringLiteral("header_left"));
  left->set_custom_minimum_size(QSizeF(HEADER_H, HEADER_H));
  left->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  left->set_size_flags_horizontal(rt::Control::SIZE_SHRINK_BEGIN);
  if (show_back) {
    auto back = UIKit::button(QString(), UIKit::PANEL_LIGHT, 68, 24, QStringLiteral("back"));
    back->set_name(QStringLiteral("back_button"));
    back->set_anchors_preset(rt::Control::Preset::FULL_RECT);
    // Insets of 4 at top and bottom leave 68 of the 76 units of the slot, the height the button
    // was made with.
    back->set_offset(rt::SIDE_TOP, 4);
    back->set_offset(rt::SIDE_BOTTOM, -4);
    // The press handler looks up the screen and its shell only when it runs, so `app` may be set
    // after the header is built, and a destroyed screen makes the press do nothing.
    QPointer<Screen> owner(screen);
    QObject::connect(back.get(), &rt::BaseButton::pressed, back.get(), [owner]() {
      if (owner && owner->app) owner->app->back();
    });
    left->add_child(std::move(back));
  }
  auto title = UIKit::title(title_text, 40, LobbyStyle::CREAM);
  title->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  title->set_clip_text(true);
  title->set_ellipsis(true);
  rt::Label* label = title.get();
  auto right = std::make_unique<rt::Control>();
  right->set_name(QStringLiteral("header_right"));
  right->set_custom_minimum_size(QSizeF(HEADER_H, HEADER_H));
  right->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  right->set_size_flags_horizontal(rt::Control::SIZE_SHRINK_BEGIN);
  row->add_child(std::move(left));
  row->add_child(std::move(title));
  row->add_child(std::move(right));
  outer->add_child(std::move(row));
  return label;
}

}  // namespace zbk::ui
