// The game server's command line: a table of arguments with what each run
// does. The values themselves are resolved where they are used (the port and
// data folder by resolve_launch, the back end link by AdminSync).
#include "server/hub/server_command_line.h"

#include <gtest/gtest.h>

namespace zbk::server {
namespace {

TEST(ServerCommandLine, ATableOfArgumentsAndWhatEachRunDoes) {
  using C = ServerCommandLine;
  struct Case {
    QStringList args;
    C::Outcome outcome;
    QString said;
  };
  const std::vector<Case> cases = {
      {{}, C::RUN, ""},
      {{"--server", "--port=8910", "--data=./server-data"}, C::RUN, ""},
      {{"--admin-url=https://admin.example", "--admin-key=k", "--admin-key-file=/run/key"}, C::RUN, ""},
      // A port that is not above 0 does not count (the next source applies): never an error.
      {{"--port=0"}, C::RUN, ""},
      {{"--port=-5", "--port=abc", "--port="}, C::RUN, ""},
      {{"--server", "--", "--port=9001", "--data=/b"}, C::RUN, ""},
      {{"stray-word"}, C::RUN, ""},
      {{"--prot=8910"}, C::REFUSED, "unknown server option \"--prot\""},
      {{"--server", "--", "--verbose"}, C::REFUSED, "\"--verbose\""},
      {{"-v"}, C::REFUSED, "\"-v\""},
      {{"--port", "8910"}, C::REFUSED, "--port takes its value after \"=\""},
      {{"--data"}, C::REFUSED, "--data takes its value after \"=\""},
      {{"--server-url=ws://127.0.0.1:8910"}, C::REFUSED, "\"--server-url\""},
      {{"--prot=1", "--help"}, C::HELP, ""},
      {{"-h"}, C::HELP, ""},
  };
  for (const Case& c : cases) {
    const ServerCommandLine line = ServerCommandLine::check(c.args);
    const std::string where = c.args.join(' ').toStdString();
    EXPECT_EQ(line.outcome, c.outcome) << where << ": " << line.text.toStdString();
    EXPECT_EQ(line.exit_code(), c.outcome == C::REFUSED ? 2 : 0) << where;
    if (c.outcome == C::REFUSED) {
      EXPECT_TRUE(line.text.contains(c.said)) << where << ": " << line.text.toStdString();
      EXPECT_FALSE(line.text.contains('\n')) << where << ": one line";
    }
  }
}

TEST(ServerCommandLine, HelpNamesEveryArgumentAndItsEnvironmentVariable) {
  const QString help = ServerCommandLine::help_text();
  for (const char* arg : {"--help", "--server", "--port=N", "--data=DIR", "--admin-url=URL", "--admin-key=KEY",
                          "--admin-key-file=FILE", "ZBK_GAME_PORT", "ZBK_GAME_DATA", "ZBK_ADMIN_URL", "ZBK_ADMIN_KEY",
                          "ZBK_ADMIN_KEY_FILE", "server_config.json"}) {
    EXPECT_TRUE(help.contains(QLatin1String(arg))) << arg;
  }
}

}  // namespace
}  // namespace zbk::server
