#pragma once
// Image scaling beside QPainter's: the filter an image draw samples with
// (smooth, or nearest for pixel art that must stay crisp), and a Lanczos
// resampler of our own for captures that are scaled once and kept.
#include <QImage>
#include <QSize>

namespace zbk::rt {

enum class ImageFilter { SMOOTH, NEAREST };

// The image resampled to `size` by a Lanczos window of `lobes` lobes (3 by
// default), in premultiplied colour so transparent pixels lend no colour; the
// result is premultiplied ARGB. Null for a null image or an empty size.
QImage lanczos_scaled(const QImage& image, QSize size, int lobes = 3);

}  // namespace zbk::rt
