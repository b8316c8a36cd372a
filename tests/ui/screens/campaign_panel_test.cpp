// The campaign panel over an event, a progress record and an inbox that the
// test writes, on a connection over a scripted socket: mission and milestone
// cards by their texts, frames and bars, the claim buttons, the summary row,
// the ranking request and the answers the panel takes or drops, and the
// drawn bar and mission art.
#include "ui/screens/liveops/campaign_panel.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "net/net_fixture.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/progress_bar.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/style_box_flat.h"
#include "support/fake_remote_content.h"
#include "ui/screens/liveops/mission_art.h"
#include "ui/screens/liveops/progress_bar_line.h"

namespace zbk::test {
namespace {

constexpr double FRAME = 1.0 / 60.0;
const QColor GOLD(0xf5, 0xc2, 0x42);

// Gathers nodes of one type depth first, so the list follows the order of the children and tests
// may index it. Hidden items and those queued for deletion are left out with their whole subtree;
// otherwise a rebuilt panel could count its old cards beside the new ones.
template <class T>
void collect(rt::Node* n, QList<T*>& out) {
  if (auto* c = qobject_cast<rt::CanvasItem*>(n); c && (!c->is_visible() || n->is_queued_for_deletion())) return;
  if (auto* t = qobject_cast<T*>(n)) out << t;
  for (rt::Node* child : n->children()) collect(child, out);
}

// An empty name keeps all nodes of the type, any other only exact matches. The name filters the
// result and not the walk, so a match inside a node with another name is still found.
template <class T>
QList<T*> all(rt::Node* root, const QString& name = QString()) {
  QList<T*> found, out;
  collect(root, found);
  for (T* t : found)
    if (name.isEmpty() || t->name() == name) out << t;
  return out;
}

QStringList texts(rt::Node* root) {
  QStringList out;
  for (rt::Label* l : all<rt::Label>(root)) out << l->text();
  return out;
}

// Gives an invalid colour when the card's style is not a flat box, which then fails the comparison
// with a real fill.
QColor fill_of(rt::PanelContainer* card) {
  auto box = std::dynamic_pointer_cast<rt::StyleBoxFlat>(card->theme_stylebox(QStringLiteral("panel")));
  return box ? box->bg_color : QColor();
}

// The limit is how many completions finish the mission, not the target of its condition. Extra
// fields go in last and overwrite, which is how a test makes a mission inactive.
QJsonObject mission(const QString& id, const QJsonObject& condition, int limit = 1, QJsonObject extra = {}) {
  QJsonObject m{{"id", id},
                {"name", QJsonObject{{"pt", "Missão " + id}}},
                {"limit", limit},
                {"condition", condition},
                {"reward", QJsonObject{{"coins", 100}}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

QJsonObject simple(const QString& type, int target) {
  return {{"type", type}, {"target", target}};
}

// The counter sits under "root", the path of a condition without parts. Conditions with parts use
// longer paths and are written out in their own test.
QJsonObject record(int completions, int counter = 0, QJsonObject extra = {}) {
  QJsonObject r{{"completions", completions}, {"counters", QJsonObject{{"root", QJsonObject{{"value", counter}}}}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// The context ties the entry to one mission and the group to its event. The first arg() call fills
// %1 and %2 together and the second the remaining %3, so ("ev", "m", 1) gives "mission:ev:m:1".
QJsonObject mission_entry(const QString& event, const QString& mission_id, int n) {
  return {{"id", QString("mission:%1:%2:%3").arg(event, mission_id).arg(n)},
          {"group", event},
          {"kind", "EVENT"},
          {"context", QJsonObject{{"event_id", event}, {"mission_id", mission_id}}},
          {"reward", QJsonObject{{"coins", 100}}}};
}

// Names a milestone_id in its context where a mission entry names a mission_id; the panel uses
// this to tell which card the reward belongs to.
QJsonObject milestone_entry(const QString& event, const QString& milestone_id) {
  return {{"id", QString("milestone:%1:%2").arg(event, milestone_id)},
          {"group", event},
          {"kind", "EVENT"},
          {"context", QJsonObject{{"event_id", event}, {"milestone_id", milestone_id}}},
          {"reward", QJsonObject{{"gems", 5}}}};
}

// Adds a tree, a catalogue the test writes and the panel to the scripted connection of NetFixture.
// A server message goes in with line().push(), is delivered by tick(), and frame() then brings the
// tree up to date.
class CampaignPanelTest : public NetFixture {
 protected:
  void SetUp() override {
    // The base has to come first, since it sets up the connection and the settings that the claim
    // services point to.
    NetFixture::SetUp();
    ui::RewardClaimServices rs;
    rs.connection = net.get();
    rs.settings = settings.get();
    rs.content = &content;
    ui::RewardClaim::reset();
    ui::RewardClaim::install(rs);
    tree.set_viewport_size(QSizeF(720, 1280));
  }
  void TearDown() override {
    // The shared claim state lets go of the connection before the base fixture takes it down.
    ui::RewardClaim::reset();
    ui::RewardClaim::install({});
    NetFixture::TearDown();
  }
  // Leaves an earlier panel in the tree, so a test that builds twice must first queue the old one
  // for deletion and run a frame. The height of 0 leaves it to the panel to grow to its content.
  CampaignPanel* build(const QJsonObject& event) {
    LiveOpsServices s;
    s.content = &content;
    s.settings = settings.get();
    s.connection = net.get();
    auto p = std::make_unique<CampaignPanel>(event, s);
    p->set_position(QPointF(20, 20));
    p->set_size(QSizeF(640, 0));
    panel = tree.root()->add_child(std::move(p));
    frame();
    return panel;
  }
  void frame() {
    tree.step(FRAME);
    // Sizes settle over a layout pass or two.
    tree.step(0);
  }
  // The server's inventory: progress and inbox replaced, as "inventory" does.
  void inventory(const QJsonObject& progress, const QJsonArray& inbox) {
    content.progress = progress;
    content.inbox = inbox;
    // The content is replaced before the signal, because the panel reads it again while handling
    // the signal and would otherwise rebuild from the old state.
    emit content.inventory_changed();
    frame();
  }
  // Finds the first visible card of the current panel that carries the mark, or null. The pointer
  // does not outlive a rebuild, so ask again after inventory().
  rt::PanelContainer* card_of(const QString& meta_key, const QString& id) {
    for (auto* c : all<rt::PanelContainer>(panel))
      if (c->get_meta(meta_key).toString() == id) return c;
    return nullptr;
  }
  // Counts everything sent on the latest socket so far, so the number only grows while that socket
  // lasts and tests compare running totals. There must be at least one socket.
  QList<QJsonObject> ranking_requests() {
    QList<QJsonObject> out;
    for (const QJsonObject& m : sockets.last().sent)
      if (m.value("type").toString() == "liveops_ranking") out << m;
    return out;
  }
  static QJsonObject competitive(const QString& id = "cup") {
    return {{"id", id}, {"event_type", "COMPETITIVE"}, {"missions", QJsonArray{}}};
  }

  testing::FakeRemoteContent content;
  rt::SceneTree tree;
  CampaignPanel* panel = nullptr;
};

// One row per state of a mission card. Completions against the limit decide whether it is done, an
// inbox entry decides whether it waits for a claim, and the counter against the target fills the
// bar.
TEST_F(CampaignPanelTest, MissionCardsFollowTheirProgressAndTheInbox) {
  go_online();
  struct Case {
    const char* what;
    QJsonObject mission;
    QJsonObject record;
    int waiting;  // inbox entries of this mission
    QStringList shown;
    QStringList absent;
    const char* bar;  // the bar's text, "" for no bar
    QColor fill;
  };
  const QColor waiting_fill = ui::RewardClaim::gold_box()->bg_color;
  // In the first row one completion of three leaves the mission open and counter 1 of target 2
  // gives "1/2". In the second, counter 9 is shown as "4/4", because the card stops at the target
  // while completions are still 0. A finished mission loses its bar, and a waiting reward takes
  // precedence over the done mark in both text and fill. A limit of 1 shows no count line.
  const Case cases[] = {
      {"one of three completions",
       mission("m", simple("PLAY_MATCHES", 2), 3),
       record(1, 1),
       0,
       {"Conclusões: 1/3"},
       {"✓ CONCLUÍDO", "🎁 POR RECOLHER"},
       "1/2",
       ui::UIKit::PANEL},
      {"the counter is shown up to the target",
       mission("m", simple("WIN_MATCHES", 4)),
       record(0, 9),
       0,
       {},
       {"✓ CONCLUÍDO"},
       "4/4",
       ui::UIKit::PANEL},
      {"done",
       mission("m", simple("PLAY_MATCHES", 2), 3),
       record(3, 2),
       0,
       {"✓ CONCLUÍDO", "Conclusões: 3/3"},
       {"🎁 POR RECOLHER", "RECOLHER"},
       "",
       CampaignPanel::DONE_FILL},
      {"done with a reward waiting",
       mission("m", simple("PLAY_MATCHES", 2)),
       record(1, 2),
       1,
       {"🎁 POR RECOLHER"},
       {"✓ CONCLUÍDO", "Conclusões: 1/1"},
       "",
       waiting_fill},
      {"event points as a percentage",
       mission("m", simple("EVENT_POINTS", 200)),
       record(0),
       0,
       {},
       {},
       "25%",
       ui::UIKit::PANEL},
      {"rewards the server still owes",
       mission("m", simple("PLAY_MATCHES", 2)),
       record(0, 1, QJsonObject{{"pending_rewards", QJsonArray{QJsonObject{{"coins", 100}}}}}),
       0,
       {QString::fromUtf8(CampaignPanel::PENDING)},
       {},
       "1/2",
       ui::UIKit::PANEL},
      {"an empty pending list says nothing",
       mission("m", simple("PLAY_MATCHES", 2)),
       record(0, 1, QJsonObject{{"pending_rewards", QJsonArray{}}}),
       0,
       {},
       {QString::fromUtf8(CampaignPanel::PENDING)},
       "1/2",
       ui::UIKit::PANEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QJsonArray inbox;
    for (int i = 0; i < c.waiting; ++i) inbox << mission_entry("ev", "m", i + 1);
    // The event's own value of 50 is what an EVENT_POINTS mission measures: 50 of 200 gives "25%"
    // although the mission's counter is 0. The other rows ignore it.
    content.progress = QJsonObject{{"ev", QJsonObject{{"value", 50}, {"missions", QJsonObject{{"m", c.record}}}}}};
    content.inbox = inbox;
    build(QJsonObject{{"id", "ev"}, {"event_type", "CHALLENGE"}, {"missions", QJsonArray{c.mission}}});
    rt::PanelContainer* card = card_of("mission_id", "m");
    ASSERT_NE(card, nullptr);
    const QStringList shown = texts(card);
    for (const QString& t : c.shown)
      EXPECT_TRUE(shown.contains(t)) << t.toStdString() << "\n" << shown.join(" | ").toStdString();
    for (const QString& t : c.absent) EXPECT_FALSE(shown.contains(t)) << t.toStdString();
    const QList<ProgressBarLine*> bars = all<ProgressBarLine>(card);
    // Tests the first character, so the empty string means that no bar may exist at all.
    if (*c.bar) {
      ASSERT_EQ(bars.size(), 1);
      EXPECT_EQ(bars.first()->text(), QString::fromUtf8(c.bar));
    } else {
      EXPECT_TRUE(bars.isEmpty());
    }
    EXPECT_EQ(fill_of(card), c.fill);
    EXPECT_TRUE(shown.contains("Missão m"));
    // The claim button is the only icon button on a card, and it appears only while the inbox
    // holds an entry for the mission.
    EXPECT_EQ(all<ui::IconButton>(card).size(), c.waiting > 0 ? 1 : 0);
    // Deleted within the next frame, so each row starts with a tree that holds no earlier card.
    panel->queue_free();
    frame();
  }
}

TEST_F(CampaignPanelTest, TwoWaitingRewardsShowOneCountedButtonThatClaimsTheFirst) {
  go_online();
  const QJsonObject first = mission_entry("ev", "m", 1), second = mission_entry("ev", "m", 2);
  // Two completions at a limit of 2 with both rewards still in the inbox: the card is done but not
  // yet collected.
  content.progress = QJsonObject{{"ev", QJsonObject{{"missions", QJsonObject{{"m", record(2, 0)}}}}}};
  content.inbox = QJsonArray{first, second};
  build(QJsonObject{{"id", "ev"}, {"missions", QJsonArray{mission("m", simple("PLAY_MATCHES", 1), 2)}}});
  QList<ui::IconButton*> buttons = all<ui::IconButton>(card_of("mission_id", "m"));
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons.first()->text().trimmed(), "RECOLHER (2)");
  // Emitted directly, so the test covers what the button does and not where it lies or how input
  // reaches it.
  emit buttons.first()->pressed();
  QList<QJsonObject> claims;
  for (const QJsonObject& m : sockets.last().sent)
    if (m.value("type").toString() == "claim_reward") claims << m;
  ASSERT_EQ(claims.size(), 1);
  EXPECT_EQ(claims.first().value("id").toString(), first.value("id").toString());

  // The server took the first; the rebuilt card offers the second alone.
  line().push(QJsonObject{{"type", "reward_claimed"}, {"id", first.value("id")}, {"ok", true}});
  tick();
  inventory(content.progress, QJsonArray{second});
  buttons = all<ui::IconButton>(card_of("mission_id", "m"));
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons.first()->text().trimmed(), "RECOLHER");
  EXPECT_EQ(buttons.first()->get_meta("reward_id").toString(), second.value("id").toString());
}

TEST_F(CampaignPanelTest, ConditionProgressJoinsThePartsEachWithItsOwnCounter) {
  // Each part of a condition counts under its own path: "root/0" is the first part and "root/1/2"
  // the third part of the second one. The total of 9 at "root" must not show up in a condition
  // that has parts.
  const QJsonObject counters{{"root", QJsonObject{{"value", 9}}},     {"root/0", QJsonObject{{"value", 1}}},
                             {"root/1", QJsonObject{{"value", 0}}},   {"root/2", QJsonObject{{"value", 2}}},
                             {"root/1/0", QJsonObject{{"value", 3}}}, {"root/1/2", QJsonObject{{"value", 4}}}};
  struct Case {
    QJsonObject condition;
    const char* text;
  };
  // In the second case the nested AND reads root/1/0 = 3 for 3/5, has no root/1/1 and so shows
  // 0/2, and reads root/1/2 = 4 for 4/6. The last case gives 9/1: unlike the bar on a card, this
  // text does not stop at the target.
  const Case cases[] = {
      {QJsonObject{
           {"type", "AND"},
           {"conditions", QJsonArray{simple("PLAY_MATCHES", 2), simple("WIN_MATCHES", 1), simple("CAPTURES", 3)}}},
       "Jogar 2 partidas online · 1/2 E Ganhar 1 partidas online · 0/1 E Capturar 3 peças em partidas online · 2/3"},
      {QJsonObject{{"type", "OR"},
                   {"conditions",
                    QJsonArray{simple("PLAY_MATCHES", 5),
                               QJsonObject{{"type", "AND"},
                                           {"conditions", QJsonArray{simple("WIN_MATCHES", 5), simple("PLAY_DAYS", 2),
                                                                     simple("CAPTURES", 6)}}}}}},
       "Jogar 5 partidas online · 1/5 OU Ganhar 5 partidas online · 3/5 E Jogar em 2 dias diferentes · 0/2 E "
       "Capturar 6 peças em partidas online · 4/6"},
      // A simple condition reads the root; a missing counter is 0 and a missing target 1.
      {simple("PLAY_MATCHES", 20), "Jogar 20 partidas online · 9/20"},
      {QJsonObject{{"type", "WATCH_ADS"}}, "Ver 1 vídeos até ao fim · 9/1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CampaignPanel::condition_progress(c.condition, counters), QString::fromUtf8(c.text))
        << QJsonDocument(c.condition).toJson().data();
  EXPECT_EQ(CampaignPanel::condition_progress(simple("PLAY_MATCHES", 2), {}),
            QString::fromUtf8("Jogar 2 partidas online · 0/2"));

  // On a card the composite shows one line and no bar.
  go_online();
  const QJsonObject all_three{
      {"type", "AND"},
      {"conditions", QJsonArray{simple("PLAY_MATCHES", 2), simple("WIN_MATCHES", 1), simple("CAPTURES", 3)}}};
  // The record has counters but no completions field, which must read as none completed.
  content.progress =
      QJsonObject{{"ev", QJsonObject{{"missions", QJsonObject{{"m", QJsonObject{{"counters", counters}}}}}}}};
  build(QJsonObject{{"id", "ev"}, {"missions", QJsonArray{mission("m", all_three)}}});
  rt::PanelContainer* card = card_of("mission_id", "m");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(texts(card).contains(QString::fromUtf8(cases[0].text)));
  EXPECT_TRUE(all<ProgressBarLine>(card).isEmpty());
}

// A milestone has three states: open with a bar towards its mark, reached and waiting in the
// inbox, or received. The inbox tells the last two apart, as the record lists both alike.
TEST_F(CampaignPanelTest, MilestonesShowReceivedOpenOrWaitingAndSkipEmptyRewards) {
  go_online();
  const QJsonObject gems{{"gems", 5}};
  // "xp_only" and "nothing" give the player nothing that the panel shows as a reward, so neither
  // gets a card. The order is mixed on purpose of neither state depending on its place in the
  // list.
  const QJsonArray milestones{
      QJsonObject{{"id", "got"}, {"at", 20}, {"reward", gems}},
      QJsonObject{{"id", "open"}, {"at", 100}, {"reward", gems}},
      QJsonObject{{"id", "xp_only"}, {"at", 150}, {"reward", QJsonObject{{"xp", 50}}}},
      QJsonObject{{"id", "nothing"}, {"at", 200}, {"reward", QJsonObject{}}},
      QJsonObject{{"id", "wait"}, {"at", 30}, {"reward", gems}},
  };
  // At 40 points the marks at 20 and 30 are passed and listed as reached; "wait" still has its
  // entry in the inbox, "got" has none. For "open" the bar shows 40 of 100, so "40%".
  content.progress = QJsonObject{{"ev", QJsonObject{{"value", 40}, {"milestones", QJsonArray{"got", "wait"}}}}};
  content.inbox = QJsonArray{milestone_entry("ev", "wait")};
  build(QJsonObject{{"id", "ev"}, {"milestones", milestones}});

  EXPECT_EQ(all<rt::PanelContainer>(panel, "MilestoneCard").size(), 3) << "no card for empty rewards";
  EXPECT_EQ(card_of("milestone_id", "xp_only"), nullptr);
  EXPECT_EQ(card_of("milestone_id", "nothing"), nullptr);

  rt::PanelContainer* got = card_of("milestone_id", "got");
  ASSERT_NE(got, nullptr);
  EXPECT_TRUE(texts(got).contains("✓ PRÉMIO DE BÓNUS RECEBIDO"));
  EXPECT_TRUE(all<ProgressBarLine>(got).isEmpty());
  EXPECT_EQ(fill_of(got), CampaignPanel::DONE_FILL);

  rt::PanelContainer* open = card_of("milestone_id", "open");
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(texts(open).contains("PRÉMIO DE BÓNUS"));
  ASSERT_EQ(all<ProgressBarLine>(open).size(), 1);
  EXPECT_EQ(all<ProgressBarLine>(open).first()->text(), "40%");
  EXPECT_EQ(fill_of(open), CampaignPanel::OPEN_FILL);
  EXPECT_TRUE(texts(open).contains("+5"));

  rt::PanelContainer* wait = card_of("milestone_id", "wait");
  ASSERT_NE(wait, nullptr);
  const QStringList w = texts(wait);
  EXPECT_TRUE(w.contains("🎁 PRÉMIO DE BÓNUS POR RECOLHER"));
  EXPECT_FALSE(w.contains("✓ PRÉMIO DE BÓNUS RECEBIDO"));
  EXPECT_TRUE(all<ProgressBarLine>(wait).isEmpty());
  ASSERT_EQ(all<ui::IconButton>(wait).size(), 1);
  EXPECT_EQ(all<ui::IconButton>(wait).first()->text().trimmed(), "RECOLHER");
}

TEST_F(CampaignPanelTest, SummaryCountsActiveMissionsAndNamesTheModes) {
  struct Modes {
    QJsonValue allowed;  // undefined: absent
    const char* text;
  };
  // A single-mode text needs a list of exactly that one mode. Two modes give the general text,
  // even when the second is "tournament", and so does an event without the field.
  const Modes modes[] = {
      {QJsonValue(QJsonValue::Undefined), "Conta em: online e mesa privada"},
      {QJsonArray{"online"}, "Conta em: online"},
      {QJsonArray{"online", "private"}, "Conta em: online e mesa privada"},
      {QJsonArray{"online", "tournament"}, "Conta em: online e mesa privada"},
      {QJsonArray{"private"}, "Conta em: mesa privada"},
  };
  for (const Modes& m : modes) {
    QJsonObject e{{"id", "ev"}};
    // An undefined value stands for an event without the key, so nothing is inserted.
    if (!m.allowed.isUndefined()) e.insert("allowed_modes", m.allowed);
    EXPECT_EQ(CampaignPanel::modes_text(e), QString::fromUtf8(m.text));
  }

  go_online();
  // "off" is completed but inactive. Counting it would give 2/3 where 1/2 is expected, so it is
  // left out of both numbers.
  content.progress = QJsonObject{
      {"ev", QJsonObject{{"missions", QJsonObject{{"a", record(1)}, {"b", record(0)}, {"off", record(1)}}}}}};
  build(QJsonObject{
      {"id", "ev"},
      {"missions", QJsonArray{mission("a", simple("PLAY_MATCHES", 1)), mission("b", simple("PLAY_MATCHES", 1)),
                              mission("off", simple("PLAY_MATCHES", 1), 1, {{"active", false}})}}});
  EXPECT_EQ(all<rt::PanelContainer>(panel, "MissionCard").size(), 2) << "the inactive mission has no card";
  QList<rt::Label*> done = all<rt::Label>(panel, "CampaignDone");
  ASSERT_EQ(done.size(), 1);
  EXPECT_EQ(done.first()->text(), "OBJECTIVOS CONCLUÍDOS  1/2");
  EXPECT_NE(done.first()->theme_color("font_color"), CampaignPanel::DONE_COLOR);
  // Numbered among the active missions.
  QList<MissionArt*> art = all<MissionArt>(panel);
  // The two drawings are numbered 1 and 2 by their place among the cards, and done follows each
  // mission's own record.
  ASSERT_EQ(art.size(), 2);
  EXPECT_EQ(art[0]->number, 1);
  EXPECT_EQ(art[1]->number, 2);
  EXPECT_TRUE(art[0]->done);
  EXPECT_FALSE(art[1]->done);

  // The new record no longer mentions "off" at all, and both active missions are complete, so the
  // label takes the done colour as well as the new count.
  inventory(QJsonObject{{"ev", QJsonObject{{"missions", QJsonObject{{"a", record(1)}, {"b", record(1)}}}}}}, {});
  done = all<rt::Label>(panel, "CampaignDone");
  ASSERT_EQ(done.size(), 1);
  EXPECT_EQ(done.first()->text(), "OBJECTIVOS CONCLUÍDOS  2/2");
  EXPECT_EQ(done.first()->theme_color("font_color"), CampaignPanel::DONE_COLOR);

  // Without active missions only the modes tag remains.
  panel->queue_free();
  frame();
  build(QJsonObject{{"id", "ev2"}, {"allowed_modes", QJsonArray{"online"}}});
  EXPECT_TRUE(all<rt::Label>(panel, "CampaignDone").isEmpty());
  EXPECT_TRUE(texts(panel).contains("Conta em: online"));
}

TEST_F(CampaignPanelTest, OtherWaitingRewardsOfTheEventShowAsInboxCards) {
  go_online();
  content.progress = QJsonObject{{"ev", QJsonObject{{"missions", QJsonObject{{"m", record(1)}}}}}};
  // Only the third entry becomes a card of its own. The first shows on its mission's card, the
  // second names a milestone and is left out here even though the event lists none, and the last
  // belongs to another group.
  content.inbox = QJsonArray{
      mission_entry("ev", "m", 1),
      milestone_entry("ev", "x"),
      QJsonObject{{"id", "event:ev"}, {"group", "ev"}, {"name", QJsonObject{{"pt", "Prémio final"}}}},
      QJsonObject{{"id", "event:other"}, {"group", "other"}, {"name", QJsonObject{{"pt", "De outro"}}}},
  };
  build(QJsonObject{{"id", "ev"}, {"missions", QJsonArray{mission("m", simple("PLAY_MATCHES", 1))}}});
  const QList<rt::PanelContainer*> cards = all<rt::PanelContainer>(panel, "RewardCard");
  ASSERT_EQ(cards.size(), 1);
  EXPECT_TRUE(texts(cards.first()).contains("Prémio final"));
}

TEST_F(CampaignPanelTest, OfflineShowsTheLastProgressAndAsksNothing) {
  // Never connected: offline.
  content.progress = QJsonObject{{"cup", QJsonObject{{"value", 10}}}};
  build(competitive());
  EXPECT_TRUE(texts(panel).contains(QString::fromUtf8(CampaignPanel::OFFLINE_LINE)));
  ASSERT_NE(panel->ranking, nullptr);
  EXPECT_EQ(texts(panel->ranking), QStringList{QString::fromUtf8(CampaignPanel::ASKING)});
  // ranking_requests() reads the latest socket and there may be none yet, so that is checked
  // first.
  EXPECT_TRUE(sockets.lines.empty() || ranking_requests().isEmpty());

  // Online: the status change rebuilds and asks; every rebuild asks again.
  go_online();
  frame();
  EXPECT_FALSE(texts(panel).contains(QString::fromUtf8(CampaignPanel::OFFLINE_LINE)));
  // Exactly one: the status change must not make the panel ask twice.
  ASSERT_EQ(ranking_requests().size(), 1);
  EXPECT_EQ(ranking_requests().first().value("event_id").toString(), "cup");
  // Same progress and an empty inbox, yet the signal alone rebuilds the panel. The new box starts
  // without an answer, so it has to ask again.
  inventory(content.progress, {});
  EXPECT_EQ(ranking_requests().size(), 2);

  // A non-ranked event has no box and asks nothing.
  panel->queue_free();
  frame();
  build(QJsonObject{{"id", "plain"}, {"event_type", "CHALLENGE"}});
  EXPECT_EQ(panel->ranking, nullptr);
  // The count stays at the two requests of the competitive event, since building the plain one
  // sends none.
  EXPECT_EQ(ranking_requests().size(), 2);
}

TEST_F(CampaignPanelTest, RankingAnswersFillTheBoxOnlyForThisEventAndThisBox) {
  go_online();
  build(competitive());
  // Row i has 1000 - i points, so a row's text proves its position. The second nickname contains
  // "%1", which would be swallowed or filled if the row were put together by chained arg() calls.
  const auto answer = [](const QString& event, int participants) {
    QJsonArray rows;
    for (int i = 1; i <= participants; ++i)
      rows << QJsonObject{{"player_id", QString("P%1").arg(i)},
                          {"nickname", i == 2 ? QString("%1 Ana") : QString("Jogador %1").arg(i)},
                          {"points", 1000 - i},
                          {"position", i}};
    return QJsonObject{{"type", "liveops_ranking"},
                       {"event_id", event},
                       {"rows", rows},
                       {"participants", participants},
                       {"total_points", 0}};
  };
  const QStringList asking{QString::fromUtf8(CampaignPanel::ASKING)};

  // Another event's answer changes nothing.
  line().push(answer("other", 5));
  tick();
  frame();
  EXPECT_EQ(texts(panel->ranking), asking);

  // 35 participants: the heading names them all, 20 rows follow.
  line().push(answer("cup", 35));
  tick();
  frame();
  const QStringList shown = texts(panel->ranking);
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.first(), "RANKING DO EVENTO · 35 participantes");
  // Twenty is the limit on rows, while the heading takes the participants field. Row 20 has 980
  // points, and row 21 with 979 must be missing.
  EXPECT_EQ(all<rt::Label>(panel->ranking, "RankingRow").size(), 20);
  EXPECT_TRUE(shown.contains("1. Jogador 1 · 999 pontos"));
  EXPECT_TRUE(shown.contains("2. %1 Ana · 998 pontos")) << "a nickname is shown as typed";
  EXPECT_TRUE(shown.contains("20. Jogador 20 · 980 pontos"));
  EXPECT_FALSE(shown.contains("21. Jogador 21 · 979 pontos"));

  // A refusal.
  line().push(QJsonObject{{"type", "liveops_ranking"}, {"event_id", "cup"}, {"error", "not_available"}});
  tick();
  frame();
  EXPECT_EQ(texts(panel->ranking), QStringList{QString::fromUtf8(CampaignPanel::UNAVAILABLE)});

  // Rebuilt without a box (the event shown is no longer ranked): a late answer is dropped.
  QPointer<rt::BoxContainer> old = panel->ranking;
  panel->event.insert("event_type", "CHALLENGE");
  // The refresh drops the box at once: panel->ranking is null before the late answer comes in. The
  // answer still names this event, so the event id alone cannot reject it.
  panel->refresh();
  EXPECT_EQ(panel->ranking, nullptr);
  line().push(answer("cup", 3));
  tick();
  frame();
  EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(all<rt::Label>(panel, "RankingRow").isEmpty());
  EXPECT_FALSE(texts(panel).contains("RANKING DO EVENTO · 3 participantes"));
}

TEST_F(CampaignPanelTest, ACommunityEventShowsItsTotalAndOneBarPerMilestone) {
  go_online();
  build(QJsonObject{
      {"id", "all"},
      {"event_type", "COMMUNITY"},
      {"milestones", QJsonArray{QJsonObject{{"id", "a"}, {"at", 100}, {"reward", QJsonObject{{"coins", 1}}}},
                                QJsonObject{{"id", "b"}, {"at", 500}, {"reward", QJsonObject{{"coins", 1}}}}}}});
  // The answer has no rows; a community event is about total_points, which feed both the heading
  // and the bars.
  line().push(QJsonObject{{"type", "liveops_ranking"},
                          {"event_id", "all"},
                          {"rows", QJsonArray{}},
                          {"participants", 4},
                          {"total_points", 150}});
  tick();
  frame();
  EXPECT_EQ(texts(panel->ranking).value(0), QString::fromUtf8("CONTRIBUIÇÃO COLECTIVA: 150 pontos"))
      << texts(panel->ranking).join(" | ").toStdString();
  const QList<rt::ProgressBar*> bars = all<rt::ProgressBar>(panel->ranking);
  ASSERT_EQ(bars.size(), 2);
  // Each bar runs to its own milestone's mark. The total of 150 is held at 100 on the first, which
  // is full, and stands at 150 of 500 on the second.
  EXPECT_EQ(bars[0]->max_value(), 100);
  EXPECT_EQ(bars[0]->value(), 100);
  EXPECT_EQ(bars[1]->max_value(), 500);
  EXPECT_EQ(bars[1]->value(), 150);
}

TEST(ProgressBarLine, TextAndFillShare) {
  struct Case {
    qint64 value, target;
    bool percent;
    double share;
    const char* text;
  };
  // The share stays between 0 and 1 while a plain text keeps the raw numbers, as -4/10 shows. A
  // target of 0 is full with any value above 0 and empty with none. Percentages round down, 2 of 3
  // to 66%, and stop at 100%. 29 of 100 guards the rounding: 0.29 * 100 in doubles falls just
  // short of 29 and would be cut to 28.
  const Case cases[] = {
      {1, 3, false, 1.0 / 3, "1/3"}, {0, 0, false, 0, "0/0"},      {50, 200, true, 0.25, "25%"},
      {29, 100, true, 0.29, "29%"},  {2, 3, true, 2.0 / 3, "66%"}, {5, 0, false, 1, "5/0"},
      {-4, 10, false, 0, "-4/10"},   {300, 200, true, 1, "100%"},
  };
  for (const Case& c : cases) {
    ProgressBarLine bar(c.value, c.target, Qt::red, c.percent);
    EXPECT_DOUBLE_EQ(bar.fraction(), c.share) << c.text;
    EXPECT_EQ(bar.text(), QString::fromUtf8(c.text));
  }
}

// How far along a row of the image a colour reaches, from its left.
int reach(const QImage& img, int y, QColor c, int tolerance = 60) {
  int last = -1;
  for (int x = 0; x < img.width(); ++x) {
    const QColor p = img.pixelColor(x, y);
    if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < tolerance)
      last = x;
  }
  return last;
}

TEST(ProgressBarLine, ATinyShareIsDrawnAsACircleAndNothingAsNoFill) {
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(400, 100));
  // Draws one bar in a scene of its own and frees it after the picture is taken, so bars from
  // earlier calls cannot lie underneath. The bar covers y 10 to 40, so row 25 runs through its
  // middle, where a round end is widest.
  const auto render = [&](qint64 value, qint64 target) {
    auto bar = std::make_unique<ProgressBarLine>(value, target, QColor(255, 0, 0), false, 30);
    bar->set_position(QPointF(0, 10));
    bar->set_size(QSizeF(300, 30));
    ProgressBarLine* b = tree.root()->add_child(std::move(bar));
    tree.step(0);
    const QImage img = tree.render_image(nullptr, Qt::black);
    b->free();
    return img;
  };
  // Red at 85 % over the dark track on black.
  const QColor red(217, 0, 0);
  // One percent of 300 pixels would be 3, so reaching 25 shows that the fill is widened to about
  // the bar's height of 30. Staying under 40 shows that it is no wider than that.
  EXPECT_GE(reach(render(1, 100), 25, red), 25) << "at least as wide as the bar is tall";
  EXPECT_LT(reach(render(1, 100), 25, red), 40);
  EXPECT_EQ(reach(render(0, 100), 25, red), -1);
  // Half of 300 ends at about x 149; the bounds leave a few pixels for the rounded end and its
  // soft edge.
  EXPECT_GE(reach(render(50, 100), 25, red), 145);
  EXPECT_LE(reach(render(50, 100), 25, red), 152);
}

// Four drawings differ in one respect each: animated and in view, a picture without animation, no
// picture, and animated but scrolled out of view. Only the first may advance its clock.
TEST(MissionArt, ItsClockRunsOnlyForAnAnimatedLayerInView) {
  testing::FakeRemoteContent content;
  content.answer("pic", 64, 64, QColor(0, 255, 255));
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(400, 400));
  const auto layer = [](const QString& animation) {
    return QJsonObject{{"image", QJsonObject{{"id", "pic"}, {"ext", "png"}}}, {"animation", animation}};
  };
  auto scroll = std::make_unique<rt::ScrollContainer>();
  scroll->set_position(QPointF(0, 0));
  scroll->set_size(QSizeF(200, 200));
  auto column = std::make_unique<rt::BoxContainer>(true);
  column->set_custom_minimum_size(QSizeF(200, 2000));
  rt::BoxContainer* col = column.get();
  tree.root()->add_child(std::move(scroll))->add_child(std::move(column));
  MissionArt* floating = col->add_child(std::make_unique<MissionArt>(layer("FLOAT"), 1, false, &content));
  MissionArt* still = col->add_child(std::make_unique<MissionArt>(layer("NONE"), 2, false, &content));
  MissionArt* bare = col->add_child(std::make_unique<MissionArt>(QJsonObject{}, 3, false, &content));
  // Pushes the last drawing more than 1000 pixels down, far outside the 200 pixel high scroll
  // area. The column's minimum height of 2000 leaves room for it.
  auto spacer = std::make_unique<rt::Control>();
  spacer->set_custom_minimum_size(QSizeF(10, 1000));
  col->add_child(std::move(spacer));
  MissionArt* below = col->add_child(std::make_unique<MissionArt>(layer("ROTATE"), 4, false, &content));
  for (int i = 0; i < 30; ++i) tree.step(FRAME);
  // 30 frames of 1/60 s make 0.5 s; the tolerance is a little more than one frame, in case the
  // first does not count.
  EXPECT_NEAR(floating->clock(), 0.5, 0.02);
  EXPECT_EQ(still->clock(), 0);
  EXPECT_EQ(bare->clock(), 0);
  EXPECT_EQ(below->clock(), 0) << "out of the scroll area's view";
  floating->set_visible(false);
  const double before = floating->clock();
  for (int i = 0; i < 10; ++i) tree.step(FRAME);
  // Hiding stops the clock where it is and does not set it back to 0.
  EXPECT_EQ(floating->clock(), before);
}

// Three drawings of 96 by 96 side by side at x 0, 100 and 200, so one rendered image serves all
// the checks. Sizes are set by hand because no container lays them out.
TEST(MissionArt, DrawsThePictureFadedOnceDoneElseTheNumberDisc) {
  testing::FakeRemoteContent content;
  content.answer("pic", 64, 64, QColor(0, 255, 255));
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(300, 100));
  const QJsonObject layer{{"image", QJsonObject{{"id", "pic"}, {"ext", "png"}}}};
  auto open = std::make_unique<MissionArt>(layer, 1, false, &content);
  open->set_size(QSizeF(96, 96));
  auto done = std::make_unique<MissionArt>(layer, 2, true, &content);
  done->set_position(QPointF(100, 0));
  done->set_size(QSizeF(96, 96));
  auto bare = std::make_unique<MissionArt>(QJsonObject{}, 3, false, &content);
  bare->set_position(QPointF(200, 0));
  bare->set_size(QSizeF(96, 96));
  tree.root()->add_child(std::move(open));
  tree.root()->add_child(std::move(done));
  tree.root()->add_child(std::move(bare));
  tree.step(0);
  const QImage img = tree.render_image(nullptr, Qt::black);
  // The second point is at x 148, the middle of the done drawing, and 8 pixels above its centre
  // line. Full cyan at 55 % gives a green of about 140, and the slate underneath adds some, hence
  // the range from 120 to 200.
  const QColor centre_open = img.pixelColor(48, 48), centre_done = img.pixelColor(148, 40);
  EXPECT_GT(centre_open.green(), 240);
  EXPECT_GT(centre_open.blue(), 240);
  EXPECT_LT(centre_done.green(), 200) << "at 55 % over the slate";
  EXPECT_GT(centre_done.green(), 120);
  // The done badge: green near the bottom-right corner.
  const QColor badge = img.pixelColor(100 + 96 - 17 - 10, 96 - 17);
  EXPECT_GT(badge.green(), 180);
  EXPECT_LT(badge.red(), 120);
  // No picture: a faint gold disc, no cyan.
  const QColor disc = img.pixelColor(200 + 20, 48);
  EXPECT_LT(disc.blue(), disc.red());
}

}  // namespace
}  // namespace zbk::test
