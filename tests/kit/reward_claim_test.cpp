// Reward claims on a stepped frame clock with a fake connection: a success
// flies and ends at the server's balance, refusals and the time-out release
// it and free the id, a late answer is ignored, claims in flight together
// share one hold, a profile mid-flight does not move the shown balance; the
// fly-in's bit counts and shares; the item box's outcomes; the expiry texts;
// the list, the button and the badge following the inbox; the landing points.
#include "kit/reward_claim.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>

#include "core/clock.h"
#include "kit/dialogs.h"
#include "kit/reward_badge.h"
#include "kit/reward_effects.h"
#include "kit/reward_fly_layer.h"
#include "kit/reward_item_box.h"
#include "kit/reward_item_stage.h"
#include "runtime/label.h"
#include "screen_fixture.h"
#include "services/player_connection.h"
#include "services/settings.h"
#include "support/fake_remote_content.h"

namespace zbk::ui {
namespace {

using testing::FakeRemoteContent;

// Walks depth first and adds a node before its children, so the results stand in tree order and
// front() is the match nearest the start of the tree.
template <class T>
void collect(rt::Node* n, std::vector<T*>& out) {
  if (auto* t = qobject_cast<T*>(n)) out.push_back(t);
  for (rt::Node* c : n->children()) collect(c, out);
}
// The node itself counts as a match too, not just what lies below it.
template <class T>
std::vector<T*> all_of(rt::Node* n) {
  std::vector<T*> out;
  collect(n, out);
  return out;
}

// A hidden control cuts off its whole branch, so a visible label inside a hidden box is not
// reported. Only controls from n downwards are checked, not the parents above it. Button texts are
// trimmed, so callers can compare against the bare caption.
QStringList visible_texts(rt::Node* n) {
  QStringList out;
  auto* c = qobject_cast<rt::Control*>(n);
  if (c && !c->is_visible()) return out;
  if (auto* l = qobject_cast<rt::Label*>(n)) out << l->text();
  if (auto* b = qobject_cast<rt::Button*>(n)) out << b->text().trimmed();
  for (rt::Node* k : n->children()) out << visible_texts(k);
  return out;
}

// The app shell: a root over the whole viewport with its toast layer.
struct Shell : AppShell {
  void home() override {}
  void toast(const QString& text) override { toasts << text; }
  void toast_in(const QString& text, const QColor& color) override {
    toasts << text;
    colors << color;
  }
  rt::Node* shell_root() const override { return root; }
  rt::Node* toast_root() const override { return layer; }
  // Both pointers are borrowed: the nodes belong to the stage's tree, and the fixture fills these
  // in while it builds.
  rt::Control* root = nullptr;
  rt::Control* layer = nullptr;
  QStringList toasts;
  // Filled by toast_in() alone, so an index here matches the same index in toasts only while each
  // toast came with a colour.
  QList<QColor> colors;
};

// The connection as the claims see it: what is sent, and listeners fed by hand.
struct Connection : PlayerConnection {
  bool is_online() const override { return online; }
  // An offline send is refused and leaves no trace, so sent lists just the messages that were
  // accepted.
  bool send(const QJsonObject& m, const QString& = QString()) override {
    if (!online) return false;
    sent.append(m);
    return true;
  }
  // The context is kept as a QPointer, which turns null when the object dies. Entries are not
  // removed from the list; deliver() skips the dead ones.
  void listen(QObject* context, std::function<void(const QJsonObject&)> fn) override {
    listeners.push_back({context, std::move(fn)});
  }
  void deliver(const QJsonObject& m) {
    // Iterates over a copy, because a callback may call listen() and make the vector reallocate. A
    // listener added during a delivery first hears the next message. The copied QPointers still go
    // null if an earlier callback destroys a later context.
    const auto now = listeners;
    for (const auto& [ctx, fn] : now)
      if (ctx) fn(m);
  }
  int claims_sent() const {
    int n = 0;
    // The comparison adds 1 for a claim and 0 for other messages.
    for (const QJsonObject& m : sent) n += m.value("type").toString() == "claim_reward";
    return n;
  }
  Status status() const override { return online ? ONLINE : OFFLINE; }
  void listen_status(QObject*, std::function<void(int)>) override {}
  void connect_to_server(const QString&) override {}
  void logout_account() override {}
  QString account_id() const override { return "P1"; }
  QString session_token() const override { return {}; }
  QString current_match_id() const override { return {}; }
  QJsonObject player_profile() const override { return profile; }
  QString app_version() const override { return "1.0"; }
  void send_profile() override {}
  void sign_in_with_ticket(const QString&) override {}
  bool ticket_pending() const override { return false; }
  void drop_ticket() override {}
  AppShell* shell() const override { return app; }
  SocketFactory* socket_factory() const override { return nullptr; }

