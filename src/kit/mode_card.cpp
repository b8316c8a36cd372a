/*
 * The card is painted from one animation clock: process() advances it and asks for redraws, and
 * draw() derives the glow, light sweep and badge from it. Configured options are looked up under
 * keys built from element(), with the constructor's texts as fallback. look() gathers the settled
 * role, tone, title size and art choice, and draw() calls it afresh in each pass, so nothing has
 * to be invalidated when the configuration changes. The painted body is the item rectangle less
 * HALO on each side, and the frosted glass child is kept at that same rectangle.
 */
#include "kit/mode_card.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "core/board_definition.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "services/visual_editor.h"
#include "kit/frosted_glass.h"
#include "kit/icons.h"
#include "kit/lobby_style.h"
#include "kit/touch_scroll.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"

namespace zbk::ui {

namespace {

using rt::darkened;
using rt::lightened;
using rt::with_alpha;

constexpr double PI = 3.14159265358979323846;

// A box of one fill (or none) with a border all round.
rt::StyleBoxFlat flat(const QColor& fill, double radius, const QColor& border = Qt::transparent, double width = 0) {
  rt::StyleBoxFlat b;
  b.bg_color = fill;
  b.set_corner_radius_all(radius);
  b.anti_aliased = true;
  // With a width of 0 the border colour is ignored and the box is a bare fill.
  if (width > 0) {
    b.border_color = border;
    b.set_border_width_all(width);
  }
  return b;
}

const GameConfig* config() {
  return GameConfig::instance();
}

}  // namespace

ModeCard::ModeCard(const QString& title_text, const QString& subtitle_text, int player_count)
    : title(title_text), subtitle(subtitle_text), players(player_count) {
  set_meta(QStringLiteral("design_role"), QStringLiteral("modes"));
  set_focus_mode(FocusMode::ALL);
  set_process(true);
  auto glass = std::make_unique<FrostedGlass>();
  // A child is normally painted over its parent; this puts the glass under what draw() paints.
  glass->set_show_behind_parent(true);
  _glass = add_child(std::move(glass));
  connect(this, &rt::Control::resized, this, &ModeCard::_place_glass);
  connect(this, &rt::BaseButton::button_down, this, &ModeCard::_pop_now);
  // Hover changes the look, so it asks for a redraw at once instead of waiting for the next timed
  // one.
  connect(this, &rt::Control::mouse_entered, this, &rt::CanvasItem::queue_redraw);
  connect(this, &rt::Control::mouse_exited, this, &rt::CanvasItem::queue_redraw);
}

double ModeCard::clock_start(const QString& title_text) {
  const quint64 hash = VisualEditor::text_hash(title_text).toULongLong();
  // The remainder is 0 to 996, so the start lies between 0 and 6.225 seconds; a hash with
  // remainder 480 gives 3.0.
  return static_cast<double>(hash % 997) / 160.0;
}

void ModeCard::enter_tree() {
  rt::BaseButton::enter_tree();
  // Seeded while the clock still reads 0, so a card that leaves the tree and enters it again goes
  // on from where it was.
  if (_clock == 0) _clock = clock_start(title);
  // Once stored, this name wins over the player count: changing players after the card has entered
  // the tree no longer changes its option keys.
  if (!has_meta(QStringLiteral("design_element"))) set_meta(QStringLiteral("design_element"), element());
  _place_glass();
}

QString ModeCard::element() const {
  const QString own = get_meta(QStringLiteral("design_element")).toString();
  return own.isEmpty() ? QStringLiteral("mode") + QString::number(players) : own;
}

QString ModeCard::option_key(const QString& option) const {
  // A card for 4 players without a name of its own reads its title from "design.menu_mode4.title".
  return QStringLiteral("design.menu_") + element() + QLatin1Char('.') + option;
}

void ModeCard::_place_glass() {
  if (!_glass) return;
  _glass->set_position(QPointF(HALO, HALO));
  // A card of 300 by 200 gets glass of 276 by 176 at (12, 12); the floor of 0 covers cards smaller
  // than the two margins.
  _glass->set_size(QSizeF(std::max(0.0, size().width() - 2 * HALO), std::max(0.0, size().height() - 2 * HALO)));
}

void ModeCard::_pop_now() {
  // A new press starts the pop again from where the running one stands.
  if (_pop) _pop->kill();
  // Set at each press because the size may have changed since the last one; otherwise the card
  // would shrink towards a point off its centre.
  set_pivot_offset(QPointF(size().width() / 2, size().height() / 2));
  _pop = create_tween();
  if (!_pop) return;
  auto set = [this](const double& s) { set_scale(QSizeF(s, s)); };
  // Down to 0.94 in 0.06 s from the present scale, then back to 1 in 0.22 s, where the BACK curve
  // overshoots a little before it settles.
  _pop->tween_method<double>(set, scale().width(), POP_SCALE, 0.06);
  _pop->tween_method<double>(set, POP_SCALE, 1.0, 0.22).set_trans(rt::Trans::BACK).set_ease(rt::Ease::OUT);
}

void ModeCard::process(double dt) {
  // Both timers run on while the card is hidden, so the animation keeps its phase and a card that
  // was out of view for long enough redraws in its first visible frame.
  _clock += dt;
  _since_draw += dt;
  if (!is_visible_in_tree() || !TouchScroll::visible_in_scroll(this)) return;
  // At most 30 draws a second; a tolerance keeps 1/120 s frames on every fourth.
  if (_since_draw + 1e-9 >= REDRAW_INTERVAL) {
    // The surplus is dropped, not carried over: with frames of 0.02 s a redraw comes at 0.04,
    // which makes 25 a second.
    _since_draw = 0;
    queue_redraw();
  }
}

bool ModeCard::_art_image_drawn(rt::Canvas* canvas, const QRectF& square) {
  const QString slot = QStringLiteral("menu_") + element() + QStringLiteral("_art");
  // With a canvas this draws the image and reports whether it did; with null it merely tells
  // whether one is configured and loads, which is what look() needs.
  if (canvas) return UIDesign::draw_image(*this, *canvas, slot, square, false);
  const GameConfig* c = config();
  const InterfaceDesign* design = InterfaceDesign::instance();
  if (!c || !design) return false;
  const QString id = c->s(QStringLiteral("design.images.") + slot);
  return !id.isEmpty() && !design->design_image(id).isNull();
}

ModeCard::Look ModeCard::look() const {
  Look l;
  const QRectF bounds = item_rect().adjusted(HALO, HALO, -HALO, -HALO);
  l.role = UIDesign::component_role(this, QStringLiteral("modes"));
  l.tone = UIDesign::color(l.role, QStringLiteral("background"), color);
  const DrawMode mode = draw_mode();
  const bool pressed = mode == DrawMode::PRESSED || mode == DrawMode::HOVER_PRESSED;
  if (pressed)
    l.tone = darkened(l.tone, 0.08);
  else if (mode == DrawMode::HOVER)
    l.tone = lightened(l.tone, 0.08);
  const GameConfig* c = config();
  l.title = c ? c->s(option_key(QStringLiteral("title")), title) : title;
  // A title configured as empty counts as not set.
  if (l.title.isEmpty()) l.title = title;
  // The element's own padding override, else the role's.
  double pad = UIDesign::number(l.role, QStringLiteral("padding"), 10);
  if (VisualEditor* editor = VisualEditor::instance()) {
    const QJsonObject own = editor->values(const_cast<ModeCard*>(this));
    pad = VisualEditor::number(own, QStringLiteral("padding"), pad, 0, std::min(bounds.width(), bounds.height()) / 3);
  }
  // The cap is a third of the shorter side and the 6 is added after it: a body of 240 by 150
  // allows 50 + 6, and the default 10 gives 16. The inner max keeps the upper bound from falling
  // below 0, which std::clamp requires.
  l.padding = std::clamp(pad, 0.0, std::max(0.0, std::min(bounds.width(), bounds.height()) / 3)) + 6;
  const int start = static_cast<int>(std::lround(UIDesign::number(l.role, QStringLiteral("font_size"), 30)));
  const double room = bounds.width() - 2 * l.padding;
  l.title_size = std::max(1, start);
  // Measured on shown_text, the same text draw() paints. The search stops at 8 even if the title
  // is still too wide, and a configured size of 8 or less is kept.
  while (l.title_size > 8 &&
         rt::Canvas::string_size(UIKit::title_font(), shown_text(l.title), l.title_size).width() > room)
    --l.title_size;
  // The const_cast is needed because the helper can also draw; with a null canvas it changes
  // nothing here.
  l.art_image = const_cast<ModeCard*>(this)->_art_image_drawn(nullptr, QRectF());
  const bool show_icon = !c || c->b(option_key(QStringLiteral("show_icon")), true);
  // A design image replaces both dice and number; show_icon turns off the pair, and the two
  // options below it act one by one.
  l.dice = !l.art_image && show_icon && players > 0 && (!c || c->b(option_key(QStringLiteral("show_dice")), true));
  l.number = !l.art_image && show_icon && players > 0 && (!c || c->b(option_key(QStringLiteral("show_number")), true));
  return l;
}

void ModeCard::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const QRectF b = item_rect().adjusted(HALO, HALO, -HALO, -HALO);
  if (b.width() <= 0 || b.height() <= 0) return;
  const Look l = look();
  const DrawMode mode = draw_mode();
  const bool pressed = mode == DrawMode::PRESSED || mode == DrawMode::HOVER_PRESSED;
  const bool hovered = mode == DrawMode::HOVER;
  const GameConfig* c = config();

