#include "runtime/window_host.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>

#include "runtime/control.h"

namespace zbk::rt {

WindowHost::WindowHost() : _tree(std::make_unique<SceneTree>()) {}

WindowHost::~WindowHost() {
  _tree.reset();
}

void WindowHost::set_design_size(const QSizeF& s) {
  _design = s;
  _update_scale();
}

void WindowHost::_update_scale() {
  const QSizeF px = size();
  double scale = 1.0;
  if (!_design.isEmpty() && !px.isEmpty())
    scale = std::min(px.width() / _design.width(), px.height() / _design.height());
  _tree->set_content_scale(scale);
  if (!px.isEmpty()) _tree->set_viewport_size(px / scale);
}

void WindowHost::resizeEvent(QResizeEvent*) {
  _update_scale();
  if (!_running) requestUpdate();
}

void WindowHost::set_running(bool on) {
  _running = on;
  if (on) requestUpdate();
}

void WindowHost::frame(double dt) {
  _tree->step(dt);
  _tree->set_last_frame(_tree->render_image(nullptr, _clear, devicePixelRatio()));
  update();
}

bool WindowHost::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::UpdateRequest: {
      if (_running) {
        double dt = 0.0;
        if (_clock_started) dt = std::clamp(_clock.restart() / 1000.0, 0.0, 0.25);
        if (!_clock_started) {
          _clock.start();
          _clock_started = true;
        }
        _tree->step(dt);
        _tree->set_last_frame(_tree->render_image(nullptr, _clear, devicePixelRatio()));
        requestUpdate();
      }
      return QRasterWindow::event(e);  // paints the frame
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* te = static_cast<QTouchEvent*>(e);
      for (const QEventPoint& p : te->points()) {
        const QPointF at = to_content(p.position());
        if (p.state() == QEventPoint::Pressed)
          _tree->push_input(InputEvent::touch(p.id(), at, true));
        else if (p.state() == QEventPoint::Released || e->type() == QEvent::TouchCancel) {
          InputEvent up = InputEvent::touch(p.id(), at, false);
          up.canceled = e->type() == QEvent::TouchCancel;  // the system took the touch: no tap follows
          _tree->push_input(up);
        } else if (p.state() == QEventPoint::Updated)
          _tree->push_input(InputEvent::drag(p.id(), at, to_content(p.position() - p.lastPosition())));
      }
      e->accept();
      return true;
    }
    case QEvent::InputMethod: {
      auto* im = static_cast<QInputMethodEvent*>(e);
      InputEvent ev = InputEvent::commit(im->commitString());
      ev.preedit = im->preeditString();
      ev.replace_from = im->replacementStart();
      ev.replace_length = im->replacementLength();
      _tree->push_input(ev);
      e->accept();
      return true;
    }
    case QEvent::InputMethodQuery: {
      auto* q = static_cast<QInputMethodQueryEvent*>(e);
      Control* f = _tree->focus_owner();
      const bool text = f && f->accepts_text_input();
      q->setValue(Qt::ImEnabled, text);
      if (text) {
        q->setValue(Qt::ImHints, static_cast<int>(f->input_hints()));
        const QRectF caret = f->global_transform().mapRect(f->caret_rect());
        q->setValue(Qt::ImCursorRectangle, QRectF(caret.topLeft() * content_scale(), caret.size() * content_scale()));
      }
      q->accept();
      return true;
    }
    default:
      return QRasterWindow::event(e);
  }
}

void WindowHost::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage& img = _tree->last_frame();
  if (img.isNull())
    p.fillRect(QRect(QPoint(0, 0), size()), _clear);
  else
    p.drawImage(QPoint(0, 0), img);
}

namespace {
bool from_touch(QMouseEvent* e) {
  return e->source() == Qt::MouseEventSynthesizedBySystem;
}
}  // namespace

void WindowHost::mousePressEvent(QMouseEvent* e) {
  if (from_touch(e)) return;  // touches arrive as touches; the tree makes the mouse
  InputEvent ev = InputEvent::mouse_button(to_content(e->position()), true, e->button());
  ev.modifiers = e->modifiers();
  _tree->push_input(ev);
}

void WindowHost::mouseDoubleClickEvent(QMouseEvent* e) {
  if (from_touch(e)) return;
  InputEvent ev = InputEvent::mouse_button(to_content(e->position()), true, e->button());
  ev.double_click = true;
  ev.modifiers = e->modifiers();
  _tree->push_input(ev);
}

void WindowHost::mouseReleaseEvent(QMouseEvent* e) {
  if (from_touch(e)) return;
  InputEvent ev = InputEvent::mouse_button(to_content(e->position()), false, e->button());
  ev.modifiers = e->modifiers();
  _tree->push_input(ev);
}

void WindowHost::mouseMoveEvent(QMouseEvent* e) {
  if (from_touch(e)) return;
  const QPointF at = to_content(e->position());
  InputEvent ev = InputEvent::mouse_motion(at, at - _last_mouse, e->buttons());
  ev.modifiers = e->modifiers();
  _last_mouse = at;
  _tree->push_input(ev);
}

void WindowHost::wheelEvent(QWheelEvent* e) {
  InputEvent ev = InputEvent::wheel(to_content(e->position()), QPointF(e->angleDelta()) / 120.0);
  ev.modifiers = e->modifiers();
  _tree->push_input(ev);
}

void WindowHost::_key(QKeyEvent* e, bool pressed) {
  InputEvent ev = InputEvent::key_event(e->key(), pressed, e->text(), e->modifiers());
  ev.echo = e->isAutoRepeat();
  _tree->push_input(ev);
}

void WindowHost::keyPressEvent(QKeyEvent* e) {
  _key(e, true);
}
void WindowHost::keyReleaseEvent(QKeyEvent* e) {
  _key(e, false);
}

QImage WindowHost::grab_screen() const {
  QScreen* s = screen();
  if (!s) return QImage();
  return s->grabWindow(winId()).toImage();
}

}  // namespace zbk::rt
