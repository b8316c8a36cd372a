/*
 * Draws the parts of the pass screen and answers taps on them: a box for remote art, a wobbling
 * button built on it, the row of one tier with a free and a paid side, and the grand prize card.
 * The progress and claim fields are only read here, and drawing turns them into boxes, markers and
 * texts. Each draw of a card also rebuilds its list of tappable items, which the next tap
 * searches, so a tap is matched against what was last drawn. In both cards a waiting claim takes
 * precedence over those items.
 */
#include "ui/screens/pass/pass_parts.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "kit/icons.h"
#include "kit/lobby_style.h"
#include "kit/premium.h"
#include "kit/reward_claim.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/input_event.h"
#include "runtime/style_box_flat.h"
#include "services/i18n.h"
#include "services/remote_content.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_ui.h"
#include "ui/screens/pass/pass_screen.h"

namespace zbk {

namespace {

using ui::UIKit;
using ui::WrappedPen;

constexpr double PI = 3.14159265358979323846;
const QColor GOLD = ui::RewardClaim::GOLD;
const QColor LIGHT_GOLD(0xff, 0xf1, 0xb8);
const QColor DARK_BLUE(0x24, 0x32, 0x5f);
const QColor GRAND_BLUE(0x24, 0x32, 0x5f);
const QColor DARK_BROWN(0x3a, 0x22, 0x05);

// The Portuguese text itself is the lookup key, and it is shown as it stands when there is no
// translator.
QString translated(const QString& text) {
  const I18n* i18n = I18n::instance();
  return i18n ? i18n->t(text) : text;
}

// The result can still be null when there is no shared instance either, so callers must check it.
RemoteContent* content_or(RemoteContent* c) {
  return c ? c : RemoteContent::instance();
}

// Accepts the left mouse button or the first finger, so a second finger can neither start nor end
// a press.
bool primary(const rt::InputEvent& ev) {
  return (ev.kind == rt::InputKind::MOUSE_BUTTON && ev.button == Qt::LeftButton) ||
         (ev.kind == rt::InputKind::TOUCH && ev.index == 0);
}

// A text centred on a point, its middle on the point's height.
void centred_text(WrappedPen& pen, const QFont& font, QPointF c, double width, const QString& text, int size,
                  const QColor& ink) {
  // Text is placed by its baseline, so the middle has to be converted. With an ascent of 20 and a
  // descent of 6 the baseline lies 7 below the centre, and the text reaches 13 above and 13 below
  // it.
  const double base = c.y() + (rt::Canvas::ascent(font, size) - rt::Canvas::descent(font, size)) / 2;
  pen.text(font, QPointF(c.x() - width / 2, base), text, rt::HAlign::CENTER, width, size, ink);
}

std::shared_ptr<rt::StyleBoxFlat> flat(const QColor& fill, const QColor& border, double border_w, double radius) {
  auto b = std::make_shared<rt::StyleBoxFlat>();
  b->bg_color = fill;
  b->border_color = border;
  b->set_border_width_all(border_w);
  b->set_corner_radius_all(radius);
  return b;
}

// The glowing gold of a side that waits to be claimed.
void glow_box(WrappedPen& pen, const QRectF& r, double glow, double fill, double border_w, double shadow,
              double shadow_size, double radius) {
  auto b = flat(rt::with_alpha(GOLD, fill), rt::with_alpha(LIGHT_GOLD, 0.7 + 0.3 * glow), border_w, radius);
  b->shadow_color = rt::with_alpha(GOLD, shadow);
  b->shadow_size = shadow_size;
  pen.box(*b, r);
}

// As left falls from 1 to 0 the dots travel from the centre out to reach and fade. With a reach of
// 140 and left at 0.25 they are 105 out at a quarter of full opacity.
void burst_dots(WrappedPen& pen, QPointF c, int n, double reach, double left) {
  const double t = 1 - left;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * PI * i / n;
    pen.circle(c + QPointF(std::cos(a), std::sin(a)) * reach * t, 5, rt::with_alpha(GOLD, left));
  }
}

void image_fitted(WrappedPen& pen, const QImage& image, const QRectF& area, bool top = false, double alpha = 1) {
  if (image.isNull() || area.isEmpty()) return;
  // The smaller ratio keeps the whole image inside the area with its proportions: 200 x 100 in a
  // 100 x 100 area is scaled by 0.5 to 100 x 50. The early return above also keeps a null image's
  // zero width out of this division.
  const double k = std::min(area.width() / image.width(), area.height() / image.height());
  const QSizeF d(image.width() * k, image.height() * k);
  const double y = top ? area.top() : area.center().y() - d.height() / 2;
  pen.image_region(image, QRectF(QPointF(area.center().x() - d.width() / 2, y), d), QRectF(QPointF(0, 0), image.size()),
                   rt::with_alpha(Qt::white, alpha));
}

}  // namespace

