/*
 * Runs the shell of the game: a stack of screens under one root control, with toasts, dialogs and
 * the start-up sequence around it. Screens are built by key from a registry, receive the app and
 * its services before they join the tree, and are told through on_leave and on_resume when they
 * are covered and uncovered. enter_tree sets everything up once, with the menu as the root of the
 * stack. Training, shared-device and restored matches all end in start_game. While a content
 * refresh is being applied, back, close, home and navigate do nothing.
 */
#include "ui/shell/app.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "core/rules_config.h"
#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/view/fx.h"
#include "kit/auth_gate.h"
#include "kit/country_picker.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/screen.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/social_requests.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/text_edit.h"
#include "services/app_update_view.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/settings.h"
#include "services/training_recovery.h"
#include "services/url_opener.h"
#include "ui/screens/activity/activity_screen.h"
#include "ui/screens/ai_setup/ai_setup_screen.h"
#include "ui/screens/clubs/clubs_screen.h"
#include "ui/screens/customize/collections_screen.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/screens/online/online_screen.h"
#include "ui/screens/pass/pass_screen.h"
#include "ui/screens/profile/profile_screen.h"
#include "ui/screens/ranking/ranking_screen.h"
#include "ui/screens/ranking/weekly_ranking_screen.h"
#include "ui/screens/referral/acquisition_screen.h"
#include "ui/screens/referral/invite_screen.h"
#include "ui/screens/social/social_screen.h"
#include "ui/screens/tournament/tournament_screen.h"
#include "ui/shell/email_login_dialog.h"
#include "ui/shell/main_menu.h"
#include "ui/shell/settings_screen.h"
#include "vfx_studio/vfx_studio_preview.h"

