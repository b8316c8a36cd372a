// The campaign panel of a competitive event on fixtures, as the event dialog
// shows it (here scaled, when needed, so the whole panel is in view):
// - campaign_panel: a mission at 1 of 3 completions with its picture, a done
//   mission, a mission with two waiting rewards, a received milestone
//   (#163f2c), an open milestone (#16304d) at 60 %, a milestone with an empty
//   reward (no card), and the ranking answer of 35 participants (20 rows);
// - campaign_panel_claim: the same with one reward of the done mission
//   waiting, which turns its card gold.
// A stand-in connection that is online and answers nothing delivers the
// ranking answer after the panel has asked for it.
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/color_rect.h"
#include "runtime/scene_tree.h"
#include "scene_catalog.h"
#include "scenes.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/liveops/campaign_panel.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
namespace field = protocol::field;

// Builds two scenes of one competitive event's campaign panel, which differ in whether a reward of
// the done mission is waiting. A world made once publishes a small catalogue and holds the event
// definition; each build then writes progress and inbox into its content service, so both scenes
// share that object and overwrite each other's inventory. The build installs the claim services,
// creates the panel, fits it to the viewport and last hands a ranking answer to whoever listens on
// the connection. That order matters: the inventory must be in place before the panel reads it,
// and the answer reaches only listeners that are already registered.
const QColor BACKDROP(0x10, 0x1a, 0x38);
const QString EVENT_ID = QStringLiteral("gallery_cup");

// A gold star on a violet disc: the first mission's picture.
QImage star_picture() {
  QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, and the disc leaves the corners untouched, so the clear
  // must come before painting.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x7b, 0x3f, 0xe4));
  p.drawEllipse(QPointF(64, 64), 60, 60);
  QPainterPath star;
  // Ten points alternate between radius 50 and 22 in steps of 36 degrees, starting straight up.
  // Point 0 lands at (64, 16) and point 1, at -54 degrees, at about (76.9, 48.2). The star's
  // centre is y 66, two pixels below the disc's.
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 22 : 50, a = -M_PI / 2 + i * M_PI / 5;
    const QPointF at(64 + r * std::cos(a), 66 + r * std::sin(a));
    if (i == 0)
      star.moveTo(at);
    else
      star.lineTo(at);
  }
  star.closeSubpath();
  p.setBrush(QColor(0xf5, 0xc2, 0x42));
  p.drawPath(star);
  return img;
}

struct CampaignWorld {
  // Declaration order counts: the catalogue is initialised from the directory's path, and
  // destruction runs backwards, so the content service and the catalogue are gone before the
  // temporary directory is deleted.
  QTemporaryDir dir;
  SceneCatalog catalog{dir.path()};
  std::unique_ptr<RemoteContent> content;
  QJsonObject event;

