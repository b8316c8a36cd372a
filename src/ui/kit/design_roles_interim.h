#pragma once
// INTERIM: the few role and screen reads the frame and lobby code needs,
// until UIDesign's role accessors (enabled, number, color, screen_number,
// screen_color, component_role, safe_padding) and the override layer's
// background drawing are in the kit. Each call site names the accessor it
// will switch to; nothing else may start using these.
#include <QColor>
#include <QString>
#include <algorithm>

#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "runtime/color.h"
#include "services/game_config.h"
#include "ui/kit/ui_design.h"

namespace zbk::ui::interim {

inline const GameConfig* config() {
  return GameConfig::instance();
}

inline QString role_key(const QString& role, const QString& property) {
  return QStringLiteral("design.") + role + QLatin1Char('.') + property;
}

// UIDesign::enabled.
inline bool enabled(const QString& role) {
  return config() && config()->b(role_key(role, QStringLiteral("enabled")), false);
}

// UIDesign::number.
inline double number(const QString& role, const QString& property, double fallback) {
  return enabled(role) ? config()->f(role_key(role, property), fallback) : fallback;
}

// UIDesign::color.
inline QColor color(const QString& role, const QString& property, const QColor& fallback) {
  if (!enabled(role)) return fallback;
  return rt::parse_color(config()->s(role_key(role, property)), fallback);
}

// UIDesign::screen_number.
inline double screen_number(const QString& stage, const QString& property, double fallback) {
  return config() ? config()->f(role_key(UIDesign::shared_stage(stage), property), fallback) : fallback;
}

// UIDesign::screen_color.
inline QColor screen_color(const QString& stage, const QString& property, const QColor& fallback) {
  const QString shared = UIDesign::shared_stage(stage);
  if (!config() || !config()->b(role_key(shared, QStringLiteral("enabled")), true)) return fallback;
  return rt::parse_color(config()->s(role_key(shared, property)), fallback);
}

// UIDesign::safe_padding (without the screen background entry's "padding").
inline double safe_padding(const QString& stage, double fallback) {
  return std::clamp(screen_number(stage, QStringLiteral("padding"), fallback), 0.0, 160.0);
}

// UIDesign::component_role (the uniform look's answer: the base role).
inline QString component_role(const rt::CanvasItem* widget, const QString& base) {
  (void)widget;
  return base;
}

// VisualEditor::draw_background: no screen background entries yet.
inline bool draw_background(rt::CanvasItem& element, rt::Canvas& canvas) {
  (void)element;
  (void)canvas;
  return false;
}

}  // namespace zbk::ui::interim
