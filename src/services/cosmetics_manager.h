#pragma once
// The player's cosmetics as the drawing code asks about them: the built-in
// skins and frames that ship with the program (read from the packaged
// catalogue over three classic entries), which of them may be shown, and the
// drawable record of any equipped id, never a catalogue skin whose essential
// images are still loading while something complete is known for the slot.
// It equips cosmetics, adopts the account's skins and reports the player's
// own for the "profile" message. Main thread only.
//
// Without a content service behind it (tools, offline tests) there is no
// catalogue to wait for: the built-in items count as available, nothing is
// owned and no catalogue texture exists.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/cosmetics_policy.h"
#include "runtime/scene_timer.h"
#include "services/builtin_skins.h"
#include "services/connection_sinks.h"
#include "services/equipped_skins.h"
#include "services/skin_records.h"

namespace zbk {

namespace rt {
class Scheduler;
}
class GameConfig;
class I18n;
class PlayerConnection;
class RemoteContent;
class ResourceBudget;
class Settings;

// What the cosmetics service reads of the content catalogue and how it gets
// images; RemoteContent stands behind it in the client.
class CosmeticsContent {
 public:
  virtual ~CosmeticsContent() = default;
  virtual bool catalog_trusted() const = 0;
  virtual QString catalog_policy() const = 0;
  virtual QJsonObject native_controls() const = 0;
  // Items of the category sorted by their "sort" text, else id.
  virtual QJsonArray items_of(const QString& category) const = 0;
  virtual QJsonObject get_item(const QString& id) const = 0;
  virtual bool is_owned(const QString& id) const = 0;
  // The server's inventory arrived since start-up.
  virtual bool inventory_synced() const = 0;
  // The decoded image of an asset, null while it downloads (the download starts).
  virtual QImage texture(const QJsonObject& ref, const QString& category) = 0;
  // Whether the asset is a loaded sound (its download starts when it is not).
  virtual bool sound(const QJsonObject& ref, const QString& category) = 0;
  // Loads an asset from the packaged set at `pixels`; null when none is packaged.
  virtual QImage prime_bundled(const QJsonObject& ref, int pixels) = 0;
  // The item's display name in the current language.
  virtual QString item_name(const QJsonObject& item) const = 0;
};

struct CosmeticsManagerOptions {
  Settings* settings = nullptr;  // the process-wide store when null
  // The catalogue; the process-wide RemoteContent when null (none: no catalogue).
  CosmeticsContent* content = nullptr;
  GameConfig* config = nullptr;         // the process-wide one when null
  ResourceBudget* budget = nullptr;     // the process-wide one when null
  rt::Scheduler* scheduler = nullptr;   // runs the arrival debounce; none: at once
  PlayerConnection* network = nullptr;  // sends the profile; none while null
  I18n* i18n = nullptr;                 // the language of built-in names; the process-wide one when null
  QString native_path = QStringLiteral(":/config/native_catalog.json");
  QString frames_folder = QStringLiteral(":/assets/frames");
  QString audio_folder = QStringLiteral(":/assets/audio");
  // A board image at 1024 pixels, else the warm-up copy; the content's texture when empty.
  std::function<QImage(const QJsonObject& ref)> board_texture = nullptr;
  // Cleans a raw skin effect list (the match view's SkinEffects::sanitize); when
  // empty no effect is kept, so nothing unchecked reaches the views.
  std::function<QJsonArray(const QJsonValue& list)> sanitize_effects = nullptr;
};

class CosmeticsManager : public QObject, public EquippedSkins, public AccountSkins {
  Q_OBJECT

 public:
  static constexpr const char* REMOTE_PREFIX = CosmeticsPolicy::REMOTE_PREFIX;
  static constexpr auto PLAYER_COLORS = BuiltinSkins::PLAYER_COLORS;
  static constexpr auto PLAYER_NAMES = BuiltinSkins::PLAYER_NAMES;
  static constexpr auto SLOT_CATEGORY = CosmeticsPolicy::SLOT_CATEGORY;
  static constexpr auto NATIVE_SLOTS = CosmeticsPolicy::NATIVE_SLOTS;
  static constexpr double INVALIDATE_DELAY = 0.25;
  static constexpr int COMPLETE_CACHE_MAX = 40;
  static constexpr double TINT_MAX = 0.6;

