// Skin lookups as the views make them on every redraw: a catalogue dice skin
// already resolved (the cached path), a built-in one (the stored record), and
// the dictionary form the current views read.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include "services/cosmetics_manager.h"
#include "services/settings.h"

namespace {

using namespace zbk;

// Answers from memory, so neither disk access nor image decoding enters the timings. The items sit
// under their bare id, such as "dice_7", while the benchmarks ask the manager for "remote:dice_7".
struct Catalogue : CosmeticsContent {
  QHash<QString, QJsonObject> items;
  // Painted once and returned for each texture request; QImage shares its pixels on copy, so
  // handing it out is cheap.
  QImage face = [] {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
  }();
  bool catalog_trusted() const override { return true; }
  QString catalog_policy() const override { return {}; }
  QJsonObject native_controls() const override { return {}; }
  QJsonArray items_of(const QString& category) const override {
    QJsonArray out;
    for (const QJsonObject& item : items)
      if (item.value("category").toString() == category) out.append(item);
    return out;
  }
  // An unknown id gives an empty object, the default of QHash::value().
  QJsonObject get_item(const QString& id) const override { return items.value(id); }
  bool is_owned(const QString&) const override { return true; }
  bool inventory_synced() const override { return true; }
  QImage texture(const QJsonObject&, const QString&) override { return face; }
  bool sound(const QJsonObject&, const QString&) override { return false; }
  QImage prime_bundled(const QJsonObject&, int) override { return {}; }
  QString item_name(const QJsonObject& item) const override { return item.value("name").toString(); }
};

// The manager is given plain pointers to the settings and the content, so it is declared last:
// members are destroyed in reverse order, and it goes before them.
struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  Catalogue content;
  std::unique_ptr<CosmeticsManager> manager;
  Fixture() {
    SettingsOptions so;
    so.folder = dir.path();
    settings = std::make_unique<Settings>(so);
    for (int i = 0; i < 60; ++i) {
      const QString id = QString("dice_%1").arg(i);
      // Each skin has seven assets: for dice_7 the common dice_7_face, then dice_7_1 to dice_7_6
      // for the single faces.
      QJsonObject assets{{"face", QJsonObject{{"id", id + "_face"}}}};
      for (int f = 1; f <= 6; ++f)
        assets.insert(QString("face_%1").arg(f), QJsonObject{{"id", id + "_" + QString::number(f)}});
      content.items.insert(id, QJsonObject{{"id", id},
                                           {"category", "DICE_SKIN"},
                                           {"name", id},
                                           {"assets", assets},
                                           {"params", QJsonObject{{"body", "#c62839"}, {"face_opacity", 0.8}}}});
    }
    CosmeticsManagerOptions o;
    o.settings = settings.get();
    o.content = &content;
    // Made only after the 60 items are in, so the manager never meets a half-filled catalogue.
    manager = std::make_unique<CosmeticsManager>(o);
  }
};

void BM_DiceSkinByIdCached(benchmark::State& state) {
  Fixture f;
  // The first lookup happens outside the loop, so the resolving is not timed. Inside it only the
  // record's address is passed on, which avoids copying the record.
  f.manager->dice_record("remote:dice_7");
  for (auto _ : state) benchmark::DoNotOptimize(&f.manager->dice_record("remote:dice_7"));
}
BENCHMARK(BM_DiceSkinByIdCached);

void BM_DiceSkinByIdDictionary(benchmark::State& state) {
  Fixture f;
  f.manager->dice_skin_by_id("remote:dice_7");
  for (auto _ : state) benchmark::DoNotOptimize(f.manager->dice_skin_by_id("remote:dice_7"));
}
BENCHMARK(BM_DiceSkinByIdDictionary);

void BM_DiceSkinByIdBuiltIn(benchmark::State& state) {
  Fixture f;
  // Needs no first lookup: "ruby" has no "remote:" prefix and is not among the catalogue's items.
  for (auto _ : state) benchmark::DoNotOptimize(&f.manager->dice_record("ruby"));
}
BENCHMARK(BM_DiceSkinByIdBuiltIn);

}  // namespace
