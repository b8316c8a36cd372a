#pragma once
// One gift drawn into a disc: the catalogue art when the content catalogue
// has it, else one of the eight built-in gifts drawn in code, else a spinning
// loading mark (which other views borrow while their art loads). Stateless;
// main thread only. Coordinates as those of the icons.
#include <QColor>
#include <QPointF>
#include <QString>

namespace zbk::rt {
class Canvas;
class CanvasItem;
}  // namespace zbk::rt

namespace zbk::ui {

class GiftArt {
 public:
  GiftArt() = delete;

  static constexpr const char* CATEGORY = "GIFT";
  static inline const QColor OUTLINE = QColor::fromRgbF(0.08f, 0.06f, 0.1f, 0.9f);
  // Below this radius the loading mark has no text.
  static constexpr double LOADING_TEXT_MIN_R = 22.0;

  // Gift `id` into the disc of radius `r` at `c` on the element being drawn;
  // `animated` concerns catalogue art only. The bomb's spark and the loading
  // mark turn on the element's frame clock.
  static void draw(rt::CanvasItem& element, rt::Canvas& canvas, const QString& id, QPointF c, double r,
                   bool animated = true);
  // The loading mark; its words in `text_ink` (white suits the dark panels, a
  // light card needs a dark ink).
  static void _loading(rt::CanvasItem& element, rt::Canvas& canvas, QPointF c, double r,
                       const QColor& text_ink = Qt::white);
  // The built-in gift alone at clock time `ms`; false (nothing drawn) for an id without one.
  static bool draw_builtin(rt::Canvas& canvas, const QString& id, QPointF c, double r, double ms = 0.0);
  static bool is_builtin(const QString& id);
};

}  // namespace zbk::ui
