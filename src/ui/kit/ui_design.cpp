/*
 * Passes the stage and role questions straight to the design layer's key rules, and paints a
 * configured design image where a caller would otherwise draw its own. draw_image goes from slot
 * to configured id to image through two service singletons, works out the geometry, and hands the
 * painting to the visual editor when there is one, else to the canvas. Its result tells the caller
 * whether anything was painted.
 */
#include "ui/kit/ui_design.h"

#include <algorithm>

#include "runtime/canvas.h"
#include "services/design_keys.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "services/visual_editor.h"

namespace zbk::ui {

QString UIDesign::stage_for(const rt::Node* element) {
  return design_keys::stage_for(element);
}

QString UIDesign::screen_role(const rt::Node* screen) {
  return design_keys::screen_role(screen);
}

QString UIDesign::shared_stage(const QString& stage) {
  return design_keys::shared_stage(stage);
}

bool UIDesign::draw_image(rt::CanvasItem& element, rt::Canvas& canvas, const QString& slot, const QRectF& rect,
                          bool cover) {
  const GameConfig* config = GameConfig::instance();
  const InterfaceDesign* design = InterfaceDesign::instance();
  if (!config || !design) return false;
  const QString id = config->s(QStringLiteral("design.images.") + slot);
  if (id.isEmpty()) return false;
  const QImage image = design->design_image(id);
  // An empty rect also returns false: it can make the scale below zero, and the cover branch
  // divides by that scale.
  if (image.isNull() || rect.isEmpty()) return false;
  VisualEditor* editor = VisualEditor::instance();
  const QSizeF size = image.size();
  // Cover takes the larger ratio and crops the image. A 200x100 image in a 100x100 rect gives
  // scale 1, so the source is the middle 100x100, starting at x = 50.
  if (cover) {
    const double scale = std::max(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF area = rect.size() / scale;
    const QRectF source(QPointF((size.width() - area.width()) / 2, (size.height() - area.height()) / 2), area);
    if (editor) {
      editor->draw_image_region(element, canvas, image, rect, source);
    } else {
      canvas.draw_texture_rect_region(image, rect, source);
    }
    return true;
  }
  // Fitting takes the smaller ratio and keeps the whole image. The same 200x100 image in a 100x100
  // rect gives scale 0.5 and is drawn 100x50, with 25 free above and below.
  const double scale = std::min(rect.width() / size.width(), rect.height() / size.height());
  const QSizeF drawn = size * scale;
  const QRectF fitted(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
  if (editor) {
    editor->draw_image(element, canvas, image, fitted);
  } else {
    canvas.draw_texture_rect(image, fitted);
  }
  return true;
}

}  // namespace zbk::ui