namespace zbk {

namespace {

// The scrollable containers under `n` in pre-order: the node first, then its
// children in order, depth first.
void collect_scrolls(rt::Node* n, std::vector<rt::ScrollContainer*>& out) {
  // refresh_content_screen pairs the containers of an old and a new page by their place in this
  // list, so both walks need the same order. `n` must not be null.
  if (auto* s = qobject_cast<rt::ScrollContainer*>(n)) out.push_back(s);
  for (rt::Node* c : n->children()) collect_scrolls(c, out);
}

// Gives null for a null node as well as for one that is no ui::Screen, so callers can pass
// top_screen() directly and skip the hooks with a single test.
ui::Screen* as_screen(rt::Node* n) {
  return qobject_cast<ui::Screen*>(n);
}

}  // namespace

// The names debug_open accepts. A name listed here still needs a demo, a case in debug_open or a
// registered maker; otherwise it ends in the log line of make_screen_by_key.
const QStringList& App::DEBUG_KEYS() {
  static const QStringList keys = {"acquisition", "vfx",       "game2",     "game4",  "route",   "chatpick",  "team",
                                   "team_gift",   "boardart",  "countries", "emojis", "gifts",   "balloon",   "chatbox",
                                   "fx_capture",  "fx_finish", "pool",      "gift",   "face",    "autotimer", "zoom",
                                   "landscape",   "auto4",     "auto2",     "ai",     "friends", "online",    "ranking",
                                   "customize",   "settings",  "profile",   "shop",   "rewards", "free",      "clubs",
                                   "tournament",  "social",    "rules",     "pass"};
  return keys;
}

// A preview stays offline whatever else is set, and a release build connects. A development build
// connects only on a desktop or with a server address of its own, so one on a phone with the
// default address stays offline.
bool App::should_connect(bool preview, bool development, bool desktop, bool stored_server_url) {
  if (preview) return false;
  return !development || desktop || stored_server_url;
}

bool App::stored_server_url(const Settings& settings) {
  // Every file ends up holding the default once saved, so the default never counts.
  const QString v = settings.get_value(QStringLiteral("server_url")).toString().trimmed();
  return !v.isEmpty() && v != QLatin1String(Settings::DEFAULT_SERVER_URL);
}

// Takes 86 % of each side, cut to whole pixels, and centres it. For 1920x1080 at (0, 0) that is
// 1651x928 at (134, 76). Adding the origin of `available` keeps the window inside an area that
// does not start at zero.
QRect App::desktop_window_rect(const QRect& available) {
  const int w = static_cast<int>(available.width() * 0.86);
  const int h = static_cast<int>(available.height() * 0.86);
  return QRect(available.x() + (available.width() - w) / 2, available.y() + (available.height() - h) / 2, w, h);
}

bool App::sizes_window(bool desktop_window, bool mobile, bool headless, const QStringList& user_args) {
  return desktop_window && !mobile && !headless && !user_args.contains(QStringLiteral("--phone"));
}

// Helpers passed in the options are borrowed, and missing ones are created and owned here. After
// the constructor _update, _content and _random are set either way, which is why the other methods
// use them without a null test.
App::App(Options options) : _options(std::move(options)) {
  set_name(QStringLiteral("App"));
  if (!_options.update) _own_update = std::make_unique<AppUpdateView>();
  if (!_options.content) _own_content = std::make_unique<ContentSyncView>();
  if (!_options.random) _own_random = std::make_unique<QRandomGenerator>(QRandomGenerator::system()->generate());
  _update = _options.update ? _options.update : _own_update.get();
  _content = _options.content ? _options.content : _own_content.get();
  _random = _options.random ? _options.random : _own_random.get();
  // Needs _options in place already, since now() may use the clock from there. The update card and
  // the match recovery both measure from this moment.
  _opened_at = now();
  reward_chime_until = _opened_at + CHIME_AFTER_START_S;
  _register_builtin_screens();
}

App::~App() {
  if (_options.net && _options.net->app == this) _options.net->app = nullptr;
  // A rebuilt App may already hold these.
  if (_options.recovery && _options.recovery->app() == this) _options.recovery->set_app(nullptr);
}

// Seconds with a fraction. A clock passed in the options has to count in seconds as well, because
// the card window and the chime times are compared with it.
double App::now() const {
  return _options.now ? _options.now() : QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

Settings* App::settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}

GameConfig* App::config() const {
  return _options.config ? _options.config : GameConfig::instance();
}

bool App::content_applying() const {
  return _content->applying();
}

bool App::_is_preview() const {
  const GameConfig* c = config();
  return c && c->is_preview();
}

void App::log(const QString& line) const {
  if (_options.log) {
    _options.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  }
}

void App::_quit() {
  if (_options.quit) {
    _options.quit();
  } else {
    QCoreApplication::quit();
  }
}

// --- Registry ---------------------------------------------------------------

void App::_register_builtin_screens() {
  // Makers that take `fields` pass them to the new screen, which is how refresh_content_screen
  // carries a page's state into its replacement. The others ignore them.
  register_screen_key(QStringLiteral("menu"), [](const QJsonObject&) { return std::make_unique<MainMenu>(); });
  register_screen_key(QStringLiteral("ai"), [](const QJsonObject& fields) {
    auto s = std::make_unique<AISetupScreen>();
    s->take_fields(fields);
    return s;
  });
  register_screen_key(QStringLiteral("online"), [](const QJsonObject& fields) {
    auto s = std::make_unique<OnlineScreen>();
    s->take_fields(fields);
    return s;
  });
  register_screen_key(QStringLiteral("friends"), [](const QJsonObject& fields) {
    auto s = std::make_unique<FriendsScreen>();
    s->take_fields(fields);
    return s;
  });
  register_screen_key(QStringLiteral("customize"), [](const QJsonObject& fields) {
    auto s = std::make_unique<CollectionsScreen>();
    s->take_fields(fields);
    return s;
  });
  // The display name looks its maker up by key when it is called, so registering another maker for
  // "customize" changes both ways in.
  register_screen(QString::fromUtf8(CollectionsScreen::NAV_NAME),
                  [this]() -> std::unique_ptr<rt::Node> { return make_screen_by_key(QStringLiteral("customize")); });
  register_screen_key(QStringLiteral("vfx"), [](const QJsonObject&) { return std::make_unique<VfxStudioPreview>(); });
  register_screen_key(QStringLiteral("tournament"),
                      [](const QJsonObject&) { return std::make_unique<TournamentScreen>(); });
  register_screen_key(QStringLiteral("profile"), [this](const QJsonObject&) {
    auto s = std::make_unique<ProfileScreen>();
    // The screen is the App's child: the App outlives the opener.
    s->email_opener = [this](rt::Node* parent, std::function<void(bool)> done) {
      EmailLoginDialog::Options eo;
      eo.settings = settings();
      eo.update = _options.account;
      eo.analytics = _options.analytics;
      EmailLoginDialog::open(parent, std::move(done), -1, eo);
    };
    return s;
  });
  register_screen_key(QStringLiteral("weekly_ranking"),
                      [](const QJsonObject&) { return std::make_unique<WeeklyRankingScreen>(); });
  register_screen_key(QStringLiteral("ranking"), [](const QJsonObject&) { return std::make_unique<RankingScreen>(); });
  register_screen_key(QStringLiteral("clubs"), [](const QJsonObject&) { return std::make_unique<ClubsScreen>(); });
  register_screen_key(QStringLiteral("settings"), [this](const QJsonObject&) {
    auto s = std::make_unique<SettingsScreen>();
    s->extra.update = _options.account;
    s->extra.config = config();
    s->extra.net = _options.net;
    return s;
  });
  register_screen_key(QStringLiteral("rules"), [](const QJsonObject&) { return std::make_unique<RulesScreen>(); });
  register_screen_key(QStringLiteral("social"), [](const QJsonObject&) { return std::make_unique<SocialScreen>(); });
  register_screen(QString::fromUtf8(SocialScreen::NAV_ENTRY), [] { return std::make_unique<SocialScreen>(); });
  register_screen_key(QStringLiteral("invite"), [](const QJsonObject&) { return std::make_unique<InviteScreen>(); });
  register_screen_key(QStringLiteral("acquisition"), [](const QJsonObject& fields) {
    auto s = std::make_unique<AcquisitionScreen>();
    s->take_fields(fields);
    return s;
  });
  register_screen_key(QStringLiteral("pass"), [this](const QJsonObject& fields) {
    auto s = std::make_unique<PassScreen>();
    // This screen gets its services before its fields, earlier than _attach would hand them over.
    s->services = screen_services();
    s->take_fields(fields);
    return s;
  });
  register_screen_key(QStringLiteral("activity"), [](const QJsonObject& fields) {
    auto s = std::make_unique<ActivityScreen>();
    s->take_fields(fields);
    return s;
  });
  register_screen(QStringLiteral("Loja"), [this] { return make_screen_by_key(QStringLiteral("activity")); });
  register_screen(QString::fromUtf8("Prémios"), [this] {
    return make_screen_by_key(QStringLiteral("activity"),
                              {{QStringLiteral("activity_kind"), QStringLiteral("rewards")}});
  });
}

void App::register_screen_key(const QString& key, ScreenMaker maker) {
  // A second registration under the same key replaces the first, built-in ones included.
  _makers.insert(key, std::move(maker));
}

std::unique_ptr<ui::Screen> App::make_screen_by_key(const QString& key, const QJsonObject& fields) {
  const auto it = _makers.constFind(key);
  // A key stored with an empty maker is treated like an unknown one, as there is nothing to call.
  // Callers have to expect null.
  if (it == _makers.constEnd() || !it.value()) {
    log(QStringLiteral("[App] no screen for \"%1\" yet").arg(key));
    return nullptr;
  }
  return it.value()(fields);
}

bool App::open_screen(const QString& key, const QJsonObject& fields) {
  std::unique_ptr<ui::Screen> s = make_screen_by_key(key, fields);
  if (!s) return false;
  open(std::move(s));
  return true;
}

bool App::debug_open(const QString& what) {
  if (!DEBUG_KEYS().contains(what)) return false;
  // Demos come before the registry, so a name known to both opens the demo.
  if (_open_demo(what)) return true;
  if (what == QLatin1String("game2") || what == QLatin1String("game4")) {
    start_training(what == QLatin1String("game2") ? 2 : 4, 4, true, 1, false);
    return true;
  }
  // Activity pages share one screen.
  if (what == QLatin1String("shop") || what == QLatin1String("rewards") || what == QLatin1String("free")) {
    return open_screen(QStringLiteral("activity"), {{"activity_kind", what}});
  }
  return open_screen(what);
}

// --- Stack ------------------------------------------------------------------

void App::_raise_toasts() {
  // Each added child lands after the layer, so the layer has to be moved to the end again to stay
  // above it. Methods that add a screen or a dialog call this afterwards.
  if (toast_layer && toast_layer->parent() == this) move_child(toast_layer, child_count() - 1);
}

// With `push` the current top stays in the tree, hidden and told it was left, so back() can show
// it again as it was. Without it the whole stack is queued for deletion with no leave hook, and
// the new screen becomes the root. A null screen changes nothing.
void App::open(std::unique_ptr<rt::Node> screen, bool push) {
  if (!screen) return;
  if (!push) {
    for (auto& s : _stack) {
      if (s) s->queue_free();
    }
    _stack.clear();
  } else if (rt::Node* top = top_screen()) {
    if (auto* item = qobject_cast<rt::CanvasItem*>(top)) item->hide();
    if (ui::Screen* s = as_screen(top)) s->on_leave();
  }
  _attach(std::move(screen));
}

ui::ScreenServices App::screen_services() const {
  // What the caller supplied for the screens wins, and only the gaps are filled from the general
  // options. The settings come from the options alone, without the shared instance that settings()
  // falls back to.
  ui::ScreenServices s = _options.screens;
  if (!s.connection) s.connection = _options.net;
  if (!s.settings) s.settings = _options.settings;
  if (!s.analytics) s.analytics = _options.analytics;
  return s;
}

void App::_attach(std::unique_ptr<rt::Node> screen) {
  if (ui::Screen* s = as_screen(screen.get())) {
    // Set before add_child, because joining the tree can already run screen code that needs the
    // app or its services.
    s->app = this;
    s->services = screen_services();
  }
  rt::Node* added = add_child(std::move(screen));
  if (auto* c = qobject_cast<rt::Control*>(added)) c->set_anchors_and_offsets_preset(rt::Control::Preset::FULL_RECT);
  _stack.push_back(added);
  // A live sign-in gate stays above the screens.
  for (rt::Node* c : children()) {
    if (qobject_cast<ui::AuthGate*>(c)) move_child(c, child_count() - 1);
  }
  // Runs after the gate was moved, so the order from bottom to top is screens, gate, toasts.
  _raise_toasts();
}

void App::_pop_top(bool call_leave) {
  // The stack must not be empty; the callers test its size first. An entry whose screen is already
  // gone is simply dropped. The screen below is neither shown nor resumed here, which is left to
  // the caller.
  rt::Node* top = _stack.back();
  _stack.pop_back();
  if (!top) return;
  if (call_leave) {
    if (ui::Screen* s = as_screen(top)) s->on_leave();
  }
  if (auto* item = qobject_cast<rt::CanvasItem*>(top)) item->hide();
  // Deletion is queued, not immediate, because the call often comes from a button or signal of the
  // very screen that is leaving.
  top->queue_free();
}

void App::navigate(std::unique_ptr<rt::Node> screen) {
  // Unwinds to the root and pushes the new screen there: [menu, A, B] becomes [menu, new]. The
  // root is not shown or resumed in between, since open() covers it again at once.
  if (content_applying()) return;
  while (_stack.size() > 1) _pop_top(true);
  open(std::move(screen));
}

void App::back() {
  // The root cannot be popped. [menu, A, B] becomes [menu, A], with A shown and resumed, while
  // [menu] stays as it is.
  if (content_applying() || _stack.size() <= 1) return;
  _pop_top(true);
  rt::Node* top = top_screen();
  if (auto* item = qobject_cast<rt::CanvasItem*>(top)) item->show();
  if (ui::Screen* s = as_screen(top)) s->on_resume();
}

void App::close(rt::Node* screen) {
  if (!screen || content_applying()) return;
  if (screen == top_screen()) {
    back();
    return;
  }
  // Below the top (a match the shell pushed over it): out of the stack, the
  // root never, and nothing above is hidden, resumed or told. It was told it
  // was left when it was covered.
  const auto it = std::find(_stack.begin(), _stack.end(), screen);
  if (it == _stack.end() || it == _stack.begin()) return;
  _stack.erase(it);
  if (auto* item = qobject_cast<rt::CanvasItem*>(screen)) item->hide();
  screen->queue_free();
}

void App::home() {
  if (content_applying()) return;
  if (_options.analytics) _options.analytics->track(QStringLiteral("menu_opened"), {{"entry", "return"}});
  while (_stack.size() > 1) _pop_top(true);
  // Unlike back(), this shows and resumes the root even when it was already the only screen.
  rt::Node* root = top_screen();
  if (auto* item = qobject_cast<rt::CanvasItem*>(root)) item->show();
  if (ui::Screen* s = as_screen(root)) s->on_resume();
  // The gate or entry a match start held back.
  if (_entry_held) {
    _entry_held = false;
    _enter();
  }
  // What waited for the menu, and a fresh bootstrap when the last one is old.
  call_deferred([this] {
    if (GameConfig* c = config()) c->on_menu();
  });
}

void App::toast(const QString& text) {
  toast(text, ui::UIKit::GOLD);
}

void App::toast(const QString& text, const QColor& color) {
  // The layer exists only from enter_tree on, and a toast before that is dropped. The text starts
  // centred and 18 % down: at (540, 345.6) on a 1080x1920 shell.
  if (!toast_layer) return;
  rt::Node2D* t = Fx::float_text(toast_layer, QPointF(size().width() / 2.0, size().height() * 0.18), text, color, 30);
  if (t) t->set_meta(QStringLiteral("color"), color);  // what tests read
}

// Entries can be null and are passed over, so the result is the highest screen still alive.
// _stack.size() still counts such entries, while stack() leaves them out.
rt::Node* App::top_screen() const {
  for (auto it = _stack.rbegin(); it != _stack.rend(); ++it) {
    if (*it) return *it;
  }
  return nullptr;
}

std::vector<rt::Node*> App::stack() const {
  std::vector<rt::Node*> out;
  for (const auto& s : _stack) {
    if (s) out.push_back(s);
  }
  return out;
}

MatchSourceView* App::top_match_source() const {
  auto* screen = qobject_cast<GameScreen*>(top_screen());
  if (!screen) return nullptr;
  if (auto* local = qobject_cast<LocalMatchSource*>(screen->source)) return &local->offline_view();
  return nullptr;
}

bool App::top_is_home_menu() const {
  return qobject_cast<MainMenu*>(top_screen()) != nullptr;
}

bool App::top_plays_local_source() const {
  auto* screen = qobject_cast<GameScreen*>(top_screen());
  return screen && qobject_cast<LocalMatchSource*>(screen->source) != nullptr;
}

// Looks below the top as well, unlike top_match_source, so a local match covered by another page
// is found. If there are several, the uppermost wins; matches from other sources are skipped.
OfflineMatchSource* App::open_offline_match() const {
  const std::vector<rt::Node*> s = stack();
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    auto* screen = qobject_cast<GameScreen*>(*it);
    if (!screen) continue;
    if (auto* local = qobject_cast<LocalMatchSource*>(screen->source)) return &local->offline_view();
  }
  return nullptr;
}