  CampaignWorld() {
    const QJsonObject picture = catalog.asset(star_picture());
    QImage violet(128, 128, QImage::Format_ARGB32);
    violet.fill(QColor(0x9b, 0x59, 0xff));
    const QJsonObject face = catalog.asset(violet);
    QJsonObject dice_assets;
    // The same violet picture serves as face_1 to face_6, so a single asset covers the whole dice
    // skin.
    for (int i = 1; i <= 6; ++i) dice_assets.insert(QString("face_%1").arg(i), face);
    const QJsonArray items{QJsonObject{{"id", "dice_aurora"},
                                       {"category", "DICE_SKIN"},
                                       {"name", QJsonObject{{"pt", "Dados Aurora"}}},
                                       {"assets", dice_assets}}};
    // Only the item goes through the published catalogue. The event is kept beside it and handed
    // to the panel directly, so its milestone reward dice_aurora has to match this item's id.
    content = catalog.publish(QJsonObject{{"items", items}});

    // Makes a leaf condition. It stands alone as a mission's condition or sits in the list of an
    // AND, where its position matches the counter path in the progress: the first leaf is root/0,
    // the second root/1.
    const auto simple = [](const char* type, int target) {
      return QJsonObject{{field::TYPE, type}, {"target", target}};
    };
    // The ids here are joined by text with set_inventory: mission ids are keys of the progress,
    // ms_100 is in its received list, and the layer's place names m_play. Renaming one means
    // changing the other places too.
    event = QJsonObject{
        {"id", EVENT_ID},
        {"kind", "EVENT"},
        {"event_type", "COMPETITIVE"},
        {"name", QJsonObject{{"pt", "Taça de Inverno"}}},
        {"allowed_modes", QJsonArray{"online", "private"}},
        {"missions",
         QJsonArray{
             QJsonObject{{"id", "m_play"},
                         {"name", QJsonObject{{"pt", "Jogador assíduo"}}},
                         {"description", QJsonObject{{"pt", "Joga partidas online enquanto a taça durar."}}},
                         {"limit", 3},
                         {"condition", simple("PLAY_MATCHES", 5)},
                         {"reward", QJsonObject{{"coins", 1500}}}},
             QJsonObject{{"id", "m_win"},
                         {"name", QJsonObject{{"pt", "Primeira vitória"}}},
                         {"condition", simple("WIN_MATCHES", 1)},
                         {"reward", QJsonObject{{"gems", 10}}}},
             QJsonObject{{"id", "m_hunt"},
                         {"name", QJsonObject{{"pt", "Caçador"}}},
                         {"limit", 3},
                         {"condition",
                          QJsonObject{{field::TYPE, "AND"},
                                      {"conditions", QJsonArray{simple("CAPTURES", 3), simple("WIN_MATCHES", 2)}}}},
                         {"reward", QJsonObject{{"coins", 300}}}},
         }},
        {"milestones",
         QJsonArray{QJsonObject{{"id", "ms_100"}, {"at", 100}, {"reward", QJsonObject{{"coins", 1000}}}},
                    QJsonObject{{"id", "ms_300"},
                                {"at", 300},
                                {"reward", QJsonObject{{"gems", 20}, {"item_ids", QJsonArray{"dice_aurora"}}}}},
                    QJsonObject{{"id", "ms_500"}, {"at", 500}, {"reward", QJsonObject{}}}}},
        {"visuals",
         QJsonObject{
             {"layers", QJsonArray{QJsonObject{
                            {"image", picture}, {"place", "m_play"}, {"scale", 0.9}, {"animation", "FLOAT"}}}}}},
    };
  }

  // The server's last inventory of this player: `claim` adds a waiting reward of the done mission.
  void set_inventory(bool claim) {
    // Turns pairs of path and number into the nested form of the progress, so {"root", 2} becomes
    // root: {value: 2}.
    const auto counters = [](std::initializer_list<std::pair<const char*, int>> values) {
      QJsonObject out;
      for (const auto& [path, v] : values) out.insert(QLatin1String(path), QJsonObject{{"value", v}});
      return out;
    };
    // The whole progress is replaced, so nothing of an earlier build stays. The value 180 lies
    // past the milestone at 100, which is listed as received, and is 180 / 300 = 60 % of the way
    // to the next. m_play stands at 2 of its 5 matches towards the second completion.
    content->progress = QJsonObject{
        {EVENT_ID,
         QJsonObject{
             {"value", 180},
             {"milestones", QJsonArray{"ms_100"}},
             {"missions",
              QJsonObject{
                  {"m_play", QJsonObject{{"completions", 1}, {"counters", counters({{"root", 2}})}}},
                  {"m_win", QJsonObject{{"completions", 1}, {"counters", counters({{"root", 1}})}}},
                  {"m_hunt", QJsonObject{{"completions", 2}, {"counters", counters({{"root/0", 1}, {"root/1", 0}})}}},
              }}}}};
    // The number at the end keeps two rewards of one mission apart: the second of m_hunt is
    // mission:gallery_cup:m_hunt:2. The context ties the entry to its event and mission.
    const auto entry = [](const QString& mission, int n, const QJsonObject& reward) {
      return QJsonObject{{"id", QStringLiteral("mission:%1:%2:%3").arg(EVENT_ID, mission).arg(n)},
                         {"kind", "EVENT"},
                         {"group", EVENT_ID},
                         {"name", QJsonObject{{"pt", "Taça de Inverno"}}},
                         {"context", QJsonObject{{"event_id", EVENT_ID}, {"mission_id", mission}}},
                         {"reward", reward}};
    };
    // Two entries match the two completions of m_hunt. The inbox is built anew and assigned whole,
    // so a build without the claim also removes the m_win reward that an earlier build added.
    QJsonArray inbox{entry("m_hunt", 1, QJsonObject{{"coins", 300}}), entry("m_hunt", 2, QJsonObject{{"coins", 300}})};
    if (claim) inbox.append(entry("m_win", 1, QJsonObject{{"gems", 10}}));
    content->inbox = inbox;
  }
};

