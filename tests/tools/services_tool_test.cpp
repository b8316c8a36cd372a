// zbk_services runs the client headless as the process entry composes it,
// then closes like a window: one JSON object per line for every signal.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "support/fake_backend.h"
#include "support/server_process.h"

namespace {

// With ZBK_TOOLS_DIR unset the path starts at /services, where normally no file exists, so the
// tests below skip instead of failing.
QString tool() {
  return qEnvironmentVariable("ZBK_TOOLS_DIR") + "/services/zbk_services";
}

// A run on an empty data directory, so the events of a first opening are expected as well. The
// tool's standard output is the evidence for the order of signals, and the files it leaves behind
// are checked against that output.
TEST(ServicesTool, RunsTheServicesThenClosesLikeAWindow) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_services is not built (no client)";
  QTemporaryDir dir;
  QProcess p;
  // The repeat count applies to each tracked name: roll and capture are expected three times each,
  // while match_completed is refused on standard error and adds nothing to the tracked list.
  p.start(tool(), {"--data=" + dir.path(), "--seconds=2.1", "--track=roll", "--track=match_completed",
                   "--track=capture", "--repeat=3"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("unknown or server-only event match_completed"));

  QStringList tracked, signals_seen;
  int frames_samples = 0;
  QString exported;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    // Output that ends in a newline gives an empty last piece, which the parser would report as an
    // error.
    if (line.isEmpty()) continue;
    QJsonParseError err{};
    const QJsonObject o = QJsonDocument::fromJson(line, &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError) << line.toStdString();
    // Service and signal are joined into one key, such as "metrics.exported", so that the checks
    // below can compare a single string.
    const QString sig = o.value("service").toString() + "." + o.value("signal").toString();
    signals_seen << sig;
    if (sig == "analytics.tracked") tracked << o.value("record").toObject().value("event").toString();
    // The comparison counts as 0 or 1, so only samples of kind "frames" raise the total.
    if (sig == "metrics.recorded") frames_samples += o.value("sample").toObject().value("kind") == "frames";
    if (sig == "metrics.exported") exported = o.value("path").toString();
  }
  // The App's home menu reports its opening as the start-up road shows it.
  EXPECT_EQ(tracked, (QStringList{"app_open", "app_first_open", "session_start", "menu_opened", "roll", "roll", "roll",
                                  "capture", "capture", "capture", "session_paused", "session_end"}));
  EXPECT_GE(frames_samples, 1);  // a 2 s window of 60 Hz frames
  EXPECT_TRUE(signals_seen.contains("analytics.outbox_written"));
  // The closing line must come last: a signal printed after it would mean that a service was still
  // at work when the tool declared itself done.
  EXPECT_EQ(signals_seen.last(), "zbk_services.done");
  for (const QString& s : signals_seen) EXPECT_FALSE(s.startsWith("net.")) << "no connection without an address";

  QFile outbox(dir.filePath("analytics/outbox.json"));
  ASSERT_TRUE(outbox.open(QIODevice::ReadOnly));
  // The outbox holds the same twelve events as the tracked list: four at the start, three rolls,
  // three captures and two at the close.
  EXPECT_EQ(QJsonDocument::fromJson(outbox.readAll()).object().value("events").toArray().size(), 12);
  EXPECT_EQ(QDir(dir.filePath("analytics")).entryList({"events_*.jsonl"}, QDir::Files).size(), 1);
  EXPECT_EQ(exported, dir.filePath("client_metrics.json"));
  QFile metrics(exported);
  ASSERT_TRUE(metrics.open(QIODevice::ReadOnly));
  // Pins the indented layout of the export: an array, its first object two spaces in, and that
  // object's first key four spaces in.
  EXPECT_TRUE(metrics.readAll().startsWith("[\n  {\n    \""));
}