bool App::start_restored_match(const QJsonObject& checkpoint) {
  if (!_options.make_local_source) return false;
  std::unique_ptr<LocalMatchSource> src = _options.make_local_source();
  src->restore_checkpoint(checkpoint);
  // A checkpoint that yields no state stops here. The source is destroyed with its pointer, and
  // the current screen and the onboarding flag stay untouched.
  if (!src->get_state()) return false;
  start_game(std::move(src));
  return true;
}

// --- Start-up road -----------------------------------------------------------

void App::_fill_viewport() {
  if (!tree()) return;
  // Anchored to the whole viewport, so the layout keeps it so on every resize.
  set_anchors_and_offsets_preset(Preset::FULL_RECT);
  set_position(QPointF(0, 0));
  set_size(tree()->viewport_size());
}

void App::enter_tree() {
  rt::Control::enter_tree();
  // The node may enter the tree more than once. Running the rest again would add a second toast
  // layer, connect the signals twice and replace the open stack with a new menu.
  if (_started) return;
  _started = true;
  // 1. Fill the viewport and follow it.
  _fill_viewport();
  connect(tree(), &rt::SceneTree::viewport_resized, this, [this] { _fill_viewport(); });
  set_theme(ui::UIKit::theme());
  // 2. The toast layer.
  auto layer = std::make_unique<rt::Control>();
  layer->set_name(QStringLiteral("ToastLayer"));
  // The layer covers the whole viewport, so without this it would take the taps meant for the
  // screens below.
  layer->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  layer->set_anchors_and_offsets_preset(rt::Control::Preset::FULL_RECT);
  layer->set_z_as_relative(false);
  layer->set_z_index(TOAST_DEPTH);
  toast_layer = add_child(std::move(layer));
  // 3. The close request, the back button, pause and resume.
  _follow_lifecycle();
  // 4. The connection reaches the shell.
  if (_options.net) {
    _options.net->app = this;
    connect(_options.net, &NetworkManager::message, this, &App::on_server_message);
  }
  if (_options.recovery) _options.recovery->set_app(this);
  // 5. The home menu: the stack's root.
  open(make_screen_by_key(QStringLiteral("menu")), false);
  // 6. A retired build shows its card over everything.
  if (_options.net && _options.net->version_retired()) call_deferred([this] { _show_retired(); });
  // 7. The effects preview stands alone: no launch screen, links, connection or sync.
  if (_options.user_args.contains(QStringLiteral("--vfx-preview"))) {
    debug_open(QStringLiteral("vfx"));
    return;
  }
  // 8. The launch screen; the entry follows it.
  const bool preview = _is_preview();
  if (!preview) _show_launch_screen();
  // 9. The admin page's commands in the preview; launch links, once, elsewhere.
  if (preview) {
    connect(config(), &GameConfig::preview_command, this, &App::_on_preview_command);
  } else {
    _check_launch_link();
  }
  // 10. The connection.
  Settings* s = settings();
  const bool stored_url = s && stored_server_url(*s);
  // Prefers the build of the settings in use and asks the static test only when there are no
  // settings.
  const bool development = s ? s->build().development_enabled() : Settings::development_enabled();
  if ((_options.net || _options.connect_server) &&
      should_connect(preview, development, _options.desktop_platform, stored_url)) {
    if (_options.connect_server) {
      _options.connect_server();
    } else {
      _options.net->connect_to_server();
    }
    // Records that a connection was requested during start-up, not that it succeeded.
    _connected_on_start = true;
  }
  // 11. The required version is only remembered; the card comes from the connection.
  if (GameConfig* c = config()) {
    connect(c, &GameConfig::update_required, this, [this](const QString& v) { _update->required_version = v; });
  }
}

