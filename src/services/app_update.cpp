/*
 * Runs the update check, the required-update dialog, the log markers and the memory line from one
 * per-frame tick(). Construction settles the version, folder and web client and writes the start
 * marker. start() then chooses between the store and the back end as the source of versions; until
 * it has run, tick() serves the account flows only. Both sources meet in _latest, which
 * set_latest() fills and has_update() and download_url() read, while _offered holds the
 * announcement to one until clear_offered().
 */
#include "services/app_update.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/capabilities.h"
#include "runtime/app_lifecycle.h"
#include "runtime/node.h"
#include "services/analytics_manager.h"
#include "services/android_system.h"
#include "services/app_shell.h"
#include "services/app_version.h"
#include "services/content_sync.h"
#include "services/device_info.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/resource_budget.h"
#include "services/system_memory.h"
#include "services/url_opener.h"
#include "services/web_backend.h"
#include "services/zbk_login.h"

#ifndef ZBK_STORE_URL
#define ZBK_STORE_URL "https://play.google.com/store/apps/details?id=com.zembrik.app"
#endif

namespace zbk {

namespace {

QString default_folder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

int64_t allocator_bytes() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  // mallinfo2 came with glibc 2.33; its size_t fields do not wrap on large heaps as the int fields
  // of mallinfo do.
  const struct mallinfo2 mi = mallinfo2();
  // Heap arenas plus separately mapped blocks: what the allocator holds from the system, including
  // memory freed but not yet given back.
  return static_cast<int64_t>(mi.arena + mi.hblkhd);
#else
  return -1;
#endif
}

}  // namespace

AppUpdate::AppUpdate(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _app_version = _options.app_version.isEmpty() ? build_version() : _options.app_version;
  _folder = _options.folder.isEmpty() ? default_folder() : _options.folder;
  // The fallback client is parented to this service and is deleted with it; one passed in the
  // options is not taken over.
  _web = _options.web ? _options.web : new WebBackend(_options.clock, this);
  // 1. The start marker, first of all, in every kind of client.
  DeviceInfo* device = _options.device ? _options.device : DeviceInfo::desktop();
  _out(QStringLiteral("ZBK_SESSION_START v%1 %2").arg(_app_version, device->model()));
}

AppUpdate::~AppUpdate() {
  // Teardown at exit counts as a clean end even when no close was asked.
  _err(QStringLiteral("ZBK_CLEAN_EXIT"));
  if (_instance == this) _instance = nullptr;
}

void AppUpdate::tick(double dt) {
  // Runs ahead of the guard below, so account flows advance before start() and on the web build,
  // where the update half stays off.
  _tick_account(dt);
  if (!_started || _off) return;
  _since_start += dt;
  if (!_first_check_done && _since_start >= FIRST_CHECK_S) {
    _first_check_done = true;
    check_update();
  }
  if (!_previous_done && _since_start >= PREVIOUS_RUN_S) {
    _previous_done = true;
    upload_previous_run();
  }
  // Counts from start(), not from the first check: checks fall at about 3 s, 30 s and 60 s.
  // Resetting to zero drops any overshoot, so one long frame of 100 s causes one periodic check,
  // not three.
  _check_timer += dt;
  if (_check_timer >= CHECK_EVERY_S) {
    _check_timer = 0.0;
    check_update();
  }
  // Asked on every frame, because the conditions that hold the dialog back can clear at any
  // moment.
  _required_gate();
  _memory_timer += dt;
  if (_memory_timer >= MEMORY_EVERY_S) {
    _memory_timer = 0.0;
    _out(memory_line());
  }
}

// --- Start-up and markers ------------------------------------------------------

void AppUpdate::start() {
  if (_started) return;
  _started = true;
  // 2. The web build keeps the markers only.
  if (_options.build.web) {
    _off = true;
    return;
  }
  // 3. Whether the store installed the app.
  AndroidSystem* system = _options.build.android ? AndroidSystem::instance() : nullptr;
  _play_store = _options.play_store_build || (system && system->installer_package() == QLatin1String(PLAY_INSTALLER));
  // 4. The store's in-app update through the plugin.
  ZbkLogin* plugin = ZbkLogin::instance();
  if (_play_store && plugin && plugin->offers(QStringLiteral("app_update"))) {
    _provider = plugin;
    // Connected before the call below, so a status reported during that call is not missed.
    connect(plugin, qOverload<const QString&, const QString&>(&ZbkLogin::app_update), this,
            &AppUpdate::_on_play_update);
    plugin->app_update(false);
  }
  // 5. What the system remembers of the last exits.
  _read_exit_records();
  // 6. The first check and the previous-run upload run on tick() after 3 s and 5 s.
  // 7. The memory line, then every 30 s.
  _out(memory_line());
}

