// The campaign panel of a competitive event against the real server process,
// linked to a loopback back-end stand-in that defines the event; two players
// already hold points in it. The panel asks for the ranking as it is built
// and its box fills with the server's answer; an unknown event is refused.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include "kit/reward_claim.h"
#include "net/network_manager.h"
#include "runtime/label.h"
#include "server/linked_server.h"
#include "services/remote_content.h"
#include "support/fake_backend.h"
#include "support/server_process.h"
#include "ui/screens/liveops/campaign_panel.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

// Both ends must hold the same key: the back-end gets it through set_server_key, the server reads
// it from the file that start_server writes.
constexpr char KEY[] = "campaign-key-51b0";

// Skips hidden items and those queued for deletion, with everything below them. A refilled box can
// still hold its old labels until they are deleted, and counting them would mix two states.
void labels_of(rt::Node* n, QStringList& out) {
  if (auto* c = qobject_cast<rt::CanvasItem*>(n); c && (!c->is_visible() || n->is_queued_for_deletion())) return;
  if (auto* l = qobject_cast<rt::Label*>(n)) out << l->text();
  for (rt::Node* c : n->children()) labels_of(c, out);
}

// A stored player with points in the event, in the shape the server loads.
QJsonObject ranked_player(const QString& id, const QString& nickname, int points, double at) {
  // The key cup_live has to match the id that bring_up gives the event, otherwise the points
  // belong to no event in the catalogue.
  return QJsonObject{{"player_id", id},
                     {"token", QString(32, QLatin1Char('a'))},
                     {"nickname", nickname},
                     {"coins", 0},
                     {"gems", 0},
                     {"stats", QJsonObject{}},
                     {"liveops", QJsonObject{{"cup_live", QJsonObject{{"value", points}, {"at", at}}}}}};
}

class CampaignPanelLive : public ShellFixture {
 protected:
  // The panel goes first because it uses the network manager and the catalogue. The manager
  // follows once the shared claim state has let go of it, then the catalogue and the settings,
  // which were passed to it by pointer. The server process stops last.
  void TearDown() override {
    if (panel) panel->free();
    ui::RewardClaim::reset();
    ui::RewardClaim::install({});
    ShellFixture::TearDown();
    net.reset();
    catalog.reset();
    me.reset();
    server.stop();
  }
  // Writes the files before the process starts, and closes each one so its bytes are on disk when
  // the server reads them. Port 0 lets the system pick a free port, so the address is known only
  // from server.url() afterwards.
  bool start_server() {
    const QString data = folders.path() + "/server";
    QDir().mkpath(data);
    QFile cfg(data + "/server_config.json");
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write("{\"port\": 0}") < 0) return false;
    cfg.close();
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    // Keyed by the same id that each record carries. The points differ, 120 against 80, so the
    // expected order does not hang on a tie.
    const QJsonObject profiles{
        {"P" + QString(31, QLatin1Char('0')) + "1",
         ranked_player("P" + QString(31, QLatin1Char('0')) + "1", "Rita", 120, now - 50)},
        {"P" + QString(31, QLatin1Char('0')) + "2",
         ranked_player("P" + QString(31, QLatin1Char('0')) + "2", "Tiago", 80, now - 40)},
    };
    QFile stored(data + "/profiles.json");
    if (!stored.open(QIODevice::WriteOnly) || stored.write(QJsonDocument(profiles).toJson()) < 0) return false;
    stored.close();
    QFile key(folders.path() + "/admin.key");
    if (!key.open(QIODevice::WriteOnly) || key.write(QByteArray(KEY) + "\n") < 0) return false;
    key.close();
    return server.start(data, backend.url(), folders.path() + "/admin.key");
  }
  // Pumps Qt events, the network manager and the tree until the condition holds or the time is up.
  // The manager may still be null, as in the first wait of bring_up. The condition gets one more
  // look after the deadline, so an answer from the last round is not lost.
  bool run_until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      spin_events(5);
      if (net) net->tick();
      step();
      if (done()) return true;
    }
    return done();
  }
  // The back-end needs its key and content before the server asks for them. A fatal assertion
  // leaves only this function, so the caller wraps it in ASSERT_NO_FATAL_FAILURE.
  void bring_up() {
    backend.set_server_key(KEY);
    // Real time, because the server is a separate process and does not see a manual clock.
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    event = QJsonObject{{"id", "cup_live"},
                        {"kind", "EVENT"},
                        {"event_type", "COMPETITIVE"},
                        {"name", QJsonObject{{"pt", "Taça"}}},
                        {"start_at", now - 3600},
                        {"end_at", now + 86400},
                        {"missions", QJsonArray{}}};
    backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "e2e"}, {"values", QJsonObject{}}}},
                                        {"items", QJsonArray{}},
                                        {"liveops", QJsonArray{event}}});
    ASSERT_TRUE(start_server()) << server.output();
    // Waits for the cache file in the server's data folder before any client connects; a player
    // who came earlier could ask about an event the server does not hold yet.
    ASSERT_TRUE(run_until([&] { return QFile::exists(folders.path() + "/server/admin_sync_cache.json"); }))
        << server.output();
    QDir().mkpath(folders.path() + "/me");
    me = loaded_settings(folders.path() + "/me", nullptr, BuildInfo::development());
    RemoteContentOptions co;
    co.folder = folders.path() + "/content";
    co.settings = me.get();
    co.config = config.get();
    catalog = std::make_unique<RemoteContent>(co);
    NetworkManagerOptions o;
    o.settings = me.get();
    o.log = [](const QString&) {};
    o.app_version = QStringLiteral("1.2.0");
    o.services.content = catalog.get();
    o.services.reward_reveal = ui::RewardClaim::shown_balance();
    net = std::make_unique<NetworkManager>(o);
    // The manager is also the context object, so the connection ends with it. The messages are
    // kept only for the text of a failed assertion.
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    ui::RewardClaimServices rs;
    rs.connection = net.get();
    rs.settings = me.get();
    rs.content = catalog.get();
    ui::RewardClaim::reset();
    ui::RewardClaim::install(rs);
    net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return net->is_online(); })) << server.output();
  }
  // The tree owns the new panel and the member only borrows it. Free the previous panel before
  // calling this again, as TearDown frees just the last one.
  CampaignPanel* build(const QJsonObject& e) {
    LiveOpsServices s;
    s.content = catalog.get();
    s.settings = me.get();
    s.config = config.get();
    s.connection = net.get();
    auto p = std::make_unique<CampaignPanel>(e, s);
    p->set_size(QSizeF(640, 0));
    panel = tree.root()->add_child(std::move(p));
    return panel;
  }
  QStringList box_texts() const {
    QStringList out;
    if (panel && panel->ranking) labels_of(panel->ranking, out);
    return out;
  }

  QTemporaryDir folders;
  FakeBackend backend;
  LinkedServer server;
  QJsonObject event;
  std::unique_ptr<Settings> me;
  std::unique_ptr<RemoteContent> catalog;
  std::unique_ptr<NetworkManager> net;
  CampaignPanel* panel = nullptr;
  QList<QJsonObject> inbox;
};

