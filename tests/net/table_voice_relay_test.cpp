// Two table voices through a relay stand-in over real TLS WebSockets on
// loopback: the sine one of them speaks is what the other one plays, rosters
// follow joins and leaves, a relay that refuses a join is never heard, and a
// late or vanished relay is retried or given up as the voice defines.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "net/table_voice.h"
#include "runtime/app_lifecycle.h"
#include "runtime/scene_tree.h"
#include "services/audio_mixer.h"
#include "services/settings.h"
#include "support/fake_voice.h"
#include "support/server_process.h"
#include "support/test_connection.h"
#include "support/voice_relay_stand_in.h"

namespace zbk::test {
namespace {

constexpr double STEP = 0.02;

class TableVoiceRelayTest : public ::testing::Test {
 protected:
  struct Player {
    std::unique_ptr<Settings> settings;
    std::unique_ptr<FakeVoiceCapture> capture;
    TableVoice* voice = nullptr;
  };

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(relay.listen(dir.path()));
    relay.tokens = {{"P_a", "tok_a"}, {"P_b", "tok_b"}, {"P_c", "tok_c"}};
    relay.channels = {{"M1", {"P_a", "P_b"}}, {"M2", {"P_c"}}};
    transports = std::make_unique<WebSocketVoiceFactory>(relay.client_ssl());
  }
  void TearDown() override {
    while (tree.root()->child_count() > 0) tree.root()->child(0)->free();
  }

  Player& join(const QString& id, const QString& token, const QString& channel) {
    auto p = std::make_unique<Player>();
    const QString folder = dir.path() + "/" + id + QString::number(players.size());
    QDir().mkpath(folder);
    p->settings = test_settings(folder, BuildInfo::release());
    p->settings->set_value("player_id", id);
    p->settings->set_value("token", token);
    p->capture = std::make_unique<FakeVoiceCapture>(48000);
    TableVoiceOptions o;
    o.settings = p->settings.get();
    o.content_url = [this] { return relay.base_url(); };
    o.mixer = &mixer;
    o.transports = transports.get();
    o.capture = p->capture.get();
    o.permission = &permission;
    o.build = BuildInfo::release();
    o.lifecycle = &lifecycle;
    p->voice = tree.root()->add_child(std::make_unique<TableVoice>(o));
    p->voice->connect_table(channel);
    players.push_back(std::move(p));
    return *players.back();
  }
  // Frames of the tree with the sockets' traffic in between, until `done` or about 10 s of real time.
  bool until(const std::function<bool()>& done, const std::function<void()>& each = {}) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      if (each) each();
      tree.step(STEP);
      spin_events(10);
    }
    return done();
  }
  static QStringList roster_of(const TableVoice* v) {
    QStringList out;
    for (const QJsonValue& m : v->members) out << m.toObject().value("player_id").toString();
    out.sort();
    return out;
  }

  QTemporaryDir dir;
  VoiceRelayStandIn relay;
  std::unique_ptr<WebSocketVoiceFactory> transports;
  AudioMixer mixer;
  FakeMicPermission permission;
  rt::AppLifecycle lifecycle;
  std::vector<std::unique_ptr<Player>> players;
  rt::SceneTree tree;
};

TEST_F(TableVoiceRelayTest, ASineSpokenAtOneSeatIsWhatTheOtherPlays) {
  Player& a = join("P_a", "tok_a", "M1");
  Player& b = join("P_b", "tok_b", "M1");
  ASSERT_TRUE(until([&] { return a.voice->voice_ready && b.voice->voice_ready; }));
  ASSERT_TRUE(until([&] {
    return roster_of(a.voice) == QStringList({"P_a", "P_b"}) && roster_of(b.voice).size() == 2;
  }));

  a.voice->toggle_mic();
  ASSERT_TRUE(a.voice->mic_on);
  ASSERT_TRUE(
      until([&] { return b.voice->speakers().contains("P_a") && b.voice->speakers().value("P_a").last_seq >= 8; },
            [&] { a.capture->feed(STEP, 0.5, 440.0); }));
  EXPECT_FALSE(a.voice->speakers().contains("P_a")) << "nobody hears themself";

  // The buffer holds consecutive frames: fit a 440 Hz sine to them.
  const std::vector<float> heard = b.voice->speakers().value("P_a").buffer->peek();
  ASSERT_GE(heard.size(), 2u * 640);
  const size_t n = heard.size() / 2;
  double s = 0.0, c = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / TableVoice::RATE;
    s += heard[2 * i] * std::sin(w);
    c += heard[2 * i] * std::cos(w);
  }
  s *= 2.0 / static_cast<double>(n);
  c *= 2.0 / static_cast<double>(n);
  EXPECT_NEAR(std::hypot(s, c), 0.5, 0.02);
  double worst = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / TableVoice::RATE;
    worst = std::max(worst, std::abs(heard[2 * i] - (s * std::sin(w) + c * std::cos(w))));
    EXPECT_EQ(heard[2 * i], heard[2 * i + 1]);
  }
  EXPECT_LT(worst, 0.03) << "within the codec's steps";
  EXPECT_EQ(relay.frames_dropped, 0);

  // A leaver disappears from the roster of those who stay.
  b.voice->free();
  b.voice = nullptr;
  EXPECT_TRUE(until([&] { return roster_of(a.voice) == QStringList{"P_a"}; }));
}

