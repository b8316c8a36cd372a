// The match screen's layout: a portrait column for phones held upright and a
// board-left, HUD-right arrangement for wide screens, both computed from the
// screen's size, then tuned per device profile by the configuration's
// "layout.<profile>.<element>.<property>" overrides. The layout also tells
// the seat cards and the tray how large their avatars, dice and roll box may
// be, through metadata keys they read when they draw.
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "runtime/box_container.h"
#include "runtime/check_box.h"
#include "runtime/label.h"
#include "services/game_config.h"
#include "services/safe_area.h"
#include "kit/icon_button.h"
#include "kit/ui_design.h"

namespace zbk {

const QStringList GameScreen::LAYOUT_ELEMENTS = {
    QStringLiteral("TOP_BAR"),        QStringLiteral("OPPONENT_CARDS"), QStringLiteral("BOARD"),
    QStringLiteral("STATUS_LABEL"),   QStringLiteral("MY_CARD"),        QStringLiteral("AUTO_CHECK"),
    QStringLiteral("DICE_CONTAINER"), QStringLiteral("ROLL_BUTTON"),    QStringLiteral("BANNER"),
};

const QList<QPair<QString, double>> GameScreen::LAYOUT_DEFAULTS = {
    {QStringLiteral("x"), 0.0},        {QStringLiteral("y"), 0.0},          {QStringLiteral("width"), 100.0},
    {QStringLiteral("height"), 100.0}, {QStringLiteral("scale"), 1.0},      {QStringLiteral("rotation"), 0.0},
    {QStringLiteral("opacity"), 1.0},  {QStringLiteral("font_scale"), 1.0},
};

namespace {

const QString TOP_BAR = QStringLiteral("TOP_BAR");
const QString OPPONENT_CARDS = QStringLiteral("OPPONENT_CARDS");
const QString BOARD = QStringLiteral("BOARD");
const QString STATUS_LABEL = QStringLiteral("STATUS_LABEL");
const QString MY_CARD = QStringLiteral("MY_CARD");
const QString AUTO_CHECK = QStringLiteral("AUTO_CHECK");
const QString DICE_CONTAINER = QStringLiteral("DICE_CONTAINER");
const QString ROLL_BUTTON = QStringLiteral("ROLL_BUTTON");
const QString BANNER = QStringLiteral("BANNER");

constexpr double LANDSCAPE_RATIO = 1.05;
constexpr int MAX_PASSES = 8;
constexpr double GAP = 12.0;
constexpr double BAR_H = 64.0;
constexpr double OWN_CHAT_PX = 56.0;
constexpr double OPPONENT_DICE_PX = 56.0;

bool landscape(double w, double h) {
  return w > LANDSCAPE_RATIO * h;
}

// A whole font size, never below 1.
int font_size(double v) {
  return std::max(1, static_cast<int>(std::floor(v)));
}

// A screen y below a card's top, in the card's own unscaled coordinates: the
// card scales by `s` about its centre, so the centre line is where both agree.
double card_local(double offset, double extent, double s) {
  return (offset - extent / 2) / s + extent / 2;
}

}  // namespace

QString GameScreen::profile_for(double w, double h) {
  if (w <= 0 || landscape(w, h)) return QStringLiteral("TABLET");
  const double r = h / w;
  if (r < 1.45) return QStringLiteral("TABLET");
  if (r < 1.9) return QStringLiteral("PHONE_SMALL");
  if (r < 2.15) return QStringLiteral("PHONE_NORMAL");
  return QStringLiteral("PHONE_LARGE");
}

int GameScreen::_relative_seat(int arm) const {
  return ((arm - _seat_arm_shown()) % 4 + 4) % 4;
}

// ---- Overrides ----

void GameScreen::_load_layout_mods() {
  _layout_mod.clear();
  const GameConfig* cfg = config();
  for (const QString& element : LAYOUT_ELEMENTS) {
    QHash<QString, double>& props = _layout_mod[element];
    for (const auto& [prop, fallback] : LAYOUT_DEFAULTS) {
      double v = fallback;
      const QString key = QStringLiteral("layout.%1.%2.%3").arg(layout_profile, element, prop);
      // A key the schema does not declare is not a tunable of that element.
      if (cfg && cfg->schema().has(key)) {
        v = cfg->layout(layout_profile, element, prop, fallback);
        const QJsonObject field = cfg->schema().field(key);
        if (!std::isfinite(v)) v = fallback;
        // An unchecked set (the live preview) could carry anything: keep to the schema's limits.
        if (field.contains(QLatin1String("min"))) v = std::max(v, field.value(QLatin1String("min")).toDouble());
        if (field.contains(QLatin1String("max"))) v = std::min(v, field.value(QLatin1String("max")).toDouble());
      }
      props.insert(prop, v);
    }
  }
}

double GameScreen::_mod(const QString& element, const QString& prop) const {
  const auto el = _layout_mod.constFind(element);
  if (el != _layout_mod.constEnd()) {
    const auto it = el->constFind(prop);
    if (it != el->constEnd()) return *it;
  }
  for (const auto& [name, fallback] : LAYOUT_DEFAULTS)
    if (name == prop) return fallback;
  return 0.0;
}

QRectF GameScreen::_mod_rect(const QString& element, QPointF position, QSizeF size) const {
  const QSizeF sized(size.width() * _mod(element, QStringLiteral("width")) / 100,
                     size.height() * _mod(element, QStringLiteral("height")) / 100);
  // Resized about the computed centre, then shifted by shares of the screen.
  const QPointF shift(_mod(element, QStringLiteral("x")) / 100 * this->size().width(),
                      _mod(element, QStringLiteral("y")) / 100 * this->size().height());
  const QPointF at = position - QPointF(sized.width() - size.width(), sized.height() - size.height()) / 2 + shift;
  return QRectF(at, sized);
}

void GameScreen::_place(rt::Control* view, const QString& element, QPointF position, QSizeF size) {
  const QRectF r = _mod_rect(element, position, size);
  if (auto* card = dynamic_cast<PlayerCard*>(view); card && element == OPPONENT_CARDS) {
    opponent_rects.insert(_relative_seat(card->arm), r);
  } else if (view != choice_bar) {  // the status label stands for its element
    layout_rects.insert(element, r);
  }
  if (!view) return;
  view->set_position(r.topLeft());
  view->set_size(r.size());
}

// ---- The full layout ----

void GameScreen::_layout() {
  if (!top_bar) return;
  const double w = size().width();
  const double h = size().height();
  if (w <= 0 || h <= 0) return;
  layout_profile = profile_for(w, h);
  _load_layout_mods();
  layout_rects.clear();
  opponent_rects.clear();
  // Landscape card heights follow the own avatar, which follows the own
  // card's size: a few passes let both settle.
  layout_passes = 0;
  while (layout_passes < MAX_PASSES) {
    layout_passes += 1;
    if (landscape(w, h)) {
      _layout_landscape(w, h);
    } else {
      _layout_portrait(w, h);
    }
    const double r = _apply_card_sizes();
    if (std::abs(r - _my_avatar_r) < 1) break;
    _my_avatar_r = _my_avatar_r <= 0 ? r : (_my_avatar_r + r) / 2;
  }
  _my_avatar_r = _apply_card_sizes();
  _apply_card_sizes();
  _apply_layout_visuals();
  _reframe_camera();
  // The board may have changed size: the pieces go to their new places at once.
  if (state) _sync(*state, false);
}

// ---- Portrait ----

void GameScreen::_layout_portrait(double w, double h) {
  GameConfig* cfg = config();
  const auto num = [cfg](const char* key, double fallback) {
    return cfg ? cfg->f(QString::fromLatin1(key), fallback) : fallback;
  };
  // 1-2. Margin and top.
  const double m =
      std::max(num("layout.portrait.margin", 12), ui::UIDesign::safe_padding(ui::UIDesign::stage_for(this), 12));
  const double top = 14 + std::max(num("layout.portrait.top_inset", 44), _safe_top());
  // 3. Top bar.
  _place(top_bar, TOP_BAR, QPointF(m, top), QSizeF(w - 2 * m, BAR_H));
  // 4. The board as wide as the screen, centred on its height.
  const double board_top = (h - w) / 2;
  _place_board(QPointF(0, board_top), w);
  // 5. Avatar limit for every card.
  const double avatar_limit = std::clamp((h - w - 300) / 4, 28.0, 54.0);
  for (PlayerCard* c : cards) c->set_meta(QStringLiteral("avatar_limit"), avatar_limit);
  // 6. Card size.
  const double card_w = std::clamp((w - 2 * m) * 0.29, 150.0, 220.0);
  const double card_h = std::min(2 * avatar_limit + 90, std::max(120.0, board_top - top - 76));
  // 7. The HUD band under the board.
  const double hud_top = board_top + w + GAP;
  const double hud_h = std::max(220.0, std::min(300.0, h - m - hud_top - 66));
  // 8. The other seats: 1 top left, 2 top right, 3 bottom right.
  PlayerCard* own = cards.value(_seat_arm_shown());
  for (PlayerCard* c : cards) {
    if (c == own) continue;
    const int rel = _relative_seat(c->arm);
    c->vertical = true;
    c->align_right = false;
    const double x = rel == 1 ? m : w - m - card_w;
    const double y = rel == 3 ? hud_top : board_top - GAP - card_h;
    _place(c, OPPONENT_CARDS, QPointF(x, y), QSizeF(card_w, card_h));
  }
  // 9. Own card, bottom left.
  if (own) {
    own->vertical = true;
    _place(own, MY_CARD, QPointF(m, hud_top), QSizeF(card_w, hud_h - 44));
  }
  // 10. Automatic play under it.
  _place(auto_check, AUTO_CHECK, QPointF(m, hud_top + hud_h - 44), QSizeF(card_w, 44));
  // 11-13. The middle column: tray over the roll button.
  const double mid_x = m + card_w + GAP;
  const double mid_w = std::max(120.0, w - 2 * mid_x);
  _place(tray, DICE_CONTAINER, QPointF(mid_x, hud_top), QSizeF(mid_w, hud_h - 66));
  _place(roll_btn, ROLL_BUTTON, QPointF(mid_x, hud_top + hud_h - 60), QSizeF(mid_w, 60));
  // 14. A hot-seat turn of an upper seat takes the tray up between the upper cards.
  _place_hotseat_tray(std::max(top + BAR_H + GAP, board_top - GAP - card_h), board_top - GAP, mid_x, mid_w);
  // 15. Status line and choice bar under the HUD.
  _place(status_label, STATUS_LABEL, QPointF(m, hud_top + hud_h + GAP), QSizeF(w - 2 * m, 44));
  _place(choice_bar, STATUS_LABEL, QPointF(m, hud_top + hud_h + GAP), QSizeF(w - 2 * m, 54));
  // 16. Banner above the upper cards, or across the board's middle when that
  // would climb into the top bar.
  double banner_y = board_top - GAP - card_h - 66;
  if (banner_y < top + 76) banner_y = board_top + w / 2 - 27;
  _place(banner, BANNER, QPointF(m, banner_y), QSizeF(w - 2 * m, 54));
  banner->set_pivot_offset(QPointF(banner->size().width() / 2, banner->size().height() / 2));
}

// ---- Landscape ----

void GameScreen::_layout_landscape(double w, double h) {
  // 1. No avatar limits; margin and top.
  for (PlayerCard* c : cards) c->remove_meta(QStringLiteral("avatar_limit"));
  const double m = ui::UIDesign::safe_padding(ui::UIDesign::stage_for(this), 16);
  const double top = 14;
  // 2. Top bar.
  _place(top_bar, TOP_BAR, QPointF(m, top), QSizeF(w - 2 * m, BAR_H));
  // 3. The board centred in the left 60 %.
  const double y0 = top + BAR_H + GAP;
  const double side = std::clamp(std::min(h - y0 - m, 0.6 * w), 300.0, 2000.0);
  _place_board(QPointF(m + std::max(0.0, (0.6 * w - side) / 2), y0), side);
  // 4. The right column starts past the board as placed, so a board scaled
  // up by its override never runs under the column.
  const QRectF board = layout_rects.value(BOARD);
  const double x0 = board.right() + 28;
  const double cw = w - x0 - m;
  const double card_w = std::min(cw, 640.0);
  // 5. The other seats stacked from the board's top, in seat order.
  PlayerCard* own = cards.value(_seat_arm_shown());
  double y = y0;
  for (int rel = 1; rel <= 3; ++rel) {
    for (PlayerCard* c : cards) {
      if (c == own || _relative_seat(c->arm) != rel) continue;
      c->align_right = false;
      c->vertical = false;
      const double ch = std::max(96.0, 2 * _my_avatar_r + 8);
      _place(c, OPPONENT_CARDS, QPointF(x0, y), QSizeF(card_w, ch));
      y += ch + 12;
    }
  }
  // 6-8. Status line and choice bar over the HUD at the column's foot.
  const double hud_h = std::clamp(0.3 * h, 220.0, 320.0);
  const double hud_top = h - m - hud_h;
  _place(status_label, STATUS_LABEL, QPointF(x0, hud_top - 56), QSizeF(cw, 48));
  _place(choice_bar, STATUS_LABEL, QPointF(x0, hud_top - 60), QSizeF(cw, 54));
  _place_hud(QPointF(x0, hud_top), cw, hud_h);
}

// ---- Pieces of both ----

void GameScreen::_place_board(QPointF position, double side) {
  // 1. The board scales about its centre, within bounds that keep it clear of the HUD.
  const double k = std::clamp(_mod(BOARD, QStringLiteral("scale")), 0.7, 1.15);
  position += QPointF(side * (1 - k) / 2, side * (1 - k) / 2);
  position += QPointF(_mod(BOARD, QStringLiteral("x")) / 100 * size().width(),
                      _mod(BOARD, QStringLiteral("y")) / 100 * size().height());
  side *= k;
  // 2. Holder and board.
  layout_rects.insert(BOARD, QRectF(position, QSizeF(side, side)));
  board_clip->set_position(position);
  board_clip->set_size(QSizeF(side, side));
  board_view->set_size(QSizeF(side, side));
  _apply_zoom();
  // 3. Banner just above the board, or across its middle in landscape.
  if (landscape(size().width(), size().height())) {
    _place(banner, BANNER, QPointF(position.x(), position.y() + side / 2 - 50), QSizeF(side, 100));
  } else {
    _place(banner, BANNER, QPointF(position.x(), position.y() - 66), QSizeF(side, 54));
  }
  banner->set_pivot_offset(QPointF(banner->size().width() / 2, banner->size().height() / 2));
}

void GameScreen::_place_hud(QPointF position, double width, double height) {
  GameConfig* cfg = config();
  const auto num = [cfg](const char* key, double fallback) {
    return cfg ? cfg->f(QString::fromLatin1(key), fallback) : fallback;
  };
  // 1. Widths; a hidden roll button lets the tray reach the column's edge.
  const double own_w = std::clamp(width * num("layout.portrait.my_card_frac", 0.25), 150.0, 240.0);
  const double button_w =
      roll_btn->is_visible() ? std::clamp(width * num("layout.portrait.roll_button_frac", 0.25), 150.0, 260.0) : -10.0;
  // 2. Own card over the automatic-play box.
  if (PlayerCard* own = cards.value(_seat_arm_shown())) {
    own->vertical = true;
    _place(own, MY_CARD, position, QSizeF(own_w, height - 44));
  }
  _place(auto_check, AUTO_CHECK, QPointF(position.x(), position.y() + height - 44), QSizeF(own_w, 44));
  // 3. Tray.
  _place(tray, DICE_CONTAINER, QPointF(position.x() + own_w + 10, position.y()),
         QSizeF(width - own_w - button_w - 20, height - 6));
  // 4. Roll button, centred on the HUD's height.
  const double button_h = std::min(num("layout.portrait.roll_button_max_h", 130), height - 30);
  _place(roll_btn, ROLL_BUTTON, QPointF(position.x() + width - button_w, position.y() + (height - button_h) / 2),
         QSizeF(button_w, button_h));
}

void GameScreen::_place_hotseat_tray(double top, double bottom, double middle_x, double middle_w) {
  // 1. Nothing of a previous turn stays.
  tray->remove_meta(QStringLiteral("box_right"));
  tray->remove_meta(QStringLiteral("chips_side"));
  // 2-3. Only while another player of this device has the turn.
  if (seat_arm >= 0 && local_arm != seat_arm) {
    const int rel = _relative_seat(local_arm);
    if (rel == 2 || rel == 3) tray->set_meta(QStringLiteral("box_right"), true);
    if (rel == 1 || rel == 2) {
      tray->set_meta(QStringLiteral("chips_side"), true);
      _place(tray, DICE_CONTAINER, QPointF(middle_x, top), QSizeF(middle_w, std::max(90.0, bottom - top)));
    }
  }
  // 4. The tray follows its keys at once, removed ones included.
  tray->_layout_idle();
  tray->queue_redraw();
}

double GameScreen::_safe_top() const {
  const SafeArea& area = SafeArea::instance();
  const QSize window = area.window_size();
  if (!area.mobile() || window.height() <= 0) return 0.0;
  return std::max(0, area.safe_rect().top()) * size().height() / window.height();
}

// ---- Cards and visuals ----

double GameScreen::_apply_card_sizes() {
  const double w = size().width();
  const double h = size().height();
  const bool wide = landscape(w, h);
  const QString roll_box = QStringLiteral("roll_box_height");
  // 1. The own card, and the tray's roll box down to its chat buttons.
  double r = _my_avatar_r;
  PlayerCard* own = cards.value(_seat_arm_shown());
  if (own) {
    own->chat_btn_px = OWN_CHAT_PX;
    r = own->avatar_radius();
  }
  if (own && !wide) {
    const double box_h =
        tray->has_meta(QStringLiteral("chips_side"))
            ? tray->size().height()
            : own->position().y() + own->chat_button_rect(QStringLiteral("emoji")).bottom() - tray->position().y();
    tray->set_meta(roll_box, box_h);
  } else {
    tray->remove_meta(roll_box);
  }
  // 2. The others, drawn at the player's size once their own scale applies.
  const double opp_scale = std::max(0.1, _mod(OPPONENT_CARDS, QStringLiteral("scale")));
  const double k = _mod(MY_CARD, QStringLiteral("scale")) / opp_scale;
  const double dice_px = OPPONENT_DICE_PX * _mod(DICE_CONTAINER, QStringLiteral("scale")) / opp_scale;
  for (PlayerCard* c : cards) {
    if (c == own) continue;
    const int rel = _relative_seat(c->arm);
    c->avatar_r = r > 0 ? r * k : -1.0;
    c->dice_px = dice_px;
    const QPointF at = c->position();
    const QSizeF sz = c->size();
    const double floor_y = (rel == 1 || rel == 2) ? board_clip->position().y() - 2 : h - 16;
    c->set_meta(QStringLiteral("dice_pool_bottom"), card_local(floor_y - at.y(), sz.height(), opp_scale));
    if (!wide && (rel == 1 || rel == 2)) {
      // An upper card spreads its dice over its half of the screen.
      const double left = rel == 1 ? 12 : w / 2 + 12;
      c->set_meta(QStringLiteral("upper_dice_width"), (w / 2 - 24) / opp_scale);
      c->set_meta(QStringLiteral("upper_dice_left"), card_local(left - at.x(), sz.width(), opp_scale));
    } else {
      c->remove_meta(QStringLiteral("upper_dice_width"));
      c->remove_meta(QStringLiteral("upper_dice_left"));
    }
    c->queue_redraw();
  }
  return r;
}

void GameScreen::_apply_layout_visuals() {
  // 1. Scale, turn and fade about each view's centre.
  const auto visual = [this](rt::Control* v, const QString& element) {
    if (!v) return;
    const double s = _mod(element, QStringLiteral("scale"));
    v->set_pivot_offset(QPointF(v->size().width() / 2, v->size().height() / 2));
    v->set_scale(QSizeF(s, s));
    v->set_rotation(qDegreesToRadians(_mod(element, QStringLiteral("rotation"))));
    QColor mod = v->modulate();
    mod.setAlphaF(static_cast<float>(std::clamp(_mod(element, QStringLiteral("opacity")), 0.0, 1.0)));
    v->set_modulate(mod);
  };
  visual(top_bar, TOP_BAR);
  visual(status_label, STATUS_LABEL);
  visual(choice_bar, STATUS_LABEL);
  visual(auto_check, AUTO_CHECK);
  visual(tray, DICE_CONTAINER);
  visual(roll_btn, ROLL_BUTTON);
  PlayerCard* own = cards.value(_seat_arm_shown());
  for (PlayerCard* c : cards) visual(c, c == own ? MY_CARD : OPPONENT_CARDS);
  // 2. Font sizes.
  GameConfig* cfg = config();
  const auto integer = [cfg](const char* key, int fallback) {
    return cfg ? cfg->i(QString::fromLatin1(key), fallback) : fallback;
  };
  const QString fs = QStringLiteral("font_scale");
  const QString font_size_key = QStringLiteral("font_size");
  status_label->add_theme_font_size_override(font_size_key,
                                             font_size(integer("ui.text.status_font", 30) * _mod(STATUS_LABEL, fs)));
  auto_check->add_theme_font_size_override(font_size_key, font_size(20 * _mod(AUTO_CHECK, fs)));
  roll_btn->set_base_font_size(font_size(40 * _mod(ROLL_BUTTON, fs)));
  const int banner_font = integer("ui.text.banner_font", 64);
  // In portrait the banner refits its text each time it shows, from at most 32.
  const double banner_base = landscape(size().width(), size().height()) ? banner_font : std::min(32, banner_font);
  banner->add_theme_font_size_override(font_size_key, font_size(banner_base * _mod(BANNER, fs)));
  // 3. The shown banner's scale.
  _banner_scale = _mod(BANNER, QStringLiteral("scale"));
}

}  // namespace zbk
