// The collection cards, the perspective die and the dice preview, over a
// fixture catalogue served the way the client serves it: flat generated
// pictures written as the packaged set of a published catalogue, a content
// service and the cosmetics service over it. Cards are 180 x 235 in the flat
// look.
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "game/screen/customize_cards.h"
#include "game/screen/perspective_die.h"
#include "game/view/skin_effects.h"
#include "game/view/skin_sources.h"
#include "kit/dialogs.h"
#include "runtime/color_rect.h"
#include "scene_catalog.h"
#include "scenes.h"
#include "services/cosmetics_manager.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/shell/client_skin_sources.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using SkinCard = CustomizeScreen::SkinCard;

// Shows collection cards, the perspective die and the item previews over a small published
// catalogue. The first scene to run starts a shared world: it switches the design to the flat
// look, publishes the items, sets what the player owns and installs the content, cosmetics and
// skin source instances that cards and dice look up. Each builder therefore calls world before it
// creates a card, a die or a preview. It then lays a full-size sheet under its content and steps
// the tree a few frames so that the picture has settled.
const QSizeF PORTRAIT(720, 1280);
const QSizeF CARD(180, 235);
const QSizeF SINGLE(260, 315);

// Where previews open: the nearest screen.
class SheetScreen : public Control, public ScreenElement {
 public:
  SheetScreen() { set_anchors_preset(Preset::FULL_RECT); }
  QString kind() const override { return QStringLiteral("SheetScreen"); }
  Family screen_family() const override { return Family::SCREEN; }
};

// Every packaged built-in item shown, as the operator publishes them.
QJsonObject native_controls() {
  QJsonObject controls;
  QFile f(QStringLiteral(":/config/native_catalog.json"));
  // If the resource cannot be opened the result is empty, and the catalogue is published without
  // any control for built-in items. Text that is not valid JSON ends the same way, as the parsed
  // object is then empty.
  if (!f.open(QIODevice::ReadOnly)) return controls;
  const QJsonObject native = QJsonDocument::fromJson(f.readAll()).object();
  // The resource maps a category to a list of items. The control's key joins the two with a colon,
  // so an item with id a in list K becomes K:a. A value that is not a list counts as empty.
  for (auto it = native.begin(); it != native.end(); ++it)
    for (const QJsonValue& v : it.value().toArray())
      controls.insert(it.key() + QLatin1Char(':') + v.toObject().value(QStringLiteral("id")).toString(),
                      QJsonObject{{"state", "VISIBLE"}});
  return controls;
}

// The served fixture catalogue and the services over it; they outlive the tree.
struct CollectionWorld {
  // Members are destroyed from the last to the first: the skin sources go before the cosmetics and
  // content services they point to, and the directory with the written pictures goes last.
  QTemporaryDir dir;
  SceneCatalog catalog{dir.path()};
  // Borrowed from the gallery's shared store, not owned.
  Settings* settings = nullptr;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<CosmeticsManager> cosmetics;
  std::unique_ptr<ClientSkinSources> sources;