  // PLAYER_COLORS at arm mod 4; negative arms wrap too (-1 is arm 3).
  static QColor color_of(int arm) { return BuiltinSkins::color_of(arm); }

  using Options = CosmeticsManagerOptions;

  explicit CosmeticsManager(Options options = {}, QObject* parent = nullptr);
  ~CosmeticsManager() override;

  // The connection is built after the cosmetics it reports in its hello.
  void set_connection(PlayerConnection* connection) { _options.network = connection; }

  // The built-in tables, "classic" first, then the packaged file's order.
  const QStringList& piece_ids() const { return _piece_ids; }
  const QStringList& dice_ids() const { return _dice_ids; }
  const QStringList& board_ids() const { return _board_ids; }
  const QHash<QString, skins::PieceSkin>& PIECE_SKINS() const { return _pieces; }
  const QHash<QString, skins::DiceSkin>& DICE_SKINS() const { return _dice; }
  const QHash<QString, skins::BoardSkin>& BOARD_SKINS() const { return _boards; }
  // Built-in frame id -> {"id", "name"}.
  const QHash<QString, QJsonObject>& native_frames() const { return _frames; }

  // Policy.
  virtual bool native_visible(const QString& slot, const QString& id) const;
  bool native_available(const QString& slot, const QString& id) const;
  QStringList default_items() const;
  QJsonObject native_replacement(const QString& slot, const QString& id) const;
  virtual QString basic_id(const QString& slot) const;
  QString fallback_id(const QString& slot) const;
  QString _native_redirect(const QString& slot, const QString& id) const;
  // Puts the basic skin into every slot the player never chose.
  void apply_basics();

  // Skins.
  // The equipped id of every slot ("skin_<slot>"); piece, dice and board
  // built-in ids redirected ("" as "classic"); empty slots left out; cleaned.
  QJsonObject my_skins() const override;
  // The account's skins from the welcome: the slot takes the id; an id that
  // differs from the stored one becomes the player's choice.
  void adopt_account_skins(const QJsonObject& skins) override;
  // Equips `id` in the slot named by `category`, as the player's own choice.
  void select(const QString& category, const QString& id);
  // Adds (or replaces) a built-in board and dice skin for this run only: the
  // developer's board-art scene. Never stored, never reported as owned.
  void register_test_skins(const skins::BoardSkin& board, const skins::DiceSkin& dice);

  // The records the views draw, valid until the next invalidation: of any
  // id, or of the equipped one ("skin_<slot>"; "classic" by default).
  virtual const skins::PieceSkin& piece_record(const QString& id, bool need_owned = true);
  virtual const skins::DiceSkin& dice_record(const QString& id, bool need_owned = true);
  virtual const skins::BoardSkin& board_record(const QString& id, bool need_owned = true);
  const skins::PieceSkin& piece_record() { return piece_record(equipped("piece")); }
  const skins::DiceSkin& dice_record() { return dice_record(equipped("dice")); }
  const skins::BoardSkin& board_record() { return board_record(equipped("board")); }

  // The dictionary forms of the records: of the equipped id ("skin_board",
  // "skin_dice"; "classic" by default), or of any id.
  virtual QJsonObject board_skin() const;
  virtual QJsonObject board_skin_by_id(const QString& id, bool need_owned = true) const;
  virtual QJsonObject piece_skin() const;
  virtual QJsonObject piece_skin_by_id(const QString& id, bool need_owned = true) const;
  virtual QJsonObject dice_skin() const;
  virtual QJsonObject dice_skin_by_id(const QString& id, bool need_owned = true) const;

  // The asset id of the sound that a sound pack gives for an effect name, "" for none.
  QString sound_override_in(const QString& pack_id, const QString& name);
  virtual QString sound_override(const QString& name) const;

