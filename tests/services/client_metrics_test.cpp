/*
 * Checks the recorder of client timings on a manual clock: which builds record at all, how samples
 * and running actions are limited, and how they are exported. An action is opened, marked through
 * its stages and closed by an ending stage, each step leaving a sample with the time since the
 * touch. Frame times arrive separately through ticks and are summed into windows.
 */
#include "services/client_metrics.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include "core/clock.h"
#include "runtime/scheduler.h"
#include "runtime/window_host.h"

namespace zbk::test {
namespace {

// Has only the instrumented flag set on top of the defaults, so recording here depends on that
// flag alone.
BuildInfo instrumented_release() {
  BuildInfo b;
  b.instrumented = true;
  return b;
}
BuildInfo headless_debug() {
  BuildInfo b;
  b.debug_build = true;
  b.headless = true;
  return b;
}

// The recorders made in one test share the folder, clock and log, so a file written by one is seen
// by the next.
class Metrics : public ::testing::Test {
 protected:
  std::unique_ptr<ClientMetrics> make(const BuildInfo& build) {
    ClientMetricsOptions o;
    o.folder = dir.path();
    o.build = build;
    o.clock = &clock;
    o.scheduler = &scheduler;
    o.log = [this](const QString& l) { logs << l; };
    return std::make_unique<ClientMetrics>(o);
  }
  QStringList kinds(const ClientMetrics& m) const {
    QStringList out;
    for (const QJsonObject& s : m.samples()) out << s.value("kind").toString();
    return out;
  }

