/*
 * Checks ConfigSchema in two ways: fixture tests write a small schema to a temporary file and load
 * that, while the PackagedSchema tests use the default constructor and so the schema shipped with
 * the program. Rules are mostly tested through tables, where a row gives a key or a set, a value
 * and the exact error text or outcome expected. check_value covers one key at a time, and validate
 * covers a whole set, including ignored keys and the order of the search times. Error strings are
 * compared literally, so rewording a message in the schema means changing the tables here too.
 */
#include "core/config_schema.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace zbk;

namespace {

// The attributes arrive by value, so adding key and type changes only this call's copy.
// field("t.n", "int", {{"default", 2}}) gives an object with the three members default, key and
// type. A key or type already present in extra would be overwritten.
QJsonObject field(const char* key, const char* type, QJsonObject extra = {}) {
  extra.insert("key", key);
  extra.insert("type", type);
  return extra;
}

// A small schema covering every type, a server-only key, the element map,
// the four search times and a layout block with one element limit.
QJsonObject fixture_schema() {
  // Each entry sets up a case checked below. t.long has no max_length, so it shows the limit used
  // when none is declared. t.odd has a type the checker does not support, and srv.n is the only
  // field here that names a class.
  const QJsonArray general = {
      field("t.f", "float", {{"default", 1.5}, {"min", 0}, {"max", 10}}),
      field("t.n", "int", {{"default", 2}, {"min", 1}, {"max", 5}}),
      field("t.b", "bool", {{"default", true}}),
      field("t.e", "enum", {{"default", "a"}, {"options", QJsonArray{"a", "b"}}}),
      field("t.c", "color", {{"default", "#fff"}}),
      field("t.s", "string", {{"default", "ab"}, {"max_length", 3}}),
      field("t.long", "string", {{"default", ""}}),
      field("t.v", "version", {{"default", "1.0.0"}}),
      field("t.odd", "vector", {{"default", 0}}),
      field("srv.n", "int", {{"default", 3}, {"min", 0}, {"max", 9}, {"class", "SERVER_ONLY"}}),
      field("design.elements.overrides", "string", {{"default", "{}"}}),
  };
  // These fields have no min or max, so the order test can move them freely without causing range
  // errors. Their defaults rise from 8 through 12 and 30 to 90, which makes the untouched set
  // valid.
  const QJsonArray times = {
      field("matchmaking.initial_search_seconds", "float", {{"default", 8}}),
      field("matchmaking.fallback_offer_seconds", "float", {{"default", 12}}),
      field("matchmaking.long_wait_warning_seconds", "float", {{"default", 30}}),
      field("matchmaking.maximum_search_seconds", "float", {{"default", 90}}),
  };
  // Keys are built as layout, profile, element, property, for instance layout.PHONE.BOARD.x.
  // BANNER lists only x, so no scale key may appear for it. The limit under BOARD.scale narrows
  // that property's general range of 0.1 to 4 down to 0.7 to 1.15.
  const QJsonObject layout{
      {"profiles", QJsonArray{QJsonObject{{"id", "PHONE"}}, QJsonObject{{"id", "TABLET"}}}},
      {"elements", QJsonArray{QJsonObject{{"id", "BOARD"}, {"props", QJsonArray{"x", "scale"}}},
                              QJsonObject{{"id", "BANNER"}, {"props", QJsonArray{"x"}}}}},
      {"props", QJsonObject{{"x", QJsonObject{{"type", "float"}, {"default", 0}, {"min", -100}, {"max", 100}}},
                            {"scale", QJsonObject{{"type", "float"}, {"default", 1}, {"min", 0.1}, {"max", 4}}}}},
      {"element_limits", QJsonObject{{"BOARD.scale", QJsonObject{{"min", 0.7}, {"max", 1.15}}}}},
      {"class", "LAYOUT_SERVER"},
  };
  // The single section holds two groups, so the loader has to read past the first one to find the
  // search times.
  return QJsonObject{
      {"schema_version", 3},
      {"rules_version", "2.1.0"},
      {"sections", QJsonArray{QJsonObject{
                       {"id", "general"},
                       {"groups", QJsonArray{QJsonObject{{"fields", general}}, QJsonObject{{"fields", times}}}}}}},
      {"layout_overrides", layout},
  };
}

// Gives each test its own directory, schema file and freshly loaded ConfigSchema, so no test can
// see another's changes. The checks in SetUp are fatal, which keeps a test body from running with
// a null or unloaded schema.
class ConfigSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("schema.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(fixture_schema()).toJson());
    // The file must be closed before the schema reads it. QFile buffers its writes and f is still
    // in scope, so without this the loader could find an empty or partial file.
    f.close();
    schema = std::make_unique<ConfigSchema>(path);
    ASSERT_TRUE(schema->is_loaded());
  }
  // Members are destroyed in reverse order, so the schema goes first and the directory, which
  // deletes its contents, goes last.
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<ConfigSchema> schema;
};

