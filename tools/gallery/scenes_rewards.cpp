// Scenes of the reward controls on a fixture catalogue: one collectible die
// whose preview is a generated flat picture (violet #9b59ff), published to a
// temporary folder the way the back end publishes its catalogue.
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "kit/reward_chip.h"
#include "kit/ui_kit.h"
#include "runtime/color_rect.h"
#include "runtime/flow_container.h"
#include "runtime/margin_container.h"
#include "runtime/scene_tree.h"
#include "scenes.h"
#include "services/remote_content.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using ui::UIKit;

const QSizeF PORTRAIT(720, 1280);

struct RewardWorld {
  QTemporaryDir dir;
  std::unique_ptr<RemoteContent> content;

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

  RewardWorld() {
    QJsonObject packaged;
    const QJsonObject face = asset(QColor(0x9b, 0x59, 0xff), 128, packaged);
    QJsonObject dice_assets;
    for (int i = 1; i <= 6; ++i) dice_assets.insert(QString("face_%1").arg(i), face);
    const QJsonArray items{
        QJsonObject{{"id", "dice_aurora"},
                    {"category", "DICE_SKIN"},
                    {"name", QJsonObject{{"pt", "Dados Aurora"}, {"en", "Aurora Dice"}}},
                    {"assets", dice_assets}},
        QJsonObject{{"id", "sticker_sun"},
                    {"category", "STICKER"},
                    {"name", QJsonObject{{"pt", "Autocolante Sol"}}},
                    {"assets", QJsonObject{{"main", face}}}},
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
    ro.settings = &scene_store();
    ro.config = context().config;
    ro.i18n = context().i18n;
    // A scene renders frames without an event loop: every picture loads when first asked for.
    ro.background_loading = false;
    content = std::make_unique<RemoteContent>(ro);
    content->start();
  }
};

RewardWorld& world() {
  static RewardWorld w;
  RemoteContent::set_instance(w.content.get());
  return w;
}

void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

Control* backdrop(SceneTree& tree) {
  tree.root()
      ->add_child(std::make_unique<ColorRect>(QColor(0x1a, 0x12, 0x33)))
      ->set_anchors_preset(Control::Preset::FULL_RECT);
  auto* margin = tree.root()->add_child(std::make_unique<MarginContainer>());
  margin->set_anchors_preset(Control::Preset::FULL_RECT);
  margin->set_margins(32, 40, 32, 40);
  return margin->add_child(UIKit::vbox(14));
}

void build_reward_chips(SceneTree& tree) {
  RewardWorld& w = world();
  Control* col = backdrop(tree);
  col->add_child(UIKit::title(QStringLiteral("Prémios"), 40));
  const struct {
    const char* caption;
    QJsonObject reward;
  } rows[] = {
      {"1500 moedas", {{"coins", 1500}}},
      {"30 gemas", {{"gems", 30}}},
      {"um item conhecido e um desconhecido, gemas e moedas",
       {{"item_ids", QJsonArray{"dice_aurora", "mystery_hat"}}, {"gems", 30}, {"coins", 1500}}},
      {"item_id já listado em item_ids", {{"item_id", "dice_aurora"}, {"item_ids", QJsonArray{"dice_aurora"}}}},
      {"só XP (vazio)", {{"xp", 120}}},
      {"vazio", {}},
  };
  for (const auto& r : rows) {
    col->add_child(UIKit::label(QString::fromUtf8(r.caption), 20, UIKit::MUTED, std::nullopt, HAlign::LEFT));
    if (ui::RewardChip::reward_empty(r.reward))
      col->add_child(UIKit::label(QStringLiteral("(sem fichas)"), 18, UIKit::MUTED, std::nullopt, HAlign::LEFT));
    col->add_child(ui::RewardChip::reward_row(r.reward, w.content.get()));
  }
  steps(tree, 0.3);
}

}  // namespace

void register_reward_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"reward_chips",
                 "reward chips: 1500 coins, 30 gems, a known and an unknown item, XP alone and an empty reward",
                 PORTRAIT, build_reward_chips});
}

}  // namespace zbk::gallery