// --- ArtBox ------------------------------------------------------------------------

ArtBox::ArtBox(const QJsonObject& r, const QString& f, const QColor& p) : ref(r), fallback(f), pill(p) {
  set_mouse_filter(MouseFilter::IGNORE);
  set_process(true);
}

// Asked again on every draw, so a null image now does not rule out a real one on a later frame.
QImage ArtBox::image() const {
  RemoteContent* c = content_or(content);
  if (!c || json::str(ref, QStringLiteral("id")).isEmpty()) return {};
  return c->get_or_fetch(ref, QStringLiteral("UI_IMAGE")).texture.image();
}

void ArtBox::process(double) {
  // The art shows as soon as it has loaded.
  if (!ref.isEmpty()) queue_redraw();
}

void ArtBox::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const QRectF area(QPointF(0, 0), size());
  const QImage img = image();
  if (!img.isNull()) {
    image_fitted(pen, img, area);
    return;
  }
  if (fallback.isEmpty()) return;
  // A fully transparent pill colour means the fallback text stands without a box.
  if (pill.alpha() > 0) pen.box(*flat(pill, rt::with_alpha(GOLD, 0.7), 2, 16), area);
  // The text is half as high as the box, within limits: a height of 60 gives 30, a height of 100
  // is capped at 40.
  const int size_px = std::clamp(static_cast<int>(area.height() / 2), 16, 40);
  centred_text(pen, UIKit::title_font(), area.center(), area.width() - 8, translated(fallback), size_px, GOLD);
}

// --- ActivateButton ----------------------------------------------------------------

ActivateButton::ActivateButton(const QJsonObject& r, const QString& f) : ArtBox(r, f) {
  // The base constructor has just set the filter to IGNORE; the button needs its own input, so
  // this must override it.
  set_mouse_filter(MouseFilter::STOP);
  set_name(QStringLiteral("ActivateButton"));
}

// Gives the tilt in degrees for a clock time: a shake of SHAKE_S seconds, then PAUSE_S seconds at
// rest. The half-sine envelope is 0 at both ends of the shake and 1 in its middle, so the button
// eases in and out of rest without a jump. A negative clock counts as 0.
double ActivateButton::wobble_at(double clock, bool disabled) {
  if (disabled) return 0;
  const double cycle = LiveOpsButtons::SHAKE_S + LiveOpsButtons::PAUSE_S;
  const double phase = std::fmod(std::max(0.0, clock), cycle);
  if (phase >= LiveOpsButtons::SHAKE_S) return 0;
  const double envelope = std::sin(phase / LiveOpsButtons::SHAKE_S * PI);
  return WOBBLE_DEGREES * std::sin(phase / LiveOpsButtons::SHAKE_S * SWINGS * 2 * PI) * envelope;
}

// Unlike the base version this redraws even without an art reference, since the wobble needs every
// frame.
void ActivateButton::process(double dt) {
  clock += dt;
  queue_redraw();
}

void ActivateButton::gui_input(rt::InputEvent& ev) {
  if (!primary(ev)) return;
  if (ev.pressed) {
    held = true;
    ev.accept();
    return;
  }
  // A release whose press began elsewhere is not this button's and is left unaccepted.
  if (!held) return;
  // Cleared on every release, also a cancelled one or one outside, or the button would stay drawn
  // shrunk.
  held = false;
  const bool inside = QRectF(QPointF(0, 0), size()).contains(ev.position);
  // A disabled button still accepts the press and release but emits nothing.
  if (!ev.canceled && inside && !disabled) emit pressed();
  ev.accept();
}

