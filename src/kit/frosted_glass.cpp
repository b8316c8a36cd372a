/*
 * Checks each frame whether the picture behind the glass is out of date, and if so renders the
 * source into a small image and queues a redraw. Drawing only paints the stored image, so the
 * costly render stays out of the draw path.
 */
#include "kit/frosted_glass.h"

#include <QPainter>
#include <cmath>

#include "runtime/color.h"
#include "runtime/scene_tree.h"
#include "kit/lobby_backdrop.h"
#include "kit/wrapped_pen.h"

namespace zbk::ui {

FrostedGlass::FrostedGlass() {
  set_mouse_filter(MouseFilter::IGNORE);
  set_self_modulate(rt::rgba(1, 1, 1, OPACITY));
  set_process(true);
}

rt::CanvasItem* FrostedGlass::_source() const {
  if (source) return source;
  // Climbs from the parent and looks at the direct children of each ancestor, so a backdrop beside
  // a nearer ancestor wins.
  for (const rt::Node* n = parent(); n; n = n->parent()) {
    for (rt::Node* c : n->children()) {
      if (auto* b = qobject_cast<LobbyBackdrop*>(c)) return b;
    }
  }
  return nullptr;
}

void FrostedGlass::process(double) {
  rt::SceneTree* t = tree();
  if (!t || !is_visible_in_tree()) return;
  rt::CanvasItem* src = _source();
  if (!src) return;
  const QRectF at = global_rect();
  if (at.isEmpty()) return;
  // Render again only when what lies behind has changed.
  if (src == _rendered_source && src->draw_count() == _source_drawn && at == _rendered_at && !src->redraw_pending())
    return;
  // Rounded up and at least 1, so a very thin glass still gets a valid image; a width of 101 gives
  // 26.
  const QSize small(std::max(1, static_cast<int>(std::ceil(at.width() * SCALE))),
                    std::max(1, static_cast<int>(std::ceil(at.height() * SCALE))));
  QImage img(small, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is moved away.
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Moves the glass's corner to the origin, then shrinks. With the glass at (100, 40), the point
    // (180, 60) lands on (20, 5).
    t->render(p, src, QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(SCALE, SCALE));
  }
  _picture = std::move(img);
  _rendered_source = src;
  // Read after the render, so a draw counted during it does not cause another one on the next
  // frame.
  _source_drawn = src->draw_count();
  _rendered_at = at;
  ++_renders;
  queue_redraw();
}

void FrostedGlass::draw(rt::Canvas& canvas) {
  if (_picture.isNull()) return;
  WrappedPen pen(*this, canvas);
  // Drawn at four times its size with smooth filtering: that softens it.
  pen.rounded_image(_picture, item_rect(), corner_radius);
}

}  // namespace zbk::ui
