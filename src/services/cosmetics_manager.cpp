/*
 * Turns the skin id stored for a slot into something to draw or play: a piece, dice or board
 * record, an image, or a sound id. Construction loads the packaged catalogue, hands its ids to the
 * policy and puts unchosen slots on their basic skin. Later signals from the remote catalogue, the
 * inventory, arriving assets and the configuration lead to _invalidate, which drops resolved
 * records, repairs settings that no longer hold and emits skins_changed. Record lookups then go
 * through _resolve, which rebuilds on demand and shows a complete substitute while textures are
 * missing. The policy reads its facts back from the manager through Source.
 */
#include "services/cosmetics_manager.h"

#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

#include "core/json_util.h"
#include "core/player_skins.h"
#include "runtime/color.h"
#include "runtime/scheduler.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/resource_budget.h"
#include "services/settings.h"

namespace zbk {

namespace {

// Not owned. set_instance stores it, and the destructor clears it if it still points at the
// manager being destroyed.
CosmeticsManager* g_instance = nullptr;

const QString K_ID = QStringLiteral("id");
const QString K_PARAMS = QStringLiteral("params");
const QString K_ASSETS = QStringLiteral("assets");

// These three slots have a native "classic" record to fall back on; in the other slots an empty id
// stands for nothing equipped.
bool classic_slot(const QString& slot) {
  return slot == QLatin1String("piece") || slot == QLatin1String("dice") || slot == QLatin1String("board");
}

// "piece" gives "skin_piece". select also writes "skin_photo" and "skin_avatar" as literals, so a
// new prefix has to be changed there too.
QString skin_key(const QString& slot) {
  return QStringLiteral("skin_") + slot;
}

// Looks at the prefix only. Whether the item exists, fits the slot and is owned is decided in
// _remote_item.
bool is_remote(const QString& id) {
  return id.startsWith(QLatin1String(CosmeticsPolicy::REMOTE_PREFIX));
}

// A value that is missing or not a number gives def, which is clamped as well. With def 1.0 and
// the range 0.2 to 4.0, 9 becomes 4.0 and the string "2" becomes 1.0.
double clamped(const QJsonObject& params, const char* key, double def, double lo, double hi) {
  const QJsonValue v = params.value(QLatin1String(key));
  return std::clamp(v.isDouble() ? v.toDouble() : def, lo, hi);
}

// An empty string is still a string and is returned as such; only a missing or non-string value
// gives def.
QString text_param(const QJsonObject& params, const char* key, const QString& def) {
  const QJsonValue v = params.value(QLatin1String(key));
  return v.isString() ? v.toString() : def;
}

// The colour rule: 3, 4, 6 or 8 hex digits with or without "#" (read as RGBA), else the fallback.
QColor col(const QJsonValue& v, const QColor& fallback) {
  // A missing key arrives here as an undefined value, so it takes this exit too.
  if (!v.isString()) return fallback;
  return rt::parse_color(v.toString().trimmed(), fallback);
}

// An asset counts only when its reference carries a non-empty id; otherwise the result is an empty
// object, which callers test with isEmpty. Missing levels on the way turn into empty objects, so
// they need no checks of their own.
QJsonObject asset_ref(const QJsonObject& item, const char* asset) {
  const QJsonObject ref = item.value(K_ASSETS).toObject().value(QLatin1String(asset)).toObject();
  return json::to_string(ref.value(K_ID)).isEmpty() ? QJsonObject() : ref;
}

// RemoteContent as the cosmetics service reads it.
class RemoteContentSkins : public CosmeticsContent {
 public:
  // Borrowed: the RemoteContent has to outlive this adapter.
  explicit RemoteContentSkins(RemoteContent* content) : _c(content) {}
  bool catalog_trusted() const override { return _c->catalog_trusted; }
  QString catalog_policy() const override { return _c->catalog_policy; }
  QJsonObject native_controls() const override { return _c->native_controls; }
  QJsonArray items_of(const QString& category) const override { return _c->items_of(category); }
  QJsonObject get_item(const QString& id) const override { return _c->get_item(id); }
  bool is_owned(const QString& id) const override { return _c->is_owned(id); }
  bool inventory_synced() const override { return _c->inventory_synced; }
  QImage texture(const QJsonObject& ref, const QString& category) override {
    return _c->get_or_fetch(ref, category).texture.image();
  }
  bool sound(const QJsonObject& ref, const QString& category) override {
    // Tells only whether a sound is held at this moment. A dice record built while it is not gets
    // no sound until it is built again after an invalidation.
    return _c->get_or_fetch(ref, category).sound != nullptr;
  }
  QImage prime_bundled(const QJsonObject& ref, int pixels) override { return _c->prime_bundled(ref, pixels).image(); }
  QString item_name(const QJsonObject& item) const override {
    const I18n* i18n = I18n::instance();
    return RemoteContent::text(item.value(QStringLiteral("name")), i18n ? i18n->lang() : QStringLiteral("pt"));
  }

 private:
  RemoteContent* _c;
};

}  // namespace

// The policy's view of the client: the content catalogue and the remote configuration.
class CosmeticsManager::Source : public CosmeticsPolicy::Source {
 public:
  // Only the reference is kept here, because the manager is still under construction at this
  // point. Each query asks the manager for its content or configuration anew.
  explicit Source(const CosmeticsManager& m) : _m(m) {}
  bool catalog_trusted() const override {
    const CosmeticsContent* c = _m.content();
    // With no content service there is no remote catalogue to wait for, so the answer is true and
    // apply_basics and _invalidate still do their work.
    return !c || c->catalog_trusted();
  }
  QString catalog_policy() const override {
    const CosmeticsContent* c = _m.content();
    return c ? c->catalog_policy() : QString();
  }
  QJsonObject native_controls() const override {
    const CosmeticsContent* c = _m.content();
    return c ? c->native_controls() : QJsonObject();
  }
  bool config_flag(const QString& key, bool def) const override {
    const GameConfig* g = _m.config();
    // Without a configuration the caller's default decides, as it does for config_text.
    return g ? g->b(key, def) : def;
  }
  QString config_text(const QString& key, const QString& def) const override {
    const GameConfig* g = _m.config();
    return g ? g->s(key, def) : def;
  }
  QJsonArray items_of(const QString& category) const override {
    const CosmeticsContent* c = _m.content();
    return c ? c->items_of(category) : QJsonArray();
  }
  bool is_owned(const QString& item_id) const override {
    const CosmeticsContent* c = _m.content();
    return c && c->is_owned(item_id);
  }

