/*
 * Keeps the client's content catalogue in memory and answers lookups on it, along with the
 * player's inventory, live events and reward inbox. A catalogue comes from the packaged file, the
 * cached file, the bootstrap or the preview, and in each case _full_apply turns it into items,
 * events, controls and quick messages. A bootstrap catalogue that differs is written to disk and
 * staged in pending_catalog, and while a match runs only size, removal and addition changes reach
 * the live items. Item lookups return nothing until catalog_trusted holds, which _full_apply works
 * out anew for each catalogue. Call start() once, after the settings, configuration and language
 * services exist, because it connects to them only then.
 */
#include "services/remote_content.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/capabilities.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "services/app_version.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/key_order.h"
#include "services/settings.h"
#include "services/web_backend.h"

namespace zbk {

namespace {

RemoteContent* g_instance = nullptr;

const QString K_ID = QStringLiteral("id");
const QString K_ITEMS = QStringLiteral("items");
const QString K_VERSION = QStringLiteral("version");
const QString K_POLICY = QStringLiteral("policy");
const QString K_SOURCE = QStringLiteral("source");
const QString K_CONTROLS = QStringLiteral("native_controls");
const QString K_QUICK = QStringLiteral("quick_messages");
const QString K_EVENTS = QStringLiteral("events");
const QString K_PARAMS = QStringLiteral("params");
const QString K_CATEGORY = QStringLiteral("category");

// A string of blanks counts as missing, and so does a value that is not a string, so text() moves
// on to its next choice.
bool present(const QJsonValue& v) {
  return v.isString() && !v.toString().trimmed().isEmpty();
}

// The live-ops lists joined in their published order.
QJsonArray joined_liveops(const QJsonObject& liveops) {
  // A missing list adds nothing. The fixed order of the lists matters because compare_versions
  // compares the joined events as text, so another order would look like a new catalogue.
  QJsonArray out;
  for (const char* list : {"events", "promotions", "passes", "bundles"})
    for (const QJsonValue& e : liveops.value(QLatin1String(list)).toArray()) out.append(e);
  return out;
}

// Succeeds only when the root is an object; on failure *out keeps what it held, so callers must
// check the result.
bool parse_ordered_object(const QByteArray& bytes, QJsonObject* out) {
  ordered_json::Json doc;
  if (!key_order::parse(bytes, &doc) || !doc.is_object()) return false;
  *out = ordered_json::to_qt(doc).toObject();
  return true;
}

// Absorbs rounding in decimal values, so that a scale or offset that is equal in practice is not
// taken for a change.
bool near(double a, double b) {
  return std::abs(a - b) < 1e-6;
}

}  // namespace

// These are settings keys; equipped_ids() reads each one to find the catalogue items the player
// wears.
const QStringList RemoteContent::SKIN_KEYS = {QStringLiteral("skin_piece"), QStringLiteral("skin_dice"),
                                              QStringLiteral("skin_board"), QStringLiteral("skin_avatar"),
                                              QStringLiteral("skin_frame"), QStringLiteral("skin_sounds")};

// The body reads _options and not the parameter, which has been moved from by then. No file is
// read here; that waits for start().
RemoteContent::RemoteContent(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _folder =
      _options.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : _options.folder;
  _app_version = _options.app_version.isEmpty() ? zbk::app_version() : _options.app_version;
  // Before the first catalogue is applied only a development build may show items; _full_apply
  // sets this again from the policy.
  catalog_trusted = _options.build.development_enabled();
  // A back end created here has this object as its Qt parent and is deleted with it; one passed in
  // gets no such parent here.
  _web = _options.web ? _options.web : new WebBackend(_options.clock, this);
  _executor = LoadExecutor::make(_options.build, _options.pool);
  _background = _options.background_loading;
}

RemoteContent* RemoteContent::instance() {
  return g_instance;
}
// Stores a bare pointer and takes no ownership of the service.
void RemoteContent::set_instance(RemoteContent* content) {
  g_instance = content;
}

// Looked up on each call, so a process-wide instance set later is still found. The result may be
// null and callers have to check it.
Settings* RemoteContent::_settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}
GameConfig* RemoteContent::_config() const {
  return _options.config ? _options.config : GameConfig::instance();
}
// Without a configuration no match is assumed, so a staged catalogue is applied straight away.
bool RemoteContent::_in_match() const {
  const GameConfig* c = _config();
  return c && c->is_in_match();
}
bool RemoteContent::_preview() const {
  const GameConfig* c = _config();
  return c && c->is_preview();
}
// Falls back to the local clock when there is no configuration to give the server's time.
double RemoteContent::_server_now() const {
  const GameConfig* c = _config();
  return c ? c->server_now() : _now_unix();
}
// Monotonic time suits intervals, since changing the device's date does not move it; _now_unix()
// is for comparing with published dates.
int64_t RemoteContent::_now_ms() const {
  return (_options.clock ? _options.clock : SystemClock::instance())->monotonic_ms();
}
double RemoteContent::_now_unix() const {
  return (_options.clock ? _options.clock : SystemClock::instance())->unix_time();
}

