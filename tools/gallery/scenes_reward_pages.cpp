// The free and rewards pages of the activity screen over a fixture catalogue
// with solid pictures:
// - free_page: a daily cap of 10 videos with 7 left (three tiles done, the
//   fourth next), two social links and the gift-code button, on a desktop
//   video service (no phone plugin);
// - rewards_page: a tournament reward card, last week's two rewards, a pass
//   card, an event with missions and two waiting rewards, a simple event at
//   2 of 3 videos, and one upcoming event.
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "protocol/keys.h"
#include "runtime/scene_tree.h"
#include "scene_catalog.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/rewarded_ads.h"
#include "services/settings.h"
#include "ui/screens/activity/activity_screen.h"
#include "ui/shell/app.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

// Whole frames of a sixtieth of a second, with any remainder dropped: 0.4 seconds gives 24 frames.
void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

// The fixture behind both pages. The member order matters: the catalogue is built on the folder's
// path, and since members are destroyed in reverse, the services and the catalogue go before the
// temporary folder is removed.
struct PagesWorld {
  QTemporaryDir dir;
  SceneCatalog catalog{dir.path()};
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<RewardedAds> ads;
  QJsonArray events;

  // Builds the items and events, publishes them as the content service, installs that service, and
  // then sets up the video service. The solid pictures are made before publishing because the
  // catalogue's entries refer to them.
  void start() {
    const QJsonObject dice_art = catalog.solid(QColor(0xf5, 0xc2, 0x42), QSize(256, 256));
    const QJsonArray items{QJsonObject{{"id", "dice_gold"},
                                       {"category", "DICE_SKIN"},
                                       {"rarity", "EPIC"},
                                       {"obtain", "EVENT"},
                                       {"name", QJsonObject{{"pt", "Dado Dourado"}}},
                                       {"thumbnail", dice_art},
                                       {"assets", QJsonObject{{"face_6", dice_art}}}}};
    // Takes the server's clock when there is a configuration and the device's otherwise, cut to
    // whole seconds, so that the windows below are set against that clock.
    const double now = std::floor(context().config ? context().config->server_now()
                                                   : static_cast<double>(QDateTime::currentSecsSinceEpoch()));
    // Adds start and end times to an event. By default it began an hour ago and ends in three days
    // and ten minutes; the extra 600 seconds keep the time left above three full days for the
    // first ten minutes. The upcoming event passes its own offsets instead, starting in 7 days and
    // ending in 9.
    const auto window = [now](QJsonObject e, double start = -3600, double end = 3 * 86400 + 600) {
      e.insert("start_at", now + start);
      e.insert("end_at", now + end);
      return e;
    };
    events = QJsonArray{
        window(QJsonObject{{"id", "gallery_pass"},
                           {"kind", "PASS"},
                           {"name", QJsonObject{{"pt", "Passe de inverno"}}},
                           {"pass", QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 100}}, QJsonObject{{"at", 250}},
                                                                     QJsonObject{{"at", 500}}}}}}}),
        window(QJsonObject{{"id", "gallery_missions"},
                           {"kind", "EVENT"},
                           {"event_type", "MISSIONS"},
                           {"name", QJsonObject{{"pt", "Desafio da semana"}}},
                           {"banner", catalog.solid(QColor(0x2d, 0x6e, 0x91), QSize(900, 400))}}),
        window(QJsonObject{{"id", "gallery_videos"},
                           {"kind", "EVENT"},
                           {"name", QJsonObject{{"pt", "Maratona de vídeos"}}},
                           {"banner", catalog.solid(QColor(0x91, 0x2d, 0x6e), QSize(900, 400))},
                           {"condition", QJsonObject{{protocol::field::TYPE, "WATCH_ADS"}, {"target", 3}}},
                           {"reward", QJsonObject{{"coins", 1500}, {"gems", 5}}}}),
        window(
            QJsonObject{{"id", "gallery_soon"}, {"kind", "EVENT"}, {"name", QJsonObject{{"pt", "Torneio de Natal"}}}},
            7 * 86400, 9 * 86400),
    };
    content = catalog.publish(QJsonObject{{"items", items}, {"events", events}});
    // Must come before a screen is opened. The instance is a plain pointer into this world, which
    // lives on because world() keeps it static.
    RemoteContent::set_instance(content.get());
    // The desktop's video service: no phone plugin; the server's count as told.
    RewardedAdsOptions ao;
    ao.config = context().config;
    ao.log = [](const QString&) {};
    ads = std::make_unique<RewardedAds>(ao);
    // Set directly instead of waiting for a server's count. 10 minus 7 means three videos are
    // done, so the fourth tile is next.
    ads->daily_cap = 10;
    ads->remaining = 7;
  }
};

