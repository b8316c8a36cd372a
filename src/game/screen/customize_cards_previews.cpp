// The preview dialogs of CustomizeScreen: a board, the six faces of a dice
// skin, a large portrait, and a reward's item. They open on the match
// screen's overlay (joining its popups) or on the nearest screen, above
// dialogs and below toasts.
#include <QPointer>
#include <cmath>

#include "game/screen/customize_cards.h"
#include "game/screen/game_screen.h"
#include "game/screen/match_dialogs.h"
#include "game/screen/preview_die.h"
#include "game/view/board_view.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/button.h"
#include "runtime/center_container.h"
#include "runtime/color.h"
#include "runtime/grid_container.h"
#include "runtime/scroll_container.h"
#include "services/design_subjects.h"
#include "services/remote_content.h"

namespace zbk {

using ui::UIKit;

namespace {

// Catalogue ids carry this prefix in front of the catalogue's own id. catalogue_item strips it for
// the lookup and preview_reward_item puts it back, so "abc" in a reward becomes "remote:abc" on a
// card.
const QString REMOTE = QStringLiteral("remote:");
const QString POPUP_GROUP = QStringLiteral("game_popup");

QString key(const char* s) {
  return QString::fromLatin1(s);
}

// The modal keeps its inner containers as object metas on the dim layer. Callers here use the
// result unchecked, so pass only a dim that open_frame returned.
rt::BoxContainer* body_of(rt::Control* dim) {
  return qobject_cast<rt::BoxContainer*>(dim->get_meta(key("body")).value<QObject*>());
}

// Hides at once because queue_free only marks the node for later deletion. A null dim or a second
// call does nothing.
void close_dim(rt::Control* dim) {
  if (!dim || dim->is_queued_for_deletion()) return;
  dim->hide();
  dim->queue_free();
}

// Walks up to the root, since a node goes away with any ancestor that is queued even when its own
// flag is not set. Null gives false, so callers test for null separately.
bool gone(const rt::Node* n) {
  for (; n; n = n->parent())
    if (n->is_queued_for_deletion()) return true;
  return false;
}

// Gives an empty object for a built-in id or when there is no RemoteContent instance.
QJsonObject catalogue_item(const QString& id) {
  const RemoteContent* rc = RemoteContent::instance();
  return rc && id.startsWith(REMOTE) ? rc->get_item(id.mid(REMOTE.size())) : QJsonObject();
}

// Does nothing when the lookup comes back empty, which includes every id without the prefix.
void request_assets(const QString& id) {
  RemoteContent* rc = RemoteContent::instance();
  const QJsonObject item = catalogue_item(id);
  if (rc && !item.isEmpty()) rc->download_item(item);
}

// The match-style modal on the preview's host, at the preview depth.
rt::Control* open_frame(rt::Node* parent, const QString& title, double ratio, double min_body) {
  rt::Node* host = CustomizeScreen::preview_host(parent);
  if (!host) return nullptr;
  rt::Control* dim = MatchDialogs::modal(host, title, ratio);
  // The depth is absolute: left relative, it would be added to the host's own z and the dialog's
  // layer would depend on where it was opened.
  dim->set_z_as_relative(false);
  dim->set_z_index(CustomizeScreen::PREVIEW_DEPTH);
  dim->set_name(key("item_preview"));
  // Over a match it is one of the match screen's popups: counted and closed with them.
  for (rt::Node* n = host; n; n = n->parent()) {
    // The host is either the overlay, with its GameScreen further up, or some other node. Only the
    // overlay case joins the popup group; the walk ends at the first GameScreen in either case.
    auto* screen = dynamic_cast<GameScreen*>(n);
    if (!screen) continue;
    if (host == screen->overlay) {
      dim->add_to_group(POPUP_GROUP);
      host->move_child(dim, host->child_count() - 1);
    }
    break;
  }
  if (auto* scroll = qobject_cast<rt::Control*>(dim->get_meta(key("scroll")).value<QObject*>())) {
    // Only raises the height, never lowers it, and leaves the width alone. With min_body 464, a
    // height of 300 becomes 464 and one of 500 stays.
    const QSizeF m = scroll->custom_minimum_size();
    scroll->set_custom_minimum_size(QSizeF(m.width(), std::max(m.height(), min_body)));
  }
  return dim;
}

// The green "USAR" at the end of a preview: runs the action, then closes.
void add_use_button(rt::Control* dim, const CustomizeScreen::UseAction& use) {
  auto button = UIKit::button(QStringLiteral("USAR"), UIKit::GREEN, 76, 30);
  button->set_name(key("use_button"));
  button->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // The action may itself bring the dialog down, so the lambda holds a guarded pointer and
  // close_dim accepts null. The queued check also stops a second press from running the action
  // again while the dialog waits to be deleted.
  const QPointer<rt::Control> frame(dim);
  QObject::connect(button.get(), &rt::BaseButton::pressed, dim, [frame, use] {
    if (!frame || frame->is_queued_for_deletion()) return;
    if (use) use();
    close_dim(frame);
  });
  body_of(dim)->add_child(std::move(button));
}

}  // namespace

// Returns null only for a null parent. The walk stops at the first ancestor that is not a Control
// and gives the last node before it; a match screen without an overlay is itself the host.
rt::Node* CustomizeScreen::preview_host(rt::Node* parent) {
  rt::Node* reached = parent;
  for (rt::Node* n = parent; n; n = n->parent()) {
    if (auto* game = dynamic_cast<GameScreen*>(n)) return game->overlay ? static_cast<rt::Node*>(game->overlay) : game;
    if (dynamic_cast<ScreenElement*>(n)) return n;
    if (!qobject_cast<rt::Control*>(n)) break;
    reached = n;
  }
  return reached;
}

rt::Control* CustomizeScreen::preview_board(rt::Node* parent, const QString& id, const QString& title) {
  rt::Control* dim = open_frame(parent, title, BOARD_BODY_RATIO, 0);
  if (!dim) return nullptr;
  rt::BoxContainer* body = body_of(dim);
  const auto* scroll = qobject_cast<rt::Control*>(dim->get_meta(key("scroll")).value<QObject*>());
  // The board is a square as wide as the scroll area, but at least 520: a width of 640 gives 640
  // by 640, a missing scroll gives 520.
  const double side = std::max(520.0, scroll ? scroll->custom_minimum_size().width() : 0.0);
  auto board = std::make_unique<BoardView>();
  board->set_name(key("preview_board"));
  board->set_meta(key("skin_preview"), id);
  board->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  board->set_custom_minimum_size(QSizeF(side, side));
  board->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  body->add_child(std::move(board));
  return dim;
}

rt::Control* CustomizeScreen::preview_dice(rt::Node* parent, const QString& id, const QString& title, UseAction use) {
  request_assets(id);
  // Two rows of 180 high buttons and the 16 gap between them make 376; the extra 88 makes room for
  // the use button.
  rt::Control* dim = open_frame(parent, title, DICE_BODY_RATIO, 376 + (use ? 88 : 0));
  if (!dim) return nullptr;
  rt::BoxContainer* body = body_of(dim);
  auto grid = std::make_unique<rt::GridContainer>();
  grid->set_name(key("preview_faces"));
  grid->set_columns(3);
  grid->add_theme_constant_override(key("h_separation"), 16);
  grid->add_theme_constant_override(key("v_separation"), 16);
  grid->set_size_flags_horizontal(rt::Control::SIZE_SHRINK_CENTER);
  // Stays false for built-in ids, whatever can_use_skin says of them.
  const bool unowned = id.startsWith(REMOTE) && !CustomizeScreen::can_use_skin(key("dice"), id);
  RemoteContent* rc = RemoteContent::instance();
  for (int n = 1; n <= 6; ++n) {
    auto button = std::make_unique<rt::Button>();
    button->set_name(QStringLiteral("face_%1").arg(n));
    button->set_flat(true);
    button->set_custom_minimum_size(QSizeF(180, 180));
    button->add_theme_stylebox_override(key("normal"), UIKit::box(rt::rgba(1, 1, 1, 0.08), 22));
    button->add_theme_stylebox_override(key("hover"), UIKit::box(rt::rgba(1, 1, 1, 0.14), 22));
    button->add_theme_stylebox_override(key("pressed"), UIKit::box(rt::rgba(1, 1, 1, 0.2), 22));
    auto die = std::make_unique<PreviewDie>();
    die->value = n;
    die->target = n;
    die->front_face = n;
    die->size_px = 112;
    // The middle of the 180 by 180 button.
    die->set_position(QPointF(90, 90));
    die->set_meta(key("skin_preview"), id);
    // A skin not owned shows itself: what the player would get.
    if (unowned) die->set_meta(key("player_skin"), id);
    // Ownership moves to the button here, so the raw pointer is kept for the connections. The die
    // is also their context object, which ends them when it is destroyed.
    PreviewDie* d = button->add_child(std::move(die));
    QObject::connect(button.get(), &rt::BaseButton::pressed, d, [d] { d->start(); });
    // Faces may be drawn before the download requested above has finished; each arriving asset
    // redraws them.
    if (rc) QObject::connect(rc, &RemoteContent::asset_ready, d, [d] { d->queue_redraw(); });
    grid->add_child(std::move(button));
  }
  body->add_child(std::move(grid));
  if (use) add_use_button(dim, use);
  return dim;
}

rt::Control* CustomizeScreen::preview_avatar(rt::Node* parent, const QString& id, const QString& title, UseAction use,
                                             const QString& photo_spec, double card_half) {
  // A card_half of zero or less falls back to 76. That gives a half of 118.56 and a side of
  // ceil(245.12) = 246, so the body needs at least 270, or 410 with the use button.
  const double half = (card_half > 0 ? card_half : 76) * 1.56;
  const double side = std::ceil(2 * half + 8);
  rt::Control* dim = open_frame(parent, title, AVATAR_BODY_RATIO, side + 24 + (use ? 140 : 0));
  if (!dim) return nullptr;
  rt::BoxContainer* body = body_of(dim);
  auto card = std::make_unique<SkinCard>();
  card->set_name(key("preview_portrait"));
  card->category = key("avatar");
  card->skin_id = id;
  card->title = title;
  card->photo_spec = photo_spec;
  card->item = catalogue_item(id);
  card->portrait_only = true;
  card->equipped_frame = true;
  // The card is only a picture here, so it is disabled and also ignores the mouse.
  card->set_disabled(true);
  card->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  card->set_meta(key("full_resolution_preview"), true);
  card->set_custom_minimum_size(QSizeF(side, side));
  card->set_size_flags_horizontal(rt::Control::SIZE_SHRINK_CENTER);
  SkinCard* c = body->add_child(std::move(card));
  if (RemoteContent* rc = RemoteContent::instance())
    QObject::connect(rc, &RemoteContent::asset_ready, c, [c] { c->queue_redraw(); });
  if (use) add_use_button(dim, use);
  return dim;
}

void CustomizeScreen::preview_reward_item(const QPointer<rt::Node>& parent, const QJsonObject& item) {
  // The guarded parent turns null once destroyed, and gone catches one that still exists but is
  // about to be deleted with an ancestor.
  if (item.isEmpty() || !parent || gone(parent.data())) return;
  const QString slot = reward_slot(item.value(key("category")).toString());
  const QString title = RemoteContent::text(item.value(key("name")));
  const QString id = REMOTE + item.value(key("id")).toString();
  // Started before the slot is examined, so all three outcomes get their assets; preview_avatar
  // starts no download itself.
  if (RemoteContent* rc = RemoteContent::instance()) rc->download_item(item);
  if (slot == QLatin1String("dice")) {
    preview_dice(parent.data(), id, title);
    return;
  }
  if (slot == QLatin1String("avatar")) {
    preview_avatar(parent.data(), id, title);
    return;
  }
  // Other slots, including "" for an unknown category, end up here. This dialog comes from
  // ui::Dialogs, so it takes that class's body_of and close instead of the local helpers.
  rt::Node* host = preview_host(parent.data());
  if (!host) return;
  rt::Control* dim = ui::Dialogs::modal(host, title);
  dim->set_name(key("reward_preview"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  auto card = std::make_unique<SkinCard>();
  card->set_name(key("reward_card"));
  card->category = slot;
  card->skin_id = id;
  card->title = title;
  card->item = item;
  card->set_disabled(true);
  // Only the height is fixed; the width comes from the expand flag below.
  card->set_custom_minimum_size(QSizeF(0, 280));
  card->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  body->add_child(std::move(card));
  auto close = UIKit::button(QStringLiteral("FECHAR"), UIKit::BLUE, 76, 30);
  close->set_name(key("close_preview"));
  close->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // Capturing the raw dim is sound because dim is also the context object: the connection ends
  // when it is destroyed.
  QObject::connect(close.get(), &rt::BaseButton::pressed, dim, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(close));
}

}  // namespace zbk