 private:
  const CosmeticsManager& _m;
};

CosmeticsManager* CosmeticsManager::instance() {
  return g_instance;
}

// Replaces the pointer without deleting the manager held before.
void CosmeticsManager::set_instance(CosmeticsManager* manager) {
  g_instance = manager;
}

// Members are initialised in the order the class declares them, and _policy dereferences _source,
// so _source must be declared first.
CosmeticsManager::CosmeticsManager(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _source(std::make_unique<Source>(*this)), _policy(*_source) {
  // Content passed in through the options is used as it is and none of its signals are connected
  // here; the adapter and its three connections exist only for the global RemoteContent.
  if (!_options.content) {
    if (RemoteContent* rc = RemoteContent::instance()) {
      _own_content = std::make_unique<RemoteContentSkins>(rc);
      connect(rc, &RemoteContent::catalog_applied, this, [this] { _invalidate(); });
      connect(rc, &RemoteContent::inventory_changed, this, [this] { _invalidate(); });
      // Assets may arrive in bursts, so this one takes the delayed path and several arrivals share
      // one rebuild.
      connect(rc, &RemoteContent::asset_ready, this, [this] { _invalidate_soon(); });
    }
  }
  if (GameConfig* g = config()) connect(g, &GameConfig::config_applied, this, [this] { _invalidate(); });
  // Has to come before apply_basics: this is where the policy learns the native ids from which a
  // basic skin may be named.
  _load_native();
  if (Settings* s = settings()) {
    // Only slots without a stored value are seeded, so an id already there survives a restart.
    for (const char* slot : {"piece", "dice", "board"})
      if (!s->has(skin_key(QLatin1String(slot))))
        s->store_value(skin_key(QLatin1String(slot)), QStringLiteral("classic"));
  }
  apply_basics();
}

CosmeticsManager::~CosmeticsManager() {
  // The timer's callback captures this, so it must not fire after the manager is gone.
  if (_soon) _soon->stop();
  // Another manager may have been registered in the meantime; its pointer must stay.
  if (g_instance == this) g_instance = nullptr;
}

// The option wins over the global instance, which is looked up on every call. The result may be
// null, so callers check it.
Settings* CosmeticsManager::settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}

// Null when the options gave no content and no RemoteContent existed at construction.
CosmeticsContent* CosmeticsManager::content() const {
  return _options.content ? _options.content : _own_content.get();
}

GameConfig* CosmeticsManager::config() const {
  return _options.config ? _options.config : GameConfig::instance();
}

// The packaged catalogue.

QString CosmeticsManager::_txt(const QJsonValue& value) const {
  // A plain value needs no language choice; a number is turned into its text.
  if (!value.isObject()) return value.isString() ? value.toString() : value.toVariant().toString();
  const QJsonObject by_lang = value.toObject();
  const I18n* i18n = _options.i18n ? _options.i18n : I18n::instance();
  const QString lang = i18n ? i18n->lang() : QStringLiteral("pt");
  // The current language comes first, then the fallbacks: "es" tries es, en, pt, and "pt" tries
  // pt, pt, en, where the repeat only looks up the same text twice.
  QStringList order{lang};
  order << (lang == QLatin1String("pt") ? QStringList{QStringLiteral("pt"), QStringLiteral("en")}
                                        : QStringList{QStringLiteral("en"), QStringLiteral("pt")});
  for (const QString& l : order) {
    const QString t = by_lang.value(l).toString();
    // A text of blanks counts as missing and the next language is tried. The text that is found is
    // returned untrimmed.
    if (!t.trimmed().isEmpty()) return t;
  }
  return {};
}

QString CosmeticsManager::_native_sound(const QString& name) const {
  // The name becomes part of a file path. Requiring an identifier keeps slashes and dots out, so a
  // name cannot lead to another folder.
  static const QRegularExpression IDENT(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (name.isEmpty() || !IDENT.match(name).hasMatch()) return {};
  const QString path = _options.audio_folder + QLatin1Char('/') + name + QStringLiteral(".wav");
  // A sound without its file gives an empty path, the same answer as for no sound at all.
  return QFile::exists(path) ? path : QString();
}

// Without a sanitising function the effects are dropped, not passed on raw.
QJsonArray CosmeticsManager::_effects(const QJsonValue& list) const {
  return _options.sanitize_effects ? _options.sanitize_effects(list) : QJsonArray();
}

// Fills the native tables in three layers: the classic records, the drawn pawn styles, then the
// entries of the packaged file. A later layer replaces a record with the same id, while the id
// keeps its place in the list.
void CosmeticsManager::_load_native() {
  _pieces.insert(QStringLiteral("classic"), skins::classic_piece());
  _dice.insert(QStringLiteral("classic"), skins::classic_dice());
  _boards.insert(QStringLiteral("classic"), skins::classic_board());
  // Starts the lists with the id that _resolve relies on finding in each native table.
  _piece_ids = _dice_ids = _board_ids = QStringList{QStringLiteral("classic")};
  // The drawn pawn styles are built-in pieces even when the file does not list them.
  for (const QString& id : BuiltinSkins::piece_ids()) {
    if (_pieces.contains(id)) continue;
    skins::PieceSkin p;
    p.name = BuiltinSkins::piece_skin_by_id(id).value(QStringLiteral("name")).toString();
    p.style = id;
    p.id = id;
    // The dictionary is made from the fields, so it has to be made after all of them are set. The
    // same holds for every record built below.
    p.dict = p.to_dict();
    _pieces.insert(id, p);
    _piece_ids << id;
  }
  // Called on both ways out, so the policy knows the built-in ids even when the file cannot be
  // read. Frame ids are not passed on.
  const auto finish = [this] {
    _policy.set_native_ids(QStringLiteral("piece"), _piece_ids);
    _policy.set_native_ids(QStringLiteral("dice"), _dice_ids);
    _policy.set_native_ids(QStringLiteral("board"), _board_ids);
  };
  QFile f(_options.native_path);
  QJsonObject cat;
  // A file that is missing or malformed leaves the built-in skins only.
  if (!f.open(QIODevice::ReadOnly) || !json::parse_object(f.readAll(), &cat)) {
    finish();
    return;
  }
  const auto id_of = [](const QJsonObject& e) {
    const QJsonValue v = e.value(K_ID);
    // Ids may be written as numbers: 3 becomes "3". An entry whose id ends up empty is skipped by
    // the loops.
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
  };
  for (const QJsonValue& v : cat.value(QStringLiteral("PIECE_SKIN")).toArray()) {
    const QJsonObject e = v.toObject();
    const QString id = id_of(e);
    if (id.isEmpty()) continue;
    const QJsonObject params = e.value(K_PARAMS).toObject();
    skins::PieceSkin p;
    p.file_entry = true;
    p.id = id;
    p.name = _txt(e.value(QStringLiteral("name")));
    p.style = text_param(params, "style", QStringLiteral("classic"));
    p.effects = _effects(e.value(QStringLiteral("effects")));
    p.audio_profile = text_param(params, "audio_profile_id", QString());
    p.haptic_profile = text_param(params, "haptic_profile_id", QString());
    p.move_sound = _native_sound(e.value(QStringLiteral("move_sound")).toString());
    p.dict = p.to_dict();
    // Tested before the insert: an entry that redefines "classic", for example, replaces the
    // record but does not list the id twice.
    if (!_pieces.contains(id)) _piece_ids << id;
    _pieces.insert(id, p);
  }
  for (const QJsonValue& v : cat.value(QStringLiteral("PROFILE_FRAME")).toArray()) {
    const QJsonObject e = v.toObject();
    const QString id = id_of(e);
    if (id.isEmpty()) continue;
    if (!_frames.contains(id)) _frame_ids << id;
    // Only id and name are kept; native_frame finds the image later as the id plus ".png" in the
    // frames folder.
    _frames.insert(id, QJsonObject{{"id", id}, {"name", _txt(e.value(QStringLiteral("name")))}});
  }
  // Defaults come from the drawn classic dice, not from the table, so an entry that redefines
  // "classic" does not shift the colours of the entries after it.
  const skins::DiceSkin dc = skins::classic_dice();
  for (const QJsonValue& v : cat.value(QStringLiteral("DICE_SKIN")).toArray()) {
    const QJsonObject e = v.toObject();
    const QString id = id_of(e);
    if (id.isEmpty()) continue;
    const QJsonObject params = e.value(K_PARAMS).toObject();
    skins::DiceSkin d;
    d.file_entry = true;
    d.id = id;
    d.name = _txt(e.value(QStringLiteral("name")));
    d.effects = _effects(e.value(QStringLiteral("effects")));
    d.body = col(params.value(QStringLiteral("body")), dc.body);
    d.body2 = col(params.value(QStringLiteral("body2")), dc.body2);
    d.pip = col(params.value(QStringLiteral("pip")), dc.pip);
    d.edge = col(params.value(QStringLiteral("edge")), dc.edge);
    d.glow = col(params.value(QStringLiteral("glow")), dc.glow);
    d.sound = _native_sound(e.value(QStringLiteral("sound")).toString());
    d.dict = d.to_dict();
    if (!_dice.contains(id)) _dice_ids << id;
    _dice.insert(id, d);
  }
  const skins::BoardSkin bc = skins::classic_board();
  for (const QJsonValue& v : cat.value(QStringLiteral("BOARD_SKIN")).toArray()) {
    const QJsonObject e = v.toObject();
    const QString id = id_of(e);
    if (id.isEmpty()) continue;
    const QJsonObject params = e.value(K_PARAMS).toObject();
    skins::BoardSkin b;
    b.name = _txt(e.value(QStringLiteral("name")));
    // A missing tint takes the classic board's value, and one above TINT_MAX is cut to it.
    b.tint = clamped(params, "tint", bc.tint, 0.0, TINT_MAX);
    b.bg_top = col(params.value(QStringLiteral("bg_top")), bc.bg_top);
    b.bg_bottom = col(params.value(QStringLiteral("bg_bottom")), bc.bg_bottom);
    b.board = col(params.value(QStringLiteral("board")), bc.board);
    b.cell = col(params.value(QStringLiteral("cell")), bc.cell);
    b.line = col(params.value(QStringLiteral("line")), bc.line);
    b.text = col(params.value(QStringLiteral("text")), bc.text);
    b.center = col(params.value(QStringLiteral("center")), bc.center);
    b.frame = col(params.value(QStringLiteral("frame")), bc.frame);
    b.dict = b.to_dict();
    if (!_boards.contains(id)) _board_ids << id;
    _boards.insert(id, b);
  }
  finish();
}

// Policy.

void CosmeticsManager::register_test_skins(const skins::BoardSkin& board, const skins::DiceSkin& dice) {
  // Works on a copy because the dictionary is rebuilt from the fields given.
  skins::BoardSkin b = board;
  b.dict = b.to_dict();
  _boards.insert(b.id, b);
  if (!_board_ids.contains(b.id)) _board_ids << b.id;
  skins::DiceSkin d = dice;
  d.dict = d.to_dict();
  _dice.insert(d.id, d);
  if (!_dice_ids.contains(d.id)) _dice_ids << d.id;
  // The key has the same "slot|id" form that _resolve and _invalidate look up. The policy is not
  // told of these skins, so this mark is what spares them from being redirected or replaced as
  // unavailable.
  _test_skins.insert(QStringLiteral("board|") + b.id);
  _test_skins.insert(QStringLiteral("dice|") + d.id);
  _invalidate();
}

bool CosmeticsManager::native_visible(const QString& slot, const QString& id) const {
  return _policy.native_visible(slot, id);
}

bool CosmeticsManager::native_available(const QString& slot, const QString& id) const {
  return _policy.native_available(slot, id);
}

QStringList CosmeticsManager::default_items() const {
  return _policy.default_items();
}

QJsonObject CosmeticsManager::native_replacement(const QString& slot, const QString& id) const {
  return _policy.native_replacement(slot, id);
}

QString CosmeticsManager::basic_id(const QString& slot) const {
  return _policy.basic_id(slot);
}

QString CosmeticsManager::fallback_id(const QString& slot) const {
  return _policy.fallback_id(slot);
}

QString CosmeticsManager::_native_redirect(const QString& slot, const QString& id) const {
  return _policy._native_redirect(slot, id);
}

// With no settings store the result is "classic" for piece, dice and board and empty for the other
// slots.
QString CosmeticsManager::_setting(const QString& slot) const {
  const Settings* s = settings();
  const QString def = classic_slot(slot) ? QStringLiteral("classic") : QString();
  return s ? json::to_string(s->get_value(skin_key(slot)), def) : def;
}

// Keeps each slot the player has not chosen for on the policy's basic skin. If skin_piece is
// "classic" with no choice made and the basic id is another one, that id is stored and
// skin_base_piece set; when the basic changes later, the flag lets the slot follow it.
void CosmeticsManager::apply_basics() {
  Settings* s = settings();
  // An untrusted catalogue must not decide what gets written into the settings.
  if (!s || !_source->catalog_trusted()) return;
  bool changed = false;
  for (const char* name : {"piece", "dice", "board", "avatar", "frame", "sounds"}) {
    const QString slot = QLatin1String(name);
    const QString id = _setting(slot);
    // Once the player has picked something, even an empty id, the slot is left alone.
    if (json::to_bool(s->get_value(QStringLiteral("skin_choice_") + slot), false)) continue;
    const bool base = json::to_bool(s->get_value(QStringLiteral("skin_base_") + slot), false);
    // A specific id that was not put there by this method is kept, although no choice is recorded
    // for it.
    if (!id.isEmpty() && id != QLatin1String("classic") && !base) continue;
    // A non-zero number under the separate "avatar" setting also counts as an avatar already in
    // use, so no basic one is put over it.
    if (slot == QLatin1String("avatar") && id.isEmpty() && json::to_int(s->get_value(QStringLiteral("avatar")), 0) != 0)
      continue;
    const QString basic = basic_id(slot);
    if (basic == id) continue;
    s->store_value(skin_key(slot), basic);
    // Marks the id as automatic; without this the next run would take it for a specific id and
    // stop following the basic skin.
    s->store_value(QStringLiteral("skin_base_") + slot, true);
    changed = true;
  }
  // One save for all slots, and none when nothing changed, since this runs on every full
  // invalidation.
  if (changed) s->save_settings();
}

// Invalidation.

void CosmeticsManager::_invalidate_soon() {
  // The delay counts from the first request and is not restarted, so a steady stream of assets
  // cannot put the rebuild off for ever.
  if (_soon) return;
  // Without a scheduler there is nothing to wait on, so the rebuild happens at once.
  if (!_options.scheduler) {
    _invalidate();
    return;
  }
  _soon = _options.scheduler->create_timer(INVALIDATE_DELAY);  // no owner: runs while the tree is paused
  _soon->on_timeout([this] {
    // Cleared first, so that _invalidate does not stop the timer that is just firing and a new
    // request can start another.
    _soon.reset();
    _invalidate();
  });
}

void CosmeticsManager::_invalidate() {
  // This run covers whatever the waiting one would have done.
  if (_soon) {
    _soon->stop();
    _soon.reset();
  }
  // While the catalogue is not trusted, settings and resolved records stay as they are; listeners
  // are only told to look again.
  if (!_source->catalog_trusted()) {
    emit skins_changed();
    return;
  }
  apply_basics();
  // Callers hold plain references to resolved records. Moving the records here keeps those
  // references valid through this invalidation; the ones retired by the previous full run are
  // released now. The complete_by_id and last_own records are not touched, so they can stand in
  // while new textures load.
  _retired.clear();
  for (const auto& r : _piece_cache.resolved) _retired.push_back(r);
  for (const auto& r : _dice_cache.resolved) _retired.push_back(r);
  for (const auto& r : _board_cache.resolved) _retired.push_back(r);
  _piece_cache.resolved.clear();
  _dice_cache.resolved.clear();
  _board_cache.resolved.clear();
  if (Settings* s = settings()) {
    const CosmeticsContent* c = content();
    // Repairs the three classic slots: an id that can no longer be used is replaced in the
    // settings, not just hidden on screen.
    for (const char* name : {"piece", "dice", "board"}) {
      const QString slot = QLatin1String(name);
      const QString id = _setting(slot);
      if (is_remote(id)) {
        const QString item_id = id.mid(int(qstrlen(REMOTE_PREFIX)));
        // The stored ownership may be stale until the server's inventory arrives.
        if (c && !c->inventory_synced() && !c->get_item(item_id).isEmpty()) continue;
        // Stays only if the item exists, fits the slot, is owned and remote content is switched
        // on. A board no longer owned after the inventory has synced therefore gives way to
        // fallback_id("board").
        if (!_remote_item(slot, id, true).isEmpty()) continue;
      } else if (native_available(slot, id) || _test_skins.contains(slot + QLatin1Char('|') + id)) {
        continue;
      }
      const QString fallback = fallback_id(slot);
      if (fallback != id) s->set_value(skin_key(slot), fallback);
    }
  }
  // Comes last, so listeners that read the skins at once find repaired settings and empty caches.
  emit skins_changed();
}

// Resolution.

bool CosmeticsManager::_remote_on() const {
  // Remote content counts as on when no configuration says otherwise.
  return _source->config_flag(QStringLiteral("flags.show_remote_content"), true);
}

// The single gate for remote ids: it returns the catalogue item, or an empty object when any
// condition fails. With need_owned false everything but ownership is still checked.
QJsonObject CosmeticsManager::_remote_item(const QString& slot, const QString& id, bool need_owned) const {
  const CosmeticsContent* c = content();
  if (!c || !is_remote(id) || !_remote_on()) return {};
  const QString item_id = id.mid(int(qstrlen(REMOTE_PREFIX)));
  const QJsonObject item = c->get_item(item_id);
  // The category must match the slot, so a dice item stored under "piece" is refused.
  if (item.isEmpty() || item.value(QStringLiteral("category")).toString() != CosmeticsPolicy::slot_category(slot))
    return {};
  if (need_owned && !c->is_owned(item_id)) return {};
  return item;
}

// Reference and id are filled in even when the image comes back null, so the record still says
// which asset it wants. A Tex left empty means the item names no such asset.
skins::Tex CosmeticsManager::_tex(const QJsonObject& item, const char* asset, const QString& category, bool board) {
  skins::Tex t;
  const QJsonObject ref = asset_ref(item, asset);
  if (ref.isEmpty()) return t;
  t.ref = json::to_string(ref.value(K_ID));
  t.asset = ref;
  // Board textures go through the caller's own function when one is given, and the content service
  // is not asked.
  if (board && _options.board_texture) {
    t.image = _options.board_texture(ref);
  } else if (CosmeticsContent* c = content()) {
    t.image = c->texture(ref, category);
  }
  return t;
}

skins::PieceSkin CosmeticsManager::_build_piece(const QJsonObject& item) {
  const QString cat = QStringLiteral("PIECE_SKIN");
  const QJsonObject params = item.value(K_PARAMS).toObject();
  skins::PieceSkin p;
  p.name = content() ? content()->item_name(item) : QString();
  p.style = QStringLiteral("remote");
  p.id = json::to_string(item.value(K_ID));
  p.tex = _tex(item, "main", cat, false);
  // The position is the meaning: index 0 is red, 1 blue, 2 green and 3 yellow, so this order must
  // match whoever reads colors.
  const char* colors[] = {"color_red", "color_blue", "color_green", "color_yellow"};
  for (int i = 0; i < 4; ++i) p.colors[size_t(i)] = _tex(item, colors[i], cat, false);
  p.overlay = _tex(item, "overlay", cat, false);
  p.animation = _tex(item, "animation", cat, false);
  p.animation_fps = params.value(QStringLiteral("animation_fps")).toDouble(12.0);
  p.tint_mode = text_param(params, "tint_mode", QStringLiteral("TINT"));
  // Catalogue numbers are kept within a drawable range: an image_scale of 0.05 becomes 0.2, and an
  // offset of 3 becomes 1.
  p.img_scale = clamped(params, "image_scale", 1.0, 0.2, 4.0);
  p.img_offset = QPointF(clamped(params, "image_offset_x", 0, -1, 1), clamped(params, "image_offset_y", 0, -1, 1));
  p.shadow_scale = clamped(params, "shadow_scale", 1.0, 0.0, 4.0);
  p.shadow_offset = QPointF(clamped(params, "shadow_offset_x", 0, -2, 2), clamped(params, "shadow_offset_y", 0, -2, 2));
  p.effects = _effects(item.value(QStringLiteral("effects")));
  p.audio_profile = text_param(params, "audio_profile_id", QString());
  p.haptic_profile = text_param(params, "haptic_profile_id", QString());
  p.dict = p.to_dict();
  return p;
}

skins::DiceSkin CosmeticsManager::_build_dice(const QJsonObject& item) {
  const QString cat = QStringLiteral("DICE_SKIN");
  const QJsonObject params = item.value(K_PARAMS).toObject();
  // value() returns a copy, and the const reference keeps it alive to the end of the method.
  // Colours the item leaves out come from the table's classic entry, which the packaged file may
  // have redefined.
  const skins::DiceSkin& c = _dice.value(QStringLiteral("classic"));
  skins::DiceSkin d;
  d.name = content() ? content()->item_name(item) : QString();
  d.id = json::to_string(item.value(K_ID));
  d.remote = true;
  d.body = col(params.value(QStringLiteral("body")), c.body);
  d.body2 = col(params.value(QStringLiteral("body2")), c.body2);
  d.pip = col(params.value(QStringLiteral("pip")), c.pip);
  d.edge = col(params.value(QStringLiteral("edge")), c.edge);
  d.glow = col(params.value(QStringLiteral("glow")), c.glow);
  d.face = _tex(item, "face", cat, false);
  // Face n lies at index n - 1: "face_1" fills faces[0] and "face_6" fills faces[5].
  for (int i = 0; i < 6; ++i)
    d.faces[size_t(i)] = _tex(item, QStringLiteral("face_%1").arg(i + 1).toLatin1().constData(), cat, false);
  d.animation = _tex(item, "animation", cat, false);
  d.animation_fps = clamped(params, "animation_fps", 12.0, 6.0, 24.0);
  d.animation_scale = clamped(params, "animation_scale", 1.8, 1.2, 2.2);
  d.face_opacity = clamped(params, "face_opacity", 1.0, 0.0, 1.0);
  const QJsonObject sound = asset_ref(item, "sound");
  // The id is set only when the sound is held now. _complete does not look at it, so a silent
  // record can still count as complete.
  if (!sound.isEmpty() && content() && content()->sound(sound, cat)) d.sound = json::to_string(sound.value(K_ID));
  d.effects = _effects(item.value(QStringLiteral("effects")));
  d.audio_profile = text_param(params, "audio_profile_id", QString());
  d.dict = d.to_dict();
  return d;
}

skins::BoardSkin CosmeticsManager::_build_board(const QJsonObject& item) {
  const QString cat = QStringLiteral("BOARD_SKIN");
  const QJsonObject params = item.value(K_PARAMS).toObject();
  const skins::BoardSkin& c = _boards.value(QStringLiteral("classic"));
  skins::BoardSkin b;
  b.name = content() ? content()->item_name(item) : QString();
  b.id = json::to_string(item.value(K_ID));
  b.remote = true;
  b.bg_top = col(params.value(QStringLiteral("bg_top")), c.bg_top);
  b.bg_bottom = col(params.value(QStringLiteral("bg_bottom")), c.bg_bottom);
  b.board = col(params.value(QStringLiteral("board")), c.board);
  b.cell = col(params.value(QStringLiteral("cell")), c.cell);
  b.line = col(params.value(QStringLiteral("line")), c.line);
  b.text = col(params.value(QStringLiteral("text")), c.text);
  b.center = col(params.value(QStringLiteral("center")), c.center);
  b.frame = col(params.value(QStringLiteral("frame")), c.frame);
  // Remote boards default to 0.18, unlike packaged ones, which take the classic tint.
  b.tint = clamped(params, "tint", 0.18, 0.0, TINT_MAX);
  // The last argument marks a board texture and lets _tex use the board_texture option.
  b.background = _tex(item, "background", cat, true);
  b.texture = _tex(item, "texture", cat, true);
  b.texture_opacity = clamped(params, "texture_opacity", 0.35, 0.0, 1.0);
  b.art = _tex(item, "board_art", cat, true);
  b.floor = _tex(item, "board_floor", cat, true);
  b.cell_tex = _tex(item, "board_cell", cat, true);
  b.base_tex = _tex(item, "board_base", cat, true);
  b.center_tex = _tex(item, "board_center", cat, true);
  b.overlay_bases = text_param(params, "overlay_bases", QString());
  b.overlay_prison = text_param(params, "overlay_prison", QString());
  b.overlay_center = text_param(params, "overlay_center", QString());
  b.base_style = text_param(params, "base_style", QStringLiteral("TINT"));
  b.dict = b.to_dict();
  return b;
}

// Animations and dice sounds are not essential.
bool CosmeticsManager::_complete(const skins::PieceSkin& r) {
  // The main image, the overlay and all four colour images are needed; the animation may still be
  // on its way.
  if (r.tex.missing() || r.overlay.missing()) return false;
  return std::none_of(r.colors.begin(), r.colors.end(), [](const skins::Tex& t) { return t.missing(); });
}

bool CosmeticsManager::_complete(const skins::DiceSkin& r) {
  if (r.face.missing()) return false;
  return std::none_of(r.faces.begin(), r.faces.end(), [](const skins::Tex& t) { return t.missing(); });
}

bool CosmeticsManager::_complete(const skins::BoardSkin& r) {
  // All seven board textures have to be there; one that is missing makes the whole record
  // incomplete.
  for (const skins::Tex* t : {&r.floor, &r.art, &r.texture, &r.background, &r.cell_tex, &r.base_tex, &r.center_tex})
    if (t->missing()) return false;
  return true;
}

// Offers the slot's basic remote skin in place of an item whose textures are not all there.
// Returns null when the basic skin is native, is the wanted item itself, is not usable or is
// itself incomplete; _resolve then tries its next choice.
template <typename T>
std::shared_ptr<const T> CosmeticsManager::_basic_substitute(const QString& slot, const QString& id, Caches<T>& caches,
                                                             T (CosmeticsManager::*build)(const QJsonObject&)) {
  const QString basic = basic_id(slot);
  if (!is_remote(basic) || basic == id) return nullptr;
  const QJsonObject item = _remote_item(slot, basic, true);
  if (item.isEmpty()) return nullptr;
  const QString key = slot + QLatin1Char('|') + basic;
  // A complete record made earlier spares the priming and building below.
  if (const auto done = caches.complete_by_id.value(key)) return done;
  CosmeticsContent* c = content();
  // The size passed on for priming: boards cover more of the screen than pieces and dice.
  const int pixels = slot == QLatin1String("board") ? 1024 : 256;
  const QJsonObject assets = item.value(K_ASSETS).toObject();
  // Has to run before the build, which asks for these same textures. Entries without an id of
  // their own are skipped, a missing ext counts as png, and other file types, such as sounds, are
  // not primed.
  for (auto it = assets.begin(); it != assets.end(); ++it) {
    const QJsonObject ref = it.value().toObject();
    if (json::to_string(ref.value(K_ID)).isEmpty()) continue;
    const QString ext = json::to_string(ref.value(QStringLiteral("ext")), QStringLiteral("png")).toLower();
    if ((ext == QLatin1String("png") || ext == QLatin1String("webp") || ext == QLatin1String("jpg")) && c)
      c->prime_bundled(ref, pixels);
  }
  // While this is set, _resolve returns whatever it builds and looks for no substitute, so a
  // lookup during the build cannot come back in here.
  _settling = true;
  caches.resolved.remove(key);
  auto built = std::make_shared<const T>((this->*build)(item));
  // Drops anything cached under this key during the build, because a record stored while settling
  // may be incomplete.
  caches.resolved.remove(key);
  _settling = false;
  if (!_complete(*built)) return nullptr;
  // Empties the whole table instead of choosing a victim, so it never holds more than
  // COMPLETE_CACHE_MAX + 1 records. Records also held elsewhere live on through their shared
  // pointers.
  if (caches.complete_by_id.size() > COMPLETE_CACHE_MAX) caches.complete_by_id.clear();
  caches.complete_by_id.insert(key, built);
  return built;
}

// Finds the record to show for an id: native table first, then resolved cache, then a fresh build.
// It returns a reference: a native one points into the table, a remote one lives in the cache and,
// after one full invalidation, in _retired. Callers should not keep it beyond that. The id is
// taken by value because fallback and redirect rewrite it.
template <typename T>
const T& CosmeticsManager::_resolve(const QString& slot, QString id, bool need_owned, const QHash<QString, T>& natives,
                                    Caches<T>& caches, T (CosmeticsManager::*build)(const QJsonObject&)) {
  if (is_remote(id) && _remote_item(slot, id, need_owned).isEmpty()) id = fallback_id(slot);
  if (natives.contains(id)) {
    // A skin added for this run is shown as it is: no catalogue control names it.
    if (!_test_skins.contains(slot + QLatin1Char('|') + id)) id = _native_redirect(slot, id);
    // The redirect may name a remote id. The native lookup then misses, and the code goes on with
    // that id as a remote item.
    const auto it = natives.constFind(id);
    if (it != natives.constEnd()) return it.value();
  }
  // Lookups that need ownership are kept apart from those that do not, as "piece|X" and
  // "piece|X|other", so an item resolved without the ownership check is not handed out as the
  // player's own.
  const QString key = slot + QLatin1Char('|') + id + (need_owned ? QString() : QStringLiteral("|other"));
  if (const auto cached = caches.resolved.value(key)) return *cached;
  const QJsonObject item = _remote_item(slot, id, need_owned);
  // Relies on _load_native having put "classic" into each native table; find is not checked here.
  // Nothing is cached on this path.
  if (item.isEmpty()) return natives.find(QStringLiteral("classic")).value();
  auto record = std::make_shared<const T>((this->*build)(item));
  // Settling.
  if (_settling) {
    caches.resolved.insert(key, record);
    return *record;
  }
  // A complete record is kept under its id past the next invalidation, to bridge a later rebuild
  // that finds textures missing.
  if (_complete(*record)) {
    const QString by_id = slot + QLatin1Char('|') + id;
    if (caches.complete_by_id.size() > COMPLETE_CACHE_MAX) caches.complete_by_id.clear();
    caches.complete_by_id.insert(by_id, record);
    if (need_owned) caches.last_own = record;
    caches.resolved.insert(key, record);
    return *record;
  }
  // Not all textures are there. The order of preference is an earlier complete version of the same
  // item, the slot's basic skin, the last complete own skin, and only then the half-loaded record.
  std::shared_ptr<const T> shown = caches.complete_by_id.value(slot + QLatin1Char('|') + id);
  if (!shown) shown = _basic_substitute(slot, id, caches, build);
  if (!shown) shown = caches.last_own;
  if (!shown) shown = record;
  caches.resolved.insert(key, shown);
  return *shown;
}

const skins::PieceSkin& CosmeticsManager::piece_record(const QString& id, bool need_owned) {
  return _resolve(QStringLiteral("piece"), id, need_owned, _pieces, _piece_cache, &CosmeticsManager::_build_piece);
}

const skins::DiceSkin& CosmeticsManager::dice_record(const QString& id, bool need_owned) {
  return _resolve(QStringLiteral("dice"), id, need_owned, _dice, _dice_cache, &CosmeticsManager::_build_dice);
}

const skins::BoardSkin& CosmeticsManager::board_record(const QString& id, bool need_owned) {
  return _resolve(QStringLiteral("board"), id, need_owned, _boards, _board_cache, &CosmeticsManager::_build_board);
}

QString CosmeticsManager::equipped(const char* slot) const {
  const QString id = _setting(QLatin1String(slot));
  // A slot stored as empty is shown as "classic" and is not treated as an error.
  return id.isEmpty() ? QStringLiteral("classic") : id;
}

// The lookups are logically const: they only fill caches.
QJsonObject CosmeticsManager::board_skin() const {
  return board_skin_by_id(equipped("board"));
}

QJsonObject CosmeticsManager::board_skin_by_id(const QString& id, bool need_owned) const {
  // The cast is needed because resolving fills the caches. The dictionary is returned by value, so
  // the caller does not depend on how long the record lives.
  return const_cast<CosmeticsManager*>(this)->board_record(id, need_owned).dict;
}

QJsonObject CosmeticsManager::piece_skin() const {
  return piece_skin_by_id(equipped("piece"));
}

QJsonObject CosmeticsManager::piece_skin_by_id(const QString& id, bool need_owned) const {
  return const_cast<CosmeticsManager*>(this)->piece_record(id, need_owned).dict;
}

QJsonObject CosmeticsManager::dice_skin() const {
  return dice_skin_by_id(equipped("dice"));
}

QJsonObject CosmeticsManager::dice_skin_by_id(const QString& id, bool need_owned) const {
  return const_cast<CosmeticsManager*>(this)->dice_record(id, need_owned).dict;
}

// Sound packs.

QString CosmeticsManager::sound_override_in(const QString& pack_id, const QString& name) {
  // Accepts a pack id with or without the remote prefix, since the policy's replacement may carry
  // a bare one. Ownership is not checked here; sound_override does that for the equipped pack.
  CosmeticsContent* c = content();
  if (!c || pack_id.isEmpty() || !_remote_on()) return {};
  const QString item_id = is_remote(pack_id) ? pack_id.mid(int(qstrlen(REMOTE_PREFIX))) : pack_id;
  const QJsonObject item = c->get_item(item_id);
  // An unknown id gives an empty item whose category is empty too, so it ends here.
  if (item.value(QStringLiteral("category")).toString() != QLatin1String("SOUND_PACK")) return {};
  const QJsonObject ref =
      item.value(K_ASSETS).toObject().value(QStringLiteral("sounds")).toObject().value(name).toObject();
  if (json::to_string(ref.value(K_ID)).isEmpty()) return {};
  // An id is returned only when the sound is held now, so the caller can go on to another source.
  return c->sound(ref, QStringLiteral("SOUND_PACK")) ? json::to_string(ref.value(K_ID)) : QString();
}

QString CosmeticsManager::sound_override(const QString& name) const {
  auto* self = const_cast<CosmeticsManager*>(this);
  const QString pack = _setting(QStringLiteral("sounds"));
  // The choice is made per sound, not per pack: if the equipped pack lacks this name or its sound
  // is not held, the policy's replacement for "default" is asked, and an empty result means no
  // override.
  if (!pack.isEmpty() && !_remote_item(QStringLiteral("sounds"), pack, true).isEmpty()) {
    const QString s = self->sound_override_in(pack, name);
    if (!s.isEmpty()) return s;
  }
  const QJsonObject replacement = native_replacement(QStringLiteral("sounds"), QStringLiteral("default"));
  if (replacement.isEmpty()) return {};
  return self->sound_override_in(json::to_string(replacement.value(K_ID)), name);
}

// Textures.

QImage CosmeticsManager::photo_texture(const QString& spec) {
  CosmeticsContent* c = content();
  // is_photo comes first because the cuts below rely on the dot and the colon being there.
  if (!c || !PlayerSkins::is_photo(spec)) return {};
  // The form is hex.ext:bytes. For "ab12.jpg:5000" the dot is at 4 and the colon at 8, so the hex
  // part is "ab12", ext is the 3 characters from 5, "jpg", and bytes is 5000.
  const int dot = spec.indexOf(QLatin1Char('.'));
  const int colon = spec.indexOf(QLatin1Char(':'));
  const QString hex = spec.left(dot);
  const QString ext = spec.mid(dot + 1, colon - dot - 1);
  // Built in the shape of a catalogue reference, so a photo can use the same texture path; the
  // example above gets the url "/cdn/ab12.jpg".
  const QJsonObject ref{{"id", hex},
                        {"ext", ext},
                        {"url", QStringLiteral("/cdn/%1.%2").arg(hex, ext)},
                        {"bytes", spec.mid(colon + 1).toLongLong()}};
  return c->texture(ref, QStringLiteral("PROFILE_PHOTO"));
}

QImage CosmeticsManager::avatar_texture() {
  const QString id = _setting(QStringLiteral("avatar"));
  // The player's own avatar has to be owned; avatar_texture_of skips that check and serves any
  // avatar in the catalogue.
  if (_remote_item(QStringLiteral("avatar"), id, true).isEmpty()) return {};
  return avatar_texture_of(id);
}

QImage CosmeticsManager::avatar_texture_of(const QString& id) {
  const QJsonObject item = _remote_item(QStringLiteral("avatar"), id, false);
  const QJsonObject ref = asset_ref(item, "main");
  if (ref.isEmpty()) return {};
  // content() cannot be null here: a non-empty reference can only have come from an item it
  // supplied.
  return content()->texture(ref, QStringLiteral("AVATAR"));
}

bool CosmeticsManager::avatar_full_canvas(const QString& id) const {
  const QJsonObject ref = asset_ref(_remote_item(QStringLiteral("avatar"), id, false), "main");
  // A reference without a width counts as 0, so the result is false.
  return ref.value(QStringLiteral("w")).toDouble(0) >= 512;
}

QImage CosmeticsManager::frame_texture_of(const QString& id) {
  // A packaged id is settled here, even when native_frame returns a null image; the remote
  // catalogue is not tried for it.
  if (_frames.contains(id)) return native_frame(id);
  const QJsonObject ref = asset_ref(_remote_item(QStringLiteral("frame"), id, false), "main");
  if (ref.isEmpty()) return {};
  return content()->texture(ref, QStringLiteral("PROFILE_FRAME"));
}

QImage CosmeticsManager::frame_texture() {
  const QString id = _setting(QStringLiteral("frame"));
  if (_frames.contains(id)) return native_frame(id);
  if (_remote_item(QStringLiteral("frame"), id, true).isEmpty()) return {};
  return frame_texture_of(id);
}

double CosmeticsManager::frame_canvas_scale(const QString& id) const {
  const QJsonObject item = _remote_item(QStringLiteral("frame"), id, false);
  if (item.isEmpty()) return 1.0;
  const QJsonObject ref = asset_ref(item, "main");
  const double w = ref.value(QStringLiteral("w")).toDouble(0);
  // Measures the image against a 512 canvas and never shrinks: 768 gives 1.5, while 256 or a
  // missing width gives 1.0.
  return std::max(1.0, (w > 0 ? w : 512.0) / 512.0);
}

QImage CosmeticsManager::native_frame(const QString& id) {
  // Availability is asked on every call, ahead of the cache, so a frame the policy has withdrawn
  // disappears even if its image is still held.
  if (!_frames.contains(id) || !native_available(QStringLiteral("frame"), id)) return {};
  const QString path = _options.frames_folder + QLatin1Char('/') + id + QStringLiteral(".png");
  if (!QFile::exists(path)) return {};
  ResourceBudget* budget = _options.budget ? _options.budget : ResourceBudget::instance();
  const QString key = QStringLiteral("frame:") + path;
  // Done before the cached image is returned, so that a frame in use is reported to the budget on
  // each request.
  if (budget) budget->touch(key);
  if (const auto held = _frame_textures.value(path)) return *held;
  // Reads only the size from the file, so the budget can be asked before the pixels are decoded.
  const QSize size = QImageReader(path).size();
  // Four bytes a pixel: 512 by 512 needs 1,048,576. An unreadable file reports -1 by -1, which
  // makes 4 bytes, and is turned away by the null test after loading.
  const int64_t bytes = int64_t(size.width()) * size.height() * 4;
  // A refusal is not remembered, so the next call tries again.
  if (budget && !budget->admit(bytes)) return {};
  auto img = std::make_shared<const QImage>(path);
  if (img->isNull()) return {};
  _frame_textures.insert(path, img);
  if (budget) {
    // The budget may call back after the manager is destroyed; the guarded pointer then reads as
    // null and nothing is removed.
    QPointer<CosmeticsManager> self(this);
    budget->track(key, std::const_pointer_cast<QImage>(img), bytes, [self, path] {
      if (self) self->_frame_textures.remove(path);
    });
  }
  return *img;
}

QStringList CosmeticsManager::NATIVE_FRAMES() const {
  return _frame_ids;
}

// The player's skins and equipping.

QJsonObject CosmeticsManager::my_skins() const {
  const Settings* store = settings();
  QJsonObject out;
  for (const char* slot_name : PlayerSkins::SLOTS) {
    const QString slot = QLatin1String(slot_name);
    QString id = store ? json::to_string(store->get_value(skin_key(slot))) : QString();
    // Native ids pass through the redirect, so the player is described by the skin actually shown.
    // Remote ids go out as stored, and other slots that are empty are left out.
    if (classic_slot(slot) && !is_remote(id))
      id = _native_redirect(slot, id.isEmpty() ? QStringLiteral("classic") : id);
    if (!id.isEmpty()) out.insert(slot, id);
  }
  return PlayerSkins::clean(out);
}

// Takes over the skins held by the account. Slots missing from the object keep their local value,
// and the sound pack is not among the slots read.
void CosmeticsManager::adopt_account_skins(const QJsonObject& skins) {
  Settings* s = settings();
  if (!s) return;
  for (const char* name : {"piece", "dice", "avatar", "frame", "board", "photo"}) {
    const QString slot = QLatin1String(name);
    if (!skins.contains(slot)) continue;
    const QString id = json::to_string(skins.value(slot));
    // An empty id would leave piece, dice or board without a skin, so it is ignored; for avatar,
    // frame and photo it is stored and clears the slot.
    if (id.isEmpty() && classic_slot(slot)) continue;
    // The hello reports what this device holds; the same id coming back is no
    // new choice, so an automatic basic skin stays automatic.
    const bool same = id == json::to_string(s->get_value(skin_key(slot)));
    s->store_value(skin_key(slot), id);
    if (!id.isEmpty() && !same) {
      s->store_value(QStringLiteral("skin_choice_") + slot, true);
      s->store_value(QStringLiteral("skin_base_") + slot, false);
    }
  }
  s->save_settings();
  // Runs after the ids are stored, so an adopted piece, dice or board that cannot be used here is
  // replaced by its fallback.
  _invalidate();
}

void CosmeticsManager::select(const QString& category, const QString& id) {
  Settings* s = settings();
  if (!s) return;
  // Avatar and photo exclude each other, so picking an avatar removes the photo.
  if (category == QLatin1String("avatar")) s->set_value(QStringLiteral("skin_photo"), QString());
  if (category == QLatin1String("photo") && !id.isEmpty()) {
    s->set_value(QStringLiteral("skin_avatar"), QString());
    // Without this flag apply_basics would see an empty avatar slot with no choice made and put a
    // basic avatar back beside the photo.
    s->set_value(QStringLiteral("skin_choice_avatar"), true);
  }
  // Choice, base flag and id are all written before _invalidate, which calls apply_basics; with
  // the choice missing it could overwrite the pick at once.
  s->set_value(QStringLiteral("skin_choice_") + category, true);
  s->set_value(QStringLiteral("skin_base_") + category, false);
  s->set_value(skin_key(category), id);
  _invalidate();
  const bool player_slot = std::any_of(PlayerSkins::SLOTS.begin(), PlayerSkins::SLOTS.end(),
                                       [&](const char* slot) { return category == QLatin1String(slot); });
  // Categories outside PlayerSkins::SLOTS are not part of the player's skins, so there is no
  // profile to send.
  if (!player_slot) return;
  // Sent last, when _invalidate has already replaced an id that cannot be used.
  if (_options.network) _options.network->send_profile();
}

}  // namespace zbk
