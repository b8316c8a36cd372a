// Scenes of the player's own profile: a guest with no standing yet, and a
// player linked to Google and e-mail with two badges and a ranked season
// behind them.
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <memory>

#include "net/network_manager.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "scenes.h"
#include "services/cosmetics_manager.h"
#include "services/settings.h"
#include "ui/screens/profile/profile_screen.h"
#include "ui/shell/app.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

// The fixture's key for the linked account's picture. The settings store it and photo_texture
// compares against it, so both must use this one constant.
const QString GOOGLE_PHOTO = QString(64, 'a') + QStringLiteral(".png:4096");

// Advances the tree in frames of a sixtieth of a second. The count is cut down to a whole number:
// 0.5 seconds gives 30 frames, and anything under one frame gives none.
void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

// A face on a warm gradient: the picture a linked account brings.
QImage account_photo() {
  QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, 128, 128);
  g.setColorAt(0, QColor(0x4f, 0x9d, 0xf0));
  g.setColorAt(1, QColor(0x2b, 0x3a, 0x8c));
  // Covers the whole image with opaque colour, so the undefined pixels of a new QImage need no
  // separate clearing.
  p.fillRect(img.rect(), g);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf3, 0xd2, 0xb4));
  p.drawEllipse(QPointF(64, 52), 24, 27);
  // Centred on the bottom edge, so just the upper half of the ellipse shows, as shoulders under
  // the head.
  p.drawEllipse(QPointF(64, 128), 46, 38);
  return img;
}

// Paints the account picture in memory, so the scene needs no stored or downloaded file. A spec
// other than the fixture's gets a null image.
class ProfileCosmetics : public CosmeticsManager {
 public:
  using CosmeticsManager::CosmeticsManager;
  QImage photo_texture(const QString& spec) override { return spec == GOOGLE_PHOTO ? account_photo() : QImage(); }
};

// Holds the two services that the profile scenes share. The network manager is built first because
// the cosmetics manager takes a pointer to it. It is also declared first, so it is destroyed last
// and that pointer stays valid to the end.
struct ProfileWorld {
  ProfileWorld() {
    NetworkManagerOptions no;
    no.settings = &scene_store();
    // An empty log function, so that running the scene prints nothing from here.
    no.log = [](const QString&) {};
    net = std::make_unique<NetworkManager>(no);
    CosmeticsManagerOptions co;
    co.settings = &scene_store();
    co.network = net.get();
    cosmetics = std::make_unique<ProfileCosmetics>(co);
  }
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<ProfileCosmetics> cosmetics;
};

// Builds the services on the first call but installs them on each one, because another scene may
// have put its own instances in place in between.
ProfileWorld& world() {
  static ProfileWorld w;
  NetworkManager::set_instance(w.net.get());
  CosmeticsManager::set_instance(w.cosmetics.get());
  return w;
}

// Writes the settings and the profile first, then opens the screen over them and steps half a
// second. The returned pointer does not own the screen; the app does.
ProfileScreen* open_profile(SceneTree& tree, const QJsonObject& profile, bool linked, const QJsonObject& photos) {
  ProfileWorld& w = world();
  Settings& s = scene_store();
  // The store is shared between scenes, so both kinds of profile write all of these values.
  // Otherwise a guest opened after a linked profile would keep its name or its picture.
  s.set_value("nickname", linked ? "Marta Sousa" : "Jogador042");
  s.set_value("country", "PT");
  s.set_value("account_linked", linked);
  s.set_value("account_photos", photos);
  // With no photos the value is cleared, not left as it was.
  s.set_value("skin_photo", photos.isEmpty() ? QString() : GOOGLE_PHOTO);
  w.net->profile = profile;
  AppOptions o;
  o.settings = &s;
  o.net = w.net.get();
  o.headless = true;
  // A fixed clock, so that whatever the app works out from this time is the same each run.
  o.now = [] { return 1767225600.0; };
  o.log = [](const QString&) {};
  o.connect_server = [] {};  // a picture: no connection is opened
  App* app = tree.root()->add_child(std::make_unique<App>(o));
  auto screen = std::make_unique<ProfileScreen>();
  // Keeps the screen offline, so what it shows comes from the settings and the profile set above.
  screen->online_check = [] { return false; };
  ProfileScreen* raw = screen.get();
  app->open(std::move(screen));
  steps(tree, 0.5);
  return raw;
}