CampaignWorld& world() {
  // Built on the first call and kept until the program ends, so the raw pointers given to panels
  // and services outlive any tree.
  static CampaignWorld w;
  // Set on each call, not just the first, because the collection scenes install a content service
  // of their own as the same global instance.
  RemoteContent::set_instance(w.content.get());
  return w;
}

// Online, sends nowhere; answers come by hand.
struct SceneConnection : PlayerConnection {
  bool is_online() const override { return true; }
  // Records the message and reports success without calling a listener, so a request never gets
  // its answer from inside send; deliver has to be called separately.
  bool send(const QJsonObject& m, const QString& = QString()) override {
    sent.append(m);
    return true;
  }
  void listen(QObject* context, std::function<void(const QJsonObject&)> fn) override {
    listeners.push_back({context, std::move(fn)});
  }
  void deliver(const QJsonObject& m) {
    // Works on a copy, because a callback may call listen and grow the vector, which would
    // invalidate the iteration. A listener added meanwhile does not get this message.
    const auto now = listeners;
    // The context is a QPointer that turns null when its object is destroyed, so callbacks of a
    // deleted panel are skipped. A listener registered with a null context is never called either.
    for (const auto& [ctx, fn] : now)
      if (ctx) fn(m);
  }
  Status status() const override { return ONLINE; }
  // The callback is dropped, which fits a status that is constantly ONLINE.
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
  AppShell* shell() const override { return nullptr; }
  SocketFactory* socket_factory() const override { return nullptr; }
  QList<QJsonObject> sent;
  std::vector<std::pair<QPointer<QObject>, std::function<void(const QJsonObject&)>>> listeners;
};

QJsonObject ranking_answer() {
  static const char* const NAMES[] = {"Rita", "Tiago", "Inês", "Duarte", "Beatriz", "Miguel", "Leonor"};
  QJsonArray rows;
  // Points fall by 60 per place, from 2340 for the first to 300 for the last, so there are no
  // ties. The seven names repeat with the number added, which makes row 8 Rita8. Player ids are
  // padded to 32 digits, so none of them equals the account id P1.
  for (int i = 1; i <= 35; ++i)
    rows.append(QJsonObject{{"player_id", QStringLiteral("P%1").arg(i, 32, 10, QLatin1Char('0'))},
                            {"nickname", QStringLiteral("%1%2").arg(QString::fromUtf8(NAMES[(i - 1) % 7])).arg(i)},
                            {"points", 2400 - 60 * i},
                            {"at", 1767225600 + i},
                            {"position", i}});
  // Carries the id of the fixture event, so the answer belongs to the campaign on show.
  return QJsonObject{{field::TYPE, protocol::msg::LIVEOPS_RANKING},
                     {field::EVENT_ID, EVENT_ID},
                     {"rows", rows},
                     {"participants", 35},
                     {"total_points", 0}};
}

