#pragma once
// Flag pictures of the country codes of core/countries.h, packaged as
// assets/flags/<code>.png, and the one way a flag is drawn into a rectangle.
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace zbk::rt {

class Canvas;

class CountryFlags {
 public:
  // The flag of a two-letter code (any case); a null image when there is none.
  // Results, misses included, are kept for the life of the process.
  static QImage flag(const QString& code);
  // Draws the flag fitted into `rect` (its own proportions kept, centred) with a
  // thin dark outline round the picture; without a flag, a faint white box.
  static void draw_flag(QPainter& painter, const QString& code, const QRectF& rect);
  // The same into an element's drawing.
  static void draw_flag(Canvas& canvas, const QString& code, const QRectF& rect);
  // Where the flag of `image` lands inside `rect`.
  static QRectF fitted_rect(const QImage& image, const QRectF& rect);
};

}  // namespace zbk::rt