// The injected translation wins, then the language service; with neither, the default has language
// "pt" and returns text unchanged. The lambda holds a bare I18n pointer, so a Translation must not
// outlive that service.
Translation RemoteContent::_translation() const {
  if (_options.translation) return _options.translation();
  const I18n* i18n = _options.i18n ? _options.i18n : I18n::instance();
  if (!i18n) return {};
  return Translation{i18n->lang(), [i18n](const QString& s) { return i18n->t(s); }};
}

// ---------------------------------------------------------------- start

void RemoteContent::start() {
  // A second run would connect the signals twice and apply every bootstrap twice.
  if (_started) return;
  _started = true;
  // 1. The asset folder and its index.
  ensure_folder(QDir(_folder).filePath(QLatin1String(ASSET_FOLDER)), 0700);
  // Read before any catalogue, because _full_apply ends by requesting equipped art and cleaning
  // the asset cache.
  _load_index();
  // 2. The packaged catalogue, then the cached one when it may replace it.
  _load_bundled();
  // Must follow the packaged catalogue, whose version _load_cached compares against.
  _load_cached();
  // 3. Events follow the language.
  if (I18n* i18n = _options.i18n ? _options.i18n : I18n::instance())
    connect(i18n, &I18n::language_changed, this, [this] { _localize_events(); });
  // 4. The inventory as last stored.
  if (Settings* s = _settings()) {
    // A stored value of another type gives an empty inventory. inventory_synced stays false, so
    // the first inventory from the server is still taken as new.
    const QJsonValue stored = s->get_value(QStringLiteral("inventory"));
    owned = stored.isObject() ? stored.toObject() : QJsonObject();
  }
  // 5. New catalogues from the bootstrap; staged ones once a configuration applies.
  if (GameConfig* c = _config()) {
    // A bootstrap without a "catalog" key leaves the current catalogue in place.
    connect(c, &GameConfig::bootstrap_received, this, [this](const QJsonObject& data) {
      if (data.contains(QStringLiteral("catalog"))) fetch_catalog(data);
    });
    // The signal may arrive at any time, since apply_pending itself refuses while a match runs or
    // nothing is staged.
    connect(c, &GameConfig::config_applied, this, [this] { apply_pending(); });
  }
  // 6. The prepared thumbnails stay bounded; once, off the start-up path.
  QTimer::singleShot(0, this, [this] { clean_prepared(); });
}

void RemoteContent::_load_bundled() {
  // In preview mode the catalogue is handed over through preview_set_catalog, so neither the
  // packaged nor the cached one is loaded.
  if (_preview()) return;
  QByteArray bytes;
  QJsonObject doc;
  if (!read_file(_options.bundled_path, &bytes) || !parse_ordered_object(bytes, &doc)) return;
  const QJsonObject assets = json::obj(doc, QStringLiteral("assets"));
  for (auto it = assets.begin(); it != assets.end(); ++it) {
    if (!it->isObject()) continue;
    const QJsonObject entry = it->toObject();
    // The web build registers only packaged art whose file is really there; other builds register
    // the entry without looking.
    if (_options.build.web && !QFile::exists(json::str(entry, QStringLiteral("path")))) continue;
    _bundled.insert(it.key(), entry);
  }
  // Comes after the loop so that packaged files are registered before _full_apply requests
  // equipped art.
  _full_apply(json::obj(doc, QStringLiteral("catalog")));
}

