/*
 * Runs a scene tree inside a raster window, rendering into an image and letting the paint event
 * only copy it. Two timers share _tick: _pump repeats while there is movement, and the one-shot
 * _sleep covers idle stretches; at most one of them is active. _tick measures the elapsed time and
 * calls frame(), which steps the tree, redraws if needed and then brings the input method up to
 * date. Window events become InputEvents pushed into the tree, with positions divided by the
 * content scale from _update_scale. A request from the tree reaches _wake and ends the sleep
 * early.
 */
#include "runtime/window_host.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "runtime/app_lifecycle.h"
#include "runtime/control.h"

namespace zbk::rt {

namespace {
// A steady pump rather than update requests: not every display server delivers
// those (a bare X server sends none after the first frames).
constexpr int FRAME_MS = 16;
}  // namespace

WindowHost::WindowHost() : _tree(std::make_unique<SceneTree>()) {
  set_lifecycle(&AppLifecycle::instance());
  _pump.setTimerType(Qt::PreciseTimer);
  _pump.setInterval(FRAME_MS);
  connect(&_pump, &QTimer::timeout, this, &WindowHost::_tick);
  _sleep.setSingleShot(true);
  _sleep.setTimerType(Qt::PreciseTimer);
  connect(&_sleep, &QTimer::timeout, this, &WindowHost::_tick);
  connect(_tree.get(), &SceneTree::frame_requested, this, &WindowHost::_wake);
}

WindowHost::~WindowHost() {
  // Destroyed here rather than with the other members: the timers are declared after _tree and
  // would be gone first, while a frame_requested emitted during teardown could still end in _wake,
  // which uses them.
  _tree.reset();
}

void WindowHost::set_lifecycle(AppLifecycle* lifecycle) {
  if (_lifecycle) disconnect(_lifecycle, nullptr, this, nullptr);
  _lifecycle = lifecycle;
  if (!lifecycle) {
    _tree->set_suspended(false);
    return;
  }
  // The signal reports only later changes, so the present state is applied by hand first.
  _tree->set_suspended(lifecycle->in_background());
  connect(lifecycle, &AppLifecycle::state_changed, this,
          [this] { _tree->set_suspended(_lifecycle && _lifecycle->in_background()); });
}

void WindowHost::set_design_size(const QSizeF& s) {
  _design = s;
  _update_scale();
}

void WindowHost::_update_scale() {
  const QSizeF px = size();
  double scale = 1.0;
  // The smaller ratio makes the whole design fit, and the other axis gets extra content units. A
  // 1280x720 design in a 1920x1200 window gives min(1.5, 1.67) = 1.5 and a viewport of 1280x800.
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
  if (on == _running) return;
  _running = on;
  _sleep.stop();
  if (on) {
    // Restarted so that the time spent stopped does not count in the first step.
    _clock.start();
    _pump.start();
  } else {
    _pump.stop();
  }
}

void WindowHost::_wake() {
  // While the pump is active the request is dropped, and _tick asks the tree itself through
  // wants_frame whether to go on. The clock is left running, so the first step after a sleep
  // covers the time slept.
  if (!_running || _pump.isActive()) return;
  _sleep.stop();
  _pump.start();
}

void WindowHost::_tick() {
  // Never more than a cadence slept, so the real time is passed on whole.
  const double dt = std::clamp(_clock.restart() / 1000.0, 0.0, 0.25);
  frame(dt);
  // The step may have called set_running(false); arming a timer after that would restart a stopped
  // loop.
  if (!_running) return;
  if (_tree->wants_frame()) {
    if (!_pump.isActive()) _pump.start();
    return;
  }
  _pump.stop();
  const double timer = _tree->next_timer_in();
  // A negative value is taken as no timer pending, which gives the full 0.25 s.
  const double wait = timer < 0 ? IDLE_CADENCE : std::min(timer, IDLE_CADENCE);
  // Rounded up so the wake-up does not come before the timer is due: 0.0421 s sleeps 43 ms, where
  // truncation would give 42. The floor of 1 ms keeps a timer already due from becoming a
  // zero-length sleep.
  _sleep.start(std::max(1, static_cast<int>(std::ceil(wait * 1000.0))));
}

void WindowHost::frame(double dt) {
  _tree->step(dt);
  const double ratio = devicePixelRatio();
  const bool changed = _tree->paint_changed() || !_tree->paint_savings();
  // Painting is skipped only if the tree has paint savings on and reports no change. The ratio
  // test redraws for a window moved to a screen of another density, and _drawn_ratio starts at 0,
  // so the first frame is drawn.
  if (changed || ratio != _drawn_ratio || _tree->last_frame().isNull()) {
    _tree->set_last_frame(_tree->render_image(nullptr, _clear, ratio));
    _drawn_ratio = ratio;
    ++_frames_drawn;
    update();
  }
  _sync_input_method();
}

WindowHost::ImeState WindowHost::_ime_state() const {
  ImeState s;
  Control* f = _tree->focus_owner();
  if (!f || !f->accepts_text_input()) return s;
  s.owner = f->life();
  s.caret = f->global_transform().mapRect(f->input_method_query(Qt::ImCursorRectangle).toRectF());
  s.text = f->input_method_query(Qt::ImSurroundingText).toString();
  s.cursor = f->input_method_query(Qt::ImCursorPosition).toInt();
  s.anchor = f->input_method_query(Qt::ImAnchorPosition).toInt();
  return s;
}

void WindowHost::_sync_input_method() {
  const ImeState now = _ime_state();
  if (now == _ime) return;
  QInputMethod* im = QGuiApplication::inputMethod();
  if (now.owner != _ime.owner) {
    // Another field (or none): whatever was being composed went with the old one.
    im->reset();
    im->update(Qt::ImQueryAll);
  } else {
    // Same field: without a reset the composition in progress survives, and only the input-related
    // values are asked for again.
    im->update(Qt::ImQueryInput);
  }
  _ime = now;
}

void WindowHost::_answer_query(QInputMethodQueryEvent* q) const {
  Control* f = _tree->focus_owner();
  const bool text = f && f->accepts_text_input();
  // Goes through the requested bits one by one. ImQueryAll has every bit set, so the comparison
  // alone would not end the loop; shifting the top bit out leaves 0, which does.
  for (unsigned bit = 1; bit != 0 && bit <= static_cast<unsigned>(Qt::ImQueryAll); bit <<= 1) {
    const auto query = static_cast<Qt::InputMethodQuery>(bit);
    if (!(q->queries() & query)) continue;
    if (query == Qt::ImEnabled) {
      q->setValue(query, text);
      continue;
    }
    if (!text) continue;
    QVariant v = f->input_method_query(query);
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
      // Local to the field, then window pixels.
      const QRectF r = f->global_transform().mapRect(v.toRectF());
      // At scale 1.5 a rectangle at (100, 40) sized 2x20 becomes (150, 60) sized 3x30.
      v = QRectF(r.topLeft() * content_scale(), r.size() * content_scale());
    }
    if (v.isValid()) q->setValue(query, v);
  }
}

