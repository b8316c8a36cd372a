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
#include <QString>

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

  // The process-wide one; null until the shell sets it (callers then draw no art).
  static RemoteArt* instance();
  static void set_instance(RemoteArt* art);

 signals:
  // A picture asked for earlier is ready.
  void asset_ready(const QString& id);
};

}  // namespace zbk