void RemoteContent::_load_cached() {
  if (_preview()) return;
  QByteArray bytes;
  QJsonObject c;
  if (!read_file(QDir(_folder).filePath(QLatin1String(CATALOG_FILE)), &bytes) || !parse_ordered_object(bytes, &c))
    return;
  // A cached catalogue with the trusted policy replaces the packaged one whatever its version; any
  // other must be at least as new. With version 12 packaged, a cached 11 is skipped without that
  // policy and applied with it, while a cached 12 is applied either way.
  if (json::str(c, K_POLICY) == QLatin1String(TRUSTED_POLICY) || json::integer(c, K_VERSION) >= catalog_version)
    _full_apply(c);
}

// ---------------------------------------------------------------- reads

QJsonObject RemoteContent::get_item(const QString& id) const {
  if (!catalog_trusted) return {};
  return items.value(id);
}

// Walks _item_order because the items hash has no dependable order, then sorts by text. An item
// without "sort" is placed by its id, among the sort texts of the others.
QJsonArray RemoteContent::items_of(const QString& category) const {
  if (!catalog_trusted) return {};
  QList<QJsonObject> list;
  for (const QString& id : _item_order) {
    const QJsonObject item = items.value(id);
    if (item.value(K_CATEGORY).toString() == category) list.append(item);
  }
  const auto key = [](const QJsonObject& item) {
    return item.contains(QStringLiteral("sort")) ? json::to_string(item.value(QStringLiteral("sort")))
                                                 : json::to_string(item.value(K_ID));
  };
  // Plain text order ("10" before "9"); ties keep the published order.
  std::stable_sort(list.begin(), list.end(),
                   [&](const QJsonObject& a, const QJsonObject& b) { return key(a) < key(b); });
  QJsonArray out;
  for (const QJsonObject& item : list) out.append(item);
  return out;
}

// An unknown item, or one in an untrusted catalogue, is not owned. A preview owns everything it
// can look up, and a missing "obtain" counts as FREE. Otherwise having the id as a key in the
// inventory is enough; its value is not examined.
bool RemoteContent::is_owned(const QString& id) const {
  const QJsonObject item = get_item(id);
  if (item.isEmpty()) return false;
  if (_preview()) return true;
  if (json::str(item, QStringLiteral("obtain"), QStringLiteral("FREE")) == QLatin1String("FREE")) return true;
  return owned.contains(id);
}

// Being static, this overload uses the process-wide language service and not the one given in the
// options.
QString RemoteContent::text(const QJsonValue& label, const QString& lang) {
  Translation tr;
  if (const I18n* i18n = I18n::instance())
    tr = Translation{i18n->lang(), [i18n](const QString& s) { return i18n->t(s); }};
  return text(label, lang, tr);
}

QString RemoteContent::text(const QJsonValue& label, const QString& lang_in, const Translation& tr) {
  // 1. Plain text as it is; anything but a non-empty dictionary is "".
  if (label.isString()) return label.toString();
  // Numbers, lists, null and an empty object all end here, so a caller gets text for whatever the
  // label holds.
  if (!label.isObject() || label.toObject().isEmpty()) return QString();
  const QJsonObject o = label.toObject();
  const QString lang = lang_in.isEmpty() ? tr.lang : lang_in;
  const auto t = [&tr](const QString& s) { return tr.t ? tr.t(s) : s; };
  const QJsonValue en = o.value(QStringLiteral("en"));
  const QJsonValue pt = o.value(QStringLiteral("pt"));
  // 2. French never falls back to untranslated text.
  if (lang == QLatin1String("fr")) {
    if (present(o.value(QStringLiteral("fr")))) return o.value(QStringLiteral("fr")).toString();
    for (const QJsonValue& v : {en, pt}) {
      if (!present(v)) continue;
      // A translation equal to its source counts as no translation. For {"en": "Hat"}, t giving
      // "Chapeau" is returned; t giving "Hat" back moves on to the Portuguese text, and if that
      // fails too the result is empty.
      const QString translated = t(v.toString());
      if (translated != v.toString()) return translated;
    }
    return QString();
  }
  // 3. Portuguese and English, each through the other's translation.
  if (lang == QLatin1String("pt")) {
    if (present(pt)) return pt.toString();
    // Unlike the French case, the translator's answer is taken even when it equals the source.
    if (present(en)) return t(en.toString());
  } else if (lang == QLatin1String("en")) {
    if (present(en)) return en.toString();
    if (present(pt)) return t(pt.toString());
  }
  // 4. Anything else: English, Portuguese, then the first value in published order.
  for (const QJsonValue& v : {en, pt})
    if (present(v)) return v.toString();
  // QJsonObject iterates in sorted key order, so the published order has to come from key_order.
  for (const QString& k : key_order::keys(o))
    if (present(o.value(k))) return o.value(k).toString();
  return QString();
}

