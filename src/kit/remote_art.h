#pragma once
// Catalogue art as views ask for it: an item by id through the staged, pending
// and applied catalogues, the player's current item of a category, and an
// item drawn into a rectangle as a still or as the current frame of its
// sprite sheet. Nothing here waits: every call asks the content cache and
// draws or reports what is there now; callers ask again on a later frame.
//
// The process-wide one is set by the shell; with none, callers draw no art.
// Tests stand in either for the cache (a RemoteContent subclass) or for this
// whole object (its virtual reads).
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

#include "runtime/texture.h"

namespace zbk::rt {
class Canvas;
class CanvasItem;
}  // namespace zbk::rt

namespace zbk {

class ContentSync;
class GameConfig;
class RemoteContent;
class ResourceBudget;
class Settings;

struct RemoteArtOptions {
  RemoteContent* content = nullptr;  // the process-wide one when null
  ContentSync* sync = nullptr;       // its staged candidate is searched first; none when null
  Settings* settings = nullptr;      // "art_<category>"; the process-wide one when null
  GameConfig* config = nullptr;      // remote sync and refetch; the process-wide one when null
  ResourceBudget* budget = nullptr;  // memory pressure; the process-wide one when null
  // Monotonic milliseconds (animation clocks, refetch pacing); a process timer when null.
  std::function<qint64()> now_ms;
};

class RemoteArt : public QObject {
  Q_OBJECT

 public:
  using Options = RemoteArtOptions;

  explicit RemoteArt(Options options = {}, QObject* parent = nullptr);
  explicit RemoteArt(QObject* parent) : RemoteArt(Options{}, parent) {}

  // The content service behind this, or null.
  RemoteContent* content() const;

  // Lookup.
  // The item of a category ("EMOJI", "GIFT", ...) with that id; gifts and
  // emoji are searched in the staged bootstrap's catalogue, then the pending
  // one, then the applied one. Empty when no catalogue holds it.
  virtual QJsonObject item(const QString& id, const QString& category) const;
  // A number that changes whenever any catalogue `item` searches is replaced.
  virtual qint64 catalog_stamp() const;
  // Among the owned items of the category, the one the player selected
  // (setting "art_" + category), else the last in catalogue order; an empty
  // record when there is none or the player chose "basic".
  virtual QJsonObject latest(const QString& category) const;

  // Cache reads (every one may start a download or a decode).
  // The cache's texture of `ref` at `edge` px; null while it is not there.
  rt::Texture sized(const QJsonObject& ref, int edge, const QString& purpose, int maximum,
                    bool keep_resolution = false) const;
  // The item's main picture at a size fitting the category.
  virtual QImage main_image(const QJsonObject& item, const QString& category);
  // The still a gift or emoji may keep: its main picture at 256 px (at most 512).
  virtual QImage still_image(const QJsonObject& item);
  // The item's 128 px thumbnail: the warm copy, else the cache's.
  virtual QImage thumbnail_image(const QJsonObject& item);
  // Asks for the asset at `edge` px (at most `maximum`); `priority` moves its
  // queued decode to the front. True when ready, or when `ref` has no id.
  virtual bool prepare(const QJsonObject& ref, int edge, bool priority = false, int maximum = 2048);
  bool pressure() const;

  // Drawing.
  // Draws the item into `rect` on `element` (its sheet's current frame when
  // `animated` and it has one); false when nothing could be drawn.
  virtual bool draw(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, const QRectF& rect,
                    bool animated = true);
  // The sheet edge to ask for: 128 px a frame under pressure, else the larger
  // of 128 and the larger on-screen side, times the larger of columns and rows.
  static double social_atlas_resolution(QSizeF pixels, int columns, int rows, bool pressure);
  // The frame shown `elapsed_ms` into the animation of `params`.
  static int animation_frame(const QJsonObject& params, qint64 elapsed_ms);
  // Gifts and emoji: `rect` scaled by "image_scale" and moved by the offsets.
  static QRectF scaled_rect(const QJsonObject& item, const QRectF& rect);
  static int param_int(const QJsonObject& params, const char* key, int fallback);
  static double param_number(const QJsonObject& params, const char* key, double fallback);
  static QJsonObject asset(const QJsonObject& item, const QString& key);
  static bool is_social(const QString& category);

  // Asks for the content catalogue again, for an id it did not know: at most
  // once per MISSING_SOCIAL_GAP_MS, never while remote sync is off.
  static constexpr qint64 MISSING_SOCIAL_GAP_MS = 10000;
  void request_missing_social();
  int missing_social_requests() const { return _missing_social_requests; }
  qint64 now_ms() const;
  // Seconds on a monotonic clock; tests step their own.
  void set_clock(std::function<double()> now_seconds);

  static RemoteArt* instance();
  static void set_instance(RemoteArt* art);

 signals:
  // A picture asked for earlier is ready.
  void asset_ready(const QString& id);

 protected:
  virtual bool remote_sync_on() const;
  // One fetch of the catalogue, at the next idle moment of the main loop.
  virtual void fetch_missing_social();

 private:
  // One catalogue source's gift and emoji index, rebuilt when its revision moves.
  struct SocialIndex {
    qint64 revision = -1;
    QHash<QString, QJsonObject> items;
  };
  const QHash<QString, QJsonObject>& _index(int position, const QJsonObject& catalog, qint64 revision) const;
  Settings* _settings() const;
  GameConfig* _config() const;

  Options _options;
  mutable SocialIndex _social_indexes[2];
  qint64 _missing_fetch_at = -10000;
  bool _missing_fetched = false;
  int _missing_social_requests = 0;
};

}  // namespace zbk
