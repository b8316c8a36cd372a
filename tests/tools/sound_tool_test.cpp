// zbk_sound renders effects through the sound pool offline into a wave file
// and prints one line per play.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

namespace {

QString tool() {
  return qEnvironmentVariable("ZBK_TOOLS_DIR") + "/sound/zbk_sound";
}

// What one run left behind. The defaults describe a run that did not end in time: code -1 and no
// samples.
struct Rendering {
  int code = -1;
  QStringList lines;
  QString err;
  std::vector<float> left;  // the left channel, -1..1
  int channels = 0;
  int rate = 0;
};

// Fills the result step by step and returns at the first thing missing, so a refused command still
// carries its exit code and its error text, only without samples. The wave file goes away with the
// temporary directory, hence the samples are copied out.
Rendering run(const QStringList& args) {
  Rendering r;
  QTemporaryDir dir;
  const QString out = dir.filePath("out.wav");
  QProcess p;
  p.start(tool(), QStringList{"--out=" + out} + args);
  if (!p.waitForFinished(300000)) return r;
  r.code = p.exitCode();
  r.err = QString::fromUtf8(p.readAllStandardError());
  for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
    if (!l.isEmpty()) r.lines << QString::fromUtf8(l);
  QFile f(out);
  if (!f.open(QIODevice::ReadOnly)) return r;
  const QByteArray b = f.readAll();
  // 44 bytes is the size of a plain PCM wave header, the only layout read here, and the fixed
  // offsets below rely on it.
  if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 8) != "WAVEfmt ") return r;
  // Reads two bytes, low one first. The casts to uint8_t matter because char may be signed, and a
  // byte such as 0xAC would otherwise spread its sign over the upper bits.
  const auto u16 = [&b](int at) {
    return static_cast<int>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
  };
  r.channels = u16(22);
  r.rate = u16(24) | u16(26) << 16;
  // Only 16-bit samples with the data chunk straight after the format chunk are taken. For other
  // files the samples stay empty, while channels and rate are already set.
  if (u16(34) != 16 || b.mid(36, 4) != "data") return r;
  // Moves on by one whole frame to stay on the left channel: in stereo the reads are at 44, 48, 52
  // and so on. The cast to int16_t restores the sign, so 65535 becomes -1.
  for (int at = 44; at + 4 <= b.size(); at += 2 * r.channels)
    r.left.push_back(static_cast<float>(static_cast<int16_t>(u16(at))) / 32768.0f);
  return r;
}

// Seconds from the first to the last sample above the threshold, within [from, to).
double sounding(const Rendering& r, double from, double to, float above = 0.003f) {
  // Silence between the two ends counts as sounding. With samples 100 and 540 the first and last
  // above the threshold, the result is 441 samples, or 0.01 s at 44100 Hz.
  int first = -1, last = -1;
  // The end is cut to the samples present. A window that begins past the end of the rendering
  // leaves the loop empty and gives 0.
  const int a = static_cast<int>(from * r.rate), b = std::min<int>(static_cast<int>(to * r.rate), r.left.size());
  for (int i = a; i < b; ++i) {
    if (std::fabs(r.left[static_cast<size_t>(i)]) > above) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return first < 0 ? 0.0 : static_cast<double>(last - first + 1) / r.rate;
}

// Takes the first word of each line, passing over blank lines and those that begin with #. An
// unreadable file gives an empty list, which the count check in the test catches.
QStringList effect_names() {
  QFile f(QStringLiteral(ZBK_SOURCE_DIR "/tools/sounds/effects.txt"));
  QStringList names;
  if (!f.open(QIODevice::ReadOnly)) return names;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QString l = QString::fromUtf8(line).trimmed();
    if (!l.isEmpty() && !l.startsWith('#')) names << l.section(' ', 0, 0);
  }
  return names;
}

// The prefix table, written out again here so the tool's output is checked against it.
QString expected_bus(const QString& name) {
  // The first matching prefix wins, so capture_whoosh must stand before capture: after it, the
  // whoosh would be expected on Impact instead of Pieces.
  static const std::pair<const char*, const char*> rules[] = {
      {"step", "Pieces"},  {"move", "Pieces"},    {"piece", "Pieces"},  {"capture_whoosh", "Pieces"},
      {"dice", "Dice"},    {"ui", "UI"},          {"denied", "UI"},     {"your_turn", "UI"},
      {"turn", "UI"},      {"capture", "Impact"}, {"prison", "Impact"}, {"boom", "Impact"},
      {"smash", "Impact"}, {"block", "Impact"},
  };
  for (const auto& [prefix, bus] : rules)
    if (name.startsWith(QLatin1String(prefix))) return bus;
  return "Effects";
}

