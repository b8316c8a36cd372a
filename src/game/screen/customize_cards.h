#pragma once
// The shared pieces that show one cosmetic item: the collection card, the
// preview dialogs of boards, dice, avatars and reward items, and the small
// lookups of the collections (built-in catalogues, catalogue categories,
// usability, tabs, the equipped id of a slot). They are statics and inner
// classes of CustomizeScreen so that the match screen, the collections and
// the pass screen reach them without opening the collections screen.
//
// A card locked to this player (a catalogue item not owned) is drawn as one
// grey picture with its child views through the shared grey material.
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/base_button.h"
#include "runtime/layer_effect.h"
#include "services/design_subjects.h"

namespace zbk {

namespace rt {
class Canvas;
class Control;
class Node;
class Node2D;
}  // namespace rt

class PerspectiveDie;
class PieceView;

class CustomizeScreen {
 public:
  CustomizeScreen() = delete;

  // One entry of a slot's built-in catalogue: the item id and its record ({"name", ...}).
  using CatalogEntry = std::pair<QString, QJsonObject>;
  using UseAction = std::function<void()>;

  class SkinCard;

  static constexpr int PREVIEW_DEPTH = 3900;
  static constexpr double BOARD_BODY_RATIO = 0.72;
  static constexpr double DICE_BODY_RATIO = 0.4;
  static constexpr double AVATAR_BODY_RATIO = 0.3;

  // The collection tabs: label and code, in order.
  static const std::vector<std::pair<QString, QString>>& TAB_CODES();

  // The built-in items of a slot, in catalogue order; empty for other slots.
  static std::vector<CatalogEntry> collection_catalog(const QString& slot);
  // The record of one built-in item of the slot; empty when the slot has none such.
  static QJsonObject catalog_entry(const QString& slot, const QString& id);
  // The remote catalogue's category of a slot ("" for other slots).
  static QString collection_category(const QString& slot);
  // The slot of a reward's catalogue category ("" for an unknown one).
  static QString reward_slot(const QString& category);
  // A "remote:" item the catalogue has and the player owns, or a visible
  // built-in item of the slot's catalogue.
  static bool can_use_skin(const QString& slot, const QString& id);
  // The code of the item's first "tab:<code>" tag naming a collection tab, or "".
  static QString item_tab(const QJsonObject& item);
  // In a collection tab and not tagged "tab:HIDDEN".
  static bool showcased(const QJsonObject& item);
  // The locked look, one for the process.
  static const rt::LayerEffect& grey_material();

  // The previews: the dialog (its dim layer), or null when none opened.
  static rt::Control* preview_board(rt::Node* parent, const QString& id, const QString& title);
  static rt::Control* preview_dice(rt::Node* parent, const QString& id, const QString& title, UseAction use = {});
  static rt::Control* preview_avatar(rt::Node* parent, const QString& id, const QString& title, UseAction use = {},
                                     const QString& photo_spec = QString(), double card_half = 0);
  // A reward's item shown as it would be had: dice and avatars in their
  // previews, anything else on a card. Nothing for an empty item or a parent
  // already gone.
  static void preview_reward_item(const QPointer<rt::Node>& parent, const QJsonObject& item);
  // Where a preview of `parent` opens: the match screen's overlay, else the
  // nearest screen, else the outermost element reached.
  static rt::Node* preview_host(rt::Node* parent);
};

// The design layer reads a card's compact form under the name the card's own
// field holds, so the card answers it through this adapter.
class SkinCardSubject : public SkinCardElement {
 public:
  bool compact_profile() const final { return _compact_form(); }

 protected:
  virtual bool _compact_form() const = 0;
};

// A flat, hand-drawn button showing one item. No signal of its own: presses
// come through BaseButton::pressed.
class CustomizeScreen::SkinCard : public rt::BaseButton, public SkinCardSubject {
 public:
  static constexpr double RADIUS = 18;
  static constexpr double LIP = 8;
  static constexpr double EYE_SIDE = 36;

  SkinCard();
  ~SkinCard() override;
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
  // The half side of the framed portrait the card draws.
  double portrait_half() const;
  // A catalogue item on a usable card that this player does not own.
  bool locked() const;
  // Counted as in use: the owner's selection when given, else the player's.
  bool selected() const;
  // The background tone of the item's rarity.
  QColor tone() const;
  // The zone the picture is drawn in.
  QRectF image_zone() const;

  // What the bottom shows.
  struct Status {
    bool well = false;   // the well is drawn
    bool check = false;  // a checkmark (in the well, or on a card without one)
    QString text;        // the well's text
  };
  Status status() const;

  // The caption as it fits the card.
  struct Caption {
    QString text;
    int size = 0;
  };
  Caption caption() const;
  // Shrinks from `start` down to `minimum` while wider than `room`, then cuts
  // the text, ending it with "…", while it is longer than two characters.
  static Caption fit_caption(const QString& text, double room, int start, int minimum);

  // Re-places the child views after the card's size changed (also the design layer's call).
  void _place() override;

  // What tests read.
  PerspectiveDie* die() const { return _die; }
  const std::vector<PieceView*>& pieces() const { return _pieces; }
  rt::Control* eye_button() const { return _eye; }
  // The last draw showed a spinner (and asked for the next frame).
  bool loading() const { return _loading; }

 protected:
  bool _compact_form() const override { return compact_profile; }
  void enter_tree() override;
  void exit_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  bool _is_catalogue() const;
  bool _owned() const;
  QString _role() const;
  double _number(const QString& property, double fallback) const;
  double _padding() const;
  bool _size_override() const;
  double _image_scale(const QRectF& zone) const;
  QString _frame_for_portrait() const;
  void _build_children();
  void _apply_look();
  void _draw_box(rt::Canvas& canvas, const QColor& tone, bool selected);
  void _draw_image(rt::Canvas& canvas, const QRectF& zone);
  bool _draw_portrait(rt::Canvas& canvas, QPointF centre, double half);
  void _draw_board_miniature(rt::Canvas& canvas, const QRectF& zone, double scale);
  bool _draw_preview_image(rt::Canvas& canvas, const QRectF& zone);
  void _draw_check(rt::Canvas& canvas, QPointF centre, double size);

  QMetaObject::Connection _skins;
  QMetaObject::Connection _assets;
  bool _built = false;
  bool _grey = false;
  bool _loading = false;
  bool _preview_reported = false;
  qint64 _built_ms = 0;
  PerspectiveDie* _die = nullptr;
  std::vector<PieceView*> _pieces;
  rt::Control* _eye = nullptr;
};

}  // namespace zbk
