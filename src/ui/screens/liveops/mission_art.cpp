/*
 * Paints one square in layers, frame first, then picture or number, then badge, so each later
 * piece covers the earlier ones. Layer, number and done state are fixed at construction;
 * afterwards the clock alone changes. `process` advances the clock and asks for a redraw, and
 * `draw` turns the clock into an offset, a size or an angle. A picture that is not there yet is
 * asked for while drawing, and the content service's signal brings the next draw.
 */
#include "ui/screens/liveops/mission_art.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/remote_content.h"

namespace zbk {

namespace {

const QColor SLATE(0x1c, 0x26, 0x3a);
const QColor GREEN(0x4f, 0xd2, 0x7a);
const QColor GOLD(0xf5, 0xc2, 0x42);

QString animation_of(const QJsonObject& layer) {
  return json::str(layer, QStringLiteral("animation"), QStringLiteral("NONE"));
}

}  // namespace

// Without a given content service the shared one is used. That may be null too, so both the
// connection below and `draw` check it; the square then shows its number.
MissionArt::MissionArt(const QJsonObject& l, int n, bool d, RemoteContent* content)
    : layer(l), number(n), done(d), _content(content ? content : RemoteContent::instance()) {
  set_meta(QStringLiteral("design_element"), QStringLiteral("mission_art"));
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size(QSizeF(SIZE, SIZE));
  set_size_flags_vertical(SIZE_SHRINK_BEGIN);
  set_process(true);
  // The signal is not filtered by asset: whichever picture arrives causes one redraw, and `draw`
  // looks its own up again. With `this` as context the connection ends with the control.
  if (_content) connect(_content, &RemoteContent::asset_ready, this, [this] { queue_redraw(); });
}

bool MissionArt::animated() const {
  // The number shown in place of a picture does not move, so a layer without an image id needs no
  // frames, whatever its animation says.
  if (json::str(json::obj(layer, QStringLiteral("image")), QStringLiteral("id")).isEmpty()) return false;
  const QString a = animation_of(layer);
  return a == QLatin1String("FLOAT") || a == QLatin1String("PULSE") || a == QLatin1String("ROTATE");
}

void MissionArt::process(double dt) {
  // The clock stands still while the card is scrolled out of view, so the movement resumes where
  // it stopped instead of jumping.
  if (!animated() || !ui::TouchScroll::visible_in_scroll(this)) return;
  _clock += dt;
  queue_redraw();
}

void MissionArt::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const QRectF box(QPointF(0, 0), size());
  if (box.isEmpty()) return;
  rt::StyleBoxFlat frame;
  frame.bg_color = SLATE;
  frame.border_color = rt::with_alpha(done ? GREEN : GOLD, 0.45);
  frame.set_border_width_all(2);
  frame.set_corner_radius_all(RADIUS);
  pen.box(frame, box);

  const QJsonObject ref = json::obj(layer, QStringLiteral("image"));
  const rt::Texture picture = _content && !json::str(ref, QStringLiteral("id")).isEmpty()
                                  ? _content->get_or_fetch(ref, QStringLiteral("UI_IMAGE")).texture
                                  : rt::Texture();
  const QPointF centre = box.center();
  if (!picture.is_null() && picture.width() > 0 && picture.height() > 0) {
    const QString animation = animation_of(layer);
    // The longer side fills 90% of the box: in a 96 box that is 86.4, so a 200 x 100 picture gets
    // k = 0.432 and is drawn 86.4 x 43.2.
    double longest = 0.9 * std::min(box.width(), box.height());
    QPointF at = centre;
    double turn = 0;
    // FLOAT moves 4 units up and down, PULSE changes the size by 6% either way, and ROTATE turns
    // 0.4 radians a second, a full turn in about 15.7 s.
    if (animation == QLatin1String("FLOAT")) at.ry() += 4 * std::sin(2 * _clock);
    if (animation == QLatin1String("PULSE")) longest *= 1 + 0.06 * std::sin(3 * _clock);
    if (animation == QLatin1String("ROTATE")) turn = 0.4 * _clock;
    const double k = longest / std::max(picture.width(), picture.height());
    const QSizeF drawn(picture.width() * k, picture.height() * k);
    const QRectF source(QPointF(0, 0), QSizeF(picture.size()));
    const QColor tint = rt::with_alpha(Qt::white, done ? 0.55 : 1.0);
    const QTransform before = canvas.transform();
    QTransform own;
    own.translate(at.x(), at.y());
    own.rotateRadians(turn);
    // The picture is drawn around the origin, so `own` turns it about its own centre and then
    // moves it into place; the control's transform comes last. It is put back afterwards, else the
    // badge would turn too.
    canvas.set_transform_matrix(own * before);
    pen.image_region(picture.image(), QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), source, tint);
    canvas.set_transform_matrix(before);
  } else {
    // No picture (yet): the mission's number on a faint gold disc.
    pen.circle(centre, 0.34 * box.width(), rt::with_alpha(GOLD, 0.16));
    const QFont font = ui::UIKit::title_font();
    const double ascent = rt::Canvas::ascent(font, 40), descent = rt::Canvas::descent(font, 40);
    // Half of ascent minus descent centres the ink: with ascent 30 and descent 10 the baseline
    // lies 10 below the centre, and the text spans 20 on either side.
    pen.text(font, QPointF(0, centre.y() + (ascent - descent) / 2), QString::number(number), rt::HAlign::CENTER,
             box.width(), 40, GOLD);
  }
  if (done) {
    // The check badge in the bottom-right corner.
    const QPointF c(box.right() - 17, box.bottom() - 17);
    pen.circle(c, 15, GREEN);
    pen.polyline(QStringLiteral("tick"), {c + QPointF(-7, 0), c + QPointF(-2, 5), c + QPointF(7, -5)}, Qt::white, 3.5);
  }
}

}  // namespace zbk
