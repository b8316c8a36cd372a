#pragma once
// The element a match is shown on: the cross-shaped board of a board model,
// drawn in code in the equipped (or previewed) board skin, with the local
// seat's arm at the bottom. It maps board units to its own pixels, answers
// the places the match screen asks for (cells, base slots, prison seats,
// finish places), turns a tap into `cell_tapped`, and carries as children the
// tinted-base layer, the pulsing cell marks, the pieces ("Pieces") and the
// one-shot effects ("Fx").
//
// With `cache_static` the static board is drawn once into an off-screen
// target by a second, hidden board view (the painter) and shown as one image;
// it is drawn again only when the board itself changes, never because pieces,
// effects or marks move.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "game/view/base_tint_layer.h"
#include "game/view/board_skin.h"
#include "runtime/control.h"
#include "runtime/node_2d.h"

namespace zbk {

namespace rt {
class RenderTarget;
}
class BoardCell;
class BoardDefinition;
class BoardPen;
class HighlightLayer;

class BoardView : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double CACHE_ZOOM = 1.5;
  static constexpr int CACHE_MAX_SIDE = 2048;
  static constexpr double MIN_UNIT = 4.0;

  // Draws `board` (not owned; it must outlive the view), or a standard board of its own.
  explicit BoardView(BoardDefinition* board = nullptr);
  ~BoardView() override;
  QString kind() const override { return QStringLiteral("BoardView"); }

  BoardDefinition* board() const { return _board; }

  // Fields the match screen sets and reads directly.
  double unit = 30.0;            // pixels per board unit
  bool cache_static = false;     // set before the element enters the tree
  QJsonArray camera_highlights;  // CellHighlight records {"id", "color"}
  rt::Node2D* piece_layer = nullptr;
  rt::Node2D* fx_layer = nullptr;

  // What is shown; each change redraws the board.
  int view_arm() const { return _view_arm; }
  void set_view_arm(int arm);
  const QList<int>& active_arms() const { return _active_arms; }
  void set_active_arms(const QList<int>& arms);
  bool is_active(int arm) const { return _active_arms.contains(arm); }
  int pieces_per_player() const { return _pieces_per_player; }
  void set_pieces_per_player(int n);
  bool debug_view() const { return _debug_view; }
  void set_debug_view(bool on);

  // Geometry, in the element's own pixels.
  QPointF to_local_pos(QPointF board_pos) const;
  // The square the board is drawn over.
  QRectF board_rect() const;
  // A cell's rectangle, with the designer's "cell:" overrides applied.
  QRectF cell_rect(const BoardCell& cell);
  // The centre of a cell's rectangle; the element's centre for a key that names no cell.
  QPointF cell_center(const QString& id);
  QPointF outside_slot(int arm, int slot, int count) const;
  QPointF prison_slot(int arm, int slot, int count) const;
  double finish_piece_radius(int count = 4) const;
  QPointF finish_slot(int arm, int slot, int count) const;
  // The first cell in board order (finish cells left out) whose rectangle,
  // grown by a pixel, holds the point; "" when none does.
  QString cell_at(QPointF local_pos);

  // Prisoners held by each captor arm.
  const std::array<int, 4>& prison_counts() const { return _prison_counts; }
  // Stores the counts of the arms given; redraws only when one changed.
  void set_prison_counts(const QMap<int, int>& counts);

  // The marks changed: only the mark layer is redrawn.
  void refresh_marks();
  double mark_clock() const { return _mark_clock; }

  // Applies the configured home-column width, relays the board out and sizes the unit.
  void apply_geometry();
  // Redraws when the skin to draw (or one of its pictures) changed.
  void _on_asset_ready();

  // The board skin record drawn: the one under "skin_preview", else the equipped one.
  const skins::BoardSkin& skin_record() const;
  // The skin as the next draw pass takes it, its pictures at the size drawn.
  BoardSkin drawn_skin() const;

  // An art or floor board draws the procedural `what` ("bases", "prison",
  // "center") when its skin says "ON", or, unless it says "OFF", when the
  // configuration's "ui.board.art_<what>" does.
  static bool art_overlay(const BoardSkin& skin, const QString& what);

  // Tinted bases of the last draw pass, for the tinted-base layer.
  const std::vector<TintedBase>& tinted_bases() const { return _tinted; }
  BaseTintLayer* tint_layer() const { return _tint_layer; }
  HighlightLayer* highlight_layer() const { return _highlight_layer; }

  // The render cache.
  bool _cache_allowed() const;
  double _cache_target_k() const;
  void _render_cache();
  bool cache_ready() const { return _cache_ready; }
  // The off-screen target and its painter (null without the cache).
  rt::RenderTarget* cache_target() const { return _target; }
  BoardView* cache_painter() const { return _painter; }
  double cache_scale() const { return _cache_k; }

 signals:
  void cell_tapped(const QString& cell_id, QPointF local_pos);

 protected:
  void enter_tree() override;
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;
  void gui_input(rt::InputEvent& event) override;
  void pointer_cancel() override { _pressed = false; }

 private:
  // A change of the board itself: the next draw pass draws (or renders) it anew.
  void _redraw();
  void _update_unit();
  void _on_cache_frame();
  double _on_screen_scale() const;
  QColor _arm_color(int arm) const;

  // The draw pass (board_view_draw.cpp).
  struct Pass;
  void _draw_board(BoardPen& pen);
  void _draw_procedural(Pass& p);
  void _draw_floor(Pass& p);
  void _draw_art(Pass& p);
  void _draw_raised_body(Pass& p);
  void _draw_flat_body(Pass& p);
  void _fill_cell(Pass& p, const QRectF& r, const QColor& fill);
  void _draw_track_cell(Pass& p, const BoardCell& cell);
  void _draw_home_cell(Pass& p, const BoardCell& cell);
  void _draw_cell_text_only(Pass& p, const BoardCell& cell);
  void _draw_cell_text(Pass& p, const QRectF& r, const QString& text, int size, const QColor& color, bool upright,
                       bool shadow);
  void _draw_entry_arrow(Pass& p, int arm);
  void _draw_base(Pass& p, int arm, int form);
  void _draw_prison_seats(Pass& p, int arm);
  void _draw_centre(Pass& p);
  void _draw_debug(Pass& p);

  BoardDefinition* _board;
  std::unique_ptr<BoardDefinition> _own_board;
  int _view_arm = 0;
  QList<int> _active_arms{0, 1, 2, 3};
  bool _debug_view = false;
  int _pieces_per_player = 4;
  std::array<int, 4> _prison_counts{0, 0, 0, 0};

  BaseTintLayer* _tint_layer = nullptr;
  HighlightLayer* _highlight_layer = nullptr;
  std::vector<TintedBase> _tinted;

  double _mark_clock = 0.0;
  bool _marks_shown = true;
  QString _skin_signature;
  bool _pressed = false;

  // The render cache.
  bool _is_painter = false;
  rt::RenderTarget* _target = nullptr;
  BoardView* _painter = nullptr;
  bool _cache_ready = false;
  bool _render_pending = false;
  bool _show_only = false;  // the next pass only shows the image just rendered
  double _cache_k = 1.0;
  double _cache_pad = 0.0;
  double _last_scale = -1.0;
  double _still = 0.0;
};

}  // namespace zbk
