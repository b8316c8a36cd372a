/*
 * Stages a publication from the server, gathers the assets it needs and hands it to the
 * configuration once they are present and checked. receive() validates the data and replaces the
 * one staged candidate; tick() then advances the hash checks, repeats downloads and tries to
 * commit. A change with nothing to see is ingested at once, while a visible one waits for
 * _safe_moment() and goes through the phases VEIL_FRAME and VEIL_HOLD back to IDLE. Such a commit
 * works on its own copy, so a newer publication can be staged while the veil is up.
 */
#include "services/content_sync.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "core/capabilities.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "runtime/app_lifecycle.h"
#include "runtime/canvas_item.h"
#include "services/app_shell.h"
#include "services/app_version.h"
#include "services/asset_ref.h"
#include "services/game_config.h"
#include "services/metric_recorder.h"
#include "services/remote_content.h"

namespace zbk {

namespace {

constexpr int STATUS_ONLINE = 2;  // NetworkManager::ONLINE

// Flattens the four lists into one array in this fixed order; an absent list adds nothing.
QJsonArray joined_liveops(const QJsonObject& liveops) {
  QJsonArray out;
  for (const char* list : {"events", "promotions", "passes", "bundles"})
    for (const QJsonValue& e : liveops.value(QLatin1String(list)).toArray()) out.append(e);
  return out;
}

// A published reference this client can store: an id and an accepted extension.
bool usable_ref(const QJsonValue& v) {
  if (!v.isObject()) return false;
  const QJsonObject o = v.toObject();
  return !json::to_string(o.value(QLatin1String("id"))).isEmpty() &&
         AssetRef::valid_ext(json::to_string(o.value(QLatin1String("ext"))));
}

}  // namespace

ContentSync::ContentSync(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _app_version = _options.app_version.isEmpty() ? zbk::app_version() : _options.app_version;
}

ContentSync::~ContentSync() {
  // The job reads a file the store may evict; it must not outlive us.
  if (_job.isStarted()) _job.waitForFinished();
}

void ContentSync::set_shell(AppShell* shell, QObject* alive) {
  _shell = shell;
  _shell_alive = alive;
  _shell_tracked = alive != nullptr;
}

AppShell* ContentSync::_live_shell() const {
  // A shell given with a guard object counts as gone once the guard is null. A shell given without
  // one is taken as alive until set_shell() is called again.
  if (_shell_tracked && !_shell_alive) return nullptr;
  return _shell;
}

void ContentSync::follow(rt::AppLifecycle* lifecycle) {
  if (!lifecycle) return;
  connect(lifecycle, &rt::AppLifecycle::went_to_background, this, [this] { _foreground = false; });
  connect(lifecycle, &rt::AppLifecycle::came_to_foreground, this, [this] { _foreground = true; });
}

void ContentSync::connection_status(int status) {
  // Only the change to online counts: statuses 2, 2 cause one fetch, while 2, 0, 2 cause two.
  const bool arrived = status == STATUS_ONLINE && _last_status != STATUS_ONLINE;
  _last_status = status;
  if (!arrived) return;
  // Only once syncing has started: a tool or test that never started it
  // makes no web request.
  if (!_options.config || _options.config->is_preview() || !_options.config->sync_enabled()) return;
  if (_options.content) _options.content->retry_failed();
  _options.config->fetch_remote_config();
}

int64_t ContentSync::_now_us() const {
  return (_options.clock ? _options.clock : SystemClock::instance())->monotonic_us();
}

// ---- receive -----------------------------------------------------------------------

QString ContentSync::_fingerprint(const QJsonObject& data) const {
  // Only the fields listed below identify a publication. A change confined to other parts, such as
  // liveops or design_assets, leaves the fingerprint equal, and receive() then treats the data as
  // a repeat.
  const QJsonObject cfg = json::obj(data, QStringLiteral("config"));
  const QJsonObject catalog = json::obj(data, QStringLiteral("catalog"));
  const auto text = [](const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent field hashes like an empty one, so a server that leaves it out and one that sends
    // "" give the same fingerprint.
    return v.isUndefined() ? QJsonValue(QString()) : v;
  };
  const auto object = [](const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() ? QJsonValue(QJsonObject()) : v;
  };
  const QJsonValue version = catalog.value(QLatin1String("version"));
  const QJsonArray list{text(cfg, "version"),          text(cfg, "hash"),
                        text(cfg, "channel"),          version.isUndefined() ? QJsonValue(0) : version,
                        object(data, "device"),        text(catalog, "source"),
                        object(data, "quick_messages")};
  // QJsonObject keeps its keys sorted, so the compact text, and with it the hash, does not depend
  // on the order in which the server wrote them.
  return QString::fromLatin1(
      QCryptographicHash::hash(QJsonDocument(list).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex());
}

QJsonObject ContentSync::_candidate_catalog(const QJsonObject& data) const {
  const QJsonObject catalog = json::obj(data, QStringLiteral("catalog"));
  // An empty result means that no catalogue came. A catalogue with any content yields all seven
  // keys, so receive() can tell the two apart with isEmpty().
  if (catalog.isEmpty()) return {};
  return QJsonObject{
      {"version", json::integer(catalog, QStringLiteral("version"))},
      {"items", catalog.value(QLatin1String("items")).toArray()},
      {"native_controls", catalog.value(QLatin1String("native_controls")).toObject()},
      {"policy", json::to_string(catalog.value(QLatin1String("policy")))},
      {"source", json::to_string(catalog.value(QLatin1String("source")))},
      {"quick_messages", data.value(QLatin1String("quick_messages")).toObject()},
      {"events", joined_liveops(json::obj(data, QStringLiteral("liveops")))},
  };
}

void ContentSync::_collect_required(const QJsonObject& data, const QJsonObject& catalog) {
  // Keyed by id, so an asset named in several places is fetched and checked once; the last
  // reference seen supplies its extension and size.
  const auto take = [this](const QJsonValue& v) {
    if (!usable_ref(v)) return;
    const QJsonObject ref = v.toObject();
    _required.insert(json::to_string(ref.value(QLatin1String("id"))), ref);
  };
  RemoteContent* content = _options.content;
  // 1. The player's equipped items that this build can show.
  if (content) {
    const QStringList equipped = content->equipped_ids();
    for (const QJsonValue& v : catalog.value(QLatin1String("items")).toArray()) {
      const QJsonObject item = v.toObject();
      if (!equipped.contains(json::to_string(item.value(QLatin1String("id"))))) continue;
      // An item this version cannot show is left out, so its assets do not hold the whole
      // publication back.
      if (!RemoteContent::is_compatible(item, _app_version)) continue;
      for (const QJsonObject& ref : RemoteContent::asset_refs(item)) take(ref);
    }
  }
  // 2. The design's images.
  const QJsonObject design = json::obj(data, QStringLiteral("design_assets"));
  for (auto it = design.begin(); it != design.end(); ++it) take(it.value());
  // 3. Event and promotion banners, in the current language.
  const QString lang = _options.language ? _options.language() : QStringLiteral("pt");
  const QJsonObject liveops = json::obj(data, QStringLiteral("liveops"));
  for (const char* list : {"events", "promotions"})
    for (const QJsonValue& e : liveops.value(QLatin1String(list)).toArray())
      take(RemoteContent::localize_images(e.toObject().value(QLatin1String("banner")), lang));
}

bool ContentSync::receive(const QJsonObject& data) {
  GameConfig* config = _options.config;
  RemoteContent* content = _options.content;
  // 1.
  if (config && config->is_preview()) return false;
  const bool development = _options.build.development_enabled();
  // 2. Only the admin's publication is authoritative.
  const QJsonObject catalog = json::obj(data, QStringLiteral("catalog"));
  const bool authoritative =
      json::to_string(catalog.value(QLatin1String("policy"))) == QLatin1String(RemoteContent::TRUSTED_POLICY);
  if (!authoritative && !development) {
    if (config)
      config->set_last_error(
          QStringLiteral("API sem publicacao administrativa autoritativa; atualizacao do servidor necessaria"));
    return false;
  }
  // 3. A development server that lost its catalogue does not empty ours.
  if (!authoritative && content && catalog.value(QLatin1String("items")).toArray().isEmpty() &&
      json::integer(catalog, QStringLiteral("version")) < content->catalog_version && !content->items.isEmpty()) {
    if (config)
      config->set_last_error(QStringLiteral("Catalogo remoto vazio e anterior ao existente; conteudos preservados"));
    return false;
  }
  // 4.
  const QJsonObject cfg = json::obj(data, QStringLiteral("config"));
  if (!cfg.isEmpty() && config) {
    // Checked before any member changes, so a rejected configuration leaves an earlier candidate
    // staged and still on its way.
    const ConfigValidation check = config->validate_config(cfg);
    if (!check.ok) {
      config->set_last_error(QStringLiteral("config rejeitada: ") + check.errors.join(QStringLiteral(", ")));
      config->report(QStringLiteral("config_invalid"),
                     QJsonObject{{"errors", QJsonArray::fromStringList(check.errors)}});
      return false;
    }
    const QString minimum = json::str(cfg, QStringLiteral("minimum_supported_app_version"));
    // A version that is too old is only announced; the publication is still staged. This comes
    // before the repeat test, so the signal is emitted again when the same data arrives again.
    if (!minimum.isEmpty() && !Capabilities::version_at_least(_app_version, minimum))
      emit config->update_required(minimum);
  }
  // 5. The same publication again changes nothing.
  const QString fingerprint = _fingerprint(data);
  if (fingerprint == _applied_fingerprint) return true;
  // The staged fingerprint counts only while a candidate waits. The answer true means accepted,
  // not that something new was staged.
  if (!_candidate.isEmpty() && fingerprint == _staged_fingerprint) return true;
  // 6.
  _revision += 1;
  // From here the new data replaces any waiting candidate. The revision raised just above is how
  // _veil_done() notices that this happened during a commit.
  _staged_fingerprint = fingerprint;
  _candidate = data;
  ++_candidate_revision;
  _staged_at_us = _now_us();
  // The time and the byte counter are starting points for the metric in _veil_done(): 5000 bytes
  // now and 12000 at the end are reported as 7000 transferred.
  _staged_bytes = content ? content->downloaded_bytes : 0;
  _required.clear();
  // 7. A match takes the new items it can show without a rebuild.
  const QJsonObject incoming = _candidate_catalog(data);
  if (content && config && config->is_in_match() && !incoming.isEmpty()) content->apply_additions(incoming);
  // 8. An absent version or channel counts as unchanged.
  bool visible = false;
  // One difference in version, channel or catalogue is enough for the veil. With none,
  // _attempt_apply() takes the candidate in without it.
  if (config) {
    if (cfg.contains(QLatin1String("version")) && json::str(cfg, QStringLiteral("version")) != config->version())
      visible = true;
    if (cfg.contains(QLatin1String("channel")) && json::str(cfg, QStringLiteral("channel")) != config->channel())
      visible = true;
  }
  if (!incoming.isEmpty() && content && content->compare_versions(incoming)) visible = true;
  _visible_change = visible;
  // 9-10.
  _collect_required(data, incoming);
  if (content) {
    // The set is replaced, not extended, so ids that only the previous candidate needed drop out
    // of it. _clear_candidate() empties it.
    content->sync_protected = QSet<QString>(_required.keyBegin(), _required.keyEnd());
    _request_missing();
  }
  // Every frame tries while a candidate is staged, so an arriving asset is
  // taken up on the next one.
  _retry_timer = 0.0;
  return true;
}

// ---- assets -------------------------------------------------------------------------

bool ContentSync::_present(const QString& id) const {
  const RemoteContent* content = _options.content;
  return content && (content->bundled_assets().contains(id) || content->is_cached(id));
}

// Bundled assets pass without hashing. A cached one must be in verified_assets, where
// _verify_step() puts it after a matching hash.
bool ContentSync::_checked(const QString& id) const {
  const RemoteContent* content = _options.content;
  return content && (content->bundled_assets().contains(id) || content->verified_assets.contains(id));
}

// With nothing required the answer is true at once. Presence alone is not enough, since a cached
// file may be damaged.
bool ContentSync::ready_to_apply() const {
  for (auto it = _required.begin(); it != _required.end(); ++it)
    if (!_present(it.key()) || !_checked(it.key())) return false;
  return true;
}

void ContentSync::_request_missing() {
  RemoteContent* content = _options.content;
  if (!content) return;
  for (auto it = _required.begin(); it != _required.end(); ++it)
    if (!_present(it.key())) content->download_asset(it.value(), QStringLiteral("BACKGROUND_SYNC"));
}

// Collects a finished check, then starts at most one new one. Hashing runs on a pool thread to
// keep the frame short, while the content store is touched only here, on the caller's thread.
void ContentSync::_verify_step() {
  RemoteContent* content = _options.content;
  if (!content) return;
  if (!_job_id.isEmpty() && _job.isFinished()) {
    const QString id = _job_id;
    const bool ok = _job.result();
    // Reset before the result is used, so the same call can go on to start the next check.
    _job_id.clear();
    _job = QFuture<bool>();
    if (ok) {
      content->verified_assets.insert(id);
    } else {
      // The damaged file has to go first, or _present() would still find it and no new download
      // would be asked for.
      content->_evict(id);
      if (_options.config)
        _options.config->report(QStringLiteral("asset_error"),
                                QJsonObject{{"asset", id}, {"reason", "cached_corrupt"}});
      // A newer candidate may have replaced _required while the job ran, so the asset is fetched
      // again only if it is still needed.
      if (_required.contains(id)) content->download_asset(_required.value(id), QStringLiteral("BACKGROUND_SYNC"));
    }
  }
  // A check is still running; a second one would overwrite _job and lose its result.
  if (!_job_id.isEmpty()) return;
  for (auto it = _required.begin(); it != _required.end(); ++it) {
    const QString id = it.key();
    if (!_present(id) || _checked(id)) continue;
    const QString path = content->_path(id, json::to_string(it.value().value(QLatin1String("ext"))));
    const QJsonValue declared = it.value().value(QLatin1String("bytes"));
    // Without a numeric size in the reference, -1 is passed in its place.
    const qint64 bytes = declared.isDouble() ? static_cast<qint64>(declared.toDouble()) : -1;
    QThreadPool* pool = _options.pool ? _options.pool : QThreadPool::globalInstance();
    _job_id = id;
    // The job captures copies and not `this`, so _required may be replaced while it runs.
    _job = QtConcurrent::run(pool, [path, id, bytes] { return RemoteContent::verify_hash(path, id, bytes); });
    return;
  }
}

// ---- the frame ----------------------------------------------------------------------

void ContentSync::tick(double dt) {
  if (_options.config && _options.config->is_preview()) return;
  // Handled before _attempt_apply() at the end of this function, so a veil shown in one tick is
  // acted on in the next, after it had a frame to be drawn. The else keeps the hold from losing
  // time in the tick that starts it.
  if (_phase == Phase::VEIL_FRAME) {
    _veil_frame_passed();
  } else if (_phase == Phase::VEIL_HOLD) {
    _veil_left -= dt;
    if (_veil_left <= 0.0) _veil_done();
  }
  if (_candidate.isEmpty()) {
    // Nothing staged: only a running check to collect.
    if (!_job_id.isEmpty() && _job.isFinished()) _verify_step();
    return;
  }
  _verify_step();
  _retry_timer += dt;
  // Asks again for whatever is still absent, so a failed download does not leave the candidate
  // waiting for good.
  if (_retry_timer >= RETRY_S) {
    _retry_timer = 0.0;
    _request_missing();
  }
  _attempt_apply();
}

// Searches the tree depth first. A hidden canvas item ends the search of its whole branch, so a
// closed dialog that stays in the tree does not block an update. A node counts only with both the
// "design_modal" flag and a "body" entry.
bool ContentSync::_has_modal(const rt::Node* node) {
  if (!node) return false;
  if (const auto* item = qobject_cast<const rt::CanvasItem*>(node); item && !item->is_visible()) return false;
  if (node->get_meta(QStringLiteral("design_modal")).toBool() && node->has_meta(QStringLiteral("body"))) return true;
  for (const rt::Node* c : node->children())
    if (_has_modal(c)) return true;
  return false;
}

// One failing condition is enough to postpone, and tick() asks again on the next frame. True also
// implies a live shell with a non-empty stack, which _attempt_apply() relies on.
bool ContentSync::_safe_moment() const {
  if (_options.config && _options.config->is_in_match()) return false;
  if (!_foreground) return false;
  const AppShell* shell = _live_shell();
  if (!shell) return false;
  if (shell->startup()) return false;
  if (shell->stack().empty()) return false;
  if (shell->top_is_match_screen()) return false;
  if (_has_modal(shell->shell_root())) return false;
  if (shell->sign_in_gate_showing()) return false;
  if (shell->top_online_searching()) return false;
  if (shell->text_field_focused()) return false;
  return true;
}

void ContentSync::_clear_candidate() {
  _candidate = {};
  // Moves whenever _candidate is cleared here or replaced in receive(), so a change can be noticed
  // without comparing the data.
  ++_candidate_revision;
  _required.clear();
  if (_options.content) _options.content->sync_protected.clear();
}

void ContentSync::_attempt_apply() {
  // 1.
  if (_applying || _candidate.isEmpty() || !ready_to_apply()) return;
  // 2. Nothing to see: taken in at once, also during a match.
  if (!_visible_change) {
    // This path shows no veil, emits no applied() and records no metric.
    if (_options.config) _options.config->ingest_bootstrap(_candidate);
    _applied_fingerprint = _staged_fingerprint;
    _clear_candidate();
    return;
  }
  // 3.
  if (!_safe_moment()) return;
  // 4a. The veil first, drawn for one frame.
  _applying = true;
  // The commit spans several frames, and receive() may replace the staged data in between. These
  // copies keep what is ingested and the fingerprint noted afterwards in step.
  _commit_revision = _revision;
  _commit_candidate = _candidate;
  _commit_fingerprint = _staged_fingerprint;
  // Needs no null test, because _safe_moment() has just refused a missing shell.
  _live_shell()->show_content_veil();
  _phase = Phase::VEIL_FRAME;
}

void ContentSync::_veil_frame_passed() {
  // Looked up again, since the shell may have gone or a match begun since the last tick.
  AppShell* shell = _live_shell();
  // 4b. Too late: the candidate waits for the next safe moment.
  if (!shell || (_options.config && _options.config->is_in_match())) {
    if (shell) shell->hide_content_veil();
    // _candidate is left untouched, so a later tick can start over; the commit copies are then
    // overwritten.
    _applying = false;
    _phase = Phase::IDLE;
    return;
  }
  // 4c.
  if (_options.config) _options.config->ingest_bootstrap(_commit_candidate);
  // Comes after the ingest, so the screen is rebuilt from the new content while the veil covers
  // the change.
  shell->refresh_content_screen();
  _phase = Phase::VEIL_HOLD;
  _veil_left = VEIL_S;
}

void ContentSync::_veil_done() {
  // 4d.
  if (AppShell* shell = _live_shell()) shell->hide_content_veil();
  // Taken from the commit copy and not from _staged_fingerprint, which may already belong to a
  // newer publication.
  _applied_fingerprint = _commit_fingerprint;
  // If revision 3 was committed and receive() has since raised it to 4, the candidate stays staged
  // and gets its own round.
  if (_revision == _commit_revision) _clear_candidate();
  _commit_candidate = {};
  _phase = Phase::IDLE;
  // 4e.
  _applying = false;
  // Emitted after the phase and flag are reset, so a slot that calls back in finds no commit under
  // way.
  emit applied();
  if (_options.metrics) {
    const qint64 now_bytes = _options.content ? _options.content->downloaded_bytes : 0;
    _options.metrics->record(QStringLiteral("content_sync_applied"),
                             QJsonObject{{"local_ms", static_cast<double>(_now_us() - _staged_at_us) / 1000.0},
                                         {"transferred_bytes", static_cast<double>(now_bytes - _staged_bytes)}});
  }
  if (_options.update_check) _options.update_check();
}

}  // namespace zbk
