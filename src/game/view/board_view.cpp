/*
 * Lays out and draws the board, maps board positions to view pixels and turns taps into cell ids.
 * Every size follows from unit, the pixels per board unit, which is recomputed on resizing.
 * Changes to the board's look go through _redraw(), while moving marks repaint only their own
 * layer. To avoid redrawing the static board, a second BoardView, the painter, draws it into an
 * offscreen target; process() asks for a new picture when the settled zoom has moved too far from
 * the cached one.
 */
#include "game/view/board_view.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "core/board_definition.h"
#include "game/view/highlight_layer.h"
#include "runtime/color.h"
#include "runtime/render_target.h"
#include "runtime/scene_tree.h"
#include "services/builtin_skins.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/visual_editor.h"

namespace zbk {

namespace {

double config_real(const char* key, double fallback) {
  const GameConfig* c = GameConfig::instance();
  return c ? c->f(QLatin1String(key), fallback) : fallback;
}

// The length of the x axis under a transform: its horizontal scale, turn or not.
double x_scale(const QTransform& t) {
  // After a quarter turn at scale 2, m11 is 0 and m12 is 2 or -2, and the result is still 2.
  return std::hypot(t.m11(), t.m12());
}

}  // namespace

BoardView::BoardView(BoardDefinition* board) : _board(board) {
  // Its picture, once at the exact place and scale, is copied at every frame
  // rather than resampled from the cache image.
  set_picture_cache(true);
  // A board passed in stays the caller's and must outlive the view; _own_board is filled only when
  // none was given.
  if (!_board) {
    _own_board = std::make_unique<BoardDefinition>();
    _board = _own_board.get();
  }
  connect(this, &rt::Control::resized, this, [this] {
    // The unit has to be updated before the redraw, since every drawn size depends on it.
    _update_unit();
    _redraw();
  });
}

BoardView::~BoardView() = default;

void BoardView::set_view_arm(int arm) {
  // The double remainder brings negative arms into 0 to 3 as well: -1 becomes 3 and 5 becomes 1.
  arm = ((arm % 4) + 4) % 4;
  if (arm == _view_arm) return;
  _view_arm = arm;
  _redraw();
}

void BoardView::set_active_arms(const QList<int>& arms) {
  if (arms == _active_arms) return;
  _active_arms = arms;
  _redraw();
}

void BoardView::set_pieces_per_player(int n) {
  if (n == _pieces_per_player) return;
  _pieces_per_player = n;
  _redraw();
}

void BoardView::set_debug_view(bool on) {
  if (on == _debug_view) return;
  _debug_view = on;
  _redraw();
}

// Lifecycle.

void BoardView::enter_tree() {
  rt::Control::enter_tree();
  // The children are made on the first entry only. Entering a tree again keeps them and does not
  // connect the signals a second time.
  if (!_tint_layer) {
    // Drawing order: tinted bases, marks, pieces, effects, all over the board.
    _tint_layer = add_child(std::make_unique<BaseTintLayer>());
    _highlight_layer = add_child(std::make_unique<HighlightLayer>(this));
    auto pieces = std::make_unique<rt::Node2D>();
    pieces->set_name(QStringLiteral("Pieces"));
    piece_layer = add_child(std::move(pieces));
    auto fx = std::make_unique<rt::Node2D>();
    fx->set_name(QStringLiteral("Fx"));
    fx_layer = add_child(std::move(fx));

    if (cache_static && !_is_painter) {
      auto target = std::make_unique<rt::RenderTarget>();
      target->set_clear_color(Qt::transparent);
      target->set_update_mode(rt::RenderTarget::UpdateMode::DISABLED);
      auto painter = std::make_unique<BoardView>(_board);
      // The flag must be set before the painter enters a tree, or its own enter_tree() could build
      // another target and painter inside it.
      painter->_is_painter = true;
      painter->set_mouse_filter(MouseFilter::IGNORE);
      _painter = target->add_child(std::move(painter));
      _target = add_child(std::move(target));
      connect(_target, &rt::RenderTarget::frame_done, this, [this] { _on_cache_frame(); });
    }
    // The painter follows no service itself; _render_cache() copies to it what it needs before
    // each picture.
    if (!_is_painter) {
      if (auto* cosmetics = CosmeticsManager::instance())
        connect(cosmetics, &CosmeticsManager::skins_changed, this, [this] { _on_asset_ready(); });
      if (auto* config = GameConfig::instance())
        connect(config, &GameConfig::config_applied, this, [this] { apply_geometry(); });
    }
  }
  set_process(!_is_painter);
  apply_geometry();
}

void BoardView::_update_unit() {
  const double side = std::min(size().width(), size().height());
  // The extra half unit leaves a quarter unit free on each side along the shorter dimension, so
  // board_rect(), with its margin of 0.2, fits inside.
  unit = side / (2.0 * BoardDefinition::EXTENT + 0.5);
}

void BoardView::apply_geometry() {
  const double w = std::clamp(config_real("ui.board.home_column_width", 2.2), 1.4, 2.8);
  // One width for the whole process: every view applies the same value and
  // lays out its own board after it.
  if (std::abs(w - BoardDefinition::MID_W) > 0.001) BoardDefinition::set_home_width(w);
  // The layout is redone even when the width is already right, because another view may have
  // changed the shared value while this board still has its old layout.
  _board->relayout();
  _update_unit();
  _redraw();
}

void BoardView::_redraw() {
  // Clearing the flag marks the coming pass as a real change of look, not one that merely shows a
  // finished cache image.
  _show_only = false;
  queue_redraw();
}

void BoardView::process(double dt) {
  if (!is_visible_in_tree()) return;
  // Marks: every frame while there are any, and once more to clear them.
  if (!camera_highlights.isEmpty()) {
    _mark_clock += dt;
    _marks_shown = true;
    if (_highlight_layer) _highlight_layer->queue_redraw();
  } else if (_marks_shown) {
    _marks_shown = false;
    if (_highlight_layer) _highlight_layer->queue_redraw();
  }
  // The cache follows a settled zoom only: 0.2 s still and more than 8 % off.
  if (!_target) return;
  const double z = _on_screen_scale();
  if (std::abs(z - _last_scale) > 0.001) {
    _last_scale = z;
    // Any visible change of scale restarts the wait, so no new picture is asked for in the middle
    // of a zoom.
    _still = 0.0;
  } else {
    _still += dt;
  }
  // With a cached scale of 2.0, a target of 2.1 is 5 % off and keeps the picture, while 2.2 is 10
  // % off and replaces it. The lower limit on the divisor avoids dividing by zero.
  if (_still > 0.2 && _cache_ready && std::abs(_cache_target_k() - _cache_k) / std::max(_cache_k, 0.001) > 0.08) {
    // The large negative value stops this branch from asking again on every following frame while
    // the new picture is being made. The next change of scale sets the count back to 0.
    _still = -1000.0;
    _redraw();
  }
}

void BoardView::refresh_marks() {
  if (_highlight_layer) _highlight_layer->queue_redraw();
}

// Geometry.

QPointF BoardView::to_local_pos(QPointF board_pos) const {
  const QPointF centre(size().width() / 2.0, size().height() / 2.0);
  // Turning by minus the view arm brings the chosen arm to the place where arm 0 stands in an
  // unturned view.
  return centre + BoardDefinition::rotate_arm(board_pos, -_view_arm) * unit;
}

QRectF BoardView::board_rect() const {
  const double half = BoardDefinition::EXTENT * unit + 0.2 * unit;
  const QPointF c(size().width() / 2.0, size().height() / 2.0);
  return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half);
}

