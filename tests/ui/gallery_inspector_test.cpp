// The gallery's inspector scene end to end: commands given with --cmd are
// answered in order, and --posted holds every message as the admin page
// would receive it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The path is joined at compile time from adjacent string literals, so ZBK_BINARY_DIR must expand
// to a quoted string.
QString gallery_bin() {
  return QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery");
}

class GalleryInspector : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so a missing binary gives this one
  // message instead of a failed process start.
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }

  // Runs the scene with the commands; the posted messages in order.
  QList<QJsonObject> run(const QStringList& commands, bool preview = true) {
    QStringList args{"--scene=inspector", "--out=" + dir.filePath("shot.png"), "--posted=" + dir.filePath("p.jsonl")};
    if (preview) args << "--preview";
    for (const QString& c : commands) args << "--cmd=" + c;
    QProcess p;
    p.start(gallery_bin(), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QList<QJsonObject> out;
    QFile f(dir.filePath("p.jsonl"));
    // An absent file and an empty one both come back as an empty list; callers that need messages
    // must check the size before indexing.
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      // Splitting text that ends in a newline leaves an empty last piece; kept, it would add an
      // empty object and turn four messages into five.
      if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
    }
    return out;
  }
  // Gives a null string when no element has the id, which fails a comparison with a real label.
  static QString label_of(const QJsonObject& inventory, const QString& id) {
    for (const QJsonValue& e : inventory.value("elements").toArray()) {
      if (e.toObject().value("id").toString() == id) return e.toObject().value("label").toString();
    }
    return QString();
  }
  // GoogleTest builds a new fixture for each test, so no test reads another's p.jsonl.
  QTemporaryDir dir;
};

TEST_F(GalleryInspector, PicksAtTheOverlapCycleAndACaptureIsAnswered) {
  // The two lower buttons overlap around (0.43, 0.42) of the screen.
  const QString at = R"("x":0.43,"y":0.42)";
  // Both picks use the same point: the plain one selects "Cima", and the one with cycle moves on
  // to "Baixo" beneath the same spot.
  const QList<QJsonObject> posted =
      run({"{\"cmd\":\"design_pick\"," + at + "}", "{\"cmd\":\"design_pick\"," + at + ",\"cycle\":true}",
           R"({"cmd":"element_preview","request":"q","part":"buttons","element":"icons"})",
           R"({"cmd":"design_pause","paused":true})"});
  ASSERT_EQ(posted.size(), 4);
  EXPECT_EQ(posted[0].value("type").toString(), "zbk-inspector");
  EXPECT_EQ(label_of(posted[0], posted[0].value("selected").toString()), "Botao · Cima");
  EXPECT_EQ(label_of(posted[1], posted[1].value("selected").toString()), "Botao · Baixo");
  EXPECT_EQ(posted[2].value("type").toString(), "zbk-element-preview");
  EXPECT_EQ(posted[2].value("request").toString(), "q");
  // Counts the characters of the JSON string; the picture itself is not decoded.
  EXPECT_GT(posted[2].value("png").toString().size(), 100);
  EXPECT_TRUE(posted[3].value("paused").toBool());
  EXPECT_EQ(posted[3].value("scope").toString(), "inspector/InspectorScreen:0");
}

TEST_F(GalleryInspector, WithoutThePreviewNothingIsPosted) {
  EXPECT_TRUE(run({R"({"cmd":"design_inventory"})"}, false).isEmpty());
}

}  // namespace