// Scrolls the profile's list so that its row of `part` sits at the top.
void scroll_to(ProfileScreen* s, rt::Control* part, SceneTree& tree) {
  for (rt::Node* n = part ? part->parent() : nullptr; n; n = n->parent()) {
    if (auto* scroll = qobject_cast<rt::ScrollContainer*>(n)) {
      // The distance between the two tops on screen is used as an absolute scroll value, so the
      // list must still be unscrolled when this is called. A part at 900 in a list at 200 gives
      // 640, which leaves the part 60 pixels below the list's top.
      scroll->set_scroll_vertical(part->global_rect().top() - scroll->global_rect().top() - 60);
      break;
    }
  }
  (void)s;
  steps(tree, 0.3);
}

// The empty photo object also clears the picture that a linked profile may have left in the store.
void build_profile_guest(SceneTree& tree) {
  open_profile(tree, {{"public_id", "40918273"}, {"login_providers", QJsonArray{}}}, false, {});
}

// The standing, the level and the past seasons of the linked player. The numbers are kept
// consistent: 37 wins, 25 losses and 2 draws make 64 matches, 37 of 64 is 57.8 percent, and 620 of
// 1000 points is a progress of 0.62.
QJsonObject ranked_profile() {
  const QJsonObject rating{{"rating", 1742.6},
                           {"league", "Ouro II"},
                           {"placement_completed", true},
                           {"placement_matches", 1},
                           {"placement_progress", 1},
                           {"positions", QJsonObject{{"world", 318}, {"national", 21}, {"top_percent", 4.2}}},
                           {"season", QJsonObject{{"name", "Temporada de Inverno"}}},
                           {"matches", 64},
                           {"wins", 37},
                           {"losses", 25},
                           {"draws", 2},
                           {"streak", 3},
                           {"best_streak", 7},
                           {"win_rate", 57.8}};
  // The second season has both positions at 0, so the history is shown with and without a real
  // place.
  const QJsonArray history{QJsonObject{{"season_name", "Temporada de Outono"},
                                       {"league", "Prata I"},
                                       {"rating", 1611.2},
                                       {"positions", QJsonObject{{"world", 904}, {"national", 57}}}},
                           QJsonObject{{"season_name", "Temporada de Verão"},
                                       {"league", "Bronze III"},
                                       {"rating", 1488.0},
                                       {"positions", QJsonObject{{"world", 0}, {"national", 0}}}}};
  return {{"rating", rating},
          {"progression", QJsonObject{{"level", 12}, {"progress", 0.62}, {"current_xp", 620}, {"next_level_xp", 1000}}},
          {"history", history}};
}

// Opens the linked profile, then picks the part of the list to show. Without the parameter, or
// with a value it does not know, it goes to the account rows; top leaves the list where it opened.
void build_profile_linked(SceneTree& tree) {
  const QJsonObject profile{{"public_id", "73302918"},
                            {"login_providers", QJsonArray{"google", "email"}},
                            {"badges", QJsonArray{"FOUNDING_PLAYER", "CREATOR_BADGE"}},
                            {"competitive", ranked_profile()}};
  ProfileScreen* s = open_profile(tree, profile, true, {{"google", GOOGLE_PHOTO}});
  // The account rows, the badges and the panel are below the first screenful.
  const QString at = context().param("at");
  if (at == QLatin1String("panel")) {
    scroll_to(s, s->competitive_box(), tree);
  } else if (at != QLatin1String("top")) {
    scroll_to(s, s->account_box(), tree);
  }
}

}  // namespace

// Both scenes use the same phone-sized picture. The second description lists the values that
// build_profile_linked accepts for its parameter.
void register_profile_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"profile_guest", "the profile of a guest: the guest note and its link buttons, no standing yet", phone,
                 build_profile_guest});
  out.push_back({"profile_linked",
                 "a profile linked to Google and e-mail, two badges, a ranked panel with two past seasons "
                 "(--param at=top for the top of the list, at=panel for the panel and its history)",
                 phone, build_profile_linked});
}

}  // namespace zbk::gallery