bool WindowHost::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* te = static_cast<QTouchEvent*>(e);
      for (const QEventPoint& p : te->points()) {
        const QPointF at = to_content(p.position());
        // A cancel ends every point whatever its own state, flagged so the tree can tell it from a
        // lifted finger.
        if (e->type() == QEvent::TouchCancel) {
          InputEvent up = InputEvent::touch(p.id(), at, false);
          up.canceled = true;
          _tree->push_input(up);
        } else if (p.state() == QEventPoint::Pressed)
          _tree->push_input(InputEvent::touch(p.id(), at, true));
        else if (p.state() == QEventPoint::Released)
          _tree->push_input(InputEvent::touch(p.id(), at, false));
        else if (p.state() == QEventPoint::Updated)
          _tree->push_input(InputEvent::drag(p.id(), at, to_content(p.position() - p.lastPosition())));
      }
      // An accepted touch keeps Qt from making mouse events out of it, which would reach the tree
      // as a second input.
      e->accept();
      return true;
    }
    case QEvent::InputMethod: {
      auto* im = static_cast<QInputMethodEvent*>(e);
      InputEvent ev = InputEvent::commit(im->commitString());
      ev.preedit = im->preeditString();
      ev.preedit_cursor = static_cast<int>(ev.preedit.size());  // at the end unless told
      ev.replace_from = im->replacementStart();
      ev.replace_length = im->replacementLength();
      for (const QInputMethodEvent::Attribute& a : im->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
          ev.preedit_cursor = a.length > 0 ? a.start : -1;  // length 0: hidden
        } else if (a.type == QInputMethodEvent::TextFormat) {
          const QTextCharFormat format = a.value.value<QTextFormat>().toCharFormat();
          if (a.length > 0) ev.preedit_formats.push_back({a.start, a.length, format});
        }
      }
      _tree->push_input(ev);
      e->accept();
      return true;
    }
    case QEvent::InputMethodQuery:
      _answer_query(static_cast<QInputMethodQueryEvent*>(e));
      e->accept();
      return true;
    case QEvent::Leave:
      _tree->push_input(InputEvent::pointer_left());
      return QRasterWindow::event(e);
    case QEvent::Close:
      if (_lifecycle) _lifecycle->request_close();
      return QRasterWindow::event(e);
    case QEvent::FocusOut:
      _tree->push_input(InputEvent::focus_lost());
      return QRasterWindow::event(e);
    default:
      return QRasterWindow::event(e);
  }
}

void WindowHost::paintEvent(QPaintEvent*) {
  {
    // The inner scope ends the painter before frame_drawn is emitted, so listeners run with
    // painting finished.
    QPainter p(this);
    const QImage& img = _tree->last_frame();
    if (img.isNull())
      p.fillRect(QRect(QPoint(0, 0), size()), _clear);
    else
      p.drawImage(QPoint(0, 0), img);
  }
  emit frame_drawn();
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
  // Qt delivers the second press of a double click as this event, so it counts as a press;
  // otherwise the release that follows would have no partner.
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
  // angleDelta counts 120 per notch of an ordinary wheel: 240 gives 2.0, and a fine-grained
  // wheel's 30 gives 0.25.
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
