// The build kind chosen at configure time: each kind of ZBK_BUILD_KIND (and
// the older ZBK_INSTRUMENTED=ON) gives the one definition BuildInfo::detect
// reads, on the one source that reads it, and nothing else; an unknown kind
// stops the configure.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Configured {
  int code = -1;
  QString output;
  QStringList build_info;  // the kind definitions on BuildInfo's source
  QStringList elsewhere;   // the kind definitions on any other source
};

Configured configure(const QStringList& options) {
  Configured c;
  QTemporaryDir dir;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStandardPaths::findExecutable("cmake"), QStringList{"-S", ZBK_SOURCE_DIR, "-B", dir.path(), "-G", "Ninja",
                                                               "-DZBK_BUILD_TESTS=OFF", "-DZBK_BUILD_BENCH=OFF"} +
                                                       options);
  if (!p.waitForFinished(120000)) return c;
  c.code = p.exitCode();
  c.output = QString::fromUtf8(p.readAll());
  QFile f(dir.filePath("compile_commands.json"));
  if (!f.open(QIODevice::ReadOnly)) return c;
  for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
    const QJsonObject e = v.toObject();
    QStringList defs;
    for (const QString& w : e.value("command").toString().split(' ', Qt::SkipEmptyParts))
      if (w.startsWith("-DZBK_DEVELOPMENT_BUILD") || w.startsWith("-DZBK_INSTRUMENTED")) defs << w;
    defs.removeDuplicates();
    if (e.value("file").toString().endsWith("src/services/build_info.cpp")) {
      c.build_info = defs;
    } else {
      c.elsewhere += defs;
    }
  }
  return c;
}

TEST(BuildKind, EachKindGivesTheDefinitionBuildInfoReads) {
  if (QStandardPaths::findExecutable("cmake").isEmpty()) GTEST_SKIP() << "no cmake";
  struct Case {
    QStringList options;
    QString kind;
    QStringList definitions;
  };
  const Case cases[] = {
      {{}, "release", {}},
      {{"-DZBK_BUILD_KIND=development"}, "development", {"-DZBK_DEVELOPMENT_BUILD=1"}},
      {{"-DZBK_BUILD_KIND=instrumented"}, "instrumented", {"-DZBK_INSTRUMENTED=1"}},
      {{"-DZBK_INSTRUMENTED=ON"}, "instrumented", {"-DZBK_INSTRUMENTED=1"}},
  };
  for (const Case& c : cases) {
    const Configured r = configure(c.options);
    const std::string where = c.options.join(' ').toStdString();
    ASSERT_EQ(r.code, 0) << where << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("Zembrik build kind: " + c.kind)) << where << r.output.toStdString();
    EXPECT_EQ(r.build_info, c.definitions) << where;
    if (!c.options.contains("-DZBK_INSTRUMENTED=ON")) {
      // Switching kinds recompiles one file: every other command line stays as it was.
      EXPECT_TRUE(r.elsewhere.isEmpty()) << where << ": " << r.elsewhere.join(' ').toStdString();
    }
  }
}

TEST(BuildKind, AnUnknownKindAndTwoKindsAtOnceStopTheConfigure) {
  if (QStandardPaths::findExecutable("cmake").isEmpty()) GTEST_SKIP() << "no cmake";
  const Configured bogus = configure({"-DZBK_BUILD_KIND=debug"});
  EXPECT_NE(bogus.code, 0);
  EXPECT_TRUE(bogus.output.contains("ZBK_BUILD_KIND is release, instrumented or development"))
      << bogus.output.toStdString();
  const Configured both = configure({"-DZBK_BUILD_KIND=development", "-DZBK_INSTRUMENTED=ON"});
  EXPECT_NE(both.code, 0);
  EXPECT_TRUE(both.output.contains("-DZBK_INSTRUMENTED=OFF")) << both.output.toStdString();
}

}  // namespace