TEST_F(CampaignPanelLive, ACompetitiveEventsRankingFillsTheBox) {
  // Without the server binary there is nothing to test against, so the test is skipped and not
  // failed.
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  build(event);
  ASSERT_NE(panel->ranking, nullptr);
  // Nothing has pumped events since the panel was built, so the answer cannot have arrived and the
  // waiting text is certain.
  EXPECT_EQ(box_texts(), QStringList{QString::fromUtf8(CampaignPanel::ASKING)});
  // Three texts are the heading and two rows. The lambda gathers the box, the messages and the
  // server's output, and runs only if the assertion fails.
  ASSERT_TRUE(run_until([&] { return box_texts().size() == 3; })) << [&] {
    QString seen;
    for (const QJsonObject& m : inbox)
      seen += QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)).left(300) + "\n";
    return (box_texts().join(" | ") + "\n" + seen + QString::fromStdString(server.output())).toStdString();
  }();
  // The connected client has no points in the event and is not counted: two participants, not
  // three.
  EXPECT_EQ(box_texts(),
            (QStringList{"RANKING DO EVENTO · 2 participantes", "1. Rita · 120 pontos", "2. Tiago · 80 pontos"}));

  // An event the server does not rank: its refusal shows in the box.
  panel->free();
  // Cleared at once, or TearDown would free the same panel again if a later assertion ended the
  // test.
  panel = nullptr;
  // Still COMPETITIVE, so the panel builds its box and asks; only the id is one the server does
  // not know.
  QJsonObject unknown = event;
  unknown.insert("id", "cup_unknown");
  build(unknown);
  // Waits for any text other than the waiting one, so a wrong answer fails on the next line with
  // its text and not by running out of time.
  ASSERT_TRUE(run_until([&] { return box_texts() != QStringList{QString::fromUtf8(CampaignPanel::ASKING)}; }));
  EXPECT_EQ(box_texts(), QStringList{QString::fromUtf8(CampaignPanel::UNAVAILABLE)});
}

}  // namespace
}  // namespace zbk::test
