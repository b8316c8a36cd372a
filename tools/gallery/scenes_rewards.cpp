// Scenes of the reward controls on a fixture catalogue: one collectible die
// whose preview is a generated flat picture (violet #9b59ff), published to a
// temporary folder the way the back end publishes its catalogue; a fixture
// inbox, a stand-in connection that is online and answers nothing by itself,
// and a seeded flight, so every render of a scene is the same picture.
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <tuple>

#include "core/clock.h"
#include "core/economy_rules_config.h"
#include "kit/reward_badge.h"
#include "kit/reward_chip.h"
#include "kit/reward_claim.h"
#include "kit/tab_strip.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/box_container.h"
#include "runtime/color_rect.h"
#include "runtime/flow_container.h"
#include "runtime/label.h"
#include "runtime/margin_container.h"
#include "runtime/scene_tree.h"
#include "scenes.h"
#include "services/app_shell.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using ui::IconButton;
using ui::UIKit;

const QSizeF PORTRAIT(720, 1280);

// Holds a published catalogue on disk and the content service that reads it. The folder is
// declared before the service, so on destruction the service goes first, while its files still
// exist.
struct RewardWorld {
  QTemporaryDir dir;
  std::unique_ptr<RemoteContent> content;

  // Publishes one solid square picture and returns the reference a catalogue item uses for it. The
  // id is the SHA-256 of the PNG bytes, so the picture is encoded in memory first: the file name
  // is not known until the bytes are. The entry added to `packaged` ties that id to the file's
  // path and pixel size; the same colour and side give the same id and replace the same entry.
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

