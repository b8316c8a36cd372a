/*
 * Checks how Settings loads, corrects, stores and protects the player's saved values. The static
 * address rules are tested alone; the other tests put a JSON file in a temporary folder, let
 * Settings load it, change values and read the file again from disk. Comparing the file as well as
 * the object shows that a correction or change was really saved. A manual clock and a seeded
 * generator keep times and generated identities repeatable. The final tests cover damaged files,
 * an interrupted write, and the values derived for animation speed and effects.
 */
#include "services/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "services/game_config.h"

using namespace zbk;

namespace {

const QString DEFAULT_SERVER = QString::fromLatin1(Settings::DEFAULT_SERVER_URL);
const QString DEFAULT_CONTENT = QString::fromLatin1(Settings::DEFAULT_CONTENT_URL);

// Only the permission bits are kept, so the result compares directly with 0600 or 0700. A path
// that can't be read gives -1, which matches no mode.
int mode_of(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  SettingsOptions options(BuildInfo build = BuildInfo::release()) {
    SettingsOptions o;
    // This subfolder doesn't exist in the new temporary folder, so Settings has to create it on a
    // first run, and its mode can be checked.
    o.folder = dir.filePath("data");
    o.build = build;
    o.clock = &clock;
    o.random = &random;
    o.locale_name = "pt_PT";
    return o;
  }
  std::unique_ptr<Settings> make(BuildInfo build = BuildInfo::release()) {
    return std::make_unique<Settings>(options(build));
  }
  QString file_path() const { return dir.filePath("data/settings.json"); }
  void write_file(const QByteArray& text) {
    QDir().mkpath(dir.filePath("data"));
    QFile f(file_path());
    // A failed ASSERT leaves only this helper, not the calling test. On success the file is closed
    // on return, so its content is on disk before Settings loads it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QJsonObject read_back() const {
    QFile f(file_path());
    // A file that can't be opened, or doesn't hold an object, gives an empty object, so a test
    // then fails on its value checks.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  // A file from an earlier run, identity already made.
  void write_known(QJsonObject extra = {}) {
    // With an install_id present, loading doesn't treat the start as a first run and keeps this
    // identity.
    QJsonObject o{{"install_id", "0123456789abcdef0123456789abcdef"}, {"nickname", "Ana"}};
    // Inserting replaces an existing key, so a test can also override the two values above.
    for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
    write_file(QJsonDocument(o).toJson());
  }

  QTemporaryDir dir;
  // The first number is the millisecond count, the second the unix time that first_open_unix is
  // taken from. Advancing the milliseconds moves the unix time too.
  ManualClock clock{1000, 1767225600.0};
  // The fixed seed gives the same generated values on each run. Settings objects built by one test
  // share this generator, so a later one continues the sequence and doesn't repeat it.
  QRandomGenerator random{7};
};

}  // namespace

TEST(SettingsRules, PublicFileUrls) {
  const QString b = "https://cdn.base.test";
  struct Case {
    const char* value;
    bool dev;
    bool apk;
    QString want;
  };
  const QString foreign = "https://other.example";
  // In release only paths under /cdn/ are accepted, and dot segments are refused in plain and
  // percent-encoded form. A full address on a foreign host keeps just its /cdn/ path, moved to the
  // default content host. The apk flag admits one exact path, with a query but with nothing
  // appended to the path. Development accepts other paths and hosts, yet still refuses a value
  // that starts with two slashes, which a URL parser would read as a host name.
  const Case cases[] = {
      {"/cdn/a.png", false, false, b + "/cdn/a.png"},
      {"  /cdn/a.png ", false, false, b + "/cdn/a.png"},
      {"/cdn/../x", false, false, ""},
      {"/cdn/%2e%2e/x", false, false, ""},
      {"/cdn\\a.png", false, false, ""},
      {"/other/a.png", false, false, ""},
      {"//cdn/a.png", false, false, ""},
      {"cdn/a.png", false, false, ""},
      {"https://zembrik.app/cdn/a.png", false, false, b + "/cdn/a.png"},
      {"https://other.example/cdn/a.png", false, false, DEFAULT_CONTENT + "/cdn/a.png"},
      {"https://other.example/x", false, false, ""},
      {"https://other.example/x", true, false, foreign + "/x"},
      {"https://other.example", false, false, ""},
      {"/api/client/app/apk?v=1", false, true, b + "/api/client/app/apk?v=1"},
      {"/api/client/app/apk?v=1", false, false, ""},
      {"/api/client/app/apk/x", false, true, ""},
      {"/other/a.png", true, false, b + "/other/a.png"},
      {"/cdn/../x", true, false, b + "/cdn/../x"},
      {"//evil.example/a.png", true, false, ""},
  };
  // One row spells out the default content host and expects its path to move to the given base. If
  // the constant changed, that row would describe a foreign host, so the test stops here first.
  ASSERT_EQ(DEFAULT_CONTENT, "https://zembrik.app");
  for (const Case& c : cases) {
    EXPECT_EQ(Settings::resolve_public_file_url(c.value, b, c.dev, c.apk), c.want)
        << c.value << " dev=" << c.dev << " apk=" << c.apk;
  }
}

TEST(SettingsRules, AddressMigration) {
  struct Case {
    const char* saved;
    bool dev;
    QString server;
    QString content;
  };
  // Release ignores what was saved and returns the defaults, even for an empty value. Development
  // trims spaces and a single closing slash, so two slashes leave one, and an empty value stays
  // empty. A saved address on the development host gets the default content address; the host is
  // matched without regard to case, but the server address keeps its spelling.
  const Case cases[] = {
      {"wss://mine.test:9000/ws/", false, DEFAULT_SERVER, DEFAULT_CONTENT},
      {"wss://mine.test:9000/ws/", true, "wss://mine.test:9000/ws", "wss://mine.test:9000/ws"},
      {" ws://127.0.0.1:8910// ", true, "ws://127.0.0.1:8910/", "ws://127.0.0.1:8910/"},
      {"", false, DEFAULT_SERVER, DEFAULT_CONTENT},
      {"", true, "", ""},
      {"https://dev.zembrik.app/", true, "https://dev.zembrik.app", DEFAULT_CONTENT},
      {"https://DEV.zembrik.app", true, "https://DEV.zembrik.app", DEFAULT_CONTENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Settings::migrate_server_url(c.saved, c.dev), c.server) << c.saved;
    EXPECT_EQ(Settings::migrate_content_url(c.saved, c.dev), c.content) << c.saved;
  }
  // Each description sets only the flags under test. A debug build counts as development when it
  // is also headless, while the editor flag is enough alone.
  BuildInfo headless_debug;
  headless_debug.debug_build = true;
  headless_debug.headless = true;
  BuildInfo debug_with_display;
  debug_with_display.debug_build = true;
  BuildInfo editor;
  editor.editor = true;
  EXPECT_TRUE(Settings::development_enabled(headless_debug));
  EXPECT_FALSE(Settings::development_enabled(debug_with_display));
  EXPECT_TRUE(Settings::development_enabled(editor));
  EXPECT_TRUE(Settings::development_enabled(BuildInfo::development()));
  EXPECT_FALSE(Settings::development_enabled(BuildInfo::release()));

  // The process description is release until the entry installs another.
  EXPECT_FALSE(Settings::development_enabled());
  // New SettingsOptions copy the process description, so this changes the default build of options
  // made from now on.
  BuildInfo::set_current(BuildInfo::development());
  EXPECT_TRUE(Settings::development_enabled());
  EXPECT_TRUE(SettingsOptions{}.build.development_feature);
  // The description is shared by the whole process, so it has to go back to release before other
  // tests run.
  BuildInfo::set_current(BuildInfo::release());
}

TEST_F(SettingsTest, ReleaseBuildReplacesSavedAddressesAndResaves) {
  write_known({{"server_url", "wss://mine.test/ws/"}, {"content_url", ""}});
  auto s = make();
  s->load_settings();
  EXPECT_EQ(s->get_value("server_url").toString(), DEFAULT_SERVER);
  EXPECT_EQ(s->effective_server_url(), DEFAULT_SERVER);
  EXPECT_EQ(read_back().value("server_url").toString(), DEFAULT_SERVER);
  EXPECT_EQ(read_back().value("content_url").toString(), DEFAULT_CONTENT);

  // The first load replaced both addresses on disk, so the same starting file is written again.
  // Development keeps the saved server, saves it without its closing slash and leaves the empty
  // content address alone.
  write_known({{"server_url", "wss://mine.test/ws/"}, {"content_url", ""}});
  auto dev = make(BuildInfo::development());
  dev->load_settings();
  EXPECT_EQ(dev->effective_server_url(), "wss://mine.test/ws");
  EXPECT_EQ(read_back().value("server_url").toString(), "wss://mine.test/ws");
  EXPECT_EQ(read_back().value("content_url").toString(), "");
}

TEST_F(SettingsTest, VolumeRules) {
  write_known();
  auto s = make();
  s->load_settings();
  int changes = 0;
  QObject::connect(s.get(), &Settings::changed, [&] { ++changes; });

  s->set_value("sfx_volume", 0.0);
  // The fallback is the opposite of the expected value, so a missing key would fail the check too.
  EXPECT_FALSE(s->get_value("sfx").toBool(true));  // a silent volume turns the switch off
  s->set_value("sfx", true);
  // Switching the sound on while its volume is silent restores 0.8, since otherwise it would be on
  // but inaudible.
  EXPECT_DOUBLE_EQ(s->get_value("sfx_volume").toDouble(), 0.8);
  EXPECT_TRUE(s->get_value("sfx").toBool());

  // 0.0005 isn't zero but lies below the floor and counts as silent. Raising the volume to 0.5
  // switches the voice on again without a separate write.
  s->set_value("voice_volume", 0.0005);
  EXPECT_FALSE(s->get_value("voice").toBool(true));
  s->set_value("voice_volume", 0.5);
  EXPECT_TRUE(s->get_value("voice").toBool());
  s->set_value("voice", true);  // a volume above the floor is kept
  EXPECT_DOUBLE_EQ(s->get_value("voice_volume").toDouble(), 0.5);

  // Volumes are clamped to 0..1, so 3 becomes 1 and -2 becomes 0. A number given as text is
  // converted.
  s->set_value("master_volume", 3);
  EXPECT_DOUBLE_EQ(s->get_value("master_volume").toDouble(), 1.0);
  s->set_value("master_volume", -2);
  EXPECT_DOUBLE_EQ(s->get_value("master_volume").toDouble(), 0.0);
  s->set_value("master_volume", "0.25");
  EXPECT_DOUBLE_EQ(s->get_value("master_volume").toDouble(), 0.25);

  // Music ignores both writes: the switch stays off and the volume stays at 0.
  s->set_value("music", true);
  s->set_value("music_volume", 0.7);
  EXPECT_FALSE(s->get_value("music").toBool(true));
  EXPECT_DOUBLE_EQ(s->get_value("music_volume").toDouble(-1), 0.0);

  // Ten set_value calls give ten signals. A call that also adjusts a second key signals once, and
  // so does switching on a voice that was already on.
  EXPECT_EQ(changes, 10);
  const QJsonObject file = read_back();
  EXPECT_DOUBLE_EQ(file.value("sfx_volume").toDouble(), 0.8);
  EXPECT_DOUBLE_EQ(file.value("master_volume").toDouble(), 0.25);
}

TEST_F(SettingsTest, FirstRunMakesAnIdentity) {
  SettingsOptions o = options();
  o.sim_country = [] { return QStringLiteral("br"); };
  Settings s(o);
  s.load_settings();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(s.get_value("install_id").toString()).hasMatch());
  EXPECT_TRUE(QRegularExpression("^Jogador[0-9]{3}$").match(s.get_value("nickname").toString()).hasMatch());
  // The fallback of -1 makes a missing or unusable avatar fail the lower bound.
  const int avatar = json::to_int(s.get_value("avatar"), -1);
  EXPECT_GE(avatar, 0);
  EXPECT_LT(avatar, Settings::AVATAR_COUNT);
  EXPECT_EQ(json::to_i64(s.get_value("first_open_unix")), 1767225600);
  // The SIM reports lower case and the code is stored in upper case. The source is recorded beside
  // it, so a SIM result can be told from a guess.
  EXPECT_EQ(s.get_value("country").toString(), "BR");
  EXPECT_EQ(s.get_value("country_source").toString(), "sim");

