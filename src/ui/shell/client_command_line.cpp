/*
 * Turns the program's arguments into a plan for the run. parse sorts them and ends in one of three
 * outcomes: run, help or refused. check_build then withdraws the development arguments when the
 * build does not allow them, and apply_to copies what is left into the composition's options. They
 * have to be called in that order, since apply_to does not look at the outcome itself.
 */
#include "ui/shell/client_command_line.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include "services/settings.h"
#include "ui/shell/client_composition.h"

namespace zbk {

namespace {

// The "=" is part of the prefix, so "--server-url URL" with a space does not match and ends as an
// unknown option.
const QString SERVER_URL = QStringLiteral("--server-url=");
const QString DATA = QStringLiteral("--data=");
// The shell's switches, read from the user arguments.
const QStringList SHELL_SWITCHES = {QStringLiteral("--phone"), QStringLiteral("--vfx-preview")};
// Arguments of the server role, named as such when they reach the client.
const QStringList SERVER_PREFIXES = {QStringLiteral("--port="), QStringLiteral("--admin-url="),
                                     QStringLiteral("--admin-key="), QStringLiteral("--admin-key-file=")};

QString quoted(const QString& s) {
  return QLatin1Char('"') + s + QLatin1Char('"');
}

}  // namespace

QString ClientCommandLine::help_text() {
  return QStringLiteral(
      "Usage: zembrik [OPTION]... [LINK]... [-- [OPTION]... [LINK]...]\n"
      "Starts the Zembrik client. With --server the same program is the game server\n"
      "(its arguments: zembrik --server --help).\n"
      "\n"
      "  -h, --help          show this help and exit\n"
      "  --server            run the game server instead of the client\n"
      "  --server-url=URL    connect this run to the game server at URL, a ws:// or wss://\n"
      "                      address such as ws://127.0.0.1:8910/ (development builds only)\n"
      "  --data=DIR          keep this run's settings, caches and logs in DIR, so two\n"
      "                      clients on one machine are two players (development builds only)\n"
      "  --phone             keep the window at its phone size (no desktop sizing)\n"
      "  --vfx-preview       open only the effects studio preview (no server, no sync)\n"
      "\n"
      "Launch links, any case, before or after \"--\":\n"
      "  MESA:<code>, MESA/<code>, MESA=<code>, JOIN/<code>, --join=<code>\n"
      "                      sit down at the private table <code> (5 characters)\n"
      "  criador=<code>, CREATOR/<code>\n"
      "                      open the creator-code screen with <code>\n"
      "\n"
      "Qt's own options (-platform NAME, -display NAME, -qwindowgeometry WxH+X+Y, ...)\n"
      "go to Qt. A development build is configured with -DZBK_BUILD_KIND=development\n"
      "(ZBK_BUILD_KIND=development bash scripts/run.sh ...).\n");
}

// The checks run on the migrated text, which is also what is returned. Another scheme, a missing
// host or text that strict parsing rejects gives an empty string, and parse takes that as a
// refusal.
QString ClientCommandLine::normalise_server_url(const QString& given) {
  const QString url = Settings::migrate_server_url(given, true);
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")) ||
      parsed.host().isEmpty()) {
    return QString();
  }
  return url;
}

bool ClientCommandLine::is_launch_link(const QString& arg) {
  // The invite markers of the launch links and the creator-code markers.
  static const QRegularExpression markers(QStringLiteral("JOIN/|MESA/|MESA=|MESA:|--JOIN=|CREATOR/|CRIADOR="),
                                          QRegularExpression::CaseInsensitiveOption);
  // The marker may stand anywhere in the argument, so a full address that contains "join/" counts
  // as a link too.
  return markers.match(arg).hasMatch();
}

int ClientCommandLine::qt_option_values(const QString& arg) {
  // Qt takes each of its options with one dash or two.
  QString a = arg;
  // Both spellings are brought to one dash before the lookup: "--platform" becomes "-platform" and
  // gives 1.
  if (a.startsWith(QLatin1String("--"))) a.remove(0, 1);
  static const QStringList with_value = {QStringLiteral("-platform"),
                                         QStringLiteral("-platformpluginpath"),
                                         QStringLiteral("-platformtheme"),
                                         QStringLiteral("-plugin"),
                                         QStringLiteral("-qwindowgeometry"),
                                         QStringLiteral("-geometry"),
                                         QStringLiteral("-qwindowtitle"),
                                         QStringLiteral("-title"),
                                         QStringLiteral("-qwindowicon"),
                                         QStringLiteral("-icon"),
                                         QStringLiteral("-display"),
                                         QStringLiteral("-name"),
                                         QStringLiteral("-session"),
                                         QStringLiteral("-visual"),
                                         QStringLiteral("-cmap"),
                                         QStringLiteral("-im"),
                                         QStringLiteral("-fontengine")};
  static const QStringList flags = {QStringLiteral("-reverse"), QStringLiteral("-nograb"), QStringLiteral("-dograb"),
                                    QStringLiteral("-sync"), QStringLiteral("-testability")};
  if (with_value.contains(a)) return 1;
  // The debugger option carries its value after its own "=", so it takes no further argument.
  if (flags.contains(a) || a.startsWith(QLatin1String("-qmljsdebugger="))) return 0;
  return -1;
}

