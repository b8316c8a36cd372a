#pragma once
// The client put together: the process-wide services in their start-up order
// (the memory budget, settings, configuration, content, design, translation,
// audio, feel, analytics, client metrics, the connection, the training
// checkpoint), a scene tree (inside a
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
class AnalyticsManager;
class App;
class AppUpdate;
class ClientMetrics;
class ContentSync;
class GameConfig;
class LaunchManager;
class NetworkManager;
class PlayStore;
class RemoteContent;
class ResourceBudget;
class RewardedAds;
class Settings;
class TrainingRecovery;

struct ClientCompositionOptions {
  QString data_folder;  // empty: the app's standard one
  BuildInfo build = BuildInfo::current();
  QStringList user_args;  // the arguments after "--"
  bool window = true;     // a window (also on a headless platform); false: a bare tree stepped by the caller
  QSizeF viewport = QSizeF(720, 1280);  // the bare tree's size, and the window's design size
  // Runs before the App enters the tree (a tool sets settings here).
  std::function<void(Settings&)> before_start;
  std::function<void(const QString&)> log;  // standard error when empty
  // Opens the game connection at start-up; the connection's own when empty.
  std::function<void()> connect_server;
  // This run's game-server address (a development build's --server-url), kept
  // out of the settings; empty: the settings decide. Only a development build
  // connects to it (the connection's address policy).
  QString server_url;
  // Starts the bootstrap fetch with the App and lets the update service check
  // and upload (the client's entry, a tool given a back end).
  bool sync_content = false;
  QString log_file;  // the current run's log file (the log tee's); none when empty
  // The admin page's live preview: the page bridge set before the composition is made.
  bool preview = false;
};

class ClientComposition {
 public:
  using Options = ClientCompositionOptions;

  explicit ClientComposition(Options options);
  ~ClientComposition();
  ClientComposition(const ClientComposition&) = delete;
  ClientComposition& operator=(const ClientComposition&) = delete;

  // Starts the content and analytics services, then creates the App and adds
  // it to the tree: the start-up road runs.
  void start();
  // The App rebuilt inside the running process (after a long absence): the
  // services are kept, the connection is closed and opened again.
  void restart_app();
  // One frame of `dt` seconds (the bare tree; a window runs its own frames).
  void step(double dt);

  rt::SceneTree& tree();
  rt::WindowHost* window() const;
  App* app() const;
  Settings& settings();
  NetworkManager& net();
  RemoteContent& content();
  AnalyticsManager& analytics();
  ClientMetrics& metrics();
  GameConfig& config();
  ContentSync& sync();
  ResourceBudget& budget();
  LaunchManager& launch();
  PlayStore& store();
  RewardedAds& ads();
  AppUpdate& update();
  TrainingRecovery& recovery();

  // The arguments after a "--" separator.
  static QStringList user_args_of(const QStringList& arguments);
  // The process's own arguments: those before a "--", without the program.
  static QStringList process_args_of(const QStringList& arguments);

 private:
  void _open_app(bool restart = false);
  struct Parts;
  std::unique_ptr<Parts> _p;
};

}  // namespace zbk
