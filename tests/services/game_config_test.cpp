/*
 * Checks how GameConfig builds its values from layers: schema defaults, then the packaged file,
 * the packaged design file, a cached envelope and finally a remote set. The fixture gives each
 * test its own temporary folder and a manual clock, and options() points the configuration at
 * both. Files are read at construction, so a test writes them first and builds a new GameConfig to
 * see a change on disk. Later tests cover when a pending set may go live around matches and what
 * the preview mode leaves out.
 */
#include "services/game_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "core/clock.h"

using namespace zbk;

namespace {

// A published configuration as the web back end sends it.
QJsonObject envelope(const QJsonObject& values, const QString& version, const QString& channel = "production") {
  // The hash covers the exact bytes stored in values_json, so the text is built once and used for
  // both. Changing values_json afterwards without a new hash gives an envelope that fails the hash
  // check.
  const QString text = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
  QJsonObject env{
      {"values_json", text},
      {"hash", QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex())}};
  // An empty version or channel leaves the key out instead of storing an empty string, which is
  // how tests reach the fallbacks for missing keys.
  if (!version.isEmpty()) env.insert("version", version);
  if (!channel.isEmpty()) env.insert("channel", channel);
  return env;
}

class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // The paths are set whether or not the files exist. The schema path keeps its default, so a test
  // that writes nothing sees plain schema defaults.
  GameConfigOptions options() {
    GameConfigOptions o;
    o.folder = dir.path();
    o.defaults_path = dir.filePath("default_game_config.json");
    o.design_path = dir.filePath("bundled_design.json");
    o.clock = &clock;
    return o;
  }
  void write(const QString& name, const QJsonObject& o) {
    // The cache lives in a "remote" subfolder that may not exist yet, and QFile does not create
    // folders.
    QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
    QFile f(dir.filePath(name));
    // A failed assertion here returns from this helper, not from the calling test, which runs on
    // with the file missing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(o).toJson());
  }
  void write_design(const QString& version, const QJsonObject& values) {
    write("bundled_design.json", QJsonObject{{"production_version", version}, {"values", values}});
  }
  QString cache_file() const { return dir.filePath("remote/config_lkg.json"); }

  QTemporaryDir dir;
  // The half second matters: it shows that the stored fetch time keeps its fraction, and it
  // cancels against the -30.5 offset used in the preview test.
  ManualClock clock{1000, 1767225600.5};
};

}  // namespace

TEST_F(GameConfigTest, DefaultsAreLayered) {
  write("default_game_config.json",
        QJsonObject{{"values", QJsonObject{{"ui.chat.bubble_seconds", 4.5},
                                           {"ui.dice.size_min", "big"},  // bad value: skipped
                                           {"no.such.key", 1},
                                           {"economy.refill_to", 700},  // any class may be packaged
                                           {"design.menu.logo_y", 0.1}}}});
  // The design file is applied after the packaged defaults, so its logo_y of 0.2 replaces 0.1. The
  // "design." prefix alone does not decide what counts as a design key: ui.startup.company is
  // accepted from here, while ui.chat.bubble_seconds is not.
  write_design("1.4.0", QJsonObject{{"design.menu.logo_y", 0.2},
                                    {"ui.startup.company", "Estúdio"},
                                    {"ui.chat.bubble_seconds", 9},  // not a design key: ignored
                                    {"design.menu.logo_scale", 99}});
  GameConfig config(options());
  EXPECT_EQ(config.source(), "defaults");
  EXPECT_EQ(config.version(), "default");
  EXPECT_EQ(config.packaged_design_version(), "1.4.0");
  EXPECT_DOUBLE_EQ(config.f("ui.chat.bubble_seconds", -1), 4.5);
  // 40 is the schema default, kept because "big" is not a number. One bad value does not cost the
  // file its other values.
  EXPECT_DOUBLE_EQ(config.f("ui.dice.size_min", -1), 40.0);
  EXPECT_EQ(config.i("economy.refill_to", -1), 700);
  EXPECT_DOUBLE_EQ(config.f("design.menu.logo_y", -1), 0.2);
  EXPECT_EQ(config.s("ui.startup.company"), "Estúdio");
  EXPECT_DOUBLE_EQ(config.f("design.menu.logo_scale", -1), 1.0);  // out of bounds: the default stays
  EXPECT_FALSE(config.values().contains("no.such.key"));

  // A flat packaged file works too; the preview leaves the design file out.
  write("default_game_config.json", QJsonObject{{"ui.chat.bubble_seconds", 5.5}});
  GameConfigOptions o = options();
  o.preview = true;
  GameConfig preview(o);
  EXPECT_DOUBLE_EQ(preview.f("ui.chat.bubble_seconds", -1), 5.5);
  // The design file with 0.2 is still on disk, so reading 0.0 shows that the preview skipped it.
  EXPECT_DOUBLE_EQ(preview.f("design.menu.logo_y", -1), 0.0);
  EXPECT_EQ(preview.packaged_design_version(), "");
}

