// The developer debug panel over a two-player training match (arms 0 and 2,
// the local seat at arm 0, seed 1), opened once the first state shows, with
// a few analytics records to list.
#include <QRandomGenerator>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/view/fx.h"
#include "game/view/view_random.h"
#include "runtime/scroll_container.h"
#include "scenes.h"
#include "services/analytics_manager.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF PORTRAIT(720, 1280);

AnalyticsManager& analytics() {
  static AnalyticsManager* a = [] {
    MatchWorld& w = match_world(QStringLiteral("debug"));
    AnalyticsOptions o;
    o.folder = w.dir.filePath(QStringLiteral("analytics"));
    o.settings = w.settings.get();
    o.arguments = [] { return QStringList(); };
    o.warn = [](const QString&) {};
    auto* made = new AnalyticsManager(o);
    made->track(QStringLiteral("match_started"), {{"mode", "training"}, {"players", 2}, {"friends", false}});
    made->track(QStringLiteral("roll"), {{"values", QJsonArray{6, 4}}, {"double", false}});
    made->track(QStringLiteral("piece_entered"), {{"arm", 0}, {"piece", 0}});
    made->track(QStringLiteral("roll"), {{"values", QJsonArray{3, 3}}, {"double", true}});
    return made;
  }();
  return *a;
}

// Opens the panel as soon as the screen shows its first state.
class PanelOpener : public Node {
 public:
  explicit PanelOpener(GameScreen* screen) : _screen(screen) { set_process(true); }
  QString kind() const override { return QStringLiteral("PanelOpener"); }
  void process(double) override {
    if (_opened || !_screen->state) return;
    if (!_screen->debug_panel) {
      _screen->_toggle_debug();
      return;
    }
    // --param scroll=end keeps the bottom of the column in view as the
    // analytics text fills it.
    if (context().param(QStringLiteral("scroll")) != QLatin1String("end")) {
      _opened = true;
      return;
    }
    if (auto* scroll = find_scroll(_screen->debug_panel)) scroll->set_scroll_vertical(scroll->max_scroll().height());
  }

 private:
  static ScrollContainer* find_scroll(Node* n) {
    if (auto* s = qobject_cast<ScrollContainer*>(n)) return s;
    for (Node* c : n->children())
      if (ScrollContainer* s = find_scroll(c)) return s;
    return nullptr;
  }
  GameScreen* _screen;
  bool _opened = false;
};

void build_debug_panel(SceneTree& tree) {
  MatchWorld& w = match_world(QStringLiteral("debug"));
  LocalMatchSourceOptions o = w.begin_match();
  AnalyticsManager::set_instance(&analytics());
  w.settings->set_value(QStringLiteral("anim_speed"), QStringLiteral("NORMAL"));
  o.debug = true;
  auto src = std::make_unique<LocalMatchSource>(o);
  src->start(RulesConfig{}, 2, Difficulty::NORMAL);
  GameScreen* s = add_match_screen(tree, w.screen_services(), std::move(src));
  tree.root()->add_child(std::make_unique<PanelOpener>(s));
}

}  // namespace

void register_debug_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"debug_panel",
                 "the developer debug panel over a local match: forced dice, piece placement, the presets, the "
                 "common controls and the latest analytics records (--param scroll=end: the bottom of its column)",
                 PORTRAIT, build_debug_panel});
}

}  // namespace zbk::gallery