  // 3. The tint box over the glass.
  pen.box(flat(rt::rgba(0.05, 0.08, 0.16, pressed ? 0.34 : 0.2), 18, rt::rgba(1, 1, 1, hovered ? 0.3 : 0.18), 2), b);

  // 4. The living layer, in the card's own colour.
  const QColor card = hovered ? lightened(color, 0.08) : color;
  // Swings between 0 and 1 with a period of 2 pi / 2.4, about 2.6 seconds; the glow, border and
  // badge share it and so breathe together.
  const double pulse = 0.5 + 0.5 * std::sin(2.4 * _clock);
  const QColor light = lightened(card, 0.25);
  for (int k = 0; k < 3; ++k) {
    // The outermost ring reaches 9 + 2.5 = 11.5 beyond the body, just inside the HALO of 12.
    // Larger steps here need a larger HALO.
    const double grow = (k + 1) * 3 + 2.5 * pulse;
    pen.box(flat(Qt::transparent, 22 + 4 * k, with_alpha(light, (0.55 - 0.16 * k) * (0.45 + 0.55 * pulse)), 2),
            b.adjusted(-grow, -grow, grow, grow));
  }
  pen.box(flat(with_alpha(card, 0.2 + 0.06 * pulse), 18), b);
  {
    rt::StyleBoxFlat band = flat(with_alpha(darkened(card, 0.15), 0.42), 0);
    // The band covers the lower 38 percent; its bottom corners follow the card's radius of 18
    // while the top edge stays straight.
    band.corner_radius[rt::CORNER_BOTTOM_LEFT] = 18;
    band.corner_radius[rt::CORNER_BOTTOM_RIGHT] = 18;
    pen.box(band, QRectF(b.left(), b.bottom() - 0.38 * b.height(), b.width(), 0.38 * b.height()));
  }
  // One sweep of 1.1 seconds in each 4.2. The left foot of the stripe travels from -0.3 to 1.3
  // body widths, so halfway through it stands at 0.5.
  const double cycle = std::fmod(_clock, 4.2);
  if (cycle < 1.1) {
    const double progress = cycle / 1.1;
    const double x = b.left() + (-0.3 + 1.6 * progress) * b.width();
    const double slant = 0.35 * b.height();
    const QPolygonF sweep({QPointF(x + slant, b.top()), QPointF(x + slant + 40, b.top()), QPointF(x + 40, b.bottom()),
                           QPointF(x, b.bottom())});
    // Clipped to the body less 10 so the slanted stripe doesn't stick out past the rounded
    // corners; at the ends of its run little or nothing is left.
    const QPolygonF kept = sweep.intersected(QPolygonF(b.adjusted(10, 10, -10, -10)));
    if (kept.size() >= 3) {
      std::vector<QPointF> pts(kept.begin(), kept.end());
      // The intersection comes back as a closed outline whose last point repeats the first; the
      // pen gets each corner once.
      if (pts.size() > 3 && pts.front() == pts.back()) pts.pop_back();
      // The sine fades the stripe in from 0 to 0.16 at mid-run and out again, so it doesn't pop in
      // or vanish abruptly.
      pen.polygon(pts, rt::rgba(1, 1, 1, 0.16 * std::sin(PI * progress)));
    }
  }
  pen.box(flat(Qt::transparent, 18, with_alpha(light, 0.55 + 0.35 * pulse), 3), b);
  {
    // A body of 200 by 160 gives 16, which the pulse swells to at most 17.12. The centre is worked
    // out from r, so the disc keeps its 12 from the top and right edges while it swells.
    const double r = std::clamp(0.1 * std::min(b.width(), b.height()), 13.0, 24.0) * (1 + 0.07 * pulse);
    const QPointF at(b.right() - 12 - r, b.top() + 12 + r);
    pen.circle(at, r + 3, with_alpha(light, 0.35 + 0.25 * pulse));
    pen.circle(at, r, darkened(card, 0.1));
    Icons::draw(*this, canvas, QStringLiteral("play"), at + QPointF(0.08 * r, 0), 1.1 * r, Qt::white);
  }

