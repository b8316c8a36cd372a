#pragma once
// What a drawing element remembers of the catalogue art it shows, kept in its
// metadata so that it dies with the element: the pinned item, the still it
// keeps, the sharpest sheet it has drawn and when its animation began.
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include "runtime/node.h"
#include "runtime/texture.h"

namespace zbk::ui {

// "displayed_social_<category>": the id asked for, the catalogue it was last
// seen in (as a stamp) and the copy the element draws.
struct DisplayedSocial {
  QString id;
  qint64 stamp = -1;
  bool pinned = false;
  QJsonObject item;
};

// "gift_still" / "emoji_still".
struct SocialStill {
  QString id;
  rt::Texture texture;
  bool frame_source = false;
  QString animation_id;
};

// "visible_animation_<category>": identity is item id + ":" + sheet asset id.
struct VisibleAnimation {
  QString id;
  rt::Texture texture;
};

// "animation_clock_<category>": monotonic ms when the element began the sheet.
struct AnimationClock {
  QString id;
  qint64 start = 0;
};

template <typename T>
T art_record(const rt::Node& element, const QString& key) {
  const QVariant v = element.get_meta(key);
  return v.metaType() == QMetaType::fromType<T>() ? v.value<T>() : T{};
}

template <typename T>
void set_art_record(rt::Node& element, const QString& key, const T& record) {
  element.set_meta(key, QVariant::fromValue(record));
}

}  // namespace zbk::ui

Q_DECLARE_METATYPE(zbk::ui::DisplayedSocial)
Q_DECLARE_METATYPE(zbk::ui::SocialStill)
Q_DECLARE_METATYPE(zbk::ui::VisibleAnimation)
Q_DECLARE_METATYPE(zbk::ui::AnimationClock)
