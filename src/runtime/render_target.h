#pragma once
// An off-screen target: its children are painted into its own image instead of
// the screen, when asked (once) or every frame. A render scale above 1 gives the
// picture that many pixels per unit (it carries the ratio), so a cached picture
// drawn at its size on a 2x or 3x screen stays sharp.
#include <QImage>
#include <QSize>

#include "runtime/node.h"

namespace zbk::rt {

class RenderTarget : public Node {
  Q_OBJECT

 public:
  enum class UpdateMode { DISABLED, ONCE, ALWAYS };
  QString kind() const override { return QStringLiteral("RenderTarget"); }

  QSize size() const { return _size; }
  void set_size(QSize s) { _size = s.expandedTo(QSize(1, 1)); }
  double render_scale() const { return _scale; }
  void set_render_scale(double s) { _scale = s > 0 ? s : 1.0; }
  UpdateMode update_mode() const { return _mode; }
  void set_update_mode(UpdateMode m) { _mode = m; }
  QColor clear_color() const { return _clear; }
  void set_clear_color(const QColor& c) { _clear = c; }
  // Paints at the end of this frame, once.
  void request_render() { _mode = _mode == UpdateMode::ALWAYS ? _mode : UpdateMode::ONCE; }
  const QImage& image() const { return _image; }

  // Internal: the tree calls this in its redraw phase.
  void _render_if_due();

 signals:
  void frame_done();

 protected:
  void enter_tree() override;

 private:
  QSize _size = QSize(256, 256);
  double _scale = 1.0;
  UpdateMode _mode = UpdateMode::ONCE;
  QColor _clear = Qt::transparent;
  QImage _image;
};

}  // namespace zbk::rt