  bool online = true;
  QJsonObject profile;
  AppShell* app = nullptr;
  QList<QJsonObject> sent;
  std::vector<std::pair<QPointer<QObject>, std::function<void(const QJsonObject&)>>> listeners;
};

// The default expiry lies exactly three days after the fixture clock's starting second, which is
// why the list test can expect "Recolhe em 3 dias" from an entry it did not date.
QJsonObject entry(const QString& id, const QJsonObject& reward, double expires_at = 1767225600.0 + 86400 * 3) {
  return {{"id", id},
          {"group", "ev1"},
          {"name", QJsonObject{{"pt", "Missão"}}},
          {"label", QJsonObject{{"pt", "Ganha 3 partidas"}}},
          {"reward", reward},
          {"expires_at", expires_at}};
}

// The amounts are what the claim adds, not the new balance: a claim of 50 on a balance of 100 is
// followed by a profile of 150.
QJsonObject claimed(const QString& id, qint64 coins, qint64 gems = 0, int xp = 0, const QJsonArray& items = {}) {
  return {{"type", "reward_claimed"},
          {"ok", true},
          {"id", id},
          {"coins", coins},
          {"gems", gems},
          {"xp", xp},
          {"items", items}};
}

// RewardClaim keeps its state in statics, so the fixture has to give every test fresh services and
// clear that state on both sides of the test.
class RewardClaimTest : public ::testing::Test {
 protected:
  RewardClaimTest() {
    SettingsOptions so;
    so.folder = dir.path();
    settings = std::make_unique<Settings>(so);
    settings->load_settings();
    // The stored balance and net.profile below start with the same 100 coins and 10 gems, so a
    // release that falls back to the profile shows the starting figures again.
    settings->set_value("coins", 100);
    settings->set_value("gems", 10);
    settings->set_value("effects_quality", "HIGH");
    auto root = std::make_unique<rt::Control>();
    root->set_anchors_preset(rt::Control::Preset::FULL_RECT);
    // The root and the toast layer cover the whole viewport, so they must ignore the mouse or they
    // could take presses meant for the buttons under test.
    root->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
    shell.root = stage.holder()->add_child(std::move(root));
    auto layer = std::make_unique<rt::Control>();
    layer->set_anchors_preset(rt::Control::Preset::FULL_RECT);
    layer->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
    shell.layer = shell.root->add_child(std::move(layer));
    net.app = &shell;
    net.profile = {{"coins", 100}, {"gems", 10}};
    RewardClaimServices s;
    s.connection = &net;
    s.settings = settings.get();
    s.content = &content;
    s.clock = &clock;
    // A fixed seed makes the random part of the fly-in the same on each run.
    s.random = std::make_shared<QRandomGenerator>(7);
    // Reset comes before install so that busy ids or a hold left by an earlier test do not meet
    // the new services.
    RewardClaim::reset();
    RewardClaim::install(s);
    stage.frames(1);
  }
  ~RewardClaimTest() override {
    RewardClaim::reset();
    // The installed services point at members of this fixture. Members are destroyed after this
    // body, so the pointers have to be dropped here.
    RewardClaim::install({});
  }
  qint64 coins() const { return settings->get_value("coins").toInteger(); }
  qint64 gems() const { return settings->get_value("gems").toInteger(); }
  // The connection's profile step: the server's figures, then the hold.
  void profile(qint64 c, qint64 g) {
    net.profile = {{"coins", c}, {"gems", g}};
    // The order matters. The server's figures are stored first, then keep_shown_balance() puts the
    // held ones back if a hold is on, and only then does changed() go out. Listeners therefore see
    // 100 and not 150 while a claim for 50 is still flying.
    settings->store_value("coins", c);
    settings->store_value("gems", g);
    RewardClaim::keep_shown_balance();
    emit settings->changed();
  }
  // The signal follows the new inbox, so whoever refreshes on it reads the new entries.
  void set_inbox(const QJsonArray& inbox) {
    content.inbox = inbox;
    emit content.inventory_changed();
  }
  std::vector<RewardFlyLayer*> layers() { return all_of<RewardFlyLayer>(shell.layer); }
  // Frames until no layer flies (at most `seconds`), the coins after each.
  QList<qint64> fly_out(double seconds = 4) {
    QList<qint64> seen;
    // At 60 frames a second, the default of 4 seconds allows at most 240 frames. With no layer
    // flying on entry, the result is an empty list.
    for (int i = 0; i < seconds * 60 && !layers().empty(); ++i) {
      stage.frames(1);
      seen << coins();
    }
    return seen;
  }