  void start(Scheduler* scheduler) {
    settings = &scene_store();
    // The flat look, as the cards are shown here.
    if (GameConfig* c = context().config) {
      // Takes the full set of values, changes one and hands the set back, so the other settings
      // keep their values. It happens before the services and cards are made, which then start out
      // with the flat look.
      QJsonObject values = c->values();
      values.insert(QStringLiteral("design.system.material"), QStringLiteral("flat"));
      c->apply_override_set(values, QStringLiteral("gallery"), QStringLiteral("gallery"), QStringLiteral("gallery"));
    }
    // Solid colours make a card's picture easy to check: a pixel either has the exact colour or
    // was changed by the card's own look.
    const QJsonObject green = catalog.solid(QColor(0x00, 0xff, 0x00), QSize(256, 256));
    const QJsonObject violet = catalog.solid(QColor(0x8e, 0x44, 0xad), QSize(256, 256));
    const QJsonObject sky = catalog.solid(QColor(0x29, 0xb6, 0xf6), QSize(256, 256));
    const QJsonObject amber = catalog.solid(QColor(0xff, 0xb3, 0x00), QSize(256, 256));
    // The two green items are equal apart from their id, so a difference between their cards comes
    // from ownership alone. The amber frame is sold for money and carries no price, and the sky
    // dice have a picture for face 6 only.
    const QJsonArray items{
        QJsonObject{{"id", "green_owned"},
                    {"category", "PIECE_SKIN"},
                    {"rarity", "COMMON"},
                    {"obtain", "COINS"},
                    {"price", 1500},
                    {"name", QJsonObject{{"pt", "Verde vivo"}}},
                    {"thumbnail", green},
                    {"assets", QJsonObject{{"main", green}}}},
        QJsonObject{{"id", "green_locked"},
                    {"category", "PIECE_SKIN"},
                    {"rarity", "COMMON"},
                    {"obtain", "COINS"},
                    {"price", 1500},
                    {"name", QJsonObject{{"pt", "Verde vivo"}}},
                    {"thumbnail", green},
                    {"assets", QJsonObject{{"main", green}}}},
        QJsonObject{{"id", "violet_board"},
                    {"category", "BOARD_SKIN"},
                    {"rarity", "EPIC"},
                    {"obtain", "GEMS"},
                    {"price", 90},
                    {"name", QJsonObject{{"pt", "Noite violeta"}}},
                    {"thumbnail", violet},
                    {"assets", QJsonObject{{"board_floor", violet}}}},
        QJsonObject{{"id", "sky_dice"},
                    {"category", "DICE_SKIN"},
                    {"rarity", "RARE"},
                    {"obtain", "COINS"},
                    {"price", 2500},
                    {"name", QJsonObject{{"pt", "Céu"}}},
                    {"thumbnail", sky},
                    {"assets", QJsonObject{{"face_6", sky}}}},
        QJsonObject{{"id", "amber_frame"},
                    {"category", "PROFILE_FRAME"},
                    {"rarity", "LEGENDARY"},
                    {"obtain", "MONEY"},
                    {"name", QJsonObject{{"pt", "Âmbar"}}},
                    {"thumbnail", amber},
                    {"assets", QJsonObject{{"main", amber}}}},
    };
    content = catalog.publish(QJsonObject{{"native_controls", native_controls()}, {"items", items}});
    RemoteContent::set_instance(content.get());
    // Ownership comes from this call: green_owned is held once, and the other four items are
    // absent and so count as not owned.
    content->set_inventory(QJsonObject{{"green_owned", 1}}, QJsonObject(), QJsonArray());
    // The options must be complete before the service is constructed from them.
    CosmeticsManagerOptions co;
    co.settings = settings;
    co.config = context().config;
    co.scheduler = scheduler;
    co.i18n = context().i18n;
    co.sanitize_effects = &SkinEffects::sanitize;
    cosmetics = std::make_unique<CosmeticsManager>(co);
    CosmeticsManager::set_instance(cosmetics.get());
    // Takes raw pointers to the two services, so both have to exist by now and have to outlive it.
    sources = std::make_unique<ClientSkinSources>(content.get(), cosmetics.get(), nullptr, nullptr);
    SkinSources::set_instance(sources.get());
    // Fixes the chosen avatar, whatever the store held before. The avatar cards use ids 5 and 8,
    // so neither of them is the chosen one.
    settings->set_value(QStringLiteral("avatar"), 2);
  }
};

CollectionWorld& world(SceneTree& tree) {
  static CollectionWorld w;
  // The content pointer doubles as the mark that the world has started, so later scenes in the
  // same run reuse the catalogue and services instead of publishing again.
  if (!w.content) w.start(&tree.scheduler());
  return w;
}

