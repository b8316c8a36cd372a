/*
 * Tracks whether a keyboard is wanted and how high it is, using the platform's input method or a
 * fake height. Showing, hiding, faking and platform changes all end in one check that emits
 * height_changed only when the height differs from the last one reported.
 */
#include "runtime/soft_keyboard.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QRectF>

namespace zbk::rt {

SoftKeyboard& SoftKeyboard::instance() {
  static SoftKeyboard* k = new SoftKeyboard;  // lives for the process, like the application
  return *k;
}

SoftKeyboard::SoftKeyboard() {
  if (auto* im = QGuiApplication::inputMethod())
    connect(im, &QInputMethod::keyboardRectangleChanged, this, &SoftKeyboard::_platform_changed);
}

int SoftKeyboard::height() const {
  if (!_visible) return 0;
  if (_fake >= 0) return _fake;
  auto* im = QGuiApplication::inputMethod();
  return im && im->isVisible() ? static_cast<int>(im->keyboardRectangle().height()) : 0;
}

void SoftKeyboard::_platform_changed() {
  const int h = height();
  if (h != _last_height) {
    _last_height = h;
    emit height_changed(h);
  }
}

void SoftKeyboard::show(Qt::InputMethodHints hints) {
  _hints = hints;
  if (!_visible) {
    _visible = true;
    emit visibility_changed(true);
  }
  // The platform is asked again even if already shown, but not while a fake height is set.
  if (_fake < 0) {
    if (auto* im = QGuiApplication::inputMethod()) im->show();
  }
  _platform_changed();
}

void SoftKeyboard::hide() {
  if (!_visible) return;
  _visible = false;
  if (_fake < 0) {
    if (auto* im = QGuiApplication::inputMethod()) im->hide();
  }
  // The flag is already cleared, so listeners here read a height of 0 before height_changed
  // arrives.
  emit visibility_changed(false);
  _platform_changed();
}

void SoftKeyboard::set_fake_height(int h) {
  _fake = h;
  _platform_changed();
}

}  // namespace zbk::rt
