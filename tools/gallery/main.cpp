// zbk_gallery --scene=NAME --out=FILE.png   renders a scene headless
// zbk_gallery --list                        names the scenes
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

#include "scenes.h"

namespace {

QString arg_value(const QStringList& args, const QString& key) {
  const QString prefix = "--" + key + "=";
  for (const QString& a : args) {
    if (a.startsWith(prefix)) return a.mid(prefix.size());
  }
  return QString();
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTextStream out(stdout), err(stderr);

  if (args.contains("--list")) {
    for (const auto& s : zbk::gallery::scenes()) out << s.name << "\t" << s.description << "\n";
    return 0;
  }
  const QString name = arg_value(args, "scene");
  const QString file = arg_value(args, "out");
  const auto* spec = zbk::gallery::find_scene(name);
  if (!spec) {
    err << "zbk_gallery: unknown scene \"" << name << "\" (see --list)\n";
    return 2;
  }
  if (file.isEmpty()) {
    err << "zbk_gallery: --out=FILE.png is required\n";
    return 2;
  }
  zbk::ui::SceneTree tree;
  tree.set_viewport_size(spec->viewport);
  spec->build(tree);
  tree.step(0.0);
  const QImage img = tree.render_image(nullptr, Qt::black);
  if (!img.save(file, "PNG")) {
    err << "zbk_gallery: cannot write " << file << "\n";
    return 1;
  }
  out << "wrote " << file << " (" << img.width() << "x" << img.height() << ")\n";
  return 0;
}
