#include "kit/reward_claim.h"

#include "runtime/color.h"
#include "runtime/style_box_flat.h"

namespace zbk::ui {

namespace {

std::shared_ptr<rt::StyleBoxFlat> gold_face(const QColor& fill, const QColor& color, double lip) {
  auto b = std::make_shared<rt::StyleBoxFlat>();
  b->bg_color = fill;
  b->set_corner_radius_all(18);
  b->set_border_width_all(2);
  b->border_width[rt::SIDE_BOTTOM] = 2 + lip;
  b->border_color = rt::lightened(color, 0.6);
  QColor glow = color;
  glow.setAlphaF(0.45);
  b->shadow_color = glow;
  b->shadow_size = 10;
  b->set_content_margin(rt::SIDE_LEFT, 18);
  b->set_content_margin(rt::SIDE_RIGHT, 18);
  b->set_content_margin(rt::SIDE_TOP, 6);
  b->set_content_margin(rt::SIDE_BOTTOM, 6 + lip);
  return b;
}

}  // namespace

std::unique_ptr<IconButton> RewardClaim::gold_button(const QString& text, int height, int font_size,
                                                     const QString& icon, const QColor& color, const QColor& ink) {
  auto b = std::make_unique<IconButton>();
  b->set_meta(QStringLiteral("design_role"), QStringLiteral("reward_button"));
  b->set_text(text);
  b->set_icon_name(icon);
  b->set_custom_minimum_size(QSizeF(0, height));
  b->add_theme_font_size_override(QStringLiteral("font_size"), font_size);
  b->set_icon_color(ink);
  for (const char* c :
       {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color", "font_disabled_color"})
    b->add_theme_color_override(QLatin1String(c), ink);
  b->add_theme_stylebox_override(QStringLiteral("normal"), gold_face(color, color, 4));
  b->add_theme_stylebox_override(QStringLiteral("hover"), gold_face(rt::lightened(color, 0.08), color, 4));
  b->add_theme_stylebox_override(QStringLiteral("pressed"), gold_face(rt::darkened(color, 0.08), color, 1));
  b->add_theme_stylebox_override(QStringLiteral("disabled"), gold_face(rt::darkened(color, 0.35), color, 4));
  b->add_theme_stylebox_override(QStringLiteral("focus"), gold_face(color, color, 4));
  return b;
}

}  // namespace zbk::ui
