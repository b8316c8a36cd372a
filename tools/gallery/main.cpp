// zbk_gallery --scene=NAME --out=FILE.png         renders a scene headless
// zbk_gallery --window --scene=NAME [--type=TEXT] [--capture=FILE.png] [--frames=N] [--rect=NODE]
//                                                  opens it in a real window; with
//                                                  --capture, types TEXT through the
//                                                  window (one key per character,
//                                                  whatever its UTF-16 length), grabs
//                                                  the screen, prints NODE's rectangle
//                                                  in window pixels and quits
// zbk_gallery --list                               names the scenes
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QTextStream>
#include <QTimer>

#include "runtime/control.h"
#include "runtime/window_host.h"
#include "scenes.h"

namespace {

QString arg_value(const QStringList& args, const QString& key) {
  const QString prefix = "--" + key + "=";
  for (const QString& a : args) {
    if (a.startsWith(prefix)) return a.mid(prefix.size());
  }
  return QString();
}

int run_window(const zbk::gallery::SceneEntry& entry, const QStringList& args) {
  QTextStream out(stdout), err(stderr);
  zbk::rt::WindowHost host;
  host.resize(entry.viewport.toSize());
  host.set_design_size(entry.viewport);
  host.setTitle("zbk_gallery: " + entry.name);
  entry.build(host.tree());
  host.show();
  const QString capture = arg_value(args, "capture");
  if (capture.isEmpty()) {
    host.set_running(true);
    return QGuiApplication::exec();
  }
  const QString typed = arg_value(args, "type");
  const int frames = std::max(2, arg_value(args, "frames").toInt());
  int frame = 0;
  int code = 1;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&]() {
    ++frame;
    if (frame <= frames) host.frame(1.0 / 60.0);
    if (frame == 2) {
      // Typed through the window's own key handling, like a person would: one
      // key per grapheme, so a pair of surrogates or a mark travels whole.
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, typed);
      for (qsizetype at = 0, next; at < typed.size(); at = next) {
        next = graphemes.toNextBoundary();
        if (next < 0) next = typed.size();
        const QString ch = typed.mid(at, next - at);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(&host, &press);
        QCoreApplication::sendEvent(&host, &release);
      }
    }
    // A few ticks after the last frame, so the window system has shown it.
    if (frame < frames + 4 || !host.isExposed()) return;
    ticker.stop();
    const QImage shot = host.grab_screen();
    if (shot.isNull() || !shot.save(capture, "PNG")) {
      err << "zbk_gallery: cannot capture the window to " << capture << "\n";
      code = 1;
    } else {
      out << "captured " << capture << " (" << shot.width() << "x" << shot.height() << ")\n";
      code = 0;
      const QString node = arg_value(args, "rect");
      if (auto* c = qobject_cast<zbk::rt::Control*>(host.tree().root()->find_child(node)); c && !node.isEmpty()) {
        const QRectF r = c->global_rect();
        const double s = host.content_scale() * host.devicePixelRatio();
        out << "rect " << node << " " << r.x() * s << " " << r.y() * s << " " << r.width() * s << " " << r.height() * s
            << "\n";
      }
    }
    QGuiApplication::exit(code);
  });
  ticker.start(16);
  QTimer::singleShot(60000, [&]() {
    err << "zbk_gallery: the window never showed\n";
    QGuiApplication::exit(1);
  });
  QGuiApplication::exec();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const bool window = args.contains("--window");
  if (!window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTextStream out(stdout), err(stderr);

  if (args.contains("--list")) {
    for (const auto& s : zbk::gallery::scenes()) out << s.name << "\t" << s.description << "\n";
    return 0;
  }
  const QString name = arg_value(args, "scene");
  const auto* entry = zbk::gallery::find_scene(name);
  if (!entry) {
    err << "zbk_gallery: unknown scene \"" << name << "\" (see --list)\n";
    return 2;
  }
  if (window) return run_window(*entry, args);
  const QString file = arg_value(args, "out");
  if (file.isEmpty()) {
    err << "zbk_gallery: --out=FILE.png is required\n";
    return 2;
  }
  zbk::rt::SceneTree tree;
  tree.set_viewport_size(entry->viewport);
  entry->build(tree);
  tree.step(0.0);
  const QImage img = tree.render_image(nullptr, Qt::black);
  if (!img.save(file, "PNG")) {
    err << "zbk_gallery: cannot write " << file << "\n";
    return 1;
  }
  out << "wrote " << file << " (" << img.width() << "x" << img.height() << ")\n";
  return 0;
}
