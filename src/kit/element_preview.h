#pragma once
// The admin page's picture of one element of a design group, taken from the
// running screen in the live preview: the first visible element of the group
// under the top screen, scrolled into view and captured from the frame the
// host painted three frames later, cropped (the start-up screen and the logo
// by their own rules), optionally laid on a download canvas, and posted as a
// base64 PNG through the preview bridge.
//
// A capture is a coroutine the caller starts on a node it owns: freeing that
// node drops the capture, and a target freed meanwhile ends it without reply
// and untouched.
#include <QImage>
#include <QJsonObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include "runtime/task.h"

namespace zbk {
class AppShell;
class GameConfig;
namespace rt {
class Node;
}
}  // namespace zbk

namespace zbk::ui {

class ElementPreview {
 public:
  ElementPreview() = delete;

  static constexpr int MARGIN = 8;  // pixels the crop grows by on each side
  static constexpr int FRAMES = 3;  // drawn frames waited before the picture is taken
  static constexpr double LOGO_ASPECT = 1024.0 / 384.0;
  static constexpr const char* NO_ELEMENT = "Não existe um elemento visível deste grupo nesta tela.";

  // Whether a visible widget belongs to the design group `part` under the
  // element name (for "buttons": "icons" names the icon-only buttons).
  static bool matches(const rt::Node* element, const QString& part, const QString& element_name);
  // The root, then each child's subtree in order, depth first: the first match.
  static rt::Node* find(rt::Node* root, const QString& part, const QString& element_name);

  // Carries out an "element_preview" command ("request", "part", "element",
  // "download"). Only in the live preview; replies go to the admin page.
  static rt::Task<void> capture(AppShell* app, QJsonObject message);

  // The crop in screen units: the target's rectangle grown by MARGIN, or the
  // start-up screen's and the logo's own areas.
  static QRectF crop_area(rt::Node* target, rt::Node* startup, const QString& part, const GameConfig* config);
  // The download canvas of a group: 1080 x 360 for "banner", 1024 x 384 for
  // "logo", else 1024 x 1024.
  static QSize canvas_size(const QString& part);
  // The crop resized (Lanczos) by the smaller of the canvas-to-crop ratios and
  // centred on a transparent RGBA canvas of that size.
  static QImage on_canvas(const QImage& crop, QSize canvas);
  // PNG bytes in base64.
  static QByteArray png_base64(const QImage& image);
};

}  // namespace zbk::ui
