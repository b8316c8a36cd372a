// The web back end's base address and the public files on it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "services/game_config.h"
#include "services/settings.h"

using namespace zbk;

namespace {

TEST(ContentUrl, IsDerivedFromTheBuildAndTheSettings) {
  const QString def = Settings::DEFAULT_CONTENT_URL;
  struct Case {
    const char* name;
    bool development;
    bool preview;
    QString content_url;
    QString server_url;
    QString want;
  } cases[] = {
      {"preview", true, true, "http://own.test", "ws://h.test/ws", "https://page.test"},
      {"release", false, false, "http://own.test", "ws://h.test/ws", def},
      {"the setting", true, false, "http://own.test:9000/", "ws://h.test/ws", "http://own.test:9000"},
      {"default server", true, false, "", Settings::DEFAULT_SERVER_URL, def},
      {"fallback server", true, false, "", Settings::FALLBACK_SERVER_URL, def},
      {"wss", true, false, "", "wss://h.test:443/ws", "https://h.test:8920"},
      {"ws", true, false, "", " ws://10.0.0.5/ws ", "http://10.0.0.5:8920"},
      {"no match", true, false, "", "tcp://h.test/ws", ""},
      {"no server", true, false, "", "", ""},
  };
  for (const Case& c : cases) {
    // A new folder per row, so no stored setting reaches the next one.
    QTemporaryDir dir;
    SettingsOptions so;
    so.folder = dir.path();
    so.build = c.development ? BuildInfo::development() : BuildInfo::release();
    Settings settings(so);
    settings.load_settings();
    settings.store_value("content_url", c.content_url);
    settings.store_value("server_url", c.server_url);
    GameConfigOptions co;
    co.folder = dir.path();
    co.preview = c.preview;
    co.settings = &settings;
    GameConfig config(co);
    // Set for every row, though only the preview row expects it back; the others show that the
    // origin is ignored outside preview.
    config.set_preview_origin("https://page.test");
    EXPECT_EQ(config.content_url(), c.want) << c.name;
  }
}

TEST(ContentUrl, PublicFilesResolveOnTheBase) {
  QTemporaryDir dir;
  SettingsOptions so;
  so.folder = dir.path();
  so.build = BuildInfo::development();
  Settings settings(so);
  settings.load_settings();
  settings.store_value("content_url", "http://127.0.0.1:5000");
  GameConfigOptions co;
  co.folder = dir.path();
  co.settings = &settings;
  GameConfig config(co);
  EXPECT_EQ(config.public_file_url("/cdn/ab.png"), "http://127.0.0.1:5000/cdn/ab.png");
  // A path without its leading slash gives an empty string; it is not joined to the base.
  EXPECT_EQ(config.public_file_url("cdn/ab.png"), "");
  EXPECT_EQ(config.public_file_url("/api/client/app/apk", true), "http://127.0.0.1:5000/api/client/app/apk");
}

}  // namespace
