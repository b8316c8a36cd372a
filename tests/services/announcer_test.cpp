#include "services/announcer.h"

#include <gtest/gtest.h>

#include "feel_fixture.h"
#include "services/i18n.h"

using namespace zbk;
using zbk::test::FeelRig;

namespace {

// Every line of the events given is a tone of `seconds` (the cosmetic
// override of each line number), so a test knows when a line ends.
void lines_of(FeelRig& r, std::initializer_list<const char*> events, double seconds) {
  for (const char* ev : events) {
    const QString file = r.tone_file(QStringLiteral("line_%1_%2").arg(ev).arg(seconds), seconds);
    for (int n = 1; n <= 3; ++n) r.overrides.insert(QStringLiteral("vo_%1_%2").arg(ev).arg(n), file);
  }
}

// Every announcer event certain to pass its chance.
QJsonObject certain(QJsonObject extra = {}) {
  for (const auto& e : Announcer::EVENTS) {
    const QString key = QStringLiteral("audio.announcer.prob.") + e.event;
    if (!extra.contains(key)) extra.insert(key, 1.0);
  }
  return extra;
}

}  // namespace

TEST(Announcer, TheTableAndItsOverrides) {
  FeelRig r;
  Announcer& a = r.announcer();
  EXPECT_EQ(a.priority_of("CAPTURE"), 50);
  EXPECT_DOUBLE_EQ(a.probability_of("YOUR_TURN"), 0.12);
  EXPECT_EQ(a.priority_of("SOMETHING_ELSE"), 10);
  EXPECT_DOUBLE_EQ(a.probability_of("SOMETHING_ELSE"), 0.5);
  r.configure({{"audio.announcer.priority.CAPTURE", 99},
               {"audio.announcer.prob.CAPTURE", 3.0},
               {"audio.announcer.prob.DOUBLE", -1.0}});
  EXPECT_EQ(a.priority_of("CAPTURE"), 99);
  EXPECT_DOUBLE_EQ(a.probability_of("CAPTURE"), 1.0);
  EXPECT_DOUBLE_EQ(a.probability_of("DOUBLE"), 0.0);
  // The packaged pack has lines for every event.
  for (const auto& e : Announcer::EVENTS)
    EXPECT_FALSE(a.pack().value("events").toObject().value(e.event).toArray().isEmpty()) << e.event;
}

TEST(Announcer, AFirstLineRightAfterStartUpAndTheGapOfOneEvent) {
  FeelRig r;  // the clock starts one second after its zero
  r.configure(certain());
  lines_of(r, {"CAPTURE"}, 1.0);
  zbk::test::Lines started(&r.announcer());
  EXPECT_TRUE(r.announcer().request("CAPTURE"));
  EXPECT_TRUE(r.announcer().is_speaking());
  r.run(3.0);
  EXPECT_FALSE(r.announcer().is_speaking());       // from the voice player's end notice
  EXPECT_FALSE(r.announcer().request("CAPTURE"));  // 3 s after: within 8 s
  r.run(4.9);
  EXPECT_FALSE(r.announcer().request("CAPTURE"));  // 7.9 s
  r.run(0.2);
  EXPECT_TRUE(r.announcer().request("CAPTURE"));  // 8.1 s, and the cooldown is over
  EXPECT_EQ(started.count(), 2);
}

TEST(Announcer, TheCooldownHoldsBackOnlyLowerOrEqualPriorities) {
  FeelRig r;
  r.configure(certain());
  lines_of(r, {"CAPTURE", "DOUBLE", "PRISON"}, 2.0);
  Announcer& a = r.announcer();
  ASSERT_TRUE(a.request("CAPTURE"));  // 50
  r.run(2.5);                         // the line has ended, the cooldown runs to 4 s
  ASSERT_FALSE(a.is_speaking());
  EXPECT_FALSE(a.request("DOUBLE"));  // 45
  EXPECT_TRUE(a.request("PRISON"));   // 55
  EXPECT_EQ(a.speaking_event(), "PRISON");

  // While the line still speaks, a higher one waits instead.
  FeelRig w;
  w.configure(certain());
  lines_of(w, {"CAPTURE", "PRISON"}, 2.0);
  ASSERT_TRUE(w.announcer().request("CAPTURE"));
  w.run(1.0);
  EXPECT_TRUE(w.announcer().request("PRISON"));
  EXPECT_EQ(w.announcer().speaking_event(), "CAPTURE");
  EXPECT_EQ(w.announcer().pending_event(), "PRISON");
  w.run(1.1);
  EXPECT_EQ(w.announcer().speaking_event(), "PRISON");
}

