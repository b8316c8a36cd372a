#pragma once
// Named scenes of the gallery: each fills a tree and may step it to a chosen moment.
#include <QHash>
#include <QRandomGenerator>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "game/sources/local_match_source.h"
#include "runtime/scene_tree.h"

namespace zbk {
class GameConfig;
class GameScreen;
class I18n;
class MatchSource;
class Settings;
class VisualEditor;
struct GameScreenServices;
}  // namespace zbk

namespace zbk::gallery {

struct SceneEntry {
  QString name;
  QString description;
  QSizeF viewport;
  std::function<void(rt::SceneTree&)> build;
  // The runtime's own scenes show its plain default theme; every other scene
  // sits under the kit's root theme, as the shell gives it to the client.
  bool runtime_look = false;
};

// Gives every element the scene adds at the tree's root the kit's root theme
// (unless the entry shows the runtime's own look), as the shell's root does.
void dress_scene(rt::SceneTree& tree, const SceneEntry& entry);

// What the command line hands the scenes: --param values and the services.
struct SceneContext {
  QHash<QString, QString> params;
  GameConfig* config = nullptr;
  I18n* i18n = nullptr;
  VisualEditor* editor = nullptr;
  // The viewport of the scene being built (--viewport, else the scene's own).
  QSizeF viewport;
  QString param(const QString& key, const QString& fallback = QString()) const { return params.value(key, fallback); }
};
const SceneContext& context();
void set_context(const SceneContext& ctx);

const std::vector<SceneEntry>& scenes();
const SceneEntry* find_scene(const QString& name);

// A settings store in a temporary folder of its own, loaded once and made the
// process-wide one; each scene writes the player it shows into it.
Settings& scene_store();

// The store and generator of a family of match scenes; they outlive the tree,
// and matches and settings never touch a real data folder.
struct MatchWorld {
  MatchWorld();
  ~MatchWorld();
  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  QRandomGenerator random{1};
  // Seeds the world's generator and the effects' afresh, so every scene of
  // the family plays the same match, and gives the options of a local source
  // playing in this world.
  LocalMatchSourceOptions begin_match();
  // What a match screen of the world runs on: the scene's configuration, the
  // world's settings and a log that says nothing.
  GameScreenServices screen_services() const;
};

// The world of the match scene family `family`, made at its first use. Each
// family has its own, so what one writes into its settings or folder never
// shows in another's scenes.
MatchWorld& match_world(const QString& family);

// A match screen on `services` playing `source`, added to the tree's root.
// `before_setup` may dress the screen before it takes the source.
GameScreen* add_match_screen(rt::SceneTree& tree, const GameScreenServices& services,
                             std::unique_ptr<MatchSource> source,
                             const std::function<void(GameScreen&)>& before_setup = {});

// Writes the placed rectangles of the tree's match screen to `file`; false
// with the reason in `error` when the scene has no match screen or the file
// cannot be written.
bool write_layout_dump(rt::SceneTree& tree, const QString& file, QString* error);

}  // namespace zbk::gallery