bool App::entry_busy() const {
  // A closing gate no longer counts: its `closed` runs the entry.
  return startup_screen || sign_in_gate_showing();
}

void App::_after_entry() {
  if (!_pending_invite.isEmpty()) call_deferred([this] { _flush_invite(); });
  // A shown update card takes precedence: the recovery of a match is then not attempted in this
  // call, so the two do not compete for the player. The invite above is deferred and goes ahead in
  // either case.
  if (offer_update_card()) return;
  if (_options.recovery) _options.recovery->resume_if_recent(this, _opened_at);
}

// --- Update cards ------------------------------------------------------------

bool App::_has_modal() const {
  // A dialog on its way out (closed this frame) no longer counts.
  for (rt::Node* c : children()) {
    // Looks only at direct children that carry this mark, so a dialog hung on another node is not
    // counted.
    if (c->get_meta(QStringLiteral("design_modal")).toBool() && !c->is_queued_for_deletion()) return true;
  }
  return false;
}

bool App::offer_update_card() {
  if (_update_card_done || _is_preview() || !_update->has_update() || entry_busy()) return false;
  if (now() - _opened_at > UPDATE_CARD_WINDOW_S) return false;
  const QJsonObject info = _update->latest();
  if (!show_app_update(info)) return false;
  // Set only once the card is really up. If show_app_update refuses, say because a match is on
  // top, a later call inside the time window can try again.
  _update_card_done = true;
  if (_options.analytics) _options.analytics->track(QStringLiteral("app_update_card"), {{"to", info.value("version")}});
  return true;
}