  QTemporaryDir dir;
  // The second value is the Unix time from which entry() counts its default expiry; changing one
  // without the other shifts the expected texts.
  ManualClock clock{1000, 1767225600.0};
  std::unique_ptr<Settings> settings;
  FakeRemoteContent content;
  // Declared after clock, settings and content, so it is destroyed before them. Nodes left in the
  // tree, such as a badge holding &content, go before the objects they point to.
  testing::ScreenStage stage;
  Shell shell;
  Connection net;
};

TEST_F(RewardClaimTest, ASuccessFliesAndTheBalanceGrowsToTheServersFigureDespiteTheProfile) {
  const QJsonObject e = entry("mission:a", {{"coins", 50}, {"gems", 5}});
  set_inbox({e});
  RewardClaim::start(e);
  ASSERT_EQ(net.claims_sent(), 1);
  EXPECT_EQ(net.sent.last().value("id").toString(), "mission:a");
  EXPECT_TRUE(RewardClaim::is_busy("mission:a"));
  // The hold is taken when the claim starts, before any answer, and keeps the balance shown at
  // that moment.
  EXPECT_EQ(RewardClaim::held_balance(), (QJsonObject{{"coins", 100}, {"gems", 10}}));
  // The server's order: the answer, the inventory, the profile.
  net.deliver(claimed("mission:a", 50, 5));
  set_inbox({});
  profile(150, 15);
  EXPECT_FALSE(RewardClaim::is_busy("mission:a"));
  EXPECT_EQ(coins(), 100) << "the profile must not make the balance jump";
  ASSERT_EQ(layers().size(), 1u);
  const QList<qint64> seen = fly_out();
  ASSERT_FALSE(seen.isEmpty());
  // It counts up with the landings, never down, and ends at the server's figures.
  for (int i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  // Values strictly between 100 and 150 show that the coins arrive in steps; a single jump at the
  // end would pass the check above but fail here.
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](qint64 c) { return c > 100 && c < 150; }), 0);
  EXPECT_TRUE(layers().empty());
  EXPECT_EQ(coins(), 150);
  EXPECT_EQ(gems(), 15);
  EXPECT_TRUE(RewardClaim::held_balance().isEmpty());
  EXPECT_TRUE(shell.toasts.isEmpty());
}

TEST_F(RewardClaimTest, RefusalsReleaseTheBalanceFreeTheIdAndSayWhy) {
  const struct {
    const char* code;
    const char* toast;
  } cases[] = {
      {"not_found", RewardClaim::ALREADY}, {"storage_unavailable", RewardClaim::FAILED}, {"", RewardClaim::FAILED}};
  for (const auto& c : cases) {
    shell.toasts.clear();
    shell.colors.clear();
    int failures = 0;
    // Calls _send directly to watch both callbacks: the failure one must run exactly once per
    // refusal and the success one not at all.
    RewardClaim::_send(
        entry("mission:b", {{"coins", 5}}), [](const QJsonObject&) { FAIL() << "no success"; }, [&] { ++failures; });
    settings->store_value("coins", 999);  // the hold is released to the profile, not kept
    net.deliver({{"type", "reward_claimed"}, {"ok", false}, {"id", "mission:b"}, {"code", c.code}});
    EXPECT_EQ(failures, 1) << c.code;
    EXPECT_FALSE(RewardClaim::is_busy("mission:b")) << c.code;
    EXPECT_TRUE(RewardClaim::held_balance().isEmpty()) << c.code;
    // 100 is the figure in net.profile; the 999 stored after the claim began must be overwritten
    // by the release.
    EXPECT_EQ(coins(), 100) << c.code;
    EXPECT_EQ(shell.toasts, QStringList{QString::fromUtf8(c.toast)}) << c.code;
    // value(0) yields an invalid colour when the list is empty, so a missing coloured toast fails
    // the comparison instead of reading out of range.
    EXPECT_EQ(shell.colors.value(0), UIKit::RED);
  }
}