  // 5. The art.
  const QPointF centre(b.left() + b.width() / 2, b.top() + 0.4 * b.height());
  const double image_scale = c ? c->f(option_key(QStringLiteral("image_scale")), 1) : 1;
  // For a body of 200 by 300 at scale 1 this is min(52, 69) = 52, and the art square is 156 wide.
  const double radius = std::min(0.26 * b.width(), 0.23 * b.height()) * image_scale;
  const QRectF square(centre - QPointF(1.5 * radius, 1.5 * radius), QSizeF(3 * radius, 3 * radius));
  const bool art = l.art_image && _art_image_drawn(&canvas, square);
  const bool show_icon = !c || c->b(option_key(QStringLiteral("show_icon")), true);
  if (!art && show_icon) {
    if (players > 0) {
      if (l.dice) {
        for (int arm = 0; arm < 4; ++arm) {
          // A tile starts 0.8 radius from the centre and is 0.96 wide, so its far edge lies at
          // 1.28 radius, within the 1.5 of the art square.
          const QPointF at = centre + BoardDefinition::rotate_arm(QPointF(0, 0.8 * radius), arm);
          const double side = 0.96 * radius;
          pen.box(flat(darkened(CosmeticsManager::color_of(arm), 0.15), 12),
                  QRectF(at - QPointF(side / 2, side / 2), QSizeF(side, side)));
          Icons::draw(*this, canvas, QStringLiteral("dice"), at, 0.55 * radius, Qt::white);
        }
      }
      if (l.number) {
        const int size = std::max(1, static_cast<int>(std::lround(0.48 * b.height())));
        const QFont font = UIKit::title_font();
        const QString n = QString::number(players);
        // Text is placed by its baseline, so half of ascent minus descent is added to centre the
        // digits on 63 percent of the height: 90 and 24 put the baseline 33 below that line.
        const double baseline =
            b.top() + 0.63 * b.height() + (rt::Canvas::ascent(font, size) - rt::Canvas::descent(font, size)) / 2;
        const QColor fill = c ? rt::parse_color(c->s(option_key(QStringLiteral("number_color"))), LobbyStyle::CREAM)
                              : LobbyStyle::CREAM;
        // Painted before the fill, which then covers the inner half of the outline.
        pen.outline(font, QPointF(b.left(), baseline), n, rt::HAlign::CENTER, b.width(), size, 10,
                    darkened(l.tone, 0.6));
        pen.text(font, QPointF(b.left(), baseline), n, rt::HAlign::CENTER, b.width(), size, fill,
                 QStringLiteral("number"));
      }
    } else {
      pen.circle(centre + QPointF(0, 8), 1.13 * radius, darkened(l.tone, 0.25));
      pen.circle(centre, radius, rt::rgba(1, 1, 1, 0.2));
      Icons::draw(*this, canvas, icon_name, centre, 1.3 * radius, LobbyStyle::CREAM);
    }
  }

