/*
 * Builds a dialog as a nested tree: dim layer, centring container, framed panel, then a column
 * holding the head and the scrolling body. The close button and a press on the dim end in the same
 * helper, which hides the layer and queues it for deletion. Ownership moves up the tree as each
 * part is added, so the raw pointers kept along the way are what the signal handler, the metadata
 * and the caller use afterwards.
 */
#include "game/screen/match_dialogs.h"

#include "runtime/box_container.h"
#include "runtime/center_container.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"

namespace zbk {

using ui::UIKit;

namespace {

// Can be reached twice for one dialog, for instance by the button and then a press on the dim; a
// null or already queued layer is left alone. Hiding comes first because the deletion is only
// queued, so the dialog disappears at once.
void close_layer(rt::Control* dim) {
  if (!dim || dim->is_queued_for_deletion()) return;
  dim->hide();
  dim->queue_free();
}

// The dim layer: a press that reaches it fell outside the panel (the panel
// takes the presses on itself) and closes the dialog.
class FrameDim : public rt::ColorRect {
 public:
  FrameDim() : rt::ColorRect(rt::rgba(0, 0, 0, MatchDialogs::DIM_ALPHA)) {
    set_anchors_preset(Preset::FULL_RECT);
    set_mouse_filter(MouseFilter::STOP);
  }
  void gui_input(rt::InputEvent& event) override {
    const bool press = (event.kind == rt::InputKind::MOUSE_BUTTON && event.button == Qt::LeftButton && event.pressed) ||
                       (event.kind == rt::InputKind::TOUCH && event.pressed);
    // Every event that arrives here is accepted, releases and moves included, but only a
    // left-button or touch press closes the layer.
    event.accept();
    if (press) close_layer(this);
  }
};

}  // namespace

rt::Control* MatchDialogs::modal(rt::Node* parent, const QString& title_text, double height_ratio) {
  // Without a parent in a tree there is no viewport to ask, so 720 x 1280 stands in: the panel is
  // then 650 wide and, at the default ratio, the body 742.4 high. Sizes are fixed here and do not
  // follow a later resize.
  const QSizeF vp = parent && parent->tree() ? parent->tree()->viewport_size() : QSizeF(720, 1280);
  // 1. The dim layer, at an absolute depth.
  auto dim_owned = std::make_unique<FrameDim>();
  FrameDim* dim = dim_owned.get();
  dim->set_z_as_relative(false);
  dim->set_z_index(DEPTH);
  dim->set_meta(QStringLiteral("design_modal"), true);
  dim->set_meta(QStringLiteral("design_element"), ui::Dialogs::element_name(title_text));
  if (const GameConfig* c = GameConfig::instance(); c && c->is_preview())
    dim->set_process_mode(rt::Node::ProcessMode::ALWAYS);
  // 2. The centring container lets presses through to the dim.
  auto center = std::make_unique<rt::CenterContainer>();
  center->set_anchors_preset(rt::Control::Preset::FULL_RECT);
  center->set_mouse_filter(rt::Control::MouseFilter::PASS);
  // 3-4. The framed panel.
  const double w = panel_width(vp.width());
  auto panel = std::make_unique<rt::PanelContainer>();
  panel->set_name(QStringLiteral("panel"));
  auto frame = UIKit::box(rt::parse_color("#801867"), 28, rt::parse_color("#f5d660"), 5);
  frame->set_content_margin(rt::SIDE_LEFT, 22);
  frame->set_content_margin(rt::SIDE_RIGHT, 22);
  frame->set_content_margin(rt::SIDE_TOP, 20);
  frame->set_content_margin(rt::SIDE_BOTTOM, 20);
  panel->add_theme_stylebox_override(QStringLiteral("panel"), frame);
  panel->set_custom_minimum_size(QSizeF(w, 0));
  // 5. The head: the wrapped title and the close button.
  auto col = UIKit::vbox(16);
  auto head = UIKit::hbox(10);
  auto title = UIKit::label(title_text, 34, Qt::white, UIKit::title_font(), rt::HAlign::LEFT);
  title->set_autowrap(true);
  title->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  rt::Label* title_label = head->add_child(std::move(title));
  auto x = UIKit::button(QStringLiteral("×"), UIKit::RED, 58, 32);
  x->set_name(QStringLiteral("close_button"));
  x->set_custom_minimum_size(QSizeF(58, 58));
  // The layer is also the connection's context object, so Qt drops the handler when the layer is
  // destroyed and the captured pointer is not used after that.
  QObject::connect(x.get(), &rt::BaseButton::pressed, dim, [dim] { close_layer(dim); });
  head->add_child(std::move(x));
  col->add_child(std::move(head));
  // 6. The scrolling body.
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  // The 44 is the frame's left and right content margins, 22 each, so a 650 panel gives a 606 wide
  // body; the floor of 0 covers very narrow viewports.
  scroll->set_custom_minimum_size(QSizeF(std::max(0.0, w - 44), body_height(vp.height(), height_ratio)));
  auto body = UIKit::vbox(16);
  body->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  rt::BoxContainer* body_col = scroll->add_child(std::move(body));
  ui::TouchScroll* scroll_box = col->add_child(std::move(scroll));
  panel->add_child(std::move(col));
  center->add_child(std::move(panel));
  dim->add_child(std::move(center));
  // 7. What callers read.
  dim->set_meta(QStringLiteral("body"), QVariant::fromValue<QObject*>(body_col));
  dim->set_meta(QStringLiteral("title"), QVariant::fromValue<QObject*>(title_label));
  dim->set_meta(QStringLiteral("scroll"), QVariant::fromValue<QObject*>(scroll_box));
  if (parent)
    parent->add_child(std::move(dim_owned));
  else
    dim_owned.release();  // the caller owns a frame it places itself
  return dim;
}

}  // namespace zbk