// The catalogue and the equipped items are put on disk before the tool starts. One equipped asset
// arrives intact and must be stored, the other arrives altered and must be reported as failed, and
// neither outcome may hinder the other.
TEST(ServicesTool, ContentDownloadsTheEquippedItemsFromTheGivenBackEnd) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_services is not built (no client)";
  zbk::test::FakeBackend backend;
  ASSERT_TRUE(backend.listening());
  // The piece's art is a real picture (one red pixel): the launch screen's warm-up decodes it.
  const QByteArray png = QByteArray::fromHex(
      "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8cfc0f01f00050001ff"
      "89993d1d0000000049454e44ae426082");
  // The returned string is used as the asset's id, as its name under /cdn/ and later as the name
  // of the stored file.
  const QString good = backend.add_file(png);
  // The text is eight bytes long, the size the catalogue declares for it below, while the mode
  // makes the delivered body differ from what was registered.
  const QString bad = backend.add_file("dice art", zbk::test::FakeBackend::CdnMode::ONE_BYTE_EXTRA);
  // Builds an asset entry as the catalogue holds it. The url is only a path, so the tool has to
  // join it to the address given with --content.
  const auto ref = [](const QString& id, int bytes) {
    return QJsonObject{{"id", id}, {"ext", "png"}, {"url", "/cdn/" + id + ".png"}, {"bytes", bytes}};
  };
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("remote"));
  const auto write = [&](const QString& name, const QJsonObject& o) {
    QFile f(dir.filePath(name));
    // A fatal assertion in a lambda leaves only the lambda: the test is marked as failed but
    // carries on from the call.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(o).toJson());
  };
  write("remote/catalog.json",
        QJsonObject{
            {"policy", "ADMIN_ONLY_V1"},
            {"version", 3},
            {"items",
             QJsonArray{
                 QJsonObject{{"id", "p"}, {"category", "PIECE_SKIN"}, {"assets", QJsonObject{{"main", ref(good, png.size())}}}},
                 QJsonObject{{"id", "d"}, {"category", "DICE_SKIN"}, {"assets", QJsonObject{{"face", ref(bad, 8)}}}},
                 QJsonObject{
                     {"id", "n"}, {"category", "BOARD_SKIN"}, {"assets", QJsonObject{{"main", ref(good, png.size())}}}}}}});
  // Equipped remote items are named as "remote:" and the catalogue id. The board stays on
  // "classic", so item n is in the catalogue without being equipped.
  write("settings.json", QJsonObject{{"skin_piece", "remote:p"}, {"skin_dice", "remote:d"}, {"skin_board", "classic"}});

  QProcess p;
  p.start(tool(), {"--data=" + dir.path(), "--seconds=3", "--content=" + backend.url()});
  // The stand-in answers on this thread's loop while the tool runs.
  QEventLoop loop;
  // waitForFinished would block this thread and leave the tool's requests unanswered, so the wait
  // is an event loop that ends with the process.
  QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
  // Bounds the wait at two minutes. The loop ends the same way in both cases, so the state check
  // after it tells a finished process from one still running.
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  // A process that is already over has no finished signal left to send, and entering the loop
  // would then wait for the timer.
  if (p.state() != QProcess::NotRunning) loop.exec();
  ASSERT_EQ(p.state(), QProcess::NotRunning);
  EXPECT_EQ(p.exitCode(), 0);

  // Each asset's outcome, in whichever order the two transfers end.
  QStringList events;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    // Empty or unreadable lines become an empty object here, whose event matches nothing, so they
    // need no check of their own.
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // The warm-up's levels of detail ("<key>|lod128") are announced too; the downloads are what counts here.
    if (o.value("event").toString().startsWith("asset_") && !o.value("key").toString().contains('|'))
      events << o.value("event").toString() + " " + o.value("key").toString() + " " + o.value("reason").toString();
  }
  // Sorted, asset_failed comes before asset_ready whichever transfer ended first. The ready entry
  // ends in a space because its reason is empty.
  events.sort();
  EXPECT_EQ(events, (QStringList{"asset_failed " + bad + " hash incorreto", "asset_ready " + good + " "}))
      << events.join(" | ").toStdString();
  // Items p and n both point at this file, and it must still be fetched just once.
  EXPECT_EQ(backend.count("/cdn/" + good + ".png"), 1);
  QFile settings(dir.filePath("settings.json"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  // The address given on the command line must have been written to the settings, beside the
  // values the test put there.
  EXPECT_EQ(QJsonDocument::fromJson(settings.readAll()).object().value("content_url").toString(), backend.url());
  EXPECT_TRUE(QFile::exists(dir.filePath("remote/assets/" + good + ".png")));
}

// Here the content comes from the back end's bootstrap reply instead of a catalogue on disk: a
// configuration, a catalogue without items and one design asset, which is therefore the only
// expected download.
TEST(ServicesTool, ContentSyncsTheBootstrapOfTheGivenBackEnd) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_services is not built (no client)";
  zbk::test::FakeBackend backend;
  ASSERT_TRUE(backend.listening());
  // Eight bytes, matching the size that the bootstrap declares for this asset.
  const QString art = backend.add_file("menu art");
  // The hash is taken over the exact text of the values, so the same string must go into the reply
  // and into the digest. Building the JSON a second time could change its spacing and with it the
  // hash.
  const QString values = QStringLiteral(R"({"ui.chat.bubble_seconds":5})");
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(values.toUtf8(), QCryptographicHash::Sha256).toHex());
  backend.script(
      "/api/client/bootstrap",
      zbk::test::FakeBackend::Reply::json(QJsonObject{
          {"config",
           QJsonObject{{"version", "12"}, {"channel", "production"}, {"values_json", values}, {"hash", hash}}},
          {"catalog",
           QJsonObject{{"version", 7}, {"policy", "ADMIN_ONLY_V1"}, {"source", "s"}, {"items", QJsonArray{}}}},
          {"design_assets",
           QJsonObject{{"menu.background",
                        QJsonObject{{"id", art}, {"ext", "png"}, {"url", "/cdn/" + art + ".png"}, {"bytes", 8}}}}},
      }));
  QTemporaryDir dir;
  {
    // A linked account meets no sign-in gate, under which nothing would apply.
    QFile f(dir.filePath("settings.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed at the end of this block, which writes it out before the tool starts and
    // reads it.
    f.write(QJsonDocument(QJsonObject{{"account_linked", true}}).toJson());
  }
  QProcess p;
  // Content applies only after the launch screen (at least 3 s) has gone.
  p.start(tool(), {"--data=" + dir.path(), "--seconds=8", "--content=" + backend.url()});
  QEventLoop loop;
  QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  if (p.state() != QProcess::NotRunning) loop.exec();
  ASSERT_EQ(p.state(), QProcess::NotRunning);
  EXPECT_EQ(p.exitCode(), 0);

  QStringList events;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    const QString e = o.value("event").toString();
    // The configuration's version is a string and the catalogue's is a number, hence the different
    // conversions: toString() on a JSON number would give an empty string.
    if (e == "config_applied") events << e + " " + o.value("version").toString();
    if (e == "catalog_applied") events << e + " " + QString::number(o.value("version").toInt());
    if (e == "content_applied") events << e;
  }
  // After the packaged catalogue (if any) at start: the bootstrap, applied behind the one veil.
  ASSERT_GE(events.size(), 3);
  // Only the last three entries are compared, so a catalogue applied earlier may stand before
  // them. With four events, the comparison begins at the second.
  EXPECT_EQ(events.mid(events.size() - 3), (QStringList{"config_applied 12", "catalog_applied 7", "content_applied"}));
  // Counted over the whole run, so a second application of the content, before or after the
  // expected one, fails here.
  EXPECT_EQ(events.count("content_applied"), 1);
  EXPECT_GE(backend.count("/api/client/bootstrap"), 1);
  EXPECT_EQ(backend.count("/cdn/" + art + ".png"), 1);
}

