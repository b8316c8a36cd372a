// Scenes of the season pass, over a published catalogue with one pass event
// of five tiers (at 1 000, 2 500, 5 000, 7 500 and 10 000) and a grand prize
// without its own reward, priced 1 500 gems:
// - pass_screen: value 7 500, tiers 0 and 1 claimed (sent as 0.0 and 1.0),
//   tier 2's free side waiting in the inbox, the paid side locked; the grand
//   card reads "7,5K / 10K";
// - pass_screen_paid: the same with the paid pass active, paid tiers 0 and 1
//   claimed and the activate button hidden.
// --param=dialog=1 opens the purchase confirmation over pass_screen.
// Claims are answered on the next frame as the server answers them, so a tap
// on the waiting side (--window or --input) turns it into a claimed one.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <utility>

#include "kit/reward_claim.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/scene_tree.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/pass/pass_screen.h"
#include "ui/shell/app.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

// Runs the pass screen against a small pretend back end kept in memory. PassWorld publishes a
// catalogue into a temporary folder and starts a content service over it; build_pass then writes
// the player's progress and inbox into that service and opens the app on the pass. A claim goes
// out through PassConnection, which queues its id, and PassServer answers it from the tree's frame
// loop and moves the tier from the inbox to the granted list. The world and the connection are
// static and outlive a tree, so each build sets the player's state afresh.
struct PassWorld {
  // Declared before the content service, so it is destroyed after it: the folder with the pictures
  // and the catalogue is removed only once the service over it is gone.
  QTemporaryDir dir;
  std::unique_ptr<RemoteContent> content;
  QJsonObject event;

  // Writes one flat picture, adds its path and size to the packaged set and returns the reference
  // that a catalogue item uses. The two are tied by the id alone, so a reference works only if the
  // same packaged object is published with it.
  QJsonObject asset(const QColor& c, int side, QJsonObject& packaged) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(c);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, "png");
    // The id is the SHA-256 of the PNG bytes in hex, 64 characters, and also names the file. Equal
    // pictures therefore share one id, one file and one packaged entry.
    const QString id = QString::fromLatin1(QCryptographicHash::hash(b.data(), QCryptographicHash::Sha256).toHex());
    const QString path = dir.filePath(id + ".png");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(b.data());
    packaged.insert(id, QJsonObject{{"path", path}, {"source_size", QJsonArray{side, side}}});
    return QJsonObject{{"id", id}, {"ext", "png"}, {"bytes", static_cast<double>(b.data().size())}};
  }

  PassWorld() {
    QJsonObject packaged;
    const QJsonObject face = asset(QColor(0x9b, 0x59, 0xff), 128, packaged);
    const QJsonObject sun = asset(QColor(0xff, 0xb0, 0x30), 128, packaged);
    QJsonObject dice_assets;
    // All six faces point at the same picture, so the die costs one file and one packaged entry.
    for (int i = 1; i <= 6; ++i) dice_assets.insert(QString("face_%1").arg(i), face);
    const QJsonArray items{
        QJsonObject{{"id", "dice_aurora"},
                    {"category", "DICE_SKIN"},
                    {"name", QJsonObject{{"pt", "Dados Aurora"}}},
                    {"assets", dice_assets}},
        QJsonObject{{"id", "sticker_sun"},
                    {"category", "STICKER"},
                    {"name", QJsonObject{{"pt", "Autocolante Sol"}}},
                    {"assets", QJsonObject{{"main", sun}}}},
    };
    // The event's dates hang on the service clock when there is one, so that the pass is open by
    // the clock the services use. The system clock is only the fallback.
    const double now =
        context().config ? context().config->server_now() : static_cast<double>(QDateTime::currentSecsSinceEpoch());
    const auto tier = [](int at, const QJsonObject& free, const QJsonObject& paid) {
      return QJsonObject{{"at", at}, {"reward", free}, {"paid_reward", paid}};
    };
    // A tier is known by its position here, counted from 0. The inbox id "pass:gallery_pass:2"
    // thus means the third entry, at 5000, and the 1000 coins in that inbox entry repeat its free
    // reward. Reordering the tiers means changing progress and inbox too.
    const QJsonArray tiers{
        tier(1000, {{"coins", 500}}, {{"gems", 20}}),
        tier(2500, {{"items", QJsonArray{QJsonObject{{"id", "sticker_sun"}}}}}, {{"coins", 2500}}),
        tier(5000, {{"coins", 1000}}, {{"items", QJsonArray{QJsonObject{{"id", "dice_aurora"}}}}, {"gems", 50}}),
        tier(7500, {{"gems", 10}}, {{"coins", 5000}}),
        tier(10000, {{"items", QJsonArray{QJsonObject{{"id", "dice_aurora"}}}}}, {{"coins", 10000}, {"gems", 100}}),
    };
    // Kept as a member because it is used twice: inside the catalogue and as the field given to
    // the screen. Its id is also the key of the player's progress.
    event = QJsonObject{
        {"id", "gallery_pass"},
        {"kind", "PASS"},
        {"name", QJsonObject{{"pt", "Passe de Inverno"}}},
        {"season", 3},
        {"start_at", std::floor(now) - 86400},
        {"end_at", std::floor(now) + 12 * 86400 + 3600},
        {"pass", QJsonObject{{"tiers", tiers},
                             {"price", QJsonObject{{"currency", "GEMS"}, {"amount", 1500}}},
                             {"grand", QJsonObject{{"title", QJsonObject{{"pt", "Dados Aurora"}}}}}}},
    };
    const QJsonObject published{{"catalog", QJsonObject{{"version", 1},
                                                        {"policy", "ADMIN_ONLY_V1"},
                                                        {"source", "gallery"},
                                                        {"items", items},
                                                        {"events", QJsonArray{event}}}},
                                {"assets", packaged}};
    const QString catalog = dir.filePath("catalog.json");
    QFile f(catalog);
    if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(published).toJson());
    // Closed before the content service starts, since bytes still held in the file's buffer would
    // be missing when the catalogue is read.
    f.close();
    RemoteContentOptions ro;
    ro.folder = dir.filePath("data");
    ro.bundled_path = catalog;
    ro.settings = &scene_store();
    ro.config = context().config;
    ro.i18n = context().i18n;
    ro.background_loading = false;
    content = std::make_unique<RemoteContent>(ro);
    content->start();
  }
};

