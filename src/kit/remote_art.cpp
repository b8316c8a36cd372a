/*
 * Finds the catalog item for an id, fetches its picture at a suitable size and draws it as a still
 * or as one frame of a sprite sheet. item() or latest() supplies the JSON that draw() works on;
 * sized() is the way to the texture cache for drawing and image reads, and an empty texture means
 * not ready. Gifts and emojis take a longer path: they can come from catalogs not yet applied, and
 * each element keeps records of its best sheet and its animation start. Services come from the
 * options or else from their global instances.
 */
#include "kit/remote_art.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "services/content_sync.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/resource_budget.h"
#include "services/settings.h"
#include "kit/art_records.h"
#include "kit/asset_warmup.h"

namespace zbk {

namespace {

// A plain pointer set from outside; nothing here owns or deletes it.
RemoteArt* g_art = nullptr;

const QString K_ID = QStringLiteral("id");
const QString K_CATEGORY = QStringLiteral("category");
const QString K_PARAMS = QStringLiteral("params");
const QString K_MAIN = QStringLiteral("main");
const QString K_ANIMATION = QStringLiteral("animation");

qint64 process_ms() {
  // Starts at the first call, so early readings are close to 0.
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

int longest(QSize s) {
  return std::max(s.width(), s.height());
}

}  // namespace

RemoteArt::RemoteArt(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {}

RemoteArt* RemoteArt::instance() {
  return g_art;
}

void RemoteArt::set_instance(RemoteArt* art) {
  g_art = art;
}

RemoteContent* RemoteArt::content() const {
  // Looked up on each call, so an instance set later is picked up. The result may be null, and the
  // methods here test for that.
  return _options.content ? _options.content : RemoteContent::instance();
}
Settings* RemoteArt::_settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}
GameConfig* RemoteArt::_config() const {
  return _options.config ? _options.config : GameConfig::instance();
}
bool RemoteArt::pressure() const {
  const ResourceBudget* b = _options.budget ? _options.budget : ResourceBudget::instance();
  return b && b->pressure();
}

qint64 RemoteArt::now_ms() const {
  return _options.now_ms ? _options.now_ms() : process_ms();
}

void RemoteArt::set_clock(std::function<double()> now_seconds) {
  // Takes seconds but stores a millisecond clock: 1.25 becomes 1250.
  _options.now_ms = [now_seconds = std::move(now_seconds)] { return qint64(std::llround(now_seconds() * 1000.0)); };
}

// ---------------------------------------------------------------- params

double RemoteArt::param_number(const QJsonObject& params, const char* key, double fallback) {
  // Accepts a JSON number or a numeric text, so " 12 " gives 12, while "abc" or a missing key
  // gives the fallback.
  const QJsonValue v = params.value(QLatin1String(key));
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return fallback;
}

int RemoteArt::param_int(const QJsonObject& params, const char* key, int fallback) {
  const double d = param_number(params, key, fallback);
  // A text such as "inf" parses as a number, hence the finite test. The clamp comes before the
  // cast because converting an out-of-range double to int is undefined; fractions are cut, so 3.9
  // gives 3.
  return std::isfinite(d) ? static_cast<int>(std::clamp(d, -1e9, 1e9)) : fallback;
}

QJsonObject RemoteArt::asset(const QJsonObject& item, const QString& key) {
  // A missing step yields an empty object, so callers need only test the end result.
  return item.value(QStringLiteral("assets")).toObject().value(key).toObject();
}

bool RemoteArt::is_social(const QString& category) {
  return category == QLatin1String("GIFT") || category == QLatin1String("EMOJI");
}

// ---------------------------------------------------------------- lookup

const QHash<QString, QJsonObject>& RemoteArt::_index(int position, const QJsonObject& catalog, qint64 revision) const {
  SocialIndex& index = _social_indexes[position];
  // The revision alone decides whether the index is rebuilt; the catalog is not compared. Whoever
  // changes a catalog must change its revision too, or old items stay in use.
  if (index.revision == revision) return index.items;
  index.revision = revision;
  index.items.clear();
  for (const QJsonValue& v : catalog.value(QStringLiteral("items")).toArray()) {
    const QJsonObject item = v.toObject();
    if (!is_social(item.value(K_CATEGORY).toString())) continue;
    const QString id = item.value(K_ID).toString();
    // On a duplicate id the first item wins.
    if (!id.isEmpty() && !index.items.contains(id)) index.items.insert(id, item);
  }
  return index.items;
}

QJsonObject RemoteArt::item(const QString& id, const QString& category) const {
  const RemoteContent* c = content();
  if (!c) return {};
  // Social items are looked for in the staged candidate, then in the pending catalog, then among
  // the applied items. Other categories use only the applied ones.
  if (is_social(category)) {
    const QJsonObject sources[2] = {
        _options.sync ? _options.sync->candidate().value(QStringLiteral("catalog")).toObject() : QJsonObject(),
        c->pending_catalog};
    const qint64 revisions[2] = {_options.sync ? _options.sync->candidate_revision() : 0, c->pending_catalog_revision};
    for (int position = 0; position < 2; ++position) {
      const auto& index = _index(position, sources[position], revisions[position]);
      // A hit with another category or one this app version cannot show does not end the search;
      // the next source gets its turn.
      const auto it = index.constFind(id);
      if (it != index.constEnd() && it->value(K_CATEGORY).toString() == category &&
          RemoteContent::is_compatible(*it, c->app_version()))
        return *it;
    }
  }
  const QJsonObject applied = c->get_item(id);
  return applied.value(K_CATEGORY).toString() == category ? applied : QJsonObject();
}

qint64 RemoteArt::catalog_stamp() const {
  const RemoteContent* c = content();
  if (!c) return 0;
  const qint64 staged = _options.sync ? _options.sync->candidate_revision() : 0;
  // Spaces the three revisions 20 bits apart. While the two lower ones stay below 1048576 they do
  // not overlap, so a change in one changes the stamp: staged 3, pending 2 and applied 1 give
  // 3298536980481.
  return (staged << 40) ^ (qint64(c->pending_catalog_revision) << 20) ^ qint64(c->catalog_revision);
}

QJsonObject RemoteArt::latest(const QString& category) const {
  const RemoteContent* c = content();
  if (!c) return {};
  QList<QJsonObject> owned;
  for (const QJsonValue& v : c->items_of(category)) {
    const QJsonObject item = v.toObject();
    if (c->is_owned(item.value(K_ID).toString())) owned.append(item);
  }
  const Settings* s = _settings();
  const QString chosen = s ? s->get_value(QStringLiteral("art_") + category, QString()).toString() : QString();
  // The player chose the built-in look, so no item is returned even if some are owned.
  if (chosen == QLatin1String("basic")) return {};
  for (const QJsonObject& item : owned)
    if (!chosen.isEmpty() && item.value(K_ID).toString() == chosen) return item;
  // Reached without a choice, or when the chosen item is not owned: the last owned item in catalog
  // order stands in.
  return owned.isEmpty() ? QJsonObject() : owned.last();
}

// ---------------------------------------------------------------- cache reads

rt::Texture RemoteArt::sized(const QJsonObject& ref, int edge, const QString& purpose, int maximum,
                             bool keep_resolution) const {
  RemoteContent* c = content();
  // A reference without an id has nothing to load; the same empty texture also stands for a decode
  // still to come.
  if (!c || ref.value(K_ID).toString().isEmpty()) return {};
  return c->get_sized(ref, std::max(1, edge), purpose, maximum, keep_resolution);
}

QImage RemoteArt::main_image(const QJsonObject& item, const QString& category) {
  RemoteContent* c = content();
  const QJsonObject ref = asset(item, K_MAIN);
  if (!c || ref.isEmpty()) return {};
  // Categories without a listed size use 512. The limit passed below is never smaller than the
  // edge asked for.
  const int edge = RemoteContent::category_pixels().value(category, 512);
  return sized(ref, edge, category, std::max(edge, 2048)).image();
}

QImage RemoteArt::still_image(const QJsonObject& item) {
  const bool gift = item.value(K_CATEGORY).toString() == QLatin1String("GIFT");
  return sized(asset(item, K_MAIN), 256, gift ? QStringLiteral("GIFT_STILL") : QStringLiteral("EMOJI_STILL"), 512, true)
      .image();
}

QImage RemoteArt::thumbnail_image(const QJsonObject& item) {
  const QJsonObject ref = asset(item, K_MAIN);
  const QString id = ref.value(K_ID).toString();
  if (id.isEmpty()) return {};
  // A thumbnail already warmed up is used before the cache is asked.
  if (const auto it = ui::AssetWarmup::social_thumbnails().constFind(id);
      it != ui::AssetWarmup::social_thumbnails().constEnd())
    return it->image();
  return sized(ref, 128, QStringLiteral("SOCIAL_PREVIEW"), 128, true).image();
}

bool RemoteArt::prepare(const QJsonObject& ref, int edge, bool priority, int maximum) {
  const QString id = ref.value(K_ID).toString();
  // Nothing to load counts as ready, so a caller waiting for true is not held up. Without a
  // content service the answer stays false.
  if (id.isEmpty()) return true;
  RemoteContent* c = content();
  if (!c) return false;
  const rt::Texture t = c->get_sized(ref, std::max(1, edge), QStringLiteral("PREPARE"), maximum);
  // The decode just queued (or queued earlier) jumps the line: the screen
  // waiting for it is the one the player looks at.
  if (priority) c->move_to_front(id);
  return !t.is_null();
}

// ---------------------------------------------------------------- geometry and timing

double RemoteArt::social_atlas_resolution(QSizeF pixels, int columns, int rows, bool pressure) {
  // Each frame gets at least 128 pixels, and just 128 under memory pressure. A 200 by 150 picture
  // on a 4 by 4 sheet asks for 800, or 512 under pressure; the cap is 4096.
  const double frame = pressure ? 128.0 : std::max(128.0, std::max(pixels.width(), pixels.height()));
  return std::min(4096.0, frame * std::max(columns, rows));
}

int RemoteArt::animation_frame(const QJsonObject& params, qint64 elapsed_ms) {
  const int count = std::clamp(param_int(params, "animation_frames", 16), 1, 256);
  elapsed_ms = std::max<qint64>(0, elapsed_ms);
  const QStringList parts = params.value(QStringLiteral("animation_durations")).toString().split(QLatin1Char(','));
  // The list counts only if it has exactly one entry per frame; otherwise the frame rate below
  // applies.
  if (parts.size() == count) {
    QList<qint64> durations;
    qint64 total = 0;
    for (const QString& p : parts) {
      // Text that is no number reads as 0 and becomes 20, so the total is never 0 and the modulo
      // below is valid.
      const qint64 d = std::clamp<qint64>(std::llround(p.trimmed().toDouble()), 20, 60000);
      durations.append(d);
      total += d;
    }
    // Walks through one loop of the animation. With durations 100, 200 and 50 at 480 ms, the rest
    // is 480 % 350 = 130; taking off the first 100 leaves 30, which falls in frame 1.
    qint64 r = elapsed_ms % total;
    for (int i = 0; i < count; ++i) {
      if (durations[i] > r) return i;
      r -= durations[i];
    }
    return count - 1;
  }
  const double fps = param_number(params, "animation_fps", 12.0);
  const double frames = std::floor(double(elapsed_ms) / 1000.0 * fps);
  // Catches a negative or non-finite rate. At 12 frames a second, 2000 ms gives 24, which on 16
  // frames is frame 8.
  if (!std::isfinite(frames) || frames < 0) return 0;
  // The remainder is taken as a double, since the count may be too large for an int before it.
  return static_cast<int>(std::fmod(frames, double(count)));
}

QRectF RemoteArt::scaled_rect(const QJsonObject& item, const QRectF& rect) {
  if (!is_social(item.value(K_CATEGORY).toString())) return rect;
  const QJsonObject params = item.value(K_PARAMS).toObject();
  const double k = std::clamp(param_number(params, "image_scale", 1.0), 0.5, 3.0);
  const double dx = std::clamp(param_number(params, "image_offset_x", 0.0), -1.0, 1.0);
  const double dy = std::clamp(param_number(params, "image_offset_y", 0.0), -1.0, 1.0);
  const QSizeF size = rect.size() * k;
  // Offsets are shares of the given rectangle, not of the scaled one. For 100 by 100 at the
  // origin, scale 2 and x offset 0.1 put the centre at (60, 50) and the corner at (-40, -50), so
  // the result can reach outside the given area.
  const QPointF centre = rect.center() + QPointF(dx * rect.width(), dy * rect.height());
  return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

// ---------------------------------------------------------------- drawing

bool RemoteArt::draw(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, const QRectF& given,
                     bool animated) {
  // 1. The rectangle the item asks for, its sheet layout and its size on screen.
  if (item.isEmpty()) return false;
  const QRectF rect = scaled_rect(item, given);
  const QString category = item.value(K_CATEGORY).toString();
  const bool social = is_social(category);
  const QJsonObject params = item.value(K_PARAMS).toObject();
  // The lower limit of 1 also protects the divisions by columns and rows further down.
  const int columns = std::clamp(param_int(params, "animation_columns", 4), 1, 16);
  const int rows = std::clamp(param_int(params, "animation_rows", 4), 1, 16);
  const QSizeF pixels = RemoteContent::draw_pixels(element, rect.size());
  const int larger = static_cast<int>(std::ceil(std::max(pixels.width(), pixels.height())));
  const QJsonObject sheet_ref = asset(item, K_ANIMATION);
  const QJsonObject main_ref = asset(item, K_MAIN);
  // 2. A sheet when asked and present.
  bool sheet = animated && !sheet_ref.isEmpty();
  // The edge is for the whole sheet, so that one cell matches the size on screen: 100 by 80 pixels
  // on a 4 by 4 sheet needs 400.
  const int edge =
      sheet ? static_cast<int>(std::ceil(std::max(pixels.width() * columns, pixels.height() * rows))) : larger;
  rt::Texture texture;
  if (sheet && social) {
    // 3. Never step down to a blurrier sheet than this node has shown.
    const QString identity = item.value(K_ID).toString() + QLatin1Char(':') + sheet_ref.value(K_ID).toString();
    const QString key = QStringLiteral("visible_animation_") + category;
    ui::VisibleAnimation record = ui::art_record<ui::VisibleAnimation>(element, key);
    // Another item or another sheet starts an empty record, so an old picture is not shown for a
    // new item.
    if (record.id != identity) record = ui::VisibleAnimation{identity, {}};
    const double resolution = social_atlas_resolution(pixels, columns, rows, pressure());
    const rt::Texture answer = sized(sheet_ref, static_cast<int>(std::ceil(resolution)), category, 4096, true);
    // Only a larger answer replaces the kept one; a smaller sheet returned under memory pressure
    // does not make a running animation blurrier.
    if (answer && (record.texture.is_null() || longest(answer.size()) > longest(record.texture.size())))
      record.texture = answer;
    texture = record.texture;
    ui::set_art_record(element, key, record);
  } else if (sheet) {
    // 4.
    texture = sized(sheet_ref, edge, category, 4096);
  } else {
    texture = sized(main_ref, edge, category, 2048);
  }
  // 5. A social sheet not there yet: the still this node cut from one.
  if (texture.is_null() && sheet && social) {
    const QString still_key =
        category == QLatin1String("GIFT") ? QStringLiteral("gift_still") : QStringLiteral("emoji_still");
    if (ui::art_record<ui::SocialStill>(element, still_key).frame_source &&
        ui::AssetWarmup::stable_social_thumbnail(element, canvas, item, rect, true))
      return true;
  }
  // 6. Then the plain still.
  if (texture.is_null() && animated) {
    texture = sized(main_ref, larger, category, 2048);
    // The texture is now a single picture; left true, the flag would have it cut into cells.
    sheet = false;
  }
  // 7.
  if (texture.is_null()) return false;
  if (sheet) {
    // 8. The frame of the node's own clock, cut from the sheet.
    const int frames = std::clamp(param_int(params, "animation_frames", 16), 1, columns * rows);
    qint64 elapsed = now_ms();
    // Social animations count from the first time this element draws the sheet, so they open on
    // their first frame. The others use the shared clock and stay in step with each other.
    if (social) {
      const QString identity = item.value(K_ID).toString() + QLatin1Char(':') + sheet_ref.value(K_ID).toString();
      const QString key = QStringLiteral("animation_clock_") + category;
      ui::AnimationClock clock = ui::art_record<ui::AnimationClock>(element, key);
      if (clock.id != identity) {
        clock = ui::AnimationClock{identity, elapsed};
        ui::set_art_record(element, key, clock);
      }
      elapsed -= clock.start;
    }
    // animation_frame() works with the item's own count, which may exceed the cells: 20 frames on
    // a 4 by 4 sheet hold the last cell for frames 16 to 19.
    const int frame = std::clamp(animation_frame(params, elapsed), 0, frames - 1);
    // Measured from the texture received, which may be smaller than the size asked for.
    const QSizeF cell(double(texture.width()) / columns, double(texture.height()) / rows);
    // Cells run left to right, then down: frame 6 on 4 columns is column 2, row 1.
    const QRectF source(QPointF((frame % columns) * cell.width(), (frame / columns) * cell.height()), cell);
    if (social) ui::AssetWarmup::remember_social_frame(element, item, texture, source);
    canvas.draw_texture_rect_region(texture.image(), rect, source);
    return true;
  }
  // 9.
  if (social) ui::AssetWarmup::remember_social_frame(element, item, texture, QRectF());
  // The whole picture fills the rectangle; the empty source noted above marks it as not cut from a
  // sheet.
  canvas.draw_texture_rect(texture.image(), rect);
  return true;
}

// ---------------------------------------------------------------- missing items

bool RemoteArt::remote_sync_on() const {
  const GameConfig* c = _config();
  return c && c->sync_enabled();
}

void RemoteArt::request_missing_social() {
  if (!remote_sync_on()) return;
  const qint64 t = now_ms();
  // The first request of a run always passes, whatever the clock reads.
  if (_missing_fetched && t - _missing_fetch_at < MISSING_SOCIAL_GAP_MS) return;
  // Noted before the fetch starts, so a request that fails also has to wait out the gap.
  _missing_fetched = true;
  _missing_fetch_at = t;
  ++_missing_social_requests;
  fetch_missing_social();
}

void RemoteArt::fetch_missing_social() {
  GameConfig* c = _config();
  if (!c) return;
  // Queued, so the fetch starts from the event loop and not inside the caller, which may be
  // drawing. With the config as context, the call is dropped if that object is destroyed first.
  QMetaObject::invokeMethod(
      c, [c] { c->fetch_remote_config(); }, Qt::QueuedConnection);
}

}  // namespace zbk
