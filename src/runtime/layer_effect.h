#pragma once
// An effect on an element and its subtree as one picture: the subtree is painted
// into an image of its own, filtered, then drawn where it would have been.
// Children raised to an absolute depth stay inside the picture.
#include <QColor>

namespace zbk::rt {

struct LayerEffect {
  double greyscale = 0.0;  // 0..1: how much of the colour is taken out
  // Every channel becomes 0.8 x luma + 0.06 (of straight colour, alpha kept):
  // the muted grey of items not at hand. The filtered picture is kept until
  // something in the subtree draws again or moves.
  bool muted_grey = false;
  double blur = 0.0;        // radius in units
  QColor tint = Qt::white;  // the picture times this colour, after the rest

  bool enabled() const { return greyscale > 0.0 || muted_grey || blur > 0.0 || tint != QColor(Qt::white); }
};

}  // namespace zbk::rt