void ActivateButton::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const QRectF area(QPointF(0, 0), size());
  const QPointF c = area.center();
  const double w = wobble();
  // Held, the button shrinks to 0.96. Otherwise it swells with the tilt, whichever way it leans:
  // half the full angle gives 1.035.
  const double s = held ? 0.96 : 1 + 0.07 * std::abs(w) / WOBBLE_DEGREES;
  // The steps take effect from last to first: the centre goes to the origin, is scaled and turned
  // there, then moved back, so the button pivots on its middle.
  canvas.set_transform_matrix(QTransform().translate(c.x(), c.y()).rotate(w).scale(s, s).translate(-c.x(), -c.y()));
  const double alpha = disabled ? 0.5 : 1.0;
  const QImage img = image();
  if (!img.isNull()) {
    image_fitted(pen, img, area, true, alpha);
  } else {
    pen.box(*flat(rt::with_alpha(GOLD, alpha), rt::with_alpha(LIGHT_GOLD, alpha), 2, 18), area);
    const int size_px = std::clamp(static_cast<int>(area.height() / 2), 16, 30);
    centred_text(pen, UIKit::title_font(), c, area.width() - 8, translated(fallback), size_px,
                 rt::with_alpha(UIKit::INK, alpha));
  }
  canvas.reset_transform();
}

// --- TierCard ----------------------------------------------------------------------

TierCard::TierCard(const QJsonObject& t, int i, PassScreen* s) : tier(t), index(i), screen(s) {
  set_name(QStringLiteral("TierCard"));
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_mouse_filter(MouseFilter::PASS);
  set_process(true);
}

// Side 0 is the left, free one and side 1 the right, paid one; both stay 42 clear of the centre
// line. At a width of 1000 they run from 10 to 458 and from 542 to 990. A card too narrow gives
// width 0, and draw skips that side.
QRectF TierCard::side_box(int side) const {
  const double w = size().width();
  const double bw = std::max(0.0, w / 2 - 52);
  const double x = side == 0 ? 10 : w / 2 + 42;
  return QRectF(x, 8, bw, std::max(0.0, size().height() - 16));
}

bool TierCard::reached() const {
  return value >= json::i64(tier, QStringLiteral("at"), 1);
}

// The order of the tests decides. A waiting claim hides any other marker, and a paid reward
// already had keeps its tick instead of a lock even if the pass is not paid. The free side never
// shows a lock.
TierCard::Marker TierCard::marker(int side) const {
  if (!pending[side].isEmpty()) return Marker::PENDING;
  if (side == 0 ? claimed : paid_claimed) return Marker::GOT;
  if (side == 1 && !paid) return Marker::LOCK;
  return Marker::NONE;
}

void TierCard::process(double dt) {
  // A row scrolled out of sight stops its clock and its burst as well as its redraws, so a burst
  // goes on once the row is visible again.
  if (!ui::TouchScroll::visible_in_scroll(this)) return;
  clock += dt;
  burst_left = std::max(0.0, burst_left - dt);
  queue_redraw();
}

void TierCard::gui_input(rt::InputEvent& ev) {
  if (!primary(ev)) return;
  if (ev.pressed) {
    // The press is only remembered and not accepted here; whether it was a tap or a drag is
    // decided at the release.
    _pressed = true;
    _press_at = ev.position;
    return;
  }
  if (!_pressed) return;
  _pressed = false;
  if (!ev.canceled) tap(_press_at, ev.position);
}

bool TierCard::tap(QPointF from, QPointF point) {
  // A finger that moved further than TAP_SLOP was dragging. The press point serves only this test;
  // the release point picks the target.
  if (std::hypot(point.x() - from.x(), point.y() - from.y()) > TAP_SLOP) return false;
  for (int side = 0; side < 2; ++side) {
    // A waiting side takes the tap anywhere in its box, ahead of the reward items drawn inside it.
    if (!pending[side].isEmpty() && side_box(side).contains(point)) {
      ui::RewardClaim::start(pending[side], this);
      return true;
    }
  }
  // Without a screen the card itself is passed as the node.
  return PassScreen::tap_item(screen ? static_cast<rt::Node*>(screen.data()) : this, hits, point);
}

