/*
 * Uses the system clipboard when a GUI application exists and a private string otherwise. The
 * choice is made afresh on each call, so text kept privately is not returned once an application
 * exists.
 */
#include "services/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zbk {

namespace {
Clipboard* g_clipboard = nullptr;

QClipboard* system_clipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

Clipboard& Clipboard::instance() {
  static DesktopClipboard desktop;
  return g_clipboard ? *g_clipboard : desktop;
}

void Clipboard::set_instance(Clipboard* clipboard) {
  // Ownership is not taken: the object must outlive its registration, and null brings the desktop
  // form back.
  g_clipboard = clipboard;
}

void DesktopClipboard::write_text(const QString& text) {
  if (QClipboard* c = system_clipboard())
    c->setText(text);
  else
    _own = text;
}

void DesktopClipboard::read_text(std::function<void(const QString&)> done) {
  if (!done) return;
  const QClipboard* c = system_clipboard();
  done(c ? c->text() : _own);
}

}  // namespace zbk
