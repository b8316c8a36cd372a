/*
 * Asks the shared art cache for textures ahead of use and keeps small fallback pictures for the
 * moments when the cache has none. Two process-wide tables hold board art and social thumbnails,
 * filled by the warm-up calls and read back when the cache comes up empty. Per-element state lives
 * in the element's metadata: displayed_item pins the item, and the still functions refresh, draw
 * or replace one kept picture. A view would normally pin the item first, since a change of id
 * there also drops the old still. The warm-up calls can be repeated until they answer true.
 */
#include "kit/asset_warmup.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/chat_catalog.h"
#include "core/gift_catalog.h"
#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "services/visual_editor.h"
#include "kit/art_records.h"
#include "kit/remote_art.h"
#include "kit/ui_design.h"

namespace zbk::ui {

namespace {

const QString K_ID = QStringLiteral("id");
const QString K_MAIN = QStringLiteral("main");
const QString K_ANIMATION = QStringLiteral("animation");
const QString K_CATEGORY = QStringLiteral("category");
const QString K_PARAMS = QStringLiteral("params");
const QString GIFT = QStringLiteral("GIFT");
const QString REMOTE = QStringLiteral("remote:");

// Built on first use and kept for the life of the process; entries are keyed by asset id, not by
// item id.
QHash<QString, rt::Texture>& thumbs() {
  static QHash<QString, rt::Texture> table;
  return table;
}
QHash<QString, rt::Texture>& boards() {
  static QHash<QString, rt::Texture> table;
  return table;
}

int longest(QSize s) {
  return std::max(s.width(), s.height());
}

QString setting(const QString& key, const QString& fallback) {
  const Settings* s = Settings::instance();
  return s ? s->get_value(key, fallback).toString() : fallback;
}

// Both the refresh and the draw go through this key, so they meet at the same record. It depends
// on the item's own category: whatever isn't a gift shares the emoji key.
QString still_key(const QJsonObject& item) {
  return item.value(K_CATEGORY).toString() == GIFT ? QStringLiteral("gift_still") : QStringLiteral("emoji_still");
}

// The item a skin setting names: a catalogue item for "remote:<id>", else the
// owned item that stands in for that built-in one.
QJsonObject equipped_item(const QString& slot, const QString& category) {
  // With the slot "board" this reads "skin_board"; a value of "remote:abc" looks up the catalogue
  // item "abc".
  const QString value = setting(QStringLiteral("skin_") + slot, QStringLiteral("classic"));
  if (value.startsWith(REMOTE)) {
    const RemoteArt* art = RemoteArt::instance();
    return art ? art->item(value.mid(REMOTE.size()), category) : QJsonObject();
  }
  const CosmeticsManager* cosmetics = CosmeticsManager::instance();
  return cosmetics ? cosmetics->native_replacement(slot, value) : QJsonObject();
}

// The still of the record: the cache's answer (else the warm thumbnail) taken
// when it is a whole still of at most 512 px.
rt::Texture refresh_still(rt::CanvasItem& element, const QJsonObject& item) {
  const QString key = still_key(item);
  SocialStill record = art_record<SocialStill>(element, key);
  const QString main_id = AssetWarmup::asset(item, K_MAIN).value(K_ID).toString();
  // The id is updated even when no new texture is found, and the previous texture then stays. That
  // is what keeps the picture on screen while the cache has nothing to give.
  record.id = main_id;
  RemoteArt* art = RemoteArt::instance();
  rt::Texture texture = art ? rt::Texture(art->still_image(item)) : rt::Texture();
  if (texture.is_null() && !main_id.isEmpty()) texture = thumbs().value(main_id);
  // A still cut from an animation frame isn't overwritten here, and a texture over the size limit
  // is skipped rather than shrunk.
  if (!record.frame_source && texture && longest(texture.size()) <= AssetWarmup::STILL_MAX_EDGE)
    record.texture = texture;
  set_art_record(element, key, record);
  return record.texture;
}

// Draws only what the record already holds and doesn't ask the cache. False tells the caller that
// nothing was drawn. With already_scaled the rectangle is used as it is, so the item's own scaling
// isn't applied twice.
bool draw_still(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, const QRectF& rect,
                bool already_scaled) {
  const rt::Texture texture = art_record<SocialStill>(element, still_key(item)).texture;
  if (texture.is_null()) return false;
  canvas.draw_texture_rect(texture.image(), already_scaled ? rect : RemoteArt::scaled_rect(item, rect));
  return true;
}

}  // namespace

const QHash<QString, rt::Texture>& AssetWarmup::social_thumbnails() {
  return thumbs();
}
const QHash<QString, rt::Texture>& AssetWarmup::board_textures() {
  return boards();
}
void AssetWarmup::clear_tables() {
  thumbs().clear();
  boards().clear();
}

QJsonObject AssetWarmup::asset(const QJsonObject& item, const QString& key) {
  return RemoteArt::asset(item, key);
}

QRectF AssetWarmup::adjusted_rect(const QJsonObject& item, const QRectF& rect) {
  return RemoteArt::scaled_rect(item, rect);
}

// ---------------------------------------------------------------- warm-up

bool AssetWarmup::prepare(const QJsonObject& ref, int edge, bool priority, int maximum) {
  // Having no id counts as ready, because there is nothing to wait for; having no RemoteArt counts
  // as not ready.
  if (ref.value(K_ID).toString().isEmpty()) return true;
  RemoteArt* art = RemoteArt::instance();
  return art && art->prepare(ref, edge, priority, maximum);
}

bool AssetWarmup::branding(const QString& role, QSizeF dimensions) {
  const GameConfig* config = GameConfig::instance();
  QStringList ids;
  if (config) {
    ids << config->s(QStringLiteral("design.images.") + UIDesign::logo_slot(role));
    ids << config->s(QStringLiteral("design.images.") + role + QStringLiteral("_bg"));
  }
  if (const VisualEditor* editor = VisualEditor::instance())
    ids << editor->styles().value(role + QStringLiteral("/background")).value(QStringLiteral("image")).toString();
  const InterfaceDesign* design = InterfaceDesign::instance();
  // The longer side decides, capped at 1024: 1920 by 1080 asks for 1024, and 500 by 300 asks for
  // 500.
  const int edge = static_cast<int>(std::min(1024.0, std::max(dimensions.width(), dimensions.height())));
  bool ready = true;
  // Every id is asked for, even after one is missing, so all load together.
  for (const QString& id : ids) {
    // An empty id, or one the design's assets don't list, is passed over and so can't hold back
    // the answer.
    if (id.isEmpty() || !design) continue;
    const auto it = design->assets().constFind(id);
    if (it == design->assets().constEnd()) continue;
    // The call stands left of && so that it runs even when ready is already false; swapped, the
    // first image not yet there would stop the later requests.
    ready = prepare(*it, edge, true) && ready;
  }
  return ready;
}

bool AssetWarmup::board() {
  RemoteArt* art = RemoteArt::instance();
  const QJsonObject item = equipped_item(QStringLiteral("board"), QStringLiteral("BOARD_SKIN"));
  // With no catalogue item behind the equipped board there is no art to fetch, so the board is
  // ready.
  if (item.isEmpty() || !art) return true;
  bool ready = true;
  for (const char* key :
       {"board_floor", "board_cell", "board_base", "board_center", "board_art", "texture", "background"}) {
    const QJsonObject ref = asset(item, QLatin1String(key));
    const QString id = ref.value(K_ID).toString();
    if (id.isEmpty()) continue;
    const rt::Texture t = art->sized(ref, BOARD_EDGE, QStringLiteral("BOARD_SKIN"), BOARD_EDGE);
    if (t) {
      // Replaces any earlier copy under the same id. A failed lookup leaves the table alone, so
      // board_texture can still serve the older copy.
      boards().insert(id, t);
    } else {
      ready = false;
    }
  }
  return ready;
}

rt::Texture AssetWarmup::board_texture(const QJsonObject& ref) {
  const QString id = ref.value(K_ID).toString();
  if (id.isEmpty()) return {};
  // The live cache goes first so that a newer texture wins over the kept one. If neither has the
  // id, the result is a null texture.
  if (const RemoteArt* art = RemoteArt::instance())
    if (rt::Texture t = art->sized(ref, BOARD_EDGE, QStringLiteral("BOARD_SKIN"), BOARD_EDGE)) return t;
  // The board keeps its art while the cache reloads it.
  return boards().value(id);
}

bool AssetWarmup::equipped() {
  static const std::pair<const char*, const char*> SLOTS[] = {
      {"piece", "PIECE_SKIN"}, {"dice", "DICE_SKIN"}, {"avatar", "AVATAR"}, {"frame", "PROFILE_FRAME"}};
  bool ready = true;
  for (const auto& [slot, category] : SLOTS) {
    const QJsonObject item = equipped_item(QLatin1String(slot), QLatin1String(category));
    const QJsonObject assets = item.value(QStringLiteral("assets")).toObject();
    // Walks the assets the item really has, so an absent key costs nothing and doesn't affect the
    // answer.
    for (auto it = assets.constBegin(); it != assets.constEnd(); ++it) {
      const QString& key = it.key();
      static const QStringList KEYS = {"main",       "face",        "overlay",     "color_red",
                                       "color_blue", "color_green", "color_yellow"};
      // Keys outside the list are ignored unless they begin with "face_", as "face_1" would.
      if (!KEYS.contains(key) && !key.startsWith(QLatin1String("face_"))) continue;
      ready = prepare(it.value().toObject(), EQUIPPED_EDGE) && ready;
    }
  }
  return ready;
}

bool AssetWarmup::social(int limit) {
  RemoteArt* art = RemoteArt::instance();
  const RemoteContent* content = art ? art->content() : nullptr;
  if (!content) return true;
  bool ready = true;
  for (const char* category : {"GIFT", "EMOJI"}) {
    const QJsonArray items = content->items_of(QLatin1String(category));
    // A negative limit becomes 0, and a limit above the list's length takes the whole list. It
    // applies to each category separately, so 256 allows 256 gifts and 256 emoji.
    const qsizetype n = std::min<qsizetype>(items.size(), std::max(0, limit));
    for (qsizetype i = 0; i < n; ++i) {
      const QJsonObject ref = asset(items[i].toObject(), K_MAIN);
      const QString id = ref.value(K_ID).toString();
      if (id.isEmpty()) continue;
      const rt::Texture t = art->sized(ref, THUMB_EDGE, QStringLiteral("SOCIAL_PREVIEW"), THUMB_EDGE, true);
      if (t) {
        // Kept under the main asset's id, the same key that refresh_still and social_ready look
        // up.
        thumbs().insert(id, t);
      } else {
        ready = false;
      }
    }
  }
  return ready;
}

// Finds the sheet size at which one cell has about frame_pixels. A 4 by 4 grid at 128 gives 512
// and an 8 by 4 grid gives 1024; 16 columns would need 2048 and are held to 1024, so their cells
// come out at 64. Grid values outside 1 to 16 are clamped first.
int AssetWarmup::gift_sheet_edge(const QJsonObject& item, double frame_pixels) {
  const QJsonObject params = item.value(K_PARAMS).toObject();
  const int columns = std::clamp(RemoteArt::param_int(params, "animation_columns", 4), 1, 16);
  const int rows = std::clamp(RemoteArt::param_int(params, "animation_rows", 4), 1, 16);
  return static_cast<int>(std::min<double>(SHEET_MAX_EDGE, frame_pixels * std::max(columns, rows)));
}

void AssetWarmup::gift(const QJsonObject& item, double frame_pixels) {
  if (item.isEmpty()) return;
  // The answers are dropped on purpose of the void result: these calls only put both requests at
  // the front, and readiness is asked for through social_ready.
  prepare(asset(item, K_MAIN), GIFT_EDGE, true);
  prepare(asset(item, K_ANIMATION), gift_sheet_edge(item, frame_pixels), true, SHEET_MAX_EDGE);
}

// Catalogue items are checked first, then the built-in ones. An animated item is ready with its
// sheet, or with a warmed thumbnail while the sheet is on its way; otherwise its main picture
// decides.
bool AssetWarmup::social_ready(const QString& id, const QString& category) {
  RemoteArt* art = RemoteArt::instance();
  const QJsonObject item = art ? art->item(id, category) : QJsonObject();
  if (item.isEmpty()) {
    const CosmeticsManager* cosmetics = CosmeticsManager::instance();
    // Without a cosmetics manager there is nothing to hide a built-in item, so it counts as
    // visible.
    const auto visible = [&](const char* slot) { return !cosmetics || cosmetics->native_visible(slot, id); };
    if (category == QLatin1String("EMOJI")) {
      for (const char* e : ChatCatalog::EMOJIS)
        if (id == QLatin1String(e) && visible("emoji")) return true;
    } else if (category == GIFT) {
      for (const auto& g : GiftCatalog::LIST)
        if (id == QLatin1String(g.id) && visible("gift")) return true;
    }
    // Reached for an unknown id and also for a built-in one that is hidden. The catalogue is asked
    // for, and a later call may then succeed.
    if (art) art->request_missing_social();
    return false;
  }
  const QJsonObject params = item.value(K_PARAMS).toObject();
  const QJsonObject sheet = asset(item, K_ANIMATION);
  const QJsonObject main = asset(item, K_MAIN);
  // A sheet with a single frame isn't treated as an animation and falls through to the main
  // picture.
  if (!sheet.isEmpty() && RemoteArt::param_int(params, "animation_frames", 16) > 1) {
    const int columns = std::clamp(RemoteArt::param_int(params, "animation_columns", 4), 1, 16);
    const int rows = std::clamp(RemoteArt::param_int(params, "animation_rows", 4), 1, 16);
    // Aims at 64 px a cell, so a 4 by 4 grid asks for 256 and 16 columns ask for 1024.
    if (prepare(sheet, std::min(1024, std::max(columns, rows) * 64), true, SHEET_MAX_EDGE)) return true;
    if (thumbs().contains(main.value(K_ID).toString())) return true;
  }
  // Also the last resort for an animated item whose sheet isn't there yet. A main picture without
  // an id makes prepare answer true.
  return prepare(main, GIFT_EDGE, true);
}

// ---------------------------------------------------------------- stills

QJsonObject AssetWarmup::displayed_item(rt::CanvasItem& element, const QString& id, const QString& category) {
  // 1. Another id: forget the pinned item and its still.
  const QString key = QStringLiteral("displayed_social_") + category;
  DisplayedSocial record = art_record<DisplayedSocial>(element, key);
  // The has_meta test covers an element with no record yet: its default record has an empty id,
  // which would otherwise match an empty request.
  if (record.id != id || !element.has_meta(key)) {
    record = DisplayedSocial{id, -1, false, {}};
    // Without this the new item could be drawn with the previous item's picture.
    element.remove_meta(category == GIFT ? QStringLiteral("gift_still") : QStringLiteral("emoji_still"));
  }
  RemoteArt* art = RemoteArt::instance();
  const QJsonObject found = art ? art->item(id, category) : QJsonObject();
  const RemoteContent* content = art ? art->content() : nullptr;
  // Under any other policy an item that can't be found keeps its pinned copy, so a catalogue that
  // is briefly empty doesn't blank the view.
  if (found.isEmpty()) {
    // 2. An authoritative catalogue withdrew it: it goes from every view now.
    if (content && content->catalog_policy == QLatin1String(RemoteContent::TRUSTED_POLICY)) {
      record = DisplayedSocial{id, -1, false, {}};
      element.remove_meta(QStringLiteral("gift_still"));
      element.remove_meta(QStringLiteral("emoji_still"));
    }
  } else {
    // 3. A replaced catalogue or a new version re-pins; in-place edits of the
    // same version never reach the screen.
    const qint64 stamp = art->catalog_stamp();
    // A version that is absent reads as 0 on both sides, so two items without one compare as equal
    // and only the stamp can re-pin them.
    if (!record.pinned || record.stamp != stamp ||
        found.value(QStringLiteral("version")).toDouble(0) !=
            record.item.value(QStringLiteral("version")).toDouble(0)) {
      record.stamp = stamp;
      record.pinned = true;
      record.item = found;  // QJsonObject copies are deep for the reader
    }
  }
  // 4.
  set_art_record(element, key, record);
  // Empty when the id has not been pinned or was withdrawn; the still functions take an empty item
  // as nothing to draw.
  return record.pinned ? record.item : QJsonObject();
}

rt::Texture AssetWarmup::gift_still_texture(rt::CanvasItem& element, const QJsonObject& item) {
  if (item.isEmpty()) return {};
  return refresh_still(element, item);
}

// Doesn't refresh the still, unlike the emoji path of stable_social_thumbnail. A caller that wants
// the cache's latest picture calls gift_still_texture first; otherwise the kept one is drawn, or
// nothing.
bool AssetWarmup::stable_gift_thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item,
                                        const QRectF& rect, bool already_scaled) {
  if (item.isEmpty()) return false;
  return draw_still(element, canvas, item, rect, already_scaled);
}