SheetScreen* sheet(SceneTree& tree, const QColor& back) {
  auto* screen = tree.root()->add_child(std::make_unique<SheetScreen>());
  auto bg = std::make_unique<ColorRect>(back);
  bg->set_anchors_preset(Control::Preset::FULL_RECT);
  // The background covers the whole sheet; ignoring the mouse keeps it from taking input meant for
  // what lies around it.
  bg->set_mouse_filter(Control::MouseFilter::IGNORE);
  screen->add_child(std::move(bg));
  return screen;
}

struct CardEntry {
  QString category;
  QString id;
  QString title;
  // An optional last touch for flags that few cards need. It may be empty and is tested before the
  // call.
  std::function<void(SkinCard&)> dress;
  QSizeF size = CARD;
};

SkinCard* add_card(Control* parent, const CardEntry& entry, QPointF at) {
  auto c = std::make_unique<SkinCard>();
  c->category = entry.category;
  c->skin_id = entry.id;
  c->title = entry.title;
  // The prefix marks an item of the published catalogue and is 7 characters long, so
  // remote:sky_dice is looked up as sky_dice. Built-in ids have no prefix and leave the card's
  // item as it was.
  if (entry.id.startsWith(QLatin1String("remote:")) && RemoteContent::instance())
    c->item = RemoteContent::instance()->get_item(entry.id.mid(7));
  // Runs while the card is still outside the tree, so its flags are set before it becomes part of
  // the scene. Position and size follow and cannot be changed from here.
  if (entry.dress) entry.dress(*c);
  c->set_position(at);
  c->set_size(entry.size);
  return parent->add_child(std::move(c));
}

// Steps with a fixed frame time, not the clock, so a scene ends in the same state on each run; 8
// frames are about 0.13 seconds.
void settle(SceneTree& tree, int frames = 8) {
  for (int i = 0; i < frames; ++i) tree.step(1.0 / 60.0);
}

