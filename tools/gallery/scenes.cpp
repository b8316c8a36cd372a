/*
 * Keeps what the gallery's scenes share: the context they read, the settings stores they write,
 * and one list of scenes built on first use and searched by name. Set the context before asking
 * for a match world, since a world takes its configuration from it when made. Call dress_scene()
 * before an entry's build function, because it only reaches nodes added afterwards.
 */
#include "scenes.h"

#include <QTemporaryDir>
#include <map>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/view/fx.h"
#include "game/view/view_random.h"
#include "kit/ui_kit.h"
#include "runtime/control.h"
#include "services/settings.h"

namespace zbk::gallery {

// These are declared here and not in scenes.h, so a new family needs both a declaration here and a
// call in scenes(). A definition with another signature or namespace fails at link time.
void register_canvas_scenes(std::vector<SceneEntry>& out);
void register_control_scenes(std::vector<SceneEntry>& out);
void register_design_scenes(std::vector<SceneEntry>& out);
void register_icon_scenes(std::vector<SceneEntry>& out);
void register_kit_scenes(std::vector<SceneEntry>& out);
void register_piece_scenes(std::vector<SceneEntry>& out);
void register_dice_scenes(std::vector<SceneEntry>& out);
void register_lobby_scenes(std::vector<SceneEntry>& out);
void register_touch_scenes(std::vector<SceneEntry>& out);
void register_board_scenes(std::vector<SceneEntry>& out);
void register_social_scenes(std::vector<SceneEntry>& out);
void register_competition_scenes(std::vector<SceneEntry>& out);
void register_seat_card_scenes(std::vector<SceneEntry>& out);
void register_match_scenes(std::vector<SceneEntry>& out);
void register_match_dialog_scenes(std::vector<SceneEntry>& out);
void register_match_end_scenes(std::vector<SceneEntry>& out);
void register_match_menu_scenes(std::vector<SceneEntry>& out);
void register_match_skin_scenes(std::vector<SceneEntry>& out);
void register_tutorial_scenes(std::vector<SceneEntry>& out);
void register_shell_scenes(std::vector<SceneEntry>& out);
void register_online_scenes(std::vector<SceneEntry>& out);
void register_chat_scenes(std::vector<SceneEntry>& out);
void register_bubble_scenes(std::vector<SceneEntry>& out);
void register_profile_scenes(std::vector<SceneEntry>& out);
void register_settings_scenes(std::vector<SceneEntry>& out);
void register_player_info_scenes(std::vector<SceneEntry>& out);
void register_collection_scenes(std::vector<SceneEntry>& out);
void register_collections_screen_scenes(std::vector<SceneEntry>& out);
void register_sign_in_scenes(std::vector<SceneEntry>& out);
void register_spectator_scenes(std::vector<SceneEntry>& out);
void register_tournament_scenes(std::vector<SceneEntry>& out);
void register_debug_scenes(std::vector<SceneEntry>& out);
void register_liveops_scenes(std::vector<SceneEntry>& out);
void register_banner_scenes(std::vector<SceneEntry>& out);
void register_reward_page_scenes(std::vector<SceneEntry>& out);
void register_vfx_scenes(std::vector<SceneEntry>& out);
void register_reward_scenes(std::vector<SceneEntry>& out);
void register_campaign_scenes(std::vector<SceneEntry>& out);
void register_pass_scenes(std::vector<SceneEntry>& out);
void register_shop_scenes(std::vector<SceneEntry>& out);

namespace {
SceneContext g_context;
}

const SceneContext& context() {
  return g_context;
}

// Replaces the whole context by copy, so a reference taken earlier from context() sees the new
// values. The service pointers inside are borrowed and must outlive their use by the scenes.
void set_context(const SceneContext& ctx) {
  g_context = ctx;
}

Settings& scene_store() {
  // Constructed before the store, and so removed after it: statics are destroyed in reverse order.
  static QTemporaryDir folder;
  static std::unique_ptr<Settings> settings;
  if (!settings) {
    SettingsOptions o;
    o.folder = folder.path();
    settings = std::make_unique<Settings>(o);
    settings->load_settings();
  }
  // Done on every call, not just the first, so this store takes the process-wide place back if
  // another was installed in between.
  Settings::set_instance(settings.get());
  return *settings;
}

// dir is declared before settings in the struct, so the folder exists by the time its path is used
// here and is removed only after the store is gone.
MatchWorld::MatchWorld() {
  SettingsOptions so;
  so.folder = dir.path();
  settings = std::make_unique<Settings>(so);
  settings->set_config(context().config);
}

// Defined here because deleting through the unique_ptr needs the full Settings type, which
// scenes.h only forward-declares.
MatchWorld::~MatchWorld() = default;

// The options point at the world's own store and generator, so a second call rewinds the same
// generator that earlier options point at. Begin a new match only when the previous one is
// finished with.
LocalMatchSourceOptions MatchWorld::begin_match() {
  random.seed(1);
  Fx::set_random(std::make_shared<ViewRandom>(34));
  LocalMatchSourceOptions o;
  o.services.settings = settings.get();
  o.services.config = context().config;
  o.random = &random;
  o.data_folder = dir.path();
  return o;
}

// The configuration is read from the context at each call, while the world's settings were given
// theirs when the world was made.
GameScreenServices MatchWorld::screen_services() const {
  GameScreenServices services;
  services.config = context().config;
  services.settings = settings.get();
  services.log = [](const QString&) {};
  return services;
}

MatchWorld& match_world(const QString& family) {
  static std::map<QString, std::unique_ptr<MatchWorld>> worlds;
  // Indexing adds an empty pointer for a new family, which the next line fills through the
  // reference. Worlds live on the heap, so references handed out stay valid as other families are
  // added.
  std::unique_ptr<MatchWorld>& w = worlds[family];
  if (!w) w = std::make_unique<MatchWorld>();
  return *w;
}

GameScreen* add_match_screen(rt::SceneTree& tree, const GameScreenServices& services,
                             std::unique_ptr<MatchSource> source,
                             const std::function<void(GameScreen&)>& before_setup) {
  auto screen = std::make_unique<GameScreen>(services);
  if (before_setup) before_setup(*screen);
  // The source is in place before the screen joins the tree. From then on the tree owns the
  // screen, and the returned pointer is only borrowed.
  screen->setup(std::move(source));
  return tree.root()->add_child(std::move(screen));
}

const std::vector<SceneEntry>& scenes() {
  // Built once and const from then on, so the pointers find_scene() returns into it stay valid.
  static const std::vector<SceneEntry> all = [] {
    std::vector<SceneEntry> v;
    register_canvas_scenes(v);
    register_control_scenes(v);
    // Marks whatever the list holds so far. A register call moved above this loop would lose the
    // kit's theme, and one moved below it would gain it.
    for (SceneEntry& e : v) e.runtime_look = true;  // the two families above draw the runtime's base
    register_design_scenes(v);
    register_icon_scenes(v);
    register_kit_scenes(v);
    register_piece_scenes(v);
    register_dice_scenes(v);
    register_lobby_scenes(v);
    register_touch_scenes(v);
    register_board_scenes(v);
    register_social_scenes(v);
    register_competition_scenes(v);
    register_seat_card_scenes(v);
    register_match_scenes(v);
    register_match_dialog_scenes(v);
    register_match_end_scenes(v);
    register_match_menu_scenes(v);
    register_match_skin_scenes(v);
    register_tutorial_scenes(v);
    register_shell_scenes(v);
    register_online_scenes(v);
    register_chat_scenes(v);
    register_bubble_scenes(v);
    register_profile_scenes(v);
    register_liveops_scenes(v);
    register_banner_scenes(v);
    register_reward_page_scenes(v);
    register_settings_scenes(v);
    register_player_info_scenes(v);
    register_collection_scenes(v);
    register_collections_screen_scenes(v);
    register_sign_in_scenes(v);
    register_spectator_scenes(v);
    register_tournament_scenes(v);
    register_debug_scenes(v);
    register_vfx_scenes(v);
    register_reward_scenes(v);
    register_campaign_scenes(v);
    register_pass_scenes(v);
    register_shop_scenes(v);
    return v;
  }();
  return all;
}

void dress_scene(rt::SceneTree& tree, const SceneEntry& entry) {
  if (entry.runtime_look) return;
  // The root is the connection's context object, so the connection ends with it. Only controls
  // placed directly under the root are touched, and a theme already set is kept.
  QObject::connect(&tree, &rt::SceneTree::node_added, tree.root(), [&tree](rt::Node* n) {
    auto* c = qobject_cast<rt::Control*>(n);
    if (c && n->parent() == tree.root() && !c->theme()) c->set_theme(ui::UIKit::theme());
  });
}

// The match is exact and case-sensitive. If two entries share a name the earlier registered one
// wins, and an unknown name gives null.
const SceneEntry* find_scene(const QString& name) {
  for (const SceneEntry& s : scenes()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace zbk::gallery