// Element styles are stored as a string setting whose text is JSON, so the map has to be
// serialised before it is checked. Passing the object itself is a separate error case in
// ElementStyleRules.
QString styles(const QJsonObject& map) {
  return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

}  // namespace

// Follows the fixture from file to lookup: header values, a plain field, then the keys generated
// from the layout block. Generated keys must behave like declared ones in field, has, defaults and
// check_value.
TEST_F(ConfigSchemaTest, LoadsSectionsAndGeneratesLayoutKeys) {
  EXPECT_EQ(schema->schema_version(), 3);
  EXPECT_EQ(schema->rules_version(), "2.1.0");
  EXPECT_EQ(schema->field("t.f").value("section").toString(), "general");
  // t.f declares no class in the fixture, so the loader must have supplied REMOTE_SAFE itself.
  EXPECT_EQ(schema->field("t.f").value("class").toString(), "REMOTE_SAFE");
  EXPECT_TRUE(schema->field("nope").isEmpty());

  // 2 profiles x (2 + 1) properties; the element limit wins over the property's bounds.
  const QJsonObject board_scale = schema->field("layout.TABLET.BOARD.scale");
  EXPECT_EQ(board_scale.value("section").toString(), "layout");
  EXPECT_EQ(board_scale.value("class").toString(), "LAYOUT_SERVER");
  EXPECT_DOUBLE_EQ(board_scale.value("min").toDouble(), 0.7);
  EXPECT_DOUBLE_EQ(board_scale.value("max").toDouble(), 1.15);
  EXPECT_DOUBLE_EQ(schema->field("layout.PHONE.BANNER.x").value("max").toDouble(), 100);
  EXPECT_FALSE(schema->has("layout.PHONE.BANNER.scale"));
  EXPECT_TRUE(schema->defaults().contains("layout.PHONE.BOARD.x"));
  EXPECT_FALSE(schema->is_remote_safe("layout.PHONE.BOARD.x"));
  // 1.3 lies within the property's own maximum of 4 and is refused only by the element limit of
  // 1.15. The check therefore has to use the same narrowed bounds that field reports.
  EXPECT_EQ(schema->check_value("layout.PHONE.BOARD.scale", 1.3), "layout.PHONE.BOARD.scale: 1.3 > max 1.15");

  // defaults() hands out a copy: changing it leaves the schema alone.
  QJsonObject d = schema->defaults();
  d.insert("t.f", 99);
  EXPECT_DOUBLE_EQ(schema->defaults().value("t.f").toDouble(), 1.5);
}