QRectF BoardView::cell_rect(const BoardCell& cell) {
  QPointF centre = to_local_pos(cell.position);
  QSizeF sz(cell.size.x() * unit, cell.size.y() * unit);
  // Odd view arms turn the board by a quarter, so a cell of 3 by 1 units covers 1 by 3 on screen.
  if (_view_arm % 2 == 1) sz.transpose();
  if (VisualEditor* editor = VisualEditor::instance()) {
    const QJsonObject v = editor->values(this, QStringLiteral("cell:") + cell.id);
    if (!v.isEmpty()) {
      centre += QPointF(VisualEditor::number(v, QStringLiteral("x"), 0, -4000, 4000),
                        VisualEditor::number(v, QStringLiteral("y"), 0, -4000, 4000));
      // The scale multiplies the size after any override of it: a width of 40 at scale 1.5 gives
      // 60. The cell grows about its centre, which the x and y offsets have already moved.
      const double s = VisualEditor::number(v, QStringLiteral("scale"), 1, 0.05, 8);
      sz = QSizeF(VisualEditor::number(v, QStringLiteral("width"), sz.width(), 1, 4000) * s,
                  VisualEditor::number(v, QStringLiteral("height"), sz.height(), 1, 4000) * s);
    }
  }
  return QRectF(centre.x() - sz.width() / 2, centre.y() - sz.height() / 2, sz.width(), sz.height());
}