TEST_F(GameConfigTest, TypedReadsTakeTheCallSiteFallback) {
  GameConfig config(options());
  EXPECT_DOUBLE_EQ(config.f("absent.key", 0.75), 0.75);
  EXPECT_EQ(config.i("absent.key", 4), 4);
  EXPECT_TRUE(config.b("absent.key", true));
  EXPECT_EQ(config.s("absent.key", "x"), "x");
  EXPECT_EQ(config.v("absent.key", 3).toInt(), 3);
  // With no fallback given, either empty form of QJsonValue is accepted.
  EXPECT_TRUE(config.v("absent.key").isNull() || config.v("absent.key").isUndefined());
  // Schema keys are always present, so their defaults beat any fallback.
  EXPECT_DOUBLE_EQ(config.f("animation.speed.very_fast", 0), 2.6);
  EXPECT_EQ(config.s("ui.roll_button.label", "x"), "GIRAR");
  EXPECT_DOUBLE_EQ(config.layout("PHONE_NORMAL", "BOARD", "scale", 5), 1.0);
  EXPECT_DOUBLE_EQ(config.layout("PHONE_NORMAL", "BOARD", "font_scale", 5), 5.0);  // not declared for BOARD
  EXPECT_TRUE(config.flag("show_chat"));
  // An undeclared flag reads as true, so a feature behind a flag stays on until a configuration
  // turns it off.
  EXPECT_TRUE(config.flag("never_declared"));
  EXPECT_EQ(config.i("ui.text.status_font", 0), 30);
}

TEST_F(GameConfigTest, ValidateConfigChecksEnvelopeHashAndValues) {
  GameConfig config(options());
  // An empty error list also means that ok is expected to be true.
  struct Case {
    QJsonValue cfg;
    QStringList errors;
  };
  // Starts from a valid envelope for the value 4 and swaps in text for 40 while keeping the old
  // hash.
  QJsonObject tampered = envelope(QJsonObject{{"ui.chat.bubble_seconds", 4}}, "3");
  tampered.insert("values_json", QStringLiteral("{\"ui.chat.bubble_seconds\": 40}"));
  // A missing hash counts as a malformed envelope, not as a hash mismatch.
  QJsonObject no_hash = envelope({}, "3");
  no_hash.remove("hash");
  const Case cases[] = {
      {QJsonArray{}, {"envelope inválido"}},
      {QJsonObject{{"hash", "x"}}, {"envelope inválido"}},
      {no_hash, {"envelope inválido"}},
      {tampered, {"hash incorreto"}},
      {envelope(QJsonObject{{"ui.chat.bubble_seconds", "slow"}}, "3"), {"ui.chat.bubble_seconds: expected number"}},
      {envelope(QJsonObject{{"economy.refill_to", "lots"}}, "3"), {"economy.refill_to: expected number"}},
      {envelope(QJsonObject{{"ui.chat.bubble_seconds", 4}}, "3"), {}},
  };
  // The economy.refill_to case shows that a wrong type fails the whole set even for a key the
  // client would drop anyway.
  for (const Case& c : cases) {
    const ConfigValidation r = config.validate_config(c.cfg);
    // The value is wrapped in an array because a QJsonDocument holds an object or an array at its
    // top, and one case is not an object.
    EXPECT_EQ(r.errors, c.errors) << QJsonDocument(QJsonArray{c.cfg}).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(r.ok, c.errors.isEmpty());
  }
  // Only remote-safe keys are kept on the client.
  const ConfigValidation mixed =
      config.validate_config(envelope(QJsonObject{{"ui.chat.bubble_seconds", 4}, {"economy.refill_to", 9}}, "3"));
  ASSERT_TRUE(mixed.ok);
  // The dropped key is no error: the set stays ok and simply lacks it. The packaged file, in
  // contrast, may set economy.refill_to.
  EXPECT_EQ(mixed.values.keys(), QStringList{"ui.chat.bubble_seconds"});
}