TEST(Announcer, OneLineWaitsAndAHigherOneReplacesIt) {
  FeelRig r;
  r.configure(certain());
  lines_of(r, {"CAPTURE", "DOUBLE_SIX", "MULTI_CAPTURE_3", "WORLD_LOOP", "DOUBLE"}, 2.0);
  Announcer& a = r.announcer();
  ASSERT_TRUE(a.request("CAPTURE"));     // 50 speaks
  EXPECT_TRUE(a.request("DOUBLE_SIX"));  // 80 waits
  EXPECT_EQ(a.pending_event(), "DOUBLE_SIX");
  EXPECT_TRUE(a.request("MULTI_CAPTURE_3"));  // 82 replaces it
  EXPECT_EQ(a.pending_event(), "MULTI_CAPTURE_3");
  EXPECT_FALSE(a.request("WORLD_LOOP"));  // 60 is below the waiting line
  EXPECT_FALSE(a.request("DOUBLE"));      // 45 is below the speaking line
  EXPECT_EQ(a.pending_event(), "MULTI_CAPTURE_3");
  r.run(2.1);
  EXPECT_EQ(a.speaking_event(), "MULTI_CAPTURE_3");
  EXPECT_EQ(a.pending_event(), "");
}

TEST(Announcer, AWaitingLineExpiresOrMustWinItsChanceAgain) {
  struct Case {
    double line_s;
    double replay_chance;
    bool spoken;
  };
  const Case cases[] = {
      {2.0, 1.0, true},   // the line ends within 4 s
      {5.0, 1.0, false},  // it ends after the waiting line expired
      {2.0, 0.0, false},  // the replay draws its chance again
  };
  for (const Case& c : cases) {
    FeelRig r;
    r.configure(certain());
    lines_of(r, {"CAPTURE", "DOUBLE_SIX"}, c.line_s);
    ASSERT_TRUE(r.announcer().request("CAPTURE"));
    ASSERT_TRUE(r.announcer().request("DOUBLE_SIX"));
    r.configure(certain({{"audio.announcer.prob.DOUBLE_SIX", c.replay_chance}}));
    r.run(c.line_s + 0.1);
    EXPECT_EQ(r.announcer().speaking_event() == "DOUBLE_SIX", c.spoken) << c.line_s << " " << c.replay_chance;
    EXPECT_EQ(r.announcer().pending_event(), "");
  }
}

TEST(Announcer, CelebrationsInterruptAllButAHigherLine) {
  FeelRig r;
  r.configure(certain());
  lines_of(r, {"CAPTURE", "VICTORY", "MULTI_CAPTURE_2"}, 3.0);
  Announcer& a = r.announcer();
  ASSERT_TRUE(a.request("CAPTURE"));
  EXPECT_TRUE(a.request("MULTI_CAPTURE_2", false, true));
  EXPECT_EQ(a.speaking_event(), "MULTI_CAPTURE_2");
  EXPECT_TRUE(a.request("MULTI_CAPTURE_2", false, true));  // no gap for celebrations
  r.run(3.1);

  a.reset();
  ASSERT_TRUE(a.request("VICTORY"));
  EXPECT_FALSE(a.request("MULTI_CAPTURE_2", false, true));
  EXPECT_EQ(a.speaking_event(), "VICTORY");
  // A forced request (the sound lab) always interrupts.
  EXPECT_TRUE(a.request("CAPTURE", true));
  EXPECT_EQ(a.speaking_event(), "CAPTURE");
  EXPECT_TRUE(a.request("CAPTURE", true));  // and ignores the gap

  // A celebration still draws its chance.
  r.configure({{"audio.announcer.prob.REVENGE", 0.0}});
  a.reset();
  lines_of(r, {"REVENGE"}, 1.0);
  EXPECT_FALSE(a.request("REVENGE", false, true));
  EXPECT_TRUE(a.request("REVENGE", true, true));
}

TEST(Announcer, NeverTheSameLineTwiceInARow) {
  FeelRig r;  // the packaged pack: three capture lines
  ASSERT_EQ(r.announcer().pack().value("events").toObject().value("CAPTURE").toArray().size(), 3);
  zbk::test::Lines started(&r.announcer());
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(r.announcer().request("CAPTURE", true));
  ASSERT_EQ(started.count(), 60);
  QSet<int> seen;
  for (int i = 0; i < started.count(); ++i) {
    const int line = started.calls[i].second;
    seen.insert(line);
    if (i > 0) {
      EXPECT_NE(line, started.calls[i - 1].second) << i;
    }
  }
  EXPECT_EQ(seen, (QSet<int>{1, 2, 3}));
}

TEST(Announcer, SwitchesAndMissingLinesRefuse) {
  FeelRig r;
  r.configure(certain());
  Announcer& a = r.announcer();
  EXPECT_FALSE(a.request("NOT_AN_EVENT", true));  // no line anywhere
  r.configure(certain({{"audio.sounds.vo_CAPTURE_1.enabled", false}}));
  EXPECT_FALSE(a.request("CAPTURE", true));
  r.configure(certain({{"audio.announcer.enabled", false}}));
  EXPECT_FALSE(a.request("CAPTURE", true));
  r.configure(certain());
  r.settings->set_value("voice", false);
  EXPECT_FALSE(a.request("CAPTURE", true));
  EXPECT_FALSE(a.request("CAPTURE", false, true));

  // The voice switched off while a line waits: the waiting line goes on the next frame.
  r.settings->set_value("voice", true);
  lines_of(r, {"CAPTURE", "DOUBLE_SIX"}, 2.0);
  ASSERT_TRUE(a.request("CAPTURE"));
  ASSERT_TRUE(a.request("DOUBLE_SIX"));
  r.settings->set_value("voice", false);
  r.frame();
  EXPECT_EQ(a.pending_event(), "");
  // The line was stopped without an end notice; switched on again, the announcer is not stuck.
  EXPECT_FALSE(a.is_speaking());
  r.settings->set_value("voice", true);
  EXPECT_TRUE(a.request("DOUBLE_SIX"));
  EXPECT_EQ(a.speaking_event(), "DOUBLE_SIX");
}