TEST(SoundTool, RendersADiceThrowThatIsNotSilent) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  const Rendering r = run({"--play=dice_throw"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.lines, QStringList{"play dice_throw bus=Dice voice=0"});
  EXPECT_EQ(r.channels, 2);
  EXPECT_EQ(r.rate, 44100);
  EXPECT_GT(sounding(r, 0, 2), 0.2);
  EXPECT_LT(r.left.size(), 44100u) << "stops shortly after the last voice without --seconds";
}

TEST(SoundTool, EverySoundPlaysOnItsPrefixBus) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  const QStringList names = effect_names();
  // Pins the number of effects, so the list and this figure have to change together.
  ASSERT_EQ(names.size(), 65);
  QStringList args;
  // Each effect gets a slot of 1.6 s at normal pitch: the first starts at 0, the second at 1.6 and
  // the last at 102.4. The loop below measures each one in its own slot.
  for (int i = 0; i < names.size(); ++i) args << QString("--play=%1:1.0:%2").arg(names[i]).arg(i * 1.6);
  const Rendering r = run(args);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  ASSERT_EQ(r.lines.size(), names.size());
  static const QRegularExpression line("^play (\\w+) bus=(\\w+) voice=(\\d+)$");
  for (int i = 0; i < names.size(); ++i) {
    const auto m = line.match(r.lines[i]);
    ASSERT_TRUE(m.hasMatch()) << r.lines[i].toStdString();
    EXPECT_EQ(m.captured(1), names[i]);
    EXPECT_EQ(m.captured(2), expected_bus(names[i])) << names[i].toStdString();
    EXPECT_GT(sounding(r, i * 1.6, i * 1.6 + 1.6), 0.01) << names[i].toStdString() << " is silent";
  }
}

TEST(SoundTool, PitchTwoLastsHalfAsLong) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  const Rendering r = run({"--play=step_01", "--play=step_01:2.0:1", "--seconds=2"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Two seconds at 44100 frames each: with --seconds the length is exact and does not depend on
  // when the voices end.
  EXPECT_EQ(r.left.size(), 88200u);
  // Above the level of the reverb's tail, which does not follow the pitch.
  const double normal = sounding(r, 0, 1, 0.05f), fast = sounding(r, 1, 2, 0.05f);
  // Keeps the division below meaningful: with hardly any sound at normal pitch, the ratio would
  // say nothing.
  ASSERT_GT(normal, 0.02);
  EXPECT_NEAR(fast / normal, 0.5, 0.08);
}

TEST(SoundTool, SettingsApplyBeforePlaying) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  const Rendering off = run({"--set=sfx=false", "--play=dice_throw", "--seconds=1"});
  ASSERT_EQ(off.code, 0) << off.err.toStdString();
  // The play is still reported when effects are switched off, but with no voice given to it.
  EXPECT_EQ(off.lines, QStringList{"play dice_throw bus=Dice voice=none"});
  // A threshold of 0 counts any sample other than zero, so this asks for complete silence and not
  // just a low level.
  EXPECT_EQ(sounding(off, 0, 1, 0.0f), 0.0);

  const Rendering full = run({"--play=boom", "--seconds=1"});
  // The same effect is rendered at full and at half volume and the peaks are compared, so the
  // check does not depend on how loud the effect itself is.
  const Rendering half = run({"--set=master_volume=0.5", "--play=boom", "--seconds=1"});
  float pf = 0, ph = 0;
  for (float s : full.left) pf = std::max(pf, std::fabs(s));
  for (float s : half.left) ph = std::max(ph, std::fabs(s));
  ASSERT_GT(pf, 0.05f);
  EXPECT_NEAR(ph / pf, 0.5, 0.02);
}