TEST_F(GameConfigTest, CacheRoundTripAndBadCacheDeleted) {
  {
    GameConfig config(options());
    // The channel is left out on purpose, so the "production" read back below must have been
    // filled in when caching.
    QJsonObject env = envelope(QJsonObject{{"ui.chat.bubble_seconds", 6}, {"flags.show_chat", false}}, "7", "");
    env.insert("minimum_supported_app_version", "1.2.0");
    ASSERT_TRUE(config.cache_last_known_good(env));
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(cache_file()).constData(), &st), 0);
  // The mask strips the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  QFile f(cache_file());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject stored = QJsonDocument::fromJson(f.readAll()).object();
  f.close();
  EXPECT_EQ(stored.value("channel").toString(), "production");
  EXPECT_DOUBLE_EQ(stored.value("fetched_unix").toDouble(), 1767225600.5);
  // Four keys come from the envelope (values_json, hash, version and the minimum app version);
  // caching adds channel and fetched_unix.
  EXPECT_EQ(stored.keys().size(), 6);

  GameConfig next(options());
  EXPECT_EQ(next.source(), "cache");
  EXPECT_EQ(next.version(), "7");
  EXPECT_EQ(next.channel(), "production");
  EXPECT_EQ(next.minimum_supported_version(), "1.2.0");
  EXPECT_DOUBLE_EQ(next.f("ui.chat.bubble_seconds", 0), 6.0);
  EXPECT_FALSE(next.flag("show_chat"));

  // A cache whose hash no longer matches is deleted and the defaults stay.
  QJsonObject broken = stored;
  broken.insert("values_json", QStringLiteral("{\"ui.chat.bubble_seconds\": 9}"));
  QFile w(cache_file());
  ASSERT_TRUE(w.open(QIODevice::WriteOnly));
  w.write(QJsonDocument(broken).toJson());
  // Closing flushes the text to disk before the next GameConfig reads it.
  w.close();
  GameConfig third(options());
  EXPECT_EQ(third.source(), "defaults");
  EXPECT_EQ(third.last_error(), "cache inválida: hash incorreto");
  // 3.0 is the schema default: neither the 9 from the broken file nor the 6 cached earlier
  // survives.
  EXPECT_DOUBLE_EQ(third.f("ui.chat.bubble_seconds", 0), 3.0);
  EXPECT_FALSE(QFile::exists(cache_file()));

  // Version and channel fall back when the cached envelope lacks them.
  write("remote/config_lkg.json", envelope(QJsonObject{{"ui.chat.bubble_seconds", 2}}, "", ""));
  GameConfig fourth(options());
  EXPECT_EQ(fourth.version(), "?");
  EXPECT_EQ(fourth.channel(), "cache");
}