void build_cards(SceneTree& tree) {
  world(tree);
  SheetScreen* screen = sheet(tree, QColor(0x2a, 0x1a, 0x3c));
  // The titles are given by hand and are not read from the catalogue. Avatar ids count from 0 and
  // their titles from 1, so id 5 reads Avatar 6.
  const std::vector<CardEntry> entries{
      {"piece", "classic", QStringLiteral("Clássico"), {}},
      {"dice", "classic", QStringLiteral("Clássico"), {}},
      {"board", "meadow", QStringLiteral("Prado"), {}},
      {"piece", "remote:green_owned", QStringLiteral("Verde vivo"), {}},
      {"piece", "remote:green_locked", QStringLiteral("Verde vivo"), {}},
      {"dice", "remote:sky_dice", QStringLiteral("Céu"), {}},
      {"board", "remote:violet_board", QStringLiteral("Noite violeta"),
       [](SkinCard& c) { c.collection_read_only = true; }},
      {"frame", "remote:amber_frame", QStringLiteral("Âmbar"), {}},
      {"frame", "gold", QStringLiteral("Moldura dourada"), {}},
      {"avatar", "5", QStringLiteral("Avatar 6"), {}},
      {"piece", "classic", QStringLiteral("Peças de um nome muito comprido"), {}},
      {"dice", "classic", QStringLiteral("Ás"), {}},
      {"dice", "classic", QStringLiteral("Dados"), [](SkinCard& c) { c.profile_slot = true; }},
      {"board", "dusk", QStringLiteral("Tabuleiro"),
       [](SkinCard& c) {
         c.compact_profile = true;
         c.profile_slot = true;
         c.collection_read_only = true;
       },
       QSizeF(88, 150)},
      {"avatar", "8", QStringLiteral("Avatar 9"), [](SkinCard& c) { c.portrait_only = true; }, QSizeF(150, 150)},
  };
  // As many columns as the viewport takes; the sheet is scaled down to fit its height.
  const QSizeF vp = context().viewport.isEmpty() ? PORTRAIT : context().viewport;
  // At a width of 720 this is 700 / 200, cut to 3. The lower bound of 3 holds even when the
  // viewport is too narrow for that many.
  const int columns = std::max(3, static_cast<int>((vp.width() - 20) / (CARD.width() + 20)));
  // Rounds up, so a last row that is only partly filled still counts: 15 cards in 3 columns give
  // (15 + 2) / 3 = 5 rows.
  const int rows = static_cast<int>((entries.size() + columns - 1) / columns);
  // Shares the free width among the gaps, the two outer ones included: (720 - 540) / 4 = 45.
  const double gap_x = (vp.width() - columns * CARD.width()) / (columns + 1);
  const double gap_y = 18;
  const double height = 24 + rows * CARD.height() + (rows - 1) * gap_y + 24;
  // Five rows need 24 + 1175 + 72 + 24 = 1295, so on a viewport 1280 high the sheet shrinks to
  // about 0.988. It is never enlarged.
  const double k = std::min(1.0, vp.height() / height);
  auto holder = std::make_unique<Control>();
  holder->set_mouse_filter(Control::MouseFilter::IGNORE);
  // The width is divided by the scale so that the holder spans the full viewport again once it is
  // scaled.
  holder->set_size(QSizeF(vp.width() / k, height));
  holder->set_scale(QSizeF(k, k));
  Control* cards = screen->add_child(std::move(holder));
  // Half of the width gained by that division goes to the left, which keeps the columns centred:
  // (728.4 - 720) / 2 + 45 is about 49.2. Without it the cards would sit too far left whenever the
  // sheet shrinks.
  const double left = (vp.width() / k - vp.width()) / 2 + gap_x;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    const QPointF cell(left + col * (CARD.width() + gap_x), 24 + row * (CARD.height() + gap_y));
    const QSizeF sz = entries[i].size;
    // Cells have the full card size, and a smaller card is centred in its cell: the compact one of
    // 88 x 150 moves in by 46 and 42.5.
    add_card(cards, entries[i], cell + QPointF((CARD.width() - sz.width()) / 2, (CARD.height() - sz.height()) / 2));
  }
  settle(tree);
}

void build_boards(SceneTree& tree) {
  CollectionWorld& w = world(tree);
  SheetScreen* screen = sheet(tree, QColor(0x2a, 0x1a, 0x3c));
  // The list comes from the cosmetics service, so a new built-in board gets its card without a
  // change here. Rows are added downwards without scaling.
  const QStringList ids = w.cosmetics->board_ids();
  const double gap = 30;
  for (int i = 0; i < ids.size(); ++i) {
    const int col = i % 3, row = i / 3;
    const QString name = w.cosmetics->BOARD_SKINS().value(ids[i]).name;
    // Three cards and their gaps reach from x 30 to 630. The fourth board starts the second row at
    // (30, 305).
    add_card(screen, {"board", ids[i], name, {}},
             QPointF(gap + col * (CARD.width() + gap), 40 + row * (CARD.height() + gap)));
  }
  settle(tree);
}

void build_single(SceneTree& tree, const QString& id) {
  world(tree);
  SheetScreen* screen = sheet(tree, Qt::black);
  // The same margin of 40 on all sides, from (260 - 180) / 2 and (315 - 235) / 2. Both single
  // scenes use one title and one place, so their pictures can be compared point by point.
  add_card(screen, {"piece", id, QStringLiteral("Verde vivo"), {}},
           QPointF((SINGLE.width() - CARD.width()) / 2, (SINGLE.height() - CARD.height()) / 2));
  settle(tree);
}

