#pragma once
// The dynamic match camera: during the local player's turn it frames the game
// on its own (the tapped piece, the walk, captures and other events) by
// driving the match screen's board zoom, and eases back to the whole board
// when the move is done. A pinch or pan hands the view to the player until
// the turn changes, a move ends, a piece is tapped or recenter is pressed.
//
// In the classic mode it stays in OVERVIEW and every request returns at
// once. Requests that do not fit the mode, the turn or the state are
// ignored. The per-frame smoothing is exponential with the frame time
// capped, so it does not depend on the frame rate, and once the view has
// settled nothing is written any more.
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "core/rules_engine.h"
#include "runtime/node.h"

namespace zbk {

namespace rt {
class Label;
}
class GameScreen;
class PieceView;

class MatchCameraController : public rt::Node {
  Q_OBJECT

 public:
  enum class State { OVERVIEW, PIECE_SELECTED, FOLLOW_PIECE, EVENT_FOCUS, RETURNING, MANUAL_INSPECTION };

  // A framing: the board's zoom and corner offset, and the framed bounds
  // (board pixels, margin included; empty when nothing was framed).
  struct Frame {
    double zoom = 1.0;
    QPointF offset;
    QRectF bounds;
  };

  static constexpr double ZOOM_LIMIT = 2.2;

  MatchCameraController();
  ~MatchCameraController() override;
  QString kind() const override { return QStringLiteral("MatchCameraController"); }

  // ---- Set-up ----
  // "classic" unless the configuration version is 1, the camera is enabled
  // and "camera.mode" is "dynamic".
  static QString resolve_mode(const QJsonObject& values);
  // Keeps the screen, a copy of the configuration values and the turn of the
  // shown state; the per-frame update runs in the dynamic mode only.
  void configure(GameScreen* owner_screen, const QJsonObject& values);
  bool dynamic() const { return mode == QLatin1String("dynamic"); }
  bool local_turn() const;
  // "camera.dynamic." + key from the copy.
  double f(const QString& key, double fallback) const;
  static QString state_name(State s);

  // ---- Requests from the screen ----
  void set_turn(int arm);
  void context(const MoveList& moves);
  void select_piece(int id, const MoveList& moves);
  void follow(PieceView* piece);
  void event_focus(const QList<QPointF>& points, const QString& name);
  void movement_completed();
  void manual();
  void recenter();
  void reframe();

  // ---- Framing ----
  static Frame fit(const QList<QPointF>& points, QSizeF viewport, double margin, double max_zoom);
  void focus(const QList<QPointF>& points, double zoom, State next_state, const QString& name);
  void overview();
  void opponent_overview();

  // ---- Fields ----
  QPointer<GameScreen> host;
  QString mode = QStringLiteral("classic");
  QJsonObject config;
  State camera_state = State::OVERVIEW;
  double target_zoom = 1.0;
  QPointF target_offset;
  QPointer<PieceView> tracked;
  double hold = 0.0;
  QString target_name;
  QRectF focus_bounds;
  QString _signature;
  bool _manual_logged = false;
  std::optional<MoveList> pending_context;
  int turn_arm = -1;
  int selected_piece_id = -1;
  QPointer<rt::Label> debug_label;

  // Times the zoom was written to the screen (tests check an idle camera writes nothing).
  int writes() const { return _writes; }

 protected:
  void process(double dt) override;
  void exit_tree() override;

 private:
  void _clear_marks();
  void _stop_reset();
  void _track(const QString& event) const;
  QPointF _piece_point(const PieceView* pv) const;
  void _update_label();

  int _writes = 0;
};

}  // namespace zbk
