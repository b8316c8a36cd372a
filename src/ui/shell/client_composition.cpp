/*
 * Builds the whole client, runs it and takes it apart again. The constructor makes the services
 * from the bottom up, publishes them as process-wide instances and hangs their steps on the frame
 * loop of one tree, which belongs to a window or stands bare for headless use. start() then sets
 * the services working and opens the App, which restart_app can replace while the services live
 * on. Where two objects need each other, the later one is handed over by a setter or looked up
 * through _p at the time of the call. The destructor removes the tree first, then the services
 * that point at others.
 */
#include "ui/shell/client_composition.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "core/vibrator.h"
#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/sources/sound_lab_source.h"
#include "game/sources/tutorial_match_source.h"
#include "game/view/skin_effects.h"
#include "kit/asset_warmup.h"
#include "kit/design_tokens.h"
#include "kit/remote_art.h"
#include "kit/reward_claim.h"
#include "kit/role_styles.h"
#include "net/client_socket.h"
#include "net/network_manager.h"
#include "runtime/app_lifecycle.h"
#include "runtime/scene_tree.h"
#include "runtime/window_host.h"
#include "services/analytics_manager.h"
#include "services/app_update.h"
#include "services/audio_manager.h"
#include "services/client_metrics.h"
#include "services/clipboard.h"
#include "services/content_sync.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/i18n.h"
#include "services/interface_design.h"
#include "services/launch_manager.h"
#include "services/page_bridge.h"
#include "services/play_store.h"
#include "services/remote_content.h"
#include "services/resource_budget.h"
#include "services/rewarded_ads.h"
#include "services/settings.h"
#include "services/training_recovery.h"
#include "services/visual_editor.h"
#include "services/zbk_login.h"
#include "ui/screens/profile/competitive_ui.h"
#include "ui/shell/app.h"
#include "ui/shell/client_skin_sources.h"
#include "ui/shell/startup_screen.h"
#include "vfx_studio/vfx.h"

namespace zbk {

// Members are destroyed in reverse order of declaration, so the budget, settings and configuration
// go last, after the services built on them. A new member belongs below the ones it points to;
// where an earlier one points to a later one, the destructor has to cut that link by hand.
struct ClientComposition::Parts {
  Options options;
  std::unique_ptr<ResourceBudget> budget;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<InterfaceDesign> design;
  std::unique_ptr<I18n> i18n;
  std::unique_ptr<VisualEditor> editor;
  std::unique_ptr<AudioManager> audio;
  DesktopVibrator vibrator;  // desktops have no motor
  std::unique_ptr<GameFeel> feel;
  std::unique_ptr<CosmeticsManager> cosmetics;
  std::unique_ptr<ClientSkinSources> skin_sources;
  std::unique_ptr<AnalyticsManager> analytics;
  std::unique_ptr<ClientMetrics> metrics;
  std::unique_ptr<ContentSync> sync;
  std::unique_ptr<RemoteArt> art;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<TrainingRecovery> recovery;
  std::unique_ptr<AppUpdate> update;
  std::unique_ptr<LaunchManager> launch;
  std::unique_ptr<PlayStore> store;
  std::unique_ptr<RewardedAds> ads;
  std::unique_ptr<Vfx> vfx;
  std::unique_ptr<rt::WindowHost> window;
  std::unique_ptr<rt::SceneTree> bare_tree;
  // Not owned: the App belongs to the tree. It is null until start() and for a moment during
  // restart_app(), so callbacks that may run then test it.
  App* app = nullptr;

