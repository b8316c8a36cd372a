/*
 * Checks the pass screen without an App or a server. The PassRules tests call its static functions
 * for tiers, prices, texts and the button's shake. The PassScreenTest cases mount the screen in a
 * bare scene tree with a fake shell and a fake connection, which record toasts, opened screens and
 * requests. Server state is written straight into the content's progress and inbox before open();
 * a change made later reaches the cards with inventory_changed. RewardClaim is shared by the whole
 * process, so it is set up and emptied around each test.
 */
#include "ui/screens/pass/pass_screen.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

#include "kit/reward_claim.h"
#include "kit/touch_scroll.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/base_button.h"
#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "services/app_shell.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "support/test_connection.h"

namespace zbk::test {
namespace {

constexpr double FRAME = 1.0 / 60.0;

// The shell the screen toasts on.
struct Shell : AppShell {
  void home() override {}
  void toast(const QString& text) override { toasts << text; }
  rt::Node* shell_root() const override { return root; }
  rt::Node* toast_root() const override { return root; }
  bool open_screen(const QString& key, const QJsonObject&) override {
    opened << key;
    return true;
  }
  rt::Node* root = nullptr;
  QStringList toasts;
  QStringList opened;
};

// A connection whose state the test sets and whose requests it reads.
struct Connection : PlayerConnection {
  bool is_online() const override { return online; }
  // Records the request even when offline and reports failure through the return value. An empty
  // `sent` therefore proves that the screen did not try at all.
  bool send(const QJsonObject& m, const QString& = QString()) override {
    sent << m;
    return online;
  }
  // The context is held as a QPointer, which turns null when its object dies, so deliver() passes
  // over screens already freed.
  void listen(QObject* context, std::function<void(const QJsonObject&)> fn) override {
    listeners.push_back({context, std::move(fn)});
  }
  void deliver(const QJsonObject& m) {
    // Works on a copy, because a callback may add a listener and make the vector move its elements
    // during the loop.
    const auto now = listeners;
    for (const auto& [ctx, fn] : now)
      if (ctx) fn(m);
  }
  Status status() const override { return online ? ONLINE : OFFLINE; }
  // Status callbacks are dropped, so in these tests a change of `online` is noticed just by asking
  // is_online() again on a later frame.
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
  bool online = true;
  AppShell* app = nullptr;
  QList<QJsonObject> sent;
  std::vector<std::pair<QPointer<QObject>, std::function<void(const QJsonObject&)>>> listeners;
};

QJsonObject tier(int at, const QJsonObject& free = {{"coins", 100}}, const QJsonObject& paid = {{"gems", 5}}) {
  return {{"at", at}, {"reward", free}, {"paid_reward", paid}};
}

// Five tiers, the last at 10 000; a grand prize with `grand` as its own reward.
QJsonObject pass_event(const QJsonObject& price = {{"currency", "GEMS"}, {"amount", 1500}},
                       const QJsonObject& grand = {}) {
  QJsonObject pass{{"tiers", QJsonArray{tier(1000), tier(2500), tier(5000), tier(7500), tier(10000)}},
                   {"grand", QJsonObject{{"reward", grand}}}};
  // An empty price leaves the key out altogether, which is how a pass without a price is made.
  if (!price.isEmpty()) pass.insert("price", price);
  return {{"id", "ev_pass"}, {"kind", "PASS"}, {"name", QJsonObject{{"pt", "Passe"}}}, {"pass", pass}};
}

class PassScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = loaded_settings(dir.path(), nullptr);
    RemoteContentOptions ro;
    ro.folder = dir.filePath("content");
    ro.settings = settings.get();
    content = std::make_unique<RemoteContent>(ro);
    tree.set_viewport_size(QSizeF(720, 1280));
    auto root = std::make_unique<rt::Control>();
    // Gives the screen the full 720 x 1280 to lay itself out in; the tap test depends on real
    // boxes.
    root->set_anchors_preset(rt::Control::Preset::FULL_RECT);
    shell.root = tree.root()->add_child(std::move(root));
    net.app = &shell;
    ui::RewardClaimServices rs;
    rs.connection = &net;
    rs.settings = settings.get();
    rs.content = content.get();
    // A fixed seed keeps whatever RewardClaim draws at random the same on each run.
    rs.random = std::make_shared<QRandomGenerator>(1);
    // Clears claims left busy by an earlier test before the new services go in.
    ui::RewardClaim::reset();
    ui::RewardClaim::install(rs);
  }
  void TearDown() override {
    ui::RewardClaim::reset();
    // The installed services point to members of this fixture, so they must be gone before it is
    // destroyed.
    ui::RewardClaim::install({});
  }
  // Progress as the server writes it (JSON text keeps 0.0 as written).
  void progress(const char* json) { content->progress = QJsonDocument::fromJson(json).object(); }
  // Each id is a reward that waits to be collected: "pass:ev_pass:2" is the free side of tier 2,
  // and "pass_grand:ev_pass" the grand prize.
  void inbox(const QStringList& ids) {
    QJsonArray a;
    for (const QString& id : ids) a.append(QJsonObject{{"id", id}, {"reward", QJsonObject{{"coins", 10}}}});
    content->inbox = a;
  }
  // Event and services are set before the node enters the tree, and progress() and inbox() belong
  // before this call. The three frames let the cards be built and laid out.
  PassScreen* open(const QJsonObject& e) {
    auto s = std::make_unique<PassScreen>();
    s->event = e;
    s->services.connection = &net;
    s->services.content = content.get();
    s->services.settings = settings.get();
    s->app = &shell;
    s->set_anchors_preset(rt::Control::Preset::FULL_RECT);
    screen = shell.root->add_child(std::move(s));
    step(3);
    return screen;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree.step(FRAME);
  }
  // Valid after open() and for an index below the number of tiers, since at() does not accept
  // others.
  TierCard* card(int i) { return screen->tier_cards().at(i); }

  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<RemoteContent> content;
  rt::SceneTree tree;
  Shell shell;
  Connection net;
  PassScreen* screen = nullptr;
};

