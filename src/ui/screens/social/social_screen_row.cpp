// The friend row: a rounded translucent panel drawn by hand.
#include <algorithm>

#include "kit/icons.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "protocol/keys.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/country_flags.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "ui/screens/social/social_screen.h"

namespace zbk {

using ui::UIKit;
namespace field = protocol::field;

// `record` is copied into the row, which never updates it: a new list means new rows. `request`
// fixes the name, the status word and whether the row takes presses.
SocialScreen::FriendRow::FriendRow(QJsonObject record, bool request) : _record(std::move(record)), _request(request) {
  set_name(request ? QStringLiteral("RequestRow") : QStringLiteral("FriendRow"));
  // Only the height is fixed; the width comes from the container, and draw() lays everything out
  // from the actual size.
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // A request is answered by its button beside the row, never by the row.
  if (request) set_mouse_filter(MouseFilter::IGNORE);
  // The nickname's font size and the panel depend on the width, so a new size needs a new drawing.
  connect(this, &rt::Control::resized, this, &rt::CanvasItem::queue_redraw);
}

void SocialScreen::FriendRow::enter_tree() {
  rt::BaseButton::enter_tree();
  // Skins and remote pictures may become ready while the row is already shown. The unique
  // connections keep repeated entries into the tree from adding up.
  if (CosmeticsManager* c = CosmeticsManager::instance())
    connect(c, &CosmeticsManager::skins_changed, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
  if (RemoteContent* rc = RemoteContent::instance())
    connect(rc, &RemoteContent::asset_ready, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
}

QString SocialScreen::FriendRow::status_text() const {
  // The order decides: a request shows its own word whatever the presence, and a friend who is
  // both playing and online reads "A jogar".
  if (_request) return QString::fromUtf8(REQUEST_STATUS);
  if (_record.value(field::PLAYING).toBool()) return QStringLiteral("A jogar");
  if (_record.value(field::ONLINE).toBool()) return QStringLiteral("Online");
  return QStringLiteral("Offline");
}

QColor SocialScreen::FriendRow::status_color() const {
  // The tests follow the same order as status_text, so that the colour and the word tell the same
  // thing. A new state has to be added to both.
  if (_request) return UIKit::GOLD;
  if (_record.value(field::PLAYING).toBool()) return AMBER;
  if (_record.value(field::ONLINE).toBool()) return UIKit::GREEN;
  return UIKit::MUTED;
}

void SocialScreen::FriendRow::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  const double cy = h / 2;
  // 1. The panel, brighter under the pointer and brighter still while held.
  double glow = 0.07;
  const DrawMode mode = draw_mode();
  // The remaining draw modes keep the resting value of 0.07.
  if (mode == DrawMode::HOVER) glow = 0.12;
  if (mode == DrawMode::PRESSED || mode == DrawMode::HOVER_PRESSED) glow = 0.17;
  pen.box(*UIKit::box(rt::with_alpha(Qt::white, glow), 18, rt::with_alpha(Qt::white, 0.10), 1), QRectF(0, 0, w, h));
  // 2. The avatar in its frame.
  const double r = 0.32 * h;
  const QJsonValue skins = _record.value(field::SKINS);
  // The frame is taken as 1.3 radii to each side, with 18 free before and after it. At a height of
  // 96 the radius is 30.72, so the frame runs from 18 to about 97.9 and the text starts at about
  // 115.9.
  ui::Icons::draw_player_avatar(*this, canvas, _record.value(field::AVATAR).toInt(0), QPointF(18 + r * 1.3, cy), r,
                                Qt::transparent, skins.isObject() ? skins.toObject() : QJsonObject());
  // 3. The flag.
  double x = 36 + r * 2.6;
  const QString country = _record.value(field::COUNTRY).toString();
  if (!country.isEmpty()) {
    const QRectF flag(x, cy - 30, 36, 24);
    if (pen.own_part(QStringLiteral("flag"), flag)) rt::CountryFlags::draw_flag(canvas, country, flag);
    // 36 for the flag and 10 of gap; without a country the nickname starts where the flag would
    // have been.
    x += 46;
  }
  // 4. The nickname, as the player wrote it: never through the translation layer.
  const QString name = _record.value(field::NICKNAME).toString();
  // Leaves 20 free at the right edge, and never goes negative in a row that is still narrow or has
  // no size yet.
  const double room = std::max(0.0, w - x - 20);
  // A long name shrinks one step at a time until it fits, but not below 12; a name still too wide
  // at that size is left to the width given to draw_string.
  int name_size = 28;
  const QFont bold = UIKit::bold_font();
  while (name_size > 12 && rt::Canvas::string_size(bold, name, name_size).width() > room) --name_size;
  if (pen.own_part(QStringLiteral("nickname"), QRectF(x, cy - 34, room, 34)))
    canvas.draw_string(bold, QPointF(x, cy - 8), name, rt::HAlign::LEFT, room, name_size, UIKit::TEXT);
  // 5. The presence dot and word.
  const QColor c = status_color();
  // Takes back the shift made for the flag, so the dot stands at the same place in all rows, with
  // or without a country: at a height of 96 its centre is near 123.9 and the word starts 16
  // further on.
  const double dot_x = (country.isEmpty() ? x : x - 46) + 8;
  pen.circle(QPointF(dot_x, cy + 20), 7, c);
  pen.text(UIKit::bold_font(), QPointF(dot_x + 16, cy + 28), status_text(), rt::HAlign::LEFT, room, 21, c);
}

}  // namespace zbk