// Recurses through lists and objects and returns a changed copy. An object with both an "id" and
// an "i18n" object is an image reference and is replaced whole by one of its variants; the variant
// itself is not searched further.
QJsonValue RemoteContent::localize_images(const QJsonValue& value, const QString& lang) {
  if (value.isArray()) {
    QJsonArray out;
    for (const QJsonValue& e : value.toArray()) out.append(localize_images(e, lang));
    return out;
  }
  if (!value.isObject()) return value;
  const QJsonObject o = value.toObject();
  const QJsonValue i18n = o.value(QStringLiteral("i18n"));
  if (o.contains(K_ID) && i18n.isObject()) {
    const QJsonObject variants = i18n.toObject();
    // The asked language comes first, then English. With {"id": "a", "i18n": {"en": {"id": "b"}}}
    // and "fr" the result is {"id": "b"}. When neither exists, the reference keeps its own fields
    // and loses only "i18n".
    const QString pick = variants.contains(lang) ? lang : QStringLiteral("en");
    if (variants.contains(pick))
      return variants.value(pick).isObject() ? variants.value(pick).toObject() : QJsonObject();
    QJsonObject plain = o;
    plain.remove(QStringLiteral("i18n"));
    return plain;
  }
  QJsonObject out;
  for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), localize_images(it.value(), lang));
  return out;
}

// All required capabilities must be supported and the app version must lie within the bounds; an
// empty bound sets no limit.
bool RemoteContent::is_compatible(const QJsonObject& item, const QString& app_version) {
  if (!Capabilities::supports_all(item.value(QStringLiteral("required_capabilities")).toArray())) return false;
  const QString min_v = json::str(item, QStringLiteral("min_app_version"));
  if (!min_v.isEmpty() && !Capabilities::version_at_least(app_version, min_v)) return false;
  const QString max_v = json::str(item, QStringLiteral("max_app_version"));
  // The equality test makes the upper bound inclusive: with a maximum of "1.5.0", app "1.5.0"
  // passes and "1.6.0" does not.
  if (!max_v.isEmpty() && max_v != app_version && Capabilities::version_at_least(app_version, max_v)) return false;
  return true;
}

QString RemoteContent::collection_group(const QJsonObject& item) {
  static const QStringList groups = {"BASIC", "STANDARD", "EVENT", "OFFER", "PROMOTION", "PURCHASE"};
  for (const QJsonValue& tag : item.value(QStringLiteral("tags")).toArray()) {
    const QString s = tag.toString();
    if (!s.startsWith(QLatin1String("collection:"))) continue;
    // 11 is the length of "collection:", so "collection:OFFER" gives "OFFER". A group outside the
    // list is skipped and the next tag is tried.
    const QString group = s.mid(11);
    if (groups.contains(group)) return group;
  }
  // Reached when no tag names a known group. BASIC and OFFER can therefore come only from a tag.
  const QString obtain = json::str(item, QStringLiteral("obtain"), QStringLiteral("FREE"));
  if (obtain == QLatin1String("EVENT_REWARD")) return QStringLiteral("EVENT");
  if (obtain == QLatin1String("PROMO_REWARD")) return QStringLiteral("PROMOTION");
  if (obtain == QLatin1String("COINS")) return QStringLiteral("PURCHASE");
  return QStringLiteral("STANDARD");
}

