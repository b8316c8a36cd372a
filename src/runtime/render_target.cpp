/*
 * Paints a subtree into an image of its own during the tree's redraw phase.
 */
#include "runtime/render_target.h"

#include <QPainter>
#include <algorithm>

#include "runtime/scene_tree.h"

namespace zbk::rt {

void RenderTarget::enter_tree() {
  tree()->_register_target(this);
}

void RenderTarget::_render_if_due() {
  if (_mode == UpdateMode::DISABLED || !tree()) return;
  const QSize px(std::max(1, qRound(_size.width() * _scale)), std::max(1, qRound(_size.height() * _scale)));
  QImage img(px, QImage::Format_ARGB32_Premultiplied);
  img.fill(_clear);
  QPainter p(&img);
  tree()->render(p, this, QTransform::fromScale(_scale, _scale));
  p.end();
  // Set after painting: render() keeps pictures and reads backdrops only on an image whose ratio
  // is still 1.
  img.setDevicePixelRatio(_scale);
  _image = img;
  if (_mode == UpdateMode::ONCE) _mode = UpdateMode::DISABLED;
  emit frame_done();
}

}  // namespace zbk::rt
