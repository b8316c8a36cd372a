// Gifts flying to a seat on a stepped clock: one flight per recipient, side
// by side for different seats, the start without a sender, the art time-out,
// board resets while waiting and while flying, and who feels the landing.
#include <QRandomGenerator>
#include <cmath>

#include "game/screen/gift_flyer.h"
#include "game/screen/screen_fixture.h"
#include "game/sources/local_match_source.h"
#include "game/sources/source_fixture.h"
#include "runtime/label.h"
#include "services/settings.h"

namespace zbk::test {
namespace {

// A screen whose gift art is ready when the test says so.
class GiftScreen : public ProbeScreen {
 public:
  using ProbeScreen::ProbeScreen;
  // One switch for all gifts, since the override below ignores the id. It can be turned during a
  // wait to let the art arrive.
  bool art_ready = true;
  bool _gift_art_ready(const QString&) const override { return art_ready; }
};

// Opens a table with a scripted source and reads flights, landings and log lines from it. The
// screen must be set up before it joins the tree, and a batch must bring the seats before a gift
// can be sent to one.
class Gifts : public ScreenFixture {
 protected:
  // Four seats, the local player at arm 0; the arc lasts 0.8 s.
  GiftScreen* open_table(double gift_flight = 1.0) {
    config->apply_override_set({{"animation.flow.gift_flight", gift_flight}}, "t", "test", "test");
    auto src = std::make_unique<ScriptedSource>();
    scripted = src.get();
    auto made = std::make_unique<GiftScreen>(services());
    made->setup(std::move(src));
    gscreen = tree.root()->add_child(std::move(made));
    screen = gscreen;
    // The size is fixed before the batch, so the cards are laid out on 720 by 1280 and positions
    // can be checked in numbers.
    gscreen->set_size(QSizeF(720, 1280));
    step();
    scripted->batch({}, table({0, 1, 2, 3}));
    step(2);
    return gscreen;
  }
  PlayerCard* card(int arm) const { return gscreen->cards.value(arm); }
  // `value` gives null for an arm without a flight and adds no entry, so asking does not change
  // the screen's map.
  GiftFlyer* flyer(int arm) const { return gscreen->_gift_flyers.value(arm); }
  int count_kind(const QString& kind) const {
    int n = 0;
    // A node queued for deletion stays among the children until it is really removed, so it is
    // left out of the count.
    for (rt::Node* c : gscreen->overlay->children())
      if (c->kind() == kind && !c->is_queued_for_deletion()) n += 1;
    return n;
  }
  int landings() const { return feel->count(QStringLiteral("GIFT_RECEIVED")); }
  // Counts whole lines that match exactly. `logged_prefix` serves where the end of the line varies
  // or no such line may exist at all.
  int log_count(const QString& line) const { return static_cast<int>(log.count(line)); }
  bool logged_prefix(const QString& prefix) const {
    for (const QString& l : log)
      if (l.startsWith(prefix)) return true;
    return false;
  }