TEST(PassRules, TierIndicesCompareByValue) {
  // The server may write indices as fractions. They are compared as numbers, so 0.0 is tier 0.
  const QJsonArray fractions = QJsonDocument::fromJson("[0.0, 1.0]").array();
  EXPECT_TRUE(PassScreen::has_index(fractions, 0));
  EXPECT_TRUE(PassScreen::has_index(fractions, 1));
  EXPECT_FALSE(PassScreen::has_index(fractions, 2));
  EXPECT_FALSE(PassScreen::has_index(QJsonArray{"1"}, 1)) << "a text is no tier index";
  // A number with a real fraction is not cut down: 1.5 does not count as tier 1.
  EXPECT_FALSE(PassScreen::has_index(QJsonArray{1.5}, 1));
  EXPECT_EQ(PassScreen::next_tier(5, fractions), 2);
  EXPECT_EQ(PassScreen::next_tier(5, {}), 0);
  // With both of two tiers claimed nothing is left, and -1 says so. Callers must not use it as an
  // index.
  EXPECT_EQ(PassScreen::next_tier(2, fractions), -1);
  EXPECT_EQ(PassScreen::next_tier(5, QJsonArray{0, 2}), 1) << "the lowest missing, not the one after the highest";
}

TEST(PassRules, PriceAndResultTexts) {
  // Amounts are shortened from the thousands up, with a decimal comma: 1500 becomes 1,5K, while
  // 300 stays as it is.
  EXPECT_EQ(PassScreen::price_text({{"currency", "GEMS"}, {"amount", 1500}}), "1,5K gemas");
  EXPECT_EQ(PassScreen::price_text({{"currency", "COINS"}, {"amount", 300}}), "300 moedas");
  // A price without a currency is read as coins.
  EXPECT_EQ(PassScreen::price_text({{"amount", 2000000}}), "2M moedas");
  const struct {
    QJsonObject msg;
    const char* text;
  } cases[] = {
      {{{"ok", true}}, "Passe desbloqueado!"},
      {{{"ok", false}, {"code", "insufficient_coins"}}, "Moedas insuficientes"},
      {{{"ok", false}, {"code", "insufficient_gems"}}, "Gemas insuficientes"},
      {{{"ok", false}, {"code", "already_owned"}}, "Já tens este passe"},
      {{{"ok", false}, {"code", "not_available"}}, "Não foi possível comprar o passe."},
      {{{"ok", false}}, "Não foi possível comprar o passe."},
  };
  // A code without a text of its own and a missing code both get the general sentence, so the
  // player sees no raw code.
  for (const auto& c : cases) EXPECT_EQ(PassScreen::result_text(c.msg), QString::fromUtf8(c.text)) << c.text;
}