void TierCard::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  const double cx = w / 2;
  const bool on = reached();
  RemoteContent* content = screen ? screen->content() : RemoteContent::instance();
  // The centre line and the value that reaches the tier.
  pen.rect(QRectF(cx - 3, 0, 6, h), on ? GOLD : DARK_BLUE);
  pen.circle(QPointF(cx, h / 2), 24, on ? GOLD : QColor(0x1a, 0x22, 0x44));
  const QString at = EconomyRulesConfig::format_coins(json::i64(tier, QStringLiteral("at"), 1));
  // Figures of four or more characters, separators included, drop from size 18 to 14 to fit the
  // disc.
  centred_text(pen, UIKit::bold_font(), QPointF(cx, h / 2), 46, at, at.size() > 3 ? 14 : 18,
               on ? UIKit::INK : QColor(Qt::white));
  // Emptied before both sides add their items, or the list would grow with every frame and keep
  // outdated positions.
  hits = QJsonArray();
  // Swings between 0 and 1 once every 1.4 seconds.
  const double glow = 0.5 + 0.5 * std::sin(clock * 2 * PI / 1.4);
  for (int side = 0; side < 2; ++side) {
    const QRectF box = side_box(side);
    if (box.width() <= 0) continue;
    const Marker m = marker(side);
    const bool got = side == 0 ? claimed : paid_claimed;
    // 1. The box.
    if (m == Marker::PENDING) {
      glow_box(pen, box, glow, 0.3 + 0.12 * glow, 3, 0.35 + 0.35 * glow, 8 + 10 * glow, 18);
    } else {
      const QColor border = next ? rt::with_alpha(GOLD, 0.8) : rt::with_alpha(Qt::white, 0.18);
      pen.box(*flat(side == 0 ? PassScreen::FREE_COLOR : PassScreen::PAID_COLOR, border, 2, 18), box);
    }
    // 2. The reward, breathing until it is had.
    const QJsonObject reward = json::obj(tier, side == 0 ? QStringLiteral("reward") : QStringLiteral("paid_reward"));
    const QJsonArray parts = PassScreen::reward_parts(reward, {}, content);
    if (parts.isEmpty()) {
      ui::Icons::draw(*this, canvas, QStringLiteral("star"), box.center(), 40, rt::with_alpha(Qt::white, 0.12));
    } else {
      // A waiting side keeps its pill's band clear of the amounts.
      const QRectF content_box = box.adjusted(4, 4, -4, m == Marker::PENDING ? -38 : -4);
      // Swells and shrinks by 3.5 percent. The row index and the side shift the phase, so
      // neighbours do not move in step; a reward already had stands still.
      const double breathe = got ? 1.0 : 1 + 0.035 * std::sin(clock * 2.4 + index * 0.6 + side * 1.3);
      const QPointF bc = box.center();
      canvas.set_transform_matrix(
          QTransform().translate(bc.x(), bc.y()).scale(breathe, breathe).translate(-bc.x(), -bc.y()));
      for (const QJsonValue& v : PassScreen::draw_parts(*this, canvas, parts, content_box, 70, 18, content))
        hits.append(v);
      // Reset before the markers, so that they do not breathe with the reward.
      canvas.reset_transform();
    }
    // 3. The marker.
    if (m == Marker::PENDING) {
      for (int k = 0; k < 7; ++k) {
        // Spreads the seven sparks over the width without chance: 0.11, 0.48, 0.85, 0.22 and so
        // on. The value depends on k alone, so each spark keeps its column from frame to frame.
        const double fx = std::fmod(k * 0.37 + 0.11, 1.0);
        // Each spark climbs 28 per second, starts 23 further up than the one before, and begins
        // again at the bottom once it has risen the height of the box.
        const double rise = std::fmod(clock * 28 + k * 23.0, box.height());
        const QPointF p(box.left() + box.width() * (0.08 + 0.84 * fx), box.bottom() - rise);
        const double a = 0.5 + 0.5 * std::sin(clock * 5 + k * 1.7);
        const double r = 4 + 2 * a;
        pen.rect(QRectF(p.x() - r, p.y() - 1, 2 * r, 2), rt::with_alpha(LIGHT_GOLD, a));
        pen.rect(QRectF(p.x() - 1, p.y() - r, 2, 2 * r), rt::with_alpha(LIGHT_GOLD, a));
      }
      // The pill covers the band from 34 to 4 above the box's bottom edge, inside the 38 that the
      // reward leaves free.
      const QRectF pill(box.center().x() - 62, box.bottom() - 34, 124, 30);
      pen.box(*flat(GOLD, LIGHT_GOLD, 2, 15), pill);
      centred_text(pen, UIKit::bold_font(), pill.center(), pill.width(), translated(QStringLiteral("RECOLHER")), 17,
                   DARK_BROWN);
    } else if (m == Marker::GOT) {
      ui::LobbyStyle::checkmark(*this, canvas, box.bottomRight() - QPointF(22, 22), 16);
    } else if (m == Marker::LOCK) {
      const QPointF lc = box.topRight() + QPointF(-20, 20);
      pen.circle(lc, 16, QColor(0x10, 0x0c, 0x1e, 220));
      ui::Icons::draw(*this, canvas, QStringLiteral("lock"), lc, 20, GOLD);
    }
    // 4. The burst of a fresh grant.
    if (burst_left > 0 && got) burst_dots(pen, box.center(), 8, 65, burst_left);
  }
}

