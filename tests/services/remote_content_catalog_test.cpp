// The content catalogue: full applies, what waits during a match, the
// readers' rules, labels, events and the inventory.
#include <QJsonArray>

#include "services/content_fixture.h"
#include "services/key_order.h"

using namespace zbk;
using namespace zbk::test;

namespace {

class CatalogTest : public ContentFixture {};

TEST_F(CatalogTest, AnIdenticalBootstrapWritesAndEmitsNothing) {
  make();
  const QJsonObject boot = bootstrap({item("a"), item("b")});
  content->fetch_catalog(boot);
  const QString file = dir.filePath(RemoteContent::CATALOG_FILE);
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_EQ(applied, QList<int>{1});
  QFile::remove(file);

  content->fetch_catalog(boot);
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(applied, QList<int>{1});

  // One changed item is a difference.
  content->fetch_catalog(bootstrap({item("a"), item("b", "PIECE_SKIN", {{"price", 5}})}));
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(applied.size(), 2);
}

TEST_F(CatalogTest, DuringAMatchRemovalsAndAdditionsApplyWhileANewVersionWaits) {
  make();
  content->fetch_catalog(bootstrap({item("a"), item("b")}, 1));
  applied.clear();
  config->set_in_match(true);

  content->fetch_catalog(bootstrap({item("a"), item("c")}, 2, "ADMIN_ONLY_V1"));
  EXPECT_EQ(applied, (QList<int>{1, 1}));  // the revocation, then the addition
  EXPECT_TRUE(content->get_item("b").isEmpty());
  EXPECT_FALSE(content->get_item("c").isEmpty());
  EXPECT_EQ(content->catalog_version, 1);
  EXPECT_FALSE(content->pending_catalog.isEmpty());
  EXPECT_FALSE(content->apply_pending());
  // Saved at once, even while it waits.
  QFile saved(dir.filePath(RemoteContent::CATALOG_FILE));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(saved.readAll()).object().value("version").toInt(), 2);

  config->set_in_match(false);
  emit config->config_applied("v");
  EXPECT_EQ(content->catalog_version, 2);
  EXPECT_TRUE(content->pending_catalog.isEmpty());
  EXPECT_EQ(applied.last(), 2);
}

TEST_F(CatalogTest, LiveScaleUpdatesAreClampedByCategory) {
  struct Case {
    QString category;
    double scale, offset;
    double want_scale, want_offset;
  } cases[] = {
      {"PIECE_SKIN", 9.0, 0.0, 4.0, 0.0},
      {"PIECE_SKIN", 0.1, -3.0, 0.2, -1.0},
      {"EMOJI", 0.1, 0.5, 0.5, 0.5},
      {"GIFT", 5.0, 2.0, 3.0, 1.0},
  };
  make();
  for (const Case& c : cases) {
    content->fetch_catalog(bootstrap({item("x", c.category)}, 1));
    config->set_in_match(true);
    applied.clear();
    const QJsonObject params{{"image_scale", c.scale}, {"image_offset_x", c.offset}};
    EXPECT_TRUE(content->apply_live_piece_scale(
        bootstrap({item("x", c.category, {{"params", params}})}).value("catalog").toObject()));
    const QJsonObject stored = content->get_item("x").value("params").toObject();
    EXPECT_DOUBLE_EQ(stored.value("image_scale").toDouble(), c.want_scale) << c.category.toStdString();
    EXPECT_DOUBLE_EQ(stored.value("image_offset_x").toDouble(), c.want_offset) << c.category.toStdString();
    EXPECT_EQ(applied.size(), 1);
    // The same values again change nothing.
    EXPECT_FALSE(content->apply_live_piece_scale(
        bootstrap({item("x", c.category, {{"params", params}})}).value("catalog").toObject()));
    config->set_in_match(false);
  }
  // Other categories never change during a match.
  content->fetch_catalog(bootstrap({item("d", "DICE_SKIN")}, 1));
  EXPECT_FALSE(content->apply_live_piece_scale(
      bootstrap({item("d", "DICE_SKIN", {{"params", QJsonObject{{"image_scale", 2.0}}}})})
          .value("catalog")
          .toObject()));
}