TEST(Announcer, ResetForgetsGapsCooldownAndTheWaitingLine) {
  FeelRig r;
  r.configure(certain());
  lines_of(r, {"CAPTURE", "DOUBLE_SIX"}, 2.0);
  Announcer& a = r.announcer();
  ASSERT_TRUE(a.request("CAPTURE"));
  ASSERT_TRUE(a.request("DOUBLE_SIX"));
  a.reset();
  EXPECT_FALSE(a.is_speaking());
  EXPECT_FALSE(r.audio->voice_player()->playing());
  EXPECT_EQ(a.pending_event(), "");
  EXPECT_TRUE(a.request("CAPTURE"));  // no gap and no cooldown left
}

TEST(Announcer, AlternativeVoicesArePlainNamesUnderTheVoiceFolder) {
  struct Case {
    const char* lang;
    const char* voice;
    const char* event;
    const char* path;
  };
  const Case cases[] = {
      {"pt", "NARRADOR", "CAPTURE", ":/assets/voice/eleven/pt_NARRADOR_CAPTURE.ogg"},
      {"pt", "ORIGINAL", "CAPTURE", ""},
      {"pt", "../x", "CAPTURE", ""},
      {"pt", "NARRADOR", "../x", ""},
      {"pt", "a/b", "CAPTURE", ""},
      {"pt", "", "CAPTURE", ""},
      {"pt", "A1234567890123456789012345678901234567890", "CAPTURE", ""},  // 41 characters
      {"../..", "NARRADOR", "CAPTURE", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Announcer::eleven_path(c.lang, c.voice, c.event), c.path) << c.voice;

  FeelRig r;
  r.configure({{"audio.announcer.voice.pt.CAPTURE", "../x"}});
  EXPECT_EQ(r.announcer().eleven_line("CAPTURE"), nullptr);
  EXPECT_FALSE(r.asked.contains("voe_pt_../x_CAPTURE"));
  EXPECT_TRUE(r.announcer().request("CAPTURE", true));  // treated as "ORIGINAL": the pack speaks
}

TEST(Announcer, AlternativeVoicesComeFirstAndFrenchLooksUnderPortuguese) {
  FeelRig r;
  const QString alt = r.tone_file("alt", 0.5);
  r.overrides.insert("voe_pt_NARRADOR_CAPTURE", alt);
  r.overrides.insert("voe_en_NARRATOR_CAPTURE", r.tone_file("alt_en", 0.7));
  r.configure({{"audio.announcer.voice.pt.CAPTURE", "NARRADOR"}, {"audio.announcer.voice.en.CAPTURE", "NARRATOR"}});
  for (const char* lang : {"pt", "fr"}) {
    r.lang = lang;
    const SoundRef s = r.announcer().eleven_line("CAPTURE");
    ASSERT_NE(s, nullptr) << lang;
    EXPECT_NEAR(s->length_s(), 0.5, 1e-3) << lang;
  }
  r.lang = "en";
  ASSERT_NE(r.announcer().eleven_line("CAPTURE"), nullptr);
  EXPECT_NEAR(r.announcer().eleven_line("CAPTURE")->length_s(), 0.7, 1e-3);
  EXPECT_NEAR(r.announcer().eleven_line("CAPTURE", "fr")->length_s(), 0.5, 1e-3);

  // The alternative is what plays.
  r.lang = "fr";
  ASSERT_TRUE(r.announcer().request("CAPTURE", true));
  EXPECT_NEAR(r.audio->voice_player()->sound()->length_s(), 0.5, 1e-3);
}

TEST(Announcer, GameLanguage) {
  EXPECT_EQ(Announcer::game_lang(), "pt");  // no translation service
}

TEST(Announcer, WarmsOneOverridePerFifthOfASecond) {
  FeelRig r;
  r.asked.clear();
  r.run(0.19);
  EXPECT_FALSE(r.asked.contains("vo_MATCH_START_1"));
  r.run(0.02);
  EXPECT_TRUE(r.asked.contains("vo_MATCH_START_1"));
  r.run(4.5);
  EXPECT_TRUE(r.asked.contains("vo_SPECIAL_EVENT_1"));
  const qsizetype asked = r.asked.size();
  r.run(1.0);
  EXPECT_EQ(r.asked.size(), asked);  // all 20 done
  r.configure({});                   // a configuration comes in: again from the first
  r.run(0.25);
  EXPECT_EQ(r.asked.count("vo_MATCH_START_1"), 2);
}
