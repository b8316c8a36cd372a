// The server's match messages through a scripted connection: what the mirror
// does with each, and what goes on the wire for each request.
#include "game/sources/net_match_source.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>

#include "core/chat_catalog.h"
#include "core/clock.h"
#include "game/sources/source_fixture.h"
#include "net/fake_socket.h"
#include "net/network_manager.h"
#include "runtime/scene_tree.h"
#include "services/settings.h"
#include "support/test_connection.h"

namespace zbk::test {
namespace {

// The id the scripted welcome hands to the client. Chat counts as the player's own when its
// from_id equals this.
const QString PLAYER = QStringLiteral("P0123456789abcdef0123456789abcdef");

// A serialized two-player state with seats on arms 0 and 2 and two pieces each. The arms are not
// consecutive, so code that mistakes a player index for an arm shows up.
QJsonObject two_seat_state(int phase = AWAIT_ROLL) {
  auto cfg = std::make_shared<RulesConfig>();
  cfg->pieces_per_player = 2;
  GameState s = GameState::create(cfg, {0, 2}, {"Ana", "Rui"});
  s.phase = phase;
  return s.to_dict();
}

QJsonObject start_msg(const QJsonObject& extra = {}) {
  QJsonObject m{{"type", "match_start"}, {"match_id", "m1"},          {"arm", 2},
                {"mode", "online"},      {"state", two_seat_state()}, {"badges", QJsonObject{{"2", QJsonArray{"X"}}}}};
  // Keys in extra replace the defaults of the same name, so a test can change the match id or the
  // state without building the message again.
  for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

MoveSpec any_move() {
  MoveSpec m;
  m.piece = 0;
  m.die = 0;
  return m;
}

// Holds one logged-in connection over fake sockets and a hand-driven clock. Tests push server
// messages in with server(), read requests back with sent(), and find what the source emitted in
// batches, notices and order.
class NetSource : public ::testing::Test {
 protected:
  // The order matters: the socket must exist and be open before the welcome is pushed, and a tick
  // follows each step so the manager can process it. Only then is the connection online.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = loaded_settings(dir.path(), &clock);
    net = std::make_unique<NetworkManager>(quiet_connection(settings.get(), &clock, &sockets));
    net->connect_to_server(QStringLiteral("ws://127.0.0.1:9/ws"));
    sockets.last().open();
    net->tick(clock.monotonic_ms());
    sockets.last().push(
        QJsonObject{{"type", "welcome"}, {"player_id", PLAYER}, {"token", "t"}, {"profile", QJsonObject()}});
    net->tick(clock.monotonic_ms());
    ASSERT_TRUE(net->is_online());
    // Drops whatever the login sent, so tests can compare sent messages from index 0.
    sockets.last().sent.clear();
  }

  // Connects the recorders before begin(), so nothing emitted from there on is missed. The source
  // then moves into the tree, and one step runs the deferred call that delivers the first batch.
  // On return that batch is already recorded, which is why many tests clear batches or order
  // first.
  NetMatchSource* make(const QJsonObject& begin_with = start_msg()) {
    NetMatchSourceOptions o;
    o.services.analytics = &analytics;
    o.services.metrics = &metrics;
    o.services.settings = settings.get();
    o.net = net.get();
    o.clock = &clock;
    o.content_source = [] { return QStringLiteral("cat7"); };
    auto owned = std::make_unique<NetMatchSource>(o);
    NetMatchSource* s = owned.get();
    QObject::connect(s, &MatchSource::events_received, s, [this](const QJsonArray& e, const QJsonObject& st) {
      batches.push_back({e, st, 0});
    });
    QObject::connect(s, &MatchSource::notice, s, [this](const QString& k, const QJsonObject& d) {
      notices.push_back({k, d, 0});
      order << k;
    });
    // A second handler on the same signal writes batches into the list that also takes notice
    // kinds, so a test can check which of the two came first.
    QObject::connect(s, &MatchSource::events_received, s,
                     [this](const QJsonArray&, const QJsonObject&) { order << QStringLiteral("batch"); });
    s->begin(begin_with);
    source = tree.root()->add_child(std::move(owned));
    tree.step(0.016);
    return source;
  }

  // remove_child returns the owning pointer and the result is discarded here, so the source is
  // destroyed at once. Without this before a second make(), the old source would stay in the tree
  // and keep filling the same recorders.
  void drop() {
    if (source) tree.root()->remove_child(source);
    source = nullptr;
  }

  // A message from the server, through the socket and the connection.
  void server(const QJsonObject& msg) {
    sockets.last().push(msg);
    net->tick(clock.monotonic_ms());
  }
  QList<QJsonObject> sent() { return sockets.last().sent; }
  QStringList sent_types() { return sockets.last().sent_types(); }
  // Makes sends on the current socket fail; the source is not told beforehand and has to notice
  // from its own request.
  void go_offline() { sockets.last().send_ok = false; }
  QStringList notice_kinds() const {
    QStringList out;
    for (const Notice& n : notices) out << n.kind;
    return out;
  }

  QTemporaryDir dir;
  ManualClock clock;
  FakeFactory sockets;
  FakeAnalytics analytics;
  FakeMetrics metrics;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<NetworkManager> net;
  std::vector<Batch> batches;
  std::vector<Notice> notices;
  QStringList order;
  // Not owning: the tree owns the node. Null before make() and after drop().
  NetMatchSource* source = nullptr;
  // Declared last so it is destroyed first. The source inside it holds raw pointers to the clock,
  // analytics, metrics, settings and connection, which must outlive it.
  rt::SceneTree tree;
};

// begin() fills the fields at once, without a tree, while the first batch waits for a deferred
// call and needs a frame.
TEST_F(NetSource, BeginTakesTheFieldsAndDefersTheFirstBatch) {
  NetMatchSourceOptions o;
  o.net = net.get();
  NetMatchSource lone(o);
  lone.begin(start_msg({{"entry", 50},
                        {"prizes", QJsonObject{{"first", 90}}},
                        {"auto", QJsonObject{{"1", true}, {"3", false}}},
                        {"gifts", QJsonObject{{"0", "rose"}}}}));
  EXPECT_EQ(lone.match_id, "m1");
  EXPECT_EQ(lone.local_arm, 2);
  EXPECT_EQ(lone.mode, "online");
  EXPECT_EQ(lone.entry, 50);
  EXPECT_EQ(lone.prizes.value("first").toInt(), 90);
  // Only arms whose value is true enter the set, so arm 3, sent as false, is left out.
  EXPECT_EQ(lone.auto_arms, (QSet<int>{1}));
  EXPECT_EQ(lone.gifts.value(0), "rose");
  EXPECT_EQ(lone.get_state()->players.size(), 2u);
  EXPECT_TRUE(lone.is_competitive());

  // Missing and empty "events" both start with one DEBUG_SYNC, and only at the deferred call.
  for (const QJsonObject& m : {start_msg(), start_msg({{"events", QJsonArray()}})}) {
    // Clearing before make() means the single batch checked below comes from this source alone.
    batches.clear();
    drop();
    NetMatchSource* s = make(m);
    ASSERT_EQ(batches.size(), 1u) << "after one frame";
    EXPECT_EQ(batches[0].types(), QStringList{"DEBUG_SYNC"});
    EXPECT_EQ(batches[0].state, m.value("state").toObject());
    EXPECT_TRUE(s->listening());
  }
}

TEST_F(NetSource, TheFilterPassesOnlyThisMatchTheFairPlayNoticeAndItsRematch) {
  make();
  batches.clear();
  const QJsonObject ev{{"type", "events"}, {"match_id", "m1"}, {"events", QJsonArray()}, {"state", two_seat_state()}};
  // Same message with a foreign match id; everything else is valid, so the id alone must cause it
  // to be dropped.
  QJsonObject other = ev;
  other["match_id"] = "m9";
  server(other);
  server(start_msg());                                                // the same match started again
  server(start_msg({{"match_id", "m2"}, {"rematch_of", "m7"}}));      // another match's rematch
  server(QJsonObject{{"type", "error"}, {"code", "not_your_turn"}});  // no match id
  EXPECT_TRUE(batches.empty());
  EXPECT_TRUE(notices.empty());
  // Carries no match id and still gets through, unlike the error above, because this message type
  // is exempt from the match filter.
  server(QJsonObject{{"type", "fair_play_notice"}, {"message", "Cuidado"}});
  server(ev);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "fair_play");
  EXPECT_EQ(notices[0].data.value("message").toString(), "Cuidado");
  EXPECT_EQ(batches.size(), 1u);
}

// The same source object carries on with the new match: the id and arm change first, then the
// new_match notice goes out, then the first batch. A listener can therefore reset itself before
// events of the new match arrive.
TEST_F(NetSource, ARematchSwitchesTheMatchInPlaceBeforeItsBatch) {
  make(start_msg({{"auto", QJsonObject{{"2", true}}}, {"gifts", QJsonObject{{"0", "rose"}}}}));
  order.clear();
  batches.clear();
  server(
      start_msg({{"match_id", "m2"}, {"arm", 0}, {"rematch_of", "m1"}, {"events", QJsonArray()}, {"mode", "private"}}));
  EXPECT_EQ(source->match_id, "m2");
  EXPECT_EQ(source->local_arm, 0);
  // The message says "private", yet the mode from the first start stays.
  EXPECT_EQ(source->mode, "online");
  // The rematch message brings neither automatic arms nor gifts, so those of the finished match
  // must not linger.
  EXPECT_TRUE(source->auto_arms.isEmpty());
  EXPECT_TRUE(source->gifts.isEmpty());
  EXPECT_EQ(order, (QStringList{"new_match", "batch"}));
  ASSERT_EQ(batches.size(), 1u);
  // An "events" key that is present but empty is passed on as an empty batch here, whereas begin()
  // turns the same input into a DEBUG_SYNC.
  EXPECT_TRUE(batches[0].events.isEmpty());
  EXPECT_NE(analytics.find("rematch_started"), nullptr);
  // Without "events" the new match starts with a lone sync; the old id is gone now.
  server(start_msg({{"match_id", "m3"}, {"rematch_of", "m2"}}));
  EXPECT_EQ(batches.back().types(), QStringList{"DEBUG_SYNC"});
  batches.clear();
  server(QJsonObject{{"type", "events"}, {"match_id", "m1"}, {"events", QJsonArray()}});
  EXPECT_TRUE(batches.empty());
}

// The share is the time left divided by the turn length, held between 0 and 1. With 10000 of 20000
// ms left it is 0.5; after 5000 ms more it is 0.25. With 40000 ms left and the default turn of
// 30000 the quotient exceeds 1 and is capped.
TEST_F(NetSource, TheTurnShareFollowsTheLastDeadline) {
  make();
  EXPECT_EQ(source->turn_deadline_frac(), -1.0);
  auto events = [](const QJsonObject& extra) {
    QJsonObject m{{"type", "events"}, {"match_id", "m1"}, {"events", QJsonArray()}, {"state", two_seat_state()}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
    return m;
  };
  server(events({{"deadline_in_ms", 0}, {"turn_ms", 20000}}));
  EXPECT_EQ(source->turn_deadline_frac(), 0.0);
  server(events({{"deadline_in_ms", 10000}, {"turn_ms", 20000}}));
  EXPECT_DOUBLE_EQ(source->turn_deadline_frac(), 0.5);
  clock.advance_ms(5000);
  server(events({}));  // keeps the deadline
  EXPECT_DOUBLE_EQ(source->turn_deadline_frac(), 0.25);
  server(events({{"deadline_in_ms", 40000}}));  // turn_ms back to its default, share capped
  EXPECT_EQ(source->turn_ms(), 30000);
  EXPECT_EQ(source->turn_deadline_frac(), 1.0);
  clock.advance_ms(60000);
  EXPECT_EQ(source->turn_deadline_frac(), 0.0);
}

// A resume overwrites the state, automatic arms, gifts and entry, but keeps the seat and mode the
// match began with: the message says arm 0 and "private", and the source stays at arm 2 and
// "online". The resync notice comes first, so the state is in place before the toast and extras.
TEST_F(NetSource, AResumeReplacesTheStateAndNotifiesInOrder) {
  make();
  QJsonObject st = two_seat_state(AWAIT_MOVE);
  server(QJsonObject{{"type", "match_resume"},
                     {"match_id", "m1"},
                     {"arm", 0},
                     {"mode", "private"},
                     {"state", st},
                     {"auto", QJsonObject{{"0", true}}},
                     {"gifts", QJsonObject{{"2", "cake"}}},
                     {"entry", 10}});
  EXPECT_EQ(notice_kinds(), (QStringList{"resync", "toast", "extras"}));
  EXPECT_EQ(notices[0].data.value("state").toObject(), st);
  EXPECT_EQ(notices[1].data.value("text").toString(), "Reconectado");
  EXPECT_EQ(source->state.phase, AWAIT_MOVE);
  EXPECT_EQ(source->local_arm, 2);
  EXPECT_EQ(source->mode, "online");
  EXPECT_EQ(source->auto_arms, QSet<int>{0});
  EXPECT_EQ(source->gifts.value(2), "cake");
  EXPECT_EQ(source->entry, 10);
}

// The balance in a gift message belongs to its sender. The local arm is 2, so a gift from arm 0
// with balance 7 leaves the 500 coins alone, while the one sent from arm 2 sets them to 480.
TEST_F(NetSource, CoinsChangeOnlyForTheOwnGiftAndTheResult) {
  make();
  settings->set_value("coins", 500);
  server(QJsonObject{{"type", "gift"}, {"match_id", "m1"}, {"from", 0}, {"to", 2}, {"gift", "rose"}, {"balance", 7}});
  EXPECT_EQ(settings->get_value("coins").toInteger(), 500);
  EXPECT_EQ(source->gifts.value(2), "rose");
  server(QJsonObject{{"type", "gift"}, {"match_id", "m1"}, {"from", 2}, {"to", 0}, {"gift", "cake"}, {"balance", 480}});
  EXPECT_EQ(settings->get_value("coins").toInteger(), 480);
  const auto gift = notices.back();
  // The balance is used for the settings and is not forwarded in the notice.
  EXPECT_EQ(gift.data, (QJsonObject{{"from", 2}, {"to", 0}, {"gift", "cake"}}));

  const QJsonObject stats{{"points", 1234}, {"matches", 3}, {"wins", 2}};
  server(QJsonObject{{"type", "match_result"}, {"match_id", "m1"}, {"rank", 1}, {"balance", 650}, {"stats", stats}});
  EXPECT_EQ(settings->get_value("coins").toInteger(), 650);
  EXPECT_EQ(settings->get_value("competitive_points").toInteger(), 1234);
  EXPECT_EQ(settings->stats().competitive.wins, 2);
  EXPECT_EQ(notices.back().kind, "match_result");
  const FakeAnalytics::Record* finished = analytics.find("match_finished");
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->props.value("rank").toInt(), 1);
  EXPECT_EQ(finished->props.value("players").toInt(), 2);
  EXPECT_EQ(finished->props.value("pieces").toInt(), 2);
  // The saved file holds the result.
  SettingsOptions so;
  so.folder = dir.path();
  // A second Settings object on the same folder reads from disk, which shows that the result was
  // written and not just held in memory.
  Settings reread(so);
  reread.load_settings();
  EXPECT_EQ(reread.get_value("coins").toInteger(), 650);
}

TEST_F(NetSource, ChatIsMineOnlyForTheOwnPlayerId) {
  make();
  server(QJsonObject{{"type", "chat"},
                     {"match_id", "m1"},
                     {"arm", 0},
                     {"kind", "text"},
                     {"id", "<b>oi</b>"},
                     {"name", "Rui"},
                     {"from_id", "Pother"}});
  server(QJsonObject{{"type", "chat"}, {"match_id", "m1"}, {"id", "ola"}, {"from_id", PLAYER}});
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_FALSE(notices[0].data.value("mine").toBool());
  EXPECT_EQ(notices[0].data.value("id").toString(), "<b>oi</b>");  // passed on as it came; drawn as plain text
  EXPECT_TRUE(notices[1].data.value("mine").toBool());
  // Fields the server left out reach the listener with fixed fallbacks: -1 for arm and phrase_id,
  // "all" for the channel, empty text elsewhere. The notice thus always has the same keys.
  EXPECT_EQ(notices[1].data, (QJsonObject{{"arm", -1},
                                          {"kind", ""},
                                          {"id", "ola"},
                                          {"channel", "all"},
                                          {"preset", false},
                                          {"phrase_id", -1},
                                          {"name", ""},
                                          {"mine", true}}));
}

TEST_F(NetSource, OtherRowsOfTheTable) {
  make();
  struct Case {
    QJsonObject msg;
    QString kind;
    QJsonObject data;
  };
  // Each row gives a message, the notice kind it must produce and the exact data. An empty kind
  // means no notice at all. Some rows give empty data although the message has content: the reason
  // in watch_ended is dropped, and the spectator list is kept on the source instead.
  const std::vector<Case> cases{
      {{{"type", "gift_error"}, {"code", "too_fast"}}, "gift_error", {{"code", "too_fast"}}},
      {{{"type", "chat_error"}}, "chat_error", {{"code", ""}}},
      {{{"type", "error"}, {"code", "illegal_move"}}, "error", {{"code", "illegal_move"}}},
      {{{"type", "watch_ended"}, {"reason", "disabled"}}, "watch_ended", {}},
      {{{"type", "rematch_status"}, {"ready", 1}, {"needed", 2}}, "toast", {{"text", "Revanche: 1/2 prontos"}}},
      {{{"type", "auto_mode"}, {"arm", 0}, {"on", true}}, "auto_mode", {{"arm", 0}, {"on", true}}},
      {{{"type", "spectators"}, {"spectators", QJsonArray{QJsonObject{{"nickname", "Zé"}}}}, {"watch_code", "K7"}},
       "spectators",
       {}},
      {{{"type", "player_cosmetics"}, {"arm", 0}, {"skins", QJsonObject{{"dice", "gold"}}}, {"avatar", 4}},
       "cosmetics",
       {{"arm", 0}, {"skins", QJsonObject{{"dice", "gold"}}}, {"avatar", 4}}},
      {{{"type", "queue_status"}}, "", {}},
  };
  for (const Case& c : cases) {
    notices.clear();
    QJsonObject m = c.msg;
    m.insert("match_id", "m1");
    server(m);
    if (c.kind.isEmpty()) {
      EXPECT_TRUE(notices.empty()) << m.value("type").toString().toStdString();
      continue;
    }
    ASSERT_EQ(notices.size(), 1u) << m.value("type").toString().toStdString();
    EXPECT_EQ(notices[0].kind, c.kind);
    EXPECT_EQ(notices[0].data, c.data) << c.kind.toStdString();
  }
  // The rows share one source, so the effects of earlier messages are still there: the automatic
  // arm, watch code, spectator list and the avatar in the mirrored state.
  EXPECT_TRUE(source->auto_arms.contains(0));
  EXPECT_EQ(source->watch_code, "K7");
  EXPECT_EQ(source->spectators.size(), 1);
  EXPECT_EQ(source->state.player_by_arm(0)->avatar, 4);
}

// Each request carries the hash of the client's copy of the state, so both sides can be compared.
TEST_F(NetSource, RequestsCarryTheMirroredHashAndTheCorrelationId) {
  make();
  source->telemetry_action = "a1";
  source->request_roll();
  // Only piece and die are set. The unset parts still go on the wire, as dice_value 0, die2 -1 and
  // empty strings, so the message has the same keys for a bare and a full move.
  MoveSpec bare;
  bare.piece = 3;
  bare.die = 1;
  source->request_move(bare);
  MoveSpec full = bare;
  full.die2 = 0;
  full.route = Route::LOOP;
  full.has_type = true;
  full.type = MoveType::ENTER;
  full.has_value = true;
  full.value = 9;
  full.target = "T12";
  source->request_move(full);
  // Read after the requests on purpose: asking for a roll or move must not change the mirror, so
  // the hash still equals the one that was sent.
  const QString hash = source->state.state_hash();
  ASSERT_EQ(sent_types(), (QStringList{"roll_request", "move_request", "move_request"}));
  EXPECT_EQ(sent()[0].value("state_hash").toString(), hash);
  EXPECT_EQ(sent()[0].value("match_id").toString(), "m1");
  QJsonObject m = sent()[1];
  // The sequence number is not part of what this test fixes, so it goes before the exact
  // comparison.
  m.remove("seq");
  EXPECT_EQ(m, (QJsonObject{{"type", "move_request"},
                            {"match_id", "m1"},
                            {"piece_id", 3},
                            {"die_index", 1},
                            {"dice_value", 0},
                            {"route", ""},
                            {"kind", ""},
                            {"target", ""},
                            {"die2", -1},
                            {"state_hash", hash}}));
  m = sent()[2];
  EXPECT_EQ(m.value("route").toString(), "LOOP");
  EXPECT_EQ(m.value("kind").toString(), "ENTER");
  EXPECT_EQ(m.value("dice_value").toInt(), 9);
  EXPECT_EQ(m.value("die2").toInt(), 0);
  EXPECT_EQ(m.value("target").toString(), "T12");
  // Only the first two marks are checked, those of the roll; the moves that follow may add their
  // own.
  EXPECT_EQ(metrics.marks.mid(0, 2), (QStringList{"a1:send_begin", "a1:send_complete"}));

  // The result of the own roll closes the measured action.
  metrics.marks.clear();
  server(QJsonObject{
      {"type", "events"},
      {"match_id", "m1"},
      {"events", QJsonArray{QJsonObject{{"type", "ROLL_RESULT"}, {"arm", 0}, {"values", QJsonArray{1, 2}}},
                            QJsonObject{{"type", "ROLL_RESULT"}, {"arm", 2}, {"values", QJsonArray{6, 2}}}}},
      {"state", two_seat_state(AWAIT_MOVE)}});
  // Two rolls arrive, but only the one of the own arm 2 closes the action, so the mark appears
  // once.
  EXPECT_EQ(metrics.marks, QStringList{"a1:result_received"});
  EXPECT_EQ(analytics.names().count("roll"), 1);  // only the own arm's events are tracked
  EXPECT_EQ(source->state.phase, AWAIT_MOVE);
}

TEST_F(NetSource, ChatGiftAutoRematchMessages) {
  make();
  source->send_chat("text", QString("  ola\n\tmundo  "), "team");
  source->send_chat("emoji", QString("smile"));
  source->send_gift(0, "rose");
  source->set_auto(true);
  source->rematch();
  ASSERT_EQ(sent_types(), (QStringList{"chat", "chat", "gift", "auto_mode", "rematch_request"}));
  const QJsonObject chat = sent()[0];
  // Typed text is cleaned before sending, while the emoji id below goes out as it is.
  EXPECT_EQ(chat.value("id").toString(), ChatCatalog::clean_text("  ola\n\tmundo  "));
  EXPECT_EQ(chat.value("channel").toString(), "team");
  // Comes from the content_source callback given in make(); gifts carry it too.
  EXPECT_EQ(chat.value("content_source").toString(), "cat7");
  EXPECT_EQ(chat.value("language").toString(), "pt");
  EXPECT_EQ(sent()[1].value("id").toString(), "smile");
  EXPECT_EQ(sent()[2].value("to_arm").toInt(), 0);
  EXPECT_EQ(sent()[2].value("content_source").toString(), "cat7");
  EXPECT_TRUE(sent()[3].value("on").toBool());
  EXPECT_TRUE(source->auto_arms.isEmpty());  // only the server's answer changes it
  EXPECT_NE(analytics.find("rematch_requested"), nullptr);
}

// Five requests fail, but only three report it: roll and move as "error", the gift as
// "gift_error". Automatic mode and chat fail without a notice.
TEST_F(NetSource, OfflineRequestsReportTheirFailure) {
  make();
  go_offline();
  source->request_roll();
  source->request_move(any_move());
  source->send_gift(0, "rose");
  source->set_auto(true);
  source->send_chat("text", QString("oi"));
  EXPECT_EQ(notice_kinds(), (QStringList{"error", "error", "gift_error"}));
  for (const Notice& n : notices) EXPECT_EQ(n.data, (QJsonObject{{"code", "offline"}}));
}

TEST_F(NetSource, LeavingASeatOrAWatch) {
  // Over: no abandon recorded; the active match and the resume key are cleared.
  make(start_msg({{"state", two_seat_state(MATCH_OVER)}}));
  // Both values name this match, so the checks below show that leaving clears them and that they
  // were not simply empty from the start.
  net->active_match_id = "m1";
  settings->set_value("resume_match_id", "m1");
  source->leave();
  EXPECT_EQ(sent_types(), QStringList{"leave_match"});
  EXPECT_EQ(analytics.find("match_abandoned"), nullptr);
  EXPECT_TRUE(net->active_match_id.isEmpty());
  EXPECT_EQ(settings->get_value("resume_match_id").toString(), "");

  // Running: the server records the abandon, the client does not.
  sockets.last().sent.clear();
  drop();
  make();
  source->leave();
  EXPECT_EQ(sent_types(), QStringList{"leave_match"});
  EXPECT_EQ(analytics.find("match_abandoned"), nullptr);
}

// A watcher's roll, move, gift, automatic mode and rematch are dropped silently: nothing is sent
// and no notice appears. Chat still works, and leaving sends watch_leave in place of leave_match.
TEST_F(NetSource, ASpectatorSendsOnlyChatAndItsWatchLeave) {
  make(QJsonObject{
      {"type", "watch_start"}, {"match_id", "m1"}, {"arm", 0}, {"spectating", true}, {"state", two_seat_state()}});
  EXPECT_FALSE(source->is_competitive());
  // A different match, m5, in which the player may still hold a seat. Leaving the watch of m1 must
  // not touch it, or the way back to m5 would be lost.
  net->active_match_id = "m5";
  settings->set_value("resume_match_id", "m5");
  source->request_roll();
  source->request_move(any_move());
  source->send_gift(2, "rose");
  source->set_auto(true);
  source->rematch();
  EXPECT_TRUE(sent_types().isEmpty());
  EXPECT_TRUE(notices.empty());
  source->send_chat("text", QString("oi"), "spectators");
  source->leave();
  EXPECT_EQ(sent_types(), (QStringList{"chat", "watch_leave"}));
  EXPECT_EQ(net->active_match_id, "m5");
  EXPECT_EQ(settings->get_value("resume_match_id").toString(), "m5");
  server(QJsonObject{
      {"type", "events"},
      {"match_id", "m1"},
      {"events", QJsonArray{QJsonObject{{"type", "ROLL_RESULT"}, {"arm", 0}, {"values", QJsonArray{6, 6}}}}},
      {"state", two_seat_state()}});
  // A double six on the watched arm records nothing, since rule events are not tracked while
  // spectating.
  EXPECT_TRUE(analytics.records.empty());
}

TEST_F(NetSource, LeavingTheTreeStopsListening) {
  make();
  batches.clear();
  // Holding the returned pointer keeps the source alive outside the tree. The silence checked
  // below therefore comes from its having stopped listening, not from its destruction, and source
  // stays valid to query.
  const std::unique_ptr<rt::Node> kept = tree.root()->remove_child(source);
  EXPECT_FALSE(source->listening());
  server(QJsonObject{{"type", "events"}, {"match_id", "m1"}, {"events", QJsonArray()}});
  EXPECT_TRUE(batches.empty());
}

}  // namespace
}  // namespace zbk::test