TEST(CatalogCompatibility, FollowsTheAppVersionWindowAndCapabilities) {
  struct Case {
    QJsonObject item;
    bool want;
  } cases[] = {
      {{}, true},
      {{{"max_app_version", "1.2.0"}}, true},  // equal as text
      {{{"max_app_version", "1.1.9"}}, false},
      {{{"max_app_version", "1.2"}}, false},  // 1.2.0 counts as beyond "1.2"
      {{{"max_app_version", "1.3"}}, true},
      {{{"min_app_version", "1.2.0"}}, true},
      {{{"min_app_version", "1.2.1"}}, false},
      {{{"required_capabilities", QJsonArray{"NO_SUCH_CAPABILITY"}}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RemoteContent::is_compatible(c.item, "1.2.0"), c.want) << QJsonDocument(c.item).toJson().toStdString();
}

TEST(CatalogText, LabelsFollowTheLanguageRules) {
  const auto fake = [](const QString& s) -> QString {
    if (s == "Peça") return "Pièce";
    if (s == "Dice") return "Dados";
    return s;
  };
  const QJsonObject pt_en{{"pt", "Peça"}, {"en", "Piece"}};
  struct Case {
    QJsonValue label;
    QString lang;
    QString want;
  } cases[] = {
      {"plain", "fr", "plain"},
      {QJsonValue(), "pt", ""},
      {QJsonObject{}, "pt", ""},
      {pt_en, "en", "Piece"},
      {pt_en, "pt", "Peça"},
      {QJsonObject{{"pt", "   "}}, "pt", ""},  // blank only
      {QJsonObject{{"pt", "Peça"}}, "fr", "Pièce"},
      {QJsonObject{{"pt", "Sem tradução"}}, "fr", ""},  // never untranslated Portuguese
      {QJsonObject{{"fr", "Dé"}, {"pt", "Dado"}}, "fr", "Dé"},
      {QJsonObject{{"en", "Dice"}}, "pt", "Dados"},
      {QJsonObject{{"pt", "Peça"}}, "en", "Pièce"},  // through t(), whatever it gives
      {QJsonObject{{"de", "Würfel"}}, "pt", "Würfel"},
      {pt_en, "es", "Piece"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RemoteContent::text(c.label, c.lang, Translation{"pt", fake}), c.want)
        << QJsonDocument::fromVariant(c.label.toVariant()).toJson().toStdString() << " in " << c.lang.toStdString();
  // "" reads the current language.
  EXPECT_EQ(RemoteContent::text(pt_en, "", Translation{"en", fake}), "Piece");
}

TEST_F(CatalogTest, TheLastFallbackAndTheAssetWalkKeepThePublishedOrder) {
  const QByteArray cached = R"({"policy": "ADMIN_ONLY_V1", "version": 3, "items": [
    {"id": "s", "category": "SOUND_PACK", "name": {"zz": "Último", "aa": "Primeiro"},
     "assets": {"sounds": {"roll": {"id": "r", "ext": "ogg"}, "move": {"id": "m", "ext": "ogg"}},
                "main": {"id": "q", "ext": "png"}}}]})";
  write(RemoteContent::CATALOG_FILE, cached);
  make();
  const QJsonObject s = content->get_item("s");
  EXPECT_EQ(RemoteContent::text(s.value("name"), "pt", Translation{}), "Último");
  QStringList ids;
  for (const QJsonObject& r : RemoteContent::asset_refs(s)) ids << r.value("id").toString();
  EXPECT_EQ(ids, (QStringList{"r", "m", "q"}));
  key_order::clear();
}

TEST_F(CatalogTest, LocalEventsMoveByTheDeviceOffset) {
  utc_offset = 3600;  // one hour ahead of UTC
  make();
  const double midnight = 1767225600.0;
  const QJsonObject local{{"id", "e1"},
                          {"kind", "EVENT"},
                          {"time_mode", "local"},
                          {"local_start", midnight + 10 * 3600},
                          {"local_end", midnight + 20 * 3600}};
  const QJsonObject plain{{"id", "e2"}, {"kind", "PROMOTION"}, {"start_at", midnight}, {"end_at", 0}};
  content->fetch_catalog(
      bootstrap({}, 1, "ADMIN_ONLY_V1", {{"events", QJsonArray{local}}, {"promotions", QJsonArray{plain}}}));
  ASSERT_EQ(content->events.size(), 2);
  EXPECT_DOUBLE_EQ(content->events[0].toObject().value("start_at").toDouble(), midnight + 9 * 3600);
  EXPECT_DOUBLE_EQ(content->events[0].toObject().value("end_at").toDouble(), midnight + 19 * 3600);

  clock.set_unix(midnight + 9 * 3600 - 1);
  EXPECT_EQ(content->active_events().size(), 1);  // the open-ended promotion
  clock.set_unix(midnight + 9 * 3600);
  EXPECT_EQ(content->active_of("EVENT").size(), 1);
  EXPECT_EQ(content->active_of("PROMOTION").size(), 1);
}