  // The same screen as the fixture's `screen`, with its full type. A test that destroys the screen
  // has to clear both.
  GiftScreen* gscreen = nullptr;
};

TEST_F(Gifts, TwoGiftsToOneSeatLandOnlyTheSecond) {
  open_table();
  gscreen->_animate_gift(1, 2, QStringLiteral("heart"));
  step(4);
  // A `QPointer` turns null when its object is destroyed, so the test can watch the first flyer
  // disappear without touching freed memory.
  QPointer<GiftFlyer> first(flyer(2));
  ASSERT_TRUE(first);
  gscreen->_animate_gift(3, 2, QStringLiteral("rose"));
  EXPECT_TRUE(first->is_queued_for_deletion()) << "the first flyer goes when the second starts";
  EXPECT_NE(flyer(2), first.data());
  // The replaced flyer is only queued for deletion at first; this step really removes it.
  step();
  EXPECT_FALSE(first);
  run(2.0);
  EXPECT_EQ(landings(), 1);
  EXPECT_EQ(card(2)->gift, QStringLiteral("rose"));
  EXPECT_EQ(count_kind(QStringLiteral("GiftFlyer")), 0);
  EXPECT_EQ(flyer(2), nullptr);
  // The token rises with each gift sent to the seat, so two calls leave 2. The first delivery no
  // longer holds the current number and cannot land.
  EXPECT_EQ(gscreen->_gift_delivery_token.value(2), 2);
}

TEST_F(Gifts, GiftsToTwoSeatsBothLand) {
  open_table();
  gscreen->_animate_gift(0, 1, QStringLiteral("heart"));
  gscreen->_animate_gift(0, 3, QStringLiteral("beer"));
  step();
  EXPECT_EQ(count_kind(QStringLiteral("GiftFlyer")), 2);
  run(2.0);
  EXPECT_EQ(landings(), 2);
  EXPECT_EQ(card(1)->gift, QStringLiteral("heart"));
  EXPECT_EQ(card(3)->gift, QStringLiteral("beer"));
  EXPECT_EQ(count_kind(QStringLiteral("GiftFlyer")), 0);
  EXPECT_EQ(log_count(QStringLiteral("ZBK_EVT gift heart ZBK_MEM ram=-1 avail=-1 allocator=-1 video=-1 images=-1 "
                                     "cache=-1 objects=-1")),
            1);
}

TEST_F(Gifts, ASenderlessGiftStartsAtTheBottomCentreWithoutARing) {
  open_table();
  // Rings are counted before the call, so only those added by a gift matter.
  const int rings = count_kind(QStringLiteral("FxRing"));
  gscreen->_animate_gift(-1, 2, QStringLiteral("heart"));
  ASSERT_NE(flyer(2), nullptr);
  // The middle of the bottom edge on a 720 by 1280 screen. It is read before any step, since the
  // flyer would already have moved after one.
  EXPECT_EQ(flyer(2)->position(), QPointF(360, 1280));
  EXPECT_EQ(flyer(2)->scale(), QSizeF(0.4, 0.4));
  EXPECT_EQ(count_kind(QStringLiteral("FxRing")), rings);
  // With a sender the flight starts at its avatar, with a ring.
  gscreen->_animate_gift(1, 3, QStringLiteral("heart"));
  ASSERT_NE(flyer(3), nullptr);
  // The avatar centre is mapped from the card to global coordinates and from there into the
  // screen's own, where the flyer's position is compared.
  const QPointF avatar =
      gscreen->global_transform().inverted().map(card(1)->global_transform().map(card(1)->avatar_center()));
  EXPECT_NEAR(flyer(3)->position().x(), avatar.x(), 0.01);
  EXPECT_NEAR(flyer(3)->position().y(), avatar.y(), 0.01);
  EXPECT_EQ(count_kind(QStringLiteral("FxRing")), rings + 1);
}

TEST_F(Gifts, TheFlyerArcsOverTheSlotWithItsTrailAndLandsInIt) {
  open_table();
  const QTransform to_screen = gscreen->global_transform().inverted();
  const auto slot = [&](int arm) {
    return to_screen.map(card(arm)->global_transform().map(card(arm)->gift_button_center()));
  };
  const QPointF start = to_screen.map(card(0)->global_transform().map(card(0)->avatar_center()));
  // The seat furthest across from the player, so the arc can be read by x.
  int to = 1;
  // Takes the slot with the largest horizontal distance from the avatar. The progress is worked
  // out below by dividing by that kind of distance, which would fail on a vertical flight.
  for (int arm : {1, 2, 3})
    if (std::abs(slot(arm).x() - start.x()) > std::abs(slot(to).x() - start.x())) to = arm;
  const QPointF end = slot(to);
  ASSERT_GT(std::abs(end.x() - start.x()), 50);
  gscreen->_animate_gift(0, to, QStringLiteral("crown"));
  GiftFlyer* f = flyer(to);
  // The flyer is not a child of the card, so the card's scale has to be worked into its radius.
  EXPECT_DOUBLE_EQ(f->radius, card(to)->gift_radius() * card(to)->scale().width());
  run(0.22 + 0.6);  // the launch, then most of the arc
  ASSERT_TRUE(f->trail_on);
  EXPECT_EQ(static_cast<int>(f->trail().size()), GiftFlyer::TRAIL_MAX);
  // On the curve from 40 px above the avatar to 220 px above the slot, its
  // control point raised over their middle.
  const QPointF p0 = start - QPointF(0, 40);
  const QPointF p2 = end - QPointF(0, 220);
  const double dist = std::hypot(p2.x() - p0.x(), p2.y() - p0.y());
  // The control point is raised by 0.4 of the distance plus 60, at most 200: a distance of 200
  // gives 140, and from 350 on it stays at 200.
  const QPointF p1 = (p0 + p2) / 2 - QPointF(0, std::min(200.0, 0.4 * dist + 60));
  // The control point lies midway in x, which makes x run evenly from start to end along the
  // curve. The share of the way covered in x is therefore the curve parameter itself, whatever the
  // easing over time.
  const double t = (f->position().x() - p0.x()) / (p2.x() - p0.x());
  ASSERT_GT(t, 0.2);
  ASSERT_LT(t, 1.0);
  const double u = 1 - t;
  EXPECT_NEAR(f->position().y(), u * u * p0.y() + 2 * u * t * p1.y() + t * t * p2.y(), 0.5);
  // The gift makes three half turns over the arc while its scale falls from 1.6 to 1.25. Halfway,
  // at t = 0.5, the scale is 1.425.
  EXPECT_NEAR(f->flip, t * 3 * M_PI, 1e-6);
  EXPECT_NEAR(f->scale().width(), 1.6 - 0.35 * t, 1e-6);
  // Two values are put on the flyer in mid-flight and must be on the card after the landing. The
  // third key is never set and must not turn up there, not even empty.
  f->set_meta(QStringLiteral("gift_still"), 7);
  f->set_meta(QStringLiteral("visible_animation_GIFT"), QStringLiteral("sheet"));
  run(1.0);
  EXPECT_EQ(card(to)->gift, QStringLiteral("crown"));
  EXPECT_EQ(card(to)->get_meta(QStringLiteral("gift_still")).toInt(), 7);
  EXPECT_EQ(card(to)->get_meta(QStringLiteral("visible_animation_GIFT")).toString(), QStringLiteral("sheet"));
  EXPECT_FALSE(card(to)->has_meta(QStringLiteral("animation_clock_GIFT")));
}

TEST_F(Gifts, AMissingFlightTimeStillLands) {
  // A flight time of 0 leaves the arc without a duration; the delivery must still finish with a
  // landing.
  open_table(0.0);
  gscreen->_animate_gift(0, 1, QStringLiteral("snail"));
  run(1.0);
  EXPECT_EQ(landings(), 1);
  EXPECT_EQ(card(1)->gift, QStringLiteral("snail"));
}

TEST_F(Gifts, ArtThatNeverArrivesIsPlacedAfter12Seconds) {
  open_table();
  gscreen->art_ready = false;
  gscreen->_animate_gift(1, 2, QStringLiteral("heart"));
  // At 11.9 s nothing may have happened yet; the next run reaches 12.2 s and passes the limit.
  run(11.9);
  EXPECT_EQ(card(2)->gift, QString());
  EXPECT_EQ(log_count(QStringLiteral("ZBK_EVT gift_waiting heart")), 0);
  run(0.3);
  EXPECT_EQ(card(2)->gift, QStringLiteral("heart"));
  EXPECT_EQ(log_count(QStringLiteral("ZBK_EVT gift_waiting heart")), 1);
  EXPECT_FALSE(logged_prefix(QStringLiteral("ZBK_EVT gift heart"))) << "no flight";
  EXPECT_EQ(count_kind(QStringLiteral("GiftFlyer")), 0);
  // A gift put straight into its slot gives no landing event, since only the end of a flight
  // reports one.
  EXPECT_EQ(landings(), 0);
}

TEST_F(Gifts, ArtArrivingDuringTheWaitStartsTheFlight) {
  open_table();
  gscreen->art_ready = false;
  gscreen->_animate_gift(1, 2, QStringLiteral("heart"));
  run(3.0);
  EXPECT_EQ(flyer(2), nullptr);
  gscreen->art_ready = true;
  // Two steps are enough for the wait to notice the art, so the flight does not hold out for the
  // time-out.
  step(2);
  EXPECT_NE(flyer(2), nullptr);
  run(2.0);
  EXPECT_EQ(landings(), 1);
  EXPECT_EQ(log_count(QStringLiteral("ZBK_EVT gift_waiting heart")), 0);
}

TEST_F(Gifts, AResetDuringTheArtWaitLandsNothing) {
  open_table();
  gscreen->art_ready = false;
  gscreen->_animate_gift(1, 2, QStringLiteral("heart"));
  run(2.0);
  gscreen->_reset_board();
  // The total of 13 s passes the 12 s limit. The wait still ends and logs its line, but the reset
  // has removed the cards, so there is no slot to fill.
  run(11.0);
  EXPECT_TRUE(gscreen->cards.isEmpty());
  EXPECT_EQ(landings(), 0);
  EXPECT_EQ(log_count(QStringLiteral("ZBK_EVT gift_waiting heart")), 1);
}

TEST_F(Gifts, AResetDuringTheFlightEndsItWithoutLanding) {
  open_table();
  gscreen->_animate_gift(1, 2, QStringLiteral("heart"));
  // The launch takes 0.22 s and the arc 0.8 s, so at 0.6 s the flyer is in mid-air.
  run(0.6);
  QPointer<GiftFlyer> f(flyer(2));
  ASSERT_TRUE(f);
  gscreen->_reset_board();
  run(2.0);
  EXPECT_EQ(landings(), 0);
  EXPECT_FALSE(f);
  EXPECT_EQ(count_kind(QStringLiteral("GiftFlyer")), 0);
  EXPECT_EQ(count_kind(QStringLiteral("FxBurst")), 0);
}

TEST_F(Gifts, FreeingTheScreenMidFlightEndsEveryFlight) {
  open_table();
  gscreen->_animate_gift(1, 2, QStringLiteral("heart"));
  // Turned off only after the first gift has found its art. One gift is then flying and the other
  // still waiting when the screen goes.
  gscreen->art_ready = false;
  gscreen->_animate_gift(1, 3, QStringLiteral("rose"));
  run(0.5);
  std::unique_ptr<rt::Node> gone = tree.root()->remove_child(gscreen);
  gone.reset();
  // Both pointers refer to the destroyed screen and are cleared before anything can use them
  // again.
  screen = gscreen = nullptr;
  // Longer than the 12 s art limit, so a wait or flight that outlived the screen would have to
  // show itself here.
  run(14.0);
  EXPECT_EQ(landings(), 0);
}

TEST_F(Gifts, OnlyALandingOnTheLocalSeatVibrates) {
  open_table();
  gscreen->_animate_gift(2, 0, QStringLiteral("heart"));
  gscreen->_animate_gift(0, 1, QStringLiteral("rose"));
  run(2.0);
  ASSERT_EQ(landings(), 2);
  // `events` and `contexts` run in parallel, one context per event. A missing `no_haptic` reads as
  // false, so the landing on the local seat counts as vibrating with or without the key.
  QMap<bool, int> no_haptic;
  for (int i = 0; i < feel->events.size(); ++i)
    if (feel->events[i] == QLatin1String("GIFT_RECEIVED"))
      no_haptic[feel->contexts[static_cast<size_t>(i)].value("no_haptic").toBool()] += 1;
  EXPECT_EQ(no_haptic.value(false), 1);
  EXPECT_EQ(no_haptic.value(true), 1);
  EXPECT_EQ(feel->count(QStringLiteral("GIFT_SENT")), 2);
}

TEST_F(Gifts, AnUnknownGiftEmptiesTheSlotWithoutAFlight) {
  open_table();
  // The slot is filled first, so an empty one afterwards proves that the unknown gift cleared it.
  card(2)->set_gift(QStringLiteral("beer"), false);
  gscreen->_animate_gift(1, 2, QStringLiteral("no_such_gift"));
  EXPECT_EQ(card(2)->gift, QString());
  EXPECT_EQ(flyer(2), nullptr);
  // No delivery was started, so the seat's token is still at its default of 0.
  EXPECT_EQ(gscreen->_gift_delivery_token.value(2), 0);
}

// Whether a label with exactly `text` is under `n`.
bool shows(rt::Node* n, const QString& text) {
  // The text must match in full. Only the label's own deletion mark is looked at, not that of its
  // parents, so a replaced popup needs a step before it is searched.
  if (auto* l = qobject_cast<rt::Label*>(n); l && l->text() == text && !n->is_queued_for_deletion()) return true;
  for (rt::Node* c : n->children())
    if (shows(c, text)) return true;
  return false;
}

TEST_F(Gifts, ThePickerNamesTheSeatAndTheBalance) {
  open_table();
  // The balance is stored before the picker opens, because its text is expected to show 80
  // straight away. Seat 0 is the local player and is addressed as such, seat 2 by its name.
  settings->set_value(QStringLiteral("coins"), 80);
  gscreen->_open_gift_box(0);
  EXPECT_TRUE(shows(gscreen->overlay, QStringLiteral("Presente para ti")));
  EXPECT_TRUE(shows(gscreen->overlay, QStringLiteral("Anima durante até 2 minutos.  Saldo: 80 moedas virtuais")));
  EXPECT_EQ(gscreen->popup_count(), 1);
  gscreen->_open_gift_box(2);
  step();
  EXPECT_TRUE(shows(gscreen->overlay, QStringLiteral("Presente para P2")));
  EXPECT_EQ(gscreen->popup_count(), 1) << "the picker replaces the other popups";
}

// The flyer alone on black: its gift, turned, and the back of the turn darker.
TEST_F(Gifts, TheFlyerDrawsTheTurnAndItsBack) {
  // Draws one flyer at the given turn and destroys it again, so no picture contains the flyer of
  // another.
  const auto render = [this](double flip) {
    auto made = std::make_unique<GiftFlyer>();
    made->gift_id = QStringLiteral("heart");
    made->radius = 40;
    made->flip = flip;
    made->set_position(QPointF(100, 100));
    GiftFlyer* f = tree.root()->add_child(std::move(made));
    step();
    const QImage img = tree.render_image(nullptr, Qt::black);
    tree.root()->remove_child(f).reset();
    return img;
  };
  // `qGray` weighs the three colours into one brightness from 0 to 255, so the pictures can be
  // compared by a single number.
  const auto lum = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)); };
  const QImage front = render(0.0);
  const QImage back = render(M_PI);
  const QImage edge = render(M_PI / 2);
  EXPECT_GT(lum(front, 100, 100), 40) << "the gift is drawn";
  EXPECT_LT(lum(back, 100, 100), lum(front, 100, 100)) << "the back of the turn is darkened";
  // Edge on, the gift is 0.12 of its width: 30 px off its middle only the glow is left.
  EXPECT_GT(lum(front, 130, 100), lum(edge, 130, 100) + 20);
  EXPECT_GT(lum(edge, 130, 100), 0) << "the glow stays";
}

