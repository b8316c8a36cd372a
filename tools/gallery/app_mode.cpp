// zbk_gallery --app: the whole client run headless on the entry's composition,
// driven by a short script of steps, in real time at 60 frames a second.
#include "app_mode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <QTextStream>
#include <QThread>
#include <cmath>

#include "protocol/keys.h"
#include "runtime/control.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/page_bridge.h"
#include "services/settings.h"
#include "ui/shell/app.h"
#include "ui/shell/client_composition.h"
#include "ui/shell/control_lookup.h"
#include "ui/shell/startup_screen.h"

namespace zbk::gallery {

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr double PRESS_WAIT_S = 10.0;
// The game server's own default address on this machine.
constexpr const char* LOOPBACK_SERVER = "ws://127.0.0.1:8910";

QString value_of(const QStringList& args, const QString& key) {
  const QString prefix = "--" + key + "=";
  for (const QString& a : args) {
    if (a == QLatin1String("--")) break;
    if (a.startsWith(prefix)) return a.mid(prefix.size());
  }
  return QString();
}

QStringList values_of(const QStringList& args, const QString& key) {
  const QString prefix = "--" + key + "=";
  QStringList out;
  for (const QString& a : args) {
    if (a == QLatin1String("--")) break;
    if (a.startsWith(prefix)) out << a.mid(prefix.size());
  }
  return out;
}

struct Step {
  QString text;  // as given, for the report
  QString verb;
  QString arg;
  double seconds = 0;
};

bool parse_step(const QString& text, Step& out) {
  out.text = text;
  out.verb = text.section(':', 0, 0);
  out.arg = text.section(':', 1);
  if (out.verb == QLatin1String("wait")) {
    bool ok = false;
    out.seconds = out.arg.toDouble(&ok);
    return ok && std::isfinite(out.seconds) && out.seconds >= 0;
  }
  return (out.verb == QLatin1String("press") || out.verb == QLatin1String("type") ||
          out.verb == QLatin1String("open")) &&
         !out.arg.isEmpty();
}

// The admin page as the tool stands in for it: commands come from the command
// line through the page's window, what the client posts goes to one file.
// It opens no listener of any kind.
class ToolPage : public PageBridge {
 public:
  QUrl address() const override { return QUrl(QStringLiteral("https://gallery.invalid/play/?preview=1")); }
  bool open(const QString& path) {
    if (path.isEmpty()) return true;
    _file.setFileName(path);
    return _file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  }
  void post_to_parent(const QByteArray& text, const QString& target_origin) override {
    if (target_origin != origin() || !_file.isOpen()) return;
    _file.write(text + "\n");
    _file.flush();
  }
  void listen(Listener receiver) override { _receiver = std::move(receiver); }
  // A command as the page posts it: a JSON object, sent as "zbk-cmd" from the page's origin.
  bool deliver(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return false;
    QJsonObject message = doc.object();
    message.insert(protocol::field::TYPE, QStringLiteral("zbk-cmd"));
    if (_receiver) _receiver(origin(), QJsonDocument(message).toJson(QJsonDocument::Compact));
    return true;
  }

 private:
  QFile _file;
  Listener _receiver;
};

}  // namespace

