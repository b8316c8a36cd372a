// Scenes of the app shell: the home menu offline and online, the training
// set-up's three faces, the update card and the retired-version card over
// everything. The home menu's live-ops scenes run over a catalogue published
// the way the running client reads it (solid pictures written to a temporary
// folder as the packaged set) and a launch service holding one card:
// - home_menu_liveops: two live shortcuts (a running event and a running
//   promotion, neither seen yet), the event's banner, a launch card with its
//   picture (solid teal) and both buttons, and the update notice;
// - home_menu_launch_fallback: a launch card whose picture is not there: the
//   "#211b3b" to "#543d6f" gradient;
// - home_menu_tutorial: a guest whose tutorial is pending, over no catalogue
//   (laid out as home_menu): the spotlight dims the menu with a hole over the
//   4-player card.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "kit/dialogs.h"
#include "net/network_manager.h"
#include "runtime/scene_tree.h"
#include "scenes.h"
#include "services/app_update_view.h"
#include "services/game_config.h"
#include "services/launch_manager.h"
#include "services/remote_content.h"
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

// The published catalogue, the launch cards and a quiet connection of the
// live-ops menu scenes; they outlive the tree.
struct HomeWorld {
  QTemporaryDir dir;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<LaunchManager> launch;
  QJsonObject card_picture;
  App* app = nullptr;

  // One solid picture as a published asset: its file and its reference.
  QJsonObject asset(const QColor& c, QSize size, QJsonObject& packaged) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(c);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, "png");
    const QString id = QString::fromLatin1(QCryptographicHash::hash(b.data(), QCryptographicHash::Sha256).toHex());
    const QString path = dir.filePath(id + ".png");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(b.data());
    packaged.insert(id, QJsonObject{{"path", path}, {"source_size", QJsonArray{size.width(), size.height()}}});
    return QJsonObject{{"id", id}, {"ext", "png"}, {"bytes", static_cast<double>(b.data().size())}};
  }

  HomeWorld() {
    QJsonObject packaged;
    const QJsonObject banner = asset(QColor(0xc0, 0x3c, 0x7a), QSize(900, 300), packaged);
    card_picture = asset(QColor(0x1f, 0x9e, 0x8f), QSize(640, 180), packaged);
    const double now =
        context().config ? context().config->server_now() : static_cast<double>(QDateTime::currentSecsSinceEpoch());
    const auto window = [now](QJsonObject e) {
      e.insert("start_at", std::floor(now) - 3600);
      e.insert("end_at", std::floor(now) + 3 * 86400);
      return e;
    };
    const QJsonArray events{
        window(QJsonObject{{"id", "home_week"},
                           {"kind", "EVENT"},
                           {"name", QJsonObject{{"pt", "Semana das Estrelas"}}},
                           {"description", QJsonObject{{"pt", "Joga e ganha prémios"}}},
                           {"banner", banner}}),
        window(QJsonObject{{"id", "home_promo"}, {"kind", "PROMOTION"}, {"name", QJsonObject{{"pt", "Promo"}}}}),
    };
    const QJsonObject published{{"catalog", QJsonObject{{"version", 1},
                                                        {"policy", "ADMIN_ONLY_V1"},
                                                        {"source", "gallery"},
                                                        {"items", QJsonArray()},
                                                        {"events", events}}},
                                {"assets", packaged}};
    const QString catalog = dir.filePath("catalog.json");
    QFile f(catalog);
    if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(published).toJson());
    f.close();
    RemoteContentOptions ro;
    ro.folder = dir.filePath("data");
    ro.bundled_path = catalog;
    ro.settings = &scene_store();
    ro.config = context().config;
    ro.i18n = context().i18n;
    // A scene renders frames without an event loop: every picture loads when first asked for.
    ro.background_loading = false;
    content = std::make_unique<RemoteContent>(ro);
    content->start();
    NetworkManagerOptions no;
    no.settings = &scene_store();
    no.log = [](const QString&) {};
    net = std::make_unique<NetworkManager>(no);
    LaunchManagerOptions lo;
    lo.arguments = {};
    lo.settings = &scene_store();
    lo.config = context().config;
    lo.shell = [this]() -> AppShell* { return app; };
    lo.profile = [this] { return net->profile; };
    lo.system_locale = [] { return QStringLiteral("pt_PT"); };
    launch = std::make_unique<LaunchManager>(lo);
  }

  // The one card the service offers, shown again in every scene.
  void offer(bool picture) {
    scene_store().set_value("launch_announcement_seen", QJsonObject());
    scene_store().set_value("launch_announcement_dismissed", QJsonObject());
    QJsonObject card{{"id", picture ? "home_card" : "home_card_plain"},
                     {"title", "Torneio de estreia"},
                     {"subtitle", "Este fim de semana"},
                     {"body", "Entra numa mesa online e ganha o dobro das moedas."},
                     {"cta", "ONLINE"},
                     {"primary_button", "JOGAR AGORA"},
                     {"secondary_cta", "AI"},
                     {"secondary_button", "TREINAR PRIMEIRO"},
                     {"once_per_session", false},
                     {"once_per_user", false}};
    card.insert("image", picture ? card_picture : QJsonObject{{"id", QString(64, QLatin1Char('e'))}, {"ext", "png"}});
    launch->announcements = QJsonArray{card};
  }
};

