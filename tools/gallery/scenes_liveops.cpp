// Live-ops pieces over a catalogue served the way the running client serves
// it (the back end's stand-in: solid pictures written to a temporary folder
// as the packaged set of a published catalogue with its events):
// - liveops_shortcuts: the home menu's shortcut row, as wide as
//   --param=width=N (700 by default), with its glow beneath: EVENT with two
//   waiting rewards ("claim"), PROMOTION with one unseen running event
//   ("live"), BUNDLE with its kit bought ("done"), PASS and FREE with nothing
//   ("none": no pass runs and this desktop has no videos);
// - event_art: the art of an event without missions, 450 wide, its banner
//   solid magenta (#ff00ff) and one layer of solid cyan (#00ffff) at x 0.25,
//   y 0.5, scale 0.35, still (--param=banner=none: the look while the
//   banner is on its way).
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "runtime/color_rect.h"
#include "runtime/scene_tree.h"
#include "scene_catalog.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/liveops/event_art.h"
#include "ui/screens/liveops/live_ops_buttons.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QColor BACKDROP(0x10, 0x1a, 0x38);

// The published catalogue and the content service over it; they outlive the tree.
struct LiveOpsWorld {
  QTemporaryDir dir;
  SceneCatalog catalog{dir.path()};
  std::unique_ptr<RemoteContent> content;
  QJsonObject art_event;

  LiveOpsServices services() const {
    LiveOpsServices s;
    s.content = content.get();
    s.settings = &scene_store();
    s.config = context().config;
    return s;
  }

  LiveOpsWorld() {
    const QJsonObject banner = catalog.solid(QColor(0xff, 0x00, 0xff), QSize(900, 400));
    const QJsonObject layer = catalog.solid(QColor(0x00, 0xff, 0xff), QSize(128, 128));
    // Windows around the moment the scene is built, on the server-corrected clock.
    const double now =
        context().config ? context().config->server_now() : static_cast<double>(QDateTime::currentSecsSinceEpoch());
    const auto window = [now](QJsonObject e) {
      e.insert("start_at", std::floor(now) - 3600);
      e.insert("end_at", std::floor(now) + 3 * 86400);
      return e;
    };
    art_event = window(QJsonObject{
        {"id", "gallery_art"},
        {"kind", "EVENT"},
        {"name", QJsonObject{{"pt", "Festival de primavera"}}},
        {"banner", banner},
        {"visuals", QJsonObject{{"layers", QJsonArray{QJsonObject{
                                               {"image", layer},
                                               {"x", 0.25},
                                               {"y", 0.5},
                                               {"scale", 0.35},
                                               {"animation", "NONE"},
                                           }}}}},
    });
    const QJsonArray events{
        window(QJsonObject{{"id", "gallery_week"}, {"kind", "EVENT"}, {"name", QJsonObject{{"pt", "Semana"}}}}),
        window(QJsonObject{{"id", "gallery_promo"}, {"kind", "PROMOTION"}, {"name", QJsonObject{{"pt", "Promo"}}}}),
        window(QJsonObject{{"id", "gallery_kit"}, {"kind", "BUNDLE"}, {"name", QJsonObject{{"pt", "Kit"}}}}),
    };
    content = catalog.publish(QJsonObject{{"items", QJsonArray()}, {"events", events}});
    // The player's side: the weekly event's rewards wait, the kit is bought and its offer seen.
    const QJsonObject reward{{"coins", 500}};
    content->inbox = QJsonArray{
        QJsonObject{{"id", "gallery_r1"}, {"kind", "EVENT"}, {"group", "gallery_week"}, {"reward", reward}},
        QJsonObject{{"id", "gallery_r2"}, {"kind", "EVENT"}, {"group", "gallery_week"}, {"reward", reward}},
    };
    content->progress = QJsonObject{{"gallery_kit", QJsonObject{{"bought", 1}}}};
    for (const QJsonValue& e : content->events)
      if (e.toObject().value("id") == QLatin1String("gallery_kit")) LiveOpsButtons::mark_seen(e.toObject(), services());
  }
};

LiveOpsWorld& world() {
  static LiveOpsWorld w;
  return w;
}

// A backdrop over the viewport, as the home menu's band would sit on it.
Control* backdrop(SceneTree& tree) {
  const QSizeF view = context().viewport;
  auto host = std::make_unique<Control>();
  host->set_size(view);
  auto* bg = host->add_child(std::make_unique<ColorRect>(BACKDROP));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  return tree.root()->add_child(std::move(host));
}

void build_shortcuts(SceneTree& tree) {
  LiveOpsWorld& w = world();
  Control* host = backdrop(tree);
  const QSizeF view = context().viewport;
  const double width = context().param("width", "700").toDouble();
  auto row = std::make_unique<LiveOpsButtons>(w.services());
  LiveOpsButtons* bar = row.get();
  // The glow lies beneath the row, as the home menu places it.
  host->add_child(std::make_unique<LiveOpsButtons::GlowLayer>(bar));
  host->add_child(std::move(row));
  bar->set_position(QPointF((view.width() - width) / 2, (view.height() - LiveOpsButtons::HEIGHT) / 2));
  bar->set_size(QSizeF(width, LiveOpsButtons::HEIGHT));
}

void build_event_art(SceneTree& tree) {
  LiveOpsWorld& w = world();
  Control* host = backdrop(tree);
  const QSizeF view = context().viewport;
  QJsonObject event = w.art_event;
  if (context().param("banner") == QLatin1String("none")) event.remove("banner");
  auto art = std::make_unique<EventArt>(event, w.services());
  art->set_position(QPointF((view.width() - 450) / 2, (view.height() - 200) / 2));
  art->set_size(QSizeF(450, 200));
  host->add_child(std::move(art));
}

}  // namespace

void register_liveops_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"liveops_shortcuts",
                 "the home menu's live-ops shortcuts, --param=width=N wide (700): EVENTOS claim with 2 rewards, "
                 "PROMOÇÕES live with 1 unseen event, KITS E OFERTAS done, PASSE and GRÁTIS none",
                 QSizeF(720, 320), build_shortcuts});
  out.push_back(
      {"event_art",
       "an event's art 450 x 200: banner solid #ff00ff, one still layer of solid #00ffff at (0.25, 0.5) "
       "of it, its longer side 0.35 of the banner's height; --param=banner=none: the waiting look (gold dots, "
       "bobbing trophy)",
       QSizeF(720, 400), build_event_art});
}

}  // namespace zbk::gallery
