// The table voice on scripted seams and a stepped frame clock: the codec, the
// encoder's gates, the receiver's rules, the connection's retries and the
// microphone's permission and failures.
#include "net/table_voice.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "runtime/app_lifecycle.h"
#include "runtime/scene_tree.h"
#include "services/audio_mixer.h"
#include "services/settings.h"
#include "support/fake_voice.h"
#include "support/test_connection.h"

namespace zbk::test {
namespace {

// One frame of 20 ms is 320 samples at the codec's 16 kHz, so two of them fill a 640-sample audio
// frame.
constexpr double STEP = 0.02;

QJsonObject roster(const QStringList& ids) {
  QJsonArray m;
  for (const QString& id : ids) m.append(QJsonObject{{"player_id", id}});
  return QJsonObject{{"type", "roster"}, {"members", m}};
}

// 640 bytes of one value, as a relay forwards them.
QJsonObject audio(const QString& from, int seq, uint8_t byte = 111, int size = TableVoice::FRAME) {
  return QJsonObject{{"type", "audio"},
                     {"player_id", from},
                     {"seq", seq},
                     {"data", QString::fromLatin1(QByteArray(size, static_cast<char>(byte)).toBase64())}};
}

// Runs one TableVoice in a scene tree over a fake transport, capture and permission. A test goes
// through make(), connect_table() and step(); ready() does all three and answers for the relay.
// What is pushed on the line or fed to the capture shows its effect after a step, because the
// voice works in frames.
class TableVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = test_settings(dir.path(), BuildInfo::release());
    settings->set_value("player_id", "P_me");
    settings->set_value("token", "tok_me");
  }
  // Frees voices a test left behind while the fakes they point to still exist. Taking child 0 each
  // time relies on free() removing it from the root at once.
  void TearDown() override {
    while (tree.root()->child_count() > 0) tree.root()->child(0)->free();
  }

  // This destroys the previous capture, which a voice holds by bare pointer, so a test that makes
  // a second voice frees the first one before.
  TableVoice* make(BuildInfo build = BuildInfo::release(), int rate = 48000, int ios_major = 0) {
    capture = std::make_unique<FakeVoiceCapture>(rate);
    TableVoiceOptions o;
    o.settings = settings.get();
    o.content_url = [this] { return base_url; };
    o.mixer = &mixer;
    o.transports = &relay;
    o.capture = capture.get();
    o.permission = &permission;
    o.build = build;
    o.ios_major = ios_major;
    o.lifecycle = &lifecycle;
    voice = tree.root()->add_child(std::make_unique<TableVoice>(o));
    QObject::connect(voice, &TableVoice::changed, voice, [this] { statuses << voice->status; });
    return voice;
  }
  // Joined and answered "ready", with a roster of `others` and oneself.
  TableVoice* ready(const QStringList& others = {"P_a"}, BuildInfo build = BuildInfo::release(), int rate = 48000,
                    int ios_major = 0) {
    make(build, rate, ios_major);
    voice->connect_table("M1");
    step();
    line().push(QJsonObject{{"type", "ready"}});
    line().push(roster(QStringList{"P_me"} + others));
    step();
    return voice;
  }
  FakeVoiceLine& line() { return relay.last(); }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree.step(STEP);
  }
  // `seconds` of microphone audio arriving frame by frame.
  void speak(double seconds, double amplitude) {
    // Rounded, because a quotient such as seconds / 0.02 can land just under a whole number, and
    // cutting it would lose a frame.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / STEP)); ++i) {
      // Each 20 ms piece is read before the next arrives, so long speech never piles up to the
      // backlog limit.
      capture->feed(STEP, amplitude);
      step();
    }
  }
  QList<QJsonObject> sent_audio() const { return relay.lines.back()->of_type("audio"); }

  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  QString base_url = QStringLiteral("https://voice.example.test/");
  AudioMixer mixer;
  FakeVoiceFactory relay;
  std::unique_ptr<FakeVoiceCapture> capture;
  FakeMicPermission permission;
  rt::AppLifecycle lifecycle;
  QStringList statuses;
  // Declared after the services its nodes use, so it is destroyed before them. It owns the voice;
  // the pointer below is borrowed and is stale after free().
  rt::SceneTree tree;
  TableVoice* voice = nullptr;
};