TEST_F(CatalogTest, EventImagesPickTheirLanguage) {
  const QJsonObject en{{"id", "en-id"}, {"ext", "png"}};
  const QJsonObject fr{{"id", "fr-id"}, {"ext", "png"}};
  const QJsonObject banner{{"id", "pt-id"}, {"ext", "png"}, {"i18n", QJsonObject{{"en", en}, {"fr", fr}}}};
  EXPECT_EQ(RemoteContent::localize_images(QJsonObject{{"banner", banner}}, "fr").toObject().value("banner"), fr);
  EXPECT_EQ(RemoteContent::localize_images(QJsonArray{banner}, "pt").toArray().at(0), en);
  QJsonObject only_self = banner;
  only_self["i18n"] = QJsonObject{{"de", en}};
  EXPECT_EQ(RemoteContent::localize_images(only_self, "pt").toObject(), (QJsonObject{{"id", "pt-id"}, {"ext", "png"}}));
}

TEST_F(CatalogTest, ALanguageChangeLocalisesTheEventsAgain) {
  I18nOptions io;
  io.install_translator = false;
  I18n service(io);
  i18n = &service;
  make();
  const QJsonObject en{{"id", "en-id"}, {"ext", "png"}}, fr{{"id", "fr-id"}, {"ext", "png"}};
  const QJsonObject event{
      {"id", "e"},
      {"kind", "EVENT"},
      {"banner", QJsonObject{{"id", "pt-id"}, {"ext", "png"}, {"i18n", QJsonObject{{"en", en}, {"fr", fr}}}}}};
  content->fetch_catalog(bootstrap({}, 1, "ADMIN_ONLY_V1", {{"events", QJsonArray{event}}}));
  EXPECT_EQ(content->events[0].toObject().value("banner").toObject(), en);  // Portuguese has no variant
  service.apply_language("fr");
  EXPECT_EQ(content->events[0].toObject().value("banner").toObject(), fr);
  content.reset();
}

TEST_F(CatalogTest, AnUntrustedReleaseCatalogueShowsNothing) {
  make(BuildInfo::release());
  content->fetch_catalog(bootstrap({item("a", "PIECE_SKIN", {{"obtain", "FREE"}})}, 1, "OPEN"));
  EXPECT_FALSE(content->catalog_trusted);
  EXPECT_TRUE(content->get_item("a").isEmpty());
  EXPECT_TRUE(content->items_of("PIECE_SKIN").isEmpty());
  EXPECT_FALSE(content->is_owned("a"));

  content->fetch_catalog(bootstrap({item("a", "PIECE_SKIN", {{"obtain", "FREE"}})}, 1, "ADMIN_ONLY_V1"));
  EXPECT_TRUE(content->catalog_trusted);
  EXPECT_FALSE(content->get_item("a").isEmpty());
}

TEST_F(CatalogTest, OwnershipNeedsTheCatalogue) {
  make();
  content->fetch_catalog(bootstrap({item("free"), item("coins", "PIECE_SKIN", {{"obtain", "COINS"}})}));
  EXPECT_TRUE(content->is_owned("free"));
  EXPECT_FALSE(content->is_owned("coins"));
  content->set_inventory(QJsonObject{{"coins", QJsonObject{}}, {"gone", QJsonObject{}}}, {}, {});
  EXPECT_TRUE(content->is_owned("coins"));
  EXPECT_FALSE(content->is_owned("gone"));  // listed, but not in the catalogue
}

TEST_F(CatalogTest, OnlyAChangedInventoryEmitsAfterTheFirst) {
  make();
  EXPECT_FALSE(content->inventory_synced);
  content->set_inventory({}, {}, {});
  EXPECT_EQ(inventory_changes, 1);  // the first of the run, even empty
  EXPECT_TRUE(content->inventory_synced);
  const QJsonObject items{{"a", QJsonObject{{"acquired_at", 5}, {"source", "shop"}}}};
  const QJsonArray inbox{QJsonObject{{"kind", "EVENT"}, {"group", "g"}, {"ends_at", 100}}};
  content->set_inventory(items, {}, inbox);
  EXPECT_EQ(inventory_changes, 2);
  content->set_inventory(items, {}, inbox);
  EXPECT_EQ(inventory_changes, 2);
  EXPECT_EQ(settings->get_value("inventory").toObject(), items);
  EXPECT_EQ(content->inbox_of("EVENT", "g").size(), 1);
  EXPECT_EQ(content->inbox_of("PASS").size(), 0);
  EXPECT_EQ(content->inbox_ended().size(), 1);

  // The next run starts from the stored inventory.
  content.reset();
  make();
  EXPECT_EQ(content->owned, items);
}