TEST_F(GameConfigTest, NewerPackagedDesignWinsOverAnOlderCache) {
  write_design("1.4.0", QJsonObject{{"design.menu.logo_y", 0.25}});
  // cached_design_kept tells whether design values from the cache outrank the packaged ones.
  struct Case {
    const char* cached_version;
    bool cached_design_kept;
  };
  // The packaged design is 1.4.0 and wins only when strictly newer. A build suffix is ignored, 1.4
  // equals 1.4.0, and parts compare as numbers: 1.10.0 is newer because 10 > 4, though as text it
  // would sort first.
  const Case cases[] = {{"1.3.9", false}, {"1.4.0", true}, {"1.4.0+build7", true}, {"1.4", true}, {"1.10.0", true}};
  for (const Case& c : cases) {
    write("remote/config_lkg.json",
          envelope(
              QJsonObject{{"design.menu.logo_y", -0.5}, {"ui.startup.brand_seconds", 3}, {"ui.chat.bubble_seconds", 8}},
              c.cached_version));
    GameConfig config(options());
    EXPECT_EQ(config.source(), "cache");
    EXPECT_DOUBLE_EQ(config.f("design.menu.logo_y", 9), c.cached_design_kept ? -0.5 : 0.25) << c.cached_version;
    // The packaged design file does not set this key, yet an older cache still loses its 3 to the
    // schema default 1.2. Cached design values are therefore dropped as a group, not just where
    // the packaged file has a replacement.
    EXPECT_DOUBLE_EQ(config.f("ui.startup.brand_seconds", 9), c.cached_design_kept ? 3.0 : 1.2) << c.cached_version;
    // Keys outside the design group keep their cached value whatever the version.
    EXPECT_DOUBLE_EQ(config.f("ui.chat.bubble_seconds", 9), 8.0) << c.cached_version;
  }
}

TEST(GameConfigRules, DesignVersionNewer) {
  struct Case {
    const char* candidate;
    const char* previous;
    bool newer;
  };
  const Case cases[] = {
      {"1.4.0", "1.3.9", true}, {"1.4.0", "1.4.0", false}, {"1.4.0", "1.4.0+abc", false}, {"1.4.0+z", "1.4.0", false},
      {"1.4", "1.4.0", false},  {"1.4.1", "1.4", true},    {"1.10", "1.9.9", true},       {"", "1.0.0", false},
      {"2", "", true},          {"", "", false},           {"1.4.0.1", "1.4.0", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameConfig::design_version_newer(c.candidate, c.previous), c.newer)
        << c.candidate << " vs " << c.previous;
  }
}

TEST_F(GameConfigTest, PendingSetWaitsForTheEndOfEveryMatch) {
  GameConfig config(options());
  QStringList applied;
  QObject::connect(&config, &GameConfig::config_applied, [&](const QString& v) { applied << v; });

  config.set_in_match(true);
  config.set_in_match(true);  // a rematch opening before the first screen closed
  config.set_pending(QJsonObject{{"ui.chat.bubble_seconds", 6}}, "8", "production");
  // A refused apply returns false and leaves the set pending, so it can still go live later.
  EXPECT_FALSE(config.apply_safe_overrides());
  EXPECT_DOUBLE_EQ(config.f("ui.chat.bubble_seconds", 0), 3.0);
  // The counter goes from 2 to 1, so a match is still open and the old value must hold.
  config.set_in_match(false);
  EXPECT_TRUE(config.is_in_match());
  EXPECT_DOUBLE_EQ(config.f("ui.chat.bubble_seconds", 0), 3.0);
  // Going from 1 to 0 applies the waiting set by itself; no call to apply_safe_overrides is
  // needed.
  config.set_in_match(false);
  EXPECT_FALSE(config.is_in_match());
  EXPECT_DOUBLE_EQ(config.f("ui.chat.bubble_seconds", 0), 6.0);
  EXPECT_EQ(config.source(), "remote");
  EXPECT_EQ(config.version(), "8");
  EXPECT_FALSE(config.pending().present);
  EXPECT_EQ(applied, QStringList{"8"});

  // Extra closes never drive the counter below 0.
  config.set_in_match(false);
  // Had the extra close taken the counter to -1, this opening would only bring it back to 0 and
  // the match would go unnoticed.
  config.set_in_match(true);
  EXPECT_TRUE(config.is_in_match());
  config.set_in_match(false);

  // A key the newest set leaves out returns to its default.
  config.set_pending(QJsonObject{{"flags.show_gifts", false}}, "9", "production");
  EXPECT_TRUE(config.apply_safe_overrides());
  EXPECT_DOUBLE_EQ(config.f("ui.chat.bubble_seconds", 0), 3.0);
  EXPECT_FALSE(config.flag("show_gifts"));
  EXPECT_FALSE(config.apply_safe_overrides());  // nothing pending any more
  EXPECT_EQ(applied, (QStringList{"8", "9"}));
}