TEST(PassRules, RewardPartsShowFourItemsThenCoinsThenGems) {
  // Six items go in and four come out. With one part for coins and one for gems that makes the six
  // parts expected.
  QJsonArray items;
  for (int i = 0; i < 6; ++i) items.append(QJsonObject{{"id", QString("item_%1").arg(i)}});
  const QJsonArray parts =
      PassScreen::reward_parts({{"items", items}, {"coins", 12500}, {"gems", 3}}, {{"id", "ignored"}});
  ASSERT_EQ(parts.size(), 6);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(parts[i].toObject().value("kind").toString(), "item");
    EXPECT_EQ(parts[i].toObject().value("id").toString(), QString("item_%1").arg(i));
    EXPECT_TRUE(parts[i].toObject().value("item").toObject().isEmpty()) << "not in the catalogue";
  }
  EXPECT_EQ(parts[4].toObject().value("kind").toString(), "coin");
  // Here the amount is written in full with its digits in groups, unlike the short form of a
  // price.
  EXPECT_EQ(parts[4].toObject().value("text").toString(), "12 500");
  EXPECT_EQ(parts[5].toObject().value("kind").toString(), "gem");
  // Amounts of zero make no part, so a reward of nothing shows nothing.
  EXPECT_TRUE(PassScreen::reward_parts({{"coins", 0}, {"gems", 0}}).isEmpty());
}

TEST(PassRules, StatusLineNamesTheSeason) {
  const double now = 1700000000;
  // Two days and 60 seconds: the started third day is not counted, which gives "2 dias".
  const QJsonObject e{{"end_at", now + 2 * 86400 + 60}};
  EXPECT_EQ(PassScreen::status_text(e, now), "Termina em 2 dias");
  QJsonObject s = e;
  s.insert("season", 3);
  EXPECT_EQ(PassScreen::status_text(s, now), QString::fromUtf8("Temporada 3  ·  Termina em 2 dias"));
  // Season 0 counts as none, and without an end there is no time to show, so the line is empty.
  EXPECT_EQ(PassScreen::status_text(QJsonObject{{"season", 0}}, now), "");
}

TEST(PassRules, ShakeFollowsTheShortcutCycle) {
  EXPECT_DOUBLE_EQ(ActivateButton::wobble_at(0, false), 0);
  // 0.62 / 16 is about 0.039 s, early in the shake, where the button must be off its rest
  // position.
  EXPECT_NE(ActivateButton::wobble_at(0.62 / 16, false), 0);
  EXPECT_LE(std::abs(ActivateButton::wobble_at(0.62 / 16, false)), 9.0);
  EXPECT_DOUBLE_EQ(ActivateButton::wobble_at(0.62 / 16, true), 0) << "still while disabled";
  // The still part lasts from 0.62 s to 3.62 s, and 2.0 lies inside it.
  EXPECT_DOUBLE_EQ(ActivateButton::wobble_at(2.0, false), 0) << "the pause";
  // 3.62 s later the same point of the next cycle gives the same angle. The small tolerance takes
  // up the rounding of the division.
  EXPECT_NEAR(ActivateButton::wobble_at(3.62 + 0.62 / 16, false), ActivateButton::wobble_at(0.62 / 16, false), 1e-9)
      << "one cycle is 0.62 s of shaking and 3.0 s still";
}

