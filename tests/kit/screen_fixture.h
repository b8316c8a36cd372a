#pragma once
// What the screen, dialog and lobby tests share: a phone's safe area, a shell
// that records what it is asked, and a tree of a given viewport under the
// kit's theme with a press helper.
#include <QStringList>
#include <memory>

#include "kit_fixture.h"
#include "runtime/control.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/app_shell.h"
#include "services/safe_area.h"
#include "kit/screen.h"
#include "kit/ui_kit.h"

namespace zbk::testing {

// The process-wide safe area of a phone for the length of a test.
class Phone {
 public:
  Phone(QSize window, QRect safe) : area(mobile_build()) {
    area.set_display(window, safe);
    SafeArea::set_instance(&area);
  }
  ~Phone() { SafeArea::set_instance(nullptr); }
  static BuildInfo mobile_build() {
    BuildInfo b;
    b.mobile = true;
    b.android = true;
    return b;
  }
  SafeArea area;
};

// A shell that keeps what it is handed.
struct RecordingShell : AppShell {
  void home() override { calls << QStringLiteral("home"); }
  void toast(const QString& text) override { calls << QStringLiteral("toast ") + text; }
  void back() override { calls << QStringLiteral("back"); }
  void navigate(std::unique_ptr<rt::Node> screen) override {
    calls << QStringLiteral("navigate ") + (screen ? screen->name() : QStringLiteral("null"));
  }
  QStringList calls;
};

class TestScreen : public ui::Screen {
 public:
  explicit TestScreen(QString k = QStringLiteral("SettingsScreen")) : _kind(std::move(k)) {}
  QString kind() const override { return _kind; }

 private:
  QString _kind;
};

struct ScreenStage {
  explicit ScreenStage(QSizeF viewport = QSizeF(720, 1280)) {
    tree.set_viewport_size(viewport);
    auto root = std::make_unique<rt::Control>();
    root->set_anchors_preset(rt::Control::Preset::FULL_RECT);
    root->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
    root->set_theme(ui::UIKit::theme());
    tree.root()->add_child(std::move(root));
  }
  rt::Control* holder() const { return static_cast<rt::Control*>(tree.root()->child(0)); }
  template <class T>
  T* put(std::unique_ptr<T> node) {
    T* raw = holder()->add_child(std::move(node));
    frames(1);
    return raw;
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) tree.step(dt);
  }
  void press(QPointF at) {
    tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
    tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
    frames(1);
  }
  void press(const rt::Control* c) { press(c->global_rect().center()); }
  rt::SceneTree tree;
};

}  // namespace zbk::testing
