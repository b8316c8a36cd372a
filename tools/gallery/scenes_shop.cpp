// Scenes of the shop over a fixture catalogue with solid previews: the dice
// tab (one sellable tile among items that are owned, free, priced 0 or sold
// for money without a product), the same with an active kit (the shop opens
// on Kits), everything owned, two gem packs of a scripted store, and the offer
// of an item priced exactly at the balance.
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>

#include "runtime/base_button.h"
#include "runtime/scene_tree.h"
#include "scene_catalog.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/play_store.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/activity/activity_screen.h"
#include "ui/shell/app.h"
#include "ui/shell/control_lookup.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

// The cast drops the fraction, so open_shop()'s 0.4 s gives 24 frames and the later waits of 0.3 s
// give 18. A span shorter than 1/60 s runs no frame.
void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

// The fixture catalogue, its solid previews and a store without the phone plugin.
struct ShopWorld {
  // Members are built in this order and destroyed in reverse. The folder must come first, because
  // the catalogue takes its path while being constructed, and it is removed after the store, the
  // content and the catalogue are gone.
  QTemporaryDir dir;
  SceneCatalog catalog{dir.path()};
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<PlayStore> store;
  QJsonObject orange_art;

  // Builds one catalogue record. The same picture serves as thumbnail and as "face_6", so a tile
  // and a die face drawn from one item share a colour.
  static QJsonObject dice(const QString& id, const QString& name, const QString& obtain, int price,
                          const QJsonObject& art) {
    return {{"id", id},           {"category", "DICE_SKIN"},
            {"rarity", "COMMON"}, {"obtain", obtain},
            {"price", price},     {"name", QJsonObject{{"pt", name}}},
            {"thumbnail", art},   {"assets", QJsonObject{{"face_6", art}}}};
  }

  void start() {
    const QJsonObject magenta = catalog.solid(QColor(0xff, 0x00, 0xff), QSize(256, 256));
    const QJsonObject cyan = catalog.solid(QColor(0x00, 0xff, 0xff), QSize(256, 256));
    const QJsonObject yellow = catalog.solid(QColor(0xff, 0xff, 0x00), QSize(256, 256));
    const QJsonObject green = catalog.solid(QColor(0x00, 0xff, 0x00), QSize(256, 256));
    const QJsonObject blue = catalog.solid(QColor(0x00, 0x00, 0xff), QSize(256, 256));
    // Kept in a member, unlike the five pictures above, because dress() needs it later for the
    // kit.
    orange_art = catalog.solid(QColor(0xff, 0x80, 0x00), QSize(256, 256));
    // Magenta costs 500 coins and can be bought. Cyan is a coin item at price 0, yellow asks for
    // money but start() gives the store no product for it, and blue is free. Green has a real
    // price of 50 gems, so it drops out of the sale solely because the scenes pass it to dress()
    // as owned.
    const QJsonArray items{
        dice("dice_magenta", "Dado Magenta", "COINS", 500, magenta),
        dice("dice_cyan", "Dado Ciano", "COINS", 0, cyan),
        dice("dice_yellow", "Dado Amarelo", "MONEY", 0, yellow),
        dice("dice_green", "Dado Verde", "GEMS", 50, green),
        dice("dice_blue", "Dado Azul", "FREE", 0, blue),
    };
    content = catalog.publish(QJsonObject{{"items", items}});
    // The instance is a plain pointer while `content` keeps ownership, so this object has to
    // outlive whatever reads the catalogue through it.
    RemoteContent::set_instance(content.get());
    PlayStoreOptions po;
    store = std::make_unique<PlayStore>(po);
  }

