// The client's entry until the app shell exists: the process-wide services
// are created in their start-up order, so a run already keeps its settings
// and configuration, and the missing screens are said plainly.
#include "main/client_main.h"

#include <QGuiApplication>
#include <cstdio>

#include "core/vibrator.h"
#include "services/audio_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/i18n.h"
#include "services/interface_design.h"
#include "services/page_bridge.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "services/visual_editor.h"

namespace zbk {

int client_main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zembrik"));
  BuildInfo::set_current(BuildInfo::detect());
  Settings settings;
  Settings::set_instance(&settings);
  settings.load_settings();
  GameConfig config;
  GameConfig::set_instance(&config);
  settings.set_config(&config);
  // The content service also serves the design layer's images.
  RemoteContent content;
  RemoteContent::set_instance(&content);
  InterfaceDesign design(&config, &content);
  InterfaceDesign::set_instance(&design);
  I18nOptions i18n_options;
  i18n_options.settings = &settings;
  i18n_options.page = PageBridge::instance();
  I18n i18n(i18n_options);
  I18n::set_instance(&i18n);
  content.start();  // after translation: events follow the language
  VisualEditor editor(&config, &i18n, &design);
  VisualEditor::set_instance(&editor);
  AudioManagerOptions audio_options;
  audio_options.settings = &settings;
  audio_options.config = &config;
  AudioManager audio(audio_options);
  AudioManager::set_instance(&audio);
  DesktopVibrator vibrator;  // desktops have no motor
  GameFeel::install_haptics(&vibrator, &settings, &config);
  GameFeelOptions feel_options;
  feel_options.settings = &settings;
  feel_options.config = &config;
  feel_options.audio = &audio;
  GameFeel feel(feel_options);
  GameFeel::set_instance(&feel);
  std::fprintf(stderr, "zembrik: the client screens are not built yet; start the server with --server\n");
  GameFeel::set_instance(nullptr);
  GameFeel::install_haptics(nullptr);
  AudioManager::set_instance(nullptr);
  VisualEditor::set_instance(nullptr);
  I18n::set_instance(nullptr);
  InterfaceDesign::set_instance(nullptr);
  RemoteContent::set_instance(nullptr);
  Settings::set_instance(nullptr);
  GameConfig::set_instance(nullptr);
  return 1;
}

}  // namespace zbk
