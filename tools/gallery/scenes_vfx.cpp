// The effects studio: one effect played on the 512 × 512 stage to a chosen
// time, and the whole preview screen, both over a folder of exports.
//
// vfx_stage reads --param=dir=DIR (default: the packaged exports),
// effect=NAME (default: the first registered), animation=NAME, time=SECONDS
// (default 0.5) and fps=N (default 60): the effect is spawned at the centre
// with auto-destroy off and played to SECONDS in frames of at most 1/N s (the
// last one shorter), then held there. It prints one line "effect<TAB>name<TAB>kind"
// per registered effect and "warning<TAB>text" per registry warning.
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "runtime/scene_tree.h"
#include "scenes.h"
#include "ui/shell/app.h"
#include "vfx_studio/vfx.h"
#include "vfx_studio/vfx_handle.h"
#include "vfx_studio/vfx_stage.h"
#include "vfx_studio/vfx_studio_preview.h"

namespace zbk::gallery {

namespace {

const QSizeF STAGE(512, 512);
const QSizeF PORTRAIT(720, 1280);

Vfx& registry() {
  static Vfx* vfx = [] {
    VfxOptions o;
    o.settings = &scene_store();
    o.log = [](const QString&) {};  // the scene prints the warnings itself
    return new Vfx(o);
  }();
  return *vfx;
}

void print_line(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

double number_param(const QString& key, double fallback) {
  bool ok = false;
  const double v = context().param(key).toDouble(&ok);
  return ok && std::isfinite(v) ? v : fallback;
}

void build_stage(rt::SceneTree& tree) {
  Vfx& vfx = registry();
  vfx.load_all(context().param(QStringLiteral("dir")));
  for (const QString& id : vfx.names()) print_line(QStringLiteral("effect\t%1\t%2").arg(id, vfx.asset(id)->kind));
  for (const QString& w : vfx.warnings()) print_line(QStringLiteral("warning\t") + w);
  auto stage = std::make_unique<VfxStage>();
  stage->set_size(STAGE);
  VfxStage* on_stage = tree.root()->add_child(std::move(stage));
  QString name = context().param(QStringLiteral("effect"));
  if (name.isEmpty() && !vfx.names().isEmpty()) name = vfx.names().constFirst();
  if (name.isEmpty()) return;
  VfxSpawnOptions o;
  o.parent = on_stage;
  o.values.insert(QStringLiteral("auto_destroy"), false);
  o.values.insert(QStringLiteral("animation"), context().param(QStringLiteral("animation")));
  VfxHandle* h = vfx.spawn(name, on_stage->centre(), o);
  on_stage->set_effect(h);
  const double seconds = std::clamp(number_param(QStringLiteral("time"), 0.5), 0.0, 3600.0);
  const double fps = std::clamp(number_param(QStringLiteral("fps"), 60.0), 1.0, 1000.0);
  // Frames of 1/fps s; the last one takes what is left.
  const double frame = 1.0 / fps;
  const long whole = std::lround(std::floor(seconds / frame + 1e-9));
  for (long i = 0; i < whole; ++i) h->advance(frame * 1000.0);
  const double rest = seconds - static_cast<double>(whole) * frame;
  if (rest > 1e-9) h->advance(rest * 1000.0);
  // Held at that moment while the gallery renders its frames.
  h->pause();
}

void build_preview(rt::SceneTree& tree) {
  AppOptions o;
  o.settings = &scene_store();
  o.headless = true;
  o.log = [](const QString&) {};
  o.connect_server = [] {};  // a picture: no connection is opened
  App* app = tree.root()->add_child(std::make_unique<App>(o));
  auto screen = std::make_unique<VfxStudioPreview>();
  screen->registry = &registry();
  screen->folder = context().param(QStringLiteral("dir"));
  app->open(std::move(screen));
}

}  // namespace

void register_vfx_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"vfx_stage",
                 "one effect on the 512 x 512 stage, pivot at the centre (--param dir=DIR effect=NAME "
                 "animation=NAME time=SECONDS fps=N); prints the registered effects and the warnings",
                 STAGE, build_stage});
  out.push_back({"vfx_preview", "the effects studio preview screen over the exports of --param dir=DIR", PORTRAIT,
                 build_preview});
}

}  // namespace zbk::gallery