  QTemporaryDir dir;
  ManualClock clock;
  rt::Scheduler scheduler;
  QStringList logs;
};

TEST_F(Metrics, OnlyDevelopmentAndInstrumentedBuildsKeepAnything) {
  struct Case {
    const char* name;
    BuildInfo build;
    bool on;
  };
  // The release case has to come first: it checks that no export file exists, and the later cases
  // write one into the same folder.
  for (const Case& c :
       {Case{"release", BuildInfo::release(), false}, Case{"instrumented", instrumented_release(), true},
        Case{"development", BuildInfo::development(), true}, Case{"headless debug", headless_debug(), true}}) {
    auto m = make(c.build);
    EXPECT_EQ(m->enabled(), c.on) << c.name;
    const QString id = m->begin_action("training", "roll");
    m->record("rtt", QJsonObject{{"ms", 12}});
    m->mark(id, "animation_complete");
    m->feedback(id);
    m->frame_drawn();
    // 200 ticks of 0.02 s make 4 s, enough for a frame summary to appear if the build were
    // recording.
    for (int i = 0; i < 200; ++i) m->tick(0.02);
    if (c.on) {
      EXPECT_EQ(id, "1") << c.name;
      EXPECT_FALSE(m->samples().isEmpty()) << c.name;
      EXPECT_FALSE(m->export_local().isEmpty()) << c.name;
    } else {
      EXPECT_EQ(id, "") << c.name;
      EXPECT_TRUE(m->samples().isEmpty()) << c.name;
      EXPECT_EQ(m->export_local(), "") << c.name;
      EXPECT_FALSE(QFile::exists(dir.filePath("client_metrics.json"))) << c.name;
    }
  }
}

TEST_F(Metrics, ASampleIsACopyWithKindAndTimeAndTheRingKeepsTheNewest256) {
  auto m = make(BuildInfo::development());
  clock.advance_ms(5);
  // The caller's own "kind" loses to the name of the sample.
  m->record("rtt", QJsonObject{{"ms", 40}, {"kind", "ignored"}});
  // The clock starts at 1000 ms and moved by 5, which is 1005000 in microseconds.
  EXPECT_EQ(m->samples().first(), (QJsonObject{{"ms", 40}, {"kind", "rtt"}, {"at_us", 1005000}}));
  for (int i = 0; i < 300; ++i) m->record("n", QJsonObject{{"i", i}});
  ASSERT_EQ(m->samples().size(), ClientMetrics::LIMIT);
  // 301 samples were recorded and 256 stay. The 45 dropped are the rtt sample and n from 0 to 43.
  EXPECT_EQ(m->samples().first().value("i").toInt(), 44);
  EXPECT_EQ(m->samples().last().value("i").toInt(), 299);
}

TEST_F(Metrics, AnActionIsTimedUntilAStageEndsIt) {
  for (const char* ending : {"animation_complete", "rejected", "send_failed", "interrupted"}) {
    auto m = make(BuildInfo::development());
    const QString id = m->begin_action("online", "move");
    EXPECT_EQ(m->samples().last(), (QJsonObject{{"kind", "action_touch"},
                                                {"id", id},
                                                {"mode", "online"},
                                                {"action", "move"},
                                                {"at_us", static_cast<qint64>(clock.monotonic_us())}}));
    clock.advance_ms(125);
    m->mark(id, "sent");  // a stage that does not end it
    EXPECT_DOUBLE_EQ(m->samples().last().value("elapsed_ms").toDouble(), 125.0);
    clock.advance_ms(75);
    m->mark(id, ending);
    const QJsonObject last = m->samples().last();
    EXPECT_EQ(last.value("kind").toString(), ending);
    EXPECT_EQ(last.value("mode").toString(), "online");
    EXPECT_EQ(last.value("action").toString(), "move");
    // Counted from the touch, not from the last mark: 125 + 75 = 200.
    EXPECT_DOUBLE_EQ(last.value("elapsed_ms").toDouble(), 200.0);
    const int count = m->samples().size();
    // An ended, an empty and an unknown id are all ignored, so late callbacks may mark without
    // checking first.
    m->mark(id, "animation_complete");  // ended: nothing more
    m->mark("", "animation_complete");
    m->mark("nope", "animation_complete");
    EXPECT_EQ(m->samples().size(), count) << ending;
    EXPECT_TRUE(m->active_actions().isEmpty());
  }
}

TEST_F(Metrics, AThirtyThirdActionDropsTheOldest) {
  auto m = make(BuildInfo::development());
  QStringList ids;
  for (int i = 0; i < 33; ++i) ids << m->begin_action("training", "roll");
  EXPECT_EQ(m->active_actions().size(), ClientMetrics::ACTION_LIMIT);
  EXPECT_FALSE(m->active_actions().contains(ids.first()));
  const int count = m->samples().size();
  // The dropped action leaves no sample when marked, while the second oldest is still timed.
  // Exactly one was pushed out.
  m->mark(ids.first(), "animation_complete");
  EXPECT_EQ(m->samples().size(), count);
  m->mark(ids.at(1), "animation_complete");
  EXPECT_EQ(m->samples().size(), count + 1);
}

TEST_F(Metrics, FeedbackMarksTheNextDrawnFrameOnceAndNeverWithoutADisplay) {
  for (const bool headless : {false, true}) {
    BuildInfo b = BuildInfo::development();
    b.headless = headless;
    auto m = make(b);
    const QString id = m->begin_action("training", "roll");
    m->feedback(id);
    EXPECT_EQ(kinds(*m), (QStringList{"action_touch", "feedback_queued"}));
    clock.advance_ms(30);
    m->frame_drawn();
    // The first drawn frame uses up the queued feedback, so this second one records nothing.
    // Without a display neither does.
    m->frame_drawn();
    if (headless) {
      EXPECT_EQ(kinds(*m), (QStringList{"action_touch", "feedback_queued"}));
    } else {
      EXPECT_EQ(kinds(*m), (QStringList{"action_touch", "feedback_queued", "feedback_frame_submitted"}));
      EXPECT_DOUBLE_EQ(m->samples().last().value("elapsed_ms").toDouble(), 30.0);
    }
  }
}

TEST_F(Metrics, TheWindowHostsDrawnFrameReachesTheMetrics) {
  BuildInfo b = BuildInfo::development();
  // Set by hand because a headless build ignores drawn frames.
  b.headless = false;
  auto m = make(b);
  rt::WindowHost host;
  // Connected before the loop's quit below. Slots run in the order of connection, so the sample is
  // there when the loop ends.
  QObject::connect(&host, &rt::WindowHost::frame_drawn, m.get(), &ClientMetrics::frame_drawn);
  host.resize(64, 64);
  host.show();
  const QString id = m->begin_action("training", "move");
  m->feedback(id);
  QEventLoop loop;
  QObject::connect(&host, &rt::WindowHost::frame_drawn, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a guard, not a deadline the test waits for
  host.frame(0.016);
  loop.exec();
  EXPECT_EQ(kinds(*m).last(), "feedback_frame_submitted");
}

TEST_F(Metrics, FramesAreSummedOverTwoSecondWindowsWithTheProcessTime) {
  auto m = make(BuildInfo::development());
  // Feeds the real frame time and not the processor's own argument, so the summary shows what the
  // frames really took.
  scheduler.add_processor(0, [&](double) { m->tick(scheduler.clock().last_real_dt()); });
  for (int i = 0; i < 19; ++i) scheduler.step(0.1);
  EXPECT_TRUE(m->samples().isEmpty());
  // 19 * 0.1 + 0.2 = 2.1 s over 20 frames, an average of 105 ms with a maximum of 200. The window
  // closes on the frame that passes 2 s and takes that frame in whole.
  scheduler.step(0.2);  // 2.1 s
  ASSERT_EQ(m->samples().size(), 1);
  const QJsonObject s = m->samples().first();
  EXPECT_EQ(s.value("kind").toString(), "frames");
  EXPECT_NEAR(s.value("average_ms").toDouble(), 105.0, 1e-9);
  EXPECT_NEAR(s.value("max_ms").toDouble(), 200.0, 1e-9);
  EXPECT_TRUE(s.value("process_ms").isDouble());
  EXPECT_GE(s.value("process_ms").toDouble(), 0.0);
  for (int i = 0; i < 20; ++i) scheduler.step(0.1);
  EXPECT_EQ(m->samples().size(), 2);  // a fresh window
  EXPECT_GE(scheduler.last_process_ms(), 0.0);
}

TEST_F(Metrics, TheExportIsIndentedByTwoAndTheInstrumentedBuildLogsIt) {
  auto m = make(instrumented_release());
  m->record("rtt", QJsonObject{{"ms", 7}});
  const QString path = m->export_local();
  EXPECT_EQ(path, dir.filePath("client_metrics.json"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // QJsonObject keeps its keys sorted, so at_us comes first whatever the order of insertion and
  // the text can be compared byte for byte.
  EXPECT_EQ(text, QByteArray("[\n  {\n    \"at_us\": 1000000,\n    \"kind\": \"rtt\",\n    \"ms\": 7\n  }\n]"));
  ASSERT_EQ(logs.size(), 1);
  // The log gets the same samples in compact form, as one line behind a fixed prefix that can be
  // searched for.
  EXPECT_EQ(logs.first(), "ZBK_CLIENT_METRICS [{\"at_us\":1000000,\"kind\":\"rtt\",\"ms\":7}]");

  auto dev = make(BuildInfo::development());  // not instrumented: the file only
  logs.clear();
  EXPECT_FALSE(dev->export_local().isEmpty());
  EXPECT_TRUE(logs.isEmpty());

  // A folder that cannot be made (a file stands in its way): "".
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ClientMetricsOptions o;
  // A directory cannot be made below a plain file, which makes the export fail on any platform
  // without touching permissions.
  o.folder = dir.filePath("file/sub");
  o.build = BuildInfo::development();
  o.clock = &clock;
  EXPECT_EQ(ClientMetrics(o).export_local(), "");
}

}  // namespace
}  // namespace zbk::test