TEST(TableVoiceCodec, EncodesOnTheLogCurveAndDecodesBack) {
  struct Case {
    double x;
    int byte;
  };
  for (const Case c : {Case{0.0, 0},
                       {1.0, 127},
                       {-1.0, 255},
                       {0.5, 111},
                       {-0.5, 239},
                       {0.01, 29},
                       {0.003, 13},
                       {2.0, 127},
                       {-3.0, 255}}) {
    EXPECT_EQ(TableVoice::encode_sample(c.x), c.byte) << c.x;
  }
  EXPECT_NEAR(TableVoice::decode_sample(111), 0.4953, 5e-5);
  EXPECT_DOUBLE_EQ(TableVoice::decode_sample(255), -1.0);
  EXPECT_DOUBLE_EQ(TableVoice::decode_sample(0), 0.0);
  // Every byte survives a round trip.
  for (int b = 0; b < 256; ++b) {
    if (b == 128) continue;  // negative zero decodes to zero, which encodes as 0
    EXPECT_EQ(TableVoice::encode_sample(TableVoice::decode_sample(static_cast<uint8_t>(b))), b) << b;
  }
}

TEST_F(TableVoiceTest, JoinsTheChannelOverASecureAddressAndPingsEveryTenSeconds) {
  make();
  voice->connect_table("M1");
  EXPECT_EQ(voice->status, "A ligar a conversa");
  EXPECT_EQ(line().url.toString(), "wss://voice.example.test/voice");
  step();
  ASSERT_EQ(line().sent.size(), 1);
  EXPECT_EQ(line().sent[0], (QJsonObject{{"type", "join"},
                                         {"codec", "zbk-log8-16k"},
                                         {"match_id", "M1"},
                                         {"player_id", "P_me"},
                                         {"token", "tok_me"}}));
  line().push(QJsonObject{{"type", "ready"}});
  step();
  EXPECT_TRUE(voice->voice_ready);
  EXPECT_EQ(voice->status, "Microfone desligado");
  // Pings fall due at 10 s and 20 s; a third would need 30 s.
  step(static_cast<int>(25.0 / STEP));
  EXPECT_EQ(line().pings, 2);
  EXPECT_EQ(line().sent.size(), 1) << "the join goes once";
}

TEST_F(TableVoiceTest, UnusableAddressesAndTheWebBuildOpenNothing) {
  struct Case {
    QString url;
    bool web;
    QString status;
  };
  for (const Case& c : {Case{"http://voice.example.test", false, "Voz indisponível: ligação segura necessária"},
                        Case{"", false, "Voz indisponível: ligação segura necessária"},
                        Case{"https://voice.example.test", true, "A conversa de voz só funciona na app Android"}}) {
    base_url = c.url;
    BuildInfo b;
    b.web = c.web;
    make(b);
    voice->connect_table("M1");
    EXPECT_EQ(voice->status, c.status) << qPrintable(c.url);
    voice->toggle_mic();
    // With an unusable address the press changes the text but still opens no line; the web build
    // keeps its own explanation.
    EXPECT_EQ(voice->status, c.web ? c.status : QString("A ligar a conversa; tenta novamente")) << qPrintable(c.url);
    EXPECT_TRUE(relay.lines.empty()) << qPrintable(c.url);
    EXPECT_FALSE(voice->mic_on);
    voice->free();
  }
}

