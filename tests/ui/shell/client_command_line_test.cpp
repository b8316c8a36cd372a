// The client's command line as the entry reads it: a table of arguments with
// what each run does, the build check that keeps a release build on the
// public server, and what a run takes into its composition.
#include "ui/shell/client_command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "ui/shell/client_composition.h"

namespace zbk {
namespace {

struct Case {
  QStringList args;
  ClientCommandLine::Outcome outcome;
  QString said;  // a part of the refusal line ("" for a run)
};

TEST(ClientCommandLine, ATableOfArgumentsAndWhatEachRunDoes) {
  using C = ClientCommandLine;
  const std::vector<Case> cases = {
      {{}, C::RUN, ""},
      // Launch links are the App's, whatever their form or case; a six-letter code yields nothing, but runs.
      {{"MESA: ab12c"}, C::RUN, ""},
      {{"--join=AB12CD"}, C::RUN, ""},
      {{"--JOIN=AB12C"}, C::RUN, ""},
      {{"--", "--join=ab12c"}, C::RUN, ""},
      {{"criador=neo7"}, C::RUN, ""},
      {{"--criador=NEO7"}, C::RUN, ""},
      {{"https://zembrik.example/mesa/AB12C"}, C::RUN, ""},
      // Qt's own options, with one dash or two, and the value they take.
      {{"-platform", "offscreen"}, C::RUN, ""},
      {{"--platform", "offscreen", "-reverse"}, C::RUN, ""},
      {{"-qwindowgeometry", "400x800+0+0", "-qmljsdebugger=port:1234"}, C::RUN, ""},
      {{"--", "--phone", "--vfx-preview"}, C::RUN, ""},
      {{"--phone"}, C::RUN, ""},
      {{"--server-url=ws://127.0.0.1:8910/", "--data=./p1"}, C::RUN, ""},
      {{"--server-url=WSS://game.example/ws"}, C::RUN, ""},
      // Refused with one line naming the option.
      {{"--frobnicate"}, C::REFUSED, "\"--frobnicate\""},
      {{"-x"}, C::REFUSED, "\"-x\""},
      {{"--phone", "--", "--phonee"}, C::REFUSED, "\"--phonee\""},
      {{"--servr-url=ws://127.0.0.1:8910"}, C::REFUSED, "\"--servr-url\""},
      {{"--port=8910"}, C::REFUSED, "--port is an argument of the game server"},
      {{"--admin-key-file=k"}, C::REFUSED, "--admin-key-file is an argument of the game server"},
      // Only ws and wss, with a host.
      {{"--server-url=http://127.0.0.1:8910"}, C::REFUSED, "not \"http://127.0.0.1:8910\""},
      {{"--server-url=127.0.0.1:8910"}, C::REFUSED, "ws:// or wss://"},
      {{"--server-url=ws://"}, C::REFUSED, "ws:// or wss://"},
      {{"--server-url="}, C::REFUSED, "ws:// or wss://"},
      {{"--data="}, C::REFUSED, "--data takes a folder"},
      // Help wins over everything else on the line.
      {{"--frobnicate", "--help"}, C::HELP, ""},
      {{"-h"}, C::HELP, ""},
  };
  for (const Case& c : cases) {
    const ClientCommandLine line = ClientCommandLine::parse(c.args);
    const std::string where = c.args.join(' ').toStdString();
    EXPECT_EQ(line.outcome, c.outcome) << where << ": " << line.text.toStdString();
    EXPECT_EQ(line.exit_code(), c.outcome == C::REFUSED ? 2 : 0) << where;
    if (c.outcome == C::REFUSED) {
      EXPECT_TRUE(line.text.contains(c.said)) << where << ": " << line.text.toStdString();
      EXPECT_FALSE(line.text.trimmed().contains('\n')) << where << ": one line";
      EXPECT_TRUE(line.text.startsWith("zembrik: ")) << where;
    }
  }
}

TEST(ClientCommandLine, TheAddressIsNormalisedAsASavedOneIsAndTheSwitchesBecomeUserArguments) {
  // A shell that kept the blanks inside the word gives the trimmed address.
  EXPECT_EQ(ClientCommandLine::parse({"--server-url= ws://127.0.0.1:8910/ "}).server_url, "ws://127.0.0.1:8910");
  EXPECT_EQ(ClientCommandLine::parse({"--server-url=wss://h.example/ws/"}).server_url, "wss://h.example/ws");
  EXPECT_EQ(ClientCommandLine::parse({"--server-url=ws://a:1//"}).server_url, "ws://a:1/") << "one slash only";
  EXPECT_EQ(ClientCommandLine::parse({"--server-url=ws://a:1", "--server-url=ws://b:2"}).server_url, "ws://b:2")
      << "the last one wins";
  const ClientCommandLine line =
      ClientCommandLine::parse({"--phone", "MESA:AB12C", "--", "--vfx-preview", "criador=neo7"});
  EXPECT_EQ(line.outcome, ClientCommandLine::RUN);
  EXPECT_EQ(line.user_args, QStringList({"--phone", "--vfx-preview", "criador=neo7"}));
}

TEST(ClientCommandLine, OnlyADevelopmentBuildKeepsTheDevelopmentArguments) {
  const QStringList args = {"--server-url=ws://127.0.0.1:8910/", "--data=/tmp/p1"};
  {
    ClientCommandLine line = ClientCommandLine::parse(args);
    line.check_build(BuildInfo::release());
    EXPECT_EQ(line.outcome, ClientCommandLine::REFUSED);
    EXPECT_EQ(line.exit_code(), 2);
    EXPECT_TRUE(line.text.contains("--server-url needs a development build")) << line.text.toStdString();
    EXPECT_TRUE(line.text.contains("ZBK_BUILD_KIND=development"));
    EXPECT_TRUE(line.server_url.isEmpty()) << "nothing of it is kept";
  }
  {
    ClientCommandLine line = ClientCommandLine::parse({"--data=/tmp/p1"});
    BuildInfo instrumented;
    instrumented.instrumented = true;
    line.check_build(instrumented);
    EXPECT_EQ(line.outcome, ClientCommandLine::REFUSED);
    EXPECT_TRUE(line.text.contains("--data needs a development build")) << line.text.toStdString();
  }
  {
    // A development build, and a debug build without a display (the development policy's three ways in).
    BuildInfo debug_headless;
    debug_headless.debug_build = true;
    debug_headless.headless = true;
    BuildInfo editor;
    editor.editor = true;
    for (const BuildInfo& b : {BuildInfo::development(), debug_headless, editor}) {
      ClientCommandLine line = ClientCommandLine::parse(args);
      line.check_build(b);
      EXPECT_EQ(line.outcome, ClientCommandLine::RUN) << line.text.toStdString();
      EXPECT_EQ(line.server_url, "ws://127.0.0.1:8910");
    }
  }
  {
    // A debug build with a display is a release one here.
    BuildInfo debug_window;
    debug_window.debug_build = true;
    ClientCommandLine line = ClientCommandLine::parse(args);
    line.check_build(debug_window);
    EXPECT_EQ(line.outcome, ClientCommandLine::REFUSED);
  }
  {
    // Without them every build runs.
    ClientCommandLine line = ClientCommandLine::parse({"MESA:AB12C", "--", "--phone"});
    line.check_build(BuildInfo::release());
    EXPECT_EQ(line.outcome, ClientCommandLine::RUN);
  }
}

TEST(ClientCommandLine, HelpNamesEveryArgument) {
  const QString help = ClientCommandLine::help_text();
  for (const char* arg :
       {"--help", "--server", "--server-url=URL", "--data=DIR", "--phone", "--vfx-preview", "MESA:<code>",
        "--join=<code>", "criador=<code>", "-platform", "ZBK_BUILD_KIND=development"}) {
    EXPECT_TRUE(help.contains(QLatin1String(arg))) << arg;
  }
}

TEST(ClientCommandLine, ARunTakesItsFolderAddressAndUserArgumentsIntoTheComposition) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("player 1/data");
  ClientCommandLine line =
      ClientCommandLine::parse({"--data=" + folder, "--server-url=ws://127.0.0.1:8910/", "--", "--phone"});
  line.check_build(BuildInfo::development());
  ClientCompositionOptions o;
  line.apply_to(o);
  EXPECT_EQ(o.data_folder, QDir(folder).absolutePath());
  EXPECT_TRUE(QDir(folder).exists()) << "made for the run";
  EXPECT_EQ(o.server_url, "ws://127.0.0.1:8910");
  EXPECT_EQ(o.user_args, QStringList({"--phone"}));
  // Without --data the composition keeps the app's standard folder.
  ClientCompositionOptions standard;
  ClientCommandLine::parse({}).apply_to(standard);
  EXPECT_TRUE(standard.data_folder.isEmpty());
  EXPECT_TRUE(standard.server_url.isEmpty());
}

}  // namespace
}  // namespace zbk