// Keeps the panel at its column's width and scales it down until it all fits the viewport.
class FitHost : public Control {
 public:
  // Asks for process on each frame, because the panel's height can change after the first fit, for
  // instance when the ranking rows arrive.
  explicit FitHost(CampaignPanel* panel) : _panel(panel) { set_process(true); }
  QString kind() const override { return QStringLiteral("CampaignFit"); }
  void fit() {
    // The tree owns the panel; the QPointer is null once it has been deleted, and then there is
    // nothing to fit.
    if (!_panel) return;
    const QSizeF view = context().viewport;
    const double width = std::min(760.0, view.width() - 60);
    // Width goes first, with no height, so that the minimum height is measured at the final width.
    // On a 720 wide viewport the width is min(760, 660) = 660.
    _panel->set_size(QSizeF(width, 0));
    // At least 1, since the next step but one divides by it.
    const double height = std::max(1.0, _panel->combined_minimum_size().height());
    _panel->set_size(QSizeF(width, height));
    // Shrinks but never enlarges. With a viewport 1280 high and a panel of 1550, the factor is
    // 1240 / 1550 = 0.8.
    const double k = std::min(1.0, (view.height() - 40) / height);
    _panel->set_scale(QSizeF(k, k));
    // Centres the scaled size, not the laid-out one: 660 at 0.8 is 528 wide, which leaves 96 on
    // either side of a 720 viewport.
    _panel->set_position(QPointF((view.width() - width * k) / 2, (view.height() - height * k) / 2));
  }
  void process(double) override { fit(); }

 private:
  QPointer<CampaignPanel> _panel;
};

void build(SceneTree& tree, bool claim) {
  CampaignWorld& w = world();
  w.set_inventory(claim);
  // Static because the services keep its address after this function returns. It is therefore
  // shared by both scenes, and listeners and messages of an earlier build are cleared before a new
  // panel registers.
  static SceneConnection net;
  net.listeners.clear();
  net.sent.clear();
  ui::RewardClaimServices rs;
  rs.connection = &net;
  rs.settings = &scene_store();
  rs.content = w.content.get();
  // A fixed seed gives the same random sequence on each build, so pictures can be compared.
  rs.random = std::make_shared<QRandomGenerator>(7);
  ui::RewardClaim::reset();
  ui::RewardClaim::install(rs);

  const QSizeF view = context().viewport;
  auto host = std::make_unique<Control>();
  host->set_size(view);
  // Added before the panel, so it is drawn beneath it.
  auto* bg = host->add_child(std::make_unique<ColorRect>(BACKDROP));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  Control* root = tree.root()->add_child(std::move(host));
  LiveOpsServices s;
  s.content = w.content.get();
  s.settings = &scene_store();
  s.config = context().config;
  s.connection = &net;
  auto panel = std::make_unique<CampaignPanel>(w.event, s);
  // The tree takes ownership here; the raw pointer is kept just to hand the panel to its fitter.
  CampaignPanel* p = root->add_child(std::move(panel));
  // The first fit runs at once instead of waiting for a frame, so the panel already has its width
  // when the answer comes in.
  root->add_child(std::make_unique<FitHost>(p))->fit();
  // The server's answer to the request the panel has just sent.
  net.deliver(ranking_answer());
}

}  // namespace

void register_campaign_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"campaign_panel",
                 "a competitive event's campaign panel, scaled to fit: mission 1 of 3 completions with its picture, "
                 "a done mission (#163f2c), a mission with two waiting rewards (gold, RECOLHER (2)), a received "
                 "milestone (#163f2c), an open one at 60 % (#16304d), none for an empty reward, 20 of 35 ranked",
                 QSizeF(720, 1280), [](SceneTree& tree) { build(tree, false); }});
  out.push_back({"campaign_panel_claim",
                 "campaign_panel with one reward of the done mission waiting: its card turns gold with "
                 "🎁 POR RECOLHER and RECOLHER",
                 QSizeF(720, 1280), [](SceneTree& tree) { build(tree, true); }});
}

}  // namespace zbk::gallery