// Goes through the arguments once, and the order of the tests matters. The prefixes with values
// come before the link test, so "--data=/tmp/join/x" is a folder and not a link. For example
// --phone -platform offscreen -- MESA:AB12C gives the user arguments "--phone" and "MESA:AB12C";
// "offscreen" is skipped as Qt's value. A link before "--" is accepted but not added to them.
ClientCommandLine ClientCommandLine::parse(const QStringList& args) {
  ClientCommandLine out;
  const auto refuse = [&out](const QString& line) {
    // The first refusal is kept and later ones are dropped, so there is one line of output. The
    // loop goes on regardless, which lets a later --help still win.
    if (out.outcome == RUN) {
      out.outcome = REFUSED;
      out.text = line;
    }
  };
  bool after_separator = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Everything after the separator is handed on, and it is checked by the tests below as well.
    if (after_separator) out.user_args << a;
    if (a == QLatin1String("--") && !after_separator) {
      after_separator = true;
      continue;
    }
    if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) continue;  // a link, a path
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      out.outcome = HELP;
      out.text = help_text();
      return out;
    }
    if (a == QLatin1String("--server")) continue;  // the entry chose the role already
    if (SHELL_SWITCHES.contains(a)) {
      // After the separator the switch was already added above; adding it here too would list it
      // twice.
      if (!after_separator) out.user_args << a;
      continue;
    }
    if (a.startsWith(SERVER_URL)) {
      const QString given = a.mid(SERVER_URL.size());
      out.server_url = normalise_server_url(given);
      if (out.server_url.isEmpty())
        refuse(QStringLiteral("zembrik: --server-url takes a ws:// or wss:// address such as ws://127.0.0.1:8910/, "
                              "not %1")
                   .arg(quoted(given)));
      continue;
    }
    if (a.startsWith(DATA)) {
      // When the option is repeated, the last folder wins.
      out.data_folder = a.mid(DATA.size());
      if (out.data_folder.trimmed().isEmpty()) refuse(QStringLiteral("zembrik: --data takes a folder: --data=DIR"));
      continue;
    }
    if (is_launch_link(a)) continue;
    if (const int values = qt_option_values(a); values >= 0) {
      // If Qt's option is the last argument, this moves the index past the end and the loop simply
      // stops.
      if (!after_separator) i += values;  // Qt's value is not an option of ours
      continue;
    }
    // Only the part before "=" goes into the message: "--port=8910" is reported as "--port", and a
    // key given by mistake is not printed.
    const QString name = a.section(QLatin1Char('='), 0, 0);
    bool server_argument = a == QLatin1String("--port") || a == QLatin1String("--admin-url");
    for (const QString& p : SERVER_PREFIXES) server_argument = server_argument || a.startsWith(p);
    if (server_argument) {
      refuse(QStringLiteral("zembrik: %1 is an argument of the game server (zembrik --server --help)").arg(name));
    } else {
      refuse(QStringLiteral("zembrik: unknown option %1 (zembrik --help lists the options)").arg(quoted(name)));
    }
  }
  return out;
}

void ClientCommandLine::check_build(const BuildInfo& build) {
  // Help and an earlier refusal keep their own text.
  if (outcome != RUN || build.development_enabled()) return;
  // When both arguments were given, the message names --server-url.
  const QString given = !server_url.isEmpty() ? QStringLiteral("--server-url") : QStringLiteral("--data");
  if (server_url.isEmpty() && data_folder.isEmpty()) return;
  outcome = REFUSED;
  text = QStringLiteral(
             "zembrik: %1 needs a development build (configure with -DZBK_BUILD_KIND=development, or run "
             "ZBK_BUILD_KIND=development bash scripts/run.sh)")
             .arg(given);
  // Cleared as well as refused, so neither value is left for apply_to to pass on.
  server_url.clear();
  data_folder.clear();
}

QString ClientCommandLine::folder() const {
  // Qt builds this path from the organisation and application names, so they must be set before
  // this is asked.
  if (data_folder.isEmpty()) return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // A relative folder is resolved against the current directory: "p2" started from /tmp gives
  // /tmp/p2.
  return QDir(data_folder).absolutePath();
}

void ClientCommandLine::apply_to(ClientCompositionOptions& options) const {
  // Without --data the folder already in the options stays as it is, while the address and the
  // user arguments below are overwritten even when empty.
  if (!data_folder.isEmpty()) {
    options.data_folder = folder();
    // Creates missing parent folders too and accepts a folder that already exists.
    QDir().mkpath(options.data_folder);
  }
  options.server_url = server_url;
  options.user_args = user_args;
}

}  // namespace zbk