TEST_F(RewardClaimTest, OtherMessagesAndOtherIdsAreIgnored) {
  RewardClaim::start(entry("mission:c", {{"coins", 5}}));
  // Each message is wrong in one respect only: this one has the right id with another type, the
  // next has the right type with another id.
  net.deliver({{"type", "profile"}, {"id", "mission:c"}});
  net.deliver(claimed("mission:other", 5));
  EXPECT_TRUE(RewardClaim::is_busy("mission:c"));
  EXPECT_TRUE(layers().empty());
}

TEST_F(RewardClaimTest, NoAnswerIn12SecondsGivesUpAndALateAnswerFindsNothing) {
  RewardClaim::start(entry("mission:d", {{"coins", 5}}));
  stage.frames(11 * 60);
  EXPECT_TRUE(RewardClaim::is_busy("mission:d"));
  EXPECT_TRUE(shell.toasts.isEmpty());
  // 660 frames have run already, so 61 more make 721, one past the 720 that 12 seconds take.
  stage.frames(61);
  EXPECT_FALSE(RewardClaim::is_busy("mission:d"));
  EXPECT_TRUE(RewardClaim::held_balance().isEmpty());
  EXPECT_EQ(shell.toasts, QStringList{QString::fromUtf8(RewardClaim::NO_ANSWER)});
  // The late answer: no fly-in; the profile after it shows at once.
  net.deliver(claimed("mission:d", 5));
  // The hold ended with the time-out, so keep_shown_balance() has nothing to put back and 105
  // shows straight away.
  profile(105, 10);
  stage.frames(2);
  EXPECT_TRUE(layers().empty());
  EXPECT_EQ(coins(), 105);
  EXPECT_EQ(shell.toasts.size(), 1);
}

TEST_F(RewardClaimTest, TwoQuickPressesSendOneClaim) {
  const QJsonObject e = entry("mission:e", {{"coins", 5}});
  set_inbox({e});
  std::unique_ptr<IconButton> b = RewardClaim::button(e);
  IconButton* raw = stage.put(std::move(b));
  stage.frames(2);
  stage.press(raw);
  // No answer is delivered between the presses, so the first claim is still in flight when the
  // second press comes.
  stage.press(raw);
  EXPECT_EQ(net.claims_sent(), 1);
}

TEST_F(RewardClaimTest, OfflineSendsNothingAndSaysSo) {
  net.online = false;
  RewardClaim::start(entry("mission:f", {{"coins", 5}}));
  EXPECT_EQ(net.claims_sent(), 0);
  // Nothing was sent, so no answer could ever free the id; it must not stay busy.
  EXPECT_FALSE(RewardClaim::is_busy("mission:f"));
  EXPECT_EQ(shell.toasts, QStringList{QString::fromUtf8(RewardClaim::OFFLINE)});
}

TEST_F(RewardClaimTest, TwoClaimsInFlightBothFlyAndTheFirstReleaseEndsTheHold) {
  RewardClaim::start(entry("mission:g", {{"coins", 20}}));
  RewardClaim::start(entry("mission:h", {{"coins", 30}}));
  EXPECT_EQ(net.claims_sent(), 2);
  net.deliver(claimed("mission:g", 20));
  profile(120, 10);
  net.deliver(claimed("mission:h", 30));
  profile(150, 10);
  EXPECT_EQ(layers().size(), 2u);
  // The first layer's end releases the hold for both: the server's figure shows.
  for (int i = 0; i < 240 && layers().size() == 2; ++i) stage.frames(1);
  EXPECT_TRUE(RewardClaim::held_balance().isEmpty());
  EXPECT_EQ(coins(), 150);
  fly_out();
  // The remaining landings must not be added on top of the released balance: it stays at 150.
  EXPECT_EQ(coins(), 150);
}

