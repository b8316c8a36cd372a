#pragma once
// One chat emoji drawn into a disc: the catalogue art when the content
// catalogue has it, else one of the twelve built-in faces drawn in code,
// optionally animated. Stateless; main thread only.
//
// Coordinates are the element's own pixels, y down; angles are radians from +x
// towards +y.
#include <QPointF>
#include <QString>

namespace zbk::rt {
class Canvas;
class CanvasItem;
}  // namespace zbk::rt

namespace zbk::ui {

class EmojiArt {
 public:
  EmojiArt() = delete;

  static constexpr const char* CATEGORY = "EMOJI";
  // A built-in face blinks during the last BLINK_S seconds of every BLINK_PERIOD_S.
  static constexpr double BLINK_PERIOD_S = 3.2;
  static constexpr double BLINK_S = 0.15;

  // Emoji `id` into the disc of radius `r` at `c` on the element being drawn.
  // `t` (seconds since the element appeared; negative for a still face) moves
  // the built-in faces only; `animated` concerns catalogue art only.
  static void draw(rt::CanvasItem& element, rt::Canvas& canvas, const QString& id, QPointF c, double r, double t = -1.0,
                   bool animated = true);
  // The built-in face alone, whatever the catalogue and the cosmetics say;
  // false (nothing drawn) for an id without one.
  static bool draw_builtin(rt::Canvas& canvas, const QString& id, QPointF c, double r, double t = -1.0);
  static bool is_builtin(const QString& id);
};

}  // namespace zbk::ui