QJsonArray RemoteContent::active_events() const {
  const double now = _server_now();
  QJsonArray out;
  for (const QJsonValue& v : events) {
    const QJsonObject e = v.toObject();
    const double start = json::real(e, QStringLiteral("start_at"));
    const double end = json::real(e, QStringLiteral("end_at"));
    // The start is included and the end is not: a window from 100 to 200 is active at 100 and 199
    // but not at 200. An end of zero or less means the event has no end.
    if (start <= now && (end <= 0 || end > now)) out.append(v);
  }
  return out;
}

QJsonArray RemoteContent::active_of(const QString& kind) const {
  QJsonArray out;
  for (const QJsonValue& v : active_events())
    if (v.toObject().value(QStringLiteral("kind")).toString() == kind) out.append(v);
  return out;
}

// An empty kind or group filters nothing, so a call without arguments returns the whole inbox.
QJsonArray RemoteContent::inbox_of(const QString& kind, const QString& group) const {
  QJsonArray out;
  for (const QJsonValue& v : inbox) {
    const QJsonObject e = v.toObject();
    if (!kind.isEmpty() && json::str(e, QStringLiteral("kind")) != kind) continue;
    if (!group.isEmpty() && json::str(e, QStringLiteral("group")) != group) continue;
    out.append(v);
  }
  return out;
}

// Compares with the local clock, whereas active_events goes by the server's; an entry ending
// exactly now counts as ended.
QJsonArray RemoteContent::inbox_ended(const QString& kind) const {
  const double now = _now_unix();
  QJsonArray out;
  for (const QJsonValue& v : inbox_of(kind))
    if (json::real(v.toObject(), QStringLiteral("ends_at")) <= now) out.append(v);
  return out;
}

// Seconds, positive east of UTC. The system value is the offset in force now, so it can change
// with daylight saving.
int RemoteContent::device_utc_offset() const {
  if (_options.utc_offset) return _options.utc_offset();
  return QDateTime::currentDateTime().offsetFromUtc();
}

QStringList RemoteContent::equipped_ids() const {
  QStringList out;
  const Settings* s = _settings();
  if (!s) return out;
  for (const QString& key : SKIN_KEYS) {
    const QString v = json::to_string(s->get_value(key));
    // 7 is the length of "remote:", so "remote:ab12" gives "ab12". Values without the prefix do
    // not name a catalogue item and are left out.
    if (v.startsWith(QLatin1String("remote:"))) out << v.mid(7);
  }
  return out;
}

// ---------------------------------------------------------------- changes

void RemoteContent::set_inventory(const QJsonObject& new_items, const QJsonObject& new_progress,
                                  const QJsonArray& new_inbox) {
  // The first call always passes the comparison below, so listeners get inventory_changed even
  // when the server confirms what was stored.
  const bool first = !inventory_synced;
  inventory_synced = true;
  if (!first && new_items == owned && new_progress == progress && new_inbox == inbox) return;
  owned = new_items;
  progress = new_progress;
  inbox = new_inbox;
  // Only the owned items are stored; progress and inbox start empty and are filled by the next
  // call.
  if (Settings* s = _settings()) s->set_value(QStringLiteral("inventory"), owned);
  precache_equipped();
  emit inventory_changed();
}

// Ids that get_item cannot serve are skipped, so nothing is requested for an untrusted catalogue.
// Both a new inventory and a new catalogue lead here, as either may arrive first.
void RemoteContent::precache_equipped() {
  for (const QString& id : equipped_ids()) {
    const QJsonObject item = get_item(id);
    if (!item.isEmpty()) download_item(item, PRIORITY_EQUIPPED);
  }
}

