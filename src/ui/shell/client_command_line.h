#pragma once
// The client's command line, read before any Qt application object exists:
// --help, the arguments of a development run (this run's game-server address
// and data folder), the shell's own switches and the launch links. Anything
// else that looks like an option is refused with one line, so a typing error
// never starts a client that silently ignores it. Qt's own options and the
// launch-link forms pass untouched: Qt and the App read them later.
#include <QString>
#include <QStringList>

#include "services/build_info.h"

namespace zbk {

struct ClientCompositionOptions;

struct ClientCommandLine {
  // What the entry does with it: run, or print `text` and exit with `exit_code`.
  enum Outcome { RUN, HELP, REFUSED };
  Outcome outcome = RUN;
  QString text;  // the help (standard output) or the one refusal line (standard error)

  QString server_url;   // --server-url=, normalised; empty when not given
  QString data_folder;  // --data=; empty when not given
  // The user arguments the App reads ("--phone", "--vfx-preview", links):
  // those after "--", with the shell's switches given before it added.
  QStringList user_args;

  int exit_code() const { return outcome == REFUSED ? 2 : 0; }

  // `args` without the program's name.
  static ClientCommandLine parse(const QStringList& args);
  // Once the build is known: a release build refuses the development
  // arguments (outcome REFUSED), so nothing of them reaches the settings.
  void check_build(const BuildInfo& build);

  // What a run takes of it: the data folder (made, absolute), this run's
  // address and the user arguments.
  void apply_to(ClientCompositionOptions& options) const;
  // The folder of this run's files: --data's, else the app's standard one.
  QString folder() const;

  static QString help_text();
  // The address as a run connects to it: trimmed, one trailing "/" dropped;
  // empty when it is not a ws:// or wss:// address with a host.
  static QString normalise_server_url(const QString& given);
  // Whether the argument carries a launch-link marker ("MESA:", "--join=",
  // "criador=" and the others), in any case.
  static bool is_launch_link(const QString& arg);
  // How many of the following arguments a Qt option of the GUI application
  // takes (0 or 1), or -1 when `arg` is not one of Qt's options.
  static int qt_option_values(const QString& arg);
};

}  // namespace zbk