  // Exactly one of the two trees is made, in step 4 of the constructor, so this must not be called
  // earlier.
  rt::SceneTree& tree() { return window ? window->tree() : *bare_tree; }
  void log(const QString& line) const {
    // Without a log function in the options, lines go to standard error.
    if (options.log) {
      options.log(line);
    } else {
      std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
  }
};

// Splits at the first "--": {"zembrik", "--phone", "--", "MESA:AB12C"} gives {"MESA:AB12C"}, and a
// list without the separator gives nothing. process_args_of returns the other half.
QStringList ClientComposition::user_args_of(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(QStringLiteral("--"));
  return at < 0 ? QStringList() : arguments.mid(at + 1);
}

ClientComposition::ClientComposition(Options options) : _p(std::make_unique<Parts>()) {
  // The lambdas below capture `this` and go through _p when they are called, so they see parts
  // that are made further down.
  Parts& p = *_p;
  p.options = std::move(options);
  const BuildInfo& build = p.options.build;
  const QString folder = p.options.data_folder;
  // 1. The memory budget, which every cache of decoded images and sounds asks
  // from the first decode on, then settings and configuration.
  ResourceBudgetOptions bo;
  bo.build = build;
  p.budget = std::make_unique<ResourceBudget>(bo);
  ResourceBudget::set_instance(p.budget.get());
  SettingsOptions so;
  so.folder = folder;
  so.build = build;
  // The phone plugin knows the SIM's country; nothing else does.
  if (ZbkLogin::instance())
    so.sim_country = [] { return ZbkLogin::instance() ? ZbkLogin::instance()->country() : QString(); };
  p.settings = std::make_unique<Settings>(so);
  Settings::set_instance(p.settings.get());
  p.settings->load_settings();
  // The hook runs after the stored settings are loaded and before the configuration is made, so
  // what it changes is already in place for the services that follow.
  if (p.options.before_start) p.options.before_start(*p.settings);
  GameConfigOptions co;
  co.folder = folder;
  co.settings = p.settings.get();
  co.preview = p.options.preview;
  p.config = std::make_unique<GameConfig>(co);
  GameConfig::set_instance(p.config.get());
  // The configuration was built with the settings, so the settings can learn of it only now,
  // through a setter. The same pattern returns for the content and the editor.
  p.settings->set_config(p.config.get());
  // 2. Content, which also serves the design layer's images.
  RemoteContentOptions rco;
  rco.folder = folder;
  rco.build = build;
  rco.settings = p.settings.get();
  rco.config = p.config.get();
  // The configuration is passed twice because it plays two roles here: the source of values and
  // the receiver of the content's reports.
  rco.reports = p.config.get();
  p.content = std::make_unique<RemoteContent>(rco);
  RemoteContent::set_instance(p.content.get());
  p.config->set_content(p.content.get());
  p.design = std::make_unique<InterfaceDesign>(p.config.get(), p.content.get());
  InterfaceDesign::set_instance(p.design.get());
  ui::RoleStyles::install(*p.design);
  // 3. Translation, which the content follows once it starts (events follow the language).
  I18nOptions io;
  io.settings = p.settings.get();
  io.page = PageBridge::instance();
  p.i18n = std::make_unique<I18n>(io);
  I18n::set_instance(p.i18n.get());
  p.editor = std::make_unique<VisualEditor>(p.config.get(), p.i18n.get(), p.design.get());
  VisualEditor::set_instance(p.editor.get());
  // The editor needs the design layer to be built, so the link back is closed afterwards.
  p.design->set_editor(p.editor.get());
  // 4. The tree the frames run on: a window, or a bare tree for headless tools.
  if (p.options.window) {
    p.window = std::make_unique<rt::WindowHost>();
    // One content unit per pixel: the screens lay themselves out in whatever the window gives.
    p.window->resize(p.options.viewport.toSize() / 2);
    p.window->setTitle(QStringLiteral("Zembrik"));
  } else {
    p.bare_tree = std::make_unique<rt::SceneTree>();
    p.bare_tree->set_viewport_size(p.options.viewport);
  }
  rt::SceneTree& tree = p.tree();
  // The scheduler lives in the tree, so the tree has to exist before the sound, feel and update
  // services that take its address.
  rt::Scheduler& scheduler = tree.scheduler();
  // 5. Sound and feel on the frame clock.
  AudioManagerOptions ao;
  ao.settings = p.settings.get();
  ao.config = p.config.get();
  ao.scheduler = &scheduler;
  // The skin sources are built from the audio service, so they cannot exist yet. The audio gets a
  // lookup instead of a pointer, and it returns null until they are made.
  ClientSkinSources::wire(ao, [this] { return _p->skin_sources.get(); });
  p.audio = std::make_unique<AudioManager>(ao);
  AudioManager::set_instance(p.audio.get());
  // The vibrator is a member of Parts and is passed by address, so the destructor has to uninstall
  // it before Parts goes.
  GameFeel::install_haptics(&p.vibrator, p.settings.get(), p.config.get());
  GameFeelOptions fo;
  fo.settings = p.settings.get();
  fo.config = p.config.get();
  fo.audio = p.audio.get();
  fo.scheduler = &scheduler;
  p.feel = std::make_unique<GameFeel>(fo);
  GameFeel::set_instance(p.feel.get());
  CosmeticsManagerOptions cmo;
  cmo.settings = p.settings.get();
  cmo.config = p.config.get();
  cmo.budget = p.budget.get();
  cmo.scheduler = &scheduler;
  cmo.i18n = p.i18n.get();
  cmo.sanitize_effects = &SkinEffects::sanitize;
  cmo.board_texture = [](const QJsonObject& ref) { return ui::AssetWarmup::board_texture(ref).image(); };
  p.cosmetics = std::make_unique<CosmeticsManager>(cmo);
  // The cosmetics still have no connection at this point; they receive it once the network manager
  // exists.
  CosmeticsManager::set_instance(p.cosmetics.get());
  // The catalogue skins' pictures and sounds for the match views and the sound pool.
  p.skin_sources = std::make_unique<ClientSkinSources>(p.content.get(), p.cosmetics.get(), p.audio.get(),
                                                       [this](const QString& line) { _p->log(line); });
  SkinSources::set_instance(p.skin_sources.get());
  // The effects registry; its exports load when the client starts.
  VfxOptions vo;
  vo.settings = p.settings.get();
  // The mixer belongs to the audio service, which is one reason the effects come after it.
  vo.mixer = p.audio->mixer();
  vo.tree = &tree;
  // Asked at each use, so it follows the App across a restart and gives null while there is none.
  vo.main_view = [this]() -> rt::Node* { return _p->app ? _p->app->top_screen() : nullptr; };
  vo.log = p.options.log;
  vo.development = build.development_enabled();
  p.vfx = std::make_unique<Vfx>(vo);
  Vfx::set_instance(p.vfx.get());
  // 6. Analytics, client metrics, the connection and the training checkpoint.
  AnalyticsOptions an;
  an.folder = folder;
  an.build = build;
  an.settings = p.settings.get();
  an.config = p.config.get();
  p.analytics = std::make_unique<AnalyticsManager>(an);
  AnalyticsManager::set_instance(p.analytics.get());
  ClientMetricsOptions mo;
  mo.folder = folder;
  mo.build = build;
  mo.scheduler = &scheduler;
  mo.log = p.options.log;
  p.metrics = std::make_unique<ClientMetrics>(mo);
  ClientMetrics::set_instance(p.metrics.get());
  ContentSyncOptions cso;
  cso.build = build;
  cso.config = p.config.get();
  cso.content = p.content.get();
  cso.metrics = p.metrics.get();
  // Read at the time of the request, so a language change is picked up without telling the sync.
  cso.language = [this] { return _p->i18n->lang(); };
  cso.update_check = [this] {
    // The update service is made later in this constructor, hence the test.
    if (_p->update) _p->update->check_update();
  };
  p.sync = std::make_unique<ContentSync>(cso);
  // The sync was built with the configuration, and the configuration starts it later, so it needs
  // this link back.
  p.config->set_sync(p.sync.get());
  RemoteArtOptions ro;
  ro.content = p.content.get();
  ro.sync = p.sync.get();
  ro.settings = p.settings.get();
  ro.config = p.config.get();
  ro.budget = p.budget.get();
  p.art = std::make_unique<RemoteArt>(ro);
  RemoteArt::set_instance(p.art.get());
  // Each asset that the content reports as ready is passed on to the remote pictures, which both
  // sides do without knowing of the other.
  QObject::connect(p.content.get(), &RemoteContent::asset_ready, p.art.get(), &RemoteArt::asset_ready);
  NetworkManagerOptions no;
  no.settings = p.settings.get();
  no.config = p.config.get();
  no.services.analytics = p.analytics.get();
  no.services.metrics = p.metrics.get();
  no.services.content = p.content.get();
  no.services.cosmetics = p.cosmetics.get();
  no.services.translation = p.i18n.get();
  // The reward claims hold the shown balance at the profile step.
  no.services.reward_reveal = ui::RewardClaim::shown_balance();
  no.log = p.options.log;
  p.net = std::make_unique<NetworkManager>(no);
  NetworkManager::set_instance(p.net.get());
  // The cosmetics are declared before the connection and so outlive it at the end; the destructor
  // clears this pointer for that reason.
  p.cosmetics->set_connection(p.net.get());
  ui::RewardClaimServices rcs;
  rcs.connection = p.net.get();
  rcs.settings = p.settings.get();
  rcs.content = p.content.get();
  rcs.audio = p.audio.get();
  rcs.cosmetics = p.cosmetics.get();
  ui::RewardClaim::install(rcs);
  // The analytics and the configuration were built before the connection, so they get it here
  // rather than in their options.
  p.analytics->set_link(p.net.get());
  p.config->set_link(p.net.get());
  // The receiver is also the context object, so the connection ends when the sync is destroyed,
  // which happens before the network manager goes.
  QObject::connect(p.net.get(), &NetworkManager::status_changed, p.sync.get(),
                   [this](int status) { _p->sync->connection_status(status); });
  TrainingRecoveryOptions to;
  to.folder = folder;
  to.build = build;
  to.config = p.config.get();
  p.recovery = std::make_unique<TrainingRecovery>(to);
  TrainingRecovery::set_instance(p.recovery.get());
  AppUpdateOptions uo;
  uo.folder = folder;
  uo.build = build;
  uo.settings = p.settings.get();
  uo.config = p.config.get();
  uo.net = p.net.get();
  uo.content = p.content.get();
  uo.budget = p.budget.get();
  uo.analytics = p.analytics.get();
  uo.metrics = p.metrics.get();
  uo.scheduler = &scheduler;
  uo.cosmetics = p.cosmetics.get();
  uo.toast = [this](const QString& text, ToastTone tone) {
    // Messages raised before the App opens, or between two Apps during a restart, are dropped.
    if (!_p->app) return;
    // Any tone other than green and red is shown in gold.
    _p->app->toast(text, tone == ToastTone::GREEN ? ui::DesignTokens::GREEN
                         : tone == ToastTone::RED ? ui::DesignTokens::RED
                                                  : ui::DesignTokens::GOLD);
  };
  uo.log = p.options.log;
  uo.sync = p.sync.get();
  uo.log_file = p.options.log_file;
  // One option drives two things: whether the update service talks to the back end, and whether
  // start() begins the content sync.
  uo.back_end = p.options.sync_content;
  p.update = std::make_unique<AppUpdate>(uo);
  AppUpdate::set_instance(p.update.get());
  // Launch cards, referral and presence; the store's products and rewarded videos.
  LaunchManagerOptions lo;
  lo.build = build;
  // Both lists are joined so that a launch link is found whether it came with the process or
  // through the options. QCoreApplication must already exist for this call.
  lo.arguments = QCoreApplication::arguments() + p.options.user_args;
  lo.settings = p.settings.get();
  lo.config = p.config.get();
  lo.link = p.net.get();
  lo.analytics = p.analytics.get();
  lo.session_id = [this] { return _p->analytics->session_id(); };
  lo.i18n = p.i18n.get();
  lo.shell = [this]() -> AppShell* { return _p->app; };
  // Looked up at each call, so the launch service works with the current profile and not with the
  // one at construction.
  lo.profile = [this] { return _p->net->profile; };
  p.launch = std::make_unique<LaunchManager>(lo);
  LaunchManager::set_instance(p.launch.get());
  PlayStoreOptions pso;
  pso.config = p.config.get();
  pso.link = p.net.get();
  pso.metrics = p.metrics.get();
  pso.player_id = [this] { return _p->net->player_id; };
  pso.shell = [this]() -> AppShell* { return _p->app; };
  p.store = std::make_unique<PlayStore>(pso);
  PlayStore::set_instance(p.store.get());
  RewardedAdsOptions rao;
  rao.config = p.config.get();
  rao.link = p.net.get();
  rao.analytics = p.analytics.get();
  rao.player_id = [this] { return _p->net->player_id; };
  rao.log = p.options.log;
  p.ads = std::make_unique<RewardedAds>(rao);
  RewardedAds::set_instance(p.ads.get());
  // The launch and advertising services follow the connection like the sync above, each with
  // itself as the context that ends the link.
  QObject::connect(p.net.get(), &NetworkManager::status_changed, p.launch.get(),
                   [this](int status) { _p->launch->connection_status(status); });
  QObject::connect(p.net.get(), &NetworkManager::status_changed, p.ads.get(),
                   [this](int status) { _p->ads->connection_status(status); });
  rt::AppLifecycle& lifecycle = rt::AppLifecycle::instance();
  p.analytics->follow(&lifecycle);
  p.recovery->follow(&lifecycle);
  p.config->follow(&lifecycle);
  p.sync->follow(&lifecycle);
  p.update->follow(&lifecycle);
  // Translation, editor and design were made before the tree existed and are attached to it now.
  p.i18n->attach_tree(&tree);
  p.editor->attach_tree(&tree);
  p.design->attach_tree(&tree);
  // 7. The frame loop: the connection first, then every service's step with real seconds.
  const auto real_dt = [&tree] { return tree.clock().last_real_dt(); };
  // The lower number runs first, so messages read in this frame are already in place when the
  // services below take their step.
  scheduler.add_processor(-10, [this](double) { _p->net->tick(); });
  scheduler.add_processor(0, [this, real_dt](double) {
    // These steps use the clock's real seconds and ignore the frame time passed in, so their
    // timers count real time.
    _p->analytics->tick(real_dt());
    _p->metrics->tick(real_dt());
    _p->budget->tick(real_dt());
    _p->recovery->tick(real_dt());
    _p->content->tick(real_dt());
    _p->sync->tick(real_dt());
    _p->update->tick(real_dt());
    _p->launch->tick(real_dt());
    _p->ads->tick(real_dt());
  });
  // The bootstrap's cadence keeps running while the game is paused.
  QObject::connect(&tree, &rt::SceneTree::frame_finished, p.config.get(),
                   [this, real_dt] { _p->config->tick(real_dt()); });
  // Unlike the services above, the feel effects move with the frame time they are given.
  scheduler.add_processor(0, [this](double dt) { _p->feel->tick(dt); });
}

// Takes the client apart in an order where nothing is freed while something that still runs points
// at it. Published instances are cleared here; the objects not reset by hand go with Parts, in
// reverse order of declaration.
ClientComposition::~ClientComposition() {
  Parts& p = *_p;
  // The frame loop stops first, so no service is stepped during the teardown.
  if (p.window) p.window->set_running(false);
  if (p.app) p.app->queue_free();
  // The tree goes first: its nodes may reach the services while they leave.
  p.window.reset();
  p.bare_tree.reset();
  // The published pointer is cleared before the object is freed, so instance() cannot return a
  // dead one. The same pairing is kept for the services reset below.
  Vfx::set_instance(nullptr);
  p.vfx.reset();
  ui::RewardClaim::reset();
  // The reward claims hold plain pointers to five services; installing an empty set drops them
  // before those services go.
  ui::RewardClaim::install({});
  RewardedAds::set_instance(nullptr);
  p.ads.reset();
  PlayStore::set_instance(nullptr);
  p.store.reset();
  LaunchManager::set_instance(nullptr);
  p.launch.reset();
  AppUpdate::set_instance(nullptr);
  p.update.reset();
  TrainingRecovery::set_instance(nullptr);
  NetworkManager::set_instance(nullptr);
  // The cosmetics outlive the connection, because they are declared earlier, and must let go of it
  // now.
  if (p.cosmetics) p.cosmetics->set_connection(nullptr);
  ClientMetrics::set_instance(nullptr);
  // The configuration also outlives the sync and the connection, so both links are cut before
  // either is freed.
  p.config->set_sync(nullptr);
  p.config->set_link(nullptr);
  RemoteArt::set_instance(nullptr);
  // The remote pictures point at the sync, so they are freed before it.
  p.art.reset();
  p.sync.reset();
  AnalyticsManager::set_instance(nullptr);
  SkinSources::set_instance(nullptr);
  // Freed before the content, cosmetics and audio services it was built from. The audio's lookup
  // gives null from here on.
  p.skin_sources.reset();
  CosmeticsManager::set_instance(nullptr);
  GameFeel::set_instance(nullptr);
  // Uninstalls the vibrator that lives in Parts, before Parts is destroyed.
  GameFeel::install_haptics(nullptr);
  AudioManager::set_instance(nullptr);
  VisualEditor::set_instance(nullptr);
  I18n::set_instance(nullptr);
  InterfaceDesign::set_instance(nullptr);
  RemoteContent::set_instance(nullptr);
  GameConfig::set_instance(nullptr);
  Settings::set_instance(nullptr);
  ResourceBudget::set_instance(nullptr);
}

// The constructor only builds and wires; the work begins here, once. A second call finds the App
// and returns. The App opens before the sync starts, so the sync already has a shell to report to.
void ClientComposition::start() {
  Parts& p = *_p;
  if (p.app) return;
  // The services start working here, so a tool's listeners see their first signals.
  p.content->start();
  p.analytics->start();
  p.vfx->load_all();
  _open_app();
  // The effects preview stands alone: no sync either.
  if (p.options.sync_content && !p.options.user_args.contains(QStringLiteral("--vfx-preview"))) p.config->start_sync();
  // The end of start-up: the start marker, the exit records and the first memory line.
  p.update->start();
  if (p.window) {
    p.window->show();
    // Frames while something moves; at rest the loop sleeps, and a message
    // from the server wakes it at once rather than at the next cadence step.
    if (auto* sockets = dynamic_cast<WebSocketFactory*>(p.net->socket_factory()))
      sockets->activity = [this] { _p->tree().request_frame(); };
    // Running is switched on last, after the App and the wake-up hook are in place. Without a
    // window there is no loop of its own, and the caller drives the frames through step().
    p.window->set_running(true);
  }
}

// Builds an App around the existing services, for the first start and for a restart alike. What
// differs is `restart`, which leaves the window's geometry alone.
void ClientComposition::_open_app(bool restart) {
  Parts& p = *_p;
  AppOptions ao;
  ao.settings = p.settings.get();
  ao.config = p.config.get();
  ao.net = p.net.get();
  ao.analytics = p.analytics.get();
  ao.recovery = p.recovery.get();
  ao.user_args = p.options.user_args;
  ao.headless = p.options.build.headless;
  ao.mobile = p.options.build.mobile;
  // Desktop means neither a phone nor the web build.
  ao.desktop_platform = !p.options.build.mobile && !p.options.build.web;
  ao.log = p.options.log;
  ao.connect_server = p.options.connect_server;
  // A connect function in the options wins over the address given for this run. With neither, the
  // field stays empty.
  if (!ao.connect_server && !p.options.server_url.isEmpty())
    ao.connect_server = [this] { _p->net->connect_to_server(_p->options.server_url); };
  // Here `content` is the sync, while `screens.content` further down is the content store itself.
  ao.content = p.sync.get();
  ao.update = p.update.get();
  // The update service fills two roles for the App: updates and account.
  ao.account = p.update.get();
  // Lifecycle: the analytics service follows the close itself; a long absence rebuilds the App.
  ao.lifecycle = &rt::AppLifecycle::instance();
  ao.close_recorded_elsewhere = true;
  ao.restart = [this] { restart_app(); };
  // Only the arguments before "--", without the program's name; those after it reach the App
  // through user_args.
  ao.command_args = process_args_of(QCoreApplication::arguments());
  if (!p.options.build.headless) ao.clipboard = &Clipboard::instance();
  ao.memory_line = [this] { return _p->update->memory_line(); };
  ao.competitive_text = &CompetitiveUI::result_text;
  // The options are put together anew for each match, from the services as they are at that time.
  // The factories keep a copy of this lambda, so they stay usable after this function returns.
  const auto local_options = [this] {
    LocalMatchSourceOptions lo;
    lo.services.analytics = _p->analytics.get();
    lo.services.checkpoint = _p->recovery.get();
    lo.services.cosmetics = _p->cosmetics.get();
    lo.services.settings = _p->settings.get();
    lo.services.config = _p->config.get();
    lo.debug = _p->options.build.development_enabled();
    return lo;
  };
  ao.make_local_source = [local_options] { return std::make_unique<LocalMatchSource>(local_options()); };
  ao.make_tutorial_source = [local_options] { return std::make_unique<TutorialMatchSource>(local_options()); };
  // The sound lab takes only the services, not the debug flag.
  ao.make_sound_lab_source = [local_options] { return std::make_unique<SoundLabSource>(local_options().services); };
  ao.screens.connection = p.net.get();
  ao.screens.cosmetics = p.cosmetics.get();
  ao.screens.content = p.content.get();
  ao.screens.audio = p.audio.get();
  ao.screens.settings = p.settings.get();
  ao.screens.analytics = p.analytics.get();
  ao.make_startup = [this] {
    StartupScreenOptions so;
    so.audio = _p->audio.get();
    so.content = _p->content.get();
    return std::make_unique<StartupScreen>(so);
  };
  // The admin preview: the inspector, and the pictures of the last frame and of reference art.
  ao.editor = p.editor.get();
  ao.frame_image = [this] {
    Parts& q = *_p;
    if (q.window) return q.window->last_frame();
    // Headless: the tree's own frame, drawn now.
    return q.tree().render_image(nullptr, Qt::black);
  };
  ao.resize_view = [this](QSize size) {
    Parts& q = *_p;
    if (q.window) {
      q.window->resize(size);
    } else {
      // Without a window the tree's viewport is changed directly.
      q.tree().set_viewport_size(QSizeF(size));
    }
  };
  auto app = std::make_unique<App>(ao);
  app->desktop_window = true;
  // Set before the App enters the tree at the end of this function, so callbacks that look up
  // _p->app during that step already find the new one.
  p.app = app.get();
  p.analytics->set_app(p.app);
  p.editor->set_app(p.app);
  // Only the first App sizes the window; after a restart the player's own size and position are
  // kept.
  if (!restart && p.window &&
      App::sizes_window(true, p.options.build.mobile, p.options.build.headless, p.options.user_args)) {
    if (const QScreen* screen = p.window->screen()) {
      p.window->setGeometry(App::desktop_window_rect(screen->availableGeometry()));
    }
  }
  // The App is passed twice because the call takes it in two roles.
  p.sync->set_shell(p.app, p.app);
  p.update->set_shell(p.app, p.app);
  // The App is the context, so this connection ends with it and a restart does not leave old ones
  // behind.
  QObject::connect(p.update.get(), &AppUpdate::update_available, p.app, [this] { _p->app->offer_update_card(); });
  // The tree takes ownership here; p.app remains as a plain pointer.
  p.tree().root()->add_child(std::move(app));
}

// Replaces the App and keeps the services. It does nothing before start().
void ClientComposition::restart_app() {
  Parts& p = *_p;
  App* old = p.app;
  if (!old) return;
  // The old App goes at the end of the frame; the services point at the new one
  // before that, and the connection is opened again by the new App's start-up.
  p.app = nullptr;
  // The old App stays alive until the end of the frame, so it is hidden to keep it from showing
  // together with the new one.
  old->hide();
  old->queue_free();
  // Closed before the new App is made, so its start-up begins from a closed connection.
  p.net->disconnect_from_server();
  _open_app(true);
}

// {"zembrik", "--phone", "--", "MESA:AB12C"} gives {"--phone"}. An empty list stays empty.
QStringList ClientComposition::process_args_of(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(QStringLiteral("--"));
  QStringList own = at < 0 ? arguments : arguments.mid(0, at);
  if (!own.isEmpty()) own.removeFirst();  // the program
  return own;
}

// Advances one frame by `dt` on whichever tree was made, which lets tools and the window share one
// entry.
void ClientComposition::step(double dt) {
  if (_p->window) {
    _p->window->frame(dt);
  } else {
    _p->bare_tree->step(dt);
  }
}

rt::SceneTree& ClientComposition::tree() {
  return _p->tree();
}

rt::WindowHost* ClientComposition::window() const {
  return _p->window.get();
}

// Null before start(). A restart changes the App, so callers should ask again rather than keep the
// pointer.
App* ClientComposition::app() const {
  return _p->app;
}

// The references given out here and below stay valid as long as the composition; the services are
// not replaced by a restart.
Settings& ClientComposition::settings() {
  return *_p->settings;
}

NetworkManager& ClientComposition::net() {
  return *_p->net;
}

RemoteContent& ClientComposition::content() {
  return *_p->content;
}

AnalyticsManager& ClientComposition::analytics() {
  return *_p->analytics;
}

ClientMetrics& ClientComposition::metrics() {
  return *_p->metrics;
}

GameConfig& ClientComposition::config() {
  return *_p->config;
}

ContentSync& ClientComposition::sync() {
  return *_p->sync;
}

LaunchManager& ClientComposition::launch() {
  return *_p->launch;
}

PlayStore& ClientComposition::store() {
  return *_p->store;
}

RewardedAds& ClientComposition::ads() {
  return *_p->ads;
}

ResourceBudget& ClientComposition::budget() {
  return *_p->budget;
}

AppUpdate& ClientComposition::update() {
  return *_p->update;
}

TrainingRecovery& ClientComposition::recovery() {
  return *_p->recovery;
}

}  // namespace zbk