  // Textures; a null image is "none" (not owned, unknown, or still downloading).
  virtual QImage photo_texture(const QString& spec);
  QImage avatar_texture();
  virtual QImage avatar_texture_of(const QString& id);
  // Whether a catalogue avatar's picture covers the whole frame (512 px or wider).
  virtual bool avatar_full_canvas(const QString& id) const;
  virtual QImage frame_texture_of(const QString& id);
  QImage frame_texture();
  // max(1, the catalogue frame's main asset width / 512); 1 for any other id.
  virtual double frame_canvas_scale(const QString& id) const;
  // The packaged picture of a built-in frame that is listed and available.
  virtual QImage native_frame(const QString& id);
  // The built-in frame ids in catalogue order.
  virtual QStringList NATIVE_FRAMES() const;

  // Invalidation: at once, or after 0.25 s on the frame clock (one per burst).
  void _invalidate();
  void _invalidate_soon();
  bool invalidation_pending() const { return _soon != nullptr; }

  static CosmeticsManager* instance();
  static void set_instance(CosmeticsManager* manager);

 signals:
  // After any change that may alter the resolved skins.
  void skins_changed();

 protected:
  // The equipped id of a slot, "classic" when none.
  QString equipped(const char* slot) const;

  Settings* settings() const;

 private:
  class Source;
  template <typename T>
  struct Caches {
    QHash<QString, std::shared_ptr<const T>> resolved;
    QHash<QString, std::shared_ptr<const T>> complete_by_id;
    std::shared_ptr<const T> last_own;
  };

  void _load_native();
  QString _txt(const QJsonValue& value) const;
  QString _native_sound(const QString& name) const;
  QJsonArray _effects(const QJsonValue& list) const;
  CosmeticsContent* content() const;
  GameConfig* config() const;
  bool _remote_on() const;
  QJsonObject _remote_item(const QString& slot, const QString& id, bool need_owned) const;
  QString _setting(const QString& slot) const;

  skins::PieceSkin _build_piece(const QJsonObject& item);
  skins::DiceSkin _build_dice(const QJsonObject& item);
  skins::BoardSkin _build_board(const QJsonObject& item);
  skins::Tex _tex(const QJsonObject& item, const char* asset, const QString& category, bool board);
  template <typename T>
  const T& _resolve(const QString& slot, QString id, bool need_owned, const QHash<QString, T>& natives,
                    Caches<T>& caches, T (CosmeticsManager::*build)(const QJsonObject&));
  template <typename T>
  std::shared_ptr<const T> _basic_substitute(const QString& slot, const QString& id, Caches<T>& caches,
                                             T (CosmeticsManager::*build)(const QJsonObject&));
  static bool _complete(const skins::PieceSkin& r);
  static bool _complete(const skins::DiceSkin& r);
  static bool _complete(const skins::BoardSkin& r);

  Options _options;
  std::unique_ptr<Source> _source;
  std::unique_ptr<CosmeticsContent> _own_content;  // over RemoteContent
  CosmeticsPolicy _policy;

  QStringList _piece_ids, _dice_ids, _board_ids, _frame_ids;
  QHash<QString, skins::PieceSkin> _pieces;
  QHash<QString, skins::DiceSkin> _dice;
  QHash<QString, skins::BoardSkin> _boards;
  QHash<QString, QJsonObject> _frames;
  QSet<QString> _test_skins;  // "slot|id" of the skins added for this run

  Caches<skins::PieceSkin> _piece_cache;
  Caches<skins::DiceSkin> _dice_cache;
  Caches<skins::BoardSkin> _board_cache;
  // The records of the emptied caches live one invalidation longer, for a
  // caller still holding a reference across the change.
  std::vector<std::shared_ptr<const void>> _retired;
  bool _settling = false;
  rt::TimerRef _soon;
  // The budget tracks these by weak reference: the cache holds them.
  QHash<QString, std::shared_ptr<const QImage>> _frame_textures;
};

}  // namespace zbk