HomeWorld& home_world() {
  static HomeWorld w;
  return w;
}

// With a world: its connection, and its catalogue unless `catalogue` is false.
App* add_app(SceneTree& tree, bool with_update = false, HomeWorld* world = nullptr, bool catalogue = true) {
  AppOptions o;
  o.settings = &scene_settings();
  o.update = with_update ? &scene_update() : nullptr;
  o.headless = true;
  o.now = [] { return 1767225600.0; };
  o.log = [](const QString&) {};
  if (world) {
    o.net = world->net.get();
    o.connect_server = [] {};
    if (catalogue) o.screens.content = world->content.get();
  }
  App* app = tree.root()->add_child(std::make_unique<App>(o));
  if (world) world->app = app;
  return app;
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

// The menu over the live-ops world: its launch card offered (with or without
// its picture), or the tutorial pending.
void build_home_liveops(SceneTree& tree, bool picture, bool tutorial) {
  HomeWorld& w = home_world();
  w.net->profile = tutorial ? QJsonObject{{"tutorial", "pending"}} : QJsonObject{{"tutorial", "done"}};
  if (!tutorial) w.offer(picture);
  // A new guest's first menu has nothing running, as the plain home menu.
  App* app = add_app(tree, picture, &w, !tutorial);
  if (auto* menu = qobject_cast<MainMenu*>(app->top_screen())) {
    menu->connection_status = [] { return static_cast<int>(NetworkManager::ONLINE); };
    menu->launch = w.launch.get();
    menu->refresh_status();
    menu->_refresh_launch();
  }
  // The notice row shows the update; the card the start offers for it is closed.
  for (rt::Node* c : app->children())
    if (c->get_meta("design_element").toString() == QLatin1String("dialog_app_update")) c->queue_free();
  steps(tree, 45);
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
  out.push_back({"home_menu_liveops",
                 "the menu with two live shortcuts, an event banner, a launch card with both buttons and the "
                 "update notice",
                 phone, [](SceneTree& t) { build_home_liveops(t, true, false); }});
  out.push_back({"home_menu_launch_fallback", "a launch card whose picture is not there yet: the gradient", phone,
                 [](SceneTree& t) { build_home_liveops(t, false, false); }});
  out.push_back({"home_menu_tutorial", "a new guest's menu: the tutorial spotlight over the 4-player card", phone,
                 [](SceneTree& t) { build_home_liveops(t, false, true); }});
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
