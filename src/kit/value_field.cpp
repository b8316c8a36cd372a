/*
 * Draws a right-aligned value with its icon tucked against the text's left edge. Each draw calls
 * fit() afresh, so the layout follows the current size, value and design overrides with nothing
 * cached between draws.
 */
#include "kit/value_field.h"

#include <QFontMetricsF>
#include <algorithm>

#include "runtime/canvas.h"
#include "services/visual_editor.h"
#include "kit/design_tokens.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"

namespace zbk::ui {

namespace {
const QString VALUE_PART = QStringLiteral("value");
}

ValueField::ValueField() = default;

void ValueField::enter_tree() {
  rt::Control::enter_tree();
  set_mouse_filter(MouseFilter::IGNORE);
  set_meta(QStringLiteral("design_element"), QStringLiteral("coin_counter"));
  set_meta(QStringLiteral("design_role"), QStringLiteral("value_field"));
  // max_width is read only here, so a change made while the field is in the tree leaves its
  // minimum width as it was.
  set_custom_minimum_size(QSizeF(max_width, 56));
}

ValueField::Fit ValueField::fit() const {
  Fit out;
  // The 48 is 44 pixels kept on the left for the icon plus 4 on the right: a width of 160 leaves
  // 112.
  out.available = std::max(1.0, size().width() - 48);
  out.text = value;
  double start = FONT_SIZE;
  if (VisualEditor* editor = VisualEditor::instance()) {
    const QJsonObject v = editor->values(const_cast<ValueField*>(this), VALUE_PART);
    if (v.value(QStringLiteral("text")).isString()) out.text = v.value(QStringLiteral("text")).toString();
    start = VisualEditor::number(v, QStringLiteral("font_size"), FONT_SIZE, MIN_FONT_SIZE, 200);
  }
  const QFont font = UIKit::title_font();
  out.font_size = static_cast<int>(std::lround(start));
  while (out.font_size > MIN_FONT_SIZE &&
         rt::Canvas::string_size(font, out.text, out.font_size).width() > out.available)
    --out.font_size;
  // Text still too wide at MIN_FONT_SIZE is capped here, which stops the icon's centre at x = 18,
  // half of ICON_SIZE from the left edge.
  out.text_width = std::min(out.available, rt::Canvas::string_size(font, out.text, out.font_size).width());
  // The icon's centre keeps 26 pixels left of the text's left edge (width - 4 - text width).
  out.icon_center = QPointF(size().width() - out.text_width - 30, size().height() / 2);
  return out;
}

void ValueField::draw(rt::Canvas& c) {
  VisualEditor* editor = VisualEditor::instance();
  if (editor) editor->begin_drawing(*this);
  const Fit f = fit();
  Icons::draw(*this, c, icon, f.icon_center, ICON_SIZE, DesignTokens::GOLD);
  const QFont font = UIKit::title_font();
  const QFontMetricsF fm(rt::Canvas::sized(font, f.font_size));
  // Centres the ascent-to-descent span: with height 56, ascent 30 and descent 10 the baseline is
  // 38, and the span runs from 8 to 48.
  const QPointF at(44, size().height() / 2 + (fm.ascent() - fm.descent()) / 2);
  if (editor) {
    // The editor gets the raw value and the base size, not the results in f; fit() reads the same
    // part's overrides to place the icon.
    editor->draw_text(*this, c, font, at, value, rt::HAlign::RIGHT, f.available, FONT_SIZE, DesignTokens::GOLD,
                      VALUE_PART, true);
  } else {
    c.draw_string(font, at, f.text, rt::HAlign::RIGHT, f.available, f.font_size, DesignTokens::GOLD);
  }
}

}  // namespace zbk::ui