void RemoteContent::fetch_catalog(const QJsonObject& bootstrap) {
  // 1. Nothing without a catalogue.
  const QJsonObject catalog = json::obj(bootstrap, QStringLiteral("catalog"));
  if (catalog.isEmpty()) return;
  // 2. The record as applied and saved.
  QJsonObject c{
      {K_VERSION, json::integer(catalog, K_VERSION)},
      {K_ITEMS, catalog.value(K_ITEMS).toArray()},
      {K_CONTROLS, catalog.value(K_CONTROLS).toObject()},
      {K_POLICY, json::to_string(catalog.value(K_POLICY))},
      {K_SOURCE, json::to_string(catalog.value(K_SOURCE))},
      {K_QUICK, bootstrap.value(K_QUICK).toObject()},
      {K_EVENTS, joined_liveops(json::obj(bootstrap, QStringLiteral("liveops")))},
  };
  // 3. Nothing new: nothing written, nothing emitted.
  if (!compare_versions(c)) return;
  // 4. Saved at once, even during a match, and staged.
  _write_catalog(c);
  // Staged even when no match runs, so that apply_pending is the one way in for a bootstrap
  // catalogue.
  pending_catalog = c;
  ++pending_catalog_revision;
  // 5. A match sees only the changes it can take without a rebuild.
  if (_in_match()) {
    // Size changes touch only items already held, then removed items go, then new ones come in
    // complete. Policy, version, events and quick messages keep their old values until
    // apply_pending succeeds.
    apply_live_piece_scale(c);
    apply_revocations(c);
    apply_additions(c);
  }
  // 6. Applied now unless a match runs.
  apply_pending();
}

QJsonObject RemoteContent::_compatible_items(const QJsonArray& list, QStringList* order) const {
  QJsonObject out;
  for (const QJsonValue& v : list) {
    const QJsonObject item = v.toObject();
    if (!v.isObject() || !item.contains(K_ID) || !is_compatible(item, _app_version)) continue;
    const QString id = json::to_string(item.value(K_ID));
    // With a repeated id the first position and the last content win: a, b, a gives the order a, b
    // with the second a's data. Appending without this test would list the item twice.
    if (order && !out.contains(id)) order->append(id);
    out.insert(id, item);
  }
  return out;
}

// True means different, not newer: a lower version number is also taken, which lets the back end
// return to an earlier catalogue.
bool RemoteContent::compare_versions(const QJsonObject& c) const {
  if (json::to_string(c.value(K_POLICY)) != catalog_policy || json::to_string(c.value(K_SOURCE)) != catalog_source)
    return true;
  if (c.value(K_QUICK).toObject() != quick_messages) return true;
  if (json::integer(c, K_VERSION) != catalog_version) return true;
  QJsonObject current;
  for (auto it = items.begin(); it != items.end(); ++it) current.insert(it.key(), it.value());
  // Both sides hold only compatible items; comparing the raw list would report a change whenever
  // it carries an item this app cannot use.
  if (_compatible_items(c.value(K_ITEMS).toArray()) != current) return true;
  if (c.value(K_CONTROLS).toObject() != native_controls) return true;
  // Compares with the events as received, since `events` holds localised images and shifted times
  // and would differ from the incoming list.
  return json::compact(c.value(K_EVENTS).toArray()) != json::compact(_received_events);
}

bool RemoteContent::apply_pending() {
  if (pending_catalog.isEmpty() || _in_match()) return false;
  const QJsonObject c = pending_catalog;
  // Cleared before applying, because _full_apply emits catalog_applied and a listener that calls
  // apply_pending again must find nothing staged. The local copy keeps the data alive.
  pending_catalog = {};
  ++pending_catalog_revision;
  _full_apply(c);
  return true;
}

