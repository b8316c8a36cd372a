// The collections screen over a fixture catalogue in the flat look: four
// owned ("FREE") dice without tab tags, one of each rarity, and an unowned
// coin board shown in the event tab. The built-in dice are hidden by the
// published controls, so the dice page shows exactly the four catalogue
// cards. The screen is offline (no connection), as the offer scene needs.
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "game/view/skin_effects.h"
#include "game/view/skin_sources.h"
#include "scene_catalog.h"
#include "scenes.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/customize/collections_screen.h"
#include "ui/shell/client_skin_sources.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// Puts five collections scenes into the gallery, each opening the same screen with other start
// fields. A catalogue, the services that read it and the player's settings are built once, by the
// first scene that runs, and stay in place for the later ones. Opening the screen goes through
// that shared state first, because the global instances must be set before the screen exists. The
// start fields then pick page, filter or search, and a few fixed time steps let the screen build
// itself before the picture is taken.
const QSizeF PORTRAIT(720, 1280);

// Every packaged built-in item and the drawn avatars shown, but the dice, as the operator publishes them.
QJsonObject native_controls() {
  // Keys have the form category, colon, id, so the first avatar is "AVATAR:0" and the last
  // "AVATAR:11". If the packaged file cannot be opened the result is empty, without the avatars
  // too; if it opens but is not valid JSON, the loop finds nothing and only the avatars are
  // listed.
  QJsonObject controls;
  QFile f(QStringLiteral(":/config/native_catalog.json"));
  if (!f.open(QIODevice::ReadOnly)) return controls;
  const QJsonObject native = QJsonDocument::fromJson(f.readAll()).object();
  for (auto it = native.begin(); it != native.end(); ++it) {
    const bool dice = it.key() == QLatin1String("DICE_SKIN");
    for (const QJsonValue& v : it.value().toArray())
      controls.insert(it.key() + QLatin1Char(':') + v.toObject().value(QStringLiteral("id")).toString(),
                      QJsonObject{{"state", dice ? "HIDDEN" : "VISIBLE"}});
  }
  // The twelve drawn avatars, so that the avatar page has a list to scroll.
  for (int i = 0; i < 12; ++i) controls.insert(QStringLiteral("AVATAR:%1").arg(i), QJsonObject{{"state", "VISIBLE"}});
  return controls;
}

// Member order matters: the catalogue is built on the path of the temporary directory, and the
// skin sources are given raw pointers to the content and the cosmetics manager. Members are
// destroyed in reverse order, so the sources go first and the directory last.
struct ScreenWorld {
  QTemporaryDir dir;
  SceneCatalog catalog{dir.path()};
  Settings* settings = nullptr;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<CosmeticsManager> cosmetics;
  std::unique_ptr<ClientSkinSources> sources;

  // The id doubles as the sort value, so the prefixes d1 to d4 fix the order from common to
  // legendary. One picture serves as both the thumbnail and the face with six, and the name is
  // given in Portuguese only.
  static QJsonObject dice(const QString& id, const QString& name, const QString& rarity, const QJsonObject& face) {
    return QJsonObject{{"id", id},          {"category", "DICE_SKIN"},
                       {"rarity", rarity},  {"obtain", "FREE"},
                       {"sort", id},        {"name", QJsonObject{{"pt", name}}},
                       {"thumbnail", face}, {"assets", QJsonObject{{"face_6", face}}}};
  }