  // Works in a fixed order: pictures are written, then the catalogue that refers to them, and last
  // the service is created and started on the finished file. It reads scene_store() and context(),
  // so both must be usable when the first scene asks for the world.
  RewardWorld() {
    QJsonObject packaged;
    const QJsonObject face = asset(QColor(0x9b, 0x59, 0xff), 128, packaged);
    QJsonObject dice_assets;
    // The keys run from face_1 to face_6 and share one reference, so a single PNG on disk serves
    // the six faces and the sticker too.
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
    // Closing flushes the buffered text. The service is started while `f` is still in scope, so
    // without this it could read an incomplete catalogue.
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

// The shell the claims show on: a root over the viewport and its toast layer.
struct SceneShell : AppShell {
  void home() override {}
  void toast(const QString&) override {}
  // Both roots are null until claim_stage sets them, and they point at controls the scene tree
  // owns.
  rt::Node* shell_root() const override { return root; }
  rt::Node* toast_root() const override { return layer; }
  rt::Control* root = nullptr;
  rt::Control* layer = nullptr;
};

// Online, with the last profile the claims release to; answers come by hand.
struct SceneConnection : PlayerConnection {
  bool is_online() const override { return true; }
  // Reports success and drops the message. A claim gets its answer when a scene calls deliver, so
  // the scene decides the moment and the content of the reply.
  bool send(const QJsonObject&, const QString& = QString()) override { return true; }
  // The context is kept as a QPointer, which turns null when the object is destroyed; deliver then
  // passes over its callback.
  void listen(QObject* context, std::function<void(const QJsonObject&)> fn) override {
    listeners.push_back({context, std::move(fn)});
  }
  // Calls the listeners directly, before returning. It walks a copy of the list, because a
  // callback may call listen, and growing the vector during the loop would invalidate its
  // iterators. A listener added that way hears the next message, not this one.
  void deliver(const QJsonObject& m) {
    const auto now = listeners;
    for (const auto& [ctx, fn] : now)
      if (ctx) fn(m);
  }
  Status status() const override { return ONLINE; }
  // The status here is constantly ONLINE, so there is no change to report and the callback is not
  // kept.
  void listen_status(QObject*, std::function<void(int)>) override {}
  void connect_to_server(const QString&) override {}
  void logout_account() override {}
  QString account_id() const override { return QStringLiteral("P1"); }
  QString session_token() const override { return {}; }
  QString current_match_id() const override { return {}; }
  QJsonObject player_profile() const override { return profile; }
  QString app_version() const override { return QStringLiteral("1.0"); }
  void send_profile() override {}
  void sign_in_with_ticket(const QString&) override {}
  bool ticket_pending() const override { return false; }
  void drop_ticket() override {}
  AppShell* shell() const override { return app; }
  SocketFactory* socket_factory() const override { return nullptr; }
  QJsonObject profile;
  AppShell* app = nullptr;
  std::vector<std::pair<QPointer<QObject>, std::function<void(const QJsonObject&)>>> listeners;
};

// 1 January 2026, 00:00 UTC: the device clock of the inbox scenes.
constexpr double NOW = 1767225600.0;

// The world is built on the first call and reused afterwards, but it is made the current
// RemoteContent instance on each call, so a scene gets this catalogue even if another instance was
// set in between.
RewardWorld& world() {
  static RewardWorld w;
  RemoteContent::set_instance(w.content.get());
  return w;
}

// The claims on a fresh shell under the tree's root, with a seeded generator.
struct ClaimStage {
  // The claims receive raw pointers to the connection and the clock, so the stage is kept as a
  // static in claim_stage and outlives the tree of a single scene.
  SceneShell shell;
  SceneConnection net;
  // Set to the same NOW that the inbox entries count their expiry from, so the remaining times do
  // not depend on the day of the render.
  ManualClock clock{1000, NOW};
};

// Prepares the shared stage for one scene. The shell, connection and clock objects are reused,
// while the two root controls are created anew in the given tree; the shell's pointers from an
// earlier scene are overwritten here, so each scene that uses the claims must call this before
// opening anything.
ClaimStage& claim_stage(SceneTree& tree, Control* parent) {
  static ClaimStage st;
  RewardWorld& w = world();
  auto root = std::make_unique<Control>();
  root->set_anchors_preset(Control::Preset::FULL_RECT);
  root->set_mouse_filter(Control::MouseFilter::IGNORE);
  // With a null parent the shell root goes straight under the tree's root. The tree takes
  // ownership and the shell keeps the plain pointer.
  st.shell.root = parent ? parent->add_child(std::move(root)) : tree.root()->add_child(std::move(root));
  auto layer = std::make_unique<Control>();
  layer->set_anchors_preset(Control::Preset::FULL_RECT);
  layer->set_mouse_filter(Control::MouseFilter::IGNORE);
  st.shell.layer = st.shell.root->add_child(std::move(layer));
  st.net.app = &st.shell;
  // The connection is shared between scenes, so callbacks of an earlier one would still be listed.
  // They are cleared ahead of install, which keeps whatever registers from there on.
  st.net.listeners.clear();
  Settings& s = scene_store();
  // The settings and the profile start with the same balance, 1250 coins and 40 gems, which is
  // also the text balance_header first writes.
  s.set_value("coins", 1250);
  s.set_value("gems", 40);
  s.set_value("effects_quality", "HIGH");
  st.net.profile = QJsonObject{{"coins", 1250}, {"gems", 40}};
  ui::RewardClaimServices rs;
  rs.connection = &st.net;
  rs.settings = &s;
  rs.content = w.content.get();
  rs.clock = &st.clock;
  // A new generator with the same seed on each call: random choices start from the same point
  // however many scenes ran before.
  rs.random = std::make_shared<QRandomGenerator>(42);
  // The claims keep static state, so what an earlier scene left is dropped before the new services
  // go in; the other order would discard the services just installed.
  ui::RewardClaim::reset();
  ui::RewardClaim::install(rs);
  return st;
}

// Builds one inbox entry. The texts are given in Portuguese alone, the group is the same for each
// entry, and `expires_at` is in seconds since 1970, the unit of NOW.
QJsonObject inbox_entry(const QString& id, const QString& name, const QString& label, const QJsonObject& reward,
                        double expires_at) {
  return QJsonObject{{"id", id},
                     {"group", "ev_summer"},
                     {"name", QJsonObject{{"pt", name}}},
                     {"label", QJsonObject{{"pt", label}}},
                     {"reward", reward},
                     {"expires_at", expires_at}};
}

// Covers three expiry cases against NOW = 1767225600: 169200 s ahead (47 h), 1800 s ahead (30 min)
// and 60 s in the past. The second entry also has an empty label and mixes gems with an item.
QJsonArray three_entries() {
  return QJsonArray{
      inbox_entry("mission:summer:win3", "Missão de verão", "Ganha 3 partidas", {{"coins", 1500}, {"xp", 120}},
                  NOW + 47 * 3600),
      inbox_entry("milestone:summer:2", "Marco 2", "", {{"gems", 30}, {"item_ids", QJsonArray{"dice_aurora"}}},
                  NOW + 30 * 60),
      inbox_entry("pass:summer:5", "Passe · nível 5", "Prémio gratuito", {{"coins", 250000}}, NOW - 60),
  };
}

// Replaces the inbox and then announces it. Assigning the field tells nobody, so the signal must
// follow, and it comes second so that its receivers read the new list. The world is shared, so an
// inbox stays until another scene sets its own.
void set_inbox(const QJsonArray& inbox) {
  RewardWorld& w = world();
  w.content->inbox = inbox;
  emit w.content->inventory_changed();
}

// A home-menu-like header: the coin field tagged "coin", the gem field "gem".
void balance_header(Control* col) {
  auto bar = UIKit::hbox(16);
  bar->set_alignment(BoxContainer::Alignment::END);
  for (const auto& [tag, text, color] :
       {std::tuple{"coin", "1 250", ui::RewardClaim::GOLD}, std::tuple{"gem", "40", ui::RewardClaim::GEM}}) {
    auto field = UIKit::panel(QColor(0x2a, 0x1f, 0x4d), 18, 10);
    field->set_meta(QStringLiteral("reward_target"), QString::fromLatin1(tag));
    field->set_custom_minimum_size(QSizeF(150, 0));
    auto row = UIKit::hbox(8);
    // `tag` is a plain character pointer, so it is wrapped in QLatin1String to compare the text; a
    // bare == would compare addresses.
    row->add_child(std::make_unique<ui::RewardIcon>(
        QLatin1String(tag) == QLatin1String("gem") ? ui::RewardIcon::Kind::GEM : ui::RewardIcon::Kind::COIN, 30));
    Label* amount =
        row->add_child(UIKit::label(QString::fromLatin1(text), 24, color, UIKit::bold_font(), HAlign::LEFT));
    // The field shows the settings' balance, as the home menu's does: the hold and the landings move it.
    const QString key = QLatin1String(tag) == QLatin1String("gem") ? QStringLiteral("gems") : QStringLiteral("coins");
    // The label is the connection's context, so Qt drops the connection when the label is
    // destroyed. The settings store outlives the tree, and without the context a later change
    // would write through a dangling pointer. `amount` and `key` are captured by value because
    // they end with each pass of the loop.
    QObject::connect(&scene_store(), &Settings::changed, amount, [amount, key] {
      amount->set_text(EconomyRulesConfig::full_coins(scene_store().get_value(key).toInteger()));
    });
    field->add_child(std::move(row));
    bar->add_child(std::move(field));
  }
  col->add_child(std::move(bar));
}

// Advances the tree in fixed steps of 1/60 s, so the result does not depend on the machine's
// speed. The frame count is cut to a whole number: 2.5 s gives 150 frames, and anything under one
// frame gives none.
void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

// Adds the background first and the margins after it, then returns the column inside them for the
// scene to fill. The tree owns the column.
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
  // The rows pick the cases apart: "mystery_hat" is not in the fixture catalogue while
  // "dice_aurora" is, the fourth row names the same item through both `item_id` and `item_ids`,
  // and the last two carry XP alone and nothing.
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
    // The captions are plain literals with accented letters, so they are decoded as UTF-8.
    col->add_child(UIKit::label(QString::fromUtf8(r.caption), 20, UIKit::MUTED, std::nullopt, HAlign::LEFT));
    if (ui::RewardChip::reward_empty(r.reward))
      col->add_child(UIKit::label(QStringLiteral("(sem fichas)"), 18, UIKit::MUTED, std::nullopt, HAlign::LEFT));
    // The row is added for an empty reward as well, under the "(sem fichas)" note, so the picture
    // shows what reward_row yields in that case.
    col->add_child(ui::RewardChip::reward_row(r.reward, w.content.get()));
  }
  steps(tree, 0.3);
}

