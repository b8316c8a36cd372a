/*
 * Draws two kinds of square avatar button, one for a linked account's photo and one for a
 * published avatar item. Both compare their own identity with a stored setting each time they
 * draw, which decides the gold border, and both fall back to a dark disc when there is no picture.
 * Pressing and releasing queue a redraw, since the fill depends on the held state. The published
 * one also listens for arriving art while it is in the tree.
 */
#include "ui/screens/profile/profile_avatar_buttons.h"

#include <algorithm>

#include "kit/icons.h"
#include "kit/remote_art.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "services/settings.h"

namespace zbk {

namespace {

using ui::UIKit;

constexpr double RADIUS = 18;
constexpr double BORDER = 3;

// Without settings, or without a stored value, the result is an empty string, so callers must not
// treat empty as a match.
QString setting(Settings* s, const char* key) {
  return s ? s->get_value(QString::fromLatin1(key), QString()).toString() : QString();
}

// The two states are independent: holding lightens the fill and selection changes the border, so a
// selected button can show both.
void draw_square(ui::WrappedPen& pen, QSizeF size, bool selected, bool held) {
  const QColor fill = held ? rt::lightened(UIKit::PANEL_LIGHT, 0.1) : UIKit::PANEL_LIGHT;
  const QColor border =
      selected ? UIKit::GOLD : rt::rgba(UIKit::MUTED.redF(), UIKit::MUTED.greenF(), UIKit::MUTED.blueF(), 0.45);
  pen.box(*UIKit::box(fill, RADIUS, border, BORDER), QRectF(QPointF(0, 0), size));
}

// "google" -> "Google", "apple_id" -> "Apple id".
QString capitalised(const QString& provider) {
  QString t = provider;
  t.replace('_', ' ');
  // Indexing the first character needs a non-empty string, so an empty provider is returned
  // unchanged.
  if (!t.isEmpty()) t[0] = t[0].toUpper();
  return t;
}

}  // namespace

// --- AccountPhotoButton ------------------------------------------------------------

AccountPhotoButton::AccountPhotoButton(const QString& p, const QString& s, Settings* settings,
                                       CosmeticsManager* cosmetics)
    : provider(p), spec(s), _settings(settings), _cosmetics(cosmetics) {
  set_name(QStringLiteral("AccountPhoto_") + p);
  set_custom_minimum_size(QSizeF(SIDE, SIDE));
  set_mouse_filter(MouseFilter::STOP);
  set_tooltip_text(capitalised(p));
  QObject::connect(this, &BaseButton::button_down, this, [this] { queue_redraw(); });
  QObject::connect(this, &BaseButton::button_up, this, [this] { queue_redraw(); });
}

bool AccountPhotoButton::selected() const {
  // The empty check comes first because an unset "skin_photo" also reads as empty, and a button
  // without a spec would otherwise appear selected.
  return !spec.isEmpty() && spec == setting(_settings, "skin_photo");
}

void AccountPhotoButton::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const QSizeF sz = size();
  draw_square(pen, sz, selected(), is_held());
  const QPointF c(sz.width() / 2, sz.height() / 2);
  // The disc follows the shorter side with a margin of 8: a 100 by 80 button gives a radius of 32.
  const double r = std::min(sz.width(), sz.height()) / 2 - 8;
  const QImage photo = _cosmetics ? _cosmetics->photo_texture(spec) : QImage();
  if (!photo.isNull()) {
    ui::Icons::draw_photo(*this, canvas, photo, c, r);
  } else {
    pen.circle(c, r, rt::rgba(0, 0, 0, 0.25));
  }
  // The provider's mark in the lower right corner, on a small disc.
  const QPointF corner(sz.width() - 20, sz.height() - 20);
  // Drawn after the photo so that the disc and mark lie on top of it.
  pen.circle(corner, 15, UIKit::INK);
  ui::Icons::draw(*this, canvas, provider, corner, 22, Qt::white);
}

// --- PublishedAvatarButton ---------------------------------------------------------

PublishedAvatarButton::PublishedAvatarButton(const QJsonObject& i, Settings* settings) : item(i), _settings(settings) {
  set_name(QStringLiteral("Avatar_") + item_id());
  set_custom_minimum_size(QSizeF(SIDE, SIDE));
  set_mouse_filter(MouseFilter::STOP);
  set_tooltip_text(RemoteContent::text(item.value(QStringLiteral("name"))));
  QObject::connect(this, &BaseButton::button_down, this, [this] { queue_redraw(); });
  QObject::connect(this, &BaseButton::button_up, this, [this] { queue_redraw(); });
}

bool PublishedAvatarButton::selected() const {
  // The "remote:" prefix is part of the stored value, so an unset setting never matches, even for
  // an item with an empty id.
  return setting(_settings, "skin_avatar") == QStringLiteral("remote:") + item_id();
}

// The handle in `_ready` prevents a second connection, which would queue redraws twice. The signal
// isn't filtered by item, so the arrival of other art redraws this button too.
void PublishedAvatarButton::enter_tree() {
  BaseButton::enter_tree();
  // Art that arrives later is drawn when it does.
  if (RemoteArt* art = RemoteArt::instance(); art && !_ready)
    _ready = QObject::connect(art, &RemoteArt::asset_ready, this, [this] { queue_redraw(); });
}

void PublishedAvatarButton::exit_tree() {
  QObject::disconnect(_ready);
  // Clearing the handle lets `enter_tree` connect again when the button is put back into the tree.
  _ready = {};
  BaseButton::exit_tree();
}

void PublishedAvatarButton::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const QSizeF sz = size();
  draw_square(pen, sz, selected(), is_held());
  // The art gets a centred square, 12 shorter than the shorter side: at 120 by 100 it is 88 wide,
  // starting at 16, 6. The disc shown when nothing could be drawn then has a radius of 40.
  const double side = std::min(sz.width(), sz.height()) - 12;
  const QRectF square((sz.width() - side) / 2, (sz.height() - side) / 2, side, side);
  RemoteArt* art = RemoteArt::instance();
  if (!art || !art->draw(*this, canvas, item, square, false))
    pen.circle(square.center(), side / 2 - 4, rt::rgba(0, 0, 0, 0.25));
}

}  // namespace zbk
