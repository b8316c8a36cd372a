/*
 * Builds the standard frame of a screen and works out its margins again whenever the size or the
 * configuration changes. build_frame creates the containers and passes them to
 * configure_design_frame, which remembers them and links the signals; apply_design_frame does the
 * arithmetic. That last step can run before `body` exists or after the containers are gone, so it
 * checks each pointer first.
 */
#include "kit/screen.h"

#include <algorithm>
#include <cmath>

#include "kit/fit_box.h"
#include "kit/lobby_backdrop.h"
#include "kit/safe_layout.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "services/game_config.h"

namespace zbk::ui {

Screen::Screen() {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::PASS);
}

// Cuts the configuration link before the members go; Qt would drop it by itself only later, in the
// QObject destructor.
Screen::~Screen() {
  QObject::disconnect(_config_link);
}

QString Screen::current_design_role() const {
  if (kind() == QLatin1String("CustomizeScreen")) return active_category();
  return design_role;
}

rt::BoxContainer* Screen::build_frame(const QString& title_text, bool show_back) {
  const QString role = UIDesign::screen_role(this);
  // An empty answer keeps the role already set, which is "menu" unless someone changed it.
  if (!role.isEmpty()) design_role = role;
  // 1. The backdrop of the screen's role, filling it.
  auto backdrop = std::make_unique<LobbyBackdrop>();
  backdrop->design_screen = current_design_role();
  backdrop->cosmetics = services.cosmetics;
  add_child(std::move(backdrop));
  // 2. Margins, replaced at once by the design frame.
  auto margin = std::make_unique<rt::MarginContainer>();
  margin->set_anchors_preset(Preset::FULL_RECT);
  margin->set_margins(28, 24, 28, 24);
  auto outer = UIKit::vbox();
  rt::MarginContainer* m = margin.get();
  rt::BoxContainer* o = outer.get();
  margin->add_child(std::move(outer));
  add_child(std::move(margin));
  configure_design_frame(design_role, m, o, 900, 28, 18);
  // 3. The header, then the body in a box that shrinks it to fit.
  if (!title_text.isEmpty()) header_title = SafeLayout::header(this, o, title_text, show_back);
  auto fit = std::make_unique<FitBox>();
  auto column = UIKit::vbox(18);
  column->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  body = column.get();
  fit->add_child(std::move(column));
  o->add_child(std::move(fit));
  // configure_design_frame has already applied the rules, but before the new column became `body`;
  // this second pass gives the column its separation.
  apply_design_frame();
  return body;
}

rt::Label* Screen::section(const QString& text) {
  if (!body) return nullptr;
  auto l = UIKit::label(text, 24, UIKit::MUTED, UIKit::bold_font(), rt::HAlign::LEFT);
  return body->add_child(std::move(l));
}

void Screen::configure_design_frame(const QString& role, rt::MarginContainer* margin, rt::BoxContainer* outer,
                                    int width, int padding, int gap) {
  design_role = role;
  design_width = width;
  design_padding = padding;
  design_gap = gap;
  _design_margin = margin;
  _design_outer = outer;
  // Configuring a frame again must not add another connection, or one resize would run the
  // calculation several times.
  if (!_resize_linked) {
    _resize_linked = true;
    connect(this, &rt::Control::resized, this, &Screen::apply_design_frame);
  }
  // An unset connection tests false, so if no GameConfig existed at the first call, a later call
  // tries again.
  if (!_config_link) {
    if (GameConfig* c = GameConfig::instance())
      _config_link = connect(c, &GameConfig::config_applied, this, [this]() { apply_design_frame(); });
  }
  apply_design_frame();
}

void Screen::apply_design_frame() {
  if (!_design_margin || !_design_outer) return;
  const GameConfig* config = GameConfig::instance();
  const double w = size().width();
  const QString role = current_design_role();
  double side = 0, top = 0, bottom = 0;
  int gap = 0;
  if (!config || config->b(QStringLiteral("design.system.uniform"), true)) {
    const SafeLayout::Insets in = SafeLayout::insets(this);
    // The larger side inset is used on both sides, which keeps the column centred. With a design
    // width of 900 and no insets, a width of 1280 gives max(20, 190) = 190, while a width of 720
    // gives max(20, -90) = 20.
    side = std::max(SafeLayout::PADDING + std::max(in.left, in.right),
                    (w - std::min(design_width, SafeLayout::MAX_WIDTH)) / 2.0);
    top = in.top + 10;
    // Half the corner padding is the floor for the bottom: 14 with no bottom inset gives 7 + 10 =
    // 17.
    bottom = std::max(in.bottom, in.corner / 2.0) + 10;
    gap = SafeLayout::GAP;
  } else {
    const double padding = UIDesign::safe_padding(role, design_padding);
    // Without the uniform look the design width is not capped at MAX_WIDTH and the safe-area
    // insets are not read here.
    side = std::max(padding, (w - design_width) / 2.0);
    top = bottom = padding;
    gap = static_cast<int>(std::lround(UIDesign::screen_number(role, QStringLiteral("gap"), design_gap)));
  }
  _design_margin->set_margins(std::floor(side), std::floor(top), std::floor(side), std::floor(bottom));
  _design_outer->set_separation(gap);
  if (body) body->set_separation(gap);
}

}  // namespace zbk::ui