void build_inbox_list(SceneTree& tree) {
  Control* col = backdrop(tree);
  (void)col;
  ClaimStage& st = claim_stage(tree, nullptr);
  // The inbox is filled after the stage is ready and before the list opens, so the list has its
  // entries from its first frame.
  set_inbox(three_entries());
  ui::RewardClaim::open_list(st.shell.root, QStringLiteral("SEMANA PASSADA"));
  steps(tree, 0.4);
}

void build_inbox_list_empty(SceneTree& tree) {
  backdrop(tree);
  ClaimStage& st = claim_stage(tree, nullptr);
  set_inbox(three_entries());
  // A filter that passes nothing: the tournament entries of a player who has none.
  ui::RewardClaim::open_list(st.shell.root, QStringLiteral("SEMANA PASSADA"), [](const QJsonObject& e) {
    // The ids in the inbox begin with "mission:", "milestone:" and "pass:", so none passes and the
    // list opens empty although the inbox is not.
    return e.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("tournament:"));
  });
  steps(tree, 0.4);
}

void build_item_box(SceneTree& tree) {
  backdrop(tree);
  ClaimStage& st = claim_stage(tree, nullptr);
  // The entry is kept in a variable because the inbox, the claim and the server's answer must all
  // carry the same id.
  const QJsonObject e = inbox_entry("milestone:summer:2", "Marco 2", "Joga 10 partidas",
                                    {{"coins", 200}, {"item_ids", QJsonArray{"dice_aurora"}}}, NOW + 86400);
  set_inbox({e});
  ui::RewardClaim::start(e);
  tree.update_layout();
  // The player presses COLETAR; the server grants the new die and the coins.
  for (IconButton* b : [&] {
         // The buttons are gathered before any is pressed: a press can change the tree, which
         // would disturb a walk still going through its children. The walk is a std::function
         // because it calls itself.
         std::vector<IconButton*> out;
         std::function<void(Node*)> walk = [&](Node* n) {
           if (auto* ib = qobject_cast<IconButton*>(n); ib && ib->name() == QLatin1String("RewardCollect"))
             out.push_back(ib);
           for (Node* k : n->children()) walk(k);
         };
         walk(st.shell.root);
         return out;
       }())
    emit b->pressed();
  // The answer arrives at once, between the press and the first frame, and repeats the entry's id
  // and its 200 coins.
  st.net.deliver(QJsonObject{{protocol::field::TYPE, protocol::msg::REWARD_CLAIMED},
                             {"ok", true},
                             {"id", e.value("id")},
                             {"coins", 200},
                             {"gems", 0},
                             {"xp", 0},
                             {"items", QJsonArray{QJsonObject{{"id", "dice_aurora"}, {"new", true}, {"coins", 0}}}}});
  set_inbox({});
  // The balance after the grant: 1250 + 200 = 1450 coins, with the gems unchanged.
  st.net.profile = QJsonObject{{"coins", 1450}, {"gems", 40}};
  steps(tree, 2.5);
}

