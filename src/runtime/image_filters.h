#pragma once
// Filters on premultiplied ARGB pictures, in place: the layer effects' and the
// backdrop's steps.
#include <QColor>
#include <QImage>

namespace zbk::rt {

// Mixes each pixel towards its luminance by `amount` (0..1).
void apply_greyscale(QImage& image, double amount);
// Each channel of the straight colour becomes 0.8 x luma + 0.06, luma =
// 0.299 R + 0.587 G + 0.114 B; alpha is kept, so clear pixels stay clear.
void apply_muted_grey(QImage& image);
// Three box passes each way, about a Gaussian of this radius in pixels.
void apply_blur(QImage& image, double radius);
// Every channel times the colour's (alpha too).
void apply_tint(QImage& image, const QColor& tint);

}  // namespace zbk::rt