TEST_F(GameConfigTest, PreviewHoldsTheMatchCounterAtZero) {
  GameConfigOptions o = options();
  o.preview = true;
  GameConfig config(o);
  // Outside the preview this call would hold back the set queued below.
  config.set_in_match(true);
  EXPECT_FALSE(config.is_in_match());
  config.set_pending(QJsonObject{{"ui.chat.bubble_seconds", 6}}, "p1", "preview");
  config.set_in_match(true);
  EXPECT_DOUBLE_EQ(config.f("ui.chat.bubble_seconds", 0), 6.0);

  config.set_server_time_offset(-30.5);
  // Server time is the wall clock plus the offset: 1767225600.5 - 30.5 = 1767225570.0.
  EXPECT_DOUBLE_EQ(config.server_now(), 1767225570.0);
}

TEST_F(GameConfigTest, EnteringThePreviewDropsThePackagedDesign) {
  write_design("2.0.0", QJsonObject{{"design.menu.logo_y", 0.3}});
  GameConfig config(options());
  EXPECT_DOUBLE_EQ(config.f("design.menu.logo_y", 9), 0.3);
  // Leaves a match open so that enter_preview has a counter to clear.
  config.set_in_match(true);
  config.enter_preview();
  EXPECT_TRUE(config.is_preview());
  EXPECT_FALSE(config.is_in_match());
  // The value returns to the schema default at once, without building a new GameConfig.
  EXPECT_DOUBLE_EQ(config.f("design.menu.logo_y", 9), 0.0);
  config.apply_override_set(QJsonObject{{"design.menu.logo_y", -0.1}}, "p2", "preview", "preview");
  EXPECT_EQ(config.source(), "preview");
  EXPECT_DOUBLE_EQ(config.f("design.menu.logo_y", 9), -0.1);
}

TEST_F(GameConfigTest, WithoutASchemaEveryReadTakesItsFallback) {
  GameConfigOptions o = options();
  o.schema_path = dir.filePath("missing_schema.json");
  write("default_game_config.json", QJsonObject{{"ui.chat.bubble_seconds", 4.5}});
  GameConfig config(o);
  // The packaged file holds a valid 4.5, but without a schema no key is known and nothing is taken
  // from it.
  EXPECT_TRUE(config.values().isEmpty());
  EXPECT_DOUBLE_EQ(config.f("ui.chat.bubble_seconds", 3.3), 3.3);
  EXPECT_TRUE(config.flag("show_chat"));
  const ConfigValidation r = config.validate_config(envelope(QJsonObject{{"ui.chat.bubble_seconds", 4}}, "1"));
  EXPECT_TRUE(r.values.isEmpty());
  // The envelope itself is sound, so the unknown key is listed as ignored instead of being kept.
  EXPECT_EQ(r.ignored, QStringList{"ui.chat.bubble_seconds"});
}