// Runs the tool to its end; its standard output and error.
std::pair<QByteArray, QByteArray> run_tool(const QStringList& args) {
  QProcess p;
  p.start(tool(), args);
  QEventLoop loop;
  QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  if (p.state() != QProcess::NotRunning) loop.exec();
  // These checks are not fatal ones because the ASSERT macros return without a value and cannot be
  // used in a function that returns a pair.
  EXPECT_EQ(p.state(), QProcess::NotRunning);
  EXPECT_EQ(p.exitCode(), 0);
  return {p.readAllStandardOutput(), p.readAllStandardError()};
}

// A file that cannot be opened reads as an empty string, so a caller must also check for some
// expected content before it relies on a text being absent.
QString read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The data directory is prepared as if an earlier run had stopped halfway. The new run must offer
// the update, send the earlier log and write a log of its own.
TEST(ServicesTool, ContentRunChecksForAnUpdateAndUploadsThePreviousRun) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_services is not built (no client)";
  zbk::test::FakeBackend backend;
  ASSERT_TRUE(backend.listening());
  backend.script("/api/client/app", zbk::test::FakeBackend::Reply::json(
                                        QJsonObject{{"available", true}, {"version", "99.0.0"}, {"bytes", 1000}}));
  backend.script("/api/client/diag", zbk::test::FakeBackend::Reply::json(QJsonObject{{"ok", true}}));
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("logs"));
  // The log names begin with a date, so this one sorts before the log of the current run, which
  // the checks on first() and last() below depend on.
  const QString earlier = "20000101-000000-000.log";
  {
    QFile f(dir.filePath("logs/" + earlier));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The log has a start marker but no ZBK_CLEAN_EXIT line, which is what a run that closes
    // properly leaves in its log.
    f.write("ZBK_SESSION_START v0.0.1 x\nNET open ws://127.0.0.1:1\n");  // it never ended
  }
  const auto [out, err] = run_tool({"--data=" + dir.path(), "--seconds=7", "--content=" + backend.url()});

  QStringList offered;
  for (const QByteArray& line : out.split('\n')) {
    if (line.isEmpty()) continue;
    QJsonParseError perr{};
    const QJsonObject o = QJsonDocument::fromJson(line, &perr).object();
    ASSERT_EQ(perr.error, QJsonParseError::NoError) << "standard output holds JSON lines only: " << line.toStdString();
    if (o.value("event") == "update_available") offered << o.value("version").toString();
  }
  // Exactly one offer is expected, even if the address is asked more than once.
  EXPECT_EQ(offered, QStringList{"99.0.0"});
  EXPECT_GE(backend.count("/api/client/app"), 1);
  // The earlier run is judged a crash and sent once; the receipt is kept.
  ASSERT_EQ(backend.count("/api/client/diag"), 1);
  // front() is valid because the assertion above has established that there is exactly one
  // request.
  const QJsonObject body = QJsonDocument::fromJson(backend.requests_to("/api/client/diag").front().body).object();
  EXPECT_EQ(body.value("kind").toString(), "crash");
  EXPECT_TRUE(body.value("log").toString().startsWith("ZBK_SESSION_START v0.0.1"));
  // The receipt is the name of the log that was sent, on a line of its own.
  EXPECT_EQ(read_all(dir.filePath("diag_sent.txt")), earlier + "\n");
  // This run's log file holds its markers, beside the earlier one.
  const QStringList logs = QDir(dir.filePath("logs")).entryList({"*.log"}, QDir::Files, QDir::Name);
  ASSERT_EQ(logs.size(), 2);
  EXPECT_EQ(logs.first(), earlier);
  const QString current = read_all(dir.filePath("logs/" + logs.last()));
  EXPECT_TRUE(current.startsWith("ZBK_SESSION_START v")) << current.left(200).toStdString();
  // The leading newline requires the marker to stand at the start of a line, not somewhere within
  // another message.
  EXPECT_TRUE(current.contains("\nZBK_MEM ram="));
  EXPECT_TRUE(current.contains("\nZBK_CLEAN_EXIT\n"));
  // The same marker goes to standard error, since standard output is reserved for JSON lines.
  EXPECT_TRUE(QString::fromUtf8(err).contains("ZBK_SESSION_START v"));
}