bool App::show_app_update(const QJsonObject& info) {
  // Refuses instead of waiting: no card over the launch screen, a match, a refresh in progress or
  // another dialog. The false result tells the caller that the offer was not used up.
  if (_is_preview() || startup_screen || _stack.empty() || top_is_match_screen() || content_applying() ||
      _has_modal()) {
    return false;
  }
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("NOVA VERSÃO DISPONÍVEL"));
  dim->set_meta(QStringLiteral("design_element"), QStringLiteral("dialog_app_update"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  const auto line = [body](const QString& text) {
    auto l = ui::UIKit::label(text, 24);
    l->set_autowrap(true);
    body->add_child(std::move(l));
  };
  line(QStringLiteral("Versão instalada: %1").arg(_update->app_version()));
  const QString version = info.value("version").toString();
  // The line is left out when the version is missing or not newer than the installed one.
  if (!version.isEmpty() && _update->is_newer(version, _update->app_version())) {
    line(QStringLiteral("Nova versão: %1").arg(version));
  }
  if (_update->uses_play_store()) {
    line(QStringLiteral("A atualização é feita pela Google Play e o jogo reabre no fim. Não perdes nada."));
  } else {
    // Counts 1048576 bytes to the MB and shows no decimals, so 52428800 bytes read as 50 MB. A
    // missing size reads as 0.
    line(QStringLiteral("A nova versão descarrega-se pela internet (%1 MB) e instala-se por cima, sem perder nada. "
                        "Se o Android pedir, permite instalar apps desta origem.")
             .arg(info.value("bytes").toDouble() / 1048576.0, 0, 'f', 0));
  }
  const QString notes = info.value("notes").toString().trimmed();
  if (!notes.isEmpty()) line(notes);
  auto now_btn = ui::UIKit::button(QStringLiteral("ATUALIZAR AGORA"), ui::UIKit::GREEN, 72, 26);
  connect(now_btn.get(), &rt::BaseButton::pressed, this, [this, dim] {
    ui::Dialogs::close(dim);
    _update->start_update();
  });
  body->add_child(std::move(now_btn));
  auto later = ui::UIKit::button(QStringLiteral("DEPOIS"), ui::UIKit::PANEL_LIGHT, 64, 24);
  connect(later.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(later));
  ui::Dialogs::fit(dim);
  _raise_toasts();
  return true;
}

void App::show_required_update(const QString& min_version) {
  if (_update_shown) return;
  // Set before the dialog is built, and closing the dialog does not clear it, so repeated notices
  // from the connection do not stack up cards.
  _update_shown = true;
  rt::Control* dim =
      ui::Dialogs::info(this, QStringLiteral("Atualização necessária"),
                        QStringLiteral("Existe uma atualização necessária para continuar online (versão mínima %1). "
                                       "O modo treino continua disponível.")
                            .arg(min_version));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  const QString text =
      _update->uses_play_store() ? QStringLiteral("Atualizar pela Play Store") : QStringLiteral("Baixar atualização");
  auto btn = ui::UIKit::button(text, ui::UIKit::GREEN, 72, 26);
  connect(btn.get(), &rt::BaseButton::pressed, this, [this, dim] {
    ui::Dialogs::close(dim);
    _update->open_download();
  });
  body->add_child(std::move(btn));
  // The dialog arrives complete from info(), so it is fitted again after the extra button has been
  // added.
  ui::Dialogs::fit(dim);
  _raise_toasts();
}

void App::_show_retired(const QString& message) {
  // One card at a time. Neither button closes it: both end the game, the first after handing the
  // download address to open_address.
  if (_retired_dlg) return;
  const QString text = message.isEmpty() ? QString::fromUtf8(RETIRED_DEFAULT) : message;
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("Atualização necessária"));
  dim->set_z_as_relative(false);
  dim->set_z_index(RETIRED_DEPTH);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  auto l = ui::UIKit::label(text, 24);
  l->set_autowrap(true);
  body->add_child(std::move(l));
  auto update = ui::UIKit::button(QStringLiteral("ATUALIZAR NA GOOGLE PLAY"), ui::UIKit::GREEN, 72, 26);
  connect(update.get(), &rt::BaseButton::pressed, this, [this] {
    open_address(_update->download_url());
    _quit();
  });
  body->add_child(std::move(update));
  auto close = ui::UIKit::button(QStringLiteral("FECHAR O JOGO"), ui::UIKit::RED, 64, 24);
  connect(close.get(), &rt::BaseButton::pressed, this, [this] { _quit(); });
  body->add_child(std::move(close));
  ui::Dialogs::fit(dim);
  _retired_dlg = dim;
}

