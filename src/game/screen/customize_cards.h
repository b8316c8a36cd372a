#pragma once
// What the match screen uses of the customisation screen's shared pieces: the
// collection card, the built-in catalogue of a slot, the usability rule and
// the two previews. These are statics of CustomizeScreen so that other code
// reaches them without opening that screen.
//
// Until the collections screen brings its own cards, the card here is a plain
// kit panel (the item's name, its thumbnail through RemoteArt, "USAR" on a
// usable card) and the previews open nothing: a preview asked for with a use
// action runs that action at once, as the card's "USAR" promises.
#include <QJsonObject>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/base_button.h"

namespace zbk {

namespace rt {
class Control;
class Node;
}  // namespace rt

class CustomizeScreen {
 public:
  CustomizeScreen() = delete;

  // One entry of a slot's built-in catalogue: the item id and its record ({"name", ...}).
  using CatalogEntry = std::pair<QString, QJsonObject>;
  using UseAction = std::function<void()>;

  class SkinCard;

  // The built-in items of a slot, in catalogue order; empty for other slots.
  static std::vector<CatalogEntry> collection_catalog(const QString& slot);
  // The record of one built-in item of the slot; empty when the slot has none such.
  static QJsonObject catalog_entry(const QString& slot, const QString& id);
  // The remote catalogue's category of a slot ("" for other slots).
  static QString collection_category(const QString& slot);
  // A "remote:" item the catalogue has and the player owns, or a visible
  // built-in item of the slot's catalogue.
  static bool can_use_skin(const QString& slot, const QString& id);
  // The previews: the dialog, or null when none opened.
  static rt::Control* preview_dice(rt::Node* parent, const QString& id, const QString& title, UseAction use = {});
  static rt::Control* preview_avatar(rt::Node* parent, const QString& id, const QString& title, UseAction use = {},
                                     const QString& photo_spec = QString(), double card_half = 0);
};

// No signal of its own: presses come through BaseButton::pressed.
class CustomizeScreen::SkinCard : public rt::BaseButton {
 public:
  static constexpr double RADIUS = 18;

  SkinCard();
  QString kind() const override { return QStringLiteral("SkinCard"); }

  // Set by the creator before the card is shown.
  QString category;
  QString skin_id;
  QString title;
  QJsonObject item;  // the catalogue item of a "remote:" id
  QString owner_selected_id;
  bool collection_read_only = false;
  bool compact_profile = false;
  bool profile_slot = false;
  QString photo_spec;
  bool portrait_only = false;
  bool equipped_frame = false;

  // The id the collections show as in use for the slot.
  static QString selected_id(const QString& slot);
  // The half side of the portrait the card draws.
  double portrait_half() const;
  // A usable card that this player cannot use.
  bool locked() const;
  // The background tone of the item's rarity.
  QColor tone() const;
  // The card shows "USAR".
  bool offers_use() const { return !collection_read_only && !compact_profile && !profile_slot && !locked(); }

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  QRectF _image_zone() const;
  QMetaObject::Connection _skins;
  QMetaObject::Connection _art;
};

}  // namespace zbk