  // The player owns `owned`; `kit` adds one active kit; `packs` two gem packs.
  void dress(const QStringList& owned, bool kit, bool packs) {
    // Owned items are written as id to count, here 1 each. The map starts empty on each call, so
    // ownership from an earlier scene does not carry over.
    QJsonObject inventory;
    for (const QString& id : owned) inventory.insert(id, 1);
    content->set_inventory(inventory, QJsonObject(), QJsonArray());
    // The kit's window is laid around the real clock: it began 3600 s ago and ends in 3 * 86400 =
    // 259200 s. It is therefore active on whatever day the picture is made.
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    // Cleared even when no kit is wanted, since the world is shared and an earlier scene may have
    // left one here.
    content->events = QJsonArray{};
    if (kit) {
      content->events =
          QJsonArray{QJsonObject{{"id", "kit_verao"},
                                 {"kind", "BUNDLE"},
                                 {"name", "Kit de Verão"},
                                 {"start_at", now - 3600},
                                 {"end_at", now + 3 * 86400},
                                 {"bundle", QJsonObject{{"art", orange_art},
                                                        {"items", QJsonArray{QJsonObject{{"name", "Dado Laranja"}},
                                                                             QJsonObject{{"name", "Tabuleiro Praia"}}}},
                                                        {"coins", 1500},
                                                        {"gems", 20},
                                                        {"badge", "-40%"},
                                                        {"price", QJsonObject{{"currency", "GEMS"}, {"amount", 120}}},
                                                        {"was_price", 200},
                                                        {"limit", 2}}}}};
    }
    // Ids and products are two separate containers that go together: both are emptied, then both
    // filled, so that an id in the list has its record in the map.
    store->product_ids.clear();
    store->products.clear();
    if (packs) {
      // The larger pack is listed first. Prices are in millionths of the currency unit: 19990000
      // is 19.99 EUR and 4990000 is 4.99 EUR.
      store->product_ids << "gems_500"
                         << "gems_100";
      store->products.insert(
          "gems_500", QJsonObject{{"kind", "GEMS"}, {"gems", 500}, {"price_micros", 19990000}, {"currency", "EUR"}});
      store->products.insert(
          "gems_100", QJsonObject{{"kind", "GEMS"}, {"gems", 100}, {"price_micros", 4990000}, {"currency", "EUR"}});
    }
  }
};

// One world serves all the shop scenes. `content` doubles as the "started" mark, so the catalogue
// is published on the first call and later calls just return it.
ShopWorld& world() {
  static ShopWorld w;
  if (!w.content) w.start();
  return w;
}

// Call world().dress() first: the screen is opened and stepped in here, so it builds itself from
// the stock, kit and packs present at that moment. The returned pointer is borrowed, as the screen
// itself is handed to the App.
ActivityScreen* open_shop(SceneTree& tree, int coins, int gems) {
  Settings& s = scene_store();
  s.set_value("nickname", "Ana");
  s.set_value("coins", coins);
  s.set_value("gems", gems);
  AppOptions o;
  o.settings = &s;
  o.headless = true;
  o.log = [](const QString&) {};
  o.connect_server = [] {};  // a picture: no connection is opened
  App* app = tree.root()->add_child(std::make_unique<App>(o));
  auto screen = std::make_unique<ActivityScreen>();
  // Must be set before open(), because the screen may look at its store as soon as it is opened.
  // The world keeps ownership.
  screen->store = world().store.get();
  screen->online_check = [] { return true; };
  ActivityScreen* raw = screen.get();
  app->open(std::move(screen));
  steps(tree, 0.4);
  return raw;
}

void build_dice(SceneTree& tree) {
  world().dress({"dice_green"}, false, false);
  open_shop(tree, 2500, 40);
}

void build_with_kit(SceneTree& tree) {
  world().dress({"dice_green"}, true, false);
  open_shop(tree, 2500, 40);
}

// Magenta was the last item on sale, so owning it as well leaves the tab with nothing to sell.
void build_dice_owned(SceneTree& tree) {
  world().dress({"dice_green", "dice_magenta"}, false, false);
  open_shop(tree, 2500, 40);
}

void build_gems(SceneTree& tree) {
  world().dress({"dice_green"}, false, true);
  ActivityScreen* s = open_shop(tree, 2500, 40);
  // Chosen through the tab row, as a tap does.
  if (auto* tab = qobject_cast<rt::BaseButton*>(find_control_by_text(s, QStringLiteral("Gemas")))) emit tab->pressed();
  steps(tree, 0.3);
}

// The balance of 500 equals the price of dice_magenta, the edge where a "less than" and a "less
// than or equal" test part ways. The offer is opened directly, without a tap on the tile.
void build_offer(SceneTree& tree) {
  world().dress({"dice_green"}, false, false);
  ActivityScreen* s = open_shop(tree, 500, 40);
  s->_offer(world().content->get_item(QStringLiteral("dice_magenta")), QStringLiteral("dice"));
  steps(tree, 0.3);
}

}  // namespace

// This just records the builders. The shared world comes into being when the first of them runs,
// not at registration.
void register_shop_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"shop_dice",
                 "the shop on Dados: only the magenta coin tile is on sale (price 0, money without product, "
                 "owned and free items left out)",
                 phone, build_dice});
  out.push_back({"shop_with_kit", "the shop with one active kit: opens on Kits, the orange kit card with its footer",
                 phone, build_with_kit});
  out.push_back({"shop_dice_owned", "everything sellable on Dados owned: JÁ TENS TUDO", phone, build_dice_owned});
  out.push_back({"shop_gems", "two gem packs of a scripted store and the store note", phone, build_gems});
  out.push_back(
      {"shop_offer", "the offer of the magenta dice with exactly its price in the balance", phone, build_offer});
}

}  // namespace zbk::gallery