bool App::open_address(const QString& address) {
  // Strict parsing makes a malformed address invalid, where the tolerant mode would try to repair
  // it. QUrl lowers the scheme, so "HTTPS" passes too, while http, a bare path or an address
  // without a host is logged and refused.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  // Addresses come from the back end: only a well-formed https one leaves the app.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    log(QStringLiteral("[App] refused to open \"%1\"").arg(address));
    return false;
  }
  UrlOpener* opener = _options.opener ? _options.opener : UrlOpener::instance();
  return opener->open_url(url);
}

// --- Country question ----------------------------------------------------------

void App::ask_country(const QString& current) {
  if (_country_asked) return;
  // Set when the question is asked, not when it is answered, so a picker left without a choice is
  // not opened again by this App.
  _country_asked = true;
  ui::CountryPicker::open(this, current, [this](const QString& code) {
    if (Settings* s = settings()) {
      s->set_value(QStringLiteral("country"), code);
      // The choice is saved before it is sent, so it is kept on the device even without a
      // connection.
      s->save_settings();
    }
    if (I18n* i18n = I18n::instance()) i18n->apply_country(code);
    if (_options.net) _options.net->send(protocol::ConfirmCountryRequest{code}.to_json());
  });
  _raise_toasts();
  // Comes after the layer was raised, so the hint is readable above the picker.
  toast(QStringLiteral("Escolhe o teu país (só uma vez). Fica no teu perfil e nos rankings do país."));
}