TEST_F(TableVoiceRelayTest, AWrongTokenOrAnotherTablesPlayerIsNeverReadyNorHeard) {
  Player& a = join("P_a", "tok_a", "M1");
  Player& b = join("P_b", "tok_b", "M1");
  Player& forger = join("P_b", "not_the_token", "M1");
  Player& stranger = join("P_c", "tok_c", "M1");
  ASSERT_TRUE(until([&] { return a.voice->voice_ready && b.voice->voice_ready && relay.joins_refused >= 2; }));
  a.voice->toggle_mic();
  until([&] { return b.voice->speakers().value("P_a").last_seq >= 5; }, [&] { a.capture->feed(STEP, 0.5, 440.0); });
  ASSERT_GE(b.voice->speakers().value("P_a").last_seq, 5);
  for (const Player* p : {&forger, &stranger}) {
    EXPECT_FALSE(p->voice->voice_ready);
    EXPECT_TRUE(p->voice->speakers().isEmpty());
    EXPECT_TRUE(p->voice->members.isEmpty());
  }
  EXPECT_EQ(roster_of(a.voice), QStringList({"P_a", "P_b"}));
}

// A "ready" later than the voice waits is a failed attempt, tried again; a
// call that was ready and then lost is not retried, and a tap calls again.
TEST_F(TableVoiceRelayTest, ALateReadyIsRetriedAndADroppedCallWaitsForATap) {
  const QString given_up = "Conversa indisponível; toca para tentar novamente";
  relay.ready_after_ms = 300;
  Player& a = join("P_a", "tok_a", "M1");
  {
    SCOPED_TRACE("ready later than the wait");
    ASSERT_TRUE(until([&] { return relay.joins_accepted == 1; }));
    EXPECT_FALSE(a.voice->voice_ready);
    EXPECT_EQ(a.voice->status, "A ligar a conversa");
    // The voice's clock runs out before the relay's answer is read.
    tree.step(TableVoice::READY_TIMEOUT_S);
    EXPECT_FALSE(a.voice->has_connection());
    EXPECT_EQ(a.voice->retries(), 1);
    EXPECT_EQ(a.voice->status, "A ligar a conversa");
    // The next attempt's answer, as late, lands inside its wait.
    ASSERT_TRUE(until([&] { return a.voice->voice_ready; }));
    EXPECT_EQ(relay.joins_accepted, 2);
    EXPECT_EQ(a.voice->retries(), 1);
  }
  relay.ready_after_ms = 0;
  Player& b = join("P_b", "tok_b", "M1");
  {
    SCOPED_TRACE("the relay goes away mid-call");
    ASSERT_TRUE(until([&] { return b.voice->voice_ready && roster_of(a.voice).size() == 2; }));
    a.voice->toggle_mic();
    ASSERT_TRUE(a.voice->mic_on);
    ASSERT_TRUE(until([&] { return b.voice->speakers().value("P_a").last_seq >= 3; },
                      [&] { a.capture->feed(STEP, 0.5, 440.0); }));
    relay.drop_all();
    ASSERT_TRUE(until([&] { return !a.voice->has_connection() && !b.voice->has_connection(); }));
    for (const Player* p : {&a, &b}) {
      EXPECT_FALSE(p->voice->voice_ready);
      EXPECT_EQ(p->voice->status, given_up);
      EXPECT_TRUE(p->voice->members.isEmpty());
      EXPECT_TRUE(p->voice->speakers().isEmpty());
    }
    EXPECT_FALSE(a.voice->mic_on);
    EXPECT_FALSE(a.capture->running);
    // Well past the retry delay, nobody called again by themself.
    const int joins = relay.joins_accepted;
    for (int i = 0; i < 5; ++i) {
      tree.step(TableVoice::RETRY_DELAY_S);
      spin_events(10);
    }
    EXPECT_FALSE(a.voice->has_connection());
    EXPECT_FALSE(b.voice->has_connection());
    EXPECT_EQ(relay.joins_accepted, joins);
    // The tap on the microphone starts a fresh count and gets through.
    a.voice->toggle_mic();
    EXPECT_TRUE(a.voice->has_connection());
    EXPECT_EQ(a.voice->retries(), 0);
    ASSERT_TRUE(until([&] { return a.voice->voice_ready; }));
    EXPECT_EQ(relay.joins_accepted, joins + 1);
    EXPECT_FALSE(a.voice->mic_on) << "the tap reconnects; a second one speaks";
  }
}

}  // namespace
}  // namespace zbk::test
