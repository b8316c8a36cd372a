/*
 * Routes picture lookups through one replaceable global source, falling back to the image the
 * record already holds, and measures how large an item's unit appears on screen.
 */
#include "game/view/skin_sources.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "runtime/canvas_item.h"
#include "runtime/scene_tree.h"

namespace zbk {

namespace {

SkinSources*& sources_instance() {
  static SkinSources* sources = nullptr;
  return sources;
}

}  // namespace

SkinSources* SkinSources::instance() {
  return sources_instance();
}

// Only the raw pointer is kept, so the installer still owns the source and must install null
// before destroying it.
void SkinSources::set_instance(SkinSources* sources) {
  sources_instance() = sources;
}

QImage SkinSources::image_of(const skins::Tex& tex, const QString& category, double pixels) {
  if (!tex.wanted()) return tex.image;
  if (SkinSources* s = instance()) {
    const QImage img = s->image(tex, category, pixels);
    if (!img.isNull()) return img;
  }
  return tex.image;
}

double SkinSources::screen_scale(const rt::CanvasItem& item) {
  const QTransform t = item.global_transform();
  const double content = item.tree() ? item.tree()->content_scale() : 1.0;
  return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())) * content;
}

}  // namespace zbk
