#pragma once
// The desktop window: owns the tree, drives frames with requestUpdate, turns the
// window's events into tree input in content units, and keeps the last frame.
#include <QElapsedTimer>
#include <QImage>
#include <QRasterWindow>
#include <memory>

#include "runtime/scene_tree.h"

namespace zbk::rt {

class WindowHost : public QRasterWindow {
  Q_OBJECT

 public:
  WindowHost();
  ~WindowHost() override;

  SceneTree& tree() { return *_tree; }
  // Content units the design is made for: the content scale follows the window so
  // that this size fits, and the viewport takes the rest ("expand"). Empty: scale 1.
  void set_design_size(const QSizeF& s);
  double content_scale() const { return _tree->content_scale(); }
  QPointF to_content(const QPointF& window_px) const { return window_px / content_scale(); }
  void set_clear_color(const QColor& c) { _clear = c; }

  // Frames follow the display while running.
  void set_running(bool on);
  bool running() const { return _running; }
  // One frame now: step the tree by dt seconds, draw, and show it.
  void frame(double dt);
  const QImage& last_frame() const { return _tree->last_frame(); }
  // What the window system shows for this window (a real capture).
  QImage grab_screen() const;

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
  std::unique_ptr<SceneTree> _tree;
  QSizeF _design;
  QColor _clear = Qt::black;
  QElapsedTimer _clock;
  bool _running = false;
  bool _clock_started = false;
  QPointF _last_mouse;
};

}  // namespace zbk::rt