TEST_F(RewardClaimTest, BitCountsFollowTheEffectsQualityAndSharesAddUp) {
  const struct {
    double k;
    int coin_bits, gem_bits;
  } scales[] = {{0.4, 5, 4}, {0.7, 8, 6}, {1.0, 12, 9}};
  // The scale k sets the number of bits; an amount of zero or less gives none at all.
  for (const auto& s : scales) {
    EXPECT_EQ(RewardFlyLayer::coin_bits(100, s.k), s.coin_bits) << s.k;
    EXPECT_EQ(RewardFlyLayer::gem_bits(100, s.k), s.gem_bits) << s.k;
    EXPECT_EQ(RewardFlyLayer::coin_bits(0, s.k), 0);
    EXPECT_EQ(RewardFlyLayer::gem_bits(-3, s.k), 0);
  }
  // Each bit carries the whole-number quotient and the last one also takes the remainder. Here 7 /
  // 8 is 0, so seven bits carry nothing and the last carries 7.
  EXPECT_EQ(RewardFlyLayer::shares(7, 8), (std::vector<qint64>{0, 0, 0, 0, 0, 0, 0, 7}));
  // 100 / 12 is 8, so eleven bits carry 88 and the last one 12.
  EXPECT_EQ(RewardFlyLayer::shares(100, 12).back(), 100 - 8 * 11);
  // 7 coins at MEDIUM fly as 8 bits and land as 7.
  settings->set_value("effects_quality", "MEDIUM");
  RewardClaim::_send(entry("mission:i", {{"coins", 7}}), [](const QJsonObject& a) { RewardClaim::fly(a, {300, 900}); });
  net.deliver(claimed("mission:i", 7));
  ASSERT_EQ(layers().size(), 1u);
  // This reference points into the layer, so the bits are read before fly_out() runs the layer to
  // its end.
  const auto& bits = layers().front()->bits();
  EXPECT_EQ(bits.size(), 8u);
  qint64 sum = 0;
  for (const auto& b : bits) sum += b.amount;
  EXPECT_EQ(sum, 7);
  profile(107, 10);
  fly_out();
  EXPECT_EQ(coins(), 107);
}

TEST_F(RewardClaimTest, XpAloneFliesNothingEndsAtOnceAndFloatsTheXp) {
  RewardClaim::start(entry("mission:j", {{"xp", 40}}));
  net.deliver(claimed("mission:j", 0, 0, 40));
  // The answer alone does not end the hold; with nothing to land, the next frame does.
  EXPECT_FALSE(RewardClaim::held_balance().isEmpty());
  stage.frames(1);
  EXPECT_TRUE(layers().empty());
  EXPECT_TRUE(RewardClaim::held_balance().isEmpty());
  const auto floats = all_of<RewardFloatText>(shell.layer);
  ASSERT_EQ(floats.size(), 1u);
  EXPECT_EQ(floats.front()->text(), "+40 XP");
}

TEST_F(RewardClaimTest, BitsFollowASmoothBentPathFromTheOriginToTheTaggedField) {
  auto field = std::make_unique<rt::Control>();
  field->set_meta("reward_target", "coin");
  field->set_position({500, 40});
  field->set_size({100, 40});
  rt::Control* f = shell.root->add_child(std::move(field));
  stage.frames(1);
  // The landing point is the field's centre: 500 + 100 / 2 and 40 + 40 / 2 give (550, 60).
  EXPECT_EQ(RewardClaim::target("coin"), f->global_rect().center());
  RewardClaim::fly(QJsonObject{{"coins", 50}}, {200, 900});
  ASSERT_EQ(layers().size(), 1u);
  for (const auto& b : layers().front()->bits()) {
    EXPECT_EQ(b.end, QPointF(550, 60));
    // Bits do not all leave from one spot: they scatter up to 36 px sideways and 26 px up or down
    // around the origin.
    EXPECT_LE(std::abs(b.start.x() - 200), 36);
    EXPECT_LE(std::abs(b.start.y() - 900), 26);
    // The curve must meet both ends exactly, so a bit neither jumps when it sets off nor misses
    // the field when it lands.
    EXPECT_EQ(RewardFlyLayer::point_at(b, 0), b.start);
    EXPECT_EQ(RewardFlyLayer::point_at(b, 1), b.end);
    const QPointF mid = (b.start + b.end) / 2;
    // Y grows downwards, so the control point lies 60 to 220 px above the midpoint and the path
    // bends up. For a start at y 900 and an end at y 60 the midpoint is at 480 and the control
    // point between 260 and 420.
    EXPECT_LE(b.control.y(), mid.y() - 60);
    EXPECT_GE(b.control.y(), mid.y() - 220);
  }
}