int run_app_mode(const QStringList& args) {
  QTextStream out(stdout), err(stderr);
  const QString data = value_of(args, "data");
  if (data.isEmpty()) {
    err << "zbk_gallery: --app needs --data=DIR\n";
    return 2;
  }
  QDir().mkpath(data);
  std::vector<Step> steps;
  for (const QString& s : values_of(args, "step")) {
    Step st;
    if (!parse_step(s, st)) {
      err << "zbk_gallery: a step is wait:S, press:TEXT or type:TEXT, not \"" << s << "\"\n";
      return 2;
    }
    steps.push_back(st);
  }
  double tail = 2.0;
  if (const QString s = value_of(args, "seconds"); !s.isEmpty()) {
    bool ok = false;
    tail = s.toDouble(&ok);
    if (!ok || !std::isfinite(tail) || tail < 0 || tail > 3600) {
      err << "zbk_gallery: --seconds takes 0 to 3600\n";
      return 2;
    }
  }
  // The admin preview: a page stands in for the admin back end.
  const bool preview = args.contains(QStringLiteral("--preview"));
  const QStringList commands = values_of(args, "cmd");
  if (!commands.isEmpty() && !preview) {
    err << "zbk_gallery: --cmd needs --preview\n";
    return 2;
  }
  ToolPage page;
  if (!page.open(value_of(args, "posted"))) {
    err << "zbk_gallery: cannot write " << value_of(args, "posted") << "\n";
    return 1;
  }
  struct PageGuard {
    bool on;
    ~PageGuard() {
      if (on) PageBridge::set_instance(nullptr);
    }
  } page_guard{preview};
  if (preview) PageBridge::set_instance(&page);
  const QString server = value_of(args, "server-url");
  // A content back end: its address in the settings and the bootstrap on, as the client's entry runs it.
  const QString content = value_of(args, "content");

  // The development build description: the address in the settings is used.
  BuildInfo build = BuildInfo::development();
  build.headless = true;
  BuildInfo::set_current(build);
  ClientCompositionOptions options;
  options.data_folder = data;
  options.build = build;
  options.user_args = ClientComposition::user_args_of(args);
  options.window = false;
  options.preview = preview;
  options.sync_content = !content.isEmpty();
  options.before_start = [server, content](Settings& s) {
    s.set_value(QStringLiteral("server_url"), server.isEmpty() ? QString::fromLatin1(LOOPBACK_SERVER) : server);
    if (!content.isEmpty()) s.set_value(QStringLiteral("content_url"), content);
    s.save_settings();
  };
  options.log = [&err](const QString& line) {
    err << line << "\n";
    err.flush();
  };
  ClientComposition client(options);
  client.start();
  App* app = client.app();
  rt::SceneTree& tree = client.tree();

  // Real time at 60 frames a second; the event loop is pumped between frames.
  QElapsedTimer clock;
  clock.start();
  int frames = 0;
  const auto frame = [&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double due = clock.nsecsElapsed() / 1e9;
    while (frames * FRAME < due) {
      client.step(FRAME);
      ++frames;
    }
    QThread::msleep(2);
  };
  const auto run_for = [&](double seconds) {
    const double until = clock.nsecsElapsed() / 1e9 + seconds;
    while (clock.nsecsElapsed() / 1e9 < until) frame();
  };
  frame();
  // The script begins once the launch screen has gone: it takes every press.
  const double launch_until = clock.nsecsElapsed() / 1e9 + StartupScreen::GIVE_UP_S + 1;
  while (app->startup() && clock.nsecsElapsed() / 1e9 < launch_until) frame();
  // Each command once the one before was handled (its picture sent); ten seconds at most.
  for (const QString& command : commands) {
    if (!page.deliver(command)) {
      err << "zbk_gallery: --cmd wants a JSON object, not " << command << "\n";
      return 2;
    }
    frame();
    const double until = clock.nsecsElapsed() / 1e9 + 10.0;
    while (app->preview_busy() && clock.nsecsElapsed() / 1e9 < until) frame();
    if (app->preview_busy()) {
      err << "zbk_gallery: the command was not handled: " << command << "\n";
      return 1;
    }
    out << "cmd " << command << " ok\n";
    out.flush();
  }
  if (const QString key = value_of(args, "open"); !key.isEmpty()) {
    const bool opened = app->debug_open(key);
    out << "open " << key << (opened ? " ok" : " opened nothing") << "\n";
  }
  for (const Step& st : steps) {
    bool ok = true;
    if (st.verb == QLatin1String("wait")) {
      run_for(st.seconds);
    } else if (st.verb == QLatin1String("press")) {
      rt::Control* target = nullptr;
      const double until = clock.nsecsElapsed() / 1e9 + PRESS_WAIT_S;
      // A screen just opened may not be laid out yet: its controls sit at the origin until then.
      const auto placed = [](rt::Control* c) { return c && !c->global_rect().isEmpty(); };
      while (!placed(target = find_control_by_text(tree.root(), st.arg)) && clock.nsecsElapsed() / 1e9 < until) frame();
      if (!placed(target)) target = nullptr;
      if (target) {
        scroll_into_view(target);
        frame();
        const QPointF at = target->global_rect().center();
        tree.push_input(rt::InputEvent::mouse_button(at, true));
        tree.push_input(rt::InputEvent::mouse_button(at, false));
        frame();
      }
      ok = target != nullptr;
    } else if (st.verb == QLatin1String("open")) {
      // A screen by its key once the steps before have cleared the way (the sign-in gate).
      ok = app->debug_open(st.arg);
      frame();
    } else if (st.verb == QLatin1String("type")) {
      // One key per grapheme, so a pair of surrogates or a mark travels whole.
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, st.arg);
      for (qsizetype at = 0, next; at < st.arg.size(); at = next) {
        next = graphemes.toNextBoundary();
        if (next < 0) next = st.arg.size();
        const QString ch = st.arg.mid(at, next - at);
        tree.push_input(rt::InputEvent::key_event(0, true, ch));
        tree.push_input(rt::InputEvent::key_event(0, false, ch));
      }
      frame();
      ok = tree.focus_owner() != nullptr;
    }
    out << "step " << st.text << (ok ? " ok" : " failed") << "\n";
    out.flush();
    if (!ok) {
      err << "zbk_gallery: step failed: " << st.text << "\n";
      return 3;
    }
  }
  run_for(tail);
  const QString file = value_of(args, "out");
  if (!file.isEmpty()) {
    const QImage img = tree.render_image(nullptr, Qt::black);
    if (!img.save(file, "PNG")) {
      err << "zbk_gallery: cannot write " << file << "\n";
      return 1;
    }
    out << "wrote " << file << " (" << img.width() << "x" << img.height() << ")\n";
  }
  return 0;
}

}  // namespace zbk::gallery