// --- Match starts --------------------------------------------------------------

void App::start_game(std::unique_ptr<MatchSource> src) {
  if (!src) return;
  Settings* s = settings();
  // The first match of whatever kind completes the onboarding. The flag is saved at once, so the
  // event is tracked a single time and not again after a restart.
  if (s && !s->get_value(QStringLiteral("launch_onboarding_completed")).toBool(false)) {
    s->set_value(QStringLiteral("launch_onboarding_completed"), true);
    s->save_settings();
    if (_options.analytics) _options.analytics->track(QStringLiteral("onboarding_completed"), {{"mode", src->mode}});
  }
  _finish_launch_screen();
  GameScreenServices services;
  services.analytics = _options.analytics;
  services.account = _options.net;
  services.link = _options.net;
  services.memory_line = _options.memory_line;
  services.competitive_text = _options.competitive_text;
  auto screen = std::make_unique<GameScreen>(services);
  // Read before `src` is moved into the screen, since the pointer is null afterwards. `raw` is
  // kept for the same reason: open() takes the screen over, but the signal below still needs it.
  const bool tournament = src->mode == QLatin1String("tournament");
  screen->setup(std::move(src));
  GameScreen* raw = screen.get();
  connect(raw, &GameScreen::exit_requested, this, [this, tournament] {
    reward_chime_until = now() + CHIME_AFTER_MATCH_S;
    // Going home first removes the match, so after a tournament table the stack is [menu,
    // tournament] and back leads to the menu.
    home();
    if (tournament) open_screen(QStringLiteral("tournament"));
  });
  open(std::move(screen));
  // Emitted after open(), so a listener that asks for the top screen already finds this match.
  emit match_started(raw);
}