QPointF BoardView::cell_center(const QString& id) {
  const BoardCell* c = _board->cell(id);
  // An unknown id gives the middle of the view, so callers get a usable point in every case.
  if (!c) return QPointF(size().width() / 2.0, size().height() / 2.0);
  return cell_rect(*c).center();
}

QPointF BoardView::outside_slot(int arm, int slot, int count) const {
  return to_local_pos(BoardDefinition::outside_slot(arm, slot, count));
}

QPointF BoardView::prison_slot(int arm, int slot, int count) const {
  return to_local_pos(BoardDefinition::prison_slot(arm, slot, count));
}

namespace {
double small_piece_radius() {
  // With the default factor this is 0.44 * 0.82 = 0.3608 board units.
  return config_real("ui.piece.radius_factor", 0.44) * 0.82;
}
}  // namespace

double BoardView::finish_piece_radius(int count) const {
  return unit * BoardDefinition::finish_radius(small_piece_radius(), count);
}

QPointF BoardView::finish_slot(int arm, int slot, int count) const {
  const QPointF p = to_local_pos(BoardDefinition::finish_slot(arm, slot, count, small_piece_radius()));
  // The slot is moved down by a quarter of the piece's radius: 3 pixels for a radius of 12.
  return p + QPointF(0, finish_piece_radius(count) / 4.0);
}

QString BoardView::cell_at(QPointF local_pos) {
  for (const BoardCell& c : _board->cells()) {
    if (c.type == BoardCell::HOME) continue;
    // Each cell is widened by one pixel on every side, so a tap on the thin line between two cells
    // still hits one; the first in board order wins. Using cell_rect() makes moved or resized
    // cells respond where they are drawn.
    if (cell_rect(c).adjusted(-1, -1, 1, 1).contains(local_pos)) return c.id;
  }
  return QString();
}

void BoardView::set_prison_counts(const QMap<int, int>& counts) {
  bool changed = false;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
    // The key indexes a fixed array, so arms outside 0 to 3 are skipped. Arms missing from the map
    // keep their last count.
    if (it.key() < 0 || it.key() > 3) continue;
    int& stored = _prison_counts[static_cast<size_t>(it.key())];
    if (stored == it.value()) continue;
    stored = it.value();
    changed = true;
  }
  if (changed) _redraw();
}

// Taps.

void BoardView::gui_input(rt::InputEvent& event) {
  if (event.kind != rt::InputKind::MOUSE_BUTTON || event.button != Qt::LeftButton) return;
  if (event.pressed) {
    _pressed = true;
    event.accept();
    return;
  }
  // A release without a press seen here belongs to something else and is left unaccepted.
  if (!_pressed) return;
  _pressed = false;
  event.accept();
  // A press a scroller took, or one the window let go of, is no tap.
  if (event.canceled) return;
  // The signal is sent even when no cell was hit; the id is then empty and the position tells
  // where the tap fell.
  emit cell_tapped(cell_at(event.position), event.position);
}

// Skin.

const skins::BoardSkin& BoardView::skin_record() const {
  const QString preview = get_meta(QStringLiteral("skin_preview")).toString();
  CosmeticsManager* cosmetics = CosmeticsManager::instance();
  if (!cosmetics) return skins::classic_board();
  // A skin named in the "skin_preview" meta replaces the current one for this view only.
  return preview.isEmpty() ? cosmetics->board_record() : cosmetics->board_record(preview, false);
}

BoardSkin BoardView::drawn_skin() const {
  // Pictures are chosen for real screen pixels: a unit of 20 shown at scale 1.5 counts as 30. The
  // lower limit keeps the size above zero when the view is scaled to nothing.
  return BoardSkin::from_skin(skin_record(), unit * std::max(_on_screen_scale(), 0.01));
}

void BoardView::_on_asset_ready() {
  const QString sig = drawn_skin().signature();
  // The service's signal may concern a skin that this board does not show, so the board is redrawn
  // only when its own signature differs.
  if (sig == _skin_signature) return;
  _skin_signature = sig;
  _redraw();
}