TEST_F(RewardClaimTest, TheLastVisibleTaggedFieldWinsElseTheFallbackPoints) {
  // With no field tagged, both kinds land 170 px in from the right edge of the 720 px wide
  // viewport, gems 60 px below coins.
  EXPECT_EQ(RewardClaim::target("coin"), QPointF(720 - 170, 52));
  EXPECT_EQ(RewardClaim::target("gem"), QPointF(720 - 170, 112));
  const auto tagged = [&](const char* tag, QPointF at, bool visible) {
    auto c = std::make_unique<rt::Control>();
    c->set_meta("reward_target", tag);
    c->set_position(at);
    c->set_size({20, 20});
    c->set_visible(visible);
    return shell.root->add_child(std::move(c));
  };
  // The order of adding decides. For coins, "both" beats the first field and the later one is
  // hidden, which gives the centre (110, 110). For gems, "both" also matches, but the "gem" field
  // comes after it and gives (210, 210).
  tagged("coin", {10, 10}, true);
  tagged("both", {100, 100}, true);
  tagged("coin", {300, 300}, false);
  tagged("gem", {200, 200}, true);
  stage.frames(1);
  EXPECT_EQ(RewardClaim::target("coin"), QPointF(110, 110));
  EXPECT_EQ(RewardClaim::target("gem"), QPointF(210, 210));
}