void RemoteContent::_full_apply(const QJsonObject& c) {
  ++catalog_revision;
  // 1-2. Policy, source and whether the catalogue may be shown.
  catalog_policy = json::to_string(c.value(K_POLICY));
  catalog_source = json::to_string(c.value(K_SOURCE));
  // An untrusted catalogue is still stored in full; get_item and items_of hide it by answering
  // empty.
  catalog_trusted =
      catalog_policy == QLatin1String(TRUSTED_POLICY) || _options.build.development_enabled() || _preview();
  // 3. Quick messages and built-in controls.
  quick_messages = c.value(K_QUICK).toObject();
  native_controls = c.value(K_CONTROLS).toObject();
  // 4. The compatible items, in published order.
  const QHash<QString, QJsonObject> previous = items;
  QStringList order;
  const QJsonObject compatible = _compatible_items(c.value(K_ITEMS).toArray(), &order);
  items.clear();
  for (auto it = compatible.begin(); it != compatible.end(); ++it) items.insert(it.key(), it->toObject());
  _item_order = order;
  // 5. Events as received, and their localised form.
  _received_events = c.value(K_EVENTS).toArray();
  _localize_events();
  // 6. The version.
  catalog_version = json::integer(c, K_VERSION);
  // 7. Items gone or revised drop their decoded art.
  for (auto it = previous.begin(); it != previous.end(); ++it) {
    // An item that is gone reads as an empty object and so differs from its old form. Any changed
    // field counts, not only the art.
    if (items.value(it.key()) == it.value()) continue;
    // The references come from the old form, because the new one may no longer name the art to be
    // dropped.
    for (const QJsonObject& ref : asset_refs(it.value())) _forget_asset(json::to_string(ref.value(K_ID)));
  }
  // 8. Listeners rebuild.
  emit catalog_applied(catalog_version);
  // 9-10. The equipped items' art, then the cache limit.
  const GameConfig* config = _config();
  // Without a configuration the equipped art is requested, matching the setting's default of true.
  if (!config || config->b(QStringLiteral("content.precache_equipped"), true)) precache_equipped();
  cleanup_cache();
}

// Starts from _received_events each time, since localize_images discards the variants it does not
// pick and a later language change could not bring them back.
void RemoteContent::_localize_events() {
  const QString lang = _translation().lang;
  const int offset = device_utc_offset();
  QJsonArray out;
  for (const QJsonValue& v : _received_events) {
    if (!v.isObject()) {
      // Entries that are not objects pass through unchanged, keeping the list's positions.
      out.append(v);
      continue;
    }
    QJsonObject e = v.toObject();
    // Wall-clock windows of the player's zone, published as if it were UTC.
    if (json::str(e, QStringLiteral("time_mode")) == QLatin1String("local") &&
        e.contains(QStringLiteral("local_start")) && e.contains(QStringLiteral("local_end"))) {
      // For a start of 10:00, published as 36000, a device at UTC+1 gets 36000 - 3600 = 32400,
      // which is 09:00 UTC and 10:00 on its own clock. At UTC-3 the offset is negative and gives
      // 46800, or 13:00 UTC.
      e.insert(QStringLiteral("start_at"), json::real(e, QStringLiteral("local_start")) - offset);
      e.insert(QStringLiteral("end_at"), json::real(e, QStringLiteral("local_end")) - offset);
    }
    out.append(localize_images(e, lang));
  }
  events = out;
}

// Written through key_order so that the order of label keys reaches the file; text() depends on it
// for its last fallback after a restart.
void RemoteContent::_write_catalog(const QJsonObject& c) {
  const QString path = QDir(_folder).filePath(QLatin1String(CATALOG_FILE));
  ensure_folder(QFileInfo(path).absolutePath(), 0700);
  AtomicWriteOptions opts;
  opts.sync_folder = false;
  // A failed write leaves the previous file; the catalogue is applied anyway.
  write_file_atomic(path, ordered_json::dump(key_order::to_ordered(c)), opts);
}