  // 6. The texts.
  const QColor text = UIDesign::color(l.role, QStringLiteral("text"), Qt::white);
  // Title and subtitle read the same setting; they differ in the fallback, where the subtitle is
  // slightly transparent.
  const QColor sub_text = UIDesign::color(l.role, QStringLiteral("text"), rt::rgba(1, 1, 1, 0.85));
  const QFont title_font = UIKit::title_font();
  const double room = b.width() - 2 * l.padding;
  // With a padding of 16 the title's baseline is 46 above the body's bottom and the subtitle's 20,
  // a line distance of 26.
  const QPointF title_at(b.left() + l.padding, b.bottom() - l.padding - 30);
  pen.outline(title_font, title_at, shown_text(l.title), rt::HAlign::CENTER, room, l.title_size, 3,
              darkened(l.tone, 0.6));
  pen.text(title_font, title_at, shown_text(l.title), rt::HAlign::CENTER, room, l.title_size, text,
           QStringLiteral("title"));
  QString sub = c ? c->s(option_key(QStringLiteral("subtitle")), subtitle) : subtitle;
  if (sub.isEmpty()) sub = subtitle;
  pen.text(UIKit::bold_font(), QPointF(b.left() + l.padding, b.bottom() - l.padding - 4), shown_text(sub),
           rt::HAlign::CENTER, room, 20, sub_text, QStringLiteral("subtitle"));
}

}  // namespace zbk::ui
