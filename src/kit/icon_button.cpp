#include "kit/icon_button.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/scene_tree.h"
#include "services/i18n.h"
#include "services/visual_editor.h"
#include "kit/design_tokens.h"
#include "kit/icons.h"
#include "kit/premium.h"

namespace zbk::ui {

IconButton::IconButton(const QString& text) : rt::Button(text) {
  connect(this, &rt::Control::resized, this, [this] {
    // Scaling (the pulse) stays centred on the button.
    set_pivot_offset(QPointF(size().width() / 2, size().height() / 2));
    _fit_text();
  });
}

IconButton::~IconButton() {
  disconnect(_language);
  disconnect(_first_fit);
}

void IconButton::set_pulse(bool on) {
  _pulse = on;
  set_process(on);
  if (!on) set_scale(QSizeF(1, 1));
}

void IconButton::process(double dt) {
  // A disabled button holds its breath where it is.
  if (!_pulse || disabled()) return;
  _phase += dt;
  const double s = 1 + 0.045 * std::sin(6 * _phase);
  set_scale(QSizeF(s, s));
}

void IconButton::enter_tree() {
  rt::Button::enter_tree();
  if (!_base_taken) {
    _base_taken = true;
    _base_font_size = theme_font_size();
    if (!_icon_name.isEmpty()) {
      set_alignment(rt::HAlign::CENTER);
      if (!text().startsWith(u' ')) set_text(QLatin1String(ICON_PREFIX) + text());
    }
  }
  set_clip_text(true);
  set_pivot_offset(QPointF(size().width() / 2, size().height() / 2));
  if (I18n* i18n = I18n::instance()) {
    disconnect(_language);
    _language = connect(i18n, &I18n::language_changed, this, [this] { _fit_text(); });
  }
  // The first fit waits for the first layout, which gives the button its width.
  disconnect(_first_fit);
  _first_fit = connect(tree(), &rt::SceneTree::frame_finished, this, [this] {
    disconnect(_first_fit);
    _fit_text();
  });
}

void IconButton::exit_tree() {
  disconnect(_language);
  disconnect(_first_fit);
  rt::Button::exit_tree();
}

void IconButton::set_base_font_size(int size) {
  add_theme_font_size_override(QStringLiteral("font_size"), size);
  // Before the tree is entered the override is what entering takes as the base.
  if (_base_taken) _base_font_size = size;
  _fit_text();
}

void IconButton::_fit_text() {
  if (!is_inside_tree()) return;
  // 1. The width there is to fill.
  double avail = size().width() > 0 ? size().width() : combined_minimum_size().width();
  if (avail <= 0) return;
  // 2. Less the normal style's side margins.
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  avail -= m.left() + m.right();
  // 3-5. Room for the icon when the text does not make it with leading spaces.
  const QString shown = shown_text(text());
  const bool has_icon = !_icon_name.isEmpty();
  const bool spaced = has_icon && shown.startsWith(u' ');
  avail -= 20;
  if (has_icon && !spaced) avail -= 36;
  const QString measured = spaced ? shown : shown.trimmed();
  // 6. Down from the base size until it fits, never below the floor.
  const QFont font = theme_font();
  int fitted = _base_font_size;
  while (fitted > MIN_FIT_FONT_SIZE && rt::Canvas::string_size(font, measured, fitted).width() > avail) --fitted;
  if (fitted != theme_font_size()) add_theme_font_size_override(QStringLiteral("font_size"), fitted);
}

double IconButton::_padding() const {
  double padding = 8;
  if (VisualEditor* editor = VisualEditor::instance()) {
    const QJsonObject v = editor->values(const_cast<IconButton*>(this));
    padding = VisualEditor::number(v, QStringLiteral("padding"), 8, 0, 1e6);
  }
  return std::clamp(padding, 0.0, std::min(size().width(), size().height()) / 2);
}

double IconButton::icon_size() const {
  return std::min(0.7 * std::max(1.0, size().height() - 2 * _padding()), 46.0);
}

double IconButton::icon_center_x() const {
  const QString trimmed = _shown_trimmed();
  if (trimmed.isEmpty()) return size().width() / 2;
  const double s = icon_size();
  const double text_w = rt::Canvas::string_size(theme_font(), trimmed, theme_font_size()).width();
  return std::max(_padding() + s / 2, (size().width() - text_w) / 2 - 0.55 * s);
}

double IconButton::icon_center_y(const std::optional<QFont>& font, int font_size) const {
  const bool down = draw_mode() == DrawMode::PRESSED || draw_mode() == DrawMode::HOVER_PRESSED;
  const rt::StyleBoxRef style = theme_stylebox(down ? QStringLiteral("pressed") : QStringLiteral("normal"));
  const double top = style->content_margin(rt::SIDE_TOP), bottom = style->content_margin(rt::SIDE_BOTTOM);
  const double centre = top + (size().height() - top - bottom) / 2;
  if (!font || _shown_trimmed().isEmpty()) return centre;
  // Line the icon up with the middle of the capitals.
  const QFontMetricsF fm(rt::Canvas::sized(*font, font_size));
  const double baseline = centre - (fm.ascent() + fm.descent()) / 2 + fm.ascent();
  return baseline - fm.ascent() * CAP_MIDDLE;
}

void IconButton::draw(rt::Canvas& c) {
  rt::Button::draw(c);
  VisualEditor* editor = VisualEditor::instance();
  if (editor) editor->begin_drawing(*this);
  const double w = size().width(), h = size().height();
  // The gloss line belongs to the flat look only.
  const bool down = draw_mode() == DrawMode::PRESSED || draw_mode() == DrawMode::HOVER_PRESSED;
  if (_gloss && h > 20 && !down && !disabled() && !Premium::enabled()) {
    const double left = DesignTokens::RADIUS_LG, right = w - DesignTokens::RADIUS_LG;
    if (right - left > 4) c.draw_line(QPointF(left, 3), QPointF(right, 3), rt::rgba(1, 1, 1, 0.35), 2, true);
  }
  if (_icon_name.isEmpty()) return;
  const QPointF centre(icon_center_x(), icon_center_y(theme_font(), theme_font_size()));
  Icons::draw(*this, c, _icon_name, centre, icon_size(), _icon_color);
}

}  // namespace zbk::ui
