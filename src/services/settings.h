#pragma once
// The client's local store of preferences, identity and display copies of
// account values, kept in settings.json of the writable data folder. It also
// owns the address policy (which game-server and content addresses a build
// may use) and the rule that turns a public file reference into a URL.
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/player_stats.h"
#include "services/build_info.h"
#include "services/resource_budget.h"

class QRandomGenerator;

namespace zbk {

class Clock;
class GameConfig;

#ifndef ZBK_PUBLIC_HOST
#define ZBK_PUBLIC_HOST "zembrik.app"
#endif
#ifndef ZBK_FALLBACK_HOST
#define ZBK_FALLBACK_HOST "alt.zembrik.app"
#endif
#ifndef ZBK_RETIRED_DEV_HOST
#define ZBK_RETIRED_DEV_HOST "dev.zembrik.app"
#endif

// What the store needs of the build and the platform; every member has a
// working default, so a plain desktop run needs none of them.
struct SettingsOptions {
  QString folder;                          // writable data folder; empty: the app's standard one
  BuildInfo build = BuildInfo::current();  // release, development, headless ...
  const Clock* clock = nullptr;            // system clock when null
  QRandomGenerator* random = nullptr;      // nickname and avatar draws; system source when null
  QString locale_name;                     // device locale such as "pt_BR"; empty: the system's
  std::function<QString()> sim_country;    // the SIM's country (Android plugin); none elsewhere
  // The memory budget reports pressure or slow frames: the process-wide one's unless replaced.
  std::function<bool()> memory_pressure = &ResourceBudget::strained;
};

class Settings : public QObject {
  Q_OBJECT

 public:
  static constexpr int AVATAR_COUNT = 12;
  static constexpr double SPEED_NORMAL = 1.0;
  static constexpr double SPEED_FAST = 1.6;
  static constexpr double SPEED_VERY_FAST = 2.6;
  static constexpr const char* DEFAULT_SERVER_URL = "wss://" ZBK_PUBLIC_HOST "/ws";
  static constexpr const char* FALLBACK_SERVER_URL = "wss://" ZBK_FALLBACK_HOST "/ws";
  static constexpr const char* DEFAULT_CONTENT_URL = "https://" ZBK_PUBLIC_HOST;
  static constexpr const char* RETIRED_DEVELOPMENT_HOST = ZBK_RETIRED_DEV_HOST;
  static constexpr const char* FILE_NAME = "settings.json";

  using Options = SettingsOptions;

  explicit Settings(Options options = {}, QObject* parent = nullptr);
  ~Settings() override;

  // Reads the file and runs the start-up rules (address migration, first-run
  // identity, music off, statistics). Called once at start.
  void load_settings();

  QJsonValue get_value(const QString& key, const QJsonValue& def = QJsonValue()) const;
  // Applies the write rules, stores the value, then saves.
  void set_value(const QString& key, const QJsonValue& value);
  // Stores a value as it is, with no write rule and no save; the writer calls
  // save_settings() when its changes are complete. "stats" goes to stats().
  void store_value(const QString& key, const QJsonValue& value);
  bool has(const QString& key) const;
  QStringList keys() const;  // in stored order
  // The keys of a stored record in its stored order (QJsonObject would sort them).
  QStringList record_keys(const QString& key) const;
  // Writes the whole file (statistics included), then emits changed().
  void save_settings();
  // Starts a new guest identity; country, avatar, skins and preferences stay.
  void forget_account();

  QString path() const { return _path; }
  const BuildInfo& build() const { return _options.build; }
  // Whether the process is a development build (no instance needed).
  static bool development_enabled() { return BuildInfo::current().development_enabled(); }
  static bool development_enabled(const BuildInfo& build) { return build.development_enabled(); }

  static QString migrate_server_url(const QString& saved, bool allow_development);
  static QString migrate_content_url(const QString& saved, bool allow_development);
  QString effective_server_url() const;
  static QString resolve_public_file_url(const QString& value, const QString& base, bool allow_development,
                                         bool apk = false);

  // The animation speed multiplier of the anim_speed setting, never below 0.05.
  double anim_multiplier() const;
  QString effects_quality() const;
  double effects_scale() const;
  QString country_name(const QString& code) const;
  QString guess_country() const;

  // The player's statistics; saved under "stats" with every save.
  PlayerStats& stats() { return _stats; }
  const PlayerStats& stats() const { return _stats; }
  void record_training_result(int rank, int player_count);

  // The remote configuration read by anim_multiplier (created after this store).
  void set_config(const GameConfig* config) { _config = config; }

  // The process-wide store, set by the app at start-up.
  static Settings* instance();
  static void set_instance(Settings* settings);

 signals:
  void changed();

 private:
  struct Data;
  void first_run();
  void new_identity();
  QString random_nickname() const;
  double now_unix() const;

  Options _options;
  QString _path;
  std::unique_ptr<Data> _d;
  PlayerStats _stats;
  const GameConfig* _config = nullptr;
};

}  // namespace zbk