TEST(SoundTool, RefusesBadOptions) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  // In turn: an unknown option, a pitch that is not a number, a negative length and a setting
  // without a value.
  for (const QStringList& args : {QStringList{"--loud"}, QStringList{"--play=step_01:fast"},
                                  QStringList{"--seconds=-1"}, QStringList{"--set=novalue"}}) {
    const Rendering r = run(args);
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("Usage: zbk_sound")) << args.join(' ').toStdString();
  }
  // Help is a successful run: exit code 0 with the text on standard output, whereas a refusal
  // gives 2 and writes the usage to standard error.
  QProcess p;
  p.start(tool(), {"--help"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(p.readAllStandardOutput().contains("--play=NAME[:PITCH[:START]]"));
}

// Picks out the lines of one kind in their printed order, since a run may print several kinds,
// such as an event and its vibration.
QStringList starting(const Rendering& r, const QString& prefix) {
  QStringList out;
  for (const QString& l : r.lines)
    if (l.startsWith(prefix)) out << l;
  return out;
}

TEST(SoundTool, FiresAFeedbackEvent) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  const Rendering r = run({"--event=DICE_THROWN"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(starting(r, "event "), QStringList{"event DICE_THROWN"});
  // The theme vibrates a throw LIGHT: one 15 ms pulse at 0.3, at once.
  EXPECT_EQ(starting(r, "vibrate "), QStringList{"vibrate at=0 ms=15 amp=0.3"});
  EXPECT_GT(sounding(r, 0, 1), 0.2);

  // An unknown event name is not a bad option: the run ends normally and stays completely silent.
  const Rendering unknown = run({"--event=NOT_AN_EVENT", "--seconds=0.5"});
  ASSERT_EQ(unknown.code, 0) << unknown.err.toStdString();
  EXPECT_EQ(sounding(unknown, 0, 0.5, 0.0f), 0.0);
}

TEST(SoundTool, PrintsTheHopsOfOneMove) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  const Rendering r = run({"--steps=8"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  static const QRegularExpression line(R"(^step (\d) index=([0-5]) pitch=([\d.]+) volume=([\d.]+)$)");
  const QStringList hops = starting(r, "step ");
  ASSERT_EQ(hops.size(), 8);
  QList<int> index;
  for (int i = 0; i < 8; ++i) {
    const auto m = line.match(hops[i]);
    ASSERT_TRUE(m.hasMatch()) << hops[i].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), i);
    index << m.captured(2).toInt();
    const int k = std::min(i, 6);  // the first hop is 0: the rise stops at the seventh
    // The pitch may stray by 0.04 around its rise, while the volume must follow its own closely.
    // For the last hop, i = 7 and k = 6, that is 1.032 to 1.112 for pitch and 1.18 for volume.
    EXPECT_NEAR(m.captured(3).toDouble(), 1.0 + 0.012 * k, 0.0401) << i;
    EXPECT_NEAR(m.captured(4).toDouble(), 1.0 + 0.03 * k, 1e-4) << i;
    // Together with the next check, this makes any three hops in a row use three different
    // indexes.
    if (i >= 1) {
      EXPECT_NE(index[i], index[i - 1]);
    }
    if (i >= 2) {
      EXPECT_NE(index[i], index[i - 2]);
    }
  }
  EXPECT_GT(sounding(r, 0, 1.4), 1.0);
}

TEST(SoundTool, PrintsThePulsesOfAVibration) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  const Rendering r = run({"--haptic=MEDIUM:thunder", "--seconds=0.1"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // The second pulse starts at 93 ms, 40 ms after the first one of 53 ms has ended.
  EXPECT_EQ(r.lines, (QStringList{"vibrate at=0 ms=53 amp=0.72", "vibrate at=93 ms=53 amp=0.72"}));
  // Two requests but one line: the "none" variant prints no pulse at all.
  const Rendering legacy = run({"--haptic=turn", "--haptic=CRUSHED:none", "--seconds=0.1"});
  EXPECT_EQ(legacy.lines, QStringList{"vibrate at=0 ms=15 amp=0.3"});
}

TEST(SoundTool, TheAnnouncerSpeaksOnceWithinItsGap) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  struct Case {
    QStringList args;
    int lines;
  };
  // Calls 3 s apart give one line and calls 9 s apart give two, which places the gap between those
  // times. With the voice switched off, neither call speaks.
  const Case cases[] = {
      {{"--announce=CAPTURE:0", "--announce=CAPTURE:3"}, 1},
      {{"--announce=CAPTURE:0", "--announce=CAPTURE:9"}, 2},
      {{"--set=voice=false", "--announce=CAPTURE:0", "--announce=CAPTURE:9"}, 0},
  };
  static const QRegularExpression line(R"(^announcer CAPTURE line=[123]$)");
  for (const Case& c : cases) {
    const Rendering r = run(c.args);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList said = starting(r, "announcer ");
    ASSERT_EQ(said.size(), c.lines) << c.args.join(' ').toStdString();
    for (const QString& l : said) EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    if (c.lines == 0) {
      EXPECT_EQ(sounding(r, 0, 10, 0.0f), 0.0);
    } else {
      EXPECT_GT(sounding(r, 0, 2), 0.3) << "the line is heard";
      // The window opens just before the second call at 9 s. When only one line is due, it must
      // hold no more than 0.3 s of sound, or lie past the end of the rendering.
      EXPECT_EQ(sounding(r, 8.9, 10) > 0.3, c.lines == 2);
    }
  }
}

TEST(SoundTool, RefusesBadFeedbackOptions) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_sound is not built (no client)";
  // The cases cover empty names, times and counts that are not numbers, a count of zero, a
  // negative time and a haptic with one part too many.
  for (const QStringList& args :
       {QStringList{"--event="}, QStringList{"--event=UI_TAP:soon"}, QStringList{"--steps=0"}, QStringList{"--steps=x"},
        QStringList{"--haptic="}, QStringList{"--announce=CAPTURE:-1"}, QStringList{"--haptic=A:b:c"}}) {
    const Rendering r = run(args);
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
  }
}

}  // namespace
