// Every developer tool answers --help on standard output with exit code 0.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

namespace {

TEST(ToolsHelp, EveryToolAnswersHelp) {
  const QString dir = qEnvironmentVariable("ZBK_TOOLS_DIR");
  for (const char* tool : {"gallery/zbk_gallery", "match/zbk_match", "services/zbk_services", "sound/zbk_sound",
                           "selfplay/zbk_selfplay", "load/zbk_load"}) {
    const QString program = dir + "/" + tool;
    if (!QFileInfo::exists(program)) continue;  // a build without the client has no client tools
    QProcess p;
    p.start(program, {"--help"});
    ASSERT_TRUE(p.waitForFinished(60000)) << tool;
    EXPECT_EQ(p.exitCode(), 0) << tool;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QFileInfo(program).fileName())) << tool << ": " << out.toStdString();
  }
}

}  // namespace
