/*
 * Turns a country code into a flag picture and paints it centred in a rectangle, through a
 * QPainter or a Canvas. Both drawing paths take the picture from one process-wide cache, fit it
 * with the same geometry and finish with the same outline. A null picture means no flag and
 * selects the faint box instead.
 */
#include "runtime/country_flags.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "runtime/canvas.h"

namespace zbk::rt {

namespace {

bool two_ascii_letters(const QString& code) {
  return code.size() == 2 && code.at(0).unicode() >= 'a' && code.at(0).unicode() <= 'z' &&
         code.at(1).unicode() >= 'a' && code.at(1).unicode() <= 'z';
}

}  // namespace

QImage CountryFlags::flag(const QString& code) {
  const QString key = code.toLower();
  // Codes come from peers' profiles: only two letters ever reach the path.
  if (!two_ascii_letters(key)) return {};
  static QMutex mutex;
  static QHash<QString, QImage> cache;
  // The lock is held through the load as well, so two threads asking for the same new code never
  // load it twice.
  QMutexLocker lock(&mutex);
  const auto it = cache.constFind(key);
  if (it != cache.constEnd()) return it.value();
  QImage image(QStringLiteral(":/assets/flags/%1.png").arg(key));
  cache.insert(key, image);
  return image;
}

QRectF CountryFlags::fitted_rect(const QImage& image, const QRectF& rect) {
  const double ratio = static_cast<double>(image.width()) / std::max(1, image.height());
  // A 40x20 picture has ratio 2; in a 30x30 rectangle the width is min(30, 60) = 30 and the height
  // 15, with 7.5 left above and below.
  const double w = std::min(rect.width(), rect.height() * ratio);
  // A null image gives ratio 0, which must not be divided by.
  const double h = ratio > 0.0 ? w / ratio : 0.0;
  return QRectF(rect.x() + (rect.width() - w) / 2.0, rect.y() + (rect.height() - h) / 2.0, w, h);
}

void CountryFlags::draw_flag(QPainter& painter, const QString& code, const QRectF& rect) {
  const QImage image = flag(code);
  painter.save();
  if (image.isNull()) {
    painter.fillRect(rect, QColor::fromRgbF(1.0, 1.0, 1.0, 0.15));
    painter.restore();
    return;
  }
  const QRectF target = fitted_rect(image, rect);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(target, image);
  // The outline sits on the pixel ring just outside the picture.
  QPen pen(QColor::fromRgbF(0.0, 0.0, 0.0, 0.35));
  pen.setWidthF(1.0);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(target.adjusted(-0.5, -0.5, 0.5, 0.5));
  painter.restore();
}

void CountryFlags::draw_flag(Canvas& canvas, const QString& code, const QRectF& rect) {
  const QImage image = flag(code);
  if (image.isNull()) {
    canvas.draw_rect(rect, QColor::fromRgbF(1.0, 1.0, 1.0, 0.15));
    return;
  }
  const QRectF target = fitted_rect(image, rect);
  canvas.draw_texture_rect(image, target);
  canvas.draw_rect(target.adjusted(-0.5, -0.5, 0.5, 0.5), QColor::fromRgbF(0.0, 0.0, 0.0, 0.35), false, 1.0);
}

}  // namespace zbk::rt
