#pragma once
// A decoded picture as the caches hand it out: immutable and shared, so one
// decode serves every view that draws it, with named marks that say where it
// came from (the content service's asset reference, say). It converts to the
// image the canvas draws.
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>

namespace zbk::rt {

class Texture {
 public:
  Texture() = default;
  explicit Texture(QImage image, QHash<QString, QVariant> marks = {})
      : _d(image.isNull() ? nullptr : std::make_shared<const Data>(Data{std::move(image), std::move(marks)})) {}

  bool is_null() const { return !_d; }
  explicit operator bool() const { return _d != nullptr; }
  const QImage& image() const { return _d ? _d->image : null_image(); }
  operator const QImage&() const { return image(); }  // NOLINT: drawn wherever an image is
  int width() const { return image().width(); }
  int height() const { return image().height(); }
  QSize size() const { return image().size(); }

  bool has_mark(const QString& key) const { return _d && _d->marks.contains(key); }
  QVariant mark(const QString& key) const { return _d ? _d->marks.value(key) : QVariant(); }
  // A copy sharing the pixels with one more mark.
  Texture with_mark(const QString& key, const QVariant& value) const {
    if (!_d) return {};
    QHash<QString, QVariant> marks = _d->marks;
    marks.insert(key, value);
    return Texture(_d->image, std::move(marks));
  }

  // What a ledger of held resources keeps alive (null for a null texture).
  std::shared_ptr<const void> handle() const { return _d; }
  bool same(const Texture& other) const { return _d == other._d; }

 private:
  struct Data {
    QImage image;
    QHash<QString, QVariant> marks;
  };
  static const QImage& null_image() {
    static const QImage none;
    return none;
  }
  std::shared_ptr<const Data> _d;
};

}  // namespace zbk::rt
