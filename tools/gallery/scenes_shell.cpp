// Scenes of the app shell: the home menu offline and online, the training
// set-up's three faces, the update card and the retired-version card over
// everything.
#include <QJsonArray>
#include <memory>

#include "kit/dialogs.h"
#include "net/network_manager.h"
#include "runtime/scene_tree.h"
#include "scenes.h"
#include "services/app_update_view.h"
#include "services/settings.h"
#include "ui/screens/ai_setup/ai_setup_screen.h"
#include "ui/shell/app.h"
#include "ui/shell/main_menu.h"
#include "ui/shell/startup_screen.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

// A settings store in a folder of its own, with the scene's player.
Settings& scene_settings() {
  Settings& s = scene_store();
  s.set_value("nickname", "Ana");
  s.set_value("country", "AO");
  s.set_value("coins", 12500);
  s.set_value("gems", 40);
  s.set_value("avatar", 3);
  return s;
}

// A build that knows of a newer one.
class SceneUpdate : public AppUpdateView {
 public:
  bool has_update() const override { return true; }
  QJsonObject latest() const override {
    return {{"version", "1.5.0"}, {"bytes", 52428800}, {"notes", "Novas mesas e correções."}};
  }
  QString app_version() const override { return QStringLiteral("1.4.2"); }
  bool is_newer(const QString& a, const QString& b) const override { return a > b; }
};

SceneUpdate& scene_update() {
  static SceneUpdate update;
  return update;
}

App* add_app(SceneTree& tree, bool with_update = false) {
  AppOptions o;
  o.settings = &scene_settings();
  o.update = with_update ? &scene_update() : nullptr;
  o.headless = true;
  o.now = [] { return 1767225600.0; };
  o.log = [](const QString&) {};
  return tree.root()->add_child(std::make_unique<App>(o));
}

void steps(SceneTree& tree, int frames) {
  for (int i = 0; i < frames; ++i) tree.step(1.0 / 60.0);
}

void build_home_menu(SceneTree& tree, int status) {
  App* app = add_app(tree);
  if (auto* menu = qobject_cast<MainMenu*>(app->top_screen())) {
    menu->connection_status = [status] { return status; };
    menu->refresh_status();
  }
  steps(tree, 30);
}

void build_ai_setup(SceneTree& tree, const QString& kind) {
  App* app = add_app(tree);
  if (kind == QLatin1String("friends")) {
    Settings& s = scene_settings();
    s.set_value("last_friend_players", 22);
    s.set_value("last_friend_names", QJsonArray{"Ana", "Beto", "Carla", "Dino"});
  }
  app->open_screen("ai", {{"kind", kind}});
  steps(tree, 30);
}

void build_update_card(SceneTree& tree) {
  App* app = add_app(tree, true);
  app->show_app_update(scene_update().latest());
  steps(tree, 30);
}

void build_retired_card(SceneTree& tree) {
  App* app = add_app(tree, true);
  // Another dialog first: the retired card must cover it.
  ui::Dialogs::info(app, "Atualização necessária", "Uma caixa aberta antes.");
  app->_show_retired();
  steps(tree, 30);
}

void build_content_veil(SceneTree& tree) {
  App* app = add_app(tree);
  steps(tree, 10);
  app->toast("por baixo do véu");
  app->show_content_veil();
  steps(tree, 20);
}

// The launch screen over the home menu, its warm-up all there at once (or,
// with `art` false, none of its art), every sound available. Nothing is
// stepped after it is added, so --at picks the moment of its own clock.
void build_startup(SceneTree& tree, bool resume_only, bool art) {
  App* app = add_app(tree);
  steps(tree, 2);
  StartupScreenOptions o;
  o.stage_ready = [art](const QString&, QSizeF) { return art; };
  o.sound_ready = [](const QString&) { return true; };
  o.downloads_idle = [art] { return art; };
  o.shuffle = [](QStringList&) {};  // the tips in their written order
  auto screen = std::make_unique<StartupScreen>(o);
  screen->resume_only = resume_only;
  app->add_child(std::move(screen));
}

}  // namespace

void register_shell_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"home_menu", "the home menu of \"Ana\" (AO, 12 500 coins), offline", phone,
                 [](SceneTree& t) { build_home_menu(t, NetworkManager::OFFLINE); }});
  out.push_back({"home_menu_online", "the same menu online", phone,
                 [](SceneTree& t) { build_home_menu(t, NetworkManager::ONLINE); }});
  out.push_back({"ai_setup_choice", "the training choice: two picture cards", phone,
                 [](SceneTree& t) { build_ai_setup(t, QString()); }});
  out.push_back({"ai_setup_ai", "the training set-up against the computer", phone,
                 [](SceneTree& t) { build_ai_setup(t, "ai"); }});
  out.push_back({"ai_setup_friends", "the same-device set-up: four names in two teams", phone,
                 [](SceneTree& t) { build_ai_setup(t, "friends"); }});
  out.push_back({"update_card", "the new-version card over the home menu", phone, build_update_card});
  out.push_back({"retired_card", "the retired-version card above another dialog", phone, build_retired_card});
  out.push_back({"startup", "the launch screen, all art ready at once: branding, then loading (pick with --at)", phone,
                 [](SceneTree& t) { build_startup(t, false, true); }});
  out.push_back({"startup_resume", "the launch screen waiting to resume a match", phone,
                 [](SceneTree& t) { build_startup(t, true, true); }});
  out.push_back({"startup_waiting_art", "the launch screen before its art: the plain fill and a spinner", phone,
                 [](SceneTree& t) { build_startup(t, false, false); }});
  out.push_back({"content_veil", "the updating veil over the home menu and a toast", phone, build_content_veil});
}

}  // namespace zbk::gallery