TEST_F(PassScreenTest, FractionalIndicesClaimTiersAndPendingBeatsClaimed) {
  // A value of 3000 reaches the tiers at 1000 and 2500, indices 0 and 1, and not the one at 5000.
  progress(R"({"ev_pass": {"value": 3000, "tiers": [0.0, 1.0], "paid": false, "paid_tiers": []}})");
  // Tier 1 is listed as claimed but its reward still waits; tier 2 waits too.
  inbox({"pass:ev_pass:1", "pass:ev_pass:2"});
  open(pass_event());
  ASSERT_EQ(screen->tier_cards().size(), 5);
  EXPECT_TRUE(card(0)->claimed);
  EXPECT_TRUE(card(1)->claimed);
  EXPECT_FALSE(card(2)->claimed);
  // The next tier is the lowest one not claimed. Tier 1 stays claimed although its reward still
  // waits, so it is not chosen again.
  EXPECT_TRUE(card(2)->next);
  EXPECT_FALSE(card(1)->next);
  EXPECT_EQ(card(0)->marker(0), TierCard::Marker::GOT);
  EXPECT_EQ(card(1)->marker(0), TierCard::Marker::PENDING) << "pending beats claimed";
  EXPECT_EQ(card(2)->marker(0), TierCard::Marker::PENDING);
  EXPECT_EQ(card(3)->marker(0), TierCard::Marker::NONE);
  EXPECT_EQ(card(0)->marker(1), TierCard::Marker::LOCK);
  EXPECT_TRUE(card(1)->reached());
  // Reached follows from the value alone: 3000 is below 5000, even though a reward for this tier
  // lies in the inbox.
  EXPECT_FALSE(card(2)->reached());
  // The paid side opens only with the next inventory.
  progress(R"({"ev_pass": {"value": 3000, "tiers": [0, 1], "paid": true, "paid_tiers": [0.0]}})");
  // Changing the progress does not touch the cards; this signal makes the screen read it again.
  emit content->inventory_changed();
  EXPECT_EQ(card(0)->marker(1), TierCard::Marker::GOT);
  // The paid side of tier 1 is unlocked but not claimed and has nothing waiting, so it carries no
  // mark. The lock goes for all tiers at once, while GOT depends on paid_tiers.
  EXPECT_EQ(card(1)->marker(1), TierCard::Marker::NONE);
}

TEST_F(PassScreenTest, GrandCardStatusLines) {
  // The value is capped at the last tier, so 12000 shows as 10K / 10K. A grand prize without a
  // reward of its own counts as received once the last tier, index 4, is claimed. One with its own
  // reward needs the paid pass and the flag `grand`.
  const struct {
    const char* progress;
    QJsonObject grand;
    QStringList lines;
  } cases[] = {
      {R"({"ev_pass": {"value": 7500}})", {}, {"7,5K / 10K"}},
      {R"({"ev_pass": {"value": 12000}})", {}, {"10K / 10K"}},
      {R"({"ev_pass": {"value": 12000, "tiers": [0, 1, 2, 3, 4.0]}})", {}, {"RECEBIDO ✓"}},
      {R"({"ev_pass": {"value": 12000, "tiers": [0, 1, 2, 3, 4]}})",
       {{"coins", 5000}},
       {"10K / 10K", "SÓ COM O PASSE PAGO"}},
      {R"({"ev_pass": {"value": 12000, "paid": true}})", {{"coins", 5000}}, {"10K / 10K"}},
      {R"({"ev_pass": {"value": 12000, "paid": true, "grand": true}})", {{"coins", 5000}}, {"RECEBIDO ✓"}},
  };
  for (const auto& c : cases) {
    progress(c.progress);
    content->inbox = {};
    open(pass_event({{"currency", "GEMS"}, {"amount", 1500}}, c.grand));
    EXPECT_EQ(screen->grand_card()->status_lines(), c.lines) << c.progress;
    // queue_free() takes effect in the following step, so each case starts with the old screen
    // gone.
    screen->queue_free();
    step();
  }
  progress(R"({"ev_pass": {"value": 12000}})");
  // A waiting grand prize replaces nothing in the count; it adds the call to collect as a second
  // line.
  inbox({"pass_grand:ev_pass"});
  open(pass_event());
  EXPECT_EQ(screen->grand_card()->status_lines(), (QStringList{"10K / 10K", "🎁 TOCA PARA RECOLHER"}));
}

