#pragma once
// A board view on a scene tree stepped by hand, with a real configuration in a
// temporary folder, an optional design layer and a skin the test chooses.
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "core/board_definition.h"
#include "game/view/board_view.h"
#include "runtime/scene_tree.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/visual_editor.h"

namespace zbk::test {

constexpr double FRAME = 1.0 / 60;

// Cosmetics whose board skin is the record the test gives.
class SkinCosmetics : public CosmeticsManager {
 public:
  SkinCosmetics() { set_instance(this); }
  const skins::BoardSkin& board_record(const QString&, bool) override { return record; }
  skins::BoardSkin record = skins::classic_board();
};

// A skin picture: its asset name and, once it has arrived, its image.
inline skins::Tex picture(const QString& ref, const QImage& image = QImage()) {
  skins::Tex t;
  t.ref = ref;
  t.image = image;
  return t;
}

inline QImage solid(const QColor& c, int side = 8) {
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  img.fill(c);
  return img;
}

class BoardStage {
 public:
  explicit BoardStage(QSizeF size = QSizeF(681, 681), bool cache = false, bool preview = false) {
    BoardDefinition::set_home_width(2.2);
    GameConfigOptions o;
    o.folder = _dir.path();
    o.design_path = _dir.filePath("none.json");
    o.preview = preview;
    config = std::make_unique<GameConfig>(o);
    GameConfig::set_instance(config.get());
    tree.set_viewport_size(QSizeF(std::max(size.width(), 64.0), std::max(size.height(), 64.0)));
    auto b = std::make_unique<BoardView>();
    b->cache_static = cache;
    board = tree.root()->add_child(std::move(b));
    board->set_size(size);
    step();
  }
  ~BoardStage() {
    tree.root()->remove_child(board);
    if (editor) VisualEditor::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
    BoardDefinition::set_home_width(2.2);
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree.step(FRAME);
  }
  // Lays configuration values over the defaults (config_applied follows).
  void configure(const QJsonObject& values) { config->apply_override_set(values, "t", "t", "test"); }
  // A design layer with this override store (element key to properties).
  void design(const QJsonObject& store) {
    if (!editor) {
      editor = std::make_unique<VisualEditor>(config.get());
      VisualEditor::set_instance(editor.get());
    }
    configure({{"design.elements.overrides", QString::fromUtf8(QJsonDocument(store).toJson(QJsonDocument::Compact))},
               {"design.system.uniform", false}});
  }
  QImage render() { return tree.render_image(nullptr, Qt::black); }

  rt::SceneTree tree;
  BoardView* board = nullptr;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<VisualEditor> editor;

 private:
  QTemporaryDir _dir;
};

}  // namespace zbk::test