TEST_F(TableVoiceTest, ATableTriesThreeTimesAndARoomSevenThenAsksForATap) {
  struct Case {
    QString id;
    int attempts;
  };
  for (const Case& c : {Case{"M1", 3}, Case{"room:AB12", 7}}) {
    // The factory outlives each voice, so its count has to start from zero for each case.
    relay.lines.clear();
    make();
    voice->connect_table(c.id);
    // Never ready: each attempt lasts 12 s, then 2 s to the next.
    step(static_cast<int>(13.0 / STEP));
    // At 13 s the first attempt has ended, at 12 s, and the second is not due until 14 s; the next
    // check is at 14.5 s.
    EXPECT_EQ(relay.lines.size(), 1u) << qPrintable(c.id);
    EXPECT_EQ(voice->status, "A ligar a conversa");
    EXPECT_FALSE(voice->has_connection());
    step(static_cast<int>(1.5 / STEP));
    EXPECT_EQ(relay.lines.size(), 2u) << qPrintable(c.id);
    // All attempts fit in this time: three take 3 * 12 + 2 * 2 = 40 s and seven take 7 * 12 + 6 *
    // 2 = 96 s. The time left over shows that no further one follows.
    step(static_cast<int>(200.0 / STEP));
    EXPECT_EQ(static_cast<int>(relay.lines.size()), c.attempts) << qPrintable(c.id);
    EXPECT_EQ(voice->status, "Conversa indisponível; toca para tentar novamente");
    for (const auto& l : relay.lines) EXPECT_EQ(l->of_type("join").size(), 1) << qPrintable(c.id);
    // A press reconnects with a fresh count.
    voice->toggle_mic();
    EXPECT_EQ(static_cast<int>(relay.lines.size()), c.attempts + 1);
    EXPECT_EQ(voice->retries(), 0);
    EXPECT_EQ(voice->status, "A ligar a conversa; tenta novamente");
    voice->free();
  }
}

// Only attempts that never became ready are retried. Here 5 s is well past the 2 s delay and there
// is still one line, with the microphone, roster and ready flag cleared.
TEST_F(TableVoiceTest, ALostReadyConnectionDoesNotRetry) {
  ready();
  capture->fail = false;
  voice->toggle_mic();
  ASSERT_TRUE(voice->mic_on);
  line().close();
  step(static_cast<int>(5.0 / STEP));
  EXPECT_EQ(relay.lines.size(), 1u);
  EXPECT_FALSE(voice->mic_on);
  EXPECT_FALSE(capture->running);
  EXPECT_FALSE(voice->voice_ready);
  EXPECT_TRUE(voice->members.isEmpty());
  EXPECT_EQ(voice->status, "Conversa indisponível; toca para tentar novamente");
}

TEST_F(TableVoiceTest, AClosedAttemptRetriesAfterTwoSeconds) {
  make();
  voice->connect_table("M1");
  step();
  line().close();
  step();
  EXPECT_FALSE(voice->has_connection());
  step(static_cast<int>(1.9 / STEP));
  EXPECT_EQ(relay.lines.size(), 1u);
  step(static_cast<int>(0.2 / STEP));
  EXPECT_EQ(relay.lines.size(), 2u);
  EXPECT_EQ(voice->retries(), 1);
}

TEST_F(TableVoiceTest, AMicPressBeforeReadyWaitsOnTheOpenConnection) {
  make();
  voice->connect_table("M1");
  step();
  voice->toggle_mic();
  EXPECT_EQ(relay.lines.size(), 1u) << "the attempt under way is kept";
  EXPECT_EQ(voice->status, "A ligar a conversa; tenta novamente");
  EXPECT_FALSE(voice->mic_on);
  EXPECT_EQ(capture->starts, 0);
}

TEST_F(TableVoiceTest, SpeechGoesAsTwentyFiveFramesASecondAtEitherMixerRate) {
  for (const int rate : {48000, 44100}) {
    ready({"P_a"}, BuildInfo::release(), rate);
    voice->toggle_mic();
    ASSERT_TRUE(voice->mic_on);
    EXPECT_EQ(voice->status, "Microfone ligado");
    EXPECT_EQ(line().of_type("mic").last(), (QJsonObject{{"type", "mic"}, {"enabled", true}}));
    // 2.02 s is 32320 samples at 16 kHz, or 50.5 frames of 640: fifty go out and the half frame
    // stays behind.
    speak(2.02, 0.5);
    const QList<QJsonObject> frames = sent_audio();
    ASSERT_EQ(frames.size(), 50) << rate;
    for (int i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].value("seq").toInt(), i + 1) << rate;
      const QByteArray data = QByteArray::fromBase64(frames[i].value("data").toString().toLatin1());
      ASSERT_EQ(data.size(), 640);
    }
    // The decoded frames follow the sine: its peak shows.
    const QByteArray some = QByteArray::fromBase64(frames[10].value("data").toString().toLatin1());
    double peak = 0.0;
    for (char b : some) peak = std::max(peak, std::abs(TableVoice::decode_sample(static_cast<uint8_t>(b))));
    // Codes are coarse near 0.5: 111 decodes to 0.4953 and 112 to about 0.518, so the margin
    // allows for about one step.
    EXPECT_NEAR(peak, 0.5, 0.03) << rate;
    voice->free();
  }
}