bool AssetWarmup::stable_social_thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item,
                                          const QRectF& rect, bool already_scaled) {
  if (item.isEmpty()) return false;
  if (item.value(K_CATEGORY).toString() == GIFT)
    return stable_gift_thumbnail(element, canvas, item, rect, already_scaled);
  // Refreshing before drawing lets a picture that has just arrived show in this same draw.
  refresh_still(element, item);
  return draw_still(element, canvas, item, rect, already_scaled);
}

// Decides whether the picture just drawn should become the element's still, then stores a copy of
// at most 128 px. Each early return leaves the existing record untouched, so a failure can't cost
// the element the picture it has.
void AssetWarmup::remember_social_frame(rt::CanvasItem& element, const QJsonObject& item, const rt::Texture& given,
                                        const QRectF& given_source) {
  const QString key = still_key(item);
  const SocialStill record = art_record<SocialStill>(element, key);
  // A source rectangle without area means that the given texture is the whole still.
  const bool frame = given_source.width() > 0 && given_source.height() > 0;
  const QString animation_id = asset(item, K_ANIMATION).value(K_ID).toString();
  // 1. What is kept already will do.
  if (frame && record.frame_source && record.texture && record.animation_id == animation_id) return;
  // A whole picture fills only an empty record; it replaces neither a frame nor another still.
  if (!frame && record.texture) return;
  // Only a frame gets this far when a texture is kept. It replaces a whole still below 256 px, so
  // one of 200 gives way and one of 256 stays.
  if (record.texture && !record.frame_source && longest(record.texture.size()) >= 256) return;
  // 2. A texture too large to crop cheaply: a smaller copy from the cache.
  rt::Texture texture = given;
  QRectF source = given_source;
  const int limit = frame ? FRAME_MAX_EDGE : STILL_MAX_EDGE;
  if (texture.is_null()) return;
  if (longest(texture.size()) > limit) {
    RemoteArt* art = RemoteArt::instance();
    const rt::Texture smaller =
        art ? (frame ? art->sized(asset(item, K_ANIMATION), FRAME_MAX_EDGE, QStringLiteral("SOCIAL_FRAME"),
                                  FRAME_MAX_EDGE)
                     : art->sized(asset(item, K_MAIN), THUMB_EDGE, QStringLiteral("SOCIAL_FRAME"), THUMB_EDGE))
            : rt::Texture();
    // When the cache has no copy within the limit, nothing is stored and a later draw can try
    // again.
    if (smaller.is_null() || longest(smaller.size()) > limit) return;
    if (frame) {
      // The rectangle was measured on the larger sheet and must shrink with it. Going from 2048 to
      // 1024 gives a factor of 0.5, so a frame at x 512 and 512 wide becomes x 256 and 256 wide.
      // The axes are scaled separately because rounding may have changed the proportions.
      const double kx = double(smaller.width()) / texture.width();
      const double ky = double(smaller.height()) / texture.height();
      source = QRectF(source.x() * kx, source.y() * ky, source.width() * kx, source.height() * ky);
    }
    texture = smaller;
  }
  // 3. Cut and shrink on this thread; an image that cannot be read changes nothing.
  QImage image = texture.image();
  if (image.isNull()) return;
  // Fractional edges are widened to whole pixels, then clipped to the image so that the copy
  // doesn't take in blank pixels beyond its border.
  if (frame) image = image.copy(source.toAlignedRect().intersected(image.rect()));
  if (image.isNull() || image.width() == 0 || image.height() == 0) return;
  const int side = std::max(image.width(), image.height());
  // Only shrinks: 256 by 192 becomes 128 by 96, and smaller images keep their size. The lower
  // bound of 1 matters for thin images, where 400 by 1 would otherwise round to a height of 0.
  if (side > THUMB_EDGE) {
    const double k = double(THUMB_EDGE) / side;
    const QSize to(std::max(1, int(std::lround(image.width() * k))), std::max(1, int(std::lround(image.height() * k))));
    image = image.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // 4.
  set_art_record(element, key,
                 SocialStill{asset(item, K_MAIN).value(K_ID).toString(), rt::Texture(image), frame, animation_id});
}

// Takes its picture straight from the cache and neither reads nor writes the element's still, so
// it can go blank when the cache has no thumbnail, where the stable functions would keep drawing.
bool AssetWarmup::thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, const QRectF& rect) {
  (void)element;
  if (item.isEmpty()) return false;
  RemoteArt* art = RemoteArt::instance();
  if (!art) return false;
  const QImage image = art->thumbnail_image(item);
  if (image.isNull()) return false;
  canvas.draw_texture_rect(image, RemoteArt::scaled_rect(item, rect));
  return true;
}

}  // namespace zbk::ui
