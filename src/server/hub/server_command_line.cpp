/*
 * Checks the server's arguments before it starts and produces the text to print for help or a
 * refusal. check() goes over the list twice, first for a help request and then for the first
 * argument it cannot place; help_text() supplies the help. What follows "=" is not examined, so a
 * passing result says only that the option names are known.
 */
#include "server/hub/server_command_line.h"

namespace zbk::server {

namespace {
// Options that carry their value after "=". A --port= value that is not a
// number above 0 is no error: it does not count, and the next source applies.
const QStringList VALUED = {QStringLiteral("--port="), QStringLiteral("--data="), QStringLiteral("--admin-url="),
                            QStringLiteral("--admin-key="), QStringLiteral("--admin-key-file=")};
}  // namespace

// The options described here have to be kept in step by hand with VALUED, which decides what
// check() accepts.
QString ServerCommandLine::help_text() {
  return QStringLiteral(
      "Usage: zembrik --server [OPTION]...   or   zembrik-server [OPTION]...\n"
      "Runs the Zembrik game server: plain WebSocket (ws://, no TLS) on every interface,\n"
      "one JSON log line per event on standard output; Ctrl+C or SIGTERM stops it and\n"
      "saves its data. Arguments after \"--\" count as well.\n"
      "\n"
      "  -h, --help              show this help and exit\n"
      "  --server                the server role (zembrik-server is always the server)\n"
      "  --port=N                listen on port N; counts only when above 0, else\n"
      "                          ZBK_GAME_PORT, else \"port\" in server_config.json (8910)\n"
      "  --data=DIR              the data folder, else ZBK_GAME_DATA, else server_data in\n"
      "                          the user's data folder\n"
      "  --admin-url=URL         the web back end, else ZBK_ADMIN_URL, else \"admin_url\";\n"
      "                          without one the server runs on server_config.json alone\n"
      "  --admin-key=KEY         the back end's server key, else ZBK_ADMIN_KEY, else\n"
      "                          \"admin_server_key\" (other local users can read a\n"
      "                          command line: prefer the key file)\n"
      "  --admin-key-file=FILE   a file holding the key, read when no key is given; else\n"
      "                          ZBK_ADMIN_KEY_FILE, else \"admin_server_key_file\"\n");
}

ServerCommandLine ServerCommandLine::check(const QStringList& args) {
  ServerCommandLine out;
  // Help is looked for over the whole list first, so "--bad --help" gives the help rather than a
  // refusal of --bad.
  for (const QString& a : args) {
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      out.outcome = HELP;
      out.text = help_text();
      return out;
    }
  }
  // An argument without a leading dash passes unchecked, as does a lone "-" or "--". What comes
  // after "--" is still checked like the rest.
  for (const QString& a : args) {
    if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-") || a == QLatin1String("--") ||
        a == QLatin1String("--server"))
      continue;
    bool known = false;
    for (const QString& p : VALUED) known = known || a.startsWith(p);
    if (known) continue;
    // Only the part before "=" goes into the refusal, so a mistyped key option does not print its
    // value. "--port" without "=" matches "--port=" and gets the hint; "--prot=1" is cut to
    // "--prot" and is unknown.
    const QString name = a.section(QLatin1Char('='), 0, 0);
    out.outcome = REFUSED;
    out.text = VALUED.contains(name + QLatin1Char('='))
                   ? QStringLiteral("zembrik: %1 takes its value after \"=\": %1=...").arg(name)
                   : QStringLiteral("zembrik: unknown server option \"%1\" (zembrik --server --help lists the options)")
                         .arg(name);
    return out;
  }
  return out;
}

}  // namespace zbk::server
