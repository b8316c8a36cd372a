#pragma once
// The client put together: the process-wide services in their start-up order
// (settings, configuration, content, design, translation, audio, feel,
// analytics, the connection, the training checkpoint), a scene tree (inside a
// desktop window, or bare when headless), the App at its root, and the
// frame loop that drives the connection and every service's per-frame step.
// The process entry and the gallery's live mode both build one.
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "services/build_info.h"

namespace zbk {

namespace rt {
class SceneTree;
class WindowHost;
}  // namespace rt
class App;
class NetworkManager;
class Settings;

struct ClientCompositionOptions {
  QString data_folder;  // empty: the app's standard one
  BuildInfo build = BuildInfo::current();
  QStringList user_args;  // the arguments after "--"
  bool window = true;     // a window (also on a headless platform); false: a bare tree stepped by the caller
  QSizeF viewport = QSizeF(720, 1280);  // the bare tree's size, and the window's design size
  // Runs before the App enters the tree (a tool sets settings here).
  std::function<void(Settings&)> before_start;
  std::function<void(const QString&)> log;  // standard error when empty
};

class ClientComposition {
 public:
  using Options = ClientCompositionOptions;

  explicit ClientComposition(Options options);
  ~ClientComposition();
  ClientComposition(const ClientComposition&) = delete;
  ClientComposition& operator=(const ClientComposition&) = delete;

  // Creates the App and adds it to the tree: the start-up road runs.
  void start();
  // One frame of `dt` seconds (the bare tree; a window runs its own frames).
  void step(double dt);

  rt::SceneTree& tree();
  rt::WindowHost* window() const;
  App* app() const;
  Settings& settings();
  NetworkManager& net();

  // The arguments after a "--" separator.
  static QStringList user_args_of(const QStringList& arguments);

 private:
  struct Parts;
  std::unique_ptr<Parts> _p;
};

}  // namespace zbk