// The world is built on the first call and kept. The global instance is set on every call, because
// another scene, such as the catalogue skins, may have put its own content service there in
// between.
PassWorld& world() {
  static PassWorld w;
  RemoteContent::set_instance(w.content.get());
  return w;
}

// Online, answering every claim on the next frame as the server would: the
// claim's answer, then the inventory without the entry and with its tier.
struct PassConnection : PlayerConnection {
  bool is_online() const override { return true; }
  // Every message is reported as sent, but only a claim is kept, and of that only its id. Nothing
  // is answered from inside the call, so the sender has returned before the reply arrives.
  bool send(const QJsonObject& m, const QString& = QString()) override {
    if (m.value(protocol::field::TYPE).toString() == protocol::msg::CLAIM_REWARD)
      queued << m.value(protocol::field::ID).toString();
    return true;
  }
  void listen(QObject* context, std::function<void(const QJsonObject&)> fn) override {
    listeners.push_back({context, std::move(fn)});
  }
  // Works on a copy of the list, so a callback may add a listener without upsetting the loop. The
  // context is held in a QPointer, which turns null when its object dies, so listeners of a closed
  // screen are skipped; one registered with a null context is never called.
  void deliver(const QJsonObject& m) {
    const auto now = listeners;
    for (const auto& [ctx, fn] : now)
      if (ctx) fn(m);
  }
  Status status() const override { return ONLINE; }
  void listen_status(QObject*, std::function<void(int)>) override {}
  void connect_to_server(const QString&) override {}
  void logout_account() override {}
  QString account_id() const override { return QStringLiteral("P1"); }
  QString session_token() const override { return {}; }
  QString current_match_id() const override { return {}; }
  QJsonObject player_profile() const override { return {}; }
  QString app_version() const override { return QStringLiteral("1.0"); }
  void send_profile() override {}
  void sign_in_with_ticket(const QString&) override {}
  bool ticket_pending() const override { return false; }
  void drop_ticket() override {}
  AppShell* shell() const override { return app; }
  SocketFactory* socket_factory() const override { return nullptr; }
  QStringList queued;
  AppShell* app = nullptr;  // where the claims toast and the coins fly
  std::vector<std::pair<QPointer<QObject>, std::function<void(const QJsonObject&)>>> listeners;
};

// Hands the queued claims their answers, one frame after they were sent.
class PassServer : public rt::Node {
 public:
  // Holds both pointers without owning them. That works because build_pass passes objects with
  // static lifetime, which outlast the node.
  PassServer(PassConnection* net, RemoteContent* content) : _net(net), _content(content) { set_process(true); }

