// Lookups of gifts and emoji through the remote-art index: on a catalogue of
// 2 000 items that does not change (the index is built once) against the same
// catalogue replaced before every lookup (rebuilt each time), and the social
// warm-up over 256 items per category with every thumbnail held.
#include "kit/remote_art.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include "services/remote_content.h"
#include "kit/asset_warmup.h"

namespace {

using namespace zbk;

// A cache that holds every texture and whose applied catalogue the bench sets.
class HeldContent : public RemoteContent {
 public:
  explicit HeldContent(const QString& folder) : RemoteContent(options(folder)) {
    QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    _texture = rt::Texture(img);
  }
  // A category that was never inserted gives an empty array, which is what the lookup benchmarks
  // leave in place.
  QJsonArray items_of(const QString& category) const override { return lists.value(category); }
  // The arguments are ignored and the one texture made in the constructor is returned, so no
  // request through here loads or scales a picture.
  rt::Texture get_sized(const QJsonObject&, int, const QString&, int, bool) override { return _texture; }
  QHash<QString, QJsonArray> lists;

 private:
  // Static because the base class initialiser calls it before this object's own members exist.
  static RemoteContentOptions options(const QString& folder) {
    RemoteContentOptions o;
    o.folder = folder;
    return o;
  }
  rt::Texture _texture;
};

// The ids are a contract with the lookups below: ("GIFT", 7) gives "gift7" with the main asset
// "gift7_main".
QJsonObject social_item(const QString& category, int i) {
  const QString id = category.toLower() + QString::number(i);
  return {{"id", id},
          {"category", category},
          {"version", 1},
          {"assets", QJsonObject{{"main", QJsonObject{{"id", id + "_main"}}}}}};
}

// Member order matters: content needs the path of dir, and art keeps company with the address of
// content, so each is built after what it uses and destroyed before it.
struct Stand {
  QTemporaryDir dir;
  HeldContent content{dir.path()};
  RemoteArt art;
  QJsonObject catalog;
  Stand() : art(RemoteArtOptions{&content, nullptr, nullptr, nullptr, nullptr, {}}) {
    QJsonArray items;
    for (int i = 0; i < 1000; ++i) {
      items.append(social_item("GIFT", i));
      items.append(social_item("EMOJI", i));
    }
    catalog = QJsonObject{{"items", items}};
    content.pending_catalog = catalog;
    // The revision moves together with the catalogue, here and in the replacing benchmark, which
    // repeats this pair of steps on each pass.
    ++content.pending_catalog_revision;
    RemoteArt::set_instance(&art);
  }
  // This body runs before the members are destroyed, so the global instance is cleared while art
  // still exists.
  ~Stand() { RemoteArt::set_instance(nullptr); }
};

void BM_ItemLookupUnchangedCatalogue(benchmark::State& state) {
  Stand s;
  int i = 0;
  for (auto _ : state) {
    // The remainder keeps ids within gift0 to gift999, all present in the catalogue; pass 1000
    // wraps round to gift0, so no lookup is for a missing item.
    const QJsonObject item = s.art.item(QStringLiteral("gift%1").arg(i++ % 1000), QStringLiteral("GIFT"));
    benchmark::DoNotOptimize(item);
  }
  state.counters["lookups"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ItemLookupUnchangedCatalogue);

void BM_ItemLookupCatalogueReplacedEveryCall(benchmark::State& state) {
  Stand s;
  int i = 0;
  for (auto _ : state) {
    // QJsonObject shares its data implicitly, so this assignment copies no items and adds little
    // to the measured time.
    s.content.pending_catalog = s.catalog;
    ++s.content.pending_catalog_revision;
    const QJsonObject item = s.art.item(QStringLiteral("gift%1").arg(i++ % 1000), QStringLiteral("GIFT"));
    benchmark::DoNotOptimize(item);
  }
  state.counters["lookups"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ItemLookupCatalogueReplacedEveryCall)->Unit(benchmark::kMicrosecond);

void BM_SocialWarmup256PerCategory(benchmark::State& state) {
  Stand s;
  for (const char* category : {"GIFT", "EMOJI"}) {
    QJsonArray list;
    // Filled before timing starts, under the same category keys that items_of looks up.
    for (int i = 0; i < 256; ++i) list.append(social_item(QLatin1String(category), i));
    s.content.lists.insert(QLatin1String(category), list);
  }
  for (auto _ : state) benchmark::DoNotOptimize(ui::AssetWarmup::social());
}
BENCHMARK(BM_SocialWarmup256PerCategory)->Unit(benchmark::kMicrosecond);

}  // namespace
