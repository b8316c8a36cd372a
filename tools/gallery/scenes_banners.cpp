// The home menu's banner strip and the event dialog, over a catalogue served
// the way the running client serves it (solid pictures written to a
// temporary folder as the packaged set of a published catalogue):
// - banner_carousel: the strip across the viewport at y 100..300 with three
//   banner items whose pictures are solid red, green and blue, the red one
//   shown; it takes --input=FILE (a left swipe shows green, a right swipe
//   from the start blue, a short press keeps red); a tap writes
//   "Aberto: <title>" under the strip and "entry_pressed <title>" to stdout;
// - event_dialog: the dialog of a simple event at 3 of 5 online matches,
//   rewarding coins and a dice item, with one reward waiting in the inbox.
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <memory>

#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "scene_catalog.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/liveops/banner_carousel.h"
#include "ui/screens/liveops/live_ops_ui.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QColor BACKDROP(0x10, 0x1a, 0x38);

struct BannerWorld {
  QTemporaryDir dir;
  SceneCatalog catalog{dir.path()};
  std::unique_ptr<RemoteContent> content;
  QJsonObject simple_event;

  LiveOpsServices services() const {
    LiveOpsServices s;
    s.content = content.get();
    s.settings = &scene_store();
    s.config = context().config;
    return s;
  }

  BannerWorld() {
    const auto banner = [&](const QString& id, const QString& title, const QString& subtitle, const QColor& c,
                            int sort) {
      return QJsonObject{{"id", id},
                         {"category", "BANNER"},
                         {"name", QJsonObject{{"pt", title}}},
                         {"sort", sort},
                         {"params", QJsonObject{{"title", title}, {"subtitle", subtitle}, {"action", "OPEN_SHOP"}}},
                         {"assets", QJsonObject{{"main", catalog.solid(c, QSize(1080, 360))}}}};
    };
    const QJsonObject dice_art = catalog.solid(QColor(0xf5, 0xc2, 0x42), QSize(256, 256));
    const QJsonArray items{
        banner("banner_red", "Semana dos dados", "Novos dados na loja", QColor(0xff, 0x00, 0x00), 1),
        banner("banner_green", "Torneio de sábado", "Inscreve-te já", QColor(0x00, 0xff, 0x00), 2),
        banner("banner_blue", "Passe de inverno", "Recompensas em cada nível", QColor(0x00, 0x00, 0xff), 3),
        QJsonObject{{"id", "dice_gold"},
                    {"category", "DICE_SKIN"},
                    {"rarity", "EPIC"},
                    {"obtain", "EVENT"},
                    {"name", QJsonObject{{"pt", "Dado Dourado"}}},
                    {"thumbnail", dice_art},
                    {"assets", QJsonObject{{"face_6", dice_art}}}},
    };
    const double now =
        context().config ? context().config->server_now() : static_cast<double>(QDateTime::currentSecsSinceEpoch());
    simple_event = QJsonObject{
        {"id", "gallery_simple"},
        {"kind", "EVENT"},
        {"name", QJsonObject{{"pt", "Semana de arranque"}}},
        {"description", QJsonObject{{"pt", "Joga partidas online esta semana e ganha um dado dourado."}}},
        {"start_at", std::floor(now) - 3600},
        {"end_at", std::floor(now) + 3 * 86400 + 600},
        {"banner", catalog.solid(QColor(0x5a, 0x2d, 0x91), QSize(900, 400))},
        {"condition", QJsonObject{{protocol::field::TYPE, "PLAY_MATCHES"}, {"target", 5}}},
        {"reward", QJsonObject{{"coins", 500}, {"item_ids", QJsonArray{"dice_gold"}}}},
    };
    content = catalog.publish(QJsonObject{{"items", items}, {"events", QJsonArray{}}});
    RemoteContent::set_instance(content.get());
  }
};

BannerWorld& world() {
  static BannerWorld w;
  return w;
}

Control* backdrop(SceneTree& tree) {
  auto host = std::make_unique<Control>();
  host->set_size(context().viewport);
  auto* bg = host->add_child(std::make_unique<ColorRect>(BACKDROP));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  return tree.root()->add_child(std::move(host));
}

void build_banner_carousel(SceneTree& tree) {
  BannerWorld& w = world();
  w.content->events = QJsonArray{};
  Control* host = backdrop(tree);
  auto strip = std::make_unique<BannerCarousel>(w.services());
  strip->set_name(QStringLiteral("BannerCarousel"));
  strip->set_position(QPointF(0, 100));
  strip->set_size(QSizeF(context().viewport.width(), BannerCarousel::HEIGHT));
  BannerCarousel* carousel = host->add_child(std::move(strip));
  // What the home menu would open, shown under the strip (and printed for a script).
  auto said = ui::UIKit::label(QString(), 24, ui::UIKit::GOLD, ui::UIKit::bold_font());
  said->set_name(QStringLiteral("BannerPressed"));
  said->set_position(QPointF(0, 320));
  said->set_size(QSizeF(context().viewport.width(), 40));
  rt::Label* label = host->add_child(std::move(said));
  QObject::connect(carousel, &BannerCarousel::entry_pressed, label, [label](const BannerEntry& e) {
    label->set_text(QStringLiteral("Aberto: ") + e.title);
    QTextStream(stdout) << "entry_pressed " << e.title << Qt::endl;
  });
}

void build_event_dialog(SceneTree& tree) {
  BannerWorld& w = world();
  w.content->events = QJsonArray{w.simple_event};
  w.content->progress = QJsonObject{{"gallery_simple", QJsonObject{{"value", 3}}}};
  w.content->inbox = QJsonArray{QJsonObject{{"id", "gallery_simple_r1"},
                                            {"kind", "EVENT"},
                                            {"group", "gallery_simple"},
                                            {"reward", QJsonObject{{"coins", 500}}}}};
  ui::RewardClaimServices rs;
  rs.content = w.content.get();
  rs.settings = &scene_store();
  ui::RewardClaim::install(rs);
  Control* host = backdrop(tree);
  LiveOpsUI::open_event(host, w.simple_event, w.services());
  // Past the dialog's opening.
  for (int i = 0; i < 20; ++i) tree.step(1.0 / 60.0);
}

}  // namespace

void register_banner_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"banner_carousel",
                 "the home menu's banner strip at y 100..300, as wide as the viewport: three banner items with "
                 "solid red, green and blue pictures, red shown; --input=FILE drives it (a left swipe shows green, "
                 "a right swipe from the start blue, a press that moves under 14 px is a tap)",
                 QSizeF(720, 400), build_banner_carousel});
  out.push_back({"event_dialog",
                 "the dialog of a simple event at 3 of 5 online matches, rewarding 500 coins and a dice item, with "
                 "one reward waiting (RECOLHER), offline",
                 QSizeF(720, 1280), build_event_dialog});
}

}  // namespace zbk::gallery