bool BoardView::art_overlay(const BoardSkin& skin, const QString& what) {
  const QString& say = what == QLatin1String("bases")    ? skin.overlay_bases
                       : what == QLatin1String("prison") ? skin.overlay_prison
                                                         : skin.overlay_center;
  // The skin's own ON or OFF wins; any other value leaves the choice to the configuration, which
  // is off by default.
  if (say == QLatin1String("ON")) return true;
  if (say == QLatin1String("OFF")) return false;
  const GameConfig* c = GameConfig::instance();
  return c ? c->b(QStringLiteral("ui.board.art_") + what, false) : false;
}

QColor BoardView::_arm_color(int arm) const {
  const QColor c = CosmeticsManager::color_of(arm);
  return is_active(arm) ? c : rt::mixed(c, rt::rgba(0.6, 0.6, 0.62), 0.55);
}

// The render cache.

bool BoardView::_cache_allowed() const {
  if (!_target || _debug_view || unit < MIN_UNIT) return false;
  if (const GameConfig* c = GameConfig::instance(); c && c->is_preview()) return false;
  // Keys spell the class chain down to the element: any override of a board
  // view, of anything inside one or of a cell is shown live.
  if (const VisualEditor* editor = VisualEditor::instance()) {
    const auto& styles = editor->styles();
    for (auto k = styles.keyBegin(); k != styles.keyEnd(); ++k) {
      if (k->contains(QLatin1String("BoardView")) || k->contains(QLatin1String("cell:"))) return false;
    }
  }
  return true;
}

double BoardView::_on_screen_scale() const {
  const double content = tree() ? tree()->content_scale() : 1.0;
  return std::abs(x_scale(global_transform()) * content);
}

double BoardView::_cache_target_k() const {
  // The view's own scale is divided out, so scaling this element alone does not call for a new
  // picture: 3 on screen with an own scale of 1.5 counts as 2.
  const double own = std::abs(scale().width());
  const double s = std::max(0.01, _on_screen_scale() / std::max(own, 1e-9));
  // The margin of one unit on both sides is part of the image, so it counts towards the size cap
  // too.
  const double side = std::max(size().width(), size().height()) + 2.0 * unit;
  return std::min(s * CACHE_ZOOM, CACHE_MAX_SIDE / std::max(1.0, side));
}

// The painter draws from its own fields, so whatever affects the static board must be copied here
// before the render is requested; a field left out would keep its old look in the cached picture.
void BoardView::_render_cache() {
  if (!_target || !_painter) return;
  const double k = _cache_target_k();
  const double pad = unit;
  // The ceiling of a product of reals can land a pixel past the cap.
  const auto side = [&](double extent) {
    return std::clamp(static_cast<int>(std::ceil((extent + 2.0 * pad) * k)), 1, CACHE_MAX_SIDE);
  };
  _target->set_size(QSize(side(size().width()), side(size().height())));
  _target->set_render_scale(1.0);
  _painter->set_size(size());
  // The shift leaves the margin free on all sides. With a view 400 wide, a pad of 20 and k = 2,
  // the image is (400 + 40) * 2 = 880 pixels wide and the board starts at 40.
  _painter->set_position(QPointF(pad * k, pad * k));
  _painter->set_scale(QSizeF(k, k));
  _painter->_view_arm = _view_arm;
  _painter->_active_arms = _active_arms;
  _painter->_prison_counts = _prison_counts;
  _painter->_pieces_per_player = _pieces_per_player;
  if (has_meta(QStringLiteral("skin_preview"))) {
    _painter->set_meta(QStringLiteral("skin_preview"), get_meta(QStringLiteral("skin_preview")));
  } else {
    // A preview that has ended must be removed from the painter too, or it would go on drawing
    // that skin.
    _painter->remove_meta(QStringLiteral("skin_preview"));
  }
  _painter->unit = unit;
  _painter->_redraw();
  // The scale and margin are kept with the picture they belong to; process() compares this scale
  // with the wanted one.
  _cache_k = k;
  _cache_pad = pad;
  _target->request_render();
  _render_pending = true;
}

void BoardView::_on_cache_frame() {
  _render_pending = false;
  _cache_ready = true;
  // The image changed under the one this element recorded: show the new one
  // (a pass that only shows it starts no render of its own).
  _show_only = true;
  queue_redraw();
}

}  // namespace zbk