// Needs a real game server, because the token to look for is the one that server issues. The test
// reads it from the settings and then searches the log and standard error for it.
TEST(ServicesTool, ALogOfARunConnectedToTheServerCarriesNoToken) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_services is not built (no client)";
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no game server in this build";
  // Declared before the server, so it is destroyed after it and the directory outlives the server
  // object that uses it.
  QTemporaryDir server_dir;
  zbk::test::ServerProcess server;
  ASSERT_TRUE(server.start(server_dir.path()));
  QTemporaryDir dir;
  const auto [out, err] = run_tool({"--data=" + dir.path(), "--seconds=4", "--server=" + server.url()});
  // The connection signed in: the server's token is in the settings.
  const QJsonObject settings = QJsonDocument::fromJson(read_all(dir.filePath("settings.json")).toUtf8()).object();
  QStringList tokens;
  // Tokens are found by the ending of their key. Short values are left out: an empty one would be
  // found in any text, and one of a few characters could turn up by chance.
  for (auto it = settings.begin(); it != settings.end(); ++it)
    if (it.key().endsWith("token") && it.value().isString() && it.value().toString().size() >= 8)
      tokens << it.value().toString();
  // Without a token the loop below would check nothing and the test would pass without proof.
  ASSERT_FALSE(tokens.isEmpty()) << "the run did not sign in: " << err.left(2000).toStdString();
  const QStringList logs = QDir(dir.filePath("logs")).entryList({"*.log"}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  const QString log = read_all(dir.filePath("logs/" + logs.first()));
  // This also shows that the log was really read, since an empty text would pass the token checks.
  EXPECT_TRUE(log.contains("NET ")) << log.left(2000).toStdString();
  for (const QString& token : tokens) {
    EXPECT_FALSE(log.contains(token)) << "the log carries the session token";
    EXPECT_FALSE(QString::fromUtf8(err).contains(token));
  }
}