TEST_F(CatalogTest, ItemsSortByPlainText) {
  make();
  content->fetch_catalog(bootstrap(
      {item("nine", "EMOJI", {{"sort", "9"}}), item("ten", "EMOJI", {{"sort", "10"}}), item("b"), item("a")}));
  QStringList ids;
  for (const QJsonValue& v : content->items_of("EMOJI")) ids << v.toObject().value("id").toString();
  EXPECT_EQ(ids, (QStringList{"ten", "nine"}));
  ids.clear();
  for (const QJsonValue& v : content->items_of("PIECE_SKIN")) ids << v.toObject().value("id").toString();
  EXPECT_EQ(ids, (QStringList{"a", "b"}));
}

TEST_F(CatalogTest, TheCachedCatalogueReplacesThePackagedOneByTheRule) {
  struct Case {
    QJsonObject cached;
    bool taken;
  } cases[] = {
      {{{"policy", "ADMIN_ONLY_V1"}, {"version", 1}}, true},  // authoritative, even older
      {{{"version", 3}}, false},                              // older and not authoritative
      {{{"version", 5}}, true},
      {{{"version", 7}}, true},
  };
  bundled_path = dir.filePath("bundled_content.json");
  write(
      "bundled_content.json",
      QJsonObject{{"catalog", QJsonObject{{"version", 5}, {"items", QJsonArray{item("packaged")}}}},
                  {"assets", QJsonObject{{"abc", QJsonObject{{"path", "/packaged/abc.png"},
                                                             {"variants", QJsonObject{{"128", "/p/abc_128.png"}}}}}}}});
  for (const Case& c : cases) {
    QJsonObject cached = c.cached;
    cached["items"] = QJsonArray{item("cached")};
    write(RemoteContent::CATALOG_FILE, cached);
    make();
    EXPECT_EQ(content->catalog_version, c.taken ? c.cached.value("version").toInt() : 5);
    EXPECT_EQ(content->get_item("cached").isEmpty(), !c.taken);
    EXPECT_EQ(content->get_item("packaged").isEmpty(), c.taken);
    EXPECT_TRUE(content->bundled_assets().contains("abc"));
    content.reset();
  }
}

TEST_F(CatalogTest, TheConfigurationsBootstrapBringsTheCatalogue) {
  make();
  emit config->bootstrap_received(QJsonObject{{"device", QJsonObject{}}});
  EXPECT_TRUE(applied.isEmpty());
  emit config->bootstrap_received(bootstrap({item("a")}, 4));
  EXPECT_EQ(applied, QList<int>{4});
}

TEST_F(CatalogTest, ThePreviewCatalogueAppliesAtOnce) {
  make(BuildInfo::release());
  content->preview_set_catalog(QJsonObject{{"version", 9}, {"items", QJsonArray{item("p")}}},
                               QJsonObject{{"bundles", QJsonArray{QJsonObject{{"id", "b"}, {"kind", "BUNDLE"}}}}});
  EXPECT_EQ(content->catalog_version, 9);
  EXPECT_EQ(content->events.size(), 1);
  EXPECT_FALSE(content->catalog_trusted);  // no policy and not in preview mode
  content->preview_set_catalog(QJsonArray{}, QJsonObject{});
  EXPECT_EQ(content->catalog_version, 9);
}

TEST(CatalogGroups, TagsComeBeforeHowAnItemIsObtained) {
  struct Case {
    QJsonObject item;
    QString want;
  } cases[] = {
      {{{"tags", QJsonArray{"x", "collection:OFFER", "collection:BASIC"}}}, "OFFER"},
      {{{"tags", QJsonArray{"collection:NOPE"}}, {"obtain", "COINS"}}, "PURCHASE"},
      {{}, "STANDARD"},
      {{{"obtain", "EVENT_REWARD"}}, "EVENT"},
      {{{"obtain", "PROMO_REWARD"}}, "PROMOTION"},
      {{{"obtain", "GEMS"}}, "STANDARD"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoteContent::collection_group(c.item), c.want);
}

}  // namespace
