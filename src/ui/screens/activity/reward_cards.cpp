/*
 * Paints three reward pieces by hand: a hero panel for the next video prize, a tile for a single
 * video prize and a summary card for a season pass. Their public fields hold the data; the
 * per-frame process step advances a clock or a visibility timer and queues a redraw, and draw
 * works everything out again from the fields. Both video pieces turn a reward into parts with
 * ActivityScreen::video_parts and lay them out with PassScreen::draw_parts. The pass card also
 * marks its event as seen after enough time in view.
 */
#include "ui/screens/activity/reward_cards.h"

#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "kit/premium.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/remote_content.h"
#include "ui/screens/activity/activity_screen.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_ui.h"
#include "ui/screens/pass/pass_screen.h"

namespace zbk {

namespace {

using ui::UIKit;

const QColor HERO_BLUE(0x16, 0x2c, 0x6e);
const QColor TILE_FILL(0x1c, 0x2a, 0x52);
const QColor PASS_GREEN(0x14, 0x5a, 0x3a);
const QColor DARK_BADGE(0x0e, 0x16, 0x30);

// A rim needs a positive width: with the default of 0 the rim colour is ignored and the box is a
// plain fill.
rt::StyleBoxFlat flat(const QColor& fill, double radius, const QColor& rim = Qt::transparent, double rim_w = 0) {
  rt::StyleBoxFlat b;
  b.bg_color = fill;
  b.set_corner_radius_all(radius);
  if (rim_w > 0) {
    b.border_color = rim;
    b.set_border_width_all(rim_w);
  }
  return b;
}

// The mark is three points scaled by s around c. The stroke is 14 % of s but at least 3, so small
// marks stay legible: s = 24 gives 3.36, s = 90 gives 12.6, and the floor takes over below about
// 21.
void check_mark(ui::WrappedPen& pen, QPointF c, double s, const QColor& ink) {
  pen.polyline(QStringLiteral("check"),
               {c + QPointF(-0.4 * s, 0), c + QPointF(-0.1 * s, 0.3 * s), c + QPointF(0.45 * s, -0.35 * s)}, ink,
               std::max(3.0, s * 0.14));
}

}  // namespace

// ---------------------------------------------------------------- VideoHero

VideoHero::VideoHero(RemoteContent* content) : _content(content ? content : RemoteContent::instance()) {
  // Input is ignored here, so the panel does not take touches meant for the list it sits in.
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_process(true);
}

void VideoHero::process(double dt) {
  // The clock stops while the panel is scrolled out of view, so the animation resumes where it
  // paused and costs no repaints meanwhile.
  if (!ui::TouchScroll::visible_in_scroll(this)) return;
  _clock += dt;
  queue_redraw();
}

void VideoHero::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const QRectF box(QPointF(0, 0), size());
  pen.box(flat(HERO_BLUE, 26, UIKit::GOLD, 3), box);
  const QPointF centre(box.center().x(), box.top() + box.height() * 0.56);
  // Rays turning slowly and a pulsing disc behind the prize.
  // Short enough to stay inside the box: its own drawing is not clipped.
  const double reach = std::max(0.0, std::min(centre.y(), box.height() - centre.y()) - 6);
  // Twelve rays stand 30 degrees apart, each 0.18 rad wide. At 0.35 rad per second a full turn
  // takes about 18 seconds. At the height of 300 the centre is at y = 168, which leaves 132 below
  // it and a reach of 126.
  for (int i = 0; i < 12; ++i) {
    const double a = 0.35 * _clock + i * M_PI / 6;
    const double w = 0.09;
    pen.polygon({centre, centre + reach * QPointF(std::cos(a - w), std::sin(a - w)),
                 centre + reach * QPointF(std::cos(a + w), std::sin(a + w))},
                rt::with_alpha(UIKit::GOLD, 0.07));
  }
  // Maps the sine to 0..1, so the disc swings between radius 70 and 80 and its opacity between
  // 0.12 and 0.20 together.
  const double pulse = 0.5 + 0.5 * std::sin(2.4 * _clock);
  pen.circle(centre, 70 + 10 * pulse, rt::with_alpha(UIKit::GOLD, 0.12 + 0.08 * pulse));
  const QFont title = UIKit::title_font();
  // This branch returns before the reward and the number are read, so neither has to be valid once
  // everything is watched.
  if (done_all) {
    pen.fitted_text(title, QPointF(0, 56), QStringLiteral("VÊ E GANHA"), rt::HAlign::CENTER, box.width(), 34,
                    UIKit::GOLD);
    check_mark(pen, centre, 90, UIKit::GREEN);
    pen.fitted_text(UIKit::bold_font(), QPointF(0, box.height() - 26),
                    QStringLiteral("Todos os prémios de hoje recebidos"), rt::HAlign::CENTER, box.width(), 24,
                    UIKit::TEXT);
    return;
  }
  pen.fitted_text(title, QPointF(0, 56), QStringLiteral("PRÓXIMO PRÉMIO  ·  VÍDEO %1").arg(number), rt::HAlign::CENTER,
                  box.width() - 24, 32, UIKit::GOLD);
  const QJsonArray parts = ActivityScreen::video_parts(reward, _content);
  // Each part gets 190 of width until the box less 40 is reached. The floor of one part keeps the
  // area from collapsing to zero width when the reward yields no parts.
  const double width = std::min(box.width() - 40, 190.0 * std::max<qsizetype>(1, parts.size()));
  const double bob = 5 * std::sin(2.2 * _clock);
  const QRectF area(centre.x() - width / 2, 80 + bob, width, box.height() - 100);
  PassScreen::draw_parts(*this, canvas, parts, area, 140, 32, _content);
}