void build_fly_in(SceneTree& tree) {
  backdrop(tree);
  ClaimStage& st = claim_stage(tree, nullptr);
  // The balance fields sit under the app root, where the landing points are looked for.
  auto margin = std::make_unique<MarginContainer>();
  margin->set_anchors_preset(Control::Preset::FULL_RECT);
  margin->set_mouse_filter(Control::MouseFilter::IGNORE);
  margin->set_margins(32, 40, 32, 40);
  auto col = UIKit::vbox(14);
  balance_header(col.get());
  margin->add_child(std::move(col));
  // Inserted at index 0, ahead of the toast layer that claim_stage already put under this root.
  st.shell.root->add_child(std::move(margin), 0);
  // The profile holds the balance after the reward, 1250 + 500 coins and 40 + 20 gems, while the
  // settings still hold the old one.
  st.net.profile = QJsonObject{{"coins", 1750}, {"gems", 60}};
  // No frame has run, so the layout is computed here to give the balance fields their positions
  // before the flight looks for them.
  tree.update_layout();
  // Held as a claim holds it, then flown from low in the screen; no frame yet,
  // so --at chooses the moment.
  const QSizeF v = tree.viewport_size();
  ui::RewardClaim::_send(inbox_entry("mission:x", "", "", {}, NOW + 3600), {});
  // On a 720 by 1280 viewport the flight starts at (360, 921.6).
  ui::RewardClaim::fly(QJsonObject{{"coins", 500}, {"gems", 20}}, QPointF(v.width() / 2, v.height() * 0.72));
}