// Runs one value at a time through check_value, where an empty result means accepted. Errors start
// with the key, except for an undeclared key, which gives just "unknown".
TEST_F(ConfigSchemaTest, CheckValueByType) {
  struct Case {
    const char* key;
    QJsonValue value;
    const char* error;
  };
  // Numbers are compared with a little tolerance: 10.0000005 passes a maximum of 10 while 10.01
  // does not, and 2.00005 counts as an integer while 2.5 does not. Range messages print whole
  // numbers with a decimal, even for an int field, hence "6.0 > max 5.0". Text length counts
  // characters, not UTF-16 units, so three emoji fit a max_length of 3. The version ending in a
  // newline guards against a pattern whose end anchor would let a final line break through.
  const Case cases[] = {
      {"t.f", 3, ""},
      {"t.f", 0, ""},  // on the bounds
      {"t.f", 10, ""},
      {"t.f", 10.0000005, ""},
      {"t.f", 10.01, "t.f: 10.01 > max 10.0"},
      {"t.f", -0.5, "t.f: -0.5 < min 0.0"},
      {"t.f", "3", "t.f: expected number"},
      {"t.f", true, "t.f: expected number"},
      {"t.n", 2.00005, ""},
      {"t.n", 2.5, "t.n: expected integer"},
      {"t.n", 6, "t.n: 6.0 > max 5.0"},
      {"t.b", false, ""},
      {"t.b", 1, "t.b: expected bool"},
      {"t.e", "b", ""},
      {"t.e", "c", "t.e: invalid option c"},
      {"t.e", 1, "t.e: invalid option 1"},
      {"t.c", "#a1b2c3", ""},
      {"t.c", "a1b2", ""},
      {"t.c", "#a1b2c3d4", ""},
      {"t.c", "#a1b2c", "t.c: invalid color"},
      {"t.c", "#ggg", "t.c: invalid color"},
      {"t.s", "abc", ""},
      {"t.s", "abcd", "t.s: invalid text"},
      {"t.s", QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"),
       ""},  // three emoji, six UTF-16 units
      {"t.s", 5, "t.s: invalid text"},
      {"t.long", QString(200, 'x'), ""},
      {"t.long", QString(201, 'x'), "t.long: invalid text"},
      {"t.v", "1.12.0", ""},
      {"t.v", "1.2", "t.v: invalid version"},
      {"t.v", "1.2.3.4", "t.v: invalid version"},
      {"t.v", "1.2.12345", "t.v: invalid version"},
      {"t.v", "1.2.3\n", "t.v: invalid version"},
      {"t.odd", 0, "t.odd: unsupported type"},
      {"missing", 1, "unknown"},
  };
  for (const Case& c : cases) {
    // The key and expected error are printed on failure because every row shares this one
    // assertion.
    EXPECT_EQ(schema->check_value(c.key, c.value), QString::fromUtf8(c.error)) << c.key << " " << c.error;
  }
}

// Validates the same set twice, first with the default second argument and then with false. Only
// the second call may return the server-only key; the undeclared key is ignored both times and
// never makes the set fail.
TEST_F(ConfigSchemaTest, ValidateNormalisesAndReportsIgnoredKeys) {
  const QJsonObject set{{"t.f", 2}, {"t.n", 2.00005}, {"t.b", false}, {"unknown.key", "x"}, {"srv.n", 4}};
  const ConfigValidation client = schema->validate(set);
  ASSERT_TRUE(client.ok) << client.errors.join("; ").toStdString();
  EXPECT_DOUBLE_EQ(client.values.value("t.f").toDouble(), 2.0);
  // toInteger falls back to 0 for a number with a fractional part, so getting 2 proves that
  // 2.00005 was stored as a whole number and not merely accepted.
  EXPECT_EQ(client.values.value("t.n").toInteger(), 2);
  EXPECT_FALSE(client.values.contains("srv.n"));
  // List comparison depends on order, so the ignored keys are expected sorted by name and not in
  // the order they were written in the set.
  EXPECT_EQ(client.ignored, (QStringList{"srv.n", "unknown.key"}));

  const ConfigValidation server = schema->validate(set, false);
  ASSERT_TRUE(server.ok);
  EXPECT_EQ(server.values.value("srv.n").toInteger(), 4);
  EXPECT_EQ(server.ignored, QStringList{"unknown.key"});

  // Input that is not an object is reported as an error of its own, without any key in the
  // message.
  const ConfigValidation not_object = schema->validate(QJsonArray{1});
  EXPECT_FALSE(not_object.ok);
  EXPECT_EQ(not_object.errors, QStringList{"values is not an object"});
}