// ---------------------------------------------------------------- VideoTile

VideoTile::VideoTile(RemoteContent* content) : _content(content ? content : RemoteContent::instance()) {
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_process(true);
}

void VideoTile::process(double dt) {
  // Only the "next" tile drives its own repaints. In any other state the clock stands still and no
  // frame is queued from here.
  if (state != QLatin1String("next") || !ui::TouchScroll::visible_in_scroll(this)) return;
  _clock += dt;
  queue_redraw();
}

void VideoTile::draw(rt::Canvas& canvas) {
  const bool done = state == QLatin1String("done");
  const bool next = state == QLatin1String("next");
  // Written for both cases on each draw, so a tile that leaves "done" gets its full opacity back.
  set_self_modulate(rt::rgba(1, 1, 1, done ? 0.55 : 1.0));
  ui::WrappedPen pen(*this, canvas);
  const QRectF box(QPointF(0, 0), size());
  // The glow runs from 0.1 to 1.0, which puts the rim's opacity between 0.55 and 1.0: it pulses
  // but never fades out. A state other than "done" or "next" gets the thin faint rim and the dark
  // badge.
  const double glow = next ? 0.55 + 0.45 * std::sin(4 * _clock) : 0;
  const QColor rim = next ? rt::with_alpha(UIKit::GOLD, 0.5 + 0.5 * glow) : rt::with_alpha(Qt::white, 0.12);
  pen.box(flat(TILE_FILL, 18, rim, next ? 3 : 1.5), box);
  const QColor badge = next ? UIKit::GOLD : done ? UIKit::GREEN : DARK_BADGE;
  const QPointF at(24, 24);
  pen.circle(at, 17, badge);
  pen.text(UIKit::bold_font(), QPointF(at.x() - 17, at.y() + 8), QString::number(number), rt::HAlign::CENTER, 34, 20,
           next ? UIKit::INK : UIKit::TEXT);
  if (done) check_mark(pen, QPointF(box.width() - 24, 24), 24, UIKit::GREEN);
  const QJsonArray parts = ActivityScreen::video_parts(reward, _content);
  PassScreen::draw_parts(*this, canvas, parts, QRectF(6, 42, box.width() - 12, box.height() - 48), 56, 18, _content);
}

// ---------------------------------------------------------------- PassCard

PassCard::PassCard(const QJsonObject& e, const LiveOpsServices& services) : event(e), _services(services.resolved()) {
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_process(true);
  if (RemoteContent* c = _services.content) connect(c, &RemoteContent::asset_ready, this, [this] { queue_redraw(); });
}

// Relies on the tiers being in ascending order of "at": the last one is the target and the first
// one above the value is the next step. With tiers at 10, 30 and 60, a value of 12 gives next 30
// and target 60. The comparison is strict, so a value of exactly 10 also gives 30. From 60 on no
// tier is higher and next stays 60. Without tiers both are 1.
PassCard::Progress PassCard::progress_of(const QJsonObject& event, const QJsonObject& record) {
  Progress p;
  p.value = json::i64(record, QStringLiteral("value"));
  const QJsonArray tiers = json::arr(json::obj(event, QStringLiteral("pass")), QStringLiteral("tiers"));
  p.target = tiers.isEmpty() ? 1 : json::i64(tiers.last().toObject(), QStringLiteral("at"));
  p.next = p.target;
  for (const QJsonValue& v : tiers) {
    const qint64 at = json::i64(v.toObject(), QStringLiteral("at"));
    if (at > p.value) {
      p.next = at;
      break;
    }
  }
  return p;
}