TEST_F(PassScreenTest, ActivationHiddenWhenPaidPricelessOrMoneyWithoutProduct) {
  const struct {
    const char* name;
    QJsonObject price;
    bool paid;
    bool shown;
  } cases[] = {
      {"gems", {{"currency", "GEMS"}, {"amount", 1500}}, false, true},
      {"coins", {{"currency", "COINS"}, {"amount", 300}}, false, true},
      {"paid already", {{"currency", "GEMS"}, {"amount", 1500}}, true, false},
      {"priceless", {}, false, false},
      {"money without a product", {{"currency", "MONEY"}, {"amount", 499}}, false, false},
  };
  for (const auto& c : cases) {
    // Written before opening, because the button's state is worked out from this progress and the
    // price together.
    content->progress = {{"ev_pass", QJsonObject{{"paid", c.paid}}}};
    open(pass_event(c.price));
    ActivateButton* b = screen->activate_button();
    EXPECT_EQ(screen->purchasable(), c.shown) << c.name;
    // Hidden here means fully transparent and deaf to the mouse, and both are checked:
    // transparency alone would leave an unseen button that still takes presses.
    EXPECT_EQ(b->modulate().alphaF() > 0, c.shown) << c.name;
    EXPECT_EQ(b->mouse_filter() == rt::Control::MouseFilter::IGNORE, !c.shown) << c.name;
    screen->queue_free();
    step();
  }
}

TEST_F(PassScreenTest, ConfirmationSendsBuyPassOnlyWhileOnline) {
  open(pass_event({{"currency", "GEMS"}, {"amount", 1500}}));
  // The connection drops after the screen has opened, so the state is read when the dialog appears
  // and not kept from the start.
  net.online = false;
  screen->confirm_buy();
  step();
  ASSERT_TRUE(screen->confirm_dialog());
  ASSERT_TRUE(screen->confirm_button());
  EXPECT_TRUE(screen->confirm_button()->disabled()) << "a request offline would be lost";
  // Even pressed by other means, nothing is sent and the dialog stays.
  emit screen->confirm_button()->pressed();
  step();
  EXPECT_TRUE(net.sent.isEmpty());
  EXPECT_TRUE(screen->confirm_dialog());
  // Back online, the button wakes up and sends the typed request.
  net.online = true;
  // No status event is sent here. The dialog must notice the return by itself within one frame.
  step();
  EXPECT_FALSE(screen->confirm_button()->disabled());
  emit screen->confirm_button()->pressed();
  step(2);
  ASSERT_EQ(net.sent.size(), 1);
  EXPECT_EQ(net.sent[0].value(protocol::field::TYPE).toString(), protocol::msg::BUY_PASS);
  EXPECT_EQ(net.sent[0].value(protocol::field::EVENT_ID).toString(), "ev_pass");
  // A request that was sent closes the dialog, so a second press cannot buy the pass twice.
  EXPECT_FALSE(screen->confirm_dialog());
  // A money price goes to the store and opens no dialog.
  screen->queue_free();
  step();
  open(pass_event({{"currency", "MONEY"}, {"amount", 499}}));
  screen->confirm_buy();
  step();
  EXPECT_FALSE(screen->confirm_dialog());
}

TEST_F(PassScreenTest, ResultsToastFromAnySenderAndGrantsBurstOnlyForThisEvent) {
  // Tiers 0 and 1 are claimed, which makes tier 2 the next one and the card to watch below.
  progress(R"({"ev_pass": {"value": 3000, "tiers": [0, 1]}})");
  open(pass_event());
  // The results carry no event id, so the screen shows a toast for each one, even though it sent
  // no request itself.
  net.deliver({{"type", "pass_result"}, {"ok", false}, {"code", "not_available"}});
  net.deliver({{"type", "pass_result"}, {"ok", true}});
  EXPECT_EQ(shell.toasts, (QStringList{"Não foi possível comprar o passe.", "Passe desbloqueado!"}));
  // A reward from another event must leave both the tier and the grand card still.
  net.deliver({{"type", "reward_granted"}, {"event", "another"}});
  EXPECT_EQ(card(2)->burst_left, 0);
  EXPECT_EQ(screen->grand_card()->burst_left, 0);
  // The event's id comes under "event_id" here, and a match sets off the next tier and the grand
  // card together.
  net.deliver({{"type", "reward_granted"}, {"event_id", "ev_pass"}});
  EXPECT_GT(card(2)->burst_left, 0) << "the next tier bursts";
  EXPECT_EQ(card(1)->burst_left, 0);
  EXPECT_GT(screen->grand_card()->burst_left, 0);
}

