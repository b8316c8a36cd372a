#pragma once
// Catalogue art as views ask for it: the player's current item of a category
// and the decoded main picture of an item. Views never wait: a picture that
// is not ready yet is a null image, and `asset_ready` tells them to ask again.
//
// This is the least face of it: with no catalogue behind it nothing is owned,
// `latest` gives an empty record and nothing is drawn. The content service
// implements it when it arrives.
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QRectF>
#include <QString>
#include <functional>

namespace zbk::rt {
class Canvas;
class CanvasItem;
}  // namespace zbk::rt

namespace zbk {

class RemoteArt : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Among the owned items of the category, the one the player selected
  // (setting "art_" + category), else the last in catalogue order; an empty
  // record when there is none or the player chose "basic".
  virtual QJsonObject latest(const QString& category) const {
    (void)category;
    return {};
  }
  // The item's main picture at a size fitting the category; null while it is
  // fetched or decoded (asset_ready follows), and for an empty item.
  virtual QImage main_image(const QJsonObject& item, const QString& category) {
    (void)item;
    (void)category;
    return {};
  }

  // The catalogue item of a category ("EMOJI", "GIFT", ...) with that id; an
  // empty record when the catalogue has none.
  virtual QJsonObject item(const QString& id, const QString& category) const {
    (void)id;
    (void)category;
    return {};
  }
  // Draws the item's art into `rect` on the element being drawn (the current
  // sheet frame when `animated` and it has one); false when nothing is ready.
  virtual bool draw(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, const QRectF& rect,
                    bool animated) {
    (void)element;
    (void)canvas;
    (void)item;
    (void)rect;
    (void)animated;
    return false;
  }
  // A still picture of the item (its main picture or a warm thumbnail); null
  // while there is none.
  virtual QImage still_image(const QJsonObject& item) {
    (void)item;
    return {};
  }
  // The item's still thumbnail of at most 128 px (the warm copy, else the
  // content service's 128 px version of its main picture); null while none is ready.
  virtual QImage thumbnail_image(const QJsonObject& item) {
    (void)item;
    return {};
  }
  // Asks for the asset `ref` ({id: SHA-256, ...}) at `edge` px, queued while it
  // is not ready (`priority`: ahead of the others). True when it is ready, or
  // when the reference is absent or has no id (nothing to wait for).
  virtual bool prepare(const QJsonObject& ref, int edge, bool priority = false) {
    (void)edge;
    (void)priority;
    return ref.value(QStringLiteral("id")).toString().isEmpty();
  }

  // Asks for the content catalogue again, for an id it did not know: at most
  // once per MISSING_SOCIAL_GAP_S on the monotonic clock.
  static constexpr double MISSING_SOCIAL_GAP_S = 10.0;
  void request_missing_social();
  int missing_social_requests() const { return _missing_social_requests; }
  // Seconds on a monotonic clock; tests step their own.
  void set_clock(std::function<double()> now) { _now = std::move(now); }

  // The process-wide one; null until the shell sets it (callers then draw no art).
  static RemoteArt* instance();
  static void set_instance(RemoteArt* art);

 signals:
  // A picture asked for earlier is ready.
  void asset_ready(const QString& id);

 protected:
  // One fetch of the catalogue; the content service schedules it.
  virtual void fetch_missing_social() {}

 private:
  double now() const;

  std::function<double()> _now;
  double _last_missing_social = -1.0;
  int _missing_social_requests = 0;
};

}  // namespace zbk