TEST_F(TableVoiceTest, QuietFramesAreNeverSent) {
  struct Case {
    double amplitude;
    bool sent;
  };
  // A sine's mean level is 2/π of its peak: the gate at 0.003 lies between these.
  for (const Case c : {Case{0.0, false}, {0.004, false}, {0.006, true}}) {
    // The mean levels are about 0.0025 for a peak of 0.004 and 0.0038 for 0.006, so the gate parts
    // them although both peaks lie above 0.003.
    ready();
    voice->toggle_mic();
    speak(0.5, c.amplitude);
    EXPECT_EQ(!sent_audio().isEmpty(), c.sent) << c.amplitude;
    if (!c.sent) {
      EXPECT_EQ(voice->last_seq_sent(), 0);
    }
    voice->free();
  }
}

// The limit lies between 0.15 s and 0.17 s of waiting audio. Going over it empties the capture and
// the encoder's part frame together, so no frame is joined from sound on either side of the gap.
TEST_F(TableVoiceTest, ABacklogOverTheLimitIsDroppedWithThePartFrame) {
  ready();
  voice->toggle_mic();
  capture->feed(0.03, 0.5);  // 480 samples: part of a frame
  step();
  capture->feed(0.17, 0.5);
  step();
  EXPECT_EQ(capture->available(), 0);
  EXPECT_TRUE(sent_audio().isEmpty());
  // Had the part frame survived, these 320 samples would complete it.
  capture->feed(0.02, 0.5);
  step();
  EXPECT_TRUE(sent_audio().isEmpty());
  capture->feed(0.02, 0.5);
  step();
  ASSERT_EQ(sent_audio().size(), 1);
  EXPECT_EQ(sent_audio()[0].value("seq").toInt(), 1);
  // Just under the limit is kept.
  capture->feed(0.15, 0.5);
  step();
  // 0.15 s is 2400 samples, or 3.75 frames: three more go out after the first.
  EXPECT_EQ(sent_audio().size(), 4);
}

TEST_F(TableVoiceTest, CongestedFramesAreDroppedWithoutUsingASequenceNumber) {
  ready();
  voice->toggle_mic();
  // 4096 bytes waiting in the socket already count as congestion; 4095 still let frames through.
  line().queued = 4096;
  speak(0.4, 0.5);
  EXPECT_TRUE(sent_audio().isEmpty());
  EXPECT_EQ(voice->last_seq_sent(), 0);
  line().queued = 4095;
  // 0.08 s is two frames. They carry 1 and 2 because the ten dropped before them took no number.
  speak(0.08, 0.5);
  ASSERT_EQ(sent_audio().size(), 2);
  EXPECT_EQ(sent_audio()[0].value("seq").toInt(), 1);
  EXPECT_EQ(sent_audio()[1].value("seq").toInt(), 2);
}

TEST_F(TableVoiceTest, CaptureThatCannotStartLeavesTheMicrophoneOff) {
  ready();
  capture->fail = true;
  voice->toggle_mic();
  EXPECT_EQ(capture->starts, 1);
  EXPECT_FALSE(voice->mic_on);
  EXPECT_EQ(voice->status, "Microfone desligado");
  capture->feed(0.5, 0.5);
  step(10);
  EXPECT_TRUE(line().of_type("mic").isEmpty());
  EXPECT_TRUE(sent_audio().isEmpty());
}

