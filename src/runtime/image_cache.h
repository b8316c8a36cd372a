#pragma once
// A least-recently-used store of pictures bounded by their bytes, for what the
// painter derives from an image or a text and draws again every frame (tinted
// copies, outlined text). Keys are opaque bytes the caller builds.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <list>

namespace zbk::rt {

class ImageCache {
 public:
  explicit ImageCache(qint64 byte_budget) : _budget(byte_budget) {}

  // The picture under `key` (now the most recent), or null.
  const QImage* find(const QByteArray& key);
  // Stores `image` under `key`, dropping the least recent ones past the budget; a
  // picture larger than the whole budget is returned but not kept.
  const QImage& insert(const QByteArray& key, QImage image);
  void clear();

  qint64 bytes() const { return _bytes; }
  qint64 budget() const { return _budget; }
  void set_budget(qint64 bytes);
  int size() const { return static_cast<int>(_order.size()); }

  // The painter's shared caches.
  static ImageCache& tints();
  static ImageCache& outlines();

 private:
  struct Entry {
    QByteArray key;
    QImage image;
  };
  void _trim();
  qint64 _budget;
  qint64 _bytes = 0;
  std::list<Entry> _order;  // most recent first
  QHash<QByteArray, std::list<Entry>::iterator> _index;
  QImage _oversized;
};

}  // namespace zbk::rt