// Copies only image scale and offsets into items already held, so pieces, emoji and gifts can be
// resized during a match. Other changes to those items wait for the full apply.
bool RemoteContent::apply_live_piece_scale(const QJsonObject& incoming) {
  ++catalog_revision;
  bool changed = false;
  for (const QJsonValue& v : incoming.value(K_ITEMS).toArray()) {
    const QJsonObject item = v.toObject();
    const QString id = json::to_string(item.value(K_ID));
    const QString category = json::str(item, K_CATEGORY);
    const bool piece = category == QLatin1String("PIECE_SKIN");
    if (!piece && category != QLatin1String("EMOJI") && category != QLatin1String("GIFT")) continue;
    // An id not yet held is left to apply_additions, which inserts it with its parameters
    // complete.
    if (!items.contains(id) || !is_compatible(item, _app_version)) continue;
    const QJsonObject params = item.value(K_PARAMS).toObject();
    // Pieces may range from 0.2 to 4, emoji and gifts from 0.5 to 3, so a published 5 becomes 4
    // for a piece and 3 for a gift.
    const double scale =
        std::clamp(json::real(params, QStringLiteral("image_scale"), 1.0), piece ? 0.2 : 0.5, piece ? 4.0 : 3.0);
    const double ox = std::clamp(json::real(params, QStringLiteral("image_offset_x"), 0.0), -1.0, 1.0);
    const double oy = std::clamp(json::real(params, QStringLiteral("image_offset_y"), 0.0), -1.0, 1.0);
    QJsonObject stored = items.value(id);
    QJsonObject sp = stored.value(K_PARAMS).toObject();
    // The clamped new values are compared with the stored ones, where missing fields read as 1, 0
    // and 0. A piece stored with scale 5 is rewritten once as 4 and then counts as unchanged.
    if (near(scale, json::real(sp, QStringLiteral("image_scale"), 1.0)) &&
        near(ox, json::real(sp, QStringLiteral("image_offset_x"), 0.0)) &&
        near(oy, json::real(sp, QStringLiteral("image_offset_y"), 0.0)))
      continue;
    sp.insert(QStringLiteral("image_scale"), scale);
    sp.insert(QStringLiteral("image_offset_x"), ox);
    sp.insert(QStringLiteral("image_offset_y"), oy);
    stored.insert(K_PARAMS, sp);
    items.insert(id, stored);
    changed = true;
  }
  // Sent with the old version number, because the staged catalogue has not been applied yet.
  if (changed) emit catalog_applied(catalog_version);
  return changed;
}

void RemoteContent::apply_revocations(const QJsonObject& c) {
  ++catalog_revision;
  // Collects every published id, compatible or not, so an item goes only when the new catalogue no
  // longer lists it.
  QSet<QString> carried;
  for (const QJsonValue& v : c.value(K_ITEMS).toArray())
    if (v.isObject() && v.toObject().contains(K_ID)) carried.insert(json::to_string(v.toObject().value(K_ID)));
  bool changed = false;
  // Iterates over a copy, since the loop removes ids from _item_order itself.
  for (const QString& id : QStringList(_item_order)) {
    if (carried.contains(id)) continue;
    items.remove(id);
    _item_order.removeAll(id);
    changed = true;
  }
  const QJsonObject controls = c.value(K_CONTROLS).toObject();
  if (controls != native_controls) changed = true;
  native_controls = controls;
  if (changed) emit catalog_applied(catalog_version);
}

void RemoteContent::apply_additions(const QJsonObject& c) {
  ++catalog_revision;
  QStringList order;
  const QJsonObject compatible = _compatible_items(c.value(K_ITEMS).toArray(), &order);
  bool changed = false;
  for (const QString& id : order) {
    // Items already held stay as they are, so a revised one keeps its old data until the match is
    // over.
    if (items.contains(id)) continue;
    items.insert(id, compatible.value(id).toObject());
    // New items go to the end for now; _full_apply later restores the published order.
    _item_order.append(id);
    changed = true;
  }
  if (changed) emit catalog_applied(catalog_version);
}

// Applies at once, with nothing staged or written to disk. No policy is passed on, so the items
// show only in preview mode or a development build. A catalogue that is not an object leaves the
// present one untouched.
void RemoteContent::preview_set_catalog(const QJsonValue& catalog, const QJsonValue& liveops,
                                        const QJsonObject& messages) {
  if (!catalog.isObject()) return;
  const QJsonObject cat = catalog.toObject();
  _full_apply(QJsonObject{
      {K_VERSION, json::integer(cat, K_VERSION)},
      {K_ITEMS, cat.value(K_ITEMS).toArray()},
      {K_CONTROLS, cat.value(K_CONTROLS).toObject()},
      {K_QUICK, messages},
      {K_EVENTS, joined_liveops(liveops.toObject())},
  });
}

}  // namespace zbk