TEST_F(PassScreenTest, TapsClaimAPendingSideWithinTheSlop) {
  progress(R"({"ev_pass": {"value": 3000, "tiers": [0, 1]}})");
  inbox({"pass:ev_pass:2"});
  open(pass_event());
  TierCard* c = card(2);
  // Side 0 is the free one and side 1 the paid one. The points come from the card's own boxes, so
  // a change of layout does not break the test.
  const QPointF free_side = c->side_box(0).center();
  const QPointF paid_side = c->side_box(1).center();
  EXPECT_FALSE(c->tap(paid_side, paid_side)) << "nothing waits on the paid side";
  // Fifteen pixels between press and release count as scrolling. The (6, 6) used further down is
  // about 8.5 pixels and still a tap.
  EXPECT_FALSE(c->tap(free_side, free_side + QPointF(15, 0))) << "a drag is no tap";
  // The refused taps must leave the reward free, or the good tap that follows would find it busy.
  EXPECT_FALSE(ui::RewardClaim::is_busy("pass:ev_pass:2"));
  EXPECT_TRUE(c->tap(free_side, free_side + QPointF(6, 6)));
  // The id is marked busy as soon as the claim starts, before any answer, which keeps a second tap
  // from claiming the same reward.
  EXPECT_TRUE(ui::RewardClaim::is_busy("pass:ev_pass:2"));
  ASSERT_FALSE(net.sent.isEmpty());
}

TEST_F(PassScreenTest, PlayNowOpensTheOnlineScreen) {
  open(pass_event());
  // The button is looked up by its node name at any depth, so renaming the node breaks this test.
  auto* play = screen->find_child(QStringLiteral("PlayNow"), true);
  ASSERT_TRUE(play);
  emit qobject_cast<rt::BaseButton*>(play)->pressed();
  EXPECT_EQ(shell.opened, QStringList{"online"});
}

TEST_F(PassScreenTest, TheEventFieldTakesARecordAnIdOrTheFirstRunningPass) {
  const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
  QJsonObject running = pass_event();
  // The times are set around the present moment, since a search for a running pass goes by the
  // clock.
  running.insert("start_at", now - 3600);
  running.insert("end_at", now + 86400);
  QJsonObject other = running;
  other.insert("id", "ev_other");
  // Both passes are running, so the order in this list decides which one is the first.
  content->events = QJsonArray{running, other};
  // The screen is made on its own and never enters the tree: take_fields() needs the content
  // service and nothing more.
  const auto taken = [&](const QJsonObject& fields) {
    PassScreen s;
    s.services.content = content.get();
    s.take_fields(fields);
    return s.event;
  };
  EXPECT_EQ(taken({{"event", other}}).value("id").toString(), "ev_other");
  // An id is looked up among the content's events and replaced by the whole record.
  EXPECT_EQ(taken({{"event", "ev_other"}}), other);
  EXPECT_EQ(taken({}).value("id").toString(), "ev_pass") << "the first running pass";
  content->events = {};
  const QJsonObject placeholder = taken({});
  // With no pass at all the screen gets a placeholder without tiers, so the code after it can rely
  // on having an event object.
  EXPECT_EQ(placeholder.value("id").toString(), "preview_pass");
  EXPECT_TRUE(placeholder.value("pass").toObject().value("tiers").toArray().isEmpty());
  // An empty pass builds an empty track and an empty grand card.
  open(placeholder);
  EXPECT_TRUE(screen->tier_cards().isEmpty());
  EXPECT_TRUE(screen->grand_card()->status_lines().isEmpty());
  EXPECT_FALSE(screen->purchasable());
}

}  // namespace
}  // namespace zbk::test