TEST_F(RewardClaimTest, ExpiryTextsRunOnTheDeviceClock) {
  // Time left is rounded down, so 47 hours read as 1 day and 5 h 59 min as 5 h, but under an hour
  // still reads as 1 h. At zero or below, the text changes to automatic delivery.
  const struct {
    double left;
    const char* text;
  } cases[] = {
      {47 * 3600, "Recolhe em 1 dia (depois entra sozinho)"},
      {3 * 86400 + 5, "Recolhe em 3 dias (depois entra sozinho)"},
      {30 * 60, "Recolhe em 1 h (depois entra sozinho)"},
      {5 * 3600 + 59 * 60, "Recolhe em 5 h (depois entra sozinho)"},
      {0, "A entregar automaticamente…"},
      {-100, "A entregar automaticamente…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RewardClaim::expires_text(entry("x", {}, clock.unix_time() + c.left)), QString::fromUtf8(c.text))
        << c.left;
  }
  // Moves the clock 48 hours on, so an entry that had 47 hours left is now one hour past its
  // expiry.
  clock.advance_ms(48LL * 3600 * 1000);
  EXPECT_EQ(RewardClaim::expires_text(entry("x", {}, 1767225600.0 + 47 * 3600)), "A entregar automaticamente…");
}

TEST_F(RewardClaimTest, EntriesByGroupAndById) {
  QJsonObject other = entry("pass:1", {{"coins", 1}});
  // insert() replaces the "ev1" that entry() wrote, which leaves two entries in that group and one
  // in "ev2".
  other.insert("group", "ev2");
  set_inbox({entry("mission:1", {}), other, entry("milestone:1", {})});
  EXPECT_EQ(RewardClaim::entries_for("ev1").size(), 2);
  EXPECT_EQ(RewardClaim::entries_for("ev2").first().toObject().value("id").toString(), "pass:1");
  EXPECT_EQ(RewardClaim::entry_by_id("pass:1").value("group").toString(), "ev2");
  EXPECT_TRUE(RewardClaim::entry_by_id("gone").isEmpty());
}

TEST_F(RewardClaimTest, TheListShowsTheCardsAndRefillsWhenTheInboxChanges) {
  set_inbox({});
  rt::Control* dim = RewardClaim::open_list(shell.root, "SEMANA PASSADA");
  stage.frames(2);
  EXPECT_TRUE(visible_texts(dim).contains(QString::fromUtf8(RewardClaim::ALL_DONE)));
  // The same open list must refill without being reopened. XP appears here as a text of its own,
  // although reward_row() makes no chip for it.
  set_inbox({entry("mission:k", {{"coins", 1500}, {"xp", 20}})});
  stage.frames(2);
  const QStringList texts = visible_texts(dim);
  EXPECT_FALSE(texts.contains(QString::fromUtf8(RewardClaim::ALL_DONE)));
  for (const char* t :
       {"Missão", "✓ Ganha 3 partidas", "+1 500", "+20 XP", "Recolhe em 3 dias (depois entra sozinho)", "RECOLHER"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t << " in " << texts.join("|").toStdString();
  // A filter that passes nothing.
  rt::Control* none = RewardClaim::open_list(shell.root, "SEMANA PASSADA", [](const QJsonObject&) { return false; });
  stage.frames(2);
  EXPECT_TRUE(visible_texts(none).contains(QString::fromUtf8(RewardClaim::ALL_DONE)));
}

TEST_F(RewardClaimTest, TheClaimButtonHidesOnceItsEntryLeavesTheInbox) {
  const QJsonObject e = entry("mission:l", {{"coins", 5}});
  set_inbox({e});
  IconButton* b = stage.put(RewardClaim::button(e));
  EXPECT_TRUE(b->is_visible());
  // The inbox is not emptied but given another entry, so the button has to look for its own id and
  // not just for a non-empty inbox.
  set_inbox({entry("mission:other", {})});
  EXPECT_FALSE(b->is_visible());
}

TEST_F(RewardClaimTest, TheBadgeCountsByItsFilterAndInksItsHost) {
  IconButton* host = stage.put(UIKit::button("PRÉMIOS"));
  auto* badge = host->add_child(std::make_unique<RewardBadge>(
      [](const QJsonObject& e) { return e.value("id").toString().startsWith("mission:"); }, &content));
  stage.frames(1);
  EXPECT_EQ(badge->count(), 0);
  EXPECT_FALSE(host->has_meta("badge_ink"));
  const double t0 = badge->time();
  stage.frames(10);
  EXPECT_EQ(badge->time(), t0) << "a badge at 0 does not animate";
  set_inbox({entry("mission:1", {}), entry("pass:1", {}), entry("mission:2", {})});
  // Three entries arrive, but the filter passes only the two whose ids start with "mission:".
  EXPECT_EQ(badge->count(), 2);
  EXPECT_EQ(host->theme_color("font_color"), RewardClaim::GOLD_INK);
  // The host's former font colour is kept in this meta while the badge inks it; the last check
  // needs it to prove the colour is put back at 0.
  ASSERT_TRUE(host->has_meta("badge_ink"));
  stage.frames(10);
  EXPECT_GT(badge->time(), t0);
  set_inbox({});
  EXPECT_EQ(badge->count(), 0);
  EXPECT_EQ(host->theme_color("font_color"), host->get_meta("badge_ink").value<QColor>());
}

// ---- the item box ----

class RewardItemBoxTest : public RewardClaimTest {
 protected:
  RewardItemBoxTest() {
    // The two items differ in category because that decides the outcome: the dice skin can be put
    // on and offers USAR, the sticker cannot.
    content.add(
        QJsonObject{{"id", "dice_aurora"}, {"category", "DICE_SKIN"}, {"name", QJsonObject{{"pt", "Dados Aurora"}}}});
    content.add(QJsonObject{{"id", "sticker_sun"}, {"category", "STICKER"}, {"name", QJsonObject{{"pt", "Sol"}}}});
  }
  rt::Control* open_box(const QString& id, const QString& item) {
    const QJsonObject e = entry(id, {{"coins", 100}, {"item_ids", QJsonArray{item}}});
    set_inbox({e});
    // For a reward with an item, start() opens the box and sends nothing yet; the claim goes out
    // when the collect button is pressed.
    RewardClaim::start(e);
    stage.frames(2);
    const auto dims = all_of<rt::Control>(shell.root);
    // The box is recognised by the element name derived from its title, so a change of title has
    // to be made here as well. The result is null if no such box is open.
    for (rt::Control* c : dims)
      if (c->get_meta("design_element").toString() == Dialogs::element_name(QStringLiteral("PRÉMIO!"))) return c;
    return nullptr;
  }
  IconButton* named(rt::Node* in, const QString& name) {
    for (IconButton* b : all_of<IconButton>(in))
      if (b->name() == name) return b;
    return nullptr;
  }
  // Unlike visible_texts(), this also finds hidden buttons and compares the text untrimmed, so a
  // test can fetch a button and then check that it is hidden.
  IconButton* by_text(rt::Node* in, const QString& text) {
    for (IconButton* b : all_of<IconButton>(in))
      if (b->text() == text) return b;
    return nullptr;
  }
};

TEST_F(RewardItemBoxTest, ANewWearableItemShowsTheGreenLineUseAndClose) {
  rt::Control* dim = open_box("mission:m", "dice_aurora");
  ASSERT_TRUE(dim);
  EXPECT_EQ(net.claims_sent(), 0) << "the box sends on COLETAR";
  EXPECT_TRUE(visible_texts(dim).contains("Dados Aurora"));
  IconButton* collect = named(dim, "RewardCollect");
  ASSERT_TRUE(collect);
  stage.press(collect);
  EXPECT_EQ(net.claims_sent(), 1);
  EXPECT_EQ(collect->text(), "A RECOLHER…");
  // While the claim is in flight the way out by DEPOIS is hidden; a failure brings it back.
  EXPECT_FALSE(by_text(dim, "DEPOIS")->is_visible());
  net.deliver(claimed("mission:m", 100, 0, 0, {QJsonObject{{"id", "dice_aurora"}, {"new", true}, {"coins", 0}}}));
  stage.frames(1);
  const QStringList texts = visible_texts(dim);
  EXPECT_TRUE(texts.contains(QString::fromUtf8(RewardItemBox::ACQUIRED)));
  EXPECT_TRUE(texts.contains("USAR"));
  EXPECT_TRUE(texts.contains("FECHAR"));
  EXPECT_FALSE(texts.contains("COLETAR"));
  // The 100 coins that came with the item still fly while the box stays open to show its outcome.
  EXPECT_EQ(layers().size(), 1u);
}

TEST_F(RewardItemBoxTest, AnOwnedItemNamesTheCoinsInsteadAndOffersNoUse) {
  rt::Control* dim = open_box("mission:n", "dice_aurora");
  stage.press(named(dim, "RewardCollect"));
  // The total of 2100 is the reward's own 100 plus 2000 in place of the owned item. The line in
  // the box names just the item's part, as "2K".
  net.deliver(claimed("mission:n", 2100, 0, 0, {QJsonObject{{"id", "dice_aurora"}, {"new", false}, {"coins", 2000}}}));
  stage.frames(1);
  const QStringList texts = visible_texts(dim);
  EXPECT_TRUE(texts.contains(QString::fromUtf8(RewardItemBox::COMPENSATED).arg("2K")));
  EXPECT_FALSE(texts.contains("USAR"));
  EXPECT_TRUE(texts.contains("FECHAR"));
}

TEST_F(RewardItemBoxTest, AnItemNoSlotWearsOffersNoUse) {
  rt::Control* dim = open_box("mission:o", "sticker_sun");
  stage.press(named(dim, "RewardCollect"));
  // This item carries neither "new" nor "coins", and the box must still treat it as newly
  // acquired.
  net.deliver(claimed("mission:o", 100, 0, 0, {QJsonObject{{"id", "sticker_sun"}}}));
  stage.frames(1);
  EXPECT_TRUE(visible_texts(dim).contains(QString::fromUtf8(RewardItemBox::ACQUIRED)));
  EXPECT_FALSE(visible_texts(dim).contains("USAR"));
}

TEST_F(RewardItemBoxTest, LaterClosesOnlyWhileNoClaimIsInFlight) {
  rt::Control* dim = open_box("mission:p", "dice_aurora");
  // The QPointer goes null when the box is destroyed, so the test can check for that without
  // touching a dead node.
  QPointer<rt::Control> alive(dim);
  stage.press(by_text(dim, "DEPOIS"));
  stage.frames(2);
  EXPECT_FALSE(alive);
}

TEST_F(RewardItemBoxTest, AFailureGivesCollectBackAndClosingDuringTheClaimStillReleases) {
  rt::Control* dim = open_box("mission:q", "dice_aurora");
  stage.press(named(dim, "RewardCollect"));
  net.deliver({{"type", "reward_claimed"}, {"ok", false}, {"id", "mission:q"}, {"code", "storage_unavailable"}});
  stage.frames(1);
  EXPECT_EQ(named(dim, "RewardCollect")->text(), "COLETAR");
  // Both the caption and the enabled state must return, because the same button is pressed again
  // below for a second claim with the same id.
  EXPECT_FALSE(named(dim, "RewardCollect")->disabled());
  EXPECT_TRUE(by_text(dim, "DEPOIS")->is_visible());
  // Again, and the box goes while the claim is in flight.
  stage.press(named(dim, "RewardCollect"));
  EXPECT_FALSE(RewardClaim::held_balance().isEmpty());
  // From here on dim may be destroyed and must not be used; the remaining checks look only at the
  // claim state and the balance.
  Dialogs::close(dim);
  stage.frames(2);
  net.deliver(claimed("mission:q", 100, 0, 0, {QJsonObject{{"id", "dice_aurora"}, {"new", true}}}));
  profile(200, 10);
  // With the box gone nothing flies, so the answer has to end the hold by itself; otherwise the
  // balance would stay at 100 when the profile brings 200.
  EXPECT_TRUE(RewardClaim::held_balance().isEmpty());
  EXPECT_EQ(coins(), 200);
  EXPECT_TRUE(layers().empty());
}

}  // namespace
}  // namespace zbk::ui