TEST_F(TableVoiceTest, SwitchingOffTellsTheRelayAndStopsTheCapture) {
  ready();
  voice->toggle_mic();
  speak(0.06, 0.5);
  voice->toggle_mic();
  EXPECT_FALSE(voice->mic_on);
  EXPECT_FALSE(capture->running);
  EXPECT_EQ(voice->status, "Microfone desligado");
  EXPECT_EQ(line().of_type("mic").last(), (QJsonObject{{"type", "mic"}, {"enabled", false}}));
  // Going to the background does it too, and so does the end of the object.
  voice->toggle_mic();
  ASSERT_TRUE(voice->mic_on);
  lifecycle.set_state(Qt::ApplicationSuspended);
  EXPECT_FALSE(voice->mic_on);
  // Coming back to the foreground leaves the microphone off, which is why the next press turns it
  // on and not off.
  lifecycle.set_state(Qt::ApplicationActive);
  voice->toggle_mic();
  ASSERT_TRUE(voice->mic_on);
  std::shared_ptr<FakeVoiceLine> kept = relay.lines.back();
  // Counts on and off messages alike; the end of the voice adds exactly one more, with enabled
  // false.
  const int offs = static_cast<int>(kept->of_type("mic").size());
  voice->free();
  voice = nullptr;
  EXPECT_EQ(kept->of_type("mic").size(), offs + 1);
  EXPECT_EQ(kept->of_type("mic").last().value("enabled"), false);
  EXPECT_FALSE(kept->alive);
  EXPECT_FALSE(capture->running);
}

TEST_F(TableVoiceTest, PermissionGrantedAfterThreeSecondsStartsTheMicrophone) {
  BuildInfo android;
  android.mobile = android.android = true;
  ready({"P_a"}, android);
  voice->toggle_mic();
  EXPECT_EQ(permission.requests, QStringList{"android.permission.RECORD_AUDIO"});
  EXPECT_EQ(voice->status, "Autoriza o microfone no telemóvel");
  EXPECT_FALSE(voice->mic_on);
  step(static_cast<int>(3.0 / STEP));
  EXPECT_EQ(capture->starts, 0);
  // The grant is noticed on a frame: nothing starts during the 3 s before it, and the first step
  // after it turns the microphone on without a second press.
  permission.grants << "android.permission.RECORD_AUDIO";
  step();
  EXPECT_TRUE(voice->mic_on);
  EXPECT_FALSE(voice->awaiting_permission());
  EXPECT_EQ(voice->status, "Microfone ligado");
}

TEST_F(TableVoiceTest, PermissionNeverGivenEndsTheWaitAfterTwentySeconds) {
  BuildInfo android;
  android.mobile = android.android = true;
  ready({"P_a"}, android);
  voice->toggle_mic();
  statuses.clear();
  step(static_cast<int>(19.9 / STEP));
  EXPECT_TRUE(voice->awaiting_permission());
  step(static_cast<int>(0.2 / STEP));
  EXPECT_FALSE(voice->awaiting_permission());
  EXPECT_FALSE(voice->mic_on);
  // The order matters: the refusal has to come last, or the plain off text would replace it.
  EXPECT_EQ(statuses, (QStringList{"Microfone desligado", "Microfone não autorizado"}));
  EXPECT_EQ(capture->starts, 0);
}

TEST_F(TableVoiceTest, OlderIPhonesAreToldWhy) {
  BuildInfo ios;
  // Mobile without the android flag is taken as iOS here, and the version then decides: 16 is
  // refused without a permission request, 17 makes one.
  ios.mobile = true;
  ready({"P_a"}, ios, 48000, 16);
  voice->toggle_mic();
  EXPECT_EQ(voice->status, "Microfone no iPhone requer iOS 17 ou mais recente");
  EXPECT_TRUE(permission.requests.isEmpty());
  voice->free();
  ready({"P_a"}, ios, 48000, 17);
  voice->toggle_mic();
  EXPECT_EQ(voice->status, "Autoriza o microfone no telemóvel");
  EXPECT_EQ(permission.requests, QStringList{"ios.permission.RECORD_AUDIO"});
}