  void start(Scheduler* scheduler) {
    settings = &scene_store();
    // Without a config the scenes still build, only without the flat override. The current values
    // are copied and handed over with one key changed, so the set passed on still holds the other
    // values.
    if (GameConfig* c = context().config) {
      QJsonObject values = c->values();
      values.insert(QStringLiteral("design.system.material"), QStringLiteral("flat"));
      c->apply_override_set(values, QStringLiteral("gallery"), QStringLiteral("gallery"), QStringLiteral("gallery"));
    }
    const QJsonObject sand = catalog.solid(QColor(0xe8, 0xc9, 0x8f), QSize(256, 256));
    const QJsonObject blue = catalog.solid(QColor(0x29, 0x79, 0xff), QSize(256, 256));
    const QJsonObject violet = catalog.solid(QColor(0x9b, 0x59, 0xb6), QSize(256, 256));
    const QJsonObject gold = catalog.solid(QColor(0xff, 0xc1, 0x07), QSize(256, 256));
    const QJsonObject night = catalog.solid(QColor(0x1a, 0x23, 0x7e), QSize(256, 256));
    const QJsonArray items{
        dice("d1_sand", QStringLiteral("Areia"), "COMMON", sand),
        dice("d2_zirkvo", QStringLiteral("Zirkvo Azul"), "RARE", blue),
        dice("d3_amethyst", QStringLiteral("Ametista"), "EPIC", violet),
        dice("d4_golden", QStringLiteral("Dourado"), "LEGENDARY", gold),
        QJsonObject{{"id", "moon_board"},
                    {"category", "BOARD_SKIN"},
                    {"rarity", "EPIC"},
                    {"obtain", "COINS"},
                    {"price", 2500},
                    {"tags", QJsonArray{"tab:EVENT"}},
                    {"name", QJsonObject{{"pt", "Noite lunar"}}},
                    {"description", QJsonObject{{"pt", "Um tabuleiro azul-noite com estrelas."}}},
                    {"thumbnail", night},
                    {"assets", QJsonObject{{"board_floor", night}}}},
    };
    // A filled content pointer is also what world() takes as the sign that the start has run.
    content = catalog.publish(QJsonObject{{"native_controls", native_controls()}, {"items", items}});
    // Set before the other services are made; the offer scene later looks its board up through
    // this instance.
    RemoteContent::set_instance(content.get());
    CosmeticsManagerOptions co;
    co.settings = settings;
    co.config = context().config;
    co.scheduler = scheduler;
    co.i18n = context().i18n;
    co.sanitize_effects = &SkinEffects::sanitize;
    cosmetics = std::make_unique<CosmeticsManager>(co);
    CosmeticsManager::set_instance(cosmetics.get());
    sources = std::make_unique<ClientSkinSources>(content.get(), cosmetics.get(), nullptr, nullptr);
    SkinSources::set_instance(sources.get());
    // 12500 coins are more than the 2500 the moon board costs, so the disabled button in the offer
    // scene comes from being offline and not from a lack of coins.
    settings->set_value(QStringLiteral("coins"), 12500);
    // The value is "remote:" followed by a catalogue id, so it has to change together with the id
    // of the blue dice above.
    settings->set_value(QStringLiteral("skin_dice"), QStringLiteral("remote:d2_zirkvo"));
    settings->set_value(QStringLiteral("skin_choice_dice"), true);
  }
};

ScreenWorld& world(SceneTree& tree) {
  // One world serves all scenes of this file. Since the start runs once, the coins and the dice in
  // use are not set again for a later scene: a scene that changed them would pass the change on to
  // the next.
  static ScreenWorld w;
  if (!w.content) w.start(&tree.scheduler());
  return w;
}

// The fields are taken before the screen joins the tree, so it starts on the wanted page instead
// of switching to it. The config fetch is replaced by an empty function, which keeps the scene off
// the network. Ten steps of 1/60 s advance the tree by about 0.17 s. The tree owns the screen, and
// the returned pointer is for further calls within the same scene.
CollectionsScreen* open_screen(SceneTree& tree, const QJsonObject& fields) {
  world(tree);
  auto screen = std::make_unique<CollectionsScreen>();
  screen->take_fields(fields);
  screen->fetch_config = [] {};
  screen->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  auto* s = tree.root()->add_child(std::move(screen));
  for (int i = 0; i < 10; ++i) tree.step(1.0 / 60.0);
  return s;
}

}  // namespace

void register_collections_screen_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"collections_dice",
                 "the collections on the dice page (flat look, filter \"TODOS\"): four owned catalogue dice, one of "
                 "each rarity, \"Zirkvo Azul\" in use, 12,5K coins, offline",
                 PORTRAIT, [](SceneTree& tree) {
                   open_screen(tree, QJsonObject{{"active_category", "dice"}});
                 }});
  out.push_back({"collections_dice_special", "the same with active_filter \"ESPECIAL\": only the EPIC \"Ametista\"",
                 PORTRAIT, [](SceneTree& tree) {
                   open_screen(tree, QJsonObject{{"active_category", "dice"}, {"active_filter", "ESPECIAL"}});
                 }});
  out.push_back({"collections_dice_search", "the same with initial_search \"ZIRK\": only the RARE \"Zirkvo Azul\"",
                 PORTRAIT, [](SceneTree& tree) {
                   // The search text is in capitals while the dice's name and id are not, so the
                   // scene also covers matching without regard to case.
                   open_screen(tree, QJsonObject{{"active_category", "dice"}, {"initial_search", "ZIRK"}});
                 }});
  out.push_back({"collections_piece", "the piece page: only the \"BÁSICO\" filter offered, every built-in piece shown",
                 PORTRAIT, [](SceneTree& tree) {
                   open_screen(tree, QJsonObject{{"active_category", "piece"}});
                 }});
  out.push_back({"collections_offer",
                 "the board page with the offer dialog of the unowned coin board \"Noite lunar\" while offline: the "
                 "disabled coin button and its note",
                 PORTRAIT, [](SceneTree& tree) {
                   CollectionsScreen* s = open_screen(tree, QJsonObject{{"active_category", "board"}});
                   // Must come after open_screen, which sets up the world and with it the content
                   // instance asked for the board here.
                   s->open_offer(RemoteContent::instance()->get_item(QStringLiteral("moon_board")));
                   // Six more steps, 0.1 s, for the dialog, which was opened after the steps in
                   // open_screen had run.
                   for (int i = 0; i < 6; ++i) tree.step(1.0 / 60.0);
                 }});
}

}  // namespace zbk::gallery