void AppUpdate::follow(rt::AppLifecycle* lifecycle) {
  if (!lifecycle) return;
  connect(lifecycle, &rt::AppLifecycle::went_to_background, this, [this] { _err(QStringLiteral("ZBK_PAUSED")); });
  connect(lifecycle, &rt::AppLifecycle::came_to_foreground, this, [this] { _err(QStringLiteral("ZBK_RESUMED")); });
  // The destructor writes the same marker, so a run closed in the normal way can log it twice.
  connect(lifecycle, &rt::AppLifecycle::close_requested, this, [this] { _err(QStringLiteral("ZBK_CLEAN_EXIT")); });
}

void AppUpdate::set_shell(AppShell* shell, QObject* alive) {
  _shell = shell;
  _shell_alive = alive;
  // A null QPointer cannot tell "no guard object given" from "guard object destroyed"; this flag
  // keeps the two apart for _required_gate().
  _shell_tracked = alive != nullptr;
}

void AppUpdate::_out(const QString& line) const {
  if (_options.log) {
    _options.log(line);
    return;
  }
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  // Flushed per line, since redirected output is buffered and a killed process would lose its last
  // lines.
  std::fflush(stdout);
}

void AppUpdate::_err(const QString& line) const {
  if (_options.log) {
    _options.log(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

void AppUpdate::low_memory() {
  _out(QStringLiteral("ZBK_LOW_MEMORY ") + memory_line());
}

// --- Versions and the update check ----------------------------------------------

QString AppUpdate::build_version() {
  const QString v = zbk::app_version();
  return v.isEmpty() ? QStringLiteral("0.0.0") : v;
}

bool AppUpdate::version_newer(const QString& v, const QString& than) {
  // The text comparison rules out equality, which version_at_least() alone would accept: 1.4.0
  // against 1.4.0 is not newer.
  return !v.isEmpty() && v != than && Capabilities::version_at_least(v, than);
}

bool AppUpdate::has_update() const {
  // _play_ready counts by itself, because the store can report an update while the version in
  // _latest is empty.
  return _play_ready || version_newer(_latest.value(QStringLiteral("version")).toString(), _app_version);
}

QString AppUpdate::_content_base() const {
  return _options.config ? _options.config->content_url() : QString();
}

QString AppUpdate::_store_version() const {
  const QString s = _options.config
                        ? _options.config->s(QStringLiteral("network.play_store_version"), QStringLiteral("0.0.0"))
                        : QStringLiteral("0.0.0");
  return s.isEmpty() ? QStringLiteral("0.0.0") : s;
}

void AppUpdate::set_latest(const QJsonObject& info) {
  // The periodic check often brings the same answer; returning here keeps status_changed quiet
  // then.
  if (info == _latest) return;
  _latest = info;  // QJsonObject copies on write: later edits of info stay outside
  emit status_changed();
}

void AppUpdate::_offer(const QJsonObject& info) {
  if (_offered) return;
  // Set before the signal, so a slot that runs another check cannot cause a second offer.
  _offered = true;
  emit update_available(info);
}

void AppUpdate::check_update() {
  // The store knows the version; the configuration names it.
  if (_play_store) {
    const QString s = _store_version();
    // 0.0.0 means no store version is configured, so this build's own stands in. With build 1.4.0
    // and nothing configured, _latest says 1.4.0 and has_update() finds nothing newer in it.
    set_latest({{"version", s == QLatin1String("0.0.0") ? _app_version : s}, {"store", true}});
    if (version_newer(s, _app_version) && !_offered) {
      set_latest({{"version", s}, {"store", true}});
      _offer(_latest);
    }
    return;
  }
  const QString base = _options.back_end ? _content_base() : QString();
  // One request at a time: a check that comes due while another is in flight is skipped, not
  // queued.
  if (base.isEmpty() || _check) return;
  // Encoding matters for a version such as 1.4+2: a bare plus in a query may be read as a space,
  // so it is sent as %2B.
  const QString url = base + QLatin1String(WebBackend::APP_PATH) + QStringLiteral("?v=") +
                      QString::fromUtf8(QUrl::toPercentEncoding(_app_version));
  // The reply may come after the service is gone; the guarded pointer turns null and the callback
  // then touches no member.
  QPointer<AppUpdate> self(this);
  _check = _web->get(url, {{"Accept", "application/json"}}, CHECK_TIMEOUT_MS, [self](const WebReply& r) {
    if (!self) return;
    // Cleared ahead of every early return; otherwise one failed reply would block all later
    // checks.
    self->_check = nullptr;
    QJsonObject reply;
    if (!r.ok() || !r.object(&reply) || !reply.value(QStringLiteral("available")).toBool(false)) return;
    self->set_latest(reply);
    if (version_newer(reply.value(QStringLiteral("version")).toString(), self->_app_version)) self->_offer(reply);
  });
}

void AppUpdate::_on_play_update(const QString& status, const QString& detail) {
  _out(QStringLiteral("ZBK_PLAY_UPDATE %1 %2").arg(status, detail));
  if (status == QLatin1String("available")) {
    _play_ready = true;
    const QString v = _store_version();
    // The configured version may lag behind the store. With build 1.5.0 and 1.4.0 configured, the
    // version is left empty rather than naming an older one.
    set_latest({{"version", version_newer(v, _app_version) ? v : QString()}, {"store", true}, {"play", true}});
    _offer(_latest);
  } else if (status == QLatin1String("unavailable") || status == QLatin1String("error")) {
    open_download();
  }
}

QString AppUpdate::download_url() const {
  if (_play_store) return _options.store_url.isEmpty() ? QStringLiteral(ZBK_STORE_URL) : _options.store_url;
  // The default covers a url that is missing or not a string; the isEmpty() test below covers one
  // that is present but empty.
  const QString ref = _latest.value(QStringLiteral("url")).toString(QLatin1String(WebBackend::APP_APK_PATH));
  return _options.config
             ? _options.config->public_file_url(ref.isEmpty() ? QLatin1String(WebBackend::APP_APK_PATH) : ref, true)
             : QString();
}

void AppUpdate::open_download() {
  const QString to = _latest.value(QStringLiteral("version")).toString();
  if (_options.analytics) _options.analytics->track(QStringLiteral("app_update_open"), {{"to", to}});
  const QString url = download_url();
  // An empty address, as when there is no configuration, never reaches the opener and counts as
  // not opened, so the app keeps running.
  const bool opened = !url.isEmpty() && UrlOpener::instance()->open_url(QUrl(url));
  // The store takes over the update: the old build steps aside.
  if (opened && _play_store) {
    if (_options.quit) {
      _options.quit();
    } else {
      QCoreApplication::quit();
    }
  }
}

void AppUpdate::start_update() {
  if (!_provider) {
    open_download();
    return;
  }
  const QString to = _latest.value(QStringLiteral("version")).toString();
  if (_options.analytics) _options.analytics->track(QStringLiteral("app_update_open"), {{"to", to}, {"in_app", true}});
  // _provider is only compared, never called through, so a plugin since replaced or removed gets
  // no call.
  if (ZbkLogin* plugin = ZbkLogin::instance(); plugin == _provider) plugin->app_update(true);
}

// --- The required-update dialog ------------------------------------------------

void AppUpdate::_required_gate() {
  // A shell that went away is never asked.
  if (!_shell || (_shell_tracked && !_shell_alive)) return;
  // Each early return leaves required_version in place, so the dialog is postponed, not lost,
  // during start-up, a match, a content update or another dialog.
  if (_shell->startup() || _shell->stack().empty() || _shell->top_is_match_screen()) return;
  if (_options.sync && _options.sync->applying()) return;
  if (ContentSync::_has_modal(_shell->shell_root())) return;
  if (required_version.isEmpty() || !version_newer(required_version, _app_version)) return;
  // Emptied as it is taken, so later frames do not ask again unless a new value is set.
  const QString v = std::exchange(required_version, QString());
  _shell->show_required_update(v);
}

// --- The memory line ----------------------------------------------------------

QString AppUpdate::memory_line(const MemoryFigures& f) {
  // Negative means unknown and becomes -1. The cast cuts off the fraction: 1572864 bytes is 1.5
  // MiB and is written as 1.
  const auto mib = [](double bytes) { return bytes < 0 ? -1LL : static_cast<long long>(bytes / 1048576.0); };
  const long long images = f.images_mb < 0 ? -1LL : static_cast<long long>(f.images_mb);
  return QStringLiteral("ZBK_MEM ram=%1 avail=%2 allocator=%3 video=%4 images=%5 cache=%6 objects=%7")
      .arg(mib(f.ram))
      .arg(mib(f.avail))
      .arg(mib(f.allocator))
      .arg(mib(f.video))
      .arg(images)
      .arg(mib(f.cache))
      .arg(f.objects < 0 ? -1 : f.objects);
}

AppUpdate::MemoryFigures AppUpdate::memory_figures() const {
  MemoryFigures f;
  const SystemMemory* system = SystemMemory::system();
  f.ram = static_cast<double>(system->physical_bytes());
  f.avail = static_cast<double>(system->available_bytes());
  f.allocator = static_cast<double>(allocator_bytes());
  f.video = -1;  // the renderer reports none
  // Already in MiB, unlike the byte counts around it, so memory_line() does not divide it.
  f.images_mb = _options.content ? _options.content->texture_memory_mb() : -1;
  f.cache = _options.budget ? static_cast<double>(_options.budget->used_bytes()) : -1;
  f.objects = rt::Node::live_count();
  return f;
}

}  // namespace zbk
