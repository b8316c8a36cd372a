#pragma once
// The game server's command line checked before it starts: --help, the
// arguments it takes (port, data folder, the web back end link) and a refusal
// of anything else that looks like an option, so a mistyped argument never
// leaves a server running on values it did not mean. The values themselves
// are read where they are used (resolve_launch, AdminSync::setup).
#include <QString>
#include <QStringList>

namespace zbk::server {

struct ServerCommandLine {
  enum Outcome { RUN, HELP, REFUSED };
  Outcome outcome = RUN;
  QString text;  // the help (standard output) or the one refusal line (standard error)

  int exit_code() const { return outcome == REFUSED ? 2 : 0; }

  // `args` without the program's name; those after "--" count as well.
  static ServerCommandLine check(const QStringList& args);
  static QString help_text();
};

}  // namespace zbk::server