  // The file holds the token and the guest identity: owner-only, in an owner-only folder.
  const QJsonObject file = read_back();
  EXPECT_EQ(file.value("install_id").toString(), s.get_value("install_id").toString());
  EXPECT_EQ(file.value("content_url").toString(), DEFAULT_CONTENT);
  EXPECT_EQ(mode_of(file_path()), 0600);
  EXPECT_EQ(mode_of(dir.filePath("data")), 0700);

  // A second start keeps the identity.
  Settings again(options());
  again.load_settings();
  EXPECT_EQ(again.get_value("install_id").toString(), s.get_value("install_id").toString());
  EXPECT_EQ(again.get_value("nickname").toString(), s.get_value("nickname").toString());
}

TEST_F(SettingsTest, CountryGuess) {
  struct Case {
    const char* sim;
    const char* locale;
    const char* country;
    const char* source;
  };
  // A valid SIM code wins over the locale. An empty, XX or zz code falls through to the region of
  // the locale, where fr_FRA gives FR. A locale with no region, with ZZ or with the numeric 419
  // ends at AO, which is still recorded as a guess.
  const Case cases[] = {
      {"mz", "pt_BR", "MZ", "sim"},    {"", "pt_BR", "BR", "guess"}, {"XX", "pt_BR", "BR", "guess"},
      {"zz", "fr_FRA", "FR", "guess"}, {"", "en", "AO", "guess"},    {"", "en_ZZ", "AO", "guess"},
      {"", "es_419", "AO", "guess"},
  };
  for (const Case& c : cases) {
    // Each row needs an empty folder, because a file saved by the row before would already hold an
    // identity and a country.
    QTemporaryDir fresh;
    SettingsOptions o = options();
    o.folder = fresh.path();
    o.locale_name = c.locale;
    const QString sim = c.sim;
    o.sim_country = [sim] { return sim; };
    Settings s(o);
    s.load_settings();
    EXPECT_EQ(s.get_value("country").toString(), c.country) << c.sim << " " << c.locale;
    EXPECT_EQ(s.get_value("country_source").toString(), c.source) << c.sim << " " << c.locale;
  }
}