// Validation is all or nothing. t.f is valid here, yet it must not come back in values, so a
// caller can never apply half of a refused set.
TEST_F(ConfigSchemaTest, OneBadValueRefusesTheWholeSet) {
  // A server-only key is type-checked even on a client that would ignore it.
  const ConfigValidation r = schema->validate(QJsonObject{{"t.f", 2}, {"srv.n", "lots"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errors, QStringList{"srv.n: expected number"});
  EXPECT_TRUE(r.values.isEmpty());
  // The fallback is true on purpose: if to_dict left out "ok" or stored something other than a
  // boolean, toBool would return true and the check would fail.
  EXPECT_EQ(r.to_dict().value("ok").toBool(true), false);
}

// The four times must not decrease from initial search through fallback offer and long wait to
// maximum search. Times absent from the set are filled in from the defaults before comparing, so
// changing one time can clash with a default.
TEST_F(ConfigSchemaTest, SearchTimesMustRunInOrder) {
  const QString order = QString::fromUtf8(ConfigSchema::SEARCH_ORDER_ERROR);
  struct Case {
    QJsonObject set;
    int errors;
  };
  // One error is reported for each neighbouring pair out of order. In the fully reversed row 40 >
  // 30, 30 > 20 and 20 > 10 give three. In the last row only the maximum is set, and the default
  // warning of 30 exceeds its 20, which gives one.
  const Case cases[] = {
      {{}, 0},
      {{{"matchmaking.fallback_offer_seconds", 30}}, 0},  // equal to the default warning: allowed
      {{{"matchmaking.fallback_offer_seconds", 40}}, 1},  // above the default warning of 30
      {{{"matchmaking.initial_search_seconds", 40},
        {"matchmaking.fallback_offer_seconds", 30},
        {"matchmaking.long_wait_warning_seconds", 20},
        {"matchmaking.maximum_search_seconds", 10}},
       3},
      {{{"matchmaking.maximum_search_seconds", 20}}, 1},
  };
  for (const Case& c : cases) {
    const ConfigValidation r = schema->validate(c.set);
    EXPECT_EQ(r.errors.count(order), c.errors) << QJsonDocument(c.set).toJson(QJsonDocument::Compact).toStdString();
    // Comparing the total with the same number shows that no other kind of error was mixed in.
    EXPECT_EQ(r.errors.size(), c.errors);
    EXPECT_EQ(r.ok, c.errors == 0);
  }
}

// The overrides key is declared as a plain string but has rules of its own for the JSON inside it.
// Its messages carry no key prefix, unlike those in CheckValueByType.
TEST_F(ConfigSchemaTest, ElementStyleRules) {
  const QString key = ConfigSchema::ELEMENT_OVERRIDES_KEY;
  QJsonObject many;
  // Empty styles are valid, so only the number of entries can decide these two cases. At no more
  // than 11 characters an entry, 1501 of them take under 17000 characters, far below the text
  // limit tested in the last row.
  for (int i = 0; i < 1501; ++i) many.insert(QStringLiteral("e%1").arg(i), QJsonObject{});
  QJsonObject exactly_max;
  for (int i = 0; i < 1500; ++i) exactly_max.insert(QStringLiteral("e%1").arg(i), QJsonObject{});
  struct Case {
    QJsonValue value;
    const char* error;
  };
  // Many rows sit in pairs around a limit: 1500 and 1501 entries, element names of 1200 and 1201
  // characters, images of 64 and 63 hex digits. The row of 200001 spaces is not JSON either, yet
  // it expects "invalid element styles", so the length has to be checked before parsing.
  const Case cases[] = {
      {"{}", ""},
      {styles({{"menu/@buttons/", QJsonObject{{"x", -4000}, {"scale", 8}, {"opacity", 0}, {"hidden", true}}}}), ""},
      {styles({{"a", QJsonObject{{"image", ""}, {"icon_style", ""}, {"background", "#123"}}}}), ""},
      {styles({{"a", QJsonObject{{"image", QString(64, 'a')}}}}), ""},
      {styles({{"a", QJsonObject{{"image", QString(63, 'a')}}}}), "invalid element image"},
      {styles({{"a", QJsonObject{{"image", QString(64, 'g')}}}}), "invalid element image"},
      {styles(exactly_max), ""},
      {styles(many), "invalid element map"},
      {styles({{QString(1200, 'k'), QJsonObject{}}}), ""},
      {styles({{QString(1201, 'k'), QJsonObject{}}}), "invalid element"},
      {styles({{"a", 5}}), "invalid element"},
      {styles({{"a", QJsonObject{{"x", 4000.5}}}}), "invalid element measure"},
      {styles({{"a", QJsonObject{{"scale", 0.04}}}}), "invalid element measure"},
      {styles({{"a", QJsonObject{{"width", "10"}}}}), "invalid element measure"},
      {styles({{"a", QJsonObject{{"text_color", "red"}}}}), "invalid element colour"},
      {styles({{"a", QJsonObject{{"hidden", 1}}}}), "invalid element visibility"},
      {styles({{"a", QJsonObject{{"icon_style", "bold"}}}}), "invalid element icon"},
      {styles({{"a", QJsonObject{{"text", QString(501, 't')}}}}), "invalid element text"},
      {styles({{"a", QJsonObject{{"wobble", 1}}}}), "unknown element property"},
      {"[]", "invalid element map"},
      {"{nope", "invalid element JSON"},
      {"", "invalid element JSON"},
      {QJsonObject{}, "invalid element styles"},
      {QString(200001, ' '), "invalid element styles"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(schema->check_value(key, c.value), QString::fromUtf8(c.error)) << c.error;
  }
  // In a set the element error stands without the key and refuses the set.
  const ConfigValidation r = schema->validate(QJsonObject{{key, styles({{"a", QJsonObject{{"wobble", 1}}}})}});
  EXPECT_EQ(r.errors, QStringList{"unknown element property"});
}

// A schema that cannot be loaded must still be usable: it reports version 0, has no defaults and
// treats keys as undeclared instead of failing.
TEST(ConfigSchemaLoad, MissingOrCorruptFileLeavesTheSchemaEmpty) {
  QTemporaryDir dir;
  const QString corrupt = dir.filePath("bad.json");
  QFile f(corrupt);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // This is valid JSON with an array at its root, so it tests the check on the document's shape
  // and not the parser.
  f.write("[1, 2]");
  f.close();
  for (const QString& path : {dir.filePath("absent.json"), corrupt}) {
    const ConfigSchema schema(path);
    EXPECT_FALSE(schema.is_loaded());
    EXPECT_EQ(schema.schema_version(), 0);
    EXPECT_TRUE(schema.defaults().isEmpty());
    const ConfigValidation r = schema.validate(QJsonObject{{"a.b", 1}});
    EXPECT_TRUE(r.values.isEmpty());
    EXPECT_EQ(r.ignored, QStringList{"a.b"});
  }
}

// Guards the shipped data itself, so an edit to the schema that leaves a default outside its own
// bounds fails here. Checking key by key first names the culprit before the whole set is
// validated.
TEST(PackagedSchema, EveryDefaultPassesItsOwnCheck) {
  const ConfigSchema schema;
  ASSERT_TRUE(schema.is_loaded());
  EXPECT_FALSE(schema.rules_version().isEmpty());
  const QJsonObject defaults = schema.defaults();
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    EXPECT_EQ(schema.check_value(it.key(), it.value()), QString()) << it.key().toStdString();
  }
  // These keys are spelled out so that renaming or dropping one in the schema is noticed; the loop
  // above only visits whatever keys happen to exist.
  for (const char* key : {"design.elements.overrides", "matchmaking.initial_search_seconds",
                          "matchmaking.fallback_offer_seconds", "matchmaking.long_wait_warning_seconds",
                          "matchmaking.maximum_search_seconds", "layout.PHONE_NORMAL.BOARD.scale"}) {
    EXPECT_TRUE(schema.has(key)) << key;
  }
  // The defaults alone must pass validation, the search-time order included.
  const ConfigValidation all = schema.validate(defaults, false);
  EXPECT_TRUE(all.ok) << all.errors.join("; ").toStdString();
  EXPECT_TRUE(all.ignored.isEmpty());

  // The packaged default values may only name keys the schema knows, with good values.
  QFile f(ConfigSchema::DEFAULT_VALUES_PATH);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject packaged = QJsonDocument::fromJson(f.readAll()).object().value("values").toObject();
  for (auto it = packaged.begin(); it != packaged.end(); ++it) {
    EXPECT_EQ(schema.check_value(it.key(), it.value()), QString()) << it.key().toStdString();
  }
}

// Each built-in item has an on/off key made from its slot and id, true by default and open to
// remote change. The slot must be a known one, so "hat" is refused, while ids may contain digits
// and underscores, as gold_2 does.
TEST(PackagedSchema, ARemoteSwitchTurnsOneBuiltInItemOff) {
  const ConfigSchema schema;
  for (const char* slot : {"piece", "dice", "board", "frame", "sounds", "emoji", "gift"}) {
    const QString key = QString("content.native.%1.gold_2").arg(slot);
    ASSERT_TRUE(schema.has(key)) << slot;
    EXPECT_TRUE(schema.is_remote_safe(key)) << slot;
    EXPECT_EQ(schema.field(key).value("default"), QJsonValue(true)) << slot;
    EXPECT_EQ(schema.check_value(key, false), QString()) << slot;
    // Only the fact of an error matters here, not its wording: the text "off" must not be taken
    // for false.
    EXPECT_NE(schema.check_value(key, "off"), QString()) << slot;
  }
  EXPECT_FALSE(schema.has("content.native.dice.Gold")) << "built-in ids are lower-case";
  EXPECT_FALSE(schema.has("content.native.hat.gold"));
  const ConfigValidation remote = schema.validate(QJsonObject{{"content.native.dice.ruby", false}});
  EXPECT_TRUE(remote.ok) << remote.errors.join("; ").toStdString();
}

// A family declares one rule for many keys that share a prefix and an ending. In
// design.icon_layout.nav_shop_y the name is nav_shop and the ending _y picks the rule, so names
// may themselves contain underscores. A key that fits no family is ignored and not refused.
TEST(PackagedSchema, KeyFamiliesCoverOpenSetsOfNamesWithTheirOwnTypes) {
  const ConfigSchema schema;
  ASSERT_TRUE(schema.is_loaded());
  const QString hex64(64, QLatin1Char('a'));
  struct Case {
    const char* key;
    QJsonValue value;
    const char* outcome;  // "ok", "refused" or "ignored"
  };
  const Case cases[] = {
      {"design.icon_layout.coin_x", 12, "ok"},
      {"design.icon_layout.nav_shop_y", -3.5, "ok"},
      {"design.icon_layout.coin_scale", 2, "ok"},
      {"design.icon_layout.coin_x", "12", "refused"},      // wrong type
      {"design.icon_layout.coin_x", 5000, "refused"},      // past the family's bound
      {"design.icon_layout.coin_scale", 0.01, "refused"},  // below 0.05
      {"design.icon_layout.Coin_x", 1, "ignored"},         // names are lower case
      {"design.icon_layout.a.b_x", 1, "ignored"},          // a name holds no dot
      {"design.icon_layout._x", 1, "ignored"},             // nor is empty
      {"design.icons.coin", "badge", "ok"},
      {"design.icons.coin", "sparkly", "refused"},
      {"design.menu_icons.user_plus", "inherit", "ok"},
      {"design.training4_icons.coin", "solid", "ok"},
      {"design.menu_icons.coin", 3, "refused"},
      {"design.images.icon_coin_art", hex64, "ok"},
      {"design.images.icon_coin_art", "", "ok"},
      {"design.images.icon_coin_art", "abc", "refused"},
      // The exactly declared logo keeps its own rule (text up to 64 characters).
      {"design.images.logo", "abc", "ok"},
  };
  for (const Case& c : cases) {
    // QJsonDocument needs an object or array at its root, so the bare value is wrapped in an array
    // just to print it.
    SCOPED_TRACE(std::string(c.key) + " " + QJsonDocument(QJsonArray{c.value}).toJson().toStdString());
    const ConfigValidation v = schema.validate(QJsonObject{{c.key, c.value}});
    // Each set holds a single key, so the result speaks for that key alone. Refusal is tested
    // first because a failed set can say nothing useful about ignored keys.
    const QString outcome = !v.ok ? "refused" : v.ignored.contains(c.key) ? "ignored" : "ok";
    EXPECT_EQ(outcome, c.outcome);
    if (outcome == "ok") {
      // An accepted value must come back unchanged, which also shows that it really reached
      // values.
      EXPECT_EQ(v.values.value(c.key), c.value);
    }
  }
  EXPECT_TRUE(schema.is_remote_safe("design.icon_layout.coin_x"));
  EXPECT_EQ(schema.field("design.icon_layout.coin_scale").value("default").toDouble(), 1.0);
  // Families add no concrete key and no default of their own.
  for (const QString& key : schema.keys()) EXPECT_FALSE(key.contains('*')) << key.toStdString();
  for (const QString& key : schema.defaults().keys()) EXPECT_FALSE(key.contains('*')) << key.toStdString();
}

// Covers families where the middle part names a role or screen and the last part is a property
// with its own type and range. For example, border_width accepts 4 but not -1, and border_style
// accepts neon but not glow.
TEST(PackagedSchema, RoleAndScreenKeyFamiliesAreRemoteSafeWithTheirTypes) {
  const ConfigSchema schema;
  ASSERT_TRUE(schema.is_loaded());
  struct Case {
    const char* key;
    QJsonValue value;
    const char* outcome;  // "ok", "refused" or "ignored"
  };
  const Case cases[] = {
      // Every property of a role, on a scoped role no exact key names.
      {"design.menu_buttons.enabled", true, "ok"},
      {"design.menu_buttons.enabled", 1, "refused"},
      {"design.menu_buttons.background", "#ff8800cc", "ok"},
      {"design.menu_buttons.background", "orange", "refused"},
      {"design.menu_buttons.border", "#ffffff", "ok"},
      {"design.menu_buttons.border_style", "neon", "ok"},
      {"design.menu_buttons.border_style", "glow", "refused"},
      {"design.menu_buttons.border_width", 4, "ok"},
      {"design.menu_buttons.border_width", -1, "refused"},
      {"design.menu_buttons.shadow_color", "#00000080", "ok"},
      {"design.menu_buttons.shadow", 12, "ok"},
      {"design.collections_cards.radius", 30, "ok"},
      {"design.collections_cards.padding", 10, "ok"},
      {"design.collections_cards.height", 220, "ok"},
      {"design.menu_buttons.font_size", 30, "ok"},
      {"design.menu_buttons.font_size", 2, "refused"},
      {"design.menu_buttons.text", "#101010", "ok"},
      {"design.menu_titles.title", "#ffd700", "ok"},
      {"design.menu_text.color", "#eeeeee", "ok"},
      {"design.menu_text.scale", 1.5, "ok"},
      {"design.menu_text.scale", 0, "refused"},
      // Screen stages.
      {"design.profile.gap", 20, "ok"},
      {"design.profile.padding", 40, "ok"},
      {"design.profile.background_top", "#102030", "ok"},
      {"design.profile.background_bottom", "#203040", "ok"},
      {"design.loading.progress_color", "#ffcc00", "ok"},
      {"design.shop.logo_scale", 2, "ok"},
      {"design.shop.logo_y", 0.25, "ok"},
      {"design.profile.gap", "20", "refused"},
      // A property no reader knows stays undeclared; image ids keep their own rule.
      {"design.menu_buttons.wobble", 1, "ignored"},
      {"design.images.padding", "abc", "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + QJsonDocument(QJsonArray{c.value}).toJson().toStdString());
    const ConfigValidation v = schema.validate(QJsonObject{{c.key, c.value}});
    const QString outcome = !v.ok ? "refused" : v.ignored.contains(c.key) ? "ignored" : "ok";
    EXPECT_EQ(outcome, c.outcome);
    if (outcome == "ok") {
      // Being accepted is not enough for these keys; each must also be one that remote
      // configuration may set.
      EXPECT_TRUE(schema.is_remote_safe(c.key));
    }
  }
  // field has to resolve a concrete family key to its rule, since these defaults do not appear in
  // defaults() under such a name.
  EXPECT_EQ(schema.field("design.menu_buttons.border_width").value("default").toDouble(), 3.0);
  EXPECT_EQ(schema.field("design.menu_buttons.radius").value("default").toDouble(), 24.0);
  EXPECT_EQ(schema.field("design.menu_buttons.border_style").value("default").toString(), "simple");
}