 protected:
  void process(double) override {
    // The queue is emptied before the first answer goes out. A claim sent by a listener during
    // delivery lands in the fresh queue and waits for the next run, so the loop never changes
    // under itself.
    const QStringList ids = std::exchange(_net->queued, {});
    for (const QString& id : ids) {
      // Splits the inbox into the claimed entry, which gives the coins, and the rest, which stays.
      // An id that is not in the inbox removes nothing and is answered with 0 coins.
      QJsonArray left;
      qint64 coins = 0;
      for (const QJsonValue& v : _content->inbox) {
        if (v.toObject().value("id").toString() == id)
          coins = v.toObject().value("reward").toObject().value("coins").toInteger();
        else
          left.append(v);
      }
      _net->deliver(
          {{protocol::field::TYPE, protocol::msg::REWARD_CLAIMED}, {"id", id}, {"ok", true}, {"coins", coins}});
      // "pass:<event>:<tier>": the tier joins the granted list.
      const QStringList parts = id.split(':');
      // For "pass:gallery_pass:2" the parts are "pass", "gallery_pass" and "2", so 2 joins "tiers"
      // and the list becomes 0, 1, 2; a "pass_paid" id goes to "paid_tiers" instead. JSON values
      // are copies, so each changed level has to be inserted back into the one above it, or the
      // new tier would be lost.
      QJsonObject progress = _content->progress;
      QJsonObject mine = progress.value("gallery_pass").toObject();
      QJsonArray tiers = mine.value(parts.value(0) == "pass_paid" ? "paid_tiers" : "tiers").toArray();
      tiers.append(parts.value(2).toInt());
      mine.insert(parts.value(0) == "pass_paid" ? "paid_tiers" : "tiers", tiers);
      progress.insert("gallery_pass", mine);
      _content->progress = progress;
      // Progress and inbox are both replaced before the signal, so a listener that redraws never
      // finds a tier claimed and still waiting.
      _content->inbox = left;
      emit _content->inventory_changed();
    }
  }

 private:
  PassConnection* _net;
  RemoteContent* _content;
};

void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

void build_pass(SceneTree& tree, bool paid) {
  PassWorld& w = world();
  // The lists as the server sends them: whole tiers written with a fraction part.
  const QJsonObject progress = QJsonDocument::fromJson(paid ? R"({"gallery_pass": {"value": 7500,
      "tiers": [0.0, 1.0], "paid": true, "paid_tiers": [0.0, 1.0], "grand": false}})"
                                                            : R"({"gallery_pass": {"value": 7500,
      "tiers": [0.0, 1.0], "paid": false, "paid_tiers": [], "grand": false}})")
                                   .object();
  const QJsonArray inbox{QJsonObject{{"id", "pass:gallery_pass:2"},
                                     {"kind", "PASS"},
                                     {"group", "gallery_pass"},
                                     {"reward", QJsonObject{{"coins", 1000}}}}};
  // Written on every build because a claim made in an earlier one changed these same objects. No
  // signal is needed, as the screen is opened only afterwards.
  w.content->progress = progress;
  w.content->inbox = inbox;
  Settings& s = scene_store();
  s.set_value("nickname", "Ana");
  s.set_value("country", "PT");
  s.set_value("coins", 12500);
  // The balance covers the price of 1500 gems and would leave 300, so the purchase dialog opens
  // for a player who can pay.
  s.set_value("gems", 1800);
  static PassConnection net;
  // The connection is reused between builds, so listeners and claims left by the previous scene
  // are dropped before anything new registers.
  net.listeners.clear();
  net.queued.clear();
  tree.root()->add_child(std::make_unique<PassServer>(&net, w.content.get()));
  ui::RewardClaimServices rs;
  rs.connection = &net;
  rs.settings = &s;
  rs.content = w.content.get();
  // A fixed seed gives the same random sequence on each run, so the pictures can be repeated.
  rs.random = std::make_shared<QRandomGenerator>(7);
  ui::RewardClaim::reset();
  ui::RewardClaim::install(rs);
  AppOptions o;
  o.settings = &s;
  o.headless = true;
  o.log = [](const QString&) {};
  o.connect_server = [] {};
  o.screens.content = w.content.get();
  o.screens.connection = &net;
  App* app = tree.root()->add_child(std::make_unique<App>(o));
  // The app exists only from here on, so the connection learns of it now, before the pass screen
  // is opened and a claim could ask for the shell.
  net.app = app;
  app->open_screen(QStringLiteral("pass"), {{"event", w.event}});
  steps(tree, 0.6);
  if (context().param(QStringLiteral("dialog")) == QLatin1String("1")) {
    // The cast gives null if another kind of screen is on top, and then no dialog is opened. The
    // 36 frames before it let the pass screen arrive first.
    if (auto* screen = qobject_cast<PassScreen*>(app->top_screen())) screen->confirm_buy();
    steps(tree, 0.5);
  }
}

}  // namespace

// The two entries share build_pass. The lambdas fix its paid flag, since a scene's builder is
// called with the tree alone.
void register_pass_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"pass_screen",
                 "the season pass: five tiers, 0 and 1 claimed (sent as 0.0 and 1.0), tier 2 ready to collect, the "
                 "paid side locked, the grand card at 7,5K / 10K, ATIVAR for 1,5K gemas",
                 phone, [](SceneTree& t) { build_pass(t, false); }});
  out.push_back({"pass_screen_paid",
                 "the same pass with the paid side active: paid tiers 0 and 1 claimed, no activate button", phone,
                 [](SceneTree& t) { build_pass(t, true); }});
}

}  // namespace zbk::gallery