TEST_F(SettingsTest, ForgetAccountKeepsTheRest) {
  write_known({{"country", "PT"},
               {"avatar", 7},
               {"skin_piece", "gold"},
               {"skin_photo", "photo.png"},
               {"sfx_volume", 0.3},
               {"anim_speed", "NORMAL"},
               {"token", "secret-token"},
               {"player_id", "P0123"},
               {"account_linked", true},
               {"account_photos", QJsonObject{{"google", "x"}}},
               {"analytics_first_open_sent", true}});
  auto s = make();
  s->load_settings();
  // The new identity gets a new first-open time: 1767225600 plus these 5 seconds is the 1767225605
  // expected below.
  clock.advance_ms(5000);
  s->forget_account();
  const QJsonObject file = read_back();
  for (const QJsonObject& o : {file}) {
    EXPECT_NE(o.value("install_id").toString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(o.value("install_id").toString().size(), 32);
    // The fallback "x" would show up if the key were missing, so these checks require the key to
    // be present and empty.
    EXPECT_EQ(o.value("token").toString("x"), "");
    EXPECT_EQ(o.value("player_id").toString("x"), "");
    EXPECT_FALSE(o.value("account_linked").toBool(true));
    EXPECT_TRUE(o.value("account_photos").toObject().isEmpty());
    EXPECT_EQ(o.value("skin_photo").toString("x"), "");
    EXPECT_FALSE(o.value("analytics_first_open_sent").toBool(true));
    EXPECT_EQ(json::to_i64(o.value("first_open_unix")), 1767225605);
    EXPECT_TRUE(o.value("nickname").toString().startsWith("Jogador"));
    EXPECT_EQ(o.value("country").toString(), "PT");
    EXPECT_EQ(o.value("avatar").toInt(), 7);
    EXPECT_EQ(o.value("skin_piece").toString(), "gold");
    EXPECT_DOUBLE_EQ(o.value("sfx_volume").toDouble(), 0.3);
    EXPECT_EQ(o.value("anim_speed").toString(), "NORMAL");
  }
}

TEST_F(SettingsTest, UnknownKeysAndTheirOrderSurvive) {
  // The text is written by hand because QJsonObject sorts its keys, which would lose the order
  // under test before Settings saw it.
  write_file(R"({
  "install_id": "0123456789abcdef0123456789abcdef",
  "zeta_future": {"b": 1, "a": [3, 2]},
  "alpha_future": 1.0,
  "mid_future": "x",
  "coins": 4200
})");
  auto s = make();
  s->load_settings();
  EXPECT_DOUBLE_EQ(s->get_value("alpha_future").toDouble(), 1.0);
  EXPECT_EQ(s->get_value("absent", 9).toInt(), 9);
  // Changing a known key makes Settings write the whole file again, including the keys it doesn't
  // know.
  s->set_value("sfx", false);

  QFile f(file_path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The raw text is searched because parsing it with QJsonDocument would hide the key order and
  // the difference between 1 and 1.0.
  const QString text = QString::fromUtf8(f.readAll());
  const qsizetype zeta = text.indexOf("\"zeta_future\"");
  const qsizetype alpha = text.indexOf("\"alpha_future\"");
  const qsizetype mid = text.indexOf("\"mid_future\"");
  // Only the first position needs its own check. A missing alpha or mid gives -1 and fails one of
  // the comparisons that follow.
  ASSERT_GT(zeta, 0);
  EXPECT_LT(zeta, alpha);
  EXPECT_LT(alpha, mid);
  EXPECT_LT(text.indexOf("\"b\""), text.indexOf("\"a\""));  // nested order too
  // competitive_points wasn't in the file. Keys that Settings adds come after the ones it read.
  EXPECT_LT(text.indexOf("\"install_id\""), text.indexOf("\"competitive_points\""));
  EXPECT_TRUE(text.contains("\n  \"coins\": 4200"));  // two-space indent, integers stay integers
  EXPECT_TRUE(text.contains("\"alpha_future\": 1.0"));
}

TEST_F(SettingsTest, FirstRunKeepsSavedStatistics) {
  const QJsonObject stats{{"training", QJsonObject{{"matches", 9}, {"wins", 4}}},
                          {"competitive", QJsonObject{{"points", 120}}}};
  // There is no install_id here, so the load takes the first-run path, which must add an identity
  // without resetting the saved statistics.
  write_file(QJsonDocument(QJsonObject{{"stats", stats}, {"coins", 5}}).toJson());
  auto s = make();
  s->load_settings();
  EXPECT_FALSE(s->get_value("install_id").toString().isEmpty());
  EXPECT_EQ(read_back().value("stats").toObject().value("training").toObject().value("matches").toInt(), 9);
  EXPECT_EQ(read_back().value("stats").toObject().value("competitive").toObject().value("points").toInt(), 120);

  EXPECT_EQ(s->stats().training.matches, 9);
  EXPECT_EQ(s->stats().competitive.points, 120);

  // This result adds one match and one win, 9 to 10 and 4 to 5, and leaves the competitive part as
  // it was.
  s->record_training_result(1, 4);
  const QJsonObject training = read_back().value("stats").toObject().value("training").toObject();
  EXPECT_EQ(training.value("matches").toInt(), 10);
  EXPECT_EQ(training.value("wins").toInt(), 5);
  EXPECT_EQ(read_back().value("stats").toObject().value("competitive").toObject().value("points").toInt(), 120);

  // A dictionary written under "stats" becomes the record that is saved.
  s->set_value("stats", QJsonObject{{"competitive", QJsonObject{{"points", 7}}}});
  EXPECT_EQ(s->stats().competitive.points, 7);
  EXPECT_EQ(read_back().value("stats").toObject().value("competitive").toObject().value("points").toInt(), 7);
}

TEST_F(SettingsTest, UnreadableFileLeavesDefaultsAndANewIdentity) {
  // The three cases are broken JSON, valid JSON that isn't an object, and an empty file. All of
  // them lead to defaults and a new identity that is saved at once.
  for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("[1,2]"), QByteArray("")}) {
    write_file(bad);
    auto s = make();
    s->load_settings();
    EXPECT_EQ(s->get_value("coins").toInt(), 1000) << bad.constData();
    EXPECT_EQ(s->get_value("anim_speed").toString(), "FAST");
    EXPECT_EQ(s->get_value("install_id").toString().size(), 32);
    EXPECT_EQ(read_back().value("install_id").toString(), s->get_value("install_id").toString());
    QByteArray kept;
    // The bad content is kept byte for byte beside the new file, except when it was empty and
    // there is nothing to keep.
    EXPECT_EQ(read_file(file_path() + ".corrupt", &kept), !bad.isEmpty()) << bad.constData();
    if (!bad.isEmpty()) {
      EXPECT_EQ(kept, bad);
      EXPECT_EQ(mode_of(file_path() + ".corrupt"), 0600);
    }
    // Without this the copy from one round would still be there in the next, and the empty file
    // expects none.
    QFile::remove(file_path() + ".corrupt");
  }
}