void build_badge(SceneTree& tree) {
  Control* col = backdrop(tree);
  // Called for its effects alone: it resets the claims and installs their services before the
  // badge is created.
  claim_stage(tree, nullptr);
  set_inbox(three_entries());
  // The home menu's link strip, its prizes tab carrying the badge.
  std::vector<UIKit::LinkEntry> links{{QStringLiteral("LIGA"), QStringLiteral("menu_league"), {}},
                                      {QStringLiteral("TORNEIOS"), QStringLiteral("menu_tournaments"), {}},
                                      {QStringLiteral("CLUBES"), QStringLiteral("menu_clubs"), {}},
                                      {QStringLiteral("PRÉMIOS"), QStringLiteral("menu_prizes"), {}}};
  ui::TabStrip* strip = col->add_child(UIKit::link_bar(links));
  // The badge goes on the last tab, so the prizes link must stay at the end of `links`.
  strip->tabs.back()->add_child(std::make_unique<ui::RewardBadge>());
  col->add_child(UIKit::label(QStringLiteral("3 prémios por recolher"), 20, UIKit::MUTED, std::nullopt, HAlign::LEFT));
  steps(tree, 0.5);
}

}  // namespace

// Adds descriptions and builder functions; the shared world and stage are not created until a
// builder asks for them.
void register_reward_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"reward_chips",
                 "reward chips: 1500 coins, 30 gems, a known and an unknown item, XP alone and an empty reward",
                 PORTRAIT, build_reward_chips});
  out.push_back({"reward_inbox_list", "the inbox list with three entries: 47 h, 30 min and past their expiry", PORTRAIT,
                 build_inbox_list});
  out.push_back({"reward_inbox_list_empty", "the inbox list under a filter that passes nothing", PORTRAIT,
                 build_inbox_list_empty});
  out.push_back({"reward_item_box", "the item box after a successful claim of a new die: green line, USAR, FECHAR",
                 PORTRAIT, build_item_box});
  out.push_back({"reward_fly_in", "500 coins and 20 gems flying into the tagged balance fields (step with --at)",
                 PORTRAIT, build_fly_in});
  out.push_back({"reward_badge", "a PRÉMIOS button with a claimable badge of 3", PORTRAIT, build_badge});
}

}  // namespace zbk::gallery