// The content pointer doubles as the mark that start has run, so the fixture is built on first use
// and shared by both scenes afterwards.
PagesWorld& world() {
  static PagesWorld w;
  if (!w.content) w.start();
  return w;
}

// Opens the activity screen on one of its pages. The kind, the video service and the online check
// are set before the app opens the screen, so its first build already uses them. The app owns the
// screen and the result is a plain pointer.
ActivityScreen* open_page(SceneTree& tree, const QString& kind) {
  Settings& s = scene_store();
  s.set_value("nickname", "Ana");
  s.set_value("coins", 2500);
  s.set_value("gems", 40);
  AppOptions o;
  o.settings = &s;
  o.headless = true;
  o.log = [](const QString&) {};
  o.connect_server = [] {};  // a picture: no connection is opened
  App* app = tree.root()->add_child(std::make_unique<App>(o));
  auto screen = std::make_unique<ActivityScreen>();
  screen->set_activity_kind(kind);
  // On the free page this is the first use of the world, so the catalogue is published here, still
  // ahead of the screen being opened.
  screen->ads = world().ads.get();
  screen->online_check = [] { return true; };
  ActivityScreen* raw = screen.get();
  app->open(std::move(screen));
  steps(tree, 0.4);
  return raw;
}

// Adds the two social links to the configuration before the page opens. Without a configuration
// the links are skipped and the page is opened all the same.
void build_free(SceneTree& tree) {
  if (GameConfig* c = context().config) {
    QJsonObject values = c->values();
    // The dots are part of a flat key; insert does not make nested objects from them.
    values.insert("launch.social.tiktok_url", "https://tiktok.invalid/zembrik");
    values.insert("launch.social.youtube_url", "https://youtube.invalid/zembrik");
    // Puts the whole set back with its own version, channel and source, so that just the two added
    // values differ from what was there.
    c->apply_override_set(values, c->version(), c->channel(), c->source());
  }
  open_page(tree, QStringLiteral("free"));
}

// Fills the inbox and the progress by hand, as a server's answer would, and then opens the page.
// world() comes first because it creates the content object that both are written to.
void build_rewards(SceneTree& tree) {
  PagesWorld& w = world();
  // The waiting rewards are timed by the device's clock, unlike the events, which use the server's
  // when there is one.
  const double device_now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
  // Makes one waiting reward. The group ties it to an event: the two rewards grouped under
  // gallery_missions carry that event's id and so belong to its card, while the other groups match
  // no event in the catalogue.
  const auto entry = [](const QString& id, const QString& kind, const QString& group, double ends_at,
                        const QString& name) {
    return QJsonObject{{"id", id},
                       {"kind", kind},
                       {"group", group},
                       {"ends_at", ends_at},
                       {"name", QJsonObject{{"pt", name}}},
                       {"reward", QJsonObject{{"coins", 800}}}};
  };
  // The two rewards that ended an hour and a minute ago are the ones for last week's section; the
  // other three have a day left.
  w.content->inbox = QJsonArray{
      entry("gallery_t1", "TOURNAMENT", "cup_7", device_now + 86400, "Torneio de sábado · 2.º lugar"),
      entry("gallery_w1", "EVENT", "old_week", device_now - 3600, "Semana anterior"),
      entry("gallery_w2", "PROMOTION", "old_promo", device_now - 60, "Promoção anterior"),
      entry("gallery_m1", "EVENT", "gallery_missions", device_now + 86400, "Missão 1"),
      entry("gallery_m2", "EVENT", "gallery_missions", device_now + 86400, "Missão 2"),
  };
  // Keyed by event id. The videos event asks for 3, so a value of 2 shows it one short of its
  // reward.
  w.content->progress =
      QJsonObject{{"gallery_pass", QJsonObject{{"value", 180}}}, {"gallery_videos", QJsonObject{{"value", 2}}}};
  open_page(tree, QStringLiteral("rewards"));
}

}  // namespace

// The descriptions repeat numbers from the fixture, such as 7 left of 10 and 180 / 250, so a
// change to the fixture needs a change here as well.
void register_reward_page_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"free_page",
                 "the free page: daily cap 10 with 7 left (tiles 1-3 done, 4 next), TIKTOK and YOUTUBE links with "
                 "the +100 hint, the gift-code button; desktop videos (Disponível na app Android.)",
                 phone, build_free});
  out.push_back({"rewards_page",
                 "the rewards page: a tournament reward card, SEMANA PASSADA · 2 por recolher, a pass card at "
                 "180 / 250, a mission event with 2 waiting rewards, a simple video event at 2 / 3, one upcoming "
                 "event",
                 phone, build_rewards});
}

}  // namespace zbk::gallery
