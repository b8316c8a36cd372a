#pragma once
// The desktop window: owns the tree, drives frames with requestUpdate, turns the
// window's events into tree input in content units, and keeps the last frame.
// It keeps the platform's input method in step with the focused text field (a
// new field resets it; a moved caret or changed text updates it, checked after
// every frame) and answers its queries. The pointer leaving clears hover; a
// lost focus lets go of held keys, buttons and touches; the app going to the
// background suspends the tree. Its close event is the lifecycle's close
// request, and every painted frame is announced (frame_drawn). While running it
// steps the tree at the display's rate only while something moves; otherwise it
// sleeps until input, a change, the next timer or the services' cadence wakes it,
// and a frame in which nothing visible changed is not painted again.
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRasterWindow>
#include <QRectF>
#include <QTimer>
#include <memory>

#include "runtime/scene_tree.h"

class QInputMethodQueryEvent;

namespace zbk::rt {

class WindowHost : public QRasterWindow {
  Q_OBJECT

 public:
  WindowHost();
  ~WindowHost() override;
  // Whose foreground state suspends the tree (the process-wide one by default).
  void set_lifecycle(AppLifecycle* lifecycle);

  SceneTree& tree() { return *_tree; }
  // Content units the design is made for: the content scale follows the window so
  // that this size fits, and the viewport takes the rest ("expand"). Empty: scale 1.
  void set_design_size(const QSizeF& s);
  double content_scale() const { return _tree->content_scale(); }
  QPointF to_content(const QPointF& window_px) const { return window_px / content_scale(); }
  void set_clear_color(const QColor& c) { _clear = c; }

  // Frames at about 60 a second while running and something moves.
  void set_running(bool on);
  bool running() const { return _running; }
  // Longest sleep of the running loop: steps that keep the per-frame services
  // ticking while nothing moves (they paint nothing unless something changed).
  static constexpr double IDLE_CADENCE = 0.25;
  // Whether the running loop steps at the display's rate now (else it sleeps).
  bool awake() const { return _pump.isActive(); }
  // One frame now: step the tree by dt seconds; draw and show it when something
  // visible changed since the last drawn frame.
  void frame(double dt);
  // Frames drawn (stepped frames that changed nothing are not).
  int frames_drawn() const { return _frames_drawn; }
  const QImage& last_frame() const { return _tree->last_frame(); }
  // What the window system shows for this window (a real capture).
  QImage grab_screen() const;

 signals:
  // A frame has been painted into the window (the player can see it).
  void frame_drawn();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  void _update_scale();
  void _key(QKeyEvent* e, bool pressed);
  void _tick();
  void _wake();
  void _sync_input_method();
  void _answer_query(QInputMethodQueryEvent* q) const;
  // What the input method was last told about the focused field.
  struct ImeState {
    LifeRef owner;  // its life line, so a freed field is never taken for a new one
    QRectF caret;
    QString text;
    int cursor = -1;
    int anchor = -1;
    bool operator==(const ImeState&) const = default;
  };
  ImeState _ime_state() const;
  ImeState _ime;
  QPointer<AppLifecycle> _lifecycle;
  std::unique_ptr<SceneTree> _tree;
  QSizeF _design;
  QColor _clear = Qt::black;
  QElapsedTimer _clock;
  QTimer _pump;   // one frame each tick while awake
  QTimer _sleep;  // the one wake-up while asleep
  bool _running = false;
  int _frames_drawn = 0;
  double _drawn_ratio = 0.0;
  QPointF _last_mouse;
};

}  // namespace zbk::rt