TEST(ServicesTool, TheConnectionTestReportsEachAddressAsALine) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_services is not built (no client)";
  // The stand-in answers the content check, and refuses the WebSocket handshake.
  zbk::test::FakeBackend backend;
  ASSERT_TRUE(backend.listening());
  backend.script("/api/client/app", zbk::test::FakeBackend::Reply::json(QJsonObject{{"version", "1.0.0"}}));
  const QString host = QString("127.0.0.1:%1").arg(backend.port());
  QTemporaryDir dir;
  QProcess p;
  p.start(tool(), {"--data=" + dir.path(), "--seconds=4", "--content=" + backend.url(), "--server=ws://" + host + "/ws",
                   "--connection-test"});
  while (p.state() != QProcess::NotRunning) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // An address that fails the test is a result to report, not a failure of the tool, so the exit
  // code is still 0.
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QList<QJsonObject> lines;
  bool analytics_on = false;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.value("event") == "line") lines << o;
    analytics_on = analytics_on || o.value("signal") == "tracked";
  }
  // One line for the configured server, one for the content address and one for the game address,
  // in that order.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].value("text"), "Servidor configurado: ws://" + host + "/ws");
  EXPECT_TRUE(lines[1].value("text").toString().startsWith("Conteúdo (HTTPS " + host + "): OK "));
  EXPECT_TRUE(lines[1].value("ok").toBool());
  EXPECT_TRUE(lines[2].value("text").toString().startsWith("Jogo " + host + ": "))
      << lines[2].value("text").toString().toStdString();
  EXPECT_FALSE(lines[2].value("ok").toBool());
  EXPECT_TRUE(analytics_on);  // "--server=URL" is not the dedicated server's switch
}

// The option name is one the other runs use; it is the value that cannot be read as a number. The
// refusal must show as exit code 2, apart from the 0 of a normal run.
TEST(ServicesTool, RefusesAnUnknownOption) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_services is not built (no client)";
  QProcess p;
  p.start(tool(), {"--seconds=abc"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 2);
}

}  // namespace
