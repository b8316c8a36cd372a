// The tutorial's look and touches: the dimming with its hole, rim and arrow,
// the cards, the hint line and where they go, and which touches reach the
// screen beneath.
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/screen/tutorial_guide.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "game/view/piece_view.h"
#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "runtime/canvas.h"
#include "runtime/check_box.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "runtime/style_box_flat.h"
#include "runtime/tween.h"
#include "services/audio_manager.h"

namespace zbk {

using ui::UIKit;

namespace {

QColor with_alpha(QColor c, double a) {
  c.setAlphaF(std::clamp(a, 0.0, 1.0));
  return c;
}

// half is half the side: a radius of 20 passed as r * 1.6 gives a square 64 px wide.
QRectF square(QPointF c, double half) {
  return QRectF(c.x() - half, c.y() - half, half * 2, half * 2);
}

// The result is an area in square pixels, which free_spot adds up as a cost. Rectangles that
// merely touch count as 0.
double overlap(const QRectF& a, const QRectF& b) {
  const QRectF i = a.intersected(b);
  return i.isEmpty() ? 0.0 : i.width() * i.height();
}

// A node queued for deletion still exists until it is freed, so it is ruled out separately. Null
// is accepted, which lets callers pass the result of a map lookup directly.
bool shown(const rt::CanvasItem* c) {
  return c && !c->is_queued_for_deletion() && c->is_visible_in_tree();
}

// Gives a wrapped label the width its container will give it, so that its
// minimum height is that of its real lines.
void wrap_at(rt::Label* label, double width) {
  // Only the width is set, the height being measured afterwards. Nothing happens when the width
  // already fits, so repeated calls cause no further resize.
  if (label && width > 0 && label->size().width() != width) label->set_size(QSizeF(width, label->size().height()));
}

}  // namespace

// ---- Coordinates ----

QPointF TutorialGuide::to_local(const rt::CanvasItem* c, QPointF p) const {
  // Goes through global coordinates: out by the item's transform, back by the inverse of the
  // guide's. With no item the point is taken as already local.
  if (!c) return p;
  return global_transform().inverted().map(c->global_transform().map(p));
}

// Maps two opposite corners and puts them in order, so the result is exact while the two items
// differ by position and scale but not by rotation.
QRectF TutorialGuide::to_local(const rt::CanvasItem* c, const QRectF& r) const {
  return QRectF(to_local(c, r.topLeft()), to_local(c, r.bottomRight())).normalized();
}

// The clip's rectangle comes before the view's, as it bounds what can be seen of the board. With
// neither, the empty result makes update_focus open nothing for a move and leaves free_spot with a
// board of no height at the top.
QRectF TutorialGuide::board_rect() const {
  if (!gs) return QRectF();
  if (gs->board_clip) return to_local(gs->board_clip, gs->board_clip->item_rect());
  if (gs->board_view) return to_local(gs->board_view, gs->board_view->item_rect());
  return QRectF();
}

bool TutorialGuide::popup_open() const {
  if (!tree()) return false;
  for (rt::Node* n : tree()->nodes_in_group(QStringLiteral("game_popup"))) {
    // A popup on its way out no longer counts, so the guide takes touches again while it is still
    // closing.
    if (GameScreen::_is_closing(n)) continue;
    if (auto* c = qobject_cast<rt::CanvasItem*>(n); c && c->is_visible_in_tree()) return true;
  }
  return false;
}

// ---- Focus ----

void TutorialGuide::update_focus(const TutorialStep& step) {
  // 1.
  _hole = QRectF();
  // Cleared before anything is looked up, so a target that is missing or hidden leaves no hole and
  // no opening from an earlier step: the whole area is dimmed and touches stay with the guide.
  _allow.clear();
  if (_card_panel || !gs) return;
  // 2.
  if (step.kind == QLatin1String("roll")) {
    if (gs->tray) {
      _hole = to_local(gs->tray, gs->tray->box_rect()).adjusted(-10, -10, 10, 10);
      _allow << _hole;
    }
  } else if (step.kind == QLatin1String("move")) {
    // The highlight is worked out anew on each call, so the hole keeps up with pieces on the move.
    const QList<int> ids = step.point ? step.point(*this) : QList<int>();
    for (int id : ids) {
      PieceView* pv = gs->pieces.value(id);
      if (!shown(pv)) continue;
      const QPointF c = to_local(pv, QPointF());
      // The radius is measured by mapping a point on the piece's edge, which brings in the scale
      // between the piece and the guide. A radius of 40 on a board shown at half size becomes 20.
      const double r = QLineF(c, to_local(pv, QPointF(pv->radius(), 0))).length();
      // Several pieces share one hole, the smallest rectangle round their squares, so whatever
      // lies between them is lit as well.
      _hole = _hole.isEmpty() ? square(c, r * 1.6) : _hole.united(square(c, r * 1.6));
    }
    // Anywhere on the board: the move may start from any piece.
    const QRectF board = board_rect();
    if (!board.isEmpty()) _allow << board;
  } else if (step.kind == QLatin1String("wait")) {
    if (step.target == QLatin1String("avatar")) {
      if (PlayerCard* card = gs->cards.value(0)) {
        const QPointF c = to_local(card, card->avatar_center());
        const double r = QLineF(c, to_local(card, card->avatar_center() + QPointF(card->avatar_radius(), 0))).length();
        // This target gets a hole but no opening: the step waits for the time to run out, and a
        // tap on the avatar is kept from the screen.
        _hole = square(c, r * 1.25);
      }
    } else if (step.target == QLatin1String("auto")) {
      // Without this test a check box that is not on show would still cut a hole and let touches
      // through at its place.
      if (shown(gs->auto_check)) {
        _hole = to_local(gs->auto_check, gs->auto_check->item_rect()).adjusted(-8, -8, 8, 8);
        _allow << _hole;
      }
    } else if (step.target == QLatin1String("gift")) {
      // Both choices are seats other than the player's own, 0. Seat 2 is preferred and seat 1
      // stands in when the match has no card for it.
      PlayerCard* card = gs->cards.contains(2) ? gs->cards.value(2) : gs->cards.value(1);
      if (card) {
        const QPointF c = to_local(card, card->gift_button_center());
        const double r =
            QLineF(c, to_local(card, card->gift_button_center() + QPointF(card->gift_button_radius(), 0))).length();
        _hole = square(c, r * 1.5);
        _allow << _hole;
      }
    }
  }
  // 3.
  if (_hint && _hint->is_visible() && !_hole.isEmpty()) _place_hint();
}

QList<QRectF> TutorialGuide::focus_areas() const {
  QList<QRectF> areas;
  if (!gs || !gs->state) return areas;
  for (const PieceData& p : gs->state->pieces) {
    // Pieces at home and finished ones do not hold a card or hint back, otherwise their places
    // would needlessly rule out good positions.
    if (p.state == OUTSIDE || p.state == FINISHED) continue;
    PieceView* pv = gs->pieces.value(p.id);
    if (!shown(pv)) continue;
    // Where the piece comes to rest: a card opened while a new lesson's
    // pieces settle keeps clear of where they will stand, not of where they pass.
    const auto* layer = qobject_cast<const rt::CanvasItem*>(pv->parent());
    // rest_pos is in the coordinates of the piece's parent, so it is mapped from there and not
    // from the piece. If the parent is no canvas item, the piece's present centre is used.
    const QPointF c = layer ? to_local(layer, pv->rest_pos()) : to_local(pv, QPointF());
    const double r = QLineF(to_local(pv, QPointF()), to_local(pv, QPointF(pv->radius(), 0))).length();
    // Wider than the 1.6 of the highlight, so that a box also keeps some distance from the piece.
    areas << square(c, r * 2.2);
  }
  if (!gs->state->dice.empty() && shown(gs->tray))
    areas << to_local(gs->tray, gs->tray->box_rect()).adjusted(-16, -16, 16, 16);
  return areas;
}

// Each candidate costs 40 for every place down the order plus the square pixels it covers of the
// areas to avoid. An overlap of 10 by 5 px costs 50, so a free second candidate at 40 already wins
// over it.
QPointF TutorialGuide::free_spot(QSizeF box, QSizeF area, const QRectF& board, const QList<QRectF>& avoid, bool card) {
  const double h = area.height();
  const double bh = box.height();
  const double x = (area.width() - box.width()) / 2.0;
  const double top = 0.075 * h;
  // The box sits 12 px above the board, but not higher than 7.5% of the height. In an area 1280
  // high with a box of 200, a board starting at 400 gives 188, while one starting at 300 would
  // give 88 and is raised to 96.
  const double above = std::max(top, board.top() - bh - 12);
  const double bottom = h - bh - 24;
  const double under = board.bottom() + 12;
  const double middle = (h - bh) / 2.0;
  const std::vector<double> tops = card ? std::vector<double>{above, top, bottom, under, middle}
                                        : std::vector<double>{above, under, top, bottom, middle};
  // A negative cost marks that nothing has been chosen yet. Real costs start at 0, so the first
  // candidate is always taken.
  double best_y = 12;
  double best_cost = -1;
  for (size_t i = 0; i < tops.size(); ++i) {
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. A box taller than the area therefore starts at 12 and runs over the bottom.
    const double y = std::clamp(tops[i], 12.0, std::max(12.0, h - bh - 12));
    const QRectF r(x, y, box.width(), bh);
    double cost = static_cast<double>(i) * 40.0;
    // Areas that overlap one another are counted once each, so a spot where pieces crowd together
    // costs more.
    for (const QRectF& a : avoid) cost += overlap(r, a);
    // Equal cost keeps the earlier candidate.
    if (best_cost < 0 || cost < best_cost) {
      best_cost = cost;
      best_y = y;
    }
  }
  return QPointF(x, best_y);
}

// ---- Touches ----

bool TutorialGuide::has_point(const QPointF& local) const {
  // Once the tutorial is done the guide claims no touch, so the screen beneath works even while
  // the guide is still there.
  if (_done || !item_rect().contains(local)) return false;
  // 1. The card's own button lies above and takes its own touches.
  if (_card_panel) return true;
  // 2.
  if (popup_open()) return false;
  // 3.
  for (const QRectF& r : _allow)
    if (r.contains(local)) return false;
  // Blocking is the default: a touch passes only through an opening or while a popup is shown. The
  // hole itself is not consulted, so lighting something does not make it tappable.
  return true;
}

void TutorialGuide::gui_input(rt::InputEvent& event) {
  // Taken: nothing beneath sees it.
  event.accept();
}

// ---- Drawing ----

std::vector<QPointF> TutorialGuide::arrow_points(const QRectF& hole, double t) {
  const bool up = hole.top() < 150;
  // The arrow bobs by 10 px either way every 0.9 s. Since the swing is added to the gap of 14, the
  // tip stays between 4 and 24 px from the hole and does not touch it.
  const double b = 10.0 * std::sin(t * 2.0 * M_PI / 0.9);
  const double d = up ? -1.0 : 1.0;
  const QPointF tip(hole.center().x(), up ? hole.bottom() + 14 + b : hole.top() - 14 - b);
  const double w = 30;
  // Offsets from the tip, with d turning the shape over. At w = 30 the head is 60 px wide and 33
  // long, and the shaft ends 72 px from the tip.
  const std::vector<QPointF> rel{{0, 0},
                                 {-w, -1.1 * d * w},
                                 {-0.38 * w, -1.1 * d * w},
                                 {-0.38 * w, -2.4 * d * w},
                                 {0.38 * w, -2.4 * d * w},
                                 {0.38 * w, -1.1 * d * w},
                                 {w, -1.1 * d * w}};
  std::vector<QPointF> out;
  out.reserve(rel.size());
  for (const QPointF& p : rel) out.push_back(tip + p);
  return out;
}

void TutorialGuide::draw_spotlight(rt::Canvas& canvas, const QRectF& area, const QRectF& hole, double t, bool arrow,
                                   const QColor& dim) {
  // 1.
  const QRectF h = hole.intersected(area);
  // A hole that lies wholly outside the area is treated like none: everything is dimmed, with no
  // rim or arrow.
  if (hole.isEmpty() || h.isEmpty()) {
    canvas.draw_rect(area, dim);
    return;
  }
  // 2. Four rectangles round the hole.
  canvas.draw_rect(QRectF(area.left(), area.top(), area.width(), h.top() - area.top()), dim);
  canvas.draw_rect(QRectF(area.left(), h.bottom(), area.width(), area.bottom() - h.bottom()), dim);
  // The side pieces are only as high as the hole, because the bands above and below already span
  // the full width. Overlapping strips would show as darker patches, the dimming being
  // translucent.
  canvas.draw_rect(QRectF(area.left(), h.top(), h.left() - area.left(), h.height()), dim);
  canvas.draw_rect(QRectF(h.right(), h.top(), area.right() - h.right(), h.height()), dim);
  // 3-4. The rim breathes on a 1.2 s period.
  const double g = 0.5 + 0.5 * std::sin(t * 2.0 * M_PI / 1.2);
  rt::StyleBoxFlat rim;
  rim.draw_center = false;
  // Half the shorter side is the limit, so a small hole gets round ends: 30 px high gives a radius
  // of 15 instead of 22.
  rim.set_corner_radius_all(std::floor(std::min(22.0, std::min(h.width(), h.height()) / 2.0)));
  rim.set_border_width_all(4);
  rim.border_color = QColor::fromRgbF(1.0, 0.85, 0.3, 0.6 + 0.4 * g);
  rim.shadow_color = QColor::fromRgbF(1.0, 0.8, 0.2, 0.25 + 0.35 * g);
  rim.shadow_size = std::floor(10 + 10 * g);
  canvas.draw_style_box(rim, h);
  // 5-6.
  if (!arrow) return;
  // The arrow is built from the clipped hole, so it aims at the part that can be seen.
  const std::vector<QPointF> pts = arrow_points(h, t);
  canvas.draw_colored_polygon(pts, QColor(0xff, 0xd3, 0x4d));
  canvas.draw_polyline(pts, QColor(0x5a, 0x36, 0x00), 3, true, true);
}

void TutorialGuide::draw(rt::Canvas& canvas) {
  // Nothing is dimmed during a hold, which leaves the result of the last move or roll in full
  // view. has_point does not look at the hold.
  if (_done || _hold > 0) return;
  const bool card = _card_panel;
  draw_spotlight(canvas, item_rect(), _hole, _t, !card, dim_color(card ? CARD_DIM : DIM_ALPHA));
}

// ---- Card ----

void TutorialGuide::show_card(const QString& title, const QString& text) {
  // 1.
  hide_hint();
  // Drops a card that is still open, so there is never more than one and _card_panel names the
  // current one.
  close_card();
  // A card opened before the first layout is sized by the screen it covers.
  _fill_parent_now();
  // 2.
  const double w = std::min(640.0, size().width() - 48);
  // 3.
  auto panel = std::make_unique<rt::PanelContainer>();
  panel->set_name(QStringLiteral("tutorial_card"));
  auto style = std::make_shared<rt::StyleBoxFlat>();
  style->bg_color = QColor(0x1a, 0x24, 0x44);
  style->set_corner_radius_all(26);
  style->set_border_width_all(3);
  style->border_color = with_alpha(UIKit::GOLD, 0.85);
  style->set_content_margin(rt::SIDE_LEFT, 24);
  style->set_content_margin(rt::SIDE_RIGHT, 24);
  style->set_content_margin(rt::SIDE_TOP, 18);
  style->set_content_margin(rt::SIDE_BOTTOM, 18);
  style->shadow_color = QColor::fromRgbF(0, 0, 0, 0.5);
  style->shadow_size = 18;
  panel->add_theme_stylebox_override(QStringLiteral("panel"), style);
  panel->set_custom_minimum_size(QSizeF(std::max(0.0, w), 0));
  // 4.
  auto box = UIKit::vbox(12);
  auto head = UIKit::title(title, 34, UIKit::GOLD);
  head->set_name(QStringLiteral("card_title"));
  head->set_horizontal_alignment(rt::HAlign::CENTER);
  box->add_child(std::move(head));
  auto body = UIKit::label(text, 24, UIKit::TEXT);
  body->set_name(QStringLiteral("card_text"));
  body->set_autowrap(true);
  // The 48 is the card's left and right content margin, 24 each. _place_card subtracts the same
  // amount, so the three places must change together.
  body->set_custom_minimum_size(QSizeF(std::max(0.0, w - 48), 0));
  box->add_child(std::move(body));
  auto button = ui::RewardClaim::gold_button(QStringLiteral("CONTINUAR"), 76, 28);
  button->set_name(QStringLiteral("tutorial_continue"));
  // The plain pointer is taken before ownership moves into the box, as the unique_ptr is empty
  // after that.
  rt::Button* pressed = button.get();
  connect(pressed, &rt::BaseButton::pressed, this, [this] {
    AudioManager::click();
    // The card goes with the step: leave the press first.
    const int lesson = _lesson;
    const int step = _step;
    call_deferred([this, lesson, step] {
      // Two presses can queue two calls before the first one runs. The first moves the tutorial
      // on, so the second finds another lesson or step and does nothing instead of skipping a
      // card.
      if (lesson == _lesson && step == _step && _card_panel) next_step();
    });
  });
  box->add_child(std::move(button));
  panel->add_child(std::move(box));
  _card_panel = add_child(std::move(panel));
  // 5. A card that opens with the screen comes before the screen's first
  // layout: lay out now, so the card is measured and placed as it is drawn.
  if (rt::SceneTree* t = tree()) t->update_layout();
  _place_card();
  emit card_shown(title);
  // Connected after the first placement, so the sizes set there do not call it again. Later calls
  // settle because _place_card changes the widths only when they differ.
  connect(_card_panel.data(), &rt::Control::minimum_size_changed, this, [this] { _place_card(); });
  // 6. The pop.
  rt::PanelContainer* p = _card_panel;
  p->set_scale(QSizeF(0.9, 0.9));
  rt::TweenRef tw = create_tween();
  // Grows from the card's centre, which _place_card has set as the pivot. The BACK curve runs
  // slightly past full size before it settles.
  tw->tween_method<double>([p](const double& s) { p->set_scale(QSizeF(s, s)); }, 0.9, 1.0, 0.18, p)
      .set_trans(rt::Trans::BACK)
      .set_ease(rt::Ease::OUT);
}

void TutorialGuide::_place_card() {
  rt::PanelContainer* p = _card_panel;
  if (!p) return;
  // The width follows the guide's own (it may be laid out after the card opened).
  const double w = std::min(640.0, size().width() - 48);
  if (w > 0 && p->custom_minimum_size().width() != w) {
    p->set_custom_minimum_size(QSizeF(w, 0));
    if (auto* body = qobject_cast<rt::Label*>(p->find_child(QStringLiteral("card_text"), true)))
      body->set_custom_minimum_size(QSizeF(w - 48, 0));
  }
  // Wrapped text is as tall as its width makes it: the text gets the card's
  // inner width now, so the card is measured by its own lines before it is
  // first drawn, not by a one-letter column from before the layout.
  if (auto* body = qobject_cast<rt::Label*>(p->find_child(QStringLiteral("card_text"), true)))
    wrap_at(body, body->custom_minimum_size().width());
  // Measured only after the text has its width. Size, pivot and position all derive from this
  // value, so the order of these steps matters.
  const QSizeF s = p->combined_minimum_size();
  p->set_size(s);
  p->set_pivot_offset(QPointF(s.width() / 2, s.height() / 2));
  p->set_position(free_spot(s, size(), board_rect(), focus_areas(), true));
}

void TutorialGuide::close_card() {
  if (!_card_panel) return;
  rt::PanelContainer* p = _card_panel;
  // Cleared before the panel is freed: from here on has_point and update_focus see no card,
  // although the node itself lives until the queued deletion.
  _card_panel = nullptr;
  p->hide();
  p->queue_free();
}

// ---- Hint ----

void TutorialGuide::_fill_parent_now() {
  if (size().width() <= 0 || size().height() <= 0) set_anchors_and_offsets_preset(Preset::FULL_RECT);
}

void TutorialGuide::show_hint(const QString& text) {
  _fill_parent_now();
  // 1.
  if (!_hint) {
    auto panel = std::make_unique<rt::PanelContainer>();
    panel->set_name(QStringLiteral("tutorial_hint"));
    auto style = std::make_shared<rt::StyleBoxFlat>();
    style->bg_color = QColor::fromRgbF(0.1, 0.13, 0.27, 0.96);
    style->set_corner_radius_all(18);
    style->set_border_width_all(2);
    style->border_color = with_alpha(UIKit::GOLD, 0.7);
    style->set_content_margin(rt::SIDE_LEFT, 18);
    style->set_content_margin(rt::SIDE_RIGHT, 18);
    style->set_content_margin(rt::SIDE_TOP, 12);
    style->set_content_margin(rt::SIDE_BOTTOM, 12);
    panel->add_theme_stylebox_override(QStringLiteral("panel"), style);
    // The panel and its label both ignore the mouse, so a hint lying over an opening does not
    // swallow the tap meant for what is below it.
    panel->set_mouse_filter(MouseFilter::IGNORE);
    auto label = UIKit::label(QString(), 25, Qt::white);
    label->set_name(QStringLiteral("hint_text"));
    label->set_horizontal_alignment(rt::HAlign::CENTER);
    label->set_autowrap(true);
    label->set_mouse_filter(MouseFilter::IGNORE);
    _hint_label = panel->add_child(std::move(label));
    _hint = add_child(std::move(panel));
  }
  // 2.
  _hint->show();
  _hint_label->set_text(text);
  // Leaves 72 px of the screen's width free, up to 600: a width of 720 gives 600, a width of 600
  // gives 528. Before a layout the value could be negative, hence the 0.
  _hint_label->set_custom_minimum_size(QSizeF(std::max(0.0, std::min(600.0, size().width() - 72)), 0));
  wrap_at(_hint_label, _hint_label->custom_minimum_size().width());
  // 3.
  const QSizeF s = _hint->combined_minimum_size();
  _hint->set_size(s);
  // A provisional place, 42% of the way down. update_focus moves the hint by _place_hint as soon
  // as the step has a hole.
  _hint_home = QPointF((size().width() - s.width()) / 2.0, 0.42 * size().height());
  _hint->set_position(_hint_home);
}

void TutorialGuide::hide_hint() {
  if (_hint) _hint->hide();
}

void TutorialGuide::_place_hint() {
  if (!_hint) return;
  // 4. Clear of the pieces, the dice and the hole's surroundings.
  const double lw = std::min(600.0, size().width() - 72);
  if (_hint_label && lw > 0 && _hint_label->custom_minimum_size().width() != lw)
    _hint_label->set_custom_minimum_size(QSizeF(lw, 0));
  if (_hint_label) wrap_at(_hint_label, _hint_label->custom_minimum_size().width());
  const QSizeF s = _hint->combined_minimum_size();
  _hint->set_size(s);
  QList<QRectF> avoid = focus_areas();
  // The 100 px leave room for the arrow, which reaches 14 + 10 + 72 = 96 px from the hole at most.
  // The caller makes sure that the hole is not empty, since an empty one would grow into an area
  // of its own here.
  avoid << _hole.adjusted(-100, -100, 100, 100);
  _hint_home = free_spot(s, size(), board_rect(), avoid, false);
  // During a shake only the home position changes. The tween adds its offset to _hint_home on each
  // update, so the hint moves along without a second writer of its position.
  if (!(_shake && _shake->is_running())) _hint->set_position(_hint_home);
}

void TutorialGuide::shake_hint() {
  // 1.
  if (!_hint || !_hint->is_visible()) return;
  // 2.
  if (AudioManager* audio = AudioManager::instance()) audio->play(QStringLiteral("denied"));
  // 3. Right and left three times, 0.05 s a move, then back.
  if (_shake) _shake->kill();
  static const double KEYS[] = {0, 12, -12, 12, -12, 12, -12, 0};
  rt::PanelContainer* p = _hint;
  _shake = create_tween();
  _shake->tween_method<double>(
      [this, p](const double& k) {
        // The whole part of k picks the move and the rest the way along it: k = 2.25 gives -12 +
        // 24 * 0.25 = -6. The limit of 6 keeps KEYS[i + 1] in range at k = 7, where f is 1 and the
        // offset is back at 0.
        const int i = std::clamp(static_cast<int>(k), 0, 6);
        const double f = k - i;
        p->set_position(_hint_home + QPointF(KEYS[i] + (KEYS[i + 1] - KEYS[i]) * f, 0));
      },
      0.0, 7.0, 0.35, p);
}

void TutorialGuide::_clear_hint_panel() {
  // Stopped before the panel goes, because the tween's function holds a plain pointer to it.
  if (_shake) _shake->kill();
  if (_hint) {
    _hint->hide();
    _hint->queue_free();
  }
  // Reset at once, so the next show_hint builds a new panel instead of using one that is about to
  // be deleted.
  _hint = nullptr;
  _hint_label = nullptr;
}

// ---- Spotlight ----

TutorialGuide::Spotlight::Spotlight(rt::CanvasItem* target) : _target(target) {
  set_name(QStringLiteral("tutorial_spotlight"));
  set_meta(QStringLiteral("design_element"), QStringLiteral("tutorial_spotlight"));
  set_anchors_and_offsets_preset(Preset::FULL_RECT);
  // The z index is absolute, so it does not depend on where the spotlight hangs in the tree. At
  // 2900 it is below the guide's Z of 3600.
  set_z_as_relative(false);
  set_z_index(2900);
  set_process(true);
}

QRectF TutorialGuide::Spotlight::hole() const {
  rt::CanvasItem* t = _target;
  if (!t || t->is_queued_for_deletion() || !t->is_visible_in_tree()) return QRectF();
  const QRectF r = t->item_rect();
  // Qt applies the left factor first: from the target to global, then into the spotlight's own
  // coordinates.
  const QTransform to_me = t->global_transform() * global_transform().inverted();
  return QRectF(to_me.map(r.topLeft()), to_me.map(r.bottomRight())).normalized().adjusted(-8, -8, 8, 8);
}

bool TutorialGuide::Spotlight::has_point(const QPointF& local) const {
  if (!item_rect().contains(local)) return false;
  // When the target is gone or hidden the hole is empty and contains no point, so the spotlight
  // takes every touch within its rectangle.
  return !hole().contains(local);
}

void TutorialGuide::Spotlight::gui_input(rt::InputEvent& event) {
  event.accept();
}

void TutorialGuide::Spotlight::process(double dt) {
  // Redrawn each frame, because the rim and arrow depend on the clock and the hole is read from
  // the target's present place, which may move.
  _t += dt;
  queue_redraw();
}

void TutorialGuide::Spotlight::draw(rt::Canvas& canvas) {
  TutorialGuide::draw_spotlight(canvas, item_rect(), hole(), _t, true, TutorialGuide::dim_color());
}

}  // namespace zbk
