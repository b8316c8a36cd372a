// zbk_match --sound-lab plays its previews headless on the demonstration
// position; the trace shows what each preview staged and the views synced
// back to the demonstration after it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString tool() {
  return qEnvironmentVariable("ZBK_TOOLS_DIR") + "/match/zbk_match";
}

struct LabRun {
  int code = -1;
  QString out;
  std::vector<QJsonObject> trace;
};

LabRun run_lab(const QStringList& extra) {
  QTemporaryDir dir;
  const QString trace = dir.filePath("t.jsonl");
  QProcess p;
  p.start(tool(), QStringList{"--sound-lab", "--data=" + dir.filePath("data"), "--trace=" + trace} + extra);
  EXPECT_TRUE(p.waitForFinished(300000));
  LabRun r{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(), {}};
  QFile f(trace);
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.isEmpty()) r.trace.push_back(QJsonDocument::fromJson(line).object());
  return r;
}

QStringList strings(const QJsonArray& a) {
  QStringList out;
  for (const QJsonValue& v : a) out << v.toString();
  return out;
}

QStringList types(const QJsonObject& o) {
  QStringList out;
  for (const QJsonValue& v : o.value("events").toArray()) out << v.toObject().value("type").toString();
  return out;
}

// The place of a piece in a state dictionary, as [state, progress].
std::pair<int, int> piece_of(const QJsonObject& state, int id) {
  for (const QJsonValue& v : state.value("pieces").toArray()) {
    const QJsonObject p = v.toObject();
    if (p.value("id").toInt() == id) return {p.value("state").toInt(), p.value("progress").toInt()};
  }
  return {-1, -1};
}

// One preview's records: from its "preview" line to the next "preview" line.
struct Preview {
  QString what;
  bool taken = false;
  std::vector<QJsonObject> stages;
  QStringList feels;
  std::vector<QJsonObject> syncs;
  int idles = 0;
};

std::vector<Preview> previews_of(const LabRun& r, QJsonObject* demo) {
  std::vector<Preview> out;
  for (const QJsonObject& o : r.trace) {
    const QString t = o.value("t").toString();
    if (t == "batch" && out.empty()) *demo = o.value("state").toObject();
    if (t == "preview") {
      out.push_back({o.value("what").toString(), true, {}, {}, {}, 0});
      continue;
    }
    if (out.empty()) continue;
    if (t == "ignored") out.back().taken = false;
    if (t == "stage") out.back().stages.push_back(o);
    if (t == "feel") out.back().feels << o.value("name").toString();
    if (t == "sync") out.back().syncs.push_back(o.value("state").toObject());
    if (t == "idle") out.back().idles += 1;
  }
  return out;
}

TEST(SoundLabTool, PreviewsPlayAndTheBoardComesBack) {
  const LabRun r = run_lab({"--preview=move:12", "--preview=event:PIECE_CAPTURED", "--preview=event:STEP_BONUS"});
  ASSERT_EQ(r.code, 0) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("sound lab finished: 3 previews given, 3 taken")) << r.out.toStdString();
  ASSERT_FALSE(r.trace.empty());
  // The first batch: no events, the demonstration position.
  EXPECT_EQ(r.trace.front().value("t").toString(), "batch");
  EXPECT_TRUE(r.trace.front().value("events").toArray().isEmpty());
  QJsonObject demo;
  const std::vector<Preview> p = previews_of(r, &demo);
  EXPECT_EQ(piece_of(demo, 0), std::make_pair(1, 6));   // ACTIVE on T6
  EXPECT_EQ(piece_of(demo, 8), std::make_pair(1, 49));  // ACTIVE on T9
  ASSERT_EQ(p.size(), 3u);

  // The walk: T7 ... T18 with steps and a landing.
  ASSERT_EQ(p[0].stages.size(), 1u);
  const QJsonObject walk = p[0].stages[0].value("events").toArray().at(0).toObject();
  EXPECT_EQ(strings(walk.value("path").toArray()),
            QStringList({"T7", "T8", "T9", "T10", "T11", "T12", "T13", "T14", "T15", "T16", "T17", "T18"}));
  EXPECT_TRUE(p[0].feels.contains("PIECE_STEP"));
  EXPECT_TRUE(p[0].feels.contains("PIECE_LANDED"));

  // The capture of piece 8, ending with it at its base in the staged copy.
  ASSERT_EQ(p[1].stages.size(), 1u);
  EXPECT_EQ(types(p[1].stages[0]), QStringList({"MOVE", "CAPTURE"}));
  EXPECT_EQ(p[1].stages[0].value("events").toArray().at(1).toObject().value("piece").toInt(), 8);
  EXPECT_EQ(piece_of(p[1].stages[0].value("state").toObject(), 8).first, 0);  // OUTSIDE
  EXPECT_TRUE(p[1].feels.contains("PIECE_CAPTURED"));

  // STEP_BONUS only sounds.
  EXPECT_TRUE(p[2].stages.empty());
  EXPECT_EQ(p[2].feels, QStringList({"STEP_BONUS"}));

  // Every preview ends with one idle, the views synced back to the demonstration.
  for (const Preview& x : p) {
    SCOPED_TRACE(x.what.toStdString());
    EXPECT_TRUE(x.taken);
    EXPECT_EQ(x.idles, 1);
    ASSERT_FALSE(x.syncs.empty());
    EXPECT_EQ(x.syncs.back(), demo);
  }
}

TEST(SoundLabTool, TogetherTheSecondPreviewIsIgnored) {
  const LabRun r = run_lab({"--together", "--preview=move:12", "--preview=event:PIECE_CAPTURED"});
  ASSERT_EQ(r.code, 0) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("sound lab finished: 2 previews given, 1 taken")) << r.out.toStdString();
  QJsonObject demo;
  const std::vector<Preview> p = previews_of(r, &demo);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(p[0].taken);
  EXPECT_FALSE(p[1].taken);
  // Only the walk was staged, and it alone ended.
  int stages = 0, idles = 0;
  for (const Preview& x : p) {
    stages += static_cast<int>(x.stages.size());
    idles += x.idles;
  }
  EXPECT_EQ(stages, 1);
  EXPECT_EQ(idles, 1);
  for (const QJsonObject& o : r.trace) {
    if (o.value("t") == "stage") {
      EXPECT_EQ(types(o), QStringList({"MOVE"}));
    }
  }
  ASSERT_FALSE(p[1].syncs.empty());
  EXPECT_EQ(p[1].syncs.back(), demo);
}

}  // namespace
