#include "runtime/render_target.h"

#include <QPainter>

#include "runtime/scene_tree.h"

namespace zbk::rt {

void RenderTarget::enter_tree() {
  tree()->_register_target(this);
}

void RenderTarget::_render_if_due() {
  if (_mode == UpdateMode::DISABLED || !tree()) return;
  QImage img(_size, QImage::Format_ARGB32_Premultiplied);
  img.fill(_clear);
  QPainter p(&img);
  tree()->render(p, this);
  p.end();
  _image = img;
  if (_mode == UpdateMode::ONCE) _mode = UpdateMode::DISABLED;
  emit frame_done();
}

}  // namespace zbk::rt