TEST_F(TableVoiceTest, OnlyFramesOfOtherMembersInOrderAndOfTheRightSizeArePlayed) {
  ready({"P_a", "P_b"});
  line().push(audio("P_me", 1));           // oneself
  line().push(audio("P_x", 1));            // not a member
  line().push(audio("P_a", 1, 111, 639));  // wrong size
  line().push_raw("not json");
  line().push_raw("[1, 2]");
  // All five are dropped without creating a speaker, and the unreadable ones leave the connection
  // working for the frames that follow.
  step();
  EXPECT_TRUE(voice->speakers().isEmpty());
  // A speaker's first frame need not be number 1. After it only higher numbers are played, so 4
  // and the second 5 are dropped and one frame stays in the buffer.
  line().push(audio("P_a", 5));
  line().push(audio("P_a", 4));  // late
  line().push(audio("P_a", 5));  // repeated
  step();
  ASSERT_EQ(voice->speakers().size(), 1);
  const TableVoice::Speaker& a = voice->speakers().value("P_a");
  EXPECT_EQ(a.last_seq, 5);
  EXPECT_NE(a.voice, 0u);
  const std::vector<float> heard = a.buffer->peek();
  ASSERT_EQ(heard.size(), 2u * 640);
  EXPECT_NEAR(heard[0], 0.4953, 5e-5);
  EXPECT_EQ(heard[0], heard[1]) << "both channels alike";
  EXPECT_EQ(a.buffer->sample_rate(), 16000);
  EXPECT_EQ(a.buffer->capacity(), 3200);
}

TEST_F(TableVoiceTest, AtMostThreeSpeakersAndThoseLeftOutOfTheRosterAreFreed) {
  ready({"P_a", "P_b", "P_c", "P_d"});
  // Places go in order of arrival: the first three ids take them and P_d finds none.
  for (const char* id : {"P_a", "P_b", "P_c", "P_d"}) line().push(audio(id, 1));
  step();
  EXPECT_EQ(voice->speakers().size(), 3);
  EXPECT_FALSE(voice->speakers().contains("P_d"));
  const uint64_t b_voice = voice->speakers().value("P_b").voice;
  ASSERT_TRUE(mixer.is_playing(b_voice));
  // The roster goes ahead of the audio because it frees P_b's place; in the other order P_d would
  // be turned away again.
  line().push(roster({"P_me", "P_a", "P_c", "P_d"}));
  line().push(audio("P_d", 2));
  step();
  EXPECT_FALSE(voice->speakers().contains("P_b"));
  EXPECT_FALSE(mixer.is_playing(b_voice));
  EXPECT_TRUE(voice->speakers().contains("P_d")) << "the freed place is taken";
}

TEST_F(TableVoiceTest, AFullPlaybackBufferStartsOver) {
  ready();
  // Nothing drains the buffer here: 0.2 s holds five frames.
  for (int seq = 1; seq <= 4; ++seq) line().push(audio("P_a", seq));
  // The fourth frame still finds 3200 - 3 * 640 = 1280 samples of room, exactly 80 ms, and is
  // added.
  step();
  EXPECT_EQ(voice->speakers().value("P_a").buffer->available(), 4 * 640);
  EXPECT_EQ(voice->speakers().value("P_a").restarts, 0);
  // Now only 640 samples, or 40 ms, are free, so the buffer is emptied and this frame begins it
  // anew.
  line().push(audio("P_a", 5));
  step();
  const TableVoice::Speaker& a = voice->speakers().value("P_a");
  EXPECT_EQ(a.restarts, 1) << "under 80 ms of room left";
  EXPECT_EQ(a.buffer->available(), 640);
  EXPECT_EQ(mixer.playing_count(), 1);
}

TEST_F(TableVoiceTest, ListeningOffSilencesSpeakersAndDropsNewFrames) {
  ready({"P_a", "P_b"});
  line().push(audio("P_a", 1));
  step();
  voice->toggle_listening();
  EXPECT_FALSE(voice->listening);
  EXPECT_EQ(voice->speakers().value("P_a").gain_db, -80.0);
  // Frames that arrive while listening is off are dropped, not held back, so switching it on again
  // plays no stale speech. P_b does not even get a speaker.
  line().push(audio("P_a", 2));
  line().push(audio("P_b", 1));
  step();
  EXPECT_EQ(voice->speakers().value("P_a").buffer->available(), 640);
  EXPECT_FALSE(voice->speakers().contains("P_b"));
  voice->toggle_listening();
  EXPECT_EQ(voice->speakers().value("P_a").gain_db, 0.0);
  // A gap in the numbers is accepted: 3 follows 1 and joins the frame still waiting in the buffer.
  line().push(audio("P_a", 3));
  step();
  EXPECT_EQ(voice->speakers().value("P_a").buffer->available(), 2 * 640);
}

}  // namespace
}  // namespace zbk::test