void PassCard::process(double dt) {
  queue_redraw();
  // The redraw is queued before this return, so the time left and the progress stay current after
  // the card has been marked.
  if (seen_marked || !ui::TouchScroll::visible_in_scroll(this)) return;
  // The time adds up over separate glimpses; scrolling away pauses the count and does not reset
  // it.
  visible_s += dt;
  if (visible_s > SEEN_AFTER_S) {
    // Set along with the call, so later frames return early and the event is not marked again.
    seen_marked = true;
    LiveOpsButtons::mark_seen(event, _services);
  }
}

void PassCard::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const QRectF box(QPointF(0, 0), size());
  pen.box(flat(is_pressed() ? rt::lightened(PASS_GREEN, 0.08) : PASS_GREEN, 24, UIKit::GOLD, 3), box);
  // The title picture in the top 42 %, else the name in gold.
  const QRectF top(16, 10, box.width() - 32, box.height() * 0.42 - 10);
  const QJsonObject ref =
      json::obj(json::obj(json::obj(event, QStringLiteral("pass")), QStringLiteral("art")), QStringLiteral("title"));
  // A reference without an id is not looked up at all. While there is no usable picture the name
  // is drawn in its place, and since the card repaints each frame the picture takes over once it
  // is available.
  const rt::Texture picture = _services.content && !json::str(ref, QStringLiteral("id")).isEmpty()
                                  ? _services.content->get_or_fetch(ref, QStringLiteral("UI_IMAGE")).texture
                                  : rt::Texture();
  if (!picture.is_null() && picture.width() > 0 && picture.height() > 0) {
    // The smaller ratio keeps the aspect and fits both sides. At the card height of 210 the strip
    // is 78.2 high, so a 400 × 100 picture on a wide card is scaled by 0.782 to 312.8 × 78.2.
    const double k = std::min(top.width() / picture.width(), top.height() / picture.height());
    const QSizeF s(picture.width() * k, picture.height() * k);
    pen.image_region(picture.image(), QRectF(top.center() - QPointF(s.width() / 2, s.height() / 2), s),
                     QRectF(QPointF(0, 0), QSizeF(picture.size())));
  } else {
    pen.fitted_text(UIKit::title_font(), QPointF(top.left(), top.top() + top.height() * 0.7),
                    RemoteContent::text(event.value(QStringLiteral("name"))), rt::HAlign::CENTER, top.width(), 38,
                    UIKit::GOLD);
  }
  // The bar to the next step.
  const QJsonObject record = _services.content
                                 ? json::obj(_services.content->progress, json::str(event, QStringLiteral("id")))
                                 : QJsonObject();
  const Progress p = progress_of(event, record);
  // The fill is measured against the last tier, while the label below counts to the next one:
  // value 12 with tiers 10, 30 and 60 reads "12 / 30" over a bar one fifth full. The check avoids
  // dividing by zero, and the clamp holds a value past the target at a full bar.
  const double share = std::clamp(p.target > 0 ? double(p.value) / double(p.target) : 0.0, 0.0, 1.0);
  const QRectF bar(24, box.height() * 0.5, box.width() - 48, 34);
  pen.box(flat(rt::rgba(0, 0, 0, 0.35), 17, rt::with_alpha(UIKit::GOLD, 0.6), 2), bar);
  // Never narrower than the bar is high, because the corner radius of 17 needs 34 of width to stay
  // round. Even zero progress therefore shows a gold disc.
  const double fill_w = std::max(bar.height(), bar.width() * share);
  pen.box(flat(UIKit::GOLD, 17), QRectF(bar.topLeft(), QSizeF(fill_w, bar.height())));
  pen.text(UIKit::bold_font(), QPointF(bar.left(), bar.top() + 25), QStringLiteral("%1 / %2").arg(p.value).arg(p.next),
           rt::HAlign::CENTER, bar.width(), 22, UIKit::TEXT);
  // Time left and the pill.
  pen.text(UIKit::body_font(), QPointF(24, box.height() - 24), LiveOpsUI::ends_in(event, _services), rt::HAlign::LEFT,
           box.width() * 0.6, 22, UIKit::TEXT);
  const QRectF pill(box.width() - 24 - 96, box.height() - 58, 96, 42);
  pen.box(flat(UIKit::GREEN, 21, rt::lightened(UIKit::GREEN, 0.4), 2), pill);
  pen.text(UIKit::title_font(), QPointF(pill.left(), pill.top() + 31), QStringLiteral("IR!"), rt::HAlign::CENTER,
           pill.width(), 26, Qt::white);
}

}  // namespace zbk