// --- GrandCard ---------------------------------------------------------------------

GrandCard::GrandCard(const QJsonObject& e, PassScreen* s) : event(e), screen(s) {
  set_name(QStringLiteral("GrandCard"));
  set_custom_minimum_size(QSizeF(0, HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // The slanted light band travels beyond both sides of the card, and clipping hides what sticks
  // out.
  set_clip_contents(true);
  set_process(true);
}

// An event without a pass or without tiers gives an empty array, for which the card draws nothing.
QJsonArray GrandCard::tiers() const {
  return json::obj(event, QStringLiteral("pass")).value(QStringLiteral("tiers")).toArray();
}

// Tells whether the grand prize has a reward of its own, judged by whether it yields any parts to
// show and not by the object being there. If not, the card shows the last tier's reward instead.
bool GrandCard::own_reward() const {
  const QJsonObject grand = json::obj(json::obj(event, QStringLiteral("pass")), QStringLiteral("grand"));
  return !PassScreen::reward_parts(json::obj(grand, QStringLiteral("reward")), {}, screen ? screen->content() : nullptr)
              .isEmpty();
}

QStringList GrandCard::status_lines() const {
  QStringList out;
  const QJsonArray t = tiers();
  if (t.isEmpty()) return out;
  const bool own = own_reward();
  // The goal is the last entry of the array, so the tiers have to come in rising order.
  const qint64 at = json::i64(t.last().toObject(), QStringLiteral("at"), 1);
  // Two flags are in play: got belongs to the prize's own reward, claimed to the last tier's free
  // reward that stands in for it.
  if (own ? got : claimed) {
    out << QStringLiteral("RECEBIDO ✓");
  } else {
    // Progress is capped at the goal, so a value of 1200 against a goal of 1000 shows the goal on
    // both sides of the slash.
    out << QStringLiteral("%1 / %2").arg(EconomyRulesConfig::format_coins(std::min(value, at)),
                                         EconomyRulesConfig::format_coins(at));
  }
  if (own && !paid && !got) out << QStringLiteral("SÓ COM O PASSE PAGO");
  if (!pending.isEmpty()) out << QStringLiteral("🎁 TOCA PARA RECOLHER");
  return out;
}

void GrandCard::process(double dt) {
  clock += dt;
  // Runs faster than on the tier rows: a burst that starts at 1 is over after about 0.83 seconds
  // instead of 1.
  burst_left = std::max(0.0, burst_left - 1.2 * dt);
  queue_redraw();
}

void GrandCard::gui_input(rt::InputEvent& ev) {
  if (!primary(ev)) return;
  if (ev.pressed) {
    _pressed = true;
    _press_at = ev.position;
    return;
  }
  if (!_pressed) return;
  _pressed = false;
  if (!ev.canceled) tap(_press_at, ev.position);
}

bool GrandCard::tap(QPointF from, QPointF point) {
  if (std::hypot(point.x() - from.x(), point.y() - from.y()) > TierCard::TAP_SLOP) return false;
  // While a claim waits, the whole card is its button, wherever the tap lands.
  if (!pending.isEmpty()) {
    ui::RewardClaim::start(pending, this);
    return true;
  }
  return PassScreen::tap_item(screen ? static_cast<rt::Node*>(screen.data()) : this, hits, point);
}

void GrandCard::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  // Emptied before the early return, so a card that has lost its tiers leaves no tappable items
  // behind.
  hits = QJsonArray();
  const QJsonArray t = tiers();
  if (t.isEmpty()) return;
  RemoteContent* content = screen ? screen->content() : RemoteContent::instance();
  const double w = size().width(), h = size().height();
  // The card starts 14 down, so the 40 high ribbon sticks out over its top edge.
  const QRectF card(0, 14, w, h - 14);
  // 1. The card.
  if (ui::Premium::enabled())
    pen.box(*ui::Premium::candy(GRAND_BLUE, 24), card);
  else
    pen.box(*flat(GRAND_BLUE, GOLD, 3, 24), card);
  const double glow = 0.5 + 0.5 * std::sin(clock * 2 * PI / 1.4);
  // Drawn over the card's body but before the ribbon and the art, which therefore stay on top of
  // the glow.
  if (!pending.isEmpty()) glow_box(pen, card, glow, 0.28 + 0.12 * glow, 4, 0.4 + 0.4 * glow, 10 + 14 * glow, 24);
  // 2. The ribbon with the title.
  const QJsonObject pass = json::obj(event, QStringLiteral("pass"));
  const QJsonObject grand = json::obj(pass, QStringLiteral("grand"));
  QString title = PassScreen::localised(grand.value(QStringLiteral("title")));
  if (title.isEmpty()) title = QStringLiteral("Grande Prémio");
  const QRectF ribbon(w / 4, 0, w / 2, 40);
  pen.box(*flat(GOLD, LIGHT_GOLD, 2, 12), ribbon);
  centred_text(pen, UIKit::title_font(), ribbon.center(), ribbon.width() - 12, translated(title), 22, UIKit::INK);
  // 3. The art area.
  const double side = h - 70;
  const QRectF art(22, 50, side, side);
  const bool own = own_reward();
  const QJsonObject prize_ref = json::obj(json::obj(pass, QStringLiteral("art")), QStringLiteral("prize"));
  QImage prize;
  if (content && !json::str(prize_ref, QStringLiteral("id")).isEmpty())
    prize = content->get_or_fetch(prize_ref, QStringLiteral("UI_IMAGE")).texture.image();
  const bool has_art = !prize.isNull();
  if (has_art)
    image_fitted(pen, prize, art);
  else if (!own)
    PassScreen::draw_reward(*this, canvas, t.last().toObject(), art.center(), side / 2, content);
  // 4. The reward row.
  const QJsonObject row_reward =
      own ? json::obj(grand, QStringLiteral("reward")) : json::obj(t.last().toObject(), QStringLiteral("reward"));
  // The row starts beside the art square when something fills it, either the prize image or the
  // last tier's reward. A prize with its own reward but no image leaves the square empty, so the
  // row begins at 22 and takes that space too.
  const double row_left = (has_art || !own) ? art.right() + 12 : 22;
  // Ends 40 above the bottom of the art to make room for the status lines. At a height of 300 the
  // row ends at 240, and the first two lines are centred at 264 and 292.
  const QRectF row(row_left, 50, w - row_left - 18, side - 40);
  hits = PassScreen::draw_parts(*this, canvas, PassScreen::reward_parts(row_reward, {}, content), row, 90, 20, content);
  // 5. The status lines.
  double y = row.bottom() + 12;
  for (const QString& line : status_lines()) {
    centred_text(pen, UIKit::bold_font(), QPointF(row.center().x(), y + 12), row.width(), translated(line), 22, GOLD);
    y += 28;
  }
  // 6. The light band, the decorations and the burst.
  const double band_x = (std::fmod(clock * 0.45, 1.6) - 0.3) * w;
  pen.polygon({QPointF(band_x, card.top()), QPointF(band_x + 60, card.top()), QPointF(band_x + 20, card.bottom()),
               QPointF(band_x - 40, card.bottom())},
              rt::with_alpha(Qt::white, 0.07));
  LiveOpsUI::draw_layers(*this, canvas, LiveOpsUI::layers_of(event), card, clock, {}, content);
  // Drawn last, so that the dots lie above the band and the decorations.
  if (burst_left > 0) burst_dots(pen, art.center(), 20, 140, burst_left);
}

}  // namespace zbk
