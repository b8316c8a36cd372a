#include "game/view/piece_tint.h"

#include <QList>
#include <QPair>
#include <algorithm>
#include <cmath>
#include <memory>

#include "runtime/color.h"
#include "services/resource_budget.h"

namespace zbk {

namespace {

// Insertion order is eviction order; a hit does not move its entry.
using Entry = QPair<QString, std::shared_ptr<QImage>>;

QList<Entry>& cache() {
  static QList<Entry> entries;
  return entries;
}

int& passes() {
  static int n = 0;
  return n;
}

int find(const QString& key) {
  const QList<Entry>& c = cache();
  for (int i = 0; i < c.size(); ++i) {
    if (c[i].first == key) return i;
  }
  return -1;
}

int channel(double v) {
  return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
}

const QString TRACK_PREFIX = QStringLiteral("tint:");

}  // namespace

QString PieceTint::key_of(const QImage& source, const QColor& player, bool preserve_highlights) {
  return QString::number(source.cacheKey()) + QLatin1Char(':') + rt::color_text(player).mid(1) + QLatin1Char(':') +
         (preserve_highlights ? QStringLiteral("true") : QStringLiteral("false"));
}

QColor PieceTint::recolour(const QColor& pixel, const QColor& player, bool preserve_highlights) {
  const int r = pixel.red(), g = pixel.green(), b = pixel.blue();
  if (std::max({r, g, b}) - std::min({r, g, b}) > GREY_SPREAD) return pixel;
  const double v = (r + g + b) / 765.0;
  const double pr = player.redF(), pg = player.greenF(), pb = player.blueF();
  double nr, ng, nb;
  if (!preserve_highlights) {
    nr = pr * v, ng = pg * v, nb = pb * v;
  } else if (v <= 0.5) {
    const double k = 2 * v;  // black moved toward the colour
    nr = pr * k, ng = pg * k, nb = pb * k;
  } else {
    const double k = 2 * (v - 0.5);  // the colour moved toward white
    nr = pr + (1 - pr) * k, ng = pg + (1 - pg) * k, nb = pb + (1 - pb) * k;
  }
  return QColor(channel(nr), channel(ng), channel(nb), pixel.alpha());
}

QImage PieceTint::texture(const QImage& source, const QColor& player, bool preserve_highlights) {
  // 1. A cached recolouring.
  const QString key = key_of(source, player, preserve_highlights);
  ResourceBudget* budget = ResourceBudget::instance();
  if (const int at = find(key); at >= 0) {
    if (budget) budget->touch(TRACK_PREFIX + key);
    return *cache()[at].second;
  }
  // 2. The budget decides before any pixel is read.
  if (source.isNull()) return source;
  const int64_t bytes = static_cast<int64_t>(source.width()) * source.height() * 4;
  if (budget && !budget->admit(bytes)) return source;
  // 3. A copy of the pixels as 8-bit RGBA.
  QImage img = source.convertToFormat(QImage::Format_RGBA8888);
  if (img.isNull()) return source;
  ++passes();
  // 4. Greys recoloured; coloured details and clear pixels left alone.
  for (int y = 0; y < img.height(); ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < img.width(); ++x) {
      uchar* p = row + 4 * x;
      if (p[3] == 0) continue;
      const QColor out = recolour(QColor(p[0], p[1], p[2], p[3]), player, preserve_highlights);
      p[0] = static_cast<uchar>(out.red());
      p[1] = static_cast<uchar>(out.green());
      p[2] = static_cast<uchar>(out.blue());
    }
  }
  // 5-6. Stored in place of the oldest entry when full, and tracked.
  auto made = std::make_shared<QImage>(std::move(img));
  QList<Entry>& c = cache();
  if (c.size() >= CACHE_SIZE) {
    // The budget's record goes with the image it held weakly.
    c.pop_front();
  }
  c.append(Entry(key, made));
  if (budget) budget->track(TRACK_PREFIX + key, made, made->sizeInBytes(), [key]() { release(key); });
  // 7.
  return *made;
}

void PieceTint::release(const QString& key) {
  if (const int at = find(key); at >= 0) cache().removeAt(at);
}

int PieceTint::cached_count() {
  return static_cast<int>(cache().size());
}

bool PieceTint::cached(const QString& key) {
  return find(key) >= 0;
}

int PieceTint::pixel_passes() {
  return passes();
}

void PieceTint::clear() {
  cache().clear();
}

}  // namespace zbk
