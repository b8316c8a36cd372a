/*
 * Keeps pictures in a list ordered by last use, with a hash from key to list position. A hit moves
 * its entry to the front and trimming drops from the back. Returned pictures belong to the cache,
 * so a later insert, budget change or clear can invalidate them.
 */
#include "runtime/image_cache.h"

namespace zbk::rt {

const QImage* ImageCache::find(const QByteArray& key) {
  auto it = _index.find(key);
  if (it == _index.end()) return nullptr;
  // Splicing moves the node itself, so the iterator held in _index stays valid.
  _order.splice(_order.begin(), _order, it.value());
  return &_order.front().image;
}

const QImage& ImageCache::insert(const QByteArray& key, QImage image) {
  if (auto it = _index.find(key); it != _index.end()) {
    _bytes -= it.value()->image.sizeInBytes();
    _order.erase(it.value());
    _index.erase(it);
  }
  if (image.sizeInBytes() > _budget) {
    _oversized = std::move(image);
    return _oversized;
  }
  _bytes += image.sizeInBytes();
  _order.push_front(Entry{key, std::move(image)});
  _index.insert(key, _order.begin());
  _trim();
  return _order.front().image;
}

void ImageCache::clear() {
  _order.clear();
  _index.clear();
  _bytes = 0;
  _oversized = QImage();
}

void ImageCache::set_budget(qint64 bytes) {
  _budget = bytes;
  _trim();
}

void ImageCache::_trim() {
  // The newest entry always stays: it is what the caller is about to draw.
  while (_bytes > _budget && _order.size() > 1) {
    _bytes -= _order.back().image.sizeInBytes();
    // The key lives in the entry, so the index is updated before the entry goes.
    _index.remove(_order.back().key);
    _order.pop_back();
  }
}

ImageCache& ImageCache::tints() {
  static ImageCache cache(32ll << 20);
  return cache;
}

ImageCache& ImageCache::outlines() {
  static ImageCache cache(16ll << 20);
  return cache;
}

}  // namespace zbk::rt
