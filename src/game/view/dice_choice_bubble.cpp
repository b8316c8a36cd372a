/*
 * Shows one die per option in a popup whose tail points at a piece, and reports a tap on a die by
 * its index. Entering the tree sizes the grid, places the bubble, creates the dice and starts the
 * pop-in, so options must be set before that. From then on the frame step follows the anchor and
 * places the bubble again whenever the tip moves. A pick does not close the bubble; close() fades
 * it out and then frees it.
 */
#include "game/view/dice_choice_bubble.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "game/view/design_pen.h"
#include "game/view/die_view.h"
#include "game/view/piece_view.h"
#include "runtime/color.h"
#include "runtime/easing.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "runtime/style_box_flat.h"

namespace zbk {

namespace {

// Length of the transformed x axis, so rotation does not disturb it: a quarter turn at scale 2 has
// m11 = 0 and m12 = 2 and still gives 2.
double scale_x(const QTransform& t) {
  return std::hypot(t.m11(), t.m12());
}

QPointF toward(QPointF from, QPointF to, double by) {
  const QPointF d = to - from;
  const double len = std::hypot(d.x(), d.y());
  // Coinciding points have no direction, and the division below would be by zero. Otherwise the
  // step is capped at the distance, so the result never passes `to`.
  if (len <= 0) return from;
  return from + d * (std::min(by, len) / len);
}

}  // namespace

DiceChoiceBubble::DiceChoiceBubble(QJsonArray opts, QPointF tip_at, double r, QColor border_color, double die)
    : options(std::move(opts)), tip(tip_at), tip_r(r), border(std::move(border_color)) {
  die_px = std::clamp(die, 30.0, 90.0);
  // Cell, gap and padding follow the clamped die size: a die of 50 gives 61, 8 and 11.
  CHIP = 1.22 * die_px;
  GAP = 0.16 * die_px;
  PAD = 0.22 * die_px;
  set_mouse_filter(MouseFilter::STOP);
  set_z_index(DEPTH);
  set_z_as_relative(false);
  add_to_group(QString::fromLatin1(GROUP));
  set_process(true);
}

DiceChoiceBubble::~DiceChoiceBubble() = default;

QSizeF DiceChoiceBubble::_viewport() const {
  // Outside a tree a fixed size stands in, so the bubble can still be laid out.
  return tree() ? tree()->viewport_size() : QSizeF(720, 1280);
}

QPointF DiceChoiceBubble::cell_centre(int i) const {
  // Cells fill row by row. With a die of 50 and 3 columns, option 4 is column 1, row 1, and its
  // centre is at 11 + 30.5 + 69 = 110.5 both ways.
  const int col = i % _columns, row = i / _columns;
  return QPointF(PAD + CHIP / 2 + col * (CHIP + GAP), PAD + CHIP / 2 + row * (CHIP + GAP));
}

void DiceChoiceBubble::enter_tree() {
  rt::Control::enter_tree();
  // Entering the tree a second time must not add another set of dice or replay the pop-in.
  if (_built) return;
  _built = true;
  // 1. The grid.
  const int n = static_cast<int>(options.size());
  const double vw = _viewport().width();
  // N columns have one gap fewer than cells, hence the extra GAP before dividing. A viewport 400
  // wide and a die of 50 give 370 / 69, so 5 columns, and 7 options then take 2 rows. At least one
  // column is kept even without options, because the column count is a divisor here and in
  // cell_centre.
  _columns = std::max(1, std::min(n, static_cast<int>((vw - 16 - 2 * PAD + GAP) / (CHIP + GAP))));
  const int rows = std::max(1, (n + _columns - 1) / _columns);
  set_size(QSizeF(2 * PAD + _columns * CHIP + (_columns - 1) * GAP, 2 * PAD + rows * CHIP + (rows - 1) * GAP));
  // 2.
  place();
  // 3. One die per option.
  for (int i = 0; i < n; ++i) {
    const QJsonObject o = options[i].toObject();
    auto* d = add_child(std::make_unique<DieView>());
    d->set_position(cell_centre(i));
    d->size_px = die_px;
    d->value = json::to_int(o.value(QStringLiteral("value")), 1);
    d->quantity = json::to_int(o.value(QStringLiteral("count")), 1);
    d->display_label = o.value(QStringLiteral("run")).toBool() ? QStringLiteral("RUN") : QString();
    const bool twelve = o.value(QStringLiteral("twelve")).toBool();
    // A "twelve" option is styled as a bonus die but without the plus sign.
    d->is_bonus = o.value(QStringLiteral("bonus")).toBool() || twelve;
    d->bonus_prefix = twelve ? QString() : QStringLiteral("+");
    d->usable = true;
    _dice.push_back(d);
  }
  // 4. Pop-in about the tail's base.
  const double px = std::clamp(tip.x() - position().x(), 0.0, size().width());
  // The pivot sits where the tail leaves the body, so the bubble grows out of the piece. It needs
  // the position and side that place() has just set.
  set_pivot_offset(QPointF(px, _above ? size().height() : 0));
  set_scale(QSizeF(0.25, 0.25));
  QColor m = modulate();
  m.setAlphaF(0);
  set_modulate(m);
  rt::TweenRef tw = create_tween();
  tw->set_parallel(true);
  tw->tween_property<double>([this] { return scale().width(); }, [this](const double& v) { set_scale(QSizeF(v, v)); },
                             1.0, 0.16, this)
      .set_trans(rt::Trans::BACK)
      .set_ease(rt::Ease::OUT);
  tw->tween_property<double>([this] { return modulate().alphaF(); },
                             [this](const double& v) {
                               QColor c = modulate();
                               c.setAlphaF(std::clamp(v, 0.0, 1.0));
                               set_modulate(c);
                             },
                             1.0, 0.1, this);
}

void DiceChoiceBubble::place() {
  const QSizeF vp = _viewport();
  const double w = size().width(), h = size().height();
  const double top = area.isEmpty() ? 8 : area.top();
  const double bottom = area.isEmpty() ? vp.height() - 8 : area.bottom();
  // With a tip at y = 100, tip_r 16 and a height of 83, the upper place starts at -19 and does not
  // fit under a top of 8, so the bubble opens below at 136. If neither side fits, it stays above.
  const double above_y = tip.y() - tip_r - TAIL - h;
  const double below_y = tip.y() + tip_r + TAIL;
  // Below only when it does not fit above but fits below.
  _above = above_y >= top || below_y + h > bottom;
  // The inner max keeps the clamp's bounds in order when the bubble is wider than the viewport; it
  // then starts at 8.
  const double x = std::clamp(tip.x() - w / 2, 8.0, std::max(8.0, vp.width() - w - 8));
  set_position(QPointF(x, _above ? above_y : below_y));
  queue_redraw();
}

void DiceChoiceBubble::process(double dt) {
  Q_UNUSED(dt);
  // The anchor is a QPointer, so a destroyed piece reads as null and the bubble stays where it
  // was.
  if (_closing || !anchor) return;
  const auto* parent_item = dynamic_cast<const rt::CanvasItem*>(parent());
  const QTransform to_parent = parent_item ? parent_item->global_transform() : QTransform();
  const QTransform at = anchor->global_transform();
  // The piece's origin goes to global space and back into the parent's space, the one `tip` and
  // the position are in.
  const QPointF p = to_parent.inverted().map(at.map(QPointF()));
  const QPointF d = p - tip;
  if (std::hypot(d.x(), d.y()) < 0.1) return;
  tip = p;
  const double ps = scale_x(to_parent);
  // The radius is converted the same way: 20 at a piece scale of 1.5 under an unscaled parent
  // gives 30. A parent scale of 0 is replaced by 1 to avoid dividing by zero.
  tip_r = anchor->radius() * scale_x(at) / (ps > 0 ? ps : 1);
  place();
}

int DiceChoiceBubble::_hit(QPointF p) const {
  for (int i = 0; i < static_cast<int>(_dice.size()); ++i) {
    const QPointF c = cell_centre(i);
    // The whole square cell counts, not only the die; the gaps and padding give -1.
    if (std::abs(p.x() - c.x()) <= CHIP / 2 && std::abs(p.y() - c.y()) <= CHIP / 2) return i;
  }
  return -1;
}

void DiceChoiceBubble::gui_input(rt::InputEvent& event) {
  if (_closing) return;
  const bool button = event.kind == rt::InputKind::MOUSE_BUTTON && event.button == Qt::LeftButton;
  const bool touch = event.kind == rt::InputKind::TOUCH && event.index == 0;
  const bool motion = (event.kind == rt::InputKind::MOUSE_MOTION && (event.buttons & Qt::LeftButton)) ||
                      (event.kind == rt::InputKind::DRAG && event.index == 0);
  if (motion) {
    const QPointF d = event.position - _press_at;
    // Moving more than 8 away drops the press for good, even if the pointer comes back to the die.
    if (_pressed >= 0 && std::hypot(d.x(), d.y()) > 8) _pressed = -1;
    return;
  }
  if (!button && !touch) return;
  event.accept();
  if (event.pressed) {
    _pressed = _hit(event.position);
    _press_at = event.position;
    return;
  }
  const int was = _pressed;
  // The press is cleared before the signal goes out, so a listener that closes the bubble finds no
  // press pending.
  _pressed = -1;
  const QPointF d = event.position - _press_at;
  if (was >= 0 && !event.canceled && _hit(event.position) == was && std::hypot(d.x(), d.y()) <= 8) emit picked(was);
}

void DiceChoiceBubble::close() {
  if (_closing) return;
  _closing = true;
  _pressed = -1;
  // It leaves the group at once, so a search for open popups no longer finds it while it fades.
  remove_from_group(QString::fromLatin1(GROUP));
  rt::TweenRef tw = create_tween();
  tw->tween_property<double>([this] { return modulate().alphaF(); },
                             [this](const double& v) {
                               QColor c = modulate();
                               c.setAlphaF(std::clamp(v, 0.0, 1.0));
                               set_modulate(c);
                             },
                             0.0, 0.08, this);
  tw->tween_callback([this] { queue_free(); });
}

void DiceChoiceBubble::draw(rt::Canvas& canvas) {
  DesignPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  // Keeps the tail 24 from either side, clear of the corner radius of 22, even when the piece is
  // further out.
  const double tx = std::clamp(tip.x() - position().x(), 24.0, std::max(24.0, w - 24));
  const double base_y = _above ? h - 2 : 2;
  const QPointF base(tx, base_y);
  const QPointF local_tip = tip - position();
  // The tail stops 0.9 of the radius short of the piece's centre, just inside its rim: 18 away for
  // a radius of 20.
  const QPointF end = toward(local_tip, base, 0.9 * tip_r);
  pen.polygon({QPointF(tx - 14, base_y), QPointF(tx + 14, base_y), end}, border);
  const QColor fill = rt::rgba(1, 1, 1, 0.96);
  rt::StyleBoxFlat body;
  body.bg_color = fill;
  body.set_corner_radius_all(22);
  body.border_color = border;
  body.set_border_width_all(3);
  body.border_width[rt::SIDE_BOTTOM] = 6;
  pen.box(body, QRectF(0, 0, w, h));
  // Drawn last, this smaller tail covers the body's border where the two meet and leaves the first
  // tail visible as an outline.
  pen.polygon({QPointF(tx - 9, base_y), QPointF(tx + 9, base_y), toward(end, base, 6)}, fill);
}

}  // namespace zbk
