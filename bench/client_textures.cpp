// Costs of the content service's texture side: get_sized and for_draw over
// 500 held textures (what a full collection screen asks on every frame), and
// the decode of a 2048 px PNG on the worker pool, frame step to frame step.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "runtime/node_2d.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/resource_budget.h"
#include "services/settings.h"

namespace {

using namespace zbk;

// Gives each seed its own bytes, which matters because the asset id is their hash. The hue repeats
// after 360 seeds, but the marked column still differs: at width 96, seed 0 marks column 0 and
// seed 360 column 72.
QByteArray png(int w, int h, int seed) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(seed % 360, 200, 200));
  for (int y = 0; y < h; y += 7) image.setPixel(seed % w, y, 0xff000000u | static_cast<uint>(y * 977));
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  image.save(&b, "png");
  return b.data();
}

// A data folder of cached PNGs and the content service over it.
struct Stand {
  // The services hold plain pointers to the members above them, so this order matters: destruction
  // runs backwards, from the content service to the clock and the folder.
  QTemporaryDir dir;
  ManualClock clock;
  std::unique_ptr<ResourceBudget> budget;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<RemoteContent> content;
  std::vector<QJsonObject> refs;

  // Writes the files and their index first and starts the service last, so that it starts over a
  // complete folder.
  Stand(int count, int side) {
    QDir().mkpath(dir.filePath(RemoteContent::ASSET_FOLDER));
    QJsonObject index;
    for (int i = 0; i < count; ++i) {
      const QByteArray bytes = png(side, side, i);
      // The hash serves as file name, index key and reference id; the three have to agree for a
      // reference to lead to its file.
      const QString id = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
      QFile f(dir.filePath(QString(RemoteContent::ASSET_FOLDER) + "/" + id + ".png"));
      f.open(QIODevice::WriteOnly);
      f.write(bytes);
      index.insert(id, QJsonObject{{"ext", "png"}, {"bytes", bytes.size()}, {"last_used", 1.0}});
      refs.push_back(QJsonObject{{"id", id}, {"ext", "png"}});
    }
    QFile idx(dir.filePath(RemoteContent::INDEX_FILE));
    idx.open(QIODevice::WriteOnly);
    idx.write(QJsonDocument(index).toJson());
    // Flushes the buffered index to disk before the service starts. The image files are closed by
    // their destructors at the end of each pass.
    idx.close();
    ResourceBudgetOptions bo;
    bo.build = BuildInfo::development();
    bo.clock = &clock;
    budget = std::make_unique<ResourceBudget>(bo);
    SettingsOptions so;
    so.folder = dir.path();
    so.build = BuildInfo::development();
    so.clock = &clock;
    settings = std::make_unique<Settings>(so);
    GameConfigOptions co;
    co.folder = dir.path();
    co.clock = &clock;
    co.settings = settings.get();
    config = std::make_unique<GameConfig>(co);
    RemoteContentOptions o;
    o.folder = dir.path();
    o.bundled_path = QStringLiteral(":/none.json");
    o.build = BuildInfo::development();
    o.clock = &clock;
    o.settings = settings.get();
    o.config = config.get();
    o.budget = budget.get();
    o.translation = [] { return Translation{}; };
    content = std::make_unique<RemoteContent>(o);
    content->start();
  }
  // Both have to be empty: an empty queue alone would let settle() return while a load is still
  // under way.
  bool idle() const { return content->_load_queue.isEmpty() && content->_loading.isEmpty(); }
  // Every asset held at `px`, in batches the load queue takes.
  std::vector<rt::Texture> hold_all(int px) {
    for (const QJsonObject& ref : refs) {
      // Drains the queue whenever it reaches its limit, so no request is made against a full one.
      // The results of this first pass are dropped; the second pass below collects the textures
      // once they are loaded.
      if (content->_load_queue.size() >= RemoteContent::LOAD_QUEUE_LIMIT) settle();
      content->get_sized(ref, px);
    }
    settle();
    std::vector<rt::Texture> out;
    for (const QJsonObject& ref : refs) out.push_back(content->get_sized(ref, px));
    return out;
  }
  void settle() {
    // Each round delivers pending Qt events, gives the service one tick and yields to the workers.
    // The 1/60 is only the step passed in: nothing sleeps, so the loop spins as fast as it can,
    // and it has no time limit.
    while (!idle()) {
      QCoreApplication::processEvents();
      content->tick(1.0 / 60.0);
      QThread::yieldCurrentThread();
    }
  }
};

void BM_GetSizedOver500Held(benchmark::State& state) {
  Stand s(500, 96);
  // A texture that failed to load would make the loop measure something other than a held lookup,
  // so the benchmark reports an error instead.
  for (const rt::Texture& t : s.hold_all(128))
    if (t.is_null()) state.SkipWithError("not held");
  for (auto _ : state) {
    for (const QJsonObject& ref : s.refs) benchmark::DoNotOptimize(s.content->get_sized(ref, 128));
  }
  // The factor must match the count given to Stand, so that the rate is per lookup and not per
  // pass.
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_GetSizedOver500Held)->Unit(benchmark::kMicrosecond);

void BM_ForDrawOver500Held(benchmark::State& state) {
  Stand s(500, 96);
  // Kept for the whole run, so the loop passes existing handles and times for_draw() without
  // get_sized().
  const std::vector<rt::Texture> held = s.hold_all(128);
  for (const rt::Texture& t : held)
    if (t.is_null()) state.SkipWithError("not held");
  rt::Node2D cell;
  // At this scale the 80 x 80 draw covers 120 x 120, still below the 128 requested for the
  // textures.
  cell.set_scale(QSizeF(1.5, 1.5));
  cell.set_meta("content_thumbnail", true);
  for (auto _ : state) {
    for (const rt::Texture& t : held) benchmark::DoNotOptimize(s.content->for_draw(t, cell, QSizeF(80, 80)));
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ForDrawOver500Held)->Unit(benchmark::kMicrosecond);

// From the frame that starts the load to the frame that holds the texture.
void BM_Decode2048PngOnThePool(benchmark::State& state) {
  Stand s(1, 2048);
  const QJsonObject ref = s.refs.front();
  const QString key = RemoteContent::lod_key(ref["id"].toString(), 2048);
  for (auto _ : state) {
    state.PauseTiming();
    // Untimed preparation: the clock moves on so that the texture is no longer recent, then the
    // trim drops it. Without this, later iterations would find the texture held and time a lookup
    // instead of a decode.
    s.clock.advance_ms(5000);
    s.content->trim_textures(0);
    state.ResumeTiming();
    s.content->get_sized(ref, 2048);
    s.settle();
    // The key is built for the same 2048 px as the request; another size would look for a
    // different entry.
    if (!s.content->is_held(key)) state.SkipWithError("not held");
  }
}
// Measures by wall time, because the decode runs on worker threads whose CPU time the main
// thread's figure leaves out.
BENCHMARK(BM_Decode2048PngOnThePool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