void App::start_training(int players, int pieces, bool world_loop, int difficulty, bool random_color, bool team) {
  if (!_options.make_local_source) {
    log(QStringLiteral("[App] no local match source"));
    return;
  }
  RulesConfig cfg;
  cfg.pieces_per_player = pieces;
  cfg.world_loop_enabled = world_loop;
  // Teams need four players; with another count the request is ignored and everyone plays alone.
  cfg.team_mode = team && players == 4;
  std::unique_ptr<LocalMatchSource> src = _options.make_local_source();
  src->local_arm = 0;
  const GameConfig* c = config();
  // The remote setting can switch random colours off. With no config, or no such key, the caller's
  // wish stands.
  if (random_color && (!c || c->b(QStringLiteral("gameplay.random_color"), true))) {
    if (players == 2) {
      // Two players sit two arms apart, on 0 and 2 or on 1 and 3, and a second draw picks which of
      // the pair is local. Draws of 1 and then 0 give arms {1, 3} with the local player on 1.
      src->arms_override = _random->bounded(2) == 0 ? std::vector<int>{0, 2} : std::vector<int>{1, 3};
      src->local_arm = src->arms_override[_random->bounded(2)];
    } else {
      src->arms_override.clear();
      src->local_arm = static_cast<int>(_random->bounded(4));
    }
  }
  // Clamping keeps the cast inside 0 to 2: 5 becomes 2 and -1 becomes 0. The arms have to be set
  // before this call, because start() lays out the match.
  src->start(cfg, players, static_cast<Difficulty>(qBound(0, difficulty, 2)));
  start_game(std::move(src));
}

void App::start_friends(const QStringList& names, int pieces, bool world_loop, bool team) {
  if (!_options.make_local_source) {
    log(QStringLiteral("[App] no local match source"));
    return;
  }
  const int count = static_cast<int>(names.size());
  RulesConfig cfg;
  cfg.pieces_per_player = pieces;
  cfg.world_loop_enabled = world_loop;
  cfg.team_mode = team && count == 4;
  cfg.turn_time_seconds = 0;  // no turn clock when people share a device
  std::unique_ptr<LocalMatchSource> src = _options.make_local_source();
  // Everyone plays on this device, so the number of names decides the number of players, and names
  // and arms are set before start(). No colour is drawn: owner and local arm are both 0.
  src->hotseat = true;
  src->hotseat_names = names;
  src->arms_override = AISetupScreen::friend_arms(count);
  src->owner_arm = 0;
  src->local_arm = 0;
  src->start(cfg, count, Difficulty::NORMAL);
  start_game(std::move(src));
}

// --- Content refresh -------------------------------------------------------------

bool App::sign_in_gate_showing() const {
  for (rt::Node* c : children()) {
    if (auto* gate = qobject_cast<ui::AuthGate*>(c); gate && !gate->is_queued_for_deletion()) return true;
  }
  return false;
}

bool App::top_online_searching() const {
  const auto* top = qobject_cast<const OnlineScreen*>(top_screen());
  return top && top->searching;
}

bool App::text_field_focused() const {
  const rt::SceneTree* t = tree();
  // With no tree or no focused control both casts receive null and the answer is false.
  const rt::Control* focus = t ? t->focus_owner() : nullptr;
  return qobject_cast<const rt::LineEdit*>(focus) || qobject_cast<const rt::TextEdit*>(focus);
}

void App::refresh_content_screen() {
  rt::Node* top = top_screen();
  if (!top || top_is_match_screen()) return;
  ui::Screen* old = as_screen(top);
  // The page is rebuilt from its key, so one without a key is left as it is, and so is a match.
  if (!old || old->screen_key().isEmpty()) return;
  std::vector<rt::ScrollContainer*> scrolls;
  collect_scrolls(old, scrolls);
  std::vector<double> offsets;
  for (rt::ScrollContainer* s : scrolls) offsets.push_back(s->scroll_vertical());
  std::unique_ptr<ui::Screen> fresh = make_screen_by_key(old->screen_key(), old->carried_fields());
  // The replacement is made before the old page is touched. If no maker answers, the player keeps
  // the old one.
  if (!fresh) return;
  QPointer<ui::Screen> kept = fresh.get();
  // The old screen goes without its leave hook.
  const bool root = _stack.size() == 1;
  _stack.pop_back();
  old->hide();
  old->queue_free();
  if (root) {
    open(std::move(fresh), false);
  } else {
    // Uses _attach and not open(), which would hide the screen below and tell it a second time
    // that it was left.
    _attach(std::move(fresh));
  }
  // Deferred so that the new page can build its contents first. The offsets are copied and the
  // page is held through a QPointer, because both the function and the page may be gone by then.
  call_deferred([kept, offsets] {
    if (!kept) return;
    std::vector<rt::ScrollContainer*> now_scrolls;
    collect_scrolls(kept, now_scrolls);
    // Pairs by position up to the shorter list: with three old containers and two new ones, the
    // first two get their offsets back and the third is dropped.
    const size_t n = std::min(now_scrolls.size(), offsets.size());
    for (size_t i = 0; i < n; ++i) {
      QPointer<rt::ScrollContainer> sc = now_scrolls[i];
      const double v = offsets[i];
      // Each offset waits for one more deferred call, and the container is tested again there,
      // since it can disappear in the meantime.
      sc->call_deferred([sc, v] {
        if (sc) sc->set_scroll_vertical(v);
      });
    }
  });
}

}  // namespace zbk