// A training match on the device: the gift goes through the real local
// source, which takes the coins and answers with the notice that flies it.
TEST_F(Gifts, ATrainingGiftSentThroughTheLocalSourceLands) {
  config->apply_override_set({{"animation.flow.gift_flight", 1.0}}, "t", "test", "test");
  settings->set_value(QStringLiteral("coins"), 120);
  // The source keeps plain pointers to the checkpoint and the random generator. Both live in this
  // function, so the screen that owns the source must be destroyed before it returns.
  FakeCheckpoint checkpoint;
  QRandomGenerator random(5);
  LocalMatchSourceOptions o;
  o.services.settings = settings.get();
  o.services.config = config.get();
  o.services.checkpoint = &checkpoint;
  o.random = &random;
  o.data_folder = dir.path();
  auto src = std::make_unique<LocalMatchSource>(o);
  LocalMatchSource* local = src.get();
  // The match is started while the test still owns the source, before the screen takes it over.
  local->start(RulesConfig{}, 2, Difficulty::NORMAL);
  auto made = std::make_unique<GiftScreen>(services());
  made->setup(std::move(src));
  gscreen = tree.root()->add_child(std::move(made));
  screen = gscreen;
  gscreen->set_size(QSizeF(720, 1280));
  run(1.0);
  ASSERT_TRUE(gscreen->state);
  // The other seat is looked up in the state, so the test does not depend on which arms a match
  // for two uses.
  int other = -1;
  for (const PlayerData& p : gscreen->state->players)
    if (p.arm != gscreen->local_arm) other = p.arm;
  ASSERT_NE(card(other), nullptr);
  local->send_gift(other, QStringLiteral("heart"));
  // The source answers within the call: coins taken, notice sent and flyer created before
  // `send_gift` returns.
  EXPECT_NE(flyer(other), nullptr);
  run(2.0);
  EXPECT_EQ(card(other)->gift, QStringLiteral("heart"));
  EXPECT_EQ(landings(), 1);
  EXPECT_TRUE(logged_prefix(QStringLiteral("ZBK_EVT gift heart ")));
  // The heart costs 50, so 120 coins become 70.
  EXPECT_EQ(settings->get_value(QStringLiteral("coins")).toInt(), 70);
  // Destroys the screen and its source while the checkpoint and the generator still exist, then
  // runs on to show that nothing left over needs them.
  tree.root()->remove_child(gscreen).reset();
  screen = gscreen = nullptr;
  run(0.5);
}

}  // namespace
}  // namespace zbk::test