TEST_F(SettingsTest, InterruptedWriteLeavesTheOldFileReadable) {
  write_known({{"coins", 777}, {"token", "abc"}});
  auto s = make();
  s->load_settings();
  // Read after the load, since loading may itself rewrite the file.
  const QByteArray before = [&] {
    QFile f(file_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // The saved text must be well over the 64-byte limit set below, or the write would succeed and
  // the test would prove nothing.
  ASSERT_GT(before.size(), 200);

  // Writes past 64 bytes fail part-way, as a full disk or a crash would cut them.
  std::signal(SIGXFSZ, SIG_IGN);
  // Exceeding the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call fails with an error that the code can handle.
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards. The limit applies to all files the process writes, so it is held just for
  // this one change.
  small.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &small);
  int changes = 0;
  QObject::connect(s.get(), &Settings::changed, [&] { ++changes; });
  s->set_value("coins", 1);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(changes, 1);  // a failed write still announces the change
  QFile f(file_path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(QDir(dir.filePath("data")).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no leftovers
  // A new start reads the last complete state: 777 coins, not the 1 whose write failed.
  auto again = make();
  again->load_settings();
  EXPECT_EQ(again->get_value("coins").toInt(), 777);
  EXPECT_EQ(again->get_value("token").toString(), "abc");
}

TEST_F(SettingsTest, AnimationSpeedAndEffectsQuality) {
  write_known();
  auto s = make();
  s->load_settings();
  GameConfigOptions co;
  co.folder = dir.filePath("data");
  // Neither path exists, so the configuration starts without values from files.
  co.defaults_path = dir.filePath("none.json");
  co.design_path = dir.filePath("none.json");
  GameConfig config(co);

  s->store_value("anim_speed", "VERY_FAST");
  EXPECT_DOUBLE_EQ(s->anim_multiplier(), 2.6);  // no configuration yet: the built-in speed
  s->set_config(&config);
  EXPECT_DOUBLE_EQ(s->anim_multiplier(), 2.6);
  s->store_value("anim_speed", "NORMAL");
  EXPECT_DOUBLE_EQ(s->anim_multiplier(), 1.0);
  s->store_value("anim_speed", "LUDICROUS");
  // An unknown name uses the speed of "fast". The override below proves it, as it changes only
  // that key and the result changes with it.
  EXPECT_DOUBLE_EQ(s->anim_multiplier(), 1.6);
  config.set_pending(QJsonObject{{"animation.speed.fast", 0.0}}, "2", "production");
  ASSERT_TRUE(config.apply_safe_overrides());
  // The override of 0.0 isn't used as it stands; the multiplier has a floor of 0.05.
  EXPECT_DOUBLE_EQ(s->anim_multiplier(), 0.05);

  struct Case {
    const char* setting;
    bool mobile;
    bool pressure;
    const char* quality;
    double scale;
  };
  // AUTO gives HIGH on desktop even under pressure, while on mobile pressure lowers MEDIUM to LOW.
  // An explicit choice stands whatever the pressure, so MEDIUM stays MEDIUM. ULTRA is returned
  // unchanged with the full scale.
  const Case cases[] = {
      {"AUTO", false, true, "HIGH", 1.0}, {"AUTO", true, false, "MEDIUM", 0.7},  {"AUTO", true, true, "LOW", 0.4},
      {"LOW", false, false, "LOW", 0.4},  {"MEDIUM", true, true, "MEDIUM", 0.7}, {"ULTRA", false, false, "ULTRA", 1.0},
  };
  for (const Case& c : cases) {
    SettingsOptions o = options();
    o.build.mobile = c.mobile;
    const bool pressure = c.pressure;
    // The option supplies the pressure directly, so this test needs no ResourceBudget. The flag is
    // captured by value, so the function doesn't depend on the loop's row.
    o.memory_pressure = [pressure] { return pressure; };
    Settings q(o);
    q.store_value("effects_quality", c.setting);
    EXPECT_EQ(q.effects_quality(), c.quality) << c.setting;
    EXPECT_DOUBLE_EQ(q.effects_scale(), c.scale) << c.setting;
  }
}