void build_perspective_die(SceneTree& tree) {
  // The return value is not needed; the call installs the skin sources before the dice are made.
  world(tree);
  SheetScreen* screen = sheet(tree, QColor(0x2a, 0x1a, 0x3c));
  auto big = std::make_unique<PerspectiveDie>();
  big->thumbnail_mode = true;
  // Which face looks forward is set per die, so the large one and the six small ones do not depend
  // on each other.
  big->front_face = 6;
  big->size_px = 300;
  big->set_position(QPointF(360, 420));
  screen->add_child(std::move(big));
  // Each face in front in turn.
  for (int f = 1; f <= 6; ++f) {
    auto d = std::make_unique<PerspectiveDie>();
    d->thumbnail_mode = true;
    d->front_face = f;
    d->size_px = 150;
    // Integer division gives the row and the remainder the column: face 5 has column 1 and row 1
    // and so stands at (360, 1040).
    d->set_position(QPointF(140 + ((f - 1) % 3) * 220, 820 + ((f - 1) / 3) * 220));
    screen->add_child(std::move(d));
  }
  settle(tree);
}

void build_preview_dice(SceneTree& tree) {
  world(tree);
  SheetScreen* screen = sheet(tree, QColor(0x2a, 0x1a, 0x3c));
  // A dialog at the dialog depth, under the preview.
  ui::Dialogs::info(screen, QStringLiteral("Coleção"), QStringLiteral("Os teus dados."));
  // --param kind=board|avatar|reward shows the other previews the same way.
  const QString kind = context().param(QStringLiteral("kind"));
  // A kind that is missing or unknown falls through to the dice preview.
  if (kind == QLatin1String("board")) {
    CustomizeScreen::preview_board(screen, QStringLiteral("meadow"), QStringLiteral("Prado"));
  } else if (kind == QLatin1String("avatar")) {
    // The action does nothing here, so using it changes no saved choice.
    CustomizeScreen::preview_avatar(screen, QStringLiteral("5"), QStringLiteral("Avatar 6"), [] {});
  } else if (kind == QLatin1String("reward")) {
    // Asks the content service directly, so the id goes without the remote: prefix that the cards
    // use. The world has installed that service above.
    CustomizeScreen::preview_reward_item(screen, RemoteContent::instance()->get_item(QStringLiteral("violet_board")));
  } else {
    // The id parameter counts in this branch only, and the title stays the same whichever dice are
    // shown.
    const QString id = context().param(QStringLiteral("id"), QStringLiteral("classic"));
    CustomizeScreen::preview_dice(screen, id, QStringLiteral("Clássico"), [] {});
  }
  // Comes after the preview has opened, so that the dialog and the preview both get their frames.
  settle(tree);
}

}  // namespace

void register_collection_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"collection_cards",
                 "collection cards (180 x 235, flat look) over a fixture catalogue: built-in piece, dice and board, "
                 "owned, locked and read-only catalogue items, frames, an avatar, long and two-letter captions, a "
                 "profile slot, a compact card and a portrait-only card",
                 PORTRAIT, build_cards});
  out.push_back({"collection_boards", "one card per built-in board skin, in its colours", PORTRAIT, build_boards});
  // The viewport is the small single size, so the card fills most of the picture; the locked scene
  // below uses the same builder with the other id.
  out.push_back({"collection_card_owned", "an owned COMMON catalogue piece whose thumbnail is solid #00ff00, on black",
                 SINGLE, [](SceneTree& tree) { build_single(tree, QStringLiteral("remote:green_owned")); }});
  out.push_back({"collection_card_locked",
                 "the same item not owned: the whole card in the grey of the locked look, on black", SINGLE,
                 [](SceneTree& tree) { build_single(tree, QStringLiteral("remote:green_locked")); }});
  out.push_back({"perspective_die", "the dice cards' cube at rest, face 6 in front, and each face in front in turn",
                 PORTRAIT, build_perspective_die});
  out.push_back({"preview_dice",
                 "the dice preview (six faces, \"USAR\") over a dialog at depth 3000; --param id=<dice id>, or --param "
                 "kind=board|avatar|reward for the board, avatar and reward-item previews",
                 PORTRAIT, build_preview_dice});
}

}  // namespace zbk::gallery
