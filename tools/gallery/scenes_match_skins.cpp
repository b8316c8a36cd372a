// The match screen in catalogue image skins, served the way the running client
// serves them: a content service over a published catalogue (the back end's
// stand-in: flat pictures, board #2e8b57, piece #ff00ff, die faces #00bfff,
// written to a temporary folder as the packaged set of the catalogue), the
// cosmetics service building the skin records, and the client composition's
// own skin sources handing the views their pictures. Nothing here gives a
// view a picture itself.
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/view/skin_effects.h"
#include "game/view/skin_sources.h"
#include "scenes.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/shell/client_skin_sources.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF PORTRAIT(720, 1280);

// The served catalogue and the services over it; they outlive the tree.
struct SkinWorld {
  QTemporaryDir dir;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<CosmeticsManager> cosmetics;
  std::unique_ptr<ClientSkinSources> sources;

  // One flat picture as a published asset: its file and its reference.
  QJsonObject asset(const QColor& c, int side, QJsonObject& packaged) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(c);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, "png");
    const QString id = QString::fromLatin1(QCryptographicHash::hash(b.data(), QCryptographicHash::Sha256).toHex());
    const QString path = dir.filePath(id + ".png");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(b.data());
    packaged.insert(id, QJsonObject{{"path", path}, {"source_size", QJsonArray{side, side}}});
    return QJsonObject{{"id", id}, {"ext", "png"}, {"bytes", static_cast<double>(b.data().size())}};
  }

  void start(Settings* settings, Scheduler* scheduler) {
    QJsonObject packaged;
    const QJsonObject board = asset(QColor(0x2e, 0x8b, 0x57), 512, packaged);
    const QJsonObject piece = asset(QColor(0xff, 0x00, 0xff), 128, packaged);
    const QJsonObject face = asset(QColor(0x00, 0xbf, 0xff), 128, packaged);
    QJsonObject dice_assets;
    for (int i = 1; i <= 6; ++i) dice_assets.insert(QString("face_%1").arg(i), face);
    const QJsonArray items{
        QJsonObject{{"id", "board_green"}, {"category", "BOARD_SKIN"}, {"assets", QJsonObject{{"board_floor", board}}}},
        QJsonObject{{"id", "piece_pink"}, {"category", "PIECE_SKIN"}, {"assets", QJsonObject{{"main", piece}}}},
        QJsonObject{{"id", "dice_blue"}, {"category", "DICE_SKIN"}, {"assets", dice_assets}},
    };
    const QJsonObject published{
        {"catalog", QJsonObject{{"version", 1}, {"policy", "ADMIN_ONLY_V1"}, {"source", "gallery"}, {"items", items}}},
        {"assets", packaged}};
    const QString catalog = dir.filePath("catalog.json");
    QFile f(catalog);
    if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(published).toJson());
    f.close();

    RemoteContentOptions ro;
    ro.folder = dir.filePath("data");
    ro.bundled_path = catalog;
    ro.settings = settings;
    ro.config = context().config;
    ro.i18n = context().i18n;
    // A scene renders frames without an event loop: every picture loads when first asked for.
    ro.background_loading = false;
    content = std::make_unique<RemoteContent>(ro);
    RemoteContent::set_instance(content.get());
    content->start();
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
    cosmetics->select("board", "remote:board_green");
    cosmetics->select("piece", "remote:piece_pink");
    cosmetics->select("dice", "remote:dice_blue");
  }
};

void build_match_skins(SceneTree& tree) {
  MatchWorld& w = match_world(QStringLiteral("match_skins"));
  static SkinWorld skins;
  if (!skins.content) skins.start(w.settings.get(), &tree.scheduler());
  LocalMatchSourceOptions o = w.begin_match();
  o.services.cosmetics = skins.cosmetics.get();
  auto src = std::make_unique<LocalMatchSource>(o);
  src->start(RulesConfig{}, 2, Difficulty::NORMAL);
  add_match_screen(tree, w.screen_services(), std::move(src));
}

}  // namespace

void register_match_skin_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"match_skins",
                 "a training match in served catalogue skins (board #2e8b57, pieces #ff00ff, die faces #00bfff) "
                 "drawn through the client's skin sources",
                 PORTRAIT, build_match_skins});
}

}  // namespace zbk::gallery
